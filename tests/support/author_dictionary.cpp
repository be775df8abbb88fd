/*
 * Builds dictionaries of the kind an author writes. Each word is first rewritten by the built-in
 * rules alone (EngineSpelling, through a list of built-ins kept for the run). It then becomes
 * either a whole-word rule wrapped in spaces or a fragment rule, and its replacement comes from
 * Respelled. WordsOf splits a text into the words that feed AuthorDictionary, using a byte table
 * derived from the case-fold table. Every choice comes from the RandomSource passed in, so the
 * same seed and words give the same rules.
 */
#include "author_dictionary.h"

#include <algorithm>
#include <array>

#include "builtin_rules.h"
#include "case_fold.h"
#include "string_results.h"

namespace {

// Letters are the halves of the case pairs; the apostrophes ' and ’ belong to words too.
constexpr std::array<bool, 256> WordBytes = [] {
    // A byte is a letter when folding changes it; both it and its folded form are then marked, so
    // both halves of every case pair count.
    std::array<bool, 256> word{};
    for (int b = 0; b < 256; ++b)
        if (CaseFoldTable[b] != b) word[b] = word[CaseFoldTable[b]] = true;
    word['\''] = word[0x92] = true;
    return word;
}();

bool IsVowel(char byte)
{
    // Matched against the folded byte, so each vowel is listed once, in its folded case, and both
    // cases match.
    static constexpr std::string_view Vowels = "\xC0\xC5\xC8\xCE\xD3\xDB\xDD\xDE\xDF\xA8";  // АЕИОУЫЭЮЯЁ
    return Vowels.find(FoldCase(byte)) != std::string_view::npos;
}

constexpr std::size_t MinFragment = 3;
constexpr std::size_t MaxFragment = 6;

const RuleList& BuiltinsOnly()
{
    // Built once, on the first call. It holds only the built-in rules, so no dictionary rule can
    // change a word's engine spelling.
    static const RuleList list = [] {
        RuleList builtins;
        AppendBuiltinRules(builtins.rules);
        return builtins;
    }();
    return list;
}

// The word with a stress mark before one of its vowels, or with one of its
// letters spelled otherwise when it has no vowel.
std::string Respelled(RandomSource& random, const std::string& word)
{
    std::vector<std::size_t> vowels;
    for (std::size_t i = 0; i < word.size(); ++i)
        if (IsVowel(word[i])) vowels.push_back(i);
    std::string out = word;
    // Three times in four a word with a vowel gets '+' inserted before a random vowel, growing by
    // one byte. Otherwise, or when it has no vowel, one random byte is overwritten with а. An
    // empty word comes back unchanged.
    if (!vowels.empty() && !random.OneIn(4)) {
        out.insert(vowels[random.Below(vowels.size())], 1, '+');
    } else if (!out.empty()) {
        out[random.Below(out.size())] = '\xE0';  // а
    }
    return out;
}

}  // namespace

std::string EngineSpelling(const std::string& word)
{
    std::string spelled = RewriteWith(BuiltinsOnly(), word);
    // At most one space is taken off each end; a result without them is left as it is.
    if (!spelled.empty() && spelled.front() == ' ') spelled.erase(0, 1);
    if (!spelled.empty() && spelled.back() == ' ') spelled.pop_back();
    return spelled;
}

RulePairs AuthorDictionary(RandomSource& random, const std::vector<std::string>& words, std::size_t count,
                           DictionaryShape shape)
{
    const std::size_t one_fragment_in = shape == DictionaryShape::Stems ? 4 : 10;
    RulePairs rules;
    // Without words nothing could be drawn, so count is ignored and the list is empty.
    if (words.empty()) return rules;
    rules.reserve(count);
    std::vector<std::size_t> order(words.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::size_t next_unused = 0;  // order[next_unused..] are the words not yet used, shuffled as they are drawn
    while (rules.size() < count) {
        const std::string* word;
        if (next_unused < order.size()) {
            // One step of a shuffle: a random unused word is swapped into place next_unused and
            // taken. With 5 words and next_unused 2, one of places 2 to 4 is drawn.
            std::swap(order[next_unused], order[next_unused + random.Below(order.size() - next_unused)]);
            word = &words[order[next_unused++]];
        } else {
            // Once every word has been used, words are drawn again with repeats.
            word = &words[random.Below(words.size())];
        }
        const std::string spelled = EngineSpelling(*word);
        // A word whose engine spelling is empty adds no rule, and another is drawn without
        // counting toward count.
        if (spelled.empty()) continue;
        if (random.OneIn(one_fragment_in) && spelled.size() > MinFragment) {
            // A stem or an ending: shorter than the word, at least MinFragment bytes.
            const std::size_t length =
                MinFragment + random.Below(std::min(MaxFragment, spelled.size() - 1) - MinFragment + 1);
            // The start is drawn so the fragment ends within the word.
            const std::string fragment = spelled.substr(random.Below(spelled.size() - length + 1), length);
            rules.emplace_back(fragment, Respelled(random, fragment));
        } else {
            // One whole-word pattern in eight gets a random case; the replacement is always
            // respelled from the engine spelling.
            const std::string pattern = random.OneIn(8) ? RandomCase(random, spelled) : spelled;
            rules.emplace_back(" " + pattern + " ", " " + Respelled(random, spelled) + " ");
        }
    }
    return rules;
}

std::vector<std::string> WordsOf(std::string_view text)
{
    std::vector<std::string> words;
    std::string word;
    for (char c : text) {
        // The cast keeps bytes at 0x80 and above from indexing negatively where char is signed.
        if (WordBytes[static_cast<unsigned char>(c)]) {
            word += c;
        } else if (!word.empty()) {
            words.push_back(std::move(word));
            word.clear();
        }
    }
    // A word running to the end of the text has no separator after it to close it.
    if (!word.empty()) words.push_back(std::move(word));
    return words;
}
