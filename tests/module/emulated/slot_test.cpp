// Every slot of the release module's table, entered from every stack
// alignment, seen from the engine's side: its routine of that slot and no
// other is entered with the host's stack pointer, arguments, return address
// and callee-saved registers, and what it returns reaches the host whole.
#include "module_host.h"

namespace emu {
namespace {

constexpr std::uint32_t Misalignments[] = {0, 4, 8, 12};

TEST(Slots, EachReachesItsOwnEngineRoutineWithTheHostsStackAndResult)
{
    ModuleHost host;
    host.Load();
    const std::uint32_t wrapper = host.HandOff();
    Process& p = host.process();
    const std::uint32_t table = host.TableOf(wrapper);
    const std::string text = "abc";
    const std::uint32_t text_address = p.PutText(text);

    for (std::size_t slot = 0; slot < OperationCount; ++slot) {
        for (std::uint32_t misalignment : Misalignments) {
            SCOPED_TRACE("slot " + std::to_string(slot) + ", ESP mod 16 = " + std::to_string(misalignment));
            std::vector<std::uint32_t> args(kit::ArgCountOf(slot));
            for (std::size_t i = 0; i < args.size(); ++i) args[i] = 0xA0000000u + 0x100u * static_cast<std::uint32_t>(slot) + static_cast<std::uint32_t>(i);
            if (slot == TextOperationSlot) args[0] = text_address;
            const bool float_result = kit::ResultKindOf(slot) == kit::ResultKind::Float;
            host.engine_entries.clear();
            const CallResult r = p.Call(p.Read32(table + 4 * static_cast<std::uint32_t>(slot)), args, {misalignment, float_result});

            ASSERT_EQ(host.engine_entries.size(), 1u);
            const EngineEntry& e = host.engine_entries[0];
            EXPECT_EQ(e.slot, slot);
            EXPECT_EQ(e.esp, r.entry_esp) << "the engine's routine runs on the host's stack pointer";
            EXPECT_EQ(e.return_address, p.Read32(r.entry_esp)) << "and returns straight to the host";
            EXPECT_EQ(e.ebx, HostEbx);
            EXPECT_EQ(e.esi, HostEsi);
            EXPECT_EQ(e.edi, HostEdi);
            EXPECT_EQ(e.ebp, HostEbp);
            for (std::size_t i = slot == TextOperationSlot ? 1 : 0; i < args.size(); ++i) EXPECT_EQ(e.args[i], args[i]);
            if (slot == TextOperationSlot) {
                EXPECT_NE(e.args[0], text_address);
                EXPECT_EQ(e.text, " abc ");
            }
            EXPECT_TRUE(r.callee_saved_kept());
            const std::uint32_t removed = kit::ConventionOf(slot) == kit::Convention::Stdcall ? 4 * static_cast<std::uint32_t>(args.size()) : 0;
            EXPECT_EQ(r.stack_removed, removed);
            switch (kit::ResultKindOf(slot)) {
            case kit::ResultKind::Word: EXPECT_EQ(r.eax, EngineWord(slot)); break;
            case kit::ResultKind::Wide:
                EXPECT_EQ(r.eax, EngineWord(slot));
                EXPECT_EQ(r.edx, EngineHighWord(slot));
                break;
            case kit::ResultKind::Float: EXPECT_EQ(r.st0, EngineFloat(slot)); break;
            }
        }
    }
}

// A later hand-off that yields another engine table: every slot follows it.
TEST(Slots, FollowTheEngineTableOfTheLatestHandOff)
{
    ModuleHost host;
    host.Load();
    const std::uint32_t wrapper = host.HandOff();
    Process& p = host.process();
    // The engine now hands out a table whose entries are rotated by one slot.
    const std::uint32_t rotated = p.Reserve(4 * 64), interface = p.Reserve(4);
    for (std::uint32_t slot = 0; slot < OperationCount; ++slot)
        p.Write32(rotated + 4 * slot, p.Read32(host.engine_table + 4 * ((slot + 1) % OperationCount)));
    p.Write32(interface, rotated);
    host.engine_interface = interface;
    EXPECT_EQ(host.HandOff(), wrapper);
    for (std::uint32_t slot : {0u, 28u, 30u, 46u}) {
        host.engine_entries.clear();
        std::vector<std::uint32_t> args(8, 0);
        p.Call(p.Read32(host.TableOf(wrapper) + 4 * slot), args, {0, kit::ResultKindOf((slot + 1) % OperationCount) == kit::ResultKind::Float});
        ASSERT_EQ(host.engine_entries.size(), 1u);
        EXPECT_EQ(host.engine_entries[0].slot, (slot + 1) % OperationCount);
    }
}

}  // namespace
}  // namespace emu
