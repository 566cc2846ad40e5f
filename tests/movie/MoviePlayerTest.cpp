/*
 * Drives the movie player window and its preview with media files made in a scratch folder, on a
 * clock that moves only when a test moves it. A test puts a path into the fixture's mediaFile,
 * calls the preview's operations or clicks the player's buttons, then advances time with Step,
 * which also ticks the playback. Timing is checked by reading back the number drawn into the
 * picture on show. The fake sound devices run on the same clock, so sound and picture can be
 * compared exactly. Tests that need a working device set its factory before Play; the others keep
 * the fixture's device, which refuses to start.
 */
#include "DocumentFakes.h"
#include "MediaTestSupport.h"
#include "QtTestApp.h"
#include "TestSupport.h"

#include "movie/KeyPassFilter.h"
#include "movie/MoviePlayer.h"
#include "movie/MoviePreview.h"
#include "movie/VideoPicture.h"
#include "platform/DebugSink.h"
#include "platform/media/testing/MediaFixtures.h"
#include "res/ControlIds.h"
#include "shell/qt/ShadeButton.h"

#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <optional>

namespace {

// Says that the video file name is not correct. Play shows this one text for an empty name, a
// missing file and a file that is no movie.
constexpr char16_t kBadName[] = u"비디오파일명이 올바르지 않습니다.";
constexpr int kSinkRate = 48000;

// Time stands still until a test adds to now, so the results do not depend on the speed of the
// machine. It starts at 1 s, not at 0, so a position comes out right only where the start time is
// subtracted.
class TestClock : public PlaybackClock {
public:
    int64_t NowUsecs() const override { return now; }
    int64_t now = 1'000'000;
};

// A device that plays at the test clock's pace what it was given, and keeps every byte.
class RecordingSink : public SoundSink {
public:
    // Keeps a reference to the clock and a pointer to the caller's counter, so both must outlive
    // the sink. The counter belongs to the caller and can be read without reaching the sink, which
    // the playback owns.
    RecordingSink(const TestClock& clock, int64_t* received)
        : m_clock(clock), m_received(received) {}
    int Rate() const override { return kSinkRate; }
    // Makes the present clock time the zero of PlayedUsecs and forgets the bytes written before.
    // The caller's counter is not reset, so it adds up over several starts.
    bool Start() override {
        m_startedAt = m_clock.now;
        m_written = 0;
        return true;
    }
    // The room never shrinks: 1,048,576 bytes are about 5.5 s at 192,000 bytes a second, whatever
    // has been written already.
    int64_t BytesFree() const override { return 1 << 20; }
    int64_t Write(const uint8_t*, int64_t count) override {
        m_written += count;
        *m_received += count;
        return count;
    }
    int64_t PlayedUsecs() const override {
        // One second is 48,000 x 4 = 192,000 bytes. With 48,000 bytes written and 0.5 s gone this
        // gives min(500,000, 250,000) = 250,000: a device that has run dry does not count the
        // silence as played.
        return std::min(m_clock.now - m_startedAt, m_written * 1'000'000 / (kSinkRate * 4));
    }
    // Pausing has no effect on this sink's time, which follows the clock straight through;
    // BufferedDevice overrides both calls to hold it.
    void Suspend() override {}
    void Resume() override {}
    void Stop() override {}

protected:
    const TestClock& m_clock;
    int64_t* m_received;
    int64_t m_startedAt = 0;
    int64_t m_written = 0;
};

// A device as sound servers run it: at the end of each 40 ms period it tops its 70 ms buffer
// up from what it was given and only then tells what it has taken and still holds, while it
// plays on at the clock's pace.
class BufferedDevice : public RecordingSink {
public:
    // With plenty written and 55 ms gone, the last period ended at 40 ms. The device has then
    // taken 40 + 70 = 110 ms and reports 70 ms of it as still held, while 55 ms have really been
    // heard.
    static constexpr int64_t kPeriodUsecs = 40'000;
    static constexpr int64_t kBufferUsecs = 70'000;
    // The base only stores the address of m_receivedBytes, so it may be passed before that member
    // is initialised.
    explicit BufferedDevice(const TestClock& clock) : RecordingSink(clock, &m_receivedBytes) {}
    // Counts sound that was taken but not yet heard, so it runs ahead of the ear by what the
    // buffer holds.
    int64_t PlayedUsecs() const override { return taken(); }
    // Measured at the last period end, not now. Played less buffered therefore moves in steps of
    // 40 ms: in the example above it gives 110 - 70 = 40 ms while 55 ms are heard.
    int64_t BufferedUsecs() const override { return std::max<int64_t>(0, taken() - lastPeriod()); }
    void Suspend() override { m_suspendedAt = m_clock.now; }
    // Adds the length of this pause to the total that deviceTime takes off, so the device goes on
    // from the moment it was suspended. It must follow a Suspend, as it subtracts m_suspendedAt.
    void Resume() override {
        m_pausedUsecs += m_clock.now - m_suspendedAt;
        m_suspendedAt = -1;
    }
    // The sound heard now.
    int64_t HeardUsecs() const { return std::min(deviceTime(), taken()); }

private:
    // Time the device has really been running: while suspended it is frozen at m_suspendedAt, and
    // afterwards the finished pauses are taken off.
    int64_t deviceTime() const {
        return (m_suspendedAt >= 0 ? m_suspendedAt : m_clock.now) - m_startedAt - m_pausedUsecs;
    }
    // The integer division rounds down to a whole period: 95 ms gives 95 / 40 = 2 periods, so 80
    // ms.
    int64_t lastPeriod() const { return deviceTime() / kPeriodUsecs * kPeriodUsecs; }
    // The device can take no more than was written, and no more than fills its buffer from the
    // last period end on.
    int64_t taken() const {
        return std::min(m_written * 1'000'000 / (kSinkRate * 4), lastPeriod() + kBufferUsecs);
    }
    int64_t m_receivedBytes = 0;
    // -1 stands for not suspended; clock values are not negative here, so any other value is the
    // time of the pause.
    int64_t m_suspendedAt = -1;
    int64_t m_pausedUsecs = 0;
};

// A machine without sound: Start refuses and the rate is 0, so the playback has only the clock to
// go by.
class NoDevice : public SoundSink {
public:
    int Rate() const override { return 0; }
    bool Start() override { return false; }
    int64_t BytesFree() const override { return 0; }
    int64_t Write(const uint8_t*, int64_t) override { return 0; }
    int64_t PlayedUsecs() const override { return 0; }
    void Suspend() override {}
    void Resume() override {}
    void Stop() override {}
};

// 30000/1001 is about 29.97 pictures a second. Picture n begins at n x 1001 / 30000 s, so number
// 15 begins at 0.5005 s and 60 pictures last 2.002 s.
MediaFixtures::Recipe ntscMovie(int frames) {
    MediaFixtures::Recipe recipe = MediaFixtures::Movie("avi", "mpeg4", frames, 320, 240);
    recipe.rateNum = 30000;
    recipe.rateDen = 1001;
    return recipe;
}

// The player and the maker's preview as the maker wires them, on a test clock.
struct PlayerFixture {
    PlayerFixture() {
        // Each line is copied into a string, as the sink hands over only a view of it.
        DebugSink::Install([this](std::u16string_view line) { debugLines.emplace_back(line); });
        preview.Attach(&player, [this] { ++opens; });
        preview.m_beep = [this] { ++beeps; };
        // The clock and the sink factory must be in place before the first Play; tests with a
        // device of their own replace the factory afterwards.
        preview.Playback().SetClock(&clock);
        preview.Playback().SetSinkFactory([] { return std::make_unique<NoDevice>(); });
    }
    // The installed function writes to debugLines through this, so it is taken out before the
    // members are destroyed.
    ~PlayerFixture() { DebugSink::Install(nullptr); }

