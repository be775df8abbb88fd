// The rule index: every rule after the leading ones is filed under one gram
// of its folded pattern (the rarest by how often its bytes occur in Ukrainian
// text in the engine's spelling; for a pattern of LongGramLength bytes or
// more, the run of that many that starts its first word) and keeps a second
// one for a cheap check, so that rewriting visits only the rules whose grams
// a text holds.
//
// The files are kept as compressed rows: one array of where each bucket of
// gram hashes ends, and beside it the rules filed there (ascending within a
// bucket), each with a 16-bit tag of its filing gram's hash and its check
// gram, so that a text's gram finds its rules with one lookup and a few
// comparisons.
//
// The index is built over a rule store: by LoadRuleList (rule_list.h) as it
// loads, or by IndexRules for rules appended by hand. It describes the rules
// as they were when it was built, and rewriting uses it only while the store
// holds exactly as many rules as it covers (IndexCovers); otherwise every rule
// is searched for. After changing rules in place, or replacing them by the
// same number of others, call IndexRules again.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fallible_vector.h"
#include "grams.h"
#include "rule_store.h"

// The built-in rows match nearly every text, and a short dictionary costs
// little to search in full: below this many rules after the built-in ones,
// the list is searched rule by rule without the index.
inline constexpr std::size_t MinIndexedRules = 32;

// A check gram of this value checks nothing: an empty pattern has none.
inline constexpr std::uint32_t NoCheckGram = 0;

// One rule in a bucket. Its three parts lie together, ten bytes with no
// padding, so that the entries a gram looks at share a cache line or two
// where three arrays cost a wait for memory each.
#pragma pack(push, 2)
struct FiledRule {
    std::uint16_t tag;    // the low 16 bits of the filing gram's hash
    std::uint32_t rule;   // the rule's number in the list
    // The hash of the rule's check gram: a 4-byte one, or for a pattern no
    // longer than a gram the one it is filed under (IsShortPatternEntry); or
    // NoCheckGram.
    std::uint32_t check;
};
#pragma pack(pop)
static_assert(sizeof(FiledRule) == 10, "an entry is packed");

struct RuleIndex {
    std::size_t indexed_rules = 0;   // the list's size when the index was built
    std::size_t first_filtered = 0;  // rules before it are searched for in every text
    unsigned bucket_shift = 32;      // a gram's bucket: the top bits of its hash
    // Most of a text's grams have no rules, and this says so without a look
    // at the buckets: for each gram some rule is filed under, the word chosen
    // by its hash's top bits has the two bits FilingFilterBits sets. Two bits
    // in one word pass half as many grams in vain as one bit would, with one
    // read all the same.
    unsigned filter_shift = 32;
    FallibleVector<std::uint32_t> filing_filter;
    // One bit for each value of a ShortGramKey's top bits, set for the
    // patterns shorter than a gram, each filed under itself. Nothing but such
    // a pattern looks up a gram that short, and most of a text's short grams
    // are none, so rewriting counts only those whose bit is set: a small
    // table read where a gram count was written.
    unsigned short_filter_shift = 32;
    FallibleVector<std::uint32_t> short_filter;
    // Bucket b's entries are [bucket_starts[b], bucket_starts[b + 1]).
    FallibleVector<std::uint32_t> bucket_starts;
    FallibleVector<FiledRule> filed;
    GramLengths gram_lengths = 0;  // the lengths of the filing grams
    // 1 for each folded byte some filed pattern holds (IsPatternByte). A
    // run of text with a byte that none holds is no rule's gram, filing or
    // check, so rewriting neither counts nor looks it up: in most dictionaries
    // the stress mark that replacements put in is such a byte.
    // A byte, not a bit, for each: rewriting reads one at every byte around
    // each replacement, and a byte is read without a shift or a mask.
    std::array<std::uint8_t, 256> pattern_bytes{};
};

// ---- What rewriting asks of the index -------------------------------------
// Which rules are filed under a gram, and the filters that say most grams
// have none. The index knows nothing of how a text is rebuilt.

// The rules from this one on are filed; those before it are searched for in every text.
inline std::size_t FirstFilteredRule(const RuleIndex& index) { return index.first_filtered; }

// The lengths of the grams rules are filed under (bit n: n bytes).
inline GramLengths FilingGramLengths(const RuleIndex& index) { return index.gram_lengths; }

// Whether some rule is filed under a run of LongGramLength bytes.
inline bool FilesLongGrams(const RuleIndex& index) { return (index.gram_lengths >> LongGramLength) & 1u; }

// Whether some filed pattern holds the folded byte b (RuleIndex::pattern_bytes).
inline unsigned IsPatternByte(const RuleIndex& index, unsigned char b)
{
    return index.pattern_bytes[b];
}

inline std::uint16_t GramTag(std::uint32_t hash) { return static_cast<std::uint16_t>(hash); }

// The bits a filed gram sets in its word of the filing filter: two chosen by
// low bits of its hash, which the word's choice does not use.
inline std::uint32_t FilingFilterBits(std::uint32_t hash)
{
    return (1u << (hash & 31u)) | (1u << (hash >> 5 & 31u));
}

