#include "MediaTestSupport.h"
#include "TestSupport.h"

#include "platform/media/MediaDetector.h"
#include "platform/media/testing/MediaFixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>

namespace {

using MediaFixtures::Recipe;

Recipe numbered(const char* muxer, const char* codec) {
    Recipe s = MediaFixtures::Movie(muxer, codec, 250, 160, 120);
    s.gop = 50;
    return s;
}

int frameAt(MediaDetector& d, double t) {
    std::vector<uint8_t> block;
    if (!d.GetBitmapBits(t, 160, 120, block)) return -1;
    EXPECT_EQ(block.size(), size_t(MediaDetector::BitmapBitsSize(160, 120)));
    return MediaFixtures::FrameNumberAt(block.data(), 160, 120, true);
}

struct DetectorCase {
    const char* name;
    Recipe recipe;
};

TEST(MediaDetector, GivesTheFrameHoldingEachTime) {
    Recipe soundFirst = numbered("avi", "mpeg4");
    soundFirst.audioCodec = "pcm_s16le";
    soundFirst.soundFirst = true;
    Recipe wmv = numbered("asf", "wmv2");
    const DetectorCase cases[] = {
        {"avi", numbered("avi", "mpeg4")},
        {"sound as stream 0", soundFirst},
        {"mpeg-ps", numbered("mpeg", "mpeg1video")},
        {"wmv", wmv},
    };
    ScratchDir dir;
    for (const DetectorCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.File("movie");
        ASSERT_TRUE(MediaFixtures::Make(path, c.recipe));
        MediaDetector d;
        ASSERT_TRUE(d.Open(path));
        EXPECT_NEAR(d.StreamLength(), 10.0, 0.05);
        EXPECT_DOUBLE_EQ(d.FrameRate(), 25.0);
        // Forward in the movie maker's steps.
        for (int k = 0; k * 0.0334 < 10.0; ++k) {
            const double t = k * 0.0334;
            const int expected = int(std::floor(t * 25 + 1e-6));
            ASSERT_EQ(frameAt(d, t), expected) << "t " << t;
        }
        EXPECT_EQ(frameAt(d, 0), 0);     // back to the start
        EXPECT_EQ(frameAt(d, 5.0), 125); // far ahead
        EXPECT_EQ(frameAt(d, 2.0), 50);  // back
        EXPECT_EQ(frameAt(d, 9.99), 249);
        EXPECT_EQ(frameAt(d, 30.0), 249); // past the end: the last frame
        EXPECT_EQ(frameAt(d, 1.0), 25);
    }
}

TEST(MediaDetector, ScalesToTheAskedSizeBottomUp) {
    ScratchDir dir;
    ASSERT_TRUE(MediaFixtures::Make(dir.File("m.avi"), numbered("avi", "mpeg4")));
    MediaDetector d;
    ASSERT_TRUE(d.Open(dir.File("m.avi")));
    std::vector<uint8_t> block;
    ASSERT_TRUE(d.GetBitmapBits(0.5, 333, 77, block));
    ASSERT_EQ(block.size(), 40u + 1000u * 77); // rows of 999 bytes padded to 1000
    EXPECT_EQ(block[0], 40);
    EXPECT_EQ(MediaFixtures::FrameNumberAt(block.data(), 333, 77, true), 12);
    EXPECT_EQ(MediaDetector::BitmapBitsSize(0, 10), 0);
    EXPECT_EQ(MediaDetector::BitmapBitsSize(40000, 10), 0);
    EXPECT_FALSE(d.GetBitmapBits(0.5, 70000, 10, block));
}

// swscale writes whole blocks of pixels; at widths that are no multiple of its block a grab
// must still touch nothing but the pixels: the pad bytes of every row stay zero (the bytes
// past the last row are past the block, where a write corrupts the heap).
TEST(MediaDetector, GrabsTouchOnlyThePixelsOfEachRow) {
    ScratchDir dir;
    ASSERT_TRUE(MediaFixtures::Make(dir.File("m.avi"), numbered("avi", "mpeg4")));
    MediaDetector d;
    ASSERT_TRUE(d.Open(dir.File("m.avi")));
    struct Size {
        int width, height;
    };
    for (const Size size : {Size{1366, 100}, Size{250, 160}, Size{161, 77}, Size{1366, 668}}) {
        std::vector<uint8_t> block;
        ASSERT_TRUE(d.GetBitmapBits(0.5, size.width, size.height, block)) << size.width;
        const int64_t row = (int64_t(size.width) * 3 + 3) / 4 * 4;
        ASSERT_EQ(int64_t(block.size()), 40 + row * size.height);
        int touched = 0;
        for (int y = 0; y < size.height; ++y)
            for (int64_t x = int64_t(size.width) * 3; x < row; ++x)
                touched += block[size_t(40 + y * row + x)] != 0;
        EXPECT_EQ(touched, 0) << size.width << " x " << size.height;
        EXPECT_EQ(MediaFixtures::FrameNumberAt(block.data(), size.width, size.height, true), 12);
    }
}

// A phone's portrait movie stores its pictures on their side and marks the turn in the
// video's display matrix: the grabbed frames stand as a player shows them.
TEST(MediaDetector, GrabsATurnedMovieUpright) {
    ScratchDir dir;
    for (const TurnedMovie& c : kTurnedMovies) {
        SCOPED_TRACE(c.rotation);
        const std::string path = MakeTurnedMovie(dir, c.rotation);
        ASSERT_FALSE(path.empty());
        MediaDetector d;
        ASSERT_TRUE(d.Open(path));
        const bool side = c.rotation % 180 != 0;
        EXPECT_EQ(d.Width(), side ? 32 : 64);
        EXPECT_EQ(d.Height(), side ? 64 : 32);
        // Asked at its upright size, and at another shape, as the composer asks.
        for (const auto& [w, h] : {std::pair{d.Width(), d.Height()}, std::pair{120, 40}}) {
            std::vector<uint8_t> block;
            ASSERT_TRUE(d.GetBitmapBits(0.1, w, h, block));
            ASSERT_EQ(int64_t(block.size()), MediaDetector::BitmapBitsSize(w, h));
            const ptrdiff_t row = (ptrdiff_t(w) * 3 + 3) / 4 * 4;
            EXPECT_EQ(MediaFixtures::Uprightness(block.data() + 40 + (h - 1) * row, -row, w, h, 3),
                      c.upright)
                << w << " x " << h;
        }
    }
}

TEST(MediaDetector, RefusesWhatIsNoMovie) {
    ScratchDir dir;
    ASSERT_TRUE(MediaFixtures::Make(dir.File("sound.wav"),
                                    MediaFixtures::Sound("wav", "pcm_s16le", 44100, 2, 0.5)));
    WriteFileBytes(dir.File("junk.avi"), std::vector<uint8_t>(5000, 0x11));
    MediaDetector d;
    EXPECT_FALSE(d.Open(dir.File("sound.wav")));
    EXPECT_FALSE(d.Open(dir.File("junk.avi")));
    EXPECT_FALSE(d.Open(dir.File("missing.avi")));
    EXPECT_FALSE(d.Open(dir.Path())); // a folder
    std::vector<uint8_t> block;
    EXPECT_FALSE(d.GetBitmapBits(0, 10, 10, block));
    EXPECT_EQ(d.StreamLength(), 0);
}

// The length of a file's sound, with or without video beside it; nothing for a file that
// has none.
TEST(MediaDetector, MeasuresTheSoundOfFilesWithAndWithoutVideo) {
    ScratchDir dir;
    Recipe withSound = MediaFixtures::Movie("avi", "mpeg4", 50, 64, 48); // 2 s at 25/s
    withSound.audioCodec = "pcm_s16le";
    const struct {
        const char* name;
        std::optional<Recipe> recipe;
        double seconds;
    } cases[] = {
        {"sound.wav", MediaFixtures::Sound("wav", "pcm_s16le", 44100, 2, 1.5), 1.5},
        {"sound.mp3", MediaFixtures::Sound("mp3", "libmp3lame", 44100, 2, 2.0), 2.0},
        {"movie.avi", withSound, 2.0},
        {"silent.avi", MediaFixtures::Movie("avi", "mpeg4", 50, 64, 48), 0},
        {"missing.wav", std::nullopt, 0},
    };
    for (const auto& c : cases) {
        if (c.recipe) {
            ASSERT_TRUE(MediaFixtures::Make(dir.File(c.name), *c.recipe)) << c.name;
        }
        EXPECT_NEAR(MediaDetector::SoundLength(dir.File(c.name)), c.seconds, 0.06) << c.name;
    }
}

TEST(MediaDetector, ReadsFromMemoryTheSameWay) {
    ScratchDir dir;
    ASSERT_TRUE(MediaFixtures::Make(dir.File("m.avi"), numbered("avi", "mpeg4")));
    const std::vector<uint8_t> bytes = ReadFileBytes(dir.File("m.avi"));
    MediaDetector d;
    ASSERT_TRUE(d.OpenMemory(bytes.data(), bytes.size()));
    EXPECT_NEAR(d.StreamLength(), 10.0, 0.05);
    EXPECT_EQ(frameAt(d, 3.0), 75);
    EXPECT_EQ(frameAt(d, 1.0), 25);
    MediaDetector bad;
    EXPECT_FALSE(bad.OpenMemory(bytes.data(), 100));
}

} // namespace
