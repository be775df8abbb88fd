// The fast rewriting against the reference rewriting, each case timing both
// on the same data in the same run and checking that they agree byte for byte.
//
//   rewrite_bench [--benchmark_filter=REGEX] [Google Benchmark flags]
//
//   rewrite_bench --search-path=portable|sse2 ...   one set of byte loops, whatever the processor
//
// Three shapes of dictionary (bench_data.h): "words", about one rule in ten a
// stem or an ending, "stems", one in four, so that a text matches several
// hundred rules of a large dictionary, and "dense", where short stems and
// endings make 500 or more rules fire on 1 KB of prose.
//
// Counters: fast_us and ref_us per text, speedup = ref_us / fast_us;
// firing_us, the same library's time with the list cut to the rules that
// fire on each text (the built-in rows and the dictionary rules that change
// it), and over_firing = fast_us / firing_us, what the rules that cannot
// match still cost; matching_rules, how many dictionary rules change the
// first text; for the dictionary
// load, split_ms (reading and splitting the lines alone), plain_ms (into a
// list without an index) and indexed_ms, ratio = indexed_ms / split_ms; for
// memory, bytes per rule of the loaded list with its index, and of the index
// alone. Times are the lowest of several rounds that alternate between the
// two sides. The context names the build (native, or shipped: the release
// module's flags) and the byte loops in use.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "author_dictionary.h"
#include "bench_data.h"
#include "builtin_rules.h"
#include "dictionary_format.h"
#include "fixtures.h"
#include "random_rules.h"
#include "reference_rewrite.h"
#include "rewriting.h"
#include "rule_list.h"
#include "search_path.h"
#include "string_results.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::size_t TextLengths[] = {128, 1024, 16384};
constexpr std::size_t DictionarySizes[] = {0, 1000, 10000, 100000};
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

// Made on first use, so that a filtered run builds only what it needs.
struct BenchData {
    TempDir dir;
    std::string prose;
    std::vector<std::string> words;
    std::map<std::size_t, std::vector<std::string>> texts;  // by length
    std::map<std::pair<BenchShape, std::size_t>, std::string> dictionary_paths;
    std::map<std::pair<BenchShape, std::size_t>, RuleList> lists;  // loaded from those files

    BenchData()
    {
        prose = ReadManualProse(UKR_MAN_PROSE);
        for (std::size_t length : TextLengths) texts[length] = ProseSlices(prose, length, TextsPerLength);
        words = ReadWordList(UKR_WORD_LIST);
        std::fprintf(stderr, "prose: %zu bytes; word list: %zu words\n", prose.size(), words.size());
    }

    const std::string& DictionaryPath(BenchShape shape, std::size_t count)
    {
        const auto key = std::make_pair(shape, count);
        if (!dictionary_paths.count(key)) {
            dictionary_paths[key] = dir.Write(std::string(ShapeName(shape)) + std::to_string(count) + ".dic",
                                              DictionaryFile(BenchDictionary(shape, words, count)));
        }
        return dictionary_paths[key];
    }

    const RuleList& List(BenchShape shape, std::size_t count)
    {
        const auto key = std::make_pair(shape, count);
        if (!lists.count(key)) LoadRuleList(lists[key], DictionaryPath(shape, count).c_str());
        return lists[key];
    }
};

BenchData& Data()
{
    static BenchData data;
    return data;
}

// A text of length bytes that no rule of any dictionary here matches, built-in
// ones included: Latin words, digits and punctuation, as in a command line or
// a program's output read aloud.
std::vector<std::string> UnmatchedTexts(std::size_t length)
{
    static constexpr const char* Pieces[] = {"make", "install", "--prefix=/usr", "0x7f", "gcc", "-O2", "2024", "src/",
                                             "README", "ls -l", "(1)", "git", "log", "|", "grep", "HTTP", "404;"};
    std::vector<std::string> texts;
    RandomSource random(length);
    for (std::size_t t = 0; t < TextsPerLength; ++t) {
        std::string text;
        while (text.size() < length) text += std::string(Pieces[random.Below(std::size(Pieces))]) + " ";
        text.resize(length);
        texts.push_back(std::move(text));
    }
    return texts;
}

// The rules after the built-in ones that change the text when applied one
// after the other, in order: the only rules whose cost rewriting cannot avoid.
RulePairs FiringRules(const RuleList& list, std::string_view text)
{
    RulePairs firing;
    std::string working = " " + std::string(text) + " ";
    for (std::size_t i = 0; i < list.rules.size(); ++i) {
        const ReplacementRule rule = list.rules[i];
        std::string next = ReferenceReplaceAllIgnoreCase(working, rule.pattern, rule.replacement);
        if (next != working && i >= BuiltinRuleCount) firing.emplace_back(rule.pattern, rule.replacement);
        working = std::move(next);
    }
    return firing;
}

