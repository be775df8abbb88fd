// The command line: what each kind of mistake gives (exit status 2, one line
// on standard error and where to read more, nothing on standard output), the
// help of each command, and the options that must work in every spelling
// users reach for.
#include <gtest/gtest.h>

#include "fixtures.h"
#include "tool_process.h"

namespace {

// One wrong command line and the two lines it must put on standard error; name becomes the test's
// suffix and is what PrintTo shows.
struct UsageCase {
    const char* name;
    // An empty list, as in NoCommand, runs the tool with no words at all.
    std::vector<std::string> arguments;
    const char* message;  // the first line on standard error, after "ukrtts: "
    const char* help;     // where the second line sends the reader
};

// Each case holds a single mistake; the help line names the command once one is recognised, as in
// UnknownOption, and the general help otherwise, as in OptionBeforeCommand, where --trace comes
// before any command, or HelpOfAnUnknownCommand.
const UsageCase UsageCases[] = {
    {"NoCommand", {}, "no command given", "ukrtts help"},
    {"UnknownCommand", {"fly", "x"}, "unknown command 'fly'", "ukrtts help"},
    {"MistypedCommand", {"chek", "a.dic"}, "unknown command 'chek'; did you mean 'check'?", "ukrtts help"},
    {"UnknownOption", {"rewrite", "--loud", "x"}, "unknown option '--loud'", "ukrtts help rewrite"},
    {"MistypedOption", {"rewrite", "--tracee", "x"}, "unknown option '--tracee'; did you mean '--trace'?",
     "ukrtts help rewrite"},
    {"MistypedOptionOfTheCommand", {"check", "--strikt", "a.dic"}, "unknown option '--strikt'; did you mean '--strict'?",
     "ukrtts help check"},
    {"OptionBeforeCommand", {"--trace", "rewrite", "x"}, "give the command before --trace", "ukrtts help"},
    {"OptionOfAnotherCommand", {"check", "--trace", "a.dic"}, "--trace does not apply to 'check'", "ukrtts help check"},
    {"FormatIsForRulesOnly", {"rewrite", "--format", "dic", "x"}, "--format does not apply to 'rewrite'",
     "ukrtts help rewrite"},
    {"ValueMissing", {"rewrite", "--dict"}, "--dict needs a value", "ukrtts help rewrite"},
    {"ValueOnAFlag", {"rewrite", "--stats=yes", "x"}, "--stats takes no value", "ukrtts help rewrite"},
    {"UnknownTraceStyle", {"rewrite", "--trace=long", "x"}, "unknown trace 'long' (use --trace=short or --trace=full)",
     "ukrtts help rewrite"},
    {"DictAndNoDict", {"rewrite", "--dict", "a.dic", "--no-dict", "x"}, "give --dict FILE or --no-dict, not both",
     "ukrtts help rewrite"},
    {"UnknownEncoding", {"rewrite", "--encoding", "koi8-u", "x"}, "unknown encoding 'koi8-u' (use utf-8 or cp1251)",
     "ukrtts help rewrite"},
    {"UnknownLanguage", {"rules", "--lang", "de"}, "unknown language 'de' (use uk or en)", "ukrtts help rules"},
    {"LanguageAloneIsNoCommand", {"--lang", "en"}, "no command given", "ukrtts help"},
    {"UnknownFormat", {"rules", "--format", "csv"}, "unknown format 'csv' (use table or dic)", "ukrtts help rules"},
    {"RulesTakesNoOperand", {"rules", "extra"}, "'rules' takes no operand, got 'extra'", "ukrtts help rules"},
    {"CheckWithoutFile", {"check"}, "'check' needs a FILE", "ukrtts help check"},
    {"FixOfSeveralFilesNeedsAnOutput", {"check", "--fix", "a.dic", "b.dic"},
     "--fix with several files writes them joined: name the file with -o OUT", "ukrtts help check"},
    {"OutputWithoutFix", {"check", "-o", "out.dic", "a.dic"}, "-o (--output) goes with --fix", "ukrtts help check"},
    {"TwoOutputs", {"check", "--fix", "-o", "a", "--output", "b", "a.dic"}, "give -o (--output) once",
     "ukrtts help check"},
    {"OutputNeedsAName", {"check", "--fix", "a.dic", "-o"}, "-o needs a value", "ukrtts help check"},
    {"FixIsForCheckOnly", {"rules", "--fix"}, "--fix does not apply to 'rules'", "ukrtts help rules"},
    {"GrepIsForRulesOnly", {"rewrite", "--grep", "x", "y"}, "--grep does not apply to 'rewrite'", "ukrtts help rewrite"},
    {"GrepNeedsText", {"rules", "--grep"}, "--grep needs a value", "ukrtts help rules"},
    {"HelpOfAnUnknownCommand", {"help", "fly"}, "unknown command 'fly'", "ukrtts help"},
};

// Lets gtest show a failing case by its name instead of the bytes of the struct.
void PrintTo(const UsageCase& c, std::ostream* os) { *os << c.name; }

class UsageError : public testing::TestWithParam<UsageCase> {};

TEST_P(UsageError, ExitsWithTwoAndSaysWhyOnStandardError)
{
    const ToolRun run = RunTool(GetParam().arguments);
    EXPECT_EQ(run.exit_code, 2);
    EXPECT_EQ(run.out, "");
    // Standard error is compared whole: exactly two lines, each with its newline, the help command
    // in single quotes and a closing full stop.
    EXPECT_EQ(run.err, std::string("ukrtts: ") + GetParam().message + "\nSee '" + GetParam().help + "'.\n");
}

// Each instance is named after its case, for example CommandLine/UsageError.ValueMissing, so the
// names must stay unique and hold only letters, digits and underscores, as gtest requires.
INSTANTIATE_TEST_SUITE_P(CommandLine, UsageError, testing::ValuesIn(UsageCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Each command's help alone, however it is asked for; the general help names
// every command and every option.
TEST(CommandLine, HelpAndVersionGoToStandardOutput)
{
    const ToolRun general = RunTool({"help"});
    EXPECT_EQ(general.exit_code, 0);
    // rfind from position 0 only matches at the very start, so a result of 0 means the output
    // begins with this usage line.
    EXPECT_EQ(general.out.rfind("Usage:\n  ukrtts rewrite", 0), 0u) << general.out;
    // Only presence anywhere is checked, so a short word such as -o may be found inside longer
    // text; a new command or option belongs in this list.
    for (const char* word : {"rewrite", "rules", "check", "spell", "--dict", "--no-dict", "--trace", "--stats",
                             "--file", "--spell", "--format", "--grep", "--fix", "--strict", "-o", "--encoding", "--lang"})
        EXPECT_NE(general.out.find(word), std::string::npos) << word;
    // The three spellings of the general help must print byte for byte the same text.
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{"--help"}, {"-h"}, {"help"}})
        EXPECT_EQ(RunTool(arguments).out, general.out);
    // Each command's help is reached three ways; "-h x" shows that an operand after -h still gives
    // the help rather than being processed.
    for (const char* command : {"rewrite", "rules", "check", "spell", "help"}) {
        const ToolRun help = RunTool({"help", command});
        EXPECT_EQ(help.exit_code, 0);
        EXPECT_EQ(help.out.rfind(std::string("Usage: ukrtts ") + command, 0), 0u) << help.out;
        EXPECT_EQ(help.err, "");
        EXPECT_EQ(RunTool({command, "--help"}).out, help.out);
        EXPECT_EQ(RunTool({command, "-h", "x"}).out, help.out);
    }
    // Only the prefix and the closing newline are fixed, so whatever follows "ukrtts " may change
    // without touching this test.
    const ToolRun version = RunTool({"--version"});
    EXPECT_EQ(version.exit_code, 0);
    EXPECT_EQ(version.out.rfind("ukrtts ", 0), 0u);
    EXPECT_EQ(version.out.back(), '\n');
}

TEST(CommandLine, OptionsTakeTheirValueEitherWayAndMayFollowTheTexts)
{
    // W gives the bytes in Windows-1251, matching --encoding cp1251 for input and output; the
    // built-in rules turn и into ы and the result is wrapped in spaces.
    const std::string expected = W(" кныга ") + "\n";
    // A separate value, a value after "=", the option after the text, the value in capitals, and
    // the windows-1251 name together with --no-dict must all give the same line.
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
    // "--" ends the options and is not printed itself, so the --trace and -h after it are
    // rewritten as texts, while -5, - and -o never were options here.
    const ToolRun run = RunTool({"rewrite", "-5", "-", "-o", "--", "--trace", "-h"});
    EXPECT_EQ(run.exit_code, 0) << run.err;
    // Each text comes out on its own line, wrapped in spaces, in the order given.
    EXPECT_EQ(run.out, " -5 \n - \n -o \n --trace \n -h \n");
}

}  // namespace
