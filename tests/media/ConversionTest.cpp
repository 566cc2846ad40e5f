/*
 * Drives the jobs that turn sound into WAV, re-encode MJPEG and join a video with a WAV, on real
 * media encoded on the spot. A recipe describes the source, the fixture maker writes it into a
 * scratch folder, and the job then works on plain paths with a JobControl. The returned JobResult
 * is checked first, since the later checks read the file the job wrote, either as raw header bytes
 * or through a probe. Several failing runs also check that no output file appears.
 */
#include "TestSupport.h"

#include "platform/media/MediaJobs.h"
#include "platform/media/WavFile.h"
#include "platform/media/testing/MediaFixtures.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

using MediaFixtures::Recipe;

struct SoundCase {
    const char* name;
    Recipe recipe;
    const char* encoder; // skipped when the library lacks it
};

// The recipe comes in by value and its sound fields are left alone, so a sound-only recipe becomes
// a movie with that sound.
Recipe withVideo(Recipe s, const char* videoCodec, int frames) {
    s.videoCodec = videoCodec;
    s.width = 160;
    s.height = 120;
    s.frames = frames;
    return s;
}

TEST(SoundToWav, DecodesEverySoundTheMakerOffers) {
    const SoundCase cases[] = {
        {"mp3", MediaFixtures::Sound("mp3", "libmp3lame", 44100, 2, 2.0), "libmp3lame"},
        {"mpeg-ps", withVideo(MediaFixtures::Sound("mpeg", "mp2", 44100, 2, 2.0), "mpeg1video", 50),
         "mp2"},
        {"avi pcm", withVideo(MediaFixtures::Sound("avi", "pcm_s16le", 22050, 1, 2.0), "mpeg4", 50),
         "pcm_s16le"},
        {"avi mp2", withVideo(MediaFixtures::Sound("avi", "mp2", 48000, 2, 2.0), "mpeg4", 50),
         "mp2"},
        {"asf wma", withVideo(MediaFixtures::Sound("asf", "wmav2", 22050, 2, 2.0), "wmv2", 50),
         "wmav2"},
        {"six channels", MediaFixtures::Sound("wav", "pcm_s16le", 48000, 6, 1.5), "pcm_s16le"},
    };
    ScratchDir dir;
    for (const SoundCase& c : cases) {
        SCOPED_TRACE(c.name);
        if (!MediaFixtures::HasEncoder(c.encoder)) {
            // A missing encoder is a non-fatal failure here, so the remaining cases still run.
            ADD_FAILURE() << "no " << c.encoder << " encoder in this FFmpeg";
            continue;
        }
        // The name has no extension, so the job can't learn the format from it. The next case
        // overwrites the same file.
        const std::string source = dir.File("source");
        ASSERT_TRUE(MediaFixtures::Make(source, c.recipe));
        const std::string out = dir.File("out.wav");
        // A new control for each case, so the progress seen below comes from this conversion
        // alone.
        JobControl control;
        ASSERT_EQ(ConvertSoundToWav(source, out, control), JobResult::kDone);
        EXPECT_GT(control.progress.load(), 0);
        const std::vector<uint8_t> wav = ReadFileBytes(out);
        // Fatal, because the fixed offsets below would read past the end of a shorter file.
        ASSERT_GT(wav.size(), 44u);
        EXPECT_EQ(std::memcmp(wav.data() + 36, "data", 4), 0); // the 44-byte header
        EXPECT_EQ(wav[20] | wav[21] << 8, 1);                  // PCM
        EXPECT_EQ(wav[34], 16);
        // The low byte of the channel count is enough, as the job gives one or two: six channels
        // are mixed down to min(6, 2) = 2, mono stays 1.
        const int channels = wav[22];
        EXPECT_EQ(channels, std::min(c.recipe.audioChannels, 2));
        const uint32_t rate = uint32_t(wav[24] | wav[25] << 8 | wav[26] << 16);
        EXPECT_EQ(rate, uint32_t(c.recipe.audioRate));
        // Two bytes per 16-bit sample: the six-channel case should hold 1.5 * 48000 * 2 * 2 =
        // 288000 bytes. The tolerance leaves room for codecs that work in whole frames; one MP3
        // frame of 1152 samples at 44100 is already 0.026 s.
        const double seconds = double(wav.size() - 44) / (rate * channels * 2);
        EXPECT_NEAR(seconds, c.recipe.audioSeconds, 0.05);
    }
}

TEST(SoundToWav, AMovieWithoutSoundIsNotConverted) {
    ScratchDir dir;
    ASSERT_TRUE(MediaFixtures::Make(dir.File("silent.wmv"),
                                    MediaFixtures::Movie("asf", "wmv2", 25, 160, 120)));
    JobControl control;
    EXPECT_EQ(ConvertSoundToWav(dir.File("silent.wmv"), dir.File("out.wav"), control),
              JobResult::kInputFailed);
    EXPECT_FALSE(FileExists(dir.File("out.wav")));
    EXPECT_EQ(ConvertSoundToWav(dir.File("missing.mp3"), dir.File("out.wav"), control),
              JobResult::kInputFailed);
}

