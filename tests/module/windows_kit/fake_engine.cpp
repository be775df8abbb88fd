// A stand-in "qorold.dll": an engine whose 47 operations have mixed calling
// conventions, argument counts and result kinds, and record every call.
#include <cstring>
#include <type_traits>
#include <utility>

#include "kit_protocol.h"
#include "platform.h"

namespace {

// Shared by every operation; each call overwrites the fields other than the counters, so the log
// describes only the latest call.
kit::EngineLog Log;

template <std::size_t>
using ArgWord = std::uint32_t;

template <std::size_t Slot>
using ResultOf = std::conditional_t<kit::ResultKindOf(Slot) == kit::ResultKind::Word, std::uint32_t,
                 std::conditional_t<kit::ResultKindOf(Slot) == kit::ResultKind::Wide, std::uint64_t, double>>;

// Logs the call, then derives the result from kit::Mix over the slot and its arguments, so the
// host can recompute the expected value from the log; the slot's result kind picks the return
// type.
template <std::size_t Slot>
ResultOf<Slot> Respond(const std::uint32_t* args, std::size_t count)
{
    ++Log.calls;
    Log.slot = static_cast<std::uint32_t>(Slot);
    Log.arg_count = static_cast<std::uint32_t>(count);
    std::memcpy(Log.args, args, count * sizeof *args);
    if (Slot == TextOperationSlot) {
        // Only the text slot's first word is read as a pointer; copying at most one byte less than
        // Log.text keeps its last byte, zero as a static, as the terminator.
        std::strncpy(Log.text, reinterpret_cast<const char*>(static_cast<std::uintptr_t>(args[0])),
                     sizeof Log.text - 1);
    }
    const std::uint32_t h = kit::Mix(Slot, args, count);
    if constexpr (kit::ResultKindOf(Slot) == kit::ResultKind::Word) return h;
    else if constexpr (kit::ResultKindOf(Slot) == kit::ResultKind::Wide) return kit::WideResult(h);
    else return kit::FloatResult(h);
}

template <std::size_t Slot, class Indices = std::make_index_sequence<kit::ArgCountOf(Slot)>>
struct Operation;

template <std::size_t Slot, std::size_t... I>
struct Operation<Slot, std::index_sequence<I...>> {
    static ResultOf<Slot> TTS_CDECL Cdecl(ArgWord<I>... a)
    {
        // The trailing 0 keeps the array non-empty for a slot with no arguments.
        const std::uint32_t args[] = {a..., 0};
        return Respond<Slot>(args, sizeof...(I));
    }
    static ResultOf<Slot> TTS_STDCALL Stdcall(ArgWord<I>... a)
    {
        const std::uint32_t args[] = {a..., 0};
        return Respond<Slot>(args, sizeof...(I));
    }
    static TTSOperation Entry()
    {
        // A stdcall entry pops its own 4 bytes per argument, which the host checks as
        // stack_removed.
        return kit::ConventionOf(Slot) == kit::Convention::Stdcall ? reinterpret_cast<TTSOperation>(&Stdcall)
                                                                  : reinterpret_cast<TTSOperation>(&Cdecl);
    }
};

template <std::size_t... Slot>
TTSOperationTable MakeTable(std::index_sequence<Slot...>)
{
    return {{Operation<Slot>::Entry()...}};
}

const TTSOperationTable Table = MakeTable(std::make_index_sequence<OperationCount>());
const TTSInterface Interface = {&Table};

}  // namespace

// Exported as "_etTTSInterface" (see fake_engine.def).
extern "C" int TTS_CDECL KitGetEngineInterface(const TTSInterface** cell)
{
    ++Log.getter_calls;
    *cell = &Interface;
    return 1;
}

extern "C" const kit::EngineLog* KitEngineLog() { return &Log; }
