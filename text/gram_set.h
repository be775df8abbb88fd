// Grams: the runs of 1 to MaxGramLength bytes of folded text. A rule can only
// match a text that holds every gram of its folded pattern, so knowing the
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

// The hashes of a text's grams, as two bits per gram in a bit array (a Bloom
// filter). It may answer yes for a gram the text lacks but never no for one
// it was given, and the rewriting only ever adds to it, so passing over a
// rule whose check gram it lacks is always safe.
struct GramSet {
    FallibleVector<std::uint32_t> bits;
    unsigned bucket_shift = 32;  // a gram's buckets are the top bits of its hash and of the hash rotated by half
};

// Empties set, sized for the grams of one length of a text of about
// text_size bytes. False when memory ran out.
bool StartGramSet(GramSet& set, std::size_t text_size) noexcept;

inline std::uint32_t SecondGramHash(std::uint32_t hash) { return hash << 16 | hash >> 16; }

inline void AddGram(GramSet& set, std::uint32_t hash)
{
    const std::uint32_t first = hash >> set.bucket_shift;
    const std::uint32_t second = SecondGramHash(hash) >> set.bucket_shift;
    set.bits[first >> 5] |= 1u << (first & 31);
    set.bits[second >> 5] |= 1u << (second & 31);
}

inline bool MayHoldGram(const GramSet& set, std::uint32_t hash)
{
    const std::uint32_t first = hash >> set.bucket_shift;
    const std::uint32_t second = SecondGramHash(hash) >> set.bucket_shift;
    return (set.bits[first >> 5] >> (first & 31)) & (set.bits[second >> 5] >> (second & 31)) & 1u;
}
