#include "rule_list.h"

#include "builtin_rules.h"
#include "dictionary_format.h"

static_assert(DictionaryLineSlack >= RuleTextOverread, "a line's rule is copied in blocks that may pass its end");

void LoadRuleList(RuleList& list, const char* dictionary_path) noexcept
{
    // Every hand-off starts again from an empty list. Its storage goes too: it
    // was cut to the last dictionary's size, which the next one may not fit.
    list = RuleList();
    RuleIndexBuilder builder;
    if (AppendBuiltinRules(list.rules)) {
        // The index is built as the rules come; if it runs out of memory the
        // rules still load, and FinishRuleIndex tries again from the list.
        bool indexing = StartRuleIndex(builder);
        ForEachDictionaryRule(dictionary_path,
                              [&](std::size_t, std::string_view pattern, std::string_view replacement) {
                                  // Out of memory: keep what was appended and stop, closing the file.
                                  if (!AppendRuleOverreading(list.rules, pattern, replacement)) return false;
                                  indexing = indexing && AddToRuleIndex(builder, pattern);
                                  return true;
                              },
                              nullptr, [&](std::size_t file_bytes) {
                                  ReserveRuleTexts(list.rules, file_bytes);
                                  indexing = StartRuleIndex(builder, ExpectedDictionaryRules(file_bytes));
                              });
    }
    // The list stays as it is until the next hand-off: give back the spare
    // room. (The file is read once only: it may be a device or a pipe.)
    FinishRuleStore(list.rules);
    FinishRuleIndex(builder, list.rules, list.index);
}