TEST(SoundToWav, RefusesFormatsOutsideTheList) {
    // A raw AC-3 file is a format no movie maker offers; its demuxer is never tried.
    ScratchDir dir;
    if (!MediaFixtures::HasEncoder("ac3")) GTEST_SKIP();
    // The file must be made successfully, so that the failure below can only come from the
    // conversion.
    ASSERT_TRUE(MediaFixtures::Make(dir.File("sound.ac3"),
                                    MediaFixtures::Sound("ac3", "ac3", 48000, 2, 0.5)));
    JobControl control;
    EXPECT_EQ(ConvertSoundToWav(dir.File("sound.ac3"), dir.File("out.wav"), control),
              JobResult::kInputFailed);
}

TEST(SoundToWav, StopsWhenCancelled) {
    ScratchDir dir;
    ASSERT_TRUE(MediaFixtures::Make(dir.File("in.wav"),
                                    MediaFixtures::Sound("wav", "pcm_s16le", 8000, 1, 1)));
    JobControl control;
    // Set before the call, so the test needs no second thread and no timing: the job must see the
    // flag itself.
    control.cancel = true;
    EXPECT_EQ(ConvertSoundToWav(dir.File("in.wav"), dir.File("out.wav"), control),
              JobResult::kCancelled);
    EXPECT_FALSE(FileExists(dir.File("out.wav")));
}

TEST(MjpegReencode, GivesTheWritersStreamAtTheSourcesRate) {
    ScratchDir dir;
    Recipe s = MediaFixtures::Movie("avi", "mjpeg", 40, 160, 120);
    // Differs from the 25 a second the fixtures otherwise use, so a writer with a fixed rate would
    // fail the check below.
    s.rateNum = 15;
    ASSERT_TRUE(MediaFixtures::Make(dir.File("in.avi"), s));
    JobControl control;
    ASSERT_EQ(ReencodeMjpegAvi(dir.File("in.avi"), dir.File("out.avi"), control), JobResult::kDone);
    const auto facts = MediaFixtures::Probe(dir.File("out.avi"));
    ASSERT_EQ(facts.streams.size(), 1u);
    const auto& v = facts.streams[0];
    EXPECT_EQ(v.codec, "mpeg4");
    EXPECT_EQ(MediaFixtures::FourCcText(v.tag), "XVID");
    EXPECT_EQ(v.packets, 40);
    // As many key packets as packets: any picture can be decoded without the ones before it, as in
    // MJPEG.
    EXPECT_EQ(v.keyPackets, 40);
    EXPECT_DOUBLE_EQ(v.rate, 15.0);

    // Anything but MJPEG in an AVI is left alone.
    s.videoCodec = "mpeg4";
    // Only the codec differs from the recipe accepted above, so the refusal must depend on it.
    ASSERT_TRUE(MediaFixtures::Make(dir.File("mpeg4.avi"), s));
    EXPECT_EQ(ReencodeMjpegAvi(dir.File("mpeg4.avi"), dir.File("out2.avi"), control),
              JobResult::kInputFailed);
    EXPECT_FALSE(FileExists(dir.File("out2.avi")));
}

class MuxTest : public testing::Test {
protected:
    // googletest doesn't run the test body after a fatal failure here, so the tests can rely on
    // both files. A test that needs another sound overwrites sound.wav or writes its own.
    void SetUp() override {
        Recipe v = MediaFixtures::Movie("avi", "mpeg4", 60, 160, 120);
        v.rateNum = 30000;
        v.rateDen = 1001;
        ASSERT_TRUE(MediaFixtures::Make(dir.File("video.avi"), v));
        ASSERT_TRUE(MediaFixtures::Make(dir.File("sound.wav"),
                                        MediaFixtures::Sound("wav", "pcm_s16le", 44100, 2, 2.5)));
    }
    ScratchDir dir;
};

// The movie has one length for every player: a sound longer than the picture ends with it,
// a shorter one is kept whole.
TEST_F(MuxTest, TheSoundEndsWithThePicture) {
    const struct {
        double soundSeconds;
        // Samples per channel: 60 * 1001 / 30000 = 2.002 s, times 44100 is 88288.2, cut to 88288.
        // The 1.5 s sound keeps its own 1.5 * 44100 = 66150.
        int64_t samples;
    } cases[] = {{2.5, 88288}, // 60 frames at 29.97 are 2.002 s
                 {30.0, 88288},
                 {1.5, 66150}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.soundSeconds);
        ASSERT_TRUE(MediaFixtures::Make(
            dir.File("long.wav"),
            MediaFixtures::Sound("wav", "pcm_s16le", 44100, 2, c.soundSeconds)));
        JobControl control;
        ASSERT_EQ(MuxVideoAndWav(dir.File("video.avi"), dir.File("long.wav"), dir.File("out.avi"),
                                 control),
                  JobResult::kDone);
        const auto out = MediaFixtures::Probe(dir.File("out.avi"));
        ASSERT_EQ(out.streams.size(), 2u);
        EXPECT_EQ(out.streams[0].packets, 60);
        // Two channels of two bytes, so 88288 samples are 353152 bytes.
        EXPECT_EQ(out.streams[1].decodedBytes, 2 * 2 * c.samples);
        EXPECT_EQ(out.streams[1].packetBytes % 4, 0);
        EXPECT_EQ(out.errors, std::vector<std::string>{});
    }
}

