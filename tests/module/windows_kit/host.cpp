// A host for the round trip on Windows: loads the module the way a speech
// host does, takes its interface twice, calls all 47 operations from every
// stack alignment and checks, against the fake engine's and volume
// library's logs, that each call arrived whole and came back whole.
//
//   host.exe VOLUME plain|dictionary
//
// VOLUME is what the volume library must have been given; "dictionary" says
// the current directory holds the kit's dictionary (Кыййив=Kyiv).
// Exit codes: 0 all checks passed, 1 a check failed, 2 usage, 3 the module
// could not be loaded.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "call_probe.h"
#include "kit_protocol.h"

namespace {

int Failures = 0;

void Check(bool ok, const std::string& what)
{
    if (!ok) {
        ++Failures;
        std::printf("FAIL: %s\n", what.c_str());
    }
}

std::string Hex(const std::string& bytes)
{
    std::string out;
    char b[4];
    for (unsigned char c : bytes) {
        std::snprintf(b, sizeof b, "%02X ", c);
        out += b;
    }
    return out;
}

std::uint32_t Word(const void* p) { return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(p)); }

void CheckCalleeSaved(const ProbeCall& call, const std::string& where)
{
    Check(call.ebx == PROBE_EBX && call.esi == PROBE_ESI && call.edi == PROBE_EDI && call.ebp == PROBE_EBP,
          where + ": a callee-saved register changed");
}

// Hands off through one of the two export names and checks the calling shape.
const TTSInterface* HandOff(FARPROC entry, const char* name)
{
    const TTSInterface* cell = nullptr;
    const std::uint32_t args[] = {Word(&cell)};
    ProbeCall call;
    call.target = reinterpret_cast<const void*>(entry);
    call.args = args;
    call.arg_count = 1;
    call.misalignment = 4;
    CallProbe(&call);
    Check(call.eax == 0, std::string(name) + " returned nonzero");
    Check(call.stack_removed == 0, std::string(name) + " removed its argument itself");
    CheckCalleeSaved(call, name);
    Check(cell != nullptr, std::string(name) + " left the host's cell empty");
    return cell;
}

// Calls one slot from one alignment and checks what the engine got and what came back.
void CallSlot(const TTSInterface* wrapper, const kit::EngineLog& log, std::size_t slot, std::uint32_t misalignment,
              const char* host_text, const std::string& expected_text)
{
    const std::string where = "slot " + std::to_string(slot) + ", ESP mod 16 = " + std::to_string(misalignment);
    const std::size_t count = kit::ArgCountOf(slot);
    std::vector<std::uint32_t> args(count);
    for (std::size_t i = 0; i < count; ++i) args[i] = 0x100u * static_cast<std::uint32_t>(slot) + i + 1;
    if (slot == TextOperationSlot) args[0] = Word(host_text);
    const std::string host_copy = host_text;

    const std::uint32_t calls_before = log.calls;
    ProbeCall call;
    call.target = reinterpret_cast<const void*>(wrapper->table->entries[slot]);
    call.args = args.data();
    call.arg_count = static_cast<std::uint32_t>(count);
    call.misalignment = misalignment;
    call.returns_float = kit::ResultKindOf(slot) == kit::ResultKind::Float;
    CallProbe(&call);

    Check(log.calls == calls_before + 1, where + ": the engine was not called exactly once");
    Check(log.slot == slot, where + ": reached engine slot " + std::to_string(log.slot));
    Check(log.arg_count == count, where + ": wrong argument count at the engine");
    for (std::size_t i = slot == TextOperationSlot ? 1 : 0; i < count; ++i)
        Check(log.args[i] == args[i], where + ": argument " + std::to_string(i) + " changed on the way");
    if (slot == TextOperationSlot) {
        Check(log.args[0] != Word(host_text), where + ": the engine got the host's own text");
        Check(expected_text == log.text,
              where + ": the engine got [" + Hex(log.text) + "], expected [" + Hex(expected_text) + "]");
        Check(host_copy == host_text, where + ": the host's text was changed");
    }

    const std::uint32_t removes = kit::ConventionOf(slot) == kit::Convention::Stdcall ? 4 * count : 0;
    Check(call.stack_removed == removes, where + ": " + std::to_string(call.stack_removed) +
                                             " bytes removed from the stack, expected " + std::to_string(removes));
    CheckCalleeSaved(call, where);

    const std::uint32_t h = kit::Mix(slot, log.args, count);
    switch (kit::ResultKindOf(slot)) {
    case kit::ResultKind::Word:
        Check(call.eax == h, where + ": 32-bit result lost");
        break;
    case kit::ResultKind::Wide:
        Check(((std::uint64_t{call.edx} << 32) | call.eax) == kit::WideResult(h), where + ": 64-bit result lost");
        break;
    case kit::ResultKind::Float:
        Check(call.st0 == kit::FloatResult(h), where + ": floating-point result lost");
        break;
    }
}

