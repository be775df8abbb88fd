# GoogleTest built from Debian's sources with this build's compiler and flags,
# so the 32-bit and sanitizer builds get a matching copy.
set(UKR_GOOGLETEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest sources")
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
add_subdirectory(${UKR_GOOGLETEST_SOURCE} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)
include(GoogleTest)

# ukr_discover_tests_on_each_path(TARGET): the program's tests once on the byte
# loops the build's policy picks for this processor and once more, prefixed
# "portable.", forced onto the portable loops (tests/support/forced_search_path.h).
function(ukr_discover_tests_on_each_path target)
  target_sources(${target} PRIVATE ${PROJECT_SOURCE_DIR}/tests/support/forced_search_path.cpp)
  target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR}/tests/support)
  gtest_discover_tests(${target} ${ARGN})
  gtest_discover_tests(${target} ${ARGN} TEST_PREFIX "portable."
                       PROPERTIES ENVIRONMENT UKR_TEST_SEARCH_PATH=portable)
endfunction()
