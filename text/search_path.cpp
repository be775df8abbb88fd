#include "search_path.h"

#if defined(UKR_HAVE_SSE2_KERNELS) && (defined(UKR_SEARCH_PATH_DISPATCH) || defined(UKR_SEARCH_PATH_SSE2))
#define UKR_WITH_SSE2 1
#endif
#if defined(UKR_WITH_SSE2) && defined(UKR_SEARCH_PATH_DISPATCH)
#include <cpuid.h>
#endif

namespace {

constexpr SearchPathKernels PortableKernels{SearchPath::Portable, FindAllAnchoredPortable, MapLettersPortable,
                                      ApplyBuiltinRulesPortable};
#if defined(UKR_WITH_SSE2)
constexpr SearchPathKernels Sse2Kernels{SearchPath::Sse2, FindAllAnchoredSse2, MapLettersSse2,
                                      ApplyBuiltinRulesSse2};
#endif

#if defined(UKR_WITH_SSE2) && defined(UKR_SEARCH_PATH_DISPATCH)
// Asked once: under a virtual machine CPUID traps to the host, and the tests
// and the fuzz targets ask at every switch of loops.
enum class Sse2Answer { Unknown, Present, Absent };
constinit Sse2Answer sse2_answer = Sse2Answer::Unknown;
#endif

bool ProcessorHasSse2() noexcept
{
#if defined(UKR_WITH_SSE2) && defined(UKR_SEARCH_PATH_DISPATCH)
    if (sse2_answer == Sse2Answer::Unknown) {
        unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
        // __get_cpuid also finds out whether the processor has CPUID at all.
        const bool present = __get_cpuid(1, &eax, &ebx, &ecx, &edx) && (edx & bit_SSE2) != 0;
        sse2_answer = present ? Sse2Answer::Present : Sse2Answer::Absent;
    }
    return sse2_answer == Sse2Answer::Present;
#elif defined(UKR_WITH_SSE2)
    return true;  // the build promises it
#else
    return false;
#endif
}

const SearchPathKernels& KernelsFor(SearchPath path) noexcept
{
#if defined(UKR_WITH_SSE2)
    if (path == SearchPath::Sse2) return Sse2Kernels;
#endif
    (void)path;
    return PortableKernels;
}

// Until the choice below is made, the portable loops: right on every processor.
struct ChooseAtLoad {
    ChooseAtLoad() noexcept { ActiveSearchPath = &KernelsFor(ChosenSearchPath()); }
} choose_at_load;

}  // namespace

constinit const SearchPathKernels* ActiveSearchPath = &PortableKernels;

SearchPath ChosenSearchPath() noexcept
{
    return ProcessorHasSse2() ? SearchPath::Sse2 : SearchPath::Portable;
}

bool SearchPathAvailable(SearchPath path) noexcept
{
    return path == SearchPath::Portable || ProcessorHasSse2();
}

bool ForceSearchPath(SearchPath path) noexcept
{
    if (!SearchPathAvailable(path)) return false;
    ActiveSearchPath = &KernelsFor(path);
    return true;
}

const char* SearchPathName(SearchPath path) noexcept
{
    return path == SearchPath::Sse2 ? "sse2" : "portable";
}
