// Grams: the runs of 1 to MaxGramLength bytes of folded text. A rule can only
// match a text that holds every gram of its folded pattern, so knowing the
// grams a text holds lets the rewriting pass over most rules without a search.
#pragma once

#include <cstddef>
#include <cstdint>

inline constexpr std::size_t MaxGramLength = 4;

// Bit n set: grams of n bytes.
using GramLengths = unsigned;

// The hash of a gram of `length` bytes (1 to MaxGramLength), packed into a
// number, the first in the lowest byte. Spreads them over the top bits, which
// choose the bucket; the length is mixed in so "ab" and "ab\0" differ. The
// low bits, a filter's bits and an entry's tag, see the top half of the first
// product through the shift. Rewriting hashes a gram at every byte around
// each replacement: two multiplications and one shift are enough.
inline std::uint32_t GramHashOfPacked(std::uint32_t packed, std::size_t length)
{
    std::uint32_t h = packed ^ (static_cast<std::uint32_t>(length) * 0x3C6EF372u);
    h *= 0x9E3779B1u;
    h ^= h >> 15;
    return h * 0x85EBCA77u;
}

// A quick spread of a gram shorter than MaxGramLength, packed, for a filter
// that most of a text's short grams fail before they are hashed in full: one
// multiplication, whose top bits depend on every byte and on the length.
inline std::uint32_t ShortGramKey(std::uint32_t packed, std::size_t length)
{
    return (packed | static_cast<std::uint32_t>(length) << 24) * 0x9E3779B1u;
}

// A pattern at least this long is filed under a run of this many of its
// bytes, hashed like a gram but not counted: a word's 4-byte grams recur in
// hundreds of other words, and the rules filed under them would all be
// looked at whenever one came in, where an 8-byte run is nearly as telling
// as the word.
inline constexpr std::size_t LongGramLength = 8;

// The hash of the LongGramLength bytes packed into a number, the first in the
// lowest byte: the high half of one multiplication, in whose top bits, which
// choose the bucket, every byte counts. Its low bits, the tag, see only the
// first bytes, but a tag only narrows a bucket and two runs alike in their
// first six bytes rarely share one. Rewriting hashes a run at every byte
// around each replacement, so one multiplication matters.
inline std::uint32_t LongGramHashOfPacked(std::uint64_t packed)
{
    return static_cast<std::uint32_t>((packed * 0x9E3779B97F4A7C15u) >> 32);
}
