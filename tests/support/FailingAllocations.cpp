#include "FailingAllocations.h"

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>

// The program's operator new and delete are replaced as soon as a test uses the class: they
// take memory from malloc as the library's own do, and refuse what the live instance says.
// A ThreadSanitizer build keeps its runtime's own (BRISCA_SYSTEM_ALLOCATOR), and the class
// refuses nothing there.

namespace {

std::atomic<size_t> g_leastRefused{SIZE_MAX};
std::atomic<int> g_spared{0};
std::atomic<int> g_refused{0};

#ifndef BRISCA_SYSTEM_ALLOCATOR
bool refused(size_t n) {
    if (n < g_leastRefused.load(std::memory_order_relaxed)) return false;
    if (g_spared.fetch_sub(1, std::memory_order_relaxed) > 0) return false;
    g_refused.fetch_add(1, std::memory_order_relaxed);
    return true;
}

void* allocate(size_t n) {
    if (refused(n)) return nullptr;
    return std::malloc(n == 0 ? 1 : n);
}

void* allocateOrThrow(size_t n) {
    void* p = allocate(n);
    if (!p) throw std::bad_alloc();
    return p;
}
#endif

} // namespace

FailingAllocations::FailingAllocations(size_t bytes, int spared) {
    g_refused.store(0);
    g_spared.store(spared);
    g_leastRefused.store(bytes);
}

FailingAllocations::~FailingAllocations() {
    g_leastRefused.store(SIZE_MAX);
}

int FailingAllocations::Refused() const {
    return g_refused.load();
}

#ifndef BRISCA_SYSTEM_ALLOCATOR
void* operator new(size_t n) {
    return allocateOrThrow(n);
}
void* operator new[](size_t n) {
    return allocateOrThrow(n);
}
void* operator new(size_t n, const std::nothrow_t&) noexcept {
    return allocate(n);
}
void* operator new[](size_t n, const std::nothrow_t&) noexcept {
    return allocate(n);
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete[](void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, size_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, size_t) noexcept {
    std::free(p);
}
void operator delete(void* p, const std::nothrow_t&) noexcept {
    std::free(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept {
    std::free(p);
}
#endif
