#include "image/RowPool.h"

#include <algorithm>
#include <exception>
#include <system_error>

namespace {

// Set on the pool's own threads, so that a routine called from a band runs inline.
thread_local bool t_inWorker = false;

} // namespace

RowPool& RowPool::Shared() {
    static RowPool pool(static_cast<int>(std::thread::hardware_concurrency()));
    return pool;
}

RowPool::RowPool(int threads) {
    SetThreads(threads);
}

RowPool::~RowPool() {
    {
        std::lock_guard<std::mutex> hold(m_lock);
        m_stop = true;
    }
    m_wake.notify_all();
    for (std::thread& t : m_workers)
        t.join();
}

int RowPool::Threads() const {
    std::lock_guard<std::mutex> hold(m_lock);
    return m_threads;
}

void RowPool::SetThreads(int threads) {
    // No run is in progress while the count changes; the idle workers read it meanwhile.
    std::lock_guard<std::mutex> run(m_runLock);
    int count = std::clamp(threads, 1, kMaxThreads);
    // Workers are started when first needed and kept; a smaller count leaves some idle.
    while (int(m_workers.size()) < count - 1) {
        try {
            m_workers.emplace_back([this] { workerLoop(); });
        } catch (const std::system_error&) {
            count = int(m_workers.size()) + 1;
            break;
        }
    }
    std::lock_guard<std::mutex> hold(m_lock);
    m_threads = count;
}

void RowPool::workerLoop() {
    t_inWorker = true;
    uint64_t seen = 0;
    std::unique_lock<std::mutex> hold(m_lock);
    for (;;) {
        m_wake.wait(hold, [&] { return m_stop || m_generation != seen; });
        if (m_stop) return;
        seen = m_generation;
        // Only as many workers as the run asked for take part.
        if (m_busyWorkers >= m_threads - 1) continue;
        ++m_busyWorkers;
        hold.unlock();
        for (int done = 0; takeBand(done);) {
        }
        hold.lock();
        --m_busyWorkers;
        m_done.notify_all();
    }
}

// Takes one band and runs it; false when none is left. done gets the rows done so far. A
// band that throws fails the run with what it threw.
bool RowPool::takeBand(int& done) {
    int band;
    {
        std::lock_guard<std::mutex> hold(m_lock);
        if (m_nextBand >= m_bands) return false;
        band = m_nextBand++;
    }
    const int first = band * m_bandRows;
    const int last = std::min(m_rows, first + m_bandRows);
    std::exception_ptr failure;
    try {
        (*m_work)(first, last);
    } catch (...) {
        failure = std::current_exception();
    }
    std::lock_guard<std::mutex> hold(m_lock);
    ++m_finishedBands;
    m_rowsDone += last - first;
    if (failure && !m_failure) m_failure = std::move(failure);
    done = m_rowsDone;
    if (m_finishedBands == m_bands) m_done.notify_all();
    return true;
}

void RowPool::Run(int rows, int minRows, const std::function<void(int, int)>& work,
                  const std::function<void(int)>& progress) {
    if (rows <= 0) return;
    minRows = std::max(minRows, 1);
    std::unique_lock<std::mutex> run(m_runLock, std::defer_lock);
    const bool alone = rows < 2 * minRows || t_inWorker || !run.try_lock() || Threads() <= 1;
    if (alone) {
        // Bands of the same size as a shared run, so that progress moves as often.
        const int band = std::max(minRows, (rows + 63) / 64);
        for (int first = 0; first < rows; first += band) {
            work(first, std::min(rows, first + band));
            if (progress) progress(std::min(rows, first + band));
        }
        return;
    }
    {
        std::lock_guard<std::mutex> hold(m_lock);
        m_work = &work;
        m_rows = rows;
        // Several bands a thread, so that a slow thread holds up the end less.
        m_bandRows = std::max(minRows, (rows + 4 * m_threads - 1) / (4 * m_threads));
        m_bands = (rows + m_bandRows - 1) / m_bandRows;
        m_nextBand = 0;
        m_finishedBands = 0;
        m_rowsDone = 0;
        m_failure = nullptr;
        ++m_generation;
    }
    m_wake.notify_all();
    // The caller takes bands too, reporting after each.
    for (int done = 0; takeBand(done);)
        if (progress) progress(done);
    std::exception_ptr failure;
    {
        std::unique_lock<std::mutex> hold(m_lock);
        m_done.wait(hold, [&] { return m_finishedBands == m_bands && m_busyWorkers == 0; });
        failure = std::move(m_failure);
        m_failure = nullptr;
        m_work = nullptr;
    }
    if (progress) progress(rows);
    // The routine's own handler tells the failure: out of memory as such, any other as its own.
    if (failure) std::rethrow_exception(failure);
}
