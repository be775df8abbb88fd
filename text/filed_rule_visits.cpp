#include "filed_rule_visits.h"

#include <algorithm>
#include <bit>
#include <cstdint>

#include "case_fold.h"
#include "prefetch.h"
#include "text_grams.h"

namespace {

// The rules still to visit, one bit each by rule number (from the first
// filed one), the grams the text holds now, and the rules waiting for one:
// the parts of a FiledRuleScratch, with what the visit reads of the index.
// Visiting goes up through the bits, so a rule queued by a replacement,
// always one after the rule being applied, is met in its turn. A second
// level, one bit for each word of the first, lets a short text, which queues
// a few rules out of many thousands, pass over the empty words.
struct FiledRuleVisits {
    const RuleIndex& index;
    GramLengths counted;  // the filing grams' lengths and the checks' (MaxGramLength)
    GramCounts& grams;
    WaitingRules& waiting;
    FallibleVector<NewGram>& new_grams;
    // The hashes of the new grams of MaxGramLength bytes, which rules may be
    // waiting for as their check; none are while the text is first counted.
    FallibleVector<std::uint32_t>& new_checks;
    // The grams a step took the last of that a rule was queued for.
    FallibleVector<std::uint32_t>& vanished;
    bool rules_may_wait;
    FallibleVector<PendingWord>& pending;
    FallibleVector<PendingWord>& pending_words;
    const RuleStore::Ends* rule_ends;  // the list's, where each rule's texts end
};

// How many bytes in a row from a place of folded, up to Width, some filed
// pattern holds (RuleIndex::pattern_bytes), none past the text's end: a run
// reaching a byte that none holds is no rule's gram. Kept as the place goes
// down through the text, one byte read at each.
template <std::size_t Width>
struct PatternByteRun {
    const RuleIndex& index;
    std::string_view folded;
    unsigned run = 0;

