// The rule store: every rule's pattern and replacement, in the order they
// apply, in two blocks of memory however many rules there are.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fallible_vector.h"

// One rule, as the store hands it out: views into the store's own memory,
// valid while the store is neither appended to nor released.
struct ReplacementRule {
    std::string_view pattern;      // matched without regard to case
    std::string_view replacement;  // inserted byte for byte as stored
};

// Every rule's pattern and replacement end to end in one block of bytes, and
// beside it where each ends: two blocks however many rules, and rewriting
// reads the rules from contiguous memory. Filled by AppendRule alone.
class RuleStore {
public:
    struct Ends {
        std::uint32_t pattern;      // offset in bytes just past the pattern, where the replacement starts
        std::uint32_t replacement;  // just past the replacement, where the next rule starts
    };

    class Iterator {
    public:
        using value_type = ReplacementRule;
        using difference_type = std::ptrdiff_t;
        Iterator(const RuleStore* store, std::size_t at) : store_(store), at_(at) {}
        ReplacementRule operator*() const { return (*store_)[at_]; }
        Iterator& operator++() { ++at_; return *this; }
        bool operator==(const Iterator& other) const { return at_ == other.at_; }
        bool operator!=(const Iterator& other) const { return at_ != other.at_; }

    private:
        const RuleStore* store_;
        std::size_t at_;
    };

    std::size_t size() const noexcept { return ends_.size(); }
    bool empty() const noexcept { return ends_.empty(); }
    ReplacementRule operator[](std::size_t i) const noexcept
    {
        const std::uint32_t start = i == 0 ? 0 : ends_[i - 1].replacement;
        const char* const bytes = bytes_.data();
        return {{bytes + start, ends_[i].pattern - start},
                {bytes + ends_[i].pattern, ends_[i].replacement - ends_[i].pattern}};
    }
    ReplacementRule back() const noexcept { return (*this)[size() - 1]; }
    Iterator begin() const noexcept { return {this, 0}; }
    Iterator end() const noexcept { return {this, size()}; }

    // The texts of all rules, and where each rule's parts end in them.
    std::string_view bytes() const noexcept { return View(bytes_); }
    const FallibleVector<Ends>& ends() const noexcept { return ends_; }

private:
    friend bool AppendRule(RuleStore& store, std::string_view pattern, std::string_view replacement) noexcept;
    friend bool AppendRuleOverreading(RuleStore& store, std::string_view pattern, std::string_view replacement) noexcept;
    friend void ClearRules(RuleStore& store) noexcept;
    friend void TruncateRules(RuleStore& store, std::size_t count) noexcept;
    friend void FinishRuleStore(RuleStore& store) noexcept;
    friend void ReserveRuleTexts(RuleStore& store, std::size_t bytes) noexcept;
    friend bool CopyRules(const RuleStore& from, RuleStore& to) noexcept;

    ByteBuffer bytes_;
    FallibleVector<Ends> ends_;
};

// Appends a rule with copies of both texts. False when memory ran out (or the
// store's texts would pass 4 GiB); the store is then as it was.
bool AppendRule(RuleStore& store, std::string_view pattern, std::string_view replacement) noexcept;

// AppendRule for texts after each of which RuleTextOverread more bytes may
// be read (a dictionary line's): copied in blocks of that size, so that the
// short texts of a dictionary cost no branch on their lengths.
inline constexpr std::size_t RuleTextOverread = 32;
bool AppendRuleOverreading(RuleStore& store, std::string_view pattern, std::string_view replacement) noexcept;

// Empties the store; its memory is kept for refilling.
void ClearRules(RuleStore& store) noexcept;

// Keeps the first count rules (count <= size).
void TruncateRules(RuleStore& store, std::size_t count) noexcept;

// Makes room for the rules of a dictionary of about `bytes` bytes more, if
// memory allows: loading one block instead of growing step by step, each
// step a copy.
void ReserveRuleTexts(RuleStore& store, std::size_t bytes) noexcept;
inline constexpr std::size_t MaxReservedRuleTexts = std::size_t{64} << 20;  // far more than any dictionary

// About how many rules a dictionary of `bytes` bytes holds, to take room for
// at once: a line of a word and its spelling is rarely shorter than this,
// and room beyond the rules is given back when loading ends.
inline std::size_t ExpectedDictionaryRules(std::size_t bytes)
{
    constexpr std::size_t TypicalLineBytes = 16;
    return (bytes < MaxReservedRuleTexts ? bytes : MaxReservedRuleTexts) / TypicalLineBytes;
}

// Gives back the room the store grew into but does not use.
void FinishRuleStore(RuleStore& store) noexcept;

// Makes `to` a copy of from's rules. False when memory ran out; `to` is then empty.
bool CopyRules(const RuleStore& from, RuleStore& to) noexcept;
