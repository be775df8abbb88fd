// CallProbe and RecordEntryState (see call_probe.h). Assembled for ELF i386
// (the emulated tests) and PE/COFF (the Windows kit's host).

#include "call_probe.h"

#define GLUE2(a, b) a##b
#define GLUE(a, b) GLUE2(a, b)
#define SYM(name) GLUE(__USER_LABEL_PREFIX__, name)

#if defined(__ELF__)
#define FUNCTION(name) .type name, @function
#else
#define FUNCTION(name) .def name; .scl 2; .type 32; .endef
#endif

        .data
        .p2align 2
        .globl  SYM(LastEntryState)
SYM(LastEntryState):
        .space  ENTRY_STATE_BYTES
// CallProbe's own state while every register holds a probe value.
ProbeRecord:    .long 0
ProbeFrame:     .long 0
ProbeTarget:    .long 0
ProbeStackAtCall: .long 0
ProbeSavedEbx:  .long 0

        .text

// void CallProbe(ProbeCall* call), cdecl.
        .globl  SYM(CallProbe)
        FUNCTION(SYM(CallProbe))
        .p2align 4
SYM(CallProbe):
        pushl   %ebp
        movl    %esp, %ebp
        pushl   %ebx
        pushl   %esi
        pushl   %edi
        movl    8(%ebp), %ebx                   // the record

        // Choose the stack so that ESP at the target's first instruction,
        // below the arguments and the return address, is misalignment mod 16.
        movl    %esp, %eax
        andl    $-16, %eax
        subl    $64, %eax                       // clear of our own frame
        movl    PROBE_ARG_COUNT(%ebx), %ecx
        leal    4(,%ecx,4), %edx                // argument words and return address
        movl    %eax, %esi
        subl    %edx, %esi                      // entry ESP without adjustment
        subl    PROBE_MISALIGNMENT(%ebx), %esi
        andl    $15, %esi                       // how far that is from the wish
        subl    %esi, %eax
        movl    %eax, %esp

        movl    PROBE_ARGS(%ebx), %esi          // push the last argument first
1:      testl   %ecx, %ecx
        jz      2f
        decl    %ecx
        pushl   (%esi,%ecx,4)
        jmp     1b
2:
        movl    %ebx, ProbeRecord
        movl    %ebp, ProbeFrame
        movl    %esp, ProbeStackAtCall
        leal    -4(%esp), %eax
        movl    %eax, PROBE_ENTRY_ESP(%ebx)
        movl    $ProbeReturn, PROBE_RETURN_ADDRESS(%ebx)
        movl    PROBE_TARGET(%ebx), %eax
        movl    %eax, ProbeTarget

        movl    $PROBE_EBX, %ebx
        movl    $PROBE_ESI, %esi
        movl    $PROBE_EDI, %edi
        movl    $PROBE_EBP, %ebp
        movl    $PROBE_ECX, %ecx
        movl    $PROBE_EDX, %edx
        movl    $PROBE_EAX, %eax
        call    *ProbeTarget
ProbeReturn:
        movl    %ebx, ProbeSavedEbx
        movl    ProbeRecord, %ebx
        movl    %eax, PROBE_EAX_OUT(%ebx)
        movl    %edx, PROBE_EDX_OUT(%ebx)
        movl    ProbeSavedEbx, %eax
        movl    %eax, PROBE_EBX_OUT(%ebx)
        movl    %esi, PROBE_ESI_OUT(%ebx)
        movl    %edi, PROBE_EDI_OUT(%ebx)
        movl    %ebp, PROBE_EBP_OUT(%ebx)
        movl    %esp, %eax
        subl    ProbeStackAtCall, %eax
        movl    %eax, PROBE_STACK_REMOVED(%ebx)

        cmpl    $0, PROBE_RETURNS_FLOAT(%ebx)
        je      3f
        fstpl   PROBE_ST0_OUT(%ebx)
3:
        movl    PROBE_ARGS_AFTER(%ebx), %edi    // copy the argument words back
        testl   %edi, %edi
        jz      5f
        movl    ProbeStackAtCall, %esi
        movl    PROBE_ARG_COUNT(%ebx), %ecx
4:      testl   %ecx, %ecx
        jz      5f
        decl    %ecx
        movl    (%esi,%ecx,4), %eax
        movl    %eax, (%edi,%ecx,4)
        jmp     4b
5:
        movl    ProbeFrame, %ebp
        leal    -12(%ebp), %esp
        popl    %edi
        popl    %esi
        popl    %ebx
        popl    %ebp
        ret

// void RecordEntryState(), cdecl: leaves the arguments to the caller.
        .globl  SYM(RecordEntryState)
        FUNCTION(SYM(RecordEntryState))
        .p2align 4
SYM(RecordEntryState):
        movl    %eax, SYM(LastEntryState) + ENTRY_EAX
        movl    %ecx, SYM(LastEntryState) + ENTRY_ECX
        movl    %edx, SYM(LastEntryState) + ENTRY_EDX
        movl    %ebx, SYM(LastEntryState) + ENTRY_EBX
        movl    %esi, SYM(LastEntryState) + ENTRY_ESI
        movl    %edi, SYM(LastEntryState) + ENTRY_EDI
        movl    %ebp, SYM(LastEntryState) + ENTRY_EBP
        movl    %esp, SYM(LastEntryState) + ENTRY_ESP
        movl    (%esp), %eax
        movl    %eax, SYM(LastEntryState) + ENTRY_RETURN_ADDRESS
        movl    4(%esp), %eax
        movl    %eax, SYM(LastEntryState) + ENTRY_FIRST_ARGUMENT
        movl    $ENTRY_STATE_RESULT, %eax
        ret

#if defined(__ELF__)
        .section .note.GNU-stack, "", @progbits
#endif
