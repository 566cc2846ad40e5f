/*
 * Runs conversion and mux jobs through GraphRun and checks what reaches the host: messages,
 * labels, bar positions and wait cursors. A test hands waitFor a function that starts a run;
 * waitFor turns the event loop until the run's Done callback delivers its result or the time is
 * up. The poll interval is a shared setting that scope objects shorten and restore, and the
 * fixture holds it at 10 ms to keep the runs quick.
 */
#include "EventWaits.h"
#include "MediaTestSupport.h"
#include "MovieTestHost.h"
#include "QtTestApp.h"
#include "TestSupport.h"

#include "movie/GraphRunner.h"
#include "movie/MovieHost.h"
#include "platform/media/testing/MediaFixtures.h"
#include "res/CommandIds.h"
#include "res/ResourceIds.h"

#include <QApplication>
#include <QElapsedTimer>

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

namespace {

// The one application of the test program, which goes before Qt's own globals do.
QApplication& app() {
    return TestApplication();
}

using FakeMovieHost = RecordingMovieHost<MovieHost>;

// Runs the event loop until done has been called; the result, or nothing on a time-out.
std::optional<bool> waitFor(const std::function<GraphRun*(GraphRun::Done)>& start) {
    // The application has to exist before the start function runs, because the run reports back
    // through the event loop.
    app();
    std::optional<bool> result;
    start([&](bool ok) { result = ok; });
    QElapsedTimer clock;
    clock.start();
    while (!result && clock.elapsed() < kHangMilliseconds)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    // processEvents does not carry out deleteLater requests made this way, so they are delivered
    // here before the next run starts.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return result;
}

// A base for the tests that run real jobs, each with its own recording host and scratch folder.
class RunnerTest : public testing::Test {
protected:
    void SetUp() override { app(); }
    void makeVideoAndSound() {
        ASSERT_TRUE(MediaFixtures::Make(dir.File("video.avi"),
                                        MediaFixtures::Movie("avi", "mpeg4", 10, 64, 48)));
        ASSERT_TRUE(MediaFixtures::Make(dir.File("sound.wav"),
                                        MediaFixtures::Sound("wav", "pcm_s16le", 44100, 2, 0.5)));
    }
    const GraphRun::PollMillisecondsForScope quickPoll{10};
    FakeMovieHost host;
    ScratchDir dir;
};

// A test that fails while it holds a poll interval of its own.
void failWithAQuickPoll() {
    const GraphRun::PollMillisecondsForScope quick(7);
    // Fails on purpose, as the interval is 7 here. The fatal assertion returns from the function,
    // and the scope object's destructor must then restore the interval.
    ASSERT_EQ(GraphRun::PollMilliseconds(), 0) << "stops here";
}

// Scopes nest: the inner one gives back 10, the outer one the default of 500. The check right
// after the provoked failure shows that an early return restores the default too.
TEST(GraphRunPoll, AnIntervalForAScopeEndsWithItAlsoWhenATestFails) {
    EXPECT_FATAL_FAILURE(failWithAQuickPoll(), "stops here");
    EXPECT_EQ(GraphRun::PollMilliseconds(), 500);
    {
        const GraphRun::PollMillisecondsForScope outer(10);
        {
            const GraphRun::PollMillisecondsForScope inner(1);
            EXPECT_EQ(GraphRun::PollMilliseconds(), 1);
        }
        EXPECT_EQ(GraphRun::PollMilliseconds(), 10);
    }
    EXPECT_EQ(GraphRun::PollMilliseconds(), 500);
}

// Five polls send one position, 0. The positions 0 to 100 take 101 * 5 = 505 polls, so by the
// 506th the progress is back at 0 and the pass has gone up to 1.
TEST(PollCadence, MovesTheBarEveryFifthPollAndWrapsAfter100) {
    PollCadence c;
    std::vector<int> sent;
    for (int poll = 1; poll <= 5; ++poll)
        if (auto p = c.Step(false)) sent.push_back(*p);
    EXPECT_EQ(sent, std::vector<int>{0});

    PollCadence mux;
    for (int poll = 1; poll <= 506; ++poll)
        mux.Step(true);
    EXPECT_EQ(mux.progress, 0);
    EXPECT_EQ(mux.pass, 1);
}

// The counter belongs to the caller and carries the place in the sequence from call to call;
// twelve calls go through both pictures twice.
TEST(AnimateWaitCursor, ShowsEachPictureThreeTimesInTurn) {
    FakeMovieHost host;
    int counter = 0;
    for (int i = 0; i < 12; ++i)
        AnimateWaitCursor(host, &counter, 2, 4);
    const int a = CursorId::kMovieWaitA, b = CursorId::kMovieWaitB;
    EXPECT_EQ(host.cursors, (std::vector<int>{a, a, a, b, b, b, a, a, a, b, b, b}));
}

TEST_F(RunnerTest, ConvertsASoundAndReportsSuccess) {
    // Falls back to MP2 sound on a machine whose FFmpeg has no MP3 encoder.
    const char* codec = MediaFixtures::HasEncoder("libmp3lame") ? "libmp3lame" : "mp2";
    ASSERT_TRUE(
        MediaFixtures::Make(dir.File("in.mp3"), MediaFixtures::Sound("mp3", codec, 44100, 2, 1)));
    const auto result = waitFor([&](GraphRun::Done done) {
        return RunConversionGraph(host, GraphRun::Kind::kSound, dir.File("in.mp3"),
                                  dir.File("out.wav"), done);
    });
    ASSERT_TRUE(result.has_value());
    EXPECT_TRUE(*result);
    EXPECT_TRUE(host.messages.empty());
    EXPECT_TRUE(FileExists(dir.File("out.wav")));
    ASSERT_FALSE(host.labels.isEmpty());
    EXPECT_EQ(host.labels.front(), QStringLiteral("변환준비 0"));
    // The wait cursor must be taken down exactly once for the run.
    EXPECT_EQ(host.cursorEnds, 1);
}

TEST_F(RunnerTest, TellsEachFailureWithItsText) {
    ASSERT_TRUE(MediaFixtures::Make(dir.File("silent.wmv"),
                                    MediaFixtures::Movie("asf", "wmv2", 10, 64, 48)));
    makeVideoAndSound();

    // Each case starts a run that must end with false. An empty message means that the run fails
    // without telling the user, yet Done is still called.
    struct Case {
        const char* what;
        std::function<GraphRun*(GraphRun::Done)> start;
        std::u16string message; // empty: silent
    } cases[] = {
        {"wmv without sound",
         [&](GraphRun::Done d) {
             return RunConversionGraph(host, GraphRun::Kind::kSound, dir.File("silent.wmv"),
                                       dir.File("o.wav"), d);
         },
         u"오디오 삽입 오류"},
        {"sound output not made",
         [&](GraphRun::Done d) {
             return RunConversionGraph(host, GraphRun::Kind::kSound, dir.File("sound.wav"),
                                       dir.File("no/o.wav"), d);
         },
         u"변환 그래프 작성 오류"},
        {"not an MJPEG movie",
         [&](GraphRun::Done d) {
             return RunConversionGraph(host, GraphRun::Kind::kMjpeg, dir.File("video.avi"),
                                       dir.File("o.avi"), d);
         },
         u""},
        {"another kind",
         [&](GraphRun::Done d) {
             return RunConversionGraph(host, GraphRun::Kind::kMux, dir.File("video.avi"),
                                       dir.File("o.avi"), d);
         },
         u""},
        {"mux without its WAV",
         [&](GraphRun::Done d) {
             return RunMuxGraph(host, dir.File("video.avi"), dir.File("none.wav"),
                                dir.File("o.avi"), d);
         },
         u""},
        {"mux output not made",
         [&](GraphRun::Done d) {
             return RunMuxGraph(host, dir.File("video.avi"), dir.File("sound.wav"),
                                dir.File("no/o.avi"), d);
         },
         u"실행 중인 다른 무비 플레이어가 있는지 확인바람 (작동 불능)"},
        {"mux on a full disk",
         [&](GraphRun::Done d) {
             // Linux lets /dev/full be opened but fails the writes with "no space left", so this
             // fails later than an output that cannot be created, and with another text.
             return RunMuxGraph(host, dir.File("video.avi"), dir.File("sound.wav"), "/dev/full", d);
         },
         u"오류 발생"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The host is shared by the cases, so the last case's message has to go first.
        host.messages.clear();
        const auto result = waitFor(c.start);
        ASSERT_TRUE(result.has_value());
        EXPECT_FALSE(*result);
        if (c.message.empty())
            EXPECT_TRUE(host.messages.empty());
        else
            EXPECT_EQ(host.messages, std::vector<std::u16string>{c.message});
    }
}

TEST_F(RunnerTest, AMuxedMovieCountsAsDone) {
    makeVideoAndSound();
    const auto result = waitFor([&](GraphRun::Done d) {
        return RunMuxGraph(host, dir.File("video.avi"), dir.File("sound.wav"), dir.File("out.avi"),
                           d);
    });
    ASSERT_TRUE(result.has_value());
    EXPECT_TRUE(*result);
    EXPECT_TRUE(host.messages.empty());
    ASSERT_FALSE(host.labels.isEmpty());
    EXPECT_EQ(host.labels.front(), QStringLiteral("변환중 0  (pass 0)"));
}

TEST_F(RunnerTest, ALongMuxStartsASecondPass) {
    // A job that lasts until the label has shown the second pass.
    const GraphRun::PollMillisecondsForScope everyMillisecond(1);
    // Set by the label callback and read by the job; it is atomic because the job runs on another
    // thread.
    std::atomic<bool> release{false};
    host.onLabel = [&](const QString& text) {
        if (text == QStringLiteral("변환중 0  (pass 1)")) release = true;
    };
    const auto result = waitFor([&](GraphRun::Done d) {
        auto* run = new GraphRun(
            host, GraphRun::Kind::kMux,
            [&](JobControl& c) {
                // Looking at cancel as well lets the job end when the run is given up before the
                // second pass shows.
                while (!release && !c.cancel)
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                return JobResult::kDone;
            },
            d);
        run->Start();
        return run;
    });
    ASSERT_TRUE(result.has_value());
    EXPECT_TRUE(*result);
    // There is one label a poll. The first pass takes 505 polls, so index 505, the 506th label, is
    // the first to show pass 1.
    EXPECT_GE(host.labels.size(), 506);
    EXPECT_EQ(host.labels[505], QStringLiteral("변환중 0  (pass 1)"));
    // The first pass went 0 to 100; polls that came before the job noticed its release
    // may have begun the second.
    ASSERT_GE(host.positions.size(), 101u);
    EXPECT_EQ(host.positions.front(), 0);
    EXPECT_EQ(host.positions[100], 100);
    if (host.positions.size() > 101) {
        EXPECT_EQ(host.positions[101], 0);
    }
}

} // namespace
