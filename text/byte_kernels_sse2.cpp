// The byte loops with SSE2, sixteen bytes at a time. Each function is built for
// SSE2 by attribute, so a 32-bit build for processors without it still holds
// them; search_path.cpp calls them only where CPUID reports SSE2.
#include "byte_kernels.h"

#if defined(UKR_HAVE_SSE2_KERNELS)

#include <emmintrin.h>

#include "builtin_pass.h"

#include <bit>
#include <cstring>

#define UKR_SSE2 __attribute__((target("sse2")))

namespace {

constexpr std::size_t Width = 16;

UKR_SSE2 inline __m128i Bytes(unsigned char value) { return _mm_set1_epi8(static_cast<char>(value)); }

UKR_SSE2 inline __m128i Equal(__m128i a, unsigned char value) { return _mm_cmpeq_epi8(a, Bytes(value)); }

// MapSingleLetter and IsSpecial (builtin_letters.h) on sixteen bytes.
UKR_SSE2 inline void MapSixteen(__m128i bytes, __m128i& mapped, __m128i& special)
{
    const __m128i lower = _mm_or_si128(bytes, Bytes(0x20));
    const __m128i is_e = Equal(lower, 0xE5);
    const __m128i is_y = Equal(lower, 0xE8);
    const __m128i is_i = Equal(_mm_or_si128(bytes, Bytes(0x01)), 0xB3);
    const __m128i changed = _mm_or_si128(_mm_or_si128(is_e, is_y), is_i);
    const __m128i replacement = _mm_or_si128(
        _mm_or_si128(_mm_and_si128(is_e, Bytes(0xFD)), _mm_and_si128(is_y, Bytes(0xFB))), _mm_and_si128(is_i, Bytes(0xE8)));
    mapped = _mm_or_si128(_mm_andnot_si128(changed, bytes), replacement);

    const __m128i yi_ye = _mm_or_si128(bytes, Bytes(0x10));
    // lower in F7..F9: subtracting F7 leaves 0..2, and only those stay unchanged under a saturating minimum with 2
    const __m128i from_che = _mm_sub_epi8(lower, Bytes(0xF7));
    const __m128i che_to_shcha = _mm_cmpeq_epi8(_mm_min_epu8(from_che, Bytes(2)), from_che);
    special = _mm_or_si128(_mm_or_si128(_mm_or_si128(Equal(lower, 0xF6), Equal(lower, 0xFC)), che_to_shcha),
                           _mm_or_si128(_mm_or_si128(Equal(yi_ye, 0xBA), Equal(yi_ye, 0xBF)),
                                        _mm_or_si128(Equal(bytes, 0xA5), Equal(bytes, 0xB4))));
}

// A pattern of Length bytes, at most four, is compared at sixteen starts at
// once byte by byte, so every bit left is a match: the short patterns that
// most rules apply with match so often by two bytes that checking each such
// candidate cost more than the scan.
template <std::size_t Length>
UKR_SSE2 std::size_t FindShort(const char* text, std::size_t start, std::size_t last, const char* bytes)
{
    static_assert(Length >= 1 && Length <= 4, "a short pattern");
    __m128i wanted[Length];
    for (std::size_t k = 0; k < Length; ++k) wanted[k] = Bytes(static_cast<unsigned char>(bytes[k]));
    auto matches_at = [&](std::size_t from) UKR_SSE2 {
        __m128i found = _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(text + from)), wanted[0]);
        for (std::size_t k = 1; k < Length; ++k)
            found = _mm_and_si128(
                found, _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(text + from + k)), wanted[k]));
        return static_cast<std::uint32_t>(_mm_movemask_epi8(found));
    };
    // Every load ends by the byte at last + (Length - 1), the text's last byte.
    for (; last - start + 1 >= 2 * Width; start += 2 * Width) {
        const std::uint32_t matches = matches_at(start) | matches_at(start + Width) << Width;
        if (matches != 0) return start + static_cast<std::size_t>(std::countr_zero(matches));
    }
    if (last - start + 1 >= Width) {
        const std::uint32_t matches = matches_at(start);
        if (matches != 0) return start + static_cast<std::size_t>(std::countr_zero(matches));
    }
    return NotFound;
}

}  // namespace

