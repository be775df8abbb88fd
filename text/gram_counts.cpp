#include "gram_counts.h"

#include <cstring>

namespace {

constexpr unsigned MinSlotBits = 8;
constexpr unsigned MaxSlotBits = 30;

// Makes slots a table of 2^bits free slots.
bool MakeSlots(FallibleVector<GramCounts::Slot>& slots, unsigned bits) noexcept
{
    // Every byte 0xFF: each slot Unused, and its hash too, which no lookup
    // mistakes for a held gram since the state says Unused; no entry queued.
    static_assert(GramCounts::Unused == 0xFFFFFFFFu && GramCounts::NoEntry == 0xFFFFFFFFu, "a free slot is all ones");
    if (!slots.resize_for_overwrite(std::size_t{1} << bits)) return false;
    std::memset(slots.data(), 0xFF, slots.size() * sizeof(GramCounts::Slot));
    return true;
}

}  // namespace

namespace gram_counts_detail {

bool Grow(GramCounts& counts) noexcept
{
    const unsigned bits = 32 - counts.slot_shift;
    if (bits >= MaxSlotBits) return false;
    // The grams wait in the spare table while the table is made anew. A
    // table kept from a longer text grows within its own room, its grams
    // copied out: were the two to swap at every growth, the one a text's last
    // growth lands in would alternate from text to text, and be too small
    // every other time.
    const bool in_place = counts.slots.capacity() >= std::size_t{1} << (bits + 1) &&
                          counts.spare.capacity() >= counts.taken.size();
    if (in_place) {
        counts.spare.resize_within_room(counts.taken.size());
        for (std::size_t i = 0; i < counts.taken.size(); ++i) counts.spare[i] = counts.slots[counts.taken[i]];
    } else {
        counts.slots.swap(counts.spare);
    }
    if (!MakeSlots(counts.slots, bits + 1)) {
        if (!in_place) counts.slots.swap(counts.spare);
        return false;
    }
    --counts.slot_shift;
    counts.slot_mask = counts.slots.size() - 1;
    for (std::size_t i = 0; i < counts.taken.size(); ++i) {
        const GramCounts::Slot slot = counts.spare[in_place ? i : counts.taken[i]];
        counts.taken[i] = static_cast<std::uint32_t>(SlotOf(counts, slot.hash));
        counts.slots[counts.taken[i]] = slot;
    }
    return true;
}

}  // namespace gram_counts_detail

bool StartGramCounts(GramCounts& counts, std::size_t grams) noexcept
{
    unsigned bits = MinSlotBits;
    while (bits < MaxSlotBits && gram_counts_detail::Crowded(grams, std::size_t{1} << bits)) ++bits;
    // A table at least the size this text wants is emptied where the last
    // text's grams stood, never more than a quarter of the slots it used: far
    // less than filling it anew, which for a text that grew its table would
    // be every call. Its first slots serve this text. A smaller one is made afresh.
    if (counts.slots.size() >= std::size_t{1} << bits) {
        for (const std::uint32_t at : counts.taken) counts.slots[at] = {GramCounts::Unused, GramCounts::Unused, 0, GramCounts::NoEntry};
    } else if (!MakeSlots(counts.slots, bits)) {
        return false;
    }
    counts.taken.clear();
    counts.slot_shift = 32 - bits;
    counts.slot_mask = (std::size_t{1} << bits) - 1;
    counts.step = 0;
    counts.shrunk = 0;
    return true;
}

