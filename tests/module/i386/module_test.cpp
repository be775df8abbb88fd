#include "module_test.h"

#include <fstream>

void ModuleTest::SetUp()
{
    // Reset must come before any hand-off, since the getter hands out whatever engine it was last
    // given.
    standin::Reset(&engine.interface);
    ReportedSlots.clear();
    LastReceivedText = {};
}

void ModuleTest::WriteFile(const char* name, std::string_view bytes)
{
    std::ofstream(name, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

const TTSInterface* ModuleTest::HandOff()
{
    const TTSInterface* cell = nullptr;
    EXPECT_EQ(GetTTSInterface(&cell), 0);
    EXPECT_EQ(cell, &WrapperInterface);
    return cell;
}

std::uint32_t ModuleTest::CallSlot(const TTSInterface* interface, std::size_t slot, const char* text)
{
    using TextRoutine = std::uint32_t TTS_CDECL (*)(const char*);
    return reinterpret_cast<TextRoutine>(interface->table->entries[slot])(text);
}

ProbeCall Probe(const void* target, const std::vector<std::uint32_t>& args, std::uint32_t misalignment,
                bool returns_float, std::uint32_t* args_after)
{
    ProbeCall call;
    call.target = target;
    call.args = args.data();
    call.arg_count = static_cast<std::uint32_t>(args.size());
    call.misalignment = misalignment;
    call.returns_float = returns_float;
    call.args_after = args_after;
    CallProbe(&call);
    return call;
}
