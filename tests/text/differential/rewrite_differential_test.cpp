// The fast rewriting against the reference rewriting, byte for byte: random
// dictionaries and texts from many seeds, real Ukrainian prose through an
// author's dictionary, dictionaries read from files, and the cases where the
// gram set must learn a gram from a replacement or a seam.
#include <gtest/gtest.h>

#include <array>
#include <new>
#include <string>
#include <vector>

#include "author_dictionary.h"
#include "builtin_rewrite.h"
#include "builtin_rules.h"
#include "case_fold.h"
#include "fixtures.h"
#include "random_rules.h"
#include "reference_rewrite.h"
#include "rewriting.h"
#include "rule_list.h"
#include "string_results.h"
#include "ukrainian_prose.h"

namespace {

RuleList ListOf(const RulePairs& rules, bool builtins)
{
    RuleList list;
    if (builtins) AppendBuiltinRules(list.rules);
    for (const auto& [pattern, replacement] : rules) AppendRule(list, pattern, replacement);
    IndexRules(list);
    return list;
}

// The same rules without their index, so every rule is searched for.
RuleList Unindexed(const RuleList& list)
{
    return CopyOf(list);
}

std::string Describe(const RuleList& list, std::string_view text)
{
    std::string out = "text \"" + U(text) + "\", rules after the built-in ones:";
    for (std::size_t i = StartsWithBuiltinRules(list.rules) ? BuiltinRuleCount : 0; i < list.rules.size(); ++i)
        out += " \"" + U(list.rules[i].pattern) + "\"=\"" + U(list.rules[i].replacement) + "\"";
    return out;
}

// Rewrites as the module does, with one scratch kept across every call of
// these tests, so that each list and text meets the tables that other lists
// and texts left behind.
std::string RewriteWithKeptScratch(const RuleList& list, std::string_view text)
{
    static RewriteScratch scratch;
    ByteBuffer result;
    if (!RewriteThrough(list, text, result, scratch)) throw std::bad_alloc();
    return std::string(View(result));
}

// Whether every way of rewriting gives the reference's bytes; reports the first difference.
::testing::AssertionResult SameAsReference(const RuleList& indexed, std::string_view text)
{
    const std::string expected = ReferenceRewrite(indexed, text);
    const std::string filtered = RewriteWith(indexed, text);
    const std::string kept = RewriteWithKeptScratch(indexed, text);
    const std::string searched = RewriteWith(Unindexed(indexed), text);
    if (filtered == expected && kept == expected && searched == expected) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << Describe(indexed, text) << "\n  reference \"" << U(expected)
                                         << "\"\n  with index \"" << U(filtered) << "\"\n  kept scratch \""
                                         << U(kept) << "\"\n  without  \"" << U(searched) << "\"";
}

TEST(Differential, RandomDictionariesAndTexts)
{
    // Short lists are searched in full; longer ones pass over rules by the index.
    int indexed_lists = 0;
    for (std::uint64_t seed = 1; seed <= 2000; ++seed) {
        RandomSource random(seed);
        const bool builtins = !random.OneIn(4);
        const std::size_t count = random.OneIn(3) ? random.Below(12) : 32 + random.Below(100);
        const RulePairs rules = RandomRules(random, count);
        const RuleList list = ListOf(rules, builtins);
        indexed_lists += IndexFiltersRules(list);
        for (int i = 0; i < 3; ++i)
            ASSERT_TRUE(SameAsReference(list, RandomText(random, 60, rules))) << "seed " << seed;
    }
    EXPECT_GT(indexed_lists, 700) << "too few lists exercise the index";
}

TEST(Differential, SingleSubstitutions)
{
    for (std::uint64_t seed = 1; seed <= 3000; ++seed) {
        RandomSource random(seed);
        const RulePairs rules = RandomRules(random, 4);
        const std::string text = RandomText(random, 40, rules);
        for (const auto& [pattern, replacement] : rules)
            ASSERT_EQ(ReplaceAllIgnoreCase(text, pattern, replacement),
                      ReferenceReplaceAllIgnoreCase(text, pattern, replacement))
                << "seed " << seed << " text \"" << U(text) << "\" \"" << U(pattern) << "\"=\"" << U(replacement)
                << "\"";
    }
}

// Every text of up to four bytes over the letters the built-in rules match,
// in both cases, with spaces and a letter they leave alone; then longer ones.
TEST(Differential, BuiltinRulesInOnePass)
{
    const std::string alphabet = W(" цЦіяюьЬоОчщшєїґҐеИx");
    RuleList builtins;
    AppendBuiltinRules(builtins.rules);
    std::string text;
    std::vector<std::size_t> digits;
    for (std::size_t length = 0; length <= 4; ++length) {
        digits.assign(length, 0);
        for (bool more = true; more;) {
            text.clear();
            for (std::size_t d : digits) text += alphabet[d];
            ASSERT_EQ(RewriteWith(builtins, text), ReferenceRewrite(builtins, text)) << "text \"" << U(text) << "\"";
            more = false;
            for (std::size_t& d : digits) {
                if (++d < alphabet.size()) {
                    more = true;
                    break;
                }
                d = 0;
            }
        }
    }
    for (std::uint64_t seed = 1; seed <= 2000; ++seed) {
        RandomSource random(seed);
        text.clear();
        for (std::size_t i = random.Below(40); i > 0; --i) text += alphabet[random.Below(alphabet.size())];
        ASSERT_EQ(RewriteWith(builtins, text), ReferenceRewrite(builtins, text)) << "text \"" << U(text) << "\"";
    }
}

TEST(Differential, ListsThatOnlyResembleTheBuiltinRules)
{
    // Any change to the leading rows must send the list through the rules one by one.
    const std::string text = W("Цього тижня Олесь читає цікаву книжку про ґанок; Ї є і ш шо а Ґ б");
    for (std::size_t row = 0; row < BuiltinRuleCount; ++row) {
        for (int change = 0; change < 3; ++change) {
            RuleList list;
            for (std::size_t i = 0; i < BuiltinRuleCount; ++i) {
                // Change 2 swaps this row with the next one.
                const std::size_t from = change == 2 && i == row ? (row + 1) % BuiltinRuleCount
                                         : change == 2 && i == (row + 1) % BuiltinRuleCount ? row
                                                                                            : i;
                std::string pattern(BuiltinRules[from].pattern), replacement(BuiltinRules[from].replacement);
                if (i == row && change == 0) replacement += "x";
                if (i == row && change == 1) pattern = pattern.substr(0, 1);
                AppendRuleOrThrow(list, pattern, replacement);
            }
            EXPECT_EQ(RewriteWith(list, text), ReferenceRewrite(list, text)) << "row " << row << " change " << change;
        }
    }
}

std::string AllProse()
{
    std::string text;
    for (const char* paragraph : UkrainianProse) text += W(paragraph) + " ";
    return text;
}

TEST(Differential, UkrainianProseThroughAnAuthorsDictionary)
{
    const std::string prose = AllProse();
    const std::vector<std::string> words = WordsOf(prose);
    for (std::uint64_t seed = 1; seed <= 40; ++seed) {
        RandomSource random(seed);
        const RuleList list = ListOf(AuthorDictionary(random, words, 40 + random.Below(200)), true);
        ASSERT_TRUE(IndexFiltersRules(list));
        ASSERT_TRUE(SameAsReference(list, prose)) << "seed " << seed;
        for (const char* paragraph : UkrainianProse) ASSERT_TRUE(SameAsReference(list, W(paragraph)));
    }
}

TEST(Differential, AuthorsDictionaryChangesTheProse)
{
    // Guards the test above against a dictionary that never matches.
    RandomSource random(7);
    const std::string prose = AllProse();
    const RuleList list = ListOf(AuthorDictionary(random, WordsOf(prose), 100), true);
    RuleList builtins;
    AppendBuiltinRules(builtins.rules);
    EXPECT_NE(RewriteWith(list, prose), RewriteWith(builtins, prose));
}

TEST(Differential, DictionariesReadFromFiles)
{
    TempDir dir;
    for (std::uint64_t seed = 1; seed <= 100; ++seed) {
        RandomSource random(seed);
        // Patterns holding "=" would split elsewhere, so the file leaves them out.
        const RulePairs rules = RandomRules(random, 40 + random.Below(100));
        std::string file;
        for (const auto& [pattern, replacement] : rules)
            if (pattern.find('=') == std::string::npos) file += pattern + "=" + replacement + "\r\n";
        RuleList list;
        LoadRuleList(list, dir.Write("rules.dic", file).c_str());
        ASSERT_TRUE(IndexFiltersRules(list));
        for (int i = 0; i < 3; ++i)
            ASSERT_TRUE(SameAsReference(list, RandomText(random, 80, rules))) << "seed " << seed;
    }
}

// Enough rules that never match to put the rules under test past the point
// where the index starts passing over rules: "#0#".."#47#", some filed under
// a 4-byte gram, or "#0".."#47", none of 4 to 7 bytes, so that no rule is
// filed under a 4-byte gram unless the rules under test are.
enum class Filler { WithFourByteGrams, WithoutFourByteGrams };

RuleList AfterFiller(const RulePairs& rules, Filler filler = Filler::WithFourByteGrams)
{
    RulePairs all;
    for (int i = 0; i < 48; ++i)
        all.emplace_back("#" + std::to_string(i) + (filler == Filler::WithFourByteGrams ? "#" : ""), "");
    all.insert(all.end(), rules.begin(), rules.end());
    return ListOf(all, false);
}

struct GramCase {
    const char* name;
    RulePairs rules;  // UTF-8
    const char* text;
    const char* expected;
};

// Each later rule's pattern (or its gram) appears only through an earlier rule.
const GramCase GramCases[] = {
    {"GramInsideAReplacement", {{"q", "zzzz"}, {"zzzz", "ok"}}, "q", " ok "},
    {"GramAcrossTheLeftEdge", {{"q", "z"}, {"az", "ok"}}, "aq", " ok "},
    {"GramAcrossTheRightEdge", {{"q", "z"}, {"za", "ok"}}, "qa", " ok "},
    {"GramAcrossADeletionSeam", {{"x", ""}, {"ab", "ok"}}, "axb", " ok "},
    {"LongPatternAcrossSeams", {{"x", ""}, {"abcdef", "ok"}}, "abxcxdef", " ok "},
    {"LongPatternJoinedFromReplacements", {{"1", "цьо"}, {"2", "го "}, {" цього ", "!"}}, "12", "! "},
    {"SameLengthReplacementMakesTheGram", {{"q", "z"}, {"zzz", "ok"}}, "zqz", " ok "},
    {"OneBytePatternInsertedByAnotherRule", {{"q", "w"}, {"w", "e"}}, "q", " e "},
    {"PatternOfSpacesAfterDeletion", {{"x", ""}, {"  ", "_"}}, "a x b", " a_b "},
    {"WholeWordMadeByTheWrapping", {{" слово ", "сло+во"}}, "Слово", "сло+во"},
    {"CaseOfTheInsertedText", {{"q", "ЇЖА"}, {"їжак", "ok"}}, "qк", " ok "},
    {"EmptyPatternPassedOver", {{"", "x"}, {"a", "b"}}, "a", " b "},
    {"RemovingEverything", {{" ", ""}, {"a", ""}, {"b", "c"}}, "a a", ""},
    // A long pattern is filed under one gram and checked by another: either may come later.
    {"CheckGramMadeAfterTheFilingGram", {{"x", "e"}, {"abcdef", "ok"}}, "abcdxf", " ok "},
    {"FilingGramMadeAfterTheCheckGram", {{"x", "a"}, {"abcdef", "ok"}}, "xbcdef", " ok "},
    {"BothGramsMadeByOneReplacement", {{"x", "abcdef"}, {"abcdef", "ok"}}, "x", " ok "},
    {"CheckGramMadeWhileTheFilingGramIsRewritten", {{"dx", "de"}, {"abcdef", "ok"}}, "abcdxf", " ok "},
    {"CheckGramMadeSeveralRulesLater", {{"y", "e"}, {"dx", "d"}, {"abcdef", "ok"}}, "abcdxyf", " ok "},
    {"FilingGramTakenAwayAndMadeAgain", {{"abcd", "x"}, {"x", "abcd"}, {"abcdef", "ok"}}, "abcdef", " ok "},
    {"RulesFiledUnderOneGram",
     {{"abcd1", "1"}, {"abcd", "2"}, {"abcd2", "3"}, {"2", "abcd"}, {"abcd", "4"}},
     "abcd1 abcd abcd2",
     " 1 4 44 "},
    {"RepeatedPatternAppliesOnceEachTime", {{"ab", "x"}, {"ab", "y"}, {"x", "ab"}, {"ab", "z"}}, "ab", " z "},
    // Of the rules with one short pattern, each queues the next at its turn while the text holds the pattern.
    {"ShortPatternKeptByItsOwnReplacement", {{"ab", "abx"}, {"ab", "y"}, {"ab", "z"}}, "ab", " yx "},
    {"ShortPatternKeptByAnotherOccurrence", {{"ab", "x"}, {"q", "ab"}, {"ab", "y"}, {"ab", "z"}}, "ab q", " x y "},
    // A rule queued for its pattern is taken off the queue when the pattern
    // leaves the text before its turn, unless it comes back in the same step.
    {"ShortPatternTakenAndMadeAgainInOneStep", {{"xab", "abx"}, {"ab", "y"}}, "xab", " yx "},
    {"QueuedRuleTakenOffAndQueuedAgain", {{"cab", "c"}, {"q", "ab"}, {"ab", "y"}}, "cab q", " c y "},
    {"ShortPatternsOfOneGramInAnotherCase", {{"Ab", "1"}, {"aB", "2"}, {"q", "AB"}, {"ab", "3"}, {"AB", "4"}}, "q", " 3 "},
    {"RepeatingPatternBeforeAShortOneOfItsGram", {{"abcabca", "2"}, {"abca", "3"}}, "abcabca abca", " 2 3 "},
    {"EarlierRuleIsNotVisitedAgain", {{"b", "x"}, {"a", "b"}}, "a", " b "},
    {"ReplacementHoldingItsOwnPattern", {{"a", "aa"}}, "a", " aa "},
    {"ShortPatternsOfEveryLength",
     {{"q", "ab"}, {"b", "c"}, {"ac", "d"}, {"d d", "e"}, {"e dd", "f"}},
     "q q qq",
     " f "},
    {"GramsFoldedOnBothSides", {{"Q", "ЖЖЖЖ"}, {"жжжжж", "ok"}}, "qж", " ok "},
    {"DeletionJoinsAPatternOfAGramsLength", {{"x", ""}, {"abcd", "ok"}}, "abxxcd", " ok "},
    {"ChainThroughManyRules", {{"a", "b"}, {"b", "c"}, {"c", "d"}, {"d", "e"}, {"eeee", "ok"}}, "aaaa", " ok "},
    // A pattern of eight bytes or more is filed under an 8-byte run of it.
    {"LongRunMadeByAReplacement", {{"x", "e"}, {"abcdefgh", "ok"}}, "abcdxfgh", " ok "},
    {"LongRunAcrossADeletionSeam", {{"x", ""}, {"abcdefghij", "ok"}}, "abcdexfghij", " ok "},
    {"LongRunMadeInTwoPlaces", {{"x", "c"}, {"y", "h"}, {"abcdefghijkl", "ok"}}, "abxdefgyijkl", " ok "},
    {"LongRunThatWasThereAlready", {{"x", "k"}, {"abcdefghijk", "ok"}}, "abcdefghij abcdefghijx", " abcdefghij ok "},
    // The text's last run of eight bytes, there from the start or made by a replacement.
    {"LongPatternAtTheTextsEnd", {{" abcdef ", "ok"}}, "abcdef", "ok"},
    {"LongPatternAtTheTextsEndMadeByAReplacement", {{"x", "h"}, {"bcdefgh ", "ok"}}, "abcdefgx", " aok"},
    // A replacement that keeps its pattern's ends changes only the grams over the bytes between them.
    {"ReplacementKeepingItsEnds", {{"dxf", "def"}, {"abcdefghij", "ok"}}, "abcdxfghij", " ok "},
    {"ReplacementInsertingBetweenItsEnds", {{"ad", "abcd"}, {"abcd", "ok"}}, "ad", " ok "},
    {"ReplacementWhoseEndsOverlap", {{"aba", "abba"}, {"abb", "ok"}}, "aba", " oka "},
    {"ReplacementChangingOnlyTheCase", {{"abc", "ABC"}, {"abc", "ok"}}, "abc", " ok "},
    {"ReplacementKeepingItsEndsInAnotherCase", {{"Dxf", "dEF"}, {"cdef", "ok"}}, "cdxf", " ok "},
    // A search ends after as many matches as the text holds the pattern's
    // grams, so each count must follow every place a replacement makes or takes.
    {"ShortPatternMadeInSeveralPlaces", {{"q", "ab"}, {"ab", "x"}}, "ab q ab q", " x x x x "},
    {"ShortPatternLeftAfterAnotherIsTakenAway", {{"xab", "x"}, {"ab", "ok"}}, "xab ab Ab", " x ok ok "},
    {"ShortPatternMadeAndTakenInOneReplacement", {{"abq", "qab"}, {"ab", "x"}}, "abq ab abqab", " qx x qxx "},
    {"OverlappingOccurrencesOfAShortPattern", {{"q", "a"}, {"aaa", "b"}}, "aaqaaaa aaa", " bba b "},
    {"LongPatternMadeInSeveralPlaces", {{"q", "abcde"}, {"abcde", "x"}}, "abcde q abcde q", " x x x x "},
    {"LongPatternWhoseGramsRecurElsewhere", {{"q", "bcde"}, {"abcde", "x"}}, "aq bcde abcde aq", " x bcde x x "},
    // A search starts where the pattern's grams were first seen, less all the
    // text has shrunk since: the place must follow each later occurrence and
    // every shrinking before it.
    {"ShortPatternMovedBackByAShorterReplacement", {{"long", "s"}, {"zz", "ok"}}, "long long zz", " s s ok "},
    {"LongPatternMovedBackByAShorterReplacement", {{"long", ""}, {"abcdef", "ok"}}, "longlong abcdef", "  ok "},
    {"ShortPatternMadeBeforeWhereItWasSeen", {{"q", "ab"}, {"ab", "x"}}, "q ab", " x x "},
    {"ShortPatternMadeAfterWhereItWasSeen", {{"q", "ab"}, {"ab", "x"}}, "ab q", " x x "},
    {"LongPatternMadeBeforeWhereItWasSeen", {{"q", "abcdef"}, {"abcdef", "x"}}, "q abcdef", " x x "},
    {"ShortPatternGoneAndMadeAgainEarlier", {{"zz", "y"}, {"q", "zz"}, {"zz", "ok"}}, "q zz", " ok y "},
    // A run of text with a byte that no pattern holds is no rule's gram, and is
    // neither counted nor looked up; the runs beside such a byte still are.
    {"PatternBesideAByteInNoPattern", {{"q", "+"}, {"abc", "x"}, {"xx", "ok"}}, "qabcqabc", " +x+x "},
    {"LongPatternBesideAByteInNoPattern", {{"q", "+"}, {"abcdefgh", "ok"}}, "qabcdefghq abcdefgh", " +ok+ ok "},
    {"StressMarkInALaterPattern", {{"ab", "a+b"}, {"a+b", "ok"}, {"+", "-"}}, "ab", " ok "},
    {"GramEndingBeforeAStressMarkStaysHeld", {{"ab", "a+b"}, {"xa", "ok"}}, "xab", " ok+b "},
    {"LongerGramEndingBeforeAStressMarkStaysHeld", {{"abc", "ab+c"}, {"xab", "ok"}}, "xabc", " ok+c "},
    {"StressMarkBesideAPatternByteInOneMiddle", {{"ab", "a+cb"}, {"cb", "ok"}}, "ab", " a+ok "},
    {"ByteInNoPatternBetweenTwoHalves", {{"x", "+"}, {"abcdefgh", "1"}, {"bcd", "2"}, {"efg", "3"}}, "abcdxefgh", " a2+3h "},
};

void PrintTo(const GramCase& c, std::ostream* os) { *os << c.name; }

class GramsLearnedFromReplacements : public testing::TestWithParam<GramCase> {};

TEST_P(GramsLearnedFromReplacements, MatchTheReference)
{
    const GramCase& c = GetParam();
    RulePairs rules;
    for (const auto& [pattern, replacement] : c.rules) rules.emplace_back(W(pattern), W(replacement));
    for (const Filler filler : {Filler::WithFourByteGrams, Filler::WithoutFourByteGrams}) {
        SCOPED_TRACE(filler == Filler::WithFourByteGrams ? "after a filler with 4-byte grams"
                                                         : "after a filler without 4-byte grams");
        const RuleList list = AfterFiller(rules, filler);
        ASSERT_TRUE(IndexFiltersRules(list));
        ASSERT_LE(list.index.first_filtered, list.rules.size() - rules.size());
        EXPECT_EQ(U(RewriteWith(list, W(c.text))), c.expected);
        EXPECT_TRUE(SameAsReference(list, W(c.text)));
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, GramsLearnedFromReplacements, testing::ValuesIn(GramCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Many rules over a few letters, so that grams are shared by many rules and
// nearly every replacement makes another rule's match: the cascade through
// the index must give the reference's bytes.
TEST(Differential, DenseDictionariesOverAFewLetters)
{
    // Patterns up to 7 bytes are filed under their grams, longer ones under a run of 8.
    for (std::size_t longest_pattern : {7, 12})
    for (std::uint64_t seed = 1; seed <= 300; ++seed) {
        RandomSource random(seed);
        const std::string letters = random.OneIn(2) ? "ab " : "abc";
        auto word = [&](std::size_t max_length) {
            std::string w;
            for (std::size_t n = random.Below(max_length + 1); n > 0; --n) w += letters[random.Below(letters.size())];
            return random.OneIn(3) ? RandomCase(random, w) : w;
        };
        // Replacements no longer than their patterns but for a few, so that the text cannot grow without end.
        RulePairs rules;
        for (std::size_t n = 64 + random.Below(400), growing = 4; n > 0; --n) {
            std::string pattern = word(longest_pattern);
            std::string replacement = random.OneIn(8) ? pattern : word(5);
            if (replacement.size() > pattern.size()) {
                if (growing == 0) replacement.resize(pattern.size());
                else --growing;
            }
            rules.emplace_back(std::move(pattern), std::move(replacement));
        }
        const RuleList list = ListOf(rules, random.OneIn(2));
        ASSERT_TRUE(IndexFiltersRules(list));
        for (int i = 0; i < 4; ++i)
            ASSERT_TRUE(SameAsReference(list, word(40))) << "seed " << seed << ", patterns up to " << longest_pattern;
    }
}

// One pattern of each length from a byte to well past two runs of 8, after
// enough rules that never match to switch the index on, read from a file and
// appended by hand: wherever its grams lie, the pattern must be found in a
// text that holds it in another case, and the index must know every byte it
// holds. Its letters are Latin and Cyrillic case pairs, Ukrainian ones among
// them, and about half the patterns start with a space.
TEST(Differential, PatternsOfEveryLengthAreFound)
{
    TempDir dir;
    const std::string letters = "ab zZ'\xE0\xC0\xFF\xDF\xB3\xB2\xBA\xAA\xB8\xA8\xD4";  // а А я Я і І є Є ё Ё Ф
    for (std::uint64_t seed = 1; seed <= 40; ++seed) {
        RandomSource random(seed);
        for (std::size_t length = 1; length <= 40; ++length) {
            std::string pattern;
            while (pattern.size() < length) pattern += letters[random.Below(letters.size())];
            if (random.OneIn(2)) pattern[0] = ' ';
            const std::string replacement = "<" + std::to_string(length) + ">";
            RuleList appended = AfterFiller({{pattern, replacement}});
            std::string file;
            for (std::size_t i = 0; i + 1 < appended.rules.size(); ++i)
                file += std::string(appended.rules[i].pattern) + "=\n";
            file += pattern + "=" + replacement + "\n";
            RuleList loaded;
            LoadRuleList(loaded, dir.Write("lengths.dic", file).c_str());
            const std::string text = RandomText(random, 6, {}) + RandomCase(random, pattern) + RandomText(random, 6, {});
            const std::string where = "seed " + std::to_string(seed) + ", pattern \"" + U(pattern) + "\"";
            for (const RuleList* list : {&appended, &loaded}) {
                ASSERT_TRUE(IndexFiltersRules(*list)) << where;
                for (const char c : list->rules.back().pattern)
                    ASSERT_TRUE(IsPatternByte(list->index, static_cast<unsigned char>(FoldCase(c)))) << where;
                ASSERT_TRUE(SameAsReference(*list, text)) << where;
            }
            // Without the built-in rows nothing but this rule can change those letters.
            EXPECT_NE(RewriteWith(appended, text).find(replacement), std::string::npos) << where;
        }
    }
}

// A chain of rules far apart in a long list, each firing on what the one
// before put in, standing at the edges of the rule queue's words and of their
// groups, which a 32-bit and a 64-bit build draw at different rules: every
// link must be visited in its turn, whichever word or group it falls in.
TEST(Differential, RulesFarApartInALongList)
{
    const std::size_t chain[] = {5, 31, 32, 33, 63, 64, 65, 1023, 1024, 1025, 2047, 4095, 4096, 4097, 8191, 8192, 8999};
    // Short patterns and long ones in turn, none inside another.
    auto link = [](std::size_t k) {
        const char letter = static_cast<char>('a' + k);
        return k % 2 == 0 ? std::string("j") + letter : std::string("longlink") + letter;
    };
    RulePairs rules;
    for (std::size_t i = 0; i <= 8999; ++i) rules.emplace_back("#" + std::to_string(i) + "#", "");
    for (std::size_t k = 0; k < std::size(chain); ++k) rules[chain[k]] = {link(k), "(" + link(k + 1) + ")"};
    const RuleList list = ListOf(rules, false);
    ASSERT_TRUE(IndexFiltersRules(list));

    const std::string text = "x " + link(0) + " y";
    const std::string expected = ReferenceRewrite(list, text);
    ASSERT_NE(expected.find(link(std::size(chain))), std::string::npos) << "the whole chain fires: " << expected;
    EXPECT_EQ(RewriteWith(list, text), expected);
    EXPECT_EQ(RewriteWithKeptScratch(list, text), expected);
}

// Loading files each rule while its line is at hand, reading past its
// pattern's end; indexing a list reads the stored rules. Both must choose
// the same grams and make the same index, and it must know exactly the bytes
// the filed patterns hold: one it knew in vain would cost rewriting at every
// byte of text that holds it. Patterns of every length, some empty, half
// after a space, in both cases, and lines ended by CR LF or LF.
TEST(Differential, LoadingIndexesAsIndexingTheListDoes)
{
    TempDir dir;
    const std::string letters = "ab zZ'-\xE0\xC0\xFF\xDF\xB3\xB2\xBA\xAA\xB8\xA8\xD4\xEE";
    for (std::uint64_t seed = 1; seed <= 20; ++seed) {
        RandomSource random(seed);
        std::string file;
        for (std::size_t rule = 0; rule < 60 + random.Below(400); ++rule) {
            std::string pattern;
            for (std::size_t length = random.Below(41); pattern.size() < length;)
                pattern += letters[random.Below(letters.size())];
            if (!pattern.empty() && random.OneIn(2)) pattern[0] = ' ';
            file += pattern + "=" + std::to_string(rule) + (random.OneIn(4) ? "\r\n" : "\n");
        }
        RuleList loaded;
        LoadRuleList(loaded, dir.Write("every_length.dic", file).c_str());
        RuleList indexed = CopyOf(loaded);
        IndexRules(indexed);
        const std::string where = "seed " + std::to_string(seed);
        ASSERT_TRUE(IndexFiltersRules(loaded)) << where;
        ASSERT_TRUE(IndexFiltersRules(indexed)) << where;
        const RuleIndex& a = loaded.index;
        const RuleIndex& b = indexed.index;
        EXPECT_EQ(a.first_filtered, b.first_filtered) << where;
        EXPECT_EQ(a.gram_lengths, b.gram_lengths) << where;
        EXPECT_EQ(a.pattern_bytes, b.pattern_bytes) << where;
        auto words = [](const FallibleVector<std::uint32_t>& v) { return std::vector<std::uint32_t>(v.begin(), v.end()); };
        EXPECT_EQ(words(a.bucket_starts), words(b.bucket_starts)) << where;
        EXPECT_EQ(words(a.filing_filter), words(b.filing_filter)) << where;
        EXPECT_EQ(words(a.short_filter), words(b.short_filter)) << where;
        ASSERT_EQ(a.filed.size(), b.filed.size()) << where;
        // Read as values: an entry's fields are packed, and a reference to one may be misaligned.
        auto fields = [](const FiledRule& e) { return std::array<std::uint32_t, 3>{e.tag, e.rule, e.check}; };
        for (std::size_t i = 0; i < a.filed.size(); ++i)
            EXPECT_EQ(fields(a.filed[i]), fields(b.filed[i])) << where << ", entry " << i;
        std::array<std::uint8_t, 256> held{};
        for (std::size_t i = a.first_filtered; i < loaded.rules.size(); ++i)
            for (const char c : loaded.rules[i].pattern) held[static_cast<unsigned char>(FoldCase(c))] = 1;
        EXPECT_EQ(a.pattern_bytes, held) << where;
    }
}

// A gram's rules lie in list order in its range, and rewriting asks for the
// first that comes after a given rule: one below the range's first rule and
// each rule of the range in turn, in ranges short enough to be read in turn
// and long enough to be halved (a stem written for many words).
TEST(RuleIndexRanges, FirstEntryAfterARuleIsTheNextInListOrder)
{
    for (std::uint64_t seed = 1; seed <= 10; ++seed) {
        RandomSource random(seed);
        RuleList list;
        for (std::size_t rule = 0; rule < 200 + random.Below(400); ++rule) {
            const bool stem = random.OneIn(3);
            ASSERT_TRUE(AppendRule(list, stem ? "stem" : "w" + std::to_string(random.Below(50)), "x"));
        }
        ASSERT_TRUE(IndexRules(list));
        const RuleIndex& index = list.index;
        const FiledRule* const entries = FiledEntries(index);
        for (std::size_t bucket = 0; bucket + 1 < index.bucket_starts.size(); ++bucket) {
            const FiledRange range{index.bucket_starts[bucket], index.bucket_starts[bucket + 1]};
            if (range.first == range.end) continue;
            const std::string where = "seed " + std::to_string(seed) + ", bucket " + std::to_string(bucket);
            const std::uint32_t first_rule = entries[range.first].rule;
            if (first_rule > 0) {
                EXPECT_EQ(FirstEntryAfter(index, range, first_rule - 1), range.first) << where;
            }
            for (std::uint32_t e = range.first; e < range.end; ++e) {
                const std::uint32_t rule = entries[e].rule;
                std::uint32_t next = e;
                while (next < range.end && entries[next].rule <= rule) ++next;
                EXPECT_EQ(FirstEntryAfter(index, range, rule), next) << where << ", after rule " << rule;
            }
        }
    }
}

// Lists changed after indexing: the index must never make rewriting skip a rule.
TEST(IndexAndHandEditedLists, RulesPushedAfterIndexingAreApplied)
{
    RuleList list = AfterFiller({{"a", "b"}});
    AppendRule(list, "b", "c");
    AppendRule(list, "zz", "y");
    EXPECT_EQ(RewriteWith(list, "ab zz"), " cc y ");
}

TEST(IndexAndHandEditedLists, ReindexingAfterReplacingTheLastRule)
{
    RuleList list = AfterFiller({{"a", "b"}});
    TruncateRules(list, list.rules.size() - 1);
    AppendRule(list, "q", "r");
    EXPECT_EQ(RewriteWith(list, "q"), " r ") << "a list cut short has lost its index";
    IndexRules(list);
    EXPECT_EQ(RewriteWith(list, "q"), " r ");
}

TEST(IndexAndHandEditedLists, ReloadingADictionaryOfTheSameSizeReindexes)
{
    TempDir dir;
    std::string first, second;
    for (int i = 0; i < 40; ++i) {
        first += "#" + std::to_string(i) + "#=\n";
        second += (i == 39 ? std::string("word") : "#" + std::to_string(i) + "#") + "=WORD\n";
    }
    RuleList list;
    LoadRuleList(list, dir.Write("first.dic", first).c_str());
    LoadRuleList(list, dir.Write("second.dic", second).c_str());
    ASSERT_TRUE(IndexFiltersRules(list));
    EXPECT_EQ(RewriteWith(list, "word"), " WORD ");
}

}  // namespace
