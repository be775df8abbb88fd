#include "rewrite.h"

#include <cstring>
#include <utility>

#include "case_fold.h"

char SharedTextBuffer[SharedTextBufferSize];

namespace {
// Holds a result too long for SharedTextBuffer until the next rewrite.
std::string OverflowText;

const char* Publish(std::string&& result) noexcept
{
    if (result.size() < SharedTextBufferSize) {
        std::memcpy(SharedTextBuffer, result.c_str(), result.size() + 1);
        std::string().swap(OverflowText);  // release an earlier long result
        return SharedTextBuffer;
    }
    OverflowText = std::move(result);
    return OverflowText.c_str();
}

// Out of memory: hand over the caller's text as it came, still in the shared
// buffer when it fits there, so the engine gets a readable text either way.
const char* PublishUnconverted(const char* text) noexcept
{
    const std::size_t length = std::strlen(text);
    if (length >= SharedTextBufferSize) return text;
    std::memcpy(SharedTextBuffer, text, length + 1);
    std::string().swap(OverflowText);
    return SharedTextBuffer;
}
}  // namespace

std::string ReplaceAllIgnoreCase(std::string_view text, std::string_view pattern,
                                 std::string_view replacement)
{
    if (pattern.empty()) return std::string(text);
    const std::string folded_text = FoldCase(text);
    const std::string folded_pattern = FoldCase(pattern);
    std::string result;
    std::size_t rest = 0;
    for (std::size_t match; (match = folded_text.find(folded_pattern, rest)) != std::string::npos;
         rest = match + pattern.size()) {
        result.append(text, rest, match - rest);
        result.append(replacement);
    }
    result.append(text, rest);
    return result;
}

std::string RewriteWith(const RuleList& list, std::string_view text)
{
    std::string working;
    working.reserve(text.size() + 2);
    working.append(1, ' ').append(text).append(1, ' ');
    for (const ReplacementRule& rule : list.rules)
        working = ReplaceAllIgnoreCase(working, rule.pattern, rule.replacement);
    return working;
}

extern "C" void RewriteText(const char** cell) noexcept
{
    const char* text = *cell ? *cell : "";
    try {
        *cell = Publish(RewriteWith(ProcessRuleList, text));
    } catch (...) {
        *cell = PublishUnconverted(text);
    }
}
