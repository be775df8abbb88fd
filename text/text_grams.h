// The grams of a folded text as rewriting reads them: packed from its bytes,
// and where a substitution changes them.
#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "case_fold.h"
#include "fallible_vector.h"
#include "grams.h"

inline constexpr std::uint32_t LowBytes[MaxGramLength + 1] = {0, 0xFFu, 0xFFFFu, 0xFFFFFFu, 0xFFFFFFFFu};

// Up to four bytes at bytes, the first in the lowest byte on any host.
inline std::uint32_t LoadGram(const char* bytes, std::size_t room)
{
    std::uint32_t packed = 0;
    if (room >= MaxGramLength) {
        std::memcpy(&packed, bytes, sizeof packed);
        if constexpr (std::endian::native == std::endian::big)
            packed = packed << 24 | (packed & 0xFF00u) << 8 | (packed >> 8 & 0xFF00u) | packed >> 24;
    } else {
        for (std::size_t i = 0; i < room; ++i) packed |= std::uint32_t{static_cast<unsigned char>(bytes[i])} << (8 * i);
    }
    return packed;
}

// The LongGramLength bytes at bytes, the first in the lowest byte on any host.
inline std::uint64_t LoadLongGram(const char* bytes)
{
    std::uint64_t packed = 0;
    std::memcpy(&packed, bytes, sizeof packed);
    if constexpr (std::endian::native == std::endian::big) {
        std::uint64_t swapped = 0;
        for (std::size_t i = 0; i < sizeof packed; ++i) swapped = swapped << 8 | (packed >> (8 * i) & 0xFFu);
        packed = swapped;
    }
    return packed;
}

// The bytes of the folded text a substitution changes, within each match: a
// pattern and its replacement often share their ends (a stress mark put in, a
// letter spelled otherwise), and the grams within those ends stay as they were.
struct ChangedMiddle {
    std::size_t offset;    // from the start of each match or replacement
    std::size_t removed;   // bytes of the folded pattern there
    std::size_t inserted;  // bytes of the folded replacement there
};

inline ChangedMiddle ChangedMiddleOf(std::string_view folded_pattern, std::string_view replacement)
{
    const std::size_t shorter = std::min(folded_pattern.size(), replacement.size());
    std::size_t prefix = 0;
    while (prefix < shorter && folded_pattern[prefix] == FoldCase(replacement[prefix])) ++prefix;
    std::size_t suffix = 0;
    while (suffix < shorter - prefix &&
           folded_pattern[folded_pattern.size() - 1 - suffix] == FoldCase(replacement[replacement.size() - 1 - suffix]))
        ++suffix;
    return {prefix, folded_pattern.size() - prefix - suffix, replacement.size() - prefix - suffix};
}

// Where the runs of up to gram_length bytes that a substitution changes
// start: f(from, middle, to) for each changed middle (length bytes past offset
// into each match or replacement), which the runs that start at from..to-1
// and reach `middle` cover: from gram_length - 1 bytes before the middle to
// its end, nearby ones merged. All other runs the old and the new text hold alike.
template <class F>
bool ForEachChangedSpan(const FallibleVector<std::size_t>& matches, std::size_t offset, std::size_t length,
                        std::size_t gram_length, F&& f)
{
    std::size_t done = 0;
    for (std::size_t match : matches) {
        const std::size_t at = match + offset;
        const std::size_t from = std::max(done, at >= gram_length - 1 ? at - (gram_length - 1) : 0);
        done = at + length;
        if (!f(from, at, done)) return false;
    }
    return true;
}
