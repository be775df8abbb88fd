#include "platform.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

namespace {
struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using FileHandle = std::unique_ptr<std::FILE, FileCloser>;

FileContents ReadOpenFile(std::FILE* raw)
{
    FileHandle file(raw);
    FileContents contents;
    char chunk[65536];
    std::size_t got;
    while ((got = std::fread(chunk, 1, sizeof chunk, file.get())) > 0) contents.bytes.append(chunk, got);
    if (std::ferror(file.get())) {
        contents.error = std::strerror(errno);
        return contents;
    }
    contents.ok = true;
    return contents;
}

FileContents OpenFailure()
{
    FileContents contents;
    contents.missing = errno == ENOENT;
    contents.error = std::strerror(errno);
    return contents;
}
}  // namespace

// ---- Windows ---------------------------------------------------------------
#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#include <shellapi.h>

namespace {
std::string Utf8FromWide(const wchar_t* wide)
{
    const int size = WideCharToMultiByte(CP_UTF8, 0, wide, -1, nullptr, 0, nullptr, nullptr);
    if (size <= 1) return std::string();
    std::string utf8(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide, -1, utf8.data(), size, nullptr, nullptr);
    utf8.resize(static_cast<std::size_t>(size - 1));
    return utf8;
}

std::wstring WideFromUtf8(const std::string& utf8)
{
    const int size = MultiByteToWideChar(CP_UTF8, 0, utf8.c_str(), -1, nullptr, 0);
    if (size <= 1) return std::wstring();
    std::wstring wide(static_cast<std::size_t>(size), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.c_str(), -1, wide.data(), size);
    wide.resize(static_cast<std::size_t>(size - 1));
    return wide;
}
}  // namespace

void UseBinaryStandardStreams()
{
    _setmode(_fileno(stdin), _O_BINARY);
    _setmode(_fileno(stdout), _O_BINARY);
}

CommandLine ReadCommandLine(int argc, char** argv)
{
    CommandLine line;
    int count = 0;
    if (wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count)) {
        line.utf8 = true;
        for (int i = 1; i < count; ++i) line.arguments.push_back(Utf8FromWide(wide[i]));
        LocalFree(wide);
        return line;
    }
    for (int i = 1; i < argc; ++i) line.arguments.emplace_back(argv[i]);
    return line;
}

FileContents ReadWholeFile(const std::string& path)
{
    std::FILE* file = _wfopen(WideFromUtf8(path).c_str(), L"rb");
    return file ? ReadOpenFile(file) : OpenFailure();
}

// ---- POSIX -----------------------------------------------------------------
#else

void UseBinaryStandardStreams() {}

CommandLine ReadCommandLine(int argc, char** argv)
{
    CommandLine line;
    for (int i = 1; i < argc; ++i) line.arguments.emplace_back(argv[i]);
    return line;
}

FileContents ReadWholeFile(const std::string& path)
{
    std::FILE* file = std::fopen(path.c_str(), "rb");
    return file ? ReadOpenFile(file) : OpenFailure();
}
#endif
