// The messages in the user's language: which language each setting picks,
// and the whole exchange of an author with a dictionary saved by a modern
// editor, in Ukrainian and in English, byte for byte.
#include <gtest/gtest.h>

#include "baseline.h"
#include "fixtures.h"
#include "tool_process.h"

namespace {

struct LanguageCase {
    const char* name;
    std::vector<std::string> environment;
    std::vector<std::string> options;  // after the command, or before it with before_command
    bool ukrainian;
    bool before_command = false;
};

const LanguageCase LanguageCases[] = {
    {"NothingSet", {}, {}, false},
    {"Lang", {"LANG=uk_UA.UTF-8"}, {}, true},
    {"EnglishLang", {"LANG=en_US.UTF-8"}, {}, false},
    {"OtherLanguage", {"LANG=de_DE.UTF-8"}, {}, false},
    {"LcMessagesOverLang", {"LANG=en_US.UTF-8", "LC_MESSAGES=uk_UA.UTF-8"}, {}, true},
    {"LcAllOverLcMessages", {"LC_MESSAGES=uk_UA.UTF-8", "LC_ALL=C"}, {}, false},
    {"LanguageListFirst", {"LANG=en_US.UTF-8", "LANGUAGE=uk:en"}, {}, true},
    {"LanguageListInOrder", {"LANG=uk_UA.UTF-8", "LANGUAGE=en:uk"}, {}, false},
    {"LanguageListSkipsWhatItLacks", {"LANGUAGE=de:uk"}, {}, true},
    {"OptionOverEnvironment", {"LANG=uk_UA.UTF-8"}, {"--lang", "en"}, false},
    {"OptionWithEquals", {}, {"--lang=uk"}, true},
    {"OptionBeforeTheCommand", {}, {"--lang", "uk"}, true, true},
};

void PrintTo(const LanguageCase& c, std::ostream* os) { *os << c.name; }

class Language : public testing::TestWithParam<LanguageCase> {};

TEST_P(Language, PicksTheMessagesLanguage)
{
    std::vector<std::string> arguments{"rewrite", "--no-such-option"};
    arguments.insert(GetParam().before_command ? arguments.begin() : arguments.end(), GetParam().options.begin(),
                     GetParam().options.end());
    const ToolRun run = RunTool(arguments, {}, {}, GetParam().environment);
    EXPECT_EQ(run.exit_code, 2);
    EXPECT_EQ(run.err, GetParam().ukrainian ? "ukrtts: невідомий параметр '--no-such-option'\n"
                                              "Докладніше: 'ukrtts help rewrite'.\n"
                                            : "ukrtts: unknown option '--no-such-option'\n"
                                              "See 'ukrtts help rewrite'.\n");
}

INSTANTIATE_TEST_SUITE_P(Messages, Language, testing::ValuesIn(LanguageCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The dictionary of a modern editor: UTF-8 with a byte-order mark, CR LF, a
// comment, a repeated rule, a replacement in Ukrainian spelling, a pattern
// the built-in rules keep from matching, a line without "=", and ʼ.
const std::string AuthorDictionary = "\xEF\xBB\xBF; мій словник\r\n"
                                     "Київ=Кыйив\r\n"
                                     " км = кілометрів \r\n"
                                     "Київ=Кыйив\r\n"
                                     "просто рядок\r\n"
                                     "пʼять=пьать\r\n";

// Each command as the author types it, and all it answers.
std::string Exchange(const std::string& language)
{
    const TempDir dir;
    dir.Write("my.dic", AuthorDictionary);
    const std::vector<std::vector<std::string>> commands = {
        {"check", "my.dic"},
        {"rewrite", "--dict", "my.dic", "Київ"},
        {"check", "--fix", "my.dic"},
        {"check", "--strict", "my.dic.fixed"},
        {"rewrite", "--dict", "my.dic.fixed", "--trace", "До Києва 5 км"},
        {"rewrite", "--dict", "my.dic.fixed", "--stats", "Київ", "п’ять км"},
        {"rules", "--dict", "my.dic.fixed", "--grep", "Київ", "--spell"},
        {"spell", "Київ"},
        {"check", "--fiks", "my.dic"},
    };
    std::string shown;
    for (const std::vector<std::string>& command : commands) {
        shown += "$ ukrtts";
        for (const std::string& word : command) shown += " " + word;
        const ToolRun run = RunTool(command, {}, dir.path, {"LANG=" + language});
        shown += "\n" + run.out + run.err + "(" + std::to_string(run.exit_code) + ")\n";
    }
    return shown;
}

TEST(Messages, AnAuthorsExchangeInUkrainian)
{
    ExpectMatchesBaseline("author_exchange_uk.txt", Exchange("uk_UA.UTF-8"));
}

TEST(Messages, AnAuthorsExchangeInEnglish)
{
    ExpectMatchesBaseline("author_exchange_en.txt", Exchange("en_US.UTF-8"));
}

// Findings go to standard output in the output encoding, Ukrainian ones too.
TEST(Messages, UkrainianInWindows1251OnRequest)
{
    const TempDir dir;
    dir.Write("test.dic", W("Кыййив=Кыйив\nКыййив=Кыйив\n"));
    const ToolRun run = RunTool({"check", "--lang", "uk", "--encoding", "cp1251", "test.dic"}, {}, dir.path);
    EXPECT_EQ(run.out, W("test.dic:2: попередження: повторює правило з рядка 1\n"));
}

}  // namespace
