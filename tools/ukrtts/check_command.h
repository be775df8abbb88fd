// `ukrtts check FILE...`: the linter's findings in compiler style, so editors
// can jump to them; with --fix, a corrected copy and the list of its changes.
#pragma once

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "text_encoding.h"

// Where the corrected copy goes when no output is named: beside the file,
// never over it.
inline constexpr char FixedCopySuffix[] = ".fixed";

struct CheckRequest {
    std::vector<std::string> paths;  // as ReadCommandLine gave them; several: checked joined
    bool path_is_utf8 = false;       // (the output path too)
    Encoding encoding = Encoding::Utf8;
    bool fix = false;
    bool strict = false;                // warnings count for the exit status
    std::optional<std::string> output;  // with fix; default: the path + FixedCopySuffix
};

// Returns the exit status. Without fix: 1 with errors (with strict, with any
// finding), else 0; 2 when a file cannot be read. With fix: the same for the
// findings left in the corrected copy, and 2 when nothing was written.
int RunCheck(const CheckRequest& request, std::FILE* out, std::FILE* err);
