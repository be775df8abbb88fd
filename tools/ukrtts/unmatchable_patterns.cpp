#include "unmatchable_patterns.h"

#include <algorithm>
#include <bit>
#include <limits>
#include <new>

#include "case_fold.h"

namespace {
// Bits of the pattern filter: about sixteen per rule, so a clear bit is the
// usual answer, and no more than the largest dictionaries need. A short list
// gets a short filter, so checking a small file costs no megabit clearing.
std::size_t PatternFilterBits(std::size_t rule_count)
{
    return std::bit_ceil(std::clamp<std::size_t>(rule_count * 16, 64, std::size_t{1} << 21));
}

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

}  // namespace

namespace {
// Whether a and b agree on their first n bytes. The texts compared are a few
// bytes long and compared over and over: a plain loop costs less than a call
// of the library's comparison, and much less in the fuzz build, where each
// such call is intercepted and its bytes recorded to steer the fuzzer.
bool SameBytes(const char* a, const char* b, std::size_t n)
{
    for (std::size_t i = 0; i < n; ++i)
        if (a[i] != b[i]) return false;
    return true;
}
}  // namespace

bool CanOverlap(std::string_view piece, std::string_view replacement)
{
    if (piece.empty() || replacement.empty()) return false;
    // The replacement starting within the piece: where the piece holds its
    // first byte, the rest of the piece from there begins the replacement
    // or the replacement begins it.
    for (std::size_t start = piece.find(replacement.front()); start != std::string_view::npos;
         start = piece.find(replacement.front(), start + 1)) {
        const std::size_t shared = std::min(piece.size() - start, replacement.size());
        if (SameBytes(piece.data() + start, replacement.data(), shared)) return true;
    }
    // The replacement starting before the piece: where it holds the piece's
    // first byte, past its own first.
    for (std::size_t start = replacement.find(piece.front(), 1); start != std::string_view::npos;
         start = replacement.find(piece.front(), start + 1)) {
        const std::size_t shared = std::min(replacement.size() - start, piece.size());
        if (SameBytes(replacement.data() + start, piece.data(), shared)) return true;
    }
    return false;
}

bool MayHoldBuiltinPattern(std::string_view pattern)
{
    static const ByteSet row_letters = [] {
        ByteSet letters{};
        for (const BuiltinRule& row : BuiltinRules)
            for (const char c : std::string_view(row.pattern)) {
                const auto folded = static_cast<unsigned char>(FoldCase(c));
                if (folded != ' ') letters[folded / 64] |= std::uint64_t{1} << (folded % 64);
            }
        return letters;
    }();
    for (const char c : pattern) {
        const auto folded = static_cast<unsigned char>(FoldCase(c));
        if (row_letters[folded / 64] >> (folded % 64) & 1) return true;
    }
    return false;
}

