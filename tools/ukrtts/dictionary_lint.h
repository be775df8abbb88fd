// The linter's findings for a replacement dictionary: everything in the file
// that the module would read differently from what its author likely meant.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "text_encoding.h"

enum class Severity { Warning, Error, Fixed };  // Fixed: a change that check --fix made

struct Finding {
    std::size_t line;  // 1-based, as the module counts lines (line feeds)
    Severity severity;
    std::string message;  // in the output encoding
};

// All findings for a dictionary file's bytes, in line order. `name` is the
// file name as shown in the output (it appears in conversion advice).
std::vector<Finding> LintDictionary(std::string_view bytes, const std::string& name, Encoding encoding);

struct EffectiveRules;

// The same for a caller that has read the file's rules already: `rules` is
// ReadEffectiveRules(bytes, name), and its dictionary_name is the name shown.
std::vector<Finding> LintDictionary(std::string_view bytes, const EffectiveRules& rules, Encoding encoding);

// Findings in line order, those of one line in the order given.
void SortByLine(std::vector<Finding>& findings);
