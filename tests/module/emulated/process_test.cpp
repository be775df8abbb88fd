// The emulated process itself: what guest code finds through FS, calls from
// every stack alignment with their conventions and results, and faults that
// stop a run with a description instead of going unnoticed, and the
// processor with SSE or without it.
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

std::vector<std::uint8_t> Word(std::uint32_t v)
{
    return {std::uint8_t(v), std::uint8_t(v >> 8), std::uint8_t(v >> 16), std::uint8_t(v >> 24)};
}

std::vector<std::uint8_t> Join(std::initializer_list<std::vector<std::uint8_t>> parts)
{
    std::vector<std::uint8_t> out;
    for (const auto& part : parts) out.insert(out.end(), part.begin(), part.end());
    return out;
}

struct SseCase {
    const char* name;
    bool reported, enabled;
};

// What the guest sees of SSE: CPUID leaf 1 says what is reported, an SSE
// instruction runs only where SSE is on, and everything else about the
// processor (the other bits and leaves, the x87 unit) stays as it was.
TEST_F(ProcessTest, SseReportedAndOnOrNot)
{
    const std::uint32_t out = p.Reserve(32);
    const auto cpuid_routine = [&](std::uint32_t leaf) {
        // push ebx; mov eax, leaf; xor ecx, ecx; cpuid; mov [out..out+12], eax ebx ecx edx; pop ebx; ret
        return PutCode(p, Join({{0x53, 0xB8}, Word(leaf), {0x31, 0xC9, 0x0F, 0xA2, 0xA3}, Word(out), {0x89, 0x1D},
                                Word(out + 4), {0x89, 0x0D}, Word(out + 8), {0x89, 0x15}, Word(out + 12), {0x5B, 0xC3}}));
    };
    const std::uint32_t leaf0 = cpuid_routine(0), leaf1 = cpuid_routine(1);
    const auto registers = [&](std::uint32_t routine) {
        p.Call(routine, {});
        return std::vector<std::uint32_t>{p.Read32(out), p.Read32(out + 4), p.Read32(out + 8), p.Read32(out + 12)};
    };
    const std::uint32_t sse = PutCode(p, Join({{0x0F, 0x10, 0x05}, Word(out + 16), {0xC3}}));         // movups xmm0, [..]; ret
    const std::uint32_t sse2 = PutCode(p, Join({{0xF3, 0x0F, 0x6F, 0x05}, Word(out + 16), {0xC3}}));  // movdqu xmm0, [..]; ret
    const std::uint32_t x87 = PutCode(p, {0xD9, 0xE8, 0xDD, 0xD8, 0xC3});                             // fld1; fstp st0; ret

    const std::vector<std::uint32_t> emulated0 = registers(leaf0), emulated1 = registers(leaf1);
    ASSERT_NE(emulated1[3] & (1u << 26), 0u) << "the emulated processor has SSE2";
    ASSERT_NE(emulated1[3] & (1u << 25), 0u) << "and SSE";

    constexpr std::uint32_t SseEdx = (1u << 25) | (1u << 26), Sse3Ecx = 1u << 0, Ssse3Ecx = 1u << 9,
                            Sse41Ecx = 1u << 19, Sse42Ecx = 1u << 20;
    const SseCase cases[] = {
        {"hidden and off", false, false},
        {"reported but off", true, false},
        {"hidden but on", false, true},
        {"reported and on again", true, true},
    };
    for (const SseCase& c : cases) {
        SCOPED_TRACE(c.name);
        p.SetSse(c.reported, c.enabled);
        p.cpuid_leaves.clear();
        EXPECT_EQ(registers(leaf0), emulated0) << "leaf 0 is the emulated processor's";
        const std::vector<std::uint32_t> leaf = registers(leaf1);
        EXPECT_EQ(p.cpuid_leaves, (std::vector<std::uint32_t>{0, 1}));
        EXPECT_EQ(leaf[0], emulated1[0]);
        EXPECT_EQ(leaf[1], emulated1[1]);
        if (c.reported) {
            EXPECT_EQ(leaf[2], emulated1[2]);
            EXPECT_EQ(leaf[3], emulated1[3]);
        } else {
            EXPECT_EQ(leaf[2] & ~emulated1[2], 0u) << "ECX only loses bits";
            EXPECT_EQ(leaf[2] & (Sse3Ecx | Ssse3Ecx | Sse41Ecx | Sse42Ecx), 0u);
            EXPECT_EQ(leaf[3], emulated1[3] & ~SseEdx) << "EDX loses SSE and SSE2 alone";
        }
        for (std::uint32_t routine : {sse, sse2}) {
            const std::string stopped = StopReason(p, routine);
            if (c.enabled) {
                EXPECT_EQ(stopped, "");
            } else {
                EXPECT_NE(stopped.find("Invalid instruction"), std::string::npos) << stopped;
                EXPECT_NE(stopped.find("SSE is off"), std::string::npos) << stopped;
                EXPECT_EQ(p.Register(UC_X86_REG_EIP), routine) << "stopped at the SSE instruction itself";
            }
        }
        EXPECT_EQ(StopReason(p, x87), "") << "the x87 unit works either way";
    }
}

}  // namespace
}  // namespace emu
