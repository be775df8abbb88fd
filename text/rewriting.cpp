#include "rewriting.h"

#include <algorithm>

#include "builtin_rewrite.h"
#include "builtin_rules.h"
#include "filed_rule_visits.h"
#include "working_text.h"

bool ReplaceAllInto(std::string_view text, std::string_view pattern, std::string_view replacement,
                    ByteBuffer& result) noexcept
{
    WorkingText working;
    if (!result.assign(text.data(), text.size()) || !StartWorkingText(working, static_cast<ByteBuffer&&>(result)))
        return false;
    if (Substitute(working, pattern, replacement) == Substitution::OutOfMemory) return false;
    result = static_cast<ByteBuffer&&>(working.text);
    return true;
}

bool RewriteThrough(const RuleList& list, std::string_view text, ByteBuffer& result) noexcept
{
    std::size_t next_rule = 0;
    ByteBuffer& wrapped = result;
    if (StartsWithBuiltinRules(list.rules)) {
        if (!WrapAndApplyBuiltinRules(text, wrapped)) return false;
        if (list.rules.size() == BuiltinRuleCount) return true;
        next_rule = BuiltinRuleCount;
    } else {
        if (text.size() > ByteBuffer::MaxSize() - 2 || !wrapped.resize_for_overwrite(text.size() + 2)) return false;
        wrapped[0] = ' ';
        if (!text.empty()) CopyBytes(wrapped.data() + 1, text.data(), text.size());
        wrapped[text.size() + 1] = ' ';
    }
    WorkingText working;
    if (!StartWorkingText(working, static_cast<ByteBuffer&&>(wrapped))) return false;

    const RuleStore& rules = list.rules;
    const bool filtered = IndexFiltersRules(list);
    const std::size_t first_filtered = filtered ? std::max(FirstFilteredRule(list.index), next_rule) : rules.size();
    for (std::size_t i = next_rule; i < first_filtered; ++i) {
        const ReplacementRule rule = rules[i];
        if (Substitute(working, rule.pattern, rule.replacement) == Substitution::OutOfMemory) return false;
    }
    if (filtered && !VisitFiledRules(rules, list.index, first_filtered, working)) return false;
    result = static_cast<ByteBuffer&&>(working.text);
    return true;
}
