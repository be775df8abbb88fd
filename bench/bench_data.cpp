/*
 * Builds the benchmark's inputs and writes its dictionaries. A UTF-8 word list and roff manual
 * pages are read and converted to Windows-1251 through Cp1251FromUtf8. ReadManualProse's single
 * joined string is what ProseSlices cuts into fixed-length texts. ReadWordList's words feed
 * BenchDictionary, which seeds its random source from the rule count, and DictionaryFile turns the
 * resulting rules into file bytes for LoadRuleList. MeasureRuleMemory loads such a file and
 * compares heap readings from glibc's mallinfo2 taken before and after.
 */
#include "bench_data.h"

#include <malloc.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>

#include "cp1251.h"

namespace {

std::string ReadFile(const char* path)
{
    std::ifstream in(path, std::ios::binary);
    // A file that cannot be opened gives an empty string; nothing reports the failure.
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::size_t Utf8SequenceLength(unsigned char lead)
{
    if (lead < 0x80) return 1;
    if ((lead & 0xE0) == 0xC0) return 2;
    if ((lead & 0xF0) == 0xE0) return 3;
    if ((lead & 0xF8) == 0xF0) return 4;
    // A continuation byte or an invalid lead still counts as one byte, so a caller skipping by
    // this length always moves forward.
    return 1;
}

// UTF-8 to Windows-1251, leaving out what it cannot hold.
std::string Cp1251Lossy(std::string_view utf8)
{
    std::string out;
    while (!utf8.empty()) {
        std::string part;
        // When the conversion stops, the bytes before byte_offset are in part, and the sequence at
        // byte_offset is dropped by its lead byte's length before retrying. For example, a failure
        // at offset 6 with lead 0xE2 removes 9 bytes from the view.
        const Utf8Decoding decoding = Cp1251FromUtf8(utf8, part);
        out += part;
        if (decoding.ok) break;
        utf8.remove_prefix(std::min(utf8.size(), decoding.byte_offset +
                                                     Utf8SequenceLength(static_cast<unsigned char>(utf8[decoding.byte_offset]))));
    }
    return out;
}

// A roff text line without its font changes, special characters and other escapes.
std::string WithoutEscapes(std::string_view line)
{
    std::string out;
    for (std::size_t i = 0; i < line.size(); ++i) {
        if (line[i] != '\\' || i + 1 == line.size()) {
            out += line[i];
            continue;
        }
        // A backslash as the last byte was already copied as is; here i moves onto the escape's
        // kind letter.
        const char kind = line[++i];
        if (kind == '-' || kind == ' ') {
            out += kind == '-' ? '-' : ' ';
        } else if (kind == 'e') {
            out += '\\';
        } else if (kind == 'f' || kind == '*' || kind == 'n') {  // \fB, \f(CW, \*(Tm, \n(xx
            // For \f(CW, i sits on f, and adding 3 lands on W, which the loop's ++i then skips.
            // For \fB, i lands on B. The bracket form stops on ']', and if there is no ']' the
            // rest of the line is dropped.
            if (i + 1 < line.size() && line[i + 1] == '(') i += 3;
            else if (i + 1 < line.size() && line[i + 1] == '[') i = line.find(']', i + 1);
            else i += 1;
            if (i == std::string_view::npos) break;
        } else if (kind == '(') {
            // \(xx names a character in two letters; it prints nothing here.
            i += 2;
        } else if (kind == '[') {
            i = line.find(']', i);
            if (i == std::string_view::npos) break;
        }  // \& \| \^ \c and the like print nothing
    }
    return out;
}

bool MostlyCyrillic(std::string_view utf8_line)
{
    std::size_t cyrillic = 0, latin = 0;
    for (std::size_t i = 0; i < utf8_line.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(utf8_line[i]);
        // Only lead bytes are counted, so each Cyrillic letter counts once, just as each ASCII
        // letter does. A line with no Cyrillic is rejected, and a tie is kept.
        if (c == 0xD0 || c == 0xD1 || c == 0xD2) ++cyrillic;  // lead bytes of U+0400..U+04BF
        else if ((c | 0x20) >= 'a' && (c | 0x20) <= 'z') ++latin;
    }
    return cyrillic > 0 && cyrillic >= latin;
}

}  // namespace

std::vector<std::string> ReadWordList(const char* path)
{
    std::vector<std::string> words;
    std::istringstream lines(ReadFile(path));
    for (std::string line; std::getline(lines, line);) {
        std::string word;
        if (!line.empty() && Cp1251FromUtf8(line, word).ok) words.push_back(std::move(word));
    }
    return words;
}

std::string ReadManualProse(const char* path)
{
    std::string prose;
    std::istringstream lines(ReadFile(path));
    for (std::string line; std::getline(lines, line);) {
        // Roff request and comment lines begin with a dot or an apostrophe.
        if (line.empty() || line[0] == '.' || line[0] == '\'') continue;
        const std::string text = WithoutEscapes(line);
        if (!MostlyCyrillic(text)) continue;
        if (!prose.empty()) prose += ' ';
        prose += Cp1251Lossy(text);
    }
    return prose;
}

std::vector<std::string> ProseSlices(const std::string& prose, std::size_t length, std::size_t count)
{
    std::vector<std::string> slices;
    // Prose shorter than one slice gives no slices at all, not count of them.
    if (prose.size() < length) return slices;
    const std::size_t room = prose.size() - length;
    for (std::size_t i = 0; i < count; ++i) {
        // With 10000 bytes of prose, length 1024 and count 8, room is 8976 and slice 3 starts near
        // 3366. It then moves back to just after the preceding space. That start never exceeds
        // room, so every slice is a full length bytes.
        std::size_t start = room * i / count;
        const std::size_t space = prose.rfind(' ', start);  // begin at a word
        if (space != std::string::npos && space + 1 <= room) start = space + 1;
        slices.push_back(prose.substr(start, length));
    }
    return slices;
}

// Of every ten rules of the dense dictionary: whole words, phrases; the rest are pieces.
constexpr std::size_t DenseWordsInTen = 4, DensePhrasesInTen = 1;

const char* ShapeName(BenchShape shape)
{
    switch (shape) {
    case BenchShape::Words: return "words";
    case BenchShape::Stems: return "stems";
    case BenchShape::Dense: return "dense";
    }
    return "?";
}

RulePairs BenchDictionary(BenchShape shape, const std::vector<std::string>& words, std::size_t count)
{
    // The seed depends only on count, so every shape built for the same count draws from the same
    // sequence.
    RandomSource random(count + 1);
    if (shape == BenchShape::Dense) return DenseDictionary(random, words, count);
    return AuthorDictionary(random, words, count,
                            shape == BenchShape::Stems ? DictionaryShape::Stems : DictionaryShape::Words);
}

namespace {
// The text with a stress mark put in before one of its bytes but the first.
std::string Stressed(RandomSource& random, std::string_view text)
{
    std::string out(text);
    // The mark goes at a position from 1 up to size minus 1, never first. Callers here pass words
    // of at least two bytes.
    out.insert(1 + random.Below(out.size() - 1), 1, '+');
    return out;
}

// The text with one of its letters spelled otherwise, as an author corrects
// how the engine says a sound.
std::string Respelled(RandomSource& random, std::string_view text)
{
    static constexpr std::string_view Letters = "\xE0\xEE\xF3\xFB\xFD";  // а о у ы э
    std::string out(text);
    char& letter = out[random.Below(out.size())];
    const char other = Letters[random.Below(Letters.size())];
    // If the drawn letter equals the one already there, я is used instead, so the piece always
    // changes.
    letter = other != letter ? other : '\xFF';  // я
    return out;
}
}  // namespace

RulePairs DenseDictionary(RandomSource& random, const std::vector<std::string>& words, std::size_t count)
{
    constexpr std::size_t MinPiece = 2, MaxPiece = 4;
    RulePairs rules;
    if (words.empty()) return rules;
    rules.reserve(count);
    auto any_word = [&] { return EngineSpelling(words[random.Below(words.size())]); };
    while (rules.size() < count) {
        const std::size_t kind = random.Below(10);
        const std::string word = any_word();
        // A word that is too short adds no rule; the loop draws again until count rules exist.
        if (word.size() < 2) continue;
        if (kind < DenseWordsInTen) {
            // One whole-word pattern in eight gets random letter case, while its replacement keeps
            // the word as spelled.
            const std::string pattern = random.OneIn(8) ? RandomCase(random, word) : word;
            // The spaces around each side confine the rule to a whole word.
            rules.emplace_back(" " + pattern + " ", " " + Stressed(random, word) + " ");
        } else if (kind < DenseWordsInTen + DensePhrasesInTen) {
            const std::string second = any_word();
            rules.emplace_back(" " + word + " " + second + " ", " " + Stressed(random, word) + " " + second + " ");
        } else {
            const std::size_t length = MinPiece + random.Below(MaxPiece - MinPiece + 1);
            if (word.size() <= length) continue;
            const std::size_t at = random.Below(word.size() - length + 1);
            const std::string piece = word.substr(at, length);
            // A mark after the piece keeps its letters, so a later rule may still find them.
            rules.emplace_back(piece, random.OneIn(2) ? Respelled(random, piece) : piece + "+");
        }
    }
    return rules;
}

std::string DictionaryFile(const RulePairs& rules)
{
    std::string file;
    // Each rule ends with CR LF.
    for (const auto& [pattern, replacement] : rules) file += pattern + "=" + replacement + "\r\n";
    return file;
}

namespace {
// Bytes the heap holds for the program: its arena and its separately mapped large blocks.
std::size_t HeapBytesInUse()
{
    const struct mallinfo2 info = mallinfo2();
    // uordblks is the arena in use; hblkhd is the blocks mapped on their own.
    return info.uordblks + info.hblkhd;
}
}  // namespace

RuleMemory MeasureRuleMemory(const char* dictionary_path)
{
    const std::size_t before = HeapBytesInUse();
    auto list = std::make_unique<RuleList>();
    LoadRuleList(*list, dictionary_path);
    // The difference covers the RuleList object itself and everything LoadRuleList allocates, plus
    // any other allocation made between the two readings.
    const double total = static_cast<double>(HeapBytesInUse() - before);
    RuleMemory memory;
    memory.rules = list->rules.size();
    const double rules = static_cast<double>(memory.rules);
    memory.bytes_per_rule = total / rules;
    memory.text_bytes_per_rule = static_cast<double>(list->rules.bytes().size()) / rules;
    memory.index_bytes_per_rule =
        static_cast<double>(RuleIndexBytes(list->index)) / rules;
    return memory;
}
