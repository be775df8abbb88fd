/*
 * Keeps the first rule number seen for each RuleKey in an open table, storing the number plus one
 * so that a zero slot means empty; Find undoes the offset.
 */
#include "rule_key.h"

std::pair<std::size_t, bool> FirstRuleByKey::Remember(const RuleKey& key, std::size_t first)
{
    const auto [slot, made] = table.Insert(key);
    if (!made) return {slot->first - 1, false};
    slot->first = first + 1;
    return {first, true};
}

std::optional<std::size_t> FirstRuleByKey::Find(const RuleKey& key) const
{
    const Slot* const slot = table.Find(key);
    if (!slot) return std::nullopt;
    return slot->first - 1;
}
