#include "gram_set.h"

namespace {

// Up to four bytes, the first in the lowest byte, so the value is the same on any host.
inline std::uint32_t PackBytes(const char* bytes, std::size_t count)
{
    std::uint32_t packed = 0;
    for (std::size_t i = 0; i < count; ++i)
        packed |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i])) << (8 * i);
    return packed;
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

bool StartGramSet(GramSet& set, std::size_t text_size) noexcept
{
    const std::size_t wanted = text_size < SIZE_MAX / BitsPerGram ? text_size * BitsPerGram : SIZE_MAX;
    unsigned bucket_bits = MinBucketBits;
    while (bucket_bits < MaxBucketBits && (std::size_t{1} << bucket_bits) < wanted) ++bucket_bits;
    set.bucket_shift = 32 - bucket_bits;
    return set.bits.assign(std::size_t{1} << (bucket_bits - 5), 0);
}
