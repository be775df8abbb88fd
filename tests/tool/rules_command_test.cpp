// `ukrtts rules`: the table for people (every invisible byte shown) and the
// dictionary lines for programs, byte for byte.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "baseline.h"
#include "effective_rules.h"
#include "fixtures.h"
#include "process_rules.h"
#include "rule_list.h"
#include "rules_command.h"
#include "tool_process.h"

namespace {

// The sixteen built-in rows as `rules --format dic` lists them, written out
// from the published table rather than taken from the code.
const std::string BuiltinRowsAsDic =
    "е=э\nи=ы\nці=дси\nця=дся\nцю=дсю\nць=дсь\nцьо=дсё\nьо=ё\n"
    "чо=чё\nщо=щё\nшо=шё\nі=и\nє=ййе\nї=ййи\n Ґ =твэрдегэ\nҐ=гг\n";

// Rules whose texts are hard to see: blanks at the ends, a tab, an empty side,
// a control byte, "=" in the replacement; and a line the reader skips.
std::string AwkwardDictionary()
{
    return W(" кот = кит \n") + W("таб\t=\tкуля\n") + W("=нічого\n") + W("видалити=\n") + W("без знака\n") +
           W("a=b=c\n") + "\x01\xFF=\x98\n";
}

TEST(Rules, TableShowsNumberOriginAndVisibleTexts)
{
    const TempDir dir;
    dir.Write("awkward.dic", AwkwardDictionary());
    const ToolRun run = RunTool({"rules", "--dict", "awkward.dic"}, {}, dir.path);
    EXPECT_EQ(run.exit_code, 0) << run.err;
    ExpectMatchesBaseline("rules_table.txt", run.out);
}

TEST(Rules, Windows1251TableMarksBlanksInAscii)
{
    const TempDir dir;
    dir.Write("awkward.dic", AwkwardDictionary());
    const ToolRun run = RunTool({"rules", "--encoding", "cp1251", "--dict", "awkward.dic"}, {}, dir.path);
    EXPECT_EQ(run.exit_code, 0) << run.err;
    for (const std::string& row : {W("15  built-in row 15  <SP>Ґ<SP>    твэрдегэ\n"),
                                   W("17  awkward.dic:1    <SP>кот<SP>  <SP>кит<SP>\n"),
                                   W("18  awkward.dic:2    таб<TAB>     <TAB>куля\n"),
                                   W("19  awkward.dic:3    <EMPTY>      нічого\n"),
                                   W("20  awkward.dic:4    видалити     <EMPTY>\n"),
                                   std::string("22  awkward.dic:7    <0x01>\xFF      \x98\n")})
        EXPECT_NE(run.out.find(row), std::string::npos) << U(row);
}

TEST(Rules, DicFormatGivesLinesTheReaderTurnsBackIntoTheSameRules)
{
    const TempDir dir;
    dir.Write("awkward.dic", AwkwardDictionary());
    const ToolRun run = RunTool({"rules", "--format", "dic", "--encoding", "cp1251", "--dict", "awkward.dic"}, {},
                                dir.path);
    EXPECT_EQ(run.exit_code, 0) << run.err;
    std::string expected = W(BuiltinRowsAsDic);
    expected += W(" кот = кит \n") + W("таб\t=\tкуля\n") + W("=нічого\n") + W("видалити=\n") + "a=b=c\n" +
                "\x01\xFF=\x98\n";
    EXPECT_EQ(run.out, expected);

    RuleList original, relisted;
    LoadRuleList(original, dir.Write("original.dic", AwkwardDictionary()).c_str());
    LoadRuleList(relisted, dir.Write("relisted.dic", run.out.substr(run.out.find(W(" кот")))).c_str());
    EXPECT_EQ(DictionaryPart(relisted), DictionaryPart(original));
}

TEST(Rules, DicFormatInUtf8)
{
    const TempDir dir;
    dir.Write("one.dic", W("Кыййив=Київ\n"));
    const ToolRun run = RunTool({"rules", "--format=dic", "--dict", "one.dic"}, {}, dir.path);
    EXPECT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(run.out.substr(0, run.out.find('\n')), "е=э");
    EXPECT_EQ(run.out.substr(run.out.rfind('\n', run.out.size() - 2) + 1), "Кыййив=Київ\n");
}

TEST(Rules, WithoutDictionaryTheSixteenBuiltInRows)
{
    const ToolRun run = RunTool({"rules", "--no-dict", "--format", "dic"});
    EXPECT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(run.out, BuiltinRowsAsDic);
    EXPECT_EQ(run.err, "");
}

// A default dictionary that is there but cannot be read is no dictionary, as
// in the module: the built-in rules alone apply, the command still succeeds,
// and a warning says why.
struct UnreadableDefaultCase {
    const char* name;
    std::vector<std::string> arguments;
    std::string output;
};

const UnreadableDefaultCase UnreadableDefaultCases[] = {
    {"Rules", {"rules", "--format", "dic"}, BuiltinRowsAsDic},
    {"Rewrite", {"rewrite", "Київ"}, " Кыййив \n"},
};

void PrintTo(const UnreadableDefaultCase& c, std::ostream* os) { *os << c.name; }

class UnreadableDefaultDictionary : public testing::TestWithParam<UnreadableDefaultCase> {};

TEST_P(UnreadableDefaultDictionary, LeavesTheBuiltinRulesWithAWarning)
{
    const TempDir dir;
    std::filesystem::create_directory(std::filesystem::path(dir.path) / DictionaryFileName);
    const ToolRun run = RunTool(GetParam().arguments, {}, dir.path);
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_EQ(run.out, GetParam().output);
    EXPECT_EQ(run.err, "ukrtts: warning: cannot read qorZQUkr.dic (Is a directory); "
                       "the built-in rules alone apply, as in the module\n");
}

INSTANTIATE_TEST_SUITE_P(Commands, UnreadableDefaultDictionary, testing::ValuesIn(UnreadableDefaultCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Endless bytes without a line feed: the module stops at the first line over
// 511 bytes, and so does the tool's reading, rather than read without end.
TEST(Rules, EndlessDictionaryIsReadAsFarAsTheModuleReads)
{
    const TempDir dir;
    std::filesystem::create_symlink("/dev/zero", std::filesystem::path(dir.path) / "zero.dic");
    const ToolRun run = RunTool({"rules", "--format", "dic", "--dict", "zero.dic"}, {}, dir.path);
    EXPECT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(run.out, RunTool({"rules", "--no-dict", "--format", "dic"}).out);
    EXPECT_EQ(run.err, "ukrtts: warning: zero.dic:1: line longer than 511 bytes; the module stops reading there "
                       "(ukrtts check zero.dic says more)\n");
}

struct GrepCase {
    const char* text;
    std::vector<std::size_t> found;  // rule numbers, from 1: 1-16 built-in, 17 on the dictionary's
};

// 17 Кыййив=Кийив, 18 " Олэсь = Олесь ", 19 дсина=ціна, 20 кот=КІТ
const GrepCase GrepCases[] = {
    {"Київ", {17}},                // as the built-in rules rewrite it
    {"КИЇВ", {17}},                // letter case aside
    {"Кыййив", {17}},              // as written
    {"Олесь", {18}},               // in the replacement as written, in the pattern as rewritten
    {"ціна", {19}},
    {"кіт", {20}},                 // the replacement keeps its і: found as written
    {"ї", {14, 17}},               // row 14's pattern; "ййи" in rule 17's
    {" ", {15, 18}},
    {"собака", {}},
    {"", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20}},
};

TEST(Rules, GrepFindsRulesByTheTextOrByItsBuiltInSpelling)
{
    EffectiveRules rules = BuildEffectiveRules(W("Кыййив=Кийив\n Олэсь = Олесь \nдсина=ціна\nкот=КІТ\n"), "d.dic");
    for (const GrepCase& c : GrepCases) {
        std::vector<std::size_t> found;
        for (std::size_t index : RulesContaining(rules.list, W(c.text))) found.push_back(index + 1);
        EXPECT_EQ(found, c.found) << c.text;
    }
}

TEST(Rules, GrepKeepsNumbersAndOriginsInEitherFormat)
{
    const TempDir dir;
    dir.Write("d.dic", W("кот=кит\nКыййив=Кийив\nпэс=пёс\n"));
    const ToolRun table = RunTool({"rules", "--dict", "d.dic", "--grep", "київ"}, {}, dir.path);
    EXPECT_EQ(table.exit_code, 0) << table.err;
    EXPECT_EQ(table.out,  " #  origin   pattern  replacement\n18  d.dic:2  Кыййив   Кийив\n");
    const ToolRun lines = RunTool({"rules", "--dict", "d.dic", "--format=dic", "--encoding", "cp1251", "--grep", W("Ё")},
                                  {}, dir.path);
    EXPECT_EQ(lines.exit_code, 0) << lines.err;
    EXPECT_EQ(lines.out, W("цьо=дсё\nьо=ё\nчо=чё\nщо=щё\nшо=шё\nпэс=пёс\n"));
}

TEST(Rules, GrepThatFindsNothingSaysSo)
{
    const ToolRun run = RunTool({"rules", "--no-dict", "--grep", "Київ"});
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "ukrtts: no rule contains \"Київ\" or \"Кыййив\"\n");
}

TEST(Rules, GrepTextWithoutAWindows1251FormIsExitTwo)
{
    const ToolRun run = RunTool({"rules", "--no-dict", "--grep", "café"});
    EXPECT_EQ(run.exit_code, 2);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "ukrtts: --grep text, character 4 (byte 4): U+00E9 \"é\" has no Windows-1251 form\n");
}

}  // namespace
