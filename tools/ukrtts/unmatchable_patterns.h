// Which patterns can never match at their place in the rule list, because an
// earlier rule has already removed from every text something they contain.
//
// Reasoning on the case-folded text, where every rule acts exactly as on the
// real text. After a rule with pattern P and a non-empty replacement R, a piece
// of text containing P can only be present where it overlaps an inserted copy
// of R, since the search leaves no match in the text it copies unchanged. So a
// piece Q that contains P is gone after that rule unless Q and R can be laid
// over each other, sharing at least one position and agreeing there; an empty
// R can only re-form Q across the gap it leaves, so only when P has two bytes
// or more. Each later rule likewise brings Q back only where Q overlaps its
// replacement (or spans the gap of an empty one, when Q has two bytes or more).
// A pattern that contains a piece gone at its place in the list never matches,
// and a rule that never matches changes no text, so it brings nothing back.
//
// The conclusion "never matches" is therefore always right; some patterns that
// cannot match are not found (the overlap test ignores what surrounds an
// inserted replacement). Only pieces up to MaxPieceLength bytes are tried, and
// the whole pattern.
//
// A dictionary has up to some hundred thousand rules, so the rules whose marks
// are settled are indexed: a query at the first unsettled rule looks up the
// pieces of its pattern instead of walking back over every earlier rule, and
// finds the replacements that overlap a piece by its beginnings and endings
// rather than by trying each replacement that shares a pair of bytes with it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "builtin_rules.h"
#include "open_table.h"
#include "rule_list.h"

inline constexpr std::size_t MaxPieceLength = 32;

// Per 64-bit fingerprint of a text, the latest rules (plus one) whose
// replacement is that text, begins with it, ends with it.
struct ReplacementTextMarks {
    struct Marks {
        std::uint32_t whole = 0, beginning = 0, ending = 0;
    };
    // The key in two halves, so that a slot takes 20 bytes, not 24: a table
    // for a hundred thousand replacements is tens of megabytes.
    struct Slot {
        using Key = std::uint64_t;
        std::uint32_t key_low = 0, key_high = 0;  // key 0: empty
        Marks marks;
        static std::size_t Hash(Key key) { return static_cast<std::size_t>(key); }
        bool Empty() const { return key_low == 0 && key_high == 0; }
        bool Holds(Key key) const { return KeyOf() == key; }
        Key KeyOf() const { return std::uint64_t{key_high} << 32 | key_low; }
        void Take(Key key)
        {
            key_low = static_cast<std::uint32_t>(key);
            key_high = static_cast<std::uint32_t>(key >> 32);
        }
    };
    OpenTable<Slot, 1024> table;  // key and marks side by side: one cache line per probe
    void Reserve(std::size_t entries) { table.Reserve(entries); }
    Marks& Raise(std::uint64_t key) { return table.Insert(key).first->marks; }  // the entry, made if new
    Marks Get(std::uint64_t key) const
    {
        const Slot* const slot = table.Find(key);
        return slot ? slot->marks : Marks();
    }
};

// Per pair of bytes, the rules whose replacement holds it, in the order added
// (ascending). Each list lies in one block: the checks walk a pair's rules
// from the latest back, and a chain through a shared array would cost a wait
// for memory at every rule of a long list. A pair of a few rules keeps them in
// its slot: most pairs have few, and a list of its own for each would cost an
// allocation or more for nearly every pair of every replacement.
struct PairRules {
    static constexpr std::size_t InSlot = 3;
    struct Slot {
        using Key = std::uint16_t;
        std::uint16_t pair = 0;
        std::uint16_t held = 0;  // rules in `first` while list is 0; with list 0 as well: an empty slot
        std::uint32_t list = 0;  // once it has more: its list in `lists`, plus one
        std::array<std::uint32_t, InSlot> first{};
        static std::size_t Hash(Key key) { return key; }
        bool Empty() const { return held == 0 && list == 0; }
        bool Holds(Key key) const { return pair == key; }
        Key KeyOf() const { return pair; }
        void Take(Key key) { pair = key; }
    };
    OpenTable<Slot, 64> table;
    std::vector<std::vector<std::uint32_t>> lists;
    void Add(std::uint16_t pair, std::size_t rule);  // rules come in ascending order
    std::span<const std::uint32_t> Find(std::uint16_t pair) const;  // empty when no rule holds it
};

// Per fingerprint of a folded pattern, the rules with that pattern, in the
// order added (ascending). Nearly every pattern is a few rules' at most, kept
// in its slot; only a pattern of more rules gets a list of its own.
struct PatternRules {
    static constexpr std::size_t InSlot = 3;
    struct Slot {
        using Key = std::uint64_t;
        std::uint64_t key = 0;   // 0: an empty slot
        std::uint32_t list = 0;  // once there are more: their list in `lists`, plus one
        std::uint32_t held = 0;  // rules in `first` while list is 0
        std::array<std::uint32_t, InSlot> first{};
        static std::size_t Hash(Key k) { return static_cast<std::size_t>(k); }
        bool Empty() const { return key == 0; }
        bool Holds(Key k) const { return key == k; }
        Key KeyOf() const { return key; }
        void Take(Key k) { key = k; }
    };
    OpenTable<Slot, 64> table;
    std::vector<std::vector<std::uint32_t>> lists;
    void Add(std::uint64_t key, std::size_t rule);  // key not 0
    void Reserve(std::size_t rules) { table.Reserve(rules); }  // room for them at once
    std::span<const std::uint32_t> Find(std::uint64_t key) const;  // empty when no rule has it
};

