#include "platform/MemoryRoom.h"

#include "platform/Files.h"
#include "platform/PlanePool.h"

#include <algorithm>
#include <cstdio>
#if defined(__GLIBC__)
#include <malloc.h>
#endif
#include <cstring>
#include <sys/resource.h>
#include <unistd.h>

namespace {

// The window's paint, Qt's worker threads and their stacks (address space counts, not only
// touched pages) need this much beside the picture.
constexpr uint64_t kRoomForTheWindow = uint64_t(256) << 20;

MemoryProbe& installedProbe() {
    static MemoryProbe installed;
    return installed;
}

std::optional<uint64_t> kernelAvailableBytes() {
    const FileStream file = OpenFile("/proc/meminfo", "r");
    if (!file) return std::nullopt;
    char line[256];
    while (std::fgets(line, sizeof line, file.Get())) {
        unsigned long long kib = 0;
        if (std::sscanf(line, "MemAvailable: %llu kB", &kib) == 1) return uint64_t(kib) * 1024;
    }
    return std::nullopt;
}

// What RLIMIT_AS still leaves above the address space the process holds now.
std::optional<uint64_t> addressSpaceLeft() {
    rlimit limit{};
    if (getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return std::nullopt;
    const FileStream file = OpenFile("/proc/self/statm", "r");
    unsigned long long pages = 0;
    if (!file || std::fscanf(file.Get(), "%llu", &pages) != 1) return std::nullopt;
    const long pageSize = sysconf(_SC_PAGESIZE);
    const uint64_t held = uint64_t(pages) * uint64_t(pageSize > 0 ? pageSize : 4096);
    const uint64_t cap = uint64_t(limit.rlim_cur);
    return cap > held ? cap - held : 0;
}

} // namespace

std::optional<uint64_t> AvailableMemoryBytes() {
    if (installedProbe()) return installedProbe()();
    std::optional<uint64_t> system = SystemAvailableBytes();
    // A command that needs them takes the kept planes, or they go back when it asks afresh.
    if (system) *system += CountPlanePool().keptBytes;
    return system;
}

std::optional<uint64_t> SystemAvailableBytes() {
    if (installedProbe()) return installedProbe()();
    const std::optional<uint64_t> kernel = kernelAvailableBytes();
    const std::optional<uint64_t> space = addressSpaceLeft();
    if (kernel && space) return std::min(*kernel, *space);
    return kernel ? kernel : space;
}

bool MemoryRoomFor(uint64_t bytes) {
    const std::optional<uint64_t> available = AvailableMemoryBytes();
    if (!available) return true;
    return *available > kRoomForTheWindow && bytes <= *available - kRoomForTheWindow;
}

void ReturnFreedPlanesToTheSystem() {
#if defined(__GLIBC__)
    // A fixed threshold also stops the library from raising it after each large free.
    constexpr int kMapFrom = 1 << 20;
    mallopt(M_MMAP_THRESHOLD, kMapFrom);
#endif
}

void SetMemoryProbe(MemoryProbe probe) {
    installedProbe() = std::move(probe);
}
