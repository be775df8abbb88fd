// The dictionary reader on arbitrary file bytes. The bytes go straight to the
// reader's line scanner, the way the module's file reader feeds it; the rules
// that come out must obey the file format and must equal what a plain model
// of the format, written here from the byte rules alone, derives from the same
// bytes. One input in FileRoundsOneIn is also written to a real file and read
// through the file reader and the hand-off's loader, which add nothing a
// byte can reach but the opening and the built-in rows in front.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "builtin_rules.h"
#include "byte_scan.h"
#include "check.h"
#include "dictionary_format.h"
#include "process_rules.h"
#include "rule_list.h"

namespace {

struct LineRule {
    std::size_t line;  // 1-based, counting every line, empty or not
    std::string_view pattern;
    std::string_view replacement;
    bool operator==(const LineRule&) const = default;
};

// The model's rules, pointing into its copy of the data. One model serves
// every input, so its buffers are allocated once rather than on every run.
struct ModelResult {
    std::string data;
    std::vector<LineRule> rules;
    DictionaryScanEnd end;
};

// The format stated as whole-file operations rather than as a byte loop: cut
// at the first SUB, drop every CR, split at LF (a trailing empty piece is no
// line), stop at the first line over the limit, cut each line at its first
// NUL and split it at its first "=".
const ModelResult& Model(std::string_view bytes)
{
    static ModelResult result;
    result.data.assign(bytes.substr(0, bytes.find(DictionaryEndOfData)));
    std::erase(result.data, DictionaryCarriageReturn);
    result.rules.clear();
    result.end = {};
    std::string_view rest = result.data;
    for (std::size_t number = 1; !rest.empty(); ++number) {
        const std::size_t lf = rest.find('\n');
        const std::string_view line = rest.substr(0, lf);
        rest.remove_prefix(lf == std::string_view::npos ? rest.size() : lf + 1);
        if (line.size() > MaxDictionaryLine) {
            result.end.stopped_at_long_line = true;
            result.end.long_line_number = number;
            break;
        }
        ++result.end.lines_read;
        const std::string_view text = line.substr(0, line.find('\0'));
        const std::size_t separator = text.find('=');
        if (separator == std::string_view::npos) continue;
        result.rules.push_back({number, text.substr(0, separator), text.substr(separator + 1)});
    }
    return result;
}

bool Holds(std::string_view text, char byte) { return text.find(byte) != std::string_view::npos; }

void RequireWellFormed(const LineRule& rule, std::size_t previous_line)
{
    Require(!Holds(rule.pattern, '='), "no pattern holds '='");
    for (std::string_view text : {rule.pattern, rule.replacement}) {
        Require(!Holds(text, '\n'), "no rule text holds LF");
        Require(!Holds(text, '\0'), "no rule text holds NUL");
        Require(!Holds(text, '\r'), "no rule text holds CR");
        Require(!Holds(text, DictionaryEndOfData), "no rule text holds SUB");
    }
    Require(rule.pattern.size() + 1 + rule.replacement.size() <= MaxDictionaryLine,
            "no line over the limit contributes a rule");
    Require(rule.line > previous_line, "rules come in file order");
}

// A reader's rules as they come, each compared at once with the model's rule
// in its place, so that no rule text is copied.
struct ReaderRules {
    const ModelResult& model;
    std::size_t count = 0;
    std::size_t first_difference = SIZE_MAX;
    DictionaryScanEnd end;
};

void Take(ReaderRules& read, const LineRule& rule)
{
    if (read.first_difference == SIZE_MAX &&
        (read.count >= read.model.rules.size() || !(rule == read.model.rules[read.count])))
        read.first_difference = read.count;
    ++read.count;
}

void RequireSameAsModel(const ReaderRules& read, const char* reader)
{
    const ModelResult& model = read.model;
    if (read.first_difference != SIZE_MAX || read.count != model.rules.size() ||
        read.end.stopped_at_long_line != model.end.stopped_at_long_line ||
        read.end.long_line_number != model.end.long_line_number || read.end.lines_read != model.end.lines_read) {
        std::fprintf(stderr, "%s: %zu rules, %zu lines read, long line %zu; the model: %zu, %zu, %zu", reader,
                     read.count, read.end.lines_read, read.end.long_line_number, model.rules.size(),
                     model.end.lines_read, model.end.long_line_number);
        if (read.first_difference != SIZE_MAX)
            std::fprintf(stderr, "; the rules differ from rule %zu on", read.first_difference + 1);
        std::fprintf(stderr, "\n");
        PropertyFailed("the reader yields the model's rules, line numbers and end");
    }
}

std::string DictionaryPath;

void RemoveScratch() { std::filesystem::remove_all(std::filesystem::path(DictionaryPath).parent_path()); }

void WriteFile(std::string_view bytes)
{
    std::FILE* file = std::fopen(DictionaryPath.c_str(), "wb");
    Require(file != nullptr, "the scratch dictionary can be written");
    Require(std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size(), "the whole input is written");
    std::fclose(file);
}

// The reader's rules for bytes in memory: the scanner and the line split, as
// the file reader drives them; every rule must obey the format on its own
// as well.
void ReadBytes(std::string_view bytes, ReaderRules& read)
{
    std::size_t at = 0;
    std::size_t previous_line = 0;
    auto next_byte = [&]() -> int { return at < bytes.size() ? static_cast<unsigned char>(bytes[at++]) : EOF; };
    read.end = ScanDictionaryLines(next_byte, [&](std::size_t line, std::string_view text) {
        std::string_view pattern, replacement;
        if (!SplitDictionaryLine(text, pattern, replacement)) return;
        const LineRule rule{line, pattern, replacement};
        RequireWellFormed(rule, previous_line);
        previous_line = line;
        Take(read, rule);
    });
}

// Writing a file costs more than everything else an input does.
constexpr std::uint32_t FileRoundsOneIn = 64;

void ReadThroughTheFile(std::string_view bytes, const ModelResult& model)
{
    WriteFile(bytes);
    ReaderRules read{.model = model};
    const bool opened = ForEachDictionaryRule(
        DictionaryPath.c_str(),
        [&](std::size_t line, std::string_view pattern, std::string_view replacement) {
            Take(read, {line, pattern, replacement});
        },
        &read.end);
    Require(opened, "an existing file is opened");
    RequireSameAsModel(read, "the file reader");

    // The loader behind the hand-off: the built-in rows, then the same rules.
    RuleList list;
    LoadRuleList(list, DictionaryPath.c_str());
    Require(list.rules.size() == BuiltinRuleCount + model.rules.size(), "the loader appends every rule once");
    for (std::size_t i = 0; i < BuiltinRuleCount; ++i)
        Require(list.rules[i].pattern == BuiltinRules[i].pattern &&
                    list.rules[i].replacement == BuiltinRules[i].replacement,
                "the built-in rows come first");
    for (std::size_t i = 0; i < model.rules.size(); ++i) {
        RequireSame(list.rules[BuiltinRuleCount + i].pattern, model.rules[i].pattern, "loaded pattern");
        RequireSame(list.rules[BuiltinRuleCount + i].replacement, model.rules[i].replacement, "loaded replacement");
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    std::string dir = (std::filesystem::temp_directory_path() / "dicfuzz-XXXXXX").string();
    Require(mkdtemp(dir.data()) != nullptr, "a scratch directory can be made");
    DictionaryPath = dir + "/" + DictionaryFileName;
    std::atexit(RemoveScratch);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const ModelResult& model = Model(bytes);
    ReaderRules read{.model = model};
    ReadBytes(bytes, read);
    RequireSameAsModel(read, "the scanner");
    if (OneIn(FileRoundsOneIn, bytes)) ReadThroughTheFile(bytes, model);
    return 0;
}
