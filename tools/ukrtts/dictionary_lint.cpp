#include "dictionary_lint.h"

#include <algorithm>
#include <functional>
#include <initializer_list>
#include <iterator>
#include <optional>
#include <utility>

#include "builtin_rules.h"
#include "case_fold.h"
#include "cp1251.h"
#include "dictionary_encoding.h"
#include "dictionary_format.h"
#include "display.h"
#include "effective_rules.h"
#include "rule_key.h"
#include "rule_list.h"
#include "string_results.h"
#include "unmatchable_patterns.h"

namespace {
constexpr std::size_t ExcerptCharacters = 16;  // of a UTF-8 line quoted in a message
constexpr std::size_t FindingsReserved = 32;

// One line of the file between line feeds, before the end of the data.
struct FileLine {
    std::string_view raw;    // carriage returns included
    std::string_view clean;  // as the module stores it: carriage returns removed
    std::string_view text;   // what the module uses: clean up to its first NUL
};

// A part of a message: text as it stands, or a Windows-1251 text to quote.
struct Part {
    std::string_view text;
    bool quoted = false;
    Part(std::string_view part) : text(part) {}
    Part(const char* part) : text(part) {}
    Part(const std::string& part) : text(part) {}
};

Part Quote(std::string_view cp1251)
{
    Part part(cp1251);
    part.quoted = true;
    return part;
}

struct Lint {
    std::string_view bytes;
    const std::string& name;
    Encoding encoding;
    std::vector<Finding> findings;

