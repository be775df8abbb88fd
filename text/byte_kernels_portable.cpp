// The byte loops in plain C++ for any processor: memchr finds each anchor byte.
#include <cstring>

#include "builtin_letters.h"
#include "builtin_pass.h"
#include "byte_kernels.h"

// memchr jumps between anchor bytes, and the check byte is tested before the whole pattern, so
// most false hits cost one compare.
std::size_t FindAnchoredPortable(const char* text, std::size_t start, std::size_t last,
                                 const AnchoredPattern& pattern)
{
    const char anchor_byte = pattern.bytes[pattern.anchor];
    const char check_byte = pattern.bytes[pattern.check];
    const char* scan = text + start + pattern.anchor;
    // The anchor sits that many bytes into each start, so the scan is offset by it: with start 0,
    // last 5 and anchor 2, bytes 2 to 7 are searched and hits map back to starts 0 to 5.
    const char* const scan_end = text + last + pattern.anchor + 1;
    while (scan < scan_end) {
        const void* hit = std::memchr(scan, anchor_byte, static_cast<std::size_t>(scan_end - scan));
        if (!hit) break;
        const char* at = static_cast<const char*>(hit) - pattern.anchor;
        if (at[pattern.check] == check_byte && PatternAt(at, pattern))
            return static_cast<std::size_t>(at - text);
        // Resumes one byte past the hit, so a candidate that overlaps a rejected one is still
        // tried.
        scan = static_cast<const char*>(hit) + 1;
    }
    return NotFound;
}

std::size_t FindAllAnchoredPortable(const char* text, std::size_t start, std::size_t last,
                                    const AnchoredPattern& pattern, std::size_t* starts, std::size_t room)
{
    std::size_t count = 0;
    while (count < room && start <= last) {
        const std::size_t at = FindAnchoredPortable(text, start, last, pattern);
        if (at == NotFound) break;
        starts[count++] = at;
        // The next search begins past this match, so no two overlap: "aa" in "aaaa" yields starts
        // 0 and 2.
        start = at + pattern.length;
    }
    return count;
}

void MapLettersPortable(const unsigned char* in, std::size_t count, char* mapped, std::uint32_t* special_masks)
{
    for (std::size_t block = 0; block < count; block += LetterBlock) {
        std::uint32_t mask = 0;
        for (std::size_t k = 0; k < LetterBlock; ++k) {
            // Past count a 0 byte stands in, so the last block is written whole without reading
            // beyond in.
            const unsigned char byte = block + k < count ? in[block + k] : 0;
            mapped[block + k] = static_cast<char>(MapSingleLetter(byte));
            mask |= static_cast<std::uint32_t>(IsSpecial(byte)) << k;
        }
        special_masks[block / LetterBlock] = mask;
    }
}

std::size_t ApplyBuiltinRulesPortable(const unsigned char* in, std::size_t size, char* out)
{
    return builtin_pass::Apply(in, size, out, MapLettersPortable);
}
