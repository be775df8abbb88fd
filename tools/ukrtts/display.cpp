#include "display.h"

#include <array>
#include <cstdio>

#include "cp1251.h"

namespace {
bool IsControl(unsigned char byte) { return byte < 0x20 || byte == 0x7F; }

// The visible stand-in for one byte; UTF-8 uses the Unicode control pictures,
// which Windows-1251 cannot hold, so they never collide with dictionary text.
std::string Marker(unsigned char byte, Encoding encoding)
{
    if (encoding == Encoding::Utf8) {
        if (byte == ' ') return Utf8Encode(U'\u2420');
        if (byte == 0x7F) return Utf8Encode(U'\u2421');
        return Utf8Encode(U'\u2400' + byte);
    }
    if (byte == ' ') return "<SP>";
    if (byte == '\t') return "<TAB>";
    char hex[8];
    std::snprintf(hex, sizeof hex, "<0x%02X>", byte);
    return hex;
}

// Appended to `shown`, run by run: the linter quotes texts in most of its
// messages, and a string for each run and the quotes cost more than the text.
void AppendVisible(std::string& shown, std::string_view cp1251, Encoding encoding, bool show_spaces)
{
    // Each upper byte's UTF-8 form, converted once: converting a run makes a
    // string for every letter.
    static const std::array<std::string, 128> utf8_of_upper = [] {
        std::array<std::string, 128> forms;
        for (std::size_t i = 0; i < forms.size(); ++i) {
            const char byte = static_cast<char>(0x80 + i);
            forms[i] = OutputText(std::string_view(&byte, 1), Encoding::Utf8);
        }
        return forms;
    }();
    std::size_t run = 0;  // start of the bytes not yet appended
    auto append_run = [&](std::size_t end) {
        const std::string_view bytes = cp1251.substr(run, end - run);
        if (encoding == Encoding::Cp1251) {
            shown += bytes;
            return;
        }
        for (std::size_t i = 0; i < bytes.size(); ++i) {
            std::size_t ascii = i;  // ASCII is the same in both, and goes in a run at a time
            while (ascii < bytes.size() && static_cast<unsigned char>(bytes[ascii]) < 0x80) ++ascii;
            shown.append(bytes.data() + i, ascii - i);
            if (ascii == bytes.size()) break;
            shown += utf8_of_upper[static_cast<unsigned char>(bytes[ascii]) - 0x80];
            i = ascii;
        }
    };
    for (std::size_t i = 0; i < cp1251.size(); ++i) {
        const auto byte = static_cast<unsigned char>(cp1251[i]);
        if (!IsControl(byte) && !(show_spaces && byte == ' ')) continue;
        append_run(i);
        shown += Marker(byte, encoding);
        run = i + 1;
    }
    append_run(cp1251.size());
}
}  // namespace

std::string Quoted(std::string_view cp1251, Encoding encoding)
{
    std::string quoted;
    quoted.reserve(2 * cp1251.size() + 2);  // most letters take two bytes in UTF-8
    quoted += '"';
    AppendVisible(quoted, cp1251, encoding, false);
    quoted += '"';
    return quoted;
}

std::string TableCell(std::string_view cp1251, Encoding encoding)
{
    if (cp1251.empty()) return encoding == Encoding::Utf8 ? Utf8Encode(U'\u2205') : "<EMPTY>";
    std::string shown;
    AppendVisible(shown, cp1251, encoding, true);
    return shown;
}

std::size_t DisplayWidth(std::string_view shown, Encoding encoding)
{
    if (encoding == Encoding::Cp1251) return shown.size();
    std::size_t width = 0;
    for (char c : shown)
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++width;  // not a continuation byte
    return width;
}
