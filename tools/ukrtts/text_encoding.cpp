/*
 * Moves texts between the user's encoding and Windows-1251. It parses encoding names, turns input
 * into Windows-1251 with a message that locates any failure, and turns Windows-1251 back into the
 * output encoding.
 */
#include "text_encoding.h"

#include <cctype>
#include <cstdio>

#include "cp1251.h"
#include "messages.h"

std::optional<Encoding> ParseEncodingName(std::string_view name)
{
    std::string lower;
    // Lowercases byte by byte, cast to unsigned char because tolower of a negative char is
    // undefined. Example: "UTF-8" becomes "utf-8".
    for (char c : name) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (lower == "utf-8" || lower == "utf8") return Encoding::Utf8;
    if (lower == "cp1251" || lower == "windows-1251") return Encoding::Cp1251;
    return std::nullopt;
}

InputConversion Cp1251FromInput(std::string_view input, bool input_is_utf8, std::string& cp1251)
{
    InputConversion conversion;
    if (!input_is_utf8) {
        // Raw bytes are copied as they are, and the conversion stays ok.
        cp1251.assign(input);
        return conversion;
    }
    const Utf8Decoding decoding = Cp1251FromUtf8(input, cp1251);
    if (decoding.ok) return conversion;
    conversion.ok = false;
    conversion.invalid_utf8 = decoding.invalid_utf8;
    // Character and byte are counted from 1 for the message, so byte_offset 4 is shown as byte 5.
    const std::string character = std::to_string(decoding.character), byte = std::to_string(decoding.byte_offset + 1);
    if (decoding.invalid_utf8) {
        char value[8];
        // The offending byte is shown in hex, as in 0xC3.
        std::snprintf(value, sizeof value, "0x%02X", static_cast<unsigned char>(input[decoding.byte_offset]));
        conversion.problem = Say("character {1} (byte {2}): not valid UTF-8 (byte {3})", {character, byte, value});
    } else {
        char code[16];
        std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(decoding.code_point));
        conversion.problem = Say("character {1} (byte {2}): {3} \"{4}\" has no Windows-1251 form",
                                 {character, byte, code, Utf8Encode(decoding.code_point)});
    }
    return conversion;
}

std::string OutputText(std::string_view cp1251, Encoding encoding)
{
    return encoding == Encoding::Utf8 ? Utf8FromCp1251(cp1251) : std::string(cp1251);
}

std::string OutputArgument(const std::string& argument, bool argument_is_utf8, Encoding encoding)
{
    // Only a Unicode command line shown in Windows-1251 needs converting; a name
    // with no Windows-1251 form is shown as it came rather than not at all.
    if (!argument_is_utf8 || encoding == Encoding::Utf8) return argument;
    std::string cp1251;
    // Falls back to the UTF-8 argument when it has no Windows-1251 form.
    return Cp1251FromUtf8(argument, cp1251).ok ? cp1251 : argument;
}
