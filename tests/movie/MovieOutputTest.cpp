/*
 * Exercises the making of a movie from pictures, clips, sound and captions, from single pixel
 * routines up to whole runs against a fake host. The routine tests pass hand-made frames in and
 * look at the bytes that come out, or run a fast routine beside its plain rule on the same random
 * input. The run tests share a fixture: SetUp fills a job, the test alters it, run() starts a
 * MovieOutputRun and turns the Qt event loop until the callback brings a result, and the written
 * file is then probed or decoded. Frames are handled as rows counted from the bottom, with blue,
 * green and red bytes in that order. Tests of failing runs put an old movie in place first and
 * compare its bytes afterwards.
 */
#include "DocumentFakes.h"
#include "EventWaits.h"
#include "MovieTestHost.h"
#include "QtTestApp.h"
#include "TestSupport.h"

#include "movie/BannerPictures.h"
#include "movie/Captions.h"
#include "movie/GraphRunner.h"
#include "movie/MovieOutput.h"
#include "movie/SlideTransitions.h"
#include "platform/Files.h"
#include "platform/Locations.h"
#include "platform/Utf.h"
#include "platform/media/AviWriter.h"
#include "platform/media/MediaDetector.h"
#include "platform/media/testing/MediaFixtures.h"
#include "platform/qt/QtText.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// Counts the frames and keeps them.
class CountingSink : public FrameSink {
public:
    // The limit is tested before the frame is stored, so frames holds just the accepted ones: with
    // failAfter at 3 the fourth call returns false and the size stays 3. The bits are copied, so a
    // caller may reuse its buffer for the next frame.
    bool AppendFrame(bool, int width, int height, const uint8_t* bits) override {
        if (failAfter >= 0 && int(frames.size()) >= failAfter) return false;
        frames.emplace_back(bits, bits + RowBytes24(width) * height);
        return true;
    }
    std::vector<std::vector<uint8_t>> frames;
    // A negative value turns the limit off; 0 refuses the very first frame.
    int failAfter = -1;
};

// A picture file of one colour (blue, green, red) by its extension.
bool writePicture(const std::string& path, int w, int h, uint8_t b, uint8_t g, uint8_t r) {
    ZuGrim image(1);
    if (!image.Create(w, h, 24, 1)) return false;
    for (int y = 0; y < h; ++y) {
        // The row index is widened to 64 bits before the multiplication, and the stride comes from
        // CalcRowBytes instead of 3 * w, so the loop does not depend on the rows being packed.
        uint8_t* row = image.GetPixelBits() + int64_t(y) * ZuGrim::CalcRowBytes(24, w);
        for (int x = 0; x < w; ++x) {
            row[3 * x] = b;
            row[3 * x + 1] = g;
            row[3 * x + 2] = r;
        }
    }
    // Just a lower-case .jpg ending counts as JPEG, and the path must be longer than the ending
    // itself. The flag decides the second argument of Save: 0 for .jpg, 1 for the other names.
    const bool jpeg = path.size() > 4 && path.substr(path.size() - 4) == ".jpg";
    return image.Save(Utf8ToUtf16(path), jpeg ? 0 : 1);
}

// Fills whole rows, including whatever bytes the stride has past the last pixel, so two frames
// built this way can be compared as plain vectors.
std::vector<uint8_t> solidFrame(int w, int h, uint8_t value) {
    return std::vector<uint8_t>(size_t(RowBytes24(w) * h), value);
}

// The blue, green, red bytes of pixel (x, y), y from the bottom.
const uint8_t* pixel(const std::vector<uint8_t>& frame, int w, int x, int y) {
    // With rows of 960 bytes, pixel (5, 20) starts at 20 * 960 + 3 * 5 = 19215. No bounds are
    // checked: x must lie below w and y below the height of the frame.
    return frame.data() + int64_t(y) * RowBytes24(w) + 3 * x;
}

// The default of 40 leaves room for what lossy compression does to a flat colour; tests on raw
// frames compare exactly instead.
bool near(int a, int b, int tolerance = 40) {
    return std::abs(a - b) <= tolerance;
}

// A file that cannot be opened reads as an empty vector, and two empty vectors are equal. That is
// why the tests put an old movie in place before they compare it with what a failed run leaves.
std::vector<uint8_t> readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)),
                                std::istreambuf_iterator<char>());
}

// Gives each test its own scratch folder, fake host and job. The job starts as a slide show at 320
// x 240 without sound or captions; a test changes the fields it is about and calls run(), as often
// as it likes, since job and host keep their state between the runs.
class MovieOutputTest : public testing::Test {
protected:
    void SetUp() override {
        TestApplication();
        // The variable is set before the temp folder is removed here, and TearDown unsets it after
        // its own removal, so both removals happen under the same BRISCA_HOME.
        qputenv("BRISCA_HOME", QByteArray::fromStdString(dir.Path()));
        Locations::RemoveTempFolder();
        // Many numbers below rest on this frame size: the 160 picture rows left by two 40-row
        // banners, the clamping of movie 2 and the heights of the banner variants.
        host.frame.m_nMovieWidth = 320;
        host.frame.m_nMovieHeight = 240;
        host.frame.m_nFontHeight = 20;
        // The name ends in .mpg, yet the slide show test finds an mpeg4 stream with the XVID tag
        // in the file, so the ending is no guide to the content.
        job.m_editOutputName = Utf8ToUtf16(dir.File("abs.mpg"));
    }
    void TearDown() override {
        Locations::RemoveTempFolder();
        qunsetenv("BRISCA_HOME");
    }
    // Runs the job to its end; the result, or nothing on a time-out.
    std::optional<bool> run() {
        // Declared before the run because the callback writes to it by reference. Empty means that
        // the callback has not come yet, which is also what a time-out returns.
        std::optional<bool> result;
        auto r = std::make_unique<MovieOutputRun>(host, job, [&](bool ok) { result = ok; });
        // A refused start returns false without any callback. framesWritten and folder are not
        // touched on this path and still hold the values of the run before.
        if (!r->Start()) return false;
        QElapsedTimer clock;
        clock.start();
        // The run advances only while events are processed, so the loop has to keep turning. The
        // clock bounds it: a run that never calls back leaves result empty instead of hanging the
        // test program.
        while (!result && clock.elapsed() < kHangMilliseconds)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        // Both a failure and a time-out differ from true, so the host's log is printed for either,
        // provided that the environment variable is set.
        if (result != std::optional<bool>(true) && qEnvironmentVariableIsSet("BRISCA_TEST_LOG"))
            for (const QString& line : host.log)
                std::fprintf(stderr, "%s\n", qPrintable(line));
        // Both values are copied out while the run still exists; the next step destroys it.
        framesWritten = r->FramesWritten();
        folder = r->Folder();
        r.reset();
        // Qt does not deliver deferred deletions from a bare processEvents loop, so objects given
        // to deleteLater would outlive the run. They are flushed here, before the caller counts
        // the documents the host still has.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return result;
    }
    // Makes a wide blue picture and a tall green one, neither of the frame's size, so that a test
    // can tell by colour which slide it sees. The slide list is replaced as a whole, so a second
    // call also undoes a transition set on a slide before. A failed ASSERT leaves this helper
    // only, not the test that called it.
    void twoPictures() {
        ASSERT_TRUE(writePicture(dir.File("a.bmp"), 200, 150, 255, 0, 0));
        ASSERT_TRUE(writePicture(dir.File("b.bmp"), 100, 300, 0, 255, 0));
        job.m_slides = {{Utf8ToUtf16(dir.File("a.bmp")), u" "},
                        {Utf8ToUtf16(dir.File("b.bmp")), u" "}};
    }
    std::string output() const { return dir.File("abs.mpg"); }
    // Runs the event loop until a scratch window past the first `placed` is placed.
    void waitForScratch(int placed) {
        // Waits for the count to differ from the number the caller already knows, so a caller that
        // has seen windows placed before must pass that count and not 0. A time-out returns
        // silently; the assertions after the call then notice that nothing was placed.
        QElapsedTimer clock;
        clock.start();
        while (host.scratchPlaced == placed && clock.elapsed() < kHangMilliseconds)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }

    // A member and not a local of run(), so it lasts through the runs that tests start themselves
    // as well.
    const GraphRun::PollMillisecondsForScope quickPoll{10};
    // Declared before host and job, so it is destroyed after them and the folder is still there
    // while they go.
    ScratchDir dir;
    FakeOutputHost host;
    MovieOutputJob job;
    int framesWritten = 0;
    // The working folder of the last run that started, kept so that a test can see that it is gone
    // once the run is destroyed.
    std::string folder;
};

// ---- Push steps, transitions

TEST(PushStepsTest, EndsOnTheLastPositionWhateverTheStep) {
    // The positions go up by the step while they stay below the length, and the last one, length -
    // 1, is added at the end. For 10 and 4 that is 0, 4, 8 and then 9.
    EXPECT_EQ(PushSteps(10, 4), (std::vector<int>{0, 4, 8, 9}));
    // The last position is added even if the steps already reached it, so 8 comes twice. The
    // number of positions is therefore the length divided by the step, rounded up, plus one: 9 / 4
    // gives 3 + 1.
    EXPECT_EQ(PushSteps(9, 4), (std::vector<int>{0, 4, 8, 8}));
    EXPECT_EQ(PushSteps(3, 0).back(), 2); // a step of 0 still ends
    // The step shrinks as the slider rises and never reaches 0 in these cases: 20 of 40 gives 4,
    // while 36 and 40 both give 1.
    EXPECT_EQ(PushStepOfSlider(40, 40), 1);
    EXPECT_EQ(PushStepOfSlider(36, 40), 1);
    EXPECT_EQ(PushStepOfSlider(20, 40), 4);
}

// One row of the table below: the transition, how fast it fades, how far it pushes and how many
// frames the sink must receive. A negative fade leaves the speed to the transition itself: u"F"
// then writes 101 steps, whereas 0.04 makes it 25, which is 1 / 0.04.
struct TransitionCase {
    const char16_t* code;
    float fade;
    int step;
    size_t frames;
};

TEST(SlideTransitionTest, WritesTheFramesOfEachCode) {
    const int W = 320, H = 240, mh = 200;
    const int64_t row = RowBytes24(W);
    // A "+ 1" is the closing frame that equals the new slide. The pushes follow PushSteps: 200
    // rows by 4 are 50 + 1 frames, 320 columns by 1 are 320 + 1. A blank and an unknown code write
    // nothing and still succeed.
    const TransitionCase cases[] = {
        {u"F", -1.0f, 4, 101 + 1}, {u"F", 0.04f, 4, 25 + 1}, {u"L", -1.0f, 4, 30 + 1},
        {u"B", -1.0f, 4, 46 + 1},  {u"↑", -1.0f, 4, 51},     {u"←", -1.0f, 1, 321},
        {u" ", -1.0f, 4, 0},       {u"X", -1.0f, 4, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Utf16ToUtf8(c.code));
        // Both slides start with value 10 everywhere; the next step gives current 200 in rows 20
        // to 219 alone, so a 10 found outside these rows proves nothing was drawn there.
        std::vector<uint8_t> previous = solidFrame(W, H, 10), current = previous;
        // The slides share their banners; only the picture area differs.
        std::fill(current.begin() + 20 * row, current.begin() + (20 + mh) * row, uint8_t(200));
        // In order: width, height, bytes per row, rows of the picture area, byte offset of the
        // area's lowest row, and push step. The offset of 20 rows is what keeps the bottom banner
        // out of the transition.
        TransitionFrame f{W, H, int(row), mh, 20 * row, c.step};
        CountingSink sink;
        EXPECT_TRUE(RenderTransition(sink, nullptr, c.code, current.data(), previous.data(), f,
                                     c.fade, u""));
        EXPECT_EQ(sink.frames.size(), c.frames);
        // The banner rows below and above the area never change.
        for (const auto& frame : sink.frames) {
            // Row 0 belongs to the banner below, and row 220 is the first one above the picture
            // area. These are the rows that a wrong offset or row count would hit.
            EXPECT_EQ(pixel(frame, W, 5, 0)[0], 10);
            EXPECT_EQ(pixel(frame, W, 5, 20 + mh)[0], 10);
        }
        // A push stops one position short of the full distance: at k = 199 of 200 one row of the
        // previous slide is still in view. Its last frame therefore differs from the new slide,
        // unlike that of the fades.
        if (c.frames && std::u16string(c.code) != u"↑" && std::u16string(c.code) != u"←") {
            EXPECT_EQ(sink.frames.back(), current);
        }
    }
}

