/*
 * Drives CAviWriter by appending 24-bit frames and calling Finish, then judges the file it leaves
 * by probing, decoding or comparing bytes. A FakeWriterHost goes into each writer: tests set its
 * answers beforehand (rotate, missingCodec, answer) and afterwards read what it recorded, such as
 * messages and downloads. Frames are stored bottom row first, with rows padded to RowBytes24. A
 * file is read back after Finish has succeeded, and the failure tests expect a writer that has
 * failed to go on failing. The clockwise turn is also checked alone, pixel by pixel.
 */
#include "MediaTestSupport.h"
#include "TestSupport.h"

#include "platform/media/testing/MediaFixtures.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include <sys/mman.h>
#include <unistd.h>

namespace {

constexpr uint32_t kXvid = FourCc('X', 'V', 'I', 'D');
// Expected word for word in two situations: output errors that surface in Finish, and a frame
// whose size differs from the first one's.
constexpr char16_t kWriteFailed[] = u"동영상 파일에 스트림 출력 문제로 진행이 불가합니다.";

// Averages the absolute byte differences, so lossy coding can be held to a tolerance instead of an
// exact match. n must be above zero, since the sum is divided by it.
double meanDifference(const uint8_t* a, const uint8_t* b, size_t n) {
    double sum = 0;
    for (size_t i = 0; i < n; ++i)
        sum += std::abs(int(a[i]) - int(b[i]));
    return sum / double(n);
}

TEST(AviWriter, WritesOneKeyFrameMpeg4StreamTaggedXvid) {
    ScratchDir dir;
    FakeWriterHost host;
    const std::string path = dir.File("movie.avi");
    std::vector<uint8_t> first;
    {
        // The inner scope destroys the writer before the file is probed.
        CAviWriter writer(path, kXvid, host);
        for (int k = 0; k < 30; ++k) {
            std::vector<uint8_t> frame = MediaFixtures::PatternFrame(320, 240, k);
            // Kept for the comparison with the first decoded picture; the later frames use other
            // pattern seeds.
            if (k == 0) first = frame;
            ASSERT_EQ(writer.AppendFrame(false, 320, 240, frame.data(), 24), kAviOk);
        }
        ASSERT_TRUE(writer.Finish());
    }
    const MediaFixtures::Facts facts = MediaFixtures::Probe(path);
    ASSERT_TRUE(facts.ok);
    EXPECT_EQ(facts.format, "avi");
    ASSERT_EQ(facts.streams.size(), 1u);
    const MediaFixtures::Stream& s = facts.streams[0];
    EXPECT_EQ(s.codec, "mpeg4");
    EXPECT_EQ(MediaFixtures::FourCcText(s.tag), "XVID");
    // One tick of 1001/30000 s is one frame, about 29.97 frames a second, so these 30 frames last
    // 1.001 s.
    EXPECT_EQ(s.timeBaseNum, 1001);
    EXPECT_EQ(s.timeBaseDen, 30000);
    EXPECT_EQ(s.packets, 30);
    // As many key packets as packets: each frame decodes without the ones before it.
    EXPECT_EQ(s.keyPackets, 30);
    EXPECT_EQ(s.width, 320);
    EXPECT_EQ(s.height, 240);
    EXPECT_TRUE(host.messages.empty());

    // The source's last row in memory is the top of the picture.
    int w = 0, h = 0;
    const std::vector<uint8_t> decoded = MediaFixtures::FirstFrame(path, &w, &h);
    ASSERT_EQ(w, 320);
    ASSERT_EQ(h, 240);
    // 320 pixels take 960 bytes, already a multiple of four, so row 239 starts at byte 229440 in
    // both buffers. A picture written upside down would put the bottom row there and miss the
    // tolerance.
    const size_t row = size_t(RowBytes24(320));
    EXPECT_LT(meanDifference(decoded.data() + 239 * row, first.data() + 239 * row, 320 * 3), 8.0);
}

TEST(AviWriter, WritesAtQuantiserThreeNotTwo) {
    // A fixed quantiser of 3 gives visibly smaller frames than the encoder's default of 2.
    ScratchDir dir;
    FakeWriterHost host;
    CAviWriter writer(dir.File("q.avi"), kXvid, host);
    const std::vector<uint8_t> frame = MediaFixtures::PatternFrame(320, 240, 5);
    for (int k = 0; k < 5; ++k)
        ASSERT_EQ(writer.AppendFrame(false, 320, 240, frame.data(), 24), kAviOk);
    ASSERT_TRUE(writer.Finish());
    // Passes true, unlike the other probes here, and is the one whose packetData is read.
    const auto facts = MediaFixtures::Probe(dir.File("q.avi"), true);
    ASSERT_EQ(facts.streams.size(), 1u);
    size_t bytes = 0;
    // Sums the coded packets alone, leaving out container overhead. The limit lies between the two
    // expected sizes: five frames must total less than 117500 bytes.
    for (const auto& p : facts.streams[0].packetData)
        bytes += p.size();
    // This pattern costs about 21 KB a frame at q 3 and 26 KB at q 2.
    EXPECT_LT(bytes / 5, 23500u);
}

TEST(AviWriter, ReadsWideFramesWithPaddedRowsExactly) {
    // 1366 pixels need 4098 bytes, padded to 4100 for a multiple of four. Over 768 rows that gives
    // the 3148800 bytes allocated below.
    ASSERT_EQ(RowBytes24(1366), 4100);
    ScratchDir dir;
    FakeWriterHost host;
    CAviWriter writer(dir.File("wide.avi"), kXvid, host);
    // Exactly the frame's bytes: the sanitizer build catches a read past them.
    std::vector<uint8_t> frame(3148800, 0x40);
    ASSERT_EQ(writer.AppendFrame(false, 1366, 768, frame.data(), 24), kAviOk);
    ASSERT_TRUE(writer.Finish());
    const auto facts = MediaFixtures::Probe(dir.File("wide.avi"));
    ASSERT_EQ(facts.streams.size(), 1u);
    EXPECT_EQ(facts.streams[0].width, 1366);
    EXPECT_EQ(facts.streams[0].height, 768);
}

// Frames whose rows are no multiple of swscale's block, ending right before a page that
// cannot be read: the conversion reads nothing past the frame.
TEST(AviWriter, ReadsNothingPastAFrameThatEndsAtAPageEnd) {
    const long page = sysconf(_SC_PAGESIZE);
    for (const int width : {333, 161, 1366}) {
        const int height = 50;
        const size_t size = size_t(RowBytes24(width) * height);
        // Rounds the frame up to whole pages and adds one as the guard. With 4096-byte pages,
        // width 333 has 1000-byte rows and 50000 bytes in all: 13 pages for data, 14 mapped.
        const size_t pages = (size + size_t(page) - 1) / size_t(page) + 1;
        void* map = mmap(nullptr, pages * size_t(page), PROT_READ | PROT_WRITE,
                         MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        ASSERT_NE(map, MAP_FAILED);
        uint8_t* guard = static_cast<uint8_t*>(map) + (pages - 1) * size_t(page);
        // From here, touching even one byte of the last page faults and stops the test program, so
        // an overrun cannot go unnoticed.
        ASSERT_EQ(mprotect(guard, size_t(page), PROT_NONE), 0);
        // The frame is pushed against the guard, so slack lies in front of it: 3248 bytes in the
        // width 333 example. Its last byte, row padding included, is the last readable one.
        uint8_t* frame = guard - size;
        const std::vector<uint8_t> pattern = MediaFixtures::PatternFrame(width, height, 3);
        // Checked before the copy, because a longer pattern would run into the guard page.
        ASSERT_EQ(pattern.size(), size);
        std::memcpy(frame, pattern.data(), size);
        ScratchDir dir;
        FakeWriterHost host;
        {
            // The writer is gone before the mapping is released. The checks in this scope are
            // EXPECT, so a failure still reaches munmap.
            CAviWriter writer(dir.File("movie.avi"), kXvid, host);
            EXPECT_EQ(writer.AppendFrame(false, width, height, frame, 24), kAviOk) << width;
            EXPECT_TRUE(writer.Finish());
        }
        munmap(map, pages * size_t(page));
    }
}

TEST(AviWriter, TurnFollowsTheBoxOnlyWhenTheCallerAllowsIt) {
    ScratchDir dir;
    // A red bottom-left corner on grey.
    std::vector<uint8_t> frame(size_t(RowBytes24(320)) * 240, 0x80);
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 40; ++x) {
            uint8_t* p = frame.data() + y * RowBytes24(320) + x * 3;
            p[0] = 0, p[1] = 0, p[2] = 255;
        }
    struct Case {
        bool allowTurn;
        int width, height;
    } cases[] = {{true, 240, 320}, {false, 320, 240}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.allowTurn);
        FakeWriterHost host;
        // Set in both cases, so the allowTurn argument alone decides whether the output becomes
        // 240 by 320.
        host.rotate = true;
        const std::string path = dir.File(c.allowTurn ? "turned.avi" : "plain.avi");
        CAviWriter writer(path, kXvid, host);
        ASSERT_EQ(writer.AppendFrame(c.allowTurn, 320, 240, frame.data(), 24), kAviOk);
        ASSERT_TRUE(writer.Finish());
        int w = 0, h = 0;
        const std::vector<uint8_t> decoded = MediaFixtures::FirstFrame(path, &w, &h);
        ASSERT_EQ(w, c.width);
        ASSERT_EQ(h, c.height);
        // The top-left pixel, the last row in memory.
        const uint8_t* topLeft = decoded.data() + (h - 1 - 5) * RowBytes24(w) + 5 * 3;
        // The sample lies five pixels in from the top and left edges, well inside the 40-pixel
        // square and away from colours blurred by coding. A clockwise turn carries the bottom-left
        // corner to the top left, so it is red there; unturned, the same spot stays grey.
        if (c.allowTurn) {
            EXPECT_GT(topLeft[2], 200);
            EXPECT_LT(topLeft[1], 60);
        } else {
            EXPECT_NEAR(topLeft[2], 0x80, 10);
        }
    }
}

