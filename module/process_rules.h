// The module's own state behind its seam (text_operation.h): the rule list
// it rewrites through and the dictionary it reads that list from. The
// tests and the tool reach them here; the module's other files never do.
#pragma once

#include "rule_list.h"

// Read from the host's current directory at every hand-off.
inline constexpr char DictionaryFileName[] = "qorZQUkr.dic";

// The list the module's text calls rewrite through now; empty until the
// first hand-off.
const RuleList& LoadedRuleList() noexcept;

// Makes `list` the one the text calls rewrite through, as a hand-off does
// with the list it loads. False when memory ran out; the list before stays.
bool UseRuleList(RuleList&& list) noexcept;
