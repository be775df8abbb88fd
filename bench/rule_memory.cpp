// Memory per rule of a loaded list, with its index and the rules' texts, for
// dictionaries of 100,000 rules of two shapes: an author's (whole words and
// some stems, from the Ukrainian word list) and short random rules. Built in
// the 64-bit native and the 32-bit i386 builds, so both word sizes are
// measured (run the i386 one with qemu-i386).
//
//   rule_memory
#include <cstdio>
#include <string>

#include "author_dictionary.h"
#include "bench_data.h"
#include "random_rules.h"

int main()
{
    constexpr std::size_t Rules = 100000;
    TempDir dir;
    RandomSource author_random(Rules + 1);  // the seed rewrite_bench uses for this size
    const RulePairs author = AuthorDictionary(author_random, ReadWordList(UKR_WORD_LIST), Rules);
    RandomSource random(7);
    const struct {
        const char* shape;
        RulePairs rules;
    } dictionaries[] = {{"author", author}, {"random", RandomRules(random, Rules)}};

    std::printf("%u-bit build, %zu rules\n", static_cast<unsigned>(8 * sizeof(void*)), Rules);
    std::printf("%-8s %15s %15s %15s\n", "shape", "bytes_per_rule", "text_bytes", "index_bytes");
    for (const auto& [shape, rules] : dictionaries) {
        const std::string path = dir.Write(std::string(shape) + ".dic", DictionaryFile(rules));
        const RuleMemory memory = MeasureRuleMemory(path.c_str());
        std::printf("%-8s %15.1f %15.1f %15.1f\n", shape, memory.bytes_per_rule, memory.text_bytes_per_rule,
                    memory.index_bytes_per_rule);
    }
    return 0;
}
