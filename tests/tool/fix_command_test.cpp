// `ukrtts check --fix`: for each mistake an author makes, and mixtures of
// them, the exact bytes of the corrected copy and the exact report; what it
// must leave alone; where the copy goes; and, on random dictionaries, that a
// second fix changes nothing.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "builtin_rules.h"
#include "case_fold.h"
#include "cp1251.h"
#include "dictionary_fix.h"
#include "dictionary_lint.h"
#include "effective_rules.h"
#include "fixtures.h"
#include "rule_list.h"
#include "string_results.h"
#include "tool_process.h"

namespace {

std::string ReadBytes(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << file.rdbuf();
    return bytes.str();
}

// UTF-16 with its byte-order mark, from UTF-8 text of the Basic Multilingual Plane.
std::string Utf16(std::string_view utf8, bool big_endian)
{
    std::string bytes = big_endian ? "\xFE\xFF" : "\xFF\xFE";
    std::string cp1251 = W(utf8);
    for (char c : cp1251) {
        const char32_t unit = Cp1251ToCodePoint(static_cast<unsigned char>(c));
        const char high = static_cast<char>(unit >> 8), low = static_cast<char>(unit & 0xFF);
        bytes += big_endian ? std::string{high, low} : std::string{low, high};
    }
    return bytes;
}

std::string LongLine(std::size_t length) { return "a=" + std::string(length - 2, 'x'); }

const char* const Clean = "ukrtts: wrote test.dic.fixed with ";

struct FixCase {
    const char* name;
    std::string bytes;  // the dictionary as the author saved it
    std::string fixed;  // the corrected copy
    std::string report;
    int exit_code;
};

const FixCase FixCases[] = {
    {"Utf8File", "Кыййив=Кыев\nОлэсь=Олесь\n", W("Кыййив=Кыев\nОлэсь=Олесь\n"),
     "test.dic:1: fixed: converted the file from UTF-8 to Windows-1251\n" + std::string(Clean) +
         "1 change; the check finds nothing in it\n",
     0},
    {"Utf8FileWithByteOrderMark", "\xEF\xBB\xBF" "Кыййив=Кыев\r\n", W("Кыййив=Кыев\r\n"),
     "test.dic:1: fixed: converted the file from UTF-8 to Windows-1251 and removed its byte-order mark\n" +
         std::string(Clean) + "1 change; the check finds nothing in it\n",
     0},
    // UTF-8 read as Windows-1251 and saved as UTF-8 once more.
    {"Utf8TwiceOver", Utf8FromCp1251("Кыййив=Кыев\n"), W("Кыййив=Кыев\n"),
     "test.dic:1: fixed: converted the file from UTF-8 to Windows-1251\n"
     "test.dic:1: fixed: converted the file from UTF-8 to Windows-1251\n" +
         std::string(Clean) + "2 changes; the check finds nothing in it\n",
     0},
    {"ByteOrderMarkOnWindows1251", "\xEF\xBB\xBF" + W("кот=кит\n"), W("кот=кит\n"),
     "test.dic:1: fixed: removed the UTF-8 byte-order mark, which the module read as \"п»ї\" at the start of the "
     "first pattern\n" + std::string(Clean) + "1 change; the check finds nothing in it\n",
     0},
    {"Utf16LittleEndian", Utf16("Кыййив=Кыев\r\nдсё=дсо\r\n", false), W("Кыййив=Кыев\r\nдсё=дсо\r\n"),
     "test.dic:1: fixed: converted the file from UTF-16 to Windows-1251\n" + std::string(Clean) +
         "1 change; the check finds nothing in it\n",
     0},
    {"Utf16BigEndianInUkrainianSpelling", Utf16("Київ=Кийив\n", true), W("Кыййив=Кийив\n"),
     "test.dic:1: fixed: converted the file from UTF-16 to Windows-1251\n"
     "test.dic:1: fixed: wrote the pattern \"Київ\" as the built-in rules leave it, \"Кыййив\": as written it never "
     "matched\n" + std::string(Clean) + "2 changes; the check finds nothing in it\n",
     0},
    {"LinePastedInUtf8", W("кот=кит\n") + "Кыййив=Кыев\n" + W("пэс=пёс\n"), W("кот=кит\nКыййив=Кыев\nпэс=пёс\n"),
     "test.dic:2: fixed: converted this line from UTF-8 to Windows-1251, the encoding of the rest of the file\n" +
         std::string(Clean) + "1 change; the check finds nothing in it\n",
     0},
    {"Utf8CharacterWithoutWindows1251Form", "Кыййив=Кыев\ncafé=кафэ\nnaïve=наивно\n", "",
     "test.dic:2: error: the character U+00E9 \"é\" has no Windows-1251 form, so the file cannot be converted: "
     "replace it and fix again; nothing was written\n"
     "test.dic:3: error: the character U+00EF \"ï\" has no Windows-1251 form, so the file cannot be converted: "
     "replace it and fix again; nothing was written\n",
     2},
    {"Utf16CharacterWithoutWindows1251Form", std::string("\xFF\xFE" "a\0=\0\xE9\0", 8), "",
     "test.dic:1: error: the character U+00E9 \"é\" has no Windows-1251 form, so the file cannot be converted: "
     "replace it and fix again; nothing was written\n",
     2},
    {"Utf16CutOff", std::string("\xFF\xFE" "a\0=", 5), "",
     "test.dic:1: error: the file starts as UTF-16 does but is not UTF-16 (a character is cut off); nothing was "
     "written\n",
     2},
    {"MacLineEnds", W("а=б\rв=г\rд=э\r"), W("а=б\r\nв=г\r\nд=э\r\n"),
     "test.dic:1: fixed: made each carriage return (CR) without a line feed a line break (CR LF), as editors show "
     "it; the module read the text around it as one line\n" + std::string(Clean) +
         "1 change; the check finds nothing in it\n",
     0},
    {"LoneCarriageReturnsInAFileOfLineFeeds", W("а=б\nв=г\r\rд=э\nж=з\n"), W("а=б\nв=г\n\nд=э\nж=з\n"),
     "test.dic:2: fixed: made each carriage return (CR) without a line feed a line break (LF), as editors show it; "
     "the module read the text around it as one line\n" + std::string(Clean) +
         "1 change; the check finds nothing in it\n",
     0},
    {"LoneCarriageReturnInAFileOfCrLf", W("а=б\r\nв=г\rд=э\r\n"), W("а=б\r\nв=г\r\nд=э\r\n"),
     "test.dic:2: fixed: made each carriage return (CR) without a line feed a line break (CR LF), as editors show "
     "it; the module read the text around it as one line\n" + std::string(Clean) +
         "1 change; the check finds nothing in it\n",
     0},
    // The line after the lone CR shows as UTF-8 only once it is a line.
    {"Utf8LineBehindALoneCarriageReturn", "\xFF=x\rКыййив=Кыев\n", "\xFF=x\n" + W("Кыййив=Кыев\n"),
     "test.dic:1: fixed: made each carriage return (CR) without a line feed a line break (LF), as editors show it; "
     "the module read the text around it as one line\n"
     "test.dic:2: fixed: converted this line from UTF-8 to Windows-1251, the encoding of the rest of the file\n" +
         std::string(Clean) + "2 changes; the check finds nothing in it\n",
     0},
    {"CarriageReturnsTheModuleReadsPastStay", W("\rа=б\r\r\nв=г\r"), W("\rа=б\r\r\nв=г\r"),
     std::string(Clean) + "0 changes; the check finds nothing in it\n", 0},
    {"PatternsInUkrainianSpelling", W("Київ=Кийив\n Олесь = Олэсь \nціна=ціна\nпакет=пакет\nҐанок=Ганок\n"),
     W("Кыййив=Кийив\n Олэсь = Олэсь \nдсина=ціна\nпакэт=пакет\nгганок=Ганок\n"),
     std::string("test.dic:1: fixed: wrote the pattern \"Київ\" as the built-in rules leave it, \"Кыййив\": as written it "
       "never matched\n"
       "test.dic:2: fixed: wrote the pattern \" Олесь \" as the built-in rules leave it, \" Олэсь \": as written it "
       "never matched\n"
       "test.dic:3: fixed: wrote the pattern \"ціна\" as the built-in rules leave it, \"дсина\": as written it never "
       "matched\n"
       "test.dic:4: fixed: wrote the pattern \"пакет\" as the built-in rules leave it, \"пакэт\": as written it never "
       "matched\n"
       "test.dic:5: fixed: wrote the pattern \"Ґанок\" as the built-in rules leave it, \"гганок\": as written it never "
       "matched\n") +
         Clean + "5 changes; the check finds nothing in it\n",
     0},
    // The letter before "о" or after "ц" decides what the built-in rules make
    // of these; an earlier dictionary rule is the author's to weigh.
    {"UncertainFormsAndDictionaryRemoversStay", W("Олесь=x\nціц=y\nґ=z\nка=ко\nкат=кот\n"),
     W("Олесь=x\nціц=y\nґ=z\nка=ко\nкат=кот\n"),
     std::string("test.dic.fixed:1: error: pattern \"Олесь\" never matches: no text contains \"ле\" any more once built-in row "
       "1 has turned every \"е\" into \"э\"; write \"Олэсь\" instead\n"
       "test.dic.fixed:2: error: pattern \"ціц\" never matches: no text contains \"і\" any more once built-in row 12 "
       "has turned every \"і\" into \"и\"; write \"дсиц\" instead\n"
       "test.dic.fixed:3: error: pattern \"ґ\" never matches: no text contains \"ґ\" any more once built-in row 16 "
       "has turned every \"Ґ\" into \"гг\"; write \"гг\" instead\n"
       "test.dic.fixed:5: error: pattern \"кат\" never matches: no text contains \"ка\" any more once line 4 has "
       "turned every \"ка\" into \"ко\"\n") +
         Clean + "0 changes; 4 findings left for you to decide\n",
     1},
    {"RepeatsAreDropped", W("кот=кит\nпэс=пёс\nКОТ=кит\nкот=кит"), W("кот=кит\nпэс=пёс\n"),
     "test.dic:3: fixed: dropped this line: it repeats the rule on line 1 and so changes no text\n"
     "test.dic:4: fixed: dropped this line: it repeats the rule on line 1 and so changes no text\n" +
         std::string(Clean) + "2 changes; the check finds nothing in it\n",
     0},
    // "ка" -> "кка" leaves a "ка" in every place it replaced: the repeat adds another "к".
    {"RepeatThatStillChangesTextStays", W("ка=кка\nка=кка\n"), W("ка=кка\nка=кка\n"),
     "test.dic.fixed:2: warning: repeats the rule on line 1\n" + std::string(Clean) +
         "0 changes; 1 finding left for you to decide\n",
     1},
    {"PatternThatBecomesARepeat", W("Київ=x\nКиїв=x\nКыййив=y\n"), W("Кыййив=x\nКыййив=y\n"),
     std::string("test.dic:1: fixed: wrote the pattern \"Київ\" as the built-in rules leave it, \"Кыййив\": as written it "
       "never matched\n"
       "test.dic:2: fixed: dropped this line: it repeats the rule on line 1 and so changes no text\n"
       "test.dic.fixed:2: error: pattern \"Кыййив\" never matches: no text contains \"Кыййив\" any more once line 1 "
       "has turned every \"Кыййив\" into \"x\"\n") +
         Clean + "2 changes; 1 finding left for you to decide\n",
     1},
    {"MixedMistakes", "\xEF\xBB\xBF" "Київ=Кийив\rОлесь=Олэсь\rКиїв=Кийив\r кот = кит\r",
     W("Кыййив=Кийив\r\nОлесь=Олэсь\r\n кот = кит\r\n"),
     "test.dic:1: fixed: converted the file from UTF-8 to Windows-1251 and removed its byte-order mark\n"
     "test.dic:1: fixed: made each carriage return (CR) without a line feed a line break (CR LF), as editors show "
     "it; the module read the text around it as one line\n"
     "test.dic:1: fixed: wrote the pattern \"Київ\" as the built-in rules leave it, \"Кыййив\": as written it never "
     "matched\n"
     "test.dic:3: fixed: dropped this line: it repeats the rule on line 1 and so changes no text\n"
     "test.dic.fixed:2: error: pattern \"Олесь\" never matches: no text contains \"ле\" any more once built-in row 1 "
     "has turned every \"е\" into \"э\"; write \"Олэсь\" instead\n"
     "test.dic.fixed:3: warning: space or tab at both ends of the pattern and the start of the replacement: it is "
     "part of the rule, not layout: \" кот \" -> \" кит\"\n" +
         std::string(Clean) + "4 changes; 2 findings left for you to decide\n",
     1},
    // Reported by the lines as editors show them, a lone CR ending a line too.
    {"LoneCarriageReturnBeforeARepeat", W("кот=кит\nа=б\rв=г\nкот=кит\n"), W("кот=кит\nа=б\nв=г\n"),
     "test.dic:2: fixed: made each carriage return (CR) without a line feed a line break (LF), as editors show it; "
     "the module read the text around it as one line\n"
     "test.dic:4: fixed: dropped this line: it repeats the rule on line 1 and so changes no text\n" +
         std::string(Clean) + "2 changes; the check finds nothing in it\n",
     0},
    // Blanks, joined words and long lines stay the author's to decide; so
    // does everything after a SUB, which the module never reads.
    {"WhatItCannotDecideStays", W("кот =кит\n км =киломэтрив\n") + LongLine(600) + "\n" + W("Київ=x\n"),
     W("кот =кит\n км =киломэтрив\n") + LongLine(600) + "\n" + W("Київ=x\n"),
     std::string("test.dic.fixed:1: warning: space or tab at the end of the pattern: it is part of the rule, not layout: "
       "\"кот \" -> \"кит\"\n"
       "test.dic.fixed:2: warning: the pattern is a whole word between spaces but the replacement has none, so the "
       "words around it are joined to it: write \" киломэтрив \" to keep them apart: \" км \" -> \"киломэтрив\"\n"
       "test.dic.fixed:3: error: line is 600 bytes long (carriage returns not counted), more than the 511 the "
       "module reads: reading stops here, so this line and the 1 line after it are ignored (2 rules lost)\n") +
         Clean + "0 changes; 3 findings left for you to decide\n",
     1},
    {"NothingAfterTheEndOfData", W("Київ=x\n\x1AКиїв=y\n"), W("Кыййив=x\n\x1AКиїв=y\n"),
     std::string("test.dic:1: fixed: wrote the pattern \"Київ\" as the built-in rules leave it, \"Кыййив\": as written it "
       "never matched\n"
       "test.dic.fixed:2: error: SUB byte (0x1A, Ctrl+Z) ends the data for the module: it ignores the rest of the "
       "file (1 more line, 1 rule)\n") +
         Clean + "1 change; 1 finding left for you to decide\n",
     1},
    // "Рё", the form the built-in rules leave, is also the UTF-8 bytes of "и":
    // written so, the next fix would take the line for a pasted one.
    {"FormThatReadsAsUtf8Stays", W("Рьо=x\nкот=кит\n"), W("Рьо=x\nкот=кит\n"),
     std::string("test.dic.fixed:1: error: pattern \"Рьо\" never matches: no text contains \"ьо\" any more once "
       "built-in row 8 has turned every \"ьо\" into \"ё\"; write \"Рё\" instead\n") +
         Clean + "0 changes; 1 finding left for you to decide\n",
     1},
    // Dropping the repeat on line 3 opens the way for the pattern on line 5,
    // which a second pass writes as the built-in rules leave it; that pass
    // names the line where the copy it read holds the rule.
    {"CorrectionThatOpensTheWayToAnother", std::string("\nA=b\nA=b\n\xEE==a\nbA\xBF=\xBF", 19),
     "\nA=b\n\xEE==a\nbA\xE9\xE9\xE8=\xBF",
     "test.dic:3: fixed: dropped this line: it repeats the rule on line 2 and so changes no text\n"
     "test.dic:4: fixed: wrote the pattern \"bAї\" as the built-in rules leave it, \"bAййи\": as written it never "
     "matched\n" + std::string(Clean) + "2 changes; the check finds nothing in it\n",
     0},
    {"CleanFileIsCopied", W("Кыййив=Кыйив\r\nдсёго=дсего\r\n"), W("Кыййив=Кыйив\r\nдсёго=дсего\r\n"),
     std::string(Clean) + "0 changes; the check finds nothing in it\n", 0},
};

void PrintTo(const FixCase& c, std::ostream* os) { *os << c.name; }

class Fix : public testing::TestWithParam<FixCase> {};

TEST_P(Fix, WritesTheCorrectedCopyBesideTheFileAndListsEachChange)
{
    const FixCase& c = GetParam();
    const TempDir dir;
    dir.Write("test.dic", c.bytes);
    const ToolRun run = RunTool({"check", "--fix", "test.dic"}, {}, dir.path);
    EXPECT_EQ(run.out, c.report);
    EXPECT_EQ(run.exit_code, c.exit_code) << run.err;
    EXPECT_EQ(ReadBytes(dir.path + "/test.dic"), c.bytes) << "the original must stay as it was";
    const bool written = std::filesystem::exists(dir.path + "/test.dic.fixed");
    EXPECT_EQ(written, c.exit_code != 2);
    if (!written) {
        EXPECT_EQ(run.err, "ukrtts: test.dic was not fixed: it cannot be converted to Windows-1251\n");
        return;
    }
    EXPECT_EQ(U(ReadBytes(dir.path + "/test.dic.fixed")), U(c.fixed));
    EXPECT_EQ(run.err, "");

    // Fixing the corrected copy changes nothing more.
    const ToolRun again = RunTool({"check", "--fix", "-o", "again.dic", "test.dic.fixed"}, {}, dir.path);
    EXPECT_EQ(ReadBytes(dir.path + "/again.dic"), c.fixed);
    EXPECT_EQ(again.out.find(": fixed: "), std::string::npos) << again.out;
    EXPECT_EQ(again.exit_code, c.exit_code);
}

INSTANTIATE_TEST_SUITE_P(Check, Fix, testing::ValuesIn(FixCases),
                         [](const auto& info) { return std::string(info.param.name); });

// What the author meant: the texts the original rules were written for now
// reach the engine as the author wanted.
TEST(Fix, RewritingWithTheCorrectedCopyGivesWhatTheAuthorMeant)
{
    const TempDir dir;
    dir.Write("test.dic", "\xEF\xBB\xBF" "Київ=Кийив\r Олесь = Олэсь \rціна=ціна\rпакет=пакет\r");
    ASSERT_EQ(RunTool({"check", "--fix", "test.dic"}, {}, dir.path).exit_code, 0);
    const ToolRun before = RunTool({"rewrite", "--dict", "test.dic", "Київ і Олесь: ціна пакета"}, {}, dir.path);
    const ToolRun after = RunTool({"rewrite", "--dict", "test.dic.fixed", "Київ і Олесь: ціна пакета"}, {}, dir.path);
    EXPECT_EQ(before.out, " Кыййив и Олэсь: дсина пакэта \n");
    EXPECT_EQ(after.out, " Кийив и Олэсь: ціна пакета \n");
}

TEST(Fix, OutputGoesWhereOIsGivenEvenOverTheFile)
{
    const std::string broken = W("Київ=x\n"), fixed = W("Кыййив=x\n");
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{"check", "--fix", "-o", "out.dic", "test.dic"},
          {"check", "test.dic", "--output=out.dic", "--fix"},
          {"check", "--fix", "--output", "test.dic", "test.dic"}}) {
        const TempDir dir;
        dir.Write("test.dic", broken);
        const ToolRun run = RunTool(arguments, {}, dir.path);
        EXPECT_EQ(run.exit_code, 0) << run.err;
        const bool in_place = arguments[3] == "test.dic";
        EXPECT_EQ(ReadBytes(dir.path + "/test.dic"), in_place ? fixed : broken);
        if (!in_place) {
            EXPECT_EQ(ReadBytes(dir.path + "/out.dic"), fixed);
        }
        EXPECT_FALSE(std::filesystem::exists(dir.path + "/test.dic.fixed"));
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path), {}), in_place ? 1 : 2)
            << "no temporary file is left behind";
        EXPECT_NE(run.out.find(in_place ? "wrote test.dic with" : "wrote out.dic with"), std::string::npos) << run.out;
    }
}

