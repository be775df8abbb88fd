// Writes the data of rewrite_count into a directory, all in Windows-1251:
// the benchmark's dictionaries of 100,000 rules (SHAPE.dic), its first text
// of each length (text-LENGTH.txt), and what the reference rewriting makes of
// each text with each dictionary (SHAPE-LENGTH.out), so that every count
// checks its result.
//   rewrite_count_data DIR
#include <cstdio>
#include <fstream>
#include <string>

#include "bench_data.h"
#include "reference_rewrite.h"

namespace {
constexpr std::size_t Rules = 100000;
constexpr std::size_t TextLengths[] = {128, 1024, 16384};

void Write(const std::string& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary) << bytes;
}
}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: rewrite_count_data DIRECTORY\n");
        return 2;
    }
    const std::string dir = argv[1];
    const std::vector<std::string> words = ReadWordList(UKR_WORD_LIST);
    const std::string prose = ReadManualProse(UKR_MAN_PROSE);
    std::vector<std::string> texts;
    for (const std::size_t length : TextLengths) {
        const std::vector<std::string> slices = ProseSlices(prose, length, 1);
        if (slices.empty()) {
            std::fprintf(stderr, "no prose: are the Ukrainian manual pages installed?\n");
            return 1;
        }
        texts.push_back(slices[0]);
        Write(dir + "/text-" + std::to_string(length) + ".txt", texts.back());
    }
    for (const BenchShape shape : BenchShapes) {
        const std::string name = ShapeName(shape);
        const std::string path = dir + "/" + name + ".dic";
        Write(path, DictionaryFile(BenchDictionary(shape, words, Rules)));
        RuleList list;
        LoadRuleList(list, path.c_str());
        for (std::size_t i = 0; i < texts.size(); ++i)
            Write(dir + "/" + name + "-" + std::to_string(TextLengths[i]) + ".out", ReferenceRewrite(list, texts[i]));
    }
    return 0;
}
