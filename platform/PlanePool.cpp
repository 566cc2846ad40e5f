#include "platform/PlanePool.h"

#include "platform/MemoryRoom.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <mutex>
#include <new>
#include <optional>
#include <unordered_map>

#include <sys/mman.h>
#include <unistd.h>

namespace {

// Smaller buffers are the C library's to reuse; from here on it maps each one afresh.
constexpr size_t kPooledFrom = size_t(1) << 20;
// The most the pool holds however much the system has: a step on a 96 MP layer drops about
// this much (its planes, their copies and the step's own).
constexpr uint64_t kKeepAtMost = uint64_t(2) << 30;
// Kept planes never take the last of the system's memory: beyond this the pool lets go.
constexpr uint64_t kLeaveToTheSystem = uint64_t(512) << 20;

// Enough for the planes of several steps on a document of many layers.
constexpr size_t kMostKeptPlanes = 48;

struct KeptPlane {
    uint8_t* bytes = nullptr;
    size_t capacity = 0;
};

// Its lists hold no memory of their own beyond the map of planes in use, so that giving a
// plane back never needs an allocation (it runs in destructors).
class Pool {
public:
    uint8_t* Take(size_t n) {
        std::lock_guard lock(m_mutex);
        size_t best = m_keptCount;
        for (size_t i = 0; i < m_keptCount; ++i) {
            const size_t capacity = m_kept[i].capacity;
            // A plane more than twice the size asked for waits for a request it suits.
            if (capacity < n || capacity / 2 > n) continue;
            if (best == m_keptCount || capacity < m_kept[best].capacity) best = i;
        }
        if (best == m_keptCount) return nullptr;
        const KeptPlane plane = m_kept[best];
        if (!track(plane.bytes, plane.capacity)) return nullptr;
        dropKept(best);
        ++m_reusedTakes;
        return plane.bytes;
    }
    // A fresh plane the pool keeps when it is dropped (unless the pool cannot follow it).
    void Adopt(uint8_t* bytes, size_t capacity) {
        std::lock_guard lock(m_mutex);
        if (track(bytes, capacity)) ++m_freshTakes;
    }
    // Keeps a plane handed out before, letting older ones go to make room, or lets it go;
    // false for bytes the pool never handed out.
    bool Give(uint8_t* bytes) noexcept {
        size_t capacity = 0;
        {
            std::lock_guard lock(m_mutex);
            const auto found = m_inUse.find(bytes);
            if (found == m_inUse.end()) return false;
            capacity = found->second;
            m_inUse.erase(found);
        }
        const uint64_t budget = keepingBudget();
        std::array<uint8_t*, kMostKeptPlanes + 1> freed{};
        size_t freedCount = 0;
        {
            std::lock_guard lock(m_mutex);
            while (m_keptCount > 0 &&
                   (m_keptBytes + capacity > budget || m_keptCount == kMostKeptPlanes)) {
                freed[freedCount++] = m_kept[0].bytes;
                dropKept(0);
            }
            if (capacity <= budget) {
                m_kept[m_keptCount++] = {bytes, capacity};
                m_keptBytes += capacity;
            } else {
                freed[freedCount++] = bytes;
            }
        }
        for (size_t i = 0; i < freedCount; ++i)
            delete[] freed[i];
        return true;
    }
    void Release() noexcept {
        std::array<KeptPlane, kMostKeptPlanes> kept{};
        size_t count = 0;
        {
            std::lock_guard lock(m_mutex);
            kept = m_kept;
            count = m_keptCount;
            m_keptCount = 0;
            m_keptBytes = 0;
        }
        for (size_t i = 0; i < count; ++i)
            delete[] kept[i].bytes;
    }
    PlanePoolCounts Counts() {
        std::lock_guard lock(m_mutex);
        uint64_t inUse = 0;
        for (const auto& [bytes, capacity] : m_inUse)
            inUse += capacity;
        return {m_keptBytes,
                m_keptCount,
                m_freshTakes,
                m_reusedTakes,
                inUse,
                m_zeroesWritten.load(),
                m_zeroesLeftToTheSystem.load()};
    }
    void CountZeroes(uint64_t written, uint64_t leftToTheSystem) noexcept {
        m_zeroesWritten += written;
        m_zeroesLeftToTheSystem += leftToTheSystem;
    }

private:
    // What the pool may hold now: less as the system runs short, nothing once it is.
    static uint64_t keepingBudget() {
        const std::optional<uint64_t> system = SystemAvailableBytes();
        if (!system) return kKeepAtMost;
        const uint64_t spare = *system > kLeaveToTheSystem ? *system - kLeaveToTheSystem : 0;
        return std::min(kKeepAtMost, spare / 2);
    }
    bool track(uint8_t* bytes, size_t capacity) {
        try {
            m_inUse.emplace(bytes, capacity);
            return true;
        } catch (const std::bad_alloc&) {
            return false;
        }
    }
    // Removes kept plane i, keeping the others oldest first.
    void dropKept(size_t i) {
        m_keptBytes -= m_kept[i].capacity;
        std::move(m_kept.begin() + std::ptrdiff_t(i) + 1,
                  m_kept.begin() + std::ptrdiff_t(m_keptCount), m_kept.begin() + std::ptrdiff_t(i));
        --m_keptCount;
    }

