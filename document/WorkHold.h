#pragma once

#include <atomic>
#include <thread>

// A document's knowledge that a long work holds it: from the start of a command's first part
// on the worker until the end of its last part has run on the window's thread. While a part
// runs on the worker, the window's thread neither writes the document nor reads what the
// worker writes; what it would do waits for the work's end.
class WorkHold {
public:
    // On the window's thread: a part goes to the worker, and its end comes back.
    void PartStarted();
    void PartEnded();
    // On the window's thread, after the last part's end has run.
    void Ended();

    // From the first part's start until Ended: the work's end is still to come.
    bool Holding() const { return m_holding; }
    // A part runs on the worker now.
    bool WorkerHolds() const { return m_worker.load(std::memory_order_acquire); }
    // Stops the program where the window's thread writes the document while the worker
    // holds it, where the check is built (BRISCA_CHECK_HELD, on wherever the suite is).
    void CheckWindowWrite(const char* what) const;

private:
    bool m_holding = false;
    std::atomic<bool> m_worker{false};
    std::atomic<std::thread::id> m_window{};
};
