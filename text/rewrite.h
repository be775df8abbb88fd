// Rewriting a text through the replacement rules, and the buffer the engine
// receives the result in.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "rules.h"

inline constexpr std::size_t SharedTextBufferSize = 1024;  // 1023 bytes of text and its NUL

// Where the engine reads each rewritten text; the same address at every call.
extern char SharedTextBuffer[SharedTextBufferSize];

// Every match of pattern in text, found without regard to case, from the left
// and without overlap, replaced by replacement. An empty pattern matches nowhere.
std::string ReplaceAllIgnoreCase(std::string_view text, std::string_view pattern,
                                 std::string_view replacement);

// The text as the engine will receive it: wrapped in one space on each side,
// then passed through every rule of the list in order. The same bytes for any
// list, but faster for some: a list that begins with the built-in rows has
// them applied in one pass, and one whose index covers it (rule_index.h)
// passes over the rules after them that cannot match. Throws std::bad_alloc.
std::string RewriteWith(const RuleList& list, std::string_view text);

// The text operation's rewriting: reads the text *cell points to (null is the
// empty text), rewrites it through ProcessRuleList and points *cell at the
// result, NUL-terminated. Results up to 1023 bytes lie in SharedTextBuffer;
// a longer one lies in a module-owned buffer that stays valid until the next
// call. The caller's text is never written. Never throws: when memory runs
// out the engine gets the caller's text unconverted.
extern "C" void RewriteText(const char** cell) noexcept;
