#pragma once

#include "image/RowPool.h"

// The shared pool's size for one test, and back to what it was afterwards.
struct PoolThreads {
    explicit PoolThreads(int n) : saved(RowPool::Shared().Threads()) {
        RowPool::Shared().SetThreads(n);
    }
    ~PoolThreads() { RowPool::Shared().SetThreads(saved); }
    int saved;
};
