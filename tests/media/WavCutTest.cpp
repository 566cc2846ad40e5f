/*
 * Checks how AviAddWaveRange cuts a piece out of a PCM WAV file and adds it to a record, which
 * AviCloseFile then finishes as the output file. The tests build their source files byte by byte,
 * cut them in a scratch folder and compare the output with the source bytes. The order is create,
 * add, close; closing takes the record over, and a record that took no sound closes with an error
 * and leaves no file.
 */
#include "TestSupport.h"

#include "platform/media/AviWave.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

// A canonical WAV of seconds of rate Hz, with bytes numbered so that any shift shows.
std::vector<uint8_t> makeWav(int channels, int bits, int rate, double seconds) {
    const uint32_t block = uint32_t(channels * bits / 8);
    // The sample count is cut to a whole number before it is multiplied, so the data ends on a
    // whole frame. Two channels of 16 bits make a block of 4 bytes, and one second at 44100 Hz
    // makes 176400 bytes; with the 44 header bytes that is 176444.
    const uint32_t data = uint32_t(rate * seconds) * block;
    ByteWriter w;
    w.Bytes({'R', 'I', 'F', 'F'}).U32(36 + data).Bytes({'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    w.U32(16).U16(1).U16(uint32_t(channels)).U32(uint32_t(rate)).U32(uint32_t(rate) * block);
    w.U16(block).U16(uint32_t(bits)).Bytes({'d', 'a', 't', 'a'}).U32(data);
    // The byte i * 7 alone would repeat after 256 bytes; the added i >> 8 makes a shift by 256
    // visible too.
    for (uint32_t i = 0; i < data; ++i)
        w.U8(i * 7 + (i >> 8));
    return w.Data();
}

// Here a is the seconds dropped from the front and b the seconds dropped from the back; start and
// bytes describe the piece expected from the source's data.
struct CutCase {
    double a, b;
    int64_t start;
    int64_t bytes; // 0: refused
};

// A cut that starts inside the sound begins one frame early, and the last frame is left out. For
// {0.3, 0.2}, 0.3 s is byte 52920, less 4 is 52916, and the remaining 0.5 s is 88200 bytes.
// Without a front cut the piece starts at 0 and has 176400 - 4 = 176396 bytes. With {0.8, 0.7} the
// two cuts overlap, so nothing is left.
TEST(WavCut, KeepsTheBytesBetweenTheMarks) {
    ScratchDir dir;
    const std::vector<uint8_t> source = makeWav(2, 16, 44100, 1.0);
    ASSERT_EQ(source.size(), 176444u);
    WriteFileBytes(dir.File("in.wav"), source);
    // Whole sample frames of 4 bytes: a piece of one at the end is a packet no decoder takes.
    const CutCase cases[] = {
        {0, 0, 0, 176396},
        {0.5, 0, 88196, 88200},
        {0.3, 0.2, 52916, 88200},
        {0.8, 0.7, 0, 0},
    };
    int n = 0;
    for (const CutCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.a << " " << c.b);
        const std::string out = dir.File("out" + std::to_string(n++) + ".wav");
        auto record = AviCreateFile(out);
        ASSERT_TRUE(record);
        AviWaveInfo info;
        const int32_t result =
            AviAddWaveRange(&info, record.get(), dir.File("in.wav").c_str(), c.a, c.b);
        EXPECT_EQ(info.nChannels, 2);
        EXPECT_EQ(info.wBitsPerSample, 16);
        if (c.bytes == 0) {
            EXPECT_EQ(result, kAviErrBadParam);
            EXPECT_NE(AviCloseFile(std::move(record)), 0);
            EXPECT_FALSE(FileExists(out)); // nothing written
            continue;
        }
        ASSERT_EQ(result, 0);
        ASSERT_EQ(AviCloseFile(std::move(record)), 0);
        const std::vector<uint8_t> written = ReadFileBytes(out);
        ASSERT_EQ(written.size(), 44 + size_t(c.bytes));
        // Three of the size field's four bytes are enough for the sizes used here.
        EXPECT_EQ(written[40] | written[41] << 8 | written[42] << 16, c.bytes); // data size
        EXPECT_EQ(c.bytes % 4, 0);
        // Bytes 8 to 35 hold the WAVE tag and the format chunk, which a cut leaves alone; the RIFF
        // size before them depends on the length.
        EXPECT_TRUE(std::equal(written.begin() + 8, written.begin() + 36, source.begin() + 8));
        const std::vector<uint8_t> expected(source.begin() + 44 + c.start,
                                            source.begin() + 44 + c.start + c.bytes);
        EXPECT_TRUE(std::equal(expected.begin(), expected.end(), written.begin() + 44));
    }
}

TEST(WavCut, ASecondFileOfAnotherFormatIsRefusedAndTheRecordStaysUsable) {
    ScratchDir dir;
    WriteFileBytes(dir.File("stereo.wav"), makeWav(2, 16, 8000, 0.5));
    WriteFileBytes(dir.File("mono.wav"), makeWav(1, 16, 8000, 0.5));
    auto record = AviCreateFile(dir.File("out.wav"));
    AviWaveInfo info;
    ASSERT_EQ(AviAddWaveRange(&info, record.get(), dir.File("stereo.wav").c_str(), 0, 0), 0);
    EXPECT_EQ(AviAddWaveRange(&info, record.get(), dir.File("mono.wav").c_str(), 0, 0),
              int32_t(0x80044066));
    EXPECT_EQ(info.nChannels, 1); // told even on a mismatch
    EXPECT_EQ(AviAddWaveRange(&info, record.get(), dir.File("stereo.wav").c_str(), 0, 0), 0);
    EXPECT_EQ(AviCloseFile(std::move(record)), 0);
    // Half a second of stereo is 16000 bytes, and each accepted add leaves out one frame of 4. The
    // refused mono file between them adds nothing.
    EXPECT_EQ(ReadFileBytes(dir.File("out.wav")).size(), 44u + 2 * (16000 - 4));
}

TEST(WavCut, ArgumentAndFileErrorsHaveTheirCodes) {
    ScratchDir dir;
    WriteFileBytes(dir.File("in.wav"), makeWav(2, 16, 8000, 0.1));
    AviWaveInfo info;
    EXPECT_EQ(AviAddWaveRange(&info, nullptr, dir.File("in.wav").c_str(), 0, 0),
              int32_t(0x8004406C));
    auto record = AviCreateFile(dir.File("out.wav"));
    EXPECT_EQ(AviAddWaveRange(&info, record.get(), nullptr, 0, 0), int32_t(0x8004406A));
    EXPECT_EQ(AviAddWaveRange(&info, record.get(), dir.File("missing.wav").c_str(), 0, 0),
              int32_t(0x8004406F));
    // This file is well formed but holds only 0.1 s, 3200 bytes, and is refused, whereas another
    // test's 4000 bytes are accepted.
    EXPECT_EQ(AviAddWaveRange(&info, record.get(), dir.File("in.wav").c_str(), 0, 0),
              int32_t(0x800440C7));
    EXPECT_NE(AviCloseFile(std::move(record)), 0);
    EXPECT_FALSE(FileExists(dir.File("out.wav")));
    EXPECT_EQ(AviCloseFile(nullptr), int32_t(0x8004406C));
    EXPECT_FALSE(AviCreateFile(dir.File("no-folder/out.wav")));
}

// Files the fixed-offset reading got wrong: each is refused as a bad format.
TEST(WavCut, RefusesFilesThatAreNotPlainPcm) {
    const std::vector<uint8_t> good = makeWav(2, 16, 8000, 0.1);
    // Overwrites bytes in a copy, so good stays intact for the next case. The offsets are those of
    // makeWav's header: 20 is the format tag, 22 the channels, 24 the rate, 32 the block align, 34
    // the bits and 40 the data size.
    auto patched = [&](size_t at, std::vector<uint8_t> bytes) {
        std::vector<uint8_t> v = good;
        std::copy(bytes.begin(), bytes.end(), v.begin() + long(at));
        return v;
    };
    ByteWriter extensible;
    extensible.Bytes({'R', 'I', 'F', 'F'})
        .U32(4 + 8 + 40 + 8 + 400)
        .Bytes({'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    extensible.U32(40).U16(0xFFFE).U16(2).U32(8000).U32(32000).U16(4).U16(16).U16(22).U16(16);
    extensible.U32(3).Bytes({1, 0, 0, 0, 0, 0, 0x10, 0, 0x80, 0, 0, 0xAA, 0, 0x38, 0x9B, 0x71});
    extensible.Bytes({'d', 'a', 't', 'a'}).U32(400).Zeros(400);
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"shorter than a header", std::vector<uint8_t>(good.begin(), good.begin() + 30)},
        {"RIFF size past the end", patched(4, {0xFF, 0xFF, 0xFF, 0x00})},
        {"data size past the end", patched(40, {0xFF, 0xFF, 0x00, 0x00})},
        {"block align 0", patched(32, {0, 0})},
        {"block align not channels x bits", patched(32, {6, 0})},
        {"not PCM", patched(20, {0x55, 0})},
        {"no channels", patched(22, {0, 0})},
        {"rate 0", patched(24, {0, 0, 0, 0})},
        {"12 bits", patched(34, {12, 0})},
        {"40-byte extensible format", extensible.Data()},
        {"not RIFF", patched(0, {'R', 'I', 'F', 'X'})},
    };
    ScratchDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteFileBytes(dir.File("in.wav"), c.bytes);
        auto record = AviCreateFile(dir.File("out.wav"));
        AviWaveInfo info;
        EXPECT_EQ(AviAddWaveRange(&info, record.get(), dir.File("in.wav").c_str(), 0, 0),
                  kAviErrBadFormat);
    }
}

