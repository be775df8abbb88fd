// The encodings ukrtts reads and writes: UTF-8 for people at a terminal, or
// raw Windows-1251 bytes exactly as the module and the engine see them.
#pragma once

#include <optional>
#include <string>
#include <string_view>

enum class Encoding { Utf8, Cp1251 };

// "utf-8" or "cp1251" (also "utf8" and "windows-1251", any letter case).
std::optional<Encoding> ParseEncodingName(std::string_view name);

struct InputConversion {
    bool ok = true;
    bool invalid_utf8 = false;  // else: a character with no Windows-1251 form
    std::string problem;  // e.g. `character 3 (byte 5): U+00E9 "é" has no Windows-1251 form`
};

// A text as the user gave it, to Windows-1251: UTF-8 is decoded, raw bytes are
// taken as they are. Nothing is ever replaced by a stand-in character.
InputConversion Cp1251FromInput(std::string_view input, bool input_is_utf8, std::string& cp1251);

// Windows-1251 bytes in the output encoding.
std::string OutputText(std::string_view cp1251, Encoding encoding);

// A command-line argument (a file name) in the output encoding.
std::string OutputArgument(const std::string& argument, bool argument_is_utf8, Encoding encoding);
