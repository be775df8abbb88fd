#include "rule_index.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "case_fold.h"
#include "rules.h"

namespace {

// The built-in rows match nearly every text, and a short dictionary costs
// little to search in full: below this many rules after the built-in ones, the
// gram set would cost more to keep than it saves.
constexpr std::size_t MinFilteredRules = 32;

// Patterns longer than a gram are filed under their two grams that are least
// common among all the filed patterns, counted by a cheap hash of their bytes.
constexpr unsigned CountBucketBits = 16;

inline std::uint32_t CountBucket(std::uint32_t gram_key)
{
    return (gram_key * 0x9E3779B1u) >> (32 - CountBucketBits);
}

// The grams of MaxGramLength bytes that counting and choosing look at: those
// at every other offset of bytes[begin, end), and the last one, so every byte
// lies in one of them at half the work of taking them all. on_gram(offset,
// key) gets the gram's bytes as one number, for counting only.
template <class OnGram>
inline void ForEachSampledGram(const char* bytes, std::size_t begin, std::size_t end, OnGram&& on_gram)
{
    static_assert(MaxGramLength == sizeof(std::uint32_t));
    if (end - begin < MaxGramLength) return;
    const std::size_t last = end - MaxGramLength;
    std::uint32_t key;
    for (std::size_t at = begin; at < last; at += 2) {
        std::memcpy(&key, bytes + at, sizeof key);
        on_gram(at, key);
    }
    std::memcpy(&key, bytes + last, sizeof key);
    on_gram(last, key);
}

// The grams chosen for every pattern that the builder has seen, from the
// counts of all of them.
bool ChooseGrams(const RuleIndexBuilder& builder, RuleIndex& index)
{
    const ByteBuffer& folded = builder.folded;
    const std::size_t count = builder.ends.size();
    if (!index.pattern_grams.resize_for_overwrite(count * GramsPerRule)) return false;
    for (std::size_t i = 0, begin = 0; i < count; ++i) {
        const std::size_t end = builder.ends[i];
        const std::size_t length = end - begin;
        std::uint32_t first = 0, second = 0;  // an empty pattern matches nowhere; any gram will do
        if (length > 0 && length <= MaxGramLength) {
            first = second = GramHash(folded.data() + begin, length);
            index.gram_lengths |= 1u << length;
        } else if (length > MaxGramLength) {
            // The two least common grams, the rarer one first: each gram as its
            // count above its offset, so that the smallest numbers are wanted.
            std::uint64_t rarest = UINT64_MAX, next_rarest = UINT64_MAX;
            ForEachSampledGram(folded.data(), begin, end, [&](std::size_t at, std::uint32_t key) {
                const std::uint64_t gram_key =
                    std::uint64_t{builder.gram_counts[CountBucket(key)]} << 32 | (at - begin);
                next_rarest = std::min(next_rarest, std::max(rarest, gram_key));
                rarest = std::min(rarest, gram_key);
            });
            first = GramHash(folded.data() + begin + static_cast<std::uint32_t>(rarest), MaxGramLength);
            second = GramHash(folded.data() + begin + static_cast<std::uint32_t>(next_rarest), MaxGramLength);
            index.gram_lengths |= 1u << MaxGramLength;
        }
        index.pattern_grams[i * GramsPerRule] = first;
        index.pattern_grams[i * GramsPerRule + 1] = second;
        begin = end;
    }
    return true;
}

}  // namespace

bool StartRuleIndex(RuleIndexBuilder& builder) noexcept
{
    builder.folded.clear();
    builder.ends.clear();
    return builder.gram_counts.assign(std::size_t{1} << CountBucketBits, 0);
}

bool AddToRuleIndex(RuleIndexBuilder& builder, std::string_view pattern) noexcept
{
    ByteBuffer& folded = builder.folded;
    const std::size_t begin = folded.size();
    if (pattern.size() > UINT32_MAX - begin) return false;  // offsets are 32 bits
    if (!builder.ends.push_back(0)) return false;
    if (!folded.append(pattern.data(), pattern.size())) {
        builder.ends.truncate(builder.ends.size() - 1);
        return false;
    }
    for (std::size_t at = begin; at < folded.size(); ++at) folded[at] = FoldCase(folded[at]);
    ForEachSampledGram(folded.data(), begin, folded.size(), [&](std::size_t, std::uint32_t key) {
        std::uint16_t& occurrences = builder.gram_counts[CountBucket(key)];
        occurrences += occurrences != UINT16_MAX;
    });
    builder.ends.back() = static_cast<std::uint32_t>(folded.size());
    return true;
}

namespace {

// Makes list.index from a builder that has seen exactly the list's patterns
// after the built-in rows. False when memory ran out.
bool InstallIndex(const RuleIndexBuilder& builder, RuleList& list) noexcept
{
    RuleIndex index;
    index.indexed_rules = list.rules.size();
    index.first_filtered = builder.ends.size() < MinFilteredRules ? list.rules.size() : BuiltinRuleCount;
    if (index.first_filtered < list.rules.size() && !ChooseGrams(builder, index)) return false;
    list.index = static_cast<RuleIndex&&>(index);
    return true;
}

}  // namespace

bool FinishRuleIndex(const RuleIndexBuilder& builder, RuleList& list) noexcept
{
    list.index = RuleIndex();  // covers no rules until the new one is complete
    const std::size_t size = list.rules.size();
    if (size < BuiltinRuleCount || builder.ends.size() != size - BuiltinRuleCount) return IndexRules(list);
    return InstallIndex(builder, list);
}

bool IndexRules(RuleList& list) noexcept
{
    // Until it succeeds the index stays empty, covering no rules, so nothing is passed over.
    list.index = RuleIndex();
    RuleIndexBuilder builder;
    if (!StartRuleIndex(builder)) return false;
    for (std::size_t i = BuiltinRuleCount; i < list.rules.size(); ++i)
        if (!AddToRuleIndex(builder, list.rules[i].pattern)) return false;
    return InstallIndex(builder, list);
}

bool IndexFiltersRules(const RuleList& list) noexcept
{
    return list.index.indexed_rules == list.rules.size() && list.index.first_filtered < list.rules.size() &&
           list.index.pattern_grams.size() == (list.rules.size() - list.index.first_filtered) * GramsPerRule;
}
