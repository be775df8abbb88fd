// Runs the built ukrtts as a separate process, as its users do.
#pragma once

#include <string>
#include <string_view>
#include <vector>

struct ToolRun {
    int exit_code = -1;  // 128 + signal number when killed by a signal
    std::string out;
    std::string err;
};

// Runs ukrtts with the arguments and `input` on its standard input, in
// `directory` (by default a fresh empty one, so no stray dictionary is found).
// The language variables are cleared, so messages are in English whatever
// the machine's locale, unless `environment` ("NAME=value") sets them.
ToolRun RunTool(const std::vector<std::string>& arguments, std::string_view input = {},
                const std::string& directory = {}, const std::vector<std::string>& environment = {});
