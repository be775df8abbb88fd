// The benchmark's data, made at start-up from Debian's Ukrainian word list and
// the Ukrainian manual pages (decompressed at build time), all converted to
// Windows-1251: texts of real prose and dictionaries of the kind an author writes.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "author_dictionary.h"
#include "fixtures.h"
#include "random_rules.h"

// The lines of a UTF-8 word list that Windows-1251 can hold, converted.
std::vector<std::string> ReadWordList(const char* path);

// The running text of manual pages in roff source (UTF-8): request and
// comment lines dropped, escapes removed, only lines mostly in Cyrillic kept,
// joined by spaces and converted to Windows-1251, dropping characters it cannot hold.
std::string ReadManualProse(const char* path);

// count texts of exactly length bytes, cut from places spread over prose.
std::vector<std::string> ProseSlices(const std::string& prose, std::size_t length, std::size_t count);

// The benchmark's dictionaries: the two an author writes (author_dictionary.h)
// and a dense one, where hundreds of rules fire on any 1 KB of prose.
enum class BenchShape { Words, Stems, Dense };
inline constexpr BenchShape BenchShapes[] = {BenchShape::Words, BenchShape::Stems, BenchShape::Dense};
const char* ShapeName(BenchShape shape);

// The dictionary of count rules of that shape that every benchmark program
// uses, made from the word list (Windows-1251); the same for the same count.
RulePairs BenchDictionary(BenchShape shape, const std::vector<std::string>& words, std::size_t count);

// Four rules in ten whole words, one a phrase of two words, the rest a piece
// of a word of 2 to 4 letters (a stem, an ending, a syllable: any prose holds
// them by the dozen), all in the engine's spelling; a word or a phrase gets a
// stress mark, a piece a stress mark after it or a letter spelled otherwise.
RulePairs DenseDictionary(RandomSource& random, const std::vector<std::string>& words, std::size_t count);

// The dictionary file's bytes: one "pattern=replacement" line per rule.
std::string DictionaryFile(const RulePairs& rules);

// What a list loaded from a dictionary file holds on the heap, per rule.
struct RuleMemory {
    std::size_t rules = 0;
    double bytes_per_rule = 0;        // everything the heap holds for the list and its index
    double text_bytes_per_rule = 0;   // of which the patterns' and replacements' own bytes
    double index_bytes_per_rule = 0;  // of which the index
};
RuleMemory MeasureRuleMemory(const char* dictionary_path);
