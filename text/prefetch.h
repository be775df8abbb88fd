// Hints to fetch memory that is about to be used: rule lookups spend most of
// their time waiting for the index, and filing the rules on its writes.
#pragma once

inline void Prefetch(const void* address)
{
#if defined(__GNUC__)
    __builtin_prefetch(address);
#else
    static_cast<void>(address);
#endif
}

// The same for memory about to be written, wanted in the cache for writing.
inline void PrefetchForWriting(const void* address)
{
#if defined(__GNUC__)
    __builtin_prefetch(address, 1);
#else
    static_cast<void>(address);
#endif
}
