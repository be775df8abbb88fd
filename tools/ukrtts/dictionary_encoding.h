// The text encodings a dictionary file turns up in (Windows-1251 as the
// module reads it, UTF-8 with or without a byte-order mark, UTF-16) and their
// conversion to Windows-1251. Shared by the check and the fix.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "text_encoding.h"

inline constexpr std::string_view Utf8ByteOrderMark = "\xEF\xBB\xBF";

// ’, the apostrophe of Windows-1251, written for the apostrophes it lacks
// (ʼ U+02BC and its look-alikes), which Ukrainian text in Unicode often holds.
inline constexpr std::string_view Windows1251Apostrophe = "\x92";

// `U+02BC "ʼ"`, the character itself shown in UTF-8 output only.
std::string CharacterName(char32_t code_point, Encoding encoding);

// Neither UTF-16 nor UTF-8 (with a byte-order mark, or lines of UTF-8 letters).
bool IsWindows1251Dictionary(std::string_view bytes);

// FF FE or FE FF: what Notepad writes for "Unicode".
bool StartsWithUtf16ByteOrderMark(std::string_view bytes);

// A line that is UTF-8 with Cyrillic letters in it. Windows-1251 Cyrillic text
// is almost never valid UTF-8 (a small letter is a lead byte that the next
// small letter cannot continue), so this does not mistake a correct line.
bool IsUtf8Cyrillic(std::string_view text);

// UTF-8 (or UTF-16, byte-order mark first) to Windows-1251, all of it.
struct Conversion {
    bool valid = true;  // false: not UTF-8 (or UTF-16) at all; nothing else is set
    std::string cp1251;  // every character that has a Windows-1251 form
    struct Missing {
        std::size_t byte_offset;  // in the Windows-1251 result, where the character would stand
        char32_t code_point;
    };
    std::vector<Missing> missing;  // characters without one, in order
    std::vector<Missing> apostrophes;  // apostrophes written as Windows1251Apostrophe, in order
};

// The line of each character (counted from first_line) in the converted text.
std::vector<std::size_t> LinesOf(const Conversion& conversion, const std::vector<Conversion::Missing>& characters,
                                 std::size_t first_line = 1);

Conversion ConvertUtf8(std::string_view utf8);
Conversion ConvertUtf16(std::string_view bytes);
