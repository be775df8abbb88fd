// The operation table: every slot reaches the engine's routine of its own
// number, and an engine routine called through the table behaves, register
// for register, as when the host calls it directly.
#include <utility>
#include <vector>

#include "module_test.h"

namespace {

// The text slot is the one whose first argument the wrapper swaps for SharedTextBuffer, so the
// tests exempt it from the plain-forwarding checks.
bool IsTextSlot(std::size_t slot) { return slot == TextOperationSlot; }

using ForwardingTest = ModuleTest;

TEST_F(ForwardingTest, EverySlotReachesTheEngineRoutineOfItsOwnNumberAndNoOther)
{
    const TTSInterface* wrapper = HandOff();
    for (std::size_t slot = 0; slot < OperationCount; ++slot) {
        SCOPED_TRACE(slot);
        // Cleared on each pass, so the expectation catches a call to another slot's routine as
        // well as a second call.
        ReportedSlots.clear();
        // SlotResult(slot) coming back proves the call reached routine number slot and that its
        // EAX was handed back unchanged.
        EXPECT_EQ(CallSlot(wrapper, slot, "a"), SlotResult(slot));
        EXPECT_EQ(ReportedSlots, std::vector<std::size_t>{slot});
    }
}

// What the engine's routine finds on entry: the host's return address and
// arguments exactly where the host put them, the callee-saved registers as
// the host set them and, through a forwarding entry, ECX and EDX too. Only
// the text slot's first argument differs: it addresses the rewritten text.
TEST_F(ForwardingTest, EngineRoutineIsEnteredWithTheHostsStackAndRegisters)
{
    const TTSInterface* wrapper = HandOff();
    static const char host_text[] = "abc";
    for (std::size_t slot = 0; slot < OperationCount; ++slot) {
        // RecordEntryState overwrites LastEntryState on every call, so each probe below reads the
        // state of its own call.
        engine.Install(slot, &RecordEntryState);
        for (std::uint32_t misalignment : Misalignments) {
            SCOPED_TRACE(testing::Message() << "slot " << slot << ", ESP mod 16 = " << misalignment);
            // The argument words as they stand after the call returns, showing what the wrapper
            // left on the host's stack.
            std::uint32_t args_after[3] = {};
            const ProbeCall call =
                Probe(SlotEntry(wrapper, slot), {Word(host_text), 0xA2, 0xA3}, misalignment, false, args_after);

            const EntryState& entry = LastEntryState;
            EXPECT_EQ(call.eax, ENTRY_STATE_RESULT);
            EXPECT_EQ(call.entry_esp % 16, misalignment);
            EXPECT_EQ(entry.esp, call.entry_esp);
            EXPECT_EQ(entry.return_address, call.return_address);
            EXPECT_EQ(entry.ebx, PROBE_EBX);
            EXPECT_EQ(entry.esi, PROBE_ESI);
            EXPECT_EQ(entry.edi, PROBE_EDI);
            EXPECT_EQ(entry.ebp, PROBE_EBP);
            // In the text slot the engine is entered with the shared buffer's address in place of
            // the host's text.
            const std::uint32_t first = IsTextSlot(slot) ? Word(SharedTextBuffer) : Word(host_text);
            EXPECT_EQ(entry.first_argument, first);
            // ECX and EDX are required to arrive unchanged only through the plain forwarding
            // entries, not through the text slot's.
            if (!IsTextSlot(slot)) {
                EXPECT_EQ(entry.ecx, PROBE_ECX);
                EXPECT_EQ(entry.edx, PROBE_EDX);
            }
            // RecordEntryState leaves its arguments to the caller, so any bytes removed here would
            // have been taken by the wrapper.
            EXPECT_EQ(call.stack_removed, 0u);
            // In the text slot the first word is still the shared buffer's address after the
            // return, while the other two words are untouched.
            EXPECT_EQ(args_after[0], first);
            EXPECT_EQ(args_after[1], 0xA2u);
            EXPECT_EQ(args_after[2], 0xA3u);
        }
    }
}

// ---- calling conventions and result kinds ---------------------------------

// FNV-1a over the argument words, so a lost, extra or moved argument shows.
std::uint32_t MixWords(const std::vector<std::uint32_t>& words)
{
    // Starts from the FNV offset basis, then XORs in each word and multiplies by the FNV prime
    // modulo 2^32, so the order of the words counts.
    std::uint32_t h = 0x811C9DC5;
    for (std::uint32_t w : words) h = (h ^ w) * 16777619u;
    return h;
}
template <class... W>
std::uint32_t Mix(W... words)
{
    return MixWords({words...});
}
// The high half is h, and the low half is h with its top 16 bits flipped, so swapped EDX and EAX
// show: h = 0x12345678 gives 0x12345678EDCB5678.
std::uint64_t Wide(std::uint32_t h) { return (std::uint64_t{h} << 32) | (h ^ 0xFFFF0000u); }
// h is below 2^32, so h/64 + 0.25 is exact in a double and at least 0.25, which lets ST0 be
// compared with EXPECT_EQ.
double Float(std::uint32_t h) { return h / 64.0 + 0.25; }

enum class Result { Word, Wide, Float };

template <std::size_t>
using ArgWord = std::uint32_t;

template <class Indices>
struct Routines;
// For a fixed argument count, one routine per pairing of convention and result kind, all derived
// from the same Mix of their arguments.
template <std::size_t... I>
struct Routines<std::index_sequence<I...>> {
    static std::uint32_t TTS_CDECL CdeclWord(ArgWord<I>... a) { return Mix(a...); }
    static std::uint32_t TTS_STDCALL StdcallWord(ArgWord<I>... a) { return Mix(a...); }
    static std::uint64_t TTS_CDECL CdeclWide(ArgWord<I>... a) { return Wide(Mix(a...)); }
    static std::uint64_t TTS_STDCALL StdcallWide(ArgWord<I>... a) { return Wide(Mix(a...)); }
    static double TTS_CDECL CdeclFloat(ArgWord<I>... a) { return Float(Mix(a...)); }
    static double TTS_STDCALL StdcallFloat(ArgWord<I>... a) { return Float(Mix(a...)); }
};

struct ConventionCase {
    std::string name;
    const void* routine;
    std::uint32_t arg_count;
    std::uint32_t removes;  // bytes the routine takes off the stack itself
    Result result;
};

// Names the case in test output instead of dumping its bytes.
void PrintTo(const ConventionCase& c, std::ostream* out) { *out << c.name; }

template <std::uint32_t Count>
void AddCases(std::vector<ConventionCase>& cases)
{
    using R = Routines<std::make_index_sequence<Count>>;
    // Stdcall routines pop their own 4-byte words and cdecl ones leave them, so with 12 arguments
    // the stdcall cases remove 48 bytes and the cdecl cases 0.
    const std::string args = std::to_string(Count) + "Args";
    const auto routine = [](auto* f) { return reinterpret_cast<const void*>(f); };
    cases.push_back({"Cdecl" + args + "Word", routine(&R::CdeclWord), Count, 0, Result::Word});
    cases.push_back({"Stdcall" + args + "Word", routine(&R::StdcallWord), Count, 4 * Count, Result::Word});
    cases.push_back({"Cdecl" + args + "Wide", routine(&R::CdeclWide), Count, 0, Result::Wide});
    cases.push_back({"Stdcall" + args + "Wide", routine(&R::StdcallWide), Count, 4 * Count, Result::Wide});
    cases.push_back({"Cdecl" + args + "Float", routine(&R::CdeclFloat), Count, 0, Result::Float});
    cases.push_back({"Stdcall" + args + "Float", routine(&R::StdcallFloat), Count, 4 * Count, Result::Float});
}

std::vector<ConventionCase> ConventionCases()
{
    std::vector<ConventionCase> cases;
    // Argument counts from none to twelve, so the stdcall cases remove between 0 and 48 bytes.
    AddCases<0>(cases);
    AddCases<1>(cases);
    AddCases<3>(cases);
    AddCases<12>(cases);
    return cases;
}

class ConventionTest : public ModuleTest, public testing::WithParamInterface<ConventionCase> {};

// Slots at both ends, around the text slot, and the text slot itself
// (which needs a text as its first argument).
TEST_P(ConventionTest, ThroughTheTableAsWhenCalledDirectly)
{
    const ConventionCase& c = GetParam();
    const TTSInterface* wrapper = HandOff();
    static const char host_text[] = "abc";
    for (std::size_t slot : {std::size_t{0}, std::size_t{1}, TextOperationSlot - 1, TextOperationSlot,
                             TextOperationSlot + 1, OperationCount - 1}) {
        // The text slot's first argument must address a text, so routines without arguments are
        // not installed there.
        if (IsTextSlot(slot) && c.arg_count == 0) continue;
        engine.Install(slot, c.routine);
        std::vector<std::uint32_t> args;
        // Distinct words that depend on their position, 0x1000 * (i + 1) + i: 0x1000, 0x2001,
        // 0x3002 and so on.
        for (std::uint32_t i = 0; i < c.arg_count; ++i) args.push_back(0x1000u * (i + 1) + i);
        std::vector<std::uint32_t> engine_args = args;
        if (IsTextSlot(slot)) {
            args[0] = Word(host_text);
            engine_args[0] = Word(SharedTextBuffer);  // what the engine receives instead
        }
        for (std::uint32_t misalignment : Misalignments) {
            SCOPED_TRACE(testing::Message() << "slot " << slot << ", ESP mod 16 = " << misalignment);
            const bool float_result = c.result == Result::Float;
            // The direct call is given what the engine receives, so it serves as the reference the
            // call through the table must match.
            const ProbeCall direct = Probe(c.routine, engine_args, misalignment, float_result);
            const ProbeCall through = Probe(SlotEntry(wrapper, slot), args, misalignment, float_result);
            for (const ProbeCall* call : {&direct, &through}) {
                // Both calls must show only the routine's own stack cleanup, so the wrapper itself
                // adds or removes nothing.
                EXPECT_EQ(call->stack_removed, c.removes);
                ExpectCalleeSavedRegistersKept(*call);
            }
            // Hashed over engine_args, because in the text slot the routine mixes the shared
            // buffer's address, not the host's.
            const std::uint32_t h = MixWords(engine_args);
            switch (c.result) {
            case Result::Word:
                EXPECT_EQ(direct.eax, h);
                EXPECT_EQ(through.eax, h);
                break;
            case Result::Wide:
                EXPECT_EQ((std::uint64_t{direct.edx} << 32) | direct.eax, Wide(h));
                EXPECT_EQ((std::uint64_t{through.edx} << 32) | through.eax, Wide(h));
                break;
            case Result::Float:
                EXPECT_EQ(direct.st0, Float(h));
                EXPECT_EQ(through.st0, Float(h));
                break;
            }
        }
    }
}

// Each case is named by its name field, e.g. "Stdcall3ArgsWide".
INSTANTIATE_TEST_SUITE_P(Routines, ConventionTest, testing::ValuesIn(ConventionCases()),
                         [](const testing::TestParamInfo<ConventionCase>& info) { return info.param.name; });

// ---- the engine's table is read at every call -----------------------------

TEST_F(ForwardingTest, EngineReplacingAnEntryIsSeenAtTheNextCall)
{
    const TTSInterface* wrapper = HandOff();
    const std::size_t slot = 7;
    // Saved so that restoring it afterwards shows the wrapper switching back on the very next
    // call.
    const TTSOperation original = engine.table.entries[slot];
    EXPECT_EQ(CallSlot(wrapper, slot, "a"), SlotResult(slot));
    engine.Install(slot, &KeepText);
    EXPECT_EQ(CallSlot(wrapper, slot, "a"), KeepTextResult);
    engine.table.entries[slot] = original;
    EXPECT_EQ(CallSlot(wrapper, slot, "a"), SlotResult(slot));
}

TEST_F(ForwardingTest, AnotherEngineTableIsUsedOnlyAfterTheNextHandOff)
{
    const TTSInterface* wrapper = HandOff();
    FakeEngine other;
    const std::size_t slot = 3;
    other.Install(slot, &KeepText);
    // The wrapper keeps using the table recorded in EngineTable at the hand-off, so this change
    // takes effect only after the next hand-off.
    engine.interface.table = &other.table;  // the engine's object now names another table
    EXPECT_EQ(CallSlot(wrapper, slot, "a"), SlotResult(slot));
    EXPECT_EQ(EngineTable, &engine.table);
    wrapper = HandOff();
    EXPECT_EQ(EngineTable, &other.table);
    EXPECT_EQ(CallSlot(wrapper, slot, "a"), KeepTextResult);
}

}  // namespace
