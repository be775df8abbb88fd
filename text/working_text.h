// The working text: the text being rewritten with its folded copy, and the
// substitution that replaces a pattern's matches in both. Knows nothing of
// rule lists or their index.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "fallible_vector.h"
#include "folded_search.h"

// memcpy for buffers that may be empty, whose data may then be null.
inline void CopyBytes(char* to, const char* from, std::size_t count) noexcept
{
    if (count) std::memcpy(to, from, count);
}

// The text being rewritten with its folded copy, kept in step so that no rule
// folds the whole text again, and the scratch that substitutions reuse.
struct WorkingText {
    ByteBuffer text;
    ByteBuffer folded;       // FoldCase of text, byte for byte
    ByteCounts byte_counts;  // of folded, so that searches look for the bytes it holds least
    ByteBuffer folded_pattern, folded_replacement;
    FallibleVector<std::size_t> matches;
};

// Makes a copy of text the working text, in the room an earlier text left.
// False when memory ran out.
bool StartWorkingText(WorkingText& working, std::string_view text) noexcept;

enum class Substitution { None, Made, OutOfMemory };

// Finds every match of pattern in the working text, into working.matches,
// and the folded pattern into working.folded_pattern: Made when there are
// some. The text holds at most most_matches.
Substitution FindMatches(WorkingText& working, std::string_view pattern,
                         std::size_t most_matches = SIZE_MAX) noexcept;

// Replaces the matches FindMatches found for its pattern, removed bytes long;
// working.matches then holds the offsets at which the replacements stand.
// False when memory ran out, and the working text is then as it was.
bool ReplaceMatches(WorkingText& working, std::size_t removed, std::string_view replacement) noexcept;

// Replaces every match of pattern in the working text.
Substitution Substitute(WorkingText& working, std::string_view pattern, std::string_view replacement) noexcept;
