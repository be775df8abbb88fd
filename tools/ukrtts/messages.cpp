/*
 * Translates the tool's English messages into Ukrainian by looking each one up in a compiled-in
 * catalogue, taking the UTF-8 or Windows-1251 text of the entry. One global language, set by
 * UseLanguage and English until then, decides whether Form consults the catalogue at all. Say
 * fills {1} to {9} placeholders after translating. SayCount also picks one of three Ukrainian
 * plural forms and puts the count in front of the values as {1}. A message missing from the
 * catalogue comes out in English.
 */
#include "messages.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <span>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#endif

namespace {
// Each encoding has three forms indexed by UkrainianForm; messages without a count use form 0
// only.
struct CatalogueEntry {
    std::string_view english;
    std::array<std::string_view, 3> utf8, cp1251;  // Ukrainian plural forms: 1, 2 to 4, the rest
};

// Find searches this table with lower_bound, so the entries must be sorted bytewise by their
// English text.
constexpr CatalogueEntry Ukrainian[] = {
#include "catalogue_uk.inc"
};

Language language_in_use = Language::English;

// Binary search on the English key; null when the message has no entry.
const CatalogueEntry* Find(std::string_view english)
{
    const auto* found = std::lower_bound(std::begin(Ukrainian), std::end(Ukrainian), english,
                                         [](const CatalogueEntry& entry, std::string_view key) { return entry.english < key; });
    return found != std::end(Ukrainian) && found->english == english ? found : nullptr;
}

// Which of the three forms a Ukrainian count takes: 1, 21, 31 ...; 2 to 4,
// 22 to 24 ...; the rest (11 to 14 among them).
std::size_t UkrainianForm(std::size_t n)
{
    // For example, 21 gives 0 and 11 gives 2; 22 gives 1, while 12 (12 % 100 falls in 10..19) and
    // 111 give 2.
    if (n % 10 == 1 && n % 100 != 11) return 0;
    if (n % 10 >= 2 && n % 10 <= 4 && (n % 100 < 10 || n % 100 >= 20)) return 1;
    return 2;
}

std::string_view Form(std::string_view english, std::size_t form, Encoding encoding)
{
    if (language_in_use == Language::English) return english;
    const CatalogueEntry* entry = Find(english);
    // A missing entry falls back to the English text, even when Windows-1251 output was asked for.
    if (!entry) return english;
    return encoding == Encoding::Utf8 ? entry->utf8[form] : entry->cp1251[form];
}

std::string Fill(std::string_view text, std::span<const std::string_view> values)
{
    std::string filled;
    filled.reserve(text.size() + 32);
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Only a single digit between braces counts, so "{10}" is copied as it stands.
        const std::size_t number = i + 2 < text.size() && text[i] == '{' && text[i + 2] == '}' &&
                                           text[i + 1] >= '1' && text[i + 1] <= '9'
                                       ? static_cast<std::size_t>(text[i + 1] - '0')
                                       : 0;
        // A placeholder with no matching value, such as {3} with two values, stays literally in
        // the text.
        if (number == 0 || number > values.size()) {
            filled += text[i];
            continue;
        }
        filled += values[number - 1];
        // Skips the digit and the closing brace that were just replaced.
        i += 2;
    }
    return filled;
}
}  // namespace

std::optional<Language> ParseLanguageName(std::string_view name)
{
    // The code is what precedes the first '_', '.', '@' or '-': "uk_UA.UTF-8" gives "uk", and "C"
    // matches neither language.
    const std::string_view code = name.substr(0, name.find_first_of("_.@-"));
    if (code == "uk") return Language::Ukrainian;
    if (code == "en") return Language::English;
    return std::nullopt;
}

#ifdef _WIN32
Language UserLanguage()
{
    return PRIMARYLANGID(GetUserDefaultUILanguage()) == LANG_UKRAINIAN ? Language::Ukrainian : Language::English;
}
#else
Language UserLanguage()
{
    // LANGUAGE is a list in order of preference; the others name one locale.
    if (const char* list = std::getenv("LANGUAGE"); list && *list) {
        std::string_view rest = list;
        while (!rest.empty()) {
            const std::size_t colon = rest.find(':');
            // The first entry that names uk or en decides, so "de:uk" gives Ukrainian.
            if (const std::optional<Language> language = ParseLanguageName(rest.substr(0, colon))) return *language;
            rest = colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1);
        }
    }
    // The first of these that is set and non-empty decides alone: LC_ALL=de_DE gives English
    // without LANG being read.
    for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"})
        if (const char* value = std::getenv(variable); value && *value)
            return ParseLanguageName(value).value_or(Language::English);
    return Language::English;
}
#endif

void UseLanguage(Language language) { language_in_use = language; }

Language LanguageInUse() { return language_in_use; }

std::string_view Tr(std::string_view english, Encoding encoding) { return Form(english, 0, encoding); }

std::string Say(std::string_view english, std::initializer_list<std::string_view> values, Encoding encoding)
{
    return Fill(Tr(english, encoding), std::span(values.begin(), values.size()));
}

std::string SayCount(std::size_t count, std::string_view one, std::string_view many,
                     std::initializer_list<std::string_view> values, Encoding encoding)
{
    const std::string number = std::to_string(count);
    // English picks between one and many by the count; Ukrainian uses `one` as the catalogue key
    // and takes the form for the count.
    const std::string_view form = language_in_use == Language::English
                                      ? (count == 1 ? one : many)
                                      : Form(one, UkrainianForm(count), encoding);
    // {1} is the count; the values follow it as {2}, {3}, ...
    std::vector<std::string_view> all{number};
    all.insert(all.end(), values.begin(), values.end());
    return Fill(form, all);
}
