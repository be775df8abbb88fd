#include "rewrite_command.h"

#include <algorithm>
#include <limits>
#include <string_view>
#include <utility>

#include "case_fold.h"
#include "dictionary_encoding.h"
#include "display.h"
#include "messages.h"
#include "platform.h"
#include "string_results.h"

namespace {
// Of a text file rewritten line by line: far more than any text a person reads.
constexpr std::size_t MaxTextFileBytes = std::size_t{256} << 20;

// One text as given, to Windows-1251 up to its first NUL; false after a message.
bool ReadText(std::string_view input, bool input_is_utf8, Encoding encoding, const std::string& where,
              std::FILE* err, std::string& text)
{
    const InputConversion conversion = Cp1251FromInput(input, input_is_utf8, text);
    if (!conversion.ok) {
        std::string message = "ukrtts: " + where + ", " + conversion.problem;
        if (conversion.invalid_utf8 && encoding == Encoding::Utf8)
            message += Tr("; for Windows-1251 input use --encoding cp1251");
        WriteBytes(err, message + "\n", Encoding::Utf8);
        return false;
    }
    // The host hands the module NUL-terminated texts: a NUL ends the text.
    if (const std::size_t nul = text.find('\0'); nul != std::string::npos) {
        WriteBytes(err, "ukrtts: " + Say("{1}: the text ends at its NUL byte (byte {2}), as any text handed to the "
                                         "module does",
                                         {where, std::to_string(nul + 1)}) + "\n",
                   Encoding::Utf8);
        text.resize(nul);
    }
    return true;
}

// A rule applied as the module applies it, with where each replacement now
// stands; nothing at all when the rule does not match.
struct Replacement {
    std::string text;
    std::vector<std::pair<std::size_t, std::size_t>> placed;  // [begin, end) in text
};

// `folded_text` is the text case-folded: a trace asks every rule of a
// dictionary about one text, and folds it again only when a rule changes it.
Replacement ReplaceAll(std::string_view text, std::string_view folded_text, std::string_view pattern,
                       std::string_view replacement)
{
    Replacement result;
    const std::string folded_pattern = FoldCase(pattern);
    if (pattern.empty() || folded_text.find(folded_pattern) == std::string_view::npos) return result;
    std::size_t copied = 0;
    for (std::size_t match = folded_text.find(folded_pattern); match != std::string::npos;
         match = folded_text.find(folded_pattern, copied)) {
        result.text.append(text, copied, match - copied);
        result.placed.emplace_back(result.text.size(), result.text.size() + replacement.size());
        result.text += replacement;
        copied = match + pattern.size();
    }
    result.text.append(text.substr(copied));
    return result;
}

// The words around each replacement, in order, each once: what a short trace
// shows. A replacement that puts in nothing but spaces, or nothing, shows the
// words on both sides of where it stands.
std::string ChangedWords(const Replacement& step)
{
    const std::string& text = step.text;
    std::string words;
    std::size_t shown_to = 0;
    for (const auto& [begin, end] : step.placed) {
        std::size_t from = begin, to = end;
        while (from < to && text[from] == ' ') ++from;
        while (to > from && text[to - 1] == ' ') --to;
        if (from == to) {
            while (from > 0 && text[from - 1] == ' ') --from;
            while (to < text.size() && text[to] == ' ') ++to;
        }
        while (from > 0 && text[from - 1] != ' ') --from;
        while (to < text.size() && text[to] != ' ') ++to;
        if (from < shown_to) from = shown_to;  // a word already shown
        if (from >= to) continue;
        if (!words.empty()) words += " ... ";
        words.append(text, from, to - from);
        shown_to = to;
    }
    return words;
}

// Every rule that changes the text, one by one, so it also shows where a
// rule undoes or feeds another; and how many replacements each made.
void Trace(const EffectiveRules& rules, std::string_view text, const std::optional<TraceStyle>& style,
           Encoding encoding, std::vector<std::size_t>* counts, std::FILE* out)
{
    std::string working = " " + std::string(text) + " ", folded = FoldCase(working);
    if (style == TraceStyle::Full) WriteBytes(out, "  " + Say("start: {1}", {Quoted(working, encoding)}, encoding) + "\n", encoding);
    for (std::size_t i = 0; i < rules.list.rules.size(); ++i) {
        const ReplacementRule& rule = rules.list.rules[i];
        Replacement step = ReplaceAll(working, folded, rule.pattern, rule.replacement);
        if (counts && i >= BuiltinRuleCount) (*counts)[i - BuiltinRuleCount] += step.placed.size();
        if (step.placed.empty() || step.text == working) continue;
        if (style) {
            const std::string shown = *style == TraceStyle::Full ? Quoted(step.text, encoding)
                                                                 : OutputText(ChangedWords(step), encoding);
            WriteBytes(out, "  " + Say("rule {1} ({2}) {3} -> {4}: {5}",
                                       {std::to_string(i + 1), RuleOrigin(rules, i, encoding),
                                        Quoted(rule.pattern, encoding), Quoted(rule.replacement, encoding), shown},
                                       encoding) + "\n",
                       encoding);
        }
        working = std::move(step.text);
        folded = FoldCase(working);
    }
}

void WriteStats(const EffectiveRules& rules, const std::vector<std::size_t>& counts, std::size_t texts,
                Encoding encoding, std::FILE* out)
{
    const std::size_t fired = static_cast<std::size_t>(std::count_if(counts.begin(), counts.end(), [](std::size_t n) { return n > 0; }));
    WriteBytes(out, SayCount(texts, "{1} text: {2} of the dictionary's {3} rules changed it",
                             "{1} texts: {2} of the dictionary's {3} rules changed them",
                             {std::to_string(fired), std::to_string(counts.size())}, encoding) + "\n",
               encoding);
    for (std::size_t i = 0; i < counts.size(); ++i) {
        const ReplacementRule& rule = rules.list.rules[BuiltinRuleCount + i];
        const std::string times = counts[i] == 0 ? std::string(Tr("never", encoding))
                                                 : SayCount(counts[i], "{1} time", "{1} times", {}, encoding);
        WriteBytes(out, RuleOrigin(rules, BuiltinRuleCount + i, encoding) + ": " + Quoted(rule.pattern, encoding) +
                            " -> " + Quoted(rule.replacement, encoding) + ": " + times + "\n",
                   encoding);
    }
}

// The bytes before the next line feed; false at the end of the input. A last
// line without a line feed still counts.
bool ReadInputLine(std::FILE* in, std::string& line)
{
    line.clear();
    int c;
    while ((c = std::getc(in)) != EOF) {
        if (c == '\n') return true;
        line += static_cast<char>(c);
    }
    return !line.empty();
}
}  // namespace

