#include "check_command.h"

#include <cstddef>
#include <string>
#include <string_view>

#include "dictionary_lint.h"
#include "platform.h"

namespace {
// A dictionary of a hundred thousand rules is a few megabytes. The check reads
// a file whole, since it counts what is lost after the point where the module
// stops reading, and needs some thirty times the file's size in memory; this
// bound keeps an endless file (a device) or a wrong one from taking it all.
constexpr std::size_t MaxCheckedMebibytes = 64;
constexpr std::size_t MaxCheckedBytes = MaxCheckedMebibytes << 20;
}  // namespace

int RunCheck(const std::string& path, bool path_is_utf8, Encoding encoding, std::FILE* out, std::FILE* err)
{
    const std::string name = OutputArgument(path, path_is_utf8, encoding);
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
    const std::vector<Finding> findings = LintDictionary(file.bytes, name, encoding);
    for (const Finding& finding : findings)
        WriteBytes(out, name + ":" + std::to_string(finding.line) +
                       (finding.severity == Severity::Error ? ": error: " : ": warning: ") + finding.message + "\n",
                   encoding);
    return findings.empty() ? 0 : 1;
}
