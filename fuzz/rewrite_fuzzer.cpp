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

#include "check.h"
#include "reference_rewrite.h"
#include "rewrite.h"
#include "rule_index.h"
#include "rules.h"
#include "search_path.h"

namespace {

// Bounds that keep one run in the milliseconds: dictionary rules can multiply
// the text's length at every step, so the rules past the point where the
// reference result outgrows MaxWorkingText are dropped for this input.
constexpr std::size_t MaxDictionaryRules = 64;
constexpr std::size_t MaxText = 2048;
constexpr std::size_t MaxWorkingText = 8 * 1024;
constexpr std::uint32_t SubstitutionChecksOneIn = 8;

RuleList ReadDictionary(std::string_view bytes)
{
    RuleList list;
    AppendBuiltinRules(list);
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

// The reference rewriting of text through the leading rules of the list that
// keep it within MaxWorkingText; `kept` says how many. When asked, checks on
// the way each single substitution too: the fast rewriting may pass over a
// rule, and ReplaceAllIgnoreCase must still agree on its own. It runs the
// same substitution that the rewriting runs for every rule it does not pass
// over, so one input in SubstitutionChecksOneIn is enough.
struct BoundedReference {
    std::size_t kept = 0;
    std::string result;
};

BoundedReference ReferenceWithinBound(const RuleList& list, std::string_view text, std::size_t limit,
                                      bool check_each_substitution)
{
    BoundedReference reference{0, " " + std::string(text) + " "};
    for (; reference.kept < limit; ++reference.kept) {
        const ReplacementRule& rule = list.rules[reference.kept];
        std::string next = ReferenceReplaceAllIgnoreCase(reference.result, rule.pattern, rule.replacement);
        if (next.size() > MaxWorkingText) break;
        if (check_each_substitution)
            RequireSame(ReplaceAllIgnoreCase(reference.result, rule.pattern, rule.replacement), next,
                        "one substitution equals the reference");
        reference.result = std::move(next);
    }
    return reference;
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
    // The rules that keep every text of this input within the bound: the
    // text, the part of it before any NUL and the empty text.
    BoundedReference expected = ReferenceWithinBound(list, text, list.rules.size(), OneIn(SubstitutionChecksOneIn, input));
    const bool same_host_text = host_text.size() == text.size();
    BoundedReference expected_host =
        same_host_text ? expected : ReferenceWithinBound(list, host_text, expected.kept, false);
    BoundedReference expected_empty = ReferenceWithinBound(list, "", expected_host.kept, false);
    const std::size_t kept = expected_empty.kept;
    if (expected.kept > kept) expected = ReferenceWithinBound(list, text, kept, false);
    if (expected_host.kept > kept) expected_host = ReferenceWithinBound(list, host_text, kept, false);
    TruncateRules(list, kept);
    // Enough rules after the fuzzed ones that the index files them all: each
    // gives back what it matched, so the bounds above still hold.
    for (std::size_t filler = 0; list.rules.size() < BuiltinRuleCount + MinIndexedRules; ++filler) {
        const std::string rule = "\x7f" + std::to_string(filler) + "\x7f";
        AppendRule(list, rule, rule);
    }
    // Index the list as loading does, rule by rule as read, or afresh, so the
    // rewriting passes over rules it judges unable to match, and a wrong
    // judgement shows as a difference.
    if (size % 2 == 0) {
        RuleIndexBuilder builder;
        Require(StartRuleIndex(builder), "the index starts");
        for (std::size_t i = BuiltinRuleCount; i < list.rules.size(); ++i)
            Require(AddToRuleIndex(builder, list.rules[i].pattern), "the index takes every rule");
        Require(FinishRuleIndex(builder, list), "the index is made");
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
            RequireSame(RewriteWith(list, text), expected.result, "RewriteWith equals the reference");
    ForceSearchPath(chosen);

    // Through the text operation's cell and the process-wide list.
    ProcessRuleList = std::move(list);
    const char* cell = host_text.c_str();
    RewriteText(&cell);
    Require(cell != nullptr, "the cell never ends null");
    Require((cell == SharedTextBuffer) == (expected_host.result.size() < SharedTextBufferSize),
            "results that fit go to the shared buffer, longer ones elsewhere");
    // Rule texts and the host's text hold no NUL, so the first NUL ends the result.
    RequireSame(std::string_view(cell, std::strlen(cell)), expected_host.result,
                "RewriteText hands over the reference result");

    // A following call with a null text releases any long result and still
    // gives the wrapped empty text's rewriting.
    const char* null_cell = nullptr;
    RewriteText(&null_cell);
    RequireSame(null_cell ? std::string_view(null_cell) : std::string_view("<null>"), expected_empty.result,
                "a null text rewrites as the empty text");
    // Nothing outlives the input, so libFuzzer sees as many frees as mallocs
    // and skips its leak search.
    ProcessRuleList = RuleList();
    return 0;
}