namespace {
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

// The latest of three marks. std::max of a list is a call of its own in the
// fuzz build, made for every piece.
std::size_t Latest(std::size_t a, std::size_t b, std::size_t c) { return std::max(a, std::max(b, c)); }

// text.substr(offset, length) for a piece known to lie within the text,
// without the range check, which the loops over every piece would pay for
// each one.
std::string_view PieceOf(std::string_view text, std::size_t offset, std::size_t length)
{
    return {text.data() + offset, length};
}

std::uint16_t PairAt(std::string_view text, std::size_t at)
{
    return static_cast<std::uint16_t>(Byte(text[at]) << 8 | Byte(text[at + 1]));
}

// Fingerprints of texts, built byte by byte so that every piece of a pattern
// gets its own from the piece one byte shorter.
constexpr std::uint64_t FingerprintBase = 0x9E3779B97F4A7C15u;

std::uint64_t Extend(std::uint64_t running, char c) { return running * FingerprintBase + Byte(c) + 1; }

std::uint64_t Key(std::uint64_t running)
{
    std::uint64_t x = running;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9u;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBu;
    x ^= x >> 31;
    return x == 0 ? 1 : x;  // 0 marks an empty slot
}

std::uint64_t Running(std::string_view text)
{
    std::uint64_t running = 0;
    for (char c : text) running = Extend(running, c);
    return running;
}

// The latest settled rule before `bound` whose folded pattern is `text`, plus
// one; 0 if none. `key` is Key(Running(text)), which the caller builds up
// byte by byte.
std::size_t LatestWithPattern(const FoldedRules& rules, std::string_view text, std::uint64_t key, std::size_t bound)
{
    const std::vector<std::uint64_t>& filter = rules.index.pattern_filter;
    if (filter.empty()) return 0;
    const auto bit = static_cast<std::size_t>(key % (filter.size() * 64));
    if ((filter[bit / 64] >> (bit % 64) & 1) == 0) return 0;
    const std::span<const std::uint32_t> list = rules.index.by_pattern.Find(key);
    for (auto at = std::lower_bound(list.begin(), list.end(), bound); at != list.begin();) {
        --at;
        if (rules.patterns[*at] == text) return *at + 1;
    }
    return 0;
}

// Whether a settled rule from `since` on may bring the piece back, as
// RemoverOf decides it rule by rule.
// What the one-byte entries of the index say: true when a settled rule from
// `since` on may bring the piece back by a one-byte overlap or a deletion.
// For a one-byte piece that is the whole answer.
bool MayBringBackByOneByte(const FoldedRules& rules, std::string_view piece, std::size_t since,
                           std::size_t remover_limit)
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
    return false;
}

// Whether a settled rule from `since` on has a replacement that holds the
// piece (two bytes or more) whole. Such a replacement holds each of the
// piece's pairs, so the rules with its rarest pair are enough.
bool HeldWholeSince(const FoldedRules& rules, std::string_view piece, std::size_t since)
{
    std::span<const std::uint32_t> rarest;
    for (std::size_t at = 0; at + 1 < piece.size(); ++at) {
        const std::span<const std::uint32_t> found = rules.index.by_pair.Find(PairAt(piece, at));
        if (found.empty()) return false;
        if (at == 0 || found.size() < rarest.size()) rarest = found;
    }
    for (auto rule = rarest.end(); rule != rarest.begin() && *(rule - 1) >= since;) {
        --rule;
        if (rules.replacements[*rule].find(piece) != std::string::npos) return true;
    }
    return false;
}

// Whether a settled rule from `since` on overlaps the piece by two bytes or
// more, trying each replacement that shares one of its pairs: such overlaps
// share one. Nothing when that takes more than `budget` tries.
std::optional<bool> OverlapsByPairs(const FoldedRules& rules, std::string_view piece, std::size_t since,
                                    std::size_t budget)
{
    for (std::size_t at = 0; at + 1 < piece.size(); ++at) {
        // Along a run of one byte the pair is the same, and so are its replacements.
        if (at > 0 && piece[at + 1] == piece[at] && piece[at] == piece[at - 1]) continue;
        const std::span<const std::uint32_t> found = rules.index.by_pair.Find(PairAt(piece, at));
        for (auto rule = found.end(); rule != found.begin() && *(rule - 1) >= since;) {
            --rule;
            if (budget == 0) return std::nullopt;
            --budget;
            ++rules.index.pair_tries;
            if (CanOverlap(piece, rules.replacements[*rule])) return true;
        }
    }
    return false;
}

// Trying the replacements that share a pair with a piece answers most
// dictionaries quickly, and filling the lookup of beginnings and endings
// costs about as much as checking them. So the tries are used until they
// come to pair_tries_per_rule for each rule of the list in all; from then on
// a short piece gets PairTries and then the lookup, which keeps the whole
// check near-linear in the dictionary's size.
constexpr std::size_t PairTries = 64;

std::size_t PairBudget(const FoldedRules& rules, std::size_t length)
{
    if (length > MaxPieceLength) return std::numeric_limits<std::size_t>::max();  // no lookup for it
    if (rules.index.texts_through > 0) return PairTries;
    const std::size_t total = rules.patterns.size() * rules.index.pair_tries_per_rule;
    return total - std::min(total, rules.index.pair_tries);
}

