// ukrtts: the command line, and the dispatch to the commands.
#include <algorithm>
#include <cstdio>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "check_command.h"
#include "dictionary_encoding.h"
#include "dictionary_lint.h"
#include "display.h"
#include "effective_rules.h"
#include "help_texts.h"
#include "letter_names.h"
#include "messages.h"
#include "platform.h"
#include "process_rules.h"
#include "rewrite_command.h"
#include "rules_command.h"
#include "text_encoding.h"

namespace {
// The status for success. Every failure this file detects itself returns ExitUsage.
constexpr int ExitOk = 0;
constexpr int ExitUsage = 2;  // also for input and output errors

// Each command is its own bit, so a KnownOption can hold a set of commands ORed together.
// AnyCommand is all five bits, 1|2|4|8|16.
enum Command : unsigned { Rewrite = 1, Rules = 2, Check = 4, Spell = 8, Help = 16, AnyCommand = 31 };

// Invocation keeps a pointer into the constant Commands table, so the pointer stays valid for the
// whole run.
struct CommandInfo {
    std::string_view name;
    Command command;
};

// Suggestions for a mistyped command are checked in this order, so a tie goes to the earlier name.
constexpr CommandInfo Commands[] = {
    {"rewrite", Rewrite}, {"rules", Rules}, {"check", Check}, {"spell", Spell}, {"help", Help},
};

// None rejects "=value". Required takes "--opt=value" or the next argument. AfterEquals takes a
// value only after "=", so a bare --trace passes an empty value, and "--trace text" leaves "text"
// as an operand.
enum class ValueKind { None, Required, AfterEquals };

struct KnownOption {
    std::string_view name;
    ValueKind value;
    unsigned commands;
};

// Parse looks an option up by the part of the argument before any "=". The commands mask says
// after which commands the option is allowed. "-o" is recognised as an option only after check.
constexpr KnownOption KnownOptions[] = {
    {"--dict", ValueKind::Required, Rewrite | Rules},
    {"--no-dict", ValueKind::None, Rewrite | Rules},
    {"--encoding", ValueKind::Required, AnyCommand},
    {"--lang", ValueKind::Required, AnyCommand},
    {"--trace", ValueKind::AfterEquals, Rewrite},
    {"--stats", ValueKind::None, Rewrite},
    {"--file", ValueKind::Required, Rewrite},
    {"--spell", ValueKind::None, Rewrite | Rules | Check},
    {"--format", ValueKind::Required, Rules},
    {"--grep", ValueKind::Required, Rules},
    {"--fix", ValueKind::None, Check},
    {"--strict", ValueKind::None, Check},
    {"--output", ValueKind::Required, Check},
    {"-o", ValueKind::Required, Check},
};

// Everything Parse gathers from the command line. Run reads it only once Parse has returned no
// problem.
struct Invocation {
    const CommandInfo* command = nullptr;
    bool help = false;
    bool version = false;
    std::vector<std::string> dictionaries;
    bool no_dictionary = false;
    Encoding encoding = Encoding::Utf8;
    // Set only by --trace=short or --trace=full. When it is empty and trace_asked is set, Run
    // chooses Full on a terminal and Short otherwise.
    std::optional<TraceStyle> trace;
    bool trace_asked = false;  // --trace without a style: by where the output goes
    bool stats = false;
    std::vector<std::string> text_files;
    bool spell = false;
    RulesFormat format = RulesFormat::Table;
    std::optional<std::string> grep;
    bool fix = false;
    bool strict = false;
    std::optional<std::string> output;
    // The non-option arguments after the command word, in order: texts for rewrite and spell,
    // files for check, a command name for help.
    std::vector<std::string> operands;
};

// The message is already translated; UsageFailure prints it with a pointer to the help.
struct UsageProblem {
    std::string message;
};

// Exact match only; null for any other word, the empty one included.
const CommandInfo* FindCommand(std::string_view name)
{
    for (const CommandInfo& info : Commands)
        if (info.name == name) return &info;
    return nullptr;
}

// Edits (insertions, deletions, substitutions, swaps of neighbours) from one word to the other.
std::size_t EditDistance(std::string_view a, std::string_view b)
{
    // d[i][j] holds the distance between the first i bytes of a and the first j bytes of b.
    std::vector<std::vector<std::size_t>> d(a.size() + 1, std::vector<std::size_t>(b.size() + 1));
    // Turning a prefix into the empty word costs one deletion per byte.
    for (std::size_t i = 0; i <= a.size(); ++i) d[i][0] = i;
    for (std::size_t j = 0; j <= b.size(); ++j) d[0][j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i)
        for (std::size_t j = 1; j <= b.size(); ++j) {
            // Deletion, insertion, or substitution, where a substitution is free when the two
            // bytes are equal.
            d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1)});
            // Swapping two adjacent bytes counts as one edit, so "rlues" is 1 from "rules" rather
            // than 2.
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
                d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
        }
    return d[a.size()][b.size()];
}

