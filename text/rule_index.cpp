#include "rule_index.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <utility>

#include "builtin_rules.h"
#include "case_fold.h"
#include "prefetch.h"

namespace {

// About how many of a thousand bytes of folded Ukrainian text, in the
// engine's spelling (after the built-in rows: Ы for и, И for і, Э for е), are
// each byte. A gram's commonness is the sum over its bytes; choosing by a
// fixed table costs nothing at load, and the rarest grams of words are their
// consonant clusters and rare letters whatever the dictionary.
constexpr std::array<std::uint8_t, 256> ByteCommonness = [] {
    std::array<std::uint8_t, 256> table{};
    for (std::size_t b = 0x21; b < 0x80; ++b) table[b] = 2;   // Latin, digits, punctuation
    for (std::size_t b = 0xC0; b <= 0xDF; ++b) table[b] = 8;  // the Cyrillic capitals not named below
    constexpr std::pair<unsigned char, std::uint8_t> common[] = {
        {' ', 150},  {',', 12},  {'.', 10},  {'-', 4},
        {0xCE, 95},  // О
        {0xC0, 72},  // А
        {0xCD, 60},  // Н
        {0xDB, 58},  // Ы (и)
        {0xC8, 52},  // И (і)
        {0xDD, 48},  // Э (е)
        {0xC2, 45},  // В
        {0xD2, 44},  // Т
        {0xD0, 44},  // Р
        {0xD1, 40},  // С
        {0xCB, 35},  // Л
        {0xCA, 34},  // К
        {0xD3, 32},  // У
        {0xC4, 30},  // Д
        {0xCF, 27},  // П
        {0xCC, 27},  // М
        {0xDF, 20},  // Я
        {0xC7, 20},  // З
        {0xC9, 18},  // Й (й, and є ї as ЙЙЭ ЙЙИ)
        {0xDC, 16},  // Ь
        {0xC3, 15},  // Г
        {0xC1, 15},  // Б
        {0xD7, 12},  // Ч
        {0xD5, 10},  // Х
        {0xDE, 8},   // Ю
        {0xC6, 8},   // Ж
        {0xD8, 7},   // Ш
        {0xC5, 6},   // Е (from є)
        {0xA8, 5},   // Ё
        {0xD9, 5},   // Щ
        {0xD6, 3},   // Ц
        {0xD4, 2},   // Ф
        {'\'', 3},
    };
    for (const auto& [byte, commonness] : common) table[byte] = commonness;
    return table;
}();

// A byte's commonness is its folded byte's: read from the byte as written,
// so that choosing a run needs no folding, only the chosen runs are folded.
constexpr std::array<std::uint8_t, 256> RawByteCommonness = [] {
    std::array<std::uint8_t, 256> table{};
    for (std::size_t b = 0; b < 256; ++b) table[b] = ByteCommonness[CaseFoldTable[b]];
    return table;
}();

// Calls f(i) for i from 0 to Count - 1, written out: the fixed runs of a
// gram cost no loop, and every shift is a constant.
template <std::size_t Count, class F>
inline void Unrolled(F&& f)
{
    [&]<std::size_t... I>(std::index_sequence<I...>) {
        (f(std::integral_constant<std::size_t, I>{}), ...);
    }(std::make_index_sequence<Count>{});
}

// The Width bytes from `bytes` folded and packed into a number, the first in the lowest byte.
template <class Packed, std::size_t Width = sizeof(Packed)>
inline Packed PackedFolded(const unsigned char* bytes) noexcept
{
    Packed packed = 0;
    Unrolled<Width>([&](std::size_t i) { packed |= Packed{CaseFoldTable[bytes[i]]} << (8 * i); });
    return packed;
}

using PatternBytes = std::array<std::uint8_t, 256>;

// Notes a byte of a pattern, as written, in the builder's pattern_bytes,
// while the byte is at hand: written without a test, which cost loading
// more. The notes are folded once, when the index is made.
inline void NotePatternByte(PatternBytes& bytes, unsigned char b) { bytes[b] = 1; }

// The grams a pattern is filed under and checked by.
struct PatternGrams {
    std::uint32_t filing;
    std::uint32_t check;
    GramLengths length;  // bit of the filing gram's length; 0 for an empty pattern
};

// Whether a pattern longer than a gram, whose filing run of run_length bytes
// starts at run_at, is checked by its last 4-byte gram, at the far end from
// the run, which overlaps it least, so that it rules out most texts that hold
// the run in another word ("КНЫГ" of " КНЫГА " in "КНЫГАМЫ"); otherwise (the
// run reaches that far) by its first.
inline bool ChecksLastGram(std::size_t length, std::size_t run_at, std::size_t run_length)
{
    return run_at * 2 < length - run_length;
}

// A pattern of MaxGramLength + 1 to LongGramLength - 1 bytes is filed under
// its least common 4-byte gram, by the sum of its bytes' commonness: a word's
// 4-byte grams recur in many other words, some far more than others. A
// window slides along the pattern, a byte in and a byte out at each step.
PatternGrams FileUnderRarestGram(std::string_view pattern, PatternBytes& pattern_bytes) noexcept
{
    const auto* const bytes = reinterpret_cast<const unsigned char*>(pattern.data());
    const std::size_t length = pattern.size();
    unsigned commonness = 0;
    Unrolled<MaxGramLength>([&](std::size_t i) {
        commonness += RawByteCommonness[bytes[i]];
        NotePatternByte(pattern_bytes, bytes[i]);
    });
    std::size_t rarest_at = 0;
    unsigned rarest_commonness = commonness;
    for (std::size_t at = MaxGramLength; at < length; ++at) {
        const unsigned char entering = bytes[at];
        NotePatternByte(pattern_bytes, entering);
        commonness = commonness - RawByteCommonness[bytes[at - MaxGramLength]] + RawByteCommonness[entering];
        // Selected, not branched on: whether a gram is the rarest so far
        // follows no pattern, and a mispredicted branch a byte cost loading
        // more than reading the dictionary did.
        const bool rarer = commonness < rarest_commonness;
        rarest_at = rarer ? at + 1 - MaxGramLength : rarest_at;
        rarest_commonness = rarer ? commonness : rarest_commonness;
    }
    // Only the two chosen grams are folded and hashed.
    const std::size_t check_at = ChecksLastGram(length, rarest_at, MaxGramLength) ? length - MaxGramLength : 0;
    return {GramHashOfPacked(PackedFolded<std::uint32_t>(bytes + rarest_at), MaxGramLength),
            GramHashOfPacked(PackedFolded<std::uint32_t>(bytes + check_at), MaxGramLength),
            GramLengths{1} << MaxGramLength};
}

// A pattern of LongGramLength bytes or more is filed under the run of that
// many that starts its first word: after a leading space, else at its start.
// A word's run that long is nearly as telling as the word, and the check at
// the far end, the word's ending, tells its forms apart: rewriting visits no
// more rules in vain than with the rarest run by commonness, which cost
// loading a sliding sum and a choice at every byte.
PatternGrams FileUnderFirstWordRun(std::string_view pattern, PatternBytes& pattern_bytes) noexcept
{
    const auto* const bytes = reinterpret_cast<const unsigned char*>(pattern.data());
    const std::size_t length = pattern.size();
    const unsigned char first = bytes[0];
    const std::size_t run_at = first == ' ' && length > LongGramLength ? 1 : 0;
    // The run and the last LongGramLength bytes hold every byte of a pattern
    // up to twice a run long, most patterns: each of their bytes is read once,
    // noted, and folded where a gram needs it, with no loop as long as the
    // pattern.
    NotePatternByte(pattern_bytes, first);
    std::uint64_t run = 0;
    Unrolled<LongGramLength>([&](std::size_t i) {
        const unsigned char b = bytes[run_at + i];
        NotePatternByte(pattern_bytes, b);
        run |= std::uint64_t{CaseFoldTable[b]} << (8 * i);
    });
    const unsigned char* const last_run = bytes + length - LongGramLength;
    std::uint32_t last_gram = 0;
    Unrolled<LongGramLength>([&](std::size_t i) {
        const unsigned char b = last_run[i];
        NotePatternByte(pattern_bytes, b);
        if (i >= LongGramLength - MaxGramLength)
            last_gram |= std::uint32_t{CaseFoldTable[b]} << (8 * (i - (LongGramLength - MaxGramLength)));
    });
    // The bytes between, a run at a time, the last run of them ending where
    // the last run starts: most longer patterns take one step, which a
    // predictor learns where a byte at a time mispredicted the loop's end.
    for (std::size_t at = run_at + LongGramLength; at + LongGramLength < length; at += LongGramLength) {
        const unsigned char* const between = bytes + std::min(at, length - 2 * LongGramLength);
        Unrolled<LongGramLength>([&](std::size_t i) { NotePatternByte(pattern_bytes, between[i]); });
    }
    // The pattern's first 4-byte gram: the run's first four bytes, or the leading space and its first three.
    const auto run_start = static_cast<std::uint32_t>(run);
    const std::uint32_t first_gram = run_at ? std::uint32_t{CaseFoldTable[first]} | run_start << 8 : run_start;
    // Chosen by a mask, not a branch: which one follows no pattern a predictor could learn.
    const std::uint32_t last = 0u - static_cast<std::uint32_t>(ChecksLastGram(length, run_at, LongGramLength));
    const std::uint32_t check = (last_gram & last) | (first_gram & ~last);
    return {LongGramHashOfPacked(run), GramHashOfPacked(check, MaxGramLength), GramLengths{1} << LongGramLength};
}

// Buckets about one for every four filed rules: their entries share a cache
// line or two, and the filter below keeps most grams from reaching them.
unsigned BucketBits(std::size_t filed)
{
    unsigned bits = 4;
    while (bits < 24 && (std::size_t{1} << (bits + 2)) < filed) ++bits;
    return bits;
}

// About eight filter bits for every filed rule: one in twenty or so of the
// grams that no rule is filed under finds both its bits set.
unsigned FilterBits(std::size_t filed)
{
    unsigned bits = 10;
    while (bits < 28 && (std::size_t{1} << bits) < filed * 8) ++bits;
    return bits;
}

// Files the rules from first_filtered on under the grams the builder chose
// for them, in two passes: counting each bucket's rules, then placing them.
bool InstallIndex(RuleIndexBuilder& builder, const RuleStore& rules, RuleIndex& installed) noexcept
{
    RuleIndex index;
    const std::size_t size = rules.size();
    const std::size_t filed = builder.grams.size();
    index.indexed_rules = size;
    index.first_filtered = filed < MinIndexedRules ? size : size - filed;
    if (index.first_filtered < size) {
        const unsigned bits = BucketBits(filed);
        const std::size_t buckets = std::size_t{1} << bits;
        index.bucket_shift = 32 - bits;
        const unsigned filter_bits = FilterBits(filed);
        index.filter_shift = 32 - (filter_bits - 5);
        if (!index.filing_filter.assign(std::size_t{1} << (filter_bits - 5), 0) ||
            !index.bucket_starts.assign(buckets + 1, 0) || !index.filed.resize_for_overwrite(filed))
            return false;
        std::uint32_t* const starts = index.bucket_starts.data();
        const RuleIndexBuilder::PatternGramHashes* const grams = builder.grams.data();
        // Sized as the filing filter, for the few short patterns: small enough
        // to stay in the nearest cache while a text is counted.
        const unsigned short_bits = FilterBits(builder.short_keys.size());
        index.short_filter_shift = 32 - short_bits;
        if (!index.short_filter.assign(std::size_t{1} << (short_bits - 5), 0)) return false;
        for (const std::uint32_t key : builder.short_keys) {
            const std::uint32_t bit = key >> index.short_filter_shift;
            index.short_filter[bit / 32] |= 1u << (bit % 32);
        }
        // Each bucket's count is summed into where it ends; its rules are then
        // placed from the last, each one before the one placed last, so that
        // a bucket holds its rules in list order and its end has become its
        // start with no pass to move them. The places are scattered over the
        // whole array: each is fetched a few rules ahead, where it is about
        // to be (a rule of the same bucket coming between moves it by one
        // entry only).
        const unsigned bucket_shift = index.bucket_shift;
        for (std::size_t i = 0; i < filed; ++i) {
            const std::uint32_t filing = grams[i].filing;
            ++starts[filing >> bucket_shift];
            index.filing_filter[filing >> index.filter_shift] |= FilingFilterBits(filing);
        }
        for (std::size_t b = 1; b < buckets; ++b) starts[b] += starts[b - 1];
        starts[buckets] = static_cast<std::uint32_t>(filed);
        FiledRule* const entries = index.filed.data();
        const auto place = [&](std::size_t i) {
            const std::uint32_t at = --starts[grams[i].filing >> bucket_shift];
            entries[at] = {GramTag(grams[i].filing), static_cast<std::uint32_t>(index.first_filtered + i),
                           grams[i].check};
        };
        constexpr std::size_t PlacesAhead = 16;
        std::size_t i = filed;
        for (; i > PlacesAhead; --i) {
            PrefetchForWriting(&entries[starts[grams[i - 1 - PlacesAhead].filing >> bucket_shift] - 1]);
            place(i - 1);
        }
        for (; i > 0; --i) place(i - 1);
        index.gram_lengths = builder.gram_lengths;
        for (std::size_t b = 0; b < builder.pattern_bytes.size(); ++b)
            index.pattern_bytes[CaseFoldTable[b]] |= builder.pattern_bytes[b];
    }
    installed = static_cast<RuleIndex&&>(index);
    return true;
}

}  // namespace