bool ForEachText(const TextSource& source, std::FILE* in, std::FILE* err,
                 const std::function<bool(std::string_view text)>& each)
{
    const bool utf8_input = source.encoding == Encoding::Utf8;
    std::string text;
    for (std::size_t i = 0; i < source.texts.size(); ++i)
        if (!ReadText(source.texts[i], utf8_input || source.arguments_are_utf8, source.encoding,
                      Say("text argument {1}", {std::to_string(i + 1)}), err, text) ||
            !each(text))
            return false;
    for (const std::string& path : source.files) {
        const FileContents file = ReadFileStart(path, MaxTextFileBytes);
        if (!file.ok) {
            WriteBytes(err, "ukrtts: " + Say("cannot read \"{1}\": {2}", {path, file.error}) + "\n", Encoding::Utf8);
            return false;
        }
        std::string_view rest = file.bytes;
        if (utf8_input && rest.starts_with(Utf8ByteOrderMark)) rest.remove_prefix(Utf8ByteOrderMark.size());
        for (std::size_t number = 1; !rest.empty(); ++number) {
            const std::size_t feed = rest.find('\n');
            const std::string_view line = rest.substr(0, feed);
            rest = feed == std::string_view::npos ? std::string_view() : rest.substr(feed + 1);
            if (!ReadText(line, utf8_input, source.encoding, Say("\"{1}\" line {2}", {path, std::to_string(number)}),
                          err, text) ||
                !each(text))
                return false;
        }
    }
    if (!source.texts.empty() || !source.files.empty()) return true;
    std::string line;
    for (std::size_t number = 1; ReadInputLine(in, line); ++number)
        if (!ReadText(line, utf8_input, source.encoding, Say("line {1}", {std::to_string(number)}), err, text) ||
            !each(text))
            return false;
    return true;
}

int RunRewrite(const EffectiveRules& rules, const RewriteRequest& request, std::FILE* in, std::FILE* out,
               std::FILE* err)
{
    const Encoding encoding = request.source.encoding;
    std::vector<std::size_t> counts(request.stats ? rules.list.rules.size() - BuiltinRuleCount : 0);
    std::size_t texts = 0;
    const bool ok = ForEachText(request.source, in, err, [&](std::string_view text) {
        WriteBytes(out, OutputText(RewriteWith(rules.list, text), encoding) + "\n", encoding);
        if (request.trace || request.stats) Trace(rules, text, request.trace, encoding, request.stats ? &counts : nullptr, out);
        ++texts;
        std::fflush(out);  // a person typing lines sees each answer at once
        return true;
    });
    if (!ok) return 2;
    if (request.stats) WriteStats(rules, counts, texts, encoding, out);
    return 0;
}
