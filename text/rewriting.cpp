#include "rewriting.h"

#include <algorithm>
#include <bit>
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

// The rules still to visit, one bit each by rule number (from the first
// filed one), and the check set: every 4-byte gram the text has held. Visiting
// goes up through the bits, so a rule queued by a replacement, always one
// after the rule being applied, is met in its turn.
struct FiledRuleVisits {
    const RuleIndex& index;
    GramSet check_set;
    FallibleVector<std::uint64_t> pending;
};

constexpr std::uint32_t LowBytes[MaxGramLength + 1] = {0, 0xFFu, 0xFFFFu, 0xFFFFFFu, 0xFFFFFFFFu};

// The four bytes at bytes, the first in the lowest byte on any host.
inline std::uint32_t LoadGram(const char* bytes)
{
    std::uint32_t packed;
    std::memcpy(&packed, bytes, sizeof packed);
    if constexpr (std::endian::native == std::endian::big)
        packed = packed << 24 | (packed & 0xFF00u) << 8 | (packed >> 8 & 0xFF00u) | packed >> 24;
    return packed;
}

// Looks up every gram that starts at first..last-1 of folded and ends within
// it: adds the 4-byte ones to the check set and marks pending the rules filed
// under each that come after rule `after`.
void QueueFiledRules(FiledRuleVisits& visits, std::string_view folded, std::size_t first, std::size_t last,
                     std::size_t after) noexcept
{
    const RuleIndex& index = visits.index;
    const std::uint32_t* const starts = index.bucket_starts.data();
    const std::uint32_t* const rules = index.filed_rules.data();
    const std::uint16_t* const tags = index.filed_tags.data();
    const unsigned shift = index.bucket_shift;
    const GramLengths lengths = index.gram_lengths;
    const std::size_t first_filtered = index.first_filtered;
    std::uint64_t* const pending = visits.pending.data();
    const char* const text = folded.data();
    const std::size_t size = folded.size();
    for (std::size_t at = first; at < last; ++at) {
        const std::size_t room = size - at;
        std::uint32_t packed = 0;
        if (room >= MaxGramLength) {
            packed = LoadGram(text + at);
        } else {
            for (std::size_t i = 0; i < room; ++i)
                packed |= std::uint32_t{static_cast<unsigned char>(text[at + i])} << (8 * i);
        }
        for (std::size_t length = 1; length <= MaxGramLength && length <= room; ++length) {
            if (!((lengths >> length) & 1u)) continue;
            const std::uint32_t hash = GramHashOfPacked(packed & LowBytes[length], length);
            if (length == MaxGramLength) AddGram(visits.check_set, hash);
            const std::uint32_t bucket = hash >> shift;
            const std::uint16_t tag = GramTag(hash);
            for (std::uint32_t e = starts[bucket], end = starts[bucket + 1]; e < end; ++e) {
                if (tags[e] != tag || rules[e] <= after) continue;
                const std::size_t bit = rules[e] - first_filtered;
                pending[bit / 64] |= std::uint64_t{1} << (bit % 64);
            }
        }
    }
}

// Whether the check set may hold every 4-byte gram of pattern, folded: a
// few lookups that spare most searches for a pattern whose grams the text
// holds apart, in other words.
bool MayHoldEveryGram(const GramSet& check_set, std::string_view pattern) noexcept
{
    if (pattern.size() <= MaxGramLength) return true;
    std::uint32_t packed = 0;
    for (std::size_t at = 0; at < pattern.size(); ++at) {
        packed = packed >> 8 | std::uint32_t{static_cast<unsigned char>(FoldCase(pattern[at]))} << 24;
        if (at + 1 >= MaxGramLength && !MayHoldGram(check_set, GramHashOfPacked(packed, MaxGramLength)))
            return false;
    }
    return true;
}

// Applies, in list order, every rule from first_filtered on that the text
// may hold the grams of: those filed under the text's grams, and those filed
// under the grams that each replacement makes, so that every rule still works
// on the whole output of the rules before it.
bool VisitFiledRules(const RuleList& list, std::size_t first_filtered, WorkingText& working) noexcept
{
    const RuleIndex& index = list.index;
    FiledRuleVisits visits{index, {}, {}};
    const std::size_t filed = list.rules.size() - index.first_filtered;
    if (!StartGramSet(visits.check_set, working.folded.size()) || !visits.pending.assign((filed + 63) / 64, 0))
        return false;
    QueueFiledRules(visits, View(working.folded), 0, working.folded.size(), first_filtered - 1);

    for (std::size_t word = 0; word < visits.pending.size(); ++word) {
        // Taken bit by bit from the word as it stands: a replacement may mark more of it.
        while (visits.pending[word] != 0) {
            const std::uint64_t bits = visits.pending[word];
            const unsigned bit = static_cast<unsigned>(std::countr_zero(bits));
            visits.pending[word] = bits & (bits - 1);
            const std::size_t rule_number = index.first_filtered + word * 64 + bit;
            const std::uint32_t check = index.check_grams[rule_number - index.first_filtered];
            if (check != NoCheckGram && !MayHoldGram(visits.check_set, check)) continue;
            const ReplacementRule rule = list.rules[rule_number];
            if (!MayHoldEveryGram(visits.check_set, rule.pattern)) continue;
            const Substitution made = Substitute(working, rule.pattern, rule.replacement);
            if (made == Substitution::OutOfMemory) return false;
            if (made == Substitution::None) continue;
            const std::string_view changed = View(working.folded);
            for (std::size_t at : working.matches) {
                const std::size_t end = at + rule.replacement.size();
                const std::size_t from = at >= MaxGramLength - 1 ? at - (MaxGramLength - 1) : 0;
                QueueFiledRules(visits, changed, from, std::min(std::max(at, end), changed.size()), rule_number);
            }
        }
    }
    return true;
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
    if (filtered && !VisitFiledRules(list, first_filtered, working)) return false;
    result = static_cast<ByteBuffer&&>(working.text);
    return true;
}
