// `ukrtts check --fix`: a corrected copy of a dictionary, for the mistakes
// whose correction is certain, each change listed; the rest is left to the
// author as the check reports it.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "dictionary_lint.h"
#include "text_encoding.h"

struct DictionaryFix {
    // False when the file is UTF-8 or UTF-16 holding a character Windows-1251
    // has no form for, or is not UTF-16 after all: nothing may be written.
    bool convertible = true;
    std::vector<Finding> problems;  // why not, by line (errors)
    std::string bytes;              // the corrected file
    std::vector<Finding> changes;   // Severity::Fixed, by the line of the file given
};

// In order: the text re-encoded to Windows-1251 (UTF-16, UTF-8 with or without
// a byte-order mark, lines pasted in UTF-8; a lone byte-order mark removed);
// every carriage return without a line feed that has text on both sides made
// a line break of the file's kind; each pattern that the built-in rows keep
// from ever matching written as they leave it, where that form does not
// depend on the letters beside the pattern; and repeated rules that can
// change no text dropped; all of it again on the copy until a further fix
// would change nothing. No correction writes a line that reads as UTF-8.
// Messages are in the output encoding.
DictionaryFix FixDictionary(std::string_view bytes, Encoding encoding);

// Whether the built-in rows leave the pattern in one form wherever it stands
// in a text: no row matches across either end of it, whatever letters stand
// beside it. Spaces at its ends count as the ends of words; only the letter ґ
// standing alone as a word, which a row turns into a word of its own, could
// take such a space.
bool BuiltinFormIsCertain(std::string_view pattern);
