// A fake engine: a full table whose routine n reports that slot n ran,
// plus a text routine that keeps what it was handed.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "operation_table.h"
#include "platform.h"

// Routine n of a fresh FakeEngine: appends n to ReportedSlots and returns
// SlotResult(n). Takes one argument, a text, which it does not read.
constexpr std::uint32_t SlotResult(std::size_t slot) { return 0x510700 + static_cast<std::uint32_t>(slot); }
extern std::vector<std::size_t> ReportedSlots;

struct FakeEngine {
    TTSOperationTable table;
    TTSInterface interface{&table};
    FakeEngine();
    FakeEngine(const FakeEngine&) = delete;
    FakeEngine& operator=(const FakeEngine&) = delete;

    template <class Routine>
    void Install(std::size_t slot, Routine* routine)
    {
        table.entries[slot] = reinterpret_cast<TTSOperation>(routine);
    }
};

// A text operation: keeps the address and the bytes of its first argument.
struct ReceivedText {
    const char* address = nullptr;
    std::string text;
};
extern ReceivedText LastReceivedText;
std::uint32_t TTS_CDECL KeepText(const char* text, std::uint32_t, std::uint32_t);
constexpr std::uint32_t KeepTextResult = 0x7E47;
