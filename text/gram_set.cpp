#include "gram_set.h"

#include <algorithm>

namespace {

constexpr std::uint32_t GramMask[MaxGramLength + 1] = {0, 0xFFu, 0xFFFFu, 0xFFFFFFu, 0xFFFFFFFFu};

// Up to four bytes, the first in the lowest byte, so the value is the same on any host.
inline std::uint32_t PackBytes(const char* bytes, std::size_t count)
{
    std::uint32_t packed = 0;
    for (std::size_t i = 0; i < count; ++i)
        packed |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i])) << (8 * i);
    return packed;
}

inline void SetBuckets(GramSet& set, std::uint32_t hash)
{
    const std::uint32_t first = hash >> set.bucket_shift;
    const std::uint32_t second = SecondGramHash(hash) >> set.bucket_shift;
    set.bits[first >> 5] |= 1u << (first & 31);
    set.bits[second >> 5] |= 1u << (second & 31);
}

// Adds the grams that start at first..last-1 and end within the text.
void AddGramsStarting(GramSet& set, std::string_view folded, std::size_t first, std::size_t last)
{
    const char* const text = folded.data();
    const std::size_t size = folded.size();
    for (std::size_t at = first; at < last; ++at) {
        const std::size_t room = std::min(size - at, MaxGramLength);
        const std::uint32_t packed = PackBytes(text + at, room);
        for (std::size_t length = 1; length <= room; ++length)
            if (set.lengths & (1u << length)) SetBuckets(set, GramHashOfPacked(packed & GramMask[length], length));
    }
}

// Bits per gram the text may hold: few enough to clear quickly, enough that a
// gram the text lacks seldom finds both its bits set (about 1 in 200).
constexpr std::size_t BitsPerGram = 16;
constexpr unsigned MinBucketBits = 12;
constexpr unsigned MaxBucketBits = 24;

}  // namespace

std::uint32_t GramHash(const char* folded, std::size_t length)
{
    return GramHashOfPacked(PackBytes(folded, length), length);
}

bool StartGramSet(GramSet& set, std::string_view folded_text, GramLengths lengths) noexcept
{
    std::size_t length_count = 0;
    for (std::size_t length = 1; length <= MaxGramLength; ++length) length_count += (lengths >> length) & 1u;
    const std::size_t wanted = std::max<std::size_t>(folded_text.size() * length_count * BitsPerGram, 1);
    unsigned bucket_bits = MinBucketBits;
    while (bucket_bits < MaxBucketBits && (std::size_t{1} << bucket_bits) < wanted) ++bucket_bits;
    set.lengths = lengths;
    set.bucket_shift = 32 - bucket_bits;
    if (!set.bits.assign(std::size_t{1} << (bucket_bits - 5), 0)) return false;
    AddGramsStarting(set, folded_text, 0, folded_text.size());
    return true;
}

void AddGramsAround(GramSet& set, std::string_view folded_text, std::size_t begin, std::size_t end)
{
    const std::size_t first = begin >= MaxGramLength - 1 ? begin - (MaxGramLength - 1) : 0;
    AddGramsStarting(set, folded_text, first, std::min(std::max(begin, end), folded_text.size()));
}
