// The emulated process itself: what guest code finds through FS, calls from
// every stack alignment with their conventions and results, and faults that
// stop a run with a description instead of going unnoticed.
#include <gtest/gtest.h>
#include <unicorn/unicorn.h>

#include "process.h"

namespace emu {
namespace {

std::uint32_t PutCode(Process& p, const std::vector<std::uint8_t>& code)
{
    const std::uint32_t at = p.Reserve(static_cast<std::uint32_t>(code.size()), 16);
    p.Write(at, code.data(), code.size());
    return at;
}

// Why a call stopped; empty when it returned.
std::string StopReason(Process& p, std::uint32_t routine)
{
    try {
        p.Call(routine, {});
    } catch (const RunStopped& stopped) {
        return stopped.what();
    }
    return "";
}

class ProcessTest : public testing::Test {
protected:
    void SetUp() override { p.Protect(StandinData, StandinDataSize, ProtAll); }
    Process p;
};

TEST_F(ProcessTest, FsAddressesTheCurrentThreadsBlock)
{
    const std::uint32_t out = p.Reserve(16);
    // mov eax,fs:[0]; mov [out],eax; mov eax,fs:[4]; mov [out+4],eax; mov eax,fs:[8]; mov [out+8],eax;
    // mov eax,fs:[0x18]; mov [out+12],eax; ret
    std::vector<std::uint8_t> code;
    for (std::uint32_t i = 0; i < 4; ++i) {
        const std::uint32_t field = i == 3 ? TebSelf : 4 * i, cell = out + 4 * i;
        code.insert(code.end(), {0x64, 0xA1, std::uint8_t(field), 0, 0, 0, 0xA3, std::uint8_t(cell), std::uint8_t(cell >> 8),
                                 std::uint8_t(cell >> 16), std::uint8_t(cell >> 24)});
    }
    code.push_back(0xC3);
    const std::uint32_t routine = PutCode(p, code);
    for (std::size_t thread : {std::size_t{0}, p.NewThread()}) {
        p.SwitchTo(thread);
        p.Call(routine, {});
        const Thread& t = p.threads[thread];
        EXPECT_EQ(p.Read32(out), SehChainEnd) << "the end of the exception handler chain";
        EXPECT_EQ(p.Read32(out + 4), t.stack_top);
        EXPECT_EQ(p.Read32(out + 8), t.stack_top - StackSize);
        EXPECT_EQ(p.Read32(out + 12), t.teb);
    }
}

TEST_F(ProcessTest, CallsShowWhatTheRoutineRemovedAndReturned)
{
    // add eax... : mov eax,[esp+4]; add eax,[esp+8]; ret 8
    const std::uint32_t stdcall_add = PutCode(p, {0x8B, 0x44, 0x24, 0x04, 0x03, 0x44, 0x24, 0x08, 0xC2, 0x08, 0x00});
    // fld1; ret
    const std::uint32_t one = PutCode(p, {0xD9, 0xE8, 0xC3});
    // mov ebx, 5; ret  (clobbers a callee-saved register)
    const std::uint32_t clobber = PutCode(p, {0xBB, 5, 0, 0, 0, 0xC3});
    for (std::uint32_t misalignment : {0u, 4u, 8u, 12u}) {
        const CallResult r = p.Call(stdcall_add, {40, 2}, {misalignment});
        EXPECT_EQ(r.eax, 42u);
        EXPECT_EQ(r.stack_removed, 8u);
        EXPECT_EQ(r.entry_esp % 16, misalignment);
        EXPECT_TRUE(r.callee_saved_kept());
    }
    EXPECT_EQ(p.Call(one, {}, {0, true}).st0, 1.0);
    EXPECT_FALSE(p.Call(clobber, {}).callee_saved_kept());
}

TEST_F(ProcessTest, FaultsAndUnprovidedImportsStopTheRunNamingThem)
{
    // mov eax,[0]; ret
    const std::uint32_t null_read = PutCode(p, {0xA1, 0, 0, 0, 0, 0xC3});
    EXPECT_NE(StopReason(p, null_read).find("read of unmapped memory at 0x0"), std::string::npos)
        << StopReason(p, null_read);
    const std::uint32_t missing = p.ThunkFor("kernel32.dll!Beep", Standin{});
    EXPECT_NE(StopReason(p, missing).find("kernel32.dll!Beep"), std::string::npos) << StopReason(p, missing);
}

}  // namespace
}  // namespace emu
