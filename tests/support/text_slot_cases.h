// The host's texts for the module's text slot, one table for every build
// that runs the module: the i386 ELF build under qemu-i386 and the release
// PE file in the emulated Windows process. Each with what the engine
// receives under the built-in rules alone (the worked example's result is
// the one the README shows). Header-only: Windows-1251 bytes as written.
#pragma once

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

// "Київ" is К и ї в; "є" is 0xBA and becomes "ййе". The buffer holds 1024
// bytes: results of 1023 and 1024 bytes, and one far longer.
inline const std::vector<TextSlotCase>& TextSlotCases()
{
    static const std::vector<TextSlotCase> cases = {
        {"Word", false, "\xCA\xE8\xBF\xE2", " \xCA\xFB\xE9\xE9\xE8\xE2 "},
        {"WorkedExample", false,
         "\xD6\xFC\xEE\xE3\xEE \xF2\xE8\xE6\xED\xFF \xCE\xEB\xE5\xF1\xFC \xF7\xE8\xF2\xE0\xBA \xF6\xB3\xEA\xE0\xE2\xF3 "
         "\xEA\xED\xE8\xE6\xEA\xF3 \xEF\xF0\xEE \xB4\xE0\xED\xEE\xEA",
         " \xE4\xF1\xB8\xE3\xEE \xF2\xFB\xE6\xED\xFF \xCE\xEB\xFD\xF1\xFC \xF7\xFB\xF2\xE0\xE9\xE9\xE5 "
         "\xE4\xF1\xE8\xEA\xE0\xE2\xF3 \xEA\xED\xFB\xE6\xEA\xF3 \xEF\xF0\xEE \xE3\xE3\xE0\xED\xEE\xEA "},
        {"NoRuleMatches", false, "abc", " abc "},
        {"Empty", false, "", "  "},
        {"Null", true, "", "  "},
        {"FillsTheBufferExactly", false, std::string(1021, 'a'), " " + std::string(1021, 'a') + " "},
        {"OneByteOverTheBuffer", false, std::string(1022, 'a'), " " + std::string(1022, 'a') + " "},
        {"TriplesToFarOverTheBuffer", false, std::string(400, '\xBA'), [] {
             std::string s = " ";
             for (int i = 0; i < 400; ++i) s += "\xE9\xE9\xE5";
             return s + " ";
         }()},
    };
    return cases;
}