// The closest of the words to a mistyped one, when it is close enough to be meant.
std::optional<std::string_view> Closest(std::string_view typed, const std::vector<std::string_view>& words)
{
    std::optional<std::string_view> best;
    // A word is suggested only if its distance is below max(2, size/4) + 1. Typos under 12 bytes
    // allow up to 2 edits; "--dictionarie" (13 bytes) allows 3.
    std::size_t best_distance = std::max<std::size_t>(2, typed.size() / 4) + 1;
    for (std::string_view word : words)
        if (const std::size_t distance = EditDistance(typed, word); distance < best_distance) {
            best = word;
            best_distance = distance;
        }
    // Nothing when no word is close enough, or when the list is empty.
    return best;
}

// Appends the hint to a message that is already translated.
std::string WithSuggestion(std::string message, std::string_view typed, const std::vector<std::string_view>& words)
{
    if (const std::optional<std::string_view> meant = Closest(typed, words))
        message += Say("; did you mean '{1}'?", {*meant});
    return message;
}

// Before a command, every option is offered as a suggestion; after one, only those that apply to
// it. --help and --version are added because Parse handles them outside KnownOptions. The result
// is always a problem.
std::optional<UsageProblem> UnknownOption(std::string_view name, const Invocation& invocation)
{
    std::vector<std::string_view> names;
    for (const KnownOption& option : KnownOptions)
        if (!invocation.command || (option.commands & invocation.command->command)) names.push_back(option.name);
    names.push_back("--help");
    names.push_back("--version");
    return UsageProblem{WithSuggestion(Say("unknown option '{1}'", {name}), name, names)};
}

// Sets one option; a problem when it does not fit.
std::optional<UsageProblem> ApplyOption(Invocation& invocation, std::string_view name, const std::string& value)
{
    // Parse has already checked that the option exists, that it applies to the command, and its
    // value kind; here only the values themselves are checked.
    if (name == "--dict") {
        // --dict may be repeated; the files are kept in the order given.
        invocation.dictionaries.push_back(value);
    } else if (name == "--no-dict") {
        invocation.no_dictionary = true;
    } else if (name == "--encoding") {
        const std::optional<Encoding> encoding = ParseEncodingName(value);
        // A name ParseEncodingName rejects is a usage problem, not a fallback to UTF-8.
        if (!encoding) return UsageProblem{Say("unknown encoding '{1}' (use utf-8 or cp1251)", {value})};
        invocation.encoding = *encoding;
    } else if (name == "--lang") {
        // Chosen already (ChooseLanguage); here it is only checked.
        if (value != "uk" && value != "en") return UsageProblem{Say("unknown language '{1}' (use uk or en)", {value})};
    } else if (name == "--trace") {
        // An empty value arrives only from a bare --trace, because Parse rejects "--trace=" as
        // needing a value.
        if (value.empty()) {
            invocation.trace_asked = true;
        } else if (value == "short" || value == "full") {
            invocation.trace = value == "short" ? TraceStyle::Short : TraceStyle::Full;
        } else {
            return UsageProblem{Say("unknown trace '{1}' (use --trace=short or --trace=full)", {value})};
        }
    } else if (name == "--stats") {
        invocation.stats = true;
    } else if (name == "--file") {
        invocation.text_files.push_back(value);
    } else if (name == "--spell") {
        invocation.spell = true;
    } else if (name == "--format") {
        // Only these two formats exist; anything else stops the run.
        if (value != "table" && value != "dic")
            return UsageProblem{Say("unknown format '{1}' (use table or dic)", {value})};
        invocation.format = value == "table" ? RulesFormat::Table : RulesFormat::Dic;
    } else if (name == "--grep") {
        // A second --grep is refused, unlike --encoding, where the later one simply overwrites.
        if (invocation.grep) return UsageProblem{std::string(Tr("give --grep once"))};
        invocation.grep = value;
    } else if (name == "--fix") {
        invocation.fix = true;
    } else if (name == "--strict") {
        invocation.strict = true;
    } else if (name == "--output" || name == "-o") {
        // -o and --output share one field, so giving one of each counts as giving it twice.
        if (invocation.output) return UsageProblem{std::string(Tr("give -o (--output) once"))};
        invocation.output = value;
    }
    return std::nullopt;
}