    std::string Make(const std::string& name, const MediaFixtures::Recipe& recipe) {
        const std::string path = dir.File(name);
        EXPECT_TRUE(MediaFixtures::Make(path, recipe));
        return path;
    }
    // The clock moves first, so the tick sees the new time. One large step is one tick, which lets
    // a test jump over many pictures at once.
    void Step(int64_t usecs) {
        clock.now += usecs;
        preview.Playback().Tick();
    }
    // The picture the preview put into the player's video frame.
    VideoPicture* Video() const { return player.VideoFrame()->findChild<VideoPicture*>(); }
    // Needs the VideoPicture to exist, since the pointer is used unchecked. The image itself may
    // be null, which is how an empty frame is recognised.
    const QImage& Shown() const { return Video()->Picture(); }
    // The number drawn into the shown picture, -1 without one.
    int ShownNumber() const {
        const QImage picture = Shown().convertToFormat(QImage::Format_RGB888);
        if (picture.isNull()) return -1;
        const int w = picture.width(), h = picture.height();
        // Rows are padded to a multiple of 4 bytes: 320 pixels need 960 bytes and get no padding,
        // while 241 need 723 and get 724.
        const size_t row = size_t((24 * w + 31) / 32) * 4;
        std::vector<uint8_t> block(row * h);
        for (int y = 0; y < h; ++y) {
            const uchar* from = picture.constScanLine(y);
            // The reader is given rows from bottom to top with blue first, while the QImage runs
            // from top to bottom with red first. So row y goes to h - 1 - y, and bytes 0 and 2 of
            // each pixel change places.
            uint8_t* to = block.data() + size_t(h - 1 - y) * row;
            for (int x = 0; x < w; ++x) {
                to[x * 3] = from[x * 3 + 2];
                to[x * 3 + 1] = from[x * 3 + 1];
                to[x * 3 + 2] = from[x * 3];
            }
        }
        return MediaFixtures::FrameNumberAt(block.data(), w, h, false);
    }
    // The player's controls carry their id in decimal digits as object name. The result is null
    // when no button has that id.
    CShadeButton* Button(int id) const {
        return player.findChild<CShadeButton*>(QString::number(id));
    }

