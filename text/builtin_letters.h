// What the built-in rules' single-letter rows (1, 2 and 12) make of a byte,
// and which bytes the one-pass rewriting must look at more closely, written
// with comparisons only so that vector code can do the same on many bytes at
// once. builtin_pass.h proves both against the case pairs.
#pragma once

// э ы и for е и і in either case, or the byte itself.
constexpr unsigned char MapSingleLetter(unsigned char c)
{
    const unsigned char lower = c | 0x20;  // Е е -> е, И и -> и
    unsigned char mapped = c;
    mapped = lower == 0xE5 ? 0xFD : mapped;       // е -> э
    mapped = lower == 0xE8 ? 0xFB : mapped;       // и -> ы
    mapped = (c | 0x01) == 0xB3 ? 0xE8 : mapped;  // і І -> и
    return mapped;
}

// 1 for a byte that starts a match of more than one byte or is replaced by
// more than one: ц ь ч ш щ є ї ґ in either case; 0 otherwise.
constexpr unsigned char IsSpecial(unsigned char c)
{
    const unsigned char lower = c | 0x20;  // Ц Ь Ч Ш Щ and their small letters
    const unsigned char yi_ye = c | 0x10;  // Є є, Ї ї
    return (lower == 0xF6) | (lower == 0xFC) | (lower >= 0xF7 && lower <= 0xF9) | (yi_ye == 0xBA) |
           (yi_ye == 0xBF) | (c == 0xA5) | (c == 0xB4);
}
