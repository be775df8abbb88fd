// `ukrtts rules`: the effective rule list, as a table for people or as
// dictionary lines for programs.
#pragma once

#include <cstdio>

#include "effective_rules.h"
#include "text_encoding.h"

enum class RulesFormat { Table, Dic };

void RunRules(const EffectiveRules& rules, RulesFormat format, Encoding encoding, std::FILE* out);