TEST(Fix, UnwritableOutputIsExitTwoAndTheFileStays)
{
    const TempDir dir;
    dir.Write("test.dic", W("Київ=x\n"));
    const ToolRun run = RunTool({"check", "--fix", "-o", "missing/out.dic", "test.dic"}, {}, dir.path);
    EXPECT_EQ(run.exit_code, 2);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err.rfind("ukrtts: cannot write missing/out.dic: ", 0), 0u) << run.err;
    EXPECT_EQ(ReadBytes(dir.path + "/test.dic"), W("Київ=x\n"));
}

TEST(Fix, MessagesInWindows1251OnRequest)
{
    const TempDir dir;
    dir.Write("test.dic", W("Київ=x\n"));
    const ToolRun run = RunTool({"check", "--fix", "--encoding", "cp1251", "test.dic"}, {}, dir.path);
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_EQ(run.out, W("test.dic:1: fixed: wrote the pattern \"Київ\" as the built-in rules leave it, \"Кыййив\": "
                         "as written it never matched\n") +
                           Clean + "1 change; the check finds nothing in it\n");
}

// ---- the form the built-in rules leave ---------------------------------------

std::string SequentialBuiltinRewrite(const std::string& text)
{
    std::string rewritten = text;
    for (const BuiltinRule& row : BuiltinRules) rewritten = ReplaceAllIgnoreCase(rewritten, row.pattern, row.replacement);
    return rewritten;
}