    QApplication& app = TestApplication(); // before the first widget
    ScratchDir dir;
    // Declared before preview, whose playback keeps a pointer to it, so the clock is destroyed
    // after its user. The same holds for the prompter, mediaFile and player.
    TestClock clock;
    RecordingPrompter prompter;
    QString mediaFile;
    CDlg_MoviePlayer player;
    MoviePreview preview{[this] { return mediaFile; }, prompter};
    int opens = 0;
    int beeps = 0;
    std::vector<std::u16string> debugLines;
};

// Averages each channel over the widget as it is painted, so a caption or shading does not hide
// the main tint. An empty grab gives an invalid colour instead of a division by zero.
QColor meanColour(QWidget* widget) {
    const QImage image = widget->grab().toImage();
    int64_t r = 0, g = 0, b = 0, n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            r += c.red();
            g += c.green();
            b += c.blue();
            ++n;
        }
    return n ? QColor(int(r / n), int(g / n), int(b / n)) : QColor();
}

// The program's pictures come from the checkout's resource folder.
struct SourceResources {
    // Must be built before the PlayerFixture, so that the folder is set while the player is
    // constructed. Being destroyed last, it puts the old value back only after the player is gone.
    SourceResources() {
        if (const char* old = std::getenv("BRISCA_HOME")) m_old = old;
        ::setenv("BRISCA_HOME", BRISCA_SOURCE_DIR "/res", 1);
    }
    ~SourceResources() {
        if (m_old)
            ::setenv("BRISCA_HOME", m_old->c_str(), 1);
        else
            ::unsetenv("BRISCA_HOME");
    }
    // Empty when the variable was not set at all, so the destructor can tell that from a variable
    // set to an empty text and removes it again.
    std::optional<std::string> m_old;
};

TEST(MoviePlayer, ShowsItsButtonsFrameAndHiddenNameEdit) {
    SourceResources resources;
    PlayerFixture f;
    EXPECT_EQ(f.player.windowTitle(), QStringLiteral("Brisca 동영상플레이어"));
    EXPECT_EQ(f.player.TemplateId(), MoviePlayerId::kTemplate);
    struct ButtonCase {
        int id;
        const char* caption;
        QRect rect;
    };
    const ButtonCase buttons[] = {
        {MoviePlayerId::kOpen, "...", QRect(30, 15, 40, 17)},
        {MoviePlayerId::kPlay, "▶", QRect(80, 15, 40, 17)},
        {MoviePlayerId::kPause, "||", QRect(130, 15, 40, 17)},
        {MoviePlayerId::kStop, "■", QRect(180, 15, 40, 17)},
    };
    f.player.show();
    for (const ButtonCase& c : buttons) {
        SCOPED_TRACE(c.id);
        CShadeButton* button = f.Button(c.id);
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(button->text(), QString::fromUtf8(c.caption));
        EXPECT_EQ(button->geometry(), c.rect);
        EXPECT_TRUE(button->isVisible());
        EXPECT_TRUE(button->isEnabled());
        // The open button is shaded grey-blue, the three others a warm light red.
        const QColor mean = meanColour(button);
        if (c.id == MoviePlayerId::kOpen)
            EXPECT_GT(mean.blue(), mean.red());
        else
            EXPECT_GT(mean.red(), mean.blue() + 10);
    }
    // The name edit exists but is neither shown nor usable, so it has to be found by its id and
    // not by what is on screen.
    auto* edit = f.player.findChild<QLineEdit*>(QString::number(MoviePlayerId::kFileName));
    ASSERT_NE(edit, nullptr);
    EXPECT_FALSE(edit->isVisible());
    EXPECT_FALSE(edit->isEnabled());
    auto* frame = f.player.findChild<QLabel*>(QString::number(MoviePlayerId::kVideoFrame));
    ASSERT_EQ(frame, f.player.VideoFrame());
    EXPECT_EQ(frame->geometry(), QRect(20, 50, 320, 240));
    for (const int id : {MoviePlayerId::kPicture1, MoviePlayerId::kPicture2}) {
        auto* picture = f.player.findChild<QLabel*>(QString::number(id));
        ASSERT_NE(picture, nullptr) << id;
        EXPECT_FALSE(picture->pixmap().isNull()) << id;
    }
}

