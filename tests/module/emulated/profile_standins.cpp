// GetPrivateProfileIntA as Windows reads a profile: sections in square
// brackets, key=value lines, section and key names matched without regard to
// letter case, blanks around names and values ignored; the value's leading
// blanks, a sign and its leading digits make the number; the default when
// the file, the section, the key or the value is missing. A name that starts
// with ".\" is looked up in the current directory only; a bare name would be
// looked up in the Windows directory, which holds no profile here.
#include <fstream>
#include <iterator>

#include "standin_registry.h"

namespace emu {

namespace {

std::string Trim(const std::string& s)
{
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
    std::size_t begin = 0, end = s.size();
    while (begin < end && blank(s[begin])) ++begin;
    while (end > begin && blank(s[end - 1])) --end;
    return s.substr(begin, end - begin);
}

// The number as the profile reader makes it: blanks, a sign, the digits
// before the first other character (none: 0); wider values wrap.
std::uint32_t LeadingInteger(const std::string& value)
{
    std::size_t i = 0;
    while (i < value.size() && (value[i] == ' ' || value[i] == '\t')) ++i;
    bool negative = false;
    if (i < value.size() && (value[i] == '-' || value[i] == '+')) negative = value[i++] == '-';
    std::uint32_t n = 0;
    for (; i < value.size() && value[i] >= '0' && value[i] <= '9'; ++i) n = n * 10 + static_cast<std::uint32_t>(value[i] - '0');
    return negative ? 0u - n : n;
}

}  // namespace

int ReadProfileInt(const std::string& host_path, const std::string& section, const std::string& key,
                   int default_value, bool* found_file)
{
    std::ifstream in(host_path, std::ios::binary);
    if (found_file) *found_file = static_cast<bool>(in);
    if (!in) return default_value;
    bool in_section = false;
    for (std::string raw; std::getline(in, raw);) {
        const std::string line = Trim(raw);
        if (!line.empty() && line.front() == '[') {
            const std::size_t close = line.find(']');
            in_section = close != std::string::npos && Lower(Trim(line.substr(1, close - 1))) == Lower(section);
            continue;
        }
        const std::size_t equals = line.find('=');
        if (!in_section || equals == std::string::npos || Lower(Trim(line.substr(0, equals))) != Lower(key)) continue;
        const std::string value = Trim(line.substr(equals + 1));
        return value.empty() ? default_value : static_cast<int>(LeadingInteger(value));
    }
    return default_value;
}

void AddProfileStandins(WindowsProcess& w)
{
    Stdcall(w, "kernel32.dll", "GetPrivateProfileIntA", 4, [&w](StandinCall& c) -> std::uint64_t {
        const std::string file = c.text(3);
        w.events.push_back("profile " + file);
        const auto default_value = static_cast<int>(c.arg(2));
        const bool bare = file.find_first_of("\\/:") == std::string::npos;
        if (bare) return static_cast<std::uint32_t>(default_value);  // the Windows directory: none here
        return static_cast<std::uint32_t>(ReadProfileInt(w.HostPath(file), c.text(0), c.text(1), default_value));
    });
}

}  // namespace emu
