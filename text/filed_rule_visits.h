// The visiting of filed rules: the rules an index files by gram are applied
// in list order, each only when the text holds its grams at its turn. The
// index is asked which rules are filed under the grams the text holds and
// those its replacements bring in (rule_index.h); the text is changed in the
// working text (working_text.h).
#pragma once

#include <cstddef>
#include <cstdint>

#include "fallible_vector.h"
#include "gram_counts.h"
#include "rule_index.h"
#include "rule_store.h"
#include "waiting_rules.h"
#include "working_text.h"

// A gram that the text did not hold before the step that brought it in, and
// that rules may be filed under.
struct NewGram {
    std::uint32_t hash;
    std::uint32_t length;  // in bytes: 1 to MaxGramLength, or LongGramLength
    FiledRange filed;      // where its rules are among the index's entries
};

// The rules still to visit are bits in words of the machine's own width:
// taking and testing them is one instruction each on a 32-bit processor too.
using PendingWord = std::size_t;
inline constexpr unsigned PendingBits = sizeof(PendingWord) * 8;

// What a visit works in: the counts of the text's grams, the rules waiting
// for a gram, the grams a step brought in or took away and the rules still
// to visit. Kept
// from one text to the next by a caller that rewrites many, its tables only
// grow, so that a text after the first takes no memory.
struct FiledRuleScratch {
    GramCounts grams;
    WaitingRules waiting;
    FallibleVector<NewGram> new_grams;
    FallibleVector<std::uint32_t> new_checks;
    FallibleVector<std::uint32_t> vanished;
    FallibleVector<PendingWord> pending;
    FallibleVector<PendingWord> pending_words;
    bool finished = false;  // the last visit ran to its end
};

// Applies, in list order, every rule from first_filtered on whose grams the
// text holds at its turn: the rules that the text's grams let match are
// queued at the start, and those that the grams a replacement brings in let
// match when it does, so every rule still works on the whole output of the
// rules before it. The index must cover the rules (IndexCovers), and
// first_filtered be at least its FirstFilteredRule. False when memory ran out.
bool VisitFiledRules(const RuleStore& rules, const RuleIndex& index, std::size_t first_filtered,
                     WorkingText& working, FiledRuleScratch& scratch) noexcept;