TEST(AviWriter, TurnMapsEveryPixelClockwise) {
    const int w = 5, h = 3;
    // The small size makes both paddings count: source rows are 15 bytes padded to 16, turned rows
    // 9 padded to 12. Values 10 * y + x stay distinct because x is below 10.
    std::vector<uint8_t> source(size_t(RowBytes24(w) * h));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            source[size_t(y * RowBytes24(w) + x * 3)] = uint8_t(10 * y + x);
    // The turned picture is h wide and w high, here 60 bytes. The 0xEE filler is above the largest
    // value, 24, so a pixel left unwritten fails the check.
    std::vector<uint8_t> turned(size_t(RowBytes24(h) * w), 0xEE);
    TurnFrameClockwise(w, h, source.data(), turned.data());
    // Traced: source pixel (4, 0), value 4, lands at byte 0, and pixel (0, 2), value 20, at 4 * 12
    // + 6 = 54. Only the first byte of each pixel is compared.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            EXPECT_EQ(turned[size_t((w - 1 - x) * RowBytes24(h) + y * 3)], 10 * y + x)
                << x << "," << y;
}

// A held slide is its first frame's packet again with later times: the file must be the one
// that appending the same bits frame by frame makes, across the seconds and the minute of
// the time codes, turned or not, at sizes that are no multiple of a macroblock.
TEST(AviWriter, RepeatingAFrameWritesTheFileItsBitsWouldAgain) {
    struct Run {
        int seed;  // the picture
        int count; // frames of it in a row
    };
    // The runs are picked for their boundaries. Seed 3 comes twice, so a picture is appended
    // afresh right after its own hold. 1790 + 30 frames pass frame 1800, a minute at 30 counted
    // frames a second, during the second picture's hold. 161 by 50 comes out 50 by 161.
    struct Case {
        const char* name;
        int width, height;
        bool turn;
        std::vector<Run> runs;
    } cases[] = {
        {"holds between pictures", 320, 240, false, {{1, 80}, {2, 1}, {3, 47}, {3, 33}}},
        {"past a minute", 64, 48, false, {{4, 1790}, {5, 30}}},
        {"odd size, turned", 161, 50, true, {{6, 3}, {7, 40}}},
    };
    ScratchDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeWriterHost host;
        // The appends below always allow a turn, so here the host's setting alone decides it.
        host.rotate = c.turn;
        const std::string plain = dir.File("plain.avi"), repeated = dir.File("repeated.avi");
        {
            // Both writers are open together and fed in step, sharing one host, so its message
            // list covers both.
            CAviWriter bits(plain, kXvid, host), again(repeated, kXvid, host);
            for (const Run& run : c.runs) {
                const std::vector<uint8_t> frame =
                    MediaFixtures::PatternFrame(c.width, c.height, run.seed);
                for (int k = 0; k < run.count; ++k) {
                    ASSERT_EQ(bits.AppendFrame(true, c.width, c.height, frame.data(), 24), kAviOk);
                    // The first frame of a run must be appended in full, since a repeat would
                    // write the previous run's picture again.
                    ASSERT_EQ(k == 0 ? again.AppendFrame(true, c.width, c.height, frame.data(), 24)
                                     : again.RepeatLastFrame(),
                              kAviOk);
                }
            }
            // A repeated frame counts just as an appended one does.
            EXPECT_EQ(again.FrameCount(), bits.FrameCount());
            ASSERT_TRUE(bits.Finish());
            ASSERT_TRUE(again.Finish());
        }
        const std::vector<uint8_t> expected = ReadFileBytes(plain);
        // Without this, two empty files would compare equal and pass.
        ASSERT_GT(expected.size(), 0u);
        EXPECT_TRUE(ReadFileBytes(repeated) == expected);
        EXPECT_TRUE(host.messages.empty());
    }
}

