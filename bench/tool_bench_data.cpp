// Writes the data for bench/tool_bench.sh into a directory: dictionaries of
// 100,000 rules of three shapes and 100 texts of 1 KB of prose, one a line,
// all in Windows-1251.
//   author.dic     as an author writes them, in the engine's spelling
//   words.dic      the same, whole words only: no rule's replacement starts or
//                  ends with a letter, which leaves the check fewer short cuts
//   ukrainian.dic  whole words, patterns in Ukrainian spelling: nearly every
//                  pattern is one the built-in rules keep from matching
//   random.dic     random rules over a small alphabet full of case pairs
//   texts.txt      the texts
#include <cstdio>
#include <fstream>
#include <string>

#include "author_dictionary.h"
#include "bench_data.h"
#include "random_rules.h"

namespace {
constexpr std::size_t Rules = 100000;
constexpr std::size_t Texts = 100;
constexpr std::size_t TextLength = 1024;

void Write(const std::string& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary) << bytes;
}

// A rule written for each word in Ukrainian spelling, as an author who does
// not know about the built-in rules writes it.
RulePairs UkrainianSpelling(const std::vector<std::string>& words)
{
    RulePairs rules;
    // Words from all over the list, each a whole word, as authors mostly write.
    const std::size_t stride = words.size() / Rules + 1;
    for (std::size_t i = 0; rules.size() < Rules; ++i) {
        const std::string& word = words[(i * stride) % words.size()];
        rules.emplace_back(" " + word + " ", " " + word + "+ ");
    }
    return rules;
}

RulePairs WholeWords(const std::vector<std::string>& words)
{
    RandomSource random(Rules + 2);
    RulePairs rules;
    while (rules.size() < Rules)
        for (auto& rule : AuthorDictionary(random, words, Rules))
            if (rules.size() < Rules && rule.first.starts_with(' ')) rules.push_back(std::move(rule));
    return rules;
}

// Random rules whose texts contain "=" and line breaks only where the
// dictionary line format allows.
RulePairs RandomDictionary()
{
    RandomSource random(1251);
    RulePairs rules;
    for (auto& [pattern, replacement] : RandomRules(random, Rules)) {
        for (std::string* side : {&pattern, &replacement})
            for (char& c : *side)
                if (c == '=' || c == '\n' || c == '\r' || c == '\x1a' || c == '\0') c = '_';
        rules.emplace_back(pattern, replacement);
    }
    return rules;
}
}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: tool_bench_data DIRECTORY\n");
        return 2;
    }
    const std::string dir = argv[1];
    const std::vector<std::string> words = ReadWordList(UKR_WORD_LIST);
    RandomSource random(Rules + 1);
    Write(dir + "/author.dic", DictionaryFile(AuthorDictionary(random, words, Rules)));
    Write(dir + "/words.dic", DictionaryFile(WholeWords(words)));
    Write(dir + "/ukrainian.dic", DictionaryFile(UkrainianSpelling(words)));
    Write(dir + "/random.dic", DictionaryFile(RandomDictionary()));
    std::string texts;
    for (const std::string& text : ProseSlices(ReadManualProse(UKR_MAN_PROSE), TextLength, Texts)) texts += text + "\n";
    Write(dir + "/texts.txt", texts);
    return 0;
}
