#include "display.h"

#include <array>
#include <cstdio>

#include "cp1251.h"
#include "letter_names.h"

namespace {
bool spelling = false;

// " (names, of, its, letters)" after a text, with --spell.
std::string Spelling(std::string_view cp1251, Encoding encoding)
{
    if (!spelling || cp1251.empty()) return {};
    return " (" + Spelled(cp1251, encoding) + ")";
}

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

// What stands for each byte in the output, for one encoding and one way
// with spaces: the byte itself, or the text in its place.
struct VisibleForms {
    std::array<bool, 256> as_is{};
    std::array<std::string, 256> instead;
};

const VisibleForms& FormsFor(Encoding encoding, bool show_spaces)
{
    // Worked out once: the linter quotes texts in most of its messages, and
    // converting or formatting there made a string for every letter.
    static const std::array<VisibleForms, 4> all = [] {
        std::array<VisibleForms, 4> tables;
        for (std::size_t t = 0; t < tables.size(); ++t) {
            const Encoding table_encoding = t / 2 == 1 ? Encoding::Utf8 : Encoding::Cp1251;
            const bool spaces_shown = t % 2 == 1;
            for (std::size_t b = 0; b < 256; ++b) {
                const auto byte = static_cast<unsigned char>(b);
                if (IsControl(byte) || (spaces_shown && byte == ' '))
                    tables[t].instead[b] = Marker(byte, table_encoding);
                else if (table_encoding == Encoding::Utf8 && byte >= 0x80)
                    tables[t].instead[b] = OutputText(std::string_view(reinterpret_cast<const char*>(&byte), 1), Encoding::Utf8);
                else
                    tables[t].as_is[b] = true;
            }
        }
        return tables;
    }();
    return all[(encoding == Encoding::Utf8 ? 2u : 0u) + (show_spaces ? 1u : 0u)];
}

// Appended to `shown`, run by run: a string for each run and the quotes
// cost more than the text.
void AppendVisible(std::string& shown, std::string_view cp1251, Encoding encoding, bool show_spaces)
{
    const VisibleForms& forms = FormsFor(encoding, show_spaces);
    std::size_t run = 0;  // start of the bytes not yet appended
    for (std::size_t i = 0; i < cp1251.size(); ++i) {
        const auto byte = static_cast<unsigned char>(cp1251[i]);
        if (forms.as_is[byte]) continue;
        shown.append(cp1251.data() + run, i - run);
        shown += forms.instead[byte];
        run = i + 1;
    }
    shown.append(cp1251.data() + run, cp1251.size() - run);
}
}  // namespace

void SpellQuotedTexts(bool spell) { spelling = spell; }

std::string Quoted(std::string_view cp1251, Encoding encoding)
{
    std::string quoted;
    quoted.reserve(QuotedSize(cp1251, encoding));
    AppendQuoted(quoted, cp1251, encoding);
    return quoted;
}

void AppendQuoted(std::string& shown, std::string_view cp1251, Encoding encoding)
{
    shown += '"';
    AppendVisible(shown, cp1251, encoding, false);
    shown += '"';
    if (spelling) shown += Spelling(cp1251, encoding);
}

std::size_t QuotedSize(std::string_view cp1251, Encoding encoding)
{
    const VisibleForms& forms = FormsFor(encoding, false);
    std::size_t size = 2 + Spelling(cp1251, encoding).size();
    for (const char c : cp1251) {
        const auto byte = static_cast<unsigned char>(c);
        size += forms.as_is[byte] ? 1 : forms.instead[byte].size();
    }
    return size;
}

std::string TableCell(std::string_view cp1251, Encoding encoding)
{
    if (cp1251.empty()) return encoding == Encoding::Utf8 ? Utf8Encode(U'\u2205') : "<EMPTY>";
    std::string shown;
    AppendVisible(shown, cp1251, encoding, true);
    return shown + Spelling(cp1251, encoding);
}

std::size_t DisplayWidth(std::string_view shown, Encoding encoding)
{
    if (encoding == Encoding::Cp1251) return shown.size();
    std::size_t width = 0;
    for (char c : shown)
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++width;  // not a continuation byte
    return width;
}
