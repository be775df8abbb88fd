// The one pass that gives the sixteen built-in rules' result, written once and
// built into each set of byte loops (byte_kernels_*.cpp) with that set's way
// of mapping letters, so the SSE2 set is compiled for SSE2 as a whole.
#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "builtin_letters.h"
#include "byte_kernels.h"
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
// depends only on itself and the two bytes after it in the original text, and
// for ґ on the bytes around it.

namespace builtin_pass {

constexpr unsigned char FoldedE = 0xC5, FoldedY = 0xC8, FoldedI = 0xB2;         // Е И І
constexpr unsigned char FoldedTse = 0xD6, FoldedSoft = 0xDC, FoldedO = 0xCE;      // Ц Ь О
constexpr unsigned char FoldedYa = 0xDF, FoldedYu = 0xDE;                        // Я Ю
constexpr unsigned char FoldedChe = 0xD7, FoldedSha = 0xD8, FoldedShcha = 0xD9;  // Ч Ш Щ
constexpr unsigned char FoldedYe = 0xAA, FoldedYi = 0xAF, FoldedGhe = 0xA5;      // Є Ї Ґ

// What a byte becomes under rows 3 to 14, given the folded bytes after it (0 past the end).
struct Outcome {
    char bytes[4] = {};       // the replacement, unless keeps_byte
    std::uint8_t length = 1;  // bytes written
    std::uint8_t taken = 1;   // bytes of the text consumed
    bool keeps_byte = true;   // no row matched: the byte stays as it was
};

constexpr Outcome Replaced(std::string_view bytes, std::uint8_t taken)
{
    Outcome outcome;
    for (std::size_t i = 0; i < bytes.size(); ++i) outcome.bytes[i] = bytes[i];
    outcome.length = static_cast<std::uint8_t>(bytes.size());
    outcome.taken = taken;
    outcome.keeps_byte = false;
    return outcome;
}

constexpr Outcome Decide(unsigned char folded, unsigned char next, unsigned char after_next)
{
    switch (folded) {
    case FoldedTse:  // rows 3 to 6, and row 8 after row 6
        if (next == FoldedSoft && after_next == FoldedO) return Replaced("\xE4\xF1\xB8", 3);  // дсё
        if (next == FoldedI) return Replaced("\xE4\xF1\xE8", 2);                             // дси
        if (next == FoldedYa) return Replaced("\xE4\xF1\xFF", 2);                            // дся
        if (next == FoldedYu) return Replaced("\xE4\xF1\xFE", 2);                            // дсю
        if (next == FoldedSoft) return Replaced("\xE4\xF1\xFC", 2);                          // дсь
        break;
    case FoldedSoft:  // row 8
        if (next == FoldedO) return Replaced("\xB8", 2);  // ё
        break;
    case FoldedChe:
        if (next == FoldedO) return Replaced("\xF7\xB8", 2);  // row 9: чё
        break;
    case FoldedSha:
        if (next == FoldedO) return Replaced("\xF8\xB8", 2);  // row 11: шё
        break;
    case FoldedShcha:
        if (next == FoldedO) return Replaced("\xF9\xB8", 2);  // row 10: щё
        break;
    case FoldedYe: return Replaced("\xE9\xE9\xE5", 1);  // row 13: ййе
    case FoldedYi: return Replaced("\xE9\xE9\xE8", 1);  // row 14: ййи
    }
    return Outcome();
}

// Bytes that start a match of more than one byte or are replaced by more than
// one, numbered by their folded letter; 0 for every other byte.
constexpr unsigned char SpecialLetters[] = {FoldedTse, FoldedSoft, FoldedChe, FoldedSha,
                                            FoldedShcha, FoldedYe, FoldedYi, FoldedGhe};
constexpr std::size_t SpecialKinds = std::size(SpecialLetters) + 1;
constexpr std::uint8_t GheKind = SpecialKinds - 1;

// The bytes after a special one that decide its fate, numbered; 0 for any other.
constexpr unsigned char FollowingLetters[] = {FoldedI, FoldedYa, FoldedYu, FoldedSoft, FoldedO};
constexpr std::size_t FollowingKinds = std::size(FollowingLetters) + 1;

template <std::size_t N>
constexpr std::array<std::uint8_t, 256> KindTable(const unsigned char (&letters)[N])
{
    std::array<std::uint8_t, 256> kinds{};
    for (std::size_t b = 0; b < 256; ++b)
        for (std::size_t k = 0; k < N; ++k)
            if (CaseFoldTable[b] == letters[k]) kinds[b] = static_cast<std::uint8_t>(k + 1);
    return kinds;
}

constexpr std::array<std::uint8_t, 256> SpecialKind = KindTable(SpecialLetters);
constexpr std::array<std::uint8_t, 256> FollowingKind = KindTable(FollowingLetters);

// Outcomes[special kind][following kind][whether an о comes after that]
using OutcomeTable = std::array<std::array<std::array<Outcome, 2>, FollowingKinds>, SpecialKinds>;
constexpr OutcomeTable Outcomes = [] {
    OutcomeTable table{};
    for (std::size_t s = 1; s < SpecialKinds; ++s)
        for (std::size_t f = 0; f < FollowingKinds; ++f)
            for (std::size_t o = 0; o < 2; ++o)
                table[s][f][o] = Decide(SpecialLetters[s - 1], f ? FollowingLetters[f - 1] : 0, o ? FoldedO : 0);
    return table;
}();

// builtin_letters.h writes rows 1, 2 and 12 and the special bytes with
// comparisons, for the byte loops; here they are checked against the tables.
constexpr bool ComparisonsMatchTheCasePairs()
{
    for (std::size_t b = 0; b < 256; ++b) {
        const auto byte = static_cast<unsigned char>(b);
        const unsigned char f = CaseFoldTable[b];
        const int single = f == FoldedE ? 0xFD : f == FoldedY ? 0xFB : f == FoldedI ? 0xE8 : byte;
        if (MapSingleLetter(byte) != single) return false;
        if (IsSpecial(byte) != (SpecialKind[b] != 0)) return false;
    }
    return true;
}
static_assert(ComparisonsMatchTheCasePairs());

// Runs between special bytes are copied in fixed-size moves, so both buffers
// keep this much room past their ends; most runs fit in the first move.
constexpr std::size_t CopySlack = 16;

inline char* CopyRun(char* put, const char* from, std::size_t count)
{
    std::memcpy(put, from, CopySlack);
    for (std::size_t done = CopySlack; done < count; done += 8) std::memcpy(put + done, from + done, 8);
    return put + count;
}

// Texts are taken in chunks: first every byte of a chunk is mapped and the
// special ones are marked, a bit each (the byte loops' MapLetters); then the
// runs between special bytes are copied and each special byte is written by
// the table of outcomes.
constexpr std::size_t ChunkSize = 16 * LetterBlock;

// Calls on_special(k) for every k, in order, whose bit is set in the masks of count bytes.
template <class OnSpecial>
inline void ForEachSpecial(const std::uint32_t* masks, std::size_t count, OnSpecial&& on_special)
{
    for (std::size_t block = 0; block < count; block += LetterBlock)
        for (std::uint32_t mask = masks[block / LetterBlock]; mask != 0; mask &= mask - 1)
            on_special(block + static_cast<std::size_t>(std::countr_zero(mask)));
}

// No byte becomes more than three: є and ї give three, ці ця цю ць three for two, " Ґ " eight for three.
constexpr std::size_t MaxGrowth = 3;

// The room the pass needs for a text of size bytes.
constexpr std::size_t Room(std::size_t size) { return size * MaxGrowth + 2 + CopySlack; }

// The text of size bytes at in, wrapped in a space on each side and passed
// through the built-in rules, into out, which has room for Room(size) bytes.
// Returns the bytes written. map_letters does what a MapLettersFn does.
template <class MapLetters>
[[gnu::always_inline]] inline std::size_t Apply(const unsigned char* in, std::size_t size, char* out, MapLetters map_letters)
{
    char* put = out;
    *put++ = ' ';  // the wrapping; the text's offsets stay those of the caller's text
    // The offset of the right-hand space of the last " Ґ " replaced; size for the closing space of the wrapping.
    std::size_t taken_space = static_cast<std::size_t>(-1);
    std::size_t next = 0;  // the first byte of the text not yet written out
    for (std::size_t chunk = 0; chunk < size; chunk += ChunkSize) {
        const std::size_t chunk_end = std::min(size, chunk + ChunkSize);
        char mapped[ChunkSize + CopySlack];
        std::uint32_t masks[ChunkSize / LetterBlock];
        map_letters(in + chunk, chunk_end - chunk, mapped, masks);
        ForEachSpecial(masks, chunk_end - chunk, [&](std::size_t k) {
            const std::size_t at = chunk + k;
            if (at < next) return;  // taken with the special byte before it
            put = CopyRun(put, mapped + (next - chunk), at - next);
            const std::uint8_t kind = SpecialKind[in[at]];
            if (kind == GheKind) {
                // Row 15 when spaces stand on both sides and the left one is not the
                // right one of the group before; row 16 otherwise.
                const bool space_before = at == 0 || (in[at - 1] == ' ' && taken_space != at - 1);
                const bool space_after = at + 1 == size || in[at + 1] == ' ';
                if (space_before && space_after) {
                    std::memcpy(put - 1, "\xF2\xE2\xFD\xF0\xE4\xE5\xE3\xFD", 8);  // твэрдегэ over the space just copied
                    put += 7;
                    taken_space = at + 1;
                    next = at + 2;
                } else {
                    std::memcpy(put, "\xE3\xE3", 2);  // гг
                    put += 2;
                    next = at + 1;
                }
                return;
            }
            const std::uint8_t following = at + 1 < size ? FollowingKind[in[at + 1]] : 0;
            const bool then_o = at + 2 < size && CaseFoldTable[in[at + 2]] == FoldedO;
            const Outcome& outcome = Outcomes[kind][following][then_o];
            std::memcpy(put, outcome.bytes, sizeof outcome.bytes);
            put[0] = outcome.keeps_byte ? static_cast<char>(in[at]) : outcome.bytes[0];
            put += outcome.length;
            next = at + outcome.taken;
        });
        if (next < chunk_end) {
            put = CopyRun(put, mapped + (next - chunk), chunk_end - next);
            next = chunk_end;
        }
    }
    if (taken_space != size) *put++ = ' ';
    return static_cast<std::size_t>(put - out);
}

}  // namespace builtin_pass
