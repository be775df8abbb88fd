#include "random_rules.h"

#include <array>

#include "case_fold.h"

namespace {

// Spaces weigh three times; е, и, і and ґ start built-in rules; ь, о, ц and я
// follow them; µ (0xB5) and 0x98 have no other case; = is the dictionary's separator.
constexpr std::string_view Alphabet =
    "   \xE5\xC5\xE8\xC8\xB3\xB2\xBF\xAF\xBA\xAA\xB4\xA5\xF6\xD6\xFC\xDC\xEE\xCE\xFF\xFE"
    "\xE0\xC0\xFB\xFD\xE9\xB8\xA8\xA2\xA1\xBC\xA3" "aAbB\xB5\x98=";

constexpr std::array<unsigned char, 256> LowerCase = [] {
    std::array<unsigned char, 256> lower{};
    for (int b = 0; b < 256; ++b) lower[b] = static_cast<unsigned char>(b);
    for (int b = 0; b < 256; ++b)
        if (CaseFoldTable[b] != b) lower[CaseFoldTable[b]] = static_cast<unsigned char>(b);
    return lower;
}();

std::string RandomBytes(RandomSource& random, std::size_t length)
{
    std::string bytes;
    for (std::size_t i = 0; i < length; ++i) bytes += Alphabet[random.Below(Alphabet.size())];
    return bytes;
}

}  // namespace

std::uint64_t RandomSource::Next()
{
    std::uint64_t z = (state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

std::size_t RandomSource::Below(std::size_t bound) { return static_cast<std::size_t>(Next() % bound); }

bool RandomSource::OneIn(std::size_t times) { return Below(times) == 0; }

std::string RandomCase(RandomSource& random, std::string_view text)
{
    std::string out(text);
    for (char& c : out) {
        const unsigned char upper = CaseFoldTable[static_cast<unsigned char>(c)];
        c = static_cast<char>(random.OneIn(2) ? upper : LowerCase[upper]);
    }
    return out;
}

RulePairs RandomRules(RandomSource& random, std::size_t count)
{
    RulePairs rules;
    for (std::size_t i = 0; i < count; ++i) {
        std::string pattern;
        switch (random.Below(10)) {
        case 0: pattern = RandomBytes(random, 1); break;
        case 1: pattern = " " + RandomBytes(random, 1 + random.Below(3)) + " "; break;  // a whole word
        case 2:  // the same pattern as an earlier rule, in another case
            if (!rules.empty()) pattern = RandomCase(random, rules[random.Below(rules.size())].first);
            break;
        case 3:  // a piece of an earlier replacement, so it matches what that rule inserted
            if (!rules.empty()) {
                const std::string& earlier = rules[random.Below(rules.size())].second;
                const std::size_t from = earlier.empty() ? 0 : random.Below(earlier.size());
                pattern = RandomCase(random, earlier.substr(from, 1 + random.Below(4)));
            }
            break;
        default: pattern = RandomBytes(random, 1 + random.Below(random.OneIn(4) ? 9 : 4)); break;
        }
        if (random.OneIn(40)) pattern.clear();

        std::string replacement;
        switch (random.Below(6)) {
        case 0: break;  // deletes every match
        case 1:         // holds its own pattern, so it is searched by the later rules again
            replacement = RandomBytes(random, random.Below(2)) + RandomCase(random, pattern) +
                          RandomBytes(random, random.Below(2));
            break;
        default: replacement = RandomBytes(random, random.Below(7)); break;
        }
        rules.emplace_back(std::move(pattern), std::move(replacement));
    }
    return rules;
}

std::string RandomText(RandomSource& random, std::size_t max_length, const RulePairs& rules)
{
    const std::size_t length = random.Below(max_length + 1);
    std::string text;
    while (text.size() < length) {
        if (!rules.empty() && random.OneIn(3)) {
            const auto& [pattern, replacement] = rules[random.Below(rules.size())];
            text += RandomCase(random, random.OneIn(3) ? replacement : pattern);
        } else {
            text += RandomBytes(random, 1 + random.Below(4));
        }
    }
    text.resize(length);
    return text;
}
