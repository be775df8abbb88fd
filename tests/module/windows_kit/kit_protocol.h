// What the kit's fake engine and its host agree on: the shape of each of the
// 47 operations (calling convention, argument count, result kind), the value
// each returns, and the log through which the host sees what the engine got.
#pragma once

#include <cstddef>
#include <cstdint>

#include "operation_table.h"

namespace kit {

enum class Convention { Cdecl, Stdcall };
enum class ResultKind { Word, Wide, Float };

// Mixed shapes spread over the table; the text slot takes its text and more.
constexpr Convention ConventionOf(std::size_t slot) { return slot % 2 ? Convention::Stdcall : Convention::Cdecl; }
constexpr std::size_t ArgCountOf(std::size_t slot)
{
    return slot == TextOperationSlot ? 4 : (slot * 7) % 9;  // 0 to 8 arguments
}
constexpr ResultKind ResultKindOf(std::size_t slot) { return static_cast<ResultKind>(slot % 3); }
static_assert(ArgCountOf(TextOperationSlot) >= 1);

constexpr std::size_t MaxArgs = 8;
constexpr std::size_t MaxText = 8192;

// FNV-1a over the slot and the argument words: a lost, extra or moved
// argument, or a call that reached another slot, changes the result.
constexpr std::uint32_t Mix(std::size_t slot, const std::uint32_t* args, std::size_t count)
{
    std::uint32_t h = (0x811C9DC5u ^ static_cast<std::uint32_t>(slot)) * 16777619u;
    for (std::size_t i = 0; i < count; ++i) h = (h ^ args[i]) * 16777619u;
    return h;
}
constexpr std::uint64_t WideResult(std::uint32_t h) { return (std::uint64_t{h} << 32) | (h ^ 0xFFFF0000u); }
constexpr double FloatResult(std::uint32_t h) { return h / 64.0 + 0.25; }

// The engine's record of its last operation call.
struct EngineLog {
    std::uint32_t calls;   // operations called so far
    std::uint32_t getter_calls;
    std::uint32_t slot;
    std::uint32_t arg_count;
    std::uint32_t args[MaxArgs];
    char text[MaxText];    // the text slot's text, as received
};

struct VolumeLog {
    std::uint32_t calls;
    std::int32_t last;
};

}  // namespace kit

// Exported by the fake libraries beside their real names, for the host only.
extern "C" {
using KitEngineLogFunction = const kit::EngineLog* (*)();
using KitVolumeLogFunction = const kit::VolumeLog* (*)();
}
