#include "process.h"

#include <unicorn/unicorn.h>

#include <chrono>
#include <cstring>
#include <sstream>

namespace emu {

namespace {

// Each thunk slot is 16 NOP bytes, and its index is the offset from ThunkArea divided by this.
constexpr std::uint32_t ThunkSize = 16;
// The last page of the thunk area, 0x1FF000, holds the return traps, the ST0 scratch cells and the
// set-up code; the thunk hook stops short of it.
constexpr std::uint32_t TrapPage = ThunkArea + ThunkAreaSize - 0x1000;
// (0x1FF000 - 0x100000) / 16 = 0xFF00 thunk slots.
constexpr std::uint32_t MaxThunks = (TrapPage - ThunkArea) / ThunkSize;
constexpr std::uint32_t TrapSize = 16;          // per nesting depth
constexpr std::uint32_t FloatTrapOffset = 8;    // fstp qword [scratch]; then the end
constexpr std::uint32_t ScratchOffset = 0x800;  // per depth: 8 bytes of ST0
constexpr std::uint32_t SetupCodeOffset = 0xF00;  // code that sets the processor up, between runs

// CPUID leaf 1's SSE family: EDX's SSE and SSE2; ECX's SSE3, PCLMULQDQ, SSSE3,
// FMA, SSE4.1, SSE4.2, AES, AVX and F16C, which all build on them.
constexpr std::uint32_t SseFamilyEdx = (1u << 25) | (1u << 26);
constexpr std::uint32_t SseFamilyEcx =
    (1u << 0) | (1u << 1) | (1u << 9) | (1u << 12) | (1u << 19) | (1u << 20) | (1u << 25) | (1u << 28) | (1u << 29);
// Bit 9 of CR4, set or cleared by SetSse.
constexpr std::uint32_t Cr4Osfxsr = 1u << 9;
// A run that takes longer than this is a hang, not a slow test.
constexpr std::uint64_t RunTimeoutMicroseconds = 60'000'000;

constexpr std::uint16_t DataSelector = 0x10, ThreadSelector = 0x18;  // 0x08: flat code

// A flat or based 32-bit descriptor, accessed bit set (the emulator faults
// writing it back into a read-only table otherwise).
std::uint64_t Descriptor(std::uint32_t base, std::uint32_t limit, std::uint8_t access, std::uint8_t flags)
{
    // Packs the fields in x86 descriptor order: limit bits 0–15, base bits 0–23 at bit 16, access
    // byte at bit 40, limit bits 16–19 at bit 48, flags at bit 52, base bits 24–31 at bit 56.
    return (limit & 0xFFFFull) | (std::uint64_t{base & 0xFFFFFF} << 16) | (std::uint64_t{access} << 40) |
           (std::uint64_t((limit >> 16) & 0xF) << 48) | (std::uint64_t(flags & 0xF) << 52) |
           (std::uint64_t{base >> 24} << 56);
}

std::string Hex(std::uint64_t v)
{
    std::ostringstream s;
    s << "0x" << std::hex << v;
    return s.str();
}

// Turns any Unicorn failure into RunStopped, so set-up errors surface the same way as guest
// failures.
void Check(uc_err err, const char* what)
{
    if (err != UC_ERR_OK) throw RunStopped(std::string(what) + ": " + uc_strerror(err));
}

// The return-trap slot for a nesting depth. For example, depth 2 gives 0x1FF000 + 2 * 16 =
// 0x1FF020.
std::uint32_t TrapFor(unsigned depth) { return TrapPage + depth * TrapSize; }

}  // namespace

// Rounds up to a whole page, e.g. 0x1001 becomes 0x2000 and 0x1000 stays 0x1000; Unicorn maps and
// protects only whole pages.
std::uint32_t PageAlign(std::uint32_t size) { return (size + 0xFFF) & ~0xFFFu; }

void ThunkHook(uc_struct* uc, std::uint64_t address, std::uint32_t, void* data)
{
    auto* process = static_cast<Process*>(data);
    // After the first hit, NOPs that still run before the stop takes effect must not replace the
    // recorded index. RunUntil resets it to -1 before each resumption.
    if (process->pending_thunk_ >= 0) return;
    process->pending_thunk_ = static_cast<long>((address - ThunkArea) / ThunkSize);
    uc_emu_stop(uc);
}

bool FaultHook(uc_struct* uc, int type, std::uint64_t address, int size, std::int64_t, void* data)
{
    auto* process = static_cast<Process*>(data);
    const char* kind = "access";
    switch (type) {
    case UC_MEM_READ_UNMAPPED: kind = "read of unmapped memory"; break;
    case UC_MEM_WRITE_UNMAPPED: kind = "write to unmapped memory"; break;
    case UC_MEM_FETCH_UNMAPPED: kind = "execution of unmapped memory"; break;
    case UC_MEM_WRITE_PROT: kind = "write to protected memory"; break;
    case UC_MEM_READ_PROT: kind = "read of protected memory"; break;
    case UC_MEM_FETCH_PROT: kind = "execution of non-executable memory"; break;
    }
    std::uint32_t eip = 0;
    uc_reg_read(uc, UC_X86_REG_EIP, &eip);
    process->fault = std::string("access violation: ") + kind + " at " + Hex(address) + " (" +
                     std::to_string(size) + " bytes), EIP " + Hex(eip);
    // Returning false leaves the access unhandled, so uc_emu_start fails and RunUntil reports this
    // text in place of the bare Unicorn error.
    return false;
}

// Every CPUID: its leaf recorded; leaf 1 answered without SSE when the
// processor hides it (returning 1 tells the emulator the registers are set).
int CpuidHook(uc_struct* uc, void* data)
{
    auto* process = static_cast<Process*>(data);
    std::uint32_t leaf = 0;
    uc_reg_read(uc, UC_X86_REG_EAX, &leaf);
    process->cpuid_leaves.push_back(leaf);
    // Returning 0 lets the emulator execute CPUID itself. Only leaf 1, and only while SSE is
    // hidden, gets the stored answer.
    if (process->sse_reported_ || leaf != 1) return 0;
    const int registers[] = {UC_X86_REG_EAX, UC_X86_REG_EBX, UC_X86_REG_ECX, UC_X86_REG_EDX};
    for (int i = 0; i < 4; ++i) uc_reg_write(uc, registers[i], &process->hidden_leaf1_[i]);
    return 1;
}

namespace {
// data is a std::function held by a unique_ptr in watchers_, so its address stays fixed while the
// vector grows.
void WatchHook(uc_struct*, std::uint64_t address, std::uint32_t, void* data)
{
    (*static_cast<std::function<void(std::uint32_t)>*>(data))(static_cast<std::uint32_t>(address));
}
}  // namespace

// Order matters: the thunk area and its hooks first, then the data areas, then the descriptor
// table, and finally thread 0. That last step needs the data area for its errno cell and the table
// for FS.
Process::Process()
{
    Check(uc_open(UC_ARCH_X86, UC_MODE_32, &uc), "uc_open");

    // Thunks: NOPs the hook catches before they run; traps: the ends of calls.
    Map(ThunkArea, ThunkAreaSize, ProtAll);
    std::vector<std::uint8_t> nops(ThunkAreaSize, 0x90);
    Write(ThunkArea, nops.data(), nops.size());
    // 0x800 / 16 = 128 trap slots, one per depth. Each has the 6-byte fstp end at byte 8, so a
    // float call returns to slot + 2 and stops after the store.
    for (unsigned depth = 0; depth < 0x800 / TrapSize; ++depth) {
        // Depth d stores ST0 at 0x1FF800 + 8 * d, the cell Call reads back.
        const std::uint32_t scratch = TrapPage + ScratchOffset + depth * 8;
        const std::uint8_t fstp[] = {0xDD, 0x1D, std::uint8_t(scratch), std::uint8_t(scratch >> 8),
                                     std::uint8_t(scratch >> 16), std::uint8_t(scratch >> 24)};
        Write(TrapFor(depth) + FloatTrapOffset - sizeof fstp, fstp, sizeof fstp);
    }
    std::size_t hook = 0;
    // The hook covers [ThunkArea, TrapPage), so traps and set-up code run without stopping.
    Check(uc_hook_add(uc, &hook, UC_HOOK_CODE, reinterpret_cast<void*>(&ThunkHook), this, ThunkArea,
                      TrapPage - 1),
          "thunk hook");
    hooks_.push_back(hook);
    // A begin above the end (1, 0) makes Unicorn apply the hook to every address.
    Check(uc_hook_add(uc, &hook, UC_HOOK_MEM_INVALID, reinterpret_cast<void*>(&FaultHook), this, 1, 0),
          "fault hook");
    hooks_.push_back(hook);
    Check(uc_hook_add(uc, &hook, UC_HOOK_INSN, reinterpret_cast<void*>(&CpuidHook), this, 1, 0, UC_X86_INS_CPUID),
          "CPUID hook");
    hooks_.push_back(hook);

    Map(DescriptorTable, 0x1000, ProtRead | ProtWrite);
    // One page of process block, then an 0x2000-byte thread block for each of the 8 possible
    // threads, starting at ThreadBlocks.
    Map(ProcessBlock, 0x1000 + MaxThreads * 0x2000, ProtRead | ProtWrite);
    Map(StandinData, StandinDataSize, ProtRead | ProtWrite);
    Map(StackArea, MaxThreads * StackSize, ProtRead | ProtWrite);

    const std::uint64_t table[] = {
        0,
        Descriptor(0, 0xFFFFF, 0x9B, 0xC),  // code, flat
        Descriptor(0, 0xFFFFF, 0x93, 0xC),  // data, flat
        Descriptor(ThreadBlocks, 0x1FFF, 0x93, 0x4),  // FS: the current thread's block
    };
    Write(DescriptorTable, table, sizeof table);
    uc_x86_mmr gdtr{};
    gdtr.base = DescriptorTable;
    gdtr.limit = sizeof table - 1;
    Check(uc_reg_write(uc, UC_X86_REG_GDTR, &gdtr), "GDTR");

    Write32(ProcessBlock + 0x02, 0);  // BeingDebugged and friends: all clear
    NewThread();
    SwitchTo(0);
}

Process::~Process()
{
    {
        // closing_ is set under the lock so that the watchdog's loop sees it on its next wake.
        std::lock_guard<std::mutex> lock(watchdog_mutex_);
        closing_ = true;
    }
    // The watchdog thread is joined before uc_close, so it can never call uc_emu_stop on a closed
    // handle.
    watchdog_wake_.notify_all();
    if (watchdog_.joinable()) watchdog_.join();
    if (uc) uc_close(uc);
}

// One thread per process stops a host call that runs too long (a hang). The
// emulator's own timeout would start a thread at every resumption, that is at
// every call of a stand-in.
void Process::Watch(bool running)
{
    // Shared with the watchdog thread, which reads watching_ and deadline_ under the same mutex.
    std::lock_guard<std::mutex> lock(watchdog_mutex_);
    if (running) {
        timed_out_ = false;
        deadline_ = std::chrono::steady_clock::now() + std::chrono::microseconds(RunTimeoutMicroseconds);
    }
    watching_ = running;
    // The thread starts on the first watched run and lives until the destructor.
    if (!watchdog_.joinable())
        watchdog_ = std::thread([this] {
            std::unique_lock<std::mutex> lock(watchdog_mutex_);
            while (!closing_) {
                // Checks every 200 ms, so a hang is stopped at most about that long after the 60 s
                // deadline.
                watchdog_wake_.wait_for(lock, std::chrono::milliseconds(200));
                if (watching_ && std::chrono::steady_clock::now() > deadline_) {
                    timed_out_ = true;
                    // RunUntil sees timed_out_ after uc_emu_start returns and reports a hang.
                    uc_emu_stop(uc);
                }
            }
        });
}

void Process::LoadSegments()
{
    // Stack and data segments first: loading FS checks against them.
    for (int reg : {UC_X86_REG_SS, UC_X86_REG_DS, UC_X86_REG_ES}) {
        std::uint32_t selector = DataSelector;
        Check(uc_reg_write(uc, reg, &selector), "data segment");
    }
    std::uint32_t selector = ThreadSelector;
    Check(uc_reg_write(uc, UC_X86_REG_FS, &selector), "FS");
}

void Process::Map(std::uint32_t address, std::uint32_t size, std::uint32_t protection)
{
    // The size is rounded up to pages; the address must already be page-aligned for Unicorn to
    // accept it.
    Check(uc_mem_map(uc, address, PageAlign(size), protection), ("map " + Hex(address)).c_str());
}

void Process::Protect(std::uint32_t address, std::uint32_t size, std::uint32_t protection)
{
    Check(uc_mem_protect(uc, address, PageAlign(size), protection), ("protect " + Hex(address)).c_str());
}

void Process::Write(std::uint32_t address, const void* bytes, std::size_t size)
{
    // A zero size skips the emulator. A failure throws RunStopped, which ends the run like a guest
    // fault.
    if (size && uc_mem_write(uc, address, bytes, size) != UC_ERR_OK)
        throw RunStopped("access violation: a stand-in wrote " + std::to_string(size) + " bytes at " + Hex(address));
}

void Process::Read(std::uint32_t address, void* bytes, std::size_t size) const
{
    if (size && uc_mem_read(uc, address, bytes, size) != UC_ERR_OK)
        throw RunStopped("access violation: a stand-in read " + std::to_string(size) + " bytes at " + Hex(address));
}

std::uint32_t Process::Read32(std::uint32_t address) const
{
    std::uint32_t v;
    Read(address, &v, 4);
    return v;
}

void Process::Write32(std::uint32_t address, std::uint32_t value) { Write(address, &value, 4); }

std::uint8_t Process::Read8(std::uint32_t address) const
{
    std::uint8_t v;
    Read(address, &v, 1);
    return v;
}

std::string Process::ReadText(std::uint32_t address, std::size_t limit) const
{
    std::string out;
    char chunk[256];
    while (out.size() < limit) {
        // Up to the end of the page, so a text that ends before unmapped memory reads fine.
        const std::uint32_t room = 0x1000 - (address & 0xFFF);
        const std::uint32_t n = room < sizeof chunk ? room : sizeof chunk;
        Read(address, chunk, n);
        const void* nul = std::memchr(chunk, 0, n);
        out.append(chunk, nul ? static_cast<std::size_t>(static_cast<const char*>(nul) - chunk) : n);
        if (nul) break;
        address += n;
    }
    // The last chunk can overshoot the limit by up to 255 bytes.
    if (out.size() > limit) out.resize(limit);
    return out;
}

std::u16string Process::ReadWide(std::uint32_t address, std::size_t limit) const
{
    std::u16string out;
    for (;; address += 2) {
        std::uint16_t c;
        Read(address, &c, 2);
        // The limit is tested after the read, so at the limit one more code unit is read but not
        // kept.
        if (!c || out.size() >= limit) return out;
        out.push_back(static_cast<char16_t>(c));
    }
}

std::vector<std::uint8_t> Process::ReadBytes(std::uint32_t address, std::size_t size) const
{
    std::vector<std::uint8_t> out(size);
    Read(address, out.data(), size);
    return out;
}

std::uint32_t Process::Reserve(std::uint32_t size, std::uint32_t alignment)
{
    // alignment must be a power of two for this mask. Example: data_used_ 5 with alignment 4
    // becomes 8.
    data_used_ = (data_used_ + alignment - 1) & ~(alignment - 1);
    if (data_used_ + size > StandinDataSize) throw RunStopped("the stand-ins' data area is full");
    const std::uint32_t address = StandinData + data_used_;
    data_used_ += size;
    return address;
}

std::uint32_t Process::PutText(std::string_view text)
{
    // One extra byte is reserved but not written; the NUL comes from reserved room starting
    // zero-filled and never being handed out twice.
    const std::uint32_t address = Reserve(static_cast<std::uint32_t>(text.size() + 1), 4);
    Write(address, text.data(), text.size());
    return address;
}

std::uint32_t Process::PutWide(std::u16string_view text)
{
    // As in PutText, the two-byte terminator is reserved but not written.
    const std::uint32_t address = Reserve(static_cast<std::uint32_t>(2 * (text.size() + 1)), 4);
    Write(address, text.data(), 2 * text.size());
    return address;
}

std::size_t Process::NewThread()
{
    const std::size_t index = threads.size();
    if (index >= MaxThreads) throw RunStopped("too many threads");
    Thread t;
    // Thread 2, for example, gets id 0x108, block 0x305000 and stack [0x1200000, 0x1300000).
    t.id = 0x100 + 4 * static_cast<std::uint32_t>(index);
    t.teb = ThreadBlocks + static_cast<std::uint32_t>(index) * 0x2000;
    const std::uint32_t bottom = StackArea + static_cast<std::uint32_t>(index) * StackSize;
    t.stack_top = bottom + StackSize;
    t.errno_cell = Reserve(4);
    Write32(t.teb + TebExceptionList, SehChainEnd);
    Write32(t.teb + TebStackBase, t.stack_top);
    Write32(t.teb + TebStackLimit, bottom);
    Write32(t.teb + TebSelf, t.teb);
    Write32(t.teb + TebProcessId, 0x44);
    Write32(t.teb + TebThreadId, t.id);
    Write32(t.teb + TebPeb, ProcessBlock);
    // The new thread is not made current; SwitchTo does that.
    threads.push_back(t);
    return index;
}

void Process::SwitchTo(std::size_t thread)
{
    current = thread;
    // Rewrites descriptor 3 (selector 0x18) with this thread's block as base. The segment register
    // keeps the old base until it is loaded again.
    const std::uint64_t fs = Descriptor(threads[thread].teb, 0x1FFF, 0x93, 0x4);
    Write(DescriptorTable + ThreadSelector, &fs, sizeof fs);
    LoadSegments();  // reloading FS takes the new base
}

std::uint32_t Process::Register(int id) const
{
    std::uint32_t v = 0;
    uc_reg_read(uc, id, &v);
    return v;
}

void Process::SetRegister(int id, std::uint32_t value) { uc_reg_write(uc, id, &value); }

// esp addresses the return address, so argument i lies at esp + 4 + 4i; arg(1), for example, is at
// esp + 8.
std::uint32_t StandinCall::arg(unsigned i) const { return process.Read32(esp + 4 + 4 * i); }
std::string StandinCall::text(unsigned i) const { return process.ReadText(arg(i)); }
std::u16string StandinCall::wide(unsigned i) const { return process.ReadWide(arg(i)); }

std::uint32_t Process::ThunkFor(const std::string& qualified_name, Standin standin)
{
    for (std::size_t i = 0; i < thunks_.size(); ++i)
        if (thunks_[i].name == qualified_name) {
            thunks_[i].standin = std::move(standin);
            return ThunkArea + static_cast<std::uint32_t>(i) * ThunkSize;
        }
    if (thunks_.size() >= MaxThunks) throw RunStopped("too many import thunks");
    thunks_.push_back({qualified_name, std::move(standin)});
    return ThunkArea + static_cast<std::uint32_t>(thunks_.size() - 1) * ThunkSize;
}

void Process::WatchCode(std::uint32_t begin, std::uint32_t end, std::function<void(std::uint32_t)> watcher)
{
    watchers_.push_back(std::make_unique<std::function<void(std::uint32_t)>>(std::move(watcher)));
    std::size_t hook = 0;
    // Unicorn's hook ranges are inclusive, hence end - 1. Watchers are never removed.
    Check(uc_hook_add(uc, &hook, UC_HOOK_CODE, reinterpret_cast<void*>(&WatchHook), watchers_.back().get(), begin,
                      end - 1),
          "code watch");
    hooks_.push_back(hook);
}

void PreemptHook(uc_struct* uc, std::uint64_t, std::uint32_t, void* data)
{
    auto* p = static_cast<Process*>(data);
    // A countdown of 0 means no preemption is armed, including after it has fired once.
    if (p->preempt_countdown_ == 0) return;
    ++p->counted;
    // Example: nth 3 counts 1, 2, 3 and stops on the third instruction in range.
    if (--p->preempt_countdown_ > 0) return;
    p->preempt_due_ = true;
    uc_emu_stop(uc);
}

void Process::PreemptAt(std::uint32_t begin, std::uint32_t end, std::uint64_t nth,
                        std::function<void()> interlude)
{
    // The existing hook is reused when the range is the same; only the counters are re-armed.
    if (!preempt_hook_ || preempt_range_[0] != begin || preempt_range_[1] != end) {
        if (preempt_hook_) uc_hook_del(uc, preempt_hook_);
        Check(uc_hook_add(uc, &preempt_hook_, UC_HOOK_CODE, reinterpret_cast<void*>(&PreemptHook), this, begin,
                          end - 1),
              "preemption");
        // Code translated before the hook existed would run uncounted.
        Check(uc_ctl_flush_tlb(uc), "translation flush");
        preempt_range_[0] = begin;
        preempt_range_[1] = end;
    }
    preempt_countdown_ = nth;
    preempt_due_ = false;
    preempted = false;
    counted = 0;
    interlude_ = std::move(interlude);
}

void Process::RunSetupCode(const std::vector<std::uint8_t>& code)
{
    // The code overwrites EAX (and, for CPUID, EBX to EDX) and starts a fresh emulation, which a
    // running call would not expect.
    if (depth > 0) throw RunStopped("the processor is set up only between runs");
    const std::uint32_t at = TrapPage + SetupCodeOffset;
    Write(at, code.data(), code.size());
    Check(uc_emu_start(uc, at, at + code.size(), 0, 0), "processor set-up");
}

void Process::SetSse(bool reported, bool enabled)
{
    if (!reported) {
        // Leaf 1 as the emulated processor answers it, less the SSE family.
        const std::size_t asked = cpuid_leaves.size();
        // Reporting is switched on for the probe, so CpuidHook lets the emulator answer leaf 1.
        sse_reported_ = true;
        RunSetupCode({0xB8, 1, 0, 0, 0, 0x31, 0xC9, 0x0F, 0xA2});  // mov eax, 1; xor ecx, ecx; cpuid
        // Drops the probe's entry, so cpuid_leaves lists only CPUIDs the guest ran.
        cpuid_leaves.resize(asked);
        hidden_leaf1_[0] = Register(UC_X86_REG_EAX);
        hidden_leaf1_[1] = Register(UC_X86_REG_EBX);
        hidden_leaf1_[2] = Register(UC_X86_REG_ECX) & ~SseFamilyEcx;
        hidden_leaf1_[3] = Register(UC_X86_REG_EDX) & ~SseFamilyEdx;
    }
    sse_reported_ = reported;
    // The emulator heeds CR4 only when guest code writes it, not a register write.
    const std::uint32_t cr4 = enabled ? Register(UC_X86_REG_CR4) | Cr4Osfxsr : Register(UC_X86_REG_CR4) & ~Cr4Osfxsr;
    RunSetupCode({0xB8, std::uint8_t(cr4), std::uint8_t(cr4 >> 8), std::uint8_t(cr4 >> 16), std::uint8_t(cr4 >> 24),
                  0x0F, 0x22, 0xE0});  // mov eax, value; mov cr4, eax
    sse_enabled_ = enabled;
}

void Process::RunUntil(std::uint32_t start, std::uint32_t until)
{
    std::uint32_t eip = start;
    for (;;) {
        // Resets per resumption, so a thunk hit or fault from an earlier leg is not seen again.
        pending_thunk_ = -1;
        fault.clear();
        if (timed_out_)
            throw RunStopped("the call did not return within " + std::to_string(RunTimeoutMicroseconds / 1000000) + " s");
        // Each start runs until the trap, or until a hook, fault or the watchdog stops it.
        const uc_err err = uc_emu_start(uc, eip, until, 0, 0);
        if (err != UC_ERR_OK)
            throw RunStopped(fault.empty() ? std::string("emulation failed: ") + uc_strerror(err) + " at EIP " +
                                                 Hex(Register(UC_X86_REG_EIP)) +
                                                 (err == UC_ERR_INSN_INVALID && !sse_enabled_ ? " (SSE is off)" : "")
                                           : fault);
        if (preempt_due_) {
            // Stopped midway: the other call runs with this one's registers
            // saved by its nesting, then this one goes on from where it was.
            preempt_due_ = false;
            preempted = true;
            eip = Register(UC_X86_REG_EIP);
            const std::size_t thread = current;
            // Moved out before the call, so the interlude can arm a new preemption without
            // destroying the function that is running.
            const std::function<void()> interlude = std::move(interlude_);
            interlude_ = nullptr;
            interlude();
            // The interlude may have switched threads; FS must address the stopped run's thread
            // again.
            SwitchTo(thread);
            continue;
        }
        // The guest called a thunk. The routine runs in C++ and then a return is simulated.
        if (pending_thunk_ >= 0) {
            const Thunk& thunk = thunks_[static_cast<std::size_t>(pending_thunk_)];
            const std::uint32_t esp = Register(UC_X86_REG_ESP);
            if (!thunk.standin.routine)
                throw RunStopped("called " + thunk.name + ", which has no stand-in (from " + Hex(Read32(esp)) + ")");
            const StandinRoutine routine = thunk.standin.routine;  // may be replaced while it runs
            const std::uint32_t arg_bytes = thunk.standin.arg_bytes;
            StandinCall call{*this, esp};
            const std::uint64_t result = routine(call);
            eip = Read32(esp);
            // Pops the return address and arg_bytes of arguments. With esp 0x10FFF00 and arg_bytes
            // 8, ESP becomes 0x10FFF0C.
            SetRegister(UC_X86_REG_ESP, esp + 4 + arg_bytes);
            SetRegister(UC_X86_REG_EAX, static_cast<std::uint32_t>(result));
            SetRegister(UC_X86_REG_EDX, static_cast<std::uint32_t>(result >> 32));
            continue;
        }
        // No hook asked for the stop: either the trap was reached, or the watchdog (or something
        // else) stopped the emulator early.
        eip = Register(UC_X86_REG_EIP);
        if (eip == until) return;
        throw RunStopped(std::string(timed_out_ ? "the call did not return within " : "the run stopped early; ") +
                         std::to_string(RunTimeoutMicroseconds / 1000000) + " s; EIP " + Hex(eip));
    }
}

CallResult Process::Call(std::uint32_t target, const std::vector<std::uint32_t>& args, CallOptions options)
{
    // A call from a stand-in nests inside a run: keep that run's registers.
    struct Nesting {
        Process& p;
        Thread& thread;
        uc_context* saved = nullptr;
        // Saves the registers of the run this call nests in, and counts the call on its thread.
        // The destructor undoes both even when RunStopped is thrown.
        explicit Nesting(Process& process) : p(process), thread(process.CurrentThread())
        {
            if (p.depth > 0) {
                uc_context_alloc(p.uc, &saved);
                uc_context_save(p.uc, saved);
            }
            ++p.depth;
            ++thread.calls;
        }
        ~Nesting()
        {
            --thread.calls;
            --p.depth;
            if (saved) {
                uc_context_restore(p.uc, saved);
                uc_context_free(saved);
            }
        }
    } nesting(*this);
    // depth counts this call, so depths 1 to 127 use trap slots inside the 128 that exist.
    if (depth >= 0x800 / TrapSize) throw RunStopped("calls nested too deeply");

    // Below the frame of a call this thread is in; a thread's first call starts at its stack's top.
    const std::uint32_t below =
        CurrentThread().calls > 1 ? Register(UC_X86_REG_ESP) - 256 : CurrentThread().stack_top - 64;
    const auto count = static_cast<std::uint32_t>(args.size());
    // Example: below 0x10FFFC0 and 2 arguments give 0x10FFF98, aligned down to 0x10FFF90; a
    // misalignment of 4 gives 0x10FFF94.
    const std::uint32_t entry = ((below - 4 * count - 32) & ~15u) + (options.misalignment & 12u);
    // A float call returns just before the fstp, so ST0 is stored before the run stops.
    Write32(entry, options.float_result ? TrapFor(depth) + FloatTrapOffset - 6 : TrapFor(depth));
    if (count) Write(entry + 4, args.data(), 4 * args.size());

    SetRegister(UC_X86_REG_ESP, entry);
    // Known values in the callee-saved registers let callee_saved_kept check them; the scratch
    // registers get recognisable junk.
    SetRegister(UC_X86_REG_EBX, HostEbx);
    SetRegister(UC_X86_REG_ESI, HostEsi);
    SetRegister(UC_X86_REG_EDI, HostEdi);
    SetRegister(UC_X86_REG_EBP, HostEbp);
    SetRegister(UC_X86_REG_EAX, 0xEAEAEAEA);
    SetRegister(UC_X86_REG_EDX, 0xEDEDEDED);
    SetRegister(UC_X86_REG_ECX, 0xECECECEC);
    // Only the outermost call arms the watchdog, so one deadline covers the calls nested inside
    // it.
    if (depth == 1) Watch(true);
    RunUntil(target, options.float_result ? TrapFor(depth) + FloatTrapOffset : TrapFor(depth));
    if (depth == 1) Watch(false);

    CallResult r;
    r.eax = Register(UC_X86_REG_EAX);
    r.edx = Register(UC_X86_REG_EDX);
    r.ebx = Register(UC_X86_REG_EBX);
    r.esi = Register(UC_X86_REG_ESI);
    r.edi = Register(UC_X86_REG_EDI);
    r.ebp = Register(UC_X86_REG_EBP);
    r.entry_esp = entry;
    // A cdecl routine leaves 0 here; one that removes two stack arguments leaves 8.
    r.stack_removed = Register(UC_X86_REG_ESP) - (entry + 4);
    if (options.float_result) Read(TrapPage + ScratchOffset + depth * 8, &r.st0, 8);
    return r;
}

}  // namespace emu
