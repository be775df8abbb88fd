#include "check_command.h"

#include <string_view>

#include "dictionary_lint.h"
#include "platform.h"

int RunCheck(const std::string& path, bool path_is_utf8, Encoding encoding, std::FILE* out, std::FILE* err)
{
    const std::string name = OutputArgument(path, path_is_utf8, encoding);
    const FileContents file = ReadWholeFile(path);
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
