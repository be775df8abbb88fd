/* The two system calls that mark a stretch of a benchmark for
 * instruction_count_plugin.c. No kernel has calls of these numbers: outside
 * the emulator they fail at once and change nothing. */
#ifndef INSTRUCTION_MARKERS_H
#define INSTRUCTION_MARKERS_H

enum { InstructionCountStart = 0x7FF0, InstructionCountStop = 0x7FF1 };

#endif
