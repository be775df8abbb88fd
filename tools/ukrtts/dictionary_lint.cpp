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
#include "engine_spelling.h"
#include "messages.h"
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

struct Lint {
    std::string_view bytes;
    const std::string& name;
    Encoding encoding;
    std::vector<Finding> findings;
    bool whole_file_utf8 = false;  // every line with letters in it is UTF-8

    void Report(std::size_t line, Severity severity, std::string message)
    {
        findings.push_back({line, severity, std::move(message)});
    }
    std::string Q(std::string_view cp1251) const { return Quoted(cp1251, encoding); }
    std::string Say(std::string_view english, std::initializer_list<std::string_view> values) const
    {
        return ::Say(english, values, encoding);
    }
    std::string Count(std::size_t n, std::string_view one, std::string_view many) const
    {
        return SayCount(n, one, many, {}, encoding);
    }
};

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

bool AllBlank(std::string_view text) { return std::all_of(text.begin(), text.end(), IsBlank); }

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

// A line that starts so and holds no "=" is a comment to people; the module
// skips it as it skips every line without "=".
bool StartsAsComment(std::string_view text)
{
    if (text.starts_with(Utf8ByteOrderMark)) text.remove_prefix(Utf8ByteOrderMark.size());
    return text.starts_with(';') || text.starts_with('#');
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
    if (!SplitDictionaryLine(text, pattern, replacement)) return std::string(Tr("no rule, having no \"=\"", lint.encoding));
    return lint.Say("the rule {1} -> {2}", {lint.Q(pattern), lint.Q(replacement)});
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
                    lint.Say("carriage return (CR) without a line feed: it ends no line; the module removes it and "
                             "reads the text on both sides as one line, which yields {1}",
                             {WhatLineYields(lint, line.text)}));

    const std::size_t nul = line.clean.find('\0');
    if (nul != std::string::npos && line.clean.find_first_not_of('\0', nul) != std::string::npos) {
        const bool separator_lost = !YieldsRule(line.text) && line.clean.find(DictionarySeparator, nul) != std::string::npos;
        lint.Report(number, Severity::Error,
                    lint.Say("NUL byte (0x00): the module ignores the rest of the line after it, {1}, so the line "
                             "yields {2}",
                             {lint.Q(std::string_view(line.clean).substr(nul + 1)),
                              separator_lost ? std::string(Tr("no rule", lint.encoding)) : WhatLineYields(lint, line.text)}));
        return;
    }
    if (line.clean.find(DictionarySeparator) == std::string::npos && !AllBlank(line.clean) &&
        !StartsAsComment(line.clean))
        lint.Report(number, Severity::Warning,
                    std::string(Tr("no \"=\" on this line: the module skips it; a comment line starts with ; or #",
                                   lint.encoding)));
}

void CheckLongLine(Lint& lint, std::size_t number, const std::vector<FileLine>& lines)
{
    const FileLine& line = lines[number - 1];
    std::size_t rules_lost = 0;
    for (std::size_t i = number - 1; i < lines.size(); ++i)
        if (YieldsRule(lines[i].clean)) ++rules_lost;
    lint.Report(number, Severity::Error,
                lint.Say("line is {1} bytes long (carriage returns not counted), more than the {2} the module reads: "
                         "reading stops here, so this line and the {3} after it are ignored ({4})",
                         {std::to_string(line.clean.size()), std::to_string(MaxDictionaryLine),
                          lint.Count(lines.size() - number, "{1} line", "{1} lines"),
                          lint.Count(rules_lost, "{1} rule lost", "{1} rules lost")}));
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
                lint.Say("SUB byte (0x1A, Ctrl+Z) ends the data for the module: it ignores the rest of the file "
                         "({1}, {2})",
                         {lint.Count(lines, "{1} more line", "{1} more lines"),
                          lint.Count(rules, "{1} rule", "{1} rules")}));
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
    return lint.Say("the module reads {1} as {2}", {lint.Q(meant), lint.Q(utf8)});
}