// The replacements' texts of the settled rules that may bring text back, by
// their fingerprints. Built on first use and brought up to date at each:
// most dictionaries need them for few patterns or none, and a table of every
// beginning and ending of a hundred thousand replacements costs time to fill.
const ReplacementTextMarks& SettledReplacementTexts(const FoldedRules& rules)
{
    const SettledRulesIndex& index = rules.index;
    ReplacementTextMarks& texts = index.replacement_texts;
    if (index.texts_through == 0) {
        // Room for the entries of every rule at once: growing on the way would
        // copy the table again and again. The rules so far tell how many of
        // the rest may bring text back, and replacements share many of their
        // beginnings and endings (words share first and last letters), so
        // about half of those entries are distinct; past that, it grows.
        // At most, an entry for every beginning and ending of every rule.
        auto entries_of = [&](std::size_t k) { return 2 * std::min(rules.replacements[k].size(), MaxPieceLength) + 1; };
        std::uint64_t so_far = 0;
        for (const std::size_t k : index.text_rules) so_far += entries_of(k);
        std::size_t most = 0;
        for (std::size_t k = 0; k < rules.replacements.size(); ++k) most += entries_of(k);
        const std::uint64_t projected = so_far / 2 * rules.patterns.size() / std::max<std::size_t>(rules.settled, 1);
        texts.Reserve(static_cast<std::size_t>(std::min<std::uint64_t>(projected, most)));
    }
    for (; index.texts_through < index.text_rules.size(); ++index.texts_through) {
        // Rules come in order, so each mark is the latest so far.
        const std::size_t k = index.text_rules[index.texts_through];
        const std::string& replacement = rules.replacements[k];
        const auto mark = static_cast<std::uint32_t>(k + 1);
        if (replacement.size() >= 2 && replacement.size() <= MaxPieceLength)
            texts.Raise(Key(Running(replacement))).whole = mark;
        const std::size_t longest = std::min(replacement.size(), MaxPieceLength);
        std::uint64_t beginning = 0;
        for (std::size_t length = 1; length <= longest; ++length) {
            beginning = Extend(beginning, replacement[length - 1]);
            if (length < 2) continue;
            texts.Raise(Key(beginning)).beginning = mark;
            texts.Raise(Key(Running(std::string_view(replacement).substr(replacement.size() - length)))).ending = mark;
        }
    }
    return texts;
}

// What a query at rules.settled knows of the pieces at one offset: the
// latest remover, plus one, within the piece; and for the pieces of the length
// last built, the latest replacements (plus one) inside, ending within,
// starting within, and overlapping by one of those two ways, and the piece's
// fingerprint.
struct PieceState {
    std::size_t latest = 0, inside = 0, ending = 0, starting = 0, overlapping = 0;
    std::uint64_t running = 0;  // of the piece the overlaps describe
    std::uint64_t before = 0;   // Running of folded[0, offset)
};

// The memory of one query, kept for the next: a check asks a few queries for
// each rule, many of them answered in less time than allocating takes.
struct QueryScratch {
    std::string folded;  // the pattern
    std::vector<PieceState> pieces;  // by offset
};

// The tool analyses one dictionary at a time, on one thread. Not a
// thread_local: on Windows that would bring the runtime's thread storage, and
// its calls into the system, into ukrtts.exe for a few kilobytes of scratch.
QueryScratch query_scratch;

