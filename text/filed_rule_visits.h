// The visiting of filed rules: the rules an index files by gram are applied
// in list order, each only when the text holds its grams at its turn. The
// index is asked which rules are filed under the grams the text holds and
// those its replacements bring in (rule_index.h); the text is changed in the
// working text (working_text.h).
#pragma once

#include <cstddef>

#include "rule_index.h"
#include "rule_store.h"
#include "working_text.h"

// Applies, in list order, every rule from first_filtered on whose grams the
// text holds at its turn: the rules that the text's grams let match are
// queued at the start, and those that the grams a replacement brings in let
// match when it does, so every rule still works on the whole output of the
// rules before it. The index must cover the rules (IndexCovers), and
// first_filtered be at least its FirstFilteredRule. False when memory ran out.
bool VisitFiledRules(const RuleStore& rules, const RuleIndex& index, std::size_t first_filtered,
                     WorkingText& working) noexcept;
