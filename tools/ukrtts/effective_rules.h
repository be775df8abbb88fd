// The rule list the module would rewrite through, with where each rule comes
// from: the built-in rows, then a dictionary read by the module's own reader.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "builtin_rules.h"
#include "dictionary_format.h"
#include "rule_list.h"
#include "text_encoding.h"

struct EffectiveRules {
    RuleList list;                              // built-in rows first, then the dictionary's rules
    std::vector<std::size_t> dictionary_lines;  // line of list.rules[BuiltinRuleCount + i] in the file
    std::string dictionary_name;                // as origins show it; empty without a dictionary
    DictionaryScanEnd scan_end;                 // how the dictionary's reading ended
};

// The built-in rows and the rules of a dictionary file's bytes, read line by
// line exactly as the module reads the file, and indexed as the module does.
EffectiveRules BuildEffectiveRules(std::string_view dictionary_bytes, std::string dictionary_name);

// The same rules without the module's index, for reading them rather than
// rewriting through them (the check and its fixing): the index costs about
// as much as reading a short dictionary.
EffectiveRules ReadEffectiveRules(std::string_view dictionary_bytes, std::string dictionary_name);

// The built-in rows alone.
EffectiveRules BuiltinRulesOnly();

// A text as the sixteen built-in rows leave it, applied one after the other
// without the module's wrapping spaces: how a dictionary pattern has to be
// written to meet the text the author wrote it for.
std::string BuiltinRewrite(std::string_view text);

// What the rows write is text that reaches the rules after them (between
// letters no row takes, say "x", the rows rewrite a text as they rewrite it
// alone), and no such text holds a piece the analysis finds gone for good
// after a row, since that finding is always right. So a query about
// BuiltinRewrite's result knows the built-in rows block none of its pieces:
// FindPatternBlock's known_open_below.
inline constexpr std::size_t BuiltinFormOpenBelow = BuiltinRuleCount;

// Where list.rules[index] comes from: "built-in row 6" or "NAME:LINE".
std::string RuleOrigin(const EffectiveRules& rules, std::size_t index);

struct DictionaryChoice {
    enum class Kind { Default, File, None } kind = Kind::Default;
    std::string path;  // for File: the argument as given
};

struct RuleLoading {
    bool ok = false;
    EffectiveRules rules;
    // For standard error, naming the file as it was given.
    std::string error;                  // for a --dict FILE that cannot be read
    std::vector<std::string> warnings;  // things the module would pass over in silence
};

// The rules for a choice of dictionary. The default dictionary, DictionaryFileName
// in the current directory, may be missing as it may for the module; a file
// named on the command line must be readable.
RuleLoading LoadEffectiveRules(const DictionaryChoice& choice, bool arguments_are_utf8,
                               Encoding output_encoding);
