// The sixteen built-in rules applied in one pass over the text, with the same
// result as applying them one after the other. Nearly every text matches most
// of them, so this is where short texts spend their time.
#pragma once

#include <string_view>

#include "fallible_vector.h"

// The text wrapped in a space on each side, then passed through the sixteen
// built-in rules, each applied to the whole output of the ones before it,
// into out. False when memory ran out.
bool WrapAndApplyBuiltinRules(std::string_view text, ByteBuffer& out) noexcept;
