// msvcrt's allocator, served by the guarded heap.
#include "standin_registry.h"

namespace emu {

void AddMemoryStandins(WindowsProcess& w)
{
    constexpr char m[] = "msvcrt.dll";
    Heap& h = w.heap;
    // On any failed allocation, 12 goes into the errno cell of the thread that made the call.
    const auto out_of_memory = [&w] { w.process.Write32(w.process.CurrentThread().errno_cell, 12); };
    Cdecl(w, m, "malloc", [&h, out_of_memory](StandinCall& c) -> std::uint64_t {
        const std::uint32_t a = h.Allocate(c.arg(0));
        if (!a) out_of_memory();
        return a;
    });
    Cdecl(w, m, "calloc", [&h, out_of_memory](StandinCall& c) -> std::uint64_t {
        const std::uint32_t a = h.AllocateZeroed(c.arg(0), c.arg(1));
        if (!a) out_of_memory();
        return a;
    });
    Cdecl(w, m, "realloc", [&h, out_of_memory](StandinCall& c) -> std::uint64_t {
        const std::uint32_t a = h.Reallocate(c.arg(0), c.arg(1));
        // A zero result for a zero size is not counted as running out of memory; only a failed
        // non-zero request sets errno.
        if (!a && c.arg(1)) out_of_memory();
        return a;
    });
    Cdecl(w, m, "free", [&h](StandinCall& c) -> std::uint64_t {
        h.Free(c.arg(0));
        return 0;
    });
}

}  // namespace emu
