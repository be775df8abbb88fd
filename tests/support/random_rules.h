// Seeded random rule lists and texts that stress the rewriting: a small
// alphabet full of case pairs (the Ukrainian і ї є ґ among them) and spaces,
// so that patterns overlap, match across each other's replacements, come in
// mixed case, and are sometimes empty, one byte long or repeated. The same
// seed gives the same rules and texts with any compiler.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "fixtures.h"

// A small deterministic generator (splitmix64), so that results do not
// depend on a standard library's distributions.
struct RandomSource {
    std::uint64_t state;
    explicit RandomSource(std::uint64_t seed) : state(seed) {}
    std::uint64_t Next();
    std::size_t Below(std::size_t bound);          // 0 .. bound-1; bound > 0
    bool OneIn(std::size_t times);
};

// count rules of the kinds above, Windows-1251 bytes.
RulePairs RandomRules(RandomSource& random, std::size_t count);

// A text of up to max_length bytes (before wrapping), made of alphabet bytes
// and copies, in random case, of the rules' patterns and replacements.
std::string RandomText(RandomSource& random, std::size_t max_length, const RulePairs& rules);

// The same letters, each of a case pair in a random one of its cases.
std::string RandomCase(RandomSource& random, std::string_view text);
