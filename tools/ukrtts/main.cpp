// ukrtts: the command line, and the dispatch to the three commands.
#include <cstdio>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "check_command.h"
#include "effective_rules.h"
#include "platform.h"
#include "rewrite_command.h"
#include "rules_command.h"
#include "text_encoding.h"

namespace {
constexpr int ExitOk = 0;
constexpr int ExitUsage = 2;  // also for input and output errors

constexpr std::string_view Usage =
    "Usage:\n"
    "  ukrtts rewrite [--dict FILE | --no-dict] [--encoding utf-8|cp1251] [--trace] [TEXT...]\n"
    "  ukrtts rules [--dict FILE | --no-dict] [--encoding utf-8|cp1251] [--format table|dic]\n"
    "               [--grep TEXT]\n"
    "  ukrtts check [--encoding utf-8|cp1251] [--fix [-o OUT]] FILE\n"
    "  ukrtts --help | --version\n";

constexpr std::string_view Help =
    "ukrtts shows what the speech engine receives from the Ukrainian language module,\n"
    "and checks replacement dictionaries (qorZQUkr.dic) for rules that cannot work.\n"
    "\n"
    "Commands:\n"
    "  rewrite   Rewrite each TEXT, or else each line of standard input, through the\n"
    "            rules and print what the engine would receive, one line each,\n"
    "            including the space the module adds on each side.\n"
    "  rules     List the rules in the order they apply: the 16 built-in ones, then\n"
    "            the dictionary's.\n"
    "  check     Find what the module would read differently from what the author of\n"
    "            FILE meant. Exit status 0 without findings, 1 with findings.\n"
    "            With --fix, also write a corrected copy of FILE (FILE.fixed, or OUT)\n"
    "            and list each change as FILE:LINE: fixed: ...; then the findings\n"
    "            left in the copy, which need the author. Exit status 0 when the\n"
    "            copy has none left, 1 when it has, 2 when nothing was written.\n"
    "\n"
    "Options:\n"
    "  --dict FILE       Read the dictionary FILE (default: qorZQUkr.dic in the\n"
    "                    current directory, when there is one, as the module does).\n"
    "  --no-dict         The built-in rules alone.\n"
    "  --encoding ENC    utf-8 (default): texts and output in UTF-8, converted to and\n"
    "                    from Windows-1251; a character Windows-1251 cannot hold is\n"
    "                    an error. cp1251: raw Windows-1251 bytes in and out; only\n"
    "                    the line feed ending each line is taken off or added.\n"
    "  --trace           After each result, every rule that changed the text, with\n"
    "                    the text after it. The result line stays as without --trace.\n"
    "  --format FORMAT   table (default): number, origin, pattern and replacement,\n"
    "                    with spaces and tabs shown (\xE2\x90\xA0 \xE2\x90\x89, or <SP> <TAB>).\n"
    "                    dic: one \"pattern=replacement\" line per rule.\n"    "  --grep TEXT       Only the rules whose pattern or replacement contains TEXT,\n"
    "                    letter case aside, or TEXT as the built-in rules rewrite it:\n"
    "                    \"Київ\" also finds rules written for \"Кыййив\".\n"
    "  --fix             Correct what is certain: a file in UTF-8 (with or without a\n"
    "                    byte-order mark) or UTF-16 is converted to Windows-1251 (a\n"
    "                    character it has no form for is an error, and nothing is\n"
    "                    written); a carriage return without a line feed becomes a\n"
    "                    line break of the file's kind (CR LF or LF); a pattern\n"
    "                    that never matches because of the built-in rules is\n"
    "                    written as they leave it (Київ becomes Кыййив),\n"
    "                    unless the letters beside it could change that form (a\n"
    "                    pattern starting with і я ю ь о or ending with ц ь ч ш щ);\n"
    "                    a repeated rule that changes no text is dropped. Blanks at\n"
    "                    the ends, whole words joined, long lines and the like are\n"
    "                    left as findings. FILE itself is never changed, unless -o\n"
    "                    names it.\n"
    "  -o, --output OUT  With --fix: write the corrected copy to OUT.\n"
    "  --help, --version\n"
    "\n"
    "A text ends at its first NUL byte, as a text handed to the module does. A TEXT\n"
    "that begins with \"--\" goes after an argument \"--\".\n"
    "Exit status 2: a usage error, a file that cannot be read, or a text that cannot\n"
    "be converted.\n";

struct Invocation {
    std::string command;
    bool help = false;
    bool version = false;
    std::optional<DictionaryChoice> dictionary;
    Encoding encoding = Encoding::Utf8;
    bool trace = false;
    RulesFormat format = RulesFormat::Table;
    std::optional<std::string> grep;
    bool fix = false;
    std::optional<std::string> output;
    std::vector<std::string> operands;
};

struct KnownOption {
    std::string_view name;
    bool takes_value;
    bool for_rewrite, for_rules, for_check;
};

constexpr KnownOption KnownOptions[] = {
    {"--dict", true, true, true, false},
    {"--no-dict", false, true, true, false},
    {"--encoding", true, true, true, true},
    {"--trace", false, true, false, false},
    {"--format", true, false, true, false},
    {"--grep", true, false, true, false},
    {"--fix", false, false, false, true},
    {"--output", true, false, false, true},
    {"-o", true, false, false, true},
};

bool IsCommand(std::string_view word) { return word == "rewrite" || word == "rules" || word == "check"; }

bool Accepts(const KnownOption& known, std::string_view command)
{
    return command == "rewrite" ? known.for_rewrite : command == "rules" ? known.for_rules : known.for_check;
}

// Sets one option; an error message when it does not fit.
std::optional<std::string> ApplyOption(Invocation& invocation, std::string_view name, const std::string& value)
{
    if (name == "--dict" || name == "--no-dict") {
        if (invocation.dictionary) return std::string("give one of --dict FILE and --no-dict, once");
        invocation.dictionary = name == "--dict"
                                    ? DictionaryChoice{DictionaryChoice::Kind::File, value}
                                    : DictionaryChoice{DictionaryChoice::Kind::None, {}};
    } else if (name == "--encoding") {
        const std::optional<Encoding> encoding = ParseEncodingName(value);
        if (!encoding) return "unknown encoding '" + value + "' (use utf-8 or cp1251)";
        invocation.encoding = *encoding;
    } else if (name == "--trace") {
        invocation.trace = true;
    } else if (name == "--format") {
        if (value != "table" && value != "dic") return "unknown format '" + value + "' (use table or dic)";
        invocation.format = value == "table" ? RulesFormat::Table : RulesFormat::Dic;
    } else if (name == "--grep") {
        if (invocation.grep) return std::string("give --grep once");
        invocation.grep = value;
    } else if (name == "--fix") {
        invocation.fix = true;
    } else if (name == "--output" || name == "-o") {
        if (invocation.output) return std::string("give -o (--output) once");
        invocation.output = value;
    }
    return std::nullopt;
}

// Options may stand anywhere after the command; "--" ends them. All options are
// long ones (and -h, and -o after check), so a text such as "-5 градусів" needs
// no "--" before it.
std::optional<std::string> Parse(const std::vector<std::string>& arguments, Invocation& invocation)
{
    bool options_ended = false;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        const bool option = !options_ended && (argument.starts_with("--") || argument == "-h" ||
                                               (argument == "-o" && invocation.command == "check"));
        if (!option) {
            if (invocation.command.empty()) {
                if (!IsCommand(argument)) return "unknown command '" + argument + "'";
                invocation.command = argument;
            } else {
                invocation.operands.push_back(argument);
            }
            continue;
        }
        if (argument == "--") {
            options_ended = true;
            continue;
        }
        if (argument == "--help" || argument == "-h") {
            invocation.help = true;
            continue;
        }
        if (argument == "--version") {
            invocation.version = true;
            continue;
        }
        const std::size_t equals = argument.find('=');
        const std::string_view name = std::string_view(argument).substr(0, equals);
        const KnownOption* known = nullptr;
        for (const KnownOption& candidate : KnownOptions)
            if (candidate.name == name) known = &candidate;
        if (!known) return "unknown option '" + std::string(name) + "'";
        if (invocation.command.empty()) return "give the command before " + std::string(name);
        if (!Accepts(*known, invocation.command))
            return std::string(name) + " does not apply to '" + invocation.command + "'";
        std::string value;
        if (known->takes_value) {
            if (equals != std::string::npos)
                value = argument.substr(equals + 1);
            else if (i + 1 < arguments.size())
                value = arguments[++i];
            else
                return std::string(name) + " needs a value";
        } else if (equals != std::string::npos) {
            return std::string(name) + " takes no value";
        }
        if (auto problem = ApplyOption(invocation, name, value)) return problem;
    }
    if (invocation.help || invocation.version) return std::nullopt;
    if (invocation.command.empty()) return std::string("no command given");
    if (invocation.command == "rules" && !invocation.operands.empty())
        return "'rules' takes no operand, got '" + invocation.operands.front() + "'";
    if (invocation.command == "check" && invocation.operands.size() != 1)
        return std::string("'check' takes exactly one FILE");
    if (invocation.output && !invocation.fix) return std::string("-o (--output) goes with --fix");
    return std::nullopt;
}

