// A rule by its folded pattern and its replacement, for finding repeats: two
// rules with the same key rewrite every text alike. Views of texts the caller
// keeps, so that looking a rule up copies nothing.
#pragma once

#include <cstddef>
#include <functional>
#include <string_view>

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
