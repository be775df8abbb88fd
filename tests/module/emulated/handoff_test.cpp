// The hand-off on the release module: what the host gets, what the module
// asks of the engine, the profile and the volume library, and in what order.
#include <fstream>
#include <iterator>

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
    // Both exported names must lead to one routine.
    EXPECT_EQ(host.get_interface, host.get_interface_underscored);
    // Events are cleared after the load, so the expected order covers only the hand-off.
    host.windows->events.clear();

    const std::uint32_t wrapper = host.HandOff();
    EXPECT_EQ(host.last_handoff.eax, 0u);
    EXPECT_EQ(host.last_handoff.stack_removed, 0u) << "the caller removes the argument";
    EXPECT_TRUE(host.last_handoff.callee_saved_kept());
    ASSERT_NE(wrapper, 0u);
    // `host_cell_at_getter` records the cell's content at each getter call, so one hand-off gives
    // one entry.
    ASSERT_EQ(host.host_cell_at_getter.size(), 1u);
    EXPECT_EQ(host.host_cell_at_getter[0], wrapper) << "the host's cell is filled before the engine's getter runs";
    const std::vector<std::string> order = {"getter", "open qorZQUkr.dic", "close qorZQUkr.dic", "profile .\\qorzq.ini",
                                            "SetVolume 37"};
    EXPECT_EQ(host.windows->events, order);
    EXPECT_TRUE(host.windows->writes.empty());
}

// Pairs a profile text with the volume `SetVolume` must receive for it.
struct VolumeCase {
    const char* name;
    const char* profile;  // null: no .\qorzq.ini
    std::int32_t volume;
    bool beside_module = false;  // the profile lies only in the module's directory
};

// This lets gtest print a case by its name.
void PrintTo(const VolumeCase& c, std::ostream* out) { *out << c.name; }

// The cases expect 100 when there is no profile, section, key or value. Names match in any case,
// blanks around '=' are allowed, and leading signed digits are read, so "+77db" gives 77 and
// "loud" gives 0. Only the first [Parameters] section counts.
const VolumeCase VolumeCases[] = {
    {"NoProfile", nullptr, 100},
    {"Set", "[Parameters]\r\nVolume=250\r\n", 250},
    {"Zero", "[Parameters]\r\nVolume=0\r\n", 0},
    {"PackageProfile", "[Parameters]\r\nVolume=100", 100},
    {"NoSection", "[Other]\r\nVolume=7\r\n", 100},
    {"NoKey", "[Parameters]\r\nRate=7\r\n", 100},
    {"NamesInOtherCase", "[parameters]\r\nVOLUME=42\r\n", 42},
    {"BlanksAndSign", "[Parameters]\r\nVolume =   -15\r\n", -15},
    {"DigitsThenText", "[Parameters]\r\nVolume=+77db\r\n", 77},
    {"NoDigits", "[Parameters]\r\nVolume=loud\r\n", 0},
    {"EmptyValue", "[Parameters]\r\nVolume=\r\n", 100},
    {"LaterSectionIgnored", "[Parameters]\r\nVolume=5\r\n[Other]\r\nVolume=6\r\n", 5},
    {"OnlyBesideTheModule", "[Parameters]\r\nVolume=250\r\n", 100, true},
};

class Volume : public testing::TestWithParam<VolumeCase> {};

TEST_P(Volume, SetVolumeGetsTheProfilesValueAsRead)
{
    const VolumeCase& c = GetParam();
    ModuleHost host;
    TempDir module_directory;
    std::string module = ModulePath();
    if (c.beside_module) {
        std::ifstream in(ModulePath(), std::ios::binary);
        module = module_directory.Write("qorZQUkr.ewk", std::string(std::istreambuf_iterator<char>(in), {}));
        module_directory.Write("qorzq.ini", c.profile);
    } else if (c.profile) {
        host.WriteFile("qorzq.ini", c.profile);
    }
    host.Load(module);
    host.HandOff();
    // `volumes` holds each `SetVolume` argument in order.
    EXPECT_EQ(host.volumes, std::vector<std::int32_t>{c.volume});
}

INSTANTIATE_TEST_SUITE_P(Profiles, Volume, testing::ValuesIn(VolumeCases),
                         [](const testing::TestParamInfo<VolumeCase>& info) { return info.param.name; });

// A second hand-off reads the dictionary and the profile as they are now.
TEST(HandOff, RepeatedAfterTheDictionaryAndProfileChanged)
{
    ModuleHost host;
    host.WriteFile("qorzq.ini", "[Parameters]\r\nVolume=10\r\n");
    host.WriteFile("qorZQUkr.dic", W("Кыййив=Kyiv\r\n"));
    host.Load();
    const std::uint32_t wrapper = host.HandOff();
    const std::string text = W("Київ, Олесь");
    EXPECT_EQ(host.CallText(wrapper, &text).text, ExpectedText(host.directory.path + "/qorZQUkr.dic", text));

    host.WriteFile("qorzq.ini", "[Parameters]\r\nVolume=20\r\n");
    host.WriteFile("qorZQUkr.dic", W("Олэсь=Oles\r\n"));
    // A second hand-off through the underscored name must return the same wrapper.
    EXPECT_EQ(host.HandOff(host.get_interface_underscored), wrapper);
    EXPECT_EQ(host.last_handoff.eax, 0u);
    // The expected text is computed from the dictionary file as it now stands, so it reflects the
    // new rule.
    EXPECT_EQ(U(host.CallText(wrapper, &text).text), U(ExpectedText(host.directory.path + "/qorZQUkr.dic", text)));
    EXPECT_EQ(host.volumes, (std::vector<std::int32_t>{10, 20}));
    EXPECT_EQ(host.host_cell_at_getter.size(), 2u);
}

// Nothing stays open and nothing is written, through a hand-off, texts and the unload.
TEST(HandOff, LeavesNoFileOrHandleOpenAndWritesNothing)
{
    ModuleHost host;
    host.WriteFile("qorzq.ini", "[Parameters]\r\nVolume=10\r\n");
    host.WriteFile("qorZQUkr.dic", W("Кыййив=Kyiv\r\n"));
    host.Load();
    const std::uint32_t wrapper = host.HandOff();
    const std::string text = W("Київ");
    host.CallText(wrapper, &text);
    // Only the three standard records remain, so the module closed everything it opened.
    EXPECT_EQ(host.windows->files.size(), 3u) << "only the standard streams";
    EXPECT_TRUE(FreeLibrary(*host.windows, host.module_base));
    // No handle outlives the module: it links no run time that would keep one for the process.
    EXPECT_EQ(host.windows->handles, (std::map<std::uint32_t, std::string>{}));
    EXPECT_EQ(host.windows->writes, std::vector<std::string>{});
    // The audit checks the heap after the unload, with `problems` expected to stay empty.
    host.windows->heap.Audit();
    EXPECT_EQ(host.windows->heap.problems, std::vector<std::string>{});
}

}  // namespace
}  // namespace emu
