// A host that breaks the contract (one text call or hand-off at a time):
// one thread's call is stopped at every step of the module's code, a second
// thread makes a whole call of its own, and the first goes on. The engine
// may then get a wrong text, but never memory the module has freed, whether
// at its entry or later while it may still be reading; and the module never
// reads a freed block nor frees one twice. Afterwards, within the contract,
// every text comes out right again.
#include <algorithm>

#include "module_host.h"

namespace emu {
namespace {

enum class Call { ShortText, LongText, HandOff };

struct Interleaving {
    const char* name;
    Call stopped;    // the call stopped midway
    Call interlude;  // the other thread's whole call
};

void PrintTo(const Interleaving& c, std::ostream* out) { *out << c.name; }

const Interleaving Interleavings[] = {
    {"LongTextDuringLongText", Call::LongText, Call::LongText},
    {"ShortTextDuringLongText", Call::LongText, Call::ShortText},
    {"LongTextDuringShortText", Call::ShortText, Call::LongText},
    {"HandOffDuringText", Call::LongText, Call::HandOff},
    {"TextDuringHandOff", Call::HandOff, Call::LongText},
    {"HandOffDuringHandOff", Call::HandOff, Call::HandOff},
};

// Rules in the heap beyond the built-in ones, so that a freed list shows.
const std::string Dictionary = W("Кыййив=Kyiv\r\nОлэсь=Oles\r\nййе=je\r\n");
const std::string ShortText = W("Київ і Олесь читає");
// Over 1023 bytes once rewritten: the result lies outside the shared buffer.
const std::string LongText = W("Київ ") + std::string(1100, 'a');

// Where the stopped call is stopped: at every instruction of its first and
// last few hundred, where it takes the list and hands its result over, and
// at evenly spread points in between.
constexpr std::uint64_t EveryInstruction = 400, SpreadPoints = 200;
std::uint64_t NextStoppingPoint(std::uint64_t n, std::uint64_t alone)
{
    if (n < EveryInstruction || n + EveryInstruction >= alone) return n + 1;
    const std::uint64_t stride = std::max<std::uint64_t>(1, alone / SpreadPoints);
    return std::min(n + stride, alone - EveryInstruction);
}

class Interleaved : public testing::TestWithParam<Interleaving> {};

TEST_P(Interleaved, NoFreedMemoryReachesTheEngineAndNothingIsFreedTwice)
{
    const Interleaving& c = GetParam();
    ModuleHost host;
    host.WriteFile("qorZQUkr.dic", Dictionary);
    host.Load();
    const std::uint32_t wrapper = host.HandOff();
    Process& p = host.process();
    Heap& heap = host.windows->heap;
    const Image& module = *host.windows->FindImage(host.module_base);
    const std::size_t other = StartThread(*host.windows);
    heap.WatchFreedReads();

    const std::uint32_t short_text = p.PutText(ShortText), long_text = p.PutText(LongText);
    const std::uint32_t text_entry = p.Read32(host.TableOf(wrapper) + 4 * TextOperationSlot);
    const auto make = [&](Call call, std::size_t thread) {
        const std::size_t previous = p.current;
        p.SwitchTo(thread);
        if (call == Call::HandOff)
            host.HandOff();
        else
            p.Call(text_entry, {call == Call::LongText ? long_text : short_text, 0xB2, 0xB3, 0xB4});
        p.SwitchTo(previous);
    };
    // How many of the module's instructions the stopped call runs alone.
    const std::uint32_t begin = module.base, end = module.base + module.size;
    // (A first call may take memory that later ones find in place.)
    make(c.stopped, 0);
    p.PreemptAt(begin, end, ~std::uint64_t{0}, [] {});
    make(c.stopped, 0);
    const std::uint64_t alone = p.counted;

    std::size_t points = 0;
    for (std::uint64_t n = 1; n <= alone; n = NextStoppingPoint(n, alone)) {
        const std::size_t entries_before = host.engine_entries.size();
        p.PreemptAt(begin, end, n, [&] { make(c.interlude, other); });
        make(c.stopped, 0);
        if (!p.preempted) break;  // the call ran shorter, after what the other one did
        ++points;
        // What each engine was handed must stay readable: the other thread's
        // engine may still be reading it while this one goes on.
        for (std::size_t i = entries_before; i < host.engine_entries.size(); ++i) {
            const EngineEntry& e = host.engine_entries[i];
            if (e.slot != TextOperationSlot) continue;
            const std::size_t freed = heap.FreedBlockAt(e.args[0]);
            if (freed) heap.problems.push_back("the engine's text lies in freed block #" + std::to_string(freed));
        }
        if (!heap.problems.empty()) {
            heap.problems.push_back("stopped at instruction " + std::to_string(n) + " of " + std::to_string(alone));
            break;
        }
    }
    p.PreemptAt(begin, end, 0, nullptr);
    EXPECT_GT(points, 2 * EveryInstruction) << "the call was stopped at too few places";
    heap.Audit();
    EXPECT_EQ(heap.problems, std::vector<std::string>{}) << points << " stopping points";

    // Within the contract again: a hand-off, then texts on both threads come out right.
    host.HandOff();
    const std::string expected = ExpectedText(host.directory.path + "/qorZQUkr.dic", ShortText);
    EXPECT_EQ(U(host.CallText(wrapper, &ShortText, other).text), U(expected));
    EXPECT_EQ(U(host.CallText(wrapper, &ShortText, 0).text), U(expected));
}

INSTANTIATE_TEST_SUITE_P(BrokenContract, Interleaved, testing::ValuesIn(Interleavings),
                         [](const testing::TestParamInfo<Interleaving>& info) { return info.param.name; });

}  // namespace
}  // namespace emu