std::size_t RuleIndexBytes(const RuleIndex& index) noexcept
{
    return index.filing_filter.capacity() * sizeof(std::uint32_t) +
           index.short_filter.capacity() * sizeof(std::uint32_t) +
           index.bucket_starts.capacity() * sizeof(std::uint32_t) +
           index.filed.capacity() * sizeof(FiledRule);
}

bool StartRuleIndex(RuleIndexBuilder& builder, std::size_t expected_patterns) noexcept
{
    builder.grams.clear();
    builder.short_keys.clear();
    builder.gram_lengths = 0;
    builder.pattern_bytes.fill(0);
    static_cast<void>(builder.grams.reserve(expected_patterns));  // only a hint
    return true;
}

bool AddToRuleIndex(RuleIndexBuilder& builder, std::string_view pattern) noexcept
{
    if (!builder.grams.make_room(1)) return false;
    const std::size_t length = pattern.size();
    PatternGrams grams;
    if (length > MaxGramLength) {
        static_assert(MaxGramLength == 4 && LongGramLength == 8, "runs are packed into 32 and 64 bits");
        grams = length >= LongGramLength ? FileUnderFirstWordRun(pattern, builder.pattern_bytes)
                                         : FileUnderRarestGram(pattern, builder.pattern_bytes);
        // Only a pattern no longer than a gram has a check with the tag it is
        // filed under (IsShortPatternEntry).
        if (GramTag(grams.check) == GramTag(grams.filing)) grams.check = NoCheckGram;
    } else if (length > 0) {
        // Filed under itself and checked by itself, so that it is passed over
        // once an earlier rule has taken it out of the text.
        // Read as MaxGramLength bytes, those past the end as the last again
        // and packed as none: a loop as long as the pattern mispredicted its
        // end about once a pattern.
        const auto* const bytes = reinterpret_cast<const unsigned char*>(pattern.data());
        std::uint32_t packed = 0;
        unsigned char read[MaxGramLength];
        Unrolled<MaxGramLength>([&](std::size_t i) {
            read[i] = bytes[std::min(i, length - 1)];
            packed |= std::uint32_t{CaseFoldTable[read[i]]} << (8 * i);
        });
        packed &= UINT32_MAX >> (8 * (MaxGramLength - length));
        // First, so that a builder that ran out of memory holds no pattern half
        // seen. Written whatever the length, and kept only for a pattern shorter
        // than a gram: a branch on that was mispredicted for two short patterns
        // in five.
        FallibleVector<std::uint32_t>& short_keys = builder.short_keys;
        if (!short_keys.make_room(1)) return false;
        short_keys.data()[short_keys.size()] = ShortGramKey(packed, length);
        short_keys.resize_within_room(short_keys.size() + static_cast<std::size_t>(length < MaxGramLength));
        // Written out, from the bytes as read: a loop over the array kept it
        // in memory and cost a short pattern a fifth of its filing.
        Unrolled<MaxGramLength>([&](std::size_t i) { NotePatternByte(builder.pattern_bytes, read[i]); });
        const std::uint32_t gram = GramHashOfPacked(packed, length);
        grams = {gram, gram, GramLengths{1} << length};
    } else {
        grams = {0, NoCheckGram, 0};  // matches nowhere: any gram will do
    }
    builder.grams.push_back_within_room({grams.filing, grams.check});
    builder.gram_lengths |= grams.length;
    return true;
}

