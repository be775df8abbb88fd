// The dictionary reader's byte rules: what each arrangement of bytes in
// "qorZQUkr.dic" yields, checked through a real file.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "builtin_rules.h"
#include "dictionary_format.h"
#include "fixtures.h"
#include "rule_list.h"

namespace {

struct ReaderCase {
    const char* name;
    std::string bytes;
    // Lines without a separator yield nothing here, so an empty list means no dictionary rule was
    // kept.
    RulePairs expected;  // the rules after the 16 built-in ones
};

std::string Repeat(char c, std::size_t n) { return std::string(n, c); }

// A line of exactly `length` bytes holding a rule "a=xxx...".
std::string RuleLine(std::size_t length) { return "a=" + Repeat('x', length - 2); }

// The limits these cases pin down: a line of 511 bytes is kept and one of 512 ends reading,
// dropping it and every later line; carriage returns do not count towards the length, but NUL
// does, so "a=b", NUL and 508 x make 512 bytes and even that first rule is lost; SUB ends the data
// wherever it stands.
const ReaderCase ReaderCases[] = {
    {"OneRule", "abc=xyz\n", {{"abc", "xyz"}}},
    {"LastLineNeedsNoLineFeed", "abc=xyz", {{"abc", "xyz"}}},
    {"CrLfEqualsLf", "a=b\r\nc=d\r\n", {{"a", "b"}, {"c", "d"}}},
    {"EqualPatternsBothKeptInFileOrder", "a=1\na=2\n", {{"a", "1"}, {"a", "2"}}},
    {"EmptyPattern", "=x\n", {{"", "x"}}},
    {"SeparatorAlone", "=\n", {{"", ""}}},
    {"EmptyReplacement", "abc=\n", {{"abc", ""}}},
    {"SplitAtFirstSeparator", "a=b=c\n", {{"a", "b=c"}}},
    {"NothingTrimmed", " \xA5 = x\t\n", {{" \xA5 ", " x\t"}}},
    {"LinesWithoutSeparatorSkipped", "\nno separator\na=b\n\n", {{"a", "b"}}},
    {"LoneCarriageReturnJoinsLines", "a=b\rc=d\n", {{"a", "bc=d"}}},
    {"CarriageReturnsVanishEverywhere", "\ra\r=\rb\r", {{"a", "b"}}},
    {"SubEndsDataMidLine", "a=b\nc=d\x1A" "e\nf=g\n", {{"a", "b"}, {"c", "d"}}},
    {"SubAtStartOfLine", "a=b\n\x1A" "c=d\n", {{"a", "b"}}},
    {"NulCutsLineAfterSeparator", std::string("a=b\0c=d\ne=f\n", 12), {{"a", "b"}, {"e", "f"}}},
    {"NulBeforeSeparatorDropsLine", std::string("a\0=b\ne=f\n", 9), {{"e", "f"}}},
    {"ByteFFIsOrdinary", "\xFF\xFF=\xFF\n\xFF=1", {{"\xFF\xFF", "\xFF"}, {"\xFF", "1"}}},
    {"LetterCaseKept", "\xCA\xE8\xBF\xE2=\xCA\xFB\xE9\xE9\xE8\xE2\n", {{"\xCA\xE8\xBF\xE2", "\xCA\xFB\xE9\xE9\xE8\xE2"}}},
    {"ByteOrderMarkBelongsToFirstPattern", "\xEF\xBB\xBF" "a=b\n", {{"\xEF\xBB\xBF" "a", "b"}}},
    {"Line511WithLineFeed", RuleLine(511) + "\nb=c\n", {{"a", Repeat('x', 509)}, {"b", "c"}}},
    {"Line511CountedAfterCarriageReturns", RuleLine(511) + "\r\r\nb=c\n", {{"a", Repeat('x', 509)}, {"b", "c"}}},
    {"Line512EndsReadingEarlierRulesStay", "p=q\n" + RuleLine(512) + "\nb=c\n", {{"p", "q"}}},
    {"Line512WithoutSeparatorStillEndsReading", Repeat('x', 512) + "\nb=c\n", {}},
    {"LastLine510WithoutLineFeed", "p=q\n" + RuleLine(510), {{"p", "q"}, {"a", Repeat('x', 508)}}},
    {"LastLine511WithoutLineFeed", RuleLine(511), {{"a", Repeat('x', 509)}}},
    {"LastLine512WithoutLineFeed", "p=q\n" + RuleLine(512), {{"p", "q"}}},
    {"Line511EndedBySub", RuleLine(511) + "\x1A" "b=c\n", {{"a", Repeat('x', 509)}}},
    {"NulCountsTowardsLength", std::string("a=b\0", 4) + Repeat('x', 508) + "\nc=d\n", {}},
    {"EmptyFile", "", {}},
};

void PrintTo(const ReaderCase& c, std::ostream* os) { *os << c.name; }

class DictionaryReader : public testing::TestWithParam<ReaderCase> {};

TEST_P(DictionaryReader, YieldsExactlyTheseRules)
{
    const TempDir dir;
    RuleList list;
    // The rules come from a real file in a temporary directory; the list starts with the built-in
    // rules, and DictionaryPart gives only those after them.
    LoadRuleList(list, dir.Write("qorZQUkr.dic", GetParam().bytes).c_str());
    ASSERT_GE(list.rules.size(), BuiltinRuleCount);
    EXPECT_EQ(DictionaryPart(list), GetParam().expected);
}

// The module reads the file in blocks and the tool hands over what it has
// read: a line, a CR LF pair or a SUB split between two pieces must not
// change what the reader yields, nor where it says it stopped.
TEST_P(DictionaryReader, YieldsTheSameFedInPiecesOfAnySize)
{
    const std::string& bytes = GetParam().bytes;
    // Pieces of 1, 2, 3 and 7 bytes split lines and CR LF pairs at many places, the two sizes
    // around MaxDictionaryLine straddle the length limit, and bytes.size() + 1 hands over the
    // whole file at once.
    for (const std::size_t piece : {std::size_t{1}, std::size_t{2}, std::size_t{3}, std::size_t{7},
                                    MaxDictionaryLine, MaxDictionaryLine + 1, bytes.size() + 1}) {
        SCOPED_TRACE("pieces of " + std::to_string(piece) + " bytes");
        ::DictionaryReader reader;
        RulePairs rules;
        std::vector<std::size_t> numbers;
        // Records the number of every line handed over, rule or not, but keeps only the lines that
        // split into a pattern and a replacement.
        const auto on_line = [&](std::size_t number, std::string_view line) {
            std::string_view pattern, replacement;
            numbers.push_back(number);
            if (SplitDictionaryLine(line, pattern, replacement)) rules.emplace_back(pattern, replacement);
        };
        bool going_on = true;
        // Feeding stops as soon as the reader returns false; for the empty file the loop never
        // runs and only EndDictionaryData is called.
        for (std::size_t at = 0; at < bytes.size() && going_on; at += piece)
            going_on = ReadDictionaryBytes(reader, std::string_view(bytes).substr(at, piece), on_line);
        // Hands over a last line that no line feed ended.
        EndDictionaryData(reader, on_line);
        EXPECT_EQ(rules, GetParam().expected);
        for (std::size_t i = 0; i < numbers.size(); ++i) EXPECT_EQ(numbers[i], i + 1) << "lines numbered in order";
        EXPECT_EQ(reader.end.lines_read, numbers.size());
        EXPECT_TRUE(reader.stopped);
        // Once the reader has stopped, more bytes are refused and add no rule.
        EXPECT_FALSE(ReadDictionaryBytes(reader, "late=rule\n", on_line)) << "nothing is read after the end";
        EXPECT_EQ(rules, GetParam().expected);
    }
}

INSTANTIATE_TEST_SUITE_P(Bytes, DictionaryReader, testing::ValuesIn(ReaderCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(DictionaryReader, ReportsWhereAnOverlongLineStoppedIt)
{
    const TempDir dir;
    const std::string path = dir.Write("d.dic", "a=b\n\nc=d\n" + RuleLine(600) + "\ne=f\n");
    std::vector<std::size_t> lines;
    DictionaryScanEnd end;
    // The scan still returns true when an overlong line stopped it; where it stopped is reported
    // only through end.
    ASSERT_TRUE(ForEachDictionaryRule(path.c_str(),
                                      [&](std::size_t line, std::string_view, std::string_view) {
                                          lines.push_back(line);
                                      },
                                      &end));
    EXPECT_EQ(lines, (std::vector<std::size_t>{1, 3}));
    EXPECT_TRUE(end.stopped_at_long_line);
    EXPECT_EQ(end.long_line_number, 4u);
}

TEST(DictionaryReader, CountsLinesByLineFeedsSoNumbersMatchAnEditor)
{
    const TempDir dir;
    const std::string path = dir.Write("d.dic", "a=b\r\nno rule\r\n\r\nc=d\r\n");
    std::vector<std::size_t> lines;
    ForEachDictionaryRule(path.c_str(), [&](std::size_t line, std::string_view, std::string_view) {
        lines.push_back(line);
    });
    EXPECT_EQ(lines, (std::vector<std::size_t>{1, 4}));
}

TEST(DictionaryReader, ReadsPastItsChunkSize)
{
    // Many lines, so the file is read in several pieces and lines straddle them.
    std::string bytes;
    RulePairs expected;
    for (int i = 0; i < 5000; ++i) {
        const std::string pattern = "p" + std::to_string(i), replacement = "r" + std::to_string(i * 7);
        // Odd lines end with CR LF and even ones with LF, so the pieces of the file break at both
        // kinds of line end.
        bytes += pattern + "=" + replacement + (i % 2 ? "\r\n" : "\n");
        expected.emplace_back(pattern, replacement);
    }
    const TempDir dir;
    RuleList list;
    LoadRuleList(list, dir.Write("d.dic", bytes).c_str());
    EXPECT_EQ(DictionaryPart(list), expected);
}

}  // namespace