    void Report(std::size_t line, Severity severity, std::string message)
    {
        findings.push_back({line, severity, std::move(message)});
    }
    std::string Q(std::string_view cp1251) const { return Quoted(cp1251, encoding); }
    // A message from its parts in one block: a chain of + makes a string for
    // each step, and each quoted text one of its own, and the check writes a
    // message for many rules of a dictionary.
    std::string Message(std::initializer_list<Part> parts) const
    {
        std::size_t size = 0;
        for (const Part& part : parts) size += part.quoted ? QuotedSize(part.text, encoding) : part.text.size();
        std::string message;
        message.reserve(size);
        for (const Part& part : parts) {
            if (part.quoted)
                AppendQuoted(message, part.text, encoding);
            else
                message += part.text;
        }
        return message;
    }
};

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

bool AllBlank(std::string_view text) { return std::all_of(text.begin(), text.end(), IsBlank); }

std::string Count(std::size_t n, const char* one, const char* many)
{
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

// The lines of the data as the module reads them. A line with carriage
// returns is cleaned into `cleaned`, which gets room for all of the data at
// the first such line so that the views into it stay valid; every other line
// is its own raw bytes.
std::vector<FileLine> SplitLines(std::string_view data, std::string& cleaned)
{
    cleaned.clear();
    std::vector<FileLine> lines;
    lines.reserve(static_cast<std::size_t>(std::count(data.begin(), data.end(), DictionaryLineFeed)) + 1);
    ForEachRawDictionaryLine(data, [&](std::size_t, std::string_view raw, bool has_feed) {
        if (!IsReadAsLine(raw, has_feed)) return;
        FileLine line;
        line.raw = raw;
        line.clean = raw;
        if (!std::all_of(raw.begin(), raw.end(), KeptInLine)) {
            if (cleaned.capacity() < data.size()) cleaned.reserve(data.size());
            const std::size_t from = cleaned.size();
            std::copy_if(raw.begin(), raw.end(), std::back_inserter(cleaned), KeptInLine);
            line.clean = std::string_view(cleaned).substr(from);
        }
        line.text = line.clean.substr(0, line.clean.find('\0'));
        lines.push_back(line);
    });
    return lines;
}

bool YieldsRule(std::string_view line)
{
    std::string_view pattern, replacement;
    return SplitDictionaryLine(line, pattern, replacement);
}

// `the rule "a" -> "b"` or `no rule, having no "="`: what a line comes to.
std::string WhatLineYields(const Lint& lint, std::string_view text)
{
    std::string_view pattern, replacement;
    if (!SplitDictionaryLine(text, pattern, replacement)) return "no rule, having no \"=\"";
    return lint.Message({"the rule ", Quote(pattern), " -> ", Quote(replacement)});
}

// ---- the bytes of each line -------------------------------------------------

void CheckLineBytes(Lint& lint, std::size_t number, const FileLine& line)
{
    // A CR with text on both sides of it on the same line: editors that show a
    // lone CR as a line break show two lines where the module reads one.
    const std::size_t first = line.raw.find_first_not_of(DictionaryCarriageReturn);
    const std::size_t last = line.raw.find_last_not_of(DictionaryCarriageReturn);
    if (first != std::string_view::npos &&
        line.raw.substr(first, last - first).find(DictionaryCarriageReturn) != std::string_view::npos)
        lint.Report(number, Severity::Error,
                    lint.Message({"carriage return (CR) without a line feed: it ends no line; the module removes "
                                  "it and reads the text on both sides as one line, which yields ",
                                  WhatLineYields(lint, line.text)}));

    const std::size_t nul = line.clean.find('\0');
    if (nul != std::string::npos && line.clean.find_first_not_of('\0', nul) != std::string::npos) {
        const bool separator_lost = !YieldsRule(line.text) && line.clean.find(DictionarySeparator, nul) != std::string::npos;
        lint.Report(number, Severity::Error,
                    lint.Message({"NUL byte (0x00): the module ignores the rest of the line after it, ",
                                  Quote(std::string_view(line.clean).substr(nul + 1)), ", so the line yields ",
                                  separator_lost ? Part("no rule") : Part(WhatLineYields(lint, line.text))}));
        return;
    }
    if (line.clean.find(DictionarySeparator) == std::string::npos && !AllBlank(line.clean))
        lint.Report(number, Severity::Warning,
                    "no \"=\" on this line: the module skips it (there is no comment syntax; "
                    "any line with \"=\" is a rule)");
}

void CheckLongLine(Lint& lint, std::size_t number, const std::vector<FileLine>& lines)
{
    const FileLine& line = lines[number - 1];
    std::size_t rules_lost = 0;
    for (std::size_t i = number - 1; i < lines.size(); ++i)
        if (YieldsRule(lines[i].clean)) ++rules_lost;
    lint.Report(number, Severity::Error,
                "line is " + std::to_string(line.clean.size()) + " bytes long (carriage returns not counted), "
                "more than the " + std::to_string(MaxDictionaryLine) + " the module reads: reading stops here, "
                "so this line and the " + Count(lines.size() - number, "line", "lines") +
                " after it are ignored (" + Count(rules_lost, "rule", "rules") + " lost)");
}

void CheckEndOfData(Lint& lint, std::size_t sub_offset)
{
    const std::string_view data = lint.bytes.substr(0, sub_offset);
    const std::string_view rest = lint.bytes.substr(sub_offset + 1);
    std::size_t lines = 0, rules = 0;
    std::string cleaned;
    for (const FileLine& line : SplitLines(rest, cleaned)) {
        if (AllBlank(line.clean) || line.clean.find_first_not_of(DictionaryEndOfData) == std::string::npos) continue;
        ++lines;
        if (YieldsRule(line.text)) ++rules;
    }
    if (lines == 0) return;  // a trailing end-of-file mark, as old DOS editors write
    const std::size_t number = static_cast<std::size_t>(std::count(data.begin(), data.end(), '\n')) + 1;
    lint.Report(number, Severity::Error,
                "SUB byte (0x1A, Ctrl+Z) ends the data for the module: it ignores the rest of the file (" +
                    Count(lines, "more line", "more lines") + ", " + Count(rules, "rule", "rules") + ")");
}

// ---- encoding -----------------------------------------------------------------

// The start of a UTF-8 line as its author meant it and as the module reads it.
std::string MisreadExample(const Lint& lint, std::string_view utf8)
{
    utf8 = utf8.substr(0, utf8.find(DictionarySeparator));
    std::size_t end = 0, characters = 0;
    while (end < utf8.size() && characters < ExcerptCharacters) {
        ++end;
        while (end < utf8.size() && (static_cast<unsigned char>(utf8[end]) & 0xC0) == 0x80) ++end;
        ++characters;
    }
    utf8 = utf8.substr(0, end);
    std::string meant;
    Cp1251FromUtf8(utf8, meant);  // as far as Windows-1251 goes
    return "the module reads " + lint.Q(meant) + " as " + lint.Q(utf8);
}

std::string Utf8Advice(const std::string& name, bool byte_order_mark)
{
    const std::string source = byte_order_mark ? "tail -c +4 " + name + " | " : std::string();
    const std::string input = byte_order_mark ? std::string() : " " + name;
    return "convert it: " + source + "iconv -f UTF-8 -t CP1251" + input + " > " + name +
           ".cp1251 (or in Notepad, \"Save as\" with the encoding \"ANSI\")";
}

// Returns the lines whose letters are not Windows-1251, so the rule checks
// leave them to this finding.
std::vector<bool> CheckEncoding(Lint& lint, const std::vector<FileLine>& lines, std::size_t lines_read)
{
    std::vector<bool> misencoded(lines.size() + 1, false);
    const bool byte_order_mark = lint.bytes.starts_with(Utf8ByteOrderMark);
    std::size_t first_utf8 = 0, utf8_lines = 0, lines_with_letters = 0;
    for (std::size_t number = 1; number <= lines_read; ++number) {
        std::string_view text = lines[number - 1].text;
        if (number == 1 && byte_order_mark) text.remove_prefix(std::min(text.size(), Utf8ByteOrderMark.size()));
        if (std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; }))
            continue;
        ++lines_with_letters;
        if (!IsUtf8Cyrillic(text)) continue;
        misencoded[number] = true;
        if (++utf8_lines == 1) first_utf8 = number;
    }
    const bool whole_file = utf8_lines > 0 && utf8_lines == lines_with_letters;
    if (byte_order_mark) {
        misencoded[1] = true;
        lint.Report(1, Severity::Error,
                    "the file starts with a UTF-8 byte-order mark, which the module reads as the text " +
                        lint.Q(Utf8ByteOrderMark) + " at the start of the first pattern; " +
                        (whole_file ? "the file is in UTF-8, not Windows-1251: " + Utf8Advice(lint.name, true)
                                    : "remove it: tail -c +4 " + lint.name + " > " + lint.name + ".new"));
    }
    if (whole_file && !byte_order_mark) {
        std::string_view text = lines[first_utf8 - 1].text;
        lint.Report(first_utf8, Severity::Error,
                    "the file is in UTF-8, not Windows-1251: " + MisreadExample(lint, text) +
                        ", so its rules never match; " + Utf8Advice(lint.name, false));
    } else if (!whole_file) {
        for (std::size_t number = 1; number <= lines_read; ++number)
            if (misencoded[number] && !(number == 1 && byte_order_mark))
                lint.Report(number, Severity::Error,
                            "this line is in UTF-8, the rest of the file in Windows-1251: " +
                                MisreadExample(lint, lines[number - 1].text) + "; retype it in Windows-1251");
    }
    return misencoded;
}

