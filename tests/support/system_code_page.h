// The system's own Windows-1251 conversion (the C library's iconv) and its
// Unicode case mapping: expected values from outside the code under test.
#pragma once

#include <optional>
#include <string>

// The character of a Windows-1251 byte by the system's conversion, as a code
// point and as UTF-8; nothing for a byte it holds undefined.
std::optional<char32_t> SystemCodePointOf(unsigned char byte);
std::optional<std::string> SystemUtf8Of(unsigned char byte);

// The Windows-1251 byte of a character by the system's conversion; nothing
// when the code page cannot hold it.
std::optional<unsigned char> SystemByteOf(char32_t code_point);

// The upper-case form of a character by the C library's Unicode case mapping
// (towupper under the C.UTF-8 locale). Aborts when that locale is missing,
// since every case would then compare against nothing.
char32_t SystemUpperCase(char32_t code_point);
