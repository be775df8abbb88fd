// Test fixtures: texts written in UTF-8 in the source, used as Windows-1251,
// and dictionary files in a private temporary directory.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "rule_list.h"

// The Windows-1251 bytes of a UTF-8 literal; aborts the test run on a character
// that has none, since that is a fault in the test itself.
std::string W(std::string_view utf8);

// Back to UTF-8, so failures print readably.
std::string U(std::string_view cp1251);

using RulePairs = std::vector<std::pair<std::string, std::string>>;

// The rules after the built-in ones.
RulePairs DictionaryPart(const RuleList& list);

// Whether part's rules are the first rules of whole, in order: what a loading
// cut short must leave.
bool IsPrefixOf(const RuleList& part, const RuleList& whole);

// A fresh directory under the system's temporary directory, removed with its
// contents when the value goes away.
struct TempDir {
    std::string path;
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    std::string Write(std::string_view name, std::string_view bytes) const;
};
