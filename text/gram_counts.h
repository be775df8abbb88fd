// How many times a text holds each gram (grams.h), kept as the text changes.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "fallible_vector.h"

// How many times a text holds each gram, by hash, kept up to date as the text
// changes: a gram the text no longer holds counts 0, so a rule whose pattern
// an earlier rule has taken away is passed over. Grams with the same hash
// share a count, which can only make a gram seem present, never absent, so
// passing over a rule whose gram counts 0 is always safe.
//
// The counts change in steps (one substitution each): a gram that leaves the
// text and comes back within one step was held all along, so that only grams
// the text truly did not hold before are news to the rules filed under them.
//
// Each count also keeps the first place the gram may stand, so that a search
// for it starts there rather than at the text's start. Places are noted as
// grams are counted; a substitution that grows the text only moves them on,
// and one that shrinks it moves none back further than the text shrank in
// all: a place noted with everything the text had shrunk by then added, less
// everything it has shrunk since, is never past the gram.
struct GramCounts {
    // A slot's state: a count from 1 up, or, from Vanished on, a gram the text
    // no longer holds, with the step in which it left; Unused for a free slot.
    static constexpr std::uint32_t Vanished = 0x80000000u;
    static constexpr std::uint32_t Unused = 0xFFFFFFFFu;
    static constexpr std::uint32_t NoEntry = 0xFFFFFFFFu;
    struct Slot {
        std::uint32_t hash;
        std::uint32_t state;
        std::uint32_t first;  // the lowest place noted for a gram held now, with `shrunk` then added
        // The index entry of the rule with this gram as its whole pattern
        // queued for it, or NoEntry: when the gram leaves the text the rule is
        // taken off the queue, and at its turn the next such rule is found
        // from it.
        std::uint32_t queued_entry;
    };
    FallibleVector<Slot> slots;  // open addressing from the hash's top bits, linear probing
    // The table before the last growth, whose room the next growth reuses:
    // counts kept from one text to the next take no memory once they have
    // grown as far as a text needs.
    FallibleVector<Slot> spare;
    // The slots in use, in the order they were taken: a text's grams fill a
    // small part of the table, and the next text's start empties just those.
    FallibleVector<std::uint32_t> taken;
    // The slots in use are the first slot_mask + 1: a table a long text grew
    // is kept, but a short text uses only as much of it as it wants, so that
    // its grams share fewer cache lines.
    unsigned slot_shift = 32;
    std::size_t slot_mask = 0;
    std::size_t shrunk = 0;  // bytes the text has lost in all since the counts were started
    std::uint32_t step = 0;  // below Vanished - 1, so that no gram seems to leave in an unused slot's step
};

// Empties counts, sized for about `grams` different grams. False when memory ran out.
bool StartGramCounts(GramCounts& counts, std::size_t grams) noexcept;

// Begins the next step. False when the steps ran out.
inline bool NextGramStep(GramCounts& counts)
{
    if (counts.step + 1 >= GramCounts::Unused - GramCounts::Vanished) return false;
    ++counts.step;
    return true;
}

namespace gram_counts_detail {
// At most a quarter of the slots in use keeps the probes short: nearly every
// lookup ends at its first slot, and each step further is a wait for memory
// and often a mispredicted branch.
inline bool Crowded(std::size_t used, std::size_t slots) { return used >= slots / 4; }

inline std::size_t SlotOf(const GramCounts& counts, std::uint32_t hash)
{
    std::size_t at = hash >> counts.slot_shift;
    while (counts.slots[at].state != GramCounts::Unused && counts.slots[at].hash != hash) at = (at + 1) & counts.slot_mask;
    return at;
}

// Moves every gram into a table twice the size. False when memory ran out.
bool Grow(GramCounts& counts) noexcept;
}  // namespace gram_counts_detail

// Notes that a substitution shrank the text by this many bytes.
inline void NoteShrinking(GramCounts& counts, std::size_t bytes) { counts.shrunk += bytes; }

