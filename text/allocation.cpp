/*
 * Passes the text library's heap requests on to the C library's malloc, realloc and free.
 */
#include "allocation.h"

#include <cstdlib>

// Zero is raised to one byte, so a null result can only mean memory ran out.
void* AllocateBlock(std::size_t bytes) noexcept { return std::malloc(bytes ? bytes : 1); }

void* ResizeBlock(void* block, std::size_t bytes) noexcept { return std::realloc(block, bytes ? bytes : 1); }

void ReleaseBlock(void* block) noexcept { std::free(block); }
