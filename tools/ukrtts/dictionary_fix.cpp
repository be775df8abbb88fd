#include "dictionary_fix.h"

#include <algorithm>
#include <cstdio>
#include <forward_list>
#include <functional>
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
#include "unmatchable_patterns.h"

namespace {
struct Fixer {
    Encoding encoding;
    DictionaryFix result;

    void Changed(std::size_t line, std::string message)
    {
        result.changes.push_back({line, Severity::Fixed, std::move(message)});
    }
    void Cannot(std::size_t line, std::string message)
    {
        result.convertible = false;
        result.problems.push_back({line, Severity::Error, std::move(message)});
    }
    std::string Q(std::string_view cp1251) const { return Quoted(cp1251, encoding); }
};

// ---- the encoding ------------------------------------------------------------

void ReportMissing(Fixer& fixer, const Conversion& conversion, std::size_t first_line)
{
    std::size_t line = first_line, counted_to = 0;
    for (const Conversion::Missing& missing : conversion.missing) {
        line += static_cast<std::size_t>(std::count(conversion.cp1251.begin() + static_cast<std::ptrdiff_t>(counted_to),
                                                    conversion.cp1251.begin() + static_cast<std::ptrdiff_t>(missing.byte_offset),
                                                    '\n'));
        counted_to = missing.byte_offset;
        char name[16];
        std::snprintf(name, sizeof name, "U+%04X", static_cast<unsigned>(missing.code_point));
        std::string shown = name;
        if (fixer.encoding == Encoding::Utf8) shown += " \"" + Utf8Encode(missing.code_point) + "\"";
        fixer.Cannot(line, "the character " + shown +
                               " has no Windows-1251 form, so the file cannot be converted: replace it and fix "
                               "again; nothing was written");
    }
}

// The file in Windows-1251, or nothing when it cannot be.
std::optional<std::string> ToWindows1251(Fixer& fixer, std::string_view original)
{
    if (StartsWithUtf16ByteOrderMark(original)) {
        const Conversion conversion = ConvertUtf16(original);
        if (!conversion.valid) {
            fixer.Cannot(1, "the file starts as UTF-16 does but is not UTF-16 (a character is cut off); nothing "
                            "was written");
            return std::nullopt;
        }
        ReportMissing(fixer, conversion, 1);
        if (!fixer.result.convertible) return std::nullopt;
        fixer.Changed(1, "converted the file from UTF-16 to Windows-1251");
        return conversion.cp1251;
    }
    std::string_view text = original;
    const bool byte_order_mark = text.starts_with(Utf8ByteOrderMark);
    if (byte_order_mark) text.remove_prefix(Utf8ByteOrderMark.size());

    bool utf8_line = false;
    ForEachRawDictionaryLine(text, [&](std::size_t, std::string_view line, bool) {
        utf8_line = utf8_line || IsUtf8Cyrillic(line);
    });
    if (utf8_line) {
        const Conversion whole = ConvertUtf8(text);
        if (whole.valid) {
            ReportMissing(fixer, whole, 1);
            if (!fixer.result.convertible) return std::nullopt;
            fixer.Changed(1, byte_order_mark
                                 ? "converted the file from UTF-8 to Windows-1251 and removed its byte-order mark"
                                 : "converted the file from UTF-8 to Windows-1251");
            return whole.cp1251;
        }
    }
    if (byte_order_mark)
        fixer.Changed(1, "removed the UTF-8 byte-order mark, which the module read as " + fixer.Q(Utf8ByteOrderMark) +
                             " at the start of the first pattern");
    // Lines pasted in UTF-8 into a file in Windows-1251.
    std::string cp1251;
    cp1251.reserve(text.size());
    ForEachRawDictionaryLine(text, [&](std::size_t number, std::string_view line, bool has_feed) {
        if (IsUtf8Cyrillic(line)) {
            const Conversion conversion = ConvertUtf8(line);
            ReportMissing(fixer, conversion, number);
            cp1251 += conversion.cp1251;
            fixer.Changed(number, "converted this line from UTF-8 to Windows-1251, the encoding of the rest of the file");
        } else {
            cp1251 += line;
        }
        if (has_feed) cp1251 += '\n';
    });
    if (!fixer.result.convertible) return std::nullopt;
    return cp1251;
}

// ---- line breaks ---------------------------------------------------------------

// Every carriage return with text before it and after it on its line becomes
// a line break, as editors that show it as one meant it; so do those ending
// the data when the line had such a break. A CR at the start of a line, or
// before its line feed, is left: the module reads past it. The lines of the
// result are the lines as such editors show the file, and later changes are
// reported by them.
std::string BreakAtLoneCarriageReturns(Fixer& fixer, const std::string& data)
{
    const std::string_view head = DictionaryData(data);
    std::size_t with_return = 0, bare = 0;
    for (std::size_t at = head.find('\n'); at != std::string_view::npos; at = head.find('\n', at + 1))
        ++(at > 0 && head[at - 1] == DictionaryCarriageReturn ? with_return : bare);
    // The file's own kind of break; CR LF in a file without line feeds, as Windows editors write.
    const bool windows_breaks = with_return > bare || bare == 0;
    const std::string_view line_break = windows_breaks ? "\r\n" : "\n";

    std::string out;
    out.reserve(data.size() + data.size() / 16);
    std::size_t shown_line = 1;
    ForEachRawDictionaryLine(head, [&](std::size_t, std::string_view line, bool has_feed) {
        if (line.find(DictionaryCarriageReturn) == std::string_view::npos) {  // most lines: as they are
            out += line;
            if (has_feed) out += '\n';
            ++shown_line;
            return;
        }
        const std::size_t first_shown_line = shown_line;
        const std::size_t first = line.find_first_not_of(DictionaryCarriageReturn);
        const std::size_t last = line.find_last_not_of(DictionaryCarriageReturn);
        bool broken = false;
        for (std::size_t i = 0; i < line.size(); ++i) {
            const bool inside = first != std::string_view::npos && i > first && i < last;
            const bool at_end_of_data = broken && !has_feed && i > last;
            if (line[i] != DictionaryCarriageReturn || !(inside || at_end_of_data)) {
                out += line[i];
                continue;
            }
            out += line_break;
            ++shown_line;
            broken = true;
        }
        if (broken)
            fixer.Changed(first_shown_line, std::string("made each carriage return (CR) without a line feed a line break (") +
                                      (windows_breaks ? "CR LF" : "LF") +
                                      "), as editors show it; the module read the text around it as one line");
        if (has_feed) out += '\n';
        ++shown_line;
    });
    out.append(data, head.size());  // from the SUB on, as it was
    return out;
}

// ---- the rules -------------------------------------------------------------------

constexpr unsigned char FoldedI = 0xB2, FoldedYa = 0xDF, FoldedYu = 0xDE, FoldedSoft = 0xDC, FoldedO = 0xCE;
constexpr unsigned char FoldedTse = 0xD6, FoldedChe = 0xD7, FoldedSha = 0xD8, FoldedShcha = 0xD9;
constexpr unsigned char FoldedGhe = 0xA5;

unsigned char FoldedByte(char c) { return static_cast<unsigned char>(FoldCase(c)); }

struct PlannedLine {
    std::optional<std::string> pattern;  // written in place of the line's pattern
    std::size_t pattern_length = 0;      // of the pattern it replaces
    bool dropped = false;
};

struct RuleFixing {
    Fixer& fixer;
    const EffectiveRules& rules;
    const std::vector<std::string_view>& lines;  // raw, by line number - 1
    FoldedRules folded;
    FirstRuleByKey first_seen;  // -> line
    std::vector<PlannedLine> plan;                                     // by line number - 1
    // The folded patterns as written of the rules whose pattern the fixing
    // rewrote in `folded`, for first_seen. A list keeps them in place, and
    // unlike a deque takes no memory for most files, which have none.
    std::forward_list<std::string> written_patterns;

