#include "folded_search.h"

#include <bit>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "case_fold.h"

void CountBytes(std::string_view folded_text, ByteCounts& counts)
{
    counts.fill(0);
    for (char c : folded_text) ++counts[static_cast<unsigned char>(c)];
}

bool PrepareFoldedPattern(std::string_view pattern, const ByteCounts& counts, ByteBuffer& folded,
                          FoldedPattern& prepared) noexcept
{
    if (!folded.assign(pattern.data(), pattern.size())) return false;
    std::size_t anchor = 0, check = 0;
    auto count_at = [&](std::size_t i) { return counts[static_cast<unsigned char>(folded[i])]; };
    for (std::size_t i = 0; i < folded.size(); ++i) {
        folded[i] = FoldCase(folded[i]);
        if (count_at(i) < count_at(anchor)) {
            check = anchor;
            anchor = i;
        } else if (check == anchor || count_at(i) < count_at(check)) {
            check = i;
        }
    }
    prepared.bytes = View(folded);
    prepared.anchor = anchor;
    prepared.check = check;
    return true;
}

namespace {

// Starts from `start` to `last` (inclusive) where the anchor and check bytes
// are in place, tried in order; the first where the whole pattern is wins.
// Portable: memchr finds each anchor byte.
std::size_t FindFromAnchors(const char* text, std::size_t start, std::size_t last, const FoldedPattern& pattern)
{
    const char* const bytes = pattern.bytes.data();
    const char anchor_byte = bytes[pattern.anchor];
    const char check_byte = bytes[pattern.check];
    const char* scan = text + start + pattern.anchor;
    const char* const scan_end = text + last + pattern.anchor + 1;
    while (scan < scan_end) {
        const void* hit = std::memchr(scan, anchor_byte, static_cast<std::size_t>(scan_end - scan));
        if (!hit) break;
        const char* at = static_cast<const char*>(hit) - pattern.anchor;
        if (at[pattern.check] == check_byte && std::memcmp(at, bytes, pattern.bytes.size()) == 0)
            return static_cast<std::size_t>(at - text);
        scan = static_cast<const char*>(hit) + 1;
    }
    return std::string_view::npos;
}

#if defined(__SSE2__)
// x86 with SSE2 (every 64-bit x86): sixteen starts at a time are checked for
// both bytes at once, so frequent anchor bytes cost no call each.
std::size_t FindFromAnchorsWide(const char* text, std::size_t start, std::size_t last, const FoldedPattern& pattern)
{
    constexpr std::size_t Width = 16;
    const __m128i anchor_bytes = _mm_set1_epi8(pattern.bytes[pattern.anchor]);
    const __m128i check_bytes = _mm_set1_epi8(pattern.bytes[pattern.check]);
    // Every load ends by the byte at last + (pattern length - 1), the text's last byte.
    for (; last - start + 1 >= Width; start += Width) {
        const __m128i at_anchor = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + start + pattern.anchor));
        const __m128i at_check = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + start + pattern.check));
        unsigned candidates = static_cast<unsigned>(_mm_movemask_epi8(
            _mm_and_si128(_mm_cmpeq_epi8(at_anchor, anchor_bytes), _mm_cmpeq_epi8(at_check, check_bytes))));
        for (; candidates != 0; candidates &= candidates - 1) {
            const std::size_t at = start + static_cast<std::size_t>(std::countr_zero(candidates));
            if (std::memcmp(text + at, pattern.bytes.data(), pattern.bytes.size()) == 0) return at;
        }
    }
    return start <= last ? FindFromAnchors(text, start, last, pattern) : std::string_view::npos;
}
#endif

}  // namespace

std::size_t FindFolded(std::string_view folded_text, std::size_t from, const FoldedPattern& pattern) noexcept
{
    const std::size_t length = pattern.bytes.size();
    if (length > folded_text.size() || from > folded_text.size() - length) return std::string_view::npos;
    const std::size_t last = folded_text.size() - length;  // the last start that leaves room for the pattern
#if defined(__SSE2__)
    return FindFromAnchorsWide(folded_text.data(), from, last, pattern);
#else
    return FindFromAnchors(folded_text.data(), from, last, pattern);
#endif
}

bool FindAllFolded(std::string_view folded_text, const FoldedPattern& pattern,
                   FallibleVector<std::size_t>& matches) noexcept
{
    matches.clear();
    for (std::size_t at = FindFolded(folded_text, 0, pattern); at != std::string_view::npos;
         at = FindFolded(folded_text, at + pattern.bytes.size(), pattern))
        if (!matches.push_back(at)) return false;
    return true;
}
