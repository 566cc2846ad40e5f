/*
 * Checks the player's decoding side: pictures chosen by time, sound as 16-bit stereo at a
 * requested rate, rewinding, and conversion into a caller's buffer. Most picture tests use
 * fixtures with a number drawn into every frame, so a test can tell which picture is current and
 * not merely that there is one. The calls go in a fixed order: Open, then AdvanceTo to make a
 * picture current, then ConvertPicture at exactly that picture's size. Rewind drops the current
 * picture, so AdvanceTo has to come again before the next conversion.
 */
#include "MediaTestSupport.h"
#include "TestSupport.h"

#include "platform/media/MediaPlayback.h"
#include "platform/media/testing/MediaFixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>

namespace {

using MediaFixtures::Recipe;

// The number drawn into the current picture, read from its BGRA rows.
int shownNumber(MediaPlayback& p) {
    const int w = p.PictureWidth();
    const int h = p.PictureHeight();
    std::vector<uint8_t> bgra(size_t(w) * h * 4);
    // -1 matches no frame number, so a failed conversion also fails the caller's comparison.
    if (!p.ConvertPicture(bgra.data(), w * 4, w, h)) return -1;
    // Rows of 24-bit pixels padded to a multiple of 4 bytes: width 160 gives 480, width 161 gives
    // 484 instead of 483.
    const size_t row = size_t((24 * w + 31) / 32) * 4;
    std::vector<uint8_t> block(row * h);
    // The number reader takes bottom-up rows of three bytes a pixel, so the rows are flipped and
    // the fourth byte is dropped. No 40-byte header stands before them, unlike in the detector's
    // blocks.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < 3; ++c)
                block[size_t(h - 1 - y) * row + size_t(x) * 3 + c] =
                    bgra[(size_t(y) * w + x) * 4 + c];
    return MediaFixtures::FrameNumberAt(block.data(), w, h, false);
}

struct PictureCase {
    const char* name;
    Recipe recipe;
};

TEST(MediaPlayback, ShowsThePictureDueAtEachTimeAndRewinds) {
    Recipe soundFirst = MediaFixtures::Movie("avi", "mpeg4", 50, 160, 120);
    soundFirst.audioCodec = "pcm_s16le";
    // The video is then not the first stream, so the player has to find it by kind and not by
    // index.
    soundFirst.soundFirst = true;
    const PictureCase cases[] = {
        {"avi", MediaFixtures::Movie("avi", "mpeg4", 50, 160, 120)},
        {"sound as stream 0", soundFirst},
        // Program streams leave the time off some packets.
        {"mpeg-ps", MediaFixtures::Movie("mpeg", "mpeg1video", 50, 160, 120)},
        {"wmv", MediaFixtures::Movie("asf", "wmv2", 50, 160, 120)},
    };
    ScratchDir dir;
    for (const PictureCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.File("movie");
        ASSERT_TRUE(MediaFixtures::Make(path, c.recipe));
        MediaPlayback p;
        ASSERT_EQ(p.Open(path, 48000), 0);
        EXPECT_TRUE(p.HasVideo());
        EXPECT_NEAR(p.FrameSeconds(), 0.04, 1e-9);
        // The times only go up, as AdvanceTo continues from the current picture. At 0.97 the
        // picture is floor(24.25) = 24; the 1e-6 keeps a product that lands just under a whole
        // number from giving the picture before.
        for (const double t : {0.0, 0.03, 0.5, 0.97, 1.5, 1.9}) {
            p.AdvanceTo(t, 1000);
            ASSERT_TRUE(p.HasPicture());
            EXPECT_EQ(shownNumber(p), int(std::floor(t * 25 + 1e-6))) << "t " << t;
        }
        EXPECT_FALSE(p.PicturesEnded());
        // Two pictures are left after 47: reading goes on from there, it does not start again.
        EXPECT_TRUE(p.AdvanceTo(5.0, 2));
        EXPECT_EQ(shownNumber(p), 49);
        // The end is checked after a call that finds nothing more to read; taking the last picture
        // alone isn't relied on to report it.
        EXPECT_FALSE(p.AdvanceTo(5.0, 1000));
        EXPECT_TRUE(p.PicturesEnded());

        ASSERT_TRUE(p.Rewind());
        EXPECT_FALSE(p.HasPicture());
        EXPECT_TRUE(p.AdvanceTo(0, 1));
        EXPECT_EQ(shownNumber(p), 0);
    }
}

TEST(MediaPlayback, FollowsASizeChangeAndTimesThatStartAgain) {
    // Two transport streams one after the other: the second restarts the clock at 0 with
    // pictures of another size.
    ScratchDir dir;
    const std::string small = dir.File("small.ts");
    const std::string large = dir.File("large.ts");
    ASSERT_TRUE(
        MediaFixtures::Make(small, MediaFixtures::Movie("mpegts", "mpeg1video", 25, 160, 120)));
    ASSERT_TRUE(
        MediaFixtures::Make(large, MediaFixtures::Movie("mpegts", "mpeg1video", 25, 320, 240)));
    std::vector<uint8_t> both = ReadFileBytes(small);
    const std::vector<uint8_t> second = ReadFileBytes(large);
    // A transport stream is a run of small packets with no header for the whole file, so joined
    // bytes still form a readable stream.
    both.insert(both.end(), second.begin(), second.end());
    const std::string path = dir.File("both.ts");
    WriteFileBytes(path, both);

    MediaPlayback p;
    ASSERT_EQ(p.Open(path, 44100), 0);
    std::vector<int> widths;
    int changes = 0;
    // One picture at most per step, at the middle of its 0.04 s, so the size change can't be
    // jumped over. About 50 steps are needed; the limit of 200 keeps a player that never ends from
    // hanging the test.
    for (int k = 0; k < 200 && !p.PicturesEnded(); ++k) {
        if (p.AdvanceTo(k * 0.04 + 0.02, 1)) ++changes;
        ASSERT_TRUE(p.HasPicture());
        // Notes a width only when it changes, so the list also proves the order and that the size
        // changes once.
        if (widths.empty() || widths.back() != p.PictureWidth()) widths.push_back(p.PictureWidth());
        const int w = p.PictureWidth(), h = p.PictureHeight();
        std::vector<uint8_t> rows(size_t(w) * h * 4);
        ASSERT_TRUE(p.ConvertPicture(rows.data(), w * 4, w, h));
    }
    EXPECT_EQ(widths, (std::vector<int>{160, 320}));
    // The decoder may drop the picture at the seam.
    EXPECT_GE(changes, 48);

    // The second clock's pictures follow the first's: half a second after the seam shows
    // the second movie's twelfth picture or so, not its last (as times that went back to 0
    // would, all of them being due).
    ASSERT_TRUE(p.Rewind());
    // The first movie's 25 pictures fill one second, which leaves 0.5 * 25 = 12.5 for the second.
    // The range below allows for pictures lost at the seam.
    p.AdvanceTo(1.5, 1000);
    ASSERT_TRUE(p.HasPicture());
    EXPECT_EQ(p.PictureWidth(), 320);
    const int shown = shownNumber(p);
    EXPECT_GE(shown, 9);
    EXPECT_LE(shown, 14);
    EXPECT_FALSE(p.PicturesEnded());
}

TEST(MediaPlayback, AdvancesAtMostTheGivenNumberOfPictures) {
    ScratchDir dir;
    const std::string path = dir.File("movie.avi");
    ASSERT_TRUE(MediaFixtures::Make(path, MediaFixtures::Movie("avi", "mpeg4", 50, 160, 120)));
    MediaPlayback p;
    ASSERT_EQ(p.Open(path, 44100), 0);
    // Picture 25 is due at 1.0, but ten pictures from the start only reach number 9. The next call
    // goes on from there, and 25 counts as due because its time, 25 * 0.04, equals the one asked
    // for.
    EXPECT_TRUE(p.AdvanceTo(1.0, 10));
    EXPECT_EQ(shownNumber(p), 9);
    EXPECT_TRUE(p.AdvanceTo(1.0, 100));
    EXPECT_EQ(shownNumber(p), 25);
    EXPECT_FALSE(p.AdvanceTo(1.0, 100)); // nothing new is due
}

TEST(MediaPlayback, RefusesAPictureOfAnotherSize) {
    ScratchDir dir;
    const std::string path = dir.File("movie.avi");
    ASSERT_TRUE(MediaFixtures::Make(path, MediaFixtures::Movie("avi", "mpeg4", 5, 160, 120)));
    MediaPlayback p;
    ASSERT_EQ(p.Open(path, 44100), 0);
    // Large enough for the biggest size asked below, so even a wrongly accepted call would stay
    // inside the buffer.
    std::vector<uint8_t> rows(320 * 240 * 4);
    EXPECT_FALSE(p.ConvertPicture(rows.data(), 320 * 4, 160, 120)); // nothing decoded yet
    p.AdvanceTo(0, 1);
    EXPECT_FALSE(p.ConvertPicture(rows.data(), 320 * 4, 320, 240));
    // 100 bytes can't hold a row of 160 * 4 = 640.
    EXPECT_FALSE(p.ConvertPicture(rows.data(), 100, 160, 120)); // rows too short
    EXPECT_TRUE(p.ConvertPicture(rows.data(), 160 * 4, 160, 120));
}

// The player shows a phone's portrait movie as it was taken, at its upright size.
TEST(MediaPlayback, ShowsATurnedMovieUpright) {
    ScratchDir dir;
    for (const TurnedMovie& c : kTurnedMovies) {
        SCOPED_TRACE(c.rotation);
        const std::string path = MakeTurnedMovie(dir, c.rotation);
        ASSERT_FALSE(path.empty());
        MediaPlayback p;
        ASSERT_EQ(p.Open(path, 44100), 0);
        p.AdvanceTo(0, 1);
        ASSERT_TRUE(p.HasPicture());
        const int w = p.PictureWidth(), h = p.PictureHeight();
        // The pictures are stored 64 x 32; a turn of 90 or 270 degrees leaves a remainder and
        // swaps the sides, 0 or 180 doesn't.
        EXPECT_EQ(w, c.rotation % 180 ? 32 : 64);
        EXPECT_EQ(h, c.rotation % 180 ? 64 : 32);
        const ptrdiff_t stride = ptrdiff_t(w) * 4;
        std::vector<uint8_t> rows(size_t(stride * h));
        ASSERT_TRUE(p.ConvertPicture(rows.data(), stride, w, h));
        EXPECT_EQ(MediaFixtures::Uprightness(rows.data(), stride, w, h, 4), c.upright);
        // The swapped shape needs just as many bytes, so the refusal has to come from comparing
        // width and height, not the buffer's size.
        EXPECT_FALSE(p.ConvertPicture(rows.data(), ptrdiff_t(h) * 4, h, w)); // the other shape
    }
}

// At widths that are no multiple of swscale's block, nothing past each row's pixels is
// written: not the gap before the next row, not the bytes after the last one.
TEST(MediaPlayback, ConvertsIntoThePixelsOfEachRowOnly) {
    ScratchDir dir;
    for (const int width : {250, 322, 1366}) {
        const std::string path = dir.File("movie" + std::to_string(width) + ".avi");
        ASSERT_TRUE(MediaFixtures::Make(path, MediaFixtures::Movie("avi", "mpeg4", 3, width, 90)));
        MediaPlayback p;
        ASSERT_EQ(p.Open(path, 44100), 0);
        p.AdvanceTo(0, 1);
        ASSERT_TRUE(p.HasPicture());
        const int h = p.PictureHeight();
        // Eight spare bytes after each row: width 250 has 1000 bytes of pixels and a stride of
        // 1008.
        const ptrdiff_t stride = ptrdiff_t(width) * 4 + 8;
        constexpr uint8_t kUntouched = 0xA5;
        // The 256 extra bytes keep an overrun of the last row inside the vector, where the fill
        // value reveals it instead of the heap being damaged.
        std::vector<uint8_t> rows(size_t(stride * h + 256), kUntouched);
        ASSERT_TRUE(p.ConvertPicture(rows.data(), stride, width, h));
        int touched = 0;
        for (int y = 0; y < h; ++y)
            for (ptrdiff_t x = ptrdiff_t(width) * 4; x < stride; ++x)
                touched += rows[size_t(y * stride + x)] != kUntouched;
        for (size_t i = size_t(stride * h); i < rows.size(); ++i)
            touched += rows[i] != kUntouched;
        EXPECT_EQ(touched, 0) << width;
    }
}

struct PlaybackSoundCase {
    const char* name;
    Recipe recipe;
    double seconds;
};

TEST(MediaPlayback, GivesTheSoundAsStereoAtTheAskedRate) {
    Recipe movie = MediaFixtures::Movie("avi", "mpeg4", 50, 160, 120);
    movie.audioCodec = "mp2";
    movie.audioRate = 48000;
    const PlaybackSoundCase cases[] = {
        {"wav mono 22050", MediaFixtures::Sound("wav", "pcm_s16le", 22050, 1, 2.0), 2.0},
        {"wav six channels", MediaFixtures::Sound("wav", "pcm_s16le", 48000, 6, 1.5), 1.5},
        {"movie with mp2", movie, 2.0},
    };
    ScratchDir dir;
    for (const PlaybackSoundCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.File("sound");
        ASSERT_TRUE(MediaFixtures::Make(path, c.recipe));
        MediaPlayback p;
        ASSERT_EQ(p.Open(path, 44100), 0);
        EXPECT_TRUE(p.HasSound());
        std::vector<uint8_t> all;
        // Two seconds are 352800 bytes, under a hundred reads of 4096, so the round limit only
        // matters if the sound never ends.
        for (int round = 0; round < 10000 && !p.SoundEnded(); ++round) {
            std::vector<uint8_t> part;
            // A stereo pair of 16-bit samples is 4 bytes, so at most 4096 of the 4098 may come
            // back; a split pair would shift all the sound after it.
            const size_t n = p.ReadSound(part, 4098); // not a whole sample pair
            EXPECT_EQ(n % 4, 0u);
            EXPECT_EQ(part.size(), n);
            all.insert(all.end(), part.begin(), part.end());
        }
        EXPECT_TRUE(p.SoundEnded());
        // One second is 44100 * 4 = 176400 bytes; the margin of 0.03 s is 5292.
        EXPECT_NEAR(double(all.size()), c.seconds * 44100 * 4, 0.03 * 44100 * 4);

        ASSERT_TRUE(p.Rewind());
        EXPECT_FALSE(p.SoundEnded());
        std::vector<uint8_t> again;
        // A full read straight after Rewind shows that decoding really starts again, not just that
        // the end flag was cleared.
        EXPECT_EQ(p.ReadSound(again, 4000), 4000u);
    }
}

TEST(MediaPlayback, SoundOnlyFileHasNoPictures) {
    ScratchDir dir;
    const std::string path = dir.File("sound.wav");
    ASSERT_TRUE(MediaFixtures::Make(path, MediaFixtures::Sound("wav", "pcm_s16le", 44100, 2, 0.5)));
    MediaPlayback p;
    ASSERT_EQ(p.Open(path, 48000), 0);
    EXPECT_FALSE(p.HasVideo());
    EXPECT_FALSE(p.AdvanceTo(1.0, 10));
    EXPECT_FALSE(p.HasPicture());
    // True at once, so a loop that waits for the end of the pictures, like the one over the joined
    // streams, also stops for a file without video.
    EXPECT_TRUE(p.PicturesEnded());
}

TEST(MediaPlayback, RefusesWhatIsNoMovie) {
    ScratchDir dir;
    const std::string text = dir.File("notes.avi");
    // The temporary stream closes at the end of the statement, so the text is on disk before Open
    // reads it.
    std::ofstream(text) << "these are notes, not a movie\n";
    const std::string empty = dir.File("empty.avi");
    // Braces are needed: with parentheses this would declare a new variable called empty instead
    // of creating the file.
    std::ofstream{empty};
    for (const std::string& path :
         {std::string(), dir.File("missing.avi"), text, empty, dir.Path()}) {
        SCOPED_TRACE(path);
        MediaPlayback p;
        EXPECT_LT(p.Open(path, 44100), 0);
        EXPECT_FALSE(p.IsOpen());
        // After a failed Open the object can still be called; each call reports that there is
        // nothing.
        EXPECT_FALSE(p.AdvanceTo(1, 10));
        EXPECT_FALSE(p.Rewind());
        std::vector<uint8_t> sound;
        EXPECT_EQ(p.ReadSound(sound, 4096), 0u);
    }
}

} // namespace
