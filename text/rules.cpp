#include "rules.h"

#include <algorithm>
#include <cstring>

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

bool AppendRule(RuleList& list, std::string_view pattern, std::string_view replacement) noexcept
{
    RuleStore& store = list.rules;
    const std::size_t start = store.bytes_.size();
    // Offsets are 32 bits: far more than any dictionary, and half the index of size_t on 64-bit hosts.
    if (pattern.size() > UINT32_MAX - start || replacement.size() > UINT32_MAX - start - pattern.size())
        return false;
    // Room first, so that the list is either appended to or left as it was.
    if (!store.ends_.make_room(1) || !store.bytes_.make_room(pattern.size() + replacement.size())) return false;
    static_cast<void>(store.bytes_.append(pattern.data(), pattern.size()));
    static_cast<void>(store.bytes_.append(replacement.data(), replacement.size()));
    const auto pattern_end = static_cast<std::uint32_t>(start + pattern.size());
    const auto replacement_end = static_cast<std::uint32_t>(store.bytes_.size());
    static_cast<void>(store.ends_.push_back({pattern_end, replacement_end}));
    return true;
}

void ClearRules(RuleList& list) noexcept
{
    list.rules.bytes_.clear();
    list.rules.ends_.clear();
    list.index = RuleIndex();
}

void TruncateRules(RuleList& list, std::size_t count) noexcept
{
    RuleStore& store = list.rules;
    if (count >= store.size()) return;
    store.bytes_.truncate(count == 0 ? 0 : store.ends_[count - 1].replacement);
    store.ends_.truncate(count);
    list.index = RuleIndex();
}

void ReserveRuleTexts(RuleList& list, std::size_t bytes) noexcept
{
    // Only a hint: without the room the list grows as it goes.
    static_cast<void>(list.rules.bytes_.reserve(list.rules.bytes_.size() + std::min(bytes, MaxReservedRuleTexts)));
    static_cast<void>(list.rules.ends_.reserve(list.rules.ends_.size() + ExpectedDictionaryRules(bytes)));
}

void FinishRuleStore(RuleList& list) noexcept
{
    list.rules.bytes_.shrink_to_fit();
    list.rules.ends_.shrink_to_fit();
}

bool CopyRules(const RuleList& from, RuleList& to) noexcept
{
    to.index = RuleIndex();
    if (to.rules.bytes_.CopyFrom(from.rules.bytes_) && to.rules.ends_.CopyFrom(from.rules.ends_)) return true;
    ClearRules(to);
    return false;
}

bool AppendBuiltinRules(RuleList& list) noexcept
{
    for (const BuiltinRule& row : BuiltinRules)
        if (!AppendRule(list, row.pattern, row.replacement)) return false;
    return true;
}

bool SplitDictionaryLine(std::string_view line, std::string_view& pattern,
                         std::string_view& replacement) noexcept
{
    // Sliced by hand: substr could throw, and nothing on the module's path may.
    const char* const text = line.data();
    const std::size_t length = std::min(line.find('\0'), line.size());
    const std::string_view usable(text, length);
    const std::size_t separator = usable.find(DictionarySeparator);
    if (separator == std::string_view::npos) return false;
    pattern = std::string_view(text, separator);
    replacement = std::string_view(text + separator + 1, length - separator - 1);
    return true;
}

std::FILE* detail::OpenDictionary(const char* path) noexcept
{
    // Binary: the text-mode rules (CR, SUB) are applied by the reader on every platform alike.
    return path ? std::fopen(path, "rb") : nullptr;
}

std::size_t detail::DictionarySize(std::FILE* file) noexcept
{
    // Only a file that can go to its end and back has a size; the stream
    // stays at its start either way.
    if (std::fseek(file, 0, SEEK_END) != 0) {
        std::clearerr(file);
        return 0;
    }
    const long size = std::ftell(file);
    if (std::fseek(file, 0, SEEK_SET) != 0) std::clearerr(file);
    return size > 0 ? static_cast<std::size_t>(size) : 0;
}

void detail::CloseDictionary(std::FILE* file) noexcept { std::fclose(file); }

std::size_t detail::ReadDictionaryBlock(std::FILE* file, char* block, std::size_t size) noexcept
{
    return std::fread(block, 1, size, file);
}

void LoadRuleList(RuleList& list, const char* dictionary_path) noexcept
{
    // Every hand-off starts again from an empty list. Its storage goes too: it
    // was cut to the last dictionary's size, which the next one may not fit.
    list = RuleList();
    RuleIndexBuilder builder;
    if (AppendBuiltinRules(list)) {
        // The index is built as the rules come; if it runs out of memory the
        // rules still load, and FinishRuleIndex tries again from the list.
        bool indexing = StartRuleIndex(builder);
        ForEachDictionaryRule(dictionary_path,
                              [&](std::size_t, std::string_view pattern, std::string_view replacement) {
                                  // Out of memory: keep what was appended and stop, closing the file.
                                  if (!AppendRule(list, pattern, replacement)) return false;
                                  indexing = indexing && AddToRuleIndex(builder, pattern);
                                  return true;
                              },
                              nullptr, [&](std::size_t file_bytes) {
                                  ReserveRuleTexts(list, file_bytes);
                                  indexing = StartRuleIndex(builder, ExpectedDictionaryRules(file_bytes));
                              });
    }
    // The list stays as it is until the next hand-off: give back the spare
    // room. (The file is read once only: it may be a device or a pipe.)
    FinishRuleStore(list);
    FinishRuleIndex(builder, list);
}
