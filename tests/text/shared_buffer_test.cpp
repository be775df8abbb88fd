// Where the engine finds a rewritten text at the edge of the shared buffer's
// 1024 bytes: a result of up to 1023 bytes (and its NUL) lies in
// SharedTextBuffer, a longer one elsewhere, whole, with the shared buffer
// left as it was. Results of 1023, 1024 and 1025 bytes, reached from a text
// of about that length, from a short text that the rules lengthen, and from a
// long text that they shorten.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "rewrite.h"
#include "rules.h"

namespace {

// Windows-1251 bytes, written out so the expected texts do not come from the code.
constexpr char Ye = '\xBA';              // є, which the built-in rules make ййе
constexpr char SoftSign = '\xFC';        // ь
constexpr char O = '\xEE';               // о; ьо becomes ё
constexpr char Yo = '\xB8';              // ё
const std::string YeRewritten = "\xE9\xE9\xE5";  // ййе

struct EdgeCase {
    const char* name;
    std::string host_text;
    std::string expected;  // what the engine receives, without its NUL
};

std::string Times(std::size_t n, std::string_view unit)
{
    std::string s;
    for (std::size_t i = 0; i < n; ++i) s += unit;
    return s;
}

// Texts the built-in rules leave alone: the wrap adds two bytes.
EdgeCase Unchanged(const char* name, std::size_t result_size)
{
    const std::string text(result_size - 2, 'a');
    return {name, text, " " + text + " "};
}

// 340 є make 1020 bytes; a few letters and the wrap bring the result to size.
EdgeCase Lengthened(const char* name, std::size_t result_size)
{
    const std::string letters(result_size - 2 - 3 * 340, 'a');
    return {name, letters + std::string(340, Ye), " " + letters + Times(340, YeRewritten) + " "};
}

// 200 ьо (400 bytes) become 200 ё; the rest of a text of over 1100 bytes is kept.
EdgeCase Shortened(const char* name, std::size_t result_size)
{
    const std::string letters(result_size - 2 - 200, 'a');
    return {name, letters + Times(200, std::string{SoftSign, O}), " " + letters + std::string(200, Yo) + " "};
}

const EdgeCase EdgeCases[] = {
    Unchanged("Unchanged1023", 1023),   Unchanged("Unchanged1024", 1024),   Unchanged("Unchanged1025", 1025),
    Lengthened("Lengthened1023", 1023), Lengthened("Lengthened1024", 1024), Lengthened("Lengthened1025", 1025),
    Shortened("Shortened1023", 1023),   Shortened("Shortened1024", 1024),   Shortened("Shortened1025", 1025),
};

void PrintTo(const EdgeCase& c, std::ostream* os) { *os << c.name; }

class SharedBufferEdge : public testing::TestWithParam<EdgeCase> {
protected:
    void SetUp() override { LoadRuleList(ProcessRuleList, nullptr); }
    void TearDown() override { LoadRuleList(ProcessRuleList, nullptr); }
};

constexpr char Untouched = '\x5A';

TEST_P(SharedBufferEdge, ResultLiesWhereItsLengthSaysWholeAndNothingElseIsWritten)
{
    const EdgeCase& c = GetParam();
    ASSERT_TRUE(c.expected.size() >= 1023 && c.expected.size() <= 1025) << "the case itself is off";
    const std::string host_copy = c.host_text;
    std::memset(SharedTextBuffer, Untouched, SharedTextBufferSize);

    const char* cell = c.host_text.c_str();
    RewriteText(&cell);

    ASSERT_NE(cell, nullptr);
    const std::size_t length = std::strlen(cell);
    EXPECT_EQ(length, c.expected.size());
    EXPECT_TRUE(std::string_view(cell, length) == c.expected) << "the result differs from the expected bytes";
    EXPECT_NE(cell, c.host_text.c_str());
    EXPECT_EQ(c.host_text, host_copy) << "the host's text is never written";

    if (c.expected.size() < SharedTextBufferSize) {
        EXPECT_EQ(cell, SharedTextBuffer);
        EXPECT_EQ(SharedTextBuffer[SharedTextBufferSize - 1], '\0') << "1023 bytes and the NUL fill it exactly";
    } else {
        EXPECT_NE(cell, SharedTextBuffer) << "1024 bytes and a NUL do not fit in 1024";
        const std::string shared(SharedTextBuffer, SharedTextBufferSize);
        EXPECT_EQ(shared, std::string(SharedTextBufferSize, Untouched)) << "nor are they written there in part";
    }
}

INSTANTIATE_TEST_SUITE_P(Results, SharedBufferEdge, testing::ValuesIn(EdgeCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A long result goes to its own buffer, and the next result that fits goes
// back to the shared buffer; both stay readable until the next call.
TEST(SharedBufferEdgeInTurn, LongThenShortThenLong)
{
    LoadRuleList(ProcessRuleList, nullptr);
    const EdgeCase long_case = Unchanged("", 1024), short_case = Unchanged("", 1023);
    for (const EdgeCase* c : {&long_case, &short_case, &long_case, &short_case}) {
        const char* cell = c->host_text.c_str();
        RewriteText(&cell);
        EXPECT_EQ(cell == SharedTextBuffer, c->expected.size() < SharedTextBufferSize);
        EXPECT_TRUE(cell == c->expected);
    }
}

}  // namespace
