// The process-wide state behind the module's seam: the rule list, the shared
// buffer, and the buffer that holds a result too long for it.
#include "text_operation.h"

#include <cstring>

#include "fallible_vector.h"
#include "process_rules.h"
#include "rewriting.h"

// Constant-initialised: the lists exist, empty, before the module's entry runs.
RuleList ProcessRuleList;
char SharedTextBuffer[SharedTextBufferSize];

namespace {
// Holds a result too long for SharedTextBuffer, NUL-terminated, until the next rewrite.
ByteBuffer LongResult;

// What every rewrite works in, kept from call to call: the host makes one
// text call at a time.
RewriteScratch Scratch;

// Hands the engine the result; false when a long result found no room for its NUL.
bool Publish(ByteBuffer& result, const char** cell) noexcept
{
    if (result.size() < SharedTextBufferSize) {
        if (!result.empty()) std::memcpy(SharedTextBuffer, result.data(), result.size());
        SharedTextBuffer[result.size()] = '\0';
        LongResult = ByteBuffer();  // release an earlier long result
        *cell = SharedTextBuffer;
        return true;
    }
    if (!result.push_back('\0')) return false;
    LongResult = static_cast<ByteBuffer&&>(result);
    *cell = LongResult.data();
    return true;
}

// Out of memory: hand over the caller's text as it came, still in the shared
// buffer when it fits there, so the engine gets a readable text either way.
const char* PublishUnconverted(const char* text) noexcept
{
    const std::size_t length = std::strlen(text);
    if (length >= SharedTextBufferSize) return text;
    std::memmove(SharedTextBuffer, text, length + 1);  // the text may be the buffer itself
    LongResult = ByteBuffer();
    return SharedTextBuffer;
}
}  // namespace

extern "C" void LoadReplacementRules() noexcept { LoadRuleList(ProcessRuleList, DictionaryFileName); }

extern "C" void RewriteText(const char** cell) noexcept
{
    const char* const text = *cell ? *cell : "";
    ByteBuffer result;
    if (RewriteThrough(ProcessRuleList, text, result, Scratch) && Publish(result, cell)) return;
    *cell = PublishUnconverted(text);
}
