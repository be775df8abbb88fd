// Allocation failure on demand. A program that links failing_allocator.cpp
// has its global operator new and delete, and the text library's own
// allocation calls (allocation.h), replaced by counting ones; while a count
// is running, the chosen allocation fails as it does when memory runs out:
// std::bad_alloc from the throwing forms of new, null from the nothrow ones
// and from the text library's calls, a resize included.
// Not for test_support: the replacement applies to the whole program.
#pragma once

#include <cstddef>
#include <string>

struct AllocationFailurePlan {
    std::size_t fail_at = 0;    // 1-based number of the allocation to fail; 0 fails none
    bool keep_failing = false;  // every later allocation fails too, as in a real exhaustion
};

// The two ways memory runs out that the tests walk through, for every n:
// the n-th allocation alone fails, or every allocation from the n-th on.
inline constexpr AllocationFailurePlan AllocationFailureModes[] = {{0, false}, {0, true}};

inline std::string ModeName(const AllocationFailurePlan& mode)
{
    return mode.keep_failing ? "from n on" : "n-th only";
}

struct AllocationCount {
    std::size_t allocations = 0;  // attempted while counting, failed ones included
    std::size_t failures = 0;
};

// Counting starts from zero at each call.
void StartCountingAllocations(AllocationFailurePlan plan = {});
AllocationCount StopCountingAllocations();

// Blocks allocated and not yet given back, counted at all times:
// equal before and after a call means the call left nothing behind.
std::size_t LiveAllocations();
