// The byte loops that most of rewriting's time goes to, one set per
// instruction set: finding a pattern by two of its bytes, and mapping a text's
// bytes under the built-in rules' single-letter rows while marking the bytes
// that need a closer look. Plain pointers and lengths, so each set lives in a
// file of its own and is chosen at run time (search_path.h). Each set also
// holds the whole one pass over the built-in rules (builtin_pass.h), built
// around its letter mapping.
#pragma once

#include <cstddef>
#include <cstdint>

// Where a search by anchor bytes looks: the pattern's bytes, and the offsets
// of its least common byte (anchor) and its next least common one (check).
struct AnchoredPattern {
    const char* bytes;
    std::size_t length;
    std::size_t anchor;
    std::size_t check;
};

inline constexpr std::size_t NotFound = static_cast<std::size_t>(-1);

// Whether the pattern's bytes stand at `at`. Most candidates differ within
// their first bytes, where a call to memcmp would cost more than the loop.
inline bool PatternAt(const char* at, const AnchoredPattern& pattern)
{
    for (std::size_t k = 0; k < pattern.length; ++k)
        if (at[k] != pattern.bytes[k]) return false;
    return true;
}

// The starts from start to last (inclusive) where the whole pattern is in
// text, the lowest first and none inside the one before, into starts, until
// `room` are there. Returns how many it wrote: fewer than room when the range
// holds no more. One call takes every match a substitution makes, so a
// pattern that occurs often costs one scan, not one call, for each. The
// caller sees that start <= last and that last + length fits in the text.
using FindAllAnchoredFn = std::size_t(const char* text, std::size_t start, std::size_t last,
                                      const AnchoredPattern& pattern, std::size_t* starts, std::size_t room);

// The built-in pass looks at its text in blocks of this many bytes, one bit of
// a mask each.
inline constexpr std::size_t LetterBlock = 32;

// For count bytes of in: mapped[k] = MapSingleLetter(in[k]), and bit k % 32 of
// special_masks[k / 32] set when IsSpecial(in[k]) (builtin_letters.h). Writes
// whole blocks: mapped gets count rounded up to a block (0 past count), and
// every mask it touches is written whole.
using MapLettersFn = void(const unsigned char* in, std::size_t count, char* mapped,
                          std::uint32_t* special_masks);

// The text of size bytes at in, wrapped in a space on each side and passed
// through the sixteen built-in rules, into out, which has room for
// builtin_pass::Room(size) bytes. Returns the bytes written.
using ApplyBuiltinRulesFn = std::size_t(const unsigned char* in, std::size_t size, char* out);

// The lowest start from start to last where the whole pattern is, or NotFound.
std::size_t FindAnchoredPortable(const char* text, std::size_t start, std::size_t last,
                                 const AnchoredPattern& pattern);
std::size_t FindAllAnchoredPortable(const char* text, std::size_t start, std::size_t last,
                                    const AnchoredPattern& pattern, std::size_t* starts, std::size_t room);
void MapLettersPortable(const unsigned char* in, std::size_t count, char* mapped, std::uint32_t* special_masks);
std::size_t ApplyBuiltinRulesPortable(const unsigned char* in, std::size_t size, char* out);

#if defined(__i386__) || defined(__x86_64__)
#define UKR_HAVE_SSE2_KERNELS 1
// Built for SSE2 whatever the rest of the build assumes; call only where the
// processor has it.
std::size_t FindAllAnchoredSse2(const char* text, std::size_t start, std::size_t last,
                                const AnchoredPattern& pattern, std::size_t* starts, std::size_t room);
void MapLettersSse2(const unsigned char* in, std::size_t count, char* mapped, std::uint32_t* special_masks);
std::size_t ApplyBuiltinRulesSse2(const unsigned char* in, std::size_t size, char* out);
#endif
