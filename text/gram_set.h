// Grams: the runs of 1 to MaxGramLength bytes of folded text. A rule can only
// match a text that holds every gram of its folded pattern, so a set of the
// grams a text holds lets the rewriting pass over most rules without a search.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fallible_vector.h"

inline constexpr std::size_t MaxGramLength = 4;

// Bit n set: the set records grams of n bytes.
using GramLengths = unsigned;

// The hash of the gram of `length` bytes (1 to MaxGramLength) at folded.
std::uint32_t GramHash(const char* folded, std::size_t length);

// The same from the gram's bytes packed into a number, the first in the
// lowest byte. Spreads them over the top bits, which choose the bucket; the
// length is mixed in so "ab" and "ab\0" differ.
inline std::uint32_t GramHashOfPacked(std::uint32_t packed, std::size_t length)
{
    std::uint32_t h = packed ^ (static_cast<std::uint32_t>(length) * 0x3C6EF372u);
    h *= 0x9E3779B1u;
    h ^= h >> 15;
    h *= 0x85EBCA77u;
    h ^= h >> 13;
    return h;
}

// The hashes of the grams of a text, as two bits per gram in a bit array (a
// Bloom filter). It may answer yes for a gram the text lacks but never no for
// one it holds, and the rewriting only ever adds to it, so passing over a
// rule whose gram it lacks is always safe.
struct GramSet {
    FallibleVector<std::uint32_t> bits;
    unsigned bucket_shift = 32;  // a gram's buckets are the top bits of its hash and of the hash rotated by half
    GramLengths lengths = 0;
};

// Fills set with the grams of every length in lengths that folded_text holds,
// sized for a text of about that length. False when memory ran out.
bool StartGramSet(GramSet& set, std::string_view folded_text, GramLengths lengths) noexcept;

// After the bytes [begin, end) of folded_text were put in place of others
// (end == begin for a deletion): adds the grams that overlap them or span
// their edges.
void AddGramsAround(GramSet& set, std::string_view folded_text, std::size_t begin, std::size_t end);

inline std::uint32_t SecondGramHash(std::uint32_t hash) { return hash << 16 | hash >> 16; }

inline bool MayHoldGram(const GramSet& set, std::uint32_t hash)
{
    const std::uint32_t first = hash >> set.bucket_shift;
    const std::uint32_t second = SecondGramHash(hash) >> set.bucket_shift;
    return (set.bits[first >> 5] >> (first & 31)) & (set.bits[second >> 5] >> (second & 31)) & 1u;
}
