// UTF-8 as the Unicode standard defines its well-formed byte sequences,
// written as a table independent of the codec under test.
#pragma once

#include <cstddef>
#include <string_view>

// The well-formed UTF-8 byte sequences, by lead byte: the range allowed for
// the second byte and the sequence length; later bytes are always 80..BF.
struct LeadRow {
    unsigned char lead_low, lead_high, second_low, second_high;
    std::size_t length;
};
inline constexpr LeadRow WellFormed[] = {
    {0xC2, 0xDF, 0x80, 0xBF, 2},
    {0xE0, 0xE0, 0xA0, 0xBF, 3},  // no overlong forms
    {0xE1, 0xEC, 0x80, 0xBF, 3},
    {0xED, 0xED, 0x80, 0x9F, 3},  // no surrogates
    {0xEE, 0xEF, 0x80, 0xBF, 3},
    {0xF0, 0xF0, 0x90, 0xBF, 4},  // no overlong forms
    {0xF1, 0xF3, 0x80, 0xBF, 4},
    {0xF4, 0xF4, 0x80, 0x8F, 4},  // nothing past U+10FFFF
};

// The length of the well-formed character at the start of s, 0 when there is
// none; its code point in cp.
inline std::size_t CharacterAt(std::string_view s, char32_t& cp)
{
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
    if (byte(0) < 0x80) {
        cp = byte(0);
        return 1;
    }
    for (const LeadRow& row : WellFormed) {
        if (byte(0) < row.lead_low || byte(0) > row.lead_high) continue;
        if (s.size() < row.length || byte(1) < row.second_low || byte(1) > row.second_high) return 0;
        cp = byte(0) & (0xFF >> (row.length + 1));
        for (std::size_t i = 1; i < row.length; ++i) {
            if ((byte(i) & 0xC0) != 0x80) return 0;
            cp = (cp << 6) | (byte(i) & 0x3F);
        }
        return row.length;
    }
    return 0;
}

inline bool IsWellFormed(std::string_view utf8)
{
    char32_t cp;
    for (std::size_t at = 0, length; at < utf8.size(); at += length)
        if ((length = CharacterAt(utf8.substr(at), cp)) == 0) return false;
    return true;
}