TEST(AviWriter, RepeatsNothingBeforeTheFirstFrameOrAfterAFailure) {
    ScratchDir dir;
    FakeWriterHost host;
    CAviWriter writer(dir.File("none.avi"), kXvid, host);
    // A repeat with nothing to repeat fails without creating the file, and leaves the writer
    // usable: the append below succeeds.
    EXPECT_EQ(writer.RepeatLastFrame(), kAviFail);
    EXPECT_FALSE(FileExists(dir.File("none.avi")));
    const std::vector<uint8_t> frame = MediaFixtures::PatternFrame(64, 48, 0);
    ASSERT_EQ(writer.AppendFrame(false, 64, 48, frame.data(), 24), kAviOk);
    ASSERT_EQ(writer.RepeatLastFrame(), kAviOk);
    // A depth of 32 puts the writer into its failed state, so the next repeat is refused although
    // an earlier frame exists.
    EXPECT_EQ(writer.AppendFrame(false, 64, 48, frame.data(), 32), kAviFail);
    EXPECT_EQ(writer.RepeatLastFrame(), kAviFail);
    // The one message belongs to the refused depth; both refused repeats were silent.
    EXPECT_EQ(host.messages.size(), 1u);
    // One append and one repeat succeeded; refused calls add nothing.
    EXPECT_EQ(writer.FrameCount(), 2);
}

