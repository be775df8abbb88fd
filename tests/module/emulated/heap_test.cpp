// The guarded heap: refusals on demand, red zones, fill patterns, no reuse,
// and the faults it reports.
#include <gtest/gtest.h>

#include "heap.h"

namespace emu {
namespace {

// Each test gets a fresh Process and a Heap mapped into it.
class HeapTest : public testing::Test {
protected:
    Process p;
    Heap heap{p};
    // True when some problem begins with kind; rfind at position 0 tests only the prefix, so "free
    // of" does not match "double free of".
    bool Reports(const std::string& kind)
    {
        for (const std::string& problem : heap.problems)
            if (problem.rfind(kind, 0) == 0) return true;
        return false;
    }
};

TEST_F(HeapTest, RefusesTheNthOrEveryAllocationFromTheNthOn)
{
    struct Case {
        HeapFailurePlan plan;
        std::vector<bool> granted;  // for allocations 1 to 5
    };
    const Case cases[] = {
        {{0, false}, {true, true, true, true, true}},
        {{2, false}, {true, false, true, true, true}},
        {{2, true}, {true, false, false, false, false}},
        {{1, true}, {false, false, false, false, false}},
    };
    // Plan resets the counters, so each case numbers its allocations from 1 although the heap
    // keeps the blocks of earlier cases.
    for (const Case& c : cases) {
        heap.Plan(c.plan);
        std::vector<bool> granted;
        for (int i = 0; i < 5; ++i) granted.push_back(heap.Allocate(8) != 0);
        EXPECT_EQ(granted, c.granted) << "fail_at " << c.plan.fail_at << (c.plan.keep_failing ? " on" : " alone");
        // Refused attempts are counted too.
        EXPECT_EQ(heap.attempts, 5u);
    }
}

TEST_F(HeapTest, BlocksAreFilledAlignedAndNeverReused)
{
    const std::uint32_t a = heap.Allocate(5);
    ASSERT_NE(a, 0u);
    EXPECT_EQ(a % 16, 0u);
    EXPECT_EQ(p.ReadBytes(a, 5), std::vector<std::uint8_t>(5, NewBlockFill));
    heap.Free(a);
    EXPECT_EQ(p.ReadBytes(a, 5), std::vector<std::uint8_t>(5, FreedBlockFill));
    // The freed block's address is not handed out again.
    EXPECT_NE(heap.Allocate(5), a);
    const std::uint32_t zeroed = heap.AllocateZeroed(3, 4);
    EXPECT_EQ(p.ReadBytes(zeroed, 12), std::vector<std::uint8_t>(12, 0));
    // 0x10000 * 0x10000 is 2^32, above the bound AllocateZeroed accepts.
    EXPECT_EQ(heap.AllocateZeroed(0x10000, 0x10000), 0u) << "a product that overflows is refused";
    // The second 5-byte block and the zeroed one; the freed block and the refused product do not
    // count.
    EXPECT_EQ(heap.LiveBlocks(), 2u);
    heap.Audit();
    EXPECT_TRUE(heap.problems.empty());
}

TEST_F(HeapTest, ReallocateMovesTheBytesAndKeepsTheOldBlockWhenRefused)
{
    const std::uint32_t a = heap.Allocate(4);
    p.Write(a, "abcd", 4);
    // The next attempt, the one inside Reallocate, is refused.
    heap.Plan({1, false});
    EXPECT_EQ(heap.Reallocate(a, 100), 0u);
    EXPECT_EQ(p.ReadText(a, 4), "abcd");
    // Attempt 2 is granted, since keep_failing is off.
    const std::uint32_t b = heap.Reallocate(a, 100);
    ASSERT_NE(b, 0u);
    EXPECT_EQ(p.ReadText(b, 4), "abcd");
    heap.Audit();
    EXPECT_TRUE(heap.problems.empty());
}

TEST_F(HeapTest, ReportsOverflowUnderflowDoubleFreeUseAfterFreeAndForeignFree)
{
    const std::uint32_t over = heap.Allocate(10);
    // over + 10 is the first byte of the trailing red zone.
    p.Write(over + 10, "x", 1);  // one byte past the end
    heap.Free(over);
    EXPECT_TRUE(Reports("overflow"));

    const std::uint32_t under = heap.Allocate(10);
    // The last byte of the leading red zone.
    p.Write(under - 1, "x", 1);
    heap.Free(under);
    EXPECT_TRUE(Reports("underflow"));

    const std::uint32_t twice = heap.Allocate(10);
    heap.Free(twice);
    heap.Free(twice);
    EXPECT_TRUE(Reports("double free"));

    const std::uint32_t late = heap.Allocate(10);
    heap.Free(late);
    // Free has already run, so only Audit sees this change to the freed fill.
    p.Write(late + 3, "x", 1);
    heap.Audit();
    EXPECT_TRUE(Reports("use after free"));

    // An address at which no block starts.
    heap.Free(HeapArea + 0x100000);
    EXPECT_TRUE(Reports("free of"));
}

}  // namespace
}  // namespace emu
