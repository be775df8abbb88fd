// The stand-in profile reader's file logic, written from what the module
// counts on: sections headed by a name in square brackets, lines of
// key=value, names matched without regard to case, blanks around names and
// values ignored, and the default when the file, the section or the key is
// missing (or the value is empty). The value's leading integer is the result.
#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <string>
#include <string_view>

#include "standins.h"

namespace standin {
namespace {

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

}  // namespace

int ReadProfileInt(const char* section, const char* key, int default_value, const char* file)
{
    std::string path(file);
    std::replace(path.begin(), path.end(), '\\', '/');  // ".\name": the current directory
    std::ifstream in(path, std::ios::binary);
    bool in_section = false;
    for (std::string raw; std::getline(in, raw);) {
        const std::string_view line = Trim(raw);
        if (!line.empty() && line.front() == '[') {
            const std::size_t close = line.find(']');
            in_section = close != std::string_view::npos && SameName(Trim(line.substr(1, close - 1)), section);
            continue;
        }
        const std::size_t equals = line.find('=');
        if (!in_section || equals == std::string_view::npos || !SameName(Trim(line.substr(0, equals)), key))
            continue;
        const std::string value(Trim(line.substr(equals + 1)));
        if (value.empty()) return default_value;
        return static_cast<int>(std::strtol(value.c_str(), nullptr, 10));
    }
    return default_value;
}

}  // namespace standin
