// Memory running out in the release module: every allocation of a hand-off
// and of the text call after it refused in turn (that one alone, or every one
// from it on), a thread's first exception while the heap is dry, and a host
// that already holds a library named libgcc_s_dw2-1.dll. In every case the
// call returns to the host, the engine gets the rewritten text or the host's
// text unconverted, and a hand-off cut short leaves a prefix of the rules.
// The walk runs on a processor with SSE2 and on one without, as the module
// takes other loops on each.
#include "module_host.h"
#include "reference_rewrite.h"
#include "rule_list.h"

namespace emu {
namespace {

const std::string Dictionary = W("Кыййив=Kyiv\r\nОлэсь=Олесь Гончар\r\nбэз знака рывности\r\n\r\n"
                                 "довгэ слово пэршэ=дужэ довга замина пэрша\nщ=шч\n кг = килограм \n");
const std::string HostText = W("Київ: Олесь щодня каже довге слово перше і 5 кг");

struct Round {
    std::string engine_text;
    std::size_t attempts = 0;
    std::string stopped;  // why the host's process would have ended, if it would
};

class AllocationFailure : public testing::Test {
protected:
    std::unique_ptr<ModuleHost> host;
    RuleList full;

    void SetUp() override
    {
        TempDir scratch;
        LoadRuleList(full, scratch.Write("qorZQUkr.dic", Dictionary).c_str());
    }

    std::size_t older_thread = 0;  // started before the module loaded
    Processor processor = Processor::WithSse2;

    void NewHost()
    {
        host = std::make_unique<ModuleHost>(processor);
        older_thread = StartThread(*host->windows);
        host->WriteFile("qorZQUkr.dic", Dictionary);
        host->WriteFile("qorzq.ini", "[Parameters]\r\nVolume=37\r\n");
        host->Load();
    }

    // A hand-off and the text after it, allocations refused by plan from the hand-off on.
    Round RunRound(HeapFailurePlan plan, bool plan_from_text = false)
    {
        NewHost();
        Round round;
        try {
            if (!plan_from_text) host->windows->heap.Plan(plan);
            const std::uint32_t wrapper = host->HandOff();
            EXPECT_EQ(host->last_handoff.eax, 0u);
            EXPECT_EQ(host->last_handoff.stack_removed, 0u);
            if (plan_from_text) host->windows->heap.Plan(plan);
            round.engine_text = host->CallText(wrapper, &HostText).text;
        } catch (const RunStopped& stopped) {
            round.stopped = stopped.what();
        }
        round.attempts = host->windows->heap.attempts;
        return round;
    }

    // The rewritten text under some prefix of the full rule list, or the host's text as it came.
    void ExpectPrefixOrUnconverted(const Round& round, const std::string& where)
    {
        if (round.engine_text == HostText) return;
        std::string working = " " + HostText + " ";
        if (round.engine_text == working) return;
        for (std::size_t i = 0; i < full.rules.size(); ++i) {
            working = ReferenceReplaceAllIgnoreCase(working, full.rules[i].pattern, full.rules[i].replacement);
            if (round.engine_text == working) return;
        }
        ADD_FAILURE() << where << ": the engine got \"" << U(round.engine_text)
                      << "\", neither the text under a prefix of the rules nor the host's text";
    }

