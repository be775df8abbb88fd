// A 32-bit Windows process around a CPU emulator: guest memory, the segment
// that FS addresses, thread and process environment blocks, calls into guest
// code from the host's side, and the import thunks through which guest code
// reaches the stand-ins written in C++.
//
// Guest layout (everything else is unmapped, so a stray pointer faults):
//   0x00100000  import thunks, return traps and the processor's set-up code (executable)
//   0x00200000  descriptor table
//   0x00300000  process environment block, then one thread block per thread
//   0x00400000  stand-ins' own data (_iob, strings, FILE records)
//   0x01000000  thread stacks, 1 MiB each
//   0x10000000  the guarded heap
//   0x30000000  images, each at a base other than its preferred one
#pragma once

#include <cstdint>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

struct uc_struct;
struct uc_context;

namespace emu {

// Why a run ended before the call it served returned: the host's process
// would have ended (abort, a fault, an import nobody provides).
struct RunStopped : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The guest called exit(): a normal end of a program, with its code.
struct ProgramExited {
    int code;
};

inline constexpr std::uint32_t ThunkArea = 0x00100000;
inline constexpr std::uint32_t ThunkAreaSize = 0x00100000;
inline constexpr std::uint32_t DescriptorTable = 0x00200000;
inline constexpr std::uint32_t ProcessBlock = 0x00300000;
inline constexpr std::uint32_t ThreadBlocks = 0x00301000;
inline constexpr std::uint32_t StandinData = 0x00400000;
inline constexpr std::uint32_t StandinDataSize = 0x00400000;
inline constexpr std::uint32_t StackArea = 0x01000000;
inline constexpr std::uint32_t StackSize = 0x00100000;
inline constexpr std::uint32_t MaxThreads = 8;
inline constexpr std::uint32_t HeapArea = 0x10000000;
inline constexpr std::uint32_t HeapAreaSize = 0x10000000;
inline constexpr std::uint32_t ImageArea = 0x30000000;

// Fields of the thread environment block that Windows code reads through FS.
inline constexpr std::uint32_t TebExceptionList = 0x00;
inline constexpr std::uint32_t TebStackBase = 0x04;
inline constexpr std::uint32_t TebStackLimit = 0x08;
inline constexpr std::uint32_t TebSelf = 0x18;
inline constexpr std::uint32_t TebProcessId = 0x20;
inline constexpr std::uint32_t TebThreadId = 0x24;
inline constexpr std::uint32_t TebTlsPointer = 0x2C;
inline constexpr std::uint32_t TebPeb = 0x30;
inline constexpr std::uint32_t TebLastError = 0x34;
inline constexpr std::uint32_t TebTlsSlots = 0xE10;
inline constexpr std::uint32_t TlsSlotCount = 64;
inline constexpr std::uint32_t SehChainEnd = 0xFFFFFFFF;

// Values the host's side puts in the callee-saved registers before a call.
inline constexpr std::uint32_t HostEbx = 0xB0B0B0B1, HostEsi = 0x51515152, HostEdi = 0xD1D1D1D2, HostEbp = 0xBEBEBEB3;

struct CallResult {
    std::uint32_t eax = 0, edx = 0;
    std::uint32_t ebx = 0, esi = 0, edi = 0, ebp = 0;
    std::uint32_t entry_esp = 0;      // ESP at entry, addressing the return address
    std::uint32_t stack_removed = 0;  // bytes of arguments the routine removed
    double st0 = 0;                   // only when asked for
    bool callee_saved_kept() const
    {
        return ebx == HostEbx && esi == HostEsi && edi == HostEdi && ebp == HostEbp;
    }
};

struct CallOptions {
    std::uint32_t misalignment = 0;  // ESP mod 16 at entry
    bool float_result = false;       // take ST0 off the FPU stack after the call
};

struct Process;

// A stand-in's view of its own call: the stack arguments, read on demand.
struct StandinCall {
    Process& process;
    std::uint32_t esp;  // at entry: the return address
    std::uint32_t arg(unsigned i) const;
    std::string text(unsigned i) const;   // NUL-terminated 8-bit text argument
    std::u16string wide(unsigned i) const;
};

using StandinRoutine = std::function<std::uint64_t(StandinCall&)>;  // EDX:EAX

struct Standin {
    StandinRoutine routine;  // empty: calling it stops the run, naming it
    std::uint32_t arg_bytes = 0;  // removed by the routine (stdcall); 0 for cdecl
    bool stdcall = false;
};

struct Thread {
    std::uint32_t id = 0;
    std::uint32_t teb = 0;
    std::uint32_t stack_top = 0;
    std::uint32_t errno_cell = 0;
    bool alive = true;
    unsigned calls = 0;  // calls running on this thread, nested or stopped midway
};

struct Process {
    Process();
    ~Process();
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;

    uc_struct* uc = nullptr;

