// Running out of memory at every allocation that loading a dictionary and
// rewriting a text make. Both are reached from the host's thread through
// assembly, where an escaping exception would end the host: they must
// return normally, loading with the rules it had appended, rewriting with the
// host's text handed on unconverted.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>

#include "allocation_failure_walk.h"
#include "builtin_rules.h"
#include "current_directory.h"
#include "fixtures.h"
#include "process_rules.h"
#include "reference_rewrite.h"
#include "rewriting.h"
#include "rule_list.h"
#include "string_results.h"
#include "text_operation.h"

namespace {

namespace fs = std::filesystem;

// A replacement of this many bytes makes a long result from a short text.
constexpr std::size_t LongReplacement = 500;

// Rules long enough to need storage of their own, lines that yield none, CR LF
// ends, and enough lines that the list grows several times while it loads:
// short ones too, more than loading takes room for at once from the file's
// size. The last rule that matches comes after them, where an index built
// from fewer rules than the list holds would file it wrongly or not at all.
std::string RealDictionary()
{
    std::string dic = W("Кыййив=Киев\r\nОлэсь=Олесь Гончар\r\nбэз знака рывности\r\n\r\n");
    for (int i = 0; i < 40; ++i)
        dic += W("довгэ слово номэр ") + std::to_string(i) + "=" + W("дужэ довга замина номэр ") +
               std::to_string(i) + "\n";
    for (int i = 0; i < 300; ++i) dic += "x" + std::to_string(i) + "=y\n";
    dic += "q=" + std::string(LongReplacement, 'z') + "\n";
    return dic + "=\n" + W("ґ=г");
}

const std::string SampleText = W("Цього тижня Олесь читає цікаву книжку про ґанок у Києві; довге слово номер 7 q");

std::size_t OpenFileCount()
{
    std::size_t n = 0;
    for (auto it = fs::directory_iterator("/proc/self/fd"); it != fs::directory_iterator(); ++it) ++n;
    return n;
}


// The current directory is where the module looks for its dictionary.
struct InDictionaryDirectory : testing::Test {
    TempDir dir;
    CurrentDirectoryScope in_dir{dir.path};
    void SetUp() override { dir.Write(DictionaryFileName, RealDictionary()); }
};

using LoadingUnderAllocationFailure = InDictionaryDirectory;

TEST_F(LoadingUnderAllocationFailure, KeepsTheRulesAppendedSoFarAndClosesTheFile)
{
    LoadReplacementRules();
    const RuleList full = CopyOf(LoadedRuleList());
    ASSERT_GT(full.rules.size(), BuiltinRuleCount + 40);

    // A first hand-off fills an empty list; a repeated one reuses the list's
    // storage, so its failures fall at other places.
    for (const bool repeated : {false, true}) {
        SCOPED_TRACE(repeated ? "repeated hand-off" : "first hand-off");
        std::set<std::size_t> kept_counts;
        std::size_t kept_before = 0;  // when the failure came one allocation earlier
        const auto round = [&](const AllocationFailurePlan& plan, bool& ran_whole) {
            if (plan.fail_at == 1) kept_counts.clear(), kept_before = 0;
            if (repeated)
                LoadReplacementRules();
            else
                UseRuleList(RuleList());
            const std::size_t files = OpenFileCount();

            const PlanOutcome outcome = UnderPlan(plan, [] { LoadReplacementRules(); });
            EXPECT_FALSE(outcome.escaped);
            ran_whole = outcome.count.failures == 0;
            if (ran_whole) return;

            EXPECT_EQ(OpenFileCount(), files) << "the dictionary is closed on the way out";
            ASSERT_TRUE(IsPrefixOf(LoadedRuleList(), full))
                << LoadedRuleList().rules.size() << " rules are not a prefix of the full list";
            // Once memory is gone it stays gone, and rules are only ever
            // appended: the later it runs out, the more rules stay. (A
            // single failure may be one that loading recovers from.)
            if (plan.keep_failing) {
                EXPECT_GE(LoadedRuleList().rules.size(), kept_before);
            }
            kept_before = LoadedRuleList().rules.size();
            kept_counts.insert(kept_before);

            // What is left is a working list: the next text is rewritten through exactly those rules.
            const char* cell = SampleText.c_str();
            RewriteText(&cell);
            EXPECT_EQ(U(cell), U(ReferenceRewrite(LoadedRuleList(), SampleText)));
        };
        ForEveryAllocationFailure(round, [&](const AllocationFailurePlan&) {
            // Failures struck inside the dictionary's rules, not only around them.
            EXPECT_TRUE(std::any_of(kept_counts.begin(), kept_counts.end(),
                                    [&](std::size_t n) { return n > BuiltinRuleCount && n < full.rules.size(); }));
        });
    }
}

// Filling a list by hand: at every allocation, a rule is appended whole or
// the list stays as it was, so that appending goes on from it as from the
// list before; a copy is whole or empty. Lists of 0 to 40 rules, so that
// each of the list's two blocks meets its first allocation and several growths.
TEST(RuleListUnderAllocationFailure, AppendsWholeRulesOrNothing)
{
    const std::string long_text(300, '\xE0');  // longer than any growth step of a small block
    for (std::size_t size = 0; size <= 40; ++size) {
        SCOPED_TRACE("list of " + std::to_string(size));
        RuleList full;
        for (std::size_t i = 0; i <= size; ++i)
            AppendRuleOrThrow(full, std::to_string(i), i % 3 ? long_text : std::string());
        ForEveryAllocationFailure([&](const AllocationFailurePlan& plan, bool& ran_whole) {
            RuleList list;
            const ReplacementRule last = full.rules[size];
            for (std::size_t i = 0; i < size; ++i)
                AppendRuleOrThrow(list, full.rules[i].pattern, full.rules[i].replacement);
            bool appended = false, copied = false;
            RuleList copy;
            const PlanOutcome outcome = UnderPlan(plan, [&] {
                appended = AppendRule(list, last.pattern, last.replacement);
                copied = CopyRules(list, copy);
            });
            EXPECT_FALSE(outcome.escaped);
            ran_whole = outcome.count.failures == 0;
            ASSERT_EQ(list.rules.size(), appended ? size + 1 : size);
            EXPECT_TRUE(IsPrefixOf(list, full));
            if (copied) {
                EXPECT_TRUE(IsPrefixOf(copy, list) && IsPrefixOf(list, copy));
            } else {
                EXPECT_TRUE(copy.rules.empty());
            }
            if (ran_whole) {
                EXPECT_TRUE(appended && copied);
            }
            // With memory back, the rule that failed and one more go on the end.
            if (!appended) AppendRuleOrThrow(list, last.pattern, last.replacement);
            AppendRuleOrThrow(list, "after", "more");
            ASSERT_EQ(list.rules.size(), size + 2);
            EXPECT_TRUE(IsPrefixOf(full, list)) << "a failed append left bytes behind";
            EXPECT_EQ(list.rules.back().pattern, "after");
            EXPECT_EQ(list.rules.back().replacement, "more");
        });
        if (HasFatalFailure()) return;
    }
}

struct HostText {
    const char* name;
    bool null;         // the host passes a null pointer
    std::string text;  // otherwise this, NUL-terminated
};

const HostText HostTexts[] = {
    {"Null", true, ""},
    {"Empty", false, ""},
    {"Sentence", false, SampleText},
    // Its rewriting outgrows the shared buffer and goes to the long-result
    // buffer: by the built-in rules, whose buffer has room for the NUL, and by
    // a rule of the dictionary, whose result's NUL needs memory of its own.
    {"LongResult", false, std::string(400, '\xBA')},
    {"LongResultOfADictionaryRule", false, "qqq"},
    // Too long for the shared buffer even unconverted.
    {"LongText", false, std::string(1200, '\xBF')},
    // At the edge of the shared buffer: 1023 bytes and the NUL fill it, 1024
    // bytes do not fit and are handed on where the host has them.
    {"FillsTheSharedBufferUnconverted", false, std::string(1023, 'x')},
    {"OneByteOverTheSharedBufferUnconverted", false, std::string(1024, 'x')},
    {"TwoBytesOverTheSharedBufferUnconverted", false, std::string(1025, 'x')},
};

void PrintTo(const HostText& t, std::ostream* os) { *os << t.name; }

class RewritingUnderAllocationFailure : public InDictionaryDirectory,
                                        public testing::WithParamInterface<HostText> {};

TEST_P(RewritingUnderAllocationFailure, HandsTheEngineTheHostsTextUnconverted)
{
    LoadReplacementRules();
    const HostText& host = GetParam();
    const std::string converted = ReferenceRewrite(LoadedRuleList(), host.text);
    const std::string host_copy = host.text;  // to see that the host's bytes stay untouched

    ForEveryAllocationFailure([&](const AllocationFailurePlan& plan, bool& ran_whole) {
        // Rewriting keeps what it works in from one call to the next, and
        // this text has had its share of it: rewritten once before. What the
        // call under the plan takes, it must give back.
        {
            const char* text = host.null ? nullptr : host.text.c_str();
            RewriteText(&text);
        }
        const char* cell = "release any long result of the last round";
        RewriteText(&cell);
        const std::size_t live = LiveAllocations();
        cell = host.null ? nullptr : host.text.c_str();

        const PlanOutcome outcome = UnderPlan(plan, [&] { RewriteText(&cell); });
        const std::size_t live_after = LiveAllocations();
        EXPECT_FALSE(outcome.escaped);
        ran_whole = outcome.count.failures == 0;

        ASSERT_NE(cell, nullptr);
        if (ran_whole) {
            const std::string handed(cell);  // NUL-terminated, or ASan reports the read
            EXPECT_EQ(U(handed), U(converted));
            return;
        }
        // Copied into the shared buffer when it fits there, else the host's
        // own: looked at before the text, as elsewhere its end is not known.
        ASSERT_EQ(cell, host.text.size() < SharedTextBufferSize ? SharedTextBuffer : host.text.c_str())
            << "the engine is handed neither the host's text nor its copy";
        const std::string handed(cell);
        EXPECT_EQ(U(handed), U(host.text)) << "the engine gets the host's text as it came";
        EXPECT_EQ(host.text, host_copy);
        EXPECT_EQ(live_after, live) << "the call's working strings are all released";
    });
}

INSTANTIATE_TEST_SUITE_P(HostTexts, RewritingUnderAllocationFailure, testing::ValuesIn(HostTexts),
                         [](const auto& info) { return std::string(info.param.name); });

// A text that already lies in the shared buffer, as when the result of one
// rewriting is given back for another: the unconverted hand-over copies it
// within the buffer, from where it starts to the buffer's first byte, so the
// copy must allow the two to overlap. At offset 0 it copies the buffer onto
// itself; further in, the source and the destination overlap in part.
struct TextInTheBuffer {
    const char* name;
    std::size_t offset;  // where the host's text starts in SharedTextBuffer
    std::size_t length;
};

const TextInTheBuffer TextsInTheBuffer[] = {
    {"AtItsStart", 0, 100},
    {"OneByteIn", 1, 100},
    {"OneByteInToTheEnd", 1, SharedTextBufferSize - 2},  // its NUL in the buffer's last byte
    {"HalfwayToTheEnd", 511, SharedTextBufferSize - 512},
    {"EightBytesIn", 8, 600},
};

void PrintTo(const TextInTheBuffer& t, std::ostream* os) { *os << t.name; }

class RewritingUnderAllocationFailureOfTheBuffersOwnText : public InDictionaryDirectory,
                                                            public testing::WithParamInterface<TextInTheBuffer> {};

TEST_P(RewritingUnderAllocationFailureOfTheBuffersOwnText, HandsItOnUnchangedFromTheBuffersStart)
{
    LoadReplacementRules();
    const TextInTheBuffer& where = GetParam();
    std::string text;  // the sample sentence over and over, cut to length
    while (text.size() < where.length) text += SampleText + " ";
    text.resize(where.length);
    const std::string converted = ReferenceRewrite(LoadedRuleList(), text);

    ForEveryAllocationFailure([&](const AllocationFailurePlan& plan, bool& ran_whole) {
        std::memset(SharedTextBuffer, 'x', SharedTextBufferSize);
        std::memcpy(SharedTextBuffer + where.offset, text.c_str(), text.size() + 1);
        const char* cell = SharedTextBuffer + where.offset;

        const PlanOutcome outcome = UnderPlan(plan, [&] { RewriteText(&cell); });
        EXPECT_FALSE(outcome.escaped);
        ran_whole = outcome.count.failures == 0;
        ASSERT_NE(cell, nullptr);
        if (ran_whole) {
            const std::string handed(cell);
            EXPECT_EQ(cell == SharedTextBuffer, converted.size() < SharedTextBufferSize);
            EXPECT_EQ(U(handed), U(converted));
            return;
        }
        ASSERT_EQ(cell, SharedTextBuffer);  // before its text is read: elsewhere its end is not known
        const std::string handed(cell);
        EXPECT_EQ(U(handed), U(text));
    });
}

INSTANTIATE_TEST_SUITE_P(Offsets, RewritingUnderAllocationFailureOfTheBuffersOwnText,
                         testing::ValuesIn(TextsInTheBuffer),
                         [](const auto& info) { return std::string(info.param.name); });

// A caller that keeps its scratch rewrites a text like the last with no
// memory taken, however many times that text made the gram counts' table
// double: the texts run from one that fits the first table to one that
// doubles it several times, so that both of the table's two buffers end up
// where the last growth lands.
TEST(RewritingWithKeptScratch, TakesNoMemoryForATextLikeTheLast)
{
    RuleList list;
    const std::string letters = W("абвгдеєжзиіїйклмнопрстуфхцчшщьюя");
    std::uint32_t seed = 12345;
    auto next = [&](std::size_t below) {
        seed = seed * 1103515245u + 12345u;
        return static_cast<std::size_t>(seed >> 16) % below;
    };
    auto word = [&](std::size_t length) {
        std::string w;
        for (std::size_t i = 0; i < length; ++i) w += letters[next(letters.size())];
        return w;
    };
    // Patterns of every length the index files by, so every gram length is counted.
    for (std::size_t i = 0; i < 200; ++i) ASSERT_TRUE(AppendRule(list, word(1 + i % 12), word(1 + i % 5)));
    ASSERT_TRUE(IndexRules(list));
    ASSERT_TRUE(IndexFiltersRules(list));

    for (const std::size_t length : {200u, 1000u, 3000u, 6000u, 12000u, 24000u, 48000u}) {
        std::string text;
        while (text.size() < length) text += word(1 + next(9)) + " ";
        RewriteScratch scratch;
        ByteBuffer result;
        ASSERT_TRUE(RewriteThrough(list, text, result, scratch));
        const std::string first(result.data(), result.size());

        StartCountingAllocations();
        const bool rewritten = RewriteThrough(list, text, result, scratch);
        const AllocationCount count = StopCountingAllocations();
        ASSERT_TRUE(rewritten);
        EXPECT_EQ(std::string(result.data(), result.size()), first);
        EXPECT_EQ(count.allocations, 0u) << length << " bytes";
    }
}

}  // namespace
