// Rewriting a text through a rule list on memory that may run out: the
// module's path, where a failure is a result and never an exception.
#pragma once

#include <string_view>

#include "fallible_vector.h"
#include "filed_rule_visits.h"
#include "rule_list.h"
#include "working_text.h"

// What rewriting works in besides its result: the working text and what the
// visit of filed rules keeps. A caller that rewrites text after text keeps
// one, so that its buffers, which only grow, serve every call after the
// first without taking memory; one at a time, never two calls at once.
struct RewriteScratch {
    WorkingText working;
    FiledRuleScratch visits;
};

// The text as the engine will receive it, into result (without a NUL):
// wrapped in one space on each side, then passed through every rule of the
// list in order. The same bytes for any list, but faster for some: a list
// that begins with the built-in rows has them applied in one pass, and one
// whose index covers it (rule_index.h) passes over the rules after them that
// cannot match. False when memory ran out; result then holds nothing of use.
bool RewriteThrough(const RuleList& list, std::string_view text, ByteBuffer& result,
                    RewriteScratch& scratch) noexcept;

// The same with scratch of its own, taken for the call.
bool RewriteThrough(const RuleList& list, std::string_view text, ByteBuffer& result) noexcept;

// Every match of pattern in text, found without regard to case, from the left
// and without overlap, replaced by replacement, into result. An empty pattern
// matches nowhere. False when memory ran out.
bool ReplaceAllInto(std::string_view text, std::string_view pattern, std::string_view replacement,
                    ByteBuffer& result) noexcept;
