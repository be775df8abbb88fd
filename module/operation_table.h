// The shape the host and the engine share: an interface object whose one field
// addresses a table of operation entry points. Included by the assembly too,
// so the two numbers below are written once for both languages.
#pragma once

#define TTS_OPERATION_COUNT 47   // entries in every operation table, slots 0 to 46
#define TTS_TEXT_OPERATION_SLOT 29  // the operation whose first argument is a text

#ifndef __ASSEMBLER__

#include <cstddef>

inline constexpr std::size_t OperationCount = TTS_OPERATION_COUNT;
inline constexpr std::size_t TextOperationSlot = TTS_TEXT_OPERATION_SLOT;

// A code address. The table says nothing about an operation's arguments,
// result or who removes the arguments: each entry is whatever the engine's is.
using TTSOperation = void (*)();

struct TTSOperationTable {
    TTSOperation entries[OperationCount];
};

struct TTSInterface {
    const TTSOperationTable* table;
};

// Both sides read these by raw address; no padding, no hidden fields.
static_assert(sizeof(TTSOperationTable) == OperationCount * sizeof(void*));
static_assert(sizeof(TTSInterface) == sizeof(void*));
static_assert(TextOperationSlot < OperationCount);

extern "C" {
// The module's interface, complete at load: its table holds the forwarding
// entries and, in the text slot, TextOperationHook. Never written.
extern const TTSInterface WrapperInterface;

// The engine's table, set at every hand-off; the entries read it at every call.
extern const TTSOperationTable* EngineTable;

// The text slot's entry: rewrites the first stack argument's text, then
// continues in the engine's entry of the same slot.
void TextOperationHook();
}

#endif