// The check's own rewriting of a pattern by the rows, done in place, against
// the rows applied one by one: letters of both cases, rows that make what a
// later row takes (є gives е, і gives и), matches side by side and overlapping.
TEST(Fix, BuiltinRewriteIsTheRowsOneAfterAnother)
{
    const std::string alphabet = W("аЦцьоОчщШґҐіІяюєЄїеЕи xX");
    std::vector<std::string> texts{"", W("цьоцьо"), W("ЦЬОЦьо"), W(" ґ ґ ґ "), W("ццііьоьо"), W("ЄєЇї ґ"),
                                   W("щощошо"), std::string(40, 'x') + W("Ціна")};
    std::mt19937 random(1251);
    for (int i = 0; i < 300; ++i) {
        std::string text;
        for (std::size_t n = 1 + random() % 24; n > 0; --n) text += alphabet[random() % alphabet.size()];
        texts.push_back(text);
    }
    for (const std::string& text : texts)
        EXPECT_EQ(U(BuiltinRewrite(text)), U(SequentialBuiltinRewrite(text))) << "\"" << U(text) << "\"";
}

// A form is certain exactly when no neighbouring letters change it: for every
// text around the pattern, the rules give what they give for each part alone.
// Spaces count as the ends of words, so the letter ґ standing alone as a word
// right beside the pattern is left out.
TEST(Fix, FormIsCertainExactlyWhenNoNeighbourChangesIt)
{
    const std::string alphabet = W("ацьоОчґҐіяшеє ");
    const std::string neighbours = W("ацьочґі ");  // those a row may join with the pattern's letters
    std::vector<std::string> contexts{""};
    for (char a : neighbours) {
        contexts.push_back(std::string(1, a));
        for (char b : neighbours) contexts.push_back(std::string{a, b});
    }
    std::vector<std::string> rewritten;
    for (const std::string& context : contexts) rewritten.push_back(SequentialBuiltinRewrite(context));

    std::vector<std::string> patterns;
    for (char a : alphabet) {
        patterns.push_back(std::string(1, a));
        for (char b : alphabet) patterns.push_back(std::string{a, b});
    }
    std::mt19937 random(1251);
    for (int i = 0; i < 60; ++i) {
        std::string pattern;
        for (std::size_t n = 3 + random() % 3; n > 0; --n) pattern += alphabet[random() % alphabet.size()];
        patterns.push_back(pattern);
    }
    const std::string lone_ghe = W(" Ґ");
    std::size_t certain = 0;
    for (const std::string& pattern : patterns) {
        const std::string alone = SequentialBuiltinRewrite(pattern);
        bool unchanged_everywhere = true;
        for (std::size_t l = 0; l < contexts.size() && unchanged_everywhere; ++l) {
            const std::string& left = contexts[l];
            if (pattern.front() == ' ' && FoldCase(" " + left).ends_with(lone_ghe)) continue;
            for (std::size_t r = 0; r < contexts.size() && unchanged_everywhere; ++r) {
                const std::string& right = contexts[r];
                if (pattern.back() == ' ' && FoldCase(right + " ").starts_with(lone_ghe.substr(1) + " ")) continue;
                unchanged_everywhere = SequentialBuiltinRewrite(left + pattern + right) == rewritten[l] + alone + rewritten[r];
            }
        }
        EXPECT_EQ(BuiltinFormIsCertain(pattern), unchanged_everywhere) << "\"" << U(pattern) << "\"";
        certain += unchanged_everywhere;
    }
    EXPECT_GT(certain, patterns.size() / 4);
}

