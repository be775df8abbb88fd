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

// How many leading rules of the list keep the reference result of text
// within MaxWorkingText. Checks each single substitution on the way too, as
// the fast rewriting may stop using it and it must still agree on its own.
std::size_t RulesWithinBound(const RuleList& list, std::string_view text)
{
    std::string working = " " + std::string(text) + " ";
    for (std::size_t i = 0; i < list.rules.size(); ++i) {
        const ReplacementRule& rule = list.rules[i];
        std::string next = ReferenceReplaceAllIgnoreCase(working, rule.pattern, rule.replacement);
        if (next.size() > MaxWorkingText) return i;
        RequireSame(ReplaceAllIgnoreCase(working, rule.pattern, rule.replacement), next,
                    "one substitution equals the reference");
        working = std::move(next);
    }
    return list.rules.size();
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
    const std::size_t kept = std::min({RulesWithinBound(list, text), RulesWithinBound(list, host_text),
                                       RulesWithinBound(list, "")});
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

    const std::string expected = ReferenceRewrite(list, text);
    // On each set of byte loops this processor can run, whichever the load-time choice.
    for (SearchPath path : {SearchPath::Portable, SearchPath::Sse2})
        if (ForceSearchPath(path)) RequireSame(RewriteWith(list, text), expected, "RewriteWith equals the reference");

    // The same through the text operation's cell and the process-wide list.
    ProcessRuleList = CopyOf(list);
    const std::string expected_host = ReferenceRewrite(list, host_text);
    const char* cell = host_text.c_str();
    RewriteText(&cell);
    Require(cell != nullptr, "the cell never ends null");
    Require((cell == SharedTextBuffer) == (expected_host.size() < SharedTextBufferSize),
            "results that fit go to the shared buffer, longer ones elsewhere");
    // Rule texts and the host's text hold no NUL, so the first NUL ends the result.
    RequireSame(std::string_view(cell, std::strlen(cell)), expected_host,
                "RewriteText hands over the reference result");

    // A following call with a null text releases any long result and still
    // gives the wrapped empty text's rewriting.
    const char* null_cell = nullptr;
    RewriteText(&null_cell);
    const std::string expected_empty = ReferenceRewrite(list, "");
    RequireSame(null_cell ? std::string_view(null_cell) : std::string_view("<null>"), expected_empty,
                "a null text rewrites as the empty text");
    return 0;
}
