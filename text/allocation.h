// The one place where the text library takes memory from the heap. Every
// allocation on the module's path goes through these three calls, and a
// failure is a null result that the callers pass on, never an exception:
// the module runs inside the host, and nothing may end the host's process.
//
// They live in a file of their own so that a test program can link its own
// counting versions in their place and refuse any one of them.
#pragma once

#include <cstddef>

// A block of at least `bytes` bytes (one when bytes is 0), or null.
void* AllocateBlock(std::size_t bytes) noexcept;

// The block moved to or resized in place to `bytes` bytes, its contents kept
// up to the smaller size; null when memory runs out, the block then untouched.
void* ResizeBlock(void* block, std::size_t bytes) noexcept;

// Gives the block back; null is allowed.
void ReleaseBlock(void* block) noexcept;
