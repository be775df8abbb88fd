// What the engine can read in a replacement, which reaches it as written: its
// spelling has no і ї є ґ (the built-in rows turn them into letters it has),
// while е and и are letters of its own, and a replacement may mean them.
#pragma once

#include <optional>
#include <string>
#include <string_view>

// The first letter of the text that the engine cannot read (і ї є ґ, in
// either case), or 0 when there is none.
char FirstLetterTheEngineCannotRead(std::string_view text);

// The replacement as the built-in rows write it, when that is certainly what
// its author meant: it holds a letter the engine cannot read, none of the
// engine's own э ы ё ъ (so it is written in Ukrainian spelling throughout),
// and the rows give it one form wherever it stands.
std::optional<std::string> ReplacementInEngineSpelling(std::string_view replacement);
