// The text library for the tool and the tests: rewriting with std::string
// results, where running out of memory throws std::bad_alloc as the rest of
// a program expects. The module's path uses rewriting.h instead.
#pragma once

#include <string>
#include <string_view>

#include "rewriting.h"
#include "rule_list.h"

// Every match of pattern in text, found without regard to case, from the left
// and without overlap, replaced by replacement. An empty pattern matches nowhere.
std::string ReplaceAllIgnoreCase(std::string_view text, std::string_view pattern,
                                 std::string_view replacement);

// The text as the engine will receive it (RewriteThrough).
std::string RewriteWith(const RuleList& list, std::string_view text);

// A copy of the list's rules, without an index.
RuleList CopyOf(const RuleList& list);

// AppendRule, throwing when memory runs out.
void AppendRuleOrThrow(RuleList& list, std::string_view pattern, std::string_view replacement);
