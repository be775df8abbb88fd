// Very large and hostile input through the text operation: megabytes of text,
// a million dictionary lines, texts that every rule matches at every byte,
// and rules that triple the text at every step. Each must come out whole and
// exactly as the reference rewriting says, with the engine handed a
// NUL-terminated text.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <optional>
#include <string>

#include "builtin_rules.h"
#include "current_directory.h"
#include "fixtures.h"
#include "process_rules.h"
#include "reference_rewrite.h"
#include "rule_list.h"
#include "rule_lists.h"
#include "same_bytes.h"
#include "string_results.h"
#include "text_operation.h"
#include "worked_sentence.h"

namespace {

namespace fs = std::filesystem;

std::string Repeated(std::string_view unit, std::size_t total_size)
{
    std::string text;
    text.reserve(total_size + unit.size());
    while (text.size() < total_size) text += unit;
    return text;
}

// What the engine is handed for text through ProcessRuleList.
std::string_view Handed(const std::string& text)
{
    const char* cell = text.c_str();
    RewriteText(&cell);
    return std::string_view(cell, std::strlen(cell));
}

TEST(LargeInput, TenMegabyteTextComesOutWholeThroughTheLongResultBuffer)
{
    LoadRuleList(ProcessRuleList, nullptr);
    const std::size_t copies = (10 << 20) / (WorkedSentence.size() + 1);
    const std::string text = Times(WorkedSentence + " ", copies);

    const std::string_view handed = Handed(text);
    EXPECT_NE(handed.data(), SharedTextBuffer);
    EXPECT_TRUE(SameBytes(handed, " " + Times(RewrittenWorkedSentence + " ", copies) + " "));

    // The next short text is back in the shared buffer.
    EXPECT_EQ(Handed("x").data(), SharedTextBuffer);
}

TEST(LargeInput, MillionLineDictionaryLoadsAndAppliesEveryRuleInOrder)
{
    // Line i turns <i> into <i+1>, so only the complete list, in file order,
    // carries <0> to <1000000>.
    constexpr int Lines = 1'000'000;
    std::string dic;
    dic.reserve(Lines * 20);
    for (int i = 0; i < Lines; ++i)
        dic += "<" + std::to_string(i) + ">=<" + std::to_string(i + 1) + ">\r\n";
    const TempDir dir;
    dir.Write(DictionaryFileName, dic);
    {
        const CurrentDirectoryScope in_dir(dir.path);
        LoadReplacementRules();
    }

    ASSERT_EQ(ProcessRuleList.rules.size(), BuiltinRuleCount + Lines);
    EXPECT_EQ(ProcessRuleList.rules.back().pattern, "<999999>");
    EXPECT_EQ(ProcessRuleList.rules.back().replacement, "<1000000>");
    EXPECT_EQ(Handed("<0>"), " <1000000> ");
}

struct MatchEverywhereCase {
    const char* name;
    std::optional<RulePairs> rules;  // none: the built-in rules
    std::string unit;                // the text is this, repeated to 256 KB
};

const MatchEverywhereCase MatchEverywhereCases[] = {
    // Sixteen rules, each matching every byte of the text in either case.
    {"EveryRuleReplacesEveryByte",
     RulePairs{{"\xFF", "\xDF"}, {"\xDF", "\xFF"}, {"\xFF", "\xFF"}, {"\xDF", "\xDF"},
               {"\xFF", "\xDF"}, {"\xDF", "\xFF"}, {"\xFF", "\xFF"}, {"\xDF", "\xDF"},
               {"\xFF", "\xDF"}, {"\xDF", "\xFF"}, {"\xFF", "\xFF"}, {"\xDF", "\xDF"},
               {"\xFF", "\xDF"}, {"\xDF", "\xFF"}, {"\xFF", "\xFF"}, {"\xDF", "\xDF"}},
     "\xFF\xDF"},
    // Deleting every match, the wrapping spaces included, leaves an empty text.
    {"EveryByteDeleted", RulePairs{{"\xFF", ""}, {" ", ""}}, "\xFF\xDF"},
    // Every byte is a letter some built-in rule replaces, several of them growing the text.
    {"BuiltinLettersOnly", std::nullopt, W("іїєґІЇЄҐеиЕИ")},
    // Rule 15 matches at every other byte: " Ґ " overlapping itself throughout.
    {"LoneGheEverywhere", std::nullopt, W(" Ґ")},
};

void PrintTo(const MatchEverywhereCase& c, std::ostream* os) { *os << c.name; }

class TextThatRulesMatchEverywhere : public testing::TestWithParam<MatchEverywhereCase> {};

TEST_P(TextThatRulesMatchEverywhere, ComesOutAsTheReferenceSays)
{
    const MatchEverywhereCase& c = GetParam();
    if (c.rules)
        ProcessRuleList = RuleListOf(*c.rules);
    else
        LoadRuleList(ProcessRuleList, nullptr);
    const std::string text = Repeated(c.unit, 256 << 10);
    const std::string expected = ReferenceRewrite(ProcessRuleList, text);

    const std::string_view handed = Handed(text);
    EXPECT_TRUE(SameBytes(handed, expected));
    EXPECT_EQ(handed.data() == SharedTextBuffer, expected.size() < SharedTextBufferSize);
}

INSTANTIATE_TEST_SUITE_P(Cases, TextThatRulesMatchEverywhere, testing::ValuesIn(MatchEverywhereCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(LargeInput, SixteenRulesEachTriplingALetterGrowTheTextToFortyThreeMegabytes)
{
    // Each rule turns every я, in either case, into яЯя: 3^16 letters from one.
    ProcessRuleList = RuleListOf(RulePairs(16, {"\xFF", "\xFF\xDF\xFF"}));
    const std::string_view handed = Handed("\xDF");

    constexpr std::size_t Letters = 43'046'721;  // 3^16
    ASSERT_EQ(handed.size(), Letters + 2);
    EXPECT_EQ(handed.front(), ' ');
    EXPECT_EQ(handed.back(), ' ');
    // Every letter expands to яЯя whatever its case, so the middle one of each three is Я.
    std::size_t wrong = 0;
    for (std::size_t i = 0; i < Letters; ++i)
        wrong += handed[1 + i] != (i % 3 == 1 ? '\xDF' : '\xFF');
    EXPECT_EQ(wrong, 0u);
}

}  // namespace
