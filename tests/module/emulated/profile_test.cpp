// The profile reader's stand-in, on its own: how a value becomes a number,
// how names match, and where the file is looked for.
#include <gtest/gtest.h>

#include "fixtures.h"
#include "module_host.h"

namespace emu {
namespace {

struct ProfileCase {
    const char* name;
    const char* file;  // null: no file
    int expected;
};

void PrintTo(const ProfileCase& c, std::ostream* out) { *out << c.name; }

const ProfileCase ProfileCases[] = {
    {"NoFile", nullptr, -9},
    {"Plain", "[Parameters]\nVolume=12\n", 12},
    {"CrLfAndBlanksAroundNames", "  [ Parameters ]  \r\n  Volume  =  12  \r\n", 12},
    {"CaseOfNames", "[PARAMETERS]\nvolume=13\n", 13},
    {"Negative", "[Parameters]\nVolume=-40\n", -40},
    {"PlusSign", "[Parameters]\nVolume=+41\n", 41},
    {"LeadingDigitsOnly", "[Parameters]\nVolume=42abc7\n", 42},
    {"NoDigits", "[Parameters]\nVolume=abc\n", 0},
    {"SignAlone", "[Parameters]\nVolume=-\n", 0},
    {"EmptyValue", "[Parameters]\nVolume=\n", -9},
    {"KeyInAnotherSection", "[Other]\nVolume=5\n[Parameters]\nRate=5\n", -9},
    {"FirstOfTwoKeys", "[Parameters]\nVolume=1\nVolume=2\n", 1},
    {"NoFinalNewline", "[Parameters]\nVolume=77", 77},
    {"WrapsLikeA32BitInteger", "[Parameters]\nVolume=4294967297\n", 1},
};

class Profile : public testing::TestWithParam<ProfileCase> {};

TEST_P(Profile, ReadsTheKeysLeadingInteger)
{
    const ProfileCase& c = GetParam();
    TempDir dir;
    const std::string path = c.file ? dir.Write("p.ini", c.file) : dir.path + "/absent.ini";
    EXPECT_EQ(ReadProfileInt(path, "Parameters", "Volume", -9), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Values, Profile, testing::ValuesIn(ProfileCases),
                         [](const testing::TestParamInfo<ProfileCase>& info) { return info.param.name; });

// Through the guest's call: ".\name" is the current directory, a bare name
// the Windows directory (no profile there), and the call removes its four arguments.
TEST(ProfileStandin, LooksInTheCurrentDirectoryOnlyForADotBackslashName)
{
    TempDir dir;
    dir.Write("q.ini", "[Parameters]\r\nVolume=250\r\n");
    WindowsProcess w(dir.path);
    Process& p = w.process;
    const std::uint32_t routine = ExportAddress(w, w.Library("kernel32.dll").base, "GetPrivateProfileIntA");
    const auto call = [&](const char* file) {
        const CallResult r = p.Call(routine, {p.PutText("Parameters"), p.PutText("Volume"), 100, p.PutText(file)});
        EXPECT_EQ(r.stack_removed, 16u);
        return static_cast<int>(r.eax);
    };
    EXPECT_EQ(call(".\\q.ini"), 250);
    EXPECT_EQ(call("q.ini"), 100);
    EXPECT_EQ(call(".\\absent.ini"), 100);
}

}  // namespace
}  // namespace emu
