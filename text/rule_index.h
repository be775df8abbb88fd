// The rule index: for each rule after the leading ones, two grams that every
// match of its pattern contains, so that rewriting can pass over a rule
// whose grams the text lacks without searching for it.
//
// LoadRuleList builds the index; IndexRules builds it for a list filled by
// hand. The index describes the rules as they were when it was built, and
// rewriting uses it only while the list holds exactly as many rules as it
// covers; otherwise every rule is searched for. After changing rules in place,
// or replacing them by the same number of others, call IndexRules again.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fallible_vector.h"
#include "gram_set.h"

struct RuleList;

struct RuleIndex {
    std::size_t indexed_rules = 0;   // the list's size when the index was built
    std::size_t first_filtered = 0;  // rules before it are searched for in every text
    // GramHash of the two chosen grams of rule first_filtered + i's folded
    // pattern, at 2i and 2i + 1: its two least common ones, or the whole
    // pattern twice when it is no longer than a gram.
    FallibleVector<std::uint32_t> pattern_grams;
    GramLengths gram_lengths = 0;  // the lengths of those grams
};

inline constexpr std::size_t GramsPerRule = 2;

// (Re)builds list.index for list.rules. When memory runs out the index is left
// empty, covering no rules, and false is returned.
bool IndexRules(RuleList& list) noexcept;

// Whether rewriting through list may pass over rules by list.index.
bool IndexFiltersRules(const RuleList& list) noexcept;

// Loading builds the index as it appends rules, counting each pattern's grams
// while it is at hand: StartRuleIndex, then AddToRuleIndex for every rule
// after the built-in rows, then FinishRuleIndex, which chooses each rule's
// grams from the counts, reading the patterns from the list. The three calls
// between them keep the builder's state and nothing else.
struct RuleIndexBuilder {
    FallibleVector<std::uint16_t> gram_counts;  // grams of MaxGramLength bytes seen, by hash bucket
    std::size_t patterns = 0;                   // patterns counted
    ByteBuffer folded;                          // scratch: the pattern at hand, folded
};

// Both false when memory ran out; the builder then sees no more patterns, and
// FinishRuleIndex indexes the list afresh if it can.
bool StartRuleIndex(RuleIndexBuilder& builder) noexcept;
bool AddToRuleIndex(RuleIndexBuilder& builder, std::string_view pattern) noexcept;

// Makes list.index from what the builder saw, or, when it did not see exactly
// the list's rules after the built-in rows (loading stopped part way), as
// IndexRules does. False when the list is left without an index.
bool FinishRuleIndex(RuleIndexBuilder& builder, RuleList& list) noexcept;