// Follows the rows of the previous slide through the push. At k = 4 its row 0 stands at row 4, the
// area's top row 199 shows row 195, and row 0 already shows the new slide. The whole push takes 51
// frames.
TEST(SlideTransitionTest, UpwardPushShowsThePreviousSlideRaised) {
    const int W = 320, H = 240, mh = 200;
    const int64_t row = RowBytes24(W);
    // The current slide is 255 throughout, a value no row number reaches, since the 240 rows are
    // numbered 0 to 239. One byte therefore tells both which slide a row came from and which row
    // it was.
    std::vector<uint8_t> previous = solidFrame(W, H, 0), current = solidFrame(W, H, 255);
    for (int r = 0; r < H; ++r)
        previous[size_t(r * row)] = uint8_t(r); // row number in byte 0
    TransitionFrame f{W, H, int(row), mh, 0, 4};
    CountingSink sink;
    ASSERT_TRUE(RenderTransition(sink, nullptr, u"↑", current.data(), previous.data(), f, -1, u""));
    ASSERT_EQ(sink.frames.size(), 51u);
    // Used as the expected position of each frame: 50 steps from 0 to 196, then 199 in place of
    // 200.
    const std::vector<int> ks = PushSteps(mh, 4);
    EXPECT_EQ(ks[49], 196);
    EXPECT_EQ(ks[50], 199);
    for (size_t n = 0; n < ks.size(); ++n) {
        const int k = ks[n];
        EXPECT_EQ(pixel(sink.frames[n], W, 0, k)[0], 0) << k;          // previous row 0 at k
        EXPECT_EQ(pixel(sink.frames[n], W, 0, mh - 1)[0], mh - 1 - k); // the area's top row
        // At k = 0 nothing has moved yet and row 0 still belongs to the previous slide.
        if (k > 0) {
            EXPECT_EQ(pixel(sink.frames[n], W, 0, 0)[0], 255); // current below
        }
    }
}

TEST_F(MovieOutputTest, PanRunsOverTheEnlargedCopyAndStopsWritingPastIt) {
    const int W = 320, H = 240;
    const std::string zoom = dir.File("zoom.bmp");
    // The copy is one and a half times the frame in both directions, 480 x 360 against 320 x 240,
    // so there are 160 columns and 120 rows to move over.
    ASSERT_TRUE(writePicture(zoom, 480, 360, 1, 2, 3));
    std::vector<uint8_t> previous = solidFrame(W, H, 10), current = solidFrame(W, H, 200);
    // The area is the whole frame with offset 0, as for a movie without banners.
    TransitionFrame f{W, H, int(RowBytes24(W)), H, 0, 4};
    CountingSink sink;
    ASSERT_TRUE(RenderTransition(sink, nullptr, u"P→", current.data(), previous.data(), f, -1,
                                 Utf8ToUtf16(zoom)));
    EXPECT_EQ(sink.frames.size(), 81u);
    EXPECT_EQ(previous, sink.frames.back()); // the fade that follows starts from here
    // An enlarged picture that cannot be opened is no error at this level: no frame is written and
    // the result is still true. Stopping a run over such a file is the business of its own steps,
    // tested further down.
    CountingSink none;
    EXPECT_TRUE(RenderTransition(none, nullptr, u"P↓", current.data(), previous.data(), f, -1,
                                 u"/nonexistent.bmp"));
    EXPECT_TRUE(none.frames.empty());
}

// With this fade a willing sink would get 102 frames. Here the fourth is refused, and the
// transition has to hand the refusal on as false instead of going on drawing, or a full disk would
// go unnoticed.
TEST(SlideTransitionTest, FailedAppendEndsTheTransition) {
    const int W = 64, H = 48;
    std::vector<uint8_t> previous = solidFrame(W, H, 0), current = solidFrame(W, H, 9);
    TransitionFrame f{W, H, int(RowBytes24(W)), H, 0, 4};
    CountingSink sink;
    sink.failAfter = 3;
    EXPECT_FALSE(
        RenderTransition(sink, nullptr, u"F", current.data(), previous.data(), f, -1, u""));
    EXPECT_EQ(sink.frames.size(), 3u);
}

// ---- Picture windows

TEST_F(MovieOutputTest, CopyImageWindowPadsANarrowPictureWithWhite) {
    // A picture of 100 x 30 pixels, smaller than the frame both ways, so that the padding to the
    // right and the rows above it can be looked at separately.
    const std::string narrow = dir.File("narrow.bmp");
    ASSERT_TRUE(writePicture(narrow, 100, 30, 0, 0, 255));
    const int W = 320, H = 240;
    // The 7 marks bytes that nobody wrote. It is neither the white of the padding nor a colour of
    // the red picture.
    std::vector<uint8_t> dest(size_t(RowBytes24(W) * H), 7);
    int w = 0, h = 0;
    ASSERT_TRUE(CopyImageWindow(W, H, Utf8ToUtf16(narrow), dest.data(), &w, &h));
    // The width reported is that of the padded window, not the picture's 100 columns, while the
    // height is the 30 rows really copied.
    EXPECT_EQ(w, W);
    EXPECT_EQ(h, 30);
    // Column 99 of row 29 is the picture's last column in its top row, so the white at column 100
    // starts exactly at its edge.
    EXPECT_EQ(pixel(dest, W, 99, 29)[2], 255);
    EXPECT_EQ(pixel(dest, W, 99, 29)[0], 0);
    EXPECT_EQ(pixel(dest, W, 100, 29)[0], 255); // white past the picture
    EXPECT_EQ(pixel(dest, W, 319, 0)[1], 255);
    EXPECT_EQ(pixel(dest, W, 0, 30)[0], 7); // rows past the picture untouched

    // An empty name fails, whereas a name that leads to no file succeeds with 0 rows. A caller who
    // needs to know whether a picture arrived must look at the height too.
    EXPECT_FALSE(CopyImageWindow(W, H, u"", dest.data(), &w, &h));
    EXPECT_TRUE(CopyImageWindow(W, H, u"/no/such.bmp", dest.data(), &w, &h));
    EXPECT_EQ(h, 0);
    Picture24 small;
    ASSERT_TRUE(LoadImageFile24(Utf8ToUtf16(narrow), small));
    // The picture is handed over already loaded, so the name is not what supplies the pixels here.
    // The window starts at column 60: 60 + 50 = 110 passes the 100 columns and fails, while 60 +
    // 40 = 100 and 10 + 20 = 30 in the next call fit to the pixel.
    EXPECT_FALSE(CopyImageWindow(50, 20, u"x", dest.data(), &w, &h, 60, 0, &small));
    EXPECT_TRUE(CopyImageWindow(40, 20, u"x", dest.data(), &w, &h, 60, 10, &small));
}

// ---- Captions

TEST(CaptionTest, EnvelopeRisesHoldsAndFalls) {
    // The strength rises by 1/25 a frame, so frame 10 has 0.4 and frame 25 is full. Towards the
    // end it is 0.2 plus 1/25 for each frame left, capped at 1: frame 79 has 21 left, giving 1.04
    // and so 1, and frame 99 has one left, giving 0.24.
    EXPECT_DOUBLE_EQ(CaptionEnvelope(0, 100), 0);
    EXPECT_DOUBLE_EQ(CaptionEnvelope(10, 100), 0.4);
    EXPECT_DOUBLE_EQ(CaptionEnvelope(25, 100), 1);
    EXPECT_DOUBLE_EQ(CaptionEnvelope(79, 100), 1);
    EXPECT_NEAR(CaptionEnvelope(99, 100), 0.24, 1e-9);
    // Motion 0 lives 100 frames for each unit of duration, while motion 3 gives 1000 for the same
    // 5. The product for two billion does not fit an int and has to stop at the largest one, as a
    // wrapped negative count would make no sense to the code that counts up to it.
    EXPECT_EQ(CaptionFrames(0, 5), 500);
    EXPECT_EQ(CaptionFrames(3, 5), 1000);
    EXPECT_EQ(CaptionFrames(1, 2000000000), INT32_MAX);
}

