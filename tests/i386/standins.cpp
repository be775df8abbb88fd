/*
 * Records every call to the engine getter, the volume setter and the profile reader in `Events`,
 * together with the module's state at that moment: the rule count, `EngineTable`, the content of
 * the watched host cell and the volume argument. `Reset` must run before each test. The getter
 * writes `EngineToHandOut` into the caller's cell, and the profile reader keeps the request in
 * `LastProfileRequest` and passes it to `ReadProfileInt`.
 */
#include "standins.h"

#include "platform.h"
#include "rules.h"

namespace standin {
const TTSInterface* EngineToHandOut = nullptr;
const TTSInterface* const* WatchedHostCell = nullptr;
std::vector<Event> Events;
ProfileRequest LastProfileRequest;

void Reset(const TTSInterface* engine)
{
    EngineToHandOut = engine;
    WatchedHostCell = nullptr;
    Events.clear();
    LastProfileRequest = {};
}

namespace {
// A null `WatchedHostCell` records a null host cell rather than being dereferenced.
void Record(Call call, int volume = 0)
{
    Events.push_back({call, ProcessRuleList.rules.size(), EngineTable,
                      WatchedHostCell ? *WatchedHostCell : nullptr, volume});
}
}  // namespace
}  // namespace standin

extern "C" int TTS_CDECL GetEngineInterface(const TTSInterface** cell)
{
    standin::Record(standin::Call::EngineGetter);
    *cell = standin::EngineToHandOut;
    return 0x7E57;  // a result the module must ignore
}

extern "C" int TTS_CDECL SetVolume(int volume)
{
    standin::Record(standin::Call::SetVolume, volume);
    return -1;  // a result the module must ignore
}

extern "C" unsigned int TTS_STDCALL GetPrivateProfileIntA(const char* section, const char* key,
                                                          int default_value, const char* file)
{
    standin::Record(standin::Call::ProfileReader);
    standin::LastProfileRequest = {section, key, file, default_value};
    // The signed result of `ReadProfileInt` is returned as unsigned, so -15 reaches the caller as
    // its two's-complement bit pattern.
    return static_cast<unsigned int>(standin::ReadProfileInt(section, key, default_value, file));
}
