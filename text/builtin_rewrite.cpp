#include "builtin_rewrite.h"

#include <array>

#include "case_fold.h"

// Why one pass gives the result of sixteen. Rows 1 and 2 (е, и) and 12 to 14
// (і, є, ї) match single letters that no other row matches or produces. Rows
// 3 to 6 match ц with the letter after it (і я ю ь); those pairs cannot
// overlap, and no replacement produces ц, so every such pair is replaced and
// row 7 (цьо) never finds a ць left. Row 8 (ьо) finds the ь of an original
// ьо, or the ь that row 6 left before an о: ц ь о becomes дсё. Rows 9 to 11
// (чо що шо) match letters no earlier row produces or takes. Rows 15 and 16
// match spaces and ґ, which no other row touches, so " Ґ " groups are those
// of the original text, found from the left without overlap. No replacement
// holds a letter that a later row matches, except that ь. So each byte's fate
// depends only on itself and its neighbours in the original text.

namespace {

constexpr unsigned char FoldedE = 0xC5, FoldedY = 0xC8, FoldedI = 0xB2;     // Е И І
constexpr unsigned char FoldedTse = 0xD6, FoldedSoft = 0xDC, FoldedO = 0xCE;  // Ц Ь О
constexpr unsigned char FoldedYa = 0xDF, FoldedYu = 0xDE;                    // Я Ю
constexpr unsigned char FoldedChe = 0xD7, FoldedSha = 0xD8, FoldedShcha = 0xD9;  // Ч Ш Щ
constexpr unsigned char FoldedYe = 0xAA, FoldedYi = 0xAF, FoldedGhe = 0xA5;  // Є Ї Ґ

inline unsigned char Fold(char c) { return CaseFoldTable[static_cast<unsigned char>(c)]; }

// Bytes that begin a match of more than one byte or are replaced by more than one.
constexpr std::array<bool, 256> Special = [] {
    std::array<bool, 256> special{};
    for (int b = 0; b < 256; ++b) {
        const unsigned char f = CaseFoldTable[b];
        special[b] = f == FoldedTse || f == FoldedSoft || f == FoldedChe || f == FoldedSha || f == FoldedShcha ||
                     f == FoldedYe || f == FoldedYi || f == FoldedGhe;
    }
    return special;
}();

// Every other byte: rows 1, 2 and 12, or itself.
constexpr std::array<char, 256> Simple = [] {
    std::array<char, 256> simple{};
    for (int b = 0; b < 256; ++b) {
        const unsigned char f = CaseFoldTable[b];
        simple[b] = static_cast<char>(f == FoldedE ? 0xFD : f == FoldedY ? 0xFB : f == FoldedI ? 0xE8 : b);  // э ы и
    }
    return simple;
}();

inline char* Put(char* out, std::string_view bytes)
{
    for (char c : bytes) *out++ = c;
    return out;
}

}  // namespace

bool StartsWithBuiltinRules(const RuleList& list)
{
    if (list.rules.size() < BuiltinRuleCount) return false;
    for (std::size_t i = 0; i < BuiltinRuleCount; ++i)
        if (list.rules[i].pattern != BuiltinRules[i].pattern ||
            list.rules[i].replacement != BuiltinRules[i].replacement)
            return false;
    return true;
}

void ApplyBuiltinRules(std::string_view text, std::string& out)
{
    // No byte becomes more than three: є and ї give three, ці ця цю ць three for two, " Ґ " eight for three.
    constexpr std::size_t MaxGrowth = 3;
    if (text.size() > (out.max_size() - 1) / MaxGrowth) throw std::bad_alloc();
    out.resize(text.size() * MaxGrowth);
    const char* const in = text.data();
    const std::size_t size = text.size();
    char* const first = out.data();
    char* put = first;
    std::size_t taken_space = std::string_view::npos;  // the trailing space of the last " Ґ " replaced
    std::size_t at = 0;
    while (at < size) {
        const char c = in[at];
        if (!Special[static_cast<unsigned char>(c)]) {
            *put++ = Simple[static_cast<unsigned char>(c)];
            ++at;
            continue;
        }
        const unsigned char folded = Fold(c);
        const unsigned char next = at + 1 < size ? Fold(in[at + 1]) : 0;
        std::size_t taken = 1;
        switch (folded) {
        case FoldedTse:  // rows 3 to 6, and row 8 after row 6
            if (next == FoldedSoft && at + 2 < size && Fold(in[at + 2]) == FoldedO) {
                put = Put(put, "\xE4\xF1\xB8");  // дсё
                taken = 3;
            } else if (next == FoldedI || next == FoldedYa || next == FoldedYu || next == FoldedSoft) {
                put = Put(put, "\xE4\xF1");                                           // дс
                *put++ = static_cast<char>(next == FoldedI ? 0xE8 : next + 0x20);  // и я ю ь
                taken = 2;
            } else {
                *put++ = c;
            }
            break;
        case FoldedSoft:  // row 8
            if (next == FoldedO) {
                *put++ = '\xB8';  // ё
                taken = 2;
            } else {
                *put++ = c;
            }
            break;
        case FoldedChe:
        case FoldedSha:
        case FoldedShcha:  // rows 9 to 11: the letter in lower case, then ё
            if (next == FoldedO) {
                *put++ = static_cast<char>(folded + 0x20);
                *put++ = '\xB8';
                taken = 2;
            } else {
                *put++ = c;
            }
            break;
        case FoldedYe: put = Put(put, "\xE9\xE9\xE5"); break;  // row 13: ййе
        case FoldedYi: put = Put(put, "\xE9\xE9\xE8"); break;  // row 14: ййи
        case FoldedGhe:
            // Row 15 when spaces stand on both sides and the left one is not the
            // right one of the group before; row 16 otherwise.
            if (at > 0 && in[at - 1] == ' ' && taken_space != at - 1 && at + 1 < size && in[at + 1] == ' ') {
                --put;  // the space just copied
                put = Put(put, "\xF2\xE2\xFD\xF0\xE4\xE5\xE3\xFD");  // твэрдегэ
                taken_space = at + 1;
                taken = 2;
            } else {
                put = Put(put, "\xE3\xE3");  // гг
            }
            break;
        }
        at += taken;
    }
    out.resize(static_cast<std::size_t>(put - first));
}
