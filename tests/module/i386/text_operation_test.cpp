// The text slot: the engine receives the host's text rewritten, in the
// module's buffer, through the host's own argument word; the host's text
// itself is left alone.
#include <cstring>
#include <string>

#include "module_test.h"
#include "text_slot_cases.h"

namespace {

class TextOperationTest : public ModuleTest, public testing::WithParamInterface<TextSlotCase> {};

TEST_P(TextOperationTest, EngineReceivesTheRewrittenTextInPlaceOfTheHostsArgument)
{
    const TextSlotCase& c = GetParam();
    const TTSInterface* wrapper = HandOff();
    engine.Install(TextOperationSlot, &KeepText);

    const std::string host_copy = c.host_text;
    const char* host_text = c.null_text ? nullptr : c.host_text.c_str();
    std::uint32_t args_after[3] = {};
    const ProbeCall call =
        Probe(SlotEntry(wrapper, TextOperationSlot), {Word(host_text), 0xB2, 0xB3}, 4, false, args_after);

    EXPECT_EQ(call.eax, KeepTextResult);
    EXPECT_EQ(LastReceivedText.text, c.expected);
    EXPECT_EQ(std::strlen(LastReceivedText.address), c.expected.size());
    if (c.expected.size() < SharedTextBufferSize) {
        EXPECT_EQ(LastReceivedText.address, SharedTextBuffer);
    } else {
        EXPECT_NE(LastReceivedText.address, SharedTextBuffer);
    }
    EXPECT_NE(LastReceivedText.address, host_text);
    // The host's argument word now addresses what the engine read.
    EXPECT_EQ(args_after[0], Word(LastReceivedText.address));
    EXPECT_EQ(args_after[1], 0xB2u);
    EXPECT_EQ(args_after[2], 0xB3u);
    EXPECT_EQ(c.host_text, host_copy);
}

INSTANTIATE_TEST_SUITE_P(Texts, TextOperationTest, testing::ValuesIn(TextSlotCases()),
                         [](const testing::TestParamInfo<TextSlotCase>& info) { return info.param.name; });

}  // namespace
