#include "rewriting.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

#include "builtin_rewrite.h"
#include "builtin_rules.h"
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

// The same for runs that may overlap.
inline void MoveBytes(char* to, const char* from, std::size_t count) noexcept
{
    if (count) std::memmove(to, from, count);
}

// The text being rewritten with its folded copy, kept in step so that no rule
// folds the whole text again, and the scratch that substitutions reuse.
struct WorkingText {
    ByteBuffer text;
    ByteBuffer folded;       // FoldCase of text, byte for byte
    ByteCounts byte_counts;  // of folded, so that searches look for the bytes it holds least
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

// Finds every match of pattern in the working text, into working.matches:
// Made when there are some. The text holds at most most_matches.
Substitution FindMatches(WorkingText& working, std::string_view pattern,
                         std::size_t most_matches = SIZE_MAX) noexcept
{
    working.matches.clear();
    if (pattern.empty()) return Substitution::None;  // an empty pattern occurs nowhere
    FoldedPattern prepared;
    if (!PrepareFoldedPattern(pattern, working.byte_counts, working.folded_pattern, prepared) ||
        !FindAllFolded(View(working.folded), prepared, working.matches, most_matches))
        return Substitution::OutOfMemory;
    return working.matches.empty() ? Substitution::None : Substitution::Made;
}

// Replaces the matches FindMatches found for its pattern, removed bytes long;
// working.matches then holds the offsets at which the replacements stand.
// False when memory ran out, and the working text is then as it was.
bool ReplaceMatches(WorkingText& working, std::size_t removed, std::string_view replacement) noexcept
{
    const FallibleVector<std::size_t>& matches = working.matches;
    ByteBuffer& folded_replacement = working.folded_replacement;
    if (!folded_replacement.assign(replacement.data(), replacement.size())) return false;
    for (char& c : folded_replacement) c = FoldCase(c);

    const std::size_t inserted = replacement.size();
    const std::size_t size = working.text.size();
    const std::size_t count = matches.size();
    if (count == 0) return true;
    if (inserted > removed && count > (ByteBuffer::MaxSize() - size) / (inserted - removed)) return false;
    const std::size_t new_size = size - count * removed + count * inserted;
    if (new_size > size) {
        if (!working.text.resize_for_overwrite(new_size)) return false;
        if (!working.folded.resize_for_overwrite(new_size)) {
            working.text.truncate(size);
            return false;
        }
    }

    // Nothing below can fail, so the working text never stands half changed.
    for (char c : working.folded_pattern) working.byte_counts[static_cast<unsigned char>(c)] -= count;
    for (char c : folded_replacement) working.byte_counts[static_cast<unsigned char>(c)] += count;
    char* const text = working.text.data();
    char* const folded = working.folded.data();
    auto put_replacement = [&](std::size_t at) {
        CopyBytes(text + at, replacement.data(), inserted);
        CopyBytes(folded + at, folded_replacement.data(), inserted);
    };
    auto move_run = [&](std::size_t to, std::size_t from, std::size_t length) {
        MoveBytes(text + to, text + from, length);
        MoveBytes(folded + to, folded + from, length);
    };
    // The text is changed where it stands: only the bytes after the first
    // match move, where building it anew would copy all of it twice over.
    if (inserted == removed) {
        // The search has finished, so writing over the matches cannot change what it found.
        for (std::size_t at : matches) put_replacement(at);
    } else if (inserted < removed) {
        // Shrinking: the runs between the matches move towards the start, the first first.
        std::size_t read = matches[0], write = matches[0];
        for (std::size_t& at : working.matches) {
            move_run(write, read, at - read);
            write += at - read;
            read = at + removed;
            at = write;
            put_replacement(write);
            write += inserted;
        }
        move_run(write, read, size - read);
        working.text.truncate(new_size);
        working.folded.truncate(new_size);
    } else {
        // Growing: the runs move towards the end, the last first.
        std::size_t read_end = size, write_end = new_size;
        for (std::size_t i = count; i-- > 0;) {
            const std::size_t at = working.matches[i];
            const std::size_t kept = read_end - (at + removed);
            write_end -= kept;
            move_run(write_end, at + removed, kept);
            write_end -= inserted;
            put_replacement(write_end);
            working.matches[i] = write_end;
            read_end = at;
        }
    }
    return true;
}

// Replaces every match of pattern in the working text.
Substitution Substitute(WorkingText& working, std::string_view pattern, std::string_view replacement) noexcept
{
    const Substitution found = FindMatches(working, pattern);
    if (found != Substitution::Made) return found;
    return ReplaceMatches(working, pattern.size(), replacement) ? Substitution::Made : Substitution::OutOfMemory;
}

// Rules filed under a gram the text holds whose check gram it did not hold
// then: each waits, under its check gram's hash, to be queued when a
// replacement brings that gram in. Chained from buckets by the hash's top bits.
struct WaitingRules {
    struct Waiting {
        std::uint32_t check;
        std::uint32_t rule;
        std::uint32_t next;  // 1 + the next in the chain, or 0
    };
    FallibleVector<std::uint32_t> heads;  // 1 + each chain's first, or 0
    FallibleVector<Waiting> waiting;
    unsigned shift = 32;
};

bool StartWaitingRules(WaitingRules& rules, std::size_t grams) noexcept
{
    unsigned bits = 6;
    while (bits < 30 && (std::size_t{1} << bits) < grams) ++bits;
    rules.shift = 32 - bits;
    rules.waiting.clear();
    return rules.heads.assign(std::size_t{1} << bits, 0);
}

// Doubles the buckets once the chains grow long.
bool SpreadWaitingRules(WaitingRules& rules) noexcept
{
    if (rules.shift <= 2 || !rules.heads.assign(rules.heads.size() * 2, 0)) return false;
    --rules.shift;
    for (std::size_t i = 0; i < rules.waiting.size(); ++i) {
        WaitingRules::Waiting& waiting = rules.waiting[i];
        std::uint32_t& head = rules.heads[waiting.check >> rules.shift];
        waiting.next = head;
        head = static_cast<std::uint32_t>(i + 1);
    }
    return true;
}

bool AddWaitingRule(WaitingRules& rules, std::uint32_t check, std::uint32_t rule) noexcept
{
    if (rules.waiting.size() >= rules.heads.size() * 2 && !SpreadWaitingRules(rules)) return false;
    if (rules.waiting.size() >= 0xFFFFFFFFu) return false;
    std::uint32_t& head = rules.heads[check >> rules.shift];
    if (!rules.waiting.push_back({check, rule, head})) return false;
    head = static_cast<std::uint32_t>(rules.waiting.size());
    return true;
}

// A gram that the text did not hold before the step that brought it in, and
// that rules may be filed under.
struct NewGram {
    std::uint32_t hash;
    std::uint32_t first_filed, end_filed;  // its bucket's entries in the index
};

// The rules still to visit, one bit each by rule number (from the first
// filed one), the grams the text holds now, and the rules waiting for one.
// Visiting goes up through the bits, so a rule queued by a replacement,
// always one after the rule being applied, is met in its turn. A second
// level, one bit for each word of the first, lets a short text, which queues
// a few rules out of many thousands, pass over the empty words.
struct FiledRuleVisits {
    const RuleIndex& index;
    GramLengths counted;  // the filing grams' lengths and the checks' (MaxGramLength)
    GramCounts grams;
    WaitingRules waiting;
    FallibleVector<NewGram> new_grams;
    // The hashes of the new grams of MaxGramLength bytes, which rules may be
    // waiting for as their check; none are while the text is first counted.
    FallibleVector<std::uint32_t> new_checks;
    bool rules_may_wait = false;
    FallibleVector<std::uint64_t> pending;
    FallibleVector<std::uint64_t> pending_words;
    const RuleStore::Ends* rule_ends;  // the list's, where each rule's texts end
};

constexpr std::uint32_t LowBytes[MaxGramLength + 1] = {0, 0xFFu, 0xFFFFu, 0xFFFFFFu, 0xFFFFFFFFu};

// Up to four bytes at bytes, the first in the lowest byte on any host.
inline std::uint32_t LoadGram(const char* bytes, std::size_t room)
{
    std::uint32_t packed = 0;
    if (room >= MaxGramLength) {
        std::memcpy(&packed, bytes, sizeof packed);
        if constexpr (std::endian::native == std::endian::big)
            packed = packed << 24 | (packed & 0xFF00u) << 8 | (packed >> 8 & 0xFF00u) | packed >> 24;
    } else {
        for (std::size_t i = 0; i < room; ++i) packed |= std::uint32_t{static_cast<unsigned char>(bytes[i])} << (8 * i);
    }
    return packed;
}

// The LongGramLength bytes at bytes, the first in the lowest byte on any host.
inline std::uint64_t LoadLongGram(const char* bytes)
{
    std::uint64_t packed = 0;
    std::memcpy(&packed, bytes, sizeof packed);
    if constexpr (std::endian::native == std::endian::big) {
        std::uint64_t swapped = 0;
        for (std::size_t i = 0; i < sizeof packed; ++i) swapped = swapped << 8 | (packed >> (8 * i) & 0xFFu);
        packed = swapped;
    }
    return packed;
}

// Which of the Width bytes from a place of folded some filed pattern holds
// (RuleIndex::pattern_bytes), bit k for the byte k places on, none past the
// text's end: a run reaching a byte that none holds is no rule's gram. Kept
// as the place goes up through the text, one byte read at each.
template <std::size_t Width>
struct PatternByteWindow {
    const RuleIndex& index;
    std::string_view folded;
    unsigned bits = 0;

