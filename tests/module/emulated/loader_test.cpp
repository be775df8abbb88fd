// Loading the release module as Windows does: at a base of its own with the
// relocations applied, sections with their page protections, and refused
// when a library or a name it imports is missing.
#include <unicorn/unicorn.h>

#include "module_host.h"

namespace emu {
namespace {

// Reports the Unicorn permissions of the mapped region holding the address. Region ends are
// inclusive, so a region's last byte still matches. Returns 0xFFFF when no region holds the
// address.
std::uint32_t ProtectionAt(Process& p, std::uint32_t address)
{
    uc_mem_region* regions = nullptr;
    std::uint32_t count = 0;
    uc_mem_regions(p.uc, &regions, &count);
    std::uint32_t prot = 0xFFFF;
    for (std::uint32_t i = 0; i < count; ++i)
        if (address >= regions[i].begin && address <= regions[i].end) prot = regions[i].perms;
    // The region list is allocated by Unicorn and must be released with uc_free after the scan.
    uc_free(regions);
    return prot;
}

TEST(Loader, MapsTheModuleElsewhereThanItPrefersWithEachSectionsProtection)
{
    ModuleHost host;
    host.Load();
    const Image* image = host.windows->FindImage(host.module_base);
    ASSERT_NE(image, nullptr);
    // A base other than the preferred one means the relocations had to be applied for the module
    // to run at all.
    EXPECT_NE(image->base, image->preferred_base);
    EXPECT_TRUE(image->has_tls);
    Process& p = host.process();
    EXPECT_EQ(ProtectionAt(p, host.get_interface), ProtRead | ProtExec) << "code is not writable";
    // The hand-off returns the wrapper, whose first word is the operation table's address, read on
    // the next line.
    const std::uint32_t wrapper = host.HandOff();
    EXPECT_EQ(ProtectionAt(p, p.Read32(wrapper)), ProtRead) << "the operation table is read-only";
    EXPECT_EQ(ProtectionAt(p, host.module_base), ProtRead) << "the headers";
}

struct MissingCase {
    const char* name;
    const char* library;
    const char* routine;  // null: the whole library is missing
    const char* named;    // what the refusal must name
};

void PrintTo(const MissingCase& c, std::ostream* out) { *out << c.name; }

// Two missing routines and two missing libraries; the last field is the text the refusal message
// must contain.
const MissingCase MissingCases[] = {
    {"EngineGetter", "qorold.dll", "_etTTSInterface", "qorold.dll!_etTTSInterface"},
    {"VolumeSetter", "qorzq.dll", "_SetVolume", "qorzq.dll!_SetVolume"},
    {"EngineLibrary", "qorold.dll", nullptr, "qorold.dll"},
    {"VolumeLibrary", "qorzq.dll", nullptr, "qorzq.dll"},
};

class MissingImport : public testing::TestWithParam<MissingCase> {};

TEST_P(MissingImport, RefusesTheLoad)
{
    const MissingCase& c = GetParam();
    ModuleHost host;
    StandinLibrary& library = host.windows->Library(c.library);
    if (c.routine) {
        library.routines.erase(c.routine);
        library.routines[std::string(c.routine) + "@4"] = Standin{};  // a near miss is no match
    } else {
        library.loaded = false;
    }
    try {
        host.Load();
        ADD_FAILURE() << "the module loaded";
    } catch (const LoadRefused& refused) {
        EXPECT_NE(std::string(refused.what()).find(c.named), std::string::npos) << refused.what();
    }
    // A refused load must not have run any code that reaches the engine's routines.
    EXPECT_TRUE(host.engine_entries.empty());
}

// The case's own name becomes the test's name, so each failure names its case.
INSTANTIATE_TEST_SUITE_P(Imports, MissingImport, testing::ValuesIn(MissingCases),
                         [](const testing::TestParamInfo<MissingCase>& info) { return info.param.name; });

TEST(Loader, ACallOfAnImportWithoutAStandInStopsTheRunAndNamesIt)
{
    ModuleHost host;
    host.windows->Library("kernel32.dll").routines.erase("GetPrivateProfileIntA");
    host.Load();
    try {
        host.HandOff();
        ADD_FAILURE() << "the hand-off returned";
    } catch (const RunStopped& stopped) {
        EXPECT_NE(std::string(stopped.what()).find("kernel32.dll!GetPrivateProfileIntA"), std::string::npos)
            << stopped.what();
    }
}

TEST(Loader, TheModuleUnloadsAndItsCodeIsGone)
{
    ModuleHost host;
    host.Load();
    const std::uint32_t wrapper = host.HandOff();
    // The table is read before the unload. Once FreeLibrary has run, reading it must stop the run.
    const std::uint32_t table = host.TableOf(wrapper);
    EXPECT_TRUE(FreeLibrary(*host.windows, host.module_base));
    EXPECT_THROW(host.process().Read32(table), RunStopped);
}

}  // namespace
}  // namespace emu
