#include "builtin_rules.h"

// Windows-1251 bytes, written as escapes so the table reads the same in any editor.
const std::array<BuiltinRule, BuiltinRuleCount> BuiltinRules = {{
    {"\xE5", "\xFD"},                              //  1 е -> э
    {"\xE8", "\xFB"},                              //  2 и -> ы
    {"\xF6\xB3", "\xE4\xF1\xE8"},                  //  3 ці -> дси
    {"\xF6\xFF", "\xE4\xF1\xFF"},                  //  4 ця -> дся
    {"\xF6\xFE", "\xE4\xF1\xFE"},                  //  5 цю -> дсю
    {"\xF6\xFC", "\xE4\xF1\xFC"},                  //  6 ць -> дсь
    {"\xF6\xFC\xEE", "\xE4\xF1\xB8"},              //  7 цьо -> дсё
    {"\xFC\xEE", "\xB8"},                          //  8 ьо -> ё
    {"\xF7\xEE", "\xF7\xB8"},                      //  9 чо -> чё
    {"\xF9\xEE", "\xF9\xB8"},                      // 10 що -> щё
    {"\xF8\xEE", "\xF8\xB8"},                      // 11 шо -> шё
    {"\xB3", "\xE8"},                              // 12 і -> и
    {"\xBA", "\xE9\xE9\xE5"},                      // 13 є -> ййе
    {"\xBF", "\xE9\xE9\xE8"},                      // 14 ї -> ййи
    {" \xA5 ", "\xF2\xE2\xFD\xF0\xE4\xE5\xE3\xFD"},  // 15 " Ґ " -> твэрдегэ (joins the words)
    {"\xA5", "\xE3\xE3"},                          // 16 Ґ -> гг
}};

bool AppendBuiltinRules(RuleStore& store) noexcept
{
    for (const BuiltinRule& row : BuiltinRules)
        if (!AppendRule(store, row.pattern, row.replacement)) return false;
    return true;
}

bool StartsWithBuiltinRules(const RuleStore& store) noexcept
{
    if (store.size() < BuiltinRuleCount) return false;
    for (std::size_t i = 0; i < BuiltinRuleCount; ++i)
        if (store[i].pattern != BuiltinRules[i].pattern || store[i].replacement != BuiltinRules[i].replacement)
            return false;
    return true;
}
