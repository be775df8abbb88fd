#include "rewriting.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "builtin_rewrite.h"
#include "case_fold.h"
#include "folded_search.h"
#include "gram_set.h"
#include "rule_index.h"

namespace {

// memcpy for buffers that may be empty, whose data may then be null.
inline void CopyBytes(char* to, const char* from, std::size_t count) noexcept
{
    if (count) std::memcpy(to, from, count);
}

// The text being rewritten with its folded copy, kept in step so that no rule
// folds the whole text again, and the scratch that substitutions reuse.
struct WorkingText {
    ByteBuffer text;
    ByteBuffer folded;       // FoldCase of text, byte for byte
    ByteCounts byte_counts;  // of folded, so that searches look for the bytes it holds least
    ByteBuffer next_text, next_folded;
    ByteBuffer folded_pattern, folded_replacement;
    FallibleVector<std::size_t> matches;
};

// Takes text's bytes as the working text.
bool StartWorkingText(WorkingText& working, ByteBuffer&& text) noexcept
{
    working.text = static_cast<ByteBuffer&&>(text);
    if (!working.folded.resize_for_overwrite(working.text.size())) return false;
    for (std::size_t i = 0; i < working.text.size(); ++i) working.folded[i] = FoldCase(working.text[i]);
    CountBytes(View(working.folded), working.byte_counts);
    return true;
}

enum class Substitution { None, Made, OutOfMemory };

// Replaces every match of pattern in the working text. When some were made,
// working.matches holds the offsets at which the replacements now stand.
Substitution Substitute(WorkingText& working, std::string_view pattern, std::string_view replacement) noexcept
{
    if (pattern.empty()) return Substitution::None;  // an empty pattern occurs nowhere
    FoldedPattern prepared;
    if (!PrepareFoldedPattern(pattern, working.byte_counts, working.folded_pattern, prepared))
        return Substitution::OutOfMemory;
    FallibleVector<std::size_t>& matches = working.matches;
    if (!FindAllFolded(View(working.folded), prepared, matches)) return Substitution::OutOfMemory;
    if (matches.empty()) return Substitution::None;

    ByteBuffer& folded_replacement = working.folded_replacement;
    if (!folded_replacement.assign(replacement.data(), replacement.size())) return Substitution::OutOfMemory;
    for (char& c : folded_replacement) c = FoldCase(c);

    const std::size_t removed = pattern.size();
    const std::size_t inserted = replacement.size();
    const std::size_t size = working.text.size();
    if (inserted > removed && matches.size() > (ByteBuffer::MaxSize() - size) / (inserted - removed))
        return Substitution::OutOfMemory;
    const std::size_t new_size = size - matches.size() * removed + matches.size() * inserted;
    if (inserted != removed &&
        !(working.next_text.resize_for_overwrite(new_size) && working.next_folded.resize_for_overwrite(new_size)))
        return Substitution::OutOfMemory;

    // Nothing below can fail, so the working text never stands half changed.
    for (char c : prepared.bytes) working.byte_counts[static_cast<unsigned char>(c)] -= matches.size();
    for (char c : folded_replacement) working.byte_counts[static_cast<unsigned char>(c)] += matches.size();
    if (inserted == removed) {
        // The search has finished, so writing over the matches cannot change what it found.
        for (std::size_t at : matches) {
            CopyBytes(working.text.data() + at, replacement.data(), inserted);
            CopyBytes(working.folded.data() + at, folded_replacement.data(), inserted);
        }
        return Substitution::Made;
    }

    const char* const text = working.text.data();
    const char* const folded = working.folded.data();
    char* const out = working.next_text.data();
    char* const out_folded = working.next_folded.data();
    std::size_t rest = 0, written = 0;
    for (std::size_t& at : matches) {
        const std::size_t kept = at - rest;
        CopyBytes(out + written, text + rest, kept);
        CopyBytes(out_folded + written, folded + rest, kept);
        written += kept;
        rest = at + removed;
        at = written;
        CopyBytes(out + written, replacement.data(), inserted);
        CopyBytes(out_folded + written, folded_replacement.data(), inserted);
        written += inserted;
    }
    CopyBytes(out + written, text + rest, size - rest);
    CopyBytes(out_folded + written, folded + rest, size - rest);
    working.text.swap(working.next_text);
    working.folded.swap(working.next_folded);
    return Substitution::Made;
}

}  // namespace

bool ReplaceAllInto(std::string_view text, std::string_view pattern, std::string_view replacement,
                    ByteBuffer& result) noexcept
{
    WorkingText working;
    if (!result.assign(text.data(), text.size()) || !StartWorkingText(working, static_cast<ByteBuffer&&>(result)))
        return false;
    if (Substitute(working, pattern, replacement) == Substitution::OutOfMemory) return false;
    result = static_cast<ByteBuffer&&>(working.text);
    return true;
}

bool RewriteThrough(const RuleList& list, std::string_view text, ByteBuffer& result) noexcept
{
    std::size_t next_rule = 0;
    ByteBuffer& wrapped = result;
    if (StartsWithBuiltinRules(list)) {
        if (!WrapAndApplyBuiltinRules(text, wrapped)) return false;
        if (list.rules.size() == BuiltinRuleCount) return true;
        next_rule = BuiltinRuleCount;
    } else {
        if (text.size() > ByteBuffer::MaxSize() - 2 || !wrapped.resize_for_overwrite(text.size() + 2)) return false;
        wrapped[0] = ' ';
        if (!text.empty()) CopyBytes(wrapped.data() + 1, text.data(), text.size());
        wrapped[text.size() + 1] = ' ';
    }
    WorkingText working;
    if (!StartWorkingText(working, static_cast<ByteBuffer&&>(wrapped))) return false;

    const RuleStore& rules = list.rules;
    const bool filtered = IndexFiltersRules(list);
    const std::size_t first_filtered = filtered ? std::max(list.index.first_filtered, next_rule) : rules.size();
    for (std::size_t i = next_rule; i < first_filtered; ++i) {
        const ReplacementRule rule = rules[i];
        if (Substitute(working, rule.pattern, rule.replacement) == Substitution::OutOfMemory) return false;
    }
    if (filtered) {
        // From here on a rule is searched for only if the text may hold its grams.
        // The set learns the grams around every replacement, so it never lacks
        // a gram that the text holds.
        GramSet grams;
        if (!StartGramSet(grams, View(working.folded), list.index.gram_lengths)) return false;
        const std::uint32_t* pattern_grams =
            list.index.pattern_grams.data() + (first_filtered - list.index.first_filtered) * GramsPerRule;
        for (std::size_t i = first_filtered; i < rules.size(); ++i, pattern_grams += GramsPerRule) {
            if (!MayHoldGram(grams, pattern_grams[0]) || !MayHoldGram(grams, pattern_grams[1])) continue;
            const ReplacementRule rule = rules[i];
            const Substitution made = Substitute(working, rule.pattern, rule.replacement);
            if (made == Substitution::OutOfMemory) return false;
            if (made == Substitution::None) continue;
            for (std::size_t at : working.matches)
                AddGramsAround(grams, View(working.folded), at, at + rule.replacement.size());
        }
    }
    result = static_cast<ByteBuffer&&>(working.text);
    return true;
}
