#include "effective_rules.h"

#include <algorithm>
#include <array>
#include <limits>
#include <memory>
#include <new>
#include <utility>

#include "builtin_rules.h"
#include "case_fold.h"
#include "dictionary_format.h"
#include "platform.h"
#include "process_rules.h"
#include "string_results.h"

namespace {
// Fed the file block by block: true once the module's reader has stopped
// within it. Nothing after that point changes a rule, and the file may be
// endless, such as a device.
EnoughRead UntilTheReaderStops()
{
    return [reader = std::make_shared<DictionaryReader>()](std::string_view block) {
        return !ReadDictionaryBytes(*reader, block, [](std::size_t, std::string_view) {});
    };
}
}  // namespace

EffectiveRules BuiltinRulesOnly()
{
    // The rows appended once: a copy takes one block for their texts and one
    // for their ends, where appending them grows both row by row.
    static const RuleList rows = [] {
        RuleList list;
        if (!AppendBuiltinRules(list.rules)) throw std::bad_alloc();
        return list;
    }();
    EffectiveRules rules;
    if (!CopyRules(rows, rules.list)) throw std::bad_alloc();
    return rules;
}

EffectiveRules ReadEffectiveRules(std::string_view dictionary_bytes, std::string dictionary_name)
{
    EffectiveRules rules = BuiltinRulesOnly();
    rules.dictionary_name = std::move(dictionary_name);
    const auto on_line = [&](std::size_t number, std::string_view line) {
        std::string_view pattern, replacement;
        if (!SplitDictionaryLine(line, pattern, replacement)) return;
        AppendRuleOrThrow(rules.list, pattern, replacement);
        rules.dictionary_lines.push_back(number);
    };
    // Room for every rule at once: growing a list of a hundred thousand rules
    // step by step copies its texts over and over.
    ReserveRuleTexts(rules.list.rules, dictionary_bytes.size());
    rules.dictionary_lines.reserve(
        static_cast<std::size_t>(std::count(dictionary_bytes.begin(), dictionary_bytes.end(), '\n')) + 1);
    DictionaryReader reader;
    ReadDictionaryBytes(reader, dictionary_bytes, on_line);
    EndDictionaryData(reader, on_line);
    rules.scan_end = reader.end;
    return rules;
}

EffectiveRules BuildEffectiveRules(std::string_view dictionary_bytes, std::string dictionary_name)
{
    EffectiveRules rules = ReadEffectiveRules(dictionary_bytes, std::move(dictionary_name));
    // The module's own index, so rewriting passes over the rules that cannot
    // match as the module does.
    IndexRules(rules.list);
    return rules;
}

std::string BuiltinRewrite(std::string_view text)
{
    // The rows' patterns folded once, to pass over the rows a text does not
    // hold: the check rewrites a pattern for most rules of a dictionary, and
    // a pattern holds the patterns of a few rows at most.
    static const std::array<std::string, BuiltinRuleCount> folded_rows = [] {
        std::array<std::string, BuiltinRuleCount> rows;
        for (std::size_t i = 0; i < BuiltinRuleCount; ++i) rows[i] = FoldCase(BuiltinRules[i].pattern);
        return rows;
    }();
    // Each row the library's replace-all, as the module applies it.
    std::string rewritten(text), folded = FoldCase(text);
    for (std::size_t i = 0; i < BuiltinRuleCount; ++i) {
        if (folded.find(folded_rows[i]) == std::string::npos) continue;
        rewritten = ReplaceAllIgnoreCase(rewritten, BuiltinRules[i].pattern, BuiltinRules[i].replacement);
        folded = FoldCase(rewritten);
    }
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
