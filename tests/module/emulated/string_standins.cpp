// msvcrt's memory and string routines over guest memory, its C locale, and
// KERNEL32's code page conversions (UTF-8 and the ANSI code page, 1251).
#include <cstring>

#include "cp1251.h"
#include "standin_registry.h"

namespace emu {

namespace {

// These are compared with a conversion's first argument. 0 (the ANSI code page) is treated exactly
// like 1251, and any other value stops the run.
constexpr std::uint32_t CodePageUtf8 = 65001, CodePageAnsi = 0, CodePage1251 = 1251;

// Copies size bytes as they are, embedded NULs included, so a counted conversion sees every byte.
std::string GuestBytes(Process& p, std::uint32_t address, std::uint32_t size)
{
    const auto bytes = p.ReadBytes(address, size);
    return std::string(bytes.begin(), bytes.end());
}

// Source text of a conversion: length -1 means NUL-terminated, terminator included.
std::string Source(Process& p, std::uint32_t address, std::int32_t length)
{
    // The terminator is appended so the converted result counts it, as Windows does: "ab" with
    // length -1 gives 3 characters.
    if (length < 0) return p.ReadText(address) + '\0';
    return GuestBytes(p, address, static_cast<std::uint32_t>(length));
}

}  // namespace

void AddStringStandins(WindowsProcess& w)
{
    constexpr char m[] = "msvcrt.dll";
    Process& p = w.process;

    // memmove shares memcpy's body. The whole source is read into a host buffer before anything is
    // written, so overlapping ranges come out right: moving "abc" one byte to the right inside
    // "abcabc" gives "aabcbc".
    for (const char* name : {"memcpy", "memmove"})
        Cdecl(w, m, name, [&p](StandinCall& c) -> std::uint64_t {
            const auto bytes = p.ReadBytes(c.arg(1), c.arg(2));
            p.Write(c.arg(0), bytes.data(), bytes.size());
            return c.arg(0);
        });
    Cdecl(w, m, "memset", [&p](StandinCall& c) -> std::uint64_t {
        // Only the low byte of the fill argument is used, repeated count times and written in one
        // call.
        const std::vector<std::uint8_t> fill(c.arg(2), static_cast<std::uint8_t>(c.arg(1)));
        p.Write(c.arg(0), fill.data(), fill.size());
        return c.arg(0);
    });
    Cdecl(w, m, "memcmp", [&p](StandinCall& c) -> std::uint64_t {
        const auto a = p.ReadBytes(c.arg(0), c.arg(2)), b = p.ReadBytes(c.arg(1), c.arg(2));
        // A zero count gives 0 at once. Otherwise the sign of the host memcmp comes back as a
        // 32-bit word.
        return static_cast<std::uint32_t>(c.arg(2) ? std::memcmp(a.data(), b.data(), a.size()) : 0);
    });
    Cdecl(w, m, "memchr", [&p](StandinCall& c) -> std::uint64_t {
        // Checks at most count bytes and returns the guest address of the first match, or 0 when
        // there is none.
        for (std::uint32_t i = 0; i < c.arg(2); ++i)
            if (p.Read8(c.arg(0) + i) == static_cast<std::uint8_t>(c.arg(1))) return c.arg(0) + i;
        return 0;
    });
    Cdecl(w, m, "strlen", [](StandinCall& c) -> std::uint64_t { return c.text(0).size(); });
    Cdecl(w, m, "wcslen", [](StandinCall& c) -> std::uint64_t { return c.wide(0).size(); });
    Cdecl(w, m, "strcmp", [](StandinCall& c) -> std::uint64_t {
        return static_cast<std::uint32_t>(std::strcmp(c.text(0).c_str(), c.text(1).c_str()));
    });
    // Stops at the first unequal byte or at a NUL both strings share, so bytes past the terminator
    // never count. Both bytes are read unsigned: "abc" and "abd" with n 2 give 0, and with n 3
    // give 'c' - 'd' = -1.
    Cdecl(w, m, "strncmp", [&p](StandinCall& c) -> std::uint64_t {
        for (std::uint32_t i = 0; i < c.arg(2); ++i) {
            const int a = p.Read8(c.arg(0) + i), b = p.Read8(c.arg(1) + i);
            if (a != b) return static_cast<std::uint32_t>(a - b);
            if (!a) break;
        }
        return 0;
    });
    Cdecl(w, m, "strchr", [&p](StandinCall& c) -> std::uint64_t {
        const auto wanted = static_cast<std::uint8_t>(c.arg(1));
        // The match is tested before the terminator, so searching for 0 returns the address of the
        // NUL itself. A character that never occurs returns 0.
        for (std::uint32_t at = c.arg(0);; ++at) {
            const std::uint8_t b = p.Read8(at);
            if (b == wanted) return at;
            if (!b) return 0;
        }
    });
    Cdecl(w, m, "strncpy", [&p](StandinCall& c) -> std::uint64_t {
        std::string text = p.ReadText(c.arg(1), c.arg(2));
        // Whatever length was read, the text is padded with NULs or cut to exactly n, so n bytes
        // are always written: "abd" with n 5 writes a, b, d, 0, 0.
        text.resize(c.arg(2), '\0');
        p.Write(c.arg(0), text.data(), text.size());
        return c.arg(0);
    });
    Cdecl(w, m, "atoi", [](StandinCall& c) -> std::uint64_t {
        return static_cast<std::uint32_t>(std::atoi(c.text(0).c_str()));
    });
    Cdecl(w, m, "tolower", [](StandinCall& c) -> std::uint64_t {
        const std::uint32_t ch = c.arg(0);
        // Only 'A' to 'Z' move by 32 ('A' 65 becomes 'a' 97). Every other value, including bytes
        // above 127, comes back unchanged.
        return ch >= 'A' && ch <= 'Z' ? ch + 32 : ch;  // the C locale
    });

    // The C locale: "." as the decimal point, no grouping.
    const std::uint32_t point = p.PutText("."), empty = p.PutText(""), locale_name = p.PutText("C");
    // A 64-byte lconv record. Word 0 points to ".", and the nine words at offsets 4 to 36 point to
    // an empty string.
    const std::uint32_t lconv = p.Reserve(64);
    p.Write32(lconv, point);
    for (std::uint32_t field = 4; field < 40; field += 4) p.Write32(lconv + field, empty);
    // Each of these returns the same address on every call, whatever its arguments: the same
    // record, the same "C", the same "error".
    Cdecl(w, m, "localeconv", [lconv](StandinCall&) -> std::uint64_t { return lconv; });
    Cdecl(w, m, "setlocale", [locale_name](StandinCall&) -> std::uint64_t { return locale_name; });
    const std::uint32_t message = p.PutText("error");
    Cdecl(w, m, "strerror", [message](StandinCall&) -> std::uint64_t { return message; });
    // The address comes from the current thread, so each thread has its own errno.
    Cdecl(w, m, "_errno", [&p](StandinCall&) -> std::uint64_t { return p.CurrentThread().errno_cell; });
    // Exported as data rather than a routine: a guest word holding 1, meaning one byte per
    // character.
    const std::uint32_t mb_cur_max = p.Reserve(4);
    p.Write32(mb_cur_max, 1);
    w.Library(m).data["__mb_cur_max"] = mb_cur_max;

    constexpr char k[] = "kernel32.dll";
    // Always 0, in keeping with single-byte code pages.
    Stdcall(w, k, "IsDBCSLeadByteEx", 2, [](StandinCall&) -> std::uint64_t { return 0; });
    // Arguments are code page, flags, source, source length, destination and capacity in UTF-16
    // units; the flags are not consulted.
    Stdcall(w, k, "MultiByteToWideChar", 6, [&w, &p](StandinCall& c) -> std::uint64_t {
        const std::string bytes = Source(p, c.arg(2), static_cast<std::int32_t>(c.arg(3)));
        std::u16string wide;
        // Windows-1251 bytes are taken to UTF-8 first and then to UTF-16.
        if (c.arg(0) == CodePageUtf8) wide = Utf16(bytes);
        else if (c.arg(0) == CodePageAnsi || c.arg(0) == CodePage1251) wide = Utf16(Utf8FromCp1251(bytes));
        else throw RunStopped("MultiByteToWideChar: code page " + std::to_string(c.arg(0)));
        // A capacity of 0 asks only for the size, and nothing is written.
        if (!c.arg(5)) return wide.size();
        // When the result does not fit, 0 is returned with error 122 and nothing at all is
        // written.
        if (wide.size() > c.arg(5)) {
            SetLastError(w, 122);
            return 0;
        }
        // Each UTF-16 unit is two bytes.
        p.Write(c.arg(4), wide.data(), 2 * wide.size());
        return wide.size();
    });
    Stdcall(w, k, "WideCharToMultiByte", 8, [&w, &p](StandinCall& c) -> std::uint64_t {
        std::u16string wide;
        // A negative length means read to the NUL, and the terminator is counted, as in
        // MultiByteToWideChar.
        if (static_cast<std::int32_t>(c.arg(3)) < 0) {
            wide = p.ReadWide(c.arg(2));
            wide += u'\0';
        } else {
            // A counted source is read as 2 * length raw bytes and copied into length UTF-16
            // units.
            const auto bytes = p.ReadBytes(c.arg(2), 2 * std::size_t{c.arg(3)});
            wide.resize(c.arg(3));
            std::memcpy(wide.data(), bytes.data(), bytes.size());
        }
        // Every target goes through UTF-8 first. For 1251, a character with no byte stops the run,
        // and the default-character arguments 6 and 7 are not consulted.
        std::string out = Utf8(wide);
        if (c.arg(0) == CodePageAnsi || c.arg(0) == CodePage1251) {
            std::string cp1251;
            const Utf8Decoding decoding = Cp1251FromUtf8(out, cp1251);
            if (!decoding.ok) throw RunStopped("WideCharToMultiByte: no Windows-1251 byte for a character");
            out = cp1251;
        } else if (c.arg(0) != CodePageUtf8) {
            throw RunStopped("WideCharToMultiByte: code page " + std::to_string(c.arg(0)));
        }
        // Same size query and all-or-nothing rule as MultiByteToWideChar, counted in bytes here.
        if (!c.arg(5)) return out.size();
        if (out.size() > c.arg(5)) {
            SetLastError(w, 122);
            return 0;
        }
        p.Write(c.arg(4), out.data(), out.size());
        return out.size();
    });
}

}  // namespace emu
