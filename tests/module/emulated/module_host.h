// What the tests of the release module share: a fresh emulated process whose
// current directory is a fresh real one, the engine library "qorold.dll" and
// the volume library "qorzq.dll" as recording stand-ins, and the module file
// of the release package loaded into it as Windows loads it.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "fixtures.h"
#include "kit_protocol.h"
#include "windows_process.h"

namespace emu {

// The package's files, as scripts/build.sh packs them.
std::string PackageDirectory();
std::string ModulePath();  // the installed module, or the file in UKR_EMULATED_MODULE when set

// What the engine's routine of one slot saw when it was entered.
struct EngineEntry {
    std::uint32_t slot = 0;
    std::uint32_t esp = 0, return_address = 0;
    std::uint32_t ebx = 0, esi = 0, edi = 0, ebp = 0;
    std::vector<std::uint32_t> args;
    std::string text;  // the text slot's text, read at entry
};

// The engine's results, one per slot, so a result from another slot shows.
constexpr std::uint32_t EngineWord(std::size_t slot) { return 0x5100A000u + static_cast<std::uint32_t>(slot) * 0x10301u; }
constexpr std::uint32_t EngineHighWord(std::size_t slot) { return 0xED000000u + static_cast<std::uint32_t>(slot); }
constexpr double EngineFloat(std::size_t slot) { return 1000.25 + static_cast<double>(slot); }

// The processors the module runs on: the emulated one, with SSE2, and one
// without SSE of any kind, on which an SSE instruction stops the run.
enum class Processor { WithSse2, WithoutSse2 };
inline const char* ProcessorName(Processor processor)
{
    return processor == Processor::WithSse2 ? "WithSse2" : "WithoutSse2";
}
inline const Processor BothProcessors[] = {Processor::WithSse2, Processor::WithoutSse2};

struct ModuleHost {
    explicit ModuleHost(Processor processor = Processor::WithSse2);

    TempDir directory;
    std::unique_ptr<WindowsProcess> windows;
    Process& process() { return windows->process; }

    // The engine stand-in: its interface object, table and 47 routines in guest memory.
    std::uint32_t engine_interface = 0, engine_table = 0, engine_code = 0;
    std::vector<EngineEntry> engine_entries;  // the getter and SetVolume log to windows->events
    std::vector<std::int32_t> volumes;
    std::uint32_t watched_host_cell = 0;
    std::vector<std::uint32_t> host_cell_at_getter;

    // Loads the module (throws LoadRefused); returns its base.
    std::uint32_t Load(const std::string& path = ModulePath());
    std::uint32_t module_base = 0;
    std::uint32_t get_interface = 0, get_interface_underscored = 0;

    void WriteFile(const std::string& name, const std::string& bytes) const;

    // The host's hand-off: 0 returned, the cell filled, the argument left to the caller.
    std::uint32_t HandOff(std::uint32_t entry = 0);
    CallResult last_handoff;
    // The text slot with a text of the host's, from thread `thread`; the engine's entry.
    EngineEntry CallText(std::uint32_t wrapper, const std::string* text, std::size_t thread = 0);
    std::uint32_t TableOf(std::uint32_t wrapper) { return process().Read32(wrapper); }
};

// The rules the module must have after a hand-off with this dictionary: the
// built-in rules, then the dictionary's, read by the text library itself.
std::string ExpectedText(const std::string& dictionary_path, const std::string& text);

}  // namespace emu
