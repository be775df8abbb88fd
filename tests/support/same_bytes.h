// Comparing texts of megabytes: on a difference, say where it starts and show
// a few bytes around it instead of printing both texts whole.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <string_view>

inline std::string Excerpt(std::string_view text, std::size_t at)
{
    const std::size_t from = at < 16 ? 0 : at - 16;
    std::string hex;
    for (std::size_t i = from; i < std::min(text.size(), at + 16); ++i) {
        char byte[4];
        std::snprintf(byte, sizeof byte, "%02X ", static_cast<unsigned char>(text[i]));
        hex += byte;
    }
    return "[" + std::to_string(from) + "..] " + hex;
}

inline testing::AssertionResult SameBytes(std::string_view actual, std::string_view expected)
{
    if (actual == expected) return testing::AssertionSuccess();
    const auto [a, e] = std::mismatch(actual.begin(), actual.end(), expected.begin(), expected.end());
    const std::size_t at = static_cast<std::size_t>(a - actual.begin());
    (void)e;
    return testing::AssertionFailure() << "sizes " << actual.size() << " and " << expected.size()
                                       << ", first difference at byte " << at << "\n  actual:   "
                                       << Excerpt(actual, at) << "\n  expected: " << Excerpt(expected, at);
}
