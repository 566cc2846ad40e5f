#pragma once

#include <cstddef>

// While one lives, the program's allocations through new (plain or nothrow, single or array)
// of at least `bytes` bytes fail once the first `spared` of them have been granted: new
// throws std::bad_alloc and new (std::nothrow) gives null, as when memory runs out. What
// is allocated with malloc (libtiff's, Qt's own buffers) is not counted. One at a time.
class FailingAllocations {
public:
    explicit FailingAllocations(size_t bytes, int spared = 0);
    ~FailingAllocations();
    FailingAllocations(const FailingAllocations&) = delete;
    FailingAllocations& operator=(const FailingAllocations&) = delete;

    // The allocations refused since this one began.
    int Refused() const;
};
