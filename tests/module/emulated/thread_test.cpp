// Threads other than the loading one: one started after the module loaded
// (its attach and detach answered with 1 and their arguments removed, checked
// by the loader) and one older than the module, which never saw an attach.
// The text slot works on each.
#include "module_host.h"

namespace emu {
namespace {

TEST(Threads, TextSlotWorksOnAThreadStartedAfterTheLoadAndOnOneOlderThanTheModule)
{
    ModuleHost host;
    const std::size_t older = StartThread(*host.windows);
    host.WriteFile("qorZQUkr.dic", W("Кыййив=Kyiv\r\n"));
    host.Load();
    const std::uint32_t wrapper = host.HandOff();
    const std::size_t newer = StartThread(*host.windows);  // attach: answered 1, else this throws
    const std::string text = W("Київ і Олесь");
    const std::string expected = ExpectedText(host.directory.path + "/qorZQUkr.dic", text);
    for (std::size_t thread : {newer, older, std::size_t{0}, newer}) {
        SCOPED_TRACE("thread " + std::to_string(thread));
        EXPECT_EQ(U(host.CallText(wrapper, &text, thread).text), U(expected));
    }
    EndThread(*host.windows, newer);  // detach: answered 1
    EXPECT_EQ(U(host.CallText(wrapper, &text, older).text), U(expected));
    host.windows->heap.Audit();
    EXPECT_EQ(host.windows->heap.problems, std::vector<std::string>{});
}

}  // namespace
}  // namespace emu
