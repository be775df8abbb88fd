// Finding a case-folded pattern in a case-folded text: the one search that
// every substitution runs, so it looks for the pattern's least common byte
// (sixteen places at a time where the processor allows, search_path.h),
// checks its second least common byte, and compares the whole pattern only
// where both are in place.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "case_fold.h"
#include "fallible_vector.h"

// How often each byte value occurs in a folded text, kept up to date as
// the text changes, so a pattern's least common bytes are those of this text.
using ByteCounts = std::array<std::size_t, 256>;

void CountBytes(std::string_view folded_text, ByteCounts& counts);

// Makes folded the folded copy of text, reusing its storage. Folded as it is
// copied, with no call to the C library: most are a pattern's or a
// replacement's few bytes, once for each rule applied. False when memory ran out.
inline bool AssignFolded(ByteBuffer& folded, std::string_view text) noexcept
{
    if (!folded.resize_for_overwrite(text.size())) return false;
    for (std::size_t i = 0; i < text.size(); ++i) folded[i] = FoldCase(text[i]);
    return true;
}

// A folded pattern and the two bytes of it that the search tries first.
struct FoldedPattern {
    std::string_view bytes;  // never empty
    std::size_t anchor = 0;  // offset of its least common byte, the one looked for
    std::size_t check = 0;   // offset of its next least common byte (anchor when it has one byte)
};

// Folds pattern, which must not be empty, into folded (reusing its storage)
// and picks the bytes to try first by counts, the text's byte counts.
// Returns false when memory ran out.
bool PrepareFoldedPattern(std::string_view pattern, const ByteCounts& counts, ByteBuffer& folded,
                          FoldedPattern& prepared) noexcept;

// Offsets of every match, leftmost first and never overlapping, each search
// going on at the byte after the previous match. The search stops after
// most_matches, and starts at `from`: a caller that knows the text holds the
// pattern no more often than that, and nowhere before `from`, spares the scan
// of the rest. The matches are found into the room matches has, which grows
// only when they fill it. False when memory ran out.
bool FindAllFolded(std::string_view folded_text, const FoldedPattern& pattern, FallibleVector<std::size_t>& matches,
                   std::size_t most_matches = SIZE_MAX, std::size_t from = 0) noexcept;
