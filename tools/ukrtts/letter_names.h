// Names of the Windows-1251 characters for people who listen: `ukrtts spell`
// and --spell say which letters a text holds in words that stay apart when
// the module itself reads them aloud (е and э, и and ы, і and и sound alike
// once rewritten, their names do not).
#pragma once

#include <string>
#include <string_view>

#include "text_encoding.h"

// The name of one character, in Ukrainian, Windows-1251 bytes.
std::string_view LetterName(unsigned char byte);

// The names of a text's characters, separated by ", ", in the output encoding.
std::string Spelled(std::string_view cp1251, Encoding encoding);
