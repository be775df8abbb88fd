/*
 * Holds the usage text of each command and the general help, all wrapped in Translatable, and
 * HelpText picks one of them by command name. The lookup is a plain scan over a constant table. A
 * name the table lacks, the empty one included, gets the general help rather than an error. Every
 * text is a constexpr string_view, so it points at data with static storage duration, and the view
 * HelpText returns stays valid for the whole run of the program.
 */
#include "help_texts.h"

#include "messages.h"

namespace {
// One command's name paired with its usage text. Both members are views of constant data, so the
// table of them can be constexpr and needs no construction at startup.
struct CommandHelpText {
    // Compared exactly, letter case included, with the name passed to HelpText. It is the command
    // word as typed after ukrtts, such as "check".
    std::string_view command;
    // The whole usage text for that command. Like every text in this file, it ends with a line
    // feed, so it can be printed as it stands without adding one.
    std::string_view text;
};

// One entry per command, each name once, since the lookup stops at its first match. The order of
// entries affects nothing else. Each text begins with the command's usage line and ends with a
// pointer to 'ukrtts help' for the options that every command shares. A new command needs its
// entry here and a line in GeneralHelp's usage and command lists, or 'ukrtts help NAME' falls back
// to the general text.
constexpr CommandHelpText CommandHelpTexts[] = {
    {"rewrite", Translatable(
     "Usage: ukrtts rewrite [--dict FILE]... [--no-dict] [--trace[=short|full]] [--stats]\n"
     "                      [--spell] [--file TEXTFILE]... [TEXT...]\n"
     "\n"
     "Rewrites each TEXT, each line of each TEXTFILE, or else each line of standard\n"
     "input, through the rules, and prints what the engine would receive, one line\n"
     "each, with the space the module adds on each side.\n"
     "\n"
     "Options:\n"
     "  --dict FILE        Read the dictionary FILE (default: qorZQUkr.dic in the\n"
     "                     current folder, when there is one, as the module does).\n"
     "                     Given more than once, the rules of the files apply in\n"
     "                     that order, as if the files were joined.\n"
     "  --no-dict          The built-in rules alone.\n"
     "  --trace            After each result, each rule that changed the text: in\n"
     "                     full at a terminal (the whole text after each rule), short\n"
     "                     elsewhere (the rule and the words it changed).\n"
     "  --trace=short, --trace=full\n"
     "                     The one or the other wherever the output goes.\n"
     "  --stats            After the results, how often each dictionary rule\n"
     "                     changed the texts, and which rules never did.\n"
     "  --spell            In the trace, each quoted text followed by the names of\n"
     "                     its letters.\n"
     "  --file TEXTFILE    Rewrite each line of TEXTFILE, in the --encoding.\n"
     "  --encoding ENC, --lang LANG: see 'ukrtts help'.\n")},
    {"rules", Translatable(
     "Usage: ukrtts rules [--dict FILE]... [--no-dict] [--format table|dic] [--grep TEXT]\n"
     "                    [--spell]\n"
     "\n"
     "Lists the rules in the order they apply: the 16 built-in ones, then the\n"
     "dictionary's.\n"
     "\n"
     "Options:\n"
     "  --dict FILE        Read the dictionary FILE (default: qorZQUkr.dic in the\n"
     "                     current folder, when there is one). Given more than once,\n"
     "                     the rules of the files follow each other in that order.\n"
     "  --no-dict          The built-in rules alone.\n"
     "  --format FORMAT    table (default): number, origin, pattern and replacement,\n"
     "                     with spaces and tabs shown (␠ ␉, or <SP> <TAB>).\n"
     "                     dic: one \"pattern=replacement\" line per rule.\n"
     "  --grep TEXT        Only the rules whose pattern or replacement contains TEXT,\n"
     "                     letter case aside, or TEXT as the built-in rules rewrite\n"
     "                     it: a word in Ukrainian spelling also finds the rules\n"
     "                     written for its rewritten form.\n"
     "  --spell            After each pattern and replacement, the names of its letters.\n"
     "  --encoding ENC, --lang LANG: see 'ukrtts help'.\n")},
    {"check", Translatable(
     "Usage: ukrtts check [--fix [-o OUT]] [--strict] [--spell] FILE...\n"
     "\n"
     "Finds what the module would read differently from what the author of each\n"
     "FILE meant. Several files are checked as the one file they make joined, each\n"
     "finding on its own file and line. Exit status 0 without errors (warnings\n"
     "alone count only with --strict), 1 with them.\n"
     "\n"
     "Options:\n"
     "  --fix              Also write a corrected copy (FILE.fixed, or OUT) and list\n"
     "                     each change as FILE:LINE: fixed: ...; then the findings\n"
     "                     left in the copy, which need the author. Corrected is\n"
     "                     what is certain: a file in UTF-8 or UTF-16 is converted\n"
     "                     to Windows-1251; a carriage return without a line feed\n"
     "                     becomes a line break; a pattern that never matches\n"
     "                     because of the built-in rules is written as they leave\n"
     "                     it, unless the letters beside it could change that\n"
     "                     form, and so is a replacement in Ukrainian spelling;\n"
     "                     the apostrophe U+02BC becomes ’; a repeated rule is\n"
     "                     dropped.\n"
     "                     FILE itself is never changed, unless -o names it.\n"
     "                     Exit status 2 when nothing was written.\n"
     "  -o, --output OUT   With --fix: write the corrected copy to OUT; with several\n"
     "                     files, required: they are written joined into OUT.\n"
     "  --strict           Warnings count as errors for the exit status.\n"
     "  --spell            After each quoted text, the names of its letters.\n"
     "  --encoding ENC, --lang LANG: see 'ukrtts help'.\n")},
    {"spell", Translatable(
     "Usage: ukrtts spell [TEXT...]\n"
     "\n"
     "Names each character of each TEXT, or else of each line of standard input,\n"
     "one line per text, in words that stay distinct when this module reads them\n"
     "aloud: letters that the module makes sound alike can be told apart by ear.\n"
     "\n"
     "Options:\n"
     "  --encoding ENC, --lang LANG: see 'ukrtts help'.\n")},
    {"help", Translatable(
     "Usage: ukrtts help [COMMAND]\n"
     "\n"
     "Tells what ukrtts does, or what COMMAND does and which options it takes.\n")},
};

// Shown for 'ukrtts help' without a command and for any name the table does not hold. It repeats
// each command's usage line from the table, adds --version, and describes the options and exit
// status common to all commands. Those shared options are only named, not described, in the
// per-command texts. A change to a usage line therefore has to be made both here and in that
// command's entry, or the two texts disagree.
constexpr std::string_view GeneralHelp = Translatable(
    "Usage:\n"
    "  ukrtts rewrite [--dict FILE]... [--no-dict] [--trace[=short|full]] [--stats]\n"
    "                 [--spell] [--file TEXTFILE]... [TEXT...]\n"
    "  ukrtts rules [--dict FILE]... [--no-dict] [--format table|dic] [--grep TEXT] [--spell]\n"
    "  ukrtts check [--fix [-o OUT]] [--strict] [--spell] FILE...\n"
    "  ukrtts spell [TEXT...]\n"
    "  ukrtts help [COMMAND]\n"
    "  ukrtts --version\n"
    "\n"
    "ukrtts shows what the speech engine receives from the Ukrainian language module,\n"
    "and checks replacement dictionaries (qorZQUkr.dic) for rules that cannot work.\n"
    "\n"
    "Commands:\n"
    "  rewrite   What the engine receives for a text, and which rules made it.\n"
    "  rules     The rules in the order they apply.\n"
    "  check     What the module reads differently from what a dictionary means.\n"
    "  spell     The names of a text's letters, to hear which letters it holds.\n"
    "  help      This help, or a command's: 'ukrtts help check'.\n"
    "\n"
    "Options of every command:\n"
    "  --encoding ENC     utf-8 (default): texts and output in UTF-8, converted to\n"
    "                     and from Windows-1251; a character Windows-1251 cannot\n"
    "                     hold is an error. cp1251: raw Windows-1251 bytes in and\n"
    "                     out; only the line feed ending each line is taken off or\n"
    "                     added.\n"
    "  --lang LANG        uk or en: the language of the messages (default: the\n"
    "                     user's language).\n"
    "  -h, --help         The command's help.\n"
    "\n"
    "A text ends at its first NUL byte, as a text handed to the module does. A TEXT\n"
    "that begins with \"--\" goes after an argument \"--\".\n"
    "Exit status 2: a usage error, a file that cannot be read, or a text that cannot\n"
    "be converted.\n");
}  // namespace

// The name must match a whole entry: a prefix such as "che" or a different case such as "Check"
// falls through to the general help. An empty view behaves the same way, so passing no command is
// how a caller asks for the general text.
std::string_view HelpText(std::string_view command)
{
    // The scan is linear and stops at the first entry whose name matches exactly. This relies on
    // each command name appearing only once in the table, since a second entry with the same name
    // would never be reached.
    for (const CommandHelpText& help : CommandHelpTexts)
        if (help.command == command) return help.text;
    // An unknown command is not reported here. It gets the general help, which lists the commands
    // that exist, so the caller decides whether an unknown name is also an error.
    return GeneralHelp;
}
