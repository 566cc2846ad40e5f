#pragma once

#include "document/FrameRoles.h"

#include <QObject>
#include <QPointer>

#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

class QEvent;
class WorkHold;

// The one worker of the window's long work: a command's pixel and file work runs on its
// thread while the window's thread keeps painting. Meanwhile the input to the program's
// windows is held (the menus still open, their commands greyed by the router), the cursor
// shows the work, and what asks to run after the work (a close, a quit) waits for its end.
class WindowWork : public QObject {
    Q_OBJECT
public:
    // Starts the thread that runs a work's body, or throws what the system answered (the
    // std::system_error of a thread that cannot start): std::thread's own when empty.
    using ThreadStarter = std::function<std::thread(std::function<void()> body)>;
    explicit WindowWork(ThreadStarter startThread = {});
    // Waits for a work still running; its done is not run.
    ~WindowWork() override;

    // Starts work on the worker with sink for its progress; done runs on this thread when
    // it ends, and may start the next part of the same command. A work while another runs is
    // refused (false, nothing runs). A work that throws, or whose thread cannot start, ends
    // as a failed one, and so does a done that throws: after the done, the out-of-memory
    // teller is called for a bad_alloc, the failure teller with the reason for any other. A
    // document's work holds it through hold until the command's last part has ended;
    // meanwhile a dialog's close waits for that end.
    bool Start(LongWork::Work work, LongWork::Done done, ProgressSink* sink,
               std::shared_ptr<WorkHold> hold = nullptr);
    bool Running() const { return m_running; }
    // Running, or ending: from a work's start until its window has let go of it, the ends of
    // its parts included, where what is shown is not yet what the command leaves.
    bool Holding() const { return m_running || m_ending; }
    // Runs after at the end of the held work, at once when none is held.
    void AfterWork(std::function<void()> after);
    void SetOutOfMemory(std::function<void()> tell) { m_outOfMemory = std::move(tell); }
    void SetFailed(std::function<void(const std::string& why)> tell) { m_failed = std::move(tell); }

signals:
    // On the window's thread: before a work starts, and after the done of the last work of
    // a command has run.
    void Started();
    void Ended();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void finish(bool made);
    void tellFailure(const std::exception_ptr& failure);

    ThreadStarter m_startThread;
    std::thread m_thread;
    bool m_running = false;
    bool m_ending = false;
    // What the worker threw, set before its end is queued and read after the join.
    std::exception_ptr m_workFailure;
    LongWork::Done m_done;
    std::shared_ptr<WorkHold> m_partHold;
    std::vector<std::shared_ptr<WorkHold>> m_holds;
    std::vector<std::function<void()>> m_after;
    std::function<void()> m_outOfMemory;
    std::function<void(const std::string&)> m_failed;
    // The document window whose close box was pressed during the work.
    QPointer<QWidget> m_closePressed;
};