    // The pattern as the built-in rows leave it, when it never matches as
    // written only because of them and that form is certain and can match.
    std::optional<std::string> BuiltinForm(std::size_t index, std::string_view pattern, std::size_t line) const
    {
        // The checks that look at the pattern alone first: they cost no query.
        if (!BuiltinFormIsCertain(pattern)) return std::nullopt;
        // Where the module's line starts with the pattern in the file (no CR inside it).
        const std::string_view raw = lines[line - 1];
        const std::size_t start = std::min(raw.size(), raw.find_first_not_of(DictionaryCarriageReturn));
        if (!raw.substr(start).starts_with(pattern)) return std::nullopt;
        if (!MayHoldBuiltinPattern(pattern) || !FindPatternBlock(folded, index, pattern, BuiltinRuleCount))
            return std::nullopt;
        std::string instead = BuiltinRewrite(pattern);
        if (instead == pattern || FindPatternBlock(folded, index, instead, index, BuiltinFormOpenBelow))
            return std::nullopt;
        // Windows-1251 letters can make valid UTF-8 ("Рё" is "и"): a line
        // written so would be taken for a pasted one and converted next time,
        // a rule of other letters. It stays as the author wrote it.
        const std::string written =
            std::string(raw.substr(0, start)) + instead + std::string(raw.substr(start + pattern.size()));
        if (IsUtf8Cyrillic(written)) return std::nullopt;
        return instead;
    }