// ---- random dictionaries ----------------------------------------------------------

// Lines built from the pieces authors get wrong, saved in the encodings they
// get wrong, with every kind of line end.
std::string RandomDictionary(std::mt19937& random)
{
    const std::vector<std::string> words{"Київ", "Кыййив", "Олесь", "Олэсь", "ціна", "дсина", "ґанок", " ґ ",
                                         "пакет", "чорт", "льон", "кот", "ка", "кка", "е", "ьо", " км ", ""};
    const std::vector<std::string> ends{"\n", "\r\n", "\r", "\r\r\n", " \n", "\n"};
    auto pick = [&](const std::vector<std::string>& from) { return from[random() % from.size()]; };
    std::string utf8;
    for (std::size_t n = random() % 12; n > 0; --n) {
        const std::string line = random() % 9 == 0 ? pick(words) : pick(words) + pick(words) + "=" + pick(words);
        utf8 += line + pick(ends);
        if (random() % 5 == 0) utf8 += line + pick(ends);  // a repeat
    }
    switch (random() % 4) {
    case 0: return utf8;
    case 1: return "\xEF\xBB\xBF" + utf8;
    case 2: return Utf16(utf8, random() % 2 == 0);
    default: return W(utf8);
    }
}

// Rules of a few pieces in Windows-1251: patterns holding a letter the
// built-in rules rewrite, or one they take with the letter before it, beside
// Latin letters in both cases; replacements that bring such letters back or
// start with a second "="; and lines repeated. So a correction often opens
// the way to another one a pass further on.
std::string RandomShortRules(std::mt19937& random)
{
    const std::string_view patterns[] = {"a", "A", "b", "ba", "bA", "\xEE" /* о */, "\xBF" /* ї */, "ba\xBF",
                                         "bA\xBF", "\xB3" /* і */, "\xF6\xB3" /* ці */, ""};
    const std::string_view replacements[] = {"b", "a", "=a", "\xBF", "x", ""};
    std::string lines;
    for (std::size_t n = 1 + random() % 6; n > 0; --n) {
        const std::string line = std::string(patterns[random() % std::size(patterns)]) + "=" +
                                 std::string(replacements[random() % std::size(replacements)]);
        lines += line + "\n";
        if (random() % 3 == 0) lines += line + "\n";  // a repeat
    }
    return lines;
}

