// A stand-in "qorzq.dll": records the volume it is given.
#include "kit_protocol.h"
#include "platform.h"

namespace {
kit::VolumeLog Log;
}

// Exported as "_SetVolume" (see fake_volume.def).
extern "C" int TTS_CDECL KitSetVolume(int volume)
{
    ++Log.calls;
    Log.last = volume;
    return 1;
}

extern "C" const kit::VolumeLog* KitVolumeLog() { return &Log; }
