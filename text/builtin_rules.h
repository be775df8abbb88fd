// The sixteen built-in rules: the rows every rule list begins with, before
// the dictionary's lines. The one table of them; builtin_pass.h applies the
// same rows in one pass, and proves that it does.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

#include "rule_store.h"

struct BuiltinRule {
    std::string_view pattern;
    std::string_view replacement;
};

inline constexpr std::size_t BuiltinRuleCount = 16;
extern const std::array<BuiltinRule, BuiltinRuleCount> BuiltinRules;

// Appends the sixteen built-in rows. False when memory ran out, with the rows
// appended until then kept.
bool AppendBuiltinRules(RuleStore& store) noexcept;

// Whether the store begins with the rows of BuiltinRules, in order, byte for byte.
bool StartsWithBuiltinRules(const RuleStore& store) noexcept;
