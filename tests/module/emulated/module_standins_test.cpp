// Module handles, library loading and export look-up.
#include "standin_test.h"

namespace emu {
namespace {

TEST_F(StandinTest, LibrariesAreFoundByNameInAnyCaseAndMissingOnesFailWithError126)
{
    // The name is given in upper case and must still give the library's base.
    const std::uint32_t kernel32 = Kernel32("GetModuleHandleA", {p.PutText("KERNEL32.DLL")});
    EXPECT_EQ(kernel32, w.Library("kernel32.dll").base);
    EXPECT_EQ(Kernel32("GetModuleHandleW", {p.PutWide(u"kernel32")}), kernel32) << "the .dll is implied";
    EXPECT_NE(Kernel32("GetProcAddress", {kernel32, p.PutText("TlsAlloc")}), 0u);
    EXPECT_EQ(Kernel32("GetProcAddress", {kernel32, p.PutText("NoSuchRoutine")}), 0u);

    // This library is one the host does not hold, so look-up and load both fail, and each sets the
    // last error to 126.
    EXPECT_EQ(Kernel32("GetModuleHandleA", {p.PutText("libgcc_s_dw2-1.dll")}), 0u);
    EXPECT_EQ(Kernel32("GetLastError", {}), 126u);
    EXPECT_EQ(Kernel32("LoadLibraryA", {p.PutText("libgcc_s_dw2-1.dll")}), 0u);
    EXPECT_EQ(Kernel32("GetLastError", {}), 126u);

    // A library the host already holds is found, and its exports with it.
    StandinLibrary& held = w.Library("libgcc_s_dw2-1.dll");
    // Marking the library loaded makes the host hold it, so the same calls now succeed.
    held.loaded = true;
    held.routines["__register_frame_info"] = Standin{[](StandinCall&) -> std::uint64_t { return 0; }, 0, false};
    const std::uint32_t handle = Kernel32("GetModuleHandleA", {p.PutText("libgcc_s_dw2-1.dll")});
    EXPECT_EQ(handle, held.base);
    EXPECT_EQ(Kernel32("LoadLibraryA", {p.PutText("libgcc_s_dw2-1.dll")}), handle);
    EXPECT_NE(Kernel32("GetProcAddress", {handle, p.PutText("__register_frame_info")}), 0u);
    EXPECT_EQ(Kernel32("GetProcAddress", {handle, p.PutText("__deregister_frame_info")}), 0u);
}

TEST_F(StandinTest, VirtualProtectChangesAPagesProtectionAndReportsTheOldOne)
{
    const std::uint32_t page = 0x0F000000;
    p.Map(page, 0x1000, ProtRead | ProtWrite);
    const std::uint32_t old = p.Reserve(4), info = p.Reserve(28);
    // The 16 bytes lie in one page, so that whole page goes from read-write to read-only, 0x02.
    EXPECT_EQ(Kernel32("VirtualProtect", {page, 16, 0x02, old}), 1u);
    EXPECT_EQ(p.Read32(old), 0x04u) << "read-write before";
    // Querying an address inside the page reports the page's start and its new protection.
    EXPECT_EQ(Kernel32("VirtualQuery", {page + 8, info, 28}), 28u);
    EXPECT_EQ(p.Read32(info), page);
    EXPECT_EQ(p.Read32(info + 20), 0x02u) << "read-only now";
}

}  // namespace
}  // namespace emu
