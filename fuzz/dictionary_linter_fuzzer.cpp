// The dictionary linter on arbitrary file bytes, in one of the two output
// encodings (the input's hash chooses; the analysis is the same in both, only
// the messages differ): it finishes, and every finding is one printable line
// about a line of the file. Then the analysis behind its "never matches"
// findings is held to its promise: a rule it marks so finds no match in a text that reaches it.
// Last, check --fix: its changes come in line order, and fixing what it wrote
// changes nothing more. Fixing runs the analysis twice over again and costs
// more than all the rest, so it is held to that on one input in FixShare,
// chosen by the input's bytes: every input the fuzzer makes may be one, and
// running an input again takes the same checks.
//
// Input: dictionary bytes, a SUB byte, then a text, as for the rewriting
// target; the linter sees the whole input as the file.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "case_fold.h"
#include "check.h"
#include "dictionary_fix.h"
#include "dictionary_lint.h"
#include "effective_rules.h"
#include "reference_rewrite.h"
#include "unmatchable_patterns.h"
#include "utf8_model.h"

namespace {

// Keeps a run in the milliseconds, as in the rewriting target.
constexpr std::size_t MaxText = 1024;
constexpr std::size_t MaxWorkingText = 8 * 1024;
// Prime, so the inputs fixed fall on both output encodings alike.
constexpr std::uint32_t FixShare = 7;

// IsWellFormed read by runs of bytes from 0x80 up: a byte below is a
// character of its own in UTF-8 and never part of another, so a text is
// well-formed exactly when each such run is. Most of a message is ASCII, and
// the model reads a character at a time.
bool RunsAreWellFormed(std::string_view text)
{
    auto high = [](char c) { return static_cast<unsigned char>(c) >= 0x80; };
    for (auto at = std::find_if(text.begin(), text.end(), high); at != text.end();) {
        const auto end = std::find_if_not(at, text.end(), high);
        if (!IsWellFormed(std::string_view(&*at, static_cast<std::size_t>(end - at)))) return false;
        at = std::find_if(end, text.end(), high);
    }
    return true;
}

void CheckFindings(std::string_view file, const EffectiveRules& rules, Encoding encoding)
{
    const std::vector<Finding> findings = LintDictionary(file, rules, encoding);
    const std::size_t last_line = static_cast<std::size_t>(std::count(file.begin(), file.end(), '\n')) + 1;
    std::size_t previous = 1;
    for (const Finding& finding : findings) {
        Require(finding.line >= previous, "findings come in line order");
        Require(finding.line <= last_line, "a finding names a line of the file");
        previous = finding.line;
        Require(!finding.message.empty(), "a finding says something");
        // The message ends up after "FILE:LINE: error: " on one output line.
        const bool printable = std::none_of(finding.message.begin(), finding.message.end(), [](char c) {
            return static_cast<unsigned char>(c) < 0x20 || c == '\x7F';
        });
        if (!printable) ShowBytes("message", finding.message);
        Require(printable, "a message holds no control byte: line breaks and tabs are shown, not written");
        if (encoding == Encoding::Utf8 && !RunsAreWellFormed(finding.message)) {
            ShowBytes("message", finding.message);
            PropertyFailed("a message in UTF-8 output is well-formed UTF-8");
        }
    }
}

void CheckNeverMatches(const EffectiveRules& rules, std::string_view text)
{
    // The built-in rows' marks are worked out once, as the linter has them;
    // the dictionary's rules are marked here for this input.
    FoldedRules folded = FoldRulesWithBuiltinRowsMarked(rules.list);
    MarkRulesThatNeverMatch(folded, rules.list.rules.size());
    std::string working = " " + std::string(text) + " ";
    // Folded again only once a rule has changed the text: most rules do not.
    std::optional<std::string> folded_working;
    for (std::size_t k = 0; k < rules.list.rules.size(); ++k) {
        const ReplacementRule& rule = rules.list.rules[k];
        if (!folded_working) folded_working = FoldCase(working);
        // Folded as the reference rewriting folds it (folded.patterns[k] is
        // FoldCase of the pattern): where it finds nothing, that rewriting
        // leaves the text as it is.
        const std::string& folded_pattern = folded.patterns[k];
        const bool found = folded_working->find(folded_pattern) != std::string::npos;
        if (folded.never_matches[k] && found) {
            ShowBytes("pattern", rule.pattern);
            ShowBytes("text reaching it", working);
            PropertyFailed("a rule marked as never matching finds no match");
        }
        if (!found) continue;
        std::string next = ReferenceReplaceAllFolded(working, *folded_working, folded_pattern, rule.replacement);
        if (next.size() > MaxWorkingText) return;
        if (next == working) continue;
        working = std::move(next);
        folded_working.reset();
    }
}

void CheckFixSettles(std::string_view file)
{
    const DictionaryFix fix = FixDictionary(file, Encoding::Utf8);
    if (!fix.convertible) {
        Require(!fix.problems.empty() && fix.changes.empty(), "a file it cannot convert gets reasons and no changes");
        return;
    }
    Require(std::is_sorted(fix.changes.begin(), fix.changes.end(),
                           [](const Finding& a, const Finding& b) { return a.line < b.line; }),
            "changes come in line order");
    const DictionaryFix again = FixDictionary(fix.bytes, Encoding::Utf8);
    Require(again.convertible, "what it wrote converts");
    if (!again.changes.empty()) {
        ShowBytes("fixed once", fix.bytes);
        std::fprintf(stderr, "  second change: %s\n", again.changes.front().message.c_str());
        PropertyFailed("fixing what it wrote changes nothing");
    }
    RequireSame(again.bytes, fix.bytes, "fixing what it wrote gives the same bytes");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view file(reinterpret_cast<const char*>(data), size);
    // Read once for the linter and for the analysis check below, as
    // LintDictionary(file, name, encoding) reads them.
    const EffectiveRules rules = ReadEffectiveRules(file, "fuzz.dic");
    CheckFindings(file, rules, OneIn(2, file) ? Encoding::Utf8 : Encoding::Cp1251);
    if (OneIn(FixShare, file)) CheckFixSettles(file);

    const std::size_t sub = file.find(DictionaryEndOfData);
    if (sub != std::string_view::npos) {
        std::string_view text = file.substr(sub + 1, MaxText);
        CheckNeverMatches(rules, text.substr(0, text.find('\0')));
    }
    return 0;
}
