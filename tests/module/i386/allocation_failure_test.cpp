// Running out of memory at every allocation that a hand-off and the text
// operation after it make, in the 32-bit build and through the module's own
// ways in: GetTTSInterface and the text slot's entry. Both run on the host's
// thread, where an escaping exception would end the host; both are noexcept,
// so one that tried ends this program instead (the terminate handler below
// says where). Its own program: operator new and the text library's
// allocation calls are replaced in it.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "allocation_failure_walk.h"
#include "builtin_rules.h"
#include "fixtures.h"
#include "module_test.h"
#include "process_rules.h"
#include "reference_rewrite.h"
#include "rule_list.h"

namespace {

using standin::Call;

// Patterns as the built-in rules leave the text, so the dictionary's rows only
// match after the built-in ones ran; replacements long enough to need storage
// of their own, and one that lengthens the text so much that the result
// outgrows the shared buffer and its NUL needs memory of its own; lines that
// yield no rule; CR LF and LF ends. Then rules the host's text lacks, enough that the list's blocks grow
// among the dictionary's rules (loading sizes the texts' block by the file at once).
constexpr std::size_t FillerRuleCount = 30;
constexpr std::size_t DictionaryRuleCount = 7 + FillerRuleCount;
std::string Dictionary()
{
    std::string dictionary = W("Кыййив=Kyiv\r\n"
                               "Олэсь=Олесь Гончар\r\n"
                               "бэз знака рывности\r\n"
                               "\r\n"
                               "довгэ слово пэршэ=дужэ довга замина пэрша\n"
                               "довгэ слово другэ=дужэ довга замина друга\n"
                               "щ=шч\n"
                               " кг = килограм \n"
                               "q=zzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzz\n");
    for (std::size_t i = 0; i < FillerRuleCount; ++i)
        dictionary += "filler " + std::to_string(i) + "=" + std::to_string(i) + "\n";
    return dictionary;
}

// Touched by every dictionary rule but the fillers, and short enough for the
// shared buffer, where its rewriting is not.
const std::string HostText =
    W("Київ: Олесь щодня каже довге слово перше, довге слово друге і 5 кг ") + std::string(30, 'q');

constexpr char Profile[] = "[Parameters]\r\nVolume=37\r\n";
constexpr int ProfileVolume = 37;

// The engine's text operation, keeping what it was handed without memory of
// its own: it runs while memory may still be refused.
struct ReceivedWithoutMemory {
    const char* address = nullptr;
    bool terminated = false;  // a NUL within the room below
    std::size_t length = 0;
    char text[4096] = {};
};
ReceivedWithoutMemory Received;

std::uint32_t TTS_CDECL KeepTextWithoutMemory(const char* text, std::uint32_t, std::uint32_t)
{
    Received.address = text;
    if (!text) return KeepTextResult;
    Received.length = strnlen(text, sizeof Received.text);
    Received.terminated = Received.length < sizeof Received.text;
    if (Received.terminated) std::memcpy(Received.text, text, Received.length + 1);
    return KeepTextResult;
}

std::string_view ReceivedText() { return {Received.text, Received.terminated ? Received.length : 0}; }

// For the terminate handler: the plan that was running.
AllocationFailurePlan RunningPlan;

[[noreturn]] void ReportEscape()
{
    StopCountingAllocations();
    std::fprintf(stderr, "An exception left the module while allocation %zu failed%s.\n", RunningPlan.fail_at,
                 RunningPlan.keep_failing ? ", and every one after it" : "");
    std::abort();
}


// The plan for the allocations after the first count.allocations, as if
// counting had gone on without a break: memory once exhausted stays so.
AllocationFailurePlan PlanAfter(const AllocationFailurePlan& plan, const AllocationCount& count)
{
    if (plan.fail_at > count.allocations) return {plan.fail_at - count.allocations, plan.keep_failing};
    if (plan.fail_at != 0 && plan.keep_failing) return {1, true};
    return {};
}

std::vector<Call> Calls()
{
    std::vector<Call> calls;
    for (const standin::Event& e : standin::Events) calls.push_back(e.call);
    return calls;
}

// A hand-off, then the host's text through the wrapper's text slot.
struct Round {
    int result = -1;
    const TTSInterface* cell = nullptr;
    AllocationCount handoff, text;  // each part's allocations under the plan
};

class HandOffUnderAllocationFailure : public ModuleTest {
protected:
    void SetUp() override
    {
        ModuleTest::SetUp();
        engine.Install(TextOperationSlot, &KeepTextWithoutMemory);
        WriteFile(DictionaryFileName, Dictionary());
        WriteFile("qorzq.ini", Profile);
        previous_handler_ = std::set_terminate(&ReportEscape);
    }
    void TearDown() override
    {
        std::set_terminate(previous_handler_);
        ModuleTest::TearDown();
    }

    // Runs a round under plan, from a state in which nothing shows it yet.
    Round RunRound(const AllocationFailurePlan& plan)
    {
        standin::Reset(&engine.interface);
        EngineInterface = nullptr;
        EngineTable = nullptr;
        Received = {};
        RunningPlan = plan;
        Round round;
        StartCountingAllocations(plan);
        round.result = GetTTSInterface(&round.cell);
        round.handoff = StopCountingAllocations();
        StartCountingAllocations(PlanAfter(plan, round.handoff));
        CallSlot(&WrapperInterface, TextOperationSlot, HostText.c_str());
        round.text = StopCountingAllocations();
        return round;
    }

