// A register-level view of one call, for what C++ cannot see: the stack
// pointer, the callee-saved registers, the return address and ST0.
// CallProbe (call_probe.S) makes the call from a chosen stack alignment with
// known values in every register; RecordEntryState, used as a routine,
// captures the registers and the stack exactly as a callee receives them.
// Shared by the emulated tests and the Windows kit's host.
#pragma once

// Values CallProbe loads before the call; a routine that honours the calling
// conventions hands back the callee-saved ones unchanged.
#define PROBE_EBX 0x0EB0EB01
#define PROBE_ESI 0x0E51E502
#define PROBE_EDI 0x0ED1ED03
#define PROBE_EBP 0x0EB9EB04
#define PROBE_ECX 0x0EC0EC05
#define PROBE_EDX 0x0ED0ED06
#define PROBE_EAX 0x0EA0EA07

// What RecordEntryState returns in EAX.
#define ENTRY_STATE_RESULT 0x5EC0DED0

// Field offsets, for the assembly; the C++ side checks them below.
#define PROBE_TARGET 0
#define PROBE_ARGS 4
#define PROBE_ARG_COUNT 8
#define PROBE_MISALIGNMENT 12
#define PROBE_RETURNS_FLOAT 16
#define PROBE_ARGS_AFTER 20
#define PROBE_EAX_OUT 24
#define PROBE_EDX_OUT 28
#define PROBE_STACK_REMOVED 32
#define PROBE_EBX_OUT 36
#define PROBE_ESI_OUT 40
#define PROBE_EDI_OUT 44
#define PROBE_EBP_OUT 48
#define PROBE_ENTRY_ESP 52
#define PROBE_RETURN_ADDRESS 56
#define PROBE_ST0_OUT 64
#define PROBE_RECORD_BYTES 72

#define ENTRY_EAX 0
#define ENTRY_ECX 4
#define ENTRY_EDX 8
#define ENTRY_EBX 12
#define ENTRY_ESI 16
#define ENTRY_EDI 20
#define ENTRY_EBP 24
#define ENTRY_ESP 28
#define ENTRY_RETURN_ADDRESS 32
#define ENTRY_FIRST_ARGUMENT 36
#define ENTRY_STATE_BYTES 40

#ifndef __ASSEMBLER__

#include <cstddef>
#include <cstdint>

struct ProbeCall {
    // Set by the caller.
    const void* target = nullptr;
    const std::uint32_t* args = nullptr;  // args[0] lies next to the return address
    std::uint32_t arg_count = 0;
    std::uint32_t misalignment = 0;       // ESP mod 16 at the target's first instruction
    std::uint32_t returns_float = 0;      // nonzero: the target leaves a result in ST0
    std::uint32_t* args_after = nullptr;  // optional: the argument words as the call left them
    // Filled by CallProbe.
    std::uint32_t eax = 0;
    std::uint32_t edx = 0;
    std::uint32_t stack_removed = 0;      // bytes the target took off the stack
    std::uint32_t ebx = 0, esi = 0, edi = 0, ebp = 0;  // after the call
    std::uint32_t entry_esp = 0;          // ESP the target was entered with
    std::uint32_t return_address = 0;     // where the target was to return
    std::uint32_t unused = 0;
    double st0 = 0;
};

struct EntryState {
    std::uint32_t eax, ecx, edx, ebx, esi, edi, ebp;
    std::uint32_t esp;             // at the routine's first instruction
    std::uint32_t return_address;  // the word at ESP
    std::uint32_t first_argument;  // the word above it
};

static_assert(offsetof(ProbeCall, target) == PROBE_TARGET);
static_assert(offsetof(ProbeCall, args) == PROBE_ARGS);
static_assert(offsetof(ProbeCall, arg_count) == PROBE_ARG_COUNT);
static_assert(offsetof(ProbeCall, misalignment) == PROBE_MISALIGNMENT);
static_assert(offsetof(ProbeCall, returns_float) == PROBE_RETURNS_FLOAT);
static_assert(offsetof(ProbeCall, args_after) == PROBE_ARGS_AFTER);
static_assert(offsetof(ProbeCall, eax) == PROBE_EAX_OUT);
static_assert(offsetof(ProbeCall, edx) == PROBE_EDX_OUT);
static_assert(offsetof(ProbeCall, stack_removed) == PROBE_STACK_REMOVED);
static_assert(offsetof(ProbeCall, ebx) == PROBE_EBX_OUT);
static_assert(offsetof(ProbeCall, esi) == PROBE_ESI_OUT);
static_assert(offsetof(ProbeCall, edi) == PROBE_EDI_OUT);
static_assert(offsetof(ProbeCall, ebp) == PROBE_EBP_OUT);
static_assert(offsetof(ProbeCall, entry_esp) == PROBE_ENTRY_ESP);
static_assert(offsetof(ProbeCall, return_address) == PROBE_RETURN_ADDRESS);
static_assert(offsetof(ProbeCall, st0) == PROBE_ST0_OUT);
static_assert(sizeof(ProbeCall) == PROBE_RECORD_BYTES);
static_assert(sizeof(EntryState) == ENTRY_STATE_BYTES);
static_assert(sizeof(void*) == 4, "the probe speaks 32-bit x86");

extern "C" {
// Calls call->target as described in *call and fills in the rest. Not reentrant.
void CallProbe(ProbeCall* call);

// A routine for a table slot: stores its registers and stack in
// LastEntryState, leaves the arguments to the caller, returns
// ENTRY_STATE_RESULT.
void RecordEntryState();
extern EntryState LastEntryState;
}

#endif