// The number fields are read leniently: leading blanks and a sign are taken, reading ends at the
// first character that is no digit, and text without a number gives 0. So "2s" becomes 2 and "x"
// becomes 0. A number that is too large stops at INT32_MAX, and an unknown motion sign falls back
// to rising.
TEST(CaptionTest, ALineIsReadAsItsMotionAndTheNumbersTheEditsRead) {
    const struct {
        MovieCaptionLine line;
        MovieCaption read;
    } cases[] = {
        {{u"a", u"↑", u"10", u"0", u"1"}, {u"a", kCaptionRise, 10, 0, 1}},
        {{u"b", u"→", u"-5", u" 140", u"2s"}, {u"b", kCaptionSlide, -5, 140, 2}},
        {{u"c", u"∼", u"", u"x", u"+3"}, {u"c", kCaptionFade, 0, 0, 3}},
        {{u"d", u"↔", u"99999999999", u"7", u"4"}, {u"d", kCaptionScroll, INT32_MAX, 7, 4}},
        {{u"e", u"?", u"80", u"", u""}, {u"e", kCaptionRise, 80, 0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Utf16ToUtf8(c.line.text));
        const MovieCaption read = ReadCaptionLine(c.line);
        EXPECT_EQ(read.text, c.read.text);
        EXPECT_EQ(read.motion, c.read.motion);
        EXPECT_EQ(read.time, c.read.time);
        EXPECT_EQ(read.height, c.read.height);
        EXPECT_EQ(read.duration, c.read.duration);
    }
}

TEST(CaptionTest, ScheduleTakesTheLaterCaptionAndKeepsTheLastFrame) {
    MovieOutputJob job;
    // The list is not in order of time: the caption at 80 % stands after the one at 100 %, so the
    // schedule may not rely on sorted input.
    job.m_captions = {{u"a", kCaptionRise, 10, 0, 1},
                      {u"b", kCaptionFade, 10, 5, 2},
                      {u"c", kCaptionScroll, 100, 6, 3},
                      {u"d", kCaptionRise, 80, 7, 4}};
    // 50 % to 100 % of 10 s: the schedule counts the frames of the range.
    const int n = int((10.0 - 5.0) / kFrameSeconds);
    // Each caption starts at its percentage of n, rounded down. With n at 149, 10 % is frame 14
    // and 80 % is frame 119. 100 % would be frame 149, one past the end, and is moved to the last
    // one, 148.
    const CaptionSchedule s = BuildCaptionSchedule(job, n);
    ASSERT_EQ(int(s.caption.size()), n);
    // The first two captions both start at 10 %. The later one in the list, index 1, takes the
    // frame, and its motion goes with it.
    EXPECT_EQ(s.caption[14], 1);
    EXPECT_EQ(s.motion[14], 2);
    EXPECT_EQ(s.caption[size_t(n - 1)], 2);
    EXPECT_EQ(s.caption[119], 3);
    EXPECT_EQ(s.motion[119], 0);
    // Frames where no caption starts hold a negative index. Of four captions three are left,
    // because two wanted the same frame.
    EXPECT_EQ(std::count_if(s.caption.begin(), s.caption.end(), [](int c) { return c >= 0; }), 3);
    EXPECT_TRUE(BuildCaptionSchedule(job, 0).caption.empty());
}

// Draws a caption with the fast routine and with the plain one on copies of the same background
// and asks for identical bytes. A change to BlendCaption has to keep the rounding of
// BlendCaptionPlain, not merely look alike.
TEST(CaptionTest, RowBlendEqualsThePixelRule) {
    // The seed is fixed, so a failing round comes back on the next run. Adding or moving a draw
    // changes the input of the rounds that follow it.
    std::mt19937 random(13);
    for (int round = 0; round < 120; ++round) {
        const int W = 1 + int(random() % 300), H = 1 + int(random() % 260);
        CaptionState s;
        // The mask has one byte a pixel and is three frames wide, which is the room a scrolling
        // text moves through.
        s.mask.resize(size_t(3 * W * H));
        // About two thirds of the mask is empty, so runs without ink and runs with it alternate
        // within a row.
        for (auto& b : s.mask)
            b = random() % 3 ? 0 : uint8_t(random());
        // Blue first: the order gcc drew them in when these rounds were first made.
        const uint8_t blue = uint8_t(random());
        const uint8_t green = uint8_t(random());
        const uint8_t red = uint8_t(random());
        s.colour = MakeRgbValue(red, green, blue);
        // The range is -1 to 3, so the rounds include a state with no known motion besides the
        // four that exist.
        s.motion = int(random() % 5) - 1;
        s.frames = int(random() % 1200);
        // Counters before, inside and past the frame's width, as scrolling reaches them.
        s.j = int(random() % (3 * W + 200)) - 100;
        // Heights from 20 rows below the frame to 19 above its last row index plus one, so both
        // edges cut the band.
        s.height = int(random() % (H + 40)) - 20;
        // Every other round skips the measuring, so the placing is compared with and without known
        // ink rows.
        if (round % 2) MeasureCaptionInk(s, W, H); // the band moved to the text's rows
        std::vector<uint8_t> a(size_t(RowBytes24(W) * H));
        for (auto& b : a)
            b = uint8_t(random());
        std::vector<uint8_t> b = a;
        BlendCaption(s, a.data(), W, H);
        BlendCaptionPlain(s, b.data(), W, H);
        ASSERT_EQ(a, b) << "motion " << s.motion << " j " << s.j << " at " << W << "x" << H;
    }
}

// Without measured ink, mask row r lands at the caption's height plus r - (H - 200). Here H - 200
// is 40, so mask row 40 is the lowest of the 200-row band and mask row 239 the highest.
TEST(CaptionTest, BlendsTheBandByMotionInTheTextColour) {
    const int W = 320, H = 240;
    CaptionState s;
    s.mask.assign(size_t(3 * W * H), 0);
    // Mask rows from the top: the band's lowest row (H - 200) marked in column 0.
    s.mask[size_t((H - 200) * 3 * W)] = 255;
    s.colour = MakeRgbValue(255, 0, 0); // red
    s.motion = 0;
    s.frames = 500;
    // A rising caption takes its counter as the number of rows it has climbed. It is at full
    // strength from frame 0 on, unlike the fade below, so red is expected to be 255 at each of the
    // three positions.
    for (int j : {0, 1, 39}) {
        std::vector<uint8_t> frame = solidFrame(W, H, 0);
        s.j = j;
        BlendCaption(s, frame.data(), W, H);
        const uint8_t* p = pixel(frame, W, 0, j);
        EXPECT_EQ(p[2], 255) << j; // red stays red
        EXPECT_EQ(p[0], 0) << j;
        EXPECT_EQ(pixel(frame, W, 0, j + 1)[2], 0);
    }
    // A fade at its last frame of 100 draws at 0.24.
    s.motion = 2;
    s.frames = 100;
    // Frame 99 of 100 has one frame left, so the strength is 0.2 + 1/25 = 0.24 and red becomes 61
    // from 255. Mask row 239 lands at row 239 - 40 = 199.
    s.j = 99;
    s.height = 0;
    s.mask.assign(size_t(3 * W * H), 0);
    s.mask[size_t((H - 1) * 3 * W + 5)] = 255; // the band's top row, column 5
    std::vector<uint8_t> frame = solidFrame(W, H, 0);
    BlendCaption(s, frame.data(), W, H);
    EXPECT_EQ(pixel(frame, W, 5, 199)[2], int(255 * (0.2 + 1 / 25.0)));
    // Scrolling pauses 59 frames after its 1000 and then draws again.
    s.motion = 3;
    // The counter jumps from the last frame, 999, to a negative value and counts up again from
    // there. A negative counter means that nothing is drawn.
    s.frames = 1000;
    s.j = 999;
    AdvanceCaption(s);
    EXPECT_EQ(s.j, -kScrollPause);
    EXPECT_FALSE(CaptionDraws(s));
}

// Gives the rule for the height of a caption. With H at 480 the band starts at mask row 280, so
// ink at row 300 and height 100 lands at 100 + 20 = 120. If the band would leave the frame, or the
// ink lies outside the band's mask rows, the text itself is set at the height instead and pushed
// inside: at 475 ten rows would end at 484, so they start at 470.
TEST(CaptionTest, TheBandStandsWhereItFitsAndTheTextComesInsideWhereNot) {
    const int W = 64, H = 480;
    struct Case {
        int motion, height, inkLow, j;
        int lowestRow; // where the text's lowest mask row lands
    } cases[] = {
        {2, 100, 300, 40, 120}, // band rows 100 to 299: the rule's place
        {1, 100, 300, 0, 120},
        {3, 100, 300, W, 138},  // the scroll band, 180 rows from mask row H - 19
        {0, 0, 300, 7, 27},     // rising from the bottom with the band
        {2, 400, 300, 40, 400}, // past the top: the text at its height
        {2, 475, 300, 40, 470}, // and its top row kept inside
        {2, -30, 300, 40, 0},
        {3, 400, 300, W, 400},
        {2, 100, 100, 40, 100}, // a text below the band's mask rows
        {0, 0, 100, 7, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "motion " << c.motion << " height " << c.height << " ink " << c.inkLow);
        // The ink is a solid block of ten rows, W columns wide, at the left end of the
        // three-frame-wide mask.
        CaptionState s;
        s.mask.assign(size_t(3 * W * H), 0);
        for (int r = c.inkLow; r < c.inkLow + 10; ++r)
            std::fill_n(s.mask.begin() + r * 3 * W, W, uint8_t(255));
        MeasureCaptionInk(s, W, H);
        // Both bounds are inclusive: ten rows from 300 on give 300 and 309.
        ASSERT_EQ(s.inkLow, c.inkLow);
        ASSERT_EQ(s.inkHigh, c.inkLow + 9);
        s.motion = c.motion;
        s.height = c.height;
        s.frames = 100;
        s.j = c.j;
        s.colour = MakeRgbValue(255, 0, 0);
        std::vector<uint8_t> frame = solidFrame(W, H, 0);
        BlendCaption(s, frame.data(), W, H);
        std::vector<int> inked;
        // One column is enough to find the rows of a solid block. The count of ten afterwards
        // shows that no row was cut off at the top or bottom, so the first row found is the true
        // lowest one.
        for (int y = 0; y < H; ++y)
            if (pixel(frame, W, W - 1, y)[2] > 0) inked.push_back(y);
        ASSERT_EQ(inked.size(), 10u);
        EXPECT_EQ(inked.front(), c.lowestRow);
    }
}

TEST_F(MovieOutputTest, CaptionMaskHoldsTheTextOfTheScratchDocument) {
    // OpenNewDocument takes no arguments, so the size is set on the frame first. The document is
    // three movie widths wide, 960 columns, as the caption mask has to be.
    host.frame.m_nNewWidth = 3 * 320;
    host.frame.m_nNewHeight = 240;
    host.frame.m_nNewImageMode = 0;
    CVemoDoc* scratch = host.OpenNewDocument();
    ASSERT_NE(scratch, nullptr);
    host.frame.m_crText = MakeColorRef(255, 0, 0);
    std::vector<uint8_t> mask;
    RgbValue colour = 0;
    // Longer than the limit on purpose: the rasterizer must have been given exactly
    // kCaptionTextLimit characters of the 500.
    const std::u16string text(500, u'가');
    EXPECT_GT(
        RenderCaptionMask(*scratch, host.frame, host.frame, 20, text, 960, 240, mask, &colour), 0);
    ASSERT_EQ(mask.size(), size_t(960 * 240));
    // One byte a pixel, where 255 is full ink. The colour comes back separately, so the blending
    // can tint the same mask.
    EXPECT_GT(std::count(mask.begin(), mask.end(), uint8_t(255)), 0);
    EXPECT_EQ(RgbRed(colour), 255);
    EXPECT_EQ(RgbBlue(colour), 0);
    ASSERT_FALSE(host.frame.rasterizer.drawn.empty());
    EXPECT_EQ(host.frame.rasterizer.drawn.back().size(), size_t(kCaptionTextLimit));
    // The next caption rebuilds the same layer.
    const int layers = scratch->GetLayerCount();
    RenderCaptionMask(*scratch, host.frame, host.frame, 20, u"two", 960, 240, mask, &colour);
    EXPECT_EQ(scratch->GetLayerCount(), layers);
}

// ---- Compose steps

TEST(ComposeTest, SlideHoldsTheBannersAndAtMostTheAreaRows) {
    const int W = 320, H = 240;
    // Each source has its own value, 1 to 4, so one byte tells which of them a row was taken from.
    std::vector<uint8_t> previous = solidFrame(W, H, 1), work(previous.size());
    std::vector<uint8_t> bottom = solidFrame(W, H, 2), picture = solidFrame(W, H, 3),
                         top = solidFrame(W, H, 4);
    ASSERT_TRUE(ComposeSlide(work.data(), previous.data(), W, H, bottom.data(), 40, picture.data(),
                             160, top.data(), 40));
    // From the bottom: 40 rows of banner, 160 of picture, 40 of banner. The picture therefore
    // holds rows 40 to 199, and these four checks look at both sides of each seam.
    EXPECT_EQ(pixel(work, W, 0, 39)[0], 2);
    EXPECT_EQ(pixel(work, W, 0, 40)[0], 3);
    EXPECT_EQ(pixel(work, W, 0, 199)[0], 3);
    EXPECT_EQ(pixel(work, W, 0, 200)[0], 4);
    // Two banners of 150 rows need 300 of the 240 there are. The slide is refused instead of being
    // cut.
    EXPECT_FALSE(ComposeSlide(work.data(), previous.data(), W, H, bottom.data(), 150,
                              picture.data(), 0, top.data(), 150));
    // Movie 2 gets no more than the rows there are and no fewer than none: 500 becomes 240 and -3
    // becomes 0.
    EXPECT_EQ(ClampMovie2Rows(500, 240), 240);
    EXPECT_EQ(ClampMovie2Rows(-3, 240), 0);
    // A total of zero has to give 0 percent, not a division by zero.
    EXPECT_EQ(CompositePercent(1.0, 0.0), 0);
    EXPECT_EQ(CompositePercent(1.0, 2.0), 50);
}

// Random banner heights, picture rows, movie-2 rows and caption rows never write past a
// frame (run under the address sanitizer).
TEST(ComposeTest, RandomGeometryStaysInsideTheFrame) {
    std::mt19937 random(7);
    for (int round = 0; round < 200; ++round) {
        const int W = 8 + int(random() % 64), H = 8 + int(random() % 64);
        // Either banner may be up to H + 1 rows high, so banners that fit, that touch and that
        // overlap all occur.
        const int topH = int(random() % (H + 2)), bottomH = int(random() % (H + 2));
        const size_t size = size_t(RowBytes24(W) * H);
        std::vector<uint8_t> previous(size, 1), work(size), banner(size, 2), picture(size, 3);
        // The comparison is strict: banners that fill the frame to the last row leave nothing for
        // the picture, and this counts as not fitting. ComposeSlide and BuildBannerCanvas must
        // agree on it.
        const bool fits = topH + bottomH < H;
        EXPECT_EQ(ComposeSlide(work.data(), previous.data(), W, H, banner.data(), bottomH,
                               picture.data(), int(random() % (2 * H)), banner.data(), topH),
                  fits);
        std::vector<uint8_t> canvas;
        EXPECT_EQ(BuildBannerCanvas(canvas, W, H, banner.data(), topH, banner.data(), bottomH),
                  fits);
        const int area = std::max(0, H - topH - bottomH);
        // The request runs from -H to 2 * H - 1 and must end between 0 and the free area, whatever
        // the banners left.
        const int m2h = ClampMovie2Rows(int(random() % (3 * H)) - H, area);
        EXPECT_TRUE(m2h >= 0 && m2h <= area);
        CaptionState s;
        s.mask.assign(size_t(3 * W * H), 200);
        s.motion = int(random() % 4);
        s.frames = 100;
        s.j = int(random() % 100);
        s.height = int(random() % (2 * H)) - H / 2;
        BlendCaption(s, work.data(), W, H);
        TransitionFrame f{W,
                          H,
                          int(RowBytes24(W)),
                          area,
                          int64_t(bottomH) * RowBytes24(W),
                          1 + int(random() % 8)};
        CountingSink sink;
        const char16_t* codes[] = {u"F", u"L", u"B", u"↑", u"↓", u"→", u"←"};
        // When the banners do not fit, the area has no rows and the offset of the bottom banner
        // may lie past the frame, so no transition is drawn then.
        if (fits)
            RenderTransition(sink, nullptr, codes[random() % 7], picture.data(), previous.data(), f,
                             0.2f, u"");
    }
}

// ---- Output runs

TEST_F(MovieOutputTest, SlideShowOfTwoPicturesReplacesTheOutput) {
    twoPictures();
    std::ofstream(output()) << "old";
    // Two slides of 80 frames each make the 160 packets checked below; the blank transition
    // between them adds none. All of them are key frames, so a player can jump to any picture.
    ASSERT_EQ(run(), std::optional<bool>(true));
    const MediaFixtures::Facts facts = MediaFixtures::Probe(output());
    ASSERT_TRUE(facts.ok);
    ASSERT_EQ(facts.streams.size(), 1u);
    const MediaFixtures::Stream& v = facts.streams[0];
    EXPECT_EQ(v.codec, "mpeg4");
    EXPECT_EQ(MediaFixtures::FourCcText(v.tag), "XVID");
    EXPECT_EQ(v.timeBaseNum, 1001);
    EXPECT_EQ(v.timeBaseDen, 30000);
    EXPECT_EQ(v.packets, 160);
    EXPECT_EQ(v.keyPackets, 160);
    EXPECT_EQ(host.played, std::vector<std::u16string>{job.m_editOutputName});
    EXPECT_EQ(host.stops, 1);
    EXPECT_EQ(host.running, (std::vector<bool>{true, false})); // the make button off during the run
    EXPECT_EQ(host.docs.size(), 0u);                           // every picture closed again
    EXPECT_FALSE(fs::exists(folder));
}

TEST_F(MovieOutputTest, SlideShowGivesTheEventLoopATurnEveryFrame) {
    twoPictures();
    job.m_slides[1].transition = u"F"; // 101 fade frames and one of the new slide
    std::optional<bool> result;
    // The run is made here instead of in run(), because the timer below needs it as its context
    // object: its pending shots are dropped when the run goes.
    MovieOutputRun r(host, job, [&](bool ok) { result = ok; });
    ASSERT_TRUE(r.Start());
    // A turn of the event loop that comes back after every other event: between two of its
    // beats the run may show at most a frame or two on the bar.
    size_t lastSeen = 0, mostPerTurn = 0;
    int beats = 0;
    // Posts itself again after every call until the result is there. The function refers to itself
    // and to the counters by reference, so all of them must outlive the loop that serves the
    // timer.
    std::function<void()> beat = [&] {
        ++beats;
        mostPerTurn = std::max(mostPerTurn, host.positions.size() - lastSeen);
        lastSeen = host.positions.size();
        if (!result) QTimer::singleShot(0, &r, beat);
    };
    QTimer::singleShot(0, &r, beat);
    QElapsedTimer clock;
    clock.start();
    while (!result && clock.elapsed() < kHangMilliseconds)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    ASSERT_EQ(result, std::optional<bool>(true));
    // 80 frames of the first slide, 102 of the fade and 80 of the second make 262. More than one
    // beat a frame, and at most three positions between two beats, mean that the run gives control
    // back after nearly each frame, which keeps the window answering.
    EXPECT_EQ(r.FramesWritten(), 80 + 102 + 80);
    EXPECT_GE(host.positions.size(), 262u);
    EXPECT_GT(beats, 262);
    EXPECT_LE(mostPerTurn, 3u);
}

TEST_F(MovieOutputTest, BannersFrameThePictureRowsOrStopTheRun) {
    twoPictures();
    // One slide is enough, and its blue differs from the red top and green bottom banner.
    job.m_slides.resize(1);
    ASSERT_TRUE(writePicture(dir.File("top.bmp"), 320, 40, 0, 0, 255));
    ASSERT_TRUE(writePicture(dir.File("bottom.bmp"), 320, 40, 0, 255, 0));
    job.m_editTopImage = Utf8ToUtf16(dir.File("top.bmp"));
    job.m_editBottomImage = Utf8ToUtf16(dir.File("bottom.bmp"));
    ASSERT_EQ(run(), std::optional<bool>(true));
    int w = 0, h = 0;
    const std::vector<uint8_t> first = MediaFixtures::FirstFrame(output(), &w, &h);
    ASSERT_EQ(w, 320);
    ASSERT_EQ(h, 240);
    auto isBlue = [&](int y) {
        const uint8_t* p = pixel(first, w, 160, y);
        return near(p[0], 255) && near(p[1], 0) && near(p[2], 0);
    };
    EXPECT_TRUE(near(pixel(first, w, 160, 20)[1], 255)); // bottom banner green
    // The banners leave rows 40 to 199 to the picture. Rows 45 and 195 lie five rows inside these
    // bounds, where the blur of the compression at the seams does not reach the check.
    EXPECT_TRUE(isBlue(45));
    EXPECT_TRUE(isBlue(195));
    EXPECT_TRUE(near(pixel(first, w, 160, 220)[2], 255)); // top banner red
    EXPECT_TRUE(host.messages.empty());

    // Banners of 150 rows each leave no picture: the message, and the old movie stays.
    const std::vector<uint8_t> before = readFile(output());
    // The two heights add up to 300 of 240 rows. This is found while the run is at work, and the
    // movie of the good run before has to stay as it was.
    ASSERT_TRUE(writePicture(dir.File("top.bmp"), 320, 150, 0, 0, 255));
    ASSERT_TRUE(writePicture(dir.File("bottom.bmp"), 320, 150, 0, 255, 0));
    ASSERT_EQ(run(), std::optional<bool>(false));
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_EQ(host.messages[0], u"상단과 하단 이미지가 출력 영상보다 큽니다.");
    EXPECT_TRUE(host.log.contains(QStringLiteral(" 출력 변환 실패 ")));
    EXPECT_EQ(readFile(output()), before);
}

// Goes through four ways to fail on one output file: a folder that does not exist, a mux that
// cannot write, pictures that do not open and an empty list. After each the old bytes must still
// be there, so the output may be replaced only once a finished movie exists.
TEST_F(MovieOutputTest, FailuresLeaveTheOldOutputByteForByte) {
    twoPictures();
    std::ofstream(output()) << "the previous movie";
    const std::vector<uint8_t> before = readFile(output());
    // An output name that cannot be written: said before the run.
    const std::u16string good = job.m_editOutputName;
    // The folder named missing is never created. The message names the folder and not the file, as
    // the folder is what the user has to mend.
    job.m_editOutputName = Utf8ToUtf16(dir.File("missing/abs.mpg"));
    ASSERT_EQ(run(), std::optional<bool>(false));
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_EQ(host.messages[0],
              u"출력 폴더(" + Utf8ToUtf16(dir.File("missing")) + u")에 파일을 쓸 수 없습니다.");
    EXPECT_TRUE(host.played.empty());
    job.m_editOutputName = good;
    // A mux that fails: nothing of the run reaches the output, and no stale movie of an
    // earlier run is taken for the result.
    const std::string wav = dir.File("sound.wav");
    ASSERT_TRUE(MediaFixtures::Make(wav, MediaFixtures::Sound("wav", "pcm_s16le", 44100, 2, 1.0)));
    job.m_editAudio = Utf8ToUtf16(wav);
    // The tests here pair 11 with .wav files, 12 with movies and 13 with .mp3 files, and use 0
    // when there is no sound.
    job.m_nAudioFileType = 11;
    ASSERT_EQ(run(), std::optional<bool>(true)); // a good run first leaves a movie behind
    std::ofstream(output(), std::ios::trunc) << "the previous movie";
    // The mux's output name taken by a folder once the sound is ready: the mux cannot write.
    const std::string muxOutput =
        MovieFolder() + "/run-" + std::to_string(job.m_nRunCounter) + "/tMid.avi";
    bool planted = false;
    // The folder is planted from the log line that says the sound is ready, because the run's own
    // folder does not exist before the run. By that moment it does, and the mux has not yet opened
    // its output.
    host.onLog = [&](const QString& line) {
        if (line == QStringLiteral(" 오디오 준비"))
            planted = std::filesystem::create_directories(muxOutput);
    };
    host.log.clear();
    ASSERT_EQ(run(), std::optional<bool>(false));
    // The hook refers to locals of this test and would act on later runs too, so it is taken off
    // at once. The check on planted makes sure the failure came from the obstacle:
    // create_directories returns true only if it made something.
    host.onLog = nullptr;
    EXPECT_TRUE(planted) << muxOutput;
    EXPECT_TRUE(host.log.contains(QStringLiteral(" 출력 변환 실패 ")));
    EXPECT_EQ(readFile(output()), before);
    // No picture that opens: no frame, a failure.
    job.m_editAudio.clear();
    job.m_nAudioFileType = 0;
    job.m_slides = {{u"/no/such/picture.jpg", u""}};
    ASSERT_EQ(run(), std::optional<bool>(false));
    EXPECT_EQ(readFile(output()), before);
    job.m_slides.clear();
    ASSERT_EQ(run(), std::optional<bool>(false));
    EXPECT_EQ(readFile(output()), before);
}

// A working copy the run writes and reads back (a slide, a pan's enlarged picture, a banner
// sized for the frame) that cannot be written ends the run with its name: nothing is made of
// a file an earlier slide left, nor is a slide or a banner left out without a word.
TEST_F(MovieOutputTest, AWorkingCopyThatCannotBeWrittenStopsTheRunNamingIt) {
    const std::string clip = dir.File("clip.avi");
    ASSERT_TRUE(MediaFixtures::Make(clip, MediaFixtures::Movie("avi", "mpeg4", 25, 160, 120)));
    ASSERT_TRUE(writePicture(dir.File("top.bmp"), 320, 40, 0, 0, 255));
    // Each row names a working file, and the mode and transition that make a run write it. The pan
    // is given to the second picture, so a good first slide has passed before its enlarged copy is
    // needed.
    const struct {
        const char* name;
        const char* copy;
        MovieMode mode;
        const char16_t* transition; // of the second picture
    } cases[] = {
        {"a slide", "teskware_tMainImg.jpg", MovieMode::kSlideShow, u" "},
        {"a pan's enlarged picture", "teskware_tZoomImg.jpg", MovieMode::kSlideShow, u"P→"},
        {"the banner of a movie", "teskware_tFrntImg.jpg", MovieMode::kBanners, u" "},
    };
    std::ofstream(output()) << "the previous movie";
    const std::vector<uint8_t> before = readFile(output());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        twoPictures();
        // twoPictures() has just rebuilt the list, so the transition of the round before is gone.
        job.m_slides[1].transition = c.transition;
        job.m_nMode = c.mode;
        job.m_editMovie1 = Utf8ToUtf16(clip);
        job.m_editTopImage = c.mode == MovieMode::kBanners ? Utf8ToUtf16(dir.File("top.bmp")) : u"";
        // A folder of the copy's name, as a full or read-only folder refuses the file.
        const std::string copy =
            MovieFolder() + "/run-" + std::to_string(job.m_nRunCounter) + "/" + c.copy;
        // The run's folder is there only after the start, so every log line tries again until it
        // is. A folder that already exists is left as it is, which makes the repeated calls
        // harmless.
        host.onLog = [&](const QString&) {
            if (fs::exists(fs::path(copy).parent_path())) fs::create_directories(copy);
        };
        host.messages.clear();
        EXPECT_EQ(run(), std::optional<bool>(false));
        host.onLog = nullptr;
        const std::u16string said = u"파일(" + Utf8ToUtf16(copy) + u")을 저장할 수 없습니다.";
        EXPECT_EQ(host.messages.size(), 1u);
        // Only the beginning is compared, as more text may follow the sentence. The test for an
        // empty list keeps the access to the first message valid even when the count before it was
        // wrong.
        EXPECT_EQ(host.messages.empty() ? u"" : host.messages[0].substr(0, said.size()), said);
        EXPECT_TRUE(host.log.contains(QStringLiteral(" 출력 변환 실패 ")));
        EXPECT_TRUE(host.docs.empty());
        EXPECT_TRUE(host.played.empty());
        EXPECT_EQ(readFile(output()), before);
    }
}

