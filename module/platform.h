// What the module needs from its surroundings, and nothing more: the engine
// library's getter, the volume library's setter and the profile reader.
// In the module they come from the two engine libraries and from Windows;
// in the emulated tests, stand-ins of the same names take their place.
#pragma once

#include "operation_table.h"

#define TTS_CDECL __attribute__((cdecl))      // the caller removes the arguments
#define TTS_STDCALL __attribute__((stdcall))  // the routine removes its own

#define TTS_STRING2(x) #x
#define TTS_STRING(x) TTS_STRING2(x)
// Links to a C name spelled exactly as the engine libraries export it
// (with its leading underscore), whatever the platform prefixes to C names.
#define TTS_LINK_NAME(name) __asm__(TTS_STRING(__USER_LABEL_PREFIX__) name)

extern "C" {

// Engine library "qorold.dll": fills *cell with the engine's interface.
// The result means nothing to the module.
int TTS_CDECL GetEngineInterface(const TTSInterface** cell) TTS_LINK_NAME("_etTTSInterface");

// Volume library "qorzq.dll". The result means nothing to the module.
int TTS_CDECL SetVolume(int volume) TTS_LINK_NAME("_SetVolume");

}  // extern "C"

#if defined(_WIN32)
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#else
// The Windows profile reader: the integer value of key in [section] of file,
// or default_value when the file, the section or the key is missing.
extern "C" unsigned int TTS_STDCALL GetPrivateProfileIntA(const char* section, const char* key,
                                                          int default_value, const char* file);
#endif
