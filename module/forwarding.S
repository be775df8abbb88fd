// The module's operation table and its entries.
//
// Every entry leaves the host's return address and arguments exactly where the
// host put them and ends in a jump into the engine's entry of the same slot, so
// the engine's routine returns straight to the host. That is what lets one
// entry serve an operation of any argument list, either rule for removing the
// arguments and any kind of result. The only register an entry changes is %eax.
//
// One source for both object formats: PE/COFF for the module itself and
// ELF i386 for the emulated tests.

#include "operation_table.h"

#define GLUE2(a, b) a##b
#define GLUE(a, b) GLUE2(a, b)
// C names carry a leading underscore on PE i386 and none on ELF.
#define SYM(name) GLUE(__USER_LABEL_PREFIX__, name)

#if defined(__ELF__)
#define FUNCTION(name) .type name, @function
#define OBJECT(name, bytes) .type name, @object; .size name, bytes
#define READ_ONLY_DATA .section .rodata
#else
#define FUNCTION(name) .def name; .scl 2; .type 32; .endef
#define OBJECT(name, bytes)
#define READ_ONLY_DATA .section .rdata, "dr"
#endif

#define ENTRY_BYTES 4  // one code address in a table

        .altmacro

// The forwarding entry of one slot: read EngineTable afresh, then jump through
// its entry of the same number. No frame, no copy, nothing runs afterwards.
.macro FORWARDING_ENTRY slot
ForwardSlot\slot:
        movl    SYM(EngineTable), %eax
        jmp     *(ENTRY_BYTES * \slot)(%eax)
.endm

.macro FORWARDING_ADDRESS slot
        .long   ForwardSlot\slot
.endm

        .text
        .p2align 4

// Every slot but the text slot gets a forwarding entry.
        slot = 0
        .rept TTS_OPERATION_COUNT
        .if slot - TTS_TEXT_OPERATION_SLOT
        FORWARDING_ENTRY %slot
        .endif
        slot = slot + 1
        .endr

// The text slot: point the host's first argument at the rewritten text, then
// continue in the engine's entry exactly as a forwarding entry does.
        .globl  SYM(TextOperationHook)
        FUNCTION(SYM(TextOperationHook))
        .p2align 4
SYM(TextOperationHook):
        pushl   %ebp
        movl    %esp, %ebp
        // The host promises 4-byte stack alignment; RewriteText is compiled
        // code and may count on what a C call promises (16 bytes on ELF i386).
        andl    $-16, %esp
        subl    $12, %esp
        leal    8(%ebp), %eax           // the stack word that holds the text's address
        pushl   %eax
        call    SYM(RewriteText)        // may change %eax, %ecx and %edx only
        movl    %ebp, %esp
        popl    %ebp
        // The stack is as the host left it, but for the replaced text address.
        movl    SYM(EngineTable), %eax
        jmp     *(ENTRY_BYTES * TTS_TEXT_OPERATION_SLOT)(%eax)

        READ_ONLY_DATA
        .p2align 2

        .globl  SYM(WrapperInterface)
        OBJECT(SYM(WrapperInterface), ENTRY_BYTES)
SYM(WrapperInterface):
        .long   WrapperOperationTable

        OBJECT(WrapperOperationTable, ENTRY_BYTES * TTS_OPERATION_COUNT)
WrapperOperationTable:
        slot = 0
        .rept TTS_OPERATION_COUNT
        .if slot - TTS_TEXT_OPERATION_SLOT
        FORWARDING_ADDRESS %slot
        .else
        .long   SYM(TextOperationHook)
        .endif
        slot = slot + 1
        .endr

#if defined(__ELF__)
        .section .note.GNU-stack, "", @progbits
#endif