// Each case spoils one thing in a good job and expects the same refusal twice: from
// MovieOutputRefusal, with the field it concerns, and from Start, as one message and a log line.
// Start must return false before it touches the host's inputs, opens a document or calls back.
TEST_F(MovieOutputTest, AJobThatCannotMakeAMovieIsRefusedBeforeTheRun) {
    twoPictures();
    std::ofstream(output()) << "the previous movie";
    const std::vector<uint8_t> before = readFile(output());
    const std::string wav = dir.File("sound.wav");
    ASSERT_TRUE(MediaFixtures::Make(wav, MediaFixtures::Sound("wav", "pcm_s16le", 8000, 1, 0.5)));
    // The three obstacles to an output name: a folder without write permission, a folder that has
    // the name of the file, and further down a folder that does not exist at all.
    fs::create_directories(dir.File("locked"));
    fs::create_directories(dir.File("folder.mpg"));
    fs::permissions(dir.File("locked"), fs::perms::owner_read | fs::perms::owner_exec);
    const bool root = geteuid() == 0; // permissions do not stop root; /sys does
    const std::string movie = dir.File("silent.avi");
    ASSERT_TRUE(MediaFixtures::Make(movie, MediaFixtures::Movie("avi", "mpeg4", 25, 64, 48)));
    // Empty files and files with mere words are told apart by their messages: the first are
    // reported as empty, the second as impossible to read.
    for (const char* name : {"zero.bmp", "zero.avi", "zero.mp3"})
        std::ofstream(dir.File(name));
    for (const char* name : {"junk.avi", "junk.wav"})
        std::ofstream(dir.File(name)) << "no media in here, only words";
    struct Case {
        const char* what;
        MovieJobField field;
        // Works on a copy of the good job, so the cases do not depend on their order.
        std::function<void(MovieOutputJob&)> change;
        std::u16string message;
    } cases[] = {
        {"missing folder", MovieJobField::kOutputName,
         [&](MovieOutputJob& j) { j.m_editOutputName = Utf8ToUtf16(dir.File("no/abs.mpg")); },
         u"출력 폴더(" + Utf8ToUtf16(dir.File("no")) + u")에 파일을 쓸 수 없습니다."},
        {"system folder", MovieJobField::kOutputName,
         [](MovieOutputJob& j) { j.m_editOutputName = u"/sys/abs.mpg"; },
         u"출력 폴더(/sys)에 파일을 쓸 수 없습니다."},
        {"read-only folder", MovieJobField::kOutputName,
         [&](MovieOutputJob& j) {
             j.m_editOutputName = Utf8ToUtf16(root ? "/sys/x.mpg" : dir.File("locked/abs.mpg"));
         },
         root ? u"출력 폴더(/sys)에 파일을 쓸 수 없습니다."
              : u"출력 폴더(" + Utf8ToUtf16(dir.File("locked")) + u")에 파일을 쓸 수 없습니다."},
        {"no name", MovieJobField::kOutputName,
         [](MovieOutputJob& j) { j.m_editOutputName.clear(); }, u"출력 파일 이름이 없습니다."},
        {"a folder of that name", MovieJobField::kOutputName,
         [&](MovieOutputJob& j) { j.m_editOutputName = Utf8ToUtf16(dir.File("folder.mpg")); },
         u"출력 파일(" + Utf8ToUtf16(dir.File("folder.mpg")) + u")과 같은 이름의 폴더가 있습니다."},
        {"reversed sound", MovieJobField::kSoundRange,
         [&](MovieOutputJob& j) {
             j.m_editAudio = Utf8ToUtf16(wav);
             j.m_nAudioFileType = 11;
             j.m_sldAudioRangeStart = 60;
             j.m_sldAudioRangeEnd = 20;
         },
         u"오디오 구간의 끝이 시작보다 앞에 있습니다. (60 - 20)"},
        {"empty sound", MovieJobField::kSoundRange,
         [&](MovieOutputJob& j) {
             j.m_editAudio = Utf8ToUtf16(wav);
             j.m_nAudioFileType = 13;
             j.m_sldAudioRangeStart = j.m_sldAudioRangeEnd = 50;
         },
         u"오디오 구간이 비어 있습니다. (50 - 50)"},
        {"reversed movie 1", MovieJobField::kMovie1Range,
         [](MovieOutputJob& j) {
             // No movie 1 is named here, yet the range is what the refusal is about, so the ranges
             // are examined before the files. The mode has to change as well, since a slide show
             // does not ask for this range.
             j.m_nMode = MovieMode::kBanners;
             j.m_sldMovie1RangeStart = 70;
             j.m_sldMovie1RangeEnd = 10;
         },
         u"동영상 1 구간의 끝이 시작보다 앞에 있습니다. (70 - 10)"},
        {"empty movie 2", MovieJobField::kMovie2Range,
         [](MovieOutputJob& j) {
             j.m_nMode = MovieMode::kTwoMovies;
             // The path leads nowhere and is still not complained about: the empty range comes
             // first. The mode is the one that uses movie 2.
             j.m_editMovie2 = u"/some/movie.avi";
             j.m_sldMovie2RangeStart = j.m_sldMovie2RangeEnd = 0;
         },
         u"동영상 2 구간이 비어 있습니다. (0 - 0)"},
        {"no pictures", MovieJobField::kPictures, [](MovieOutputJob& j) { j.m_slides.clear(); },
         u"이미지 리스트가 비어 있습니다."},
        {"no picture left", MovieJobField::kPictures,
         [&](MovieOutputJob& j) {
             // Every picture left out gets a line of its own, in list order, and the closing line
             // says that none remains. One readable picture in the list would turn this refusal
             // into a question.
             j.m_slides = {{Utf8ToUtf16(dir.File("gone.bmp")), u" "},
                           {Utf8ToUtf16(dir.File("zero.bmp")), u" "}};
         },
         u"이미지 파일(" + Utf8ToUtf16(dir.File("gone.bmp")) + u")이 없습니다.\n이미지 파일(" +
             Utf8ToUtf16(dir.File("zero.bmp")) +
             u")이 비어 있습니다.\n동영상으로 만들 이미지가 없습니다."},
        {"no movie 1", MovieJobField::kMovie1,
         [](MovieOutputJob& j) { j.m_nMode = MovieMode::kBanners; },
         u"동영상 1 파일이 지정되지 않았습니다."},
        {"deleted movie 1", MovieJobField::kMovie1,
         [&](MovieOutputJob& j) {
             j.m_nMode = MovieMode::kBanners;
             j.m_editMovie1 = Utf8ToUtf16(dir.File("gone.avi"));
         },
         u"동영상 파일(" + Utf8ToUtf16(dir.File("gone.avi")) + u")이 없습니다."},
        {"empty movie 1", MovieJobField::kMovie1,
         [&](MovieOutputJob& j) {
             j.m_nMode = MovieMode::kBanners;
             j.m_editMovie1 = Utf8ToUtf16(dir.File("zero.avi"));
         },
         u"동영상 파일(" + Utf8ToUtf16(dir.File("zero.avi")) + u")이 비어 있습니다."},
        {"broken movie 2", MovieJobField::kMovie2,
         [&](MovieOutputJob& j) {
             j.m_nMode = MovieMode::kTwoMovies;
             // Movie 1 is a good file, so the check gets as far as movie 2.
             j.m_editMovie1 = Utf8ToUtf16(movie);
             j.m_editMovie2 = Utf8ToUtf16(dir.File("junk.avi"));
         },
         u"동영상 파일(" + Utf8ToUtf16(dir.File("junk.avi")) + u")을 읽을 수 없습니다."},
        {"deleted sound", MovieJobField::kSound,
         [&](MovieOutputJob& j) {
             j.m_editAudio = Utf8ToUtf16(dir.File("gone.mp3"));
             j.m_nAudioFileType = 13;
         },
         u"오디오 파일(" + Utf8ToUtf16(dir.File("gone.mp3")) + u")이 없습니다."},
        {"empty sound file", MovieJobField::kSound,
         [&](MovieOutputJob& j) {
             j.m_editAudio = Utf8ToUtf16(dir.File("zero.mp3"));
             j.m_nAudioFileType = 13;
         },
         u"오디오 파일(" + Utf8ToUtf16(dir.File("zero.mp3")) + u")이 비어 있습니다."},
        {"unreadable sound", MovieJobField::kSound,
         [&](MovieOutputJob& j) {
             j.m_editAudio = Utf8ToUtf16(dir.File("junk.wav"));
             j.m_nAudioFileType = 11;
         },
         u"오디오 파일(" + Utf8ToUtf16(dir.File("junk.wav")) + u")에서 소리를 읽을 수 없습니다."},
        {"a silent movie as the sound of a slide show", MovieJobField::kSound,
         [&](MovieOutputJob& j) {
             // A slide show has no other use for this movie than its sound, so a silent one is
             // refused. The end of this test shows the exception, where the silent movie is movie
             // 1 itself.
             j.m_editAudio = Utf8ToUtf16(movie);
             j.m_nAudioFileType = 12;
         },
         u"오디오 파일(" + Utf8ToUtf16(movie) + u")에서 소리를 읽을 수 없습니다."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MovieOutputJob bad = job;
        c.change(bad);
        const std::optional<MovieJobRefusal> refusal = MovieOutputRefusal(bad);
        ASSERT_TRUE(refusal.has_value());
        EXPECT_EQ(refusal->field, c.field);
        EXPECT_EQ(ToU16String(refusal->text), c.message);
        host.messages.clear();
        host.log.clear();
        host.running.clear();
        bool called = false;
        {
            // The run is destroyed before the checks, so they also cover its destructor: it must
            // neither call back nor switch the inputs for a run that never began.
            MovieOutputRun r(host, bad, [&](bool) { called = true; });
            EXPECT_FALSE(r.Start());
        }
        EXPECT_EQ(host.messages, std::vector<std::u16string>{c.message});
        EXPECT_TRUE(host.log.contains(ToQString(c.message)));
        EXPECT_TRUE(host.running.empty()); // no work began
        EXPECT_TRUE(host.opened.empty());
        EXPECT_FALSE(called);
        EXPECT_EQ(readFile(output()), before);
    }
    // Ranges that are not used are not asked about: the slide show's caption pass takes the
    // whole show, whatever movie 1's range on the banner page.
    MovieOutputJob unused = job;
    // The starts lie at 90 while the job is a slide show without sound, so no range is in use.
    // Setting movie 1's end to 40 afterwards makes its range reversed as well, and the captions
    // still do not bring it into play.
    unused.m_sldAudioRangeStart = unused.m_sldMovie1RangeStart = unused.m_sldMovie2RangeStart = 90;
    EXPECT_TRUE(MovieOutputProblem(unused).isEmpty());
    unused.m_captions = {{u"a", kCaptionRise, 0, 0, 0}};
    unused.m_sldMovie1RangeEnd = 40;
    EXPECT_TRUE(MovieOutputProblem(unused).isEmpty());
    // Movie 1's own silent track as the sound of the banner mode: made without sound.
    MovieOutputJob silent = job;
    silent.m_nMode = MovieMode::kBanners;
    silent.m_editMovie1 = silent.m_editAudio = Utf8ToUtf16(movie);
    silent.m_nAudioFileType = 12;
    EXPECT_TRUE(MovieOutputProblem(silent).isEmpty());
    fs::permissions(dir.File("locked"), fs::perms::owner_all);
}

TEST_F(MovieOutputTest, AStartWithoutItsFolderSaysSoAndChangesNothing) {
    twoPictures();
    std::ofstream(output()) << "the previous movie";
    const std::vector<uint8_t> before = readFile(output());
    // The counter is part of the folder's name, so fixing it at 7 lets the test put a plain file
    // exactly where the run wants its folder.
    job.m_nRunCounter = 7;
    const std::string movie = MovieFolder();
    ASSERT_FALSE(movie.empty());
    std::ofstream(movie + "/run-7") << "a file where the run's folder goes";
    bool called = false;
    {
        MovieOutputRun r(host, job, [&](bool) { called = true; });
        EXPECT_FALSE(r.Start());
    }
    EXPECT_EQ(host.messages, std::vector<std::u16string>{u" 출력 변환 실패 "});
    EXPECT_TRUE(host.log.contains(QStringLiteral(" 출력 변환 실패 ")));
    EXPECT_TRUE(host.running.empty()); // the inputs were never turned off
    EXPECT_FALSE(called);
    // The cleaning up after a failed start may remove only what the run made itself, so the
    // foreign file must survive.
    EXPECT_TRUE(fs::is_regular_file(movie + "/run-7")); // not taken for the run's own
    EXPECT_EQ(readFile(output()), before);
    // The next press works.
    fs::remove(movie + "/run-7");
    host.messages.clear();
    EXPECT_EQ(run(), std::optional<bool>(true));
    EXPECT_TRUE(host.messages.empty());
}

TEST_F(MovieOutputTest, SoundIsCutToItsRangeAndJoined) {
    twoPictures();
    const std::string wav = dir.File("sound.wav");
    ASSERT_TRUE(MediaFixtures::Make(wav, MediaFixtures::Sound("wav", "pcm_s16le", 44100, 2, 3.0)));
    job.m_editAudio = Utf8ToUtf16(wav);
    job.m_nAudioFileType = 11;
    // Cuts whose ends fall inside a sample frame of the stereo 16-bit sound, and a whole one.
    struct Case {
        // Percentages of the 3-second sound: 30 to 80 is half of it, 1.5 s, and 0 to 37 is 1.11 s.
        // The two pictures run for 160 frames, about 5.3 s, so the end of the movie does not
        // shorten any of these.
        int start, end;
        double seconds;
    } cases[] = {{30, 80, 1.5}, {0, 37, 1.11}, {13, 100, 2.61}, {0, 100, 3.0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.start << " - " << c.end);
        job.m_sldAudioRangeStart = c.start;
        job.m_sldAudioRangeEnd = c.end;
        ASSERT_EQ(run(), std::optional<bool>(true));
        const MediaFixtures::Facts facts = MediaFixtures::Probe(output());
        ASSERT_TRUE(facts.ok);
        ASSERT_EQ(facts.streams.size(), 2u);
        for (const auto& s : facts.streams)
            if (s.type == "audio") {
                EXPECT_NEAR(s.seconds, c.seconds, 0.01);
                // Two channels of two bytes make a sample frame of 4. A cut that left a remainder
                // would shift the channels against each other or end in half a sample.
                ASSERT_EQ(s.blockAlign, 4);
                EXPECT_EQ(s.packetBytes % s.blockAlign, 0);
            }
        EXPECT_EQ(facts.errors, std::vector<std::string>{}); // decodes without a word
    }
}

// A sound longer than the movie ends with its last picture, so every player takes the movie
// for one length; the range marked is cut first.
TEST_F(MovieOutputTest, TheSoundEndsWithTheSlideShow) {
    twoPictures();
    job.m_sldSlideDuration = 5; // 40 frames: 1.335 s
    const std::string wav = dir.File("long.wav");
    ASSERT_TRUE(MediaFixtures::Make(wav, MediaFixtures::Sound("wav", "pcm_s16le", 8000, 1, 20.0)));
    job.m_editAudio = Utf8ToUtf16(wav);
    job.m_nAudioFileType = 11;
    // From 0 there are 20 s of sound and from the middle 10 s. Both are longer than the pictures,
    // so both must end at 40 * 1001 / 30000 = 1.335 s; a sound limited before its range was cut
    // would come out differently.
    for (const int start : {0, 50}) {
        SCOPED_TRACE(start);
        job.m_sldAudioRangeStart = start;
        ASSERT_EQ(run(), std::optional<bool>(true));
        const MediaFixtures::Facts facts = MediaFixtures::Probe(output());
        ASSERT_EQ(facts.streams.size(), 2u);
        EXPECT_EQ(facts.streams[0].packets, 40);
        EXPECT_NEAR(facts.streams[1].seconds, 40 * 1001.0 / 30000, 0.001);
    }
}

TEST_F(MovieOutputTest, Mp3SoundIsConvertedAndJoined) {
    // The fixture file itself needs the encoder, so without it there is nothing to test.
    if (!MediaFixtures::HasEncoder("libmp3lame")) GTEST_SKIP() << "no MP3 encoder";
    twoPictures();
    const std::string mp3 = dir.File("sound.mp3");
    ASSERT_TRUE(MediaFixtures::Make(mp3, MediaFixtures::Sound("mp3", "libmp3lame", 44100, 2, 2.0)));
    job.m_editAudio = Utf8ToUtf16(mp3);
    job.m_nAudioFileType = 13;
    ASSERT_EQ(run(), std::optional<bool>(true));
    const MediaFixtures::Facts facts = MediaFixtures::Probe(output());
    ASSERT_EQ(facts.streams.size(), 2u);
}

TEST_F(MovieOutputTest, CaptionPassTakesTheSlideShowWithItsSound) {
    twoPictures();
    const std::string wav = dir.File("sound.wav");
    ASSERT_TRUE(MediaFixtures::Make(wav, MediaFixtures::Sound("wav", "pcm_s16le", 44100, 2, 3.0)));
    job.m_editAudio = Utf8ToUtf16(wav);
    job.m_nAudioFileType = 11;
    job.m_sldSlideDuration = 5; // 40 frames
    // The caption lives for 100 frames and the show has just 40, so it is still on when the movie
    // ends.
    job.m_captions = {{u"자막", kCaptionRise, 0, 0, 1}};
    ASSERT_EQ(run(), std::optional<bool>(true));
    const MediaFixtures::Facts facts = MediaFixtures::Probe(output());
    ASSERT_EQ(facts.streams.size(), 2u);
    // The caption's text is drawn in a scratch document, so at least one window must have been
    // placed, and none of the documents may remain.
    EXPECT_GE(host.scratchPlaced, 1);
    EXPECT_EQ(host.docs.size(), 0u); // the scratch document closed
}

// The caption pass passes the whole slide show through the composer: movie 1's range of
// the banner page, left at 50 %, cuts nothing.
TEST_F(MovieOutputTest, CaptionsKeepEveryFrameOfTheSlideShow) {
    twoPictures();
    // The same job is run twice, without and with a caption, and both movies must have 2 * 40
    // frames. A caption pass that took movie 1's range would stop after half of them.
    job.m_sldSlideDuration = 10; // 40 frames a picture
    job.m_sldMovie1RangeStart = 0;
    job.m_sldMovie1RangeEnd = 50;
    ASSERT_EQ(run(), std::optional<bool>(true));
    const MediaFixtures::Facts plain = MediaFixtures::Probe(output());
    ASSERT_EQ(plain.streams.size(), 1u);
    ASSERT_EQ(plain.streams[0].packets, 80);

    job.m_captions = {{u"자막", kCaptionRise, 0, 0, 1}};
    ASSERT_EQ(run(), std::optional<bool>(true));
    const MediaFixtures::Facts captioned = MediaFixtures::Probe(output());
    ASSERT_EQ(captioned.streams.size(), 1u);
    EXPECT_EQ(captioned.streams[0].packets, plain.streams[0].packets);
    EXPECT_EQ(framesWritten, 80);
    // It ends on the second picture (green), not in the middle of the show.
    std::vector<uint8_t> last;
    int w = 0, h = 0;
    // Each frame overwrites the one before, so after the loop last holds the final picture of the
    // movie.
    ASSERT_TRUE(MediaFixtures::ForEachFrame(
        output(), [&](int, const std::vector<uint8_t>& rows, int width, int height) {
            last = rows;
            w = width;
            h = height;
        }));
    ASSERT_EQ(w, 320);
    const uint8_t* p = pixel(last, w, 160, h / 2);
    EXPECT_TRUE(near(p[0], 0) && near(p[1], 255) && near(p[2], 0));
}

// Pictures that cannot be read are named before the run, those that only fail while the
// movie is made at its end; the movie holds the others.
TEST_F(MovieOutputTest, PicturesLeftOutAreNamedBeforeAndAfterTheRun) {
    twoPictures();
    const std::u16string a = job.m_slides[0].image, b = job.m_slides[1].image;
    const std::u16string gone = Utf8ToUtf16(dir.File("gone.jpg"));
    const std::u16string zero = Utf8ToUtf16(dir.File("zero.jpg"));
    const std::u16string broken = Utf8ToUtf16(dir.File("broken.jpg"));
    std::ofstream(Utf16ToUtf8(zero));
    // The file begins like a JPEG and is not empty, so the check before the run lets it pass. It
    // fails only when it is decoded, which is what separates it from the missing and the empty
    // one.
    std::ofstream(Utf16ToUtf8(broken)) << "\xFF\xD8\xFF\xE0 not a picture after all";
    job.m_slides = {{a, u" "}, {gone, u" "}, {zero, u" "}, {broken, u" "}, {b, u" "}};
    job.m_sldSlideDuration = 5;
    const std::u16string before =
        u"이미지 파일(" + gone + u")이 없습니다.\n이미지 파일(" + zero + u")이 비어 있습니다.\n";
    ASSERT_EQ(run(), std::optional<bool>(true));
    // A duration of 5 gives 20 frames a picture. The three bad pictures leave neither frames nor
    // gaps.
    EXPECT_EQ(framesWritten, 40); // the two good pictures
    // The first box asks before the run and knows of two bad files. The second comes at the end
    // and lists all three in the order of the slides.
    ASSERT_EQ(host.messages.size(), 2u);
    EXPECT_EQ(host.messages[0], before + u"이 이미지를 빼고 동영상을 만드시겠습니까?");
    EXPECT_EQ(host.messages[1],
              u"다음 이미지는 빠졌습니다:\n" + gone + u"\n" + zero + u"\n" + broken);
    for (const std::u16string& left : {gone, zero, broken})
        EXPECT_TRUE(host.log.contains(ToQString(u" 빠진 이미지 : ") + ToQString(left)));
    // Only the good pictures became documents; the broken one was found out before that.
    EXPECT_EQ(host.opened, (std::vector<std::u16string>{a, b}));

    // Cancel: no run.
    std::ofstream(output(), std::ios::trunc) << "the previous movie";
    const std::vector<uint8_t> old = readFile(output());
    host.messages.clear();
    host.running.clear();
    host.answer = Prompter::kAnswerCancel;
    // A cancelled question counts as a refused start: one box, no change to the inputs, no new
    // output.
    ASSERT_EQ(run(), std::optional<bool>(false));
    EXPECT_EQ(host.messages.size(), 1u);
    EXPECT_TRUE(host.running.empty());
    EXPECT_EQ(readFile(output()), old);

    // Only pictures that fail in the run: nothing is left, the run says so and fails.
    host.answer = Prompter::kAnswerOk;
    host.messages.clear();
    // Both files exist and are not empty, so no question is asked first and the one message comes
    // from the run. The same file in two slides is listed twice.
    job.m_slides = {{broken, u" "}, {broken, u" "}};
    ASSERT_EQ(run(), std::optional<bool>(false));
    EXPECT_EQ(host.messages,
              std::vector<std::u16string>{u"다음 이미지는 빠졌습니다:\n" + broken + u"\n" + broken +
                                          u"\n동영상으로 만들 이미지가 없습니다."});
    EXPECT_EQ(readFile(output()), old);
}

// Adds a silent movie of 250 frames at 25 a second and sets the job to the banner mode, so ranges
// in percent read easily: 10 % is one second or 25 frames.
class CompositeTest : public MovieOutputTest {
protected:
    void SetUp() override {
        // Comes first, as the movie is written to the folder and entered in the job that the base
        // class prepares.
        MovieOutputTest::SetUp();
        movie = dir.File("movie.avi");
        // 10 seconds at 25 frames per second.
        ASSERT_TRUE(
            MediaFixtures::Make(movie, MediaFixtures::Movie("avi", "mpeg4", 250, 160, 120)));
        job.m_editMovie1 = Utf8ToUtf16(movie);
        job.m_nMode = MovieMode::kBanners;
    }
    std::string movie;
};

// Choosing movie 1 makes it the sound too; a movie without sound is then made silent, with a
// line in the log and no box.
TEST_F(CompositeTest, ASilentMovie1AsItsOwnSoundMakesASilentMovie) {
    job.m_editAudio = job.m_editMovie1;
    job.m_nAudioFileType = 12;
    // One second is enough here and keeps the run short.
    job.m_sldMovie1RangeEnd = 10;
    ASSERT_EQ(run(), std::optional<bool>(true));
    EXPECT_EQ(host.messages, std::vector<std::u16string>{});
    EXPECT_TRUE(host.log.contains(ToQString(u" 동영상(" + job.m_editMovie1 + u")에 소리가 없음")));
    const MediaFixtures::Facts facts = MediaFixtures::Probe(output());
    ASSERT_TRUE(facts.ok);
    EXPECT_EQ(facts.streams.size(), 1u);
}

TEST_F(CompositeTest, BannersAroundTheMovieAndItsRange) {
    ASSERT_TRUE(writePicture(dir.File("top.bmp"), 320, 40, 0, 0, 255));
    ASSERT_TRUE(writePicture(dir.File("bottom.bmp"), 320, 40, 0, 255, 0));
    job.m_editTopImage = Utf8ToUtf16(dir.File("top.bmp"));
    job.m_editBottomImage = Utf8ToUtf16(dir.File("bottom.bmp"));
    // 20 % to 60 % of ten seconds is 4 s, which at 1001 / 30000 s a frame makes about 120 frames.
    job.m_sldMovie1RangeStart = 20;
    job.m_sldMovie1RangeEnd = 60;
    ASSERT_EQ(run(), std::optional<bool>(true));
    // The movie gets what the banners leave: 240 - 40 - 40 = 160 rows.
    EXPECT_TRUE(host.log.contains(QStringLiteral(" 삽입비디오높이 160 ")));
    EXPECT_EQ(framesWritten, 120);
    int w = 0, h = 0;
    const std::vector<uint8_t> first = MediaFixtures::FirstFrame(output(), &w, &h);
    ASSERT_EQ(h, 240);
    EXPECT_TRUE(near(pixel(first, w, 160, 20)[1], 255));
    EXPECT_TRUE(near(pixel(first, w, 160, 220)[2], 255));
    EXPECT_EQ(host.docs.size(), 0u);
}

TEST_F(CompositeTest, EmptyOrReversedRangesFail) {
    std::ofstream(output()) << "old";
    const std::vector<uint8_t> before = readFile(output());
    job.m_sldMovie1RangeStart = 50;
    job.m_sldMovie1RangeEnd = 50;
    EXPECT_EQ(run(), std::optional<bool>(false));
    job.m_sldMovie1RangeStart = 60;
    job.m_sldMovie1RangeEnd = 20;
    EXPECT_EQ(run(), std::optional<bool>(false));
    EXPECT_EQ(readFile(output()), before);
}

TEST_F(CompositeTest, TwoMoviesStackAndMovie2RowsAreClamped) {
    job.m_nMode = MovieMode::kTwoMovies;
    job.m_editMovie2 = Utf8ToUtf16(movie);
    // More rows than the frame has. The request is clamped to the frame instead of being refused,
    // so the run must succeed although nothing is left for movie 1; the second run, with 100 rows,
    // is the ordinary split.
    job.m_editMovieHeight = 500;
    job.m_sldMovie1RangeEnd = 10;
    ASSERT_EQ(run(), std::optional<bool>(true));
    EXPECT_GT(framesWritten, 0);
    job.m_editMovieHeight = 100;
    ASSERT_EQ(run(), std::optional<bool>(true));
}

// Mode 3 with a 6.0 s sound and a 5.04 s movie: the sound stops with the movie.
TEST_F(CompositeTest, TheSoundEndsWithTheTwoMovies) {
    const std::string clip = dir.File("five.avi");
    // 126 frames at 25 a second are 5.04 s.
    ASSERT_TRUE(MediaFixtures::Make(clip, MediaFixtures::Movie("avi", "mpeg4", 126, 160, 120)));
    const std::string wav = dir.File("six.wav");
    ASSERT_TRUE(MediaFixtures::Make(wav, MediaFixtures::Sound("wav", "pcm_s16le", 8000, 1, 6.0)));
    job.m_nMode = MovieMode::kTwoMovies;
    job.m_editMovie1 = Utf8ToUtf16(clip);
    job.m_editAudio = Utf8ToUtf16(wav);
    job.m_nAudioFileType = 11;
    ASSERT_EQ(run(), std::optional<bool>(true));
    const MediaFixtures::Facts facts = MediaFixtures::Probe(output());
    ASSERT_EQ(facts.streams.size(), 2u);
    // The length of the pictures is taken from the packets really written, so the sound is held to
    // the movie as it came out and not to the clip's nominal length. The 0.04 s allowed against
    // the clip is one of its frames.
    const double pictures = double(facts.streams[0].packets) * 1001 / 30000;
    EXPECT_NEAR(pictures, 5.04, 0.04);
    EXPECT_NEAR(facts.streams[1].seconds, pictures, 0.001);
}

// A phone's portrait movie, stored on its side with its turn in the display matrix, stands
// upright as movie 1 of two movies.
TEST_F(CompositeTest, ATurnedMovie1StandsUpright) {
    MediaFixtures::Recipe recipe = MediaFixtures::Movie("mov", "mpeg4", 25, 64, 32);
    recipe.rotation = 90;
    const std::string phone = dir.File("phone.mov");
    ASSERT_TRUE(MediaFixtures::Make(phone, recipe));
    job.m_nMode = MovieMode::kTwoMovies;
    job.m_editMovie1 = Utf8ToUtf16(phone);
    ASSERT_EQ(run(), std::optional<bool>(true));
    int w = 0, h = 0;
    const std::vector<uint8_t> first = MediaFixtures::FirstFrame(output(), &w, &h);
    ASSERT_EQ(w, 320);
    ASSERT_EQ(h, 240);
    const ptrdiff_t row = RowBytes24(w);
    // The decoded rows start at the bottom, so the function gets the address of the last row and a
    // negative stride to read the picture from the top down.
    EXPECT_EQ(MediaFixtures::Uprightness(first.data() + (h - 1) * row, -row, w, h, 3),
              "right down");
}

TEST_F(CompositeTest, TurnedOutputIsWrittenUpright) {
    job.m_chkRotate90 = true;
    job.m_sldMovie1RangeEnd = 5;
    ASSERT_EQ(run(), std::optional<bool>(true));
    const MediaFixtures::Facts facts = MediaFixtures::Probe(output());
    ASSERT_EQ(facts.streams.size(), 1u);
    // The composition is still 320 x 240; the turn swaps the sides of the written file.
    EXPECT_EQ(facts.streams[0].width, 240);
    EXPECT_EQ(facts.streams[0].height, 320);
}

TEST_F(CompositeTest, DestroyingTheRunCancelsItAndRemovesItsFolder) {
    std::optional<bool> result;
    auto r = std::make_unique<MovieOutputRun>(host, job, [&](bool ok) { result = ok; });
    ASSERT_TRUE(r->Start());
    // Copied out, as the run that owns the name is destroyed below.
    const std::string runFolder = r->Folder();
    // Once the scratch window is placed the run is in the middle of its work, with a document open
    // and a folder on disk, so the destructor has something to undo.
    waitForScratch(0);
    ASSERT_TRUE(fs::exists(runFolder));
    r.reset();
    EXPECT_FALSE(fs::exists(runFolder));
    // Destruction is a cancellation and not a failure: the callback must not come, since its owner
    // may be going as well. The inputs are switched on again all the same.
    EXPECT_FALSE(result.has_value());
    EXPECT_EQ(host.docs.size(), 0u);
    EXPECT_EQ(host.running.back(), false);
}

TEST_F(CompositeTest, TheLogTellsHowTheCompositionEnded) {
    const std::string wav = dir.File("sound.wav");
    ASSERT_TRUE(MediaFixtures::Make(wav, MediaFixtures::Sound("wav", "pcm_s16le", 8000, 2, 1.0)));
    job.m_sldMovie1RangeEnd = 5;
    // The last lines expected, in this order. Both causes of failure must end in the same three,
    // whether the document or the codec was lacking.
    const QStringList failed = {QStringLiteral(".. 변환 실패 : 관련 코덱 오류 등"),
                                QStringLiteral(".. 변환 종료함"),
                                QStringLiteral(" 출력 변환 실패 ")};
    const QStringList done = {QStringLiteral(" 동영상 형식 변환 완료"),
                              QStringLiteral(" (작업 완료)")};
    struct Case {
        const char* what;
        std::function<void()> arrange;
        bool ok;
        QStringList lastLines;
    } cases[] = {
        {"with sound",
         [&] {
             job.m_editAudio = Utf8ToUtf16(wav);
             job.m_nAudioFileType = 11;
         },
         true, QStringList{QStringLiteral(" 삽입 완료")} + done},
        {"without sound", [] {}, true, QStringList{QStringLiteral(" 오디오 없음...")} + done},
        {"no scratch document", [&] { host.refuseNew = true; }, false, failed},
        {"no codec", [&] { host.noCompressor = true; }, false, failed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // What a case arranges stays in job and host, so each round first restores the neutral
        // state and then applies its own change.
        job.m_editAudio.clear();
        job.m_nAudioFileType = 0;
        host.refuseNew = false;
        host.noCompressor = false;
        host.log.clear();
        c.arrange();
        EXPECT_EQ(run(), std::optional<bool>(c.ok));
        // Asserted and not merely expected, because the start of the tail is computed from the
        // difference of the two sizes.
        ASSERT_GE(host.log.size(), c.lastLines.size());
        EXPECT_EQ(host.log.mid(host.log.size() - c.lastLines.size()), c.lastLines);
    }
}

TEST_F(CompositeTest, EveryCaptionShowsInTheFinishedMovie) {
    // 4 seconds, 119 frames; the texts drawn 60 rows from the top of the mask, as the caption
    // height edit says. Captions of height 140 and 60 lie past the 240-row frame's top by the
    // band rule alone.
    job.m_sldMovie1RangeEnd = 40;
    job.m_editCaptionHeight = 60;
    host.frame.m_crText = MakeColorRef(255, 0, 0);
    // The captions start at 0 % and 50 % of 119 frames, which is frames 0 and 59. The first would
    // live for 100 frames but gives way to the second at 59.
    job.m_captions = {{u"AAAAAAAA", kCaptionFade, 0, 140, 1},
                      {u"BBBBBBBB", kCaptionFade, 50, 60, 1}};
    ASSERT_EQ(run(), std::optional<bool>(true));
    struct Shown {
        // The strength is full from frame 25 to shortly before the end, so 40 frames into each
        // caption, at 40 and 99, the pure text colour can be asked for.
        int frame;     // 40 frames into the caption's life: full strength
        // Bands of 200 rows at 140 and at 60 would end at 340 and 260, past the 240 rows. The text
        // is then set by its own height, so its lowest row is the caption's height itself.
        int lowestRow; // the text's lowest row, from the bottom
        int redPixels = 0;
    } shown[] = {{40, 140}, {59 + 40, 60}};
    const int textW = 8 * FixedBoxRasterizer::kGlyphWidth;
    const int textH = FixedBoxRasterizer::kGlyphHeight;
    ASSERT_TRUE(MediaFixtures::ForEachFrame(
        output(), [&](int index, const std::vector<uint8_t>& rows, int w, int h) {
            ASSERT_EQ(w, 320);
            ASSERT_EQ(h, 240);
            for (Shown& c : shown) {
                // Every frame passes through here, and only the two listed are looked at.
                if (index != c.frame) continue;
                // Inside the text's box, away from its edges that the compression blurs.
                for (int y = c.lowestRow + 1; y < c.lowestRow + textH - 1; ++y)
                    for (int x = 1; x < textW - 1; ++x) {
                        const uint8_t* p = pixel(rows, w, x, y);
                        if (near(p[2], 255, 70) && p[1] < 90 && p[0] < 90) ++c.redPixels;
                    }
            }
        }));
    for (const Shown& c : shown) {
        SCOPED_TRACE(c.frame);
        // Nine tenths of the inner pixels must be red, which leaves the compression some.
        // Multiplying before dividing keeps the integer arithmetic from losing the fraction.
        EXPECT_GE(c.redPixels, (textW - 2) * (textH - 2) * 9 / 10);
    }
}

TEST_F(CompositeTest, ClosingTheScratchDocumentFailsTheRun) {
    std::optional<bool> result;
    auto r = std::make_unique<MovieOutputRun>(host, job, [&](bool ok) { result = ok; });
    ASSERT_TRUE(r->Start());
    waitForScratch(0);
    ASSERT_EQ(host.docs.size(), 1u);
    CVemoDoc* scratch = host.docs[0].get();
    // The run is told first and the host destroys the document afterwards, so the run can let go
    // of its pointer while it is still valid.
    r->OnDocumentClosing(scratch);
    host.CloseDocument(scratch);
    // No event is processed between the closing and this check, so the failure must be reported
    // within these calls.
    EXPECT_EQ(result, std::optional<bool>(false));
    EXPECT_TRUE(host.log.contains(QStringLiteral(".. 변환 종료함")));
}

// ---- Banner pictures

TEST_F(MovieOutputTest, TopBannerFromADocumentWritesItsVariants) {
    const std::string saved = dir.File("banner.jpg");
    ASSERT_TRUE(writePicture(saved, 800, 100, 0, 128, 255));
    // The picture is opened as a document of the host, since WriteBannerFromDocument is given no
    // file and works on what is open there.
    ASSERT_NE(host.OpenPictureDocument(Utf8ToUtf16(saved), nullptr), nullptr);
    host.nearestText = u"환영";
    ASSERT_TRUE(WriteBannerFromDocument(host, MovieImageKind::kTopBanner, u"50", false));
    // Reads a written file back and gives its size. If loading fails, the pair holds whatever an
    // unfilled Picture24 has, and the comparison is expected to fail.
    auto size = [](const char* name) {
        Picture24 p;
        LoadImageFile24(BannerFile(name), p);
        return std::make_pair(p.width, p.height);
    };
    EXPECT_EQ(size("teskware_FrtImg.jpg"), std::make_pair(800, 100));
    // The banner's own file keeps the picture's 800 x 100, while the variants are 320 wide. Their
    // heights scale the 50 rows asked for from the movie's 240 to the number in the name: 680 * 50
    // / 240 is 141, 768 gives 160 and 1366 gives 284, fractions dropped.
    EXPECT_EQ(size("teskware_FrtImg_680.jpg"), std::make_pair(320, 141));
    EXPECT_EQ(size("teskware_FrtImg_768.jpg"), std::make_pair(320, 160));
    EXPECT_EQ(size("teskware_FrtImg_1366.jpg"), std::make_pair(320, 284));
    EXPECT_EQ(host.bannerPath[MovieImageKind::kTopBanner], BannerFile("teskware_FrtImg.jpg"));
    EXPECT_EQ(host.bannerNote[MovieImageKind::kTopBanner], u"환영");
    EXPECT_TRUE(host.docs.empty());

    ASSERT_NE(host.OpenPictureDocument(Utf8ToUtf16(saved), nullptr), nullptr);
    ASSERT_TRUE(WriteBannerFromDocument(host, MovieImageKind::kBottomBanner, u"0",
                                        false)); // h "0" is one row
    // The same scaling with a single row: 768 * 1 / 240 is 3.2 and becomes 3.
    EXPECT_EQ(size("teskware_RearImg_768.jpg"), std::make_pair(320, 3));
    EXPECT_EQ(host.bannerPath[MovieImageKind::kBottomBanner], BannerFile("teskware_RearImg.jpg"));
}

TEST_F(MovieOutputTest, ModifiedUserDocumentIsAskedForAndCancelKeepsIt) {
    const std::string saved = dir.File("mine.jpg");
    ASSERT_TRUE(writePicture(saved, 80, 40, 1, 2, 3));
    CVemoDoc* doc = host.OpenPictureDocument(Utf8ToUtf16(saved), nullptr);
    ASSERT_NE(doc, nullptr);
    doc->SetModifiedFlag(true);
    // The question about the changes is answered with cancel. Nothing may happen then: the
    // document stays open under its own path, and the host learns of no banner.
    host.saveAnswer = false;
    EXPECT_FALSE(WriteBannerFromDocument(host, MovieImageKind::kTopBanner, u"50", false));
    EXPECT_EQ(host.saveQuestions, 1);
    EXPECT_EQ(host.docs.size(), 1u);
    EXPECT_EQ(doc->GetPathName(), Utf8ToUtf16(saved));
    EXPECT_TRUE(host.bannerPath[MovieImageKind::kTopBanner].empty());
}

// "상단지정" whose banner or one of its variants cannot be written stops there with the file's
// name, and the picture stays open: the maker's own banner would close without a question.
TEST_F(MovieOutputTest, ABannerFromADocumentThatCannotBeWrittenKeepsTheDocument) {
    const std::string saved = dir.File("banner.jpg");
    ASSERT_TRUE(writePicture(saved, 800, 100, 0, 128, 255));
    // The banner's own file keeps its document open; a variant's leaves the banner written and
    // closes the document, which by then stands at the variant's size under the banner's name.
    const struct {
        std::u16string blocked;
        size_t docsLeft;
    } cases[] = {{BannerFile("teskware_FrtImg.jpg"), 1},
                 {BannerVariantFile("teskware_FrtImg_", 768), 0}};
    for (const auto& [blocked, docsLeft] : cases) {
        SCOPED_TRACE(Utf16ToUtf8(blocked));
        // The first round leaves its document open on purpose, so the next one clears the host
        // before it opens its own.
        while (!host.docs.empty())
            host.CloseDocument(host.docs.front().get());
        host.messages.clear();
        // Cleared in each round, so the check after the loop speaks of the last round alone, in
        // which only a variant was blocked.
        host.bannerPath.clear();
        ASSERT_NE(host.OpenPictureDocument(Utf8ToUtf16(saved), nullptr), nullptr);
        // A folder under the file's name keeps the file from being written. That it could be
        // created also shows that no banner was there before, so the failure is not confused with
        // an older file.
        ASSERT_TRUE(fs::create_directories(Utf16ToUtf8(blocked)));
        EXPECT_FALSE(WriteBannerFromDocument(host, MovieImageKind::kTopBanner, u"50", true));
        fs::remove(Utf16ToUtf8(blocked));
        ASSERT_EQ(host.messages.size(), 1u);
        const std::u16string said = u"파일(" + blocked + u")을 저장할 수 없습니다.";
        EXPECT_EQ(host.messages[0].substr(0, said.size()), said);
        EXPECT_EQ(host.docs.size(), docsLeft);
    }
    EXPECT_TRUE(host.bannerPath.count(MovieImageKind::kTopBanner)); // the banner was written

    // A blank banner that cannot be written goes to no list, and no edit names it.
    host.messages.clear();
    const std::u16string blank = BannerFile("teskware_new_Rear_image.jpg");
    ASSERT_TRUE(fs::create_directories(Utf16ToUtf8(blank)));
    EXPECT_FALSE(MakeBlankBanner(host, MovieImageKind::kBottomBanner, u"50"));
    fs::remove(Utf16ToUtf8(blank));
    ASSERT_EQ(host.messages.size(), 1u);
    // The three extra characters are the word and the bracket before the path, counted in UTF-16
    // units.
    EXPECT_EQ(host.messages[0].substr(0, blank.size() + 3), u"파일(" + blank);
    EXPECT_TRUE(host.added.empty());
    EXPECT_FALSE(host.bannerPath.count(MovieImageKind::kBottomBanner));
}

TEST_F(MovieOutputTest, BlankBannersAreWhiteAndGoToThePictureChooser) {
    ASSERT_TRUE(MakeBlankBanner(host, MovieImageKind::kTopBanner, u"50"));
    Picture24 p;
    ASSERT_TRUE(LoadImageFile24(BannerFile("teskware_new_Frnt_image.jpg"), p));
    EXPECT_EQ(p.width, 320);
    EXPECT_EQ(p.height, 50);
    // Looks at the first 320 pixels, three bytes each. The bound is 250 and not 255 because the
    // file is a JPEG and may come back slightly off white.
    EXPECT_GE(*std::min_element(p.bits.begin(), p.bits.begin() + 320 * 3), 250);
    ASSERT_EQ(host.added.size(), 1u);
    EXPECT_EQ(host.added[0].first, MovieImageKind::kTopBanner);
    ASSERT_TRUE(MakeBlankBanner(host, MovieImageKind::kBottomBanner, u"50"));
    ASSERT_TRUE(LoadImageFile24(BannerFile("teskware_new_Rear_image.jpg"), p));
    // The same "50" gives 200 rows for the bottom banner, where the top one has 50.
    EXPECT_EQ(p.height, 200);
    EXPECT_EQ(host.bannerPath[MovieImageKind::kBottomBanner],
              BannerFile("teskware_new_Rear_image.jpg"));
    EXPECT_TRUE(host.docs.empty());
}

} // namespace

namespace {

// Runs the fast fade and the byte-by-byte one on copies of the same data. Equality is exact, so a
// packed version must round as the plain one does.
TEST(SlideTransitionTest, PackedFadeEqualsTheByteByByteRule) {
    std::mt19937 random(11);
    for (float v : {0.0f, 0.01f, 0.37f, 0.5f, 0.99f}) {
        // Any length from 1 to 5000, so the bytes left over after the last full block are
        // exercised as well.
        const int64_t count = 1 + random() % 5000;
        std::vector<uint8_t> current(static_cast<size_t>(count)), a(static_cast<size_t>(count));
        for (auto& b : current)
            b = uint8_t(random());
        for (auto& b : a)
            b = uint8_t(random());
        std::vector<uint8_t> b = a;
        FadeBytes(a.data(), current.data(), count, v);
        FadeBytesPlain(b.data(), current.data(), count, v);
        EXPECT_EQ(a, b) << v;
    }
}

TEST(SlideTransitionTest, RowZoomEqualsThePixelRule) {
    std::mt19937 random(12);
    // The zoom's own scales, as its loop counts them, and a few others.
    std::vector<float> scales = {1.0f, 1.5f, 3.3f, 17.0f};
    // Subtracts 0.2 again and again as the zoom's loop does, so the scales carry the same
    // accumulated float error instead of being clean tenths.
    for (float s = 10.0f; s >= 1; s -= 0.2f)
        scales.push_back(s);
    for (const float s : scales) {
        const int mw = 1 + int(random() % 70), mh = 1 + int(random() % 50);
        // About half of the rounds add four unused bytes to each row, so code that derives the
        // stride from the width would show.
        const int rowW = int(RowBytes24(mw)) + int(random() % 2) * 4;
        std::vector<uint8_t> current(size_t(rowW) * mh), a(current.size());
        for (auto& b : current)
            b = uint8_t(random());
        for (auto& b : a)
            b = uint8_t(random());
        // Both targets start with the same random content, so bytes that one version writes and
        // the other leaves alone also count as a difference.
        std::vector<uint8_t> b = a;
        ZoomArea(a.data(), current.data(), rowW, mw, mh, s);
        ZoomAreaPlain(b.data(), current.data(), rowW, mw, mh, s);
        EXPECT_EQ(a, b) << s << " over " << mw << "x" << mh;
    }
}

} // namespace

namespace {

// A run failed by its scratch document's closing, then frames of a width whose rows swscale
// overruns (1366 pixels): grabbed and read back, nothing outside the frames is written. The
// pair corrupted the heap once; the repeat gives a corrupted heap the chance to show.
TEST_F(CompositeTest, AWideRunAfterAFailedOneKeepsTheHeapWhole) {
    for (int round = 0; round < 3; ++round) {
        // Put back in every round, because the second half of the round leaves the wide frame and
        // the two-movie mode behind.
        host.frame.m_nMovieWidth = 320;
        host.frame.m_nMovieHeight = 240;
        job.m_nMode = MovieMode::kBanners;
        job.m_editMovie2.clear();
        job.m_sldMovie1RangeEnd = 100;
        {
            std::optional<bool> result;
            auto r = std::make_unique<MovieOutputRun>(host, job, [&](bool ok) { result = ok; });
            ASSERT_TRUE(r->Start());
            // Each round places two scratch windows, one for the run that fails and one for the
            // wide run. Before round 1 there have been 2 and before round 2 there have been 4, so
            // the wait has to start from 2 * round.
            waitForScratch(2 * round);
            ASSERT_EQ(host.docs.size(), 1u);
            CVemoDoc* scratch = host.docs[0].get();
            r->OnDocumentClosing(scratch);
            host.CloseDocument(scratch);
            ASSERT_EQ(result, std::optional<bool>(false));
        }
        // The pixels of a row take 1366 * 3 = 4098 bytes, which is no multiple of 4 or 16, so code
        // that writes in blocks reaches past them.
        host.frame.m_nMovieWidth = 1366;
        host.frame.m_nMovieHeight = 768;
        job.m_nMode = MovieMode::kTwoMovies;
        job.m_editMovie2 = Utf8ToUtf16(movie);
        job.m_editMovieHeight = 100;
        job.m_sldMovie1RangeEnd = 2;
        ASSERT_EQ(run(), std::optional<bool>(true)) << round;
        int w = 0, h = 0;
        const std::vector<uint8_t> first = MediaFixtures::FirstFrame(output(), &w, &h);
        ASSERT_EQ(w, 1366);
        // The size is checked against the full stride times the rows, the same extent the frames
        // have in memory.
        ASSERT_EQ(first.size(), size_t(RowBytes24(1366) * 768));
    }
}

TEST_F(CompositeTest, SecondMovieTakesTheTopRowsFromItsOwnRange) {
    host.frame.m_nMovieWidth = 1366;
    host.frame.m_nMovieHeight = 768;
    job.m_nMode = MovieMode::kTwoMovies;
    job.m_editMovie2 = Utf8ToUtf16(movie);
    job.m_editMovieHeight = 100;
    job.m_sldMovie1RangeEnd = 4;
    // Movie 2 starts at half of its 250 frames, so its first picture is number 125, while movie 1
    // starts at 0. Different starts show that each movie follows its own range.
    job.m_sldMovie2RangeStart = 50;
    job.m_sldMovie2RangeEnd = 54;
    ASSERT_EQ(run(), std::optional<bool>(true));
    int w = 0, h = 0;
    const std::vector<uint8_t> first = MediaFixtures::FirstFrame(output(), &w, &h);
    ASSERT_EQ(w, 1366);
    ASSERT_EQ(h, 768);
    const int64_t row = RowBytes24(w);
    // Of 768 rows movie 2 takes the upper 100, which leaves 0 to 667 to movie 1. The second call
    // therefore starts 668 rows into the frame.
    EXPECT_EQ(MediaFixtures::FrameNumberAt(first.data(), w, 668, false), 0);
    EXPECT_EQ(MediaFixtures::FrameNumberAt(first.data() + 668 * row, w, 100, false), 125);
}

} // namespace

// The run opens its pictures without history; the movie must be the one the user's open,
// with its opening step, gives.
TEST_F(MovieOutputTest, PicturesOpenedWithoutHistoryMakeTheSameMovie) {
    ASSERT_TRUE(writePicture(dir.File("a.jpg"), 300, 200, 40, 90, 200));
    ASSERT_TRUE(writePicture(dir.File("b.bmp"), 120, 250, 0, 255, 30));
    job.m_slides = {{Utf8ToUtf16(dir.File("a.jpg")), u" "}, {Utf8ToUtf16(dir.File("b.bmp")), u"B"}};
    std::vector<std::vector<uint8_t>> movies;
    for (const bool withHistory : {true, false}) {
        // The host opens the pictures once with history and once without; the job is the same, so
        // the files must agree byte for byte.
        host.openWithHistory = withHistory;
        ASSERT_EQ(run(), std::optional<bool>(true)) << withHistory;
        movies.push_back(readFile(output()));
    }
    // Two unreadable files would compare equal as empty vectors, so the size is checked first.
    EXPECT_GT(movies[0].size(), 1000u);
    EXPECT_TRUE(movies[0] == movies[1]);
}

// The run reads each picture after the first while the frames before it are written; the
// movie must be the one reading every file at its open gives, also past a file that is
// missing.
TEST_F(MovieOutputTest, PicturesReadAheadMakeTheSameMovie) {
    ASSERT_TRUE(writePicture(dir.File("a.jpg"), 300, 200, 40, 90, 200));
    ASSERT_TRUE(writePicture(dir.File("b.bmp"), 120, 250, 0, 255, 30));
    ASSERT_TRUE(writePicture(dir.File("c.jpg"), 333, 111, 250, 10, 99));
    job.m_slides = {{Utf8ToUtf16(dir.File("a.jpg")), u" "},
                    {Utf8ToUtf16(dir.File("b.bmp")), u"B"},
                    {Utf8ToUtf16(dir.File("missing.jpg")), u"F"},
                    {Utf8ToUtf16(dir.File("c.jpg")), u"F"}};
    std::vector<std::vector<uint8_t>> movies;
    for (const bool take : {true, false}) {
        // Decides whether the fake host takes the picture decoded in advance or reads the file
        // again at its opening. The movies of both ways must be identical.
        host.takeDecoded = take;
        // Counted afresh for each run. Two are expected, b.bmp and c.jpg: the first picture has no
        // frames before it during which it could be read, and the missing one is dropped
        // beforehand.
        host.decodedPictures = 0;
        ASSERT_EQ(run(), std::optional<bool>(true)) << take;
        // The missing file is left out before the run: it is never opened.
        EXPECT_EQ(host.decodedPictures, 2) << take;
        movies.push_back(readFile(output()));
    }
    EXPECT_GT(movies[0].size(), 1000u);
    EXPECT_TRUE(movies[0] == movies[1]);
}