template <class Function>
Function Export(HMODULE library, const char* name)
{
    return reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(library, name)));
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 3 || (std::strcmp(argv[2], "plain") != 0 && std::strcmp(argv[2], "dictionary") != 0)) {
        std::fprintf(stderr, "usage: host.exe VOLUME plain|dictionary\n");
        return 2;
    }
    const int expected_volume = std::atoi(argv[1]);
    const bool dictionary = std::strcmp(argv[2], "dictionary") == 0;

    // A missing library is an answer here, not a reason for a dialog box.
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
    // The module and its two engine libraries lie beside this program.
    char path[MAX_PATH];
    const DWORD length = GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string module_path(path, length);
    module_path = module_path.substr(0, module_path.find_last_of('\\') + 1) + "qorZQUkr.ewk";
    HMODULE module = LoadLibraryExA(module_path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    if (!module) {
        std::printf("cannot load %s (error %lu)\n", module_path.c_str(), GetLastError());
        return 3;
    }
    const FARPROC plain_name = GetProcAddress(module, "GetTTSInterface");
    const FARPROC underscored_name = GetProcAddress(module, "_GetTTSInterface");
    Check(plain_name != nullptr && plain_name == underscored_name,
          "GetTTSInterface and _GetTTSInterface are not one routine");
    if (!plain_name) return 1;

    const auto engine_log = Export<KitEngineLogFunction>(GetModuleHandleA("qorold.dll"), "KitEngineLog")();
    const auto volume_log = Export<KitVolumeLogFunction>(GetModuleHandleA("qorzq.dll"), "KitVolumeLog")();

    const TTSInterface* wrapper = HandOff(plain_name, "GetTTSInterface");
    Check(engine_log->getter_calls == 1, "the engine's getter was not called once");
    Check(volume_log->calls == 1, "SetVolume was not called once");
    Check(volume_log->last == expected_volume,
          "SetVolume got " + std::to_string(volume_log->last) + ", expected " + std::to_string(expected_volume));

    static const char kyiv[] = "\xCA\xE8\xBF\xE2";  // Київ
    const std::string rewritten = dictionary ? " Kyiv " : " \xCA\xFB\xE9\xE9\xE8\xE2 ";
    for (std::size_t slot = 0; slot < OperationCount; ++slot)
        for (std::uint32_t misalignment : {0u, 4u, 8u, 12u})
            CallSlot(wrapper, *engine_log, slot, misalignment, kyiv, rewritten);

    // A second hand-off: the same interface, everything repeated, rules not doubled
    // (doubled rules would turn the "и" made from "і" into "ы").
    Check(HandOff(underscored_name, "_GetTTSInterface") == wrapper, "the second hand-off gave another address");
    Check(engine_log->getter_calls == 2, "the engine's getter was not called again");
    Check(volume_log->calls == 2 && volume_log->last == expected_volume, "SetVolume was not called again");
    CallSlot(wrapper, *engine_log, TextOperationSlot, 4, "\xB3", " \xE8 ");

    Check(FreeLibrary(module) != 0, "FreeLibrary failed");
    if (Failures) {
        std::printf("%d check(s) failed\n", Failures);
        return 1;
    }
    std::printf("all checks passed: volume %d, %s, %u slots from 4 alignments, two hand-offs\n", expected_volume,
                dictionary ? "dictionary rules applied" : "built-in rules only", static_cast<unsigned>(OperationCount));
    return 0;
}
