// msvcrt's files over a real directory that serves as the current one, and
// its console streams (captured), with msvcrt's text mode: CR LF reads as
// LF and Ctrl+Z ends the file; LF writes as CR LF. Nothing is ever written
// to disk: an attempt to open a file for writing is recorded and refused.
// Also KERNEL32's console: GetStdHandle, GetConsoleMode, WriteConsoleW.
#include <cstring>

#include "standin_registry.h"

namespace emu {

namespace {

// Each file record is a 32-byte block of guest memory, and only its `_file` field at offset 16 is
// filled in.
constexpr std::uint32_t FileRecordSize = 32;  // msvcrt's FILE on i386
constexpr int Eof = -1;
constexpr std::uint32_t ErrorNoEntry = 2;
// `_setmode` returns one of these as the previous mode, but when setting it tests only the
// `BinaryMode` bit.
constexpr int BinaryMode = 0x8000, TextMode = 0x4000;
// These are the arguments `GetStdHandle` recognises; the next line holds the handles it returns
// for them, which `GetConsoleMode` and `WriteConsoleW` compare against.
constexpr std::uint32_t StdOutputHandle = 0xFFFFFFF5, StdErrorHandle = 0xFFFFFFF4, StdInputHandle = 0xFFFFFFF6;
constexpr std::uint32_t ConsoleOutput = 0x7711, ConsoleError = 0x7712, ConsoleInput = 0x7710;

// Files are keyed by the guest address of their record, and an address that is not a record gives
// null, which each caller turns into its own failure value.
GuestFile* Find(WindowsProcess& w, std::uint32_t record)
{
    const auto found = w.files.find(record);
    return found == w.files.end() ? nullptr : &found->second;
}

// This is a linear scan that returns the first record with this descriptor, or null when there is
// none.
GuestFile* FindFd(WindowsProcess& w, int fd)
{
    for (auto& [record, file] : w.files)
        if (file.fd == fd) return &file;
    return nullptr;
}

// The pushed-back byte comes first, then descriptor 0 reads `standard_input` through its cursor. A
// record with no host file, such as stdout or stderr, reads as end of file. The unsigned char cast
// keeps byte 0xFF apart from `Eof`.
int RawByte(WindowsProcess& w, GuestFile& f)
{
    if (f.pushed_back >= 0) {
        const int c = f.pushed_back;
        f.pushed_back = -1;
        return c;
    }
    if (f.fd == 0) {
        if (w.standard_input_read >= w.standard_input.size()) return Eof;
        return static_cast<unsigned char>(w.standard_input[w.standard_input_read++]);
    }
    if (!f.host) return Eof;
    return std::fgetc(f.host);
}

// One byte as the program reads it, text mode applied.
int ReadByte(WindowsProcess& w, GuestFile& f)
{
    // End of file is sticky, and only `fseek` or `clearerr` clears it.
    if (f.eof) return Eof;
    int c = RawByte(w, f);
    if (f.text_mode) {
        if (c == 0x1A) c = Eof;
        // A CR not followed by LF stays CR, and the byte after it is pushed back for the next
        // read. A CR at the very end stays CR, and a pushed-back Ctrl+Z still ends the file on the
        // next read.
        if (c == '\r') {
            const int next = RawByte(w, f);
            if (next == '\n') c = '\n';
            else if (next != Eof) f.pushed_back = next;
        }
    }
    if (c == Eof) f.eof = true;
    return c;
}

std::size_t WriteBytes(WindowsProcess& w, GuestFile& f, const std::string& bytes)
{
    // Only descriptors 1 and 2 have a sink, so writing to stdin or to an opened file sets the
    // error flag and returns 0.
    std::string* sink = f.fd == 1 ? &w.standard_output : f.fd == 2 ? &w.standard_error : nullptr;
    if (!sink || !f.writable) {
        f.error = true;
        return 0;
    }
    for (char c : bytes) {
        // The count returned is the program's bytes, not counting the added CRs: "a\nb" returns 3
        // while 4 bytes land in the sink.
        if (c == '\n' && f.text_mode) *sink += '\r';
        *sink += c;
    }
    return bytes.size();
}

std::uint32_t Open(WindowsProcess& w, const std::string& shown_name, const std::string& host_path,
                   const std::string& mode)
{
    // Every attempt is recorded, including refused and failed ones.
    w.events.push_back("open " + shown_name);
    // Any of w, a or + refuses the open, so "r+" is refused too, and the thread's errno cell gets
    // 13.
    if (mode.find_first_of("wa+") != std::string::npos) {
        w.writes.push_back("open for writing: " + shown_name + " (" + mode + ")");
        w.process.Write32(w.process.CurrentThread().errno_cell, 13);
        return 0;
    }
    // The host file is always opened in binary mode, so text-mode translation happens only in
    // `ReadByte`.
    std::FILE* host = std::fopen(host_path.c_str(), "rb");
    if (!host) {
        w.process.Write32(w.process.CurrentThread().errno_cell, ErrorNoEntry);
        return 0;
    }
    const std::uint32_t record = w.process.Reserve(FileRecordSize);
    GuestFile f;
    f.host = host;
    f.fd = w.next_fd++;
    f.name = shown_name;
    // The mode is text unless it contains 'b', so "r" and "rt" both read as text.
    f.text_mode = mode.find('b') == std::string::npos;
    w.process.Write32(record + 16, static_cast<std::uint32_t>(f.fd));  // _file
    w.files[record] = f;
    return record;
}

int Close(WindowsProcess& w, std::uint32_t record)
{
    GuestFile* f = Find(w, record);
    // The standard streams and unknown records cannot be closed, and both return `Eof` without an
    // event.
    if (!f || f->fd <= 2) return Eof;
    w.events.push_back("close " + f->name);
    std::fclose(f->host);
    w.files.erase(record);
    return 0;
}

}  // namespace

void AddFileStandins(WindowsProcess& w)
{
    constexpr char m[] = "msvcrt.dll";
    Process& p = w.process;

    // The three standard records lie back to back, with stdin at `iob`, stdout at `iob`+32 and
    // stderr at `iob`+64, and the block is exported as msvcrt's `_iob` data.
    w.iob = p.Reserve(3 * FileRecordSize);
    for (int fd = 0; fd < 3; ++fd) {
        GuestFile f;
        f.fd = fd;
        f.name = fd == 0 ? "stdin" : fd == 1 ? "stdout" : "stderr";
        f.writable = fd != 0;
        const std::uint32_t record = w.iob + FileRecordSize * static_cast<std::uint32_t>(fd);
        p.Write32(record + 16, static_cast<std::uint32_t>(fd));
        w.files[record] = f;
    }
    w.Library(m).data["_iob"] = w.iob;

    Cdecl(w, m, "fopen", [&w](StandinCall& c) -> std::uint64_t {
        const std::string name = c.text(0);
        return Open(w, name, w.HostPath(name), c.text(1));
    });
    Cdecl(w, m, "_wfopen", [&w](StandinCall& c) -> std::uint64_t {
        const std::u16string name = c.wide(0);
        // The wide name and mode are turned into UTF-8 for the event log and the mode test.
        return Open(w, Utf8(name), w.HostPath(name), Utf8(c.wide(1)));
    });
    Cdecl(w, m, "fclose", [&w](StandinCall& c) -> std::uint64_t { return static_cast<std::uint32_t>(Close(w, c.arg(0))); });
    // The record is found by descriptor and closed through `Close`, so descriptors 0 to 2 still
    // give `Eof`.
    Cdecl(w, m, "_close", [&w](StandinCall& c) -> std::uint64_t {
        for (auto& [record, file] : w.files)
            if (file.fd == static_cast<int>(c.arg(0))) return static_cast<std::uint32_t>(Close(w, record));
        return static_cast<std::uint32_t>(Eof);
    });
    // This reads up to size×count bytes one at a time through `ReadByte`, so text mode applies,
    // and returns whole elements only. With size 4, count 2 and 6 bytes available, all 6 bytes are
    // written but it returns 1. A size of zero returns 0 without reading.
    Cdecl(w, m, "fread", [&w, &p](StandinCall& c) -> std::uint64_t {
        GuestFile* f = Find(w, c.arg(3));
        const std::uint64_t size = c.arg(1), want = size * c.arg(2);
        if (!f || !size) return 0;
        std::string bytes;
        for (int b; bytes.size() < want && (b = ReadByte(w, *f)) != Eof;) bytes += static_cast<char>(b);
        p.Write(c.arg(0), bytes.data(), bytes.size());
        return bytes.size() / size;
    });
    // The arguments are descriptor, buffer and byte count, and an unknown descriptor returns -1 as
    // a 32-bit value.
    Cdecl(w, m, "_read", [&w, &p](StandinCall& c) -> std::uint64_t {
        GuestFile* f = FindFd(w, static_cast<int>(c.arg(0)));
        if (!f) return 0xFFFFFFFF;
        std::string bytes;
        for (int b; bytes.size() < c.arg(2) && (b = ReadByte(w, *f)) != Eof;) bytes += static_cast<char>(b);
        p.Write(c.arg(1), bytes.data(), bytes.size());
        return bytes.size();
    });
    // `getc` and `fgetc` share one body, and an unknown record reads as `Eof`.
    for (const char* name : {"getc", "fgetc"})
        Cdecl(w, m, name, [&w](StandinCall& c) -> std::uint64_t {
            GuestFile* f = Find(w, c.arg(0));
            return static_cast<std::uint32_t>(f ? ReadByte(w, *f) : Eof);
        });
    Cdecl(w, m, "ferror", [&w](StandinCall& c) -> std::uint64_t {
        GuestFile* f = Find(w, c.arg(0));
        return f && f->error;
    });
    Cdecl(w, m, "feof", [&w](StandinCall& c) -> std::uint64_t {
        GuestFile* f = Find(w, c.arg(0));
        return f && f->eof;
    });
    // Only records with a host file can seek, so the standard streams fail. A whence of 1 means
    // current, 2 means end, and anything else means start. The offset is read as signed 32-bit.
    Cdecl(w, m, "fseek", [&w](StandinCall& c) -> std::uint64_t {
        GuestFile* f = Find(w, c.arg(0));
        if (!f || !f->host) return static_cast<std::uint32_t>(-1);
        const int whence = static_cast<int>(c.arg(2));
        if (std::fseek(f->host, static_cast<std::int32_t>(c.arg(1)), whence == 1 ? SEEK_CUR : whence == 2 ? SEEK_END : SEEK_SET))
            return static_cast<std::uint32_t>(-1);
        // A successful seek drops the end-of-file flag and the pushed-back byte, which belonged to
        // the old position.
        f->eof = false;
        f->pushed_back = -1;
        return 0;
    });
    Cdecl(w, m, "ftell", [&w](StandinCall& c) -> std::uint64_t {
        GuestFile* f = Find(w, c.arg(0));
        if (!f || !f->host) return static_cast<std::uint32_t>(-1);
        // While a byte is pushed back, the host position is one past what the program has read.
        return static_cast<std::uint32_t>(std::ftell(f->host) - (f->pushed_back >= 0 ? 1 : 0));
    });
    Cdecl(w, m, "clearerr", [&w](StandinCall& c) -> std::uint64_t {
        if (GuestFile* f = Find(w, c.arg(0))) f->eof = f->error = false;
        return 0;
    });
    // Writes go straight to their sinks, so there is nothing to flush.
    Cdecl(w, m, "fflush", [](StandinCall&) -> std::uint64_t { return 0; });
    Cdecl(w, m, "_fileno", [&w](StandinCall& c) -> std::uint64_t {
        GuestFile* f = Find(w, c.arg(0));
        return static_cast<std::uint32_t>(f ? f->fd : -1);
    });
    Cdecl(w, m, "_setmode", [&w](StandinCall& c) -> std::uint64_t {
        GuestFile* f = FindFd(w, static_cast<int>(c.arg(0)));
        if (!f) return 0xFFFFFFFF;
        const int previous = f->text_mode ? TextMode : BinaryMode;
        // Any new mode without the `BinaryMode` bit, including 0, selects text mode.
        f->text_mode = (c.arg(1) & BinaryMode) == 0;
        return static_cast<std::uint32_t>(previous);
    });

    Cdecl(w, m, "fwrite", [&w, &p](StandinCall& c) -> std::uint64_t {
        GuestFile* f = Find(w, c.arg(3));
        const std::uint64_t size = c.arg(1), total = size * c.arg(2);
        if (!f || !size) return 0;
        const auto bytes = p.ReadBytes(c.arg(0), static_cast<std::size_t>(total));
        // The result is written bytes divided by size, so a refused write returns 0 elements.
        return WriteBytes(w, *f, std::string(bytes.begin(), bytes.end())) / size;
    });
    Cdecl(w, m, "fputs", [&w](StandinCall& c) -> std::uint64_t {
        GuestFile* f = Find(w, c.arg(1));
        const std::string text = c.text(0);
        // This returns 0 on success and `Eof` on a missing record or a refused write.
        return f && WriteBytes(w, *f, text) == text.size() ? 0 : static_cast<std::uint32_t>(Eof);
    });
    Cdecl(w, m, "fputc", [&w](StandinCall& c) -> std::uint64_t {
        GuestFile* f = Find(w, c.arg(1));
        const char byte = static_cast<char>(c.arg(0));
        // The byte comes back as an unsigned char, so 0xFF returns 255, not -1.
        return f && WriteBytes(w, *f, std::string(1, byte)) ? static_cast<unsigned char>(byte)
                                                              : static_cast<std::uint32_t>(Eof);
    });
    Cdecl(w, m, "vfprintf", [&w, &p](StandinCall& c) -> std::uint64_t {
        GuestFile* f = Find(w, c.arg(0));
        // The third argument is the guest address of the argument list itself.
        const std::string text = FormatGuest(p, c.text(1), c.arg(2));
        return f ? WriteBytes(w, *f, text) : static_cast<std::uint32_t>(Eof);
    });
    Cdecl(w, m, "fprintf", [&w, &p](StandinCall& c) -> std::uint64_t {
        GuestFile* f = Find(w, c.arg(0));
        // The variable arguments start three 4-byte slots past esp, which at an i386 cdecl entry
        // holds the return address, the stream and the format.
        const std::string text = FormatGuest(p, c.text(1), c.esp + 12);
        return f ? WriteBytes(w, *f, text) : static_cast<std::uint32_t>(Eof);
    });

    constexpr char k[] = "kernel32.dll";
    Stdcall(w, k, "GetStdHandle", 1, [](StandinCall& c) -> std::uint64_t {
        switch (c.arg(0)) {
        case StdInputHandle: return ConsoleInput;
        case StdOutputHandle: return ConsoleOutput;
        case StdErrorHandle: return ConsoleError;
        }
        // Any other argument returns 0xFFFFFFFF.
        return 0xFFFFFFFF;
    });
    // Standard output is a console only when the test says so; else it is redirected to a file.
    Stdcall(w, k, "GetConsoleMode", 2, [&w, &p](StandinCall& c) -> std::uint64_t {
        // Standard error always counts as a console, and standard output counts only when
        // `standard_output_is_console` is set. Otherwise it fails with last error 6, and on
        // success the mode cell gets 3.
        const bool console = c.arg(0) == ConsoleError || (c.arg(0) == ConsoleOutput && w.standard_output_is_console);
        if (!console) {
            SetLastError(w, 6);
            return 0;
        }
        p.Write32(c.arg(1), 3);
        return 1;
    });
    Stdcall(w, k, "WriteConsoleW", 5, [&w, &p](StandinCall& c) -> std::uint64_t {
        // The third argument counts UTF-16 units, so twice that many bytes are read.
        const auto bytes = p.ReadBytes(c.arg(1), 2 * std::size_t{c.arg(2)});
        std::u16string text(c.arg(2), u'\0');
        std::memcpy(text.data(), bytes.data(), bytes.size());
        // Output to `ConsoleOutput` stays UTF-16, and any other handle goes to `standard_error` as
        // UTF-8.
        if (c.arg(0) == ConsoleOutput) w.console_output += text;
        else w.standard_error += Utf8(text);
        // When a count cell is given, it always receives the full count.
        if (c.arg(3)) p.Write32(c.arg(3), c.arg(2));
        return 1;
    });
}

}  // namespace emu
