#include "rewrite.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>
#include <utility>
#include <vector>

#include "builtin_rewrite.h"
#include "case_fold.h"
#include "folded_search.h"
#include "gram_set.h"
#include "rule_index.h"

char SharedTextBuffer[SharedTextBufferSize];

namespace {
// Holds a result too long for SharedTextBuffer until the next rewrite.
std::string OverflowText;

const char* Publish(std::string&& result) noexcept
{
    if (result.size() < SharedTextBufferSize) {
        std::memcpy(SharedTextBuffer, result.c_str(), result.size() + 1);
        std::string().swap(OverflowText);  // release an earlier long result
        return SharedTextBuffer;
    }
    OverflowText = std::move(result);
    return OverflowText.c_str();
}

// Out of memory: hand over the caller's text as it came, still in the shared
// buffer when it fits there, so the engine gets a readable text either way.
const char* PublishUnconverted(const char* text) noexcept
{
    const std::size_t length = std::strlen(text);
    if (length >= SharedTextBufferSize) return text;
    std::memmove(SharedTextBuffer, text, length + 1);  // the text may be the buffer itself
    std::string().swap(OverflowText);
    return SharedTextBuffer;
}

// The text being rewritten with its folded copy, kept in step so that no rule
// folds the whole text again, and the scratch that substitutions reuse.
struct WorkingText {
    std::string text;
    std::string folded;  // FoldCase of text, byte for byte
    ByteCounts byte_counts;  // of folded, so that searches look for the bytes it holds least
    std::string next_text, next_folded;
    std::string folded_pattern, folded_replacement;
    std::vector<std::size_t> matches;
};

void StartWorkingText(WorkingText& working, std::string&& text)
{
    working.text = std::move(text);
    working.folded.resize(working.text.size());
    for (std::size_t i = 0; i < working.text.size(); ++i) working.folded[i] = FoldCase(working.text[i]);
    CountBytes(working.folded, working.byte_counts);
}

// Replaces every match of pattern in the working text. Returns false when
// there was none; otherwise working.matches holds the offsets at which the
// replacements now stand.
bool Substitute(WorkingText& working, std::string_view pattern, std::string_view replacement)
{
    FoldedPattern prepared;
    if (!PrepareFoldedPattern(pattern, working.byte_counts, working.folded_pattern, prepared)) return false;
    std::vector<std::size_t>& matches = working.matches;
    FindAllFolded(working.folded, prepared, matches);
    if (matches.empty()) return false;

    std::string& folded_replacement = working.folded_replacement;
    folded_replacement.assign(replacement);
    for (char& c : folded_replacement) c = FoldCase(c);

    const std::size_t removed = pattern.size();
    const std::size_t inserted = replacement.size();
    for (char c : prepared.bytes) working.byte_counts[static_cast<unsigned char>(c)] -= matches.size();
    for (char c : folded_replacement) working.byte_counts[static_cast<unsigned char>(c)] += matches.size();
    if (inserted == removed) {
        // The search has finished, so writing over the matches cannot change what it found.
        for (std::size_t at : matches) {
            std::memcpy(working.text.data() + at, replacement.data(), inserted);
            std::memcpy(working.folded.data() + at, folded_replacement.data(), inserted);
        }
        return true;
    }

    const std::size_t size = working.text.size();
    if (inserted > removed && matches.size() > (working.text.max_size() - size) / (inserted - removed))
        throw std::bad_alloc();
    const std::size_t new_size = size - matches.size() * removed + matches.size() * inserted;
    working.next_text.resize(new_size);
    working.next_folded.resize(new_size);
    const char* const text = working.text.data();
    const char* const folded = working.folded.data();
    char* const out = working.next_text.data();
    char* const out_folded = working.next_folded.data();
    std::size_t rest = 0, written = 0;
    for (std::size_t& at : matches) {
        const std::size_t kept = at - rest;
        std::memcpy(out + written, text + rest, kept);
        std::memcpy(out_folded + written, folded + rest, kept);
        written += kept;
        rest = at + removed;
        at = written;
        std::memcpy(out + written, replacement.data(), inserted);
        std::memcpy(out_folded + written, folded_replacement.data(), inserted);
        written += inserted;
    }
    std::memcpy(out + written, text + rest, size - rest);
    std::memcpy(out_folded + written, folded + rest, size - rest);
    working.text.swap(working.next_text);
    working.folded.swap(working.next_folded);
    return true;
}

}  // namespace

std::string ReplaceAllIgnoreCase(std::string_view text, std::string_view pattern,
                                 std::string_view replacement)
{
    WorkingText working;
    StartWorkingText(working, std::string(text));
    Substitute(working, pattern, replacement);
    return std::move(working.text);
}

std::string RewriteWith(const RuleList& list, std::string_view text)
{
    WorkingText working;
    std::size_t next_rule = 0;
    std::string wrapped;
    if (StartsWithBuiltinRules(list)) {
        WrapAndApplyBuiltinRules(text, wrapped);
        if (list.rules.size() == BuiltinRuleCount) return wrapped;
        next_rule = BuiltinRuleCount;
    } else {
        wrapped.reserve(text.size() + 2);
        wrapped.append(1, ' ').append(text).append(1, ' ');
    }
    StartWorkingText(working, std::move(wrapped));

    const std::vector<ReplacementRule>& rules = list.rules;
    const bool filtered = IndexFiltersRules(list);
    const std::size_t first_filtered = filtered ? std::max(list.index.first_filtered, next_rule) : rules.size();
    for (std::size_t i = next_rule; i < first_filtered; ++i)
        Substitute(working, rules[i].pattern, rules[i].replacement);
    if (!filtered) return std::move(working.text);

    // From here on a rule is searched for only if the text may hold its grams.
    // The set learns the grams around every replacement, so it never lacks
    // a gram that the text holds.
    GramSet grams;
    StartGramSet(grams, working.folded, list.index.gram_lengths);
    const std::uint32_t* pattern_grams =
        list.index.pattern_grams.data() + (first_filtered - list.index.first_filtered) * GramsPerRule;
    for (std::size_t i = first_filtered; i < rules.size(); ++i, pattern_grams += GramsPerRule) {
        if (!MayHoldGram(grams, pattern_grams[0]) || !MayHoldGram(grams, pattern_grams[1])) continue;
        const ReplacementRule& rule = rules[i];
        if (!Substitute(working, rule.pattern, rule.replacement)) continue;
        for (std::size_t at : working.matches)
            AddGramsAround(grams, working.folded, at, at + rule.replacement.size());
    }
    return std::move(working.text);
}

extern "C" void RewriteText(const char** cell) noexcept
{
    const char* text = *cell ? *cell : "";
    try {
        *cell = Publish(RewriteWith(ProcessRuleList, text));
    } catch (...) {
        *cell = PublishUnconverted(text);
    }
}
