// TLS slots, last errors and semaphores, per thread as Windows keeps them.
#include "standin_test.h"

namespace emu {
namespace {

TEST_F(StandinTest, TlsSlotsHoldOneValuePerThreadAndStartAtZero)
{
    // The second thread exists before TlsAlloc, so the new slot is cleared on it too.
    const std::size_t second = p.NewThread();
    const std::uint32_t slot = Kernel32("TlsAlloc", {});
    ASSERT_LT(slot, TlsSlotCount);
    // The second allocation stays allocated, so this slot number cannot be handed out for it.
    EXPECT_NE(Kernel32("TlsAlloc", {}), slot);
    EXPECT_EQ(Kernel32("TlsSetValue", {slot, 0x1111}), 1u);
    p.SwitchTo(second);
    EXPECT_EQ(Kernel32("TlsGetValue", {slot}), 0u);
    EXPECT_EQ(Kernel32("TlsSetValue", {slot, 0x2222}), 1u);
    p.SwitchTo(0);
    EXPECT_EQ(Kernel32("TlsGetValue", {slot}), 0x1111u);
    EXPECT_EQ(Kernel32("TlsFree", {slot}), 1u);
    EXPECT_EQ(Kernel32("TlsFree", {slot}), 0u) << "a freed slot is not freed twice";
    // The lowest free number comes back, and its earlier 0x1111 has been cleared.
    EXPECT_EQ(Kernel32("TlsAlloc", {}), slot) << "and is given out again, reading 0";
    EXPECT_EQ(Kernel32("TlsGetValue", {slot}), 0u);
}

TEST_F(StandinTest, LastErrorAndThreadIdBelongToTheThread)
{
    const std::size_t second = p.NewThread();
    // Set on thread 0, the thread that runs first.
    Kernel32("SetLastError", {5});
    p.SwitchTo(second);
    EXPECT_EQ(Kernel32("GetLastError", {}), 0u);
    const std::uint32_t id = Kernel32("GetCurrentThreadId", {});
    p.SwitchTo(0);
    EXPECT_EQ(Kernel32("GetLastError", {}), 5u);
    EXPECT_NE(Kernel32("GetCurrentThreadId", {}), id);
}

TEST_F(StandinTest, SemaphoresCountAndAWaitThatWouldBlockStopsTheRun)
{
    // Initial count 1, so exactly one wait succeeds before a release.
    const std::uint32_t semaphore = Kernel32("CreateSemaphoreW", {0, 1, 1, 0});
    EXPECT_EQ(Kernel32("WaitForSingleObject", {semaphore, 0xFFFFFFFF}), 0u);
    // The count is 0 now, so this wait could never end.
    EXPECT_THROW(Kernel32("WaitForSingleObject", {semaphore, 0xFFFFFFFF}), RunStopped);
    EXPECT_EQ(Kernel32("ReleaseSemaphore", {semaphore, 1, 0}), 1u);
    EXPECT_EQ(Kernel32("WaitForSingleObject", {semaphore, 0xFFFFFFFF}), 0u);
    EXPECT_EQ(Kernel32("CloseHandle", {semaphore}), 1u);
    // Closing the only handle leaves the table empty.
    EXPECT_TRUE(w.handles.empty());
}

}  // namespace
}  // namespace emu
