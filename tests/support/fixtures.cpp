/*
 * Test helpers: W and U convert between UTF-8 literals and Windows-1251 bytes, DictionaryPart and
 * IsPrefixOf compare rule lists, and TempDir makes a private directory and removes it afterwards.
 */
#include "fixtures.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "builtin_rules.h"
#include "cp1251.h"

std::string W(std::string_view utf8)
{
    std::string out;
    const Utf8Decoding decoding = Cp1251FromUtf8(utf8, out);
    // The byte offset points to the character in the literal that has no Windows-1251 form.
    if (!decoding.ok) {
        std::fprintf(stderr, "test text not representable in Windows-1251 at byte %zu\n",
                     decoding.byte_offset);
        std::abort();
    }
    return out;
}

std::string U(std::string_view cp1251) { return Utf8FromCp1251(cp1251); }

RulePairs DictionaryPart(const RuleList& list)
{
    RulePairs pairs;
    // Starts after the built-in rules; a list no longer than them gives no pairs.
    for (std::size_t i = BuiltinRuleCount; i < list.rules.size(); ++i)
        pairs.emplace_back(list.rules[i].pattern, list.rules[i].replacement);
    return pairs;
}

bool IsPrefixOf(const RuleList& part, const RuleList& whole)
{
    // An empty part is a prefix of any list.
    if (part.rules.size() > whole.rules.size()) return false;
    for (std::size_t i = 0; i < part.rules.size(); ++i)
        if (part.rules[i].pattern != whole.rules[i].pattern ||
            part.rules[i].replacement != whole.rules[i].replacement)
            return false;
    return true;
}

TempDir::TempDir()
{
    std::string templ = (std::filesystem::temp_directory_path() / "ukrtest-XXXXXX").string();
    // mkdtemp fills in the XXXXXX in place, so templ holds the name of the directory it made.
    path = mkdtemp(templ.data()) ? templ : std::string();
    if (path.empty()) std::abort();
}

TempDir::~TempDir()
{
    // The error_code form keeps the destructor from throwing.
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
}

std::string TempDir::Write(std::string_view name, std::string_view bytes) const
{
    const std::string file = path + "/" + std::string(name);
    // An existing file of that name is overwritten.
    std::ofstream(file, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return file;
}
