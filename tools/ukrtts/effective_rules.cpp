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
#include "messages.h"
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

std::string LineOrigin(const EffectiveRules& rules, std::size_t line)
{
    if (rules.parts.empty()) return rules.dictionary_name + ":" + std::to_string(line);
    const auto after = std::upper_bound(rules.parts.begin(), rules.parts.end(), line,
                                        [](std::size_t wanted, const EffectiveRules::Part& part) {
                                            return wanted <= part.lines_before;
                                        });
    const EffectiveRules::Part& part = *(after - 1);
    return part.name + ":" + std::to_string(line - part.lines_before);
}

std::string RuleOrigin(const EffectiveRules& rules, std::size_t index, Encoding encoding)
{
    if (index < BuiltinRuleCount) return Say("built-in row {1}", {std::to_string(index + 1)}, encoding);
    return LineOrigin(rules, rules.dictionary_lines[index - BuiltinRuleCount]);
}

std::string JoinDictionaryFiles(const std::vector<std::string_view>& files, const std::vector<std::string>& names,
                                std::vector<EffectiveRules::Part>& parts)
{
    std::string joined;
    std::size_t lines = 0;
    for (std::size_t i = 0; i < files.size(); ++i) {
        if (!joined.empty() && joined.back() != '\n') {
            joined += '\n';
            ++lines;
        }
        parts.push_back({names[i], lines});
        joined += files[i];
        lines += static_cast<std::size_t>(std::count(files[i].begin(), files[i].end(), '\n'));
    }
    return joined;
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
    const bool named = choice.kind == DictionaryChoice::Kind::Files;
    const std::vector<std::string> paths = named ? choice.paths : std::vector<std::string>{DictionaryFileName};
    std::vector<std::string> contents, shown;
    for (const std::string& path : paths) {
        const FileContents file = ReadFileStart(path, std::numeric_limits<std::size_t>::max(), UntilTheReaderStops());
        if (!file.ok) {
            if (named) {
                loading.error = Say("cannot read the dictionary \"{1}\": {2}", {path, file.error});
                return loading;
            }
            if (!file.missing)
                loading.warnings.push_back(Say("cannot read \"{1}\" ({2}); the built-in rules alone apply, as in the module",
                                               {path, file.error}));
            loading.ok = true;
            loading.rules = BuiltinRulesOnly();
            return loading;
        }
        contents.push_back(file.bytes);
        shown.push_back(named ? OutputArgument(path, arguments_are_utf8, output_encoding) : path);
    }
    std::vector<EffectiveRules::Part> parts;
    loading.bytes = contents.size() == 1 ? std::move(contents.front())
                                         : JoinDictionaryFiles({contents.begin(), contents.end()}, shown, parts);
    loading.ok = true;
    loading.rules = BuildEffectiveRules(loading.bytes, shown.front());
    loading.rules.parts = std::move(parts);
    if (loading.rules.scan_end.stopped_at_long_line) {
        const std::string where = LineOrigin(loading.rules, loading.rules.scan_end.long_line_number);
        loading.warnings.push_back(Say("{1}: line longer than {2} bytes; the module stops reading there "
                                       "(ukrtts check \"{3}\" says more)",
                                       {where, std::to_string(MaxDictionaryLine), where.substr(0, where.rfind(':'))}));
    }
    return loading;
}