// --lang applies to the messages about the rest of the command line, wherever it stands.
void ChooseLanguage(const std::vector<std::string>& arguments)
{
    // The environment's language comes first; each valid --lang then overrides it, so the last one
    // wins. Running before Parse makes Parse's own messages come out in that language.
    UseLanguage(UserLanguage());
    // Stops at "--", so in "rewrite -- --lang en" the text after it does not change the language.
    for (std::size_t i = 0; i < arguments.size() && arguments[i] != "--"; ++i) {
        std::string_view value;
        if (arguments[i] == "--lang" && i + 1 < arguments.size())
            value = arguments[i + 1];
        else if (arguments[i].starts_with("--lang="))
            value = std::string_view(arguments[i]).substr(7);
        // Values other than uk and en are ignored here; ApplyOption reports them later, once the
        // language is settled.
        if (value == "uk" || value == "en") UseLanguage(value == "uk" ? Language::Ukrainian : Language::English);
    }
}

// Options may stand anywhere after the command; "--" ends them. All options are
// long ones (and -h, and -o after check), so a text such as "-5 градусів" needs
// no "--" before it.
std::optional<UsageProblem> Parse(const std::vector<std::string>& arguments, Invocation& invocation)
{
    // After "--", every argument is the command word or an operand.
    bool options_ended = false;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        // Recomputed for each argument because the command word can appear partway through the
        // list. A "-o" before "check" is taken as an unknown command.
        const bool after_check = invocation.command && invocation.command->command == Check;
        const bool option =
            !options_ended && (argument.starts_with("--") || argument == "-h" || (argument == "-o" && after_check));
        if (!option) {
            // Once the command is known, every non-option argument is an operand.
            if (invocation.command) {
                invocation.operands.push_back(argument);
                continue;
            }
            // The first non-option argument must be a command; an unknown word ends parsing with a
            // suggestion.
            invocation.command = FindCommand(argument);
            if (invocation.command) continue;
            std::vector<std::string_view> names;
            for (const CommandInfo& info : Commands) names.push_back(info.name);
            return UsageProblem{WithSuggestion(Say("unknown command '{1}'", {argument}), argument, names)};
        }
        // The "--" itself is consumed and never becomes an operand.
        if (argument == "--") {
            options_ended = true;
            continue;
        }
        // --help and --version are accepted before or after any command and skip the checks that
        // follow the loop.
        if (argument == "--help" || argument == "-h") {
            invocation.help = true;
            continue;
        }
        if (argument == "--version") {
            invocation.version = true;
            continue;
        }
        // The name ends at the first "=": "--dict=a=b" gives the name --dict and the value "a=b".
        const std::size_t equals = argument.find('=');
        const std::string_view name = std::string_view(argument).substr(0, equals);
        const KnownOption* known = nullptr;
        // Option names are unique, so at most one candidate matches.
        for (const KnownOption& candidate : KnownOptions)
            if (candidate.name == name) known = &candidate;
        if (!known) return UnknownOption(name, invocation);
        // The language may come first: it is the user's, not the command's.
        if (!invocation.command && name != "--lang") return UsageProblem{Say("give the command before {1}", {name})};
        // An option that exists but belongs to other commands gets its own message rather than a
        // suggestion.
        if (invocation.command && !(known->commands & invocation.command->command))
            return UsageProblem{Say("{1} does not apply to '{2}'", {name, invocation.command->name})};
        std::string value;
        // An "=value" form must be non-empty, and is refused outright for options that take no
        // value.
        if (equals != std::string::npos) {
            if (known->value == ValueKind::None) return UsageProblem{Say("{1} takes no value", {name})};
            value = argument.substr(equals + 1);
            if (value.empty()) return UsageProblem{Say("{1} needs a value", {name})};
        } else if (known->value == ValueKind::Required) {
            // The next argument is taken as the value even when it looks like an option: "--dict
            // --stats" names a file "--stats".
            if (i + 1 >= arguments.size()) return UsageProblem{Say("{1} needs a value", {name})};
            // Advancing i here keeps the value from being read again as an argument.
            value = arguments[++i];
        }
        if (auto problem = ApplyOption(invocation, name, value)) return problem;
    }
    // Help and version need no command, so "ukrtts --version" passes.
    if (invocation.help || invocation.version) return std::nullopt;
    if (!invocation.command) return UsageProblem{std::string(Tr("no command given"))};
    const std::string_view command = invocation.command->name;
    if (!invocation.dictionaries.empty() && invocation.no_dictionary)
        return UsageProblem{std::string(Tr("give --dict FILE or --no-dict, not both"))};
    if (command == "rules" && !invocation.operands.empty())
        return UsageProblem{Say("'rules' takes no operand, got '{1}'", {invocation.operands.front()})};
    if (command == "help" && invocation.operands.size() > 1)
        return UsageProblem{std::string(Tr("'help' takes one COMMAND at most"))};
    if (command == "check" && invocation.operands.empty())
        return UsageProblem{std::string(Tr("'check' needs a FILE"))};
    // Several files fixed at once are written as one output, which must then be named.
    if (command == "check" && invocation.fix && invocation.operands.size() > 1 && !invocation.output)
        return UsageProblem{std::string(Tr("--fix with several files writes them joined: name the file with -o OUT"))};
    // Parse accepts -o only after check, so this rule concerns check --fix only.
    if (invocation.output && !invocation.fix) return UsageProblem{std::string(Tr("-o (--output) goes with --fix"))};
    return std::nullopt;
}

