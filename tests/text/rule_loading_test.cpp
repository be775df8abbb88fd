// Filling the rule list: the built-in table, the dictionary in the current
// directory, and what a repeated hand-off leaves.
#include <gtest/gtest.h>

#include <filesystem>

#include "builtin_rules.h"
#include "current_directory.h"
#include "fixtures.h"
#include "process_rules.h"
#include "rule_list.h"
#include "string_results.h"
#include "text_operation.h"

namespace {

// Runs a test body with a temporary directory as the current directory, as
// the host's current directory is where the module looks for its dictionary.
struct InTempDirectory : testing::Test {
    TempDir dir;
    CurrentDirectoryScope in_dir{dir.path};
};

TEST(BuiltinRules, AreTheSixteenRowsInOrderByteForByte)
{
    const RulePairs expected = {
        {W("е"), W("э")},     {W("и"), W("ы")},     {W("ці"), W("дси")},  {W("ця"), W("дся")},
        {W("цю"), W("дсю")},  {W("ць"), W("дсь")},  {W("цьо"), W("дсё")}, {W("ьо"), W("ё")},
        {W("чо"), W("чё")},   {W("що"), W("щё")},   {W("шо"), W("шё")},   {W("і"), W("и")},
        {W("є"), W("ййе")},   {W("ї"), W("ййи")},   {W(" Ґ "), W("твэрдегэ")}, {W("Ґ"), W("гг")},
    };
    RuleList list;
    LoadRuleList(list, nullptr);
    RulePairs actual;
    for (const auto& rule : list.rules) actual.emplace_back(rule.pattern, rule.replacement);
    EXPECT_EQ(actual, expected);
}

using ReplacementRulesLoading = InTempDirectory;

TEST_F(ReplacementRulesLoading, WithoutDictionaryHoldsTheBuiltinRulesAlone)
{
    LoadReplacementRules();
    EXPECT_EQ(ProcessRuleList.rules.size(), BuiltinRuleCount);
}

TEST_F(ReplacementRulesLoading, ReadsTheDictionaryOfTheCurrentDirectoryByItsExactName)
{
    dir.Write("qorZQUkr.dic", W("Кыййив=Киев\n"));
    dir.Write("qorzqukr.dic", "wrong=name\n");  // on Linux a different file
    LoadReplacementRules();
    EXPECT_EQ(DictionaryPart(ProcessRuleList), (RulePairs{{W("Кыййив"), W("Киев")}}));
}

TEST_F(ReplacementRulesLoading, DirectoryInPlaceOfTheDictionaryIsNoDictionary)
{
    std::filesystem::create_directory(dir.path + "/qorZQUkr.dic");
    LoadReplacementRules();
    EXPECT_EQ(ProcessRuleList.rules.size(), BuiltinRuleCount);
}

TEST_F(ReplacementRulesLoading, RepeatedLoadingStartsAfreshAndSeesAnEditedDictionary)
{
    dir.Write("qorZQUkr.dic", "a=b\n");
    LoadReplacementRules();
    LoadReplacementRules();
    EXPECT_EQ(DictionaryPart(ProcessRuleList), (RulePairs{{"a", "b"}}));

    // Appending the built-in rules twice would turn the "и" made from "і" into "ы".
    const char* cell = "\xB3";  // і
    RewriteText(&cell);
    EXPECT_STREQ(cell, " \xE8 ");

    dir.Write("qorZQUkr.dic", "c=d\n");
    LoadReplacementRules();
    EXPECT_EQ(DictionaryPart(ProcessRuleList), (RulePairs{{"c", "d"}}));

    std::filesystem::remove(dir.path + "/qorZQUkr.dic");
    LoadReplacementRules();
    EXPECT_EQ(ProcessRuleList.rules.size(), BuiltinRuleCount);
}

}  // namespace
