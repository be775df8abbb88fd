// A hint to fetch memory that is about to be read: rule lookups spend most
// of their time waiting for the index.
#pragma once

inline void Prefetch(const void* address)
{
#if defined(__GNUC__)
    __builtin_prefetch(address);
#else
    static_cast<void>(address);
#endif
}