// FindPatternBlock for a query at rules.settled. The latest remover within a
// piece is the latest among its own lookup and those of the two pieces one
// byte shorter inside it, so each length builds on the one before. So are,
// for pieces of up to MaxPieceLength bytes, the latest replacements that lie
// inside a piece, that end within it and that start within it: an overlap of
// a piece P ends within P when it ends within P less its last byte, or is a
// replacement inside P less its first byte, or is one that ends with P.
std::optional<PatternBlock> FindBlockBySettledIndex(const FoldedRules& rules, std::string_view folded,
                                                    std::size_t remover_limit, std::size_t known_open_below)
{
    const SettledRulesIndex& index = rules.index;
    const std::vector<unsigned char>& lengths = index.pattern_lengths;  // empty while nothing is settled
    const ReplacementTextMarks* texts = nullptr;  // fetched when first needed
    const std::size_t bound = std::min(remover_limit, rules.settled);
    std::vector<PieceState>& at = query_scratch.pieces;
    at.assign(folded.size(), PieceState());
    // A piece's fingerprint from those of the text before it and before its
    // end, in one step: Running(folded.substr(offset, length)) is
    // Running of [0, offset + length) less Running of [0, offset) times
    // FingerprintBase to the power of length.
    std::uint64_t whole = 0;
    for (std::size_t offset = 0; offset < folded.size(); ++offset) {
        at[offset].before = whole;
        whole = Extend(whole, folded[offset]);
    }
    auto running_before = [&](std::size_t end) { return end < folded.size() ? at[end].before : whole; };
    std::size_t overlaps_length = 0;  // of the pieces the states describe
    auto advance_overlaps = [&](std::size_t length) {
        for (std::size_t offset = 0; offset + length <= folded.size(); ++offset) {
            const unsigned char last = Byte(folded[offset + length - 1]);
            at[offset].running = Extend(at[offset].running, folded[offset + length - 1]);
            if (length == 1) {
                at[offset].overlapping = index.containing[last];
                at[offset].inside = index.being[last];
                at[offset].ending = index.ending[last];
                at[offset].starting = index.starting[last];
                continue;
            }
            // The shorter pieces' entries at offset and offset + 1, before offset is overwritten.
            at[offset].overlapping = std::max(at[offset].ending, at[offset + 1].starting);
            if (!texts) texts = &SettledReplacementTexts(rules);
            const ReplacementTextMarks::Marks found = texts->Get(Key(at[offset].running));
            const std::size_t inside_now = Latest(at[offset].inside, at[offset + 1].inside, found.whole);
            at[offset].ending = Latest(at[offset].ending, at[offset + 1].inside, found.ending);
            at[offset].starting = Latest(at[offset + 1].starting, at[offset].inside, found.beginning);
            at[offset].inside = inside_now;
        }
    };
    std::size_t latest_anywhere = 0;
    std::size_t highest = 0;  // of the short pieces' marks at the length last built
    std::uint64_t power = 1;  // FingerprintBase to the power of length
    for (std::size_t length = 1; length <= folded.size(); ++length) {
        power *= FingerprintBase;
        const bool short_piece = length <= MaxPieceLength;
        const bool looked_up = length < lengths.size() && lengths[length];
        // With no pattern of this length, the pieces' marks are those of the
        // pieces inside them: when none of those counts, nothing changes.
        // (The marks left from a shorter length count for nothing either.)
        if (short_piece && !looked_up && highest <= known_open_below) {
            if (length + 1 >= lengths.size()) return std::nullopt;  // nor will any
            continue;
        }
        if (!short_piece && !looked_up && length < folded.size()) continue;
        if (short_piece) highest = 0;
        for (std::size_t offset = 0; offset + length <= folded.size(); ++offset) {
            std::size_t mark = 0;
            if (looked_up) {
                const std::uint64_t running = running_before(offset + length) - at[offset].before * power;
                mark = LatestWithPattern(rules, PieceOf(folded, offset, length), Key(running), bound);
            }
            latest_anywhere = std::max(latest_anywhere, mark);
            if (short_piece) {
                if (length > 1) mark = Latest(mark, at[offset].latest, at[offset + 1].latest);
                at[offset].latest = mark;
                highest = std::max(highest, mark);
            }
        }
        if (short_piece && highest <= known_open_below) {
            // Nothing to check at this length. Once no pattern is longer, a
            // longer piece's removers are those of the pieces inside it, and
            // so are those of the whole of a long pattern: nothing to check
            // at any length.
            if (length + 1 >= lengths.size()) return std::nullopt;
            continue;
        }
        if (!short_piece && length < folded.size()) continue;
        for (std::size_t offset = 0; offset + length <= folded.size(); ++offset) {
            const std::size_t mark = short_piece ? at[offset].latest : latest_anywhere;
            if (mark <= known_open_below) continue;  // no remover, or one already answered for
            const std::string_view piece = PieceOf(folded, offset, length);
            const std::size_t since = mark - 1;
            if (MayBringBackByOneByte(rules, piece, since, remover_limit)) continue;
            if (length > 1) {
                const std::optional<bool> by_pairs = OverlapsByPairs(rules, piece, since, PairBudget(rules, length));
                if (by_pairs == true) continue;
                if (!by_pairs) {
                    // The overlaps are built up to this length only when a piece needs them.
                    while (overlaps_length < length) advance_overlaps(++overlaps_length);
                    if (at[offset].overlapping > since || HeldWholeSince(rules, piece, since)) continue;
                }
            }
            return PatternBlock{since, offset, length};
        }
    }
    return std::nullopt;
}
}  // namespace

