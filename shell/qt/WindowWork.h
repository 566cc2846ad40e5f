#pragma once

#include "document/FrameRoles.h"

#include <QObject>
#include <QPointer>

#include <atomic>
#include <functional>
#include <thread>
#include <vector>

class QEvent;

// The one worker of the window's long work: a command's pixel and file work runs on its
// thread while the window's thread keeps painting. Meanwhile the input to the program's
// windows is held (the menus still open, their commands greyed by the router), the cursor
// shows the work, and what asks to run after the work (a close, a quit) waits for its end.
class WindowWork : public QObject {
    Q_OBJECT
public:
    WindowWork();
    // Waits for a work still running; its done is not run.
    ~WindowWork() override;

    // Starts work on the worker with sink for its progress; done runs on this thread when
    // it ends, and may start the next part of the same command. A work while another runs is
    // refused (false, nothing runs). A work that runs out of memory ends as a failed one, and
    // onOutOfMemory is called after its done.
    bool Start(LongWork::Work work, LongWork::Done done, ProgressSink* sink);
    bool Running() const { return m_running; }
    // Running, or ending: from a work's start until its window has let go of it, the ends of
    // its parts included, where what is shown is not yet what the command leaves.
    bool Holding() const { return m_running || m_ending; }
    // Runs after at the end of the held work, at once when none is held.
    void AfterWork(std::function<void()> after);
    void SetOutOfMemory(std::function<void()> tell) { m_outOfMemory = std::move(tell); }

signals:
    // On the window's thread: before a work starts, and after the done of the last work of
    // a command has run.
    void Started();
    void Ended();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void finish(bool made);

    std::thread m_thread;
    bool m_running = false;
    bool m_ending = false;
    std::atomic<bool> m_ranOutOfMemory{false};
    LongWork::Done m_done;
    std::vector<std::function<void()>> m_after;
    std::function<void()> m_outOfMemory;
    // The document window whose close box was pressed during the work.
    QPointer<QWidget> m_closePressed;
};