int UsageFailure(const std::string& problem)
{
    WriteBytes(stderr, "ukrtts: " + problem + "\n" + std::string(Usage) + "Try 'ukrtts --help' for more.\n",
               Encoding::Utf8);
    return ExitUsage;
}

int Run(const CommandLine& command_line)
{
    Invocation invocation;
    if (auto problem = Parse(command_line.arguments, invocation)) return UsageFailure(*problem);
    if (invocation.help) {
        WriteBytes(stdout, std::string(Usage) + "\n" + std::string(Help), Encoding::Utf8);
        return ExitOk;
    }
    if (invocation.version) {
        WriteBytes(stdout, "ukrtts " UKRTTS_VERSION "\n", Encoding::Utf8);
        return ExitOk;
    }
    if (invocation.command == "check") {
        CheckRequest request;
        request.path = invocation.operands.front();
        request.path_is_utf8 = command_line.utf8;
        request.encoding = invocation.encoding;
        request.fix = invocation.fix;
        request.output = invocation.output;
        return RunCheck(request, stdout, stderr);
    }
    std::optional<std::string> grep;
    if (invocation.grep) {
        grep.emplace();
        const InputConversion conversion = Cp1251FromInput(
            *invocation.grep, invocation.encoding == Encoding::Utf8 || command_line.utf8, *grep);
        if (!conversion.ok) {
            WriteBytes(stderr, "ukrtts: --grep text, " + conversion.problem + "\n", Encoding::Utf8);
            return ExitUsage;
        }
    }

    const RuleLoading loading =
        LoadEffectiveRules(invocation.dictionary.value_or(DictionaryChoice{}), command_line.utf8, invocation.encoding);
    for (const std::string& warning : loading.warnings) WriteBytes(stderr, "ukrtts: warning: " + warning + "\n", Encoding::Utf8);
    if (!loading.ok) {
        WriteBytes(stderr, "ukrtts: " + loading.error + "\n", Encoding::Utf8);
        return ExitUsage;
    }
    if (invocation.command == "rules") {
        return RunRules(loading.rules, invocation.format, grep, invocation.encoding, stdout, stderr);
    }
    RewriteRequest request;
    request.encoding = invocation.encoding;
    request.trace = invocation.trace;
    request.texts = invocation.operands;
    request.arguments_are_utf8 = command_line.utf8;
    return RunRewrite(loading.rules, request, stdin, stdout, stderr);
}
}  // namespace

int main(int argc, char** argv)
{
    UseBinaryStandardStreams();
    int status;
    try {
        status = Run(ReadCommandLine(argc, argv));
    } catch (const std::bad_alloc&) {
        // A huge file or text: say so rather than end with an uncaught exception.
        WriteBytes(stderr, "ukrtts: out of memory\n", Encoding::Utf8);
        return ExitUsage;
    }
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        WriteBytes(stderr, "ukrtts: cannot write the output\n", Encoding::Utf8);
        status = ExitUsage;
    }
    return status;
}
