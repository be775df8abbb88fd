// Loading a PE32 image the way the Windows loader does: mapped at a base of
// its own (not the one it prefers) with its base relocations applied, every
// import bound by name (a missing library or name refuses the load), each
// section given its page protection, implicit TLS for every thread, then the
// TLS callbacks and the entry point with the notification.
#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>

#include <unicorn/unicorn.h>

#include "windows_process.h"

namespace emu {

namespace {

// The reason values that DllMain and TLS callbacks receive.
constexpr std::uint32_t ProcessDetach = 0, ProcessAttach = 1, ThreadAttach = 2, ThreadDetach = 3;
// Three 4-byte arguments, which a stdcall callee removes itself; Notify stops on any other count.
constexpr std::uint32_t DllMainArgBytes = 12;

// Accepts either slash, so Windows paths and host paths both yield the file name.
std::string BaseName(const std::string& path)
{
    const std::size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Every read is bounds-checked against the whole file, so an offset past the end refuses the load
// instead of reading outside the vector.
struct FileBytes {
    std::vector<std::uint8_t> bytes;
    std::uint32_t u32(std::size_t at) const
    {
        if (at + 4 > bytes.size()) throw LoadRefused("truncated image");
        std::uint32_t v;
        std::memcpy(&v, &bytes[at], 4);
        return v;
    }
    std::uint16_t u16(std::size_t at) const
    {
        if (at + 2 > bytes.size()) throw LoadRefused("truncated image");
        std::uint16_t v;
        std::memcpy(&v, &bytes[at], 2);
        return v;
    }
};

// Section characteristic bits to page protections; write and execute each imply read. Example:
// 0x60000020 has the execute and read bits and gives ProtExec | ProtRead.
std::uint32_t ProtectionOf(std::uint32_t characteristics)
{
    std::uint32_t p = 0;
    if (characteristics & 0x40000000) p |= ProtRead;
    if (characteristics & 0x80000000) p |= ProtWrite | ProtRead;
    if (characteristics & 0x20000000) p |= ProtExec | ProtRead;
    return p;
}

// The TLS pointer array of a thread, made on first need.
std::uint32_t TlsArray(WindowsProcess& w, std::size_t thread)
{
    Process& p = w.process;
    const std::uint32_t teb = p.threads[thread].teb;
    // The array has 64 four-byte slots and is stored in the TEB, where guest code looks for it;
    // tls_slot has to stay below 64.
    std::uint32_t array = p.Read32(teb + TebTlsPointer);
    if (!array) {
        array = p.Reserve(64 * 4);
        p.Write32(teb + TebTlsPointer, array);
    }
    return array;
}

void GiveThreadTls(WindowsProcess& w, const Image& image, std::size_t thread)
{
    Process& p = w.process;
    // Template bytes plus the zero-fill tail; an empty template still reserves 4 bytes, so Reserve
    // is never asked for 0.
    const std::uint32_t size = image.tls_end - image.tls_start + image.tls_zero_fill;
    const std::uint32_t block = p.Reserve(size ? size : 4);
    // Only the template is copied; the zero-fill part keeps what Reserve gave.
    const auto bytes = p.ReadBytes(image.tls_start, image.tls_end - image.tls_start);
    p.Write(block, bytes.data(), bytes.size());
    // The block's address goes into this image's slot of the thread's array.
    p.Write32(TlsArray(w, thread) + 4 * image.tls_slot, block);
}

std::vector<std::uint32_t> TlsCallbacks(WindowsProcess& w, const Image& image)
{
    std::vector<std::uint32_t> callbacks;
    // Only the first recorded address is used: the start of a null-terminated list in guest
    // memory.
    if (!image.has_tls || !image.tls_callbacks.size()) return callbacks;
    // The list may be written at run time: read it afresh.
    for (std::uint32_t at = image.tls_callbacks[0];; at += 4) {
        const std::uint32_t callback = w.process.Read32(at);
        if (!callback) break;
        callbacks.push_back(callback);
    }
    return callbacks;
}

// One notification: the TLS callbacks, then (for a DLL) the entry point.
void Notify(WindowsProcess& w, const Image& image, std::uint32_t reason)
{
    // Every call must pop exactly 12 bytes and return 1. A non-1 answer to the attach becomes
    // LoadRefused, so LoadLibrary fails as it does for a failing DllMain; any other reason stops
    // the run.
    const auto expect = [&](const CallResult& r, const std::string& what) {
        if (r.stack_removed != DllMainArgBytes)
            throw RunStopped(image.name + ": " + what + " removed " + std::to_string(r.stack_removed) +
                             " bytes of its arguments instead of 12");
        if (r.eax != 1 && reason != ProcessAttach)
            throw RunStopped(image.name + ": " + what + " answered " + std::to_string(r.eax) + " to notification " +
                             std::to_string(reason));
        if (r.eax != 1)
            throw LoadRefused(image.name + ": " + what + " answered " + std::to_string(r.eax) + " to the attach");
    };
    // TLS callbacks run before the entry point, which is called here only for a DLL; RunProgram
    // calls an exe's entry.
    for (std::uint32_t callback : TlsCallbacks(w, image))
        expect(w.process.Call(callback, {image.base, reason, 0}), "a TLS callback");
    if (image.dll && image.entry)
        expect(w.process.Call(image.entry, {image.base, reason, 0}), "the entry point");
}

std::uint32_t BindOne(WindowsProcess& w, const std::string& library, const std::string& name)
{
    const std::string key = Lower(library);
    if (auto found = w.libraries.find(key); found != w.libraries.end()) {
        StandinLibrary& lib = found->second;
        if (auto d = lib.data.find(name); d != lib.data.end()) return d->second;
        if (auto r = lib.routines.find(name); r != lib.routines.end())
            return w.process.ThunkFor(key + "!" + name, r->second);
        if (lib.binds_any_name) return w.process.ThunkFor(key + "!" + name, Standin{});
        throw LoadRefused(key + "!" + name + " is not exported");
    }
    // Otherwise the library must be a mapped image with a live reference; Require runs first, so a
    // file library is loaded by now.
    Image* image = w.FindImageByName(key);
    if (!image) throw LoadRefused(key + " is not loaded");
    const auto e = image->exports.find(name);
    if (e == image->exports.end()) throw LoadRefused(key + "!" + name + " is not exported");
    return e->second;
}

// Makes a library that an image imports present: a stand-in, or a file.
void Require(WindowsProcess& w, const std::string& library)
{
    const std::string key = Lower(library);
    if (auto found = w.libraries.find(key); found != w.libraries.end()) {
        if (!found->second.loaded && !found->second.binds_any_name)
            throw LoadRefused(key + " cannot be found");
        ++found->second.references;
        return;
    }
    LoadLibrary(w, key);
}

// Returns the index of the mapped image.
std::size_t MapImage(WindowsProcess& w, const std::string& path)
{
    FileBytes file;
    {
        // The whole file is read in; the stream closes at the end of this block.
        std::ifstream in(path, std::ios::binary);
        if (!in) throw LoadRefused(path + " cannot be found");
        file.bytes.assign(std::istreambuf_iterator<char>(in), {});
    }
    // Checks the DOS signature, follows the PE header offset at 0x3C, then requires the PE
    // signature, the i386 machine and the PE32 optional-header magic; a truncated file throws at
    // the first read past its end.
    if (file.u16(0) != 0x5A4D) throw LoadRefused(path + " is not an executable image");
    const std::uint32_t pe = file.u32(0x3C);
    if (file.u32(pe) != 0x00004550 || file.u16(pe + 4) != 0x14C) throw LoadRefused(path + " is not PE32 for i386");
    const std::uint16_t section_count = file.u16(pe + 6);
    const std::uint16_t optional_size = file.u16(pe + 20);
    const std::uint16_t characteristics = file.u16(pe + 22);
    const std::uint32_t opt = pe + 24;
    if (file.u16(opt) != 0x10B) throw LoadRefused(path + " is not PE32");

    Image image;
    image.path = path;
    image.name = Lower(BaseName(path));
    // The DLL flag of the file characteristics.
    image.dll = characteristics & 0x2000;
    image.preferred_base = file.u32(opt + 28);
    // Rounded to whole pages so mapping and protection cover the last partial page.
    image.size = PageAlign(file.u32(opt + 56));
    const std::uint32_t headers_size = file.u32(opt + 60);
    // Data directory i as RVA and size, 8 bytes each from offset 96 of the optional header; 0 is
    // exports, 1 imports, 5 base relocations, 9 TLS.
    const auto directory = [&](int i) { return std::pair{file.u32(opt + 96 + 8 * i), file.u32(opt + 100 + 8 * i)}; };
    const auto [reloc_rva, reloc_size] = directory(5);
    // Needs a relocation directory and the relocations-stripped flag clear; otherwise the image
    // goes at its preferred base.
    const bool relocatable = reloc_size && !(characteristics & 0x0001);

    image.base = relocatable ? w.next_image_base : image.preferred_base;
    // Relocatable images take consecutive ranges rounded up to 1 MiB. Example: size 0x23000
    // advances next_image_base by (0x23000 + 0xFFFFF) & ~0xFFFFF = 0x100000.
    if (relocatable) w.next_image_base += (image.size + 0xFFFFF) & ~0xFFFFFu;
    Process& p = w.process;
    // Writable at first so headers, sections, relocations and imports can be written; Protect at
    // the end sets the final rights.
    p.Map(image.base, image.size, ProtRead | ProtWrite);
    p.Write(image.base, file.bytes.data(), std::min<std::size_t>(headers_size, file.bytes.size()));

    struct Section {
        std::uint32_t rva, size, protection;
    };
    std::vector<Section> sections;
    const std::uint32_t table = opt + optional_size;
    for (std::uint16_t i = 0; i < section_count; ++i) {
        const std::uint32_t s = table + 40u * i;
        const std::uint32_t virtual_size = file.u32(s + 8), rva = file.u32(s + 12);
        const std::uint32_t raw_size = file.u32(s + 16), raw_at = file.u32(s + 20);
        // The smaller of raw and virtual size, or the raw size when the virtual size is 0.
        // Example: raw 0x400 with virtual 0x2A0 copies 0x2A0 bytes.
        const std::uint32_t copy = std::min(raw_size, virtual_size ? virtual_size : raw_size);
        if (raw_at + std::uint64_t{copy} > file.bytes.size()) throw LoadRefused(path + ": a section lies past the end");
        p.Write(image.base + rva, file.bytes.data() + raw_at, copy);
        // Protection later spans the larger of the two sizes.
        sections.push_back({rva, std::max(virtual_size, raw_size), ProtectionOf(file.u32(s + 36))});
    }

    // Base relocations: only HIGHLOW (and padding) exist in a PE32 image.
    const std::uint32_t delta = image.base - image.preferred_base;
    // Unsigned: a base below the preferred one wraps, and adding delta modulo 2^32 still lands on
    // the right value.
    if (delta) {
        for (std::uint32_t at = reloc_rva; at < reloc_rva + reloc_size;) {
            // Each block starts with its page RVA and its byte size, header included; a size below
            // 8 would never advance at, so it is refused.
            const std::uint32_t page = p.Read32(image.base + at), block_size = p.Read32(image.base + at + 4);
            if (block_size < 8) throw LoadRefused(path + ": malformed relocation block");
            for (std::uint32_t e = 8; e < block_size; e += 2) {
                std::uint16_t entry;
                p.Read(image.base + at + e, &entry, 2);
                // High 4 bits are the type, low 12 the offset within the page. Example: 0x3A10 is
                // type 3 at page + 0xA10; type 0 is padding.
                const unsigned type = entry >> 12;
                if (type == 0) continue;
                if (type != 3) throw LoadRefused(path + ": relocation type " + std::to_string(type));
                const std::uint32_t target = image.base + page + (entry & 0xFFF);
                p.Write32(target, p.Read32(target) + delta);
            }
            at += block_size;
        }
    }
    // An entry RVA of 0 leaves entry 0, which Notify then skips.
    image.entry = file.u32(opt + 16) ? image.base + file.u32(opt + 16) : 0;

    // Exports by name.
    if (const auto [rva, size] = directory(0); size) {
        const std::uint32_t dir = image.base + rva;
        // Name count, function table, name table and ordinal table; each name's ordinal indexes
        // the function table.
        const std::uint32_t count = p.Read32(dir + 24), functions = image.base + p.Read32(dir + 28);
        const std::uint32_t names = image.base + p.Read32(dir + 32), ordinals = image.base + p.Read32(dir + 36);
        for (std::uint32_t i = 0; i < count; ++i) {
            std::uint16_t ordinal;
            p.Read(ordinals + 2 * i, &ordinal, 2);
            const std::uint32_t function_rva = p.Read32(functions + 4u * ordinal);
            if (function_rva >= rva && function_rva < rva + size) continue;  // forwarded elsewhere
            image.exports[p.ReadText(image.base + p.Read32(names + 4 * i))] = image.base + function_rva;
        }
    }

    // Implicit TLS: a slot, and a block for every thread there is.
    if (const auto [rva, size] = directory(9); size) {
        const std::uint32_t dir = image.base + rva;
        image.has_tls = true;
        image.tls_start = p.Read32(dir);
        image.tls_end = p.Read32(dir + 4);
        image.tls_zero_fill = p.Read32(dir + 16);
        // Slots are numbered per process in load order; the slot is written where the directory's
        // index address points, which is already relocated since relocation ran above.
        image.tls_slot = w.implicit_tls_slots++;
        p.Write32(p.Read32(dir + 8), image.tls_slot);
        if (const std::uint32_t callbacks = p.Read32(dir + 12)) image.tls_callbacks.push_back(callbacks);
        // Threads alive now get a block here; StartThread gives one to each later thread.
        for (std::size_t t = 0; t < p.threads.size(); ++t)
            if (p.threads[t].alive) GiveThreadTls(w, image, t);
    }

    // Listed before its imports load, so nested loads push after it; the index is looked up by
    // base at the end rather than kept as a reference, since those pushes can move the vector.
    w.images.push_back(image);

    // Imports, by name, each library made present first.
    if (const auto [rva, size] = directory(1); size) {
        // 20-byte import descriptors, ending at one whose name and bound-table RVAs are both 0.
        for (std::uint32_t d = image.base + rva;; d += 20) {
            const std::uint32_t lookup = p.Read32(d), name_rva = p.Read32(d + 12), first = p.Read32(d + 16);
            if (!name_rva && !first) break;
            const std::string library = p.ReadText(image.base + name_rva);
            Require(w, library);
            // Names come from the lookup table when there is one, else from the bound table; bound
            // addresses always go into the table at first.
            const std::uint32_t names = image.base + (lookup ? lookup : first);
            for (std::uint32_t i = 0;; ++i) {
                const std::uint32_t entry = p.Read32(names + 4 * i);
                if (!entry) break;
                // The top bit marks an import by ordinal, which is refused.
                if (entry & 0x80000000) throw LoadRefused(library + ": import by ordinal");
                // Skips the 2-byte hint before the name.
                const std::string name = p.ReadText(image.base + entry + 2);
                p.Write32(image.base + first + 4 * i, BindOne(w, library, name));
            }
        }
    }

    // Page protections: headers read-only, each section as it asks.
    p.Protect(image.base, image.size, ProtRead);
    // Each section's start is rounded down to its page and its size grown by that offset; sections
    // of size 0 keep the read-only default.
    for (const Section& s : sections)
        if (s.size) p.Protect(image.base + (s.rva & ~0xFFFu), s.size + (s.rva & 0xFFF), s.protection);
    // The live entry at this base; entries left at 0 references by a failed attach are passed
    // over.
    for (std::size_t i = 0; i < w.images.size(); ++i)
        if (w.images[i].base == image.base && w.images[i].references > 0) return i;
    throw LoadRefused(path + " vanished while its imports loaded");
}

}  // namespace

Image* WindowsProcess::FindImageByName(const std::string& name)
{
    // Images whose count dropped to 0 are not found by name.
    const std::string key = Lower(BaseName(name));
    for (Image& image : images)
        if (image.name == key && image.references > 0) return &image;
    return nullptr;
}

Image* WindowsProcess::FindImage(std::uint32_t address)
{
    // address - base < size instead of address < base + size, so an image at the top of the
    // address space cannot wrap.
    for (Image& image : images)
        if (image.references > 0 && address >= image.base && address - image.base < image.size) return &image;
    return nullptr;
}

std::uint32_t LoadLibrary(WindowsProcess& w, const std::string& name)
{
    const std::string key = Lower(BaseName(name));
    if (Image* image = w.FindImageByName(key)) {
        ++image->references;
        return image->base;
    }
    if (auto found = w.libraries.find(key); found != w.libraries.end() && found->second.loaded) {
        ++found->second.references;
        return found->second.base;
    }
    const bool has_directory = name.find_first_of("/\\") != std::string::npos;
    // A bare name is looked for only in the application directory.
    const std::string path = has_directory ? name : w.application_directory + "/" + name;
    {
        std::ifstream probe(path, std::ios::binary);
        if (!probe) throw LoadRefused(key + " cannot be found");
    }
    const std::size_t index = MapImage(w, path);
    try {
        Notify(w, w.images[index], ProcessAttach);
    } catch (...) {
        // A refused attach drops the image to 0 references, so lookups pass it over, and rethrows;
        // attached stays false, so FreeLibrary sends it no detach.
        w.images[index].references = 0;
        throw;
    }
    w.images[index].attached = true;
    return w.images[index].base;
}

std::uint32_t LoadProgram(WindowsProcess& w, const std::string& path)
{
    // Mapped and bound like a DLL but not notified; RunProgram sends its TLS attach and calls the
    // entry.
    Image& image = w.images[MapImage(w, path)];
    w.exe_base = image.base;
    // The image base goes into the process block at offset 8, where guest code reads the program's
    // base.
    w.process.Write32(ProcessBlock + 8, image.base);
    return image.entry;
}

int RunProgram(WindowsProcess& w, std::uint32_t entry)
{
    try {
        // Copied, since guest code can load libraries during these calls and move the images
        // vector.
        const Image program = *w.FindImage(entry);
        for (std::uint32_t callback : TlsCallbacks(w, program))
            w.process.Call(callback, {program.base, ProcessAttach, 0});
        // The entry takes no arguments; its eax is the exit code unless the program exits through
        // ProgramExited first.
        const CallResult r = w.process.Call(entry, {});
        return static_cast<int>(r.eax);
    } catch (const ProgramExited& exited) {
        return exited.code;
    }
}

bool FreeLibrary(WindowsProcess& w, std::uint32_t base)
{
    for (auto& [name, lib] : w.libraries)
        if (lib.loaded && lib.base == base) {
            if (--lib.references <= 0 && !lib.binds_any_name) lib.loaded = false;
            return true;
        }
    for (std::size_t i = 0; i < w.images.size(); ++i) {
        Image& image = w.images[i];
        if (image.base != base || image.references <= 0) continue;
        // Only the last reference detaches and unmaps; the entry stays in images with 0
        // references.
        if (--image.references > 0) return true;
        if (image.attached) Notify(w, w.images[i], ProcessDetach);
        // Gone from the address space: a later call into it faults.
        uc_mem_unmap(w.process.uc, base, image.size);
        return true;
    }
    return false;
}

std::uint32_t ExportAddress(WindowsProcess& w, std::uint32_t base, const std::string& name)
{
    for (auto& [key, lib] : w.libraries)
        if (lib.base == base && (lib.loaded || lib.binds_any_name)) {
            if (auto d = lib.data.find(name); d != lib.data.end()) return d->second;
            if (auto r = lib.routines.find(name); r != lib.routines.end())
                return w.process.ThunkFor(key + "!" + name, r->second);
            return 0;
        }
    for (Image& image : w.images)
        if (image.base == base && image.references > 0) {
            const auto e = image.exports.find(name);
            return e == image.exports.end() ? 0 : e->second;
        }
    return 0;
}

std::uint32_t ModuleHandle(WindowsProcess& w, const std::string& name)
{
    if (Image* image = w.FindImageByName(name)) return image->base;
    std::string key = Lower(BaseName(name));
    if (key.find('.') == std::string::npos) key += ".dll";
    if (auto found = w.libraries.find(key); found != w.libraries.end() && (found->second.loaded))
        return found->second.base;
    return 0;
}

std::size_t StartThread(WindowsProcess& w, bool notify)
{
    const std::size_t previous = w.process.current;
    const std::size_t thread = w.process.NewThread();
    // TLS blocks are given before the attach, so callbacks and entry points find their slot
    // filled.
    for (const Image& image : w.images)
        if (image.references > 0 && image.has_tls) GiveThreadTls(w, image, thread);
    if (notify) {
        // Notifications run on the new thread, then the caller's thread is made current again.
        w.process.SwitchTo(thread);
        for (std::size_t i = 0; i < w.images.size(); ++i)
            if (w.images[i].references > 0 && w.images[i].attached) Notify(w, w.images[i], ThreadAttach);
        w.process.SwitchTo(previous);
    }
    return thread;
}

void EndThread(WindowsProcess& w, std::size_t thread)
{
    const std::size_t previous = w.process.current;
    w.process.SwitchTo(thread);
    // Detach goes in reverse load order; the thread is marked dead only after every attached image
    // has been told.
    for (std::size_t i = w.images.size(); i-- > 0;)
        if (w.images[i].references > 0 && w.images[i].attached) Notify(w, w.images[i], ThreadDetach);
    w.process.threads[thread].alive = false;
    w.process.SwitchTo(previous);
}

}  // namespace emu
