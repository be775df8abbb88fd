// The search path: which set of byte loops (byte_kernels.h), its kernels,
// rewriting uses. The build chooses the policy with UKR_SEARCH_PATH: dispatch
// (the release: SSE2 where CPUID reports it, the portable loops elsewhere,
// decided once when the program or DLL is loaded), sse2 (always) or portable
// (always; the SSE2 loops are left out).
#pragma once

#include "byte_kernels.h"

enum class SearchPath : unsigned char { Portable, Sse2 };

struct SearchPathKernels {
    SearchPath path;
    FindAllAnchoredFn* find_all_anchored;
    MapLettersFn* map_letters;
    ApplyBuiltinRulesFn* apply_builtin_rules;
};

// The loops in use; set before main (or DllMain) runs, and by ForceSearchPath.
extern const SearchPathKernels* ActiveSearchPath;

// What the build's policy picks on this processor.
SearchPath ChosenSearchPath() noexcept;

// Whether this build holds the path's loops and this processor can run them.
bool SearchPathAvailable(SearchPath path) noexcept;

// For tests and benchmarks: use path from now on, whatever the policy chose.
// Returns false, changing nothing, when the path is not available.
bool ForceSearchPath(SearchPath path) noexcept;

const char* SearchPathName(SearchPath path) noexcept;
