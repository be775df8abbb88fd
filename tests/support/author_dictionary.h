// Dictionaries of the kind an author writes, made from a list of words: most
// rules a whole word with a space on each side, written as the built-in rules
// leave it (the engine's spelling), replaced by the same word with a stress
// mark or another spelling; the others a fragment of a word, a stem or an
// ending of 3 to 6 bytes: about one in ten, or one in four in a dictionary of
// stems, which matches many more rules in any text.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "fixtures.h"
#include "random_rules.h"

// The word as the dictionary's rules see it: rewritten by the built-in rules
// alone, without the two spaces of the wrapping.
std::string EngineSpelling(const std::string& word);

enum class DictionaryShape { Words, Stems };

// count rules made from words (Windows-1251), each word used at most once for
// a whole-word rule while unused words last.
RulePairs AuthorDictionary(RandomSource& random, const std::vector<std::string>& words, std::size_t count,
                           DictionaryShape shape = DictionaryShape::Words);

// The words of a Windows-1251 text: runs of letters and apostrophes.
std::vector<std::string> WordsOf(std::string_view text);
