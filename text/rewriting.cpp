/*
 * Rewrites text through a rule list on memory that may run out, where every failure comes back as
 * false. RewriteThrough wraps the text in spaces into result, or applies the built-in rows while
 * wrapping, then copies it into the scratch working text. There it substitutes each rule not filed
 * in a covering index, lets VisitFiledRules handle the filed ones, and copies the working text
 * back into result.
 */
#include "rewriting.h"

#include <algorithm>

#include "builtin_rewrite.h"
#include "builtin_rules.h"

bool ReplaceAllInto(std::string_view text, std::string_view pattern, std::string_view replacement,
                    ByteBuffer& result) noexcept
{
    WorkingText working;
    if (!StartWorkingText(working, text) ||
        Substitute(working, pattern, replacement) == Substitution::OutOfMemory)
        return false;
    result = static_cast<ByteBuffer&&>(working.text);
    return true;
}

bool RewriteThrough(const RuleList& list, std::string_view text, ByteBuffer& result,
                    RewriteScratch& scratch) noexcept
{
    std::size_t next_rule = 0;
    ByteBuffer& wrapped = result;
    if (StartsWithBuiltinRules(list.rules)) {
        if (!WrapAndApplyBuiltinRules(text, wrapped)) return false;
        // A list of only the built-in rows is finished here, since wrapped is result.
        if (list.rules.size() == BuiltinRuleCount) return true;
        next_rule = BuiltinRuleCount;
    } else {
        // The size test keeps text.size() + 2 from passing ByteBuffer::MaxSize().
        if (text.size() > ByteBuffer::MaxSize() - 2 || !wrapped.resize_for_overwrite(text.size() + 2)) return false;
        wrapped[0] = ' ';
        if (!text.empty()) CopyBytes(wrapped.data() + 1, text.data(), text.size());
        wrapped[text.size() + 1] = ' ';
    }
    WorkingText& working = scratch.working;
    if (!StartWorkingText(working, View(wrapped))) return false;

    const RuleStore& rules = list.rules;
    const bool filtered = IndexFiltersRules(list);
    // Taking the max keeps the built-in rows from being applied twice; without a covering index
    // this is the list's size, so the loop runs every rule.
    const std::size_t first_filtered = filtered ? std::max(FirstFilteredRule(list.index), next_rule) : rules.size();
    for (std::size_t i = next_rule; i < first_filtered; ++i) {
        const ReplacementRule rule = rules[i];
        if (Substitute(working, rule.pattern, rule.replacement) == Substitution::OutOfMemory) return false;
    }
    if (filtered && !VisitFiledRules(rules, list.index, first_filtered, working, scratch.visits)) return false;
    return result.assign(working.text.data(), working.text.size());
}

bool RewriteThrough(const RuleList& list, std::string_view text, ByteBuffer& result) noexcept
{
    // Fresh scratch takes its buffers anew on every call.
    RewriteScratch scratch;
    return RewriteThrough(list, text, result, scratch);
}
