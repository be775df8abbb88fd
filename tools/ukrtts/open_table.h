// The tool's hash tables: open addressing in one block of slots, probed
// linearly from a key's hash, at most three quarters of them in use, doubling
// as they fill. A map of nodes costs an allocation for every entry, and these
// tables take an entry for every rule of a dictionary. A Slot says what it is
// keyed on:
//   using Key = ...;
//   static std::size_t Hash(const Key& key);
//   bool Empty() const;                // a free slot
//   bool Holds(const Key& key) const;  // asked of slots in use only
//   Key KeyOf() const;                 // of a slot in use
//   void Take(const Key& key);         // a free slot is given the key
#pragma once

#include <cstddef>
#include <utility>
#include <vector>

template <class Slot, std::size_t MinSlots>
struct OpenTable {
    using Key = typename Slot::Key;

    std::vector<Slot> slots;
    std::size_t used = 0;

    // Room for `entries` without growing.
    void Reserve(std::size_t entries)
    {
        std::size_t count = MinSlots;
        while (count * 3 < entries * 4) count *= 2;
        if (count <= slots.size()) return;
        std::vector<Slot> larger(count);
        for (Slot& slot : slots)
            if (!slot.Empty()) larger[SlotOf(larger, slot.KeyOf())] = std::move(slot);
        slots = std::move(larger);
    }

    // The slot that holds the key, or null.
    const Slot* Find(const Key& key) const
    {
        if (slots.empty()) return nullptr;
        const Slot& slot = slots[SlotOf(slots, key)];
        return slot.Empty() ? nullptr : &slot;
    }

    // The slot that holds the key, given it now if it was free (then true).
    std::pair<Slot*, bool> Insert(const Key& key)
    {
        if ((used + 1) * 4 > slots.size() * 3) Reserve(used + 1);  // doubles
        Slot& slot = slots[SlotOf(slots, key)];
        if (!slot.Empty()) return {&slot, false};
        slot.Take(key);
        ++used;
        return {&slot, true};
    }

private:
    // Where the key is, or the free slot where it would go.
    static std::size_t SlotOf(const std::vector<Slot>& in, const Key& key)
    {
        const std::size_t mask = in.size() - 1;
        std::size_t at = Slot::Hash(key) & mask;
        while (!in[at].Empty() && !in[at].Holds(key)) at = (at + 1) & mask;
        return at;
    }
};
