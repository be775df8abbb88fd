// The replacement dictionary's file format, the one place its rules are
// written: a line ends at LF, CRs vanish, the first SUB ends the data, a line
// of more than MaxDictionaryLine bytes ends the reading, and the first "="
// splits a line into a rule. What the module reads, the tool reads the same.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string_view>
#include <type_traits>

inline constexpr std::size_t MaxDictionaryLine = 511;  // bytes, CRs removed, LF not counted

// Bytes after the end of every line handed out that may be read, though they
// belong to no line: loading copies a rule's texts in whole blocks of this
// size, with no branch on their lengths.
inline constexpr std::size_t DictionaryLineSlack = 32;

inline constexpr char DictionaryLineFeed = '\n';
inline constexpr char DictionaryCarriageReturn = '\r';
inline constexpr char DictionaryEndOfData = '\x1a';  // SUB: it and all after it are ignored
inline constexpr char DictionarySeparator = '=';

// Whether a line keeps the byte: all but CR, which vanishes wherever it stands.
inline bool KeptInLine(char c) { return c != DictionaryCarriageReturn; }

// How a dictionary scan ended.
struct DictionaryScanEnd {
    bool stopped_at_long_line = false;
    std::size_t long_line_number = 0;  // 1-based; valid when stopped_at_long_line
    std::size_t lines_read = 0;        // complete lines handed to the sink
};

// The module's reading of a dictionary file in text mode, fed its bytes in
// blocks of any size: CRs vanish, the first SUB ends the data, LF ends a line,
// the last line needs no LF, and the first line longer than MaxDictionaryLine
// ends the reading. Holds the line being read; takes no memory.
struct DictionaryReader {
    DictionaryScanEnd end;
    bool stopped = false;  // the data ended, at a SUB, a long line or EndDictionaryData
    std::size_t length = 0;
    char line[MaxDictionaryLine + DictionaryLineSlack];
};

// on_line(number, line) receives each complete line (NUL bytes included),
// with DictionaryLineSlack readable bytes after it; it may return false to
// stop the reading. Whether reading goes on: false once
// it has stopped, so that the caller need not read further.
template <class OnLine>
bool ReadDictionaryBytes(DictionaryReader& reader, std::string_view bytes, OnLine&& on_line);

// The end of the data: the last line, if it has any byte, is complete.
template <class OnLine>
void EndDictionaryData(DictionaryReader& reader, OnLine&& on_line);

// ---- The lines as they stand --------------------------------------------------
// For reading a file as its author wrote it (the tool's check and fixing): the
// reader's division into lines, with each line's bytes as they are.

// The bytes the reader reads: those before the first SUB.
inline std::string_view DictionaryData(std::string_view bytes) noexcept
{
    const std::size_t end = bytes.find(DictionaryEndOfData);
    return end == std::string_view::npos ? bytes : std::string_view(bytes.data(), end);
}

// Calls on_raw(number, raw, has_line_feed) for each piece of data between line
// feeds, numbered from 1, CRs included; a last piece without a line feed
// counts too, even empty: the file's lines as an editor shows them.
template <class OnRaw>
void ForEachRawDictionaryLine(std::string_view data, OnRaw&& on_raw)
{
    std::size_t start = 0;
    for (std::size_t number = 1;; ++number) {
        const std::size_t feed = data.find(DictionaryLineFeed, start);
        const bool has_feed = feed != std::string_view::npos;
        on_raw(number, std::string_view(data.data() + start, (has_feed ? feed : data.size()) - start), has_feed);
        if (!has_feed) return;
        start = feed + 1;
    }
}

// Whether the reader reads such a piece as a line: every piece but a last
// one, without a line feed, that keeps no byte (EndDictionaryData).
inline bool IsReadAsLine(std::string_view raw, bool has_line_feed) noexcept
{
    if (has_line_feed) return true;
    for (const char c : raw)
        if (KeptInLine(c)) return true;
    return false;
}

// Splits one dictionary line into a rule: its text ends at the first NUL,
// the first "=" separates pattern from replacement. False for a line without "=".
bool SplitDictionaryLine(std::string_view line, std::string_view& pattern,
                         std::string_view& replacement) noexcept;