// The list cut to the rules that fire on a text: the built-in rows and those
// rules, loaded from a dictionary file as any list is.
struct FiringList {
    RuleList list;
    std::size_t dictionary_rules = 0;
};

FiringList LoadFiringList(const RuleList& list, std::string_view text)
{
    FiringList cut;
    const RulePairs firing = FiringRules(list, text);
    cut.dictionary_rules = firing.size();
    const TempDir dir;
    LoadRuleList(cut.list, dir.Write("firing.dic", DictionaryFile(firing)).c_str());
    return cut;
}

// Rewrites as the module does: into a new result each time, with what
// rewriting works in kept from call to call.
std::string_view RewriteAsModule(const RuleList& list, std::string_view text, ByteBuffer&& result = {})
{
    static RewriteScratch scratch;
    static ByteBuffer last;
    if (!RewriteThrough(list, text, result, scratch)) throw std::bad_alloc();
    last = static_cast<ByteBuffer&&>(result);  // released at the next call, as the module's long results are
    return View(last);
}

void TimeRewriting(benchmark::State& state, const RuleList& list, const std::vector<std::string>& texts)
{
    if (texts.empty()) {
        state.SkipWithError("no prose: are the Ukrainian manual pages installed?");
        return;
    }

    // As many texts as the reference gets through in its budget, at least one,
    // each checked byte for byte, and so is the list cut to the rules that fire on it.
    std::vector<FiringList> firing;
    const Clock::time_point check_start = Clock::now();
    while (firing.size() < texts.size() && (firing.empty() || Seconds(Clock::now() - check_start) < ReferenceBudgetSeconds)) {
        const std::string& text = texts[firing.size()];
        const std::string expected = ReferenceRewrite(list, text);
        firing.push_back(LoadFiringList(list, text));
        if (RewriteWith(list, text) != expected || RewriteAsModule(list, text) != expected ||
            RewriteAsModule(firing.back().list, text) != expected) {
            state.SkipWithError("the fast rewriting differs from the reference");
            return;
        }
    }
    const std::size_t used_texts = firing.size();
    const double check_seconds = Seconds(Clock::now() - check_start);

    // The three take turns, so that a slow moment on the machine falls on each alike.
    double reference = 1e300, fast = 1e300, only_firing = 1e300, reference_total = 0;
    for (int round = 0; round < MaxRounds && (round < MinRounds || reference_total < check_seconds); ++round) {
        const double reference_round = SecondsPerCall(used_texts, [&](std::size_t i) {
            std::string result = ReferenceRewrite(list, texts[i]);
            benchmark::DoNotOptimize(result);
        });
        reference_total += reference_round * static_cast<double>(used_texts);
        reference = std::min(reference, reference_round);
        fast = std::min(fast, SecondsPerCallFor(FastRoundSeconds, used_texts, [&](std::size_t i) {
                            benchmark::DoNotOptimize(RewriteAsModule(list, texts[i]).data());
                        }));
        only_firing = std::min(only_firing, SecondsPerCallFor(FastRoundSeconds, used_texts, [&](std::size_t i) {
                                   benchmark::DoNotOptimize(RewriteAsModule(firing[i].list, texts[i]).data());
                               }));
    }

    std::size_t at = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(RewriteAsModule(list, texts[at]).data());
        if (++at == used_texts) at = 0;
    }
    state.counters["fast_us"] = fast * 1e6;
    state.counters["ref_us"] = reference * 1e6;
    state.counters["speedup"] = reference / fast;
    state.counters["firing_us"] = only_firing * 1e6;
    state.counters["over_firing"] = fast / only_firing;
    state.counters["texts"] = static_cast<double>(used_texts);
    state.counters["matching_rules"] = static_cast<double>(firing[0].dictionary_rules);
}

void RewriteCase(benchmark::State& state, BenchShape shape, std::size_t dictionary_rules, std::size_t text_length)
{
    TimeRewriting(state, Data().List(shape, dictionary_rules), Data().texts.at(text_length));
}

void UnmatchedCase(benchmark::State& state, BenchShape shape, std::size_t dictionary_rules, std::size_t text_length)
{
    static std::map<std::size_t, std::vector<std::string>> texts;
    if (!texts.count(text_length)) texts[text_length] = UnmatchedTexts(text_length);
    TimeRewriting(state, Data().List(shape, dictionary_rules), texts[text_length]);
}

// Reading the dictionary into a list without an index, as loading did before there was one.
void LoadPlainList(RuleList& list, const char* path)
{
    ClearRules(list);
    AppendBuiltinRules(list.rules);
    ForEachDictionaryRule(
        path,
        [&](std::size_t, std::string_view pattern, std::string_view replacement) {
            return AppendRule(list, pattern, replacement);
        },
        nullptr, [&](std::size_t file_bytes) { ReserveRuleTexts(list.rules, file_bytes); });
}

