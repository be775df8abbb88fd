#include "standins.h"

#include <cstdio>

#include "platform.h"
#include "process_rules.h"
#include "rule_list.h"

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
    // Reserving here keeps Record from allocating until more than ReservedEvents calls have been
    // recorded.
    Events.reserve(ReservedEvents);
    LastProfileRequest = {};
}

namespace {
void CopyName(char (&to)[ProfileNameCapacity], const char* from)
{
    std::snprintf(to, sizeof to, "%s", from);
}

void Record(Call call, int volume = 0)
{
    // Snapshots the loaded rule count, EngineTable and the watched cell's content; with no watched
    // cell, host_cell is recorded as null.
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
    standin::ProfileRequest& request = standin::LastProfileRequest;
    standin::CopyName(request.section, section);
    standin::CopyName(request.key, key);
    standin::CopyName(request.file, file);
    request.default_value = default_value;
    return static_cast<unsigned int>(standin::ReadProfileInt(section, key, default_value, file));
}
