// `ukrtts spell` and --spell: names for every Windows-1251 character that
// still tell the characters apart after the module itself has rewritten them,
// which is how many authors hear the tool.
#include <gtest/gtest.h>

#include <map>

#include "baseline.h"
#include "case_fold.h"
#include "effective_rules.h"
#include "fixtures.h"
#include "letter_names.h"
#include "string_results.h"
#include "tool_process.h"

namespace {

// A name as the engine receives it: through the module's own rewriting with
// its built-in rules, and without regard to letter case, which is not heard.
std::string AsHeard(std::string_view cp1251)
{
    static const EffectiveRules builtin = BuildEffectiveRules({}, {});
    return FoldCase(RewriteWith(builtin.list, cp1251));
}

TEST(LetterNames, EveryCharacterKeepsADistinctNameOnceRewritten)
{
    std::map<std::string, int> heard;  // -> the character whose name sounds so
    for (int byte = 0; byte < 256; ++byte) {
        const std::string_view name = LetterName(static_cast<unsigned char>(byte));
        ASSERT_FALSE(name.empty()) << byte;
        const auto [earlier, fresh] = heard.emplace(AsHeard(name), byte);
        EXPECT_TRUE(fresh) << "0x" << std::hex << byte << " " << U(name) << " sounds as 0x" << earlier->second << " "
                           << U(LetterName(static_cast<unsigned char>(earlier->second)));
    }
    EXPECT_EQ(heard.size(), 256u);
}

// The letters that sound alike once the module has rewritten them, named so
// that their names do not: the faults authors could not hear before.
TEST(LetterNames, LettersThatSoundAlikeHaveNamesThatDoNot)
{
    for (const auto& [one, other] : std::vector<std::pair<const char*, const char*>>{
             {"е", "э"}, {"и", "ы"}, {"і", "и"}, {"ї", "і"}, {"є", "е"}, {"ґ", "г"}, {"ё", "о"}, {"і", "i"},
             {"Е", "е"}, {"’", "'"}, {"—", "-"}, {" ", "\xC2\xA0"}}) {
        EXPECT_NE(AsHeard(LetterName(static_cast<unsigned char>(W(one)[0]))),
                  AsHeard(LetterName(static_cast<unsigned char>(W(other)[0]))))
            << one << " " << other;
        EXPECT_NE(AsHeard(W(one)), "") << one;
    }
}

// The names are said one after another: no rule of the module reaches across
// the ", " between two of them, so each is heard as it is heard alone, and no
// name holds the separator.
TEST(LetterNames, ASpelledTextIsHeardNameByName)
{
    std::string every, heard_one_by_one;
    for (int byte = 1; byte < 256; ++byte) every += static_cast<char>(byte);
    const std::string spelled = W(Spelled(every, Encoding::Utf8));
    for (int byte = 1; byte < 256; ++byte) {
        const std::string_view name = LetterName(static_cast<unsigned char>(byte));
        EXPECT_EQ(name.find(", "), std::string_view::npos) << U(name);
        if (!heard_one_by_one.empty()) heard_one_by_one += ", ";
        const std::string heard = AsHeard(name);  // between the two spaces the module adds
        heard_one_by_one += heard.substr(1, heard.size() - 2);
    }
    EXPECT_EQ(AsHeard(spelled), " " + heard_one_by_one + " ");
}

TEST(Spell, NamesEachCharacterOfEachTextOnALine)
{
    const ToolRun run = RunTool({"spell", "Київ", "е э, и ы"});
    EXPECT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(run.out,
              "велике ка, и, ї, ве\n"
              "е, пробіл, е російське, кома, пробіл, и, пробіл, и російське\n");
    EXPECT_EQ(run.err, "");
}

// Every character but the line feed, one a line of Windows-1251 input.
TEST(Spell, EveryCharacterOfWindows1251)
{
    std::string input;
    for (int byte = 1; byte < 256; ++byte)
        if (byte != '\n') input += std::string(1, static_cast<char>(byte)) + "\n";
    const ToolRun run = RunTool({"spell", "--encoding", "cp1251"}, input);
    EXPECT_EQ(run.exit_code, 0) << run.err;
    ExpectMatchesBaseline("spell_every_character.txt", U(run.out));
}

TEST(Spell, QuotedTextsOfTheCheckTheTraceAndTheRules)
{
    const TempDir dir;
    dir.Write("test.dic", W("Київ=x\n"));
    const ToolRun check = RunTool({"check", "--spell", "test.dic"}, {}, dir.path);
    EXPECT_EQ(check.out,
              "test.dic:1: error: pattern \"Київ\" (велике ка, и, ї, ве) never matches: no text contains \"ї\" (ї) any "
              "more once built-in row 14 has turned every \"ї\" (ї) into \"ййи\" (йот, йот, и); write \"Кыййив\" "
              "(велике ка, и російське, йот, йот, и, ве) instead\n");
    const ToolRun trace = RunTool({"rewrite", "--no-dict", "--trace", "--spell", "Ліс"});
    EXPECT_EQ(trace.out,
              " Лис \n"
              "  rule 12 (built-in row 12) \"і\" (і) -> \"и\" (и): Лис\n");
    const ToolRun rules = RunTool({"rules", "--no-dict", "--spell", "--grep", "ґ"});
    EXPECT_EQ(rules.out,
              " #  origin           pattern                          replacement\n"
              "15  built-in row 15  ␠Ґ␠ (пробіл, велике ґе, пробіл)  твэрдегэ (те, ве, е російське, ер, де, е, ге, е російське)\n"
              "16  built-in row 16  Ґ (велике ґе)                    гг (ге, ге)\n");
}

}  // namespace
