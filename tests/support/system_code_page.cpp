/*
 * Answers code-page questions through iconv's CP1251 conversion, and upper-cases through
 * towupper_l under a C.UTF-8 locale object of its own. Each query converts a single byte or a
 * single code point in a fresh iconv session. UTF-32LE output is read back into a code point low
 * byte first. A result of the wrong length counts as no answer.
 */
#include "system_code_page.h"

#include <iconv.h>
#include <locale.h>
#include <wctype.h>

#include <cstdio>
#include <cstdlib>

namespace {

// Converts `in` from one encoding to another; nothing when iconv refuses it.
std::optional<std::string> Convert(const char* to, const char* from, std::string in)
{
    const iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        std::fprintf(stderr, "the system cannot convert from %s to %s\n", from, to);
        std::abort();
    }
    // Sixteen bytes of room are ample for one character; output that outgrows them makes iconv
    // return -1, which gives nothing.
    std::string out(16, '\0');
    char* in_at = in.data();
    std::size_t in_left = in.size();
    char* out_at = out.data();
    std::size_t out_left = out.size();
    const std::size_t done = iconv(cd, &in_at, &in_left, &out_at, &out_left);
    iconv_close(cd);
    // Input left over also counts as a refusal.
    if (done == static_cast<std::size_t>(-1) || in_left != 0) return std::nullopt;
    out.resize(out.size() - out_left);
    return out;
}

std::string Utf32le(char32_t c)
{
    std::string bytes;
    for (int i = 0; i < 4; ++i) bytes += static_cast<char>((c >> (8 * i)) & 0xFF);
    return bytes;
}

}  // namespace

std::optional<char32_t> SystemCodePointOf(unsigned char byte)
{
    const auto utf32 = Convert("UTF-32LE", "CP1251", std::string(1, static_cast<char>(byte)));
    if (!utf32 || utf32->size() != 4) return std::nullopt;
    char32_t c = 0;
    // Little-endian reassembly: byte 3 is the most significant, so the bytes 41 04 00 00 give
    // 0x0441.
    for (int i = 3; i >= 0; --i) c = c << 8 | static_cast<unsigned char>((*utf32)[static_cast<std::size_t>(i)]);
    return c;
}

std::optional<std::string> SystemUtf8Of(unsigned char byte)
{
    return Convert("UTF-8", "CP1251", std::string(1, static_cast<char>(byte)));
}

std::optional<unsigned char> SystemByteOf(char32_t code_point)
{
    const auto byte = Convert("CP1251", "UTF-32LE", Utf32le(code_point));
    if (!byte || byte->size() != 1) return std::nullopt;
    return static_cast<unsigned char>((*byte)[0]);
}

char32_t SystemUpperCase(char32_t code_point)
{
    // A locale object of its own, so the process's locale stays as it was.
    static const locale_t unicode = newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t{});
    if (unicode == locale_t{}) {
        std::fprintf(stderr, "the C.UTF-8 locale is missing\n");
        std::abort();
    }
    return static_cast<char32_t>(towupper_l(static_cast<wint_t>(code_point), unicode));
}