namespace {

// Appends a rule to a slot of PairRules or PatternRules: in the slot while
// there is room, then, with those before it, in a list of the slot's own.
template <class Slot>
void AppendToSlot(Slot& slot, std::vector<std::vector<std::uint32_t>>& lists, std::uint32_t number)
{
    if (slot.list == 0) {
        if (slot.held < slot.first.size()) {
            slot.first[slot.held++] = number;
            return;
        }
        std::vector<std::uint32_t>& spilled = lists.emplace_back();
        spilled.reserve(4 * slot.first.size());
        spilled.assign(slot.first.begin(), slot.first.end());
        slot.list = static_cast<std::uint32_t>(lists.size());
        slot.held = 0;
    }
    lists[slot.list - 1].push_back(number);
}

}  // namespace

void PatternRules::Add(std::uint64_t key, std::size_t rule)
{
    AppendToSlot(*table.Insert(key).first, lists, static_cast<std::uint32_t>(rule));
}

std::span<const std::uint32_t> PatternRules::Find(std::uint64_t key) const
{
    const Slot* const slot = table.Find(key);
    if (!slot) return {};
    if (slot->list != 0) return lists[slot->list - 1];
    return {slot->first.data(), slot->held};
}

void PairRules::Add(std::uint16_t pair, std::size_t rule)
{
    Slot& slot = *table.Insert(pair).first;
    const auto number = static_cast<std::uint32_t>(rule);
    // A replacement holding the pair twice is listed once.
    const bool listed_last = slot.list == 0 ? slot.held > 0 && slot.first[slot.held - 1] == number
                                            : lists[slot.list - 1].back() == number;
    if (!listed_last) AppendToSlot(slot, lists, number);
}

std::span<const std::uint32_t> PairRules::Find(std::uint16_t pair) const
{
    const Slot* const slot = table.Find(pair);
    if (!slot) return {};
    if (slot->list != 0) return lists[slot->list - 1];
    return {slot->first.data(), slot->held};
}

namespace {
// Room for `count` rules, and the rules of the list from `first` on folded.
void FoldFrom(FoldedRules& folded, const RuleList& list, std::size_t first)
{
    const std::size_t count = list.rules.size();
    folded.patterns.reserve(count);
    folded.replacements.reserve(count);
    folded.pattern_bytes.reserve(count);
    folded.replacement_bytes.reserve(count);
    for (std::size_t k = first; k < count; ++k) {
        const ReplacementRule rule = list.rules[k];
        folded.patterns.push_back(FoldCase(rule.pattern));
        folded.replacements.push_back(FoldCase(rule.replacement));
        folded.pattern_bytes.push_back(BytesOf(folded.patterns.back()));
        folded.replacement_bytes.push_back(BytesOf(folded.replacements.back()));
    }
    folded.never_matches.resize(count, false);
}

void SetFilterBit(SettledRulesIndex& index, std::uint64_t key)
{
    const auto bit = static_cast<std::size_t>(key % (index.pattern_filter.size() * 64));
    index.pattern_filter[bit / 64] |= std::uint64_t{1} << (bit % 64);
}
}  // namespace

