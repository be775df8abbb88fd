/*
 * Puts the system-specific work of ukrtts behind one interface, with a Windows branch and a POSIX
 * branch chosen at compile time. Reading goes through ReadFileStart, which opens the file (by a
 * wide path on Windows) and hands it to ReadOpenFile, whose FileHandle closes it on every return.
 * A failed open becomes a FileContents through OpenFailure, which reads errno. Writing goes to a
 * sibling file named with TemporarySuffix, which WriteAndClose closes before it is moved over the
 * target, and that temporary is removed on any failure. On Windows, output to a console is turned
 * into UTF-16 and written with WriteConsoleW; elsewhere, bytes pass through fwrite unchanged.
 */
#include "platform.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "messages.h"

#ifndef _WIN32
#include <unistd.h>
#endif

namespace {
// Why a file could not be read or written, in the user's language for the
// reasons people meet, and the same words on every system.
std::string ErrorText(int error)
{
    // Common codes get their wording from Tr; any other code falls back to strerror, whose text
    // comes from the C library.
    switch (error) {
    case ENOENT: return std::string(Tr("there is no such file"));
    case EACCES: return std::string(Tr("access is denied"));
    case EISDIR: return std::string(Tr("it is a folder"));
    case ENOSPC: return std::string(Tr("the disk is full"));
    default: return std::strerror(error);
    }
}

// The deleter behind FileHandle, so ReadOpenFile closes the file on each of its returns, including
// the early one for a file that is too large.
struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using FileHandle = std::unique_ptr<std::FILE, FileCloser>;

// Room reserved ahead of reading at most: far more than a dictionary holds.
constexpr std::size_t MaxReservedRead = std::size_t{64} << 20;

// The size of a file that has one (a regular file), or 0: a pipe cannot seek,
// a device may say 0 and a directory anything. Leaves the file at its start.
std::size_t KnownSize(std::FILE* file)
{
    // A failed seek, or an ftell of -1, gives 0, which only means no room is reserved ahead; the
    // reading itself still works. Sizes above 64 MiB are capped, so a huge reported size cannot
    // reserve more than that.
    if (std::fseek(file, 0, SEEK_END) != 0) return 0;
    const long end = std::ftell(file);
    if (std::fseek(file, 0, SEEK_SET) != 0) return 0;
    return end > 0 ? std::min(static_cast<std::size_t>(end), MaxReservedRead) : 0;
}

FileContents ReadOpenFile(std::FILE* raw, std::size_t max_bytes, const EnoughRead& enough)
{
    FileHandle file(raw);
    FileContents contents;
    // Room for the whole file at once: growing block by block would copy a
    // dictionary of megabytes again and again into fresh memory.
    contents.bytes.reserve(std::min(KnownSize(file.get()), max_bytes));
    char chunk[65536];
    std::size_t got;
    while ((got = std::fread(chunk, 1, sizeof chunk, file.get())) > 0) {
        // The room left is max_bytes less what is already held, clamped at 0 so the subtraction
        // cannot wrap. Example: max_bytes 100, 90 bytes held, a block of 20: 20 > 10, so the file
        // is too large.
        if (got > max_bytes - std::min(max_bytes, contents.bytes.size())) {
            contents.too_large = true;
            contents.error = "it holds more than " + std::to_string(max_bytes) + " bytes";
            contents.bytes = std::string();  // give the memory back at once
            return contents;
        }
        contents.bytes.append(chunk, got);
        // The block that satisfies enough is appended before the loop stops, so the bytes may run
        // up to one chunk past the point that mattered.
        if (enough && enough(std::string_view(chunk, got))) break;
    }
    // After a read error, ok stays false, but the bytes read so far stay in contents.
    if (std::ferror(file.get())) {
        contents.error = ErrorText(errno);
        return contents;
    }
    contents.ok = true;
    return contents;
}

// Writes the bytes to an open file and closes it; why it failed, or nothing.
std::string WriteAndClose(std::FILE* file, std::string_view bytes)
{
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    // errno is saved before fclose, which may overwrite it. A failed write is reported ahead of a
    // failed close.
    const int error = errno;
    const bool closed = std::fclose(file) == 0;
    if (!written) return ErrorText(error);
    if (!closed) return ErrorText(errno);
    return {};
}

constexpr char TemporarySuffix[] = ".ukrtts-new";

FileContents OpenFailure()
{
    FileContents contents;
    // Uses errno as the failed open left it, so nothing may run between the open and this call.
    contents.missing = errno == ENOENT;
    contents.error = ErrorText(errno);
    return contents;
}
}  // namespace

// ---- Windows ---------------------------------------------------------------
#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#include <shellapi.h>

#include "cp1251.h"

namespace {
constexpr std::size_t ConsoleChunk = 8192;  // characters per WriteConsoleW call

std::string Utf8FromWide(const wchar_t* wide)
{
    const int size = WideCharToMultiByte(CP_UTF8, 0, wide, -1, nullptr, 0, nullptr, nullptr);
    // size counts the terminating NUL: 1 means an empty text and 0 a failed conversion, and both
    // give an empty string.
    if (size <= 1) return std::string();
    std::string utf8(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide, -1, utf8.data(), size, nullptr, nullptr);
    // Drops the NUL that the second conversion wrote.
    utf8.resize(static_cast<std::size_t>(size - 1));
    return utf8;
}

std::wstring WideFromUtf8(std::string_view utf8)
{
    if (utf8.empty()) return std::wstring();
    const int length = static_cast<int>(utf8.size());
    // The length is passed explicitly, so the count holds no NUL and the string is exactly the
    // characters.
    const int size = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), length, nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(size), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), length, wide.data(), size);
    return wide;
}

