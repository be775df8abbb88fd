#include "effective_rules.h"

#include <limits>
#include <utility>

#include "platform.h"
#include "rewrite.h"

namespace {
// Fed the file block by block: true once the module's reader has stopped
// within it, at a SUB or at a line longer than MaxDictionaryLine (carriage
// returns not counted). Nothing after that point changes a rule, and the
// file may be endless, such as a device.
EnoughRead UntilTheReaderStops()
{
    return [line = std::size_t{0}](std::string_view block) mutable {
        for (char c : block) {
            if (c == DictionaryEndOfData) return true;
            if (c == '\n')
                line = 0;
            else if (c != DictionaryCarriageReturn && ++line > MaxDictionaryLine)
                return true;
        }
        return false;
    };
}
}  // namespace

EffectiveRules BuiltinRulesOnly()
{
    EffectiveRules rules;
    AppendBuiltinRules(rules.list);
    return rules;
}

EffectiveRules BuildEffectiveRules(std::string_view dictionary_bytes, std::string dictionary_name)
{
    EffectiveRules rules = BuiltinRulesOnly();
    rules.dictionary_name = std::move(dictionary_name);
    std::size_t at = 0;
    auto next_byte = [&]() -> int {
        return at < dictionary_bytes.size() ? static_cast<unsigned char>(dictionary_bytes[at++]) : EOF;
    };
    // The module's own index, built as the module's loading builds it, so
    // rewriting passes over the rules that cannot match as the module does.
    RuleIndexBuilder index;
    StartRuleIndex(index);
    rules.scan_end = ScanDictionaryLines(next_byte, [&](std::size_t number, std::string_view line) {
        std::string_view pattern, replacement;
        if (!SplitDictionaryLine(line, pattern, replacement)) return;
        rules.list.rules.push_back({std::string(pattern), std::string(replacement)});
        rules.dictionary_lines.push_back(number);
        AddToRuleIndex(index, pattern);
    });
    FinishRuleIndex(index, rules.list);
    return rules;
}

std::string BuiltinRewrite(std::string_view text)
{
    std::string rewritten(text);
    for (const BuiltinRule& row : BuiltinRules) rewritten = ReplaceAllIgnoreCase(rewritten, row.pattern, row.replacement);
    return rewritten;
}

std::string RuleOrigin(const EffectiveRules& rules, std::size_t index)
{
    if (index < BuiltinRuleCount) return "built-in row " + std::to_string(index + 1);
    return rules.dictionary_name + ":" + std::to_string(rules.dictionary_lines[index - BuiltinRuleCount]);
}

RuleLoading LoadEffectiveRules(const DictionaryChoice& choice, bool arguments_are_utf8,
                               Encoding output_encoding)
{
    RuleLoading loading;
    if (choice.kind == DictionaryChoice::Kind::None) {
        loading.ok = true;
        loading.rules = BuiltinRulesOnly();
        return loading;
    }
    const bool named = choice.kind == DictionaryChoice::Kind::File;
    const std::string path = named ? choice.path : std::string(DictionaryFileName);
    const std::string shown = named ? OutputArgument(path, arguments_are_utf8, output_encoding) : path;
    const FileContents file = ReadFileStart(path, std::numeric_limits<std::size_t>::max(), UntilTheReaderStops());
    if (!file.ok) {
        if (named) {
            loading.error = "cannot read dictionary " + path + ": " + file.error;
            return loading;
        }
        if (!file.missing)
            loading.warnings.push_back("cannot read " + path + " (" + file.error +
                                       "); the built-in rules alone apply, as in the module");
        loading.ok = true;
        loading.rules = BuiltinRulesOnly();
        return loading;
    }
    loading.ok = true;
    loading.rules = BuildEffectiveRules(file.bytes, shown);
    if (loading.rules.scan_end.stopped_at_long_line)
        loading.warnings.push_back(path + ":" + std::to_string(loading.rules.scan_end.long_line_number) +
                                   ": line longer than " + std::to_string(MaxDictionaryLine) +
                                   " bytes; the module stops reading there (ukrtts check " + path +
                                   " says more)");
    return loading;
}
