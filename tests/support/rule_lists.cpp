/*
 * Builds test rule lists from pattern-replacement pairs, alone or after the built-in rules; a pair
 * that AppendRule refuses prints its pattern and aborts the run.
 */
#include "builtin_rules.h"
#include "rule_lists.h"

#include <cstdio>
#include <cstdlib>

namespace {

void AppendAll(RuleList& list, const RulePairs& pairs)
{
    for (const auto& [pattern, replacement] : pairs) {
        if (!AppendRule(list, pattern, replacement)) {
            std::fprintf(stderr, "a test's rule list could not take the rule \"%s\"\n", U(pattern).c_str());
            std::abort();
        }
    }
}

}  // namespace

RuleList RuleListOf(const RulePairs& pairs)
{
    RuleList list;
    AppendAll(list, pairs);
    return list;
}

RuleList BuiltinsAnd(const RulePairs& dictionary)
{
    RuleList list;
    // Built-ins go first, so the pairs follow them.
    AppendBuiltinRules(list.rules);
    AppendAll(list, dictionary);
    return list;
}
