#include "rules_command.h"

#include <algorithm>
#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "display.h"
#include "platform.h"

namespace {
std::string Padded(const std::string& shown, std::size_t width, Encoding encoding, bool right_aligned = false)
{
    const std::string padding(width - std::min(width, DisplayWidth(shown, encoding)), ' ');
    return right_aligned ? padding + shown : shown + padding;
}

void WriteTable(const EffectiveRules& rules, Encoding encoding, std::FILE* out)
{
    using Row = std::array<std::string, 4>;  // number, origin, pattern, replacement
    std::vector<Row> rows{{"#", "origin", "pattern", "replacement"}};
    for (std::size_t i = 0; i < rules.list.rules.size(); ++i)
        rows.push_back({std::to_string(i + 1), RuleOrigin(rules, i), TableCell(rules.list.rules[i].pattern, encoding),
                        TableCell(rules.list.rules[i].replacement, encoding)});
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
void WriteDictionaryLines(const EffectiveRules& rules, Encoding encoding, std::FILE* out)
{
    for (const ReplacementRule& rule : rules.list.rules)
        WriteBytes(out, OutputText(rule.pattern, encoding) + "=" + OutputText(rule.replacement, encoding) + "\n", encoding);
}
}  // namespace

void RunRules(const EffectiveRules& rules, RulesFormat format, Encoding encoding, std::FILE* out)
{
    if (format == RulesFormat::Table)
        WriteTable(rules, encoding, out);
    else
        WriteDictionaryLines(rules, encoding, out);
}
