// The Windows kit that CI runs on a Windows runner (host.exe with the fake
// engine and volume libraries), run here in the emulated process with the
// package's module: the same checks, written once, in the same scenarios as
// run_kit.ps1.
#include <filesystem>

#include "module_host.h"

namespace emu {
namespace {

const std::string KitDictionary = "\xCA\xFB\xE9\xE9\xE8\xE2=Kyiv\r\n";  // Кыййив=Kyiv

// One scenario: which files are placed where, the arguments given to host.exe, and the exit code
// it should end with.
struct KitCase {
    const char* name;
    const char* profile;  // null: none
    bool dictionary;
    const char* arguments;
    // Zero unless the scenario expects host.exe to fail; without the engine it is 3.
    int exit_code = 0;
    // Puts qorzq.ini and the dictionary in the application directory instead of the work
    // directory.
    bool beside_module = false;
    // Leaves qorold.dll out of the application directory.
    bool without_engine = false;
};

void PrintTo(const KitCase& c, std::ostream* out) { *out << c.name; }

const KitCase KitCases[] = {
    {"NoProfileNoDictionary", nullptr, false, "100 plain"},
    {"ProfileAndDictionary", "[Parameters]\r\nVolume=250\r\n", true, "250 dictionary"},
    {"VolumeZero", "[Parameters]\r\nVolume=0\r\n", false, "0 plain"},
    {"PackageProfile", "[Parameters]\r\nVolume=100", false, "100 plain"},
    {"ProfileWithoutTheSection", "[Other]\r\nVolume=7\r\n", false, "100 plain"},
    {"ProfileWithoutTheKey", "[Parameters]\r\nRate=7\r\n", false, "100 plain"},
    {"NamesInOtherCase", "[parameters]\r\nVOLUME=42\r\n", true, "42 dictionary"},
    {"FilesOnlyBesideTheModule", "[Parameters]\r\nVolume=250\r\n", true, "100 plain", 0, true},
    {"WithoutTheEngineTheModuleDoesNotLoad", nullptr, false, "100 plain", 3, false, true},
};

class Kit : public testing::TestWithParam<KitCase> {};

TEST_P(Kit, HostPassesItsChecks)
{
    const KitCase& c = GetParam();
    TempDir application, work;
    namespace fs = std::filesystem;
    // Copies host.exe and the two libraries from UKR_WINDOWS_KIT into the application directory.
    for (const char* file : {"host.exe", "qorold.dll", "qorzq.dll"}) {
        if (c.without_engine && std::string(file) == "qorold.dll") continue;
        fs::copy_file(fs::path(UKR_WINDOWS_KIT) / file, fs::path(application.path) / file);
    }
    // The module under test goes in under the .ewk name, beside host.exe.
    fs::copy_file(ModulePath(), fs::path(application.path) / "qorZQUkr.ewk");
    // FilesOnlyBesideTheModule writes a profile saying 250 yet passes "100 plain", so files beside
    // the module are expected to have no effect.
    const TempDir& files = c.beside_module ? application : work;
    if (c.profile) files.Write("qorzq.ini", c.profile);
    if (c.dictionary) files.Write("qorZQUkr.dic", KitDictionary);

    WindowsProcess w(work.path);
    w.application_directory = application.path;
    // The arguments follow a quoted program path, as on a Windows command line, and are handed to
    // the guest in UTF-16.
    w.command_line = Utf16(std::string("\"c:\\app\\host.exe\" ") + c.arguments);
    int code = -1;
    // A RunStopped becomes a test failure and leaves code at -1, so the checks below still run and
    // print the output.
    try {
        code = RunProgram(w, LoadProgram(w, application.path + "/host.exe"));
    } catch (const RunStopped& stopped) {
        ADD_FAILURE() << stopped.what() << "\n" << w.standard_output;
    }
    EXPECT_EQ(code, c.exit_code) << w.standard_output << w.standard_error;
    // Expected empty in every scenario.
    EXPECT_EQ(w.writes, std::vector<std::string>{});
    // Audit runs after the program ends, so it covers every block the run left, freed or not.
    w.heap.Audit();
    EXPECT_EQ(w.heap.problems, std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Scenarios, Kit, testing::ValuesIn(KitCases),
                         [](const testing::TestParamInfo<KitCase>& info) { return info.param.name; });

}  // namespace
}  // namespace emu
