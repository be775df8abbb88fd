// The command line as Windows splits it, and the ends of a process.
#include "standin_test.h"

namespace emu {
namespace {

// The cases cover a quoted program path with a space, non-Latin text, a halved backslash run
// before a quote, an escaped quote, backslashes kept as they are, and an empty quoted argument.
TEST_F(StandinTest, CommandLineSplitsAsWindowsSplitsIt)
{
    struct Case {
        std::u16string line;
        std::vector<std::u16string> args;
    };
    const Case cases[] = {
        {u"\"c:\\app dir\\t.exe\" a  b", {u"c:\\app dir\\t.exe", u"a", u"b"}},
        {u"t.exe \"two words\" \u041A\u0438\u0457\u0432", {u"t.exe", u"two words", u"\u041A\u0438\u0457\u0432"}},
        {u"t.exe a\\\\\"b c\" d", {u"t.exe", u"a\\b c", u"d"}},
        {u"t.exe a\\\"b", {u"t.exe", u"a\"b"}},
        {u"t.exe a\\\\b \"\"", {u"t.exe", u"a\\\\b", u""}},
    };
    for (const Case& c : cases) {
        const std::uint32_t count = p.Reserve(4);
        const CallResult r = CallStandin("shell32.dll", "CommandLineToArgvW", {p.PutWide(c.line), count});
        EXPECT_EQ(r.stack_removed, 8u);
        const std::uint32_t argv = r.eax;
        std::vector<std::u16string> args;
        for (std::uint32_t i = 0; i < p.Read32(count); ++i) args.push_back(p.ReadWide(p.Read32(argv + 4 * i)));
        EXPECT_EQ(args, c.args) << Utf8(c.line);
    }
}

TEST_F(StandinTest, AbortStopsTheRunAndExitEndsTheProgramWithItsCode)
{
    EXPECT_THROW(Msvcrt("abort", {}), RunStopped);
    // exit must end the call by throwing ProgramExited, and a normal return is counted as a
    // failure.
    try {
        Msvcrt("exit", {7});
        ADD_FAILURE() << "exit returned";
    } catch (const ProgramExited& exited) {
        EXPECT_EQ(exited.code, 7);
    }
}

}  // namespace
}  // namespace emu