    std::mutex m_mutex;
    std::array<KeptPlane, kMostKeptPlanes> m_kept{}; // oldest first
    size_t m_keptCount = 0;
    uint64_t m_keptBytes = 0;
    std::unordered_map<uint8_t*, size_t> m_inUse;
    uint64_t m_freshTakes = 0;
    uint64_t m_reusedTakes = 0;
    std::atomic<uint64_t> m_zeroesWritten{0};
    std::atomic<uint64_t> m_zeroesLeftToTheSystem{0};
};

// Never destroyed: planes held by other static objects go back to it at exit.
Pool& pool() {
    static Pool* const shared = new Pool;
    return *shared;
}

} // namespace

void GivePlaneBack::operator()(uint8_t* bytes) const noexcept {
    if (bytes && !pool().Give(bytes)) delete[] bytes;
}

PlaneBytes TakePlaneBytes(size_t n) {
    if (n < kPooledFrom) return PlaneBytes(new (std::nothrow) uint8_t[n]);
    if (uint8_t* kept = pool().Take(n)) return PlaneBytes(kept);
    // Kept planes of other sizes give way to fresh memory the system could not spare beside
    // them.
    const std::optional<uint64_t> system = SystemAvailableBytes();
    if (system && *system < n + kLeaveToTheSystem) ReleaseKeptPlanes();
    uint8_t* fresh = new (std::nothrow) uint8_t[n];
    if (!fresh) {
        // The kept planes may be what stands in the way.
        ReleaseKeptPlanes();
        fresh = new (std::nothrow) uint8_t[n];
    }
    if (!fresh) return nullptr;
    AdviseLargePages(fresh, n);
    pool().Adopt(fresh, n);
    return PlaneBytes(fresh);
}

void ReleaseKeptPlanes() {
    pool().Release();
}

void ZeroBytes(uint8_t* bytes, size_t n) {
    if (!bytes || n == 0) return;
    constexpr size_t kFewPages = size_t(1) << 20;
    const long pageSize = sysconf(_SC_PAGESIZE);
    const uintptr_t page = pageSize > 0 ? uintptr_t(pageSize) : 4096;
    const uintptr_t start = reinterpret_cast<uintptr_t>(bytes);
    const uintptr_t begin = (start + page - 1) & ~(page - 1);
    const uintptr_t end = (start + n) & ~(page - 1);
    // Heap memory is private and anonymous: a dropped page reads as zeros.
    if (n < kFewPages || end <= begin ||
        madvise(reinterpret_cast<void*>(begin), end - begin, MADV_DONTNEED) != 0) {
        std::memset(bytes, 0, n);
        pool().CountZeroes(n, 0);
        return;
    }
    std::memset(bytes, 0, begin - start);
    std::memset(reinterpret_cast<uint8_t*>(end), 0, start + n - end);
    pool().CountZeroes(n - (end - begin), end - begin);
}

PlanePoolCounts CountPlanePool() {
    return pool().Counts();
}

void AdviseLargePages(void* bytes, size_t n) {
#ifdef MADV_HUGEPAGE
    // A plane's first write faults in every page: in pages of 2 MiB, where the system lends
    // them, a large plane costs a few hundred faults instead of tens of thousands.
    constexpr size_t kHuge = size_t(2) << 20;
    if (!bytes || n < 4 * kHuge) return;
    const uintptr_t begin = (reinterpret_cast<uintptr_t>(bytes) + kHuge - 1) & ~(kHuge - 1);
    const uintptr_t end = (reinterpret_cast<uintptr_t>(bytes) + n) & ~(kHuge - 1);
    if (end > begin) madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
#else
    (void)bytes;
    (void)n;
#endif
}
