// Running a test program on one set of byte loops (search_path.h), whatever
// the processor and the build's policy chose: forced_search_path.cpp, built
// into each program that runs on both, reads UKR_TEST_SEARCH_PATH (portable
// or sse2) before the first test.
#pragma once

#include "search_path.h"

// The loops in use when the tests began, before any forcing: the load-time choice.
SearchPath SearchPathAtStart();

// Uses path for its lifetime, then the loops in use before.
class UsingSearchPath {
public:
    explicit UsingSearchPath(SearchPath path) : previous_(ActiveSearchPath->path), forced_(ForceSearchPath(path)) {}
    ~UsingSearchPath() { ForceSearchPath(previous_); }
    UsingSearchPath(const UsingSearchPath&) = delete;
    UsingSearchPath& operator=(const UsingSearchPath&) = delete;
    bool forced() const { return forced_; }

private:
    SearchPath previous_;
    bool forced_;
};
