// Finding a case-folded pattern in a case-folded text: the one search that
// every substitution runs, so it looks first for the pattern's least common
// byte with memchr and compares the whole pattern only where that byte is.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// A folded pattern and the byte of it that the search looks for first.
struct FoldedPattern {
    std::string_view bytes;  // never empty
    std::size_t anchor = 0;  // offset in bytes of its least common byte
};

// Folds pattern into folded (reusing its storage) and picks the anchor.
// Returns false for an empty pattern, which occurs nowhere.
bool PrepareFoldedPattern(std::string_view pattern, std::string& folded, FoldedPattern& prepared);

// The lowest offset at or after from where the pattern occurs in folded_text,
// or npos.
std::size_t FindFolded(std::string_view folded_text, std::size_t from, const FoldedPattern& pattern);

// Offsets of every match, leftmost first and never overlapping, each search
// going on at the byte after the previous match.
void FindAllFolded(std::string_view folded_text, const FoldedPattern& pattern,
                   std::vector<std::size_t>& matches);