// The player of an upright 240 x 320 movie is 290 wide: its pictures stay whole in it, right
// of the buttons; at the usual width they keep their places.
TEST(MoviePlayer, ItsPicturesStayWholeInANarrowPlayer) {
    SourceResources resources;
    PlayerFixture f;
    f.player.show();
    auto* reel = f.player.findChild<QLabel*>(QString::number(MoviePlayerId::kPicture1));
    auto* speaker = f.player.findChild<QLabel*>(QString::number(MoviePlayerId::kPicture2));
    ASSERT_NE(reel, nullptr);
    ASSERT_NE(speaker, nullptr);
    const int stopRight = f.Button(MoviePlayerId::kStop)->geometry().right();
    // Both pictures move left by the same overhang and so keep their distance of 30. With a
    // speaker 32 wide the overhang at 290 is 266 + 32 + 6 - 290 = 14, which puts them at 222 and
    // 252 and leaves 6 free at the right edge.
    const struct {
        int width;
        QPoint reelAt;
        QPoint speakerAt;
    } cases[] = {
        {370, QPoint(236, 12), QPoint(266, 12)},
        {290, QPoint(236 - (266 + speaker->width() + 6 - 290), 12),
         QPoint(266 - (266 + speaker->width() + 6 - 290), 12)},
    };
    for (const auto& c : cases) {
        f.player.resize(c.width, 410);
        EXPECT_EQ(reel->pos(), c.reelAt) << c.width;
        EXPECT_EQ(speaker->pos(), c.speakerAt) << c.width;
        // QRect's right() is the last column inside the rectangle, so the widest allowed value is
        // the width less one.
        EXPECT_LE(speaker->geometry().right(), c.width - 1) << c.width;
        EXPECT_GT(reel->x(), stopRight) << c.width;
    }
}

// Goes through real mouse clicks, so it covers the wiring that Attach sets up. Open ends in the
// callback given to Attach, which here only counts.
TEST(MoviePlayer, ButtonsRunThePreviewAndTheMakersOpen) {
    PlayerFixture f;
    f.mediaFile = QString::fromStdString(f.Make("movie.avi", ntscMovie(60)));
    QTest::mouseClick(f.Button(MoviePlayerId::kPlay), Qt::LeftButton);
    EXPECT_EQ(f.preview.m_nPlayState, MoviePreview::kRunning);
    QTest::mouseClick(f.Button(MoviePlayerId::kPause), Qt::LeftButton);
    EXPECT_EQ(f.preview.m_nPlayState, MoviePreview::kPaused);
    QTest::mouseClick(f.Button(MoviePlayerId::kStop), Qt::LeftButton);
    EXPECT_EQ(f.preview.m_nPlayState, MoviePreview::kStopped);
    QTest::mouseClick(f.Button(MoviePlayerId::kOpen), Qt::LeftButton);
    EXPECT_EQ(f.opens, 1);
}

