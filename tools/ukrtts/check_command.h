// `ukrtts check FILE`: the linter's findings in compiler style, so editors can
// jump to them; with --fix, a corrected copy and the list of its changes.
#pragma once

#include <cstdio>
#include <optional>
#include <string>

#include "text_encoding.h"

// Where the corrected copy goes when no output is named: beside the file,
// never over it.
inline constexpr char FixedCopySuffix[] = ".fixed";

struct CheckRequest {
    std::string path;            // as ReadCommandLine gave it
    bool path_is_utf8 = false;   // (the output path too)
    Encoding encoding = Encoding::Utf8;
    bool fix = false;
    std::optional<std::string> output;  // with fix; default: path + FixedCopySuffix
};

// Returns the exit status. Without fix: 0 without findings, 1 with findings,
// 2 when the file cannot be read. With fix: 0 when the corrected copy has no
// findings left, 1 when it has, 2 when nothing was written.
int RunCheck(const CheckRequest& request, std::FILE* out, std::FILE* err);
