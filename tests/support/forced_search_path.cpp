/*
 * Registers a global test environment during static initialisation. Before the first test, it
 * records the search path then in use and forces the one named by UKR_TEST_SEARCH_PATH.
 */
#include "forced_search_path.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace {

SearchPath path_at_start = SearchPath::Portable;

// Runs inside RUN_ALL_TESTS, after every static initialiser, so after the
// text library's own choice.
class ForcedSearchPath : public testing::Environment {
public:
    void SetUp() override
    {
        // Recorded before any forcing, so SearchPathAtStart reports the load-time choice.
        path_at_start = ActiveSearchPath->path;
        const char* wanted = std::getenv("UKR_TEST_SEARCH_PATH");
        // Unset or empty leaves the loops as the library chose them.
        if (!wanted || !*wanted) return;
        const std::string_view name = wanted;
        const SearchPath path = name == "sse2" ? SearchPath::Sse2 : SearchPath::Portable;
        // An unknown name, or a path this build or processor refuses, stops the run with status 2
        // before any test.
        if ((name != "sse2" && name != "portable") || !ForceSearchPath(path)) {
            std::fprintf(stderr, "UKR_TEST_SEARCH_PATH=%s: not available in this build on this processor\n", wanted);
            std::exit(2);
        }
    }
};

testing::Environment* const forced_search_path = testing::AddGlobalTestEnvironment(new ForcedSearchPath);

}  // namespace

SearchPath SearchPathAtStart() { return path_at_start; }