FoldedRules FoldRules(const RuleList& list)
{
    FoldedRules folded;
    FoldFrom(folded, list, 0);
    return folded;
}

void MarkRulesThatNeverMatch(FoldedRules& rules, std::size_t count)
{
    for (std::size_t k = rules.settled; k < count; ++k) {
        if (FindPatternBlock(rules, k, rules.patterns[k], k)) rules.never_matches[k] = true;
        SettleNextRule(rules);
    }
}

FoldedRules FoldRulesWithBuiltinRowsMarked(const RuleList& list)
{
    static const FoldedRules rows = [] {
        RuleList builtins;
        if (!AppendBuiltinRules(builtins.rules)) throw std::bad_alloc();
        FoldedRules folded = FoldRules(builtins);
        MarkRulesThatNeverMatch(folded, BuiltinRuleCount);
        // As before any query: what the queries cached and counted belongs
        // to the list the rows are copied into.
        folded.index.replacement_texts = ReplacementTextMarks();
        folded.index.texts_through = 0;
        folded.index.pair_tries = 0;
        return folded;
    }();
    FoldedRules folded;
    const std::size_t count = list.rules.size();
    // Room for every rule first, then the rows' part: one block each.
    auto copy_rows = [&](auto& to, const auto& from) {
        to.reserve(count);
        to.assign(from.begin(), from.end());
    };
    copy_rows(folded.patterns, rows.patterns);
    copy_rows(folded.replacements, rows.replacements);
    copy_rows(folded.pattern_bytes, rows.pattern_bytes);
    copy_rows(folded.replacement_bytes, rows.replacement_bytes);
    copy_rows(folded.never_matches, rows.never_matches);
    FoldFrom(folded, list, BuiltinRuleCount);
    folded.settled = rows.settled;
    // Sized for the whole list, as settling its first rule sizes them: room
    // first, which the rows' parts are then copied into, one block each.
    SettledRulesIndex& index = folded.index;
    const std::size_t filter_words = PatternFilterBits(count) / 64;
    index.pattern_filter.reserve(filter_words);
    index.text_rules.reserve(count);
    index.pattern_lengths.reserve(MaxPieceLength + 1);
    index = rows.index;
    index.pattern_filter.assign(filter_words, 0);
    for (std::size_t k = 0; k < rows.settled; ++k)
        if (!folded.patterns[k].empty()) SetFilterBit(index, Key(Running(folded.patterns[k])));
    index.by_pattern.Reserve(count);
    return folded;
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
    const std::uint64_t key = Key(Running(pattern));
    index.by_pattern.Add(key, k);
    if (index.pattern_filter.empty()) {
        // The first rule settled: room for all of them at once.
        index.pattern_filter.resize(PatternFilterBits(rules.patterns.size()) / 64);
        index.by_pattern.Reserve(rules.patterns.size());
        index.text_rules.reserve(rules.patterns.size());
        index.pattern_lengths.reserve(MaxPieceLength + 1);
    }
    SetFilterBit(index, key);
    if (index.pattern_lengths.size() <= pattern.size()) index.pattern_lengths.resize(pattern.size() + 1, 0);
    index.pattern_lengths[pattern.size()] = 1;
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
    for (std::size_t at = 0; at + 1 < replacement.size(); ++at) index.by_pair.Add(PairAt(replacement, at), k);
    index.text_rules.push_back(k);
}

std::optional<PatternBlock> FindPatternBlock(const FoldedRules& rules, std::size_t position,
                                             std::string_view pattern, std::size_t remover_limit,
                                             std::size_t known_open_below)
{
    std::string& folded = query_scratch.folded;
    folded.assign(pattern);
    for (char& c : folded) c = FoldCase(c);
    if (position == rules.settled) return FindBlockBySettledIndex(rules, folded, remover_limit, known_open_below);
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
