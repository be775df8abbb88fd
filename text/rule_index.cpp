#include "rule_index.h"

#include <algorithm>
#include <bit>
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

// The four bytes at folded + at, packed as GramHashOfPacked wants them.
inline std::uint32_t GramAt(const char* folded, std::size_t at)
{
    std::uint32_t key;
    std::memcpy(&key, folded + at, sizeof key);
    if constexpr (std::endian::native == std::endian::little) {
        return key;
    } else {
        return key << 24 | (key & 0xFF00u) << 8 | (key >> 8 & 0xFF00u) | key >> 24;
    }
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

// Folds pattern into the builder's scratch, whose storage the next pattern reuses.
bool FoldPattern(RuleIndexBuilder& builder, std::string_view pattern) noexcept
{
    if (!builder.folded.resize_for_overwrite(pattern.size())) return false;
    // Through a local pointer: a char store may alias the buffer's own fields.
    char* const folded = builder.folded.data();
    for (std::size_t at = 0; at < pattern.size(); ++at) folded[at] = FoldCase(pattern[at]);
    return true;
}

// The grams chosen for every rule of the list after the built-in rows, from
// the counts of all of them.
bool ChooseGrams(RuleIndexBuilder& builder, const RuleList& list, RuleIndex& index) noexcept
{
    const std::size_t count = list.rules.size() - BuiltinRuleCount;
    if (!index.pattern_grams.resize_for_overwrite(count * GramsPerRule)) return false;
    for (std::size_t i = 0; i < count; ++i) {
        if (!FoldPattern(builder, list.rules[BuiltinRuleCount + i].pattern)) return false;
        const char* const folded = builder.folded.data();
        const std::size_t length = builder.folded.size();
        std::uint32_t first = 0, second = 0;  // an empty pattern matches nowhere; any gram will do
        if (length > 0 && length <= MaxGramLength) {
            first = second = GramHash(folded, length);
            index.gram_lengths |= 1u << length;
        } else if (length > MaxGramLength) {
            // The two least common grams, the rarer one first: each gram as its
            // count above its offset, so that the smallest numbers are wanted.
            std::uint64_t rarest = UINT64_MAX, next_rarest = UINT64_MAX;
            ForEachSampledGram(folded, 0, length, [&](std::size_t at, std::uint32_t key) {
                const std::uint64_t gram_key = std::uint64_t{builder.gram_counts[CountBucket(key)]} << 32 | at;
                next_rarest = std::min(next_rarest, std::max(rarest, gram_key));
                rarest = std::min(rarest, gram_key);
            });
            first = GramHashOfPacked(GramAt(folded, static_cast<std::uint32_t>(rarest)), MaxGramLength);
            second = GramHashOfPacked(GramAt(folded, static_cast<std::uint32_t>(next_rarest)), MaxGramLength);
            index.gram_lengths |= 1u << MaxGramLength;
        }
        index.pattern_grams[i * GramsPerRule] = first;
        index.pattern_grams[i * GramsPerRule + 1] = second;
    }
    return true;
}

}  // namespace

bool StartRuleIndex(RuleIndexBuilder& builder) noexcept
{
    builder.patterns = 0;
    return builder.gram_counts.assign(std::size_t{1} << CountBucketBits, 0);
}

bool AddToRuleIndex(RuleIndexBuilder& builder, std::string_view pattern) noexcept
{
    if (!FoldPattern(builder, pattern)) return false;
    ForEachSampledGram(builder.folded.data(), 0, builder.folded.size(), [&](std::size_t, std::uint32_t key) {
        std::uint16_t& occurrences = builder.gram_counts[CountBucket(key)];
        occurrences += occurrences != UINT16_MAX;
    });
    ++builder.patterns;
    return true;
}

namespace {

// Makes list.index from a builder that has seen exactly the list's patterns
// after the built-in rows. False when memory ran out.
bool InstallIndex(RuleIndexBuilder& builder, RuleList& list) noexcept
{
    RuleIndex index;
    index.indexed_rules = list.rules.size();
    index.first_filtered = builder.patterns < MinFilteredRules ? list.rules.size() : BuiltinRuleCount;
    if (index.first_filtered < list.rules.size() && !ChooseGrams(builder, list, index)) return false;
    list.index = static_cast<RuleIndex&&>(index);
    return true;
}

}  // namespace

bool FinishRuleIndex(RuleIndexBuilder& builder, RuleList& list) noexcept
{
    list.index = RuleIndex();  // covers no rules until the new one is complete
    const std::size_t size = list.rules.size();
    if (size < BuiltinRuleCount || builder.patterns != size - BuiltinRuleCount) return IndexRules(list);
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
