#pragma once

#include "platform/Files.h"

#include <cstdint>
#include <cstdio>
#include <functional>
#include <malloc.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

// Running short of memory for real: a forked child whose address space may grow only so
// far (RLIMIT_AS), so that an allocation beyond it fails as it would on a full machine.

// A sanitizer reserves far more address space than any limit leaves, and aborts on a
// failed allocation by its own rule: such builds cannot run these cases.
constexpr bool kMemoryLimitsWork =
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) ||                         \
    __has_feature(memory_sanitizer)
    false;
#else
    true;
#endif
#else
    true;
#endif

// The address space the process holds now and of that what is resident (VmRSS), in bytes.
struct HeldMemory {
    uint64_t addressSpace = 0;
    uint64_t resident = 0;
};
inline HeldMemory MemoryHeldNow() {
    unsigned long long pages = 0, resident = 0;
    const FileStream file = OpenFile("/proc/self/statm", "r");
    if (!file || std::fscanf(file.Get(), "%llu %llu", &pages, &resident) != 2) return {};
    const uint64_t page = uint64_t(sysconf(_SC_PAGESIZE));
    return {uint64_t(pages) * page, uint64_t(resident) * page};
}
inline uint64_t HeldAddressSpace() {
    return MemoryHeldNow().addressSpace;
}
inline uint64_t ResidentBytes() {
    return MemoryHeldNow().resident;
}

// Runs body in a forked child that may take at most extraBytes more address space than
// the parent holds now. The child's exit code is body's result; a child that died gives
// 128 + its signal (an uncaught std::bad_alloc aborts: 134).
inline int RunWithMemoryLimit(uint64_t extraBytes, const std::function<int()>& body) {
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child < 0) return -1;
    if (child == 0) {
#if defined(__GLIBC__)
        // The limit stands for memory, and a thread's own malloc arena reserves address space
        // it does not use: the child's threads (the window's worker among them) share those
        // the process has.
        mallopt(M_ARENA_MAX, 1);
#endif
        const rlimit limit{rlim_t(HeldAddressSpace() + extraBytes),
                           rlim_t(HeldAddressSpace() + extraBytes)};
        if (setrlimit(RLIMIT_AS, &limit) != 0) _exit(99);
        const int code = body();
        std::fflush(nullptr);
        _exit(code);
    }
    int status = 0;
    if (waitpid(child, &status, 0) != child) return -1;
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}
