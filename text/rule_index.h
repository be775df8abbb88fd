// The rule index: for each rule after the leading ones, one gram that every
// match of its pattern contains, so that rewriting can pass over a rule
// whose gram the text lacks without searching for it.
//
// LoadRuleList builds the index; IndexRules builds it for a list filled by
// hand. The index describes the rules as they were when it was built, and
// rewriting uses it only while the list holds exactly as many rules as it
// covers; otherwise every rule is searched for. After changing rules in place,
// or replacing them by the same number of others, call IndexRules again.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "gram_set.h"

struct RuleList;

struct RuleIndex {
    std::size_t indexed_rules = 0;   // the list's size when the index was built
    std::size_t first_filtered = 0;  // rules before it are searched for in every text
    // GramHash of the chosen gram of rule first_filtered + i's folded pattern.
    std::vector<std::uint32_t> pattern_grams;
    GramLengths gram_lengths = 0;  // the lengths of those grams
};

// (Re)builds list.index for list.rules. Never throws: when memory runs out the
// index is left empty, covering no rules, and false is returned.
bool IndexRules(RuleList& list) noexcept;

// Whether rewriting through list may pass over rules by list.index.
bool IndexFiltersRules(const RuleList& list);
