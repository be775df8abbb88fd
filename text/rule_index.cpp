#include "rule_index.h"

#include <algorithm>
#include <string>

#include "case_fold.h"
#include "rules.h"

namespace {

// The built-in rows match nearly every text, and a short dictionary costs
// little to search in full: below this many rules after the built-in ones, the
// gram set would cost more to keep than it saves.
constexpr std::size_t MinFilteredRules = 32;

// Patterns longer than a gram are filed under their gram that is least common
// among all the filed patterns; it is counted by hash bucket.
constexpr unsigned CountBucketBits = 16;

void FoldInto(const std::string& pattern, std::string& folded)
{
    folded.assign(pattern);
    for (char& c : folded) c = FoldCase(c);
}

RuleIndex BuildIndex(const std::vector<ReplacementRule>& rules)
{
    RuleIndex index;
    index.indexed_rules = rules.size();
    index.first_filtered = std::min(BuiltinRuleCount, rules.size());
    if (rules.size() - index.first_filtered < MinFilteredRules) {
        index.first_filtered = rules.size();
        return index;
    }

    std::vector<std::uint32_t> gram_counts(std::size_t{1} << CountBucketBits, 0);
    std::string folded;
    for (std::size_t i = index.first_filtered; i < rules.size(); ++i) {
        if (rules[i].pattern.size() <= MaxGramLength) continue;
        FoldInto(rules[i].pattern, folded);
        for (std::size_t at = 0; at + MaxGramLength <= folded.size(); ++at)
            ++gram_counts[GramHash(folded.data() + at, MaxGramLength) >> (32 - CountBucketBits)];
    }

    index.pattern_grams.resize(rules.size() - index.first_filtered);
    for (std::size_t i = index.first_filtered; i < rules.size(); ++i) {
        FoldInto(rules[i].pattern, folded);
        std::uint32_t gram = 0;  // an empty pattern matches nowhere; any gram will do
        if (!folded.empty() && folded.size() <= MaxGramLength) {
            gram = GramHash(folded.data(), folded.size());
            index.gram_lengths |= 1u << folded.size();
        } else if (!folded.empty()) {
            std::uint32_t fewest = UINT32_MAX;
            for (std::size_t at = 0; at + MaxGramLength <= folded.size(); ++at) {
                const std::uint32_t hash = GramHash(folded.data() + at, MaxGramLength);
                const std::uint32_t count = gram_counts[hash >> (32 - CountBucketBits)];
                if (count < fewest) {
                    fewest = count;
                    gram = hash;
                }
            }
            index.gram_lengths |= 1u << MaxGramLength;
        }
        index.pattern_grams[i - index.first_filtered] = gram;
    }
    return index;
}

}  // namespace

bool IndexRules(RuleList& list) noexcept
{
    try {
        RuleIndex index = BuildIndex(list.rules);
        list.index = std::move(index);
        return true;
    } catch (...) {
        list.index = RuleIndex();  // covers no rules, so nothing is passed over
        return false;
    }
}

bool IndexFiltersRules(const RuleList& list)
{
    return list.index.indexed_rules == list.rules.size() && list.index.first_filtered < list.rules.size() &&
           list.index.pattern_grams.size() == list.rules.size() - list.index.first_filtered;
}
