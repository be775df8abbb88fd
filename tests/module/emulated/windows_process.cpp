#include "windows_process.h"

#include <algorithm>
#include <cctype>

namespace emu {

namespace {
// Where the guest believes its directories are.
constexpr char GuestCurrentDirectory[] = "c:\\work\\";
constexpr char GuestApplicationDirectory[] = "c:\\app\\";
// The three system libraries get 0x7F000000, 0x7F100000 and 0x7F200000.
constexpr std::uint32_t SystemLibraryBase = 0x7F000000;  // pseudo-handles, never mapped
}  // namespace

std::string Lower(std::string s)
{
    // Works byte by byte through the host's std::tolower, so each byte of a multibyte UTF-8 letter
    // goes through it on its own.
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

std::string Utf8(const std::u16string& s)
{
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        std::uint32_t c = s[i];
        // A high surrogate followed by another unit is joined with it: D83D DE00 becomes 0x1F600.
        // A high surrogate in the last position is encoded on its own.
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < s.size()) c = 0x10000 + ((c - 0xD800) << 10) + (s[++i] - 0xDC00);
        // One to four bytes by code point range: U+041A becomes D0 9A.
        if (c < 0x80) out += static_cast<char>(c);
        else if (c < 0x800) out += {static_cast<char>(0xC0 | c >> 6), static_cast<char>(0x80 | (c & 0x3F))};
        else if (c < 0x10000)
            out += {static_cast<char>(0xE0 | c >> 12), static_cast<char>(0x80 | ((c >> 6) & 0x3F)),
                    static_cast<char>(0x80 | (c & 0x3F))};
        else
            out += {static_cast<char>(0xF0 | c >> 18), static_cast<char>(0x80 | ((c >> 12) & 0x3F)),
                    static_cast<char>(0x80 | ((c >> 6) & 0x3F)), static_cast<char>(0x80 | (c & 0x3F))};
    }
    return out;
}

std::u16string Utf16(const std::string& utf8)
{
    std::u16string out;
    for (std::size_t i = 0; i < utf8.size();) {
        const auto b = static_cast<unsigned char>(utf8[i]);
        std::uint32_t c = b;
        // The lead byte sets how many continuation bytes follow: none below 0x80, one below 0xE0,
        // two below 0xF0, otherwise three.
        int more = b < 0x80 ? 0 : b < 0xE0 ? 1 : b < 0xF0 ? 2 : 3;
        // The mask 0x3F >> more keeps 5, 4 or 3 payload bits of the lead byte.
        if (more) c = b & (0x3F >> more);
        ++i;
        // A sequence cut short at the end of the string keeps only the bits read so far.
        for (; more && i < utf8.size(); --more, ++i) c = (c << 6) | (static_cast<unsigned char>(utf8[i]) & 0x3F);
        // Code points above the BMP are split into a surrogate pair: 0x1F600 becomes D83D DE00.
        if (c >= 0x10000) {
            out += static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
            out += static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
        } else {
            out += static_cast<char16_t>(c);
        }
    }
    return out;
}

// The heap is built on the process member. The application directory starts equal to the current
// one, and callers may change it.
WindowsProcess::WindowsProcess(std::string directory)
    : heap(process), current_directory(std::move(directory)), application_directory(current_directory)
{
    std::uint32_t base = SystemLibraryBase;
    for (const char* name : {"kernel32.dll", "msvcrt.dll", "shell32.dll"}) {
        StandinLibrary& lib = libraries[name];
        // Binding any name lets imports of unknown routines resolve; calling one then stops the
        // run.
        lib.binds_any_name = true;
        lib.loaded = true;
        lib.base = base;
        base += 0x100000;
    }
    AddThreadStandins(*this);
    AddModuleStandins(*this);
    AddProfileStandins(*this);
    AddFileStandins(*this);
    AddMemoryStandins(*this);
    AddStringStandins(*this);
    AddStartupStandins(*this);
}

WindowsProcess::~WindowsProcess()
{
    // Only real host files are closed; the console streams hold no FILE.
    for (auto& [record, file] : files)
        if (file.host) std::fclose(file.host);
}

StandinLibrary& WindowsProcess::Library(const std::string& name)
{
    StandinLibrary& lib = libraries[Lower(name)];
    // A library without a base gets one past the system ones, from the map's size after insertion.
    // The first new one after the three system libraries gives size 4, so 0x7F000000 + 0x100000 *
    // 8 = 0x7F800000.
    if (!lib.base) lib.base = SystemLibraryBase + 0x100000 * static_cast<std::uint32_t>(libraries.size() + 4);
    return lib;
}

std::string WindowsProcess::HostPath(const std::string& guest_name) const
{
    std::string name = guest_name;
    // Forward slashes become backslashes first, so either form matches the prefixes.
    std::replace(name.begin(), name.end(), '/', '\\');
    const std::string lower = Lower(name);
    const auto under = [&](const char* prefix, const std::string& host) -> std::string {
        std::string rest = name.substr(std::char_traits<char>::length(prefix));
        std::replace(rest.begin(), rest.end(), '\\', '/');
        return host + "/" + rest;
    };
    // Prefixes are matched on the lower-cased copy, so "C:\Work\" matches, but the rest keeps its
    // case.
    if (lower.rfind(GuestCurrentDirectory, 0) == 0) return under(GuestCurrentDirectory, current_directory);
    if (lower.rfind(GuestApplicationDirectory, 0) == 0) return under(GuestApplicationDirectory, application_directory);
    // Any other drive path, or a path from the root, maps under /nonexistent/, so opening it
    // fails.
    if (lower.size() > 1 && (lower[1] == ':' || lower[0] == '\\')) return "/nonexistent/" + lower;  // elsewhere: absent
    // A leading ".\" is dropped before the name is joined to the current directory.
    if (name.rfind(".\\", 0) == 0) name = name.substr(2);
    std::replace(name.begin(), name.end(), '\\', '/');
    return current_directory + "/" + name;
}

std::string WindowsProcess::HostPath(const std::u16string& guest_name) const { return HostPath(Utf8(guest_name)); }

// Builds the guest path of a file under c:\app\.
std::string GuestApplicationPath(const std::string& file) { return GuestApplicationDirectory + file; }

}  // namespace emu