UKR_SSE2 std::size_t FindAnchoredSse2(const char* text, std::size_t start, std::size_t last,
                                      const AnchoredPattern& pattern)
{
    if (last - start + 1 >= Width && pattern.length <= 4) {
        std::size_t at = NotFound;
        switch (pattern.length) {
        case 1: at = FindShort<1>(text, start, last, pattern.bytes); break;
        case 2: at = FindShort<2>(text, start, last, pattern.bytes); break;
        case 3: at = FindShort<3>(text, start, last, pattern.bytes); break;
        case 4: at = FindShort<4>(text, start, last, pattern.bytes); break;
        }
        if (at != NotFound) return at;
        // The starts past the last whole block are left for the portable loop.
        start += (last - start + 1) / Width * Width;
        return start <= last ? FindAnchoredPortable(text, start, last, pattern) : NotFound;
    }

    // Sixteen starts at a time are checked for both bytes at once, so frequent
    // anchor bytes cost no call each. Every load ends by the byte at
    // last + (length - 1), the text's last byte.
    const __m128i anchor_bytes = _mm_set1_epi8(pattern.bytes[pattern.anchor]);
    const __m128i check_bytes = _mm_set1_epi8(pattern.bytes[pattern.check]);
    auto candidates_at = [&](std::size_t from) UKR_SSE2 {
        const __m128i at_anchor = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + from + pattern.anchor));
        const __m128i at_check = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + from + pattern.check));
        return static_cast<std::uint32_t>(_mm_movemask_epi8(
            _mm_and_si128(_mm_cmpeq_epi8(at_anchor, anchor_bytes), _mm_cmpeq_epi8(at_check, check_bytes))));
    };
    // Most of a long text holds no candidate: two blocks a turn halve the branches taken.
    for (; last - start + 1 >= 2 * Width; start += 2 * Width) {
        std::uint32_t candidates = candidates_at(start) | candidates_at(start + Width) << Width;
        for (; candidates != 0; candidates &= candidates - 1) {
            const std::size_t at = start + static_cast<std::size_t>(std::countr_zero(candidates));
            if (PatternAt(text + at, pattern)) return at;
        }
    }
    for (; last - start + 1 >= Width; start += Width) {
        std::uint32_t candidates = candidates_at(start);
        for (; candidates != 0; candidates &= candidates - 1) {
            const std::size_t at = start + static_cast<std::size_t>(std::countr_zero(candidates));
            if (PatternAt(text + at, pattern)) return at;
        }
    }
    return start <= last ? FindAnchoredPortable(text, start, last, pattern) : NotFound;
}

UKR_SSE2 void MapLettersSse2(const unsigned char* in, std::size_t count, char* mapped, std::uint32_t* special_masks)
{
    for (std::size_t block = 0; block < count; block += LetterBlock) {
        alignas(16) unsigned char padded[LetterBlock] = {};  // past count: 0, neither special nor mapped
        const unsigned char* bytes = in + block;
        if (count - block < LetterBlock) {
            std::memcpy(padded, bytes, count - block);
            bytes = padded;
        }
        std::uint32_t mask = 0;
        for (std::size_t half = 0; half < LetterBlock; half += Width) {
            __m128i mapped_bytes, special;
            MapSixteen(_mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + half)), mapped_bytes, special);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(mapped + block + half), mapped_bytes);
            mask |= static_cast<std::uint32_t>(_mm_movemask_epi8(special)) << half;
        }
        special_masks[block / LetterBlock] = mask;
    }
}

// The whole pass inside one function built for SSE2, so its copies use SSE2
// as well and the letter mapping above is inlined.
UKR_SSE2 std::size_t ApplyBuiltinRulesSse2(const unsigned char* in, std::size_t size, char* out)
{
    return builtin_pass::Apply(in, size, out, [](const unsigned char* bytes, std::size_t count, char* mapped,
                                                 std::uint32_t* masks) UKR_SSE2 { MapLettersSse2(bytes, count, mapped, masks); });
}

#endif
