// What lies at the dictionary's name in the host's current directory when a
// hand-off loads the rules, and what a second hand-off finds after the file
// has been changed, removed or replaced. Whatever is there, loading returns,
// and the rules are the built-in ones plus exactly what the file holds now.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "builtin_rules.h"
#include "current_directory.h"
#include "fixtures.h"
#include "process_rules.h"
#include "rule_list.h"
#include "string_results.h"
#include "text_operation.h"
#include "unprivileged_user.h"

namespace {

namespace fs = std::filesystem;

struct InHostDirectory : testing::Test {
    TempDir dir;
    CurrentDirectoryScope in_dir{dir.path};
    fs::path dictionary = fs::path(dir.path) / DictionaryFileName;
    void TearDown() override
    {
        fs::permissions(dir.path, fs::perms::owner_all);  // so TempDir can remove what a case locked
    }
};

void WriteFile(const fs::path& path, std::string_view bytes)
{
    std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Runs body in a child process as an unprivileged user, with the host's
// directory handed to it, so that permissions bind as they bind a host. The
// child's failures are printed there; its exit status tells this process.
template <class Body>
void AsUnprivilegedUser(const std::string& directory, Body&& body)
{
    std::fflush(stdout);
    const pid_t child = fork();
    ASSERT_NE(child, -1);
    if (child == 0) {
        if (!BecomeUnprivilegedUser(directory)) {
            std::fprintf(stderr, "cannot become an unprivileged user\n");
            std::_Exit(2);
        }
        body();
        std::fflush(stdout);
        std::_Exit(testing::Test::HasFailure() ? 1 : 0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << "the case failed as an unprivileged user (status " << status << "), see above";
}

// Runs body as it is, or as an unprivileged user when it needs permissions to bind.
template <class Body>
void RunCase(bool needs_permissions, const std::string& directory, Body&& body)
{
    if (needs_permissions)
        AsUnprivilegedUser(directory, body);
    else
        body();
}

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
    RunCase(GetParam().needs_permissions, dir.path, [&] {
        GetParam().make(dictionary);
        LoadReplacementRules();
        EXPECT_EQ(ProcessRuleList.rules.size(), BuiltinRuleCount);
        EXPECT_EQ(RewrittenByProcessRules("a"), " a ");
    });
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
    RunCase(GetParam().needs_permissions, dir.path, [&] {
        WriteFile(dictionary, "a=b\nx=y\n");
        LoadReplacementRules();
        ASSERT_EQ(DictionaryPart(ProcessRuleList), (RulePairs{{"a", "b"}, {"x", "y"}}));

        GetParam().make(dictionary);
        LoadReplacementRules();
        EXPECT_EQ(DictionaryPart(ProcessRuleList), GetParam().rules_after);
        // The built-in rows once, not twice: і would otherwise come out as ы.
        EXPECT_EQ(RewrittenByProcessRules("\xB3"), " \xE8 ");
    });
}

INSTANTIATE_TEST_SUITE_P(Changes, DictionaryChangedBetweenHandOffs, testing::ValuesIn(ChangesBetweenHandOffs),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
