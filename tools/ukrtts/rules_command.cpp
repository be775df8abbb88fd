/*
 * Lists the effective rules. RunRules picks their indices, either all of them or those that
 * RulesContaining finds for grep, then writes them as an aligned table or as dictionary lines. The
 * search compares folded case on both sides.
 */
#include "rules_command.h"

#include <algorithm>
#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "case_fold.h"
#include "display.h"
#include "messages.h"
#include "platform.h"

namespace {
std::string Padded(const std::string& shown, std::size_t width, Encoding encoding, bool right_aligned = false)
{
    // The padding is width less the display width, clamped at 0, so a cell wider than width gets
    // none. Example: width 7, a cell 3 wide: 4 spaces.
    const std::string padding(width - std::min(width, DisplayWidth(shown, encoding)), ' ');
    return right_aligned ? padding + shown : shown + padding;
}

void WriteTable(const EffectiveRules& rules, const std::vector<std::size_t>& shown, Encoding encoding, std::FILE* out)
{
    using Row = std::array<std::string, 4>;  // number, origin, pattern, replacement
    // The first row is the header, so the column widths also fit its translated labels.
    std::vector<Row> rows{{"#", std::string(Tr("origin", encoding)), std::string(Tr("pattern", encoding)),
                           std::string(Tr("replacement", encoding))}};
    for (std::size_t i : shown)
        rows.push_back({std::to_string(i + 1), RuleOrigin(rules, i, encoding), TableCell(rules.list.rules[i].pattern, encoding),
                        TableCell(rules.list.rules[i].replacement, encoding)});
    // Only three widths: the replacement column, last in each row, is never padded, so lines carry
    // no trailing spaces.
    std::array<std::size_t, 3> widths{};
    for (const Row& row : rows)
        for (std::size_t column = 0; column < widths.size(); ++column)
            widths[column] = std::max(widths[column], DisplayWidth(row[column], encoding));
    for (const Row& row : rows)
        WriteBytes(out, Padded(row[0], widths[0], encoding, true) + "  " + Padded(row[1], widths[1], encoding) + "  " +
                       Padded(row[2], widths[2], encoding) + "  " + row[3] + "\n",
                   encoding);
}

// Lines the module's reader turns back into the same rules: a pattern never
// holds "=", and nothing is trimmed.
void WriteDictionaryLines(const EffectiveRules& rules, const std::vector<std::size_t>& shown, Encoding encoding,
                          std::FILE* out)
{
    for (std::size_t i : shown)
        WriteBytes(out, OutputText(rules.list.rules[i].pattern, encoding) + "=" +
                            OutputText(rules.list.rules[i].replacement, encoding) + "\n",
                   encoding);
}
}  // namespace

std::vector<std::size_t> RulesContaining(const RuleList& list, std::string_view text)
{
    // Both the text and its built-in rewrite are searched for, so a rule matches either form.
    const std::string written = FoldCase(text);
    const std::string rewritten = FoldCase(BuiltinRewrite(text));
    std::vector<std::size_t> found;
    std::string folded;
    // folded is reused for every side of every rule, so no string is allocated per rule; each side
    // is folded byte by byte.
    auto holds = [&](std::string_view side) {
        folded.assign(side);
        for (char& c : folded) c = FoldCase(c);
        return folded.find(written) != std::string::npos || folded.find(rewritten) != std::string::npos;
    };
    for (std::size_t i = 0; i < list.rules.size(); ++i)
        if (holds(list.rules[i].pattern) || holds(list.rules[i].replacement)) found.push_back(i);
    return found;
}

int RunRules(const EffectiveRules& rules, RulesFormat format, const std::optional<std::string>& grep,
             Encoding encoding, std::FILE* out, std::FILE* err)
{
    std::vector<std::size_t> shown;
    if (grep) {
        shown = RulesContaining(rules.list, *grep);
        // No match prints a message on err but still returns 0. The message names the rewritten
        // form too only when it differs from the search text.
        if (shown.empty()) {
            const std::string rewritten = BuiltinRewrite(*grep);
            // Quoted in UTF-8 because the message on err is written in UTF-8.
            const std::string text = Quoted(*grep, Encoding::Utf8);
            WriteBytes(err, "ukrtts: " +
                                (rewritten != *grep
                                     ? Say("no rule contains {1} or {2}", {text, Quoted(rewritten, Encoding::Utf8)})
                                     : Say("no rule contains {1}", {text})) +
                                "\n",
                       Encoding::Utf8);
            return 0;
        }
    } else {
        for (std::size_t i = 0; i < rules.list.rules.size(); ++i) shown.push_back(i);
    }
    if (format == RulesFormat::Table)
        WriteTable(rules, shown, encoding, out);
    else
        WriteDictionaryLines(rules, shown, encoding, out);
    return 0;
}
