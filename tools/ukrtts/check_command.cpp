#include "check_command.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "dictionary_fix.h"
#include "dictionary_lint.h"
#include "platform.h"

namespace {
// A dictionary of a hundred thousand rules is a few megabytes. The check reads
// a file whole, since it counts what is lost after the point where the module
// stops reading, and needs some fifty times the file's size in memory; this
// bound keeps an endless file (a device) or a wrong one from taking it all.
constexpr std::size_t MaxCheckedMebibytes = 64;
constexpr std::size_t MaxCheckedBytes = MaxCheckedMebibytes << 20;

std::string_view Label(Severity severity)
{
    switch (severity) {
    case Severity::Error: return ": error: ";
    case Severity::Warning: return ": warning: ";
    case Severity::Fixed: break;
    }
    return ": fixed: ";
}

void WriteFindings(const std::vector<Finding>& findings, const std::string& name, Encoding encoding, std::FILE* out)
{
    for (const Finding& finding : findings)
        WriteBytes(out, name + ":" + std::to_string(finding.line) + std::string(Label(finding.severity)) +
                       finding.message + "\n",
                   encoding);
}

std::string Count(std::size_t n, const char* one, const char* many)
{
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

int Fix(const CheckRequest& request, const std::string& name, std::string_view bytes, std::FILE* out, std::FILE* err)
{
    const DictionaryFix fix = FixDictionary(bytes, request.encoding);
    if (!fix.convertible) {
        WriteFindings(fix.problems, name, request.encoding, out);
        WriteBytes(err, "ukrtts: " + request.path + " was not fixed: it cannot be converted to Windows-1251\n",
                   Encoding::Utf8);
        return 2;
    }
    const std::string output = request.output.value_or(request.path + FixedCopySuffix);
    if (const std::string problem = WriteFileWhole(output, fix.bytes); !problem.empty()) {
        WriteBytes(err, "ukrtts: cannot write " + output + ": " + problem + "\n", Encoding::Utf8);
        return 2;
    }
    const std::string output_name = OutputArgument(output, request.path_is_utf8, request.encoding);
    const std::vector<Finding> left = LintDictionary(fix.bytes, output_name, request.encoding);
    WriteFindings(fix.changes, name, request.encoding, out);
    WriteFindings(left, output_name, request.encoding, out);
    WriteBytes(out, "ukrtts: wrote " + output_name + " with " + Count(fix.changes.size(), "change", "changes") + "; " +
                   (left.empty() ? std::string("the check finds nothing in it")
                                 : Count(left.size(), "finding", "findings") + " left for you to decide") + "\n",
               request.encoding);
    return left.empty() ? 0 : 1;
}
}  // namespace

int RunCheck(const CheckRequest& request, std::FILE* out, std::FILE* err)
{
    const std::string& path = request.path;
    const std::string name = OutputArgument(path, request.path_is_utf8, request.encoding);
    const FileContents file = ReadFileStart(path, MaxCheckedBytes);
    if (file.too_large) {
        WriteBytes(err, "ukrtts: cannot check " + path + ": it is larger than " + std::to_string(MaxCheckedMebibytes) +
                       " MiB, far more than a dictionary holds\n",
                   Encoding::Utf8);
        return 2;
    }
    if (!file.ok) {
        WriteBytes(err, "ukrtts: cannot read " + path + ": " + file.error + "\n", Encoding::Utf8);
        return 2;
    }
    if (request.fix) return Fix(request, name, file.bytes, out, err);
    const std::vector<Finding> findings = LintDictionary(file.bytes, name, request.encoding);
    WriteFindings(findings, name, request.encoding, out);
    return findings.empty() ? 0 : 1;
}
