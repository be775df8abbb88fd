// Grams: the runs of 1 to MaxGramLength bytes of folded text. A rule can only
// match a text that holds every gram of its folded pattern, so a set of the
// grams a text holds lets the rewriting pass over most rules without a search.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

inline constexpr std::size_t MaxGramLength = 4;

// Bit n set: the set records grams of n bytes.
using GramLengths = unsigned;

// The hash of the gram of `length` bytes (1 to MaxGramLength) at folded.
std::uint32_t GramHash(const char* folded, std::size_t length);

// The hashes of the grams of a text, as a bit per hash bucket. It may answer
// yes for a gram the text lacks (two grams share a bucket) but never no for
// one it holds, and the rewriting only ever adds to it, so passing over a
// rule whose gram it lacks is always safe.
struct GramSet {
    std::vector<std::uint32_t> bits;
    unsigned bucket_shift = 32;  // a hash's bucket is its top (32 - bucket_shift) bits
    GramLengths lengths = 0;
};

// Fills set with the grams of every length in lengths that folded_text holds,
// sized for a text of about that length. Throws std::bad_alloc.
void StartGramSet(GramSet& set, std::string_view folded_text, GramLengths lengths);

// After the bytes [begin, end) of folded_text were put in place of others
// (end == begin for a deletion): adds the grams that overlap them or span
// their edges.
void AddGramsAround(GramSet& set, std::string_view folded_text, std::size_t begin, std::size_t end);

inline bool MayHoldGram(const GramSet& set, std::uint32_t hash)
{
    const std::uint32_t bucket = hash >> set.bucket_shift;
    return (set.bits[bucket >> 5] >> (bucket & 31)) & 1u;
}
