// The rewriting exactly as documented, step by step and with no shortcut: the
// oracle the fast rewriting is compared with.
#pragma once

#include <string>
#include <string_view>

#include "rule_list.h"

std::string ReferenceReplaceAllIgnoreCase(std::string_view text, std::string_view pattern,
                                          std::string_view replacement);

// The same for a text and a pattern given already folded: folded_text is
// FoldCase(text), folded_pattern FoldCase(pattern), for a caller that keeps them.
std::string ReferenceReplaceAllFolded(std::string_view text, std::string_view folded_text,
                                      std::string_view folded_pattern, std::string_view replacement);

std::string ReferenceRewrite(const RuleList& list, std::string_view text);