    // Starts at `end`, one place past the first the run is asked for.
    PatternByteRun(const RuleIndex& of_index, std::string_view in_folded, std::size_t end)
        : index(of_index), folded(in_folded)
    {
        for (std::size_t at = std::min(end + Width - 1, folded.size()); at > end;) MoveTo(--at);
    }
    // The run at `at`, one place before the last call's (or the start's).
    // Masked, not branched on: a stress mark among letters follows no pattern.
    unsigned MoveTo(std::size_t at)
    {
        const unsigned held = IsPatternByte(index, static_cast<unsigned char>(folded[at]));
        run = (run + (run < Width)) & (0u - held);
        return run;
    }
};

// Calls f(hash, length) for each gram that starts at `at` of folded, ends
// within it, reaches `reach` (no gram that starts before it ends short of
// it), holds only pattern bytes (the first `clean` there) and is counted: one
// of MaxGramLength bytes, which patterns are checked by, or a shorter one
// where a pattern may be it. Most short grams fail that test, which is made
// before the gram is hashed in full.
template <class F>
inline bool ForEachGramAt(const FiledRuleVisits& visits, std::string_view folded, std::size_t at, std::size_t reach,
                          unsigned clean, F&& f)
{
    // Bit n of counted is grams of n bytes; those longer than the clean bytes
    // go, and those too short to reach.
    GramLengths lengths = clean >= MaxGramLength ? visits.counted : visits.counted & ((GramLengths{2} << clean) - 1);
    if (reach > at) lengths &= ~((GramLengths{2} << std::min(reach - at, MaxGramLength)) - 1);
    if (lengths == 0) return true;
    const std::uint32_t packed = LoadGram(folded.data() + at, folded.size() - at);
    for (; lengths != 0; lengths &= lengths - 1) {
        const auto length = static_cast<std::size_t>(std::countr_zero(lengths));
        const std::uint32_t gram = packed & LowBytes[length];
        if (length < MaxGramLength && !MayBeShortPattern(visits.index, ShortGramKey(gram, length))) continue;
        if (!f(GramHashOfPacked(gram, length), length)) return false;
    }
    return true;
}

// Takes a rule off the queue. Its word's bit stays: a word found empty is passed.
inline void UnmarkPending(FiledRuleVisits& visits, std::uint32_t rule)
{
    const std::size_t bit = rule - FirstFilteredRule(visits.index);
    visits.pending[bit / PendingBits] &= ~(PendingWord{1} << (bit % PendingBits));
}

inline void MarkPending(FiledRuleVisits& visits, std::uint32_t rule)
{
    const std::size_t bit = rule - FirstFilteredRule(visits.index);
    visits.pending[bit / PendingBits] |= PendingWord{1} << (bit % PendingBits);
    visits.pending_words[bit / (PendingBits * PendingBits)] |= PendingWord{1} << (bit / PendingBits % PendingBits);
    // Where the rule's texts lie is read at its turn, far off in the list:
    // fetched now, while other rules are queued, it has come by then.
    Prefetch(visits.rule_ends + rule - 1);
}

// Fetches the texts of the rule queued next after those of `word` taken so
// far, in this word or a later one of the group, while this one is applied:
// where its texts end was fetched when it was queued, and the texts
// themselves, far off among the list's, are then at hand at its turn. A rule
// queued meanwhile may come first; the fetch is only a hint.
inline void PrefetchNextRule(const FiledRuleVisits& visits, const RuleStore& rules, std::size_t group,
                             std::size_t word)
{
    PendingWord bits = visits.pending[word];
    if (bits == 0) {
        const unsigned word_bit = static_cast<unsigned>(word % PendingBits);
        const PendingWord later = word_bit == PendingBits - 1 ? 0 : visits.pending_words[group] >> (word_bit + 1);
        if (later == 0) return;
        word += 1 + static_cast<std::size_t>(std::countr_zero(later));
        bits = visits.pending[word];
        if (bits == 0) return;  // a word whose rules were taken off the queue
    }
    const std::size_t next = FirstFilteredRule(visits.index) + word * PendingBits + static_cast<std::size_t>(std::countr_zero(bits));
    Prefetch(rules.bytes().data() + visits.rule_ends[next - 1].replacement);
}

// The rules filed under the new grams that these may now let match: those
// whose check gram the text holds are queued (the others wait for theirs).
// The index's buckets are fetched some grams ahead.
bool QueueRulesFiledUnderNewGrams(FiledRuleVisits& visits, std::size_t after) noexcept
{
    const RuleIndex& index = visits.index;
    const FiledRule* const entries = FiledEntries(index);
    NewGram* const grams = visits.new_grams.data();
    const std::size_t count = visits.new_grams.size();
    // Most replacements bring in a few grams or none: the pipeline is no
    // deeper than their number, so they cost no empty turns.
    const std::size_t Ahead = std::min<std::size_t>(8, count);
    auto fetch_range = [&](std::size_t i) { Prefetch(FiledRangeAddress(index, grams[i].hash)); };
    auto fetch_entries = [&](std::size_t i) {
        NewGram& gram = grams[i];
        gram.filed = FiledRangeOf(index, gram.hash);
        Prefetch(entries + gram.filed.first);
    };
    for (std::size_t i = 0; i < count + 2 * Ahead; ++i) {
        if (i < count) fetch_range(i);
        if (i >= Ahead && i - Ahead < count) fetch_entries(i - Ahead);
        if (i < 2 * Ahead) continue;
        const NewGram& gram = grams[i - 2 * Ahead];
        bool short_pattern_queued = false;
        for (std::uint32_t e = FirstEntryAfter(index, gram.filed, after); e < gram.filed.end; ++e) {
            const FiledRule& entry = entries[e];
            const std::uint32_t rule = entry.rule;
            if (!FiledUnder(entry, gram.hash)) continue;
            const std::uint32_t check = entry.check;
            if (IsShortPatternEntry(entry, gram.hash)) {
                // Only the first: see QueueNextWithShortPattern.
                if (!short_pattern_queued) {
                    MarkPending(visits, rule);
                    NoteQueuedEntry(visits.grams, gram.hash, e);
                }
                short_pattern_queued = true;
                // Nothing longer is filed under a gram shorter than MaxGramLength.
                if (gram.length < MaxGramLength) break;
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
    for (const std::uint32_t hash : visits.new_checks)
        ForEachWaitingRule(visits.waiting, hash, [&](std::uint32_t rule) {
            if (rule > after) MarkPending(visits, rule);
        });
    return true;
}

// Rules with the same short pattern are common (a stem or an ending written
// once for each of several words), and after the first has replaced the
// pattern the others would each be looked at in vain. So of the rules with a
// short pattern only the first after the rule applied is queued when the
// pattern comes into the text, and each one, at its turn, queues the next if
// the text still holds the pattern then. When it does not, the pattern is new
// again when it comes back, and the first rule after that is queued; and when
// the pattern leaves the text before the queued rule's turn, the rule is taken
// off the queue (UnqueueRulesOfVanishedGrams), so that it is not visited in vain.
//
// The rule just visited was queued from its entry, noted with the gram: the
// next is looked for from there, not found again among the gram's entries.
void QueueNextWithShortPattern(FiledRuleVisits& visits, std::uint32_t hash, std::size_t rule) noexcept
{
    if (hash == NoCheckGram) return;
    const HeldGram held = HeldGramOf(visits.grams, hash);
    if (held.count == 0) return;
    const FiledRule* const entries = FiledEntries(visits.index);
    const FiledRange range = FiledRangeOf(visits.index, hash);
    const bool from_noted = held.queued_entry != GramCounts::NoEntry && entries[held.queued_entry].rule == rule;
    const std::uint32_t first_after = from_noted ? held.queued_entry + 1 : FirstEntryAfter(visits.index, range, rule);
    for (std::uint32_t e = first_after; e < range.end; ++e) {
        const FiledRule& entry = entries[e];
        if (FiledUnder(entry, hash) && IsShortPatternEntry(entry, hash)) {
            MarkPending(visits, entry.rule);
            NoteQueuedEntry(visits.grams, hash, e);
            return;
        }
    }
}

// Counts the grams that start at first..last-1 of folded and reach `reach`,
// noting each the text did not hold before this step, and notes the long
// runs that start at long_first..last-1 (long_first no later than first),
// hold only pattern bytes and that rules may be filed under: one pass reads
// each byte once for both. Long runs are not counted: a run the text held
// already only queues again rules that are queued or waiting, and so changes
// nothing. False when memory ran out.
bool CountGrams(FiledRuleVisits& visits, std::string_view folded, std::size_t long_first, std::size_t first,
                std::size_t reach, std::size_t last) noexcept
{
    const bool long_grams = FilesLongGrams(visits.index);
    // A run of LongGramLength pattern bytes ends within the text.
    auto note_long_run = [&](std::size_t at, unsigned clean) {
        if (!long_grams || clean != LongGramLength) return true;
        const std::uint32_t hash = LongGramHashOfPacked(LoadLongGram(folded.data() + at));
        return !MayHaveFiledRules(visits.index, hash) || visits.new_grams.push_back({hash, LongGramLength, {}});
    };
    PatternByteRun<LongGramLength> run(visits.index, folded, last);
    for (std::size_t at = last; at-- > first;) {
        const unsigned clean = run.MoveTo(at);
        const bool counted = ForEachGramAt(visits, folded, at, reach, clean, [&](std::uint32_t hash, std::size_t length) {
            bool newly_held = false;
            if (!AddGram(visits.grams, hash, at, newly_held)) return false;
            if (!newly_held) return true;
            const bool filed = ((FilingGramLengths(visits.index) >> length) & 1u) && MayHaveFiledRules(visits.index, hash);
            return (!filed || visits.new_grams.push_back({hash, static_cast<std::uint32_t>(length), {}})) &&
                   (length != MaxGramLength || !visits.rules_may_wait || visits.new_checks.push_back(hash));
        });
        if (!counted || !note_long_run(at, clean)) return false;
    }
    for (std::size_t at = first; at-- > long_first;)
        if (!note_long_run(at, run.MoveTo(at))) return false;
    return true;
}

// Counts one fewer of each gram that starts at first..last-1 of folded and
// reaches `reach`, noting each the text holds no more that a rule was queued
// for. False when memory ran out.
bool UncountGrams(FiledRuleVisits& visits, std::string_view folded, std::size_t first, std::size_t reach,
                  std::size_t last) noexcept
{
    PatternByteRun<MaxGramLength> run(visits.index, folded, last);
    for (std::size_t at = last; at-- > first;) {
        const bool uncounted = ForEachGramAt(visits, folded, at, reach, run.MoveTo(at), [&](std::uint32_t hash, std::size_t) {
            return !RemoveGram(visits.grams, hash) || visits.vanished.push_back(hash);
        });
        if (!uncounted) return false;
    }
    return true;
}

// Takes off the queue the rules after `after` queued for a gram, their whole
// pattern, that the text held at the step's start and holds no more at its end.
void UnqueueRulesOfVanishedGrams(FiledRuleVisits& visits, std::size_t after) noexcept
{
    const FiledRule* const entries = FiledEntries(visits.index);
    for (const std::uint32_t hash : visits.vanished) {
        const std::uint32_t entry = TakeQueuedEntryOfVanished(visits.grams, hash);
        if (entry != GramCounts::NoEntry && entries[entry].rule > after) UnmarkPending(visits, entries[entry].rule);
    }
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

// At most how many times the text holds a pattern longer than a gram, and
// the first place it may stand: no more often than the least held of its
// 4-byte grams, folded, and nowhere before any of them lets it. A count of 0
// as soon as one of them is missing.
HeldGram PatternHeld(const GramCounts& grams, std::string_view pattern) noexcept
{
    std::uint32_t packed = 0;
    HeldGram held{SIZE_MAX, 0, GramCounts::NoEntry};
    for (std::size_t at = 0; at < pattern.size(); ++at) {
        packed = packed >> 8 | std::uint32_t{static_cast<unsigned char>(FoldCase(pattern[at]))} << 24;
        if (at + 1 < MaxGramLength) continue;
        const HeldGram gram = HeldGramOf(grams, GramHashOfPacked(packed, MaxGramLength));
        if (gram.count == 0) return gram;
        held.count = std::min(held.count, gram.count);
        const std::size_t offset = at + 1 - MaxGramLength;
        if (gram.first > offset) held.first = std::max(held.first, gram.first - offset);
    }
    return held;
}

// Applies a rule whose grams the text holds (at most held.count times, from
// held.first on), and queues the rules after it that the grams its
// replacements bring in let match. False when memory ran out.
bool ApplyFiledRule(FiledRuleVisits& visits, WorkingText& working, const ReplacementRule& rule,
                    std::size_t rule_number, HeldGram held) noexcept
{
    const bool long_grams = FilesLongGrams(visits.index);
    const Substitution found = FindMatches(working, rule.pattern, held.count, held.first);
    if (found == Substitution::OutOfMemory) return false;
    if (found == Substitution::None) return true;
    const ChangedMiddle middle = ChangedMiddleOf(View(working.folded_pattern), rule.replacement);
    if (middle.removed == 0 && middle.inserted == 0) {
        // Only the case changes: the folded text, and so its grams, stay as they are.
        return ReplaceMatches(working, rule.pattern.size(), rule.replacement);
    }
    if (!NextGramStep(visits.grams)) return false;
    const std::string_view old_folded = View(working.folded);
    visits.vanished.clear();
    const bool uncounted = ForEachChangedSpan(working.matches, middle.offset, middle.removed, MaxGramLength,
                                              [&](std::size_t from, std::size_t reach, std::size_t to) {
                                                  return UncountGrams(visits, old_folded, from, reach,
                                                                      std::min(to, old_folded.size()));
                                              });
    if (!uncounted || !ReplaceMatches(working, rule.pattern.size(), rule.replacement)) return false;
    if (middle.removed > middle.inserted) NoteShrinking(visits.grams, working.matches.size() * (middle.removed - middle.inserted));
    visits.new_grams.clear();
    visits.new_checks.clear();
    // Every changed run covers a byte of the middle, so a middle of bytes that
    // no pattern holds (a stress mark put in) brings in no rule's gram.
    const std::string_view folded = View(working.folded);
    const std::size_t span_length = long_grams ? LongGramLength : MaxGramLength;
    const bool noted =
        (middle.inserted != 0 &&
         HoldsNoPatternByte(visits.index, {rule.replacement.data() + middle.offset, middle.inserted})) ||
        ForEachChangedSpan(working.matches, middle.offset, middle.inserted, span_length,
                           [&](std::size_t from, std::size_t reach, std::size_t to) {
                               const std::size_t first = std::max(from, reach - std::min(reach, MaxGramLength - 1));
                               return CountGrams(visits, folded, from, first, reach, std::min(to, folded.size()));
                           });
    if (!noted) return false;
    // A gram that left and came back within the step was held all along.
    UnqueueRulesOfVanishedGrams(visits, rule_number);
    return QueueRulesForNewGrams(visits, rule_number);
}

}  // namespace

bool VisitFiledRules(const RuleStore& rules, const RuleIndex& index, std::size_t first_filtered,
                     WorkingText& working, FiledRuleScratch& scratch) noexcept
{
    constexpr GramLengths CountedLengths = (GramLengths{2} << MaxGramLength) - 2;
    FiledRuleVisits visits{index, (FilingGramLengths(index) & CountedLengths) | 1u << MaxGramLength,
                           scratch.grams, scratch.waiting, scratch.new_grams, scratch.new_checks, scratch.vanished, false,
                           scratch.pending, scratch.pending_words, rules.ends().data()};
    // A visit that ran to its end took every bit it set, and chained every
    // rule it left waiting; one cut short may have left anything behind.
    const bool tables_clear = scratch.finished;
    scratch.finished = false;
    const bool long_grams = FilesLongGrams(index);
    const std::size_t filed = rules.size() - FirstFilteredRule(index);
    const std::size_t size = working.folded.size();
    const std::size_t lengths = static_cast<std::size_t>(std::popcount(visits.counted));
    // A long text holds far fewer different grams than it has places, so its
    // tables start at the size a short text needs and grow with what it holds.
    constexpr std::size_t FirstGramRoom = 1024;
    const std::size_t grams = std::min(size, FirstGramRoom) * lengths;
    const std::size_t pending_words = (filed + PendingBits - 1) / PendingBits;
    visits.new_grams.clear();
    visits.new_checks.clear();
    if (!StartGramCounts(visits.grams, grams) || !StartWaitingRules(visits.waiting, grams, tables_clear) ||
        !visits.new_grams.reserve(grams + (long_grams ? std::min(size, FirstGramRoom) : 0)) ||
        (!(tables_clear && visits.pending.size() == pending_words) &&
         (!visits.pending.assign(pending_words, 0) || !visits.pending_words.assign((pending_words + PendingBits - 1) / PendingBits, 0))) ||
        !CountGrams(visits, View(working.folded), 0, 0, 0, size) ||
        !QueueRulesForNewGrams(visits, first_filtered - 1))
        return false;
    visits.rules_may_wait = true;

    for (std::size_t group = 0; group < visits.pending_words.size(); ++group) {
        // Both levels are taken bit by bit as they stand: a replacement may mark more of them.
        for (PendingWord words; (words = visits.pending_words[group]) != 0;) {
            const unsigned word_bit = static_cast<unsigned>(std::countr_zero(words));
            const std::size_t word = group * PendingBits + word_bit;
            while (visits.pending[word] != 0) {
                const PendingWord bits = visits.pending[word];
                const unsigned bit = static_cast<unsigned>(std::countr_zero(bits));
                visits.pending[word] = bits & (bits - 1);
                const std::size_t rule_number = FirstFilteredRule(index) + word * PendingBits + bit;
                PrefetchNextRule(visits, rules, group, word);
                const ReplacementRule rule = rules[rule_number];
                const bool short_pattern = !rule.pattern.empty() && rule.pattern.size() <= MaxGramLength;
                const std::uint32_t short_hash = short_pattern ? ShortPatternHash(rule.pattern) : NoCheckGram;
                // Where the next rule with this pattern is filed is read once this one is applied.
                if (short_pattern) Prefetch(FiledRangeAddress(index, short_hash));
                // A pattern can occur no more often than its grams, and no
                // earlier: the search for it starts and ends there.
                const HeldGram held = short_pattern ? HeldGramOf(visits.grams, short_hash)
                                                    : PatternHeld(visits.grams, rule.pattern);
                if (held.count != 0 && !ApplyFiledRule(visits, working, rule, rule_number, held))
                    return false;
                if (short_pattern) QueueNextWithShortPattern(visits, short_hash, rule_number);
            }
            // Rules are queued only after the one being applied, so none comes into this word again.
            visits.pending_words[group] &= ~(PendingWord{1} << word_bit);
        }
    }
    scratch.finished = true;
    return true;
}

