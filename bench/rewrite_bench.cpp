// The fast rewriting against the reference rewriting, each case timing both
// on the same data in the same run and checking that they agree byte for byte.
//
//   rewrite_bench [--benchmark_filter=REGEX] [Google Benchmark flags]
//
// Counters: fast_us and ref_us per text, speedup = ref_us / fast_us; for the
// dictionary load, read_ms (reading and splitting the lines, nothing kept),
// plain_ms (into a list without an index), indexed_ms (loading as the module
// does) and ratio = indexed_ms / read_ms; for memory, bytes per rule of the
// loaded list with its index, of the rules' texts and of the index alone.
// Loading and memory are measured on two shapes of dictionary: an author's
// (whole words, some stems) and short random rules.
// Times are the lowest of several rounds that alternate between the two sides.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "author_dictionary.h"
#include "bench_data.h"
#include "fixtures.h"
#include "random_rules.h"
#include "reference_rewrite.h"
#include "rewrite.h"
#include "rules.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::size_t TextLengths[] = {128, 1024, 16384};
constexpr std::size_t DictionarySizes[] = {0, 1000, 10000, 100000};
constexpr std::size_t LargestDictionary = 100000;
constexpr std::size_t TextsPerLength = 8;
// The reference is run over whole texts until at least this much time has passed.
constexpr double ReferenceBudgetSeconds = 1.0;
// Each round times the reference once over the texts and the fast path
// repeatedly for at least this long; the lowest time per text of each wins,
// so that other work on the machine cannot favour either side.
constexpr double FastRoundSeconds = 0.02;
constexpr int MinRounds = 3;
constexpr int MaxRounds = 10;

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// The time per call of f(i) for i in 0..count-1, once each.
template <class F>
double SecondsPerCall(std::size_t count, F&& f)
{
    const Clock::time_point start = Clock::now();
    for (std::size_t i = 0; i < count; ++i) f(i);
    return Seconds(Clock::now() - start) / static_cast<double>(count);
}

// The same, repeated until at least `seconds` have passed.
template <class F>
double SecondsPerCallFor(double seconds, std::size_t count, F&& f)
{
    std::size_t calls = 0;
    const Clock::time_point start = Clock::now();
    do {
        for (std::size_t i = 0; i < count; ++i) f(i);
        calls += count;
    } while (Seconds(Clock::now() - start) < seconds);
    return Seconds(Clock::now() - start) / static_cast<double>(calls);
}

struct BenchData {
    TempDir dir;
    std::string prose;
    std::map<std::size_t, std::vector<std::string>> texts;  // by length
    std::map<std::size_t, std::string> dictionary_paths;    // by rule count
    std::map<std::size_t, RuleList> lists;                  // loaded from those files
    std::string random_dictionary_path;                     // RandomRules, LargestDictionary of them

    BenchData()
    {
        prose = ReadManualProse(UKR_MAN_PROSE);
        for (std::size_t length : TextLengths) texts[length] = ProseSlices(prose, length, TextsPerLength);
        const std::vector<std::string> words = ReadWordList(UKR_WORD_LIST);
        for (std::size_t count : DictionarySizes) {
            RandomSource random(count + 1);
            const RulePairs rules = AuthorDictionary(random, words, count);
            dictionary_paths[count] = dir.Write("rules" + std::to_string(count) + ".dic", DictionaryFile(rules));
            LoadRuleList(lists[count], dictionary_paths[count].c_str());
        }
        RandomSource random(7);
        random_dictionary_path = dir.Write("random.dic", DictionaryFile(RandomRules(random, LargestDictionary)));
        std::fprintf(stderr, "prose: %zu bytes; word list: %zu words\n", prose.size(), words.size());
    }
};

BenchData& Data()
{
    static BenchData data;
    return data;
}

void RewriteCase(benchmark::State& state, std::size_t dictionary_rules, std::size_t text_length)
{
    const RuleList& list = Data().lists.at(dictionary_rules);
    const std::vector<std::string>& texts = Data().texts.at(text_length);
    if (texts.empty()) {
        state.SkipWithError("no prose: are the Ukrainian manual pages installed?");
        return;
    }

    // As many texts as the reference gets through in its budget, at least one,
    // each checked byte for byte.
    std::size_t used_texts = 0;
    const Clock::time_point check_start = Clock::now();
    while (used_texts < texts.size() && (used_texts == 0 || Seconds(Clock::now() - check_start) < ReferenceBudgetSeconds)) {
        if (RewriteWith(list, texts[used_texts]) != ReferenceRewrite(list, texts[used_texts])) {
            state.SkipWithError("the fast rewriting differs from the reference");
            return;
        }
        ++used_texts;
    }
    const double check_seconds = Seconds(Clock::now() - check_start);

    double reference = 1e300, fast = 1e300, reference_total = 0;
    for (int round = 0; round < MaxRounds && (round < MinRounds || reference_total < check_seconds); ++round) {
        const double reference_round = SecondsPerCall(used_texts, [&](std::size_t i) {
            std::string result = ReferenceRewrite(list, texts[i]);
            benchmark::DoNotOptimize(result);
        });
        reference_total += reference_round * static_cast<double>(used_texts);
        reference = std::min(reference, reference_round);
        fast = std::min(fast, SecondsPerCallFor(FastRoundSeconds, used_texts, [&](std::size_t i) {
                            std::string result = RewriteWith(list, texts[i]);
                            benchmark::DoNotOptimize(result);
                        }));
    }

    std::size_t at = 0;
    for (auto _ : state) {
        std::string result = RewriteWith(list, texts[at]);
        benchmark::DoNotOptimize(result);
        if (++at == used_texts) at = 0;
    }
    state.counters["fast_us"] = fast * 1e6;
    state.counters["ref_us"] = reference * 1e6;
    state.counters["speedup"] = reference / fast;
    state.counters["texts"] = static_cast<double>(used_texts);
}