int UsageFailure(const UsageProblem& problem, const Invocation& invocation)
{
    // Points to the help of the command that was given, or to the general help when there is none
    // or the command is help itself.
    const std::string where = invocation.command && invocation.command->command != Help
                                  ? "ukrtts help " + std::string(invocation.command->name)
                                  : std::string("ukrtts help");
    // Always UTF-8, whatever --encoding says.
    WriteBytes(stderr, "ukrtts: " + problem.message + "\n" + Say("See '{1}'.", {where}) + "\n", Encoding::Utf8);
    return ExitUsage;
}

int ShowHelp(const CommandInfo* command)
{
    // The help text is translated through Tr. A null command passes "", which HelpText answers
    // with the general help.
    WriteBytes(stdout, std::string(Tr(HelpText(command ? command->name : ""))), Encoding::Utf8);
    return ExitOk;
}

// What the module will make of the dictionary, on standard error: the rules
// shown or traced are the module's, but the author may not know they cannot work.
void WarnAboutTheDictionary(const RuleLoading& loading, const std::vector<std::string>& paths)
{
    // A dictionary cut short has had its warning, which sends to the check.
    if (loading.bytes.empty() || !loading.warnings.empty()) return;
    // Quoted paths separated by spaces; without --dict, the default DictionaryFileName is named.
    std::string files;
    for (const std::string& path : paths.empty() ? std::vector<std::string>{DictionaryFileName} : paths)
        files += (files.empty() ? "\"" : " \"") + path + "\"";
    std::string warning;
    // A dictionary that is not in Windows-1251 gets only this warning; it is not linted.
    if (!IsWindows1251Dictionary(loading.bytes)) {
        warning = Say("{1}: not in Windows-1251, so its rules do not match as written; ukrtts check --fix {1} "
                      "converts it",
                      {files});
    } else {
        const std::vector<Finding> findings = LintDictionary(loading.bytes, loading.rules, Encoding::Utf8);
        // Only findings of Error severity count towards the warning.
        const std::size_t errors = static_cast<std::size_t>(std::count_if(
            findings.begin(), findings.end(), [](const Finding& finding) { return finding.severity == Severity::Error; }));
        // SayCount fills {1} with the count and {2} with the files.
        if (errors > 0)
            warning = SayCount(errors, "{2}: {1} error leaves rules dead or read otherwise than written; ukrtts check {2} says which",
                               "{2}: {1} errors leave rules dead or read otherwise than written; ukrtts check {2} says which",
                               {files});
    }
    if (!warning.empty()) WriteBytes(stderr, "ukrtts: " + Say("warning: {1}", {warning}) + "\n", Encoding::Utf8);
}

int RunSpell(const TextSource& source)
{
    // ForEachText is given stdin and stderr; the callback never stops it, so a failure comes only
    // from ForEachText itself.
    const bool ok = ForEachText(source, stdin, stderr, [&](std::string_view text) {
        // The names are written in the encoding chosen by --encoding.
        WriteBytes(stdout, Spelled(text, source.encoding) + "\n", source.encoding);
        return true;
    });
    return ok ? ExitOk : ExitUsage;
}

