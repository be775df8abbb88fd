// The module's own state behind its seam (text_operation.h): the one rule
// list it rewrites through and the dictionary it reads that list from. The
// tests and the tool reach them here; the module's other files never do.
#pragma once

#include "rule_list.h"

// Read from the host's current directory at every hand-off.
inline constexpr char DictionaryFileName[] = "qorZQUkr.dic";

// The one list the module rewrites through; empty until the first hand-off.
extern RuleList ProcessRuleList;