// Reading the dictionary into a list without an index, as loading did before there was one.
void LoadPlainList(RuleList& list, const char* path)
{
    ClearRules(list);
    AppendBuiltinRules(list);
    ForEachDictionaryRule(path, [&](std::size_t, std::string_view pattern, std::string_view replacement) {
        return AppendRule(list, pattern, replacement);
    });
}

// Merely reading the file and splitting its lines into rules, keeping nothing.
std::size_t ReadAndSplit(const char* path)
{
    std::size_t rules = 0, bytes = 0;
    ForEachDictionaryRule(path, [&](std::size_t, std::string_view pattern, std::string_view replacement) {
        ++rules;
        bytes += pattern.size() + replacement.size();
    });
    benchmark::DoNotOptimize(bytes);
    return rules;
}

void LoadCase(benchmark::State& state, const std::string& dictionary_path)
{
    const char* path = dictionary_path.c_str();
    double read = 1e300, plain = 1e300, indexed = 1e300;
    const Clock::time_point start = Clock::now();
    for (int round = 0; round < MinRounds || Seconds(Clock::now() - start) < ReferenceBudgetSeconds; ++round) {
        read = std::min(read, SecondsPerCall(1, [&](std::size_t) { benchmark::DoNotOptimize(ReadAndSplit(path)); }));
        plain = std::min(plain, SecondsPerCall(1, [&](std::size_t) {
                             RuleList list;
                             LoadPlainList(list, path);
                             benchmark::DoNotOptimize(list);
                         }));
        indexed = std::min(indexed, SecondsPerCall(1, [&](std::size_t) {
                               RuleList list;
                               LoadRuleList(list, path);
                               benchmark::DoNotOptimize(list);
                           }));
    }
    for (auto _ : state) {
        RuleList list;
        LoadRuleList(list, path);
        benchmark::DoNotOptimize(list);
    }
    state.counters["read_ms"] = read * 1e3;
    state.counters["plain_ms"] = plain * 1e3;
    state.counters["indexed_ms"] = indexed * 1e3;
    state.counters["ratio"] = indexed / read;
}

void MemoryCase(benchmark::State& state, const std::string& dictionary_path)
{
    RuleMemory memory;
    for (auto _ : state) memory = MeasureRuleMemory(dictionary_path.c_str());
    state.counters["bytes_per_rule"] = memory.bytes_per_rule;
    state.counters["index_bytes_per_rule"] = memory.index_bytes_per_rule;
    state.counters["text_bytes_per_rule"] = memory.text_bytes_per_rule;  // pattern and replacement
}

void RegisterCases()
{
    for (std::size_t rules : DictionarySizes)
        for (std::size_t length : TextLengths)
            benchmark::RegisterBenchmark(
                ("Rewrite/dictionary:" + std::to_string(rules) + "/text:" + std::to_string(length)).c_str(),
                RewriteCase, rules, length)
                ->Unit(benchmark::kMicrosecond);
    // The paths are looked up when a case runs: the data is made on first use.
    for (std::size_t rules : DictionarySizes)
        if (rules > 0)
            benchmark::RegisterBenchmark(("DictionaryLoad/dictionary:" + std::to_string(rules)).c_str(),
                                         [rules](benchmark::State& state) {
                                             LoadCase(state, Data().dictionary_paths.at(rules));
                                         })
                ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("DictionaryLoad/random:" + std::to_string(LargestDictionary)).c_str(),
                                 [](benchmark::State& state) { LoadCase(state, Data().random_dictionary_path); })
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("RuleMemory/dictionary:" + std::to_string(LargestDictionary)).c_str(),
                                 [](benchmark::State& state) {
                                     MemoryCase(state, Data().dictionary_paths.at(LargestDictionary));
                                 })
        ->Iterations(1);
    benchmark::RegisterBenchmark(("RuleMemory/random:" + std::to_string(LargestDictionary)).c_str(),
                                 [](benchmark::State& state) { MemoryCase(state, Data().random_dictionary_path); })
        ->Iterations(1);
}

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    RegisterCases();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
