// The rules that wait, while a text is rewritten, for their check gram to
// come into it (filed_rule_visits.cpp).
#pragma once

#include <cstddef>
#include <cstdint>

#include "fallible_vector.h"

// Rules filed under a gram the text holds whose check gram it did not hold
// then: each waits, under its check gram's hash, to be queued when a
// replacement brings that gram in. Chained from buckets by the hash's top bits.
struct WaitingRules {
    struct Waiting {
        std::uint32_t check;
        std::uint32_t rule;
        std::uint32_t next;  // 1 + the next in the chain, or 0
    };
    FallibleVector<std::uint32_t> heads;  // 1 + each chain's first, or 0
    FallibleVector<Waiting> waiting;
    unsigned shift = 32;
};

// Empties rules, with room for about `grams` chains. chained: every rule
// left waiting is in its chain, as a visit that ran to its end leaves them,
// so that only the heads those use need clearing.
inline bool StartWaitingRules(WaitingRules& rules, std::size_t grams, bool chained) noexcept
{
    unsigned bits = 6;
    while (bits < 30 && (std::size_t{1} << bits) < grams) ++bits;
    const bool clear_used = chained && rules.heads.size() == std::size_t{1} << bits;
    if (clear_used)
        for (const WaitingRules::Waiting& waiting : rules.waiting) rules.heads[waiting.check >> rules.shift] = 0;
    rules.shift = 32 - bits;
    rules.waiting.clear();
    return clear_used || rules.heads.assign(std::size_t{1} << bits, 0);
}

// Doubles the buckets once the chains grow long.
inline bool SpreadWaitingRules(WaitingRules& rules) noexcept
{
    if (rules.shift <= 2 || !rules.heads.assign(rules.heads.size() * 2, 0)) return false;
    --rules.shift;
    for (std::size_t i = 0; i < rules.waiting.size(); ++i) {
        WaitingRules::Waiting& waiting = rules.waiting[i];
        std::uint32_t& head = rules.heads[waiting.check >> rules.shift];
        waiting.next = head;
        head = static_cast<std::uint32_t>(i + 1);
    }
    return true;
}

inline bool AddWaitingRule(WaitingRules& rules, std::uint32_t check, std::uint32_t rule) noexcept
{
    if (rules.waiting.size() >= rules.heads.size() * 2 && !SpreadWaitingRules(rules)) return false;
    if (rules.waiting.size() >= 0xFFFFFFFFu) return false;
    std::uint32_t& head = rules.heads[check >> rules.shift];
    if (!rules.waiting.push_back({check, rule, head})) return false;
    head = static_cast<std::uint32_t>(rules.waiting.size());
    return true;
}

// Calls f(rule) for each rule waiting for the check gram with this hash.
template <class F>
inline void ForEachWaitingRule(const WaitingRules& rules, std::uint32_t check, F&& f)
{
    for (std::uint32_t w = rules.heads[check >> rules.shift]; w != 0; w = rules.waiting[w - 1].next)
        if (rules.waiting[w - 1].check == check) f(rules.waiting[w - 1].rule);
}
