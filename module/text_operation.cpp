// The process-wide state behind the module's seam: the rule list, the shared
// buffer, and the buffer that holds a result too long for it.
//
// Hosts make one text call or hand-off at a time. One that does not may get
// a wrong text, but never memory the module has freed nor a block freed
// twice: the list a text call reads is swapped, not rebuilt in place, and
// freed only once no text call runs; a long result's buffer only grows, and
// the smaller ones it replaces stay until the module is unloaded (a host's
// engine may still be reading them). No lock is taken.
#include "text_operation.h"

#include <atomic>
#include <cstring>
#include <new>

#include "fallible_vector.h"
#include "process_rules.h"
#include "rewriting.h"

char SharedTextBuffer[SharedTextBufferSize];

namespace {

// A loaded list; `retired_next` chains those a hand-off replaced.
struct LoadedRules {
    RuleList list;
    LoadedRules* retired_next = nullptr;
};

// A buffer for results over 1023 bytes. Its last byte is never written, so a
// text in it always ends inside it, however two writers overlap.
struct LongResultBlock {
    LongResultBlock* replaced;  // the smaller one this one took over from
    std::size_t size;           // bytes in text[]
    char text[1];
};

// Constant-initialised: they exist, empty, before the module's entry runs.
constinit const RuleList NoRules;                 // before the first hand-off, or when it had no memory
constinit std::atomic<LoadedRules*> CurrentRules{nullptr};  // the list text calls read; null: NoRules
constinit std::atomic<LoadedRules*> RetiredRules{nullptr};  // replaced lists, to free when no text call runs
constinit std::atomic<unsigned> TextCallsRunning{0};
constinit std::atomic<LongResultBlock*> LongResults{nullptr};

// What a text call works in, kept from call to call so that a call takes
// memory only for its result. Its tables grow and free what they outgrow, so
// a call claims it first: one that finds it taken (a host making two text
// calls at once) works in a scratch of its own instead.
RewriteScratch Scratch;
constinit std::atomic<bool> ScratchTaken{false};

bool RewriteThroughLoadedRules(const char* text, ByteBuffer& result) noexcept
{
    if (ScratchTaken.exchange(true, std::memory_order_acquire))
        return RewriteThrough(LoadedRuleList(), text, result);
    const bool rewritten = RewriteThrough(LoadedRuleList(), text, result, Scratch);
    ScratchTaken.store(false, std::memory_order_release);
    return rewritten;
}

void FreeLoadedRules(LoadedRules* rules) noexcept
{
    while (rules) {
        LoadedRules* const next = rules->retired_next;
        rules->~LoadedRules();
        ReleaseBlock(rules);
        rules = next;
    }
}

// Puts a chain of replaced lists (last: its end) back among the retired ones.
void Retire(LoadedRules* first, LoadedRules* last) noexcept
{
    last->retired_next = RetiredRules.load();
    while (!RetiredRules.compare_exchange_weak(last->retired_next, first)) {
    }
}

// Frees the replaced lists once no text call runs: a call counts itself
// before it takes the current list, so none that is counted out can still
// hold one of those taken here.
void FreeRetiredRulesWhenIdle() noexcept
{
    LoadedRules* const taken = RetiredRules.exchange(nullptr);
    if (!taken) return;
    if (TextCallsRunning.load() == 0) return FreeLoadedRules(taken);
    LoadedRules* last = taken;
    while (last->retired_next) last = last->retired_next;
    Retire(taken, last);
}

// Makes `rules` the list text calls read (null: none).
void Publish(LoadedRules* rules) noexcept
{
    LoadedRules* const replaced = CurrentRules.exchange(rules);
    if (replaced) Retire(replaced, replaced);
    FreeRetiredRulesWhenIdle();
}

// A buffer for a text of `length` bytes and its NUL: the current one if it
// is large enough, else a new one of at least twice the size; null when
// memory runs out.
char* LongResultBuffer(std::size_t length) noexcept
{
    LongResultBlock* block = LongResults.load();
    if (block && length + 2 <= block->size) return block->text;
    std::size_t size = block && block->size <= SIZE_MAX / 2 ? 2 * block->size : 0;
    if (size < length + 2) size = length + 2;
    if (length > SIZE_MAX - 2 || size > SIZE_MAX - sizeof(LongResultBlock)) return nullptr;
    block = static_cast<LongResultBlock*>(AllocateBlock(sizeof(LongResultBlock) + size));
    if (!block) return nullptr;
    block->size = size;
    block->text[size - 1] = '\0';
    block->replaced = LongResults.exchange(block);
    return block->text;
}

// Gives back everything at unload, when no call can run any more.
struct ReleaseAtUnload {
    ~ReleaseAtUnload()
    {
        FreeLoadedRules(CurrentRules.exchange(nullptr));
        FreeLoadedRules(RetiredRules.exchange(nullptr));
        for (LongResultBlock* block = LongResults.exchange(nullptr); block;) {
            LongResultBlock* const replaced = block->replaced;
            ReleaseBlock(block);
            block = replaced;
        }
    }
} Release;

// Hands the engine the result; false when there was no room for a long one.
bool Publish(const ByteBuffer& result, const char** cell) noexcept
{
    char* const target = result.size() < SharedTextBufferSize ? SharedTextBuffer : LongResultBuffer(result.size());
    if (!target) return false;
    if (!result.empty()) std::memcpy(target, result.data(), result.size());
    target[result.size()] = '\0';
    *cell = target;
    return true;
}

// Out of memory: hand over the caller's text as it came, still in the shared
// buffer when it fits there, so the engine gets a readable text either way.
const char* PublishUnconverted(const char* text) noexcept
{
    const std::size_t length = std::strlen(text);
    if (length >= SharedTextBufferSize) return text;
    std::memmove(SharedTextBuffer, text, length + 1);  // the text may be the buffer itself
    return SharedTextBuffer;
}

}  // namespace

const RuleList& LoadedRuleList() noexcept
{
    const LoadedRules* const rules = CurrentRules.load();
    return rules ? rules->list : NoRules;
}

namespace {
LoadedRules* NewLoadedRules() noexcept
{
    void* const block = AllocateBlock(sizeof(LoadedRules));
    return block ? new (block) LoadedRules : nullptr;
}
}  // namespace

bool UseRuleList(RuleList&& list) noexcept
{
    LoadedRules* const rules = NewLoadedRules();
    if (!rules) return false;
    rules->list = static_cast<RuleList&&>(list);
    Publish(rules);
    return true;
}

extern "C" void LoadReplacementRules() noexcept
{
    // Filled where no text call sees it, then swapped in. Without memory
    // even for that the list is empty, as when its first rule finds none.
    LoadedRules* const rules = NewLoadedRules();
    if (rules) LoadRuleList(rules->list, DictionaryFileName);
    Publish(rules);
}

extern "C" void RewriteText(const char** cell) noexcept
{
    const char* const text = *cell ? *cell : "";
    TextCallsRunning.fetch_add(1);
    ByteBuffer result;
    const bool rewritten = RewriteThroughLoadedRules(text, result);
    TextCallsRunning.fetch_sub(1);
    if (rewritten && Publish(result, cell)) return;
    *cell = PublishUnconverted(text);
}
