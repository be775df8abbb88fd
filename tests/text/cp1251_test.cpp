// The tool's and the tests' code-page conversion.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "cp1251.h"
#include "system_code_page.h"

namespace {

// The loop starts at 1, leaving NUL out, and passes over 0x98, the one byte the next test shows
// has no character; every other byte must go to UTF-8 and come back as the same single byte.
TEST(Cp1251, RoundTripsEveryDefinedByte)
{
    for (int b = 1; b < 256; ++b) {
        if (b == 0x98) continue;
        const std::string byte(1, static_cast<char>(b));
        std::string back;
        ASSERT_TRUE(Cp1251FromUtf8(Utf8FromCp1251(byte), back).ok) << b;
        EXPECT_EQ(back, byte);
    }
}

// Every byte against the system's own conversion: the character, its UTF-8
// both ways, and the one byte left undefined.
TEST(Cp1251, AgreesWithTheSystemsConversionOnEveryByte)
{
    // Counts the bytes for which the system's conversion gives no UTF-8; the final check expects
    // exactly one.
    int undefined = 0;
    for (int b = 1; b < 256; ++b) {
        SCOPED_TRACE(testing::Message() << "byte 0x" << std::hex << b);
        const auto byte = static_cast<unsigned char>(b);
        const std::optional<std::string> utf8 = SystemUtf8Of(byte);
        if (!utf8) {
            ++undefined;
            // A byte with no character maps to code point 0, and its UTF-8 is that of U+FFFD
            // rather than nothing.
            EXPECT_EQ(Cp1251ToCodePoint(byte), 0u);
            EXPECT_EQ(Utf8FromCp1251(std::string(1, static_cast<char>(b))), "\xEF\xBF\xBD");  // U+FFFD
            continue;
        }
        EXPECT_EQ(Cp1251ToCodePoint(byte), SystemCodePointOf(byte).value());
        EXPECT_EQ(Utf8FromCp1251(std::string(1, static_cast<char>(b))), *utf8);
        std::string back;
        EXPECT_TRUE(Cp1251FromUtf8(*utf8, back).ok);
        EXPECT_EQ(back, std::string(1, static_cast<char>(b)));
    }
    EXPECT_EQ(undefined, 1) << "the system's table leaves one byte, 0x98, undefined";
}

TEST(Cp1251, MapsTheUkrainianLetters)
{
    std::string out;
    // The expected bytes follow the input letters one for one, the closing apostrophe included.
    ASSERT_TRUE(Cp1251FromUtf8("ҐґЄєІіЇї’", out).ok);
    EXPECT_EQ(out, "\xA5\xB4\xAA\xBA\xB2\xB3\xAF\xBF\x92");
}

// One input that must fail: byte_offset is where the failing character starts in the UTF-8,
// character is its 1-based position counted in characters, and code_point is checked only when the
// UTF-8 itself is valid.
struct BadInput {
    const char* name;
    std::string utf8;
    bool invalid_utf8;
    std::size_t byte_offset;
    std::size_t character;
    char32_t code_point;
};

// For example, in Emoji the leading "\xD0\xB0" is one two-byte character, so the emoji starts at
// byte 2 and is character 2; the invalid inputs give code_point 0, which is never compared.
const BadInput BadInputs[] = {
    {"Unrepresentable", "ab\xE2\x82\xB4", false, 2, 3, 0x20B4},  // ₴
    {"Emoji", "\xD0\xB0\xF0\x9F\x98\x80", false, 2, 2, 0x1F600},
    {"LoneContinuation", "a\x80", true, 1, 2, 0},
    {"Truncated", "a\xD0", true, 1, 2, 0},
    {"Overlong", "\xC0\xAF", true, 0, 1, 0},
    {"Surrogate", "\xED\xA0\x80", true, 0, 1, 0},
    {"Cp1251BytesGivenAsUtf8", "\xCA\xE8\xBF\xE2", true, 0, 1, 0},
};

void PrintTo(const BadInput& c, std::ostream* os) { *os << c.name; }

class Cp1251Errors : public testing::TestWithParam<BadInput> {};

TEST_P(Cp1251Errors, SayWhatAndWhere)
{
    std::string out;
    const Utf8Decoding result = Cp1251FromUtf8(GetParam().utf8, out);
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.invalid_utf8, GetParam().invalid_utf8);
    EXPECT_EQ(result.byte_offset, GetParam().byte_offset);
    EXPECT_EQ(result.character, GetParam().character);
    if (!GetParam().invalid_utf8) {
        EXPECT_EQ(result.code_point, GetParam().code_point);
    }
}

// Each instance is named after its case, so a failure reports the input by name.
INSTANTIATE_TEST_SUITE_P(Inputs, Cp1251Errors, testing::ValuesIn(BadInputs),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
