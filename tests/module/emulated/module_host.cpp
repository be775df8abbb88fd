#include "module_host.h"

#include <fstream>

#include <unicorn/unicorn.h>

#include "reference_rewrite.h"
#include "rule_list.h"

namespace emu {

namespace {
// This is the room for one engine routine. The longest routine takes 1+4, 1+4, 2+4 and 3 bytes, 19
// in all. The watch below finds a routine's start by this stride.
constexpr std::uint32_t EngineRoutineSize = 32;
}

std::string PackageDirectory() { return UKR_EMULATED_PACKAGE; }

std::string ModulePath()
{
    // The environment variable lets a second run of this program check a patched copy of the
    // module instead.
    if (const char* path = std::getenv("UKR_EMULATED_MODULE")) return path;
    return PackageDirectory() + "/module/qorZQUkr.ewk";
}

ModuleHost::ModuleHost(Processor processor) : windows(std::make_unique<WindowsProcess>(directory.path))
{
    Process& p = process();
    // The module chooses its loops when it loads: the processor comes first.
    if (processor == Processor::WithoutSse2) p.SetSse(false, false);
    // The engine: its routines remove their arguments or not, and answer in
    // EAX, EDX:EAX or ST0, by the kit's table of shapes.
    engine_code = p.Reserve(static_cast<std::uint32_t>(OperationCount) * EngineRoutineSize, 32);
    // The table holds one routine address per slot, written in the loop. The interface object is a
    // single word.
    engine_table = p.Reserve(4 * 64);
    engine_interface = p.Reserve(4);
    const std::uint32_t floats = p.Reserve(8 * static_cast<std::uint32_t>(OperationCount), 8);
    for (std::size_t slot = 0; slot < OperationCount; ++slot) {
        const std::uint32_t at = engine_code + static_cast<std::uint32_t>(slot) * EngineRoutineSize;
        const double value = EngineFloat(slot);
        p.Write(floats + 8 * static_cast<std::uint32_t>(slot), &value, 8);
        // Each routine first loads the slot's two distinct words as its integer answer. For float
        // results it then loads the slot's double, and then it returns.
        std::vector<std::uint8_t> code = {0xB8};
        const auto word = [&code](std::uint32_t v) {
            for (int i = 0; i < 4; ++i) code.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
        };
        word(EngineWord(slot));
        code.push_back(0xBA);
        word(EngineHighWord(slot));
        if (kit::ResultKindOf(slot) == kit::ResultKind::Float) {
            code.insert(code.end(), {0xDD, 0x05});
            word(floats + 8 * static_cast<std::uint32_t>(slot));
        }
        // A stdcall routine's return removes 4 bytes per argument, the count written as a 16-bit
        // little-endian operand; 3 arguments give 12, bytes 0x0C 0x00. Other routines leave the
        // arguments to the caller.
        if (kit::ConventionOf(slot) == kit::Convention::Stdcall) {
            const auto bytes = static_cast<std::uint16_t>(4 * kit::ArgCountOf(slot));
            code.insert(code.end(), {0xC2, static_cast<std::uint8_t>(bytes), static_cast<std::uint8_t>(bytes >> 8)});
        } else {
            code.push_back(0xC3);
        }
        p.Write(at, code.data(), code.size());
        p.Write32(engine_table + 4 * static_cast<std::uint32_t>(slot), at);
    }
    // The interface's first word is the table, the same layout TableOf reads from a wrapper.
    p.Write32(engine_interface, engine_table);
    p.Protect(StandinData, StandinDataSize, ProtAll);
    p.WatchCode(engine_code, engine_code + static_cast<std::uint32_t>(OperationCount) * EngineRoutineSize,
                [this](std::uint32_t address) {
                    // Every instruction in the range reaches this callback, but only offsets that
                    // are a multiple of 32 from engine_code are routine starts. For example,
                    // engine_code+64 logs slot 2, while engine_code+69 lies inside that routine
                    // and is skipped.
                    if ((address - engine_code) % EngineRoutineSize) return;
                    Process& p = process();
                    EngineEntry e;
                    e.slot = (address - engine_code) / EngineRoutineSize;
                    e.esp = p.Register(UC_X86_REG_ESP);
                    // At entry ESP points at the return address, so the arguments start 4 bytes
                    // above it.
                    e.return_address = p.Read32(e.esp);
                    e.ebx = p.Register(UC_X86_REG_EBX);
                    e.esi = p.Register(UC_X86_REG_ESI);
                    e.edi = p.Register(UC_X86_REG_EDI);
                    e.ebp = p.Register(UC_X86_REG_EBP);
                    for (std::size_t i = 0; i < kit::ArgCountOf(e.slot); ++i)
                        e.args.push_back(p.Read32(e.esp + 4 + 4 * static_cast<std::uint32_t>(i)));
                    // Inside the emulator's hook nothing may throw.
                    if (e.slot == TextOperationSlot && !e.args.empty()) try {
                            e.text = p.ReadText(e.args[0]);
                        } catch (const RunStopped&) {
                            e.text = "<unreadable>";
                        }
                    engine_entries.push_back(e);
                });

    StandinLibrary& engine = windows->Library("qorold.dll");
    engine.loaded = true;
    // The getter logs itself and records what the hand-off's cell holds at this moment. It then
    // writes the engine's interface address into the cell its first argument points at.
    engine.routines["_etTTSInterface"] = Standin{[this](StandinCall& c) -> std::uint64_t {
                                                     windows->events.push_back("getter");
                                                     if (watched_host_cell)
                                                         host_cell_at_getter.push_back(process().Read32(watched_host_cell));
                                                     process().Write32(c.arg(0), engine_interface);
                                                     return 1;
                                                 },
                                                 0, false};
    StandinLibrary& volume = windows->Library("qorzq.dll");
    volume.loaded = true;
    volume.routines["_SetVolume"] = Standin{[this](StandinCall& c) -> std::uint64_t {
                                                volumes.push_back(static_cast<std::int32_t>(c.arg(0)));
                                                windows->events.push_back("SetVolume " + std::to_string(volumes.back()));
                                                return 1;
                                            },
                                            0, false};
}

std::uint32_t ModuleHost::Load(const std::string& path)
{
    module_base = LoadLibrary(*windows, path);
    get_interface = ExportAddress(*windows, module_base, "GetTTSInterface");
    get_interface_underscored = ExportAddress(*windows, module_base, "_GetTTSInterface");
    return module_base;
}

void ModuleHost::WriteFile(const std::string& name, const std::string& bytes) const { directory.Write(name, bytes); }

std::uint32_t ModuleHost::HandOff(std::uint32_t entry)
{
    // Each hand-off gets a fresh cell. It is set as the watched cell before the call, so the
    // getter records what the cell held when it ran.
    watched_host_cell = process().Reserve(4);
    last_handoff = process().Call(entry ? entry : get_interface, {watched_host_cell}, {4, false});
    // What the module left in the cell is its wrapper, which TableOf and CallText take.
    return process().Read32(watched_host_cell);
}

EngineEntry ModuleHost::CallText(std::uint32_t wrapper, const std::string* text, std::size_t thread)
{
    Process& p = process();
    const std::uint32_t address = text ? p.PutText(*text) : 0;
    const std::size_t previous = p.current;
    // The previous thread is restored on both the normal and the throwing path, so a failed call
    // does not leave the process on another thread.
    p.SwitchTo(thread);
    const std::size_t before = engine_entries.size();
    try {
        p.Call(p.Read32(TableOf(wrapper) + 4 * TextOperationSlot), {address, 0xB2, 0xB3, 0xB4});
    } catch (...) {
        p.SwitchTo(previous);
        throw;
    }
    p.SwitchTo(previous);
    // The call must add exactly one engine entry, from any slot. Otherwise it is reported as a
    // stopped run rather than returning the wrong entry.
    if (engine_entries.size() != before + 1) throw RunStopped("the engine's text routine was not entered once");
    return engine_entries.back();
}

std::string ExpectedText(const std::string& dictionary_path, const std::string& text)
{
    RuleList list;
    LoadRuleList(list, dictionary_path.c_str());
    return ReferenceRewrite(list, text);
}

}  // namespace emu
