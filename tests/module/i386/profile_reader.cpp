// The stand-in profile reader's file logic, written from what the module
// counts on: sections headed by a name in square brackets, lines of
// key=value, names matched without regard to case, blanks around names and
// values ignored, and the default when the file, the section or the key is
// missing (or the value is empty). The value's leading integer is the result.
// Fixed buffers and the C library's file reading only: see standins.h.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "standins.h"

namespace standin {
namespace {

constexpr std::size_t PathCapacity = 4096;
constexpr std::size_t LineCapacity = 1024;  // a longer line is read cut short

std::string_view Trim(std::string_view s)
{
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
    while (!s.empty() && blank(s.front())) s.remove_prefix(1);
    while (!s.empty() && blank(s.back())) s.remove_suffix(1);
    return s;
}

bool SameName(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

// Reads one line without its LF into line, NUL-terminated. False at the end of the file.
bool ReadLine(std::FILE* in, char (&line)[LineCapacity], std::string_view& read)
{
    std::size_t size = 0;
    int c = std::getc(in);
    if (c == EOF) return false;
    for (; c != EOF && c != '\n'; c = std::getc(in))
        if (size + 1 < LineCapacity) line[size++] = static_cast<char>(c);
    line[size] = '\0';
    read = std::string_view(line, size);
    return true;
}

}  // namespace

int ReadProfileInt(const char* section, const char* key, int default_value, const char* file)
{
    char path[PathCapacity];
    std::snprintf(path, sizeof path, "%s", file);
    std::replace(path, path + sizeof path, '\\', '/');  // ".\name": the current directory
    std::FILE* in = std::fopen(path, "rb");
    if (!in) return default_value;

    int result = default_value;
    bool in_section = false;
    char raw[LineCapacity];
    for (std::string_view read; ReadLine(in, raw, read);) {
        const std::string_view line = Trim(read);
        if (!line.empty() && line.front() == '[') {
            const std::size_t close = line.find(']');
            in_section = close != std::string_view::npos && SameName(Trim(line.substr(1, close - 1)), section);
            continue;
        }
        const std::size_t equals = line.find('=');
        if (!in_section || equals == std::string_view::npos || !SameName(Trim(line.substr(0, equals)), key))
            continue;
        // The line is NUL-terminated and the number ends at the first blank anyway.
        const std::string_view value = Trim(line.substr(equals + 1));
        if (!value.empty()) result = static_cast<int>(std::strtol(value.data(), nullptr, 10));
        break;
    }
    std::fclose(in);
    return result;
}

}  // namespace standin
