// The suite catches real faults: byte-patched copies of the release module,
// each with one fault a build could bring, run through the module's checks
// here (this program again, on the copy) and must fail them; the unpatched
// module must pass the same run.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>

#include "module_host.h"

namespace emu {
namespace {

// The checks of this suite that look at the module (the allocation-failure
// checks and this test aside).
constexpr char ModuleChecks[] = "HandOff*:Slots*:Texts/*:Profiles/*:Threads*:Loader*:Imports/*:Scenarios/*";

std::vector<std::uint8_t> ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

std::uint32_t U32(const std::vector<std::uint8_t>& f, std::size_t at)
{
    std::uint32_t v;
    std::memcpy(&v, &f[at], 4);
    return v;
}

// Where the byte at this image offset lies in the file.
std::size_t FileOffset(const std::vector<std::uint8_t>& f, std::uint32_t rva)
{
    const std::uint32_t pe = U32(f, 0x3C);
    const unsigned sections = f[pe + 6] | f[pe + 7] << 8;
    const std::uint32_t table = pe + 24 + (f[pe + 20] | f[pe + 21] << 8);
    for (unsigned i = 0; i < sections; ++i) {
        const std::uint32_t s = table + 40 * i;
        const std::uint32_t va = U32(f, s + 12), size = U32(f, s + 16), raw = U32(f, s + 20);
        if (rva >= va && rva < va + size) return raw + (rva - va);
    }
    throw std::runtime_error("no section holds this offset");
}

// The first place at or after `from` where the bytes match.
std::size_t Find(const std::vector<std::uint8_t>& f, std::size_t from, std::size_t within,
                 const std::vector<std::uint8_t>& bytes)
{
    for (std::size_t at = from; at + bytes.size() <= f.size() && at < from + within; ++at)
        if (std::equal(bytes.begin(), bytes.end(), f.begin() + static_cast<std::ptrdiff_t>(at))) return at;
    throw std::runtime_error("the expected instruction is not where the module's code puts it");
}

struct RunOutcome {
    int status = -1;
    std::vector<std::string> failed;  // the checks that failed
};

RunOutcome RunModuleChecks(const std::string& module)
{
    const std::string log = module + ".log";
    const std::string command = "UKR_EMULATED_MODULE='" + module + "' /proc/" + std::to_string(getpid()) +
                                "/exe --gtest_filter='" + ModuleChecks + "' > '" + log + "' 2>&1";
    RunOutcome outcome;
    outcome.status = std::system(command.c_str());
    std::ifstream in(log);
    for (std::string line; std::getline(in, line);)
        if (line.rfind("[  FAILED  ] ", 0) == 0 && line.find(" ms)") != std::string::npos)
            outcome.failed.push_back(line.substr(13, line.find_first_of(", ", 13) - 13));
    return outcome;
}

struct Patch {
    const char* name;
    // Changes the copy; given the module's bytes and where things are.
    void (*apply)(std::vector<std::uint8_t>& f, std::size_t get_interface, std::size_t text_hook,
                  std::size_t forwarding_slot5);
};

void PrintTo(const Patch& p, std::ostream* out) { *out << p.name; }

const Patch Patches[] = {
    // mov eax,[EngineTable]; jmp [eax+0x14] -> jmp [eax+0x18]: slot 5 reaches the engine's slot 6.
    {"ForwardingEntryAimedAtTheWrongSlot",
     [](auto& f, auto, auto, auto slot5) { f[Find(f, slot5, 8, {0xFF, 0x60, 0x14}) + 2] = 0x18; }},
    // The text hook restores the host's EBP into ESI instead.
    {"ClobberedCalleeSavedRegister",
     [](auto& f, auto, auto hook, auto) { f[Find(f, hook, 40, {0x89, 0xEC, 0x5D}) + 2] = 0x5E; }},
    // The default volume 100 given to the profile reader becomes 99, whether
    // the compiler stores it into the argument area or pushes it.
    {"WrongDefaultVolume",
     [](auto& f, auto get, auto, auto) {
         try {
             f[Find(f, get, 128, {0xC7, 0x44, 0x24, 0x08, 0x64, 0x00, 0x00, 0x00}) + 4] = 0x63;
         } catch (const std::runtime_error&) {
             f[Find(f, get, 128, {0x6A, 0x64}) + 1] = 0x63;
         }
     }},
    // lea eax,[ebp+8] -> lea eax,[ebp+12]: the hook rewrites the second argument.
    {"TextHookReadsTheWrongArgument",
     [](auto& f, auto, auto hook, auto) { f[Find(f, hook, 40, {0x8D, 0x45, 0x08}) + 2] = 0x0C; }},
};

class PatchedModule : public testing::TestWithParam<Patch> {};

TEST_P(PatchedModule, FailsTheModuleChecks)
{
    if (std::getenv("UKR_EMULATED_MODULE")) GTEST_SKIP() << "already running on a copy";
    // Where the code lies, found by running the real module.
    ModuleHost host;
    host.Load();
    const std::uint32_t wrapper = host.HandOff();
    Process& p = host.process();
    const std::uint32_t table = host.TableOf(wrapper);
    std::vector<std::uint8_t> f = ReadFile(ModulePath());
    const auto offset = [&](std::uint32_t address) { return FileOffset(f, address - host.module_base); };
    const std::vector<std::uint8_t> original = f;
    GetParam().apply(f, offset(host.get_interface), offset(p.Read32(table + 4 * TextOperationSlot)),
                     offset(p.Read32(table + 4 * 5)));
    ASSERT_NE(f, original);

    TempDir dir;
    const std::string copy = dir.path + "/qorZQUkr.ewk";
    std::ofstream(copy, std::ios::binary).write(reinterpret_cast<const char*>(f.data()), static_cast<std::streamsize>(f.size()));
    const RunOutcome outcome = RunModuleChecks(copy);
    EXPECT_NE(outcome.status, 0) << "the module's checks passed on a copy with this fault";
    std::string caught;
    for (const std::string& check : outcome.failed) caught += "\n  " + check;
    std::printf("%s caught by %zu checks:%s\n", GetParam().name, outcome.failed.size(), caught.c_str());
    EXPECT_FALSE(outcome.failed.empty());
}

INSTANTIATE_TEST_SUITE_P(Copies, PatchedModule, testing::ValuesIn(Patches),
                         [](const testing::TestParamInfo<Patch>& info) { return info.param.name; });

// The control: the unpatched module, copied the same way, passes the same run.
TEST(PatchedModule, TheUnpatchedModulePassesTheSameRun)
{
    if (std::getenv("UKR_EMULATED_MODULE")) GTEST_SKIP() << "already running on a copy";
    TempDir dir;
    const std::string copy = dir.path + "/qorZQUkr.ewk";
    const std::vector<std::uint8_t> f = ReadFile(ModulePath());
    std::ofstream(copy, std::ios::binary).write(reinterpret_cast<const char*>(f.data()), static_cast<std::streamsize>(f.size()));
    const RunOutcome outcome = RunModuleChecks(copy);
    EXPECT_EQ(outcome.status, 0) << testing::PrintToString(outcome.failed);
}

}  // namespace
}  // namespace emu
