// A rule by its folded pattern and its replacement, for finding repeats: two
// rules with the same key rewrite every text alike. Views of texts the caller
// keeps, so that looking a rule up copies nothing.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "open_table.h"

struct RuleKey {
    std::string_view folded_pattern, replacement;
    bool operator==(const RuleKey&) const = default;
};

struct RuleKeyHash {
    std::size_t operator()(const RuleKey& key) const
    {
        const std::hash<std::string_view> hash;
        return hash(key.folded_pattern) * 31 + hash(key.replacement);
    }
};

// The first rule (a number the caller chooses) seen with each key.
struct FirstRuleByKey {
    struct Slot {
        using Key = RuleKey;
        RuleKey key;
        std::size_t first = 0;  // plus one; 0: an empty slot
        static std::size_t Hash(const Key& k) { return RuleKeyHash()(k); }
        bool Empty() const { return first == 0; }
        bool Holds(const Key& k) const { return key == k; }
        Key KeyOf() const { return key; }
        void Take(const Key& k) { key = k; }
    };
    OpenTable<Slot, 16> table;
    explicit FirstRuleByKey(std::size_t expected_keys) { table.Reserve(expected_keys); }
    // The number kept for the key, and whether it is `first`, kept now.
    std::pair<std::size_t, bool> Remember(const RuleKey& key, std::size_t first);
    std::optional<std::size_t> Find(const RuleKey& key) const;
};
