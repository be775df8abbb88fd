/*
 * Finds every non-overlapping match of a case-folded pattern in a folded text. The pattern's
 * rarest byte (anchor) and next rarest (check) are picked by the text's byte counts. The scan is
 * then handed to ActiveSearchPath in batches that fill the room the match vector has.
 */
#include "folded_search.h"

#include <algorithm>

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
        // A rarer byte moves the old anchor down to check. For "abc" with counts a=5, b=1, c=3,
        // the result is anchor 1 and check 2; a one-byte pattern keeps both at 0.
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

bool FindAllFolded(std::string_view folded_text, const FoldedPattern& pattern, FallibleVector<std::size_t>& matches,
                   std::size_t most_matches, std::size_t from) noexcept
{
    matches.clear();
    const std::size_t length = pattern.bytes.size();
    // The last test runs only once length fits, so size minus length cannot wrap.
    if (most_matches == 0 || length > folded_text.size() || from > folded_text.size() - length) return true;
    const std::size_t last = folded_text.size() - length;  // the last start that leaves room for the pattern
    const AnchoredPattern anchored{pattern.bytes.data(), length, pattern.anchor, pattern.check};
    for (;;) {
        // The vector grows only when the last batch filled it.
        if (matches.size() == matches.capacity() && !matches.make_room(1)) return false;
        const std::size_t room = std::min(matches.capacity() - matches.size(), most_matches - matches.size());
        const std::size_t found =
            ActiveSearchPath->find_all_anchored(folded_text.data(), from, last, anchored, matches.end(), room);
        matches.resize_within_room(matches.size() + found);
        if (found < room || matches.size() == most_matches) return true;
        // Resuming past the last match keeps matches from overlapping.
        from = matches.back() + length;
        if (from > last) return true;
    }
}