// Counts one more of the gram, which stands at `place` of the text. newly_held:
// the text held none of it before this step. False when memory ran out
// growing the table, or the count cannot grow; the counts are then
// unchanged. Inline, because rewriting counts a gram at every byte of a text
// and of each replacement.
inline bool AddGram(GramCounts& counts, std::uint32_t hash, std::size_t place, bool& newly_held) noexcept
{
    std::size_t at = gram_counts_detail::SlotOf(counts, hash);
    const std::uint32_t state = counts.slots[at].state;
    if (state == GramCounts::Unused) {
        if (gram_counts_detail::Crowded(counts.taken.size() + 1, counts.slot_mask + 1)) {
            if (!gram_counts_detail::Grow(counts)) return false;
            at = gram_counts_detail::SlotOf(counts, hash);
        }
        if (!counts.taken.push_back(static_cast<std::uint32_t>(at))) return false;
        counts.slots[at].hash = hash;
        counts.slots[at].queued_entry = GramCounts::NoEntry;
    }
    if (state == GramCounts::Vanished - 1) return false;  // a text of 2 GiB: counted no further
    newly_held = state >= GramCounts::Vanished && state != GramCounts::Vanished + counts.step;
    // A place too far to note is noted as the farthest that can be: lower, so still never past the gram.
    const auto first = static_cast<std::uint32_t>(std::min<std::size_t>(place + counts.shrunk, UINT32_MAX));
    GramCounts::Slot& slot = counts.slots[at];
    slot.first = state >= GramCounts::Vanished || first < slot.first ? first : slot.first;
    slot.state = state >= GramCounts::Vanished ? 1 : state + 1;
    return true;
}

// Counts one fewer of a gram the text holds. True when it holds none now and
// a rule was queued for it (NoteQueuedEntry), which may then be taken off the
// queue (TakeQueuedEntryOfVanished): most grams that leave have none, and are
// no concern of the step's end.
inline bool RemoveGram(GramCounts& counts, std::uint32_t hash)
{
    GramCounts::Slot& slot = counts.slots[gram_counts_detail::SlotOf(counts, hash)];
    const bool gone = slot.state == 1;
    slot.state = gone ? GramCounts::Vanished + counts.step : slot.state - 1;
    return gone && slot.queued_entry != GramCounts::NoEntry;
}

// Notes the index entry of the rule queued for a gram the text holds, which is its whole pattern.
inline void NoteQueuedEntry(GramCounts& counts, std::uint32_t hash, std::uint32_t entry)
{
    GramCounts::Slot& slot = counts.slots[gram_counts_detail::SlotOf(counts, hash)];
    if (slot.state != GramCounts::Unused) slot.queued_entry = entry;  // a run not counted has no slot to note it in
}

// The entry of the rule queued for a gram the text no longer holds, taken from it, or NoEntry.
inline std::uint32_t TakeQueuedEntryOfVanished(GramCounts& counts, std::uint32_t hash)
{
    GramCounts::Slot& slot = counts.slots[gram_counts_detail::SlotOf(counts, hash)];
    if (slot.state < GramCounts::Vanished || slot.state == GramCounts::Unused) return GramCounts::NoEntry;
    const std::uint32_t entry = slot.queued_entry;
    slot.queued_entry = GramCounts::NoEntry;
    return entry;
}

// How many times the text holds the gram, or more: grams that share its hash
// count with it; 0 when it holds none. And the first place it may stand.
struct HeldGram {
    std::size_t count;
    std::size_t first;
    std::uint32_t queued_entry;  // as NoteQueuedEntry left it; NoEntry when it holds none
};

inline HeldGram HeldGramOf(const GramCounts& counts, std::uint32_t hash)
{
    const GramCounts::Slot& slot = counts.slots[gram_counts_detail::SlotOf(counts, hash)];
    if (slot.state >= GramCounts::Vanished) return {0, 0, GramCounts::NoEntry};
    return {slot.state, slot.first > counts.shrunk ? slot.first - counts.shrunk : 0, slot.queued_entry};
}

inline bool HoldsGram(const GramCounts& counts, std::uint32_t hash) { return HeldGramOf(counts, hash).count != 0; }
