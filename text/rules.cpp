#include "rules.h"

#include <new>

RuleList ProcessRuleList;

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

bool SplitDictionaryLine(std::string_view line, std::string_view& pattern,
                         std::string_view& replacement)
{
    line = line.substr(0, line.find('\0'));
    const std::size_t separator = line.find(DictionarySeparator);
    if (separator == std::string_view::npos) return false;
    pattern = line.substr(0, separator);
    replacement = line.substr(separator + 1);
    return true;
}

std::FILE* detail::OpenDictionary(const char* path)
{
    // Binary: the text-mode rules (CR, SUB) are applied by the scanner on every platform alike.
    return path ? std::fopen(path, "rb") : nullptr;
}

void AppendBuiltinRules(RuleList& list)
{
    for (const BuiltinRule& row : BuiltinRules)
        list.rules.push_back({std::string(row.pattern), std::string(row.replacement)});
}

void LoadRuleList(RuleList& list, const char* dictionary_path) noexcept
{
    list.index = RuleIndex();
    RuleIndexBuilder builder;
    try {
        list.rules.clear();
        AppendBuiltinRules(list);
        StartRuleIndex(builder);
        ForEachDictionaryRule(dictionary_path,
                              [&](std::size_t, std::string_view pattern, std::string_view replacement) {
                                  list.rules.push_back({std::string(pattern), std::string(replacement)});
                                  AddToRuleIndex(builder, pattern);
                              });
        // The list stays as it is until the next hand-off: give back the spare room. (The file
        // is read once only: it may be a device or a pipe.)
        list.rules.shrink_to_fit();
    } catch (...) {
        // Out of memory: keep what was appended; the rule under construction is not.
    }
    FinishRuleIndex(builder, list);
}

void LoadReplacementRules() noexcept { LoadRuleList(ProcessRuleList, DictionaryFileName); }
