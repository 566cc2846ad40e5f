/*
 * Keeps two flags, one spanning a whole work and one only its parts on the worker.
 */
#include "document/WorkHold.h"

#include <cstdio>
#include <cstdlib>

void WorkHold::PartStarted() {
    m_holding = true;
    // Relaxed is enough: the release store below publishes this id to whoever acquires m_worker as
    // true.
    m_window.store(std::this_thread::get_id(), std::memory_order_relaxed);
    m_worker.store(true, std::memory_order_release);
}

void WorkHold::PartEnded() {
    m_worker.store(false, std::memory_order_release);
}

void WorkHold::Ended() {
    m_worker.store(false, std::memory_order_release);
    m_holding = false;
}

void WorkHold::CheckWindowWrite(const char* what) const {
#ifdef BRISCA_CHECK_HELD
    // The worker's own writes pass, since its thread id differs.
    if (!WorkerHolds() || std::this_thread::get_id() != m_window.load(std::memory_order_relaxed))
        return;
    std::fprintf(stderr, "%s on the window's thread while a work holds the document\n", what);
    std::abort();
#else
    (void)what;
#endif
}