// How to convert a whole file: the tool itself, wherever it runs, or the editor.
std::string ConversionAdvice(const std::string& name, Encoding encoding)
{
    return Say("ukrtts check --fix \"{1}\" writes it converted (or in Notepad, \"Save as\" with the encoding \"ANSI\")",
               {name}, encoding);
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
    lint.whole_file_utf8 = whole_file;
    if (byte_order_mark) {
        misencoded[1] = true;
        lint.Report(1, Severity::Error,
                    whole_file ? lint.Say("the file starts with a UTF-8 byte-order mark, which the module reads as the "
                                          "text {1} at the start of the first pattern; the file is in UTF-8, not "
                                          "Windows-1251: {2}",
                                          {lint.Q(Utf8ByteOrderMark), ConversionAdvice(lint.name, lint.encoding)})
                               : lint.Say("the file starts with a UTF-8 byte-order mark, which the module reads as the "
                                          "text {1} at the start of the first pattern; ukrtts check --fix \"{2}\" "
                                          "writes it without",
                                          {lint.Q(Utf8ByteOrderMark), lint.name}));
    }
    if (whole_file && !byte_order_mark) {
        std::string_view text = lines[first_utf8 - 1].text;
        lint.Report(first_utf8, Severity::Error,
                    lint.Say("the file is in UTF-8, not Windows-1251: {1}, so its rules never match; {2}",
                             {MisreadExample(lint, text), ConversionAdvice(lint.name, lint.encoding)}));
    } else if (!whole_file) {
        for (std::size_t number = 1; number <= lines_read; ++number)
            if (misencoded[number] && !(number == 1 && byte_order_mark))
                lint.Report(number, Severity::Error,
                            lint.Say("this line is in UTF-8, the rest of the file in Windows-1251: {1}; ukrtts check "
                                     "--fix \"{2}\" converts it",
                                     {MisreadExample(lint, lines[number - 1].text), lint.name}));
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
        const std::string spaced = " " + std::string(rule.replacement) + " ";
        lint.Report(number, Severity::Warning,
                    lint.Say("the pattern is a whole word between spaces but the replacement has none, so the words "
                             "around it are joined to it: write {1} to keep them apart: {2} -> {3}",
                             {lint.Q(spaced), lint.Q(rule.pattern), lint.Q(rule.replacement)}));
        return;
    }
    // Where a blank stands at an end of the pattern and of the replacement.
    auto place = [](std::string_view text) -> std::string_view {
        const bool start = !text.empty() && IsBlank(text.front());
        const bool end = !text.empty() && IsBlank(text.back());
        return start && end ? Translatable("both ends") : start ? Translatable("the start")
                                           : end       ? Translatable("the end")
                                                       : "";
    };
    const std::string_view in_pattern = place(rule.pattern), in_replacement = place(rule.replacement);
    if (in_pattern.empty() && in_replacement.empty()) return;
    const std::string pattern = lint.Q(rule.pattern), replacement = lint.Q(rule.replacement);
    const std::string_view at_pattern = Tr(in_pattern, lint.encoding), at_replacement = Tr(in_replacement, lint.encoding);
    lint.Report(number, Severity::Warning,
                in_replacement.empty()
                    ? lint.Say("space or tab at {1} of the pattern: it is part of the rule, not layout: {2} -> {3}",
                               {at_pattern, pattern, replacement})
                : in_pattern.empty()
                    ? lint.Say("space or tab at {1} of the replacement: it is part of the rule, not layout: {2} -> {3}",
                               {at_replacement, pattern, replacement})
                    : lint.Say("space or tab at {1} of the pattern and {2} of the replacement: it is part of the rule, "
                               "not layout: {3} -> {4}",
                               {at_pattern, at_replacement, pattern, replacement}));
}

// "the rule on line 5", or with several files "the rule at a.dic:5".
std::string RuleOnLine(const Lint& lint, const EffectiveRules& rules, std::size_t line)
{
    if (rules.parts.empty()) return lint.Say("the rule on line {1}", {std::to_string(line)});
    return lint.Say("the rule at {1}", {LineOrigin(rules, line)});
}

// A replacement reaches the engine as written: a letter it cannot read is
// lost on the way to the ear.
void CheckReplacementLetters(Lint& lint, std::size_t number, const ReplacementRule& rule)
{
    const char letter = FirstLetterTheEngineCannotRead(rule.replacement);
    if (letter == 0) return;
    const std::string replacement = lint.Q(rule.replacement), shown_letter = lint.Q(std::string_view(&letter, 1));
    const std::optional<std::string> instead = ReplacementInEngineSpelling(rule.replacement);
    lint.Report(number, Severity::Warning,
                instead ? lint.Say("the replacement {1} holds {2}, which the engine cannot read (it reads Russian "
                                   "spelling); write {3}, as the built-in rules write it",
                                   {replacement, shown_letter, lint.Q(*instead)})
                        : lint.Say("the replacement {1} holds {2}, which the engine cannot read (it reads Russian "
                                   "spelling); write the word as the engine spells it (ukrtts rewrite shows how the "
                                   "built-in rules spell it)",
                                   {replacement, shown_letter}));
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
    const std::string remover_rule =
        by_builtin ? RuleOrigin(rules, block->remover, lint.encoding)
                   : RuleOnLine(lint, rules, rules.dictionary_lines[block->remover - BuiltinRuleCount]);
    const std::string pattern = lint.Q(rule.pattern);
    const std::string piece = lint.Q(std::string_view(rule.pattern).substr(block->offset, block->length));
    std::string message =
        remover.replacement.empty()
            ? lint.Say("pattern {1} never matches: no text contains {2} any more once {3} has removed every {4}",
                       {pattern, piece, remover_rule, lint.Q(remover.pattern)})
            : lint.Say("pattern {1} never matches: no text contains {2} any more once {3} has turned every {4} into {5}",
                       {pattern, piece, remover_rule, lint.Q(remover.pattern), lint.Q(remover.replacement)});
    if (!instead.empty()) message += lint.Say("; write {1} instead", {lint.Q(instead)});
    lint.Report(rules.dictionary_lines[index - BuiltinRuleCount], Severity::Error, std::move(message));
}

