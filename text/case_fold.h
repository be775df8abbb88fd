// Case folding under the Windows-1251 case pairs: every lower-case letter of a
// pair maps to its upper-case partner, every other byte to itself.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

inline constexpr std::array<unsigned char, 256> CaseFoldTable = [] {
    std::array<unsigned char, 256> table{};
    for (std::size_t b = 0; b < 256; ++b) table[b] = static_cast<unsigned char>(b);
    for (std::size_t b = 0x61; b <= 0x7A; ++b) table[b] = static_cast<unsigned char>(b - 0x20);  // Latin a..z
    for (std::size_t b = 0xE0; b <= 0xFF; ++b) table[b] = static_cast<unsigned char>(b - 0x20);  // Cyrillic а..я
    constexpr unsigned char pairs[][2] = {
        {0xB3, 0xB2},  // і І
        {0xBF, 0xAF},  // ї Ї
        {0xBA, 0xAA},  // є Є
        {0xB4, 0xA5},  // ґ Ґ
        {0xB8, 0xA8},  // ё Ё
        {0xA2, 0xA1},  // ў Ў
        {0x90, 0x80},  // ђ Ђ
        {0x83, 0x81},  // ѓ Ѓ
        {0x9A, 0x8A},  // љ Љ
        {0x9C, 0x8C},  // њ Њ
        {0x9D, 0x8D},  // ќ Ќ
        {0x9E, 0x8E},  // ћ Ћ
        {0x9F, 0x8F},  // џ Џ
        {0xBC, 0xA3},  // ј Ј
        {0xBE, 0xBD},  // ѕ Ѕ
    };
    for (const auto& pair : pairs) table[pair[0]] = pair[1];
    return table;
}();

inline char FoldCase(char c)
{
    return static_cast<char>(CaseFoldTable[static_cast<unsigned char>(c)]);
}

inline std::string FoldCase(std::string_view text)
{
    std::string folded(text);
    for (char& c : folded) c = FoldCase(c);
    return folded;
}