TEST_F(MuxTest, CopiesTheVideoAndKeepsASoundAsLongAsThePicture) {
    // Replaces the fixture's 2.5 s sound with one just shorter than the 2.002 s picture, so
    // nothing may be cut.
    ASSERT_TRUE(MediaFixtures::Make(dir.File("sound.wav"),
                                    MediaFixtures::Sound("wav", "pcm_s16le", 44100, 2, 2.0)));
    JobControl control;
    ASSERT_EQ(
        MuxVideoAndWav(dir.File("video.avi"), dir.File("sound.wav"), dir.File("out.avi"), control),
        JobResult::kDone);
    const auto source = MediaFixtures::Probe(dir.File("video.avi"), true);
    const auto out = MediaFixtures::Probe(dir.File("out.avi"), true);
    ASSERT_EQ(out.streams.size(), 2u);
    const auto& v = out.streams[0];
    const auto& a = out.streams[1];
    EXPECT_EQ(v.codec, "mpeg4");
    EXPECT_EQ(v.tag, source.streams[0].tag);
    EXPECT_EQ(v.timeBaseNum, source.streams[0].timeBaseNum);
    EXPECT_EQ(v.timeBaseDen, source.streams[0].timeBaseDen);
    // Equal packet bytes show that the video was copied; encoding it again would change them.
    EXPECT_EQ(v.packetData, source.streams[0].packetData);
    EXPECT_EQ(a.codec, "pcm_s16le");
    // The header's rate comes from the WAV's own parameters, not a guess.
    EXPECT_EQ(a.bitRate, 44100 * 2 * 16);
    EXPECT_EQ(a.decodedBytes, MediaFixtures::Probe(dir.File("sound.wav")).streams[0].decodedBytes);
    EXPECT_EQ(a.decodedBytes, 2 * 2 * 88200);
}

TEST_F(MuxTest, AWavEndingInsideASampleFrameGivesWholeFrames) {
    // A second of stereo 16-bit sound and two bytes past its last whole frame, as an odd cut
    // leaves them.
    const uint32_t data = 44100 * 4 + 2;
    ByteWriter w;
    // The RIFF size counts what follows it: 4 for WAVE, 24 for the fmt chunk, 8 for the data
    // chunk's head, then the data.
    w.Bytes({'R', 'I', 'F', 'F'}).U32(36 + data).Bytes({'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    w.U32(16).U16(1).U16(2).U32(44100).U32(44100 * 4).U16(4).U16(16);
    w.Bytes({'d', 'a', 't', 'a'}).U32(data);
    for (uint32_t i = 0; i < data; ++i)
        w.U8(uint8_t(i * 7));
    WriteFileBytes(dir.File("ragged.wav"), w.Data());
    JobControl control;
    ASSERT_EQ(
        MuxVideoAndWav(dir.File("video.avi"), dir.File("ragged.wav"), dir.File("out.avi"), control),
        JobResult::kDone);
    const auto out = MediaFixtures::Probe(dir.File("out.avi"));
    ASSERT_EQ(out.streams.size(), 2u);
    const auto& a = out.streams[1];
    // Fatal, since a zero here would make the next line divide by zero.
    ASSERT_EQ(a.blockAlign, 4);
    EXPECT_EQ(a.packetBytes % a.blockAlign, 0);
    // The two stray bytes are gone, and the sound isn't filled up to the picture's 2.002 s.
    EXPECT_EQ(a.decodedBytes, 44100 * 4);
    EXPECT_EQ(out.errors, std::vector<std::string>{});
}

TEST_F(MuxTest, FailsWithoutItsInputsOrOnAFullDisk) {
    JobControl control;
    EXPECT_EQ(
        MuxVideoAndWav(dir.File("video.avi"), dir.File("none.wav"), dir.File("out.avi"), control),
        JobResult::kInputFailed);
    EXPECT_FALSE(FileExists(dir.File("out.avi")));
    // /dev/full can be opened but refuses writes for lack of space, so the job fails while
    // running. Below, the folder "no" doesn't exist and the output can't even be opened, which
    // gives a different result.
    EXPECT_EQ(MuxVideoAndWav(dir.File("video.avi"), dir.File("sound.wav"), "/dev/full", control),
              JobResult::kRunFailed);
    EXPECT_EQ(MuxVideoAndWav(dir.File("video.avi"), dir.File("sound.wav"), dir.File("no/out.avi"),
                             control),
              JobResult::kOutputFailed);
}

} // namespace
