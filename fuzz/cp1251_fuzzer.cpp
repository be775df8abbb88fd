// The tool's input and output path: UTF-8 decoding to Windows-1251 and back.
// The same bytes are taken once as UTF-8 and once as Windows-1251. Decoding is
// judged against a table-driven UTF-8 model: well-formed,
// representable input round-trips exactly; anything else is an error at the
// first offending character, with the bytes before it converted.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "check.h"
#include "cp1251.h"
#include "utf8_model.h"

namespace {

// The Windows-1251 byte of a code point, inverted from the forward table;
// -1 for a code point it cannot hold. All of them lie below U+2200.
int ByteOf(char32_t cp)
{
    static const auto inverse = [] {
        std::array<short, 0x2200> table;
        table.fill(-1);
        for (int b = 255; b >= 0; --b)
            if (const char32_t c = Cp1251ToCodePoint(static_cast<unsigned char>(b)); c != 0 || b == 0)
                table.at(c) = static_cast<short>(b);
        return table;
    }();
    return cp < inverse.size() ? inverse[cp] : -1;
}

void TakenAsUtf8(std::string_view in)
{
    std::string out;
    const Utf8Decoding got = Cp1251FromUtf8(in, out);

    std::string expected_out;
    std::size_t at = 0, character = 1;
    for (; at < in.size(); ++character) {
        char32_t cp = 0;
        const std::size_t length = CharacterAt(in.substr(at), cp);
        const int byte = length ? ByteOf(cp) : -1;
        if (byte < 0) {
            Require(!got.ok, "ill-formed or unrepresentable input is an error");
            Require(got.invalid_utf8 == (length == 0), "the error says which of the two");
            Require(got.byte_offset == at, "the error gives the offending byte offset");
            Require(got.character == character, "the error gives the offending character's position");
            Require(length == 0 || got.code_point == cp, "the error names the unrepresentable character");
            RequireSame(out, expected_out, "the bytes before the error are converted");
            return;
        }
        expected_out += static_cast<char>(byte);
        at += length;
    }
    Require(got.ok, "well-formed, representable input decodes");
    RequireSame(out, expected_out, "each character becomes its Windows-1251 byte");
    RequireSame(Utf8FromCp1251(out), in, "encoding back gives the input");
}

void TakenAsCp1251(std::string_view in)
{
    const std::string utf8 = Utf8FromCp1251(in);
    Require(IsWellFormed(utf8), "encoding always gives well-formed UTF-8");
    std::string back;
    const Utf8Decoding got = Cp1251FromUtf8(utf8, back);
    // 0x98 is the one byte with no character; it is written as U+FFFD, which
    // in turn has no Windows-1251 byte.
    const std::size_t undefined = in.find('\x98');
    if (undefined == std::string_view::npos) {
        Require(got.ok, "Windows-1251 text survives the round trip");
        RequireSame(back, in, "the round trip is the identity");
        return;
    }
    Require(!got.ok && !got.invalid_utf8 && got.code_point == 0xFFFD, "the undefined byte comes back as an error");
    Require(got.character == undefined + 1, "at the undefined byte's position");
    RequireSame(back, in.substr(0, undefined), "with the bytes before it intact");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    TakenAsUtf8(bytes);
    TakenAsCp1251(bytes);
    return 0;
}
