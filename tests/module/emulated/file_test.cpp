// msvcrt's files as the stand-ins serve them: text mode as msvcrt reads and
// writes it, binary mode untouched, writing refused and recorded.
#include <gtest/gtest.h>

#include "fixtures.h"
#include "windows_process.h"

namespace emu {
namespace {

// Builds a `WindowsProcess` over a temporary directory, and `Call` runs an msvcrt export in it,
// returning eax.
class FileTest : public testing::Test {
protected:
    TempDir dir;
    WindowsProcess w{dir.path};
    Process& p = w.process;

    std::uint32_t Call(const char* name, const std::vector<std::uint32_t>& args)
    {
        return p.Call(ExportAddress(w, w.Library("msvcrt.dll").base, name), args).eax;
    }
    // Reads the whole file through fopen and fread in the given mode.
    std::string ReadThrough(const char* name, const char* mode)
    {
        const std::uint32_t file = Call("fopen", {p.PutText(name), p.PutText(mode)});
        if (!file) return "<not opened>";
        const std::uint32_t buffer = p.Reserve(256);
        // At most 256 bytes are read, so a longer file comes back cut short.
        const std::uint32_t n = Call("fread", {buffer, 1, 256, file});
        EXPECT_EQ(Call("fclose", {file}), 0u);
        return p.ReadText(buffer, n).substr(0, n);
    }
};

TEST_F(FileTest, TextModeFoldsCrLfAndStopsAtCtrlZBinaryModeDoesNot)
{
    // The literal is split so that "d" is not read as part of the \x1A escape.
    dir.Write("t.txt", std::string("a\r\nb\rc\x1A" "d", 8));
    // CR LF folds to LF, the lone CR stays, and Ctrl+Z ends the file before "d".
    EXPECT_EQ(ReadThrough("t.txt", "r"), "a\nb\rc");
    EXPECT_EQ(ReadThrough(".\\t.txt", "rt"), "a\nb\rc");
    EXPECT_EQ(ReadThrough("t.txt", "rb"), std::string("a\r\nb\rc\x1A" "d", 8));
    EXPECT_EQ(ReadThrough("absent.txt", "rb"), "<not opened>");
    // Only the three standard records remain, so each `fclose` removed its record and the failed
    // open added none.
    EXPECT_EQ(w.files.size(), 3u);
}

TEST_F(FileTest, SeekingToTheEndGivesTheSizeAndBackToTheStartReadsAgain)
{
    dir.Write("s.bin", "0123456789");
    const std::uint32_t file = Call("fopen", {p.PutText("s.bin"), p.PutText("rb")});
    ASSERT_NE(file, 0u);
    EXPECT_EQ(Call("fseek", {file, 0, 2}), 0u);
    EXPECT_EQ(Call("ftell", {file}), 10u);
    EXPECT_EQ(Call("fseek", {file, 0, 0}), 0u);
    EXPECT_EQ(Call("getc", {file}), static_cast<std::uint32_t>('0'));
    // `w.iob` is stdin's record, which has no host file.
    EXPECT_EQ(Call("fseek", {w.iob, 0, 2}), static_cast<std::uint32_t>(-1)) << "standard input does not seek";
    Call("fclose", {file});
}

TEST_F(FileTest, OpeningForWritingIsRefusedAndRecorded)
{
    for (const char* mode : {"w", "ab", "r+"}) EXPECT_EQ(Call("fopen", {p.PutText("out.txt"), p.PutText(mode)}), 0u);
    EXPECT_EQ(w.writes.size(), 3u);
}

TEST_F(FileTest, StandardOutputTranslatesLineEndsInTextModeOnly)
{
    // Standard output's record is the second in `_iob`.
    const std::uint32_t out = w.iob + 32;
    Call("fputs", {p.PutText("a\nb"), out});
    // After descriptor 1 is set to binary, the LF written by `fwrite` reaches the sink
    // untranslated.
    Call("_setmode", {1, 0x8000});
    Call("fwrite", {p.PutText("c\nd"), 1, 3, out});
    EXPECT_EQ(w.standard_output, "a\r\nbc\nd");
    // The expected "   xy" comes from "%5.2s": the precision keeps two characters and the width
    // pads to five.
    Call("fprintf", {w.iob + 64, p.PutText("%s=%d %5.2s|%X%%\n"), p.PutText("n"), static_cast<std::uint32_t>(-3), p.PutText("xyz"), 255});
    EXPECT_EQ(w.standard_error, "n=-3    xy|FF%\r\n");
}

}  // namespace
}  // namespace emu
