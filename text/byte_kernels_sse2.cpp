// The byte loops with SSE2, sixteen bytes at a time. Each function is built for
// SSE2 by attribute, so a 32-bit build for processors without it still holds
// them; search_path.cpp calls them only where CPUID reports SSE2.
#include "byte_kernels.h"

#if defined(UKR_HAVE_SSE2_KERNELS)

#include <emmintrin.h>

#include "builtin_pass.h"

#include <algorithm>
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

// Where a scan puts the matches it finds: the lowest first and none inside
// the one before, until `room` are there.
struct MatchStarts {
    std::size_t* starts;
    std::size_t room;
    std::size_t length;  // the pattern's
    std::size_t count;
    std::size_t next;  // where the next match may start: past the last one taken

    // Takes the starts from `from` on that the bits of `found` mark (bit k:
    // from + k) and `whole` confirms, skipping those inside a match taken.
    // False when the room is full.
    template <class Whole>
    bool Take(std::size_t from, std::uint32_t found, Whole&& whole)
    {
        for (; found != 0; found &= found - 1) {
            const std::size_t at = from + static_cast<std::size_t>(std::countr_zero(found));
            if (at < next || !whole(at)) continue;
            starts[count++] = at;
            next = at + length;
            if (count == room) return false;
        }
        return true;
    }
};

// Scans the starts from start to last sixteen at a time, taking the
// matches among those that bits_at marks and whole confirms. Returns the
// first start the whole blocks left unscanned. Every load ends by the byte
// at last + (length - 1), the text's last byte. Most of a long text holds
// no candidate: two blocks a turn halve the branches taken.
template <class BitsAt, class Whole>
UKR_SSE2 inline std::size_t ScanBlocks(std::size_t start, std::size_t last, MatchStarts& matches, BitsAt&& bits_at,
                                       Whole&& whole)
{
    for (; last - start + 1 >= 2 * Width; start += 2 * Width) {
        const std::uint32_t found = bits_at(start) | bits_at(start + Width) << Width;
        if (found != 0 && !matches.Take(start, found, whole)) return start;
    }
    if (last - start + 1 >= Width) {
        const std::uint32_t found = bits_at(start);
        if (found != 0 && !matches.Take(start, found, whole)) return start;
        start += Width;
    }
    return start;
}

// A pattern of Length bytes, at most four, is compared at sixteen starts at
// once byte by byte, so every bit left is a match: the short patterns that
// most rules apply with match so often by two bytes that checking each such
// candidate cost more than the scan.
template <std::size_t Length>
UKR_SSE2 std::size_t ScanShort(const char* text, std::size_t start, std::size_t last, const char* bytes,
                               MatchStarts& matches)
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
    return ScanBlocks(start, last, matches, matches_at, [](std::size_t) { return true; });
}

// A longer pattern: sixteen starts at a time are checked for its anchor and
// check bytes at once, so frequent anchor bytes cost no call each, and the
// whole pattern is compared where both stand.
UKR_SSE2 std::size_t ScanAnchored(const char* text, std::size_t start, std::size_t last,
                                  const AnchoredPattern& pattern, MatchStarts& matches)
{
    const __m128i anchor_bytes = _mm_set1_epi8(pattern.bytes[pattern.anchor]);
    const __m128i check_bytes = _mm_set1_epi8(pattern.bytes[pattern.check]);
    auto candidates_at = [&](std::size_t from) UKR_SSE2 {
        const __m128i at_anchor = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + from + pattern.anchor));
        const __m128i at_check = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + from + pattern.check));
        return static_cast<std::uint32_t>(_mm_movemask_epi8(
            _mm_and_si128(_mm_cmpeq_epi8(at_anchor, anchor_bytes), _mm_cmpeq_epi8(at_check, check_bytes))));
    };
    return ScanBlocks(start, last, matches, candidates_at,
                      [&](std::size_t at) { return PatternAt(text + at, pattern); });
}

}  // namespace

UKR_SSE2 std::size_t FindAllAnchoredSse2(const char* text, std::size_t start, std::size_t last,
                                         const AnchoredPattern& pattern, std::size_t* starts, std::size_t room)
{
    if (room == 0) return 0;
    MatchStarts matches{starts, room, pattern.length, 0, start};
    std::size_t rest = start;
    if (last - start + 1 >= Width) {
        switch (pattern.length) {
        case 1: rest = ScanShort<1>(text, start, last, pattern.bytes, matches); break;
        case 2: rest = ScanShort<2>(text, start, last, pattern.bytes, matches); break;
        case 3: rest = ScanShort<3>(text, start, last, pattern.bytes, matches); break;
        case 4: rest = ScanShort<4>(text, start, last, pattern.bytes, matches); break;
        default: rest = ScanAnchored(text, start, last, pattern, matches); break;
        }
        if (matches.count == room) return room;
    }
    // The starts past the last whole block, fewer than sixteen, are left for the portable loop.
    const std::size_t from = std::max(rest, matches.next);
    if (from > last) return matches.count;
    return matches.count + FindAllAnchoredPortable(text, from, last, pattern, starts + matches.count, room - matches.count);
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
