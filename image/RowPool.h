#pragma once

#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

// The pixel routines' one pool of worker threads: a routine whose rows are independent of
// each other hands it the row count and a function over a band of rows, and the bands run
// on every thread at once, the caller's among them. A row's result never depends on which
// thread made it or on the band's bounds, so any thread count gives the same bytes.
//
// Progress goes to the caller's thread only (the progress bar lives there): the callback
// gets the rows done so far after each band the caller finishes. A routine started while
// the pool is busy (from a worker, or from a second thread) runs on its caller alone.
class RowPool {
public:
    // The pool of the process; its size follows the processor up to kMaxThreads.
    static RowPool& Shared();

    explicit RowPool(int threads);
    ~RowPool();
    RowPool(const RowPool&) = delete;
    RowPool& operator=(const RowPool&) = delete;

    static constexpr int kMaxThreads = 8;

    // Threads a run uses, the caller's included: 1 runs every band on the caller.
    int Threads() const;

    // Another thread count (between 1 and kMaxThreads) while it lives, the previous one
    // after: for the benchmarks and for tests of the equality.
    class ThreadCountForScope {
    public:
        explicit ThreadCountForScope(int threads, RowPool& pool = Shared())
            : m_pool(pool), m_saved(pool.Threads()) {
            m_pool.SetThreads(threads);
        }
        ~ThreadCountForScope() { m_pool.SetThreads(m_saved); }
        ThreadCountForScope(const ThreadCountForScope&) = delete;
        ThreadCountForScope& operator=(const ThreadCountForScope&) = delete;

    private:
        RowPool& m_pool;
        int m_saved;
    };

    // Runs work(first, last) over bands of [0, rows) of at least minRows rows each, and
    // returns when all are done. progress (may be empty) gets the rows done so far. What a
    // band throws is thrown here once the others are done (the first one, when several do).
    void Run(int rows, int minRows, const std::function<void(int first, int last)>& work,
             const std::function<void(int rowsDone)>& progress = {});

private:
    void SetThreads(int threads);
    void workerLoop();
    bool takeBand(int& done);

    std::mutex m_runLock;      // held by the run in progress
    mutable std::mutex m_lock; // guards what follows
    int m_threads = 1;
    std::condition_variable m_wake;
    std::condition_variable m_done;
    std::vector<std::thread> m_workers;
    bool m_stop = false;
    uint64_t m_generation = 0;
    const std::function<void(int, int)>* m_work = nullptr;
    int m_rows = 0;
    int m_bandRows = 1;
    int m_nextBand = 0;
    int m_bands = 0;
    int m_finishedBands = 0;
    int m_rowsDone = 0;
    int m_busyWorkers = 0;
    std::exception_ptr m_failure;
};
