// The help of ukrtts and of each of its commands, in English: the keys of
// their translations (Tr).
#pragma once

#include <string_view>

// The help of the command ("rewrite", ...), or the general help for any other word.
std::string_view HelpText(std::string_view command);
