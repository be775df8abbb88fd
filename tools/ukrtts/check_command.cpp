/*
 * Runs the check command. RunCheck reads each named file whole, up to a size bound, and joins
 * several into one dictionary whose parts are recorded. It reads the effective rules from that
 * dictionary, then either lints it and prints the findings or hands it to Fix. Fix writes a
 * corrected copy, lints the written bytes again and reports both the changes and what remains.
 * Findings print as origin, label and message; the exit status is 2 when reading, converting or
 * writing fails, otherwise 1 or 0 as Fails decides.
 */
#include "check_command.h"

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "dictionary_fix.h"
#include "dictionary_lint.h"
#include "effective_rules.h"
#include "messages.h"
#include "platform.h"

namespace {
// A dictionary of a hundred thousand rules is a few megabytes. The check reads
// a file whole, since it counts what is lost after the point where the module
// stops reading, and needs some fifty times the file's size in memory; this
// bound keeps an endless file (a device) or a wrong one from taking it all.
constexpr std::size_t MaxCheckedMebibytes = 64;
// 64 << 20 is 67108864 bytes. The too-large message quotes MaxCheckedMebibytes, so the message and
// the bound stay tied through this one constant.
constexpr std::size_t MaxCheckedBytes = MaxCheckedMebibytes << 20;

// Each severity gives its translated word between a colon and a space, such as ": error: ", so a
// line reads origin, label, message. Fixed leaves the switch for the shared return below, and so
// would any value the switch does not list.
std::string Label(Severity severity, Encoding encoding)
{
    switch (severity) {
    case Severity::Error: return ": " + std::string(Tr("error:", encoding)) + " ";
    case Severity::Warning: return ": " + std::string(Tr("warning:", encoding)) + " ";
    case Severity::Fixed: break;
    }
    return ": " + std::string(Tr("fixed:", encoding)) + " ";
}

// The files' bytes joined, and the rules read from them with each file's name.
struct Dictionary {
    std::string bytes;
    EffectiveRules rules;
};

// LineOrigin turns the finding's line into the origin printed before the label, using rules. Fix
// passes a bare EffectiveRules that names only the written file for the findings left in the copy.
void WriteFindings(const std::vector<Finding>& findings, const EffectiveRules& rules, Encoding encoding, std::FILE* out)
{
    for (const Finding& finding : findings)
        WriteBytes(out, LineOrigin(rules, finding.line) + Label(finding.severity, encoding) + finding.message + "\n",
                   encoding);
}

// With strict the lambda is true for every element, so any finding at all fails; without it, only
// an error fails. An empty list never fails.
bool Fails(const std::vector<Finding>& findings, bool strict)
{
    return std::any_of(findings.begin(), findings.end(),
                       [&](const Finding& finding) { return finding.severity == Severity::Error || strict; });
}

// Messages to err always carry the tool's prefix and are always written as UTF-8, whatever
// encoding the request sets for out.
void Complain(std::FILE* err, const std::string& message) { WriteBytes(err, "ukrtts: " + message + "\n", Encoding::Utf8); }

// Returns 2 without writing when the dictionary cannot be converted, listing the problems against
// the input's rules. Otherwise the status follows the findings in the copy as written, not those
// in the input.
int Fix(const CheckRequest& request, const Dictionary& dictionary, std::FILE* out, std::FILE* err)
{
    const DictionaryFix fix = FixDictionary(dictionary.bytes, request.encoding);
    if (!fix.convertible) {
        WriteFindings(fix.problems, dictionary.rules, request.encoding, out);
        Complain(err, std::string(Tr("nothing was written: the dictionary cannot be converted to Windows-1251 as it is")));
        return 2;
    }
    // Only the first path names the default output, even when several files were joined.
    const std::string output = request.output.value_or(request.paths.front() + FixedCopySuffix);
    if (const std::string problem = WriteFileWhole(output, fix.bytes); !problem.empty()) {
        Complain(err, Say("cannot write \"{1}\": {2}", {output, problem}));
        return 2;
    }
    const std::string output_name = OutputArgument(output, request.path_is_utf8, request.encoding);
    // The written bytes are linted again under the output's name, so the count reported is what
    // the copy still holds.
    const std::vector<Finding> left = LintDictionary(fix.bytes, output_name, request.encoding);
    WriteFindings(fix.changes, dictionary.rules, request.encoding, out);
    // The changes refer to lines of the input, so dictionary.rules places them; the leftover
    // findings refer to the copy, so a fresh EffectiveRules that names only the output places
    // them.
    EffectiveRules written;
    written.dictionary_name = output_name;
    WriteFindings(left, written, request.encoding, out);
    const std::string changes = SayCount(fix.changes.size(), "{1} change", "{1} changes", {}, request.encoding);
    WriteBytes(out, "ukrtts: " +
                        (left.empty()
                             ? Say("wrote \"{1}\" with {2}; the check finds nothing in it", {output_name, changes},
                                     request.encoding)
                             : Say("wrote \"{1}\" with {2}; {3}", {output_name, changes,
                                     SayCount(left.size(), "{1} finding left for you to decide",
                                              "{1} findings left for you to decide", {}, request.encoding)},
                                     request.encoding)) +
                        "\n",
                request.encoding);
    return Fails(left, request.strict) ? 1 : 0;
}
}  // namespace

// Stops with 2 at the first file that is too large or unreadable, before anything is linted, so no
// partial findings are printed.
int RunCheck(const CheckRequest& request, std::FILE* out, std::FILE* err)
{
    std::vector<std::string> contents, names;
    for (const std::string& path : request.paths) {
        FileContents file = ReadFileStart(path, MaxCheckedBytes);
        if (file.too_large) {
            Complain(err, Say("cannot check \"{1}\": it is larger than {2} MiB, far more than a dictionary holds",
                           {path, std::to_string(MaxCheckedMebibytes)}));
            return 2;
        }
        if (!file.ok) {
            Complain(err, Say("cannot read \"{1}\": {2}", {path, file.error}));
            return 2;
        }
        contents.push_back(std::move(file.bytes));
        names.push_back(OutputArgument(path, request.path_is_utf8, request.encoding));
    }
    Dictionary dictionary;
    std::vector<EffectiveRules::Part> parts;
    // A single file is used as read. Several are joined, and parts records where each one lies so
    // that findings can name their file. The rules are read under the first file's name.
    dictionary.bytes = contents.size() == 1 ? std::move(contents.front())
                                            : JoinDictionaryFiles({contents.begin(), contents.end()}, names, parts);
    dictionary.rules = ReadEffectiveRules(dictionary.bytes, names.front());
    dictionary.rules.parts = std::move(parts);
    if (request.fix) return Fix(request, dictionary, out, err);
    const std::vector<Finding> findings = LintDictionary(dictionary.bytes, dictionary.rules, request.encoding);
    WriteFindings(findings, dictionary.rules, request.encoding, out);
    if (findings.empty()) {
        std::string shown;
        // The all-clear line names every file checked, each quoted and separated by commas: "a",
        // "b".
        for (const std::string& name : names) shown += (shown.empty() ? "\"" : ", \"") + name + "\"";
        WriteBytes(out, "ukrtts: " + Say("no findings in {1}", {shown}, request.encoding) + "\n", request.encoding);
    }
    return Fails(findings, request.strict) ? 1 : 0;
}