    void FixRule(std::size_t index)
    {
        const std::string_view pattern = rules.list.rules[index].pattern;
        const std::string_view replacement = rules.list.rules[index].replacement;
        const std::size_t line = rules.dictionary_lines[index - BuiltinRuleCount];
        if (pattern.empty()) return;
        std::string_view written_folded = folded.patterns[index];
        // Most patterns can match, and one query says so.
        folded.never_matches[index] = FindPatternBlock(folded, index, pattern, index).has_value();
        std::optional<std::string> instead;
        if (folded.never_matches[index]) instead = BuiltinForm(index, pattern, line);
        if (instead) {
            fixer.Changed(line, "wrote the pattern " + fixer.Q(pattern) + " as the built-in rules leave it, " +
                                    fixer.Q(*instead) + ": as written it never matched");
            written_folded = written_patterns.emplace_front(written_folded);
            ReplaceUnsettledPattern(folded, *instead);
            plan[line - 1] = PlannedLine{std::move(*instead), pattern.size(), false};
            folded.never_matches[index] = false;  // BuiltinForm found nothing that blocks it
        }
        // The rule as it now stands, and as it was written.
        const RuleKey key{folded.patterns[index], replacement};
        const RuleKey written_key{written_folded, replacement};
        std::optional<std::size_t> earlier = first_seen.Find(key);
        if (!earlier) earlier = first_seen.Find(written_key);
        if (!earlier) {
            first_seen.Remember(key, line);
            first_seen.Remember(written_key, line);
            return;
        }
        // A repeat still changes text when the rules before it can bring its
        // pattern back (say "ка=кка"): that one stays, with the check's warning.
        if (!folded.never_matches[index]) return;
        // What follows a SUB stays; alone on its line it must not read as UTF-8.
        const std::string_view raw = lines[line - 1];
        const std::size_t sub = raw.find(DictionaryEndOfData);
        if (sub != std::string_view::npos && IsUtf8Cyrillic(raw.substr(sub))) return;
        plan[line - 1] = PlannedLine{std::nullopt, 0, true};
        fixer.Changed(line, "dropped this line: it repeats the rule on line " +
                                        std::to_string(*earlier) + " and so changes no text");
    }
};

std::string FixRules(Fixer& fixer, const std::string& data)
{
    const EffectiveRules rules = ReadEffectiveRules(data, {});
    std::vector<std::string_view> lines;
    lines.reserve(static_cast<std::size_t>(std::count(data.begin(), data.end(), '\n')) + 1);
    ForEachRawDictionaryLine(data, [&](std::size_t, std::string_view line, bool) { lines.push_back(line); });

    // Each rule is remembered by its key as it stands and as it was written.
    FirstRuleByKey first_seen(2 * (rules.list.rules.size() - BuiltinRuleCount));
    RuleFixing fixing{fixer, rules, lines, FoldRulesWithBuiltinRowsMarked(rules.list), std::move(first_seen),
                      std::vector<PlannedLine>(lines.size()), {}};
    for (std::size_t index = BuiltinRuleCount; index < rules.list.rules.size(); ++index) {
        fixing.FixRule(index);
        SettleNextRule(fixing.folded);
    }

    std::string out;
    out.reserve(data.size());
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string_view line = lines[i];
        const PlannedLine& planned = fixing.plan[i];
        if (planned.dropped) {
            // Whatever follows a SUB stays, though the module never reads it.
            const std::size_t sub = line.find(DictionaryEndOfData);
            if (sub != std::string_view::npos) out += line.substr(sub);
            if (sub != std::string_view::npos && i + 1 < lines.size()) out += '\n';
            continue;
        }
        if (planned.pattern) {
            const std::size_t start = line.find_first_not_of(DictionaryCarriageReturn);
            out += line.substr(0, start);
            out += *planned.pattern;
            out += line.substr(start + planned.pattern_length);
        } else {
            out += line;
        }
        if (i + 1 < lines.size()) out += '\n';
    }
    return out;
}
}  // namespace

