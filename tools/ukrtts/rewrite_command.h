// `ukrtts rewrite`: each text as the engine would receive it, optionally with
// the rules that changed it one by one.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "effective_rules.h"
#include "text_encoding.h"

struct RewriteRequest {
    Encoding encoding = Encoding::Utf8;
    bool trace = false;
    std::vector<std::string> texts;  // none: each line of the input instead
    bool arguments_are_utf8 = false;
};

// Returns the exit status: 0, or 2 when a text cannot be read in the encoding.
int RunRewrite(const EffectiveRules& rules, const RewriteRequest& request, std::FILE* in, std::FILE* out,
               std::FILE* err);
