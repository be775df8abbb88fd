// The benchmark's data, made at start-up from Debian's Ukrainian word list and
// the Ukrainian manual pages (decompressed at build time), all converted to
// Windows-1251: texts of real prose and dictionaries of the kind an author writes.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "fixtures.h"

// The lines of a UTF-8 word list that Windows-1251 can hold, converted.
std::vector<std::string> ReadWordList(const char* path);

// The running text of manual pages in roff source (UTF-8): request and
// comment lines dropped, escapes removed, only lines mostly in Cyrillic kept,
// joined by spaces and converted to Windows-1251, dropping characters it cannot hold.
std::string ReadManualProse(const char* path);

// count texts of exactly length bytes, cut from places spread over prose.
std::vector<std::string> ProseSlices(const std::string& prose, std::size_t length, std::size_t count);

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
