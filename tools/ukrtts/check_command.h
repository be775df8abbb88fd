// `ukrtts check FILE`: the linter's findings in compiler style, so editors can
// jump to them.
#pragma once

#include <cstdio>
#include <string>

#include "text_encoding.h"

// Returns the exit status: 0 without findings, 1 with findings, 2 when the
// file cannot be read.
int RunCheck(const std::string& path, bool path_is_utf8, Encoding encoding, std::FILE* out, std::FILE* err);
