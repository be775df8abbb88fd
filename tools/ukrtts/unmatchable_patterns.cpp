#include "unmatchable_patterns.h"

#include <algorithm>

#include "case_fold.h"

namespace {
using ByteSet = FoldedRules::ByteSet;

ByteSet BytesOf(std::string_view text)
{
    ByteSet set{};
    for (char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        set[byte / 64] |= std::uint64_t{1} << (byte % 64);
    }
    return set;
}

bool Intersect(const ByteSet& a, const ByteSet& b)
{
    for (std::size_t i = 0; i < a.size(); ++i)
        if (a[i] & b[i]) return true;
    return false;
}

bool Within(const ByteSet& inner, const ByteSet& outer)
{
    for (std::size_t i = 0; i < inner.size(); ++i)
        if (inner[i] & ~outer[i]) return false;
    return true;
}

// Whether piece and replacement can be laid over each other with at least one
// shared position, agreeing wherever they overlap: the only ways an inserted
// replacement can take part in an occurrence of the piece.
bool CanOverlap(std::string_view piece, std::string_view replacement)
{
    const auto piece_size = static_cast<std::ptrdiff_t>(piece.size());
    const auto replacement_size = static_cast<std::ptrdiff_t>(replacement.size());
    // shift: where the replacement starts, relative to the piece's first byte
    for (std::ptrdiff_t shift = 1 - replacement_size; shift < piece_size; ++shift) {
        const std::ptrdiff_t from = std::max<std::ptrdiff_t>(0, shift);
        const std::ptrdiff_t to = std::min(piece_size, shift + replacement_size);
        bool agree = true;
        for (std::ptrdiff_t i = from; i < to && agree; ++i)
            agree = piece[static_cast<std::size_t>(i)] == replacement[static_cast<std::size_t>(i - shift)];
        if (agree) return true;
    }
    return false;
}

// The latest rule before `position` that removes the folded piece for good,
// looking back until a rule that may bring it back; nothing if none.
std::optional<std::size_t> RemoverOf(const FoldedRules& rules, std::size_t position, std::string_view piece,
                                     std::size_t remover_limit)
{
    const ByteSet piece_bytes = BytesOf(piece);
    for (std::size_t k = position; k-- > 0;) {
        const std::string& pattern = rules.patterns[k];
        const std::string& replacement = rules.replacements[k];
        if (pattern.empty()) continue;  // matches nowhere: changes no text
        const bool inert = rules.never_matches[k];
        const bool removes = k < remover_limit && pattern.size() <= piece.size() &&
                             Within(rules.pattern_bytes[k], piece_bytes) &&
                             piece.find(pattern) != std::string_view::npos;
        bool may_bring_back;
        if (inert)
            may_bring_back = false;
        else if (replacement.empty())
            may_bring_back = removes ? pattern.size() >= 2 : piece.size() >= 2;
        else
            may_bring_back = Intersect(rules.replacement_bytes[k], piece_bytes) && CanOverlap(piece, replacement);
        if (may_bring_back) return std::nullopt;
        if (removes) return k;
    }
    return std::nullopt;  // any text may reach the first rule
}
}  // namespace

FoldedRules FoldRules(const RuleList& list)
{
    FoldedRules folded;
    for (const ReplacementRule& rule : list.rules) {
        folded.patterns.push_back(FoldCase(rule.pattern));
        folded.replacements.push_back(FoldCase(rule.replacement));
        folded.pattern_bytes.push_back(BytesOf(folded.patterns.back()));
        folded.replacement_bytes.push_back(BytesOf(folded.replacements.back()));
    }
    folded.never_matches.assign(list.rules.size(), false);
    return folded;
}

void MarkRulesThatNeverMatch(FoldedRules& rules, std::size_t count)
{
    for (std::size_t k = 0; k < count; ++k)
        if (FindPatternBlock(rules, k, rules.patterns[k], k)) rules.never_matches[k] = true;
}

std::optional<PatternBlock> FindPatternBlock(const FoldedRules& rules, std::size_t position,
                                             std::string_view pattern, std::size_t remover_limit)
{
    const std::string folded = FoldCase(pattern);
    // Shortest pieces first: the first one found is the plainest explanation.
    for (std::size_t length = 1; length <= folded.size(); ++length) {
        if (length > MaxPieceLength && length < folded.size()) length = folded.size();
        for (std::size_t offset = 0; offset + length <= folded.size(); ++offset) {
            const std::string_view piece = std::string_view(folded).substr(offset, length);
            if (const auto remover = RemoverOf(rules, position, piece, remover_limit))
                return PatternBlock{*remover, offset, length};
        }
    }
    return std::nullopt;
}