// Whether some rule may be filed under the gram with this hash.
inline bool MayHaveFiledRules(const RuleIndex& index, std::uint32_t hash)
{
    const std::uint32_t bits = FilingFilterBits(hash);
    return (index.filing_filter[hash >> index.filter_shift] & bits) == bits;
}

// Whether some pattern shorter than a gram may be the gram with this ShortGramKey.
inline bool MayBeShortPattern(const RuleIndex& index, std::uint32_t key)
{
    const std::uint32_t bit = key >> index.short_filter_shift;
    return (index.short_filter[bit / 32] >> (bit % 32)) & 1u;
}

// The entries a gram's rules are among, [first, end) of FiledEntries: its
// bucket, shared with other grams, whose entries FiledUnder tells apart.
struct FiledRange {
    std::uint32_t first, end;
};

// Where the gram's range is read from, to fetch it ahead of FiledRangeOf.
inline const void* FiledRangeAddress(const RuleIndex& index, std::uint32_t hash)
{
    return &index.bucket_starts[hash >> index.bucket_shift];
}

inline FiledRange FiledRangeOf(const RuleIndex& index, std::uint32_t hash)
{
    const std::uint32_t bucket = hash >> index.bucket_shift;
    return {index.bucket_starts[bucket], index.bucket_starts[bucket + 1]};
}

inline const FiledRule* FiledEntries(const RuleIndex& index) { return index.filed.data(); }

// The first entry of the range whose rule comes after `rule`, or its end. A
// range holds its rules in list order, and a gram whose many rules share a
// pattern (a stem written for each of several words) has long ones: halving
// passes over the earlier rules in a few reads. A range whose rules all come
// after it, as every range does while a text's own grams are looked up, is
// answered by its first entry, which is read next anyway: halving would
// fetch lines of it that no rule is taken from.
inline std::uint32_t FirstEntryAfter(const RuleIndex& index, FiledRange range, std::size_t rule)
{
    constexpr std::uint32_t FewEntries = 8;  // read in turn: one or two cache lines
    const FiledRule* const entries = index.filed.data();
    if (range.first == range.end || entries[range.first].rule > rule) return range.first;
    while (range.end - range.first > FewEntries) {
        const std::uint32_t middle = range.first + (range.end - range.first) / 2;
        if (entries[middle].rule <= rule) range.first = middle + 1;
        else range.end = middle;
    }
    while (range.first < range.end && entries[range.first].rule <= rule) ++range.first;
    return range.first;
}

// Whether the entry, in the range of the gram with this hash, is filed under it.
inline bool FiledUnder(const FiledRule& entry, std::uint32_t hash) { return entry.tag == GramTag(hash); }

// Whether an entry filed under the gram with this hash is a pattern no longer
// than a gram: the pattern itself. Such a pattern is filed under itself and
// checked by itself, so its check is the hash it is filed under; a longer
// pattern whose check would share its filing gram's tag (a repeating
// "abcabca", or one hash in 65,536) goes unchecked instead (AddToRuleIndex),
// so no other entry meets this test. Rewriting queues only the first rule
// with a short pattern, and each the next in its turn.
inline bool IsShortPatternEntry(const FiledRule& entry, std::uint32_t hash)
{
    return entry.check == hash && entry.check != NoCheckGram;
}

// The heap bytes the index holds.
std::size_t RuleIndexBytes(const RuleIndex& index) noexcept;

// (Re)builds index for rules. When memory runs out the index is left empty,
// covering no rules, and false is returned.
bool IndexRules(const RuleStore& rules, RuleIndex& index) noexcept;

// Whether the index covers the store as it is now, so that rewriting may pass
// over rules by it.
bool IndexCovers(const RuleIndex& index, const RuleStore& rules) noexcept;

// Loading builds the index as it appends rules, choosing each pattern's grams
// while it is at hand: StartRuleIndex, then AddToRuleIndex for every rule
// after the built-in rows, then FinishRuleIndex, which files the rules. The
// three calls between them keep the builder's state and nothing else.
struct RuleIndexBuilder {
    struct PatternGramHashes {
        std::uint32_t filing;  // the hash of the gram the pattern is filed under
        std::uint32_t check;   // and of its check gram
    };
    FallibleVector<PatternGramHashes> grams;   // by pattern seen
    FallibleVector<std::uint32_t> short_keys;  // the ShortGramKey of each pattern shorter than a gram
    GramLengths gram_lengths = 0;
    std::array<std::uint8_t, 256> pattern_bytes{};  // 1 for each byte a pattern holds, as written
};

// Both false when memory ran out; the builder then sees no more patterns, and
// FinishRuleIndex indexes the list afresh if it can. expected_patterns is a
// hint: room for that many is taken at once, if memory allows.
bool StartRuleIndex(RuleIndexBuilder& builder, std::size_t expected_patterns = 0) noexcept;
bool AddToRuleIndex(RuleIndexBuilder& builder, std::string_view pattern) noexcept;

// Makes index from what the builder saw, or, when it did not see exactly the
// store's rules after the built-in rows (loading stopped part way), as
// IndexRules does. False when the index is left empty.
bool FinishRuleIndex(RuleIndexBuilder& builder, const RuleStore& rules, RuleIndex& index) noexcept;