// ---- the rules -------------------------------------------------------------------

// A pattern and a replacement that both start and end with one space is the
// whole-word form, deliberate; any other blank at an end is usually a slip.
bool IsWholeWordForm(std::string_view text)
{
    return text.size() >= 3 && text.front() == ' ' && text.back() == ' ' && !IsBlank(text[1]) &&
           !IsBlank(text[text.size() - 2]);
}

void CheckBlanks(Lint& lint, std::size_t number, const ReplacementRule& rule)
{
    if (IsWholeWordForm(rule.pattern) && IsWholeWordForm(rule.replacement)) return;
    if (IsWholeWordForm(rule.pattern) && !rule.replacement.empty() && !IsBlank(rule.replacement.front()) &&
        !IsBlank(rule.replacement.back())) {
        const std::string spaced = lint.Message({" ", rule.replacement, " "});
        lint.Report(number, Severity::Warning,
                    lint.Message({"the pattern is a whole word between spaces but the replacement has none, so the "
                                  "words around it are joined to it: write ",
                                  Quote(spaced), " to keep them apart: ", Quote(rule.pattern), " -> ",
                                  Quote(rule.replacement)}));
        return;
    }
    // Where a blank stands at an end of the pattern and of the replacement.
    auto place = [](std::string_view text) -> std::string_view {
        const bool start = !text.empty() && IsBlank(text.front());
        const bool end = !text.empty() && IsBlank(text.back());
        return start && end ? "both ends" : start ? "the start" : end ? "the end" : "";
    };
    const std::string_view in_pattern = place(rule.pattern), in_replacement = place(rule.replacement);
    if (in_pattern.empty() && in_replacement.empty()) return;
    const std::string_view and_ = !in_pattern.empty() && !in_replacement.empty() ? " and " : "";
    lint.Report(number, Severity::Warning,
                lint.Message({"space or tab at ", in_pattern, in_pattern.empty() ? "" : " of the pattern", and_,
                              in_replacement, in_replacement.empty() ? "" : " of the replacement",
                              ": it is part of the rule, not layout: ", Quote(rule.pattern), " -> ",
                              Quote(rule.replacement)}));
}