bool BuiltinFormIsCertain(std::string_view pattern)
{
    if (pattern.empty()) return true;
    const unsigned char first = FoldedByte(pattern.front()), last = FoldedByte(pattern.back());
    // і я ю ь о at the start: a ц, ь, ч, ш or щ before the pattern would be
    // replaced together with it (ці ця цю ць цьо ьо чо що шо).
    for (unsigned char taken : {FoldedI, FoldedYa, FoldedYu, FoldedSoft, FoldedO})
        if (first == taken) return false;
    // ц ь ч ш щ at the end: replaced together with an і я ю ь о after it.
    for (unsigned char taking : {FoldedTse, FoldedSoft, FoldedChe, FoldedSha, FoldedShcha})
        if (last == taking) return false;
    // ґ alone between spaces has a form of its own: one at an end of the
    // pattern beside no letter of it depends on what is outside.
    if (first == FoldedGhe && (pattern.size() == 1 || pattern[1] == ' ')) return false;
    if (last == FoldedGhe && (pattern.size() == 1 || pattern[pattern.size() - 2] == ' ')) return false;
    return true;
}

namespace {
// One pass of every correction over the bytes given.
DictionaryFix FixOnce(std::string_view bytes, Encoding encoding)
{
    Fixer fixer{encoding, {}};
    // Until nothing changes: text converted twice over (UTF-8 read as
    // Windows-1251 and saved as UTF-8 again) still reads as UTF-8 once
    // converted, and a line pasted in UTF-8 behind a lone carriage return
    // shows only once that is a line break. Every conversion makes the file
    // shorter and line breaks need making only once, so this ends.
    std::string text(bytes);
    for (;;) {
        const std::optional<std::string> converted = ToWindows1251(fixer, text);
        if (!converted) {
            fixer.result.changes.clear();
            return std::move(fixer.result);
        }
        std::string broken = BreakAtLoneCarriageReturns(fixer, *converted);
        if (broken == text) break;
        text = std::move(broken);
    }
    fixer.result.bytes = FixRules(fixer, text);
    SortByLine(fixer.result.changes);
    return std::move(fixer.result);
}
}  // namespace

DictionaryFix FixDictionary(std::string_view bytes, Encoding encoding)
{
    // The copy must be one a second fix leaves alone, but a pass can make
    // what the next one corrects: once a rule before it is rewritten or
    // dropped, a pattern that was blocked can take the form the built-in
    // rules leave, or that form can need the rules once more. So the passes
    // repeat on their own copy until it stays as it is. Such chains are
    // short; one that does not end in a few passes leaves the file unwritten
    // rather than write a copy whose next fix would change it again.
    constexpr int MaxPasses = 8;
    DictionaryFix fix = FixOnce(bytes, encoding);
    // A pass that leaves the file as it is has already shown that the next
    // one would: it read the same bytes.
    if (fix.convertible && fix.changes.empty() && fix.bytes == bytes) return fix;
    for (int pass = 1; fix.convertible; ++pass) {
        DictionaryFix again = FixOnce(fix.bytes, encoding);
        if (again.convertible && again.changes.empty() && again.bytes == fix.bytes) return fix;
        if (!again.convertible || pass == MaxPasses) {
            DictionaryFix unsettled;
            unsettled.convertible = false;
            unsettled.problems.push_back({1, Severity::Error,
                                          "each correction of the file calls for another, so no corrected copy "
                                          "stays as it is; nothing was written"});
            return unsettled;
        }
        // Later passes name the lines of the copy they read, which stand
        // where the file's lines do unless an earlier pass dropped or split one.
        fix.changes.insert(fix.changes.end(), again.changes.begin(), again.changes.end());
        SortByLine(fix.changes);
        fix.bytes = std::move(again.bytes);
    }
    return fix;
}
