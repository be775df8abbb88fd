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

#include "check.h"
#include "rules.h"

namespace {

struct LineRule {
    std::size_t line;  // 1-based, counting every line, empty or not
    std::string pattern;
    std::string replacement;
    bool operator==(const LineRule&) const = default;
};

struct ReadResult {
    std::vector<LineRule> rules;
    DictionaryScanEnd end;
};

// The format stated as whole-file operations rather than as a byte loop: cut
// at the first SUB, drop every CR, split at LF (a trailing empty piece is no
// line), stop at the first line over the limit, cut each line at its first
// NUL and split it at its first "=".
ReadResult Model(std::string_view bytes)
{
    std::string data(bytes.substr(0, bytes.find(DictionaryEndOfData)));
    std::erase(data, DictionaryCarriageReturn);
    std::vector<std::string_view> lines;
    std::string_view rest = data;
    for (std::size_t lf; (lf = rest.find('\n')) != std::string_view::npos; rest.remove_prefix(lf + 1))
        lines.push_back(rest.substr(0, lf));
    if (!rest.empty()) lines.push_back(rest);

    ReadResult result;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (lines[i].size() > MaxDictionaryLine) {
            result.end.stopped_at_long_line = true;
            result.end.long_line_number = i + 1;
            return result;
        }
        ++result.end.lines_read;
        const std::string_view text = lines[i].substr(0, lines[i].find('\0'));
        const std::size_t separator = text.find('=');
        if (separator == std::string_view::npos) continue;
        result.rules.push_back({i + 1, std::string(text.substr(0, separator)),
                                std::string(text.substr(separator + 1))});
    }
    return result;
}

bool Holds(std::string_view text, char byte) { return text.find(byte) != std::string_view::npos; }

void RequireWellFormed(const std::vector<LineRule>& rules)
{
    std::size_t previous_line = 0;
    for (const LineRule& rule : rules) {
        Require(!Holds(rule.pattern, '='), "no pattern holds '='");
        for (const std::string* text : {&rule.pattern, &rule.replacement}) {
            Require(!Holds(*text, '\n'), "no rule text holds LF");
            Require(!Holds(*text, '\0'), "no rule text holds NUL");
            Require(!Holds(*text, '\r'), "no rule text holds CR");
            Require(!Holds(*text, DictionaryEndOfData), "no rule text holds SUB");
        }
        Require(rule.pattern.size() + 1 + rule.replacement.size() <= MaxDictionaryLine,
                "no line over the limit contributes a rule");
        Require(rule.line > previous_line, "rules come in file order");
        previous_line = rule.line;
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
// the file reader drives them.
ReadResult ReadBytes(std::string_view bytes)
{
    ReadResult read;
    std::size_t at = 0;
    auto next_byte = [&]() -> int { return at < bytes.size() ? static_cast<unsigned char>(bytes[at++]) : EOF; };
    read.end = ScanDictionaryLines(next_byte, [&](std::size_t line, std::string_view text) {
        std::string_view pattern, replacement;
        if (SplitDictionaryLine(text, pattern, replacement))
            read.rules.push_back({line, std::string(pattern), std::string(replacement)});
    });
    return read;
}

void RequireSameAsModel(const ReadResult& read, const ReadResult& model, const char* reader)
{
    if (read.rules != model.rules ||
        read.end.stopped_at_long_line != model.end.stopped_at_long_line ||
        read.end.long_line_number != model.end.long_line_number || read.end.lines_read != model.end.lines_read) {
        std::fprintf(stderr, "%s: %zu rules, %zu lines read, long line %zu; the model: %zu, %zu, %zu\n", reader,
                     read.rules.size(), read.end.lines_read, read.end.long_line_number, model.rules.size(),
                     model.end.lines_read, model.end.long_line_number);
        PropertyFailed("the reader yields the model's rules, line numbers and end");
    }
}

// Writing a file costs more than everything else an input does.
constexpr std::uint32_t FileRoundsOneIn = 64;

void ReadThroughTheFile(std::string_view bytes, const ReadResult& model)
{
    WriteFile(bytes);
    ReadResult read;
    const bool opened = ForEachDictionaryRule(
        DictionaryPath.c_str(),
        [&](std::size_t line, std::string_view pattern, std::string_view replacement) {
            read.rules.push_back({line, std::string(pattern), std::string(replacement)});
        },
        &read.end);
    Require(opened, "an existing file is opened");
    RequireSameAsModel(read, model, "the file reader");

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
    const ReadResult model = Model(bytes);
    const ReadResult read = ReadBytes(bytes);
    RequireWellFormed(read.rules);
    RequireSameAsModel(read, model, "the scanner");
    if (OneIn(FileRoundsOneIn, bytes)) ReadThroughTheFile(bytes, model);
    return 0;
}
