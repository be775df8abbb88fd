#include "rule_key.h"

#include <algorithm>
#include <bit>

namespace {
std::size_t SlotCount(std::size_t keys)
{
    // Keep a quarter free.
    return std::bit_ceil(std::max<std::size_t>(16, keys + keys / 3 + 1));
}

// Where the key is, or the empty slot where it would go.
std::size_t SlotOf(const std::vector<FirstRuleByKey::Slot>& slots, const RuleKey& key)
{
    const std::size_t mask = slots.size() - 1;
    std::size_t at = RuleKeyHash()(key) & mask;
    while (slots[at].first != 0 && !(slots[at].key == key)) at = (at + 1) & mask;
    return at;
}
}  // namespace

FirstRuleByKey::FirstRuleByKey(std::size_t expected_keys) : slots(SlotCount(expected_keys)) {}

std::pair<std::size_t, bool> FirstRuleByKey::Remember(const RuleKey& key, std::size_t first)
{
    std::size_t at = SlotOf(slots, key);
    if (slots[at].first != 0) return {slots[at].first - 1, false};
    if ((used + 1) * 4 > slots.size() * 3) {
        std::vector<Slot> larger(slots.size() * 2);
        for (const Slot& slot : slots)
            if (slot.first != 0) larger[SlotOf(larger, slot.key)] = slot;
        slots = std::move(larger);
        at = SlotOf(slots, key);
    }
    slots[at] = {key, first + 1};
    ++used;
    return {first, true};
}

std::optional<std::size_t> FirstRuleByKey::Find(const RuleKey& key) const
{
    const Slot& slot = slots[SlotOf(slots, key)];
    if (slot.first == 0) return std::nullopt;
    return slot.first - 1;
}
