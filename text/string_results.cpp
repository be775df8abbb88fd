/*
 * Turns the rewriting calls that report running out of memory by returning false into ones that
 * throw std::bad_alloc and return std::string or RuleList values. The first three build into a
 * fresh local buffer or list and copy it out only after the call succeeded.
 */
#include "string_results.h"

#include <new>

std::string ReplaceAllIgnoreCase(std::string_view text, std::string_view pattern,
                                 std::string_view replacement)
{
    ByteBuffer result;
    if (!ReplaceAllInto(text, pattern, replacement, result)) throw std::bad_alloc();
    return std::string(View(result));
}

std::string RewriteWith(const RuleList& list, std::string_view text)
{
    ByteBuffer result;
    if (!RewriteThrough(list, text, result)) throw std::bad_alloc();
    return std::string(View(result));
}

RuleList CopyOf(const RuleList& list)
{
    RuleList copy;
    if (!CopyRules(list, copy)) throw std::bad_alloc();
    return copy;
}

void AppendRuleOrThrow(RuleList& list, std::string_view pattern, std::string_view replacement)
{
    if (!AppendRule(list, pattern, replacement)) throw std::bad_alloc();
}