// Reads a dictionary file and calls on_rule(line_number, pattern, replacement)
// for every rule it yields, in file order; on_rule may return false to stop.
// Both texts lie in the line read, with DictionaryLineSlack readable bytes
// after its end.
// A file that cannot be opened yields nothing; a read error counts as the
// end of the data. The file is closed before the call returns. Returns false
// when the file could not be opened. on_open(bytes) learns the file's size
// first, 0 when it has none (a device, a pipe): the rules' texts take no
// more bytes than that.
struct IgnoreDictionarySize {
    void operator()(std::size_t) const {}
};
template <class OnRule, class OnOpen = IgnoreDictionarySize>
bool ForEachDictionaryRule(const char* path, OnRule&& on_rule, DictionaryScanEnd* scan_end = nullptr,
                           OnOpen&& on_open = {});

// --- implementation of the template reader ---------------------------------

namespace detail {
template <class F, class... Args>
inline bool CallGoingOn(F& f, Args&&... args)
{
    if constexpr (std::is_same_v<decltype(f(static_cast<Args&&>(args)...)), void>) {
        f(static_cast<Args&&>(args)...);
        return true;
    } else {
        return static_cast<bool>(f(static_cast<Args&&>(args)...));
    }
}

template <class OnLine>
inline bool CompleteLine(DictionaryReader& reader, OnLine& on_line)
{
    const std::size_t length = reader.length;
    reader.length = 0;
    ++reader.end.lines_read;
    if (CallGoingOn(on_line, reader.end.lines_read, std::string_view(reader.line, length))) return true;
    reader.stopped = true;
    return false;
}

std::FILE* OpenDictionary(const char* path) noexcept;
std::size_t DictionarySize(std::FILE* file) noexcept;
void CloseDictionary(std::FILE* file) noexcept;
std::size_t ReadDictionaryBlock(std::FILE* file, char* block, std::size_t size) noexcept;
}  // namespace detail

template <class OnLine>
bool ReadDictionaryBytes(DictionaryReader& reader, std::string_view bytes, OnLine&& on_line)
{
    for (const char c : bytes) {
        if (reader.stopped) return false;
        if (c == DictionaryEndOfData) {
            EndDictionaryData(reader, on_line);
            return false;
        }
        if (c == DictionaryLineFeed) {
            detail::CompleteLine(reader, on_line);
            continue;
        }
        if (!KeptInLine(c)) continue;
        if (reader.length == MaxDictionaryLine) {
            reader.end.stopped_at_long_line = true;
            reader.end.long_line_number = reader.end.lines_read + 1;
            reader.stopped = true;
            return false;
        }
        reader.line[reader.length++] = c;
    }
    return !reader.stopped;
}

template <class OnLine>
void EndDictionaryData(DictionaryReader& reader, OnLine&& on_line)
{
    if (reader.stopped) return;
    if (reader.length > 0) detail::CompleteLine(reader, on_line);  // nothing after the last LF is no line
    reader.stopped = true;
}

template <class OnRule, class OnOpen>
bool ForEachDictionaryRule(const char* path, OnRule&& on_rule, DictionaryScanEnd* scan_end, OnOpen&& on_open)
{
    std::FILE* const file = detail::OpenDictionary(path);
    if (!file) return false;
    on_open(detail::DictionarySize(file));
    DictionaryReader reader;
    auto on_line = [&](std::size_t number, std::string_view line) {
        std::string_view pattern, replacement;
        return !SplitDictionaryLine(line, pattern, replacement) ||
               detail::CallGoingOn(on_rule, number, pattern, replacement);
    };
    char block[16384];
    for (;;) {
        const std::size_t have = detail::ReadDictionaryBlock(file, block, sizeof block);
        if (have == 0) break;  // end of file or read error alike
        if (!ReadDictionaryBytes(reader, std::string_view(block, have), on_line)) break;
    }
    EndDictionaryData(reader, on_line);
    detail::CloseDictionary(file);
    if (scan_end) *scan_end = reader.end;
    return true;
}