int Run(const CommandLine& command_line)
{
    // The language must be settled before Parse so that its messages are translated.
    ChooseLanguage(command_line.arguments);
    Invocation invocation;
    if (auto problem = Parse(command_line.arguments, invocation)) return UsageFailure(*problem, invocation);
    // Version is checked before help, so when both are given the version is printed.
    if (invocation.version) {
        WriteBytes(stdout, "ukrtts " UKRTTS_VERSION "\n", Encoding::Utf8);
        return ExitOk;
    }
    if (invocation.help) return ShowHelp(invocation.command);
    // Parse fails on a missing command unless help or version was given, and both of those
    // returned above, so a command is set here.
    const Command command = invocation.command->command;
    if (command == Help) {
        // "help" alone prints the general help; "help COMMAND" prints that command's help.
        if (invocation.operands.empty()) return ShowHelp(nullptr);
        const CommandInfo* about = FindCommand(invocation.operands.front());
        if (!about) {
            std::vector<std::string_view> names;
            for (const CommandInfo& info : Commands) names.push_back(info.name);
            return UsageFailure(
                {WithSuggestion(Say("unknown command '{1}'", {invocation.operands.front()}), invocation.operands.front(), names)},
                invocation);
        }
        return ShowHelp(about);
    }
    // Set before every command that follows, whether or not it uses it.
    SpellQuotedTexts(invocation.spell);
    TextSource source;
    source.encoding = invocation.encoding;
    source.texts = invocation.operands;
    source.files = invocation.text_files;
    source.arguments_are_utf8 = command_line.utf8;
    // spell and check return before any dictionary is loaded.
    if (command == Spell) return RunSpell(source);
    if (command == Check) {
        CheckRequest request;
        request.paths = invocation.operands;
        request.path_is_utf8 = command_line.utf8;
        request.encoding = invocation.encoding;
        request.fix = invocation.fix;
        request.strict = invocation.strict;
        request.output = invocation.output;
        return RunCheck(request, stdout, stderr);
    }
    std::optional<std::string> grep;
    if (invocation.grep) {
        grep.emplace();
        // The --grep text is converted to Windows-1251. It is read as UTF-8 when --encoding is
        // utf-8 or when the command line arrived in UTF-8.
        const InputConversion conversion = Cp1251FromInput(
            *invocation.grep, invocation.encoding == Encoding::Utf8 || command_line.utf8, *grep);
        if (!conversion.ok) {
            WriteBytes(stderr, "ukrtts: " + Say("--grep text, {1}", {conversion.problem}) + "\n", Encoding::Utf8);
            return ExitUsage;
        }
    }

    // The default choice applies unless --no-dict or --dict was given; Parse has refused both
    // together.
    DictionaryChoice dictionaries;
    if (invocation.no_dictionary) dictionaries.kind = DictionaryChoice::Kind::None;
    if (!invocation.dictionaries.empty()) dictionaries = {DictionaryChoice::Kind::Files, invocation.dictionaries};
    const RuleLoading loading = LoadEffectiveRules(dictionaries, command_line.utf8, invocation.encoding);
    // Loading warnings are printed even when the load then fails.
    for (const std::string& warning : loading.warnings)
        WriteBytes(stderr, "ukrtts: " + Say("warning: {1}", {warning}) + "\n", Encoding::Utf8);
    if (!loading.ok) {
        WriteBytes(stderr, "ukrtts: " + loading.error + "\n", Encoding::Utf8);
        return ExitUsage;
    }
    // Reached only after a successful load.
    WarnAboutTheDictionary(loading, invocation.dictionaries);
    if (command == Rules) return RunRules(loading.rules, invocation.format, grep, invocation.encoding, stdout, stderr);
    RewriteRequest request;
    request.source = source;
    request.trace = invocation.trace;
    // A bare --trace gives Full on a terminal and Short when the output is redirected.
    if (invocation.trace_asked && !request.trace)
        request.trace = OutputIsTerminal(stdout) ? TraceStyle::Full : TraceStyle::Short;
    request.stats = invocation.stats;
    return RunRewrite(loading.rules, request, stdin, stdout, stderr);
}
}  // namespace

int main(int argc, char** argv)
{
    // The streams are switched to binary before anything is written.
    UseBinaryStandardStreams();
    int status;
    // Only bad_alloc is caught here.
    try {
        status = Run(ReadCommandLine(argc, argv));
    } catch (const std::bad_alloc&) {
        // A huge file or text: say so rather than end with an uncaught exception.
        WriteBytes(stderr, "ukrtts: " + std::string(Tr("out of memory")) + "\n", Encoding::Utf8);
        return ExitUsage;
    }
    // Flushing surfaces write errors that were held back in the buffer, turning a success into
    // ExitUsage.
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        WriteBytes(stderr, "ukrtts: " + std::string(Tr("cannot write the output")) + "\n", Encoding::Utf8);
        status = ExitUsage;
    }
    return status;
}