TEST(Fix, FixingTwiceChangesNothingTheSecondTime)
{
    struct Source {
        const char* name;
        std::string (*dictionary)(std::mt19937&);
        int rounds;
    };
    // Short rules cost little to fix, and the chains of corrections among them are rare.
    const Source sources[] = {{"author's mistakes", RandomDictionary, 1500},
                              {"short rules", RandomShortRules, 8000}};
    for (const Source& source : sources) {
        SCOPED_TRACE(source.name);
        std::mt19937 random(20261214);
        for (int round = 0; round < source.rounds; ++round) {
            const std::string original = source.dictionary(random);
            const DictionaryFix first = FixDictionary(original, Encoding::Utf8);
            ASSERT_TRUE(first.convertible) << testing::PrintToString(original);
            const DictionaryFix second = FixDictionary(first.bytes, Encoding::Utf8);
            ASSERT_TRUE(second.changes.empty()) << "after fixing " << testing::PrintToString(original) << "\ninto "
                                                << testing::PrintToString(first.bytes) << "\nagain: "
                                                << second.changes.front().message;
            ASSERT_EQ(second.bytes, first.bytes);
            // Nothing of the encoding or the line ends is left to report.
            for (const Finding& finding : LintDictionary(first.bytes, "test.dic", Encoding::Utf8))
                ASSERT_TRUE(finding.message.find("UTF-") == std::string::npos &&
                            finding.message.find("carriage return") == std::string::npos)
                    << finding.message << " in " << testing::PrintToString(first.bytes);
        }
    }
}

}  // namespace
