#include "folded_search.h"

#include "search_path.h"

void CountBytes(std::string_view folded_text, ByteCounts& counts)
{
    counts.fill(0);
    for (char c : folded_text) ++counts[static_cast<unsigned char>(c)];
}

bool PrepareFoldedPattern(std::string_view pattern, const ByteCounts& counts, ByteBuffer& folded,
                          FoldedPattern& prepared) noexcept
{
    if (!AssignFolded(folded, pattern)) return false;
    std::size_t anchor = 0, check = 0;
    auto count_at = [&](std::size_t i) { return counts[static_cast<unsigned char>(folded[i])]; };
    for (std::size_t i = 0; i < folded.size(); ++i) {
        if (count_at(i) < count_at(anchor)) {
            check = anchor;
            anchor = i;
        } else if (check == anchor || count_at(i) < count_at(check)) {
            check = i;
        }
    }
    prepared.bytes = View(folded);
    prepared.anchor = anchor;
    prepared.check = check;
    return true;
}


std::size_t FindFolded(std::string_view folded_text, std::size_t from, const FoldedPattern& pattern) noexcept
{
    const std::size_t length = pattern.bytes.size();
    if (length > folded_text.size() || from > folded_text.size() - length) return std::string_view::npos;
    const std::size_t last = folded_text.size() - length;  // the last start that leaves room for the pattern
    const AnchoredPattern anchored{pattern.bytes.data(), length, pattern.anchor, pattern.check};
    const std::size_t at = ActiveSearchPath->find_anchored(folded_text.data(), from, last, anchored);
    return at == NotFound ? std::string_view::npos : at;
}

bool FindAllFolded(std::string_view folded_text, const FoldedPattern& pattern, FallibleVector<std::size_t>& matches,
                   std::size_t most_matches, std::size_t from) noexcept
{
    matches.clear();
    if (most_matches == 0) return true;
    for (std::size_t at = FindFolded(folded_text, from, pattern); at != std::string_view::npos;
         at = FindFolded(folded_text, at + pattern.bytes.size(), pattern))
    {
        if (!matches.push_back(at)) return false;
        if (matches.size() == most_matches) break;
    }
    return true;
}
