// The byte loops of each instruction set against plain loops written here, on
// every path this build and processor can run, and the load-time choice
// between them against what the processor reports.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "case_fold.h"
#include "forced_search_path.h"
#include "random_rules.h"
#include "search_path.h"

namespace {

std::vector<SearchPath> AvailablePaths()
{
    std::vector<SearchPath> paths;
    for (SearchPath path : {SearchPath::Portable, SearchPath::Sse2})
        if (SearchPathAvailable(path)) paths.push_back(path);
    return paths;
}

// What rows 1, 2 and 12 make of a byte, and whether it starts one of the
// other rows' matches or becomes several bytes, from the built-in table.
unsigned char ExpectedMapping(unsigned char byte)
{
    switch (CaseFoldTable[byte]) {
    case 0xC5: return 0xFD;  // Е е -> э
    case 0xC8: return 0xFB;  // И и -> ы
    case 0xB2: return 0xE8;  // І і -> и
    default: return byte;
    }
}

bool ExpectedSpecial(unsigned char byte)
{
    constexpr std::string_view Letters = "\xD6\xDC\xD7\xD8\xD9\xAA\xAF\xA5";  // Ц Ь Ч Ш Щ Є Ї Ґ
    return Letters.find(static_cast<char>(CaseFoldTable[byte])) != std::string_view::npos;
}

TEST(ByteLoops, MapEveryByteValueAndMarkTheSpecialOnes)
{
    // Every byte value at every place of a block, in runs that end inside a
    // block, at its end and past it, so the padding of the last block shows too.
    std::vector<unsigned char> bytes;
    for (int round = 0; round < 3; ++round)
        for (int b = 0; b < 256; ++b) bytes.push_back(static_cast<unsigned char>((b * 7 + round * 13) & 0xFF));
    for (SearchPath path : AvailablePaths()) {
        UsingSearchPath using_path(path);
        for (std::size_t count : {std::size_t{0}, std::size_t{1}, std::size_t{15}, std::size_t{16}, std::size_t{17},
                                  std::size_t{31}, std::size_t{32}, std::size_t{33}, std::size_t{100}, bytes.size()}) {
            const std::size_t blocks = (count + LetterBlock - 1) / LetterBlock;
            std::vector<char> mapped(blocks * LetterBlock + 1, '\x55');
            std::vector<std::uint32_t> masks(blocks + 1, 0xDEADBEEF);
            ActiveSearchPath->map_letters(bytes.data(), count, mapped.data(), masks.data());
            for (std::size_t k = 0; k < blocks * LetterBlock; ++k) {
                const unsigned char in = k < count ? bytes[k] : 0;
                ASSERT_EQ(static_cast<unsigned char>(mapped[k]), ExpectedMapping(in))
                    << SearchPathName(path) << ", " << count << " bytes, byte 0x" << std::hex << int(in) << " at " << std::dec << k;
                ASSERT_EQ((masks[k / LetterBlock] >> (k % LetterBlock)) & 1, ExpectedSpecial(in) ? 1u : 0u)
                    << SearchPathName(path) << ", " << count << " bytes, byte 0x" << std::hex << int(in) << " at " << std::dec << k;
            }
            EXPECT_EQ(mapped[blocks * LetterBlock], '\x55') << "wrote past the last block";
            EXPECT_EQ(masks[blocks], 0xDEADBEEF) << "wrote past the last mask";
        }
    }
}

// The lowest start from start to last where pattern is, the plain way.
std::size_t PlainFind(std::string_view text, std::size_t start, std::size_t last, std::string_view pattern)
{
    for (std::size_t at = start; at <= last; ++at)
        if (text.substr(at, pattern.size()) == pattern) return at;
    return NotFound;
}

// The first match the active loops find, asked for with room for one.
std::size_t FirstMatch(std::string_view text, std::size_t start, std::size_t last, const AnchoredPattern& pattern)
{
    std::size_t at = NotFound;
    return ActiveSearchPath->find_all_anchored(text.data(), start, last, pattern, &at, 1) == 1 ? at : NotFound;
}

TEST(ByteLoops, FindByAnyTwoBytesAsAPlainSearchDoes)
{
    // A small alphabet so that anchor and check bytes hit often without the
    // whole pattern; texts longer and shorter than a vector, patterns found at
    // the first and the last possible start, and ranges that end early.
    for (std::uint64_t seed = 1; seed <= 1500; ++seed) {
        RandomSource random(seed);
        std::string text(random.Below(70), ' ');
        for (char& c : text) c = "ab\xE0\xC0 "[random.Below(5)];
        if (text.empty()) continue;
        const std::size_t length = 1 + random.Below(std::min<std::size_t>(text.size(), 20));
        std::string pattern = text.substr(random.Below(text.size() - length + 1), length);
        if (random.OneIn(3)) pattern[random.Below(length)] = 'b';
        const std::size_t last_possible = text.size() - length;
        const std::size_t start = random.OneIn(2) ? 0 : random.Below(last_possible + 1);
        const std::size_t last = random.OneIn(2) ? last_possible : start + random.Below(last_possible - start + 1);
        const AnchoredPattern anchored{pattern.data(), length, random.Below(length), random.Below(length)};
        const std::size_t expected = PlainFind(text, start, last, pattern);
        for (SearchPath path : AvailablePaths()) {
            UsingSearchPath using_path(path);
            ASSERT_EQ(FirstMatch(text, start, last, anchored), expected)
                << SearchPathName(path) << ", seed " << seed << ": \"" << pattern << "\" in \"" << text << "\" from "
                << start << " to " << last << ", anchor " << anchored.anchor << ", check " << anchored.check;
        }
    }
}

TEST(ByteLoops, FindAtEveryStartOfRangesAroundTheBlockSizes)
{
    // Ranges of as many starts as the vector loops take in one, two and three
    // blocks of sixteen, and one either side, with the pattern's one
    // occurrence at each start in turn and the range starting off and on
    // a block's edge: a block the loops pass over shows as a miss.
    constexpr std::size_t Starts[] = {1, 15, 16, 17, 31, 32, 33, 47, 48, 49, 63, 64, 65};
    constexpr std::size_t Offsets[] = {0, 1, 5};
    constexpr std::string_view Patterns[] = {"b", "bc", "bcd", "bcde", "bcdef", "bcdefghi"};
    for (const std::size_t starts : Starts)
        for (const std::string_view pattern : Patterns)
            for (const std::size_t offset : Offsets) {
                const std::string empty(offset + starts - 1 + pattern.size(), 'a');
                const AnchoredPattern anchored{pattern.data(), pattern.size(), 0, pattern.size() - 1};
                for (SearchPath path : AvailablePaths()) {
                    UsingSearchPath using_path(path);
                    const std::size_t last = offset + starts - 1;
                    ASSERT_EQ(FirstMatch(empty, offset, last, anchored), NotFound)
                        << SearchPathName(path) << ": \"" << pattern << "\" in " << starts << " starts";
                    for (std::size_t at = offset; at <= last; ++at) {
                        std::string text = empty;
                        text.replace(at, pattern.size(), pattern);
                        ASSERT_EQ(FirstMatch(text, offset, last, anchored), at)
                            << SearchPathName(path) << ": \"" << pattern << "\" in " << starts << " starts from "
                            << offset << ", placed at " << at;
                    }
                }
            }
}

// Every match from start to last, the lowest first and none inside the one
// before, the plain way, at most room of them.
std::vector<std::size_t> PlainFindAll(std::string_view text, std::size_t start, std::size_t last,
                                      std::string_view pattern, std::size_t room)
{
    std::vector<std::size_t> starts;
    for (std::size_t at = start; starts.size() < room && at <= last && (at = PlainFind(text, at, last, pattern)) != NotFound;
         at += pattern.size())
        starts.push_back(at);
    return starts;
}

std::vector<std::size_t> AllMatches(std::string_view text, std::size_t start, std::size_t last,
                                    const AnchoredPattern& pattern, std::size_t room)
{
    std::vector<std::size_t> starts(room + 1, NotFound);  // one past the room: a write there shows
    starts.resize(ActiveSearchPath->find_all_anchored(text.data(), start, last, pattern, starts.data(), room));
    return starts;
}

TEST(ByteLoops, FindEveryMatchWithoutOverlapAsAPlainScanDoes)
{
    // Runs of one letter make a pattern such as "aa" match inside the match
    // before, at every place of a block and across its edges; the room is
    // sometimes smaller than the matches, so the loops stop where it fills.
    for (std::uint64_t seed = 1; seed <= 3000; ++seed) {
        RandomSource random(seed);
        std::string text(1 + random.Below(150), ' ');
        const char* const alphabet = random.OneIn(2) ? "aab" : "ab\xE0\xC0 ";
        const std::size_t letters = std::string_view(alphabet).size();
        for (char& c : text) c = alphabet[random.Below(letters)];
        const std::size_t length = 1 + random.Below(std::min<std::size_t>(text.size(), 9));
        std::string pattern = random.OneIn(3) ? std::string(length, 'a') : text.substr(random.Below(text.size() - length + 1), length);
        const std::size_t last_possible = text.size() - length;
        const std::size_t start = random.OneIn(2) ? 0 : random.Below(last_possible + 1);
        const std::size_t last = random.OneIn(3) ? start + random.Below(last_possible - start + 1) : last_possible;
        const AnchoredPattern anchored{pattern.data(), length, random.Below(length), random.Below(length)};
        const std::size_t every = PlainFindAll(text, start, last, pattern, SIZE_MAX).size();
        const std::size_t room = random.OneIn(2) ? every + random.Below(3) : 1 + random.Below(every + 1);
        const std::vector<std::size_t> expected = PlainFindAll(text, start, last, pattern, room);
        for (SearchPath path : AvailablePaths()) {
            UsingSearchPath using_path(path);
            ASSERT_EQ(AllMatches(text, start, last, anchored, room), expected)
                << SearchPathName(path) << ", seed " << seed << ": \"" << pattern << "\" in \"" << text << "\" from "
                << start << " to " << last << ", room " << room;
        }
    }
}

TEST(SearchPath, ChosenAtLoadByWhatTheProcessorReports)
{
    const std::string_view policy = UKR_TEST_SEARCH_POLICY;
#if defined(__i386__) || defined(__x86_64__)
    const bool processor_has_sse2 = __builtin_cpu_supports("sse2");
#else
    const bool processor_has_sse2 = false;
#endif
    const SearchPath expected = policy == "portable"                     ? SearchPath::Portable
                                : policy == "sse2" || processor_has_sse2 ? SearchPath::Sse2
                                                                         : SearchPath::Portable;
    EXPECT_EQ(ChosenSearchPath(), expected) << "policy " << policy << ", processor has SSE2: " << processor_has_sse2;
    EXPECT_EQ(SearchPathAtStart(), expected) << "the choice was not in effect when the tests began";
    EXPECT_EQ(SearchPathAvailable(SearchPath::Sse2), expected == SearchPath::Sse2);
    EXPECT_TRUE(SearchPathAvailable(SearchPath::Portable));
}

TEST(SearchPath, ForcingSwitchesTheLoopsAndRefusesWhatIsMissing)
{
    const SearchPath before = ActiveSearchPath->path;
    for (SearchPath path : {SearchPath::Portable, SearchPath::Sse2}) {
        {
            UsingSearchPath using_path(path);
            EXPECT_EQ(using_path.forced(), SearchPathAvailable(path));
            EXPECT_EQ(ActiveSearchPath->path, using_path.forced() ? path : before) << SearchPathName(path);
        }
        EXPECT_EQ(ActiveSearchPath->path, before);
    }
}

}  // namespace