std::wstring WideFromCp1251(std::string_view cp1251)
{
    std::wstring wide;
    for (char c : cp1251) {
        const char32_t code_point = Cp1251ToCodePoint(static_cast<unsigned char>(c));
        // A code point of 0 for a nonzero byte means the byte has no character, and it shows as
        // U+FFFD; a real NUL byte stays NUL.
        wide += code_point == 0 && c != 0 ? L'\uFFFD' : static_cast<wchar_t>(code_point);
    }
    return wide;
}

// The console behind a standard stream; null when it goes to a file or a pipe.
HANDLE ConsoleOf(std::FILE* stream)
{
    const DWORD which = stream == stdout ? STD_OUTPUT_HANDLE : stream == stderr ? STD_ERROR_HANDLE : 0;
    if (which == 0) return nullptr;
    HANDLE handle = GetStdHandle(which);
    DWORD mode;
    // GetConsoleMode fails for a file or pipe handle, which is how a redirected stream is told
    // apart from a console.
    return handle != INVALID_HANDLE_VALUE && handle != nullptr && GetConsoleMode(handle, &mode) ? handle : nullptr;
}
}  // namespace

void WriteBytes(std::FILE* out, std::string_view bytes, Encoding encoding)
{
    HANDLE console = ConsoleOf(out);
    if (console == nullptr) {
        std::fwrite(bytes.data(), 1, bytes.size(), out);
        return;
    }
    std::fflush(out);  // keep the order of anything written through the stream
    const std::wstring wide = encoding == Encoding::Utf8 ? WideFromUtf8(bytes) : WideFromCp1251(bytes);
    // Example: 20000 characters go out as 8192, 8192 and 3616.
    for (std::size_t at = 0; at < wide.size(); at += ConsoleChunk) {
        const DWORD count = static_cast<DWORD>(std::min(ConsoleChunk, wide.size() - at));
        DWORD written = 0;
        WriteConsoleW(console, wide.data() + at, count, &written, nullptr);
    }
}

// On Windows only stdout and stderr can count as a console; any other stream gives false.
bool OutputIsTerminal(std::FILE* out) { return ConsoleOf(out) != nullptr; }

// Only stdin and stdout change mode; stderr keeps its default.
void UseBinaryStandardStreams()
{
    _setmode(_fileno(stdin), _O_BINARY);
    _setmode(_fileno(stdout), _O_BINARY);
}

CommandLine ReadCommandLine(int argc, char** argv)
{
    CommandLine line;
    int count = 0;
    // Arguments come from the Unicode command line, and argv is ignored; entry 0, the program
    // name, is skipped. The array is freed with LocalFree, as CommandLineToArgvW requires. If that
    // call fails, argv is used and utf8 stays false.
    if (wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count)) {
        line.utf8 = true;
        for (int i = 1; i < count; ++i) line.arguments.push_back(Utf8FromWide(wide[i]));
        LocalFree(wide);
        return line;
    }
    for (int i = 1; i < argc; ++i) line.arguments.emplace_back(argv[i]);
    return line;
}

FileContents ReadFileStart(const std::string& path, std::size_t max_bytes, const EnoughRead& enough)
{
    std::FILE* file = _wfopen(WideFromUtf8(path).c_str(), L"rb");
    return file ? ReadOpenFile(file, max_bytes, enough) : OpenFailure();
}

std::string WriteFileWhole(const std::string& path, std::string_view bytes)
{
    const std::wstring target = WideFromUtf8(path);
    const std::wstring temporary = WideFromUtf8(path + TemporarySuffix);
    std::FILE* file = _wfopen(temporary.c_str(), L"wb");
    if (!file) return ErrorText(errno);
    std::string problem = WriteAndClose(file, bytes);
    // MOVEFILE_REPLACE_EXISTING lets the temporary take the place of an existing target. Its
    // failure code comes from GetLastError, not errno.
    if (problem.empty() && !MoveFileExW(temporary.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING))
        problem = "cannot replace it (Windows error " + std::to_string(GetLastError()) + ")";
    // On any failure the temporary is deleted, and the target is left as it was.
    if (!problem.empty()) _wremove(temporary.c_str());
    return problem;
}

// ---- POSIX -----------------------------------------------------------------
#else

void UseBinaryStandardStreams() {}

bool OutputIsTerminal(std::FILE* out) { return isatty(fileno(out)) != 0; }

// The encoding goes unused here: the bytes reach every stream unchanged.
void WriteBytes(std::FILE* out, std::string_view bytes, Encoding)
{
    std::fwrite(bytes.data(), 1, bytes.size(), out);
}

CommandLine ReadCommandLine(int argc, char** argv)
{
    CommandLine line;
    // The arguments are the bytes as given, and utf8 stays false.
    for (int i = 1; i < argc; ++i) line.arguments.emplace_back(argv[i]);
    return line;
}

FileContents ReadFileStart(const std::string& path, std::size_t max_bytes, const EnoughRead& enough)
{
    std::FILE* file = std::fopen(path.c_str(), "rb");
    return file ? ReadOpenFile(file, max_bytes, enough) : OpenFailure();
}

std::string WriteFileWhole(const std::string& path, std::string_view bytes)
{
    const std::string temporary = path + TemporarySuffix;
    std::FILE* file = std::fopen(temporary.c_str(), "wb");
    if (!file) return ErrorText(errno);
    std::string problem = WriteAndClose(file, bytes);
    // rename replaces an existing target, and only then is the write complete.
    if (problem.empty() && std::rename(temporary.c_str(), path.c_str()) != 0) problem = ErrorText(errno);
    if (!problem.empty()) std::remove(temporary.c_str());
    return problem;
}
#endif
