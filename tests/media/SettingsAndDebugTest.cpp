/*
 * Checks the compressor list, the compressor number kept in DexCompress.ini, and the debug output.
 * The settings tests point BRISCA_HOME at a scratch folder, write the ini file there themselves
 * and read it back through the settings functions, so both sides must agree on its path. The debug
 * tests install a sink that collects lines in a vector, or capture stderr while FFmpeg reads
 * damaged input.
 */
#include "TestSupport.h"

#include "platform/DebugSink.h"
#include "platform/media/CompressorList.h"
#include "platform/media/DebugPrintf.h"
#include "platform/media/MediaDetector.h"
#include "platform/media/MediaJobs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

namespace {

// The scratch folder is a member, so it exists before SetUp names it in BRISCA_HOME and is still
// there when TearDown unsets the variable.
class HomeFolder : public testing::Test {
protected:
    void SetUp() override { setenv("BRISCA_HOME", dir.Path().c_str(), 1); }
    void TearDown() override { unsetenv("BRISCA_HOME"); }
    std::string ini() const { return dir.File("DexCompress.ini"); }
    ScratchDir dir;
};

TEST(CompressorList, ListsTheVideoEncodersWithoutOpeningThem) {
    const std::vector<CompressorEntry> list = ListVideoCompressors();
    ASSERT_FALSE(list.empty());
    const auto mpeg4 = std::find_if(list.begin(), list.end(),
                                    [](const CompressorEntry& e) { return e.name == "mpeg4"; });
    // Both this check and the null check on the bound entry are fatal, because the lines after
    // them dereference the result.
    ASSERT_NE(mpeg4, list.end());
    EXPECT_FALSE(mpeg4->longName.empty());
    for (const CompressorEntry& e : list)
        EXPECT_FALSE(e.longName.empty()) << e.name;
    // The binding keeps the listed entry: the same position gives the same encoder.
    const int index = int(mpeg4 - list.begin());
    ASSERT_NE(BindCompressor(list, index), nullptr);
    EXPECT_EQ(BindCompressor(list, index)->name, "mpeg4");
}

// The number is read as a leading integer: blanks are skipped, digits count up to the first other
// character, and an overflow stops at 2147483647. A missing file gives 1, while an entry without
// digits gives 0.
TEST_F(HomeFolder, TheStoredChoiceReadsAsTheMakerAlwaysRead) {
    EXPECT_EQ(ReadCompressorNumber(), 1); // no file
    const std::vector<CompressorEntry> three = {{"a", "A"}, {"b", "B"}, {"c", "C"}};
    struct Case {
        const char* text;
        int number;
    } cases[] = {{"7", 7}, {"abc", 0}, {" 12abc", 12}, {"-3", -3}, {"99999999999", 2147483647},
                 {"", 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Empties the file, so that no case can read the value the case before it left.
        WriteFileBytes(ini(), {});
        ASSERT_TRUE(WriteProfileString(ini(), "DexCompress", "CompressorNumber", c.text));
        EXPECT_EQ(ReadCompressorNumber(), c.number);
    }
    EXPECT_EQ(BindCompressor(three, 7), nullptr); // past the list: nothing, silently
    EXPECT_EQ(BindCompressor(three, -1), nullptr);
    EXPECT_EQ(BindCompressor(three, 2)->name, "c");
}

// Section and key are found whatever their case and the blanks around '=', so "compressornumber =
// 4" reads as 4.
TEST_F(HomeFolder, WritingKeepsTheRestOfTheFile) {
    const std::string text = "[Other]\nKey=1\n[DexCompress]\ncompressornumber = 4\nMore=x\n";
    WriteFileBytes(ini(), std::vector<uint8_t>(text.begin(), text.end()));
    EXPECT_EQ(ReadCompressorNumber(), 4);
    ASSERT_TRUE(WriteCompressorNumber(2));
    EXPECT_EQ(ReadCompressorNumber(), 2);
    EXPECT_EQ(ReadProfileString(ini(), "Other", "Key", ""), "1");
    EXPECT_EQ(ReadProfileString(ini(), "DexCompress", "More", ""), "x");
    const std::string longValue(600, '9');
    ASSERT_TRUE(WriteProfileString(ini(), "DexCompress", "Long", longValue));
    // A read gives at most 255 characters: of the 600 nines written, 255 come back.
    EXPECT_EQ(ReadProfileString(ini(), "DexCompress", "Long", "").size(), 255u);
    // An unwritable folder leaves the old file.
    unsetenv("BRISCA_HOME");
    EXPECT_FALSE(WriteProfileString(dir.File("no/DexCompress.ini"), "DexCompress", "K", "1"));
}

// The installed sink captures this fixture, so TearDown has to remove it before the fixture is
// destroyed.
class CapturedDebug : public testing::Test {
protected:
    void SetUp() override {
        DebugSink::Install([this](std::u16string_view line) { lines.emplace_back(line); });
    }
    void TearDown() override { DebugSink::Install(nullptr); }
    std::vector<std::u16string> lines;
};

TEST_F(CapturedDebug, CutsLinesAt1023Characters) {
    const std::string text(2000, 'x');
    DebugPrintf("%s", text.c_str());
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].size(), 1023u);
    DebugPrintError(int32_t(0x80004002), "Can't get IFileSinkFilter");
    EXPECT_EQ(lines.back(), u"오류 80004002: Can't get IFileSinkFilter\n");
}

TEST_F(CapturedDebug, FfmpegSaysNothingOnTheTerminal) {
    ScratchDir dir;
    // A damaged MPEG stream makes the demuxer and decoders complain.
    std::vector<uint8_t> junk(20000);
    for (size_t i = 0; i < junk.size(); ++i)
        junk[i] = uint8_t(i * 131 + (i >> 5));
    const uint8_t start[] = {0x00, 0x00, 0x01, 0xBA};
    std::copy(std::begin(start), std::end(start), junk.begin());
    WriteFileBytes(dir.File("bad.mpg"), junk);
    testing::internal::CaptureStderr();
    MediaDetector d;
    // The results of the open and the conversion are ignored, since either may fail on this input;
    // only the silence on stderr counts.
    d.Open(dir.File("bad.mpg"));
    JobControl control;
    ConvertSoundToWav(dir.File("bad.mpg"), dir.File("out.wav"), control);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

} // namespace
