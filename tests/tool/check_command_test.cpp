// `ukrtts check`: the findings for each way a dictionary goes wrong, with the
// exit status that scripts rely on.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "baseline.h"
#include "dictionary_lint.h"
#include "display.h"
#include "fixtures.h"
#include "tool_process.h"

namespace {

ToolRun Check(const std::string& bytes, std::vector<std::string> options = {})
{
    const TempDir dir;
    dir.Write("test.dic", bytes);
    options.insert(options.begin(), "check");
    options.push_back("test.dic");
    return RunTool(options, {}, dir.path);
}

// A quoted text as a message shows it, and a cell of the rule table: letters
// in the output encoding, invisible bytes made visible, and the one byte
// Windows-1251 leaves undefined as the replacement character.
TEST(Check, QuotedTextsAndTableCellsShowEveryByte)
{
    struct Case {
        std::string cp1251;
        const char* quoted_utf8;
        const char* cell_utf8;
        std::string quoted_cp1251;
    };
    const Case cases[] = {
        {"", "\"\"", "\u2205", "\"\""},
        {W("Київ"), "\"Київ\"", "Київ", W("\"Київ\"")},
        {W(" ґ a "), "\" ґ a \"", "\u2420ґ\u2420a\u2420", W("\" ґ a \"")},
        {W("а\tб\x01\x7Fв"), "\"а\u2409б\u2401\u2421в\"", "а\u2409б\u2401\u2421в",
         W("\"а") + "<TAB>" + W("б") + "<0x01><0x7F>" + W("в\"")},
        {std::string("x\x98y") + W("ЁёЇ") + "z", "\"x\uFFFDyЁёЇz\"", "x\uFFFDyЁёЇz",
         std::string("\"x\x98y") + W("ЁёЇ") + "z\""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Quoted(c.cp1251, Encoding::Utf8), c.quoted_utf8) << c.quoted_utf8;
        EXPECT_EQ(TableCell(c.cp1251, Encoding::Utf8), c.cell_utf8) << c.cell_utf8;
        EXPECT_EQ(Quoted(c.cp1251, Encoding::Cp1251), c.quoted_cp1251) << c.quoted_utf8;
    }
}

// The passes of the check each report in line order, one after the other;
// the report is in line order, and on a line in the order of the passes.
TEST(Check, FindingsInLineOrderKeepTheOrderOfEachLine)
{
    // Findings as "line:tag"; the tags tell findings of one line apart.
    auto findings_of = [](const std::vector<std::pair<std::size_t, const char*>>& list) {
        std::vector<Finding> findings;
        for (const auto& [line, tag] : list) findings.push_back({line, Severity::Warning, tag});
        return findings;
    };
    auto shown = [](const std::vector<Finding>& findings) {
        std::string text;
        for (const Finding& finding : findings) text += std::to_string(finding.line) + ":" + finding.message + " ";
        return text;
    };
    struct Case {
        std::vector<std::pair<std::size_t, const char*>> given;
        const char* sorted;
    };
    const Case cases[] = {
        {{}, ""},
        {{{4, "a"}}, "4:a "},
        {{{1, "a"}, {1, "b"}, {3, "c"}}, "1:a 1:b 3:c "},
        // Two passes sharing lines 2 and 3.
        {{{2, "a"}, {3, "b"}, {1, "c"}, {2, "d"}, {3, "e"}}, "1:c 2:a 2:d 3:b 3:e "},
        // An odd number of runs, the last of one finding.
        {{{3, "a"}, {1, "b"}, {2, "c"}, {1, "d"}}, "1:b 1:d 2:c 3:a "},
        // A run per finding.
        {{{2, "a"}, {1, "b"}, {2, "c"}, {1, "d"}, {0, "e"}}, "0:e 1:b 1:d 2:a 2:c "},
    };
    for (const Case& c : cases) {
        std::vector<Finding> findings = findings_of(c.given);
        SortByLine(findings);
        EXPECT_EQ(shown(findings), c.sorted);
    }
    // Any order at all, against the library's stable sort.
    std::mt19937 random(7);
    for (int round = 0; round < 200; ++round) {
        std::vector<Finding> findings;
        const std::size_t size = random() % 40;
        for (std::size_t i = 0; i < size; ++i)
            findings.push_back({random() % 6, Severity::Error, std::to_string(i)});
        std::vector<Finding> expected = findings;
        std::stable_sort(expected.begin(), expected.end(),
                         [](const Finding& a, const Finding& b) { return a.line < b.line; });
        SortByLine(findings);
        EXPECT_EQ(shown(findings), shown(expected));
    }
}

TEST(Check, ReportsEveryKindOfRuleProblemWithLineNumbers)
{
    const std::string dictionary = W(
        "Кыййив=Київ\n"          //  1 fine
        "Київ=Кыйив\n"           //  2 fine: line 1 brings "ї" back
        "Олесь=Олэсь\n"          //  3 "ле" is gone after row 1
        "Київ =Кыйив\n"          //  4 blank; line 2 took every "Київ"
        "=нічого\n"              //  5 empty pattern
        "Кыййив=Київ\n"          //  6 repeats line 1
        "КЫЙЙИВ=Київ\n"          //  7 repeats line 1 in other letters
        "чорний=чёрный\n"        //  8 "чо" is gone after row 9
        "ґанок=гганок\n"         //  9 "ґ" is gone after row 16
        "ціна=дсына\n"           // 10 "і" is gone after row 12
        "дсёго=дсего\n"          // 11 fine
        "дсё=дсо\n"              // 12 fine: line 11 took "дсёго" only
        "кран=кран \n"           // 13 blank at the end of the replacement
        "ель=эль\n"              // 14 fine: "е" may follow "йй"
        "ка=ко\n"                // 15 takes every "ка"
        "кат=кот\n"              // 16 so this never matches
        "ь=\n"                   // 17 removes every "ь"
        "сьма=сма\n"             // 18 so this never matches
        "без знака\n"            // 19 no "=": skipped
        "\n");                   // 20 empty: not worth a word
    const TempDir dir;
    dir.Write("every.dic", dictionary);
    const ToolRun run = RunTool({"check", "every.dic"}, {}, dir.path);
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_EQ(run.err, "");
    ExpectMatchesBaseline("check_rules.txt", run.out);
}

TEST(Check, ReportsEveryByteTheReaderTreatsSpecially)
{
    const std::string dictionary = W("а=б\r\n") +                   // 1 CR LF: fine
                                   W("в=г\rґ=гг\n") +               // 2 lone CR joins two rules
                                   std::string("x=y\0z=w\n", 8) +   // 3 NUL cuts the second half
                                   std::string("p\0=q\n", 5) +      // 4 NUL before "=": no rule
                                   "tail\r\n" +                     // 5 no "="
                                   "\x1A" + W("после=конца\nещё=строка\n");  // SUB ends the data
    const TempDir dir;
    dir.Write("bytes.dic", dictionary);
    const ToolRun run = RunTool({"check", "bytes.dic"}, {}, dir.path);
    EXPECT_EQ(run.exit_code, 1);
    ExpectMatchesBaseline("check_bytes.txt", run.out);
}

// A dictionary's bytes and the whole of what check prints for them.
struct ReportCase {
    const char* name;
    std::string bytes;
    const char* report;
};

std::string Line(std::size_t length) { return "a=" + std::string(length - 2, 'x'); }

const ReportCase ReportCases[] = {
    // The 511-byte line limit: exactly what the reader loses.
    {"Line511IsRead", Line(511) + "\nb=c\n", ""},
    {"Line511CountsWithoutCarriageReturns", Line(511) + "\r\r\nb=c\n", ""},
    {"LastLine511WithoutLineFeedIsRead", "b=c\n" + Line(511), ""},
    {"Line512StopsTheReading", "b=c\n" + Line(512) + "\n\nno rule\nd=e\n",
     "test.dic:2: error: line is 512 bytes long (carriage returns not counted), more than the 511 the module "
     "reads: reading stops here, so this line and the 3 lines after it are ignored (2 rules lost)\n"},
    {"LongLineHidesEverythingAfterIt", Line(600) + "\n\x1A" + "=\n",
     "test.dic:1: error: line is 600 bytes long (carriage returns not counted), more than the 511 the module "
     "reads: reading stops here, so this line and the 0 lines after it are ignored (1 rule lost)\n"},
    {"TrailingSubIsNoFinding", "b=c\n\x1A", ""},
    {"SubFollowedOnlyByLineEndsIsNoFinding", "b=c\n\x1A\r\n\n\x1A", ""},
    // The file's encoding, named with the way to convert it.
    {"Utf8File", "Кыййив=Кыев\nОлэсь=Олесь\n",
     "test.dic:1: error: the file is in UTF-8, not Windows-1251: the module reads \"Кыййив\" as "
     "\"РљС‹Р№Р№РёРІ\", so its rules never match; ukrtts check --fix \"test.dic\" writes it converted (or in "
     "Notepad, \"Save as\" with the encoding \"ANSI\")\n"},
    // Converted, the rules still have their own problems: all in one run.
    {"Utf8FileWithByteOrderMark", "\xEF\xBB\xBF" "; comment\nКиїв=Кыйив\n км = кілометрів \nпʼять=пьать\n",
     "test.dic:1: error: the file starts with a UTF-8 byte-order mark, which the module reads as the text "
     "\"п»ї\" at the start of the first pattern; the file is in UTF-8, not Windows-1251: ukrtts check --fix "
     "\"test.dic\" writes it converted (or in Notepad, \"Save as\" with the encoding \"ANSI\")\n"
     "test.dic:2: error: pattern \"Київ\" never matches: no text contains \"ї\" any more once built-in row 14 has "
     "turned every \"ї\" into \"ййи\"; write \"Кыййив\" instead\n"
     "test.dic:3: warning: the replacement \" кілометрів \" holds \"і\", which the engine cannot read (it reads "
     "Russian spelling); write \" киломэтрив \", as the built-in rules write it\n"
     "test.dic:4: error: the character U+02BC \"ʼ\" has no Windows-1251 form: write \"’\" or \"'\" instead (ukrtts "
     "check --fix \"test.dic\" writes \"’\")\n"},
    {"ByteOrderMarkOnWindows1251", "\xEF\xBB\xBF" "\xEA\xEE\xF2=\xEA\xE8\xF2\n",
     "test.dic:1: error: the file starts with a UTF-8 byte-order mark, which the module reads as the text "
     "\"п»ї\" at the start of the first pattern; ukrtts check --fix \"test.dic\" writes it without\n"},
    {"OneLinePastedInUtf8", "\xEA\xEE\xF2=\xEA\xE8\xF2\nКыййив=Кыев\n",
     "test.dic:2: error: this line is in UTF-8, the rest of the file in Windows-1251: the module reads "
     "\"Кыййив\" as \"РљС‹Р№Р№РёРІ\"; ukrtts check --fix \"test.dic\" converts it\n"},
    {"Utf16File", std::string("\xFF\xFE\x1A\x04\x38\x04\x57\x04\x32\x04=\0x\0", 14),
     "test.dic:1: error: the file is in UTF-16 (\"Unicode\" in Notepad), but the module reads Windows-1251 "
     "bytes; ukrtts check --fix \"test.dic\" writes it converted (or in Notepad, \"Save as\" with the encoding "
     "\"ANSI\")\n"
     "test.dic:1: error: pattern \"Київ\" never matches: no text contains \"ї\" any more once built-in row 14 has "
     "turned every \"ї\" into \"ййи\"; write \"Кыййив\" instead\n"},
    // Comments: silent as such, an error when the module reads them as a rule.
    {"CommentLines", W("; Київ\n# Олесь\nабо=чи\n;Кыййив=Кыйив\n"),
     "test.dic:4: error: the line starts as a comment does, with \";\", but holds \"=\": the module reads it as the "
     "rule \";Кыййив\" -> \"Кыйив\"; a comment line holds no \"=\"\n"},
    {"AsciiIsTheSameInBoth", "abc=def\n", ""},
    // No suggestion where an earlier rule has already taken the pattern's text.
    {"NoSuggestionThatAnEarlierRuleHasAlreadyTaken", W("Кыййив=Кыйив\nКиїв=x\n"),
     "test.dic:2: error: pattern \"Київ\" never matches: no text contains \"ї\" any more once "
     "built-in row 14 has turned every \"ї\" into \"ййи\"\n"},
    {"CleanDictionaryGivesNothing", W("Кыййив=Кыйив\r\nдсёго=дсего\r\nЛьвов=Львив\r\n\r\nйе=е\r\n"), ""},
};

void PrintTo(const ReportCase& c, std::ostream* os) { *os << c.name; }

class WholeReport : public testing::TestWithParam<ReportCase> {};

// Errors are exit status 1; warnings alone 0 (see Strict); a clean file says so.
TEST_P(WholeReport, IsExactlyThisWithItsExitStatus)
{
    const ToolRun run = Check(GetParam().bytes);
    const std::string report = GetParam().report;
    EXPECT_EQ(run.out, report.empty() ? "ukrtts: no findings in \"test.dic\"\n" : report);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.exit_code, report.find(": error: ") != std::string::npos ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(Check, WholeReport, testing::ValuesIn(ReportCases),
                         [](const auto& info) { return std::string(info.param.name); });

struct SuggestionCase {
    const char* pattern;
    const char* instead;  // what the built-in rules make of it
};

const SuggestionCase SuggestionCases[] = {
    {"Київ", "Кыййив"}, {"Олесь", "Олэсь"},   {"Цього", "дсёго"},  {"ґанок", "гганок"},
    {"Єва", "ййева"},   {"чорт", "чёрт"},     {"ціна", "дсина"},   {"пакет", "пакэт"},
};

TEST(Check, SuggestsThePatternAsTheBuiltInRulesRewriteIt)
{
    for (const SuggestionCase& c : SuggestionCases) {
        const ToolRun run = Check(W(c.pattern) + "=x\n");
        EXPECT_EQ(run.exit_code, 1) << c.pattern;
        const std::string ending = std::string("; write \"") + c.instead + "\" instead\n";
        EXPECT_TRUE(run.out.ends_with(ending)) << run.out;
    }
}

struct BlankCase {
    const char* line;     // UTF-8, without its LF
    const char* finding;  // the start of the message after "test.dic:1: warning: ", or "" for none
};

const BlankCase BlankCases[] = {
    {" км = киломэтрив ", ""},  // the whole-word form: deliberate
    {" км =киломэтрив", "the pattern is a whole word between spaces but the replacement has none"},
    {"км = киломэтрив ", "space or tab at the end of the pattern and both ends of the replacement"},
    {" км=киломэтрив", "space or tab at the start of the pattern"},
    {"км\t=киломэтрив", "space or tab at the end of the pattern"},
    {"\tкм\t=\tкиломэтрив\t", "space or tab at both ends of the pattern and both ends of the replacement"},
    {"  км  =  киломэтрив  ", "space or tab at both ends of the pattern and both ends of the replacement"},
};

TEST(Check, BlanksAtTheEndsExceptTheWholeWordForm)
{
    for (const BlankCase& c : BlankCases) {
        const ToolRun run = Check(W(c.line) + "\n");
        if (!*c.finding) {
            EXPECT_EQ(run.exit_code, 0) << c.line;
            EXPECT_EQ(run.out, "ukrtts: no findings in \"test.dic\"\n") << c.line;
            continue;
        }
        EXPECT_EQ(run.exit_code, 0) << c.line;  // a warning alone
        EXPECT_EQ(run.out.rfind(std::string("test.dic:1: warning: ") + c.finding, 0), 0u) << run.out;
    }
}

TEST(Check, MessagesInWindows1251OnRequest)
{
    const ToolRun run = Check(W("Олесь=x\n"), {"--encoding", "cp1251"});
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_EQ(run.out, W("test.dic:1: error: pattern \"Олесь\" never matches: no text contains \"ле\" any more "
                         "once built-in row 1 has turned every \"е\" into \"э\"; write \"Олэсь\" instead\n"));
}

TEST(Check, UnreadableFileIsExitTwo)
{
    const TempDir dir;
    for (const char* name : {"missing.dic", "."}) {
        const ToolRun run = RunTool({"check", name}, {}, dir.path);
        EXPECT_EQ(run.exit_code, 2) << name;
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err.rfind(std::string("ukrtts: cannot read \"") + name + "\": ", 0), 0u) << run.err;
    }
}

// The check counts what is lost after the module stops reading, so it reads
// the whole file: an endless one is refused once past any sensible size.
TEST(Check, EndlessFileIsRefused)
{
    const TempDir dir;
    std::filesystem::create_symlink("/dev/zero", std::filesystem::path(dir.path) / "zero.dic");
    const ToolRun run = RunTool({"check", "zero.dic"}, {}, dir.path);
    EXPECT_EQ(run.exit_code, 2);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "ukrtts: cannot check \"zero.dic\": it is larger than 64 MiB, far more than a dictionary holds\n");
}

}  // namespace

