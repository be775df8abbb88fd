// The text operation's entry into rewriting, RewriteText: the host's text in
// the cell, the engine's in the shared buffer when its result and the NUL fit
// the buffer's 1024 bytes, else whole in a buffer of its own with the shared
// one left as it was. The texts are the table every build of the module runs.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "process_rules.h"
#include "rule_list.h"
#include "string_results.h"
#include "text_operation.h"
#include "text_slot_cases.h"

namespace {

// The built-in rules alone before and after each case.
struct BuiltinRulesOnly : testing::Test {
    void SetUp() override { LoadRuleList(ProcessRuleList, nullptr); }
    void TearDown() override { LoadRuleList(ProcessRuleList, nullptr); }
};

class TextOperation : public BuiltinRulesOnly, public testing::WithParamInterface<TextSlotCase> {};

constexpr char Untouched = '\x5A';

TEST_P(TextOperation, ResultLiesWhereItsLengthSaysWholeAndNothingElseIsWritten)
{
    const TextSlotCase& c = GetParam();
    const std::string host_copy = c.host_text;
    std::memset(SharedTextBuffer, Untouched, SharedTextBufferSize);

    const char* cell = c.null_text ? nullptr : c.host_text.c_str();
    RewriteText(&cell);

    ASSERT_NE(cell, nullptr);
    const std::size_t length = std::strlen(cell);
    EXPECT_EQ(length, c.expected.size());
    EXPECT_TRUE(std::string_view(cell, length) == c.expected) << "the result differs from the expected bytes";
    EXPECT_NE(cell, c.host_text.c_str());
    EXPECT_EQ(c.host_text, host_copy) << "the host's text is never written";

    if (c.expected.size() < SharedTextBufferSize) {
        EXPECT_EQ(cell, SharedTextBuffer);
        EXPECT_EQ(SharedTextBuffer[c.expected.size()], '\0');
    } else {
        EXPECT_NE(cell, SharedTextBuffer) << "1024 bytes and a NUL do not fit in 1024";
        const std::string shared(SharedTextBuffer, SharedTextBufferSize);
        EXPECT_EQ(shared, std::string(SharedTextBufferSize, Untouched)) << "nor are they written there in part";
    }
}

INSTANTIATE_TEST_SUITE_P(Texts, TextOperation, testing::ValuesIn(TextSlotCases()),
                         [](const testing::TestParamInfo<TextSlotCase>& info) { return info.param.name; });

// A long result goes to its own buffer, and the next result that fits goes
// back to the shared buffer; both stay readable until the next call.
TEST_F(BuiltinRulesOnly, LongThenShortThenLongResult)
{
    const TextSlotCase long_case = text_slot_cases::Unchanged("", 1024);
    const TextSlotCase short_case = text_slot_cases::Unchanged("", 1023);
    for (const TextSlotCase* c : {&long_case, &short_case, &long_case, &short_case}) {
        const char* cell = c->host_text.c_str();
        RewriteText(&cell);
        EXPECT_EQ(cell == SharedTextBuffer, c->expected.size() < SharedTextBufferSize);
        EXPECT_TRUE(cell == c->expected);
    }
}

TEST_F(BuiltinRulesOnly, EmptyResultIsASingleNul)
{
    ClearRules(ProcessRuleList);
    ASSERT_TRUE(AppendRule(ProcessRuleList, " ", ""));
    std::memset(SharedTextBuffer, 'x', SharedTextBufferSize);
    const char* cell = "";
    RewriteText(&cell);
    EXPECT_EQ(cell, SharedTextBuffer);
    EXPECT_EQ(SharedTextBuffer[0], '\0');
    EXPECT_EQ(SharedTextBuffer[1], 'x');
}

TEST_F(BuiltinRulesOnly, UsesTheCurrentRuleList)
{
    ASSERT_TRUE(AppendRule(ProcessRuleList, "\xCA\xFB\xE9\xE9\xE8\xE2", "\xCA\xE8\xE5\xE2"));  // Кыййив=Киев
    const char* cell = "\xCA\xE8\xBF\xE2";  // Київ
    RewriteText(&cell);
    EXPECT_STREQ(cell, " \xCA\xE8\xE5\xE2 ");
}

}  // namespace
