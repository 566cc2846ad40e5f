#pragma once

#include "platform/media/MediaJobs.h"

#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>

class MovieHost;

// The runner's progress bookkeeping, one step per poll: the bar moves one step every fifth
// poll and wraps after 100, so it shows activity rather than a fraction done; the mux also
// counts its passes.
struct PollCadence {
    int progress = 0;
    int polls = 0;
    int pass = 0;

    // One poll's steps before the wait: the position to send to the bar, if any.
    std::optional<int> Step(bool countPasses);
};

// One conversion or mux run: the job on a worker thread, a 500 ms timer for the poll, the
// bar, the label, the cursor and the messages on the window's thread, then done(result).
class GraphRun : public QObject {
    Q_OBJECT
public:
    enum class Kind { kSound = 1, kMjpeg = 2, kMux };
    using Done = std::function<void(bool)>;

    GraphRun(MovieHost& host, Kind kind, std::function<JobResult(JobControl&)> job, Done done,
             QObject* parent = nullptr);
    ~GraphRun() override; // cancels and joins a job still running

    void Start();
    void Cancel() { m_control.cancel = true; }

    // The poll interval a new run takes.
    static int PollMilliseconds() { return s_pollMilliseconds; }

    // Another poll interval while it lives (a test's short one), the previous one after.
    class PollMillisecondsForScope {
    public:
        explicit PollMillisecondsForScope(int milliseconds) : m_saved(s_pollMilliseconds) {
            s_pollMilliseconds = milliseconds;
        }
        ~PollMillisecondsForScope() { s_pollMilliseconds = m_saved; }
        PollMillisecondsForScope(const PollMillisecondsForScope&) = delete;
        PollMillisecondsForScope& operator=(const PollMillisecondsForScope&) = delete;

    private:
        int m_saved;
    };

private:
    static inline int s_pollMilliseconds = 500;

    void beforeWait();
    void onPoll();
    void finish(JobResult result);

    MovieHost& m_host;
    Kind m_kind;
    std::function<JobResult(JobControl&)> m_job;
    Done m_done;
    JobControl m_control;
    std::thread m_worker;
    std::atomic<bool> m_finished{false};
    JobResult m_result = JobResult::kRunFailed;
    QTimer m_timer;
    PollCadence m_cadence;
    int m_cursorCounter = 0;
};

// kSound: any sound the maker offers to a 16-bit WAV (one decoder reads them all, whatever
// the source's file type); kMjpeg: an MJPEG AVI re-encoded. kMux: false, silently (the mux
// is RunMuxGraph's). done runs on the window's thread after at least one poll; the run
// deletes itself afterwards. Returns the run (owned by parent) or null.
GraphRun* RunConversionGraph(MovieHost& host, GraphRun::Kind kind, const std::string& source,
                             const std::string& output, GraphRun::Done done,
                             QObject* parent = nullptr);
// The finished video and its WAV joined into output.
GraphRun* RunMuxGraph(MovieHost& host, const std::string& video, const std::string& wav,
                      const std::string& output, GraphRun::Done done, QObject* parent = nullptr);
