#include "unmatchable_patterns.h"

#include <algorithm>
#include <functional>

#include "case_fold.h"

namespace {
constexpr std::size_t PatternFilterBits = std::size_t{1} << 21;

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

unsigned char Byte(char c) { return static_cast<unsigned char>(c); }

std::size_t PatternHash(std::string_view text) { return std::hash<std::string_view>{}(text); }

std::uint16_t PairAt(std::string_view text, std::size_t at)
{
    return static_cast<std::uint16_t>(Byte(text[at]) << 8 | Byte(text[at + 1]));
}

// The latest settled rule before `bound` whose folded pattern is `text`, plus
// one; 0 if none.
std::size_t LatestWithPattern(const FoldedRules& rules, std::string_view text, std::size_t bound)
{
    const std::size_t hash = PatternHash(text);
    const std::vector<bool>& filter = rules.index.pattern_filter;
    if (filter.empty() || !filter[hash % PatternFilterBits]) return 0;
    const auto found = rules.index.by_pattern.find(hash);
    if (found == rules.index.by_pattern.end()) return 0;
    const std::vector<std::size_t>& list = found->second;
    for (auto at = std::lower_bound(list.begin(), list.end(), bound); at != list.begin();) {
        --at;
        if (rules.patterns[*at] == text) return *at + 1;
    }
    return 0;
}

// Whether a settled rule from `since` on may bring the piece back, as
// RemoverOf decides it rule by rule.
bool MayBringBackSince(const FoldedRules& rules, std::string_view piece, std::size_t since, std::size_t remover_limit)
{
    const SettledRulesIndex& index = rules.index;
    // A one-byte piece overlaps exactly the replacements that hold its byte,
    // and no deletion can form it.
    if (piece.size() == 1) return index.containing[Byte(piece[0])] > since;
    // Overlaps of one byte: at either end of the piece, or a one-byte replacement inside it.
    if (index.starting[Byte(piece.back())] > since || index.ending[Byte(piece.front())] > since) return true;
    for (char c : piece)
        if (index.being[Byte(c)] > since) return true;
    if (index.deleting_longer > since) return true;
    // Deleting a byte of the piece itself keeps it gone only where that rule
    // counts as a remover.
    for (unsigned char b : index.deleted_bytes) {
        const std::size_t mark = index.deleting_byte[b];
        if (mark > since && (mark - 1 >= remover_limit || piece.find(static_cast<char>(b)) == std::string_view::npos))
            return true;
    }
    // Overlaps of two bytes or more share one of the piece's pairs.
    for (std::size_t at = 0; at + 1 < piece.size(); ++at) {
        const auto found = index.by_pair.find(PairAt(piece, at));
        if (found == index.by_pair.end()) continue;
        const std::vector<std::size_t>& list = found->second;
        for (auto rule = list.end(); rule != list.begin() && *(rule - 1) >= since;) {
            --rule;
            if (CanOverlap(piece, rules.replacements[*rule])) return true;
        }
    }
    return false;
}

// FindPatternBlock for a query at rules.settled. The latest remover within a
// piece is the latest among its own lookup and those of the two pieces one
// byte shorter inside it, so each length builds on the one before.
std::optional<PatternBlock> FindBlockBySettledIndex(const FoldedRules& rules, std::string_view folded,
                                                    std::size_t remover_limit)
{
    const std::vector<bool>& lengths = rules.index.pattern_lengths;  // empty while nothing is settled
    const std::size_t bound = std::min(remover_limit, rules.settled);
    std::vector<std::size_t> latest(folded.size(), 0);  // latest remover, plus one, within the piece at each offset
    std::size_t latest_anywhere = 0;
    for (std::size_t length = 1; length <= folded.size(); ++length) {
        const bool short_piece = length <= MaxPieceLength;
        const bool looked_up = length < lengths.size() && lengths[length];
        if (!short_piece && !looked_up && length < folded.size()) continue;
        for (std::size_t offset = 0; offset + length <= folded.size(); ++offset) {
            std::size_t mark = looked_up ? LatestWithPattern(rules, folded.substr(offset, length), bound) : 0;
            latest_anywhere = std::max(latest_anywhere, mark);
            if (short_piece) {
                if (length > 1) mark = std::max({mark, latest[offset], latest[offset + 1]});
                latest[offset] = mark;
            }
        }
        if (!short_piece && length < folded.size()) continue;
        for (std::size_t offset = 0; offset + length <= folded.size(); ++offset) {
            const std::size_t mark = short_piece ? latest[offset] : latest_anywhere;
            if (mark == 0) continue;
            if (!MayBringBackSince(rules, folded.substr(offset, length), mark - 1, remover_limit))
                return PatternBlock{mark - 1, offset, length};
        }
    }
    return std::nullopt;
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
    for (std::size_t k = rules.settled; k < count; ++k) {
        if (FindPatternBlock(rules, k, rules.patterns[k], k)) rules.never_matches[k] = true;
        SettleNextRule(rules);
    }
}

void ReplaceUnsettledPattern(FoldedRules& rules, std::string_view pattern)
{
    rules.patterns[rules.settled] = FoldCase(pattern);
    rules.pattern_bytes[rules.settled] = BytesOf(rules.patterns[rules.settled]);
}

void SettleNextRule(FoldedRules& rules)
{
    SettledRulesIndex& index = rules.index;
    const std::size_t k = rules.settled++;
    const std::size_t mark = k + 1;
    const std::string& pattern = rules.patterns[k];
    const std::string& replacement = rules.replacements[k];
    if (pattern.empty()) return;  // matches nowhere: neither removes nor brings back
    const std::size_t hash = PatternHash(pattern);
    index.by_pattern[hash].push_back(k);
    if (index.pattern_filter.empty()) index.pattern_filter.resize(PatternFilterBits);
    index.pattern_filter[hash % PatternFilterBits] = true;
    if (index.pattern_lengths.size() <= pattern.size()) index.pattern_lengths.resize(pattern.size() + 1, false);
    index.pattern_lengths[pattern.size()] = true;
    if (rules.never_matches[k]) return;
    if (replacement.empty()) {
        if (pattern.size() >= 2) {
            index.deleting_longer = mark;
        } else {
            if (index.deleting_byte[Byte(pattern[0])] == 0) index.deleted_bytes.push_back(Byte(pattern[0]));
            index.deleting_byte[Byte(pattern[0])] = mark;
        }
        return;
    }
    for (char c : replacement) index.containing[Byte(c)] = mark;
    if (replacement.size() == 1) index.being[Byte(replacement[0])] = mark;
    index.starting[Byte(replacement.front())] = mark;
    index.ending[Byte(replacement.back())] = mark;
    for (std::size_t at = 0; at + 1 < replacement.size(); ++at) {
        std::vector<std::size_t>& list = index.by_pair[PairAt(replacement, at)];
        if (list.empty() || list.back() != k) list.push_back(k);
    }
}

std::optional<PatternBlock> FindPatternBlock(const FoldedRules& rules, std::size_t position,
                                             std::string_view pattern, std::size_t remover_limit)
{
    const std::string folded = FoldCase(pattern);
    if (position == rules.settled) return FindBlockBySettledIndex(rules, folded, remover_limit);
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
