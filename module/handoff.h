// The module's two ways in: the loader's notifications and the host's
// hand-off call, which binds the module to the engine.
#pragma once

#include "operation_table.h"
#include "platform.h"

#if defined(_WIN32)
// The C run-time's DLL start-up builds the module's globals (the empty rule
// list among them) and then calls DllMain: ModuleEntry is that routine.
#define TTS_MODULE_ENTRY_NAME __asm__("_DllMain@12")
#else
#define TTS_MODULE_ENTRY_NAME
#endif

extern "C" {

// Filled by the engine's getter at every hand-off: the engine's interface.
extern const TTSInterface* EngineInterface;

// Answers every load and unload notification with 1 and looks at nothing.
int TTS_STDCALL ModuleEntry(void* module, unsigned long reason, void* reserved) noexcept
    TTS_MODULE_ENTRY_NAME;

// Exported as "GetTTSInterface" and "_GetTTSInterface". Hands the host
// WrapperInterface in *host_cell, binds the engine, loads the replacement
// rules and sets the volume from ".\qorzq.ini". Always returns 0.
int TTS_CDECL GetTTSInterface(const TTSInterface** host_cell) noexcept;

}  // extern "C"