namespace {

// Several files are checked as the one file the module would read if they
// were joined: each finding on its own file and line, repeats across files too.
TEST(Check, SeveralFilesAsIfJoined)
{
    const TempDir dir;
    dir.Write("shared.dic", W("Кыййив=Кыйив\nПетро=Пэтро"));
    dir.Write("mine.dic", W("; мої правила\nкыййив=Кыйив\n"));
    const ToolRun run = RunTool({"check", "shared.dic", "mine.dic"}, {}, dir.path);
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_EQ(run.out, "shared.dic:2: error: pattern \"Петро\" never matches: no text contains \"Пе\" any more once "
                       "built-in row 1 has turned every \"е\" into \"э\"; write \"Пэтро\" instead\n"
                          "mine.dic:2: warning: repeats the rule at shared.dic:1 (letter case in a pattern makes no "
                          "difference)\n");
    const ToolRun fixed = RunTool({"check", "--fix", "-o", "qorZQUkr.dic", "shared.dic", "mine.dic"}, {}, dir.path);
    EXPECT_EQ(fixed.exit_code, 0) << fixed.out;
    EXPECT_EQ(fixed.out, "shared.dic:2: fixed: wrote the pattern \"Петро\" as the built-in rules leave it, \"Пэтро\": "
                            "as written it never matched\n"
                            "mine.dic:2: fixed: dropped this line: it repeats the rule on line 1 and so changes no text\n"
                            "ukrtts: wrote \"qorZQUkr.dic\" with 2 changes; the check finds nothing in it\n");
    std::ifstream written(dir.path + "/qorZQUkr.dic", std::ios::binary);
    EXPECT_EQ(U(std::string(std::istreambuf_iterator<char>(written), {})), "Кыййив=Кыйив\nПэтро=Пэтро\n; мої правила\n");
}

TEST(Check, WarningsCountOnlyWhenStrict)
{
    const std::string repeated = W("Кыййив=Кыйив\nКыййив=Кыйив\n");
    EXPECT_EQ(Check(repeated).exit_code, 0);
    const ToolRun strict = Check(repeated, {"--strict"});
    EXPECT_EQ(strict.exit_code, 1);
    EXPECT_EQ(strict.out, "test.dic:2: warning: repeats the rule on line 1\n");
    EXPECT_EQ(Check(W("Кыййив=Кыйив\n"), {"--strict"}).exit_code, 0);
}

}  // namespace