void CheckUnmatchable(Lint& lint, const EffectiveRules& rules, FoldedRules& folded, std::size_t index)
{
    const ReplacementRule& rule = rules.list.rules[index];
    std::optional<PatternBlock> block;
    if (MayHoldBuiltinPattern(rule.pattern)) block = FindPatternBlock(folded, index, rule.pattern, BuiltinRuleCount);
    const bool by_builtin = block.has_value();
    // The pieces that only built-in rows remove were just found open.
    if (!block) block = FindPatternBlock(folded, index, rule.pattern, index, BuiltinRuleCount);
    if (!block) return;
    folded.never_matches[index] = true;
    const ReplacementRule& remover = rules.list.rules[block->remover];
    // What the built-in rules make of the pattern is what the text holds
    // where the author's word stood, unless that cannot match here either.
    // A text the rows wrote holds no piece the rows remove for good, so only
    // the dictionary's rules can block that form.
    std::string instead;
    if (by_builtin) {
        instead = BuiltinRewrite(rule.pattern);
        if (instead == rule.pattern || FindPatternBlock(folded, index, instead, index, BuiltinFormOpenBelow))
            instead.clear();
    }
    const std::string remover_line = std::to_string(
        by_builtin ? block->remover + 1 : rules.dictionary_lines[block->remover - BuiltinRuleCount]);
    const bool removes = remover.replacement.empty();
    lint.Report(rules.dictionary_lines[index - BuiltinRuleCount], Severity::Error,
                lint.Message({"pattern ", Quote(rule.pattern), " never matches: no text contains ",
                              Quote(std::string_view(rule.pattern).substr(block->offset, block->length)),
                              " any more once ", by_builtin ? "built-in row " : "line ", remover_line, " has ",
                              removes ? "removed every " : "turned every ", Quote(remover.pattern),
                              removes ? "" : " into ", removes ? Part("") : Quote(remover.replacement),
                              instead.empty() ? "" : "; write ", instead.empty() ? Part("") : Quote(instead),
                              instead.empty() ? "" : " instead"}));
}

