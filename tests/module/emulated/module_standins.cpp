// KERNEL32's libraries and memory: module handles, loading and freeing
// libraries, export look-up, and the virtual memory queries the run-time's
// start-up makes.
#include <unicorn/unicorn.h>

#include "standin_registry.h"

namespace emu {

namespace {

constexpr std::uint32_t ErrorModNotFound = 126;

std::uint32_t WindowsProtection(std::uint32_t prot)
{
    switch (prot) {
    case ProtRead: return 0x02;
    case ProtRead | ProtWrite: return 0x04;
    case ProtRead | ProtExec: return 0x20;
    case ProtAll: return 0x40;
    case 0: return 0x01;
    default: return 0x04;
    }
}

// The reverse map looks only at the low byte, so higher bits are ignored. Any unlisted value
// grants every permission.
std::uint32_t UnicornProtection(std::uint32_t windows)
{
    switch (windows & 0xFF) {
    case 0x01: return 0;
    case 0x02: return ProtRead;
    case 0x04: case 0x08: return ProtRead | ProtWrite;
    case 0x10: case 0x20: return ProtRead | ProtExec;
    default: return ProtAll;
    }
}

// A refused load does not throw into the guest. It is logged to events, the last error becomes 126
// and 0 is returned.
std::uint32_t Load(WindowsProcess& w, const std::string& name)
{
    try {
        return LoadLibrary(w, name);
    } catch (const LoadRefused& refused) {
        w.events.push_back(std::string("load refused: ") + refused.what());
        SetLastError(w, ErrorModNotFound);
        return 0;
    }
}

std::string GuestLibraryName(WindowsProcess& w, const std::string& name)
{
    // A full guest path to the application directory is a file there.
    const std::string host = w.HostPath(name);
    // Only names containing a slash or backslash are turned into host paths; bare names stay
    // library names for the look-up.
    return name.find_first_of("\\/") == std::string::npos ? name : host;
}

}  // namespace

void AddModuleStandins(WindowsProcess& w)
{
    constexpr char k[] = "kernel32.dll";
    Process& p = w.process;

    Stdcall(w, k, "GetModuleHandleA", 1, [&w](StandinCall& c) -> std::uint64_t {
        // A null name asks for the executable's own handle.
        if (!c.arg(0)) return w.exe_base;
        const std::uint32_t handle = ModuleHandle(w, c.text(0));
        if (!handle) SetLastError(w, ErrorModNotFound);
        return handle;
    });
    Stdcall(w, k, "GetModuleHandleW", 1, [&w](StandinCall& c) -> std::uint64_t {
        if (!c.arg(0)) return w.exe_base;
        const std::uint32_t handle = ModuleHandle(w, Utf8(c.wide(0)));
        if (!handle) SetLastError(w, ErrorModNotFound);
        return handle;
    });
    Stdcall(w, k, "LoadLibraryA", 1,
            [&w](StandinCall& c) -> std::uint64_t { return Load(w, GuestLibraryName(w, c.text(0))); });
    Stdcall(w, k, "LoadLibraryW", 1,
            [&w](StandinCall& c) -> std::uint64_t { return Load(w, GuestLibraryName(w, Utf8(c.wide(0)))); });
    // LoadLibraryExA takes its second and third arguments off the stack but never looks at them.
    Stdcall(w, k, "LoadLibraryExA", 3,
            [&w](StandinCall& c) -> std::uint64_t { return Load(w, GuestLibraryName(w, c.text(0))); });
    Stdcall(w, k, "FreeLibrary", 1, [&w](StandinCall& c) -> std::uint64_t { return FreeLibrary(w, c.arg(0)); });
    Stdcall(w, k, "GetProcAddress", 2, [&w](StandinCall& c) -> std::uint64_t {
        if (c.arg(1) < 0x10000) return 0;  // by ordinal: nothing here exports by number alone
        return ExportAddress(w, c.arg(0), c.text(1));
    });
    Stdcall(w, k, "GetModuleFileNameA", 3, [&w, &p](StandinCall& c) -> std::uint64_t {
        std::string name;
        // A null handle or the executable's base names the executable. When no image is found
        // there, the name host.exe is used instead.
        if (!c.arg(0) || c.arg(0) == w.exe_base) {
            const Image* exe = w.FindImage(w.exe_base);
            name = exe ? exe->name : "host.exe";
        } else if (const Image* image = w.FindImage(c.arg(0))) {
            name = image->name;
        } else {
            // A handle that is no image gives 0 and writes nothing.
            return 0;
        }
        const std::string path = GuestApplicationPath(name);
        const std::uint32_t room = c.arg(2);
        if (!room) return 0;
        // The copy is cut to leave room for the terminator, and the count returned excludes it. A
        // 20-character path with room 8 writes 7 characters and a zero, and returns 7.
        const std::size_t n = std::min<std::size_t>(path.size(), room - 1);
        p.Write(c.arg(1), path.data(), n);
        p.Write(c.arg(1) + static_cast<std::uint32_t>(n), "", 1);
        return n;
    });
    Stdcall(w, k, "SetErrorMode", 1, [](StandinCall&) -> std::uint64_t { return 0; });

    Stdcall(w, k, "VirtualQuery", 3, [&w, &p](StandinCall& c) -> std::uint64_t {
        const std::uint32_t address = c.arg(0), info = c.arg(1);
        // A buffer under 28 bytes, the size of the seven words written below, gets 0.
        if (c.arg(2) < 28) return 0;
        uc_mem_region* regions = nullptr;
        std::uint32_t count = 0;
        uc_mem_regions(p.uc, &regions, &count);
        std::uint32_t result = 0;
        for (std::uint32_t i = 0; i < count; ++i) {
            // Unicorn region ends are inclusive, hence the > test here and the end + 1 in the
            // size.
            if (address < regions[i].begin || address > regions[i].end) continue;
            const Image* image = w.FindImage(address);
            const std::uint32_t page = address & ~0xFFFu;
            // The size runs from the address's page to the region's end. Address page+8 in a
            // one-page region at page gives page and 0x1000.
            const std::uint32_t fields[7] = {page,
                                             image ? image->base : static_cast<std::uint32_t>(regions[i].begin),
                                             0x80,
                                             static_cast<std::uint32_t>(regions[i].end + 1 - page),
                                             0x1000,  // MEM_COMMIT
                                             WindowsProtection(regions[i].perms),
                                             image ? 0x1000000u : 0x20000u};
            p.Write(info, fields, sizeof fields);
            result = 28;
        }
        uc_free(regions);
        return result;
    });
    Stdcall(w, k, "VirtualProtect", 4, [&p](StandinCall& c) -> std::uint64_t {
        // The start is rounded down to its page, so 0x0F000008 becomes 0x0F000000. The end is
        // PageAlign of the argument plus the size.
        const std::uint32_t begin = c.arg(0) & ~0xFFFu;
        const std::uint32_t end = PageAlign(c.arg(0) + c.arg(1));
        uc_mem_region* regions = nullptr;
        std::uint32_t count = 0;
        uc_mem_regions(p.uc, &regions, &count);
        // The old protection comes from the region holding the rounded start; when no region holds
        // it, 0x01 is reported.
        std::uint32_t old = 0x01;
        for (std::uint32_t i = 0; i < count; ++i)
            if (begin >= regions[i].begin && begin <= regions[i].end) old = WindowsProtection(regions[i].perms);
        uc_free(regions);
        // A failed protect returns 0 before the old value is written.
        if (uc_mem_protect(p.uc, begin, end - begin, UnicornProtection(c.arg(2))) != UC_ERR_OK) return 0;
        // The old-protection pointer is optional; a null one is skipped.
        if (c.arg(3)) p.Write32(c.arg(3), old);
        return 1;
    });
}

}  // namespace emu