bool FinishRuleIndex(RuleIndexBuilder& builder, const RuleStore& rules, RuleIndex& index) noexcept
{
    index = RuleIndex();  // covers no rules until the new one is complete
    const std::size_t size = rules.size();
    if (size < BuiltinRuleCount || builder.grams.size() != size - BuiltinRuleCount) return IndexRules(rules, index);
    return InstallIndex(builder, rules, index);
}

bool IndexRules(const RuleStore& rules, RuleIndex& index) noexcept
{
    // Until it succeeds the index stays empty, covering no rules, so nothing is passed over.
    index = RuleIndex();
    RuleIndexBuilder builder;
    const std::size_t size = rules.size();
    if (size <= BuiltinRuleCount) return InstallIndex(builder, rules, index);
    if (!builder.grams.reserve(size - BuiltinRuleCount)) return false;
    for (std::size_t i = BuiltinRuleCount; i < size; ++i)
        if (!AddToRuleIndex(builder, rules[i].pattern)) return false;
    return InstallIndex(builder, rules, index);
}

bool IndexCovers(const RuleIndex& index, const RuleStore& rules) noexcept
{
    const std::size_t filed = rules.size() - index.first_filtered;
    return index.indexed_rules == rules.size() && index.first_filtered < rules.size() &&
           index.filed.size() == filed &&
           index.bucket_starts.size() == (std::size_t{1} << (32 - index.bucket_shift)) + 1 &&
           index.filing_filter.size() == std::size_t{1} << (32 - index.filter_shift) &&
           index.short_filter.size() << 5 == std::size_t{1} << (32 - index.short_filter_shift);
}
