// Ten megabytes through `ukrtts rewrite --encoding cp1251` on standard input,
// as one line and as many: every line comes out whole, rewritten, in order.
#include <gtest/gtest.h>

#include <string>

#include "same_bytes.h"
#include "tool_process.h"
#include "worked_sentence.h"

namespace {

constexpr std::size_t TenMegabytes = 10 << 20;

const std::size_t Copies = TenMegabytes / (WorkedSentence.size() + 1);

// Inputs are made when a case runs, not when the program starts: every test
// of this program runs in a process of its own.
struct StdinCase {
    const char* name;
    std::string (*input)();
    std::string (*expected_output)();
};

const StdinCase StdinCases[] = {
    {"OneLine", [] { return Times(WorkedSentence + " ", Copies) + "\n"; },
     [] { return " " + Times(RewrittenWorkedSentence + " ", Copies) + " \n"; }},
    {"ManyLinesLastWithoutLineFeed", [] { return Times(WorkedSentence + "\n", Copies) + WorkedSentence; },
     [] { return Times(" " + RewrittenWorkedSentence + " \n", Copies + 1); }},
};

void PrintTo(const StdinCase& c, std::ostream* os) { *os << c.name; }

class ToolRewritingTenMegabytes : public testing::TestWithParam<StdinCase> {};

TEST_P(ToolRewritingTenMegabytes, PrintsEveryLineWholeAndRewritten)
{
    const ToolRun run = RunTool({"rewrite", "--no-dict", "--encoding", "cp1251"}, GetParam().input());
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_EQ(run.err, "");
    EXPECT_TRUE(SameBytes(run.out, GetParam().expected_output()));
}

INSTANTIATE_TEST_SUITE_P(Inputs, ToolRewritingTenMegabytes, testing::ValuesIn(StdinCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
