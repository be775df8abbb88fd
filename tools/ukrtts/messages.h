// The tool's messages in the user's language. Every text a person reads is
// written in English in the code and looked up in the Ukrainian catalogue
// (po/uk.po, compiled into the program), the way gettext does it, but with
// no library to ship beside ukrtts.exe.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

#include "text_encoding.h"

enum class Language { English, Ukrainian };

// "uk" or "en" (also "uk_UA.UTF-8" and the like); nothing for any other.
std::optional<Language> ParseLanguageName(std::string_view name);

// The language of the user's messages: on Windows the display language, elsewhere
// the first of LANGUAGE, LC_ALL, LC_MESSAGES and LANG that is set; English
// unless it is Ukrainian.
Language UserLanguage();

void UseLanguage(Language language);
Language LanguageInUse();

// Marks a text that is looked up with Tr where it is used, not where it is
// written (a table of help texts), so that it goes into the catalogue too.
constexpr std::string_view Translatable(std::string_view english) { return english; }

// The message in the language in use, in the given encoding (a Ukrainian
// message for Windows-1251 output comes in Windows-1251).
std::string_view Tr(std::string_view english, Encoding encoding = Encoding::Utf8);

// The same with {1}, {2}, ... replaced by the values, which are in the
// encoding already.
std::string Say(std::string_view english, std::initializer_list<std::string_view> values,
                Encoding encoding = Encoding::Utf8);

// A message about a count: `one` for a count of 1 and `many` for the others in
// English; Ukrainian has three forms. {1} stands for the count.
std::string SayCount(std::size_t count, std::string_view one, std::string_view many,
                     std::initializer_list<std::string_view> values = {}, Encoding encoding = Encoding::Utf8);
