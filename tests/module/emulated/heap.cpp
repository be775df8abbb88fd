/*
 * Hands out guest heap memory from one mapped area with a bump pointer, putting every block
 * between red zones of a known fill byte and stamping new and freed contents with two other fill
 * bytes. Each block is recorded in a map by the address the guest sees, with a serial number and a
 * freed flag. Allocate is where memory is taken; AllocateZeroed and Reallocate take theirs through
 * it, so the failure plan checked in Refuse covers them too. Free, Audit and the read hook compare
 * guest bytes against the fills and append messages to problems instead of throwing. next_ only
 * grows, so a freed block keeps its fill for later checks.
 */
#include "heap.h"

#include <unicorn/unicorn.h>

#include <algorithm>
#include <sstream>

namespace emu {

namespace {

std::string Hex(std::uint32_t v)
{
    std::ostringstream s;
    s << "0x" << std::hex << v;
    return s.str();
}

// Bytes after a block: one red zone plus padding up to the next multiple of 16, so a block and its
// zones always span a multiple of 16. Example: size 5 gives 16 + 11 = 27, and 16 + 5 + 27 = 48;
// size 16 gives 16; size 0 gives 16, a 32-byte span of its own.
std::uint32_t TailSize(std::uint32_t size) { return RedZoneSize + (16 - size % 16) % 16; }

}  // namespace

// The whole area is mapped once here; next_ never moves back, so no address is handed out twice.
Heap::Heap(Process& process) : process_(process)
{
    process_.Map(HeapArea, HeapAreaSize, ProtRead | ProtWrite);
    next_ = HeapArea;
}

void Heap::Plan(HeapFailurePlan plan)
{
    plan_ = plan;
    attempts = 0;
    refusals = 0;
}

// Counts every call, refused or not. With fail_at 2, attempt 1 passes and 2 is refused; attempt 3
// passes unless keep_failing is set, which refuses 2 and every attempt after it.
bool Heap::Refuse()
{
    ++attempts;
    const bool refuse = plan_.fail_at != 0 &&
                        (attempts == plan_.fail_at || (plan_.keep_failing && attempts > plan_.fail_at));
    if (refuse) ++refusals;
    return refuse;
}

std::uint32_t Heap::Allocate(std::uint32_t size)
{
    if (Refuse()) return 0;
    // Summed in 64 bits so that a size near 4 GiB cannot wrap past the end check below.
    const std::uint64_t total = std::uint64_t{RedZoneSize} + size + TailSize(size);
    if (next_ + total > std::uint64_t{HeapArea} + HeapAreaSize) return 0;
    const std::uint32_t address = next_ + RedZoneSize;
    // One write lays down both red zones and the new-block fill; the tail padding keeps the
    // red-zone fill and is checked with it.
    std::vector<std::uint8_t> fill(static_cast<std::size_t>(total), RedZoneFill);
    std::fill_n(fill.begin() + RedZoneSize, size, NewBlockFill);
    process_.Write(next_, fill.data(), fill.size());
    next_ += static_cast<std::uint32_t>(total);
    // Keyed by the address returned, not by the start of the leading red zone; serials start at 1,
    // so 0 can mean none in FreedBlockAt.
    blocks_[address] = {size, ++serial_, false};
    return address;
}

std::uint32_t Heap::AllocateZeroed(std::uint32_t count, std::uint32_t size)
{
    const std::uint64_t total = std::uint64_t{count} * size;
    // Anything over this bound is refused here and counted as an attempt without consulting the
    // plan. Example: 0x10000 * 0x10000 = 2^32.
    if (total > 0xFFFFFFF0u) {
        ++attempts;
        return 0;
    }
    const std::uint32_t address = Allocate(static_cast<std::uint32_t>(total));
    if (address) {
        // Needed because Allocate leaves the new-block fill, not zeros.
        const std::vector<std::uint8_t> zeros(static_cast<std::size_t>(total), 0);
        process_.Write(address, zeros.data(), zeros.size());
    }
    return address;
}

std::uint32_t Heap::Reallocate(std::uint32_t address, std::uint32_t size)
{
    // A null address acts as a plain allocation; size 0 with a live block frees it and returns 0.
    if (!address) return Allocate(size);
    const auto found = blocks_.find(address);
    if (found == blocks_.end() || found->second.freed) {
        problems.push_back("realloc of " + Hex(address) + ", which is not a live block");
        return 0;
    }
    if (size == 0) {
        Free(address);
        return 0;
    }
    // The new block is taken before the old one is freed, so it lands at a fresh address, and a
    // refusal leaves the old block live and unchanged.
    const std::uint32_t moved = Allocate(size);
    if (!moved) return 0;  // the old block stays as it was
    // Looked up again after Allocate; inserting into a std::map leaves other entries in place.
    const auto old = blocks_.find(address)->second;
    // Only the shorter size is copied, so a grown block's extra bytes keep the new-block fill.
    const auto bytes = process_.ReadBytes(address, std::min(old.size, size));
    process_.Write(moved, bytes.data(), bytes.size());
    Free(address);
    return moved;
}

void Heap::Free(std::uint32_t address)
{
    // Freeing null does nothing, as free() allows.
    if (!address) return;
    const auto found = blocks_.find(address);
    if (found == blocks_.end()) {
        problems.push_back("free of " + Hex(address) + ", which the heap never gave out");
        return;
    }
    Block& block = found->second;
    if (block.freed) {
        problems.push_back("double free of block #" + std::to_string(block.serial) + " at " + Hex(address));
        return;
    }
    // Red zones are checked before the fill goes down; the fill covers only size bytes, not the
    // tail padding.
    CheckRedZones(address, block);
    const std::vector<std::uint8_t> fill(block.size, FreedBlockFill);
    process_.Write(address, fill.data(), fill.size());
    // The entry stays in the map, so a second free of this address is reported as a double free
    // and Audit still inspects the block.
    block.freed = true;
}

void Heap::CheckRedZones(std::uint32_t address, const Block& block)
{
    // The leading zone sits just below the address and the tail just past size bytes; any byte in
    // either that differs from the red-zone fill is reported.
    const auto before = process_.ReadBytes(address - RedZoneSize, RedZoneSize);
    const auto after = process_.ReadBytes(address + block.size, TailSize(block.size));
    const auto intact = [](const std::vector<std::uint8_t>& zone) {
        return std::all_of(zone.begin(), zone.end(), [](std::uint8_t b) { return b == RedZoneFill; });
    };
    if (!intact(before))
        problems.push_back("underflow: the red zone before block #" + std::to_string(block.serial) + " at " +
                           Hex(address) + " was written");
    if (!intact(after))
        problems.push_back("overflow: the red zone after block #" + std::to_string(block.serial) + " at " +
                           Hex(address) + " (" + std::to_string(block.size) + " bytes) was written");
}

void Heap::Audit()
{
    for (const auto& [address, block] : blocks_) {
        CheckRedZones(address, block);
        // Live blocks get only the red-zone check; freed ones must also still hold the freed fill
        // in every byte.
        if (!block.freed) continue;
        const auto bytes = process_.ReadBytes(address, block.size);
        if (!std::all_of(bytes.begin(), bytes.end(), [](std::uint8_t b) { return b == FreedBlockFill; }))
            problems.push_back("use after free: block #" + std::to_string(block.serial) + " at " + Hex(address) +
                               " was written after it was freed");
    }
}

std::size_t Heap::LiveBlocks() const
{
    return static_cast<std::size_t>(
        std::count_if(blocks_.begin(), blocks_.end(), [](const auto& b) { return !b.second.freed; }));
}

std::size_t Heap::FreedBlockAt(std::uint32_t address) const
{
    // upper_bound gives the first block starting after address; stepping back gives the one
    // starting at or before it, if any.
    auto found = blocks_.upper_bound(address);
    if (found == blocks_.begin()) return 0;
    --found;
    // Unsigned subtraction; a zero-size block counts as one byte so its own address matches.
    // Example: for a block at A of size 10, A+9 is inside, while A+10 lies in the red zone and
    // yields 0.
    const bool inside = address - found->first < std::max<std::uint32_t>(found->second.size, 1);
    return inside && found->second.freed ? found->second.serial : 0;
}

// A unicorn memory-read hook with the Heap as user data; each freed block is reported once, at its
// first read seen.
void FreedReadHook(uc_struct*, int, std::uint64_t address, int, std::int64_t, void* data)
{
    auto* heap = static_cast<Heap*>(data);
    const std::size_t serial = heap->FreedBlockAt(static_cast<std::uint32_t>(address));
    if (!serial) return;
    auto& reported = heap->reported_reads_;
    if (std::find(reported.begin(), reported.end(), serial) != reported.end()) return;
    reported.push_back(serial);
    heap->problems.push_back("use after free: block #" + std::to_string(serial) + " read at " +
                             Hex(static_cast<std::uint32_t>(address)) + " after it was freed");
}

void Heap::WatchFreedReads()
{
    // The handle is not kept, so the hook stays for the engine's life; unicorn treats the end
    // address as inclusive, hence the -1.
    uc_hook hook = 0;
    if (uc_hook_add(process_.uc, &hook, UC_HOOK_MEM_READ, reinterpret_cast<void*>(&FreedReadHook), this, HeapArea,
                    HeapArea + HeapAreaSize - 1) != UC_ERR_OK)
        throw RunStopped("cannot watch the heap's reads");
}

}  // namespace emu
