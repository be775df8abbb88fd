#include "rewrite_command.h"

#include <string_view>

#include "display.h"
#include "platform.h"
#include "string_results.h"

namespace {
// The bytes before the next line feed; false at the end of the input. A last
// line without a line feed still counts.
bool ReadLine(std::FILE* in, std::string& line)
{
    line.clear();
    int c;
    while ((c = std::getc(in)) != EOF) {
        if (c == '\n') return true;
        line += static_cast<char>(c);
    }
    return !line.empty();
}

// Every rule that changes the text, with the text after it. Computed rule by
// rule, so it also shows where a rule undoes or feeds another.
void WriteTrace(const EffectiveRules& rules, std::string_view text, Encoding encoding, std::FILE* out)
{
    std::string working = " " + std::string(text) + " ";
    WriteBytes(out, "  start: " + Quoted(working, encoding) + "\n", encoding);
    for (std::size_t i = 0; i < rules.list.rules.size(); ++i) {
        const ReplacementRule& rule = rules.list.rules[i];
        std::string next = ReplaceAllIgnoreCase(working, rule.pattern, rule.replacement);
        if (next == working) continue;
        working = std::move(next);
        WriteBytes(out, "  rule " + std::to_string(i + 1) + " (" + RuleOrigin(rules, i) + ") " +
                       Quoted(rule.pattern, encoding) + " -> " + Quoted(rule.replacement, encoding) + ": " +
                       Quoted(working, encoding) + "\n",
                   encoding);
    }
}

// One text: false, after a message, when it cannot be converted.
bool RewriteOne(const EffectiveRules& rules, const RewriteRequest& request, std::string_view input, bool input_is_utf8,
                const std::string& where, std::FILE* out, std::FILE* err)
{
    std::string text;
    const InputConversion conversion = Cp1251FromInput(input, input_is_utf8, text);
    if (!conversion.ok) {
        std::string message = "ukrtts: " + where + ", " + conversion.problem;
        if (conversion.invalid_utf8 && request.encoding == Encoding::Utf8)
            message += "; for Windows-1251 input use --encoding cp1251";
        WriteBytes(err, message + "\n", Encoding::Utf8);
        return false;
    }
    // The host hands the module NUL-terminated texts: a NUL ends the text.
    if (const std::size_t nul = text.find('\0'); nul != std::string::npos) {
        WriteBytes(err, "ukrtts: " + where + ": the text ends at its NUL byte (byte " + std::to_string(nul + 1) +
                       "), as any text handed to the module does\n",
                   Encoding::Utf8);
        text.resize(nul);
    }
    WriteBytes(out, OutputText(RewriteWith(rules.list, text), request.encoding) + "\n", request.encoding);
    if (request.trace) WriteTrace(rules, text, request.encoding, out);
    std::fflush(out);  // a person typing lines sees each answer at once
    return true;
}
}  // namespace

int RunRewrite(const EffectiveRules& rules, const RewriteRequest& request, std::FILE* in, std::FILE* out,
               std::FILE* err)
{
    const bool utf8_input = request.encoding == Encoding::Utf8;
    if (!request.texts.empty()) {
        for (std::size_t i = 0; i < request.texts.size(); ++i)
            if (!RewriteOne(rules, request, request.texts[i], utf8_input || request.arguments_are_utf8,
                            "text argument " + std::to_string(i + 1), out, err))
                return 2;
        return 0;
    }
    std::string line;
    for (std::size_t number = 1; ReadLine(in, line); ++number)
        if (!RewriteOne(rules, request, line, utf8_input, "line " + std::to_string(number), out, err)) return 2;
    return 0;
}
