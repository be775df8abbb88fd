// `ukrtts rules`: the effective rule list, as a table for people or as
// dictionary lines for programs.
#pragma once

#include <cstddef>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "effective_rules.h"
#include "text_encoding.h"

enum class RulesFormat { Table, Dic };

// The numbers (indices) of the rules whose pattern or replacement contains the
// Windows-1251 text, or the text as the built-in rows rewrite it, without
// regard to case as the module matches: a search for "Київ" finds a rule
// written for "Кыййив". An empty text is in every rule.
std::vector<std::size_t> RulesContaining(const RuleList& list, std::string_view text);

// All the rules, or with `grep` only those RulesContaining it, keeping their
// numbers and origins. Returns the exit status (0).
int RunRules(const EffectiveRules& rules, RulesFormat format, const std::optional<std::string>& grep,
             Encoding encoding, std::FILE* out, std::FILE* err);