// What the settled rules can do to a piece, found by lookup. Rule numbers are
// stored plus one, so 0 stands for none.
struct SettledRulesIndex {
    // Every non-empty folded pattern, by its fingerprint (patterns are
    // compared before use, so a shared one costs time, never a wrong answer).
    PatternRules by_pattern;
    // One bit per hash value modulo its size: most pieces are no pattern, and
    // a clear bit says so without a probe of the table's memory.
    // (Words and bytes rather than vector<bool>, whose every access is a
    // call of its own in the fuzz build, made for every piece of a query.)
    std::vector<std::uint64_t> pattern_filter;  // 64 bits a word
    std::vector<unsigned char> pattern_lengths;  // [n] not 0: some pattern has n bytes
    // Rules that may bring text back: they have a non-empty pattern and are
    // not known to change no text. Latest such rule whose non-empty replacement
    // holds a byte, is that one byte, starts or ends with it:
    std::array<std::size_t, 256> containing{}, being{}, starting{}, ending{};
    // Rules whose non-empty replacement holds two bytes in a row, by the pair;
    // any overlap of two bytes or more holds one of the piece's pairs.
    PairRules by_pair;
    // The same rules by the fingerprints of their whole folded replacement
    // and of each of its beginnings and endings of 2 to MaxPieceLength bytes.
    // Every overlap of a piece with a replacement ends within the piece, or
    // starts within it, or holds it whole; the first two kinds are built up
    // from the piece's own beginnings, endings and the replacements inside
    // it, by lookup. Fingerprints that collide can only make a piece seem to
    // come back, never hide that it does.
    // Filled from text_rules (those rules, in order) when first needed, and
    // kept up to date from there: a cache, so it may change in a query.
    mutable ReplacementTextMarks replacement_texts;
    mutable std::size_t texts_through = 0;  // text_rules[0, texts_through) are in it
    std::vector<std::size_t> text_rules;
    mutable std::size_t pair_tries = 0;  // replacements tried for overlaps by their pairs
    std::size_t pair_tries_per_rule = 64;  // before the lookup above is filled (tests set 0)
    // Rules with an empty replacement: latest with a longer pattern, and by
    // the byte that forms the whole pattern.
    std::size_t deleting_longer = 0;
    std::array<std::size_t, 256> deleting_byte{};
    std::vector<unsigned char> deleted_bytes;  // those with a deleting_byte entry
};

// The rules case-folded, with the bytes each side uses, ready for many queries.
struct FoldedRules {
    using ByteSet = std::array<std::uint64_t, 4>;
    std::vector<std::string> patterns;
    std::vector<std::string> replacements;
    std::vector<ByteSet> pattern_bytes;
    std::vector<ByteSet> replacement_bytes;
    std::vector<bool> never_matches;  // known to change no text
    // Rules before `settled` have their final never_matches mark and are in
    // `index`; later changes to those marks are not seen by the index.
    std::size_t settled = 0;
    SettledRulesIndex index;
};

FoldedRules FoldRules(const RuleList& list);

// A proof that a pattern cannot match: the piece pattern[offset, offset+length)
// is absent from every text after the rule remover removed it.
struct PatternBlock {
    std::size_t remover;  // index in the list
    std::size_t offset;
    std::size_t length;
};

// Whether `pattern` can occur in the text that the rule at index `position`
// receives. Only rules below remover_limit count as removers; the rules from
// there up to `position` are taken into account only as ones that may bring
// text back. Nothing when the pattern may match (or is empty). Fast when
// `position` is rules.settled; other positions walk the rules one by one.
// known_open_below: the same query with that remover_limit, at the same
// position and with nothing settled in between, found no block; the pieces
// whose latest remover is below it were open then and are so now, and are
// passed over (at rules.settled; the walk ignores it).
std::optional<PatternBlock> FindPatternBlock(const FoldedRules& rules, std::size_t position,
                                             std::string_view pattern, std::size_t remover_limit,
                                             std::size_t known_open_below = 0);

// Whether the pattern holds, in either case, a byte other than a space of
// some built-in row's pattern. Every row's pattern holds one, so a pattern
// without any has no piece that is a row's pattern, and no row removes a
// piece of it: FindPatternBlock with remover_limit BuiltinRuleCount finds
// nothing, and the check need not ask.
bool MayHoldBuiltinPattern(std::string_view pattern);

// Whether piece and replacement can be laid over each other with at least one
// shared position, agreeing wherever they overlap: the only ways an inserted
// replacement can take part in an occurrence of the piece. False when either
// is empty.
bool CanOverlap(std::string_view piece, std::string_view replacement);

// Marks each of the first `count` rules whose pattern never matches, in order,
// so that later queries know they bring nothing back, and settles them.
void MarkRulesThatNeverMatch(FoldedRules& rules, std::size_t count);

// FoldRules and MarkRulesThatNeverMatch for the built-in rows, which the list
// begins with, at once: the rows' part depends on them alone, so it is worked
// out once and copied. A check of a short dictionary spent much of its time
// on the sixteen rows.
FoldedRules FoldRulesWithBuiltinRowsMarked(const RuleList& list);

// Puts another pattern in place of the one of the rule at index `settled`,
// before that rule is settled: the analysis of a list being corrected.
void ReplaceUnsettledPattern(FoldedRules& rules, std::string_view pattern);

// Takes the rule at index `settled`, as marked now, into the index. A caller
// that marks rules itself settles each one before querying the next.
void SettleNextRule(FoldedRules& rules);
