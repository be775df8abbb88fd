// The hand-off: what GetTTSInterface does, in which order, with which files
// of the current directory; and the loader's notifications.
#include <vector>

#include "builtin_rules.h"
#include "module_test.h"
#include "process_rules.h"
#include "rule_list.h"

namespace {

using standin::Call;
using HandOffTest = ModuleTest;

std::vector<Call> Calls()
{
    std::vector<Call> calls;
    for (const standin::Event& e : standin::Events) calls.push_back(e.call);
    return calls;
}

// One dictionary line: a pattern as the built-in rules leave it, "=", a replacement.
constexpr char KyivRule[] = "\xCA\xFB\xE9\xE9\xE8\xE2=Kyiv\r\n";  // Кыййив=Kyiv
constexpr char Kyiv[] = "\xCA\xE8\xBF\xE2";                         // Київ

TEST_F(HandOffTest, HostCellIsFilledBeforeTheEngineIsBoundThenRulesThenVolume)
{
    HandOff();  // a known start: the built-in rules alone
    FakeEngine next;
    standin::Reset(&next.interface);
    WriteFile("qorZQUkr.dic", KyivRule);
    const TTSInterface* cell = nullptr;
    standin::WatchedHostCell = &cell;
    EXPECT_EQ(GetTTSInterface(&cell), 0);

    const std::vector<Call> order = {Call::EngineGetter, Call::ProfileReader, Call::SetVolume};
    ASSERT_EQ(Calls(), order);
    const standin::Event& getter = standin::Events[0];
    const standin::Event& profile = standin::Events[1];
    const standin::Event& volume = standin::Events[2];
    EXPECT_EQ(getter.host_cell, &WrapperInterface);
    // The getter runs before the table is taken and before the rules are loaded...
    EXPECT_EQ(getter.engine_table, &engine.table);
    EXPECT_EQ(getter.rules, BuiltinRuleCount);
    // ...and both are done before the volume is read and set.
    EXPECT_EQ(profile.engine_table, &next.table);
    EXPECT_EQ(profile.rules, BuiltinRuleCount + 1);
    EXPECT_EQ(volume.rules, BuiltinRuleCount + 1);
    EXPECT_EQ(EngineInterface, &next.interface);
    EXPECT_EQ(EngineTable, &next.table);
}

TEST_F(HandOffTest, ReadsTheVolumeFromTheProfileInTheCurrentDirectory)
{
    HandOff();
    const standin::ProfileRequest& request = standin::LastProfileRequest;
    EXPECT_STREQ(request.section, "Parameters");
    EXPECT_STREQ(request.key, "Volume");
    EXPECT_EQ(request.default_value, 100);
    EXPECT_STREQ(request.file, ".\\qorzq.ini");
}

TEST_F(HandOffTest, ReadsTheDictionaryFromTheCurrentDirectory)
{
    WriteFile("qorZQUkr.dic", KyivRule);
    const TTSInterface* wrapper = HandOff();
    engine.Install(TextOperationSlot, &KeepText);
    CallSlot(wrapper, TextOperationSlot, Kyiv);
    EXPECT_EQ(LastReceivedText.text, " Kyiv ");
}

TEST_F(HandOffTest, SecondHandOffRepeatsEverythingWithTheSameAddressAndNoDoubledRules)
{
    WriteFile("qorzq.ini", "[Parameters]\r\nVolume=250\r\n");
    const TTSInterface* first = HandOff();
    WriteFile("qorzq.ini", "[Parameters]\r\nVolume=0\r\n");
    const TTSInterface* second = HandOff();
    EXPECT_EQ(first, second);

    const std::vector<Call> twice = {Call::EngineGetter, Call::ProfileReader, Call::SetVolume,
                                     Call::EngineGetter, Call::ProfileReader, Call::SetVolume};
    ASSERT_EQ(Calls(), twice);
    EXPECT_EQ(standin::Events[2].volume, 250);
    EXPECT_EQ(standin::Events[5].volume, 0);
    EXPECT_EQ(ProcessRuleList.rules.size(), BuiltinRuleCount);
    // Rules loaded twice over would turn the "и" made from "і" into "ы".
    engine.Install(TextOperationSlot, &KeepText);
    CallSlot(second, TextOperationSlot, "\xB3");
    EXPECT_EQ(LastReceivedText.text, " \xE8 ");
}

struct VolumeCase {
    const char* name;
    const char* profile;  // null: no file
    int expected;
};

// Names the case in test output instead of dumping its bytes.
void PrintTo(const VolumeCase& c, std::ostream* out) { *out << c.name; }

const VolumeCase VolumeCases[] = {
    {"NoFile", nullptr, 100},
    {"NoSection", "[Other]\r\nVolume=7\r\n", 100},
    {"NoKey", "[Parameters]\r\nSpeed=7\r\n", 100},
    {"KeyInAnotherSection", "[Parameters]\r\nSpeed=7\r\n[Other]\r\nVolume=7\r\n", 100},
    {"Sample", "[Parameters]\r\nVolume=100", 100},
    {"AboveTheUsualRange", "[Parameters]\r\nVolume=250\r\n", 250},
    {"Zero", "[Parameters]\r\nVolume=0\r\n", 0},
    {"Negative", "[Parameters]\r\nVolume=-20\r\n", -20},
    {"NamesInAnyCase", "[pARAMETERS]\nvolume=42\n", 42},
    {"AmongOtherEntries", "; comment\r\n[Engine]\r\nVoice=2\r\n[Parameters]\r\nRate=5\r\nVolume = 77\r\n", 77},
};

class VolumeTest : public ModuleTest, public testing::WithParamInterface<VolumeCase> {};

TEST_P(VolumeTest, SetVolumeReceivesTheProfileValueUnchanged)
{
    const VolumeCase& c = GetParam();
    if (c.profile) WriteFile("qorzq.ini", c.profile);
    HandOff();
    ASSERT_EQ(standin::Events.back().call, Call::SetVolume);
    EXPECT_EQ(standin::Events.back().volume, c.expected);
}

INSTANTIATE_TEST_SUITE_P(Profiles, VolumeTest, testing::ValuesIn(VolumeCases),
                         [](const testing::TestParamInfo<VolumeCase>& info) { return info.param.name; });

// The two entries' calling shapes: GetTTSInterface leaves its argument to the
// caller, ModuleEntry removes its three; both keep the callee-saved registers.
TEST_F(HandOffTest, EntryPointsKeepTheirCallingConventions)
{
    const TTSInterface* cell = nullptr;
    for (std::uint32_t misalignment : Misalignments) {
        SCOPED_TRACE(testing::Message() << "ESP mod 16 = " << misalignment);
        const ProbeCall handoff = Probe(reinterpret_cast<const void*>(&GetTTSInterface), {Word(&cell)}, misalignment);
        EXPECT_EQ(handoff.eax, 0u);
        EXPECT_EQ(handoff.stack_removed, 0u);
        EXPECT_EQ(cell, &WrapperInterface);

        // Process detach, process attach, thread attach, thread detach, and nonsense.
        for (std::uint32_t reason : {0u, 1u, 2u, 3u, 0xFFFFFFFFu}) {
            const ProbeCall entry =
                Probe(reinterpret_cast<const void*>(&ModuleEntry), {0x10000000, reason, 0}, misalignment);
            EXPECT_EQ(entry.eax, 1u) << "reason " << reason;
            EXPECT_EQ(entry.stack_removed, 12u);
            ExpectCalleeSavedRegistersKept(entry);
        }
        ExpectCalleeSavedRegistersKept(handoff);
    }
}

}  // namespace
