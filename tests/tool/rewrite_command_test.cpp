// `ukrtts rewrite`: the bytes the engine would receive, in both encodings,
// from arguments and from standard input, with each choice of dictionary; the
// trace; and texts that cannot be converted.
#include <gtest/gtest.h>

#include "baseline.h"
#include "fixtures.h"
#include "tool_process.h"

namespace {

// Shared by the first two tests, so the traced run can be checked against the plain run of the
// same text.
const char* const WorkedExample = "Цього тижня Олесь читає цікаву книжку про ґанок";

// Each text argument is rewritten on its own and printed as one line: a space, the rewritten text,
// a space and a line feed.
TEST(Rewrite, GivesWhatTheEngineReceivesBetweenTwoSpaces)
{
    // Three texts give three output lines; the empty third argument still gives a line, of two
    // spaces.
    const ToolRun run = RunTool({"rewrite", WorkedExample, "Іван їде до Львова", ""});
    EXPECT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(run.out,
              " дсёго тыжня Олэсь чытаййе дсикаву кныжку про гганок \n"
              " иван ййидэ до Львова \n"
              "  \n");
    // A successful run writes nothing to standard error.
    EXPECT_EQ(run.err, "");
}

TEST(Rewrite, TraceShowsEachRuleThatChangedTheTextAfterTheUnchangedResult)
{
    // The same text is run twice, once without and once with --trace.
    const ToolRun plain = RunTool({"rewrite", WorkedExample});
    const ToolRun traced = RunTool({"rewrite", "--trace", WorkedExample});
    EXPECT_EQ(traced.exit_code, 0) << traced.err;
    // Everything up to and including the first line feed of the traced output must equal the whole
    // plain output, so the trace only adds lines after the result.
    EXPECT_EQ(traced.out.substr(0, traced.out.find('\n') + 1), plain.out);
    // The trace lines after the result are compared with a stored baseline file.
    ExpectMatchesBaseline("trace_worked_example.txt", traced.out);
}

TEST(Rewrite, TraceNamesDictionaryRulesByFileAndLine)
{
    // The dictionary file goes into a temporary directory, and the run uses that directory as its
    // working directory, so the bare name "names.dic" is found there.
    const TempDir dir;
    // Line 3 undoes part of line 1; line 4 never changes these texts and is not shown.
    dir.Write("names.dic", W("Кыййив=Кыев\n\nКыев=Кыйив\nЛьвов=Лвов\n Ґ =твёрдое гэ\n"));
    // The texts come on standard input: one holds a tab and a lone "Ґ", the other is a second
    // line, so the trace covers two texts.
    const ToolRun run = RunTool({"rewrite", "--trace=full", "--dict", "names.dic"},
                                "Київ і Ґ\tтаб\nнічого\n", dir.path);
    EXPECT_EQ(run.exit_code, 0) << run.err;
    ExpectMatchesBaseline("trace_with_dictionary.txt", run.out);
}

// The trace applies the rules one by one; the result line comes from the
// rewriting the module uses. They must end in the same text.
TEST(Rewrite, TraceEndsInTheResultLine)
{
    // Five texts, one of them empty, so five result lines are expected; W is applied because the
    // run reads Windows-1251.
    const std::string texts = W("ЦЬОГО року а Ґ б, ґ і Ґ\n"
                                "Київ, Їжак, Єва, Ірина; щоденник, шоколад, чого\n"
                                "Сьогодні о п'ятій (16:00) цьоця Ґанна їде до Житомира\n"
                                "\n"
                                "Ґ\n");
    const TempDir dir;
    // Written under the default dictionary's name, so the run picks it up without --dict.
    dir.Write("qorZQUkr.dic", W("Кыййив=Кыйив\n ы=\nгг=г\nдсё=ё\n"));
    // --trace=full puts each traced text in quotes at the end of its line, which the parsing below
    // relies on.
    const ToolRun run = RunTool({"rewrite", "--trace=full", "--encoding", "cp1251"}, texts, dir.path);
    EXPECT_EQ(run.exit_code, 0) << run.err;
    // results counts result lines, result holds the latest one, and last_traced holds the text its
    // last trace line ended in.
    std::size_t results = 0;
    std::string result, last_traced;
    // Checks the previous result against its trace, only once a result exists. Both sides pass
    // through U before comparing.
    auto compare = [&] {
        if (results > 0) {
            EXPECT_EQ(U(last_traced), U(result));
        }
    };
    // Walks the output one line at a time; each line ends in a line feed.
    for (std::size_t at = 0; at < run.out.size();) {
        const std::size_t end = run.out.find('\n', at);
        const std::string line = run.out.substr(at, end - at);
        at = end + 1;
        // Both the "start:" line and each "rule" line end in the text at that point, so after the
        // last of them, last_traced is the final text. For an empty line no rule fires, and the
        // "start:" text alone stands.
        if (line.starts_with("  start: ") || line.starts_with("  rule ")) {
            // Searching from size - 2 skips the closing quote and finds the opening one. For a
            // line ending in "abc" with its quotes, substr keeps abc plus the closing quote, and
            // pop_back drops that quote.
            last_traced = line.substr(line.rfind('"', line.size() - 2) + 1);
            last_traced.pop_back();
            continue;
        }
        // A result line comes before its trace lines, so the previous result is checked only when
        // the next one starts, and once more after the loop.
        compare();
        result = line;
        ++results;
    }
    compare();
    // One result line for each of the five input texts.
    EXPECT_EQ(results, 5u);
}

// name labels the case in test output, input goes to standard input, and output is the exact
// expected standard output.
struct RawCase {
    const char* name;
    std::string input;
    std::string output;
};

// Windows-1251 in and out: only the line feed is taken off and put back.
const RawCase RawCases[] = {
    {"NoInputNoOutput", "", ""},
    {"EmptyLine", "\n", "  \n"},
    {"LastLineWithoutLineFeed", "a\nb", " a \n b \n"},
    {"CarriageReturnStaysPartOfTheText", "a\r\n", " a\r \n"},
    {"Windows1251Letters", "\xB2\xE2\xE0\xED \xBF\xE4\xE5", " \xE8\xE2\xE0\xED \xE9\xE9\xE8\xE4\xFD \n"},
    {"ByteFFIsALetter", "\xFF\xFF", " \xFF\xFF \n"},
    {"UndefinedByte98PassesThrough", "\x98", " \x98 \n"},
    {"ControlBytesPassThrough", "\t\x1A\x01", " \t\x1A\x01 \n"},
    {"TextEndsAtItsNul", std::string("ab\0cd\nef", 8), " ab \n ef \n"},
};

// Lets gtest print a failing parameter by its name instead of its raw bytes.
void PrintTo(const RawCase& c, std::ostream* os) { *os << c.name; }

class RawWindows1251 : public testing::TestWithParam<RawCase> {};

TEST_P(RawWindows1251, BytesInBytesOut)
{
    // No text arguments are given, so the texts are read from standard input.
    const ToolRun run = RunTool({"rewrite", "--encoding", "cp1251"}, GetParam().input);
    EXPECT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(run.out, GetParam().output);
}

// The lambda turns each case's name into the test name; the names use letters only, as gtest test
// names need.
INSTANTIATE_TEST_SUITE_P(Rewrite, RawWindows1251, testing::ValuesIn(RawCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The second line is "ab", then NUL, then "cd". Counting from 1, a is byte 1 and b is byte 2, so
// the NUL is byte 3.
TEST(Rewrite, SaysWhereANulEndedAText)
{
    const ToolRun run = RunTool({"rewrite", "--encoding", "cp1251"}, std::string("ok\nab\0cd\n", 9));
    // The NUL only cuts the text short: the run still exits 0 and just warns.
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_EQ(run.err, "ukrtts: line 2: the text ends at its NUL byte (byte 3), as any text handed to the module does\n");
}

// Once a text argument is given, the "б" on standard input is never read.
TEST(Rewrite, ArgumentsWinOverStandardInput)
{
    const ToolRun run = RunTool({"rewrite", "а"}, "б\n");
    EXPECT_EQ(run.out, " а \n");
}

// UTF-8 is the default encoding. The carriage return stays inside the text, and the last line,
// which has no line feed, still gets one.
TEST(Rewrite, Utf8LinesFromStandardInput)
{
    const ToolRun run = RunTool({"rewrite"}, "Київ\r\nє\nїжак");
    EXPECT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(run.out, " Кыййив\r \n ййе \n ййижак \n");
}

// default_dictionary_present decides whether the default dictionary file is written, options go
// between "rewrite" and the text, and output is the expected standard output.
struct DictionaryCase {
    const char* name;
    bool default_dictionary_present;
    std::vector<std::string> options;
    const char* output;
};

// The default dictionary holds "кыййив=KYIV", other.dic "кыййив=OTHER".
const DictionaryCase DictionaryCases[] = {
    {"DefaultDictionaryInCurrentDirectory", true, {}, " KYIV \n"},
    {"DefaultDictionaryMayBeMissing", false, {}, " Кыййив \n"},
    {"NoDictIgnoresTheDefault", true, {"--no-dict"}, " Кыййив \n"},
    {"DictReplacesTheDefault", true, {"--dict", "other.dic"}, " OTHER \n"},
};

void PrintTo(const DictionaryCase& c, std::ostream* os) { *os << c.name; }

class DictionaryChoice : public testing::TestWithParam<DictionaryCase> {};

TEST_P(DictionaryChoice, PicksTheRulesTheModuleWouldHave)
{
    const TempDir dir;
    // other.dic is always written, so only "--dict other.dic" can make its rule apply.
    if (GetParam().default_dictionary_present) dir.Write("qorZQUkr.dic", W("кыййив=KYIV\n"));
    dir.Write("other.dic", W("кыййив=OTHER\n"));
    std::vector<std::string> arguments{"rewrite"};
    arguments.insert(arguments.end(), GetParam().options.begin(), GetParam().options.end());
    arguments.push_back("Київ");
    // Standard input is empty, and the temporary directory is the working directory, so the
    // default dictionary is looked up there.
    const ToolRun run = RunTool(arguments, {}, dir.path);
    EXPECT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(run.out, GetParam().output);
}

INSTANTIATE_TEST_SUITE_P(Rewrite, DictionaryChoice, testing::ValuesIn(DictionaryCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Rewrite, ANamedDictionaryMustBeReadable)
{
    const TempDir dir;
    // One name does not exist and "." is a directory; both must be refused.
    for (const char* name : {"missing.dic", "."}) {
        const ToolRun run = RunTool({"rewrite", "--dict", name, "x"}, {}, dir.path);
        // Exit 2 and nothing on standard output: the run stops before rewriting "x".
        EXPECT_EQ(run.exit_code, 2) << name;
        EXPECT_EQ(run.out, "");
        // rfind(prefix, 0) == 0 holds only when err starts with the prefix. The reason after ": "
        // comes from the system, so only the prefix is fixed.
        EXPECT_EQ(run.err.rfind(std::string("ukrtts: cannot read the dictionary \"") + name + "\": ", 0), 0u) << run.err;
    }
}

TEST(Rewrite, WarnsOnStandardErrorWhereTheDictionaryStopsBeingRead)
{
    const TempDir dir;
    dir.Write("long.dic", "a=b\n" + std::string(600, 'x') + "\nc=d\n");
    const ToolRun run = RunTool({"rewrite", "--dict", "long.dic", "ac"}, {}, dir.path);
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_EQ(run.out, " bc \n");
    EXPECT_EQ(run.err,
              "ukrtts: warning: long.dic:2: line longer than 511 bytes; the module stops reading there "
              "(ukrtts check \"long.dic\" says more)\n");
}

struct ConversionCase {
    const char* name;
    std::vector<std::string> arguments;
    std::string input;
    const char* output;  // what came before the failing text
    const char* message;
};

// The positions count from 1. In "café", é is character 4 and starts at byte 4. In "ну 😀", н and у
// take two bytes each and the space one, so the emoji is character 4 at byte 6.
const ConversionCase ConversionCases[] = {
    {"LetterWithoutWindows1251Form", {"rewrite", "ok", "café"}, "", " ok \n",
     "ukrtts: text argument 2, character 4 (byte 4): U+00E9 \"é\" has no Windows-1251 form\n"},
    {"CharacterBeyondTheBasicPlane", {"rewrite"}, "так\nну 😀\n", " так \n",
     "ukrtts: line 2, character 4 (byte 6): U+1F600 \"😀\" has no Windows-1251 form\n"},
    {"Windows1251BytesReadAsUtf8", {"rewrite"}, "\xCA\xE8\xBF\xE2\n", "",
     "ukrtts: line 1, character 1 (byte 1): not valid UTF-8 (byte 0xCA); for Windows-1251 input use --encoding cp1251\n"},
    {"SequenceCutShort", {"rewrite", "\xD0"}, "", "",
     "ukrtts: text argument 1, character 1 (byte 1): not valid UTF-8 (byte 0xD0); for Windows-1251 input use --encoding cp1251\n"},
};

void PrintTo(const ConversionCase& c, std::ostream* os) { *os << c.name; }

class UnconvertibleText : public testing::TestWithParam<ConversionCase> {};

TEST_P(UnconvertibleText, StopsWithExitTwoNamingTheCharacterAndWhereItIs)
{
    // A case's output is only what earlier texts printed before the failing one, such as " ok "
    // for the first case.
    const ToolRun run = RunTool(GetParam().arguments, GetParam().input);
    EXPECT_EQ(run.exit_code, 2);
    EXPECT_EQ(run.out, GetParam().output);
    EXPECT_EQ(run.err, GetParam().message);
}

INSTANTIATE_TEST_SUITE_P(Rewrite, UnconvertibleText, testing::ValuesIn(ConversionCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace

namespace {

// Rules from several files apply in the order given, as the one file they
// make joined would, and each says where it comes from.
TEST(Rewrite, SeveralDictionariesApplyAsIfJoined)
{
    const TempDir dir;
    dir.Write("shared.dic", W("Кыййив=Кыев\nЛьвов=Львив"));  // no line feed at its end
    dir.Write("mine.dic", W("Кыев=Кыйив\n"));
    // Built-in rows are rules 1 to 16. shared.dic's two rules become 17 and 18 even though its
    // last line has no line feed, and mine.dic's rule becomes 19.
    const ToolRun run = RunTool({"rewrite", "--trace=short", "--dict", "shared.dic", "--dict", "mine.dic", "Київ"},
                                {}, dir.path);
    EXPECT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(run.out,
              " Кыйив \n"
              "  rule 2 (built-in row 2) \"и\" -> \"ы\": Кыїв\n"
              "  rule 14 (built-in row 14) \"ї\" -> \"ййи\": Кыййив\n"
              "  rule 17 (shared.dic:1) \"Кыййив\" -> \"Кыев\": Кыев\n"
              "  rule 19 (mine.dic:1) \"Кыев\" -> \"Кыйив\": Кыйив\n");
    EXPECT_EQ(run.err, "");
    // With the files swapped, Кыев=Кыйив runs before shared.dic makes any Кыев, so it never
    // matches and the text ends as Кыев.
    const ToolRun reversed = RunTool({"rewrite", "--dict", "mine.dic", "--dict", "shared.dic", "Київ"}, {}, dir.path);
    EXPECT_EQ(reversed.out, " Кыев \n");
}

TEST(Rewrite, FileLineByLine)
{
    const TempDir dir;
    // The file starts with a UTF-8 byte order mark, which does not appear in the output.
    dir.Write("text.txt", "\xEF\xBB\xBF" "Київ\nОлесь\r\n\nґанок");
    // With --file, the "not read" line on standard input is ignored.
    const ToolRun run = RunTool({"rewrite", "--no-dict", "--file", "text.txt"}, "not read\n", dir.path);
    EXPECT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(run.out, " Кыййив \n Олэсь\r \n  \n гганок \n");
    const ToolRun missing = RunTool({"rewrite", "--no-dict", "--file", "missing.txt"}, {}, dir.path);
    EXPECT_EQ(missing.exit_code, 2);
    EXPECT_EQ(missing.err, "ukrtts: cannot read \"missing.txt\": there is no such file\n");
    dir.Write("bad.txt", "ok\n\xFF\n");
    const ToolRun bad = RunTool({"rewrite", "--no-dict", "--file", "bad.txt"}, {}, dir.path);
    EXPECT_EQ(bad.exit_code, 2);
    EXPECT_EQ(bad.out, " ok \n");
    EXPECT_EQ(bad.err, "ukrtts: \"bad.txt\" line 2, character 1 (byte 1): not valid UTF-8 (byte 0xFF); for "
                       "Windows-1251 input use --encoding cp1251\n");
}

// How often each rule of the dictionary changed the texts, in file order,
// and which never did: what an author prunes a dictionary by.
TEST(Rewrite, StatsCountEachDictionaryRuleOverAllTexts)
{
    const TempDir dir;
    dir.Write("qorZQUkr.dic", W("Кыййив=Кыйив\nгрн=гривэнь\nдсёго=дсього\n"));
    // The first text holds Київ twice, so rule 1 is counted 2 times: the counts are per change,
    // not per text.
    const ToolRun run = RunTool({"rewrite", "--stats"}, "Київ і Київ\nЦього разу 5 грн\nнічого\n", dir.path);
    EXPECT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(run.out, " Кыйив и Кыйив \n"
                       " дсього разу 5 гривэнь \n"
                       " ничёго \n"
                       "3 texts: 3 of the dictionary's 3 rules changed them\n"
                              "qorZQUkr.dic:1: \"Кыййив\" -> \"Кыйив\": 2 times\n"
                              "qorZQUkr.dic:2: \"грн\" -> \"гривэнь\": 1 time\n"
                              "qorZQUkr.dic:3: \"дсёго\" -> \"дсього\": 1 time\n");
    // With a single text the summary says "1 text" and "changed it", and each rule that never
    // fired says "never".
    const ToolRun none = RunTool({"rewrite", "--stats", "x"}, {}, dir.path);
    EXPECT_EQ(none.out, " x \n"
                        "1 text: 0 of the dictionary's 3 rules changed it\n"
                        "qorZQUkr.dic:1: \"Кыййив\" -> \"Кыйив\": never\n"
                        "qorZQUkr.dic:2: \"грн\" -> \"гривэнь\": never\n"
                        "qorZQUkr.dic:3: \"дсёго\" -> \"дсього\": never\n");
}

// The rules shown are the module's, but the author may not know they cannot
// work: standard error says so, and where to learn more.
TEST(Rewrite, WarnsWhenTheDictionaryCannotWorkAsWritten)
{
    const TempDir dir;
    // Written without W, so its bytes stay UTF-8 and its rules cannot match Windows-1251 text;
    // Київ comes out unchanged.
    dir.Write("utf8.dic", "Кыййив=Кыйив\n");
    // Київ and Олесь hold ї and е, which built-in rows rewrite first, so two of the three rules
    // are counted as errors; а=б is not.
    dir.Write("dead.dic", W("Київ=Кыйив\nОлесь=Олэсь\nа=б\n"));
    const ToolRun utf8 = RunTool({"rewrite", "--dict", "utf8.dic", "Київ"}, {}, dir.path);
    EXPECT_EQ(utf8.exit_code, 0);
    EXPECT_EQ(utf8.out, " Кыййив \n");
    EXPECT_EQ(utf8.err, "ukrtts: warning: \"utf8.dic\": not in Windows-1251, so its rules do not match as written; "
                        "ukrtts check --fix \"utf8.dic\" converts it\n");
    // The same kind of warning is given by the rules command too.
    const ToolRun dead = RunTool({"rules", "--format", "dic", "--dict", "dead.dic"}, {}, dir.path);
    EXPECT_EQ(dead.exit_code, 0);
    EXPECT_EQ(dead.err, "ukrtts: warning: \"dead.dic\": 2 errors leave rules dead or read otherwise than written; "
                        "ukrtts check \"dead.dic\" says which\n");
}

}  // namespace