// Reading the dictionary's lines and splitting them, keeping nothing: the least any loading does.
std::size_t SplitLinesOnly(const char* path)
{
    std::size_t bytes = 0;
    ForEachDictionaryRule(path, [&](std::size_t, std::string_view pattern, std::string_view replacement) {
        bytes += pattern.size() + replacement.size();
    });
    return bytes;
}

void LoadCase(benchmark::State& state, BenchShape shape, std::size_t dictionary_rules)
{
    const char* path = Data().DictionaryPath(shape, dictionary_rules).c_str();
    double split = 1e300, plain = 1e300, indexed = 1e300;
    const Clock::time_point start = Clock::now();
    for (int round = 0; round < MinRounds || Seconds(Clock::now() - start) < ReferenceBudgetSeconds; ++round) {
        split = std::min(split, SecondsPerCall(1, [&](std::size_t) { benchmark::DoNotOptimize(SplitLinesOnly(path)); }));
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
    state.counters["split_ms"] = split * 1e3;
    state.counters["plain_ms"] = plain * 1e3;
    state.counters["indexed_ms"] = indexed * 1e3;
    state.counters["ratio"] = indexed / split;
    state.counters["ratio_to_plain"] = indexed / plain;
}

// Bytes the heap holds for the program: its arena and its separately mapped large blocks.
std::size_t HeapBytesInUse()
{
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

void MemoryCase(benchmark::State& state, BenchShape shape, std::size_t dictionary_rules)
{
    const char* path = Data().DictionaryPath(shape, dictionary_rules).c_str();
    double total = 0, index = 0, pattern_bytes = 0, rules = 0;
    for (auto _ : state) {
        const std::size_t before = HeapBytesInUse();
        auto list = std::make_unique<RuleList>();
        LoadRuleList(*list, path);
        total = static_cast<double>(HeapBytesInUse() - before);
        index = static_cast<double>(RuleIndexBytes(list->index));
        rules = static_cast<double>(list->rules.size());
        pattern_bytes = 0;
        for (const ReplacementRule& rule : list->rules)
            pattern_bytes += static_cast<double>(rule.pattern.size() + rule.replacement.size());
    }
    state.counters["bytes_per_rule"] = total / rules;
    state.counters["index_bytes_per_rule"] = index / rules;
    state.counters["text_bytes_per_rule"] = pattern_bytes / rules;  // pattern and replacement
}

template <class... Args>
benchmark::internal::Benchmark* Register(const std::string& name, Args&&... args)
{
    return benchmark::RegisterBenchmark(name.c_str(), std::forward<Args>(args)...);
}

void RegisterCases()
{
    // The built-in rules alone do not depend on the dictionary's shape.
    for (std::size_t length : TextLengths)
        Register("Rewrite/builtin/text:" + std::to_string(length), RewriteCase, BenchShape::Words, std::size_t{0},
                 length)
            ->Unit(benchmark::kMicrosecond);
    for (BenchShape shape : BenchShapes) {
        const std::string prefix = std::string("/shape:") + ShapeName(shape) + "/dictionary:";
        for (std::size_t rules : DictionarySizes)
            if (rules > 0)
                for (std::size_t length : TextLengths)
                    Register("Rewrite" + prefix + std::to_string(rules) + "/text:" + std::to_string(length), RewriteCase,
                             shape, rules, length)
                        ->Unit(benchmark::kMicrosecond);
        for (std::size_t rules : {std::size_t{1000}, std::size_t{100000}})
            Register("Unmatched" + prefix + std::to_string(rules) + "/text:1024", UnmatchedCase, shape, rules,
                     std::size_t{1024})
                ->Unit(benchmark::kMicrosecond);
        for (std::size_t rules : DictionarySizes)
            if (rules > 0)
                Register("DictionaryLoad" + prefix + std::to_string(rules), LoadCase, shape, rules)
                    ->Unit(benchmark::kMillisecond);
        Register("RuleMemory" + prefix + "100000", MemoryCase, shape, std::size_t{100000})->Iterations(1);
    }
}

// Takes --search-path=NAME out of the arguments and uses those byte loops.
bool ApplySearchPathArgument(int& argc, char** argv)
{
    constexpr std::string_view Flag = "--search-path=";
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        if (argument.substr(0, Flag.size()) != Flag) continue;
        const std::string_view name = argument.substr(Flag.size());
        const SearchPath path = name == "sse2" ? SearchPath::Sse2 : SearchPath::Portable;
        if ((name != "sse2" && name != "portable") || !ForceSearchPath(path)) {
            std::fprintf(stderr, "%s: not available here (portable or sse2)\n", argv[i]);
            return false;
        }
        for (int j = i; j + 1 < argc; ++j) argv[j] = argv[j + 1];
        --argc;
        --i;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    if (!ApplySearchPathArgument(argc, argv)) return 2;
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::AddCustomContext("configuration", UKR_BENCH_CONFIGURATION);
    benchmark::AddCustomContext("search_path", SearchPathName(ActiveSearchPath->path));
    RegisterCases();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