TEST(MoviePreview, PlaysPausesResumesAndStops) {
    PlayerFixture f;
    f.mediaFile = QString::fromStdString(f.Make("movie.avi", ntscMovie(60)));
    f.preview.OnPlay();
    EXPECT_EQ(f.preview.m_nPlayState, MoviePreview::kRunning);
    EXPECT_EQ(f.preview.m_bAudioOnly, 0);
    EXPECT_EQ(f.ShownNumber(), 0);
    EXPECT_EQ(f.preview.Playback().LoadCount(), 1);
    // 0.5 s x 29.97 = 14.985, so picture 14 is still on show just before the next one is due.
    f.Step(500'000);
    EXPECT_EQ(f.ShownNumber(), 14); // frame 15 begins at 0.5005 s

    f.preview.OnPause();
    EXPECT_EQ(f.preview.m_nPlayState, MoviePreview::kPaused);
    // The clock runs on during the pause, and this time must not count when play resumes.
    f.Step(700'000);
    EXPECT_EQ(f.ShownNumber(), 14);

    f.preview.OnPlay(); // resumes where it was, without loading again
    EXPECT_EQ(f.preview.m_nPlayState, MoviePreview::kRunning);
    EXPECT_EQ(f.preview.Playback().LoadCount(), 1);
    EXPECT_EQ(f.ShownNumber(), 14);
    // The position goes on from 0.5 s to 0.6 s, and 0.6 x 29.97 = 17.98 gives picture 17. Had the
    // 0.7 s of the pause counted, it would be 38.
    f.Step(100'000);
    EXPECT_EQ(f.ShownNumber(), 17);

    // Disabled by hand so that the check below can show that Stop enables the button again.
    f.Button(MoviePlayerId::kOpen)->setEnabled(false);
    f.preview.OnStop();
    EXPECT_EQ(f.preview.m_nPlayState, MoviePreview::kStopped);
    EXPECT_EQ(f.ShownNumber(), 0);
    EXPECT_TRUE(f.Button(MoviePlayerId::kOpen)->isEnabled());
    f.Step(300'000);
    EXPECT_EQ(f.ShownNumber(), 0);

    f.preview.OnStop(); // stopped already: still back to the first picture
    EXPECT_EQ(f.preview.m_nPlayState, MoviePreview::kStopped);
    EXPECT_EQ(f.ShownNumber(), 0);
    f.preview.OnPause(); // nothing while stopped
    EXPECT_EQ(f.preview.m_nPlayState, MoviePreview::kStopped);

    f.preview.OnPlay(); // from stopped the file loads again
    EXPECT_EQ(f.preview.Playback().LoadCount(), 2);
    // 0.2 x 29.97 = 5.99, so picture 5 shows that the second load started from zero.
    f.Step(200'000);
    EXPECT_EQ(f.ShownNumber(), 5);
    EXPECT_TRUE(f.prompter.messages.empty());
    EXPECT_EQ(f.beeps, 0);
}

TEST(MoviePreview, KeepsTheLastPictureAtTheEndUntilPlayStartsAgain) {
    PlayerFixture f;
    f.mediaFile = QString::fromStdString(f.Make("movie.avi", ntscMovie(60)));
    f.preview.OnPlay();
    // 3 s of steps against a movie of 2.002 s, so the end is well passed.
    for (int k = 0; k < 30; ++k)
        f.Step(100'000);
    EXPECT_EQ(f.ShownNumber(), 59);
    EXPECT_TRUE(f.preview.Playback().IsFinished());
    EXPECT_FALSE(f.preview.Playback().Timer().isActive());
    // Reaching the end stops the timer but does not change the play state; only IsFinished tells
    // the two apart.
    EXPECT_EQ(f.preview.m_nPlayState, MoviePreview::kRunning);
    f.Step(1'000'000);
    EXPECT_EQ(f.ShownNumber(), 59);

    f.preview.OnPlay(); // while running, even at the end: from the start
    EXPECT_EQ(f.ShownNumber(), 0);
    EXPECT_EQ(f.preview.Playback().LoadCount(), 2);
    EXPECT_EQ(f.preview.m_nPlayState, MoviePreview::kRunning);
}

// Runs the whole set of operations after a failed load. Each case starts with fresh counters, as
// the fixture is shared between them.
TEST(MoviePreview, BadNameBeepsTellsAndLeavesEveryOperationSafe) {
    struct BadCase {
        const char* name;
        std::string file;
    };
    PlayerFixture f;
    const std::string text = f.dir.File("notes.avi");
    std::ofstream(text) << "not a movie\n";
    const BadCase cases[] = {
        {"empty name", ""}, {"text named .avi", text}, {"missing", f.dir.File("gone.avi")}};
    for (const BadCase& c : cases) {
        SCOPED_TRACE(c.name);
        f.beeps = 0;
        f.prompter.messages.clear();
        f.debugLines.clear();
        f.mediaFile = QString::fromStdString(c.file);
        f.preview.OnPlay();
        EXPECT_EQ(f.beeps, 1);
        ASSERT_EQ(f.prompter.messages.size(), 1u);
        EXPECT_EQ(f.prompter.messages[0], kBadName);
        EXPECT_FALSE(f.preview.Playback().IsLoaded());
        EXPECT_EQ(f.preview.m_nPlayState, MoviePreview::kStopped);
        ASSERT_FALSE(f.debugLines.empty());
        // Looking backwards from position 0 can only match at the very start, so this asks whether
        // the line begins with the text.
        EXPECT_EQ(f.debugLines.back().rfind(u"*** Failed(", 0), 0u);

        f.preview.OnStop();
        EXPECT_TRUE(f.Shown().isNull());
        EXPECT_TRUE(f.Button(MoviePlayerId::kOpen)->isEnabled());
        f.preview.OnPause();
        EXPECT_EQ(f.preview.m_nPlayState, MoviePreview::kStopped);
        // A failed Play leaves nothing behind that would silence the next one: it beeps and tells
        // again.
        f.preview.OnPlay();
        EXPECT_EQ(f.beeps, 2);
        EXPECT_EQ(f.prompter.messages.size(), 2u);
        // These two have no checks of their own; they only have to return with no movie loaded.
        f.preview.StopPreviewIfRunning();
        f.preview.PlaceVideoWindow();
    }
}

// Loads directly instead of through Play. The result is not 0 on failure, and the picture of the
// movie before must not stay on show.
TEST(MoviePreview, LoadFailureFromAMovieThatPlayedClearsTheFrame) {
    PlayerFixture f;
    f.mediaFile = QString::fromStdString(f.Make("movie.avi", ntscMovie(30)));
    f.preview.OnPlay();
    f.Step(200'000);
    EXPECT_EQ(f.ShownNumber(), 5);
    f.mediaFile.clear();
    EXPECT_NE(f.preview.LoadPreviewFile(), 0);
    EXPECT_EQ(f.beeps, 1);
    EXPECT_TRUE(f.prompter.messages.empty()); // only Play tells
    EXPECT_TRUE(f.Shown().isNull());
    EXPECT_EQ(f.preview.m_nPlayState, MoviePreview::kStopped);
}

TEST(MoviePreview, PlaysASoundOnlyFileIntoTheDevice) {
    PlayerFixture f;
    int64_t received = 0;
    f.preview.Playback().SetSinkFactory(
        [&] { return std::make_unique<RecordingSink>(f.clock, &received); });
    f.mediaFile = QString::fromStdString(
        f.Make("sound.wav", MediaFixtures::Sound("wav", "pcm_s16le", 44100, 2, 2.0)));
    f.preview.OnPlay();
    EXPECT_EQ(f.preview.m_bAudioOnly, 1);
    EXPECT_TRUE(f.Shown().isNull());
    // Gives up after 3 s of clock time, so a playback that never finishes fails the check below
    // instead of hanging the test.
    for (int k = 0; k < 60 && !f.preview.Playback().IsFinished(); ++k)
        f.Step(50'000);
    EXPECT_TRUE(f.preview.Playback().IsFinished());
    EXPECT_EQ(f.preview.m_nPlayState, MoviePreview::kRunning);
    // 2 s are 384,000 bytes at the device's rate of 48,000, not at the 44,100 of the file. The
    // 65,536 allowed either way are about a third of a second.
    EXPECT_NEAR(double(received), 2.0 * kSinkRate * 4, 65536);
    EXPECT_TRUE(f.Shown().isNull());
}

TEST(MoviePreview, WithoutASoundDeviceTheClockEndsTheSound) {
    PlayerFixture f;
    f.mediaFile = QString::fromStdString(
        f.Make("sound.wav", MediaFixtures::Sound("wav", "pcm_s16le", 22050, 1, 2.0)));
    f.preview.OnPlay();
    EXPECT_EQ(f.preview.m_bAudioOnly, 1);
    int noDeviceLines = 0;
    // The missing device must be noted, and just once for this load.
    for (const std::u16string& line : f.debugLines)
        if (line.find(u"No sound device") != std::u16string::npos) ++noDeviceLines;
    EXPECT_EQ(noDeviceLines, 1);
    // The sound is 2 s long: at 1.5 s it still runs and at 2.1 s it is over, though no byte was
    // ever played.
    f.Step(1'500'000);
    EXPECT_FALSE(f.preview.Playback().IsFinished());
    f.Step(600'000);
    EXPECT_TRUE(f.preview.Playback().IsFinished());
    EXPECT_EQ(f.preview.m_nPlayState, MoviePreview::kRunning);
}

TEST(MoviePreview, MovieWithSoundFollowsTheDevice) {
    PlayerFixture f;
    int64_t received = 0;
    f.preview.Playback().SetSinkFactory(
        [&] { return std::make_unique<RecordingSink>(f.clock, &received); });
    MediaFixtures::Recipe recipe = ntscMovie(60);
    recipe.audioCodec = "pcm_s16le";
    f.mediaFile = QString::fromStdString(f.Make("movie.avi", recipe));
    f.preview.OnPlay();
    EXPECT_EQ(f.preview.m_bAudioOnly, 0);
    // Ten steps of 50 ms reach 0.5 s by the device's count as well, so the picture is number 14 as
    // in a silent movie.
    for (int k = 0; k < 10; ++k)
        f.Step(50'000);
    EXPECT_EQ(f.ShownNumber(), 14);
    EXPECT_GE(received, int64_t(0.7 * kSinkRate * 4) - 65536); // kept ahead of the picture
    for (int k = 0; k < 80; ++k)
        f.Step(50'000);
    EXPECT_TRUE(f.preview.Playback().IsFinished());
    EXPECT_EQ(f.ShownNumber(), 59);
    EXPECT_NEAR(double(received), 2.0 * kSinkRate * 4, 65536);
}

// Checks that the picture follows the ear and not the device's coarse figures, which step by 40 ms
// while the position may be off by no more than 10 ms.
TEST(MoviePreview, PictureMeetsTheSoundThatIsHeard) {
    PlayerFixture f;
    BufferedDevice* device = nullptr;
    f.preview.Playback().SetSinkFactory([&] {
        auto sink = std::make_unique<BufferedDevice>(f.clock);
        // The playback owns the sink, so this pointer holds only as long as the playback keeps it.
        // The test loads the movie once and uses the one device throughout.
        device = sink.get();
        return sink;
    });
    MediaFixtures::Recipe recipe = ntscMovie(90);
    recipe.audioCodec = "pcm_s16le";
    f.mediaFile = QString::fromStdString(f.Make("movie.avi", recipe));
    f.preview.OnPlay();
    ASSERT_NE(device, nullptr);
    MoviePlayback& playback = f.preview.Playback();
    int64_t worst = 0;
    // Each step is 10 ms, well inside a device period, so the moments between two of the device's
    // reports are checked too.
    auto check = [&](int steps) {
        for (int k = 0; k < steps; ++k) {
            f.Step(10'000);
            worst = std::max(worst, std::abs(playback.PositionUsecs() - device->HeardUsecs()));
            // The picture shown is the one due at the sound heard.
            const int due = int(device->HeardUsecs() * 30000 / 1001 / 1'000'000);
            // One picture of difference is allowed, as a small time error near a picture's start
            // is enough to cross into its neighbour.
            EXPECT_LE(std::abs(f.ShownNumber() - due), 1) << k;
        }
    };
    // 1.2 s here and 1 s after the pause stay below the 3.003 s of the 90 pictures, so the end of
    // the movie plays no part.
    check(120);
    // A pause holds the picture and the sound; the resume goes on from there.
    f.preview.OnPause();
    const int64_t held = playback.PositionUsecs();
    // Time passes for the clock only. The position must stay equal to the microsecond here, and
    // again right after the resume.
    f.Step(500'000);
    EXPECT_EQ(playback.PositionUsecs(), held);
    f.preview.OnPlay();
    EXPECT_EQ(playback.LoadCount(), 1);
    EXPECT_EQ(playback.PositionUsecs(), held);
    check(100);
    EXPECT_LE(worst, 10'000);
}

TEST(MoviePreview, ShowsABitmapAsOneStillPicture) {
    PlayerFixture f;
    QImage picture(64, 48, QImage::Format_RGB888);
    picture.fill(QColor(200, 30, 40));
    // The ending is in capitals, so the bitmap must be recognised whatever the case of its name.
    const QString path = QString::fromStdString(f.dir.File("still.BMP"));
    ASSERT_TRUE(picture.save(path, "BMP"));
    f.mediaFile = path;
    f.preview.OnPlay();
    EXPECT_EQ(f.preview.m_bAudioOnly, 0);
    ASSERT_FALSE(f.Shown().isNull());
    EXPECT_EQ(f.Shown().size(), QSize(64, 48));
    EXPECT_EQ(f.Shown().pixelColor(10, 10), QColor(200, 30, 40));
    f.Step(500'000);
    EXPECT_TRUE(f.preview.Playback().IsFinished());
    // Stop goes back to the first picture, which for a bitmap is the same one, so it stays on
    // show.
    f.preview.OnStop();
    EXPECT_EQ(f.Shown().pixelColor(10, 10), QColor(200, 30, 40));

    const std::string broken = f.dir.File("broken.bmp");
    // It begins with the two letters of a bitmap but has no valid header, so only reading it can
    // show that it is broken. The counters were 0 until here, so the good bitmap raised neither
    // beep nor message.
    std::ofstream(broken) << "BM not really";
    f.mediaFile = QString::fromStdString(broken);
    f.preview.OnPlay();
    EXPECT_EQ(f.beeps, 1);
    EXPECT_EQ(f.prompter.messages.size(), 1u);
}

// Takes a file straight from the program's own AVI writer to the preview, beginning with a Stop
// while nothing is loaded.
TEST(MoviePreview, PlaysAMovieJustWrittenAfterAStop) {
    PlayerFixture f;
    FakeWriterHost host;
    const std::string path = f.dir.File("abs.avi");
    {
        // The inner block destroys the writer before the preview opens the same path.
        CAviWriter writer(path, FourCc('X', 'V', 'I', 'D'), host);
        for (int k = 0; k < 20; ++k) {
            const std::vector<uint8_t> frame = MediaFixtures::PatternFrame(320, 240, k);
            ASSERT_EQ(writer.AppendFrame(false, 320, 240, frame.data(), 24), kAviOk);
        }
        ASSERT_TRUE(writer.Finish());
    }
    f.preview.OnStop();
    f.mediaFile = QString::fromStdString(path);
    f.preview.OnPlay();
    EXPECT_EQ(f.preview.m_nPlayState, MoviePreview::kRunning);
    ASSERT_EQ(f.Shown().size(), QSize(320, 240));
    const std::vector<uint8_t> first = MediaFixtures::PatternFrame(320, 240, 0);
    const size_t row = size_t((24 * 320 + 31) / 32) * 4;
    double difference = 0;
    for (int y = 0; y < 240; ++y)
        for (int x = 0; x < 320; ++x) {
            const QRgb shown = f.Shown().pixel(x, y);
            // The source pattern is stored from the bottom row up with blue first, so the shown
            // row y is compared with row 239 - y.
            const uint8_t* source = first.data() + size_t(239 - y) * row + size_t(x) * 3;
            difference += std::abs(qBlue(shown) - source[0]) + std::abs(qGreen(shown) - source[1]) +
                          std::abs(qRed(shown) - source[2]);
        }
    // The codec loses detail, so pixels are not compared one by one. The mean error over all
    // 230,400 channel values must stay below 8 of 255, which swapped channels or an upside-down
    // picture would be expected to exceed.
    EXPECT_LT(difference / (320.0 * 240 * 3), 8.0);
    EXPECT_TRUE(host.messages.empty());
}

TEST(MoviePreview, PictureFillsTheVideoFrameAsItIsPlaced) {
    PlayerFixture f;
    f.mediaFile = QString::fromStdString(f.Make("movie.avi", ntscMovie(10)));
    f.preview.OnPlay();
    VideoPicture* video = f.Video();
    ASSERT_NE(video, nullptr);
    EXPECT_EQ(video->parentWidget(), f.player.VideoFrame());
    EXPECT_EQ(video->geometry(), f.player.VideoFrame()->contentsRect());
    // Shown first, because Qt holds back the resize event of a hidden widget until it is shown.
    f.player.show();
    // No call to the preview follows, so the picture has to take up the new size by itself.
    f.player.VideoFrame()->setGeometry(20, 50, 680, 510);
    EXPECT_EQ(video->geometry(), QRect(0, 0, 680, 510));
    const QImage grabbed = f.player.VideoFrame()->grab().toImage();
    EXPECT_EQ(grabbed.size(), QSize(680, 510));
}

// A plain QDialog closes on Esc and may press a default button on Enter; the filter keeps these
// keys from doing either.
TEST(MovieWindows, EnterAndEscCloseNothingAndTabMovesNoFocus) {
    PlayerFixture f;
    f.player.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&f.player));
    CShadeButton* play = f.Button(MoviePlayerId::kPlay);
    play->setFocus();
    for (const Qt::Key key : {Qt::Key_Escape, Qt::Key_Return, Qt::Key_Enter}) {
        QTest::keyClick(&f.player, key);
        EXPECT_TRUE(f.player.isVisible()) << key;
    }
    QTest::keyClick(play, Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), play);

    // The maker is a dialog of its own with the same filter.
    QDialog maker;
    KeyPassFilter::Install(&maker);
    maker.show();
    QTest::keyClick(&maker, Qt::Key_Escape);
    QTest::keyClick(&maker, Qt::Key_Return);
    EXPECT_TRUE(maker.isVisible());
    // Accepting the dialog would have set 1. Rejecting it also gives 0, so the check above that it
    // is still visible is what covers Esc.
    EXPECT_EQ(maker.result(), 0);
}

} // namespace
