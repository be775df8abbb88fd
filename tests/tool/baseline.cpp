/*
 * Compares a whole output with the file of that name under TOOL_BASELINE_DIR, read and written in
 * binary so that line endings count as well.
 */
#include "baseline.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

void ExpectMatchesBaseline(const std::string& name, const std::string& actual)
{
    const std::string path = std::string(TOOL_BASELINE_DIR) + "/" + name;
    // Set to any value at all, even 0 or empty, the variable rewrites the file and asserts
    // nothing.
    if (std::getenv("UKRTTS_UPDATE_BASELINES")) {
        std::ofstream(path, std::ios::binary) << actual;
        return;
    }
    std::ifstream file(path, std::ios::binary);
    ASSERT_TRUE(file) << "no baseline " << path << "; run with UKRTTS_UPDATE_BASELINES=1 to create it";
    std::ostringstream expected;
    expected << file.rdbuf();
    EXPECT_EQ(expected.str(), actual) << "output differs from baseline " << path;
}
