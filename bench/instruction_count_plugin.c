/* A plugin for qemu's user-mode emulator that counts the guest instructions
 * executed between two markers, so that a benchmark can report the cost of
 * one call in instructions, which no other load on the machine can change:
 *
 *   qemu-i386 -plugin libinstruction_count_plugin.so PROGRAM ...
 *
 * The guest marks the start and the end of a measured stretch with two system
 * calls of numbers no kernel uses (instruction_markers.h); at the end the
 * plugin writes "@instructions N" to standard error. A translated block adds
 * its instruction count as it starts, so a stretch counts the whole blocks it
 * runs, the two markers' own few instructions included: the guest measures an
 * empty stretch to take them off.
 *
 * The few declarations of qemu's plugin interface this needs are written out
 * here, as that interface documents them (version 1). */
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

#include "instruction_markers.h"

typedef uint64_t qemu_plugin_id_t;
struct qemu_plugin_tb;
enum qemu_plugin_op { QEMU_PLUGIN_INLINE_ADD_U64 };
typedef void (*qemu_plugin_vcpu_tb_trans_cb_t)(qemu_plugin_id_t id, struct qemu_plugin_tb* tb);
typedef void (*qemu_plugin_vcpu_syscall_cb_t)(qemu_plugin_id_t id, unsigned int vcpu_index, int64_t num,
                                              uint64_t a1, uint64_t a2, uint64_t a3, uint64_t a4, uint64_t a5,
                                              uint64_t a6, uint64_t a7, uint64_t a8);
void qemu_plugin_register_vcpu_tb_trans_cb(qemu_plugin_id_t id, qemu_plugin_vcpu_tb_trans_cb_t cb);
size_t qemu_plugin_tb_n_insns(const struct qemu_plugin_tb* tb);
void qemu_plugin_register_vcpu_tb_exec_inline(struct qemu_plugin_tb* tb, enum qemu_plugin_op op, void* ptr,
                                              uint64_t imm);
void qemu_plugin_register_vcpu_syscall_cb(qemu_plugin_id_t id, qemu_plugin_vcpu_syscall_cb_t cb);

#define EXPORTED __attribute__((visibility("default")))

EXPORTED int qemu_plugin_version = 1;

/* The benchmarks run one thread, so one counter serves. */
static uint64_t executed, at_start;

static void OnTranslation(qemu_plugin_id_t id, struct qemu_plugin_tb* tb)
{
    (void)id;
    qemu_plugin_register_vcpu_tb_exec_inline(tb, QEMU_PLUGIN_INLINE_ADD_U64, &executed, qemu_plugin_tb_n_insns(tb));
}

static void OnSystemCall(qemu_plugin_id_t id, unsigned int vcpu_index, int64_t number, uint64_t a1, uint64_t a2,
                         uint64_t a3, uint64_t a4, uint64_t a5, uint64_t a6, uint64_t a7, uint64_t a8)
{
    (void)id, (void)vcpu_index, (void)a1, (void)a2, (void)a3, (void)a4, (void)a5, (void)a6, (void)a7, (void)a8;
    if (number == InstructionCountStart) {
        at_start = executed;
    } else if (number == InstructionCountStop) {
        fprintf(stderr, "@instructions %llu\n", (unsigned long long)(executed - at_start));
    }
}

EXPORTED int qemu_plugin_install(qemu_plugin_id_t id, const void* info, int argc, char** argv)
{
    (void)info, (void)argc, (void)argv;
    qemu_plugin_register_vcpu_tb_trans_cb(id, OnTranslation);
    qemu_plugin_register_vcpu_syscall_cb(id, OnSystemCall);
    return 0;
}
