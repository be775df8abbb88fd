// `ukrtts rewrite`: each text as the engine would receive it, optionally with
// the rules that changed it one by one, and how often each rule did.
#pragma once

#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "effective_rules.h"
#include "text_encoding.h"

// Full: the whole text after each rule. Short: the rule and the words it
// changed, which is what a person listening can follow.
enum class TraceStyle { Short, Full };

// Where texts come from: the arguments, the lines of text files, or else the
// lines of the input.
struct TextSource {
    Encoding encoding = Encoding::Utf8;
    std::vector<std::string> texts;
    std::vector<std::string> files;
    bool arguments_are_utf8 = false;
};

// Each text in Windows-1251 and up to its first NUL byte, as a text handed to
// the module ends, in order. False, after a message on `err`, at the first
// text that cannot be converted or file that cannot be read, or as soon as
// `each` says false.
bool ForEachText(const TextSource& source, std::FILE* in, std::FILE* err,
                 const std::function<bool(std::string_view text)>& each);

struct RewriteRequest {
    TextSource source;
    std::optional<TraceStyle> trace;
    bool stats = false;
};

// Returns the exit status: 0, or 2 when a text cannot be read in the encoding.
int RunRewrite(const EffectiveRules& rules, const RewriteRequest& request, std::FILE* in, std::FILE* out,
               std::FILE* err);