TEST(AviWriter, AnUnwritablePathIsToldOnceThenFailsSilently) {
    FakeWriterHost host;
    CAviWriter writer("/nonexistent-folder/movie.avi", kXvid, host);
    const std::vector<uint8_t> frame = MediaFixtures::PatternFrame(64, 48, 0);
    EXPECT_EQ(writer.AppendFrame(false, 64, 48, frame.data(), 24), kAviFail);
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_EQ(host.messages[0], u"현재 파일(/nonexistent-folder/movie.avi)은 사용중입니다.");
    EXPECT_EQ(host.logClears, 1);
    // The second attempt fails again but adds no message, so a caller looping over frames does not
    // flood the user.
    EXPECT_EQ(writer.AppendFrame(false, 64, 48, frame.data(), 24), kAviFail);
    EXPECT_EQ(host.messages.size(), 1u);
    EXPECT_FALSE(writer.Finish());
}

TEST(AviWriter, AMissingEncoderAsksOnceAndOkOpensTheCodecPage) {
    ScratchDir dir;
    const std::vector<uint8_t> frame = MediaFixtures::PatternFrame(64, 48, 0);
    for (const Prompter::Answer answer : {Prompter::kAnswerOk, Prompter::kAnswerCancel}) {
        // A new host for each answer starts its messages and downloads from nothing.
        FakeWriterHost host;
        host.missingCodec = kXvid;
        host.answer = answer;
        const std::string path = dir.File("nocodec.avi");
        CAviWriter writer(path, kXvid, host);
        EXPECT_EQ(writer.AppendFrame(false, 64, 48, frame.data(), 24), kAviFail);
        // The second append must not ask again, whichever answer was given.
        EXPECT_EQ(writer.AppendFrame(false, 64, 48, frame.data(), 24), kAviFail);
        ASSERT_EQ(host.messages.size(), 1u);
        EXPECT_EQ(host.messages[0], u"무비작성에 필요한 xvid 코덱이 설치되어 있지 않습니다. \n\r "
                                    u"지금 다운로드하시겠습니까?");
        EXPECT_EQ(host.lastButtons, Prompter::kButtonsOkCancel);
        // Only an OK answer leads to the download page, and just once over the two appends.
        EXPECT_EQ(host.downloads, answer == Prompter::kAnswerOk ? 1 : 0);
        EXPECT_FALSE(FileExists(path));
    }
}

