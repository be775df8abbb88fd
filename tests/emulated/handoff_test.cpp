// The hand-off on the release module: what the host gets, what the module
// asks of the engine, the profile and the volume library, and in what order.
#include "module_host.h"

namespace emu {
namespace {

TEST(HandOff, FillsTheCellFirstThenBindsLoadsTheDictionaryReadsTheVolumeAndSetsIt)
{
    ModuleHost host;
    host.WriteFile("qorzq.ini", "[Parameters]\r\nVolume=37\r\n");
    host.WriteFile("qorZQUkr.dic", W("Кыййив=Kyiv\r\n"));
    host.Load();
    ASSERT_NE(host.get_interface, 0u);
    EXPECT_EQ(host.get_interface, host.get_interface_underscored);
    host.windows->events.clear();

    const std::uint32_t wrapper = host.HandOff();
    EXPECT_EQ(host.last_handoff.eax, 0u);
    EXPECT_EQ(host.last_handoff.stack_removed, 0u) << "the caller removes the argument";
    EXPECT_TRUE(host.last_handoff.callee_saved_kept());
    ASSERT_NE(wrapper, 0u);
    ASSERT_EQ(host.host_cell_at_getter.size(), 1u);
    EXPECT_EQ(host.host_cell_at_getter[0], wrapper) << "the host's cell is filled before the engine's getter runs";
    const std::vector<std::string> order = {"getter", "open qorZQUkr.dic", "close qorZQUkr.dic", "profile .\\qorzq.ini",
                                            "SetVolume 37"};
    EXPECT_EQ(host.windows->events, order);
    EXPECT_TRUE(host.windows->writes.empty());
}

}  // namespace
}  // namespace emu
