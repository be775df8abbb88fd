#include "builtin_rewrite.h"

#include <new>

#include "builtin_pass.h"
#include "search_path.h"

bool StartsWithBuiltinRules(const RuleList& list)
{
    if (list.rules.size() < BuiltinRuleCount) return false;
    for (std::size_t i = 0; i < BuiltinRuleCount; ++i)
        if (list.rules[i].pattern != BuiltinRules[i].pattern ||
            list.rules[i].replacement != BuiltinRules[i].replacement)
            return false;
    return true;
}

void WrapAndApplyBuiltinRules(std::string_view text, std::string& out)
{
    using namespace builtin_pass;
    const std::size_t size = text.size();
    if (size > (out.max_size() - CopySlack - 2) / MaxGrowth) throw std::bad_alloc();
    out.resize(Room(size));
    out.resize(ActiveByteKernels->apply_builtin_rules(reinterpret_cast<const unsigned char*>(text.data()), size, out.data()));
}
