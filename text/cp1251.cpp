/*
 * Converts between UTF-8 and Windows-1251: ASCII and the Cyrillic run 0xC0..0xFF are computed, and
 * bytes 0x80..0xBF go through one 64-entry table, read forward by index and backward by linear
 * search. Decoding checks each UTF-8 sequence before mapping its code point, and stops at the
 * first failure, saying where.
 */
#include "cp1251.h"

#include <array>

namespace {
// 0x80..0xBF; 0xC0..0xFF are U+0410..U+044F in order and 0x00..0x7F are ASCII.
constexpr char16_t UpperHalf[64] = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021,  // 80
    0x20AC, 0x2030, 0x0409, 0x2039, 0x040A, 0x040C, 0x040B, 0x040F,  // 88
    0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90
    0x0000, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F,  // 98
    0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6, 0x00A7,  // A0
    0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407,  // A8
    0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6, 0x00B7,  // B0
    0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457,  // B8
};

// -1 when no byte holds the character; U+0430, for one, gives 0x30 + 0xC0 = 0xF0.
int Cp1251FromCodePoint(char32_t cp)
{
    if (cp < 0x80) return static_cast<int>(cp);
    if (cp >= 0x0410 && cp <= 0x044F) return static_cast<int>(cp - 0x0410 + 0xC0);
    // Skips the empty entry so that no code point maps to it.
    for (int i = 0; i < 64; ++i)
        if (UpperHalf[i] != 0 && UpperHalf[i] == cp) return 0x80 + i;
    return -1;
}
}  // namespace

char32_t Cp1251ToCodePoint(unsigned char byte)
{
    if (byte < 0x80) return byte;
    if (byte >= 0xC0) return 0x0410 + (byte - 0xC0);
    // Gives 0 for the table's empty entry, which callers must tell apart from byte 0 itself.
    return UpperHalf[byte - 0x80];
}

std::string Utf8Encode(char32_t cp)
{
    std::string out;
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        // Two bytes carry 11 bits: U+0410 becomes 0xC0|0x10 = 0xD0, then 0x80|0x10 = 0x90.
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
    return out;
}

std::string Utf8FromCp1251(std::string_view cp1251)
{
    std::string out;
    // A hint only: Cyrillic letters take two bytes, characters from U+0800 up take three.
    out.reserve(cp1251.size() * 2);
    for (char c : cp1251) {
        const char32_t cp = Cp1251ToCodePoint(static_cast<unsigned char>(c));
        // Only the empty entry turns into U+FFFD; a real 0 byte stays 0.
        out += Utf8Encode(cp == 0 && c != 0 ? U'\uFFFD' : cp);
    }
    return out;
}

Utf8Decoding Cp1251FromUtf8(std::string_view in, std::string& out)
{
    Utf8Decoding result;
    out.clear();
    out.reserve(in.size());
    std::size_t i = 0;
    while (i < in.size()) {
        // Counted before any check, so on failure character is the offender's position from 1.
        ++result.character;
        result.byte_offset = i;
        const auto lead = static_cast<unsigned char>(in[i]);
        char32_t cp;
        std::size_t length;
        char32_t min;
        // min is the smallest value each length may carry, which rejects overlong forms: C0 80
        // decodes to 0, below 0x80.
        if (lead < 0x80) { cp = lead; length = 1; min = 0; }
        else if ((lead & 0xE0) == 0xC0) { cp = lead & 0x1F; length = 2; min = 0x80; }
        else if ((lead & 0xF0) == 0xE0) { cp = lead & 0x0F; length = 3; min = 0x800; }
        else if ((lead & 0xF8) == 0xF0) { cp = lead & 0x07; length = 4; min = 0x10000; }
        else { result.ok = false; result.invalid_utf8 = true; return result; }
        // A sequence cut off by the end of the input is invalid.
        if (in.size() - i < length) { result.ok = false; result.invalid_utf8 = true; return result; }
        for (std::size_t k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(in[i + k]);
            if ((next & 0xC0) != 0x80) { result.ok = false; result.invalid_utf8 = true; return result; }
            cp = (cp << 6) | (next & 0x3F);
        }
        // Overlong forms, surrogates and values past U+10FFFF are not UTF-8.
        if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
            result.ok = false; result.invalid_utf8 = true; return result;
        }
        const int byte = Cp1251FromCodePoint(cp);
        // Valid UTF-8 but outside Windows-1251: invalid_utf8 stays false and code_point names the
        // character.
        if (byte < 0) { result.ok = false; result.code_point = cp; return result; }
        out += static_cast<char>(byte);
        i += length;
    }
    // On success character is 0 and byte_offset points at the end.
    result.character = 0;
    result.byte_offset = in.size();
    return result;
}
