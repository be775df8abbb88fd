#include "folded_search.h"

#include <array>
#include <cstring>

#include "case_fold.h"

namespace {

// Folded bytes of rewritten Ukrainian text, the most common first: the space,
// then the letters as the built-in rules leave them (э and ы in place of е and
// и), then punctuation and Latin. Any byte not listed counts as rarer than all
// of them. Only the speed of the search depends on this order.
constexpr std::string_view CommonFoldedBytes =
    " \xCE\xC0\xCD\xDB\xD2\xC2\xDD\xD0\xC8\xCA\xD1\xD3\xCC\xC4\xCF\xCB\xDF\xC7"  // ОАНЫТВЭРИКСУМДПЛЯЗ
    "\xC1\xD7\xC9\xDC\xC3\xC6\xD5\xD6\xDE\xD4\xD8\xD9\xA8\xC5"                  // БЧЙЬГЖХЦЮФШЩЁЕ
    ".,-\nETAOINSRLCDUMPHGBFYWKVXZJQ";

constexpr std::array<unsigned char, 256> ByteCommonness = [] {
    std::array<unsigned char, 256> rank{};
    for (std::size_t i = 0; i < CommonFoldedBytes.size(); ++i)
        rank[static_cast<unsigned char>(CommonFoldedBytes[i])] =
            static_cast<unsigned char>(CommonFoldedBytes.size() - i);
    return rank;
}();

}  // namespace

bool PrepareFoldedPattern(std::string_view pattern, std::string& folded, FoldedPattern& prepared)
{
    if (pattern.empty()) return false;
    folded.assign(pattern);
    std::size_t anchor = 0;
    for (std::size_t i = 0; i < folded.size(); ++i) {
        folded[i] = FoldCase(folded[i]);
        if (ByteCommonness[static_cast<unsigned char>(folded[i])] <
            ByteCommonness[static_cast<unsigned char>(folded[anchor])])
            anchor = i;
    }
    prepared.bytes = folded;
    prepared.anchor = anchor;
    return true;
}

std::size_t FindFolded(std::string_view folded_text, std::size_t from, const FoldedPattern& pattern)
{
    const std::size_t length = pattern.bytes.size();
    if (length > folded_text.size() || from > folded_text.size() - length) return std::string_view::npos;
    const char* const text = folded_text.data();
    const char anchor_byte = pattern.bytes[pattern.anchor];
    // Anchor positions of every start from `from` to the last that leaves room for the pattern.
    const char* scan = text + from + pattern.anchor;
    const char* const scan_end = text + (folded_text.size() - length) + pattern.anchor + 1;
    while (scan < scan_end) {
        const void* hit = std::memchr(scan, anchor_byte, static_cast<std::size_t>(scan_end - scan));
        if (!hit) break;
        const char* start = static_cast<const char*>(hit) - pattern.anchor;
        if (std::memcmp(start, pattern.bytes.data(), length) == 0) return static_cast<std::size_t>(start - text);
        scan = static_cast<const char*>(hit) + 1;
    }
    return std::string_view::npos;
}

void FindAllFolded(std::string_view folded_text, const FoldedPattern& pattern,
                   std::vector<std::size_t>& matches)
{
    matches.clear();
    for (std::size_t at = FindFolded(folded_text, 0, pattern); at != std::string_view::npos;
         at = FindFolded(folded_text, at + pattern.bytes.size(), pattern))
        matches.push_back(at);
}
