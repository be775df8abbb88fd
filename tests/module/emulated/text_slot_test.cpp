// The text slot of the release module: the engine receives the host's text
// rewritten by the built-in rules and the dictionary, as the text library's
// reference rewriting gives it, in place of the host's argument; the host's
// text stays as it was. On a processor with SSE2 and on one without: the
// module takes its SSE2 loops or its portable ones by what CPUID reports.
#include <algorithm>
#include <fstream>
#include <iterator>

#include <unicorn/unicorn.h>

#include "module_host.h"
#include "reference_rewrite.h"
#include "rule_list.h"
#include "text_slot_cases.h"

namespace emu {
namespace {

std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The texts every build of the module runs, and two more: the words the
// package's dictionary changes, and a text of eight kilobytes. Their results
// under the built-in rules come from the reference rewriting.
std::vector<TextSlotCase> Cases()
{
    std::vector<TextSlotCase> cases = TextSlotCases();
    std::string long_text;
    while (long_text.size() < 8192) long_text += W("Олесь читає про ґанок і їжака. ");
    for (auto [name, text] : {std::pair{"DictionaryWords", W("П'ять тис. грн для США, щастя")},
                              std::pair{"EightKilobytes", long_text}}) {
        RuleList builtin;
        LoadRuleList(builtin, nullptr);
        cases.push_back({name, false, text, ReferenceRewrite(builtin, text)});
    }
    return cases;
}

enum class Dictionary { None, Package };

class TextSlot : public testing::TestWithParam<std::tuple<Processor, Dictionary, TextSlotCase>> {};

TEST_P(TextSlot, EngineReceivesTheRewrittenText)
{
    const auto& [processor, dictionary, c] = GetParam();
    ModuleHost host(processor);
    std::string dictionary_path = host.directory.path + "/none";
    if (dictionary == Dictionary::Package) {
        host.WriteFile("qorZQUkr.dic", ReadAll(PackageDirectory() + "/samples/qorZQUkr.dic.sample"));
        dictionary_path = host.directory.path + "/qorZQUkr.dic";
    }
    host.Load();
    const std::uint32_t wrapper = host.HandOff();
    Process& p = host.process();
    const std::uint32_t host_text = c.null_text ? 0 : p.PutText(c.host_text);
    const std::uint32_t entry = p.Read32(host.TableOf(wrapper) + 4 * TextOperationSlot);
    host.engine_entries.clear();
    const CallResult r = p.Call(entry, {host_text, 0xB2, 0xB3, 0xB4});

    ASSERT_EQ(host.engine_entries.size(), 1u);
    const EngineEntry& e = host.engine_entries[0];
    const std::string expected =
        dictionary == Dictionary::None ? c.expected : ExpectedText(dictionary_path, c.host_text);
    EXPECT_EQ(U(e.text), U(expected));
    EXPECT_NE(e.args[0], host_text);
    EXPECT_EQ(e.args[1], 0xB2u);
    EXPECT_EQ(e.args[3], 0xB4u);
    EXPECT_EQ(p.Read32(r.entry_esp + 4), e.args[0]) << "the host's argument word addresses what the engine read";
    if (!c.null_text) {
        EXPECT_EQ(p.ReadText(host_text), c.host_text) << "the host's text is left alone";
    }
    EXPECT_EQ(r.eax, EngineWord(TextOperationSlot));
    EXPECT_TRUE(r.callee_saved_kept());

    host.windows->heap.Audit();
    EXPECT_EQ(host.windows->heap.problems, std::vector<std::string>{});
    EXPECT_TRUE(host.windows->writes.empty());
    EXPECT_EQ(host.windows->files.size(), 3u) << "only the standard streams stay open";
}

INSTANTIATE_TEST_SUITE_P(Texts, TextSlot,
                         testing::Combine(testing::ValuesIn(BothProcessors),
                                          testing::Values(Dictionary::None, Dictionary::Package),
                                          testing::ValuesIn(Cases())),
                         [](const auto& info) {
                             return std::string(ProcessorName(std::get<0>(info.param))) + "_" +
                                    (std::get<1>(info.param) == Dictionary::None ? "BuiltIn_" : "PackageDictionary_") +
                                    std::get<2>(info.param).name;
                         });

// The module asks CPUID at load and nowhere else, and its loops follow the
// answer: with SSE switched off, a processor that still reports SSE2 stops
// the text call at an SSE instruction inside the module, and one that
// reports none sees the call through. So the cases above, on the processor
// without SSE2, ran the portable loops and no SSE instruction at all.
TEST(TextSlotLoops, FollowWhatCpuidReportsAtLoad)
{
    const std::string text = W("Олесь читає про ґанок і їжака, а Київ чекає на нього.");
    for (bool sse2_reported : {true, false}) {
        SCOPED_TRACE(sse2_reported ? "SSE2 reported" : "no SSE2 reported");
        ModuleHost host;
        Process& p = host.process();
        p.SetSse(sse2_reported, false);
        host.Load();
        const std::vector<std::uint32_t> asked_at_load = p.cpuid_leaves;
        EXPECT_NE(std::find(asked_at_load.begin(), asked_at_load.end(), 1u), asked_at_load.end())
            << "the module asks leaf 1 at load";
        std::string stopped;
        EngineEntry entry;
        try {
            entry = host.CallText(host.HandOff(), &text);
        } catch (const RunStopped& s) {
            stopped = s.what();
        }
        if (sse2_reported) {
            EXPECT_NE(stopped.find("SSE is off"), std::string::npos) << stopped;
            const Image* image = host.windows->FindImage(p.Register(UC_X86_REG_EIP));
            EXPECT_TRUE(image && image->base == host.module_base) << "the SSE instruction is the module's own";
        } else {
            EXPECT_EQ(stopped, "");
            RuleList builtin;
            LoadRuleList(builtin, nullptr);
            EXPECT_EQ(U(entry.text), U(ReferenceRewrite(builtin, text)));
        }
        EXPECT_EQ(p.cpuid_leaves, asked_at_load) << "and only at load";
    }
}

}  // namespace
}  // namespace emu
