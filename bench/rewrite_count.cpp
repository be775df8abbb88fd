// Figures of one rewrite that the machine's load cannot move, on the data
// rewrite_count_data writes: the instructions one text call executes, counted
// by qemu with instruction_count_plugin.c; the allocations of the first call
// and of a call after it; and the heap bytes per rule of the loaded list.
// Built with the release module's flags in the native and the i386 build:
//
//   qemu-i386 -plugin libinstruction_count_plugin.so rewrite_count DIR
//   qemu-i386 -plugin libinstruction_count_plugin.so rewrite_count DIR reference SHAPE LENGTH
//
// The first form goes through every dictionary and text with the module's
// own text call and checks each result against the reference's, saved in
// DIR; the second counts the reference rewriting of one text, which takes
// minutes under the emulator and never changes. Everything goes to standard
// error in lines that start with @, among the plugin's:
//   @measure markers | SHAPE LENGTH library|reference   (an @instructions line follows)
//   @allocations SHAPE LENGTH FIRST AFTER
//   @memory SHAPE BYTES_PER_RULE
#include <unistd.h>

#include <sys/syscall.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include "bench_data.h"
#include "failing_allocator.h"
#include "instruction_markers.h"
#include "process_rules.h"
#include "reference_rewrite.h"
#include "text_operation.h"

namespace {

constexpr std::size_t TextLengths[] = {128, 1024, 16384};

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Counts the instructions of f() under the emulator's plugin; outside it the
// markers fail at once.
template <class F>
void CountInstructions(const char* what, F&& f)
{
    std::fprintf(stderr, "@measure %s\n", what);
    syscall(InstructionCountStart);
    f();
    syscall(InstructionCountStop);
}

std::string Name(const char* shape, std::size_t length, const char* side)
{
    return std::string(shape) + " " + std::to_string(length) + " " + side;
}

// The module's text call, as the host makes it.
std::string RewriteAsModule(const std::string& text)
{
    const char* cell = text.c_str();
    RewriteText(&cell);
    return cell;
}

int CountLibrary(const std::string& dir)
{
    CountInstructions("markers", [] {});
    int failures = 0;
    for (const BenchShape shape : BenchShapes) {
        const char* const name = ShapeName(shape);
        const std::string dictionary = dir + "/" + name + ".dic";
        std::fprintf(stderr, "@memory %s %.1f\n", name, MeasureRuleMemory(dictionary.c_str()).bytes_per_rule);
        RuleList list;
        LoadRuleList(list, dictionary.c_str());
        if (!UseRuleList(static_cast<RuleList&&>(list))) return 1;
        for (const std::size_t length : TextLengths) {
            const std::string text = ReadFile(dir + "/text-" + std::to_string(length) + ".txt");
            const std::string expected = ReadFile(dir + "/" + name + "-" + std::to_string(length) + ".out");
            std::size_t allocations[2];
            for (std::size_t& count : allocations) {
                const char* cell = text.c_str();
                StartCountingAllocations();
                RewriteText(&cell);
                count = StopCountingAllocations().allocations;
                failures += cell != expected;
            }
            std::fprintf(stderr, "@allocations %s %zu %zu %zu\n", name, length, allocations[0], allocations[1]);
            std::string result;
            CountInstructions(Name(name, length, "library").c_str(), [&] { result = RewriteAsModule(text); });
            if (result != expected) {
                std::fprintf(stderr, "%s, %zu bytes: the result differs from the reference\n", name, length);
                ++failures;
            }
        }
    }
    return failures == 0 ? 0 : 1;
}

int CountReference(const std::string& dir, const std::string& shape, std::size_t length)
{
    RuleList list;
    LoadRuleList(list, (dir + "/" + shape + ".dic").c_str());
    const std::string text = ReadFile(dir + "/text-" + std::to_string(length) + ".txt");
    std::string result;
    CountInstructions(Name(shape.c_str(), length, "reference").c_str(),
                      [&] { result = ReferenceRewrite(list, text); });
    return result == ReadFile(dir + "/" + shape + "-" + std::to_string(length) + ".out") ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc == 2) return CountLibrary(argv[1]);
    if (argc == 5 && std::strcmp(argv[2], "reference") == 0)
        return CountReference(argv[1], argv[3], std::stoul(argv[4]));
    std::fprintf(stderr, "usage: rewrite_count DIR [reference SHAPE LENGTH]\n");
    return 2;
}
