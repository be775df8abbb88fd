// A rule list: the rule store and the index over it, the two loaded together
// (LoadRuleList), as the module and the tool rewrite through them.
#pragma once

#include <cstddef>
#include <string_view>

#include "rule_index.h"
#include "rule_store.h"

// Rules in the order they apply: the built-in rows, then the dictionary's lines.
// The index lets rewriting pass over rules that cannot match; rules appended
// by hand are rewritten through correctly without it (see rule_index.h).
struct RuleList {
    RuleStore rules;
    RuleIndex index;
};

inline bool AppendRule(RuleList& list, std::string_view pattern, std::string_view replacement) noexcept
{
    return AppendRule(list.rules, pattern, replacement);
}

// Empties the list and drops its index; the storage is kept for refilling.
inline void ClearRules(RuleList& list) noexcept
{
    ClearRules(list.rules);
    list.index = RuleIndex();
}

// Keeps the first count rules (count <= size) and drops the index.
inline void TruncateRules(RuleList& list, std::size_t count) noexcept
{
    if (count >= list.rules.size()) return;
    TruncateRules(list.rules, count);
    list.index = RuleIndex();
}

// Makes `to` a copy of from's rules, without an index. False when memory ran
// out; `to` is then empty.
inline bool CopyRules(const RuleList& from, RuleList& to) noexcept
{
    to.index = RuleIndex();
    return CopyRules(from.rules, to.rules);
}

// (Re)builds the list's index for its rules (IndexRules of rule_index.h).
inline bool IndexRules(RuleList& list) noexcept { return IndexRules(list.rules, list.index); }

// Whether rewriting through the list may pass over rules by its index.
inline bool IndexFiltersRules(const RuleList& list) noexcept { return IndexCovers(list.index, list.rules); }

// Replaces the list by the built-in rules and the rules of the dictionary at
// dictionary_path (none when null or unreadable), and indexes them. When
// memory runs out the rules appended so far stay, indexed if memory allows,
// and the file is closed.
void LoadRuleList(RuleList& list, const char* dictionary_path) noexcept;
