/*
 * Replaces global new and delete and the text library's block calls with versions that all pass
 * through Allocate and Release. StartCountingAllocations installs a plan and zeroes the tally.
 * While counting is on, ShouldFail numbers each attempt and decides whether it fails.
 * StopCountingAllocations turns counting off and returns the tally. live counts outstanding blocks
 * whether or not counting is on.
 */
#include "failing_allocator.h"

#include <cstdlib>
#include <new>

#include "allocation.h"

namespace {
// Plain globals: the tests that use this run single-threaded.
bool counting = false;
// The plan set by the last StartCountingAllocations.
AllocationFailurePlan plan;
AllocationCount count;
// Blocks handed out and not yet released, kept at all times.
std::size_t live = 0;

bool ShouldFail()
{
    // Outside a count no allocation is numbered or fails.
    if (!counting) return false;
    const std::size_t number = ++count.allocations;
    // With fail_at 3, only the third attempt fails; with keep_failing too, the third and every
    // later one fail. fail_at 0 fails none.
    const bool fail = plan.fail_at != 0 && (number == plan.fail_at || (plan.keep_failing && number > plan.fail_at));
    if (fail) ++count.failures;
    return fail;
}

void* Allocate(std::size_t size, std::size_t alignment) noexcept
{
    if (ShouldFail()) return nullptr;
    // malloc(0) may return null, which would look like a failure, so at least one byte is asked
    // for.
    if (size == 0) size = 1;
    void* block = nullptr;
    // Over-aligned requests go to posix_memalign, whose blocks std::free also releases.
    if (alignment <= alignof(std::max_align_t))
        block = std::malloc(size);
    else if (posix_memalign(&block, alignment, size) != 0)
        block = nullptr;
    // Only blocks actually handed out are counted live.
    if (block) ++live;
    return block;
}

void* AllocateOrThrow(std::size_t size, std::size_t alignment)
{
    if (void* block = Allocate(size, alignment)) return block;
    // The throwing forms of new report a refused allocation as std::bad_alloc.
    throw std::bad_alloc();
}

void Release(void* block) noexcept
{
    // Releasing null does nothing and leaves live as it is.
    if (!block) return;
    --live;
    std::free(block);
}

constexpr std::size_t Plain = alignof(std::max_align_t);
std::size_t Aligned(std::align_val_t alignment) { return static_cast<std::size_t>(alignment); }
}  // namespace

void StartCountingAllocations(AllocationFailurePlan new_plan)
{
    plan = new_plan;
    count = {};
    counting = true;
}

AllocationCount StopCountingAllocations()
{
    // The tally stays as it is until the next start resets it.
    counting = false;
    return count;
}

std::size_t LiveAllocations() { return live; }

// In place of allocation.cpp, which the linker then leaves out of the text library.
void* AllocateBlock(std::size_t bytes) noexcept { return Allocate(bytes, Plain); }

// A resize of null is a fresh allocation. Otherwise it is one numbered attempt that may fail,
// leaving the old block in place. live stays the same because one block replaces another.
void* ResizeBlock(void* block, std::size_t bytes) noexcept
{
    if (!block) return AllocateBlock(bytes);
    if (ShouldFail()) return nullptr;
    // A zero size becomes 1, so realloc does not free the block.
    return std::realloc(block, bytes ? bytes : 1);
}

void ReleaseBlock(void* block) noexcept { Release(block); }

// Every replaceable form, so that none of the runtime's own (a sanitizer's
// included) is linked in beside these.
void* operator new(std::size_t size) { return AllocateOrThrow(size, Plain); }
void* operator new[](std::size_t size) { return AllocateOrThrow(size, Plain); }
void* operator new(std::size_t size, std::align_val_t a) { return AllocateOrThrow(size, Aligned(a)); }
void* operator new[](std::size_t size, std::align_val_t a) { return AllocateOrThrow(size, Aligned(a)); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return Allocate(size, Plain); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return Allocate(size, Plain); }
void* operator new(std::size_t size, std::align_val_t a, const std::nothrow_t&) noexcept { return Allocate(size, Aligned(a)); }
void* operator new[](std::size_t size, std::align_val_t a, const std::nothrow_t&) noexcept { return Allocate(size, Aligned(a)); }

// Every delete form ignores size and alignment, since std::free releases both malloc and
// posix_memalign blocks.
void operator delete(void* p) noexcept { Release(p); }
void operator delete[](void* p) noexcept { Release(p); }
void operator delete(void* p, std::size_t) noexcept { Release(p); }
void operator delete[](void* p, std::size_t) noexcept { Release(p); }
void operator delete(void* p, std::align_val_t) noexcept { Release(p); }
void operator delete[](void* p, std::align_val_t) noexcept { Release(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { Release(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { Release(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { Release(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { Release(p); }
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept { Release(p); }
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept { Release(p); }
