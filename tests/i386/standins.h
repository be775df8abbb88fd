// Stand-ins for what the platform gives the module (module/platform.h): the
// engine library's getter, the volume library's setter and the profile
// reader. They record every call so tests can see what the module asked,
// when, and in what state. Test-only; nothing here ships.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "operation_table.h"

namespace standin {

enum class Call { EngineGetter, ProfileReader, SetVolume };

// One call of a stand-in, with the module's state at that moment.
struct Event {
    Call call;
    std::size_t rules;                      // rules in ProcessRuleList
    const TTSOperationTable* engine_table;  // EngineTable
    const TTSInterface* host_cell;          // what the watched host cell held
    int volume;                             // SetVolume's argument
};

struct ProfileRequest {
    std::string section, key, file;
    int default_value = 0;
};

// What the getter hands out.
extern const TTSInterface* EngineToHandOut;
// The host cell whose content each event records; may be null.
extern const TTSInterface* const* WatchedHostCell;

extern std::vector<Event> Events;
extern ProfileRequest LastProfileRequest;

void Reset(const TTSInterface* engine);

// The profile reader's reading of the file (profile_reader.cpp).
int ReadProfileInt(const char* section, const char* key, int default_value, const char* file);

}  // namespace standin
