// The analysis behind "pattern never matches": what it derives from the
// built-in rows, how dictionary rules remove text or bring it back, and, above
// all, that it is never wrong: a pattern it calls impossible never occurs in
// the text its rule receives, for any text tried.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "builtin_rules.h"
#include "case_fold.h"
#include "effective_rules.h"
#include "fixtures.h"
#include "rule_list.h"
#include "rule_lists.h"
#include "string_results.h"
#include "unmatchable_patterns.h"

namespace {

std::string RandomCaseOf(std::string text, std::mt19937& random)
{
    for (char& c : text)
        if (random() % 2) c = FoldCase(c);
    return text;
}

// The cases' dictionaries are written in UTF-8.
RulePairs Cp1251Pairs(const std::vector<std::pair<const char*, const char*>>& utf8)
{
    RulePairs pairs;
    for (const auto& [pattern, replacement] : utf8) pairs.emplace_back(W(pattern), W(replacement));
    return pairs;
}

// 1-based number of the rule that made the pattern impossible after the whole
// list; 0 when it may still match.
std::size_t RemoverAfterAll(const RuleList& list, const char* pattern)
{
    FoldedRules folded = FoldRules(list);
    MarkRulesThatNeverMatch(folded, list.rules.size());
    const auto block = FindPatternBlock(folded, list.rules.size(), W(pattern), list.rules.size());
    return block ? block->remover + 1 : 0;
}

struct BuiltinCase {
    const char* pattern;
    std::size_t remover;  // built-in row, 0: may match
};

const BuiltinCase BuiltinCases[] = {
    // Letters and groups a row replaces everywhere.
    {"і", 12}, {"І", 12}, {"є", 13}, {"Є", 13}, {"ї", 14}, {"ґ", 16}, {"Ґ", 16}, {" ґ ", 16},
    {"ьо", 8}, {"ця", 4}, {"цю", 5}, {"ць", 6}, {"цьо", 6}, {"ЧО", 9}, {"що", 10}, {"шо", 11},
    // "е" survives only after "йй" (row 13) and inside row 15's replacement.
    {"ле", 1}, {" е", 1}, {"айе", 1}, {"Олесь", 1},
    // What the rows produce, or leave alone, can match.
    {"е", 0}, {"йе", 0}, {"ййе", 0}, {"ель", 0}, {"де", 0}, {"твэрдегэ", 0}, {"и", 0}, {"ы", 0},
    {"э", 0}, {"ё", 0}, {"гг", 0}, {"ц", 0}, {"цо", 0}, {"дсь", 0}, {"дсё", 0}, {"чё", 0}, {" ", 0},
    {"Кыййив", 0},
};

TEST(UnmatchablePatterns, DerivedFromTheBuiltInRows)
{
    const RuleList builtins = BuiltinsAnd();
    for (const BuiltinCase& c : BuiltinCases) EXPECT_EQ(RemoverAfterAll(builtins, c.pattern), c.remover) << c.pattern;
}

struct DictionaryCase {
    const char* name;
    std::vector<std::pair<const char*, const char*>> dictionary;
    const char* pattern;
    std::size_t remover;  // 1-based in the whole list, 0: may match
};

const DictionaryCase DictionaryCases[] = {
    {"ReplacedPieceIsGone", {{"а", "б"}}, "ка", 17},
    {"LetterCaseIsIgnored", {{"кот", "кит"}}, "КОТ", 17},
    {"ReplacementThatEndsInThePieceMayFormIt", {{"а", "аб"}}, "ка", 0},
    {"ReplacementThatDoesNotFitLeavesItGone", {{"а", "б"}, {"х", "ба"}}, "ка", 17},
    {"LaterReplacementBringsItBack", {{"а", "б"}, {"х", "а"}}, "ка", 0},
    {"DeletedLetterStaysGone", {{"ь", ""}}, "дсь", 17},
    {"DeletionOfTwoLettersMayJoinTheirNeighbours", {{"аб", ""}}, "аб", 0},
    {"DeletionMayJoinTheLettersOfAPiece", {{"ка", "б"}, {"х", ""}}, "ка", 0},
    {"DeletionCreatesNoLetter", {{"а", "б"}, {"х", ""}}, "ка", 17},
    {"DictionaryRuleBringsBackABuiltInLetter", {{"х", "ї"}}, "Київ", 0},
    {"RuleThatNeverMatchesBringsNothingBack", {{"їх", "ї"}}, "Київ", 14},
    {"EmptyPatternChangesNothing", {{"", "ї"}}, "ї", 14},
};

void PrintTo(const DictionaryCase& c, std::ostream* os) { *os << c.name; }

class AfterDictionaryRules : public testing::TestWithParam<DictionaryCase> {};

TEST_P(AfterDictionaryRules, PieceIsGoneUnlessSomethingMayBringItBack)
{
    EXPECT_EQ(RemoverAfterAll(BuiltinsAnd(Cp1251Pairs(GetParam().dictionary)), GetParam().pattern), GetParam().remover);
}

INSTANTIATE_TEST_SUITE_P(UnmatchablePatterns, AfterDictionaryRules, testing::ValuesIn(DictionaryCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(UnmatchablePatterns, RemoverLimitLeavesLaterRulesAsSourcesOnly)
{
    const RuleList list = BuiltinsAnd(Cp1251Pairs({{"а", "б"}}));
    const FoldedRules folded = FoldRules(list);
    EXPECT_FALSE(FindPatternBlock(folded, list.rules.size(), W("ка"), BuiltinRuleCount));
    const auto block = FindPatternBlock(folded, list.rules.size(), W("Олесь"), BuiltinRuleCount);
    ASSERT_TRUE(block);
    EXPECT_EQ(block->remover, 0u);
    EXPECT_EQ(block->offset, 1u);  // "ле"
    EXPECT_EQ(block->length, 2u);
}

// The rows' part worked out once and copied is the part worked out in place:
// the same marks for every rule, and the same answers after the rules, for a
// short list and for one long enough to outgrow the tables sized for the rows.
TEST(UnmatchablePatterns, BuiltinRowsMarkedOnceAsInPlace)
{
    RulePairs long_list;
    for (int i = 0; i < 300; ++i) long_list.emplace_back(W("к") + std::to_string(i), W("ле") + std::to_string(i));
    const std::vector<std::string> queries{W("ка"), W("ле"), W("Олесь"), W("кб"), W("x"), W("Київ"), W("к7"), W("ле1")};
    for (const RulePairs& dictionary :
         {Cp1251Pairs({{"а", "б"}, {"кб", "к"}, {"ць", "x"}, {"ле", "ле"}, {"х", "ї"}}), long_list}) {
        const RuleList list = BuiltinsAnd(dictionary);
        FoldedRules in_place = FoldRules(list);
        MarkRulesThatNeverMatch(in_place, list.rules.size());
        FoldedRules once = FoldRulesWithBuiltinRowsMarked(list);
        EXPECT_EQ(once.settled, BuiltinRuleCount);
        EXPECT_EQ(once.patterns, in_place.patterns);
        MarkRulesThatNeverMatch(once, list.rules.size());
        EXPECT_EQ(once.never_matches, in_place.never_matches);
        for (const std::string& query : queries)
            for (std::size_t limit : {BuiltinRuleCount, list.rules.size()})
                EXPECT_EQ(FindPatternBlock(once, list.rules.size(), query, limit).has_value(),
                          FindPatternBlock(in_place, list.rules.size(), query, limit).has_value())
                    << U(query) << " below " << limit;
    }
}

// A pattern without a letter of the rows' patterns is one that no row
// removes a piece of, after any rules; one with such a letter may be.
TEST(UnmatchablePatterns, PatternsWithoutTheRowsLettersAreNotTheirs)
{
    struct Case {
        const char* pattern;
        bool may_hold;
    };
    const Case cases[] = {
        {"", false}, {" ", false}, {"abc=1", false}, {"кабан", false}, {"КАБАН", false},
        {"е", true}, {"Е", true}, {"ґ", true}, {"Ґ", true}, {"x ї", true}, {"ць", true}, {"о", true},
    };
    for (const Case& c : cases) EXPECT_EQ(MayHoldBuiltinPattern(W(c.pattern)), c.may_hold) << c.pattern;

    const std::string letters = W("еЕиИцЦіІяюьЬоОчщшєЄїЇґҐйЙдсэыёабклКАБ x");
    std::mt19937 random(1251);
    for (int round = 0; round < 50; ++round) {
        auto text_of = [&](std::size_t length) {
            std::string text;
            while (text.size() < length) text += letters[random() % letters.size()];
            return text;
        };
        RuleList list = BuiltinsAnd();
        for (std::size_t n = random() % 12; n > 0; --n) AppendRuleOrThrow(list, text_of(1 + random() % 3), text_of(random() % 4));
        FoldedRules folded = FoldRules(list);
        MarkRulesThatNeverMatch(folded, list.rules.size());
        for (int q = 0; q < 100; ++q) {
            const std::string pattern = text_of(1 + random() % 6);
            if (!MayHoldBuiltinPattern(pattern)) {
                EXPECT_FALSE(FindPatternBlock(folded, list.rules.size(), pattern, BuiltinRuleCount)) << U(pattern);
            }
        }
    }
}

// What the rows write reaches the rules after them, so the rows block none
// of it, whatever the pattern they rewrote: the premise of the queries about
// the built-in form (BuiltinFormOpenBelow).
TEST(UnmatchablePatterns, RowsBlockNothingOfTheirOwnForm)
{
    const std::string letters = W("еЕиИцЦіІяюьЬоОчщшєЄїЇґҐйЙдсэыёабкл ");
    const RuleList builtins = BuiltinsAnd();
    FoldedRules folded = FoldRules(builtins);
    MarkRulesThatNeverMatch(folded, BuiltinRuleCount);
    std::mt19937 random(1251);
    std::size_t rewritten = 0;
    for (int i = 0; i < 3000; ++i) {
        std::string pattern;
        for (std::size_t n = 1 + random() % 8; n > 0; --n) pattern += letters[random() % letters.size()];
        const std::string form = BuiltinRewrite(pattern);
        rewritten += form != pattern;
        EXPECT_FALSE(FindPatternBlock(folded, BuiltinRuleCount, form, BuiltinRuleCount))
            << "\"" << U(pattern) << "\" -> \"" << U(form) << "\"";
    }
    EXPECT_GT(rewritten, 1000u);
}

// Random rule lists over a few letters that the built-in rows act on, and
// random texts over the same letters, so that patterns do occur. Every claim
// is checked against the real rewriting, rule by rule.
TEST(UnmatchablePatterns, NeverClaimsAPatternThatOccurs)
{
    const std::string letters = W("еЕиИцЦіІяюьЬоОчщшєЄїЇґҐйЙдсэыёабкл");
    std::mt19937 random(1251);
    auto below = [&](std::size_t n) { return static_cast<std::size_t>(random() % n); };
    std::size_t claims = 0;
    for (int round = 0; round < 400; ++round) {
        std::string symbols = " ";
        for (std::size_t i = 0; i < 6; ++i) symbols += letters[below(letters.size())];
        auto text_of = [&](std::size_t length) {
            std::string text;
            while (text.size() < length) text += symbols[below(symbols.size())];
            return text;
        };
        RuleList list;
        AppendBuiltinRules(list.rules);
        for (std::size_t n = 1 + below(6); n > 0; --n) AppendRule(list, text_of(below(4)), text_of(below(4)));
        std::vector<std::string> queries;
        for (int i = 0; i < 8; ++i) queries.push_back(text_of(1 + below(4)));

        FoldedRules folded = FoldRules(list);
        MarkRulesThatNeverMatch(folded, list.rules.size());
        std::vector<bool> impossible(list.rules.size());
        for (std::size_t k = 0; k < list.rules.size(); ++k)
            impossible[k] = FindPatternBlock(folded, k, list.rules[k].pattern, k).has_value();
        std::vector<bool> impossible_at_end;
        for (const std::string& query : queries)
            impossible_at_end.push_back(
                FindPatternBlock(folded, list.rules.size(), query, list.rules.size()).has_value() ||
                FindPatternBlock(folded, list.rules.size(), query, BuiltinRuleCount).has_value());

        for (int t = 0; t < 300; ++t) {
            std::string working = " " + text_of(below(13)) + " ";
            for (std::size_t k = 0; k < list.rules.size(); ++k) {
                const ReplacementRule& rule = list.rules[k];
                if (impossible[k]) {
                    ++claims;
                    ASSERT_EQ(FoldCase(working).find(FoldCase(rule.pattern)), std::string::npos)
                        << "rule " << k + 1 << " \"" << U(rule.pattern) << "\" matches \"" << U(working) << "\"";
                }
                std::string next = ReplaceAllIgnoreCase(working, rule.pattern, rule.replacement);
                if (folded.never_matches[k]) {
                    ASSERT_EQ(next, working) << "rule " << k + 1 << " changed the text";
                }
                working = std::move(next);
            }
            for (std::size_t q = 0; q < queries.size(); ++q) {
                if (impossible_at_end[q]) {
                    ASSERT_EQ(FoldCase(working).find(FoldCase(queries[q])), std::string::npos)
                        << "\"" << U(queries[q]) << "\" occurs in \"" << U(working) << "\"";
                }
            }
        }
    }
    EXPECT_GT(claims, 10000u);  // the property was put to the test, not passed vacuously
}

// Two texts overlap when one can be laid over the other, sharing at least
// one position and agreeing wherever they meet: checked against that
// definition, shift by shift, on every pair of short texts over two letters
// (which overlap in every way there is) and on some longer ones.
TEST(UnmatchablePatterns, CanOverlapAsDefined)
{
    auto by_definition = [](const std::string& piece, const std::string& replacement) {
        const auto p = static_cast<int>(piece.size()), r = static_cast<int>(replacement.size());
        for (int shift = 1 - r; shift < p; ++shift) {  // where the replacement starts
            bool agree = true;
            for (int i = std::max(0, shift); i < std::min(p, shift + r); ++i)
                agree = agree && piece[static_cast<std::size_t>(i)] == replacement[static_cast<std::size_t>(i - shift)];
            if (agree) return true;
        }
        return false;
    };
    std::vector<std::string> texts = {""};
    for (std::size_t at = 0; at < texts.size(); ++at)
        if (texts[at].size() < 5)
            for (char c : {'a', 'b'}) texts.push_back(texts[at] + c);
    std::mt19937 random(511);
    for (int i = 0; i < 200; ++i) {
        std::string text;
        for (std::size_t n = 6 + random() % 30; n > 0; --n) text += "ab"[random() % 8 == 0];
        texts.push_back(text);
    }
    for (const std::string& piece : texts)
        for (const std::string& replacement : texts) {
            const bool expected = !piece.empty() && !replacement.empty() && by_definition(piece, replacement);
            ASSERT_EQ(CanOverlap(piece, replacement), expected) << "\"" << piece << "\" and \"" << replacement << "\"";
        }
}

// The index of settled rules answers as the walk over the rules one by one
// does: the same verdict and the same proof, for every rule of random lists
// and for random pieces after them, with long replacements among short ones;
// both by trying the replacements that share a pair with a piece and by
// looking up its beginnings and endings. Every tenth list is written in many
// letters, so that its replacements hold hundreds of pairs and the index's
// table of them grows several times over.
class IndexAnswersAsTheWalk : public testing::TestWithParam<std::size_t> {};

INSTANTIATE_TEST_SUITE_P(UnmatchablePatterns, IndexAnswersAsTheWalk, testing::Values(64, 0),
                         [](const auto& info) {
                             return info.param ? std::string("ByPairsFirst") : std::string("ByLookupAtOnce");
                         });

TEST_P(IndexAnswersAsTheWalk, RuleByRule)
{
    const std::string letters = W("еиціяьочшєїґйдсэыёабк");
    std::mt19937 random(2026);
    auto below = [&](std::size_t n) { return static_cast<std::size_t>(random() % n); };
    for (int round = 0; round < 300; ++round) {
        const bool many_letters = round % 10 == 0;
        const std::string& alphabet = many_letters ? letters + "abcdefghijklmnopqrstuvwxyz0123456789" : letters;
        std::string symbols = " ";
        for (std::size_t i = 0; i < (many_letters ? 30 : 5); ++i) symbols += alphabet[below(alphabet.size())];
        auto text_of = [&](std::size_t length) {
            std::string text;
            while (text.size() < length) text += symbols[below(symbols.size())];
            return RandomCaseOf(text, random);
        };
        RuleList list;
        AppendBuiltinRules(list.rules);
        for (std::size_t n = 1 + below(40); n > 0; --n) {
            const std::string pattern = text_of(below(5));  // drawn before the replacement, as always
            AppendRuleOrThrow(list, pattern, text_of(below(4) == 0 ? 5 + below(40) : below(5)));
        }

        FoldedRules indexed = FoldRules(list);
        indexed.index.pair_tries_per_rule = GetParam();
        FoldedRules walked = FoldRules(list);
        for (std::size_t k = 0; k < list.rules.size(); ++k) {
            bool open_to_builtin_removers = false;
            for (std::size_t limit : {BuiltinRuleCount, k}) {
                const auto by_index = FindPatternBlock(indexed, k, list.rules[k].pattern, limit);
                const auto by_walk = k == 0 ? by_index : FindPatternBlock(walked, k, list.rules[k].pattern, limit);
                ASSERT_EQ(by_index.has_value(), by_walk.has_value()) << "rule " << k + 1 << " limit " << limit;
                if (by_index) {
                    EXPECT_EQ(by_index->remover, by_walk->remover) << "rule " << k + 1;
                    EXPECT_EQ(by_index->offset, by_walk->offset) << "rule " << k + 1;
                    EXPECT_EQ(by_index->length, by_walk->length) << "rule " << k + 1;
                }
                if (limit == BuiltinRuleCount) {
                    open_to_builtin_removers = !by_index;
                } else if (open_to_builtin_removers) {
                    // What the check asks second: the pieces the built-in
                    // rows alone remove are passed over, with the same answer.
                    const auto passing_over =
                        FindPatternBlock(indexed, k, list.rules[k].pattern, limit, BuiltinRuleCount);
                    ASSERT_EQ(passing_over.has_value(), by_walk.has_value()) << "rule " << k + 1;
                    if (passing_over) {
                        EXPECT_EQ(passing_over->remover, by_walk->remover) << "rule " << k + 1;
                        EXPECT_EQ(passing_over->offset, by_walk->offset) << "rule " << k + 1;
                        EXPECT_EQ(passing_over->length, by_walk->length) << "rule " << k + 1;
                    }
                }
            }
            indexed.never_matches[k] = walked.never_matches[k] =
                FindPatternBlock(indexed, k, list.rules[k].pattern, k).has_value();
            SettleNextRule(indexed);
        }
        for (int q = 0; q < 20; ++q) {
            const std::string piece = text_of(1 + below(q < 15 ? 6 : 40));
            const std::size_t end = list.rules.size();
            const auto by_index = FindPatternBlock(indexed, end, piece, end);
            const auto by_walk = FindPatternBlock(walked, end, piece, end);
            ASSERT_EQ(by_index.has_value(), by_walk.has_value()) << "\"" << U(piece) << "\"";
        }
    }
}

}  // namespace
