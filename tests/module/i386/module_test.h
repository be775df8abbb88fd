// The common ground of the module's tests: each runs in a fresh, empty current
// directory (where the module looks for its dictionary and profile), with a
// fresh fake engine that the stand-in getter hands out.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "call_probe.h"
#include "current_directory.h"
#include "fake_engine.h"
#include "fixtures.h"
#include "handoff.h"
#include "standins.h"
#include "string_results.h"
#include "text_operation.h"

inline std::uint32_t Word(const void* address)
{
    return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(address));
}

inline void ExpectCalleeSavedRegistersKept(const ProbeCall& call)
{
    EXPECT_EQ(call.ebx, PROBE_EBX);
    EXPECT_EQ(call.esi, PROBE_ESI);
    EXPECT_EQ(call.edi, PROBE_EDI);
    EXPECT_EQ(call.ebp, PROBE_EBP);
}

// Calls target through CallProbe with these argument words, entering it with
// ESP = misalignment (mod 16). args_after, when given, receives the argument
// words as the call left them.
ProbeCall Probe(const void* target, const std::vector<std::uint32_t>& args, std::uint32_t misalignment,
                bool returns_float = false, std::uint32_t* args_after = nullptr);

inline const void* SlotEntry(const TTSInterface* interface, std::size_t slot)
{
    return reinterpret_cast<const void*>(interface->table->entries[slot]);
}

// Every stack alignment a Windows host may call from.
inline constexpr std::uint32_t Misalignments[] = {0, 4, 8, 12};

class ModuleTest : public ::testing::Test {
protected:
    void SetUp() override;

    // Writes a file into the test's current directory, bytes as given.
    static void WriteFile(const char* name, std::string_view bytes);

    // The host's side of the hand-off; checks the result and returns the cell.
    const TTSInterface* HandOff();

    // Calls slot n of the interface as a cdecl routine of one text argument.
    static std::uint32_t CallSlot(const TTSInterface* interface, std::size_t slot, const char* text);

    FakeEngine engine;

private:
    TempDir directory_;
    CurrentDirectoryScope in_directory_{directory_.path};
};
