// Windows-1251 text shown to people: invisible bytes made visible, in the
// output encoding. Used by the rule table, the trace and the linter's messages.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "text_encoding.h"

// With --spell, each quoted text and table cell is followed by the names of
// its letters, for people who listen: set once, before any output.
void SpellQuotedTexts(bool spell);

// Between double quotes, spaces as they are (the quotes show where the text
// ends); tabs and other control bytes visible: ␉ ␁ in UTF-8, <TAB> <0x01> in
// Windows-1251.
std::string Quoted(std::string_view cp1251, Encoding encoding);

// The same appended to `shown`, and its size: a message of several quoted
// texts is made in one block.
void AppendQuoted(std::string& shown, std::string_view cp1251, Encoding encoding);
std::size_t QuotedSize(std::string_view cp1251, Encoding encoding);

// A cell of the rule table: spaces and tabs visible too (␠ ␉, or <SP> <TAB>),
// and an empty text as ∅ (or <EMPTY>).
std::string TableCell(std::string_view cp1251, Encoding encoding);

// Columns taken by a text already in the output encoding: one per character.
std::size_t DisplayWidth(std::string_view shown, Encoding encoding);
