#include "handoff.h"

#include "text_operation.h"

extern "C" {
const TTSInterface* EngineInterface = nullptr;
const TTSOperationTable* EngineTable = nullptr;
}

namespace {
constexpr char VolumeSection[] = "Parameters";
constexpr char VolumeKey[] = "Volume";
constexpr int DefaultVolume = 100;
// The leading ".\" makes the profile reader look in the host's current
// directory; a bare name would send it to the Windows directory.
constexpr char VolumeFile[] = ".\\qorzq.ini";
}  // namespace

extern "C" int TTS_STDCALL ModuleEntry(void*, unsigned long, void*) noexcept
{
    return 1;
}

extern "C" int TTS_CDECL GetTTSInterface(const TTSInterface** host_cell) noexcept
{
    // The host's cell first: it is filled even while the engine is being bound.
    *host_cell = &WrapperInterface;
    GetEngineInterface(&EngineInterface);
    EngineTable = EngineInterface->table;
    LoadReplacementRules();
    // Passed on as the reader returns it: no range is imposed here.
    const auto volume = static_cast<int>(
        GetPrivateProfileIntA(VolumeSection, VolumeKey, DefaultVolume, VolumeFile));
    SetVolume(volume);
    return 0;
}