void CheckRule(Lint& lint, const EffectiveRules& rules, FoldedRules& folded, const std::vector<bool>& misencoded,
               FirstRuleByKey& first_seen, std::size_t index)
{
    const ReplacementRule& rule = rules.list.rules[index];
    const std::size_t number = rules.dictionary_lines[index - BuiltinRuleCount];
    if (rule.pattern.empty()) {
        lint.Report(number, Severity::Warning, "empty pattern: the rule never changes any text");
        return;
    }
    CheckBlanks(lint, number, rule);
    const auto [earlier_index, fresh] = first_seen.Remember(RuleKey{folded.patterns[index], rule.replacement}, index);
    if (!fresh) {
        const bool case_differs = rules.list.rules[earlier_index].pattern != rule.pattern;
        lint.Report(number, Severity::Warning,
                    lint.Message({"repeats the rule on line ",
                                  std::to_string(rules.dictionary_lines[earlier_index - BuiltinRuleCount]),
                                  case_differs ? " (letter case in a pattern makes no difference)" : ""}));
        return;
    }
    if (!misencoded[number]) CheckUnmatchable(lint, rules, folded, index);
}

void CheckRules(Lint& lint, const EffectiveRules& rules, const std::vector<bool>& misencoded)
{
    FoldedRules folded = FoldRulesWithBuiltinRowsMarked(rules.list);
    FirstRuleByKey first_seen(rules.list.rules.size() - BuiltinRuleCount);  // -> index of the first such rule
    for (std::size_t index = BuiltinRuleCount; index < rules.list.rules.size(); ++index) {
        CheckRule(lint, rules, folded, misencoded, first_seen, index);
        SettleNextRule(folded);  // its mark is final: later rules query past it
    }
}

Finding Utf16Finding(const std::string& name)
{
    return {1, Severity::Error,
            "the file is in UTF-16 (\"Unicode\" in Notepad), but the module reads Windows-1251 bytes; "
            "convert it: iconv -f UTF-16 -t CP1251 " + name + " > " + name +
                ".cp1251 (or in Notepad, \"Save as\" with the encoding \"ANSI\")"};
}
}  // namespace

std::vector<Finding> LintDictionary(std::string_view bytes, const std::string& name, Encoding encoding)
{
    // A file in UTF-16 has that one finding, and no rules worth reading.
    if (StartsWithUtf16ByteOrderMark(bytes)) return {Utf16Finding(name)};
    return LintDictionary(bytes, ReadEffectiveRules(bytes, name), encoding);
}

std::vector<Finding> LintDictionary(std::string_view bytes, const EffectiveRules& rules, Encoding encoding)
{
    const std::string& name = rules.dictionary_name;
    if (StartsWithUtf16ByteOrderMark(bytes)) return {Utf16Finding(name)};
    Lint lint{bytes, name, encoding, {}};
    // Room for the findings of most files at once: the list grown from
    // nothing is copied over at every doubling.
    lint.findings.reserve(FindingsReserved);
    const std::string_view data = DictionaryData(bytes);
    const std::size_t sub = data.size() < bytes.size() ? data.size() : std::string_view::npos;
    std::string cleaned;  // the lines' texts that differ from their bytes
    const std::vector<FileLine> lines = SplitLines(data, cleaned);
    const bool long_line = rules.scan_end.stopped_at_long_line;
    const std::size_t lines_read = long_line ? rules.scan_end.long_line_number - 1 : lines.size();

    for (std::size_t number = 1; number <= lines_read; ++number) CheckLineBytes(lint, number, lines[number - 1]);
    if (long_line)
        CheckLongLine(lint, rules.scan_end.long_line_number, lines);
    else if (sub != std::string_view::npos)
        CheckEndOfData(lint, sub);
    const std::vector<bool> misencoded = CheckEncoding(lint, lines, lines_read);
    CheckRules(lint, rules, misencoded);

    SortByLine(lint.findings);
    // A member is copied on return unless moved: every message again.
    return std::move(lint.findings);
}

void SortByLine(std::vector<Finding>& findings)
{
    // Stable: findings on one line keep the order they were made in.
    std::stable_sort(findings.begin(), findings.end(),
                     [](const Finding& a, const Finding& b) { return a.line < b.line; });
}
