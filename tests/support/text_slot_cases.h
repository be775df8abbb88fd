// The host's texts for the module's text slot, one table for every build
// that runs the text operation: the native text library, the i386 ELF build
// under qemu-i386 and the release PE file in the emulated Windows process. Each with what the engine
// receives under the built-in rules alone (the worked example's result is
// the one the README shows). Header-only: Windows-1251 bytes as written.
#pragma once

#include <cstddef>
#include <ostream>
#include <string>
#include <vector>

struct TextSlotCase {
    const char* name;
    bool null_text;
    std::string host_text;  // Windows-1251
    std::string expected;   // what the engine receives, built-in rules only
};

// Names the case in test output instead of dumping its bytes.
inline void PrintTo(const TextSlotCase& c, std::ostream* out) { *out << c.name; }

namespace text_slot_cases {

constexpr char Ye = '\xBA';                      // є, which the built-in rules make ййе
const std::string YeRewritten = "\xE9\xE9\xE5";  // ййе
constexpr char SoftSign = '\xFC';                // ь
constexpr char O = '\xEE';                       // о; ьо becomes ё
constexpr char Yo = '\xB8';                      // ё

inline std::string Times(std::size_t n, const std::string& unit)
{
    std::string s;
    for (std::size_t i = 0; i < n; ++i) s += unit;
    return s;
}

// Results of a given size at the edge of the shared buffer's 1024 bytes,
// reached from a text of about that length, from a short text that the rules
// lengthen, and from a long text that they shorten. A text the built-in rules
// leave alone: the wrap adds two bytes.
inline TextSlotCase Unchanged(const char* name, std::size_t result_size)
{
    const std::string text(result_size - 2, 'a');
    return {name, false, text, " " + text + " "};
}

// 340 є make 1020 bytes; a few letters and the wrap bring the result to size.
inline TextSlotCase Lengthened(const char* name, std::size_t result_size)
{
    const std::string letters(result_size - 2 - 3 * 340, 'a');
    return {name, false, letters + std::string(340, Ye), " " + letters + Times(340, YeRewritten) + " "};
}

// 200 ьо (400 bytes) become 200 ё; the rest of a text of over 1100 bytes is kept.
inline TextSlotCase Shortened(const char* name, std::size_t result_size)
{
    const std::string letters(result_size - 2 - 200, 'a');
    return {name, false, letters + Times(200, std::string{SoftSign, O}), " " + letters + std::string(200, Yo) + " "};
}

}  // namespace text_slot_cases

// "Київ" is К и ї в; "є" is 0xBA and becomes "ййе". The buffer holds 1024
// bytes: a result of up to 1023 bytes and its NUL lies there, a longer one
// elsewhere: results of 1023, 1024 and 1025 bytes, and one far longer.
inline const std::vector<TextSlotCase>& TextSlotCases()
{
    using namespace text_slot_cases;
    static const std::vector<TextSlotCase> cases = {
        {"Word", false, "\xCA\xE8\xBF\xE2", " \xCA\xFB\xE9\xE9\xE8\xE2 "},
        {"SingleLetterRules", false, "\xB3\xE5", " \xE8\xFD "},  // іе: і becomes и, е becomes э
        {"WorkedExample", false,
         "\xD6\xFC\xEE\xE3\xEE \xF2\xE8\xE6\xED\xFF \xCE\xEB\xE5\xF1\xFC \xF7\xE8\xF2\xE0\xBA \xF6\xB3\xEA\xE0\xE2\xF3 "
         "\xEA\xED\xE8\xE6\xEA\xF3 \xEF\xF0\xEE \xB4\xE0\xED\xEE\xEA",
         " \xE4\xF1\xB8\xE3\xEE \xF2\xFB\xE6\xED\xFF \xCE\xEB\xFD\xF1\xFC \xF7\xFB\xF2\xE0\xE9\xE9\xE5 "
         "\xE4\xF1\xE8\xEA\xE0\xE2\xF3 \xEA\xED\xFB\xE6\xEA\xF3 \xEF\xF0\xEE \xE3\xE3\xE0\xED\xEE\xEA "},
        {"NoRuleMatches", false, "abc", " abc "},
        {"Empty", false, "", "  "},
        {"Null", true, "", "  "},
        Unchanged("FillsTheBufferExactly", 1023),
        Unchanged("OneByteOverTheBuffer", 1024),
        {"TriplesToFarOverTheBuffer", false, std::string(400, '\xBA'), [] {
             std::string s = " ";
             for (int i = 0; i < 400; ++i) s += "\xE9\xE9\xE5";
             return s + " ";
         }()},
        Unchanged("TwoBytesOverTheBuffer", 1025),
        Lengthened("Lengthened1023", 1023), Lengthened("Lengthened1024", 1024), Lengthened("Lengthened1025", 1025),
        Shortened("Shortened1023", 1023),   Shortened("Shortened1024", 1024),   Shortened("Shortened1025", 1025),
    };
    return cases;
}
