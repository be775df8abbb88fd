// What the module needs of the text library, and nothing more: the hand-off's
// rule loading, the text operation's rewriting and the buffer the engine
// reads the result from. Neither call can fail in a way the host would see.
#pragma once

#include <cstddef>

inline constexpr std::size_t SharedTextBufferSize = 1024;  // 1023 bytes of text and its NUL

extern "C" {

// Where the engine reads each rewritten text; the same address at every call.
extern char SharedTextBuffer[SharedTextBufferSize];

// The hand-off's rule loading: the process-wide list, from the built-in rows
// and "qorZQUkr.dic" in the current directory. A repeated call starts again
// from an empty list, so every hand-off sees the dictionary as it is now,
// once. When memory runs out, the rules appended until then stay and the
// file is closed.
void LoadReplacementRules() noexcept;

// The text operation's rewriting: reads the text *cell points to (null is the
// empty text), rewrites it through the process-wide list and points *cell at
// the result, NUL-terminated. Results up to 1023 bytes lie in
// SharedTextBuffer; a longer one lies in a module-owned buffer that stays
// valid until the next call. The caller's text is never written. When memory
// runs out the engine gets the caller's text unconverted: copied into
// SharedTextBuffer when it fits, else the caller's own pointer.
void RewriteText(const char** cell) noexcept;

}  // extern "C"
