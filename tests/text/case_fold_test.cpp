// Case folding: exactly the 73 Windows-1251 case pairs, every other byte unchanged.
#include <gtest/gtest.h>

#include <map>
#include <optional>

#include "case_fold.h"
#include "fixtures.h"
#include "system_code_page.h"

namespace {

std::map<int, int> ExpectedPairs()
{
    std::map<int, int> pairs;  // lower -> upper
    for (int b = 'a'; b <= 'z'; ++b) pairs[b] = b - 0x20;
    for (int b = 0xE0; b <= 0xFF; ++b) pairs[b] = b - 0x20;
    const int others[][2] = {{0xB3, 0xB2}, {0xBF, 0xAF}, {0xBA, 0xAA}, {0xB4, 0xA5}, {0xB8, 0xA8},
                             {0xA2, 0xA1}, {0x90, 0x80}, {0x83, 0x81}, {0x9A, 0x8A}, {0x9C, 0x8C},
                             {0x9D, 0x8D}, {0x9E, 0x8E}, {0x9F, 0x8F}, {0xBC, 0xA3}, {0xBE, 0xBD}};
    for (const auto& p : others) pairs[p[0]] = p[1];
    return pairs;
}

TEST(CaseFold, MapsEachLowerCaseLetterToItsPartnerAndEveryOtherByteToItself)
{
    const auto pairs = ExpectedPairs();
    ASSERT_EQ(pairs.size(), 73u);
    for (int b = 0; b < 256; ++b) {
        const auto pair = pairs.find(b);
        const int expected = pair == pairs.end() ? b : pair->second;
        EXPECT_EQ(CaseFoldTable[b], expected) << "byte 0x" << std::hex << b;
    }
}

// The pairs from the Unicode case mapping of each byte's character: a byte
// folds to the byte of its character's upper-case form when the code page
// holds that form, else to itself. Characters by the system's conversion,
// upper case by the C library, so nothing here is copied from the code.
TEST(CaseFold, EveryByteFoldsAsTheUnicodeUpperCaseOfItsCharacter)
{
    int pairs = 0;
    for (int b = 0; b < 256; ++b) {
        const auto byte = static_cast<unsigned char>(b);
        unsigned char expected = byte;
        if (const std::optional<char32_t> c = SystemCodePointOf(byte)) {
            const char32_t upper = SystemUpperCase(*c);
            if (upper != *c)
                if (const std::optional<unsigned char> upper_byte = SystemByteOf(upper)) expected = *upper_byte;
        }
        pairs += expected != byte;
        EXPECT_EQ(CaseFoldTable[b], expected) << "byte 0x" << std::hex << b;
    }
    EXPECT_EQ(pairs, 73);
}

TEST(CaseFold, LeavesTheUndefinedByteAndTheMicroSignAlone)
{
    EXPECT_EQ(CaseFoldTable[0x98], 0x98);
    EXPECT_EQ(CaseFoldTable[0xB5], 0xB5);  // µ: its capital is not in the code page
}

TEST(CaseFold, FoldsWholeUkrainianTexts)
{
    EXPECT_EQ(FoldCase(W("ґанок Їжак є і ё ў")), W("ҐАНОК ЇЖАК Є І Ё Ў"));
}

}  // namespace