    // Guest memory.
    void Map(std::uint32_t address, std::uint32_t size, std::uint32_t protection);
    void Protect(std::uint32_t address, std::uint32_t size, std::uint32_t protection);
    void Write(std::uint32_t address, const void* bytes, std::size_t size);
    void Read(std::uint32_t address, void* bytes, std::size_t size) const;
    std::uint32_t Read32(std::uint32_t address) const;
    void Write32(std::uint32_t address, std::uint32_t value);
    std::uint8_t Read8(std::uint32_t address) const;
    std::string ReadText(std::uint32_t address, std::size_t limit = 1u << 20) const;
    std::u16string ReadWide(std::uint32_t address, std::size_t limit = 1u << 20) const;
    std::vector<std::uint8_t> ReadBytes(std::uint32_t address, std::size_t size) const;
    // Room in the stand-ins' data area, zero-filled, never given back.
    std::uint32_t Reserve(std::uint32_t size, std::uint32_t alignment = 16);
    std::uint32_t PutText(std::string_view text);
    std::uint32_t PutWide(std::u16string_view text);

    // Threads. Thread 0 exists from the start; the current one is what FS addresses.
    std::vector<Thread> threads;
    std::size_t current = 0;
    std::size_t NewThread();  // environment only; the loader delivers notifications
    void SwitchTo(std::size_t thread);
    Thread& CurrentThread() { return threads[current]; }

    // Calls guest code at target with these stack arguments on the current
    // thread, as a host does, and returns when it returns. Throws RunStopped.
    CallResult Call(std::uint32_t target, const std::vector<std::uint32_t>& args, CallOptions options = {});

    // Two threads at once, deterministically: the nth instruction executed in
    // [begin, end) stops the run, `interlude` runs (another thread's call,
    // say) and the stopped run resumes where it was, on its own thread.
    // Fires once; `preempted` tells whether the nth instruction came, and
    // `counted` how many instructions in the range ran until then. An nth of
    // 0 stops nothing.
    void PreemptAt(std::uint32_t begin, std::uint32_t end, std::uint64_t nth, std::function<void()> interlude);
    bool preempted = false;
    std::uint64_t counted = 0;

    // Import thunks: a code address whose call reaches the stand-in.
    std::uint32_t ThunkFor(const std::string& qualified_name, Standin standin);

    // A hook that watches guest code in [begin, end): sees each instruction's address.
    void WatchCode(std::uint32_t begin, std::uint32_t end, std::function<void(std::uint32_t)> watcher);

    std::uint32_t Register(int id) const;
    void SetRegister(int id, std::uint32_t value);

    // The processor. The emulated one has SSE and SSE2, reported and on. With
    // reported false, CPUID leaf 1 says the processor has no SSE of any kind
    // (SSE, SSE2, SSE3 and the extensions built on them); with enabled false,
    // SSE is off as a system that never set CR4.OSFXSR leaves it, and any SSE
    // instruction stops the run as an invalid instruction. Both false make a
    // processor without SSE whose guest code cannot use SSE unnoticed. Set it
    // between runs, before the code that asks CPUID is loaded.
    void SetSse(bool reported, bool enabled);
    std::vector<std::uint32_t> cpuid_leaves;  // every CPUID the guest executed, by leaf (EAX)

    // What the run saw: the last fault's description, the nesting of calls.
    std::string fault;
    unsigned depth = 0;

private:
    struct Thunk {
        std::string name;
        Standin standin;
    };
    std::vector<Thunk> thunks_;
    std::uint32_t data_used_ = 0;
    std::vector<std::unique_ptr<std::function<void(std::uint32_t)>>> watchers_;
    std::vector<std::size_t> hooks_;
    long pending_thunk_ = -1;
    std::uint64_t preempt_countdown_ = 0;
    bool preempt_due_ = false;
    std::function<void()> interlude_;
    std::size_t preempt_hook_ = 0;
    std::uint32_t preempt_range_[2] = {};
    void RunUntil(std::uint32_t start, std::uint32_t until);
    void RunSetupCode(const std::vector<std::uint8_t>& code);
    bool sse_reported_ = true, sse_enabled_ = true;
    std::uint32_t hidden_leaf1_[4] = {};  // EAX, EBX, ECX, EDX of leaf 1 as reported without SSE
    void Watch(bool running);
    std::thread watchdog_;
    std::mutex watchdog_mutex_;
    std::condition_variable watchdog_wake_;
    std::chrono::steady_clock::time_point deadline_;
    bool watching_ = false, closing_ = false;
    std::atomic<bool> timed_out_{false};
    void LoadSegments();
    friend void ThunkHook(uc_struct*, std::uint64_t, std::uint32_t, void*);
    friend void PreemptHook(uc_struct*, std::uint64_t, std::uint32_t, void*);
    friend bool FaultHook(uc_struct*, int, std::uint64_t, int, std::int64_t, void*);
    friend int CpuidHook(uc_struct*, void*);
};

// Page protections as Unicorn spells them.
inline constexpr std::uint32_t ProtRead = 1, ProtWrite = 2, ProtExec = 4;
inline constexpr std::uint32_t ProtAll = ProtRead | ProtWrite | ProtExec;

std::uint32_t PageAlign(std::uint32_t size);

}  // namespace emu