void CheckRule(Lint& lint, const EffectiveRules& rules, FoldedRules& folded, const std::vector<bool>& misencoded,
               FirstRuleByKey& first_seen, std::size_t index)
{
    const ReplacementRule& rule = rules.list.rules[index];
    const std::size_t number = rules.dictionary_lines[index - BuiltinRuleCount];
    if (StartsAsComment(rule.pattern)) {
        lint.Report(number, Severity::Error,
                    lint.Say("the line starts as a comment does, with {1}, but holds \"=\": the module reads it as the "
                             "rule {2} -> {3}; a comment line holds no \"=\"",
                             {lint.Q(rule.pattern.substr(0, 1)), lint.Q(rule.pattern), lint.Q(rule.replacement)}));
        return;
    }
    if (rule.pattern.empty()) {
        lint.Report(number, Severity::Warning, std::string(Tr("empty pattern: the rule never changes any text", lint.encoding)));
        return;
    }
    CheckBlanks(lint, number, rule);
    const auto [earlier_index, fresh] = first_seen.Remember(RuleKey{folded.patterns[index], rule.replacement}, index);
    if (!fresh) {
        const bool case_differs = rules.list.rules[earlier_index].pattern != rule.pattern;
        const std::string earlier = RuleOnLine(lint, rules, rules.dictionary_lines[earlier_index - BuiltinRuleCount]);
        lint.Report(number, Severity::Warning,
                    case_differs ? lint.Say("repeats {1} (letter case in a pattern makes no difference)", {earlier})
                                 : lint.Say("repeats {1}", {earlier}));
        return;
    }
    if (misencoded[number]) return;
    CheckReplacementLetters(lint, number, rule);
    CheckUnmatchable(lint, rules, folded, index);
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

// The characters of a file in UTF-8 or UTF-16 that Windows-1251 has no form
// for, each on its line; an apostrophe of another kind has a form to write.
void CheckMissing(Lint& lint, const Conversion& conversion)
{
    const std::vector<std::size_t> missing_lines = LinesOf(conversion, conversion.missing);
    for (std::size_t i = 0; i < missing_lines.size(); ++i)
        lint.Report(missing_lines[i], Severity::Error,
                    lint.Say("the character {1} has no Windows-1251 form: replace it, then convert the file",
                             {CharacterName(conversion.missing[i].code_point, lint.encoding)}));
    const std::vector<std::size_t> apostrophe_lines = LinesOf(conversion, conversion.apostrophes);
    for (std::size_t i = 0; i < apostrophe_lines.size(); ++i)
        lint.Report(apostrophe_lines[i], Severity::Error,
                    lint.Say("the character {1} has no Windows-1251 form: write {2} or {3} instead (ukrtts check --fix "
                             "\"{4}\" writes {2})",
                             {CharacterName(conversion.apostrophes[i].code_point, lint.encoding),
                              lint.Q(Windows1251Apostrophe), lint.Q("'"), lint.name}));
}

// The rules of a file in UTF-8 or UTF-16 as they will be once it is
// converted, so that one check tells all that is to be done.
void CheckConvertedRules(Lint& lint, const Conversion& conversion)
{
    CheckMissing(lint, conversion);
    const EffectiveRules converted = ReadEffectiveRules(conversion.cp1251, lint.name);
    CheckRules(lint, converted, std::vector<bool>(conversion.cp1251.size() + 2, false));
}
}  // namespace

std::vector<Finding> LintDictionary(std::string_view bytes, const std::string& name, Encoding encoding)
{
    return LintDictionary(bytes, ReadEffectiveRules(bytes, name), encoding);
}

std::vector<Finding> LintDictionary(std::string_view bytes, const EffectiveRules& rules, Encoding encoding)
{
    const std::string& name = rules.dictionary_name;
    Lint lint{bytes, name, encoding, {}};
    if (StartsWithUtf16ByteOrderMark(bytes)) {
        lint.Report(1, Severity::Error,
                    lint.Say("the file is in UTF-16 (\"Unicode\" in Notepad), but the module reads Windows-1251 bytes; {1}",
                             {ConversionAdvice(name, encoding)}));
        if (const Conversion conversion = ConvertUtf16(bytes); conversion.valid) CheckConvertedRules(lint, conversion);
        SortByLine(lint.findings);
        return std::move(lint.findings);
    }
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
    const Conversion conversion =
        lint.whole_file_utf8 ? ConvertUtf8(bytes.substr(bytes.starts_with(Utf8ByteOrderMark) ? Utf8ByteOrderMark.size() : 0))
                             : Conversion{false, {}, {}, {}};
    if (conversion.valid)
        CheckConvertedRules(lint, conversion);
    else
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
