// KERNEL32's thread-local storage, locks, semaphores and error codes. One
// thread runs at a time, so a lock is never contended; a wait that Windows
// would block on stops the run instead of hanging it.
#include "standin_registry.h"

namespace emu {

void AddThreadStandins(WindowsProcess& w)
{
    constexpr char k[] = "kernel32.dll";
    Process& p = w.process;
    constexpr std::uint32_t TlsOutOfIndexes = 0xFFFFFFFF;

    // Hands out the lowest number below TlsSlotCount that is not in tls_in_use. After a TlsFree,
    // the lowest freed number is given out again.
    Stdcall(w, k, "TlsAlloc", 0, [&w](StandinCall&) -> std::uint64_t {
        for (std::uint32_t slot = 0; slot < TlsSlotCount; ++slot)
            if (std::find(w.tls_in_use.begin(), w.tls_in_use.end(), slot) == w.tls_in_use.end()) {
                w.tls_in_use.push_back(slot);
                // A new slot reads 0 on every thread.
                for (const Thread& t : w.process.threads) w.process.Write32(t.teb + TebTlsSlots + 4 * slot, 0);
                return slot;
            }
        return TlsOutOfIndexes;
    });
    Stdcall(w, k, "TlsFree", 1, [&w](StandinCall& c) -> std::uint64_t {
        const auto found = std::find(w.tls_in_use.begin(), w.tls_in_use.end(), c.arg(0));
        // An index that is not allocated, including one already freed, returns 0 and changes
        // nothing.
        if (found == w.tls_in_use.end()) return 0;
        w.tls_in_use.erase(found);
        return 1;
    });
    Stdcall(w, k, "TlsGetValue", 1, [&w, &p](StandinCall& c) -> std::uint64_t {
        // The index is only checked against TlsSlotCount, not against tls_in_use. Success clears
        // the last error, so a caller can tell a stored 0 from error 87.
        if (c.arg(0) >= TlsSlotCount) {
            SetLastError(w, 87);
            return 0;
        }
        SetLastError(w, 0);
        return p.Read32(p.CurrentThread().teb + TebTlsSlots + 4 * c.arg(0));
    });
    Stdcall(w, k, "TlsSetValue", 2, [&p](StandinCall& c) -> std::uint64_t {
        // An index out of range returns 0 and leaves the last error as it was.
        if (c.arg(0) >= TlsSlotCount) return 0;
        p.Write32(p.CurrentThread().teb + TebTlsSlots + 4 * c.arg(0), c.arg(1));
        return 1;
    });

    // With one thread running at a time a lock is never contended, so these need no state; all
    // four return 0.
    for (const char* name : {"InitializeCriticalSection", "EnterCriticalSection", "LeaveCriticalSection",
                             "DeleteCriticalSection"})
        Stdcall(w, k, name, 1, [](StandinCall&) -> std::uint64_t { return 0; });

    // The semaphore's count lives only in its handle's description, "semaphore N", starting at the
    // second argument; the maximum is not kept. Handles step by 4 from next_handle, so the first
    // is 0x1004.
    Stdcall(w, k, "CreateSemaphoreW", 4, [&w](StandinCall& c) -> std::uint64_t {
        const std::uint32_t handle = w.next_handle += 4;
        w.handles[handle] = "semaphore " + std::to_string(c.arg(1));
        return handle;
    });
    Stdcall(w, k, "ReleaseSemaphore", 3, [&w](StandinCall& c) -> std::uint64_t {
        auto found = w.handles.find(c.arg(0));
        if (found == w.handles.end()) return 0;
        // substr(10) skips the 10 characters of "semaphore " to reach the count.
        const long count = std::stol(found->second.substr(10));
        found->second = "semaphore " + std::to_string(count + static_cast<long>(c.arg(1)));
        return 1;
    });
    Stdcall(w, k, "WaitForSingleObject", 2, [&w](StandinCall& c) -> std::uint64_t {
        auto found = w.handles.find(c.arg(0));
        // An unknown handle gives 0xFFFFFFFF. The timeout argument is never read.
        if (found == w.handles.end()) return 0xFFFFFFFF;
        const long count = std::stol(found->second.substr(10));
        // With a count of 0, no other thread can run to release it, so the run stops instead of
        // hanging.
        if (count <= 0) throw RunStopped("WaitForSingleObject would wait for ever on a semaphore nobody releases");
        found->second = "semaphore " + std::to_string(count - 1);
        return 0;
    });
    // erase gives 1 when the handle was open and 0 when it was not.
    Stdcall(w, k, "CloseHandle", 1, [&w](StandinCall& c) -> std::uint64_t { return w.handles.erase(c.arg(0)); });

    Stdcall(w, k, "GetCurrentThreadId", 0, [&p](StandinCall&) -> std::uint64_t { return p.CurrentThread().id; });
    Stdcall(w, k, "GetLastError", 0,
            [&p](StandinCall&) -> std::uint64_t { return p.Read32(p.CurrentThread().teb + TebLastError); });
    Stdcall(w, k, "SetLastError", 1, [&w](StandinCall& c) -> std::uint64_t {
        SetLastError(w, c.arg(0));
        return 0;
    });
    Stdcall(w, k, "Sleep", 1, [](StandinCall&) -> std::uint64_t { return 0; });
}

}  // namespace emu
