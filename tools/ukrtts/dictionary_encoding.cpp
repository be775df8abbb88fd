/*
 * Tells Windows-1251 dictionary bytes from UTF-8 and UTF-16 ones, and converts the latter to
 * Windows-1251 while recording what cannot be converted. ConvertUtf16 turns UTF-16 into UTF-8 and
 * passes the result to ConvertUtf8. ConvertUtf8 converts piece by piece, putting the Windows-1251
 * apostrophe in place of apostrophe look-alikes and noting every other unconvertible character
 * with its offset in the output. LinesOf then turns those offsets into line numbers.
 */
#include "dictionary_encoding.h"

#include <algorithm>

#include "cp1251.h"

#include <cstdio>

namespace {
bool IsCyrillic(char32_t code_point) { return code_point >= 0x0400 && code_point <= 0x04FF; }

// Marks that stand for the apostrophe in Ukrainian text: the modifier letter
// apostrophe, turned comma and prime, the prime and the acute accent.
bool IsApostropheLookAlike(char32_t code_point)
{
    return code_point == 0x02BC || code_point == 0x02BB || code_point == 0x02B9 || code_point == 0x2032 ||
           code_point == 0x00B4;
}
}  // namespace

// Always the U+ form with at least four hex digits, so 0x2BC gives U+02BC. The character itself
// follows in quotes only for UTF-8 output.
std::string CharacterName(char32_t code_point, Encoding encoding)
{
    char name[16];
    std::snprintf(name, sizeof name, "U+%04X", static_cast<unsigned>(code_point));
    return encoding == Encoding::Utf8 ? std::string(name) + " \"" + Utf8Encode(code_point) + "\"" : std::string(name);
}

// Lines are tested one at a time, so a single line of UTF-8 Cyrillic rejects the whole input.
// Input without such a line, empty input included, counts as Windows-1251.
bool IsWindows1251Dictionary(std::string_view bytes)
{
    if (StartsWithUtf16ByteOrderMark(bytes) || bytes.starts_with(Utf8ByteOrderMark)) return false;
    for (std::size_t start = 0; start < bytes.size();) {
        // On a last line without a newline, find returns npos. min clamps that to the size, and
        // start then passes the size, which ends the loop.
        const std::size_t end = std::min(bytes.find('\n', start), bytes.size());
        if (IsUtf8Cyrillic(bytes.substr(start, end - start))) return false;
        start = end + 1;
    }
    return true;
}

bool StartsWithUtf16ByteOrderMark(std::string_view bytes)
{
    return bytes.starts_with("\xFF\xFE") || bytes.starts_with("\xFE\xFF");
}

bool IsUtf8Cyrillic(std::string_view text)
{
    // A Cyrillic letter in UTF-8 (U+0400 to U+04FF) is a lead byte D0 to D3
    // and a continuation byte. Most lines hold no such pair, and are
    // answered without converting them.
    bool pair = false;
    // For the bytes D0 B0, the lead lies in D0..D3 and B0 & C0 is 80, so pair is set and the scan
    // stops.
    for (std::size_t i = 0; i + 1 < text.size() && !pair; ++i) {
        const auto lead = static_cast<unsigned char>(text[i]), next = static_cast<unsigned char>(text[i + 1]);
        pair = lead >= 0xD0 && lead <= 0xD3 && (next & 0xC0) == 0x80;
    }
    if (!pair) return false;
    const Conversion conversion = ConvertUtf8(text);
    // Invalid UTF-8 never counts as Cyrillic, even when such a pair appears.
    if (!conversion.valid) return false;
    // A letter counts whether it was converted or recorded as missing, so Cyrillic letters that
    // Windows-1251 lacks still mark the line as UTF-8.
    for (char c : conversion.cp1251)
        if (IsCyrillic(Cp1251ToCodePoint(static_cast<unsigned char>(c)))) return true;
    for (const Conversion::Missing& missing : conversion.missing)
        if (IsCyrillic(missing.code_point)) return true;
    return false;
}

// characters must come in increasing byte_offset order, as ConvertUtf8 records them, because
// counting resumes at the last offset. With newlines at 3 and 9, offsets 5 and 12, and first_line
// 1, the result is 2 and 3.
std::vector<std::size_t> LinesOf(const Conversion& conversion, const std::vector<Conversion::Missing>& characters,
                                 std::size_t first_line)
{
    std::vector<std::size_t> lines;
    std::size_t line = first_line, counted_to = 0;
    for (const Conversion::Missing& character : characters) {
        line += static_cast<std::size_t>(std::count(conversion.cp1251.begin() + static_cast<std::ptrdiff_t>(counted_to),
                                                    conversion.cp1251.begin() + static_cast<std::ptrdiff_t>(character.byte_offset),
                                                    '\n'));
        counted_to = character.byte_offset;
        lines.push_back(line);
    }
    return lines;
}

Conversion ConvertUtf8(std::string_view utf8)
{
    Conversion conversion;
    std::string piece;
    while (!utf8.empty()) {
        // On success the whole rest is in piece and the loop ends. Otherwise piece holds the text
        // up to the problem, and decoding gives the code point and its offset.
        const Utf8Decoding decoding = Cp1251FromUtf8(utf8, piece);  // stops at the first problem
        conversion.cp1251 += piece;
        if (decoding.ok) break;
        // Any invalid UTF-8 discards all partial results.
        if (decoding.invalid_utf8) return Conversion{false, {}, {}, {}};
        if (IsApostropheLookAlike(decoding.code_point)) {
            // The offset recorded is where the apostrophe is put. For a missing character it is
            // where that character would have stood, and nothing is inserted there.
            conversion.apostrophes.push_back({conversion.cp1251.size(), decoding.code_point});
            conversion.cp1251 += Windows1251Apostrophe;
        } else {
            conversion.missing.push_back({conversion.cp1251.size(), decoding.code_point});
        }
        // Skips the converted text and the problem character, whose UTF-8 length is found by
        // encoding it again.
        utf8.remove_prefix(decoding.byte_offset + Utf8Encode(decoding.code_point).size());
    }
    return conversion;
}

Conversion ConvertUtf16(std::string_view bytes)
{
    // Expects a two-byte byte-order mark first: FE FF is read as big-endian, anything else as
    // little-endian. An odd count of bytes after the mark is invalid.
    const bool big_endian = bytes.starts_with("\xFE\xFF");
    bytes.remove_prefix(2);
    if (bytes.size() % 2 != 0) return Conversion{false, {}, {}, {}};
    auto unit = [&](std::size_t at) {
        const auto first = static_cast<unsigned char>(bytes[at]), second = static_cast<unsigned char>(bytes[at + 1]);
        return static_cast<char32_t>(big_endian ? first << 8 | second : second << 8 | first);
    };
    std::string utf8;
    for (std::size_t at = 0; at < bytes.size(); at += 2) {
        char32_t code_point = unit(at);
        // A lone low surrogate, or a high surrogate not followed by a low one, makes the
        // conversion invalid. D83D then DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
        if (code_point >= 0xDC00 && code_point <= 0xDFFF) return Conversion{false, {}, {}, {}};
        if (code_point >= 0xD800 && code_point <= 0xDBFF) {
            if (at + 2 >= bytes.size()) return Conversion{false, {}, {}, {}};
            const char32_t low = unit(at + 2);
            if (low < 0xDC00 || low > 0xDFFF) return Conversion{false, {}, {}, {}};
            code_point = 0x10000 + ((code_point - 0xD800) << 10) + (low - 0xDC00);
            at += 2;
        }
        utf8 += Utf8Encode(code_point);
    }
    return ConvertUtf8(utf8);
}
