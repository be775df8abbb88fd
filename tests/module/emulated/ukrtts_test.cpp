// ukrtts.exe from the package in the emulated process: Cyrillic arguments and
// a dictionary whose file name is Cyrillic, through its Unicode command line
// and wide file names; its output, redirected to a file or shown on a
// console, compared with the Linux tool's byte for byte.
#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include "cp1251.h"
#include "module_host.h"

namespace emu {
namespace {

// The result of one run of either tool, the Linux one or the emulated Windows one.
struct ToolRun {
    // Stays -1 when the Linux tool does not exit normally or the Windows run stops.
    int exit_code = -1;
    std::string output;  // standard output
};

// Single quotes keep an argument with spaces or Cyrillic letters as one shell word.
std::string Quote(const std::string& arg) { return "'" + arg + "'"; }

// Runs the native tool through the shell in the given directory. Input comes from a file and
// output goes to a file, standard error is discarded, and both files are removed afterwards.
ToolRun RunLinux(const std::string& directory, const std::vector<std::string>& args, const std::string& input)
{
    std::string command = "cd " + Quote(directory) + " && " + Quote(UKR_NATIVE_UKRTTS);
    for (const std::string& arg : args) command += " " + Quote(arg);
    {
        std::ofstream(directory + "/.linux-input", std::ios::binary) << input;
    }
    command += " < " + Quote(directory + "/.linux-input") + " > " + Quote(directory + "/.linux-output") + " 2>/dev/null";
    ToolRun run;
    const int status = std::system(command.c_str());
    // An exit code is taken only from a normal exit; a tool killed by a signal reports -1.
    run.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    std::ifstream in(directory + "/.linux-output", std::ios::binary);
    run.output.assign(std::istreambuf_iterator<char>(in), {});
    std::remove((directory + "/.linux-output").c_str());
    std::remove((directory + "/.linux-input").c_str());
    return run;
}

ToolRun RunWindows(const std::string& directory, const std::vector<std::string>& args, const std::string& input,
                   bool console, std::string* error = nullptr)
{
    // The current directory is the same real one the Linux tool used, so relative dictionary names
    // open the same files.
    WindowsProcess w(directory);
    w.standard_input = input;
    w.application_directory = PackageDirectory() + "/windows";
    w.standard_output_is_console = console;
    std::string line = "\"c:\\app\\ukrtts.exe\"";
    for (const std::string& arg : args) line += " \"" + arg + "\"";
    // Each argument is wrapped in double quotes and the whole line is passed as UTF-16, as the
    // tool's Unicode command line expects.
    w.command_line = Utf16(line);
    ToolRun run;
    try {
        run.exit_code = RunProgram(w, LoadProgram(w, PackageDirectory() + "/windows/ukrtts.exe"));
    } catch (const RunStopped& stopped) {
        ADD_FAILURE() << stopped.what() << "\n" << w.standard_error;
    }
    // A console collects UTF-16 characters, compared here as UTF-8; redirected output is compared
    // as the raw bytes written.
    run.output = console ? Utf8(w.console_output) : w.standard_output;
    if (error) *error = w.standard_error;
    // Every case only reads files: any attempt to create or change one fails the test.
    EXPECT_EQ(w.writes, std::vector<std::string>{});
    return run;
}

struct ToolCase {
    const char* name;
    std::vector<std::string> args;
    std::string input;  // standard input, redirected from a file
};

// Lets gtest print a case by its name alone.
void PrintTo(const ToolCase& c, std::ostream* out) { *out << c.name; }

const std::string CyrillicDictionary = "словник.dic";

// Every dictionary case uses the Cyrillic file name; "немає.dic" is never written, so that case
// reads a file that does not exist.
const ToolCase ToolCases[] = {
    {"RewriteCyrillicArgument", {"rewrite", "--no-dict", "Цього тижня Олесь читає цікаву книжку про ґанок"}, ""},
    {"RewriteWithTrace", {"rewrite", "--no-dict", "--trace", "Київ"}, ""},
    {"RewriteWithCyrillicDictionaryName", {"rewrite", "--dict", CyrillicDictionary, "Київ, Олесь"}, ""},
    {"RewriteCp1251", {"rewrite", "--no-dict", "--encoding", "cp1251", "abc"}, ""},
    {"RulesOfTheDictionary", {"rules", "--dict", CyrillicDictionary}, ""},
    {"CheckTheDictionary", {"check", CyrillicDictionary}, ""},
    {"UnreadableDictionary", {"rewrite", "--dict", "немає.dic", "Київ"}, ""},
    {"Usage", {"rewrite", "--no-such-option"}, ""},
    {"LinesOfStandardInput", {"rewrite", "--no-dict"}, "Київ\nОлесь читає\r\n\nґанок"},
    {"Cp1251StandardInput", {"rewrite", "--no-dict", "--encoding", "cp1251"}, "\xCA\xE8\xBF\xE2\n\xB4\r\n"},
};

class Ukrtts : public testing::TestWithParam<std::tuple<bool, ToolCase>> {};

TEST_P(Ukrtts, WindowsToolWritesWhatTheLinuxToolWrites)
{
    const auto& [console, c] = GetParam();
    TempDir dir;
    // The dictionary has CRLF line ends, and one key has a space before its '='.
    dir.Write(CyrillicDictionary, W("Кыййив=Київ-місто\r\nОлесь=Олэсь\r\nЛьвив =Lviv\r\n"));
    const ToolRun linux_run = RunLinux(dir.path, c.args, c.input);
    // Any exit code from 0 to 2 counts as a real run of the Linux tool.
    ASSERT_TRUE(linux_run.exit_code >= 0 && linux_run.exit_code <= 2) << "the Linux tool did not run";
    std::string error;
    const ToolRun windows_run = RunWindows(dir.path, c.args, c.input, console, &error);
    EXPECT_EQ(windows_run.exit_code, linux_run.exit_code) << error;
    // A console shows characters: raw Windows-1251 output reaches it as Unicode.
    const bool raw = std::find(c.args.begin(), c.args.end(), "cp1251") != c.args.end();
    EXPECT_EQ(windows_run.output, console && raw ? Utf8FromCp1251(linux_run.output) : linux_run.output);
}

// Every case runs twice, once redirected and once on a console.
INSTANTIATE_TEST_SUITE_P(Runs, Ukrtts, testing::Combine(testing::Bool(), testing::ValuesIn(ToolCases)),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param) ? "Console_" : "Redirected_") +
                                    std::get<1>(info.param).name;
                         });

}  // namespace
}  // namespace emu
