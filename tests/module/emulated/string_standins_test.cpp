// msvcrt's memory and string routines, and the code page conversions, on
// guest memory; expected bytes from the published Windows-1251 table.
#include "standin_test.h"

namespace emu {
namespace {

TEST_F(StandinTest, StringRoutinesWorkOnGuestMemory)
{
    // "abcabc" and "abd" first differ at index 2 ('c' against 'd').
    const std::uint32_t abc = p.PutText("abcabc"), abd = p.PutText("abd");
    EXPECT_EQ(Msvcrt("strlen", {abc}), 6u);
    EXPECT_EQ(Msvcrt("strchr", {abc, 'c'}), abc + 2);
    EXPECT_EQ(Msvcrt("strchr", {abc, 0}), abc + 6) << "the terminator is part of the string";
    EXPECT_EQ(Msvcrt("strchr", {abc, 'z'}), 0u);
    // Only the first two bytes, "ab", are searched, so the 'c' at index 2 is not found.
    EXPECT_EQ(Msvcrt("memchr", {abc, 'c', 2}), 0u);
    EXPECT_EQ(Msvcrt("strncmp", {abc, abd, 2}), 0u);
    EXPECT_LT(static_cast<std::int32_t>(Msvcrt("strncmp", {abc, abd, 3})), 0);
    EXPECT_LT(static_cast<std::int32_t>(Msvcrt("strcmp", {abc, abd})), 0);
    // The buffer is filled with 'x' first, so the sixth byte shows that strncpy wrote exactly 5
    // bytes.
    const std::uint32_t buffer = p.Reserve(8);
    Msvcrt("memset", {buffer, 'x', 8});
    Msvcrt("strncpy", {buffer, abd, 5});
    EXPECT_EQ(p.ReadBytes(buffer, 6), (std::vector<std::uint8_t>{'a', 'b', 'd', 0, 0, 'x'})) << "pads with NULs to n";
    // The source and destination ranges overlap by two bytes.
    Msvcrt("memmove", {abc + 1, abc, 3});
    EXPECT_EQ(p.ReadText(abc), "aabcbc") << "overlapping moves";
    EXPECT_EQ(Msvcrt("atoi", {p.PutText("  -42x")}), static_cast<std::uint32_t>(-42));
}

TEST_F(StandinTest, CodePageConversionsFollowWindows1251AndUtf8)
{
    // "Київ" in Windows-1251 and UTF-16.
    const std::string cp1251 = "\xCA\xE8\xBF\xE2";
    const std::u16string utf16 = u"\u041A\u0438\u0457\u0432";
    const std::uint32_t wide = p.Reserve(64), narrow = p.Reserve(64);
    // The explicit length of 4 leaves the terminator out of the count.
    EXPECT_EQ(Kernel32("MultiByteToWideChar", {1251, 0, p.PutText(cp1251), 4, wide, 32}), 4u);
    EXPECT_EQ(p.ReadWide(wide, 4).substr(0, 4), utf16);
    // Length -1 counts the terminator. The four letters take two UTF-8 bytes each, so 4 * 2 + 1 =
    // 9.
    EXPECT_EQ(Kernel32("WideCharToMultiByte", {65001, 0, p.PutWide(utf16), 0xFFFFFFFF, narrow, 64, 0, 0}), 9u)
        << "eight bytes and the terminator";
    EXPECT_EQ(p.ReadText(narrow), "\xD0\x9A\xD0\xB8\xD1\x97\xD0\xB2");
    // A destination size of 0 is only a size query, so the pointer may be 0.
    EXPECT_EQ(Kernel32("WideCharToMultiByte", {65001, 0, p.PutWide(utf16), 4, 0, 0, 0, 0}), 8u) << "the size asked for";
    // The 9 bytes in narrow give 5 UTF-16 units with the terminator, and the capacity is 2.
    EXPECT_EQ(Kernel32("MultiByteToWideChar", {65001, 0, narrow, 0xFFFFFFFF, wide, 2}), 0u) << "too little room";
    EXPECT_EQ(Kernel32("GetLastError", {}), 122u);
}

}  // namespace
}  // namespace emu
