#include "gram_counts.h"

#include <cstring>

namespace {

constexpr unsigned MinSlotBits = 8;
constexpr unsigned MaxSlotBits = 30;

bool MakeSlots(GramCounts& counts, unsigned bits) noexcept
{
    // Every byte 0xFF: each slot Unused, and its hash too, which no lookup
    // mistakes for a held gram since the state says Unused.
    static_assert(GramCounts::Unused == 0xFFFFFFFFu, "a free slot is all ones");
    if (!counts.slots.resize_for_overwrite(std::size_t{1} << bits)) return false;
    std::memset(counts.slots.data(), 0xFF, counts.slots.size() * sizeof(GramCounts::Slot));
    counts.slot_shift = 32 - bits;
    counts.used = 0;
    counts.step = 0;
    return true;
}

}  // namespace

namespace gram_counts_detail {

bool Grow(GramCounts& counts) noexcept
{
    const unsigned bits = 32 - counts.slot_shift;
    if (bits >= MaxSlotBits) return false;
    GramCounts grown;
    if (!MakeSlots(grown, bits + 1)) return false;
    for (const GramCounts::Slot& slot : counts.slots) {
        if (slot.state == GramCounts::Unused) continue;
        grown.slots[gram_counts_detail::SlotOf(grown, slot.hash)] = slot;
        ++grown.used;
    }
    grown.step = counts.step;
    counts = static_cast<GramCounts&&>(grown);
    return true;
}

}  // namespace gram_counts_detail

bool StartGramCounts(GramCounts& counts, std::size_t grams) noexcept
{
    unsigned bits = MinSlotBits;
    while (bits < MaxSlotBits && gram_counts_detail::Crowded(grams, std::size_t{1} << bits)) ++bits;
    return MakeSlots(counts, bits);
}