TEST(AviWriter, AFullDiskShowsAtFinish) {
    FakeWriterHost host;
    // On Linux this device opens normally but fails each write as if the disk were full.
    CAviWriter writer("/dev/full", kXvid, host);
    const std::vector<uint8_t> frame = MediaFixtures::PatternFrame(64, 48, 0);
    // These three small frames are still accepted, so an append result of kAviOk does not prove
    // the data was stored; the caller has to check Finish.
    for (int k = 0; k < 3; ++k)
        ASSERT_EQ(writer.AppendFrame(false, 64, 48, frame.data(), 24), kAviOk);
    EXPECT_FALSE(writer.Finish());
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_EQ(host.messages[0], kWriteFailed);
}

TEST(AviWriter, RefusesFramesItCannotWrite) {
    ScratchDir dir;
    const std::vector<uint8_t> frame = MediaFixtures::PatternFrame(64, 48, 0);
    {
        FakeWriterHost host;
        CAviWriter writer(dir.File("bits.avi"), kXvid, host);
        // The frame itself is a valid 24-bit one; the stated depth alone gets it refused, with a
        // message of its own.
        EXPECT_EQ(writer.AppendFrame(false, 64, 48, frame.data(), 32), kAviFail);
        ASSERT_EQ(host.messages.size(), 1u);
        EXPECT_EQ(host.messages[0], u"영상과 코덱의 형식이 일치하지 않습니다.");
    }
    {
        FakeWriterHost host;
        CAviWriter writer(dir.File("size.avi"), kXvid, host);
        ASSERT_EQ(writer.AppendFrame(false, 64, 48, frame.data(), 24), kAviOk);
        // Both shapes take 9216 bytes, 192 * 48 and 144 * 64, so a byte count could not tell them
        // apart; width and height must be compared.
        const std::vector<uint8_t> other = MediaFixtures::PatternFrame(48, 64, 0);
        EXPECT_EQ(writer.AppendFrame(false, 48, 64, other.data(), 24), kAviFail);
        ASSERT_EQ(host.messages.size(), 1u);
        EXPECT_EQ(host.messages[0], kWriteFailed);
        // Going back to the first size does not help: the failure is permanent for this writer.
        EXPECT_EQ(writer.AppendFrame(false, 64, 48, frame.data(), 24), kAviFail);
        EXPECT_FALSE(writer.Finish());
        // One frame had been accepted, yet no partial movie is left behind after the failure.
        EXPECT_FALSE(FileExists(dir.File("size.avi")));
    }
}

} // namespace
