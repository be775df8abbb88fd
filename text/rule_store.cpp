#include "rule_store.h"

#include <algorithm>
#include <cstring>

namespace {

// Copies count bytes in whole blocks of RuleTextOverread, at least one: up to
// that many more bytes are read and written past the end. A dictionary's texts
// nearly all fit one block, copied with no test before it.
inline void CopyInBlocks(char* to, const char* from, std::size_t count) noexcept
{
    std::size_t at = 0;
    do std::memcpy(to + at, from + at, RuleTextOverread);
    while ((at += RuleTextOverread) < count);
}

}  // namespace

bool AppendRule(RuleStore& store, std::string_view pattern, std::string_view replacement) noexcept
{
    const std::size_t start = store.bytes_.size();
    // Offsets are 32 bits: far more than any dictionary, and half the index of size_t on 64-bit hosts.
    if (pattern.size() > UINT32_MAX - start || replacement.size() > UINT32_MAX - start - pattern.size())
        return false;
    // Room first, so that the store is either appended to or left as it was.
    if (!store.ends_.make_room(1) || !store.bytes_.make_room(pattern.size() + replacement.size())) return false;
    static_cast<void>(store.bytes_.append(pattern.data(), pattern.size()));
    static_cast<void>(store.bytes_.append(replacement.data(), replacement.size()));
    const auto pattern_end = static_cast<std::uint32_t>(start + pattern.size());
    const auto replacement_end = static_cast<std::uint32_t>(store.bytes_.size());
    static_cast<void>(store.ends_.push_back({pattern_end, replacement_end}));
    return true;
}

bool AppendRuleOverreading(RuleStore& store, std::string_view pattern, std::string_view replacement) noexcept
{
    const std::size_t start = store.bytes_.size();
    const std::size_t texts = pattern.size() + replacement.size();
    // Room for the blocks' overshoot too, which lands in the spare room past
    // the end. Loading takes the room at once, so lacking it is rare: then
    // the rule is appended as any other, growing the store.
    if (store.ends_.size() == store.ends_.capacity() || store.bytes_.capacity() - start < texts + RuleTextOverread ||
        texts > UINT32_MAX - start)
        return AppendRule(store, pattern, replacement);
    char* const to = store.bytes_.data() + start;
    CopyInBlocks(to, pattern.data(), pattern.size());
    CopyInBlocks(to + pattern.size(), replacement.data(), replacement.size());
    store.bytes_.resize_within_room(start + texts);
    store.ends_.push_back_within_room({static_cast<std::uint32_t>(start + pattern.size()),
                                       static_cast<std::uint32_t>(start + texts)});
    return true;
}

void ClearRules(RuleStore& store) noexcept
{
    store.bytes_.clear();
    store.ends_.clear();
}

void TruncateRules(RuleStore& store, std::size_t count) noexcept
{
    if (count >= store.size()) return;
    store.bytes_.truncate(count == 0 ? 0 : store.ends_[count - 1].replacement);
    store.ends_.truncate(count);
}

void ReserveRuleTexts(RuleStore& store, std::size_t bytes) noexcept
{
    // Only a hint: without the room the store grows as it goes.
    static_cast<void>(store.bytes_.reserve(store.bytes_.size() + std::min(bytes, MaxReservedRuleTexts)));
    static_cast<void>(store.ends_.reserve(store.ends_.size() + ExpectedDictionaryRules(bytes)));
}

void FinishRuleStore(RuleStore& store) noexcept
{
    store.bytes_.shrink_to_fit();
    store.ends_.shrink_to_fit();
}

bool CopyRules(const RuleStore& from, RuleStore& to) noexcept
{
    if (to.bytes_.CopyFrom(from.bytes_) && to.ends_.CopyFrom(from.ends_)) return true;
    ClearRules(to);
    return false;
}
