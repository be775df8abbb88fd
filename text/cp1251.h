// Conversion between UTF-8 and Windows-1251, the module's one code page.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// The Unicode character of each Windows-1251 byte; 0 for 0x98, which has none.
char32_t Cp1251ToCodePoint(unsigned char byte);

struct Utf8Decoding {
    bool ok = true;
    bool invalid_utf8 = false;      // else: a character Windows-1251 cannot hold
    std::size_t byte_offset = 0;    // of the offending sequence, from 0
    std::size_t character = 0;      // its position in characters, from 1
    char32_t code_point = 0;        // the character (when valid UTF-8)
};

// UTF-8 to Windows-1251. Stops at the first invalid sequence or unrepresentable
// character and says where; `out` then holds the bytes before it.
Utf8Decoding Cp1251FromUtf8(std::string_view utf8, std::string& out);

// Windows-1251 to UTF-8; 0x98 becomes U+FFFD.
std::string Utf8FromCp1251(std::string_view cp1251);

// A code point written as UTF-8.
std::string Utf8Encode(char32_t code_point);
