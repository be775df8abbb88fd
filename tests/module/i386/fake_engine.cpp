/*
 * Builds the fake engine's table from one ReportSlot instantiation per slot index, so routine n
 * appends n to ReportedSlots and returns SlotResult(n); KeepText stores the address and bytes it
 * is handed in LastReceivedText.
 */
#include "fake_engine.h"

#include <utility>

std::vector<std::size_t> ReportedSlots;
ReceivedText LastReceivedText;

namespace {
template <std::size_t Slot>
std::uint32_t TTS_CDECL ReportSlot(const char*)
{
    ReportedSlots.push_back(Slot);
    return SlotResult(Slot);
}

template <std::size_t... Slot>
TTSOperationTable ReportingTable(std::index_sequence<Slot...>)
{
    return {{reinterpret_cast<TTSOperation>(&ReportSlot<Slot>)...}};
}
}  // namespace

FakeEngine::FakeEngine() : table(ReportingTable(std::make_index_sequence<OperationCount>())) {}

std::uint32_t TTS_CDECL KeepText(const char* text, std::uint32_t, std::uint32_t)
{
    LastReceivedText = {text, text};
    return KeepTextResult;
}
