// Rule lists the tests build by hand: given pairs alone, or after the
// built-in rules as a dictionary's rules come. A pair that cannot be appended
// ends the run, since that is a fault in the test itself.
#pragma once

#include "fixtures.h"
#include "rule_list.h"

RuleList RuleListOf(const RulePairs& pairs);
RuleList BuiltinsAnd(const RulePairs& dictionary = {});
