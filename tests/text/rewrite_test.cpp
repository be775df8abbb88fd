// Rewriting texts through the rules, and what the engine is handed.
#include <gtest/gtest.h>

#include "fixtures.h"
#include "reference_rewrite.h"
#include "rule_list.h"
#include "rule_lists.h"
#include "string_results.h"

namespace {

// Runs the built-in rules one at a time by hand and checks the trace against RewriteWith, so a
// reordered or altered built-in rule shows up here with its number.
TEST(Rewrite, WorkedExampleRuleByRule)
{
    // Which rules change the text, and the text after each, as a dictionary author sees it traced.
    const RuleList list = BuiltinsAnd();
    // Each entry is a 1-based rule number and the text right after that rule; rules that leave the
    // text unchanged have no entry.
    const std::pair<int, const char*> expected_steps[] = {
        {1, " Цього тижня Олэсь читає цікаву книжку про ґанок "},
        {2, " Цього тыжня Олэсь чытає цікаву кныжку про ґанок "},
        {3, " Цього тыжня Олэсь чытає дсикаву кныжку про ґанок "},
        {6, " дсього тыжня Олэсь чытає дсикаву кныжку про ґанок "},
        {8, " дсёго тыжня Олэсь чытає дсикаву кныжку про ґанок "},
        {13, " дсёго тыжня Олэсь чытаййе дсикаву кныжку про ґанок "},
        {16, " дсёго тыжня Олэсь чытаййе дсикаву кныжку про гганок "},
    };
    // The text is wrapped in one space on each side, as every expected text in this file is, so
    // rules written with a leading or trailing space can match at the very start or end.
    std::string working = " " + W("Цього тижня Олесь читає цікаву книжку про ґанок") + " ";
    std::vector<std::pair<int, std::string>> steps;
    // Each rule searches the output of the one before it, in list order.
    for (std::size_t i = 0; i < list.rules.size(); ++i) {
        std::string next = ReplaceAllIgnoreCase(working, list.rules[i].pattern, list.rules[i].replacement);
        // Only rules that changed something are recorded.
        if (next != working) steps.emplace_back(static_cast<int>(i + 1), U(next));
        working = std::move(next);
    }
    // ASSERT rather than EXPECT, so the loop below never reads past either array.
    ASSERT_EQ(steps.size(), std::size(expected_steps));
    for (std::size_t i = 0; i < steps.size(); ++i) {
        EXPECT_EQ(steps[i].first, expected_steps[i].first);
        EXPECT_EQ(steps[i].second, expected_steps[i].second);
    }
    EXPECT_EQ(working.size(), 53u);  // 54 bytes in the engine's buffer with the NUL
    // The engine's own rewriting must reach the same bytes as this rule-by-rule trace.
    EXPECT_EQ(RewriteWith(list, W("Цього тижня Олесь читає цікаву книжку про ґанок")), working);
}

struct RewriteCase {
    const char* name;
    RulePairs dictionary;  // after the built-in rules, or alone when builtins is false
    bool builtins;
    const char* text;      // UTF-8
    const char* expected;  // UTF-8
};

// The cases pin the matching rules. "Empty" still gets its two wrapping spaces.
// "MatchesDoNotOverlap": "аа" is found at the first two letters and the search resumes after them,
// so "ааа" gives "ба". "ReplacementNotSearchedByItsOwnRule": each of the three а becomes "аа",
// giving six. "LaterRulesSearchInsertedText": "аб" becomes "бб", then "в".
const RewriteCase RewriteCases[] = {
    {"Empty", {}, true, "", "  "},
    {"NoRuleMatches", {}, true, "abc 123!", " abc 123! "},
    {"UkrainianIBecomesINotY", {}, true, "Іван їде до Львова", " иван ййидэ до Львова "},
    {"CapitalsKeepOutsideMatches", {}, true, "ЦЬОГО", " дсёГО "},
    {"Kyiv", {}, true, "Київ", " Кыййив "},
    {"LoneCapitalGheJoinsWords", {}, true, "а Ґ б", " атвэрдегэб "},
    {"LoneSmallGheJoinsWordsToo", {}, true, "а ґ б", " атвэрдегэб "},
    {"GheInsideWord", {}, true, "Ґанок ґудзик", " гганок ггудзык "},
    {"DictionarySeesTheBuiltinsOutput", {{"кыййив", "Кыев"}}, true, "Київ", " Кыев "},
    {"PatternCaseDoesNotMatter", {{"ОЛЭСЬ", "Лэсь"}}, true, "олесь", " Лэсь "},
    {"MatchesDoNotOverlap", {{"аа", "б"}}, false, "ааа", " ба "},
    {"ReplacementNotSearchedByItsOwnRule", {{"а", "аа"}}, false, "ааа", " аааааа "},
    {"LaterRulesSearchInsertedText", {{"а", "б"}, {"бб", "в"}}, false, "аб", " в "},
    {"EmptyPatternChangesNothing", {{"", "x"}}, false, "abc", " abc "},
    {"EmptyReplacementDeletes", {{"b", ""}}, false, "abcb", " ac "},
    {"RulesMayRemoveEverything", {{" ", ""}, {"a", ""}}, false, "a a", ""},
    {"LeadingSpaceMatchesAtTheStart", {{" до", "ДО"}}, false, "док до", "ДОкДО "},
    {"TrailingSpaceMatchesAtTheEnd", {{"ок ", "!"}}, false, "док ок", " д!!"},
    {"LatinFoldsToo", {{"abc", "X"}}, false, "ABC aBc", " X X "},
    {"RareCasePairs", {{"ўђѓљњќћџјѕ", "ok"}}, false, "ЎЂЃЉЊЌЋЏЈЅ", " ok "},
};

// Lets gtest print a case by its name instead of its bytes.
void PrintTo(const RewriteCase& c, std::ostream* os) { *os << c.name; }

class RewriteTexts : public testing::TestWithParam<RewriteCase> {};

TEST_P(RewriteTexts, GiveTheExpectedText)
{
    const RewriteCase& c = GetParam();
    RulePairs dictionary;
    for (const auto& [pattern, replacement] : c.dictionary) dictionary.emplace_back(W(pattern), W(replacement));
    // Without built-ins, the dictionary alone forms the list.
    const RuleList list = c.builtins ? BuiltinsAnd(dictionary) : RuleListOf(dictionary);
    const std::string result = RewriteWith(list, W(c.text));
    EXPECT_EQ(U(result), c.expected);
    // A second check against the reference rewriting, compared in the engine's own form rather
    // than through U.
    EXPECT_EQ(result, ReferenceRewrite(list, W(c.text)));
}

// The case name becomes the test name, so each name must be unique and usable as an identifier.
INSTANTIATE_TEST_SUITE_P(Texts, RewriteTexts, testing::ValuesIn(RewriteCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