    PatternByteWindow(const RuleIndex& of_index, std::string_view in_folded, std::size_t first)
        : index(of_index), folded(in_folded)
    {
        for (std::size_t k = 0; k + 1 < Width; ++k) bits |= HeldAt(first + k) << (k + 1);
    }
    unsigned HeldAt(std::size_t at) const
    {
        return at < folded.size() ? IsPatternByte(index, static_cast<unsigned char>(folded[at])) : 0u;
    }
    // The bits at `at`, one place after the last call's (or at first).
    unsigned MoveTo(std::size_t at)
    {
        bits = bits >> 1 | HeldAt(at + Width - 1) << (Width - 1);
        return bits;
    }
};

// Calls f(hash, length) for each gram that starts at `at` of folded, ends
// within it, reaches `reach` (no gram that starts before it ends short of
// it), holds only pattern bytes (the window's bits there) and is counted: one
// of MaxGramLength bytes, which patterns are checked by, or a shorter one
// where a pattern may be it. Most short grams fail that test, which is made
// before the gram is hashed in full.
template <class F>
inline bool ForEachGramAt(const FiledRuleVisits& visits, std::string_view folded, std::size_t at, std::size_t reach,
                          unsigned pattern_bytes, F&& f)
{
    const auto clean = static_cast<unsigned>(std::countr_one(pattern_bytes));
    const std::uint32_t packed = LoadGram(folded.data() + at, folded.size() - at);
    // Bit n of counted is grams of n bytes; those longer than the clean bytes
    // go, and those too short to reach.
    GramLengths lengths = clean >= MaxGramLength ? visits.counted : visits.counted & ((GramLengths{2} << clean) - 1);
    if (reach > at) lengths &= ~((GramLengths{2} << std::min(reach - at, MaxGramLength)) - 1);
    for (; lengths != 0; lengths &= lengths - 1) {
        const auto length = static_cast<std::size_t>(std::countr_zero(lengths));
        const std::uint32_t gram = packed & LowBytes[length];
        if (length < MaxGramLength && !MayBeShortPattern(visits.index, ShortGramKey(gram, length))) continue;
        if (!f(GramHashOfPacked(gram, length), length)) return false;
    }
    return true;
}

// A hint to fetch memory that is about to be read; rule lookups spend most
// of their time waiting for the index.
inline void Prefetch(const void* address)
{
#if defined(__GNUC__)
    __builtin_prefetch(address);
#else
    static_cast<void>(address);
#endif
}

// Whether a filed entry with this check, whose tag is the hash's, is a
// pattern no longer than a gram, filed under the gram with this hash: the
// pattern itself. A longer pattern's check never has its filing gram's tag.
inline bool IsShortPatternOf(std::uint32_t check, std::uint32_t hash)
{
    return check == hash && check != NoCheckGram;
}

inline void MarkPending(FiledRuleVisits& visits, std::uint32_t rule)
{
    const std::size_t bit = rule - visits.index.first_filtered;
    visits.pending[bit / 64] |= std::uint64_t{1} << (bit % 64);
    visits.pending_words[bit / (64 * 64)] |= std::uint64_t{1} << (bit / 64 % 64);
    // Where the rule's texts lie is read at its turn, far off in the list:
    // fetched now, while other rules are queued, it has come by then.
    Prefetch(visits.rule_ends + rule - 1);
}

// The rules filed under the new grams that these may now let match: those
// whose check gram the text holds are queued (the others wait for theirs).
// The index's buckets are fetched some grams ahead.
bool QueueRulesFiledUnderNewGrams(FiledRuleVisits& visits, std::size_t after) noexcept
{
    const RuleIndex& index = visits.index;
    const std::uint32_t* const starts = index.bucket_starts.data();
    NewGram* const grams = visits.new_grams.data();
    const std::size_t count = visits.new_grams.size();
    // Most replacements bring in a few grams or none: the pipeline is no
    // deeper than their number, so they cost no empty turns.
    const std::size_t Ahead = std::min<std::size_t>(8, count);
    auto fetch_bucket = [&](std::size_t i) { Prefetch(&starts[grams[i].hash >> index.bucket_shift]); };
    auto fetch_entries = [&](std::size_t i) {
        NewGram& gram = grams[i];
        const std::uint32_t bucket = gram.hash >> index.bucket_shift;
        gram.first_filed = starts[bucket];
        gram.end_filed = starts[bucket + 1];
        Prefetch(index.filed.data() + gram.first_filed);
    };
    for (std::size_t i = 0; i < count + 2 * Ahead; ++i) {
        if (i < count) fetch_bucket(i);
        if (i >= Ahead && i - Ahead < count) fetch_entries(i - Ahead);
        if (i < 2 * Ahead) continue;
        const NewGram& gram = grams[i - 2 * Ahead];
        const std::uint16_t tag = GramTag(gram.hash);
        bool short_pattern_queued = false;
        for (std::uint32_t e = gram.first_filed; e < gram.end_filed; ++e) {
            const FiledRule& entry = index.filed[e];
            const std::uint32_t rule = entry.rule;
            if (entry.tag != tag || rule <= after) continue;
            const std::uint32_t check = entry.check;
            if (IsShortPatternOf(check, gram.hash)) {
                // Only the first: see QueueNextWithShortPattern.
                if (!short_pattern_queued) MarkPending(visits, rule);
                short_pattern_queued = true;
            } else if (check == NoCheckGram || HoldsGram(visits.grams, check))
                MarkPending(visits, rule);
            else if (!AddWaitingRule(visits.waiting, check, rule))
                return false;
        }
    }
    return true;
}

// Queues the rules after rule `after` that each new gram may now let match:
// those filed under it whose check gram the text holds, and those waiting for
// it as their check gram. The text has all its grams counted by now, so a
// rule is queued whichever of its two grams came last, and in whichever order
// the grams are taken.
bool QueueRulesForNewGrams(FiledRuleVisits& visits, std::size_t after) noexcept
{
    if (!QueueRulesFiledUnderNewGrams(visits, after)) return false;
    const WaitingRules& waiting = visits.waiting;
    for (const std::uint32_t hash : visits.new_checks)
        for (std::uint32_t w = waiting.heads[hash >> waiting.shift]; w != 0; w = waiting.waiting[w - 1].next)
            if (waiting.waiting[w - 1].check == hash && waiting.waiting[w - 1].rule > after)
                MarkPending(visits, waiting.waiting[w - 1].rule);
    return true;
}

// Rules with the same short pattern are common (a stem or an ending written
// once for each of several words), and after the first has replaced the
// pattern the others would each be looked at in vain. So of the rules with a
// short pattern only the first after the rule applied is queued when the
// pattern comes into the text, and each one, at its turn, queues the next if
// the text still holds the pattern then. When it does not, the pattern is new
// again when it comes back, and the first rule after that is queued.
void QueueNextWithShortPattern(FiledRuleVisits& visits, std::uint32_t hash, std::size_t rule) noexcept
{
    const RuleIndex& index = visits.index;
    if (hash == NoCheckGram || !HoldsGram(visits.grams, hash)) return;
    const std::uint32_t bucket = hash >> index.bucket_shift;
    const std::uint16_t tag = GramTag(hash);
    for (std::uint32_t e = index.bucket_starts[bucket]; e < index.bucket_starts[bucket + 1]; ++e) {
        const FiledRule& entry = index.filed[e];
        if (entry.tag == tag && entry.rule > rule && IsShortPatternOf(entry.check, hash)) {
            MarkPending(visits, entry.rule);
            return;
        }
    }
}

// Counts the grams that start at first..last-1 of folded and reach `reach`,
// noting each the text did not hold before this step. False when memory ran out.
bool CountGrams(FiledRuleVisits& visits, std::string_view folded, std::size_t first, std::size_t reach,
                std::size_t last) noexcept
{
    PatternByteWindow<MaxGramLength> window(visits.index, folded, first);
    for (std::size_t at = first; at < last; ++at) {
        const bool counted = ForEachGramAt(visits, folded, at, reach, window.MoveTo(at),
                                           [&](std::uint32_t hash, std::size_t length) {
            bool newly_held = false;
            if (!AddGram(visits.grams, hash, newly_held)) return false;
            if (!newly_held) return true;
            const bool filed = ((visits.index.gram_lengths >> length) & 1u) && MayHaveFiledRules(visits.index, hash);
            return (!filed || visits.new_grams.push_back({hash, 0, 0})) &&
                   (length != MaxGramLength || !visits.rules_may_wait || visits.new_checks.push_back(hash));
        });
        if (!counted) return false;
    }
    return true;
}

// Notes the long runs that start at first..last-1 of folded, hold only
// pattern bytes and that rules may be filed under. They are not counted: a
// run the text held already only queues again rules that are queued or
// waiting, and so changes nothing.
bool NoteLongGrams(FiledRuleVisits& visits, std::string_view folded, std::size_t first, std::size_t last) noexcept
{
    if (folded.size() < LongGramLength) return true;
    last = std::min(last, folded.size() - LongGramLength + 1);
    PatternByteWindow<LongGramLength> window(visits.index, folded, first);
    for (std::size_t at = first; at < last; ++at) {
        if (window.MoveTo(at) != (1u << LongGramLength) - 1) continue;
        const std::uint32_t hash = LongGramHashOfPacked(LoadLongGram(folded.data() + at));
        if (MayHaveFiledRules(visits.index, hash) &&
            !visits.new_grams.push_back({hash, 0, 0}))
            return false;
    }
    return true;
}

void UncountGrams(FiledRuleVisits& visits, std::string_view folded, std::size_t first, std::size_t reach,
                  std::size_t last) noexcept
{
    PatternByteWindow<MaxGramLength> window(visits.index, folded, first);
    for (std::size_t at = first; at < last; ++at)
        ForEachGramAt(visits, folded, at, reach, window.MoveTo(at), [&](std::uint32_t hash, std::size_t) {
            RemoveGram(visits.grams, hash);
            return true;
        });
}

// The bytes of the folded text a substitution changes, within each match: a
// pattern and its replacement often share their ends (a stress mark put in, a
// letter spelled otherwise), and the grams within those ends stay as they were.
struct ChangedMiddle {
    std::size_t offset;    // from the start of each match or replacement
    std::size_t removed;   // bytes of the folded pattern there
    std::size_t inserted;  // bytes of the folded replacement there
};

ChangedMiddle ChangedMiddleOf(std::string_view folded_pattern, std::string_view replacement)
{
    const std::size_t shorter = std::min(folded_pattern.size(), replacement.size());
    std::size_t prefix = 0;
    while (prefix < shorter && folded_pattern[prefix] == FoldCase(replacement[prefix])) ++prefix;
    std::size_t suffix = 0;
    while (suffix < shorter - prefix &&
           folded_pattern[folded_pattern.size() - 1 - suffix] == FoldCase(replacement[replacement.size() - 1 - suffix]))
        ++suffix;
    return {prefix, folded_pattern.size() - prefix - suffix, replacement.size() - prefix - suffix};
}

// Where the runs of up to gram_length bytes that a substitution changes
// start: f(from, middle, to) for each changed middle (length bytes past offset
// into each match or replacement), which the runs that start at from..to-1
// and reach `middle` cover: from gram_length - 1 bytes before the middle to
// its end, nearby ones merged. All other runs the old and the new text hold alike.
template <class F>
bool ForEachChangedSpan(const FallibleVector<std::size_t>& matches, std::size_t offset, std::size_t length,
                        std::size_t gram_length, F&& f)
{
    std::size_t done = 0;
    for (std::size_t match : matches) {
        const std::size_t at = match + offset;
        const std::size_t from = std::max(done, at >= gram_length - 1 ? at - (gram_length - 1) : 0);
        done = at + length;
        if (!f(from, at, done)) return false;
    }
    return true;
}

// Whether no filed pattern holds any of these bytes, folded.
bool HoldsNoPatternByte(const RuleIndex& index, std::string_view replacement_bytes) noexcept
{
    for (const char c : replacement_bytes)
        if (IsPatternByte(index, static_cast<unsigned char>(FoldCase(c)))) return false;
    return true;
}

// The hash of a pattern no longer than a gram, folded: the gram it is filed under.
std::uint32_t ShortPatternHash(std::string_view pattern) noexcept
{
    std::uint32_t packed = 0;
    for (std::size_t at = 0; at < pattern.size(); ++at)
        packed |= std::uint32_t{static_cast<unsigned char>(FoldCase(pattern[at]))} << (8 * at);
    return GramHashOfPacked(packed, pattern.size());
}

// At least how many times the text holds a pattern longer than a gram: no
// more often than the least held of its 4-byte grams, folded. 0 as soon as
// one of them is missing.
std::size_t MostOccurrences(const GramCounts& grams, std::string_view pattern) noexcept
{
    std::uint32_t packed = 0;
    std::size_t most = SIZE_MAX;
    for (std::size_t at = 0; at < pattern.size(); ++at) {
        packed = packed >> 8 | std::uint32_t{static_cast<unsigned char>(FoldCase(pattern[at]))} << 24;
        if (at + 1 < MaxGramLength) continue;
        most = std::min(most, GramCount(grams, GramHashOfPacked(packed, MaxGramLength)));
        if (most == 0) break;
    }
    return most;
}

// Applies a rule whose grams the text holds, at most most_matches times, and
// queues the rules after it that the grams its replacements bring in let
// match. False when memory ran out.
bool ApplyFiledRule(FiledRuleVisits& visits, WorkingText& working, const ReplacementRule& rule,
                    std::size_t rule_number, std::size_t most_matches) noexcept
{
    const bool long_grams = FilesLongGrams(visits.index);
    const Substitution found = FindMatches(working, rule.pattern, most_matches);
    if (found == Substitution::OutOfMemory) return false;
    if (found == Substitution::None) return true;
    const ChangedMiddle middle = ChangedMiddleOf(View(working.folded_pattern), rule.replacement);
    if (middle.removed == 0 && middle.inserted == 0) {
        // Only the case changes: the folded text, and so its grams, stay as they are.
        return ReplaceMatches(working, rule.pattern.size(), rule.replacement);
    }
    if (!NextGramStep(visits.grams)) return false;
    const std::string_view old_folded = View(working.folded);
    ForEachChangedSpan(working.matches, middle.offset, middle.removed, MaxGramLength,
                       [&](std::size_t from, std::size_t reach, std::size_t to) {
                           UncountGrams(visits, old_folded, from, reach, std::min(to, old_folded.size()));
                           return true;
                       });
    if (!ReplaceMatches(working, rule.pattern.size(), rule.replacement)) return false;
    visits.new_grams.clear();
    visits.new_checks.clear();
    // Every changed run covers a byte of the middle, so a middle of bytes that
    // no pattern holds (a stress mark put in) brings in no rule's gram.
    if (middle.inserted != 0 &&
        HoldsNoPatternByte(visits.index, {rule.replacement.data() + middle.offset, middle.inserted}))
        return true;
    const std::string_view folded = View(working.folded);
    const bool noted =
        ForEachChangedSpan(working.matches, middle.offset, middle.inserted, MaxGramLength,
                           [&](std::size_t from, std::size_t reach, std::size_t to) {
                               return CountGrams(visits, folded, from, reach, std::min(to, folded.size()));
                           }) &&
        (!long_grams || ForEachChangedSpan(working.matches, middle.offset, middle.inserted, LongGramLength,
                                           [&](std::size_t from, std::size_t, std::size_t to) {
                                               return NoteLongGrams(visits, folded, from, to);
                                           }));
    return noted && QueueRulesForNewGrams(visits, rule_number);
}

// Applies, in list order, every rule from first_filtered on whose grams the
// text holds at its turn: the rules that the text's grams let match are
// queued at the start, and those that the grams a replacement brings in let
// match when it does, so every rule still works on the whole output of the
// rules before it.
bool VisitFiledRules(const RuleList& list, std::size_t first_filtered, WorkingText& working) noexcept
{
    const RuleIndex& index = list.index;
    constexpr GramLengths CountedLengths = (GramLengths{2} << MaxGramLength) - 2;
    FiledRuleVisits visits{index, (index.gram_lengths & CountedLengths) | 1u << MaxGramLength,
                           {}, {}, {}, {}, false, {}, {}, list.rules.ends().data()};
    const bool long_grams = FilesLongGrams(index);
    const std::size_t filed = list.rules.size() - index.first_filtered;
    const std::size_t size = working.folded.size();
    const std::size_t lengths = static_cast<std::size_t>(std::popcount(visits.counted));
    // A long text holds far fewer different grams than it has places, so its
    // tables start at the size a short text needs and grow with what it holds.
    constexpr std::size_t FirstGramRoom = 1024;
    const std::size_t grams = std::min(size, FirstGramRoom) * lengths;
    if (!StartGramCounts(visits.grams, grams) || !StartWaitingRules(visits.waiting, grams) ||
        !visits.new_grams.reserve(grams + (long_grams ? std::min(size, FirstGramRoom) : 0)) ||
        !visits.pending.assign((filed + 63) / 64, 0) ||
        !visits.pending_words.assign((visits.pending.size() + 63) / 64, 0) ||
        !CountGrams(visits, View(working.folded), 0, 0, size) ||
        (long_grams && !NoteLongGrams(visits, View(working.folded), 0, size)) ||
        !QueueRulesForNewGrams(visits, first_filtered - 1))
        return false;
    visits.rules_may_wait = true;

    for (std::size_t group = 0; group < visits.pending_words.size(); ++group) {
        // Both levels are taken bit by bit as they stand: a replacement may mark more of them.
        for (std::uint64_t words; (words = visits.pending_words[group]) != 0;) {
            const unsigned word_bit = static_cast<unsigned>(std::countr_zero(words));
            const std::size_t word = group * 64 + word_bit;
            while (visits.pending[word] != 0) {
                const std::uint64_t bits = visits.pending[word];
                const unsigned bit = static_cast<unsigned>(std::countr_zero(bits));
                visits.pending[word] = bits & (bits - 1);
                const std::size_t rule_number = index.first_filtered + word * 64 + bit;
                const ReplacementRule rule = list.rules[rule_number];
                const bool short_pattern = !rule.pattern.empty() && rule.pattern.size() <= MaxGramLength;
                const std::uint32_t short_hash = short_pattern ? ShortPatternHash(rule.pattern) : NoCheckGram;
                // A pattern can occur no more often than its grams: the
                // search for it ends there.
                const std::size_t most_matches = short_pattern ? GramCount(visits.grams, short_hash)
                                                               : MostOccurrences(visits.grams, rule.pattern);
                if (most_matches != 0 && !ApplyFiledRule(visits, working, rule, rule_number, most_matches))
                    return false;
                if (short_pattern) QueueNextWithShortPattern(visits, short_hash, rule_number);
            }
            // Rules are queued only after the one being applied, so none comes into this word again.
            visits.pending_words[group] &= ~(std::uint64_t{1} << word_bit);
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
    if (StartsWithBuiltinRules(list.rules)) {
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