    // A round with memory to spare; the blocks live after it.
    std::size_t RunRoundWithMemory()
    {
        RunRound({});
        return LiveAllocations();
    }

private:
    std::terminate_handler previous_handler_ = nullptr;
};

// Without this, the plan would fail the profile reader's or the getter's
// memory, which on Windows never comes from the module's allocation calls.
TEST_F(HandOffUnderAllocationFailure, StandInsAllocateNothing)
{
    standin::Reset(&engine.interface);
    const TTSInterface* cell = nullptr;
    StartCountingAllocations({1, true});
    GetEngineInterface(&cell);
    const unsigned int volume = GetPrivateProfileIntA("Parameters", "Volume", 100, ".\\qorzq.ini");
    SetVolume(static_cast<int>(volume));
    KeepTextWithoutMemory(HostText.c_str(), 0, 0);
    const AllocationCount count = StopCountingAllocations();
    EXPECT_EQ(count.allocations, 0u);
    EXPECT_EQ(volume, static_cast<unsigned int>(ProfileVolume));
    EXPECT_EQ(ReceivedText(), HostText);
}

TEST_F(HandOffUnderAllocationFailure, AtEveryAllocationOfAHandOffAndTheTextAfterIt)
{
    RunRoundWithMemory();
    const RuleList full = CopyOf(ProcessRuleList);
    ASSERT_EQ(full.rules.size(), BuiltinRuleCount + DictionaryRuleCount);
    for (std::size_t i = 0; i < BuiltinRuleCount; ++i) {
        ASSERT_EQ(full.rules[i].pattern, BuiltinRules[i].pattern) << "row " << i;
        ASSERT_EQ(full.rules[i].replacement, BuiltinRules[i].replacement) << "row " << i;
    }
    const std::string converted = ReferenceRewrite(full, HostText);
    ASSERT_EQ(U(ReceivedText()), U(converted));

    // A first hand-off fills an empty list; a repeated one replaces a full
    // one, whose storage is given back and taken anew at other places.
    for (const bool repeated : {false, true}) {
        SCOPED_TRACE(repeated ? "repeated hand-off" : "first hand-off");
        std::set<std::size_t> kept_counts;
        std::size_t kept_before = 0;  // when the failure came one allocation earlier
        const auto each_failure = [&](const AllocationFailurePlan& mode, bool& ran_whole) {
            if (mode.fail_at == 1) kept_counts.clear(), kept_before = 0;
            const std::size_t live = RunRoundWithMemory();
            if (!repeated) ProcessRuleList = RuleList();

            const Round round = RunRound(mode);
            ran_whole = round.handoff.failures + round.text.failures == 0;
            if (ran_whole) {
                EXPECT_EQ(U(ReceivedText()), U(converted));
                return;
            }
            EXPECT_EQ(round.result, 0);
            EXPECT_EQ(round.cell, &WrapperInterface);
            EXPECT_EQ(EngineInterface, &engine.interface);
            EXPECT_EQ(EngineTable, &engine.table);
            EXPECT_EQ(Calls(), (std::vector<Call>{Call::EngineGetter, Call::ProfileReader, Call::SetVolume}));
            if (!standin::Events.empty()) {
                EXPECT_EQ(standin::Events.back().volume, ProfileVolume);
            }

            const std::size_t kept = ProcessRuleList.rules.size();
            ASSERT_TRUE(IsPrefixOf(ProcessRuleList, full)) << kept << " rules are not a prefix of the full list";
            // Rules are only ever appended and exhausted memory stays
            // exhausted: the later it runs out, the more rules stay.
            // (A single failure may be one that loading recovers from.)
            if (mode.keep_failing) {
                EXPECT_GE(kept, kept_before);
            }

            // The engine reads a whole text: the host's as it came when
            // rewriting it ran out of memory, else its rewriting through
            // exactly the rules that stayed.
            ASSERT_NE(Received.address, nullptr);
            ASSERT_TRUE(Received.terminated);
            if (round.text.failures != 0) {
                EXPECT_EQ(U(ReceivedText()), U(HostText)) << "the engine gets the host's text as it came";
            } else {
                EXPECT_EQ(U(ReceivedText()), U(ReferenceRewrite(ProcessRuleList, HostText)));
            }

            // Memory back, the next hand-off gives the full list, and the
            // failed round left nothing behind.
            const std::size_t live_after = RunRoundWithMemory();
            EXPECT_EQ(live_after, live) << "blocks left behind by the failed round";
            EXPECT_EQ(ProcessRuleList.rules.size(), full.rules.size());
            EXPECT_TRUE(IsPrefixOf(full, ProcessRuleList));
            EXPECT_EQ(U(ReceivedText()), U(converted));

            kept_before = kept;
            if (round.handoff.failures != 0) kept_counts.insert(kept);
        };
        ForEveryAllocationFailure(each_failure, [&](const AllocationFailurePlan&) {
            // Failures struck among the dictionary's rules, not only before or after them.
            bool among = false;
            for (std::size_t n : kept_counts) among |= n > BuiltinRuleCount && n < full.rules.size();
            EXPECT_TRUE(among);
        });
    }
}

}  // namespace
