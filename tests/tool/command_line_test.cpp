// The command line: what each kind of mistake gives (exit status 2 and a
// message on standard error, nothing on standard output), and the options
// that must work in every spelling users reach for.
#include <gtest/gtest.h>

#include "fixtures.h"
#include "tool_process.h"

namespace {

struct UsageCase {
    const char* name;
    std::vector<std::string> arguments;
    const char* message;  // part of the first line on standard error
};

const UsageCase UsageCases[] = {
    {"NoCommand", {}, "no command given"},
    {"UnknownCommand", {"speak", "x"}, "unknown command 'speak'"},
    {"UnknownOption", {"rewrite", "--loud", "x"}, "unknown option '--loud'"},
    {"OptionBeforeCommand", {"--trace", "rewrite", "x"}, "give the command before --trace"},
    {"OptionOfAnotherCommand", {"check", "--trace", "a.dic"}, "--trace does not apply to 'check'"},
    {"FormatIsForRulesOnly", {"rewrite", "--format", "dic", "x"}, "--format does not apply to 'rewrite'"},
    {"ValueMissing", {"rewrite", "--dict"}, "--dict needs a value"},
    {"ValueOnAFlag", {"rewrite", "--trace=yes", "x"}, "--trace takes no value"},
    {"DictAndNoDict", {"rewrite", "--dict", "a.dic", "--no-dict", "x"}, "give one of --dict FILE and --no-dict, once"},
    {"TwoDictionaries", {"rules", "--dict", "a.dic", "--dict", "b.dic"}, "give one of --dict FILE and --no-dict, once"},
    {"UnknownEncoding", {"rewrite", "--encoding", "koi8-u", "x"}, "unknown encoding 'koi8-u' (use utf-8 or cp1251)"},
    {"UnknownFormat", {"rules", "--format", "csv"}, "unknown format 'csv' (use table or dic)"},
    {"RulesTakesNoOperand", {"rules", "extra"}, "'rules' takes no operand, got 'extra'"},
    {"CheckWithoutFile", {"check"}, "'check' takes exactly one FILE"},
    {"CheckWithTwoFiles", {"check", "a.dic", "b.dic"}, "'check' takes exactly one FILE"},
    {"OutputWithoutFix", {"check", "-o", "out.dic", "a.dic"}, "-o (--output) goes with --fix"},
    {"TwoOutputs", {"check", "--fix", "-o", "a", "--output", "b", "a.dic"}, "give -o (--output) once"},
    {"OutputNeedsAName", {"check", "--fix", "a.dic", "-o"}, "-o needs a value"},
    {"FixIsForCheckOnly", {"rules", "--fix"}, "--fix does not apply to 'rules'"},
    {"GrepIsForRulesOnly", {"rewrite", "--grep", "x", "y"}, "--grep does not apply to 'rewrite'"},
    {"GrepNeedsText", {"rules", "--grep"}, "--grep needs a value"},
};

void PrintTo(const UsageCase& c, std::ostream* os) { *os << c.name; }

class UsageError : public testing::TestWithParam<UsageCase> {};

TEST_P(UsageError, ExitsWithTwoAndSaysWhyOnStandardError)
{
    const ToolRun run = RunTool(GetParam().arguments);
    EXPECT_EQ(run.exit_code, 2);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err.substr(0, run.err.find('\n')), std::string("ukrtts: ") + GetParam().message);
    EXPECT_NE(run.err.find("Usage:"), std::string::npos) << run.err;
}

INSTANTIATE_TEST_SUITE_P(CommandLine, UsageError, testing::ValuesIn(UsageCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(CommandLine, HelpAndVersionGoToStandardOutput)
{
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{"--help"}, {"-h"}, {"rewrite", "--help"}, {"check", "--help"}}) {
        const ToolRun run = RunTool(arguments);
        EXPECT_EQ(run.exit_code, 0);
        EXPECT_EQ(run.out.rfind("Usage:\n  ukrtts rewrite", 0), 0u) << run.out;
        EXPECT_EQ(run.err, "");
    }
    const ToolRun version = RunTool({"--version"});
    EXPECT_EQ(version.exit_code, 0);
    EXPECT_EQ(version.out.rfind("ukrtts ", 0), 0u);
    EXPECT_EQ(version.out.back(), '\n');
}

TEST(CommandLine, OptionsTakeTheirValueEitherWayAndMayFollowTheTexts)
{
    const std::string expected = W(" кныга ") + "\n";
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{"rewrite", "--encoding", "cp1251", W("книга")},
          {"rewrite", "--encoding=cp1251", W("книга")},
          {"rewrite", W("книга"), "--encoding", "CP1251"},
          {"rewrite", "--encoding=windows-1251", "--no-dict", W("книга")}}) {
        const ToolRun run = RunTool(arguments);
        EXPECT_EQ(run.exit_code, 0) << run.err;
        EXPECT_EQ(run.out, expected);
    }
}

// -o is an option after check alone; elsewhere it is a text like any other.
TEST(CommandLine, OnlyDoubleDashWordsAreOptions)
{
    const ToolRun run = RunTool({"rewrite", "-5", "-", "-o", "--", "--trace", "-h"});
    EXPECT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(run.out, " -5 \n - \n -o \n --trace \n -h \n");
}

}  // namespace