TEST(WavCut, WalksPastLongerFormatChunksAndOtherChunks) {
    // An 18-byte "fmt " chunk and a LIST chunk before the data, as many editors write them.
    ByteWriter w;
    const uint32_t data = 4000;
    // The RIFF size counts the WAVE tag (4), the format chunk (8 + 18), the LIST chunk (8 + 5 + 1
    // pad byte) and the data chunk. The pad byte is not part of the LIST chunk's own size of 5, so
    // a reader that skips only 5 bytes misses the data chunk.
    w.Bytes({'R', 'I', 'F', 'F'}).U32(4 + 26 + 14 + 8 + data);
    w.Bytes({'W', 'A', 'V', 'E', 'f', 'm', 't', ' '}).U32(18).U16(1).U16(2).U32(8000).U32(32000);
    w.U16(4).U16(16).U16(0);
    w.Bytes({'L', 'I', 'S', 'T'}).U32(5).Bytes({'I', 'N', 'F', 'O', 'x'}).U8(0); // odd, padded
    w.Bytes({'d', 'a', 't', 'a'}).U32(data);
    for (uint32_t i = 0; i < data; ++i)
        w.U8(i * 3);
    ScratchDir dir;
    WriteFileBytes(dir.File("in.wav"), w.Data());
    auto record = AviCreateFile(dir.File("out.wav"));
    AviWaveInfo info;
    ASSERT_EQ(AviAddWaveRange(&info, record.get(), dir.File("in.wav").c_str(), 0, 0), 0);
    ASSERT_EQ(AviCloseFile(std::move(record)), 0);
    const std::vector<uint8_t> out = ReadFileBytes(dir.File("out.wav"));
    ASSERT_EQ(out.size(), 44u + data - 4); // the data less two, in whole frames
    for (size_t i = 0; i < data - 4; ++i)
        ASSERT_EQ(out[44 + i], uint8_t(i * 3)) << i;
}

TEST(WavCut, AFifoIsNotWaitedFor) {
    ScratchDir dir;
    const std::string fifo = dir.File("pipe.wav");
    // Nobody opens the other end of the pipe, so a plain blocking open for reading would hang the
    // test here.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    auto record = AviCreateFile(dir.File("out.wav"));
    AviWaveInfo info;
    EXPECT_EQ(AviAddWaveRange(&info, record.get(), fifo.c_str(), 0, 0), kAviErrFileOpen);
}

} // namespace
