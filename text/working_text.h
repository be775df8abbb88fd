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

// Copies count bytes, which may overlap, of buffers that may be empty and
// whose data may then be null. Most copies in rewriting are a replacement's
// few bytes or the short run between two matches: up to sixteen bytes are
// moved in two loads and two stores at most, overlapping in the middle,
// where a call to the C library costs more than the copy.
inline void MoveBytes(char* to, const char* from, std::size_t count) noexcept
{
    auto move = [&](auto word) {
        constexpr std::size_t Size = sizeof word;
        decltype(word) head, tail;
        std::memcpy(&head, from, Size);
        std::memcpy(&tail, from + count - Size, Size);
        std::memcpy(to, &head, Size);
        std::memcpy(to + count - Size, &tail, Size);
    };
    if (count >= 8) {
        if (count > 16) std::memmove(to, from, count);
        else move(std::uint64_t{});
    } else if (count >= 4) {
        move(std::uint32_t{});
    } else if (count != 0) {
        const char first = from[0], middle = from[count / 2], last = from[count - 1];
        to[0] = first;
        to[count / 2] = middle;
        to[count - 1] = last;
    }
}

// The same for buffers that do not overlap.
inline void CopyBytes(char* to, const char* from, std::size_t count) noexcept { MoveBytes(to, from, count); }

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
// some. The text holds at most most_matches, none before `from`.
Substitution FindMatches(WorkingText& working, std::string_view pattern, std::size_t most_matches = SIZE_MAX,
                         std::size_t from = 0) noexcept;

// Replaces the matches FindMatches found for its pattern, removed bytes long;
// working.matches then holds the offsets at which the replacements stand.
// False when memory ran out, and the working text is then as it was.
bool ReplaceMatches(WorkingText& working, std::size_t removed, std::string_view replacement) noexcept;

// Replaces every match of pattern in the working text.
Substitution Substitute(WorkingText& working, std::string_view pattern, std::string_view replacement) noexcept;