    void CheckHeap(const std::string& where)
    {
        host->windows->heap.Audit();
        EXPECT_EQ(host->windows->heap.problems, std::vector<std::string>{}) << where;
        EXPECT_TRUE(host->windows->writes.empty()) << where;
    }
};

class AllocationFailureWalk : public AllocationFailure, public testing::WithParamInterface<Processor> {};

TEST_P(AllocationFailureWalk, EveryAllocationOfAHandOffAndTheTextRefusedInTurn)
{
    processor = GetParam();
    const Round plain = RunRound({});
    ASSERT_EQ(plain.stopped, "");
    ASSERT_EQ(plain.engine_text, ReferenceRewrite(full, HostText));
    ASSERT_GT(plain.attempts, 0u);
    for (bool keep_failing : {false, true})
        for (std::size_t n = 1; n <= plain.attempts; ++n) {
            const std::string where = "allocation " + std::to_string(n) + (keep_failing ? " and every one after" : " alone");
            const Round round = RunRound({n, keep_failing});
            EXPECT_EQ(round.stopped, "") << where;
            if (!round.stopped.empty()) continue;
            ExpectPrefixOrUnconverted(round, where);
            CheckHeap(where);
        }
}

INSTANTIATE_TEST_SUITE_P(Processors, AllocationFailureWalk, testing::ValuesIn(BothProcessors),
                         [](const auto& info) { return std::string(ProcessorName(info.param)); });

// A hand-off, or the text call after a hand-off, on a thread that has never
// thrown, with the heap dry from that call's first allocation on: the run
// time's per-thread exception storage cannot be made either, and the call
// must still come back, on the loading thread and on the others.
TEST_F(AllocationFailure, FirstExceptionOfAThreadWhileTheHeapIsDry)
{
    enum class Thread { Loading, Newer, Older };
    for (bool in_handoff : {true, false})
        for (Thread which : {Thread::Loading, Thread::Newer, Thread::Older}) {
            const std::string where = std::string(in_handoff ? "hand-off on " : "text call on ") +
                                      (which == Thread::Loading ? "the loading thread"
                                       : which == Thread::Newer ? "a thread started after the load"
                                                                : "a thread older than the module");
            NewHost();
            std::size_t thread = 0;
            if (which == Thread::Newer) thread = StartThread(*host->windows);
            if (which == Thread::Older) thread = older_thread;
            Round round;
            try {
                host->process().SwitchTo(in_handoff ? thread : 0);
                if (in_handoff) host->windows->heap.Plan({1, true});
                const std::uint32_t wrapper = host->HandOff();
                EXPECT_EQ(host->last_handoff.eax, 0u) << where;
                host->process().SwitchTo(0);
                host->windows->heap.Plan({in_handoff ? 0u : 1u, true});
                round.engine_text = host->CallText(wrapper, &HostText, thread).text;
            } catch (const RunStopped& stopped) {
                round.stopped = stopped.what();
            }
            EXPECT_EQ(round.stopped, "") << where;
            if (round.stopped.empty()) ExpectPrefixOrUnconverted(round, where);
        }
}

// A host that already holds another copy of the unwinder's library: the
// module must not hand its unwind tables to it and then fail to find them.
TEST_F(AllocationFailure, HostHoldingLibgccDoesNotBreakTheModulesOwnFailures)
{
    host = std::make_unique<ModuleHost>();
    std::vector<std::string> calls;
    StandinLibrary& libgcc = host->windows->Library("libgcc_s_dw2-1.dll");
    libgcc.loaded = true;
    libgcc.references = 1;
    libgcc.routines["__register_frame_info"] = Standin{[&calls](StandinCall&) -> std::uint64_t {
                                                           calls.push_back("register");
                                                           return 0;
                                                       },
                                                       0, false};
    libgcc.routines["__deregister_frame_info"] = Standin{[&calls](StandinCall&) -> std::uint64_t {
                                                             calls.push_back("deregister");
                                                             return 0;
                                                         },
                                                         0, false};
    host->WriteFile("qorZQUkr.dic", Dictionary);
    host->Load();
    const std::uint32_t wrapper = host->HandOff();
    // One failing allocation in the text call.
    for (std::size_t n : {1, 2}) {
        host->windows->heap.Plan({n, false});
        Round round;
        try {
            round.engine_text = host->CallText(wrapper, &HostText).text;
        } catch (const RunStopped& stopped) {
            round.stopped = stopped.what();
        }
        EXPECT_EQ(round.stopped, "") << "allocation " << n << " refused; libgcc saw: " << testing::PrintToString(calls);
        if (round.stopped.empty()) {
            EXPECT_TRUE(round.engine_text == HostText || round.engine_text == ReferenceRewrite(full, HostText));
        }
    }
}

}  // namespace
}  // namespace emu
