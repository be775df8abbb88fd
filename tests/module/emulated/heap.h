// The guest's heap (malloc, calloc, realloc, free): every block between red
// zones, new blocks filled with one pattern and freed ones with another, no
// address ever given twice, so overflows, double frees and writes after a
// free are found. It refuses allocations on demand, as exhausted memory does.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "process.h"

namespace emu {

inline constexpr std::uint8_t RedZoneFill = 0xFB, NewBlockFill = 0xCD, FreedBlockFill = 0xDD;
inline constexpr std::uint32_t RedZoneSize = 16;

struct HeapFailurePlan {
    std::size_t fail_at = 0;    // 1-based number of the allocation to refuse; 0 refuses none
    bool keep_failing = false;  // refuse every later one too
};

struct Heap {
    explicit Heap(Process& process);

    // 0 when refused. Zero-size requests get a block of their own.
    std::uint32_t Allocate(std::uint32_t size);
    std::uint32_t AllocateZeroed(std::uint32_t count, std::uint32_t size);
    std::uint32_t Reallocate(std::uint32_t address, std::uint32_t size);
    void Free(std::uint32_t address);

    // Starts counting allocation attempts from zero under this plan.
    void Plan(HeapFailurePlan plan);
    std::size_t attempts = 0;  // allocations asked for since the last Plan, refused ones included
    std::size_t refusals = 0;

    // Checks every red zone and every freed block's fill; adds to problems.
    void Audit();
    // From now on every read of a freed block by guest code is a problem too.
    void WatchFreedReads();
    // Whether the address lies in a block that was freed; its serial number, else 0.
    std::size_t FreedBlockAt(std::uint32_t address) const;
    std::size_t LiveBlocks() const;
    std::vector<std::string> problems;  // overflow, double free, use after free, foreign free

private:
    struct Block {
        std::uint32_t size = 0;
        std::size_t serial = 0;
        bool freed = false;
    };
    Process& process_;
    std::uint32_t next_ = 0;
    std::size_t serial_ = 0;
    HeapFailurePlan plan_;
    std::map<std::uint32_t, Block> blocks_;
    std::vector<std::size_t> reported_reads_;  // serials of freed blocks already reported as read
    bool Refuse();
    friend void FreedReadHook(uc_struct*, int, std::uint64_t, int, std::int64_t, void*);
    void CheckRedZones(std::uint32_t address, const Block& block);
};

}  // namespace emu
