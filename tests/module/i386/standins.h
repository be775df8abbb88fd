// Stand-ins for what the platform gives the module (module/platform.h): the
// engine library's getter, the volume library's setter and the profile
// reader. They record every call so tests can see what the module asked,
// when, and in what state. Test-only; nothing here ships.
//
// On Windows none of these reach the module's operator new, so they allocate
// nothing here either: a test that makes the module's allocations fail then
// fails only the module's, and counts only the module's.
#pragma once

#include <cstddef>
#include <vector>

#include "operation_table.h"

namespace standin {

enum class Call { EngineGetter, ProfileReader, SetVolume };

// One call of a stand-in, with the module's state at that moment.
struct Event {
    Call call;
    std::size_t rules;                      // rules in the loaded list
    const TTSOperationTable* engine_table;  // EngineTable
    const TTSInterface* host_cell;          // what the watched host cell held
    int volume;                             // SetVolume's argument
};

// Room for names as the module passes them; longer ones are cut short.
inline constexpr std::size_t ProfileNameCapacity = 64;

struct ProfileRequest {
    char section[ProfileNameCapacity] = {};
    char key[ProfileNameCapacity] = {};
    char file[ProfileNameCapacity] = {};
    int default_value = 0;
};

// What the getter hands out.
extern const TTSInterface* EngineToHandOut;
// The host cell whose content each event records; may be null.
extern const TTSInterface* const* WatchedHostCell;

// Reset leaves room for this many events, so recording a few hand-offs
// needs no memory.
inline constexpr std::size_t ReservedEvents = 32;
extern std::vector<Event> Events;
extern ProfileRequest LastProfileRequest;

void Reset(const TTSInterface* engine);

// The profile reader's reading of the file (profile_reader.cpp); allocates nothing.
int ReadProfileInt(const char* section, const char* key, int default_value, const char* file);

}  // namespace standin
