// What a fuzz target does when a property fails: say which, show the bytes
// concerned, and abort so libFuzzer saves the input as a crash.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

inline void ShowBytes(const char* label, std::string_view bytes)
{
    std::fprintf(stderr, "  %s (%zu bytes):", label, bytes.size());
    const std::size_t shown = bytes.size() < 200 ? bytes.size() : 200;
    for (std::size_t i = 0; i < shown; ++i)
        std::fprintf(stderr, " %02X", static_cast<unsigned char>(bytes[i]));
    std::fprintf(stderr, shown < bytes.size() ? " ...\n" : "\n");
}

[[noreturn]] inline void PropertyFailed(const char* what)
{
    std::fprintf(stderr, "property failed: %s\n", what);
    std::abort();
}

inline void Require(bool holds, const char* what)
{
    if (!holds) PropertyFailed(what);
}

// Equality of two byte strings, with both shown when they differ.
inline void RequireSame(std::string_view actual, std::string_view expected, const char* what)
{
    if (actual == expected) return;
    ShowBytes("actual", actual);
    ShowBytes("expected", expected);
    PropertyFailed(what);
}

// Some checks cost much and add little to what every input checks: an input
// takes them when its bytes hash to 0 modulo n. Which inputs do stays the
// same when an input is run again, as for reproducing a failure.
inline bool OneIn(std::uint32_t n, std::string_view bytes)
{
    std::uint32_t hash = 2166136261u;  // FNV-1a
    for (char c : bytes) hash = (hash ^ static_cast<unsigned char>(c)) * 16777619u;
    return hash % n == 0;
}
