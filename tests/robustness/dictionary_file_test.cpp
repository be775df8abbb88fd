// What lies at the dictionary's name in the host's current directory when a
// hand-off loads the rules, and what a second hand-off finds after the file
// has been changed, removed or replaced. Whatever is there, loading returns,
// and the rules are the built-in ones plus exactly what the file holds now.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "fixtures.h"
#include "rewrite.h"
#include "rules.h"

namespace {

namespace fs = std::filesystem;

struct InHostDirectory : testing::Test {
    TempDir dir;
    fs::path previous = fs::current_path();
    fs::path dictionary = fs::path(dir.path) / DictionaryFileName;
    void SetUp() override { fs::current_path(dir.path); }
    void TearDown() override
    {
        fs::permissions(dir.path, fs::perms::owner_all);  // so TempDir can remove what a case locked
        fs::current_path(previous);
    }
};

void WriteFile(const fs::path& path, std::string_view bytes)
{
    std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// chmod does not keep root from reading, and the tests may run as root.
bool PermissionsBindUs() { return geteuid() != 0; }

std::string RewrittenByProcessRules(const char* text)
{
    const char* cell = text;
    RewriteText(&cell);
    return cell;
}

struct Placement {
    const char* name;
    std::function<void(const fs::path& dictionary)> make;
    bool needs_permissions = false;
};

const Placement UnusableDictionaries[] = {
    {"Directory", [](const fs::path& d) { fs::create_directory(d); }},
    {"Unreadable",
     [](const fs::path& d) {
         WriteFile(d, "a=b\n");
         fs::permissions(d, fs::perms::none);
     },
     true},
    {"InUnreadableDirectory",
     [](const fs::path& d) {
         WriteFile(d, "a=b\n");
         fs::permissions(d.parent_path(), fs::perms::owner_write);
     },
     true},
    {"DanglingLink", [](const fs::path& d) { fs::create_symlink(d.parent_path() / "gone", d); }},
};

void PrintTo(const Placement& p, std::ostream* os) { *os << p.name; }

class UnusableDictionary : public InHostDirectory, public testing::WithParamInterface<Placement> {};

TEST_P(UnusableDictionary, GivesTheBuiltinRulesAlone)
{
    if (GetParam().needs_permissions && !PermissionsBindUs())
        GTEST_SKIP() << "running as root, which reads whatever the permissions say";
    GetParam().make(dictionary);
    LoadReplacementRules();
    EXPECT_EQ(ProcessRuleList.rules.size(), BuiltinRuleCount);
    EXPECT_EQ(RewrittenByProcessRules("a"), " a ");
}

INSTANTIATE_TEST_SUITE_P(Placements, UnusableDictionary, testing::ValuesIn(UnusableDictionaries),
                         [](const auto& info) { return std::string(info.param.name); });

// Endless bytes without a line feed behind the dictionary's name: the reading
// stops at the first over-long line, so loading returns with the built-in
// rules alone.
using EndlessDictionary = InHostDirectory;

TEST_F(EndlessDictionary, EndsAtTheFirstOverlongLine)
{
    fs::create_symlink("/dev/zero", dictionary);
    LoadReplacementRules();
    EXPECT_EQ(ProcessRuleList.rules.size(), BuiltinRuleCount);
}

struct Change {
    const char* name;
    std::function<void(const fs::path& dictionary)> make;
    RulePairs rules_after;  // the dictionary's rules at the second hand-off
    bool needs_permissions = false;
};

const Change ChangesBetweenHandOffs[] = {
    {"Edited", [](const fs::path& d) { WriteFile(d, "c=d\n"); }, {{"c", "d"}}},
    {"Grown", [](const fs::path& d) { WriteFile(d, "a=b\nc=d\ne=f\n"); },
     {{"a", "b"}, {"c", "d"}, {"e", "f"}}},
    {"Emptied", [](const fs::path& d) { WriteFile(d, ""); }, {}},
    {"Removed", [](const fs::path& d) { fs::remove(d); }, {}},
    {"ReplacedByDirectory",
     [](const fs::path& d) {
         fs::remove(d);
         fs::create_directory(d);
     },
     {}},
    {"MadeUnreadable", [](const fs::path& d) { fs::permissions(d, fs::perms::none); }, {}, true},
};

void PrintTo(const Change& c, std::ostream* os) { *os << c.name; }

class DictionaryChangedBetweenHandOffs : public InHostDirectory, public testing::WithParamInterface<Change> {};

TEST_P(DictionaryChangedBetweenHandOffs, SecondGivesWhatTheFileHoldsNowAndNothingOfTheFirst)
{
    if (GetParam().needs_permissions && !PermissionsBindUs())
        GTEST_SKIP() << "running as root, which reads whatever the permissions say";
    WriteFile(dictionary, "a=b\nx=y\n");
    LoadReplacementRules();
    ASSERT_EQ(DictionaryPart(ProcessRuleList), (RulePairs{{"a", "b"}, {"x", "y"}}));

    GetParam().make(dictionary);
    LoadReplacementRules();
    EXPECT_EQ(DictionaryPart(ProcessRuleList), GetParam().rules_after);
    // The built-in rows once, not twice: і would otherwise come out as ы.
    EXPECT_EQ(RewrittenByProcessRules("\xB3"), " \xE8 ");
}

INSTANTIATE_TEST_SUITE_P(Changes, DictionaryChangedBetweenHandOffs, testing::ValuesIn(ChangesBetweenHandOffs),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
