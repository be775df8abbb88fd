// Rewriting with an arbitrary dictionary and an arbitrary text, compared byte
// for byte with the reference rewriting.
//
// Input: dictionary bytes, a SUB byte, then the text. SUB ends a dictionary's
// data anyway, so the whole input also reads as that dictionary. Without a SUB
// the text is empty.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "builtin_rules.h"
#include "byte_scan.h"
#include "case_fold.h"
#include "check.h"
#include "dictionary_format.h"
#include "process_rules.h"
#include "reference_rewrite.h"
#include "rule_index.h"
#include "rule_list.h"
#include "search_path.h"
#include "string_results.h"
#include "text_operation.h"

namespace {

// Bounds that keep one run well under a millisecond, so that a campaign of
// millions of inputs is practical. Rewriting costs about the bytes it looks
// up in the index: the text, and around every replacement a dictionary rule
// makes. So the rules past the point where a reference text outgrows
// MaxWorkingText, or where the texts the dictionary rules have made add up to
// more than MaxRewritingWork, are dropped for this input. Both leave the
// shared buffer's edge (a result of 1023, 1024 or 1025 bytes) well within
// reach, from a long text alone or from a short one through a few rules.
constexpr std::size_t MaxDictionaryRules = 64;
constexpr std::size_t MaxText = 1152;
constexpr std::size_t MaxWorkingText = 2048;
constexpr std::size_t MaxRewritingWork = 4096;
constexpr std::uint32_t SubstitutionChecksOneIn = 8;
constexpr std::uint32_t PlainNullTextChecksOneIn = 4;

// The most bytes of the rules that fill a short list up to the index's
// minimum (FillerRules): four-byte patterns, each its own replacement.
constexpr std::size_t FillerRuleBytes = (BuiltinRuleCount + MinIndexedRules) * 2 * 4;

RuleList ReadDictionary(std::string_view bytes)
{
    // Room for the rule texts first, as loading makes it from the file's
    // size, here with the built-in rows' and the fillers' (FillerRules), so
    // the texts are not copied over and over as they grow.
    static const std::size_t builtin_bytes = [] {
        std::size_t bytes = 0;
        for (const BuiltinRule& row : BuiltinRules) bytes += row.pattern.size() + row.replacement.size();
        return bytes;
    }();
    RuleList list;
    ReserveRuleTexts(list.rules, builtin_bytes + bytes.size() + FillerRuleBytes);
    AppendBuiltinRules(list.rules);
    std::size_t at = 0;
    auto next_byte = [&]() -> int {
        return at < bytes.size() ? static_cast<unsigned char>(bytes[at++]) : EOF;
    };
    ScanDictionaryLines(next_byte, [&](std::size_t, std::string_view line) {
        std::string_view pattern, replacement;
        if (list.rules.size() < BuiltinRuleCount + MaxDictionaryRules &&
            SplitDictionaryLine(line, pattern, replacement))
            AppendRule(list, pattern, replacement);
    });
    return list;
}

// The reference results of the input's three texts (the text, the part of it
// before any NUL, the empty text) through the leading rules of the list that
// keep them within the bounds above; `kept` says how many. The
// texts go through the rules side by side, so no rule is tried twice, and a
// text that equals another is not rewritten again. When asked, checks on the
// way each single substitution too: the fast rewriting may pass over a rule,
// and ReplaceAllIgnoreCase must still agree on its own. It runs the same
// substitution that the rewriting runs for every rule it does not pass over,
// so one input in SubstitutionChecksOneIn is enough.
struct BoundedReferences {
    std::size_t kept = 0;
    std::string text, host_text, empty_text;
    bool empty_text_changed = false;  // some kept rule found its pattern in the empty text's rewriting
};

std::string Wrapped(std::string_view text)
{
    std::string wrapped;
    wrapped.reserve(text.size() + 2);
    return wrapped.append(1, ' ').append(text).append(1, ' ');
}

// A pattern longer than the text cannot occur in it, and an empty one occurs
// nowhere, so those substitutions leave the text as it is without the call.
bool MayOccurIn(const ReplacementRule& rule, std::string_view text)
{
    return !rule.pattern.empty() && rule.pattern.size() <= text.size();
}

// Into folded, FoldCase of text, reusing its room.
void FoldInto(std::string& folded, std::string_view text)
{
    folded.assign(text);
    for (char& c : folded) c = FoldCase(c);
}

// A reference text with its folded copy, kept beside it so that no rule
// folds the whole text again. Most rules find nothing in most texts: each
// rule's folded pattern is looked for in the folded copy first, and the
// reference runs only where it occurs. Where it does not, the reference's
// own first search would find nothing and give back the text unchanged.
struct ReferenceText {
    std::string* text;
    std::string folded;
};

BoundedReferences ReferencesWithinBound(const RuleList& list, std::string_view text, std::string_view host_text,
                                        bool check_each_substitution)
{
    BoundedReferences references{0, Wrapped(text), Wrapped(host_text), Wrapped("")};
    ReferenceText distinct[3] = {{&references.text, {}}};
    std::size_t count = 1;
    if (host_text.size() != text.size()) distinct[count++].text = &references.host_text;
    if (!host_text.empty()) distinct[count++].text = &references.empty_text;
    for (std::size_t i = 0; i < count; ++i) FoldInto(distinct[i].folded, *distinct[i].text);

    std::string folded_pattern;
    std::string next[3];
    bool changes[3] = {};
    // Which of the distinct texts is the empty one's.
    const std::size_t empty = host_text.empty() ? (text.empty() ? 0 : 1) : count - 1;
    std::size_t work = 0;  // bytes of the texts the dictionary rules have changed
    for (; references.kept < list.rules.size(); ++references.kept) {
        const ReplacementRule& rule = list.rules[references.kept];
        FoldInto(folded_pattern, rule.pattern);
        bool fits = true;
        for (std::size_t i = 0; i < count; ++i) {
            const std::string& current = *distinct[i].text;
            changes[i] = MayOccurIn(rule, current) && distinct[i].folded.find(folded_pattern) != std::string::npos;
            if (!changes[i]) continue;
            next[i] = ReferenceReplaceAllFolded(current, distinct[i].folded, folded_pattern, rule.replacement);
            fits = fits && next[i].size() <= MaxWorkingText;
            // The built-in rows are one pass of the rewriting, however many change the text.
            if (references.kept >= BuiltinRuleCount && next[i] != current) work += next[i].size();
        }
        if (!fits || work > MaxRewritingWork) break;
        if (check_each_substitution)
            RequireSame(ReplaceAllIgnoreCase(references.text, rule.pattern, rule.replacement),
                        changes[0] ? next[0] : references.text, "one substitution equals the reference");
        references.empty_text_changed = references.empty_text_changed || changes[empty];
        for (std::size_t i = 0; i < count; ++i) {
            if (!changes[i]) continue;
            distinct[i].text->swap(next[i]);
            FoldInto(distinct[i].folded, *distinct[i].text);
        }
    }
    if (host_text.size() == text.size()) references.host_text = references.text;
    if (host_text.empty()) references.empty_text = references.host_text;
    return references;
}

// Rules that file the list under the index whatever the dictionary holds:
// each matches only itself, a control byte around two digits, and gives back
// what it matched, so no bound above moves. All are four bytes long, the
// length of the grams of every longer pattern, so they add no gram length of
// their own for the rewriting to look up at each byte.
const std::vector<std::string>& FillerRules()
{
    static const std::vector<std::string> fillers = [] {
        std::vector<std::string> rules;
        // As many as a list cut short within the built-in rows needs.
        for (std::size_t n = 0; n < BuiltinRuleCount + MinIndexedRules; ++n)
            rules.push_back("\x7f" + std::to_string(10 + n) + "\x7f");
        return rules;
    }();
    return fillers;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::size_t sub = input.find(DictionaryEndOfData);
    const std::string_view dictionary = input.substr(0, sub);
    std::string_view text = sub == std::string_view::npos ? std::string_view() : input.substr(sub + 1);
    text = text.substr(0, MaxText);
    // The text operation takes a NUL-terminated text; its part before any NUL.
    const std::string host_text(text.substr(0, text.find('\0')));

    RuleList list = ReadDictionary(dictionary);
    const BoundedReferences expected =
        ReferencesWithinBound(list, text, host_text, OneIn(SubstitutionChecksOneIn, input));
    const bool same_host_text = host_text.size() == text.size();
    TruncateRules(list, expected.kept);
    // Enough rules after the fuzzed ones that the index files them all.
    for (std::size_t filler = 0; list.rules.size() < BuiltinRuleCount + MinIndexedRules; ++filler)
        AppendRule(list, FillerRules()[filler], FillerRules()[filler]);
    // Index the list as loading does, rule by rule as read, or afresh, so the
    // rewriting passes over rules it judges unable to match, and a wrong
    // judgement shows as a difference.
    if (size % 2 == 0) {
        RuleIndexBuilder builder;
        Require(StartRuleIndex(builder), "the index starts");
        for (std::size_t i = BuiltinRuleCount; i < list.rules.size(); ++i)
            Require(AddToRuleIndex(builder, list.rules[i].pattern), "the index takes every rule");
        Require(FinishRuleIndex(builder, list.rules, list.index), "the index is made");
    } else {
        Require(IndexRules(list), "the index is made");
    }
    Require(IndexFiltersRules(list), "the index covers the list");

    // On each set of byte loops this processor can run, whichever the load-time
    // choice. The text operation rewrites the host's text on the chosen loops,
    // so with no NUL in the text only the other loops need RewriteWith itself.
    const SearchPath chosen = ChosenSearchPath();
    for (SearchPath path : {SearchPath::Portable, SearchPath::Sse2})
        if ((path != chosen || !same_host_text) && ForceSearchPath(path))
            RequireSame(RewriteWith(list, text), expected.text, "RewriteWith equals the reference");
    ForceSearchPath(chosen);

    // Through the text operation's cell and the process-wide list.
    ProcessRuleList = std::move(list);
    const char* cell = host_text.c_str();
    RewriteText(&cell);
    Require(cell != nullptr, "the cell never ends null");
    Require((cell == SharedTextBuffer) == (expected.host_text.size() < SharedTextBufferSize),
            "results that fit go to the shared buffer, longer ones elsewhere");
    // Rule texts and the host's text hold no NUL, so the first NUL ends the result.
    RequireSame(std::string_view(cell, std::strlen(cell)), expected.host_text,
                "RewriteText hands over the reference result");

    // A following call with a null text releases any long result and still
    // gives the wrapped empty text's rewriting. Where there is no long result
    // and no rule finds anything in the empty text, its answer is the same
    // two spaces for every such input, so one in PlainNullTextChecksOneIn of
    // those, chosen by the input's bytes, is enough.
    if (cell != SharedTextBuffer || expected.empty_text_changed || OneIn(PlainNullTextChecksOneIn, input)) {
        const char* null_cell = nullptr;
        RewriteText(&null_cell);
        RequireSame(null_cell ? std::string_view(null_cell) : std::string_view("<null>"), expected.empty_text,
                    "a null text rewrites as the empty text");
    }
    // Nothing outlives the input, so libFuzzer sees as many frees as mallocs
    // and skips its leak search.
    ProcessRuleList = RuleList();
    return 0;
}
