/*
 * Runs a media job on a worker thread while a timer on the window's thread shows activity through
 * the host's bar, label and cursor. Start launches both; onPoll repeats beforeWait until the
 * worker sets m_finished, then joins it and passes the result to finish, which reports a failure
 * where one is to be told, calls done and schedules the run's deletion.
 */
#include "movie/GraphRunner.h"

#include "movie/MovieHost.h"
#include "platform/Prompter.h"
#include "res/CommandIds.h"
#include "res/ResourceIds.h"

namespace {

constexpr char16_t kSoundFailed[] = u"오디오 삽입 오류";
constexpr char16_t kOutputFailed[] = u"변환 그래프 작성 오류";
constexpr char16_t kConversionFailed[] = u"변환 과정에 오류 발생";
constexpr char16_t kMuxOutputFailed[] =
    u"실행 중인 다른 무비 플레이어가 있는지 확인바람 (작동 불능)";
constexpr char16_t kMuxFailed[] = u"오류 발생";

// The cursor alternates three polls of one picture with three of the other.
constexpr int kCursorFirstLimit = 2;
constexpr int kCursorSecondLimit = 4;

} // namespace

// Counter values 0 to 2 show one picture and 3 to 5 the other; after 5 the counter returns to 0.
void AnimateWaitCursor(MovieHost& host, int* counter, int firstLimit, int secondLimit) {
    host.SetWaitCursor(*counter > firstLimit ? CursorId::kMovieWaitB : CursorId::kMovieWaitA);
    *counter = *counter > secondLimit ? 0 : *counter + 1;
}

// The fifth call returns 0, the tenth 1, and so on, with progress already one ahead of the value
// returned. After 100 has been sent progress is 101, and the next call resets it and counts a pass
// if asked.
std::optional<int> PollCadence::Step(bool countPasses) {
    if (progress > 100) {
        progress = 0;
        if (countPasses) ++pass;
    }
    if (polls++ > 3) {
        polls = 0;
        return progress++;
    }
    return std::nullopt;
}

GraphRun::GraphRun(MovieHost& host, Kind kind, std::function<JobResult(JobControl&)> job, Done done,
                   QObject* parent)
    : QObject(parent), m_host(host), m_kind(kind), m_job(std::move(job)), m_done(std::move(done)) {
    m_timer.setInterval(PollMilliseconds());
    connect(&m_timer, &QTimer::timeout, this, &GraphRun::onPoll);
}

// The job uses this object's members, and destroying a joinable std::thread ends the program, so
// this blocks until the job returns.
GraphRun::~GraphRun() {
    m_control.cancel = true;
    if (m_worker.joinable()) m_worker.join();
}

void GraphRun::Start() {
    m_worker = std::thread([this] {
        m_result = m_job(m_control);
        // The release store comes after the result is written and pairs with the acquire load in
        // onPoll, so a poll that sees true also sees the result.
        m_finished.store(true, std::memory_order_release);
    });
    beforeWait();
    m_timer.start();
}

void GraphRun::beforeWait() {
    AnimateWaitCursor(m_host, &m_cursorCounter, kCursorFirstLimit, kCursorSecondLimit);
    if (const std::optional<int> position = m_cadence.Step(m_kind == Kind::kMux))
        m_host.SetProgressPos(*position);
    if (m_kind != Kind::kMux)
        m_host.SetProgressLabel(QStringLiteral("변환준비 %1").arg(m_cadence.progress));
}

void GraphRun::onPoll() {
    const bool finished = m_finished.load(std::memory_order_acquire);
    if (m_kind == Kind::kMux)
        m_host.SetProgressLabel(
            QStringLiteral("변환중 %1  (pass %2)").arg(m_cadence.progress).arg(m_cadence.pass));
    AnimateWaitCursor(m_host, &m_cursorCounter, kCursorFirstLimit, kCursorSecondLimit);
    if (!finished) {
        beforeWait();
        return;
    }
    // The timer stops before finish, because a poll arriving while the message is shown would join
    // the thread a second time.
    m_timer.stop();
    m_worker.join();
    finish(m_result);
}

void GraphRun::finish(JobResult result) {
    const char16_t* message = nullptr;
    switch (result) {
    case JobResult::kDone:
    case JobResult::kCancelled:
        break;
    case JobResult::kInputFailed:
        // Only a sound that cannot be read is told; the other inputs fail silently.
        if (m_kind == Kind::kSound) message = kSoundFailed;
        break;
    case JobResult::kOutputFailed:
        message = m_kind == Kind::kMux ? kMuxOutputFailed : kOutputFailed;
        break;
    case JobResult::kRunFailed:
        message = m_kind == Kind::kMux ? kMuxFailed : kConversionFailed;
        break;
    }
    m_host.EndWaitCursor();
    if (message) m_host.GetPrompter().ShowMessage(message, Prompter::kButtonsOk);
    // The callback moves to a local, so it stays valid even if it destroys this run, for instance
    // by deleting the parent. No member is used after the call. A cancelled job shows no message
    // but still reports false.
    const Done done = std::move(m_done);
    deleteLater();
    if (done) done(result == JobResult::kDone);
}

namespace {

GraphRun* startRun(MovieHost& host, GraphRun::Kind kind, std::function<JobResult(JobControl&)> job,
                   GraphRun::Done done, QObject* parent) {
    auto* run = new GraphRun(host, kind, std::move(job), std::move(done), parent);
    run->Start();
    return run;
}

} // namespace

GraphRun* RunConversionGraph(MovieHost& host, GraphRun::Kind kind, const std::string& source,
                             const std::string& output, GraphRun::Done done, QObject* parent) {
    if (kind == GraphRun::Kind::kSound)
        return startRun(
            host, GraphRun::Kind::kSound,
            [source, output](JobControl& c) { return ConvertSoundToWav(source, output, c); },
            std::move(done), parent);
    if (kind == GraphRun::Kind::kMjpeg)
        return startRun(
            host, GraphRun::Kind::kMjpeg,
            [source, output](JobControl& c) { return ReencodeMjpegAvi(source, output, c); },
            std::move(done), parent);
    // The refusal is queued, so done runs after this function has returned, as it does for a real
    // run. With a parent as context, Qt drops the call if the parent is destroyed first.
    auto refuse = [done = std::move(done)] {
        if (done) done(false);
    };
    if (parent)
        QTimer::singleShot(0, parent, std::move(refuse));
    else
        QTimer::singleShot(0, std::move(refuse));
    return nullptr;
}

GraphRun* RunMuxGraph(MovieHost& host, const std::string& video, const std::string& wav,
                      const std::string& output, GraphRun::Done done, QObject* parent) {
    return startRun(
        host, GraphRun::Kind::kMux,
        [video, wav, output](JobControl& c) { return MuxVideoAndWav(video, wav, output, c); },
        std::move(done), parent);
}
