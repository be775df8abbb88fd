// Whole outputs compared with files saved under tests/tool/baselines, so that
// any change in what users see shows at once. With UKRTTS_UPDATE_BASELINES=1
// in the environment the files are rewritten instead (review the diff).
#pragma once

#include <string>

void ExpectMatchesBaseline(const std::string& name, const std::string& actual);
