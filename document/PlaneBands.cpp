#include "document/PlaneBands.h"

#include "image/RowPool.h"

#include <algorithm>
#include <cstring>

namespace {

// Small enough that equal and differing parts of a plane fall into bands of their own,
// large enough that the pool's hand-over costs nothing beside the copy.
constexpr int64_t kBandBytes = int64_t(1) << 18;
// A thread gets at least this many bands: below it the caller copies alone.
constexpr int kMinBands = 4;

template <typename Copy> void inBands(int64_t bytes, const Copy& copy) {
    if (bytes <= 0) return;
    const int64_t bands = (bytes + kBandBytes - 1) / kBandBytes;
    RowPool::Shared().Run(int(bands), kMinBands, [&](int first, int last) {
        const int64_t begin = int64_t(first) * kBandBytes;
        const int64_t end = std::min(bytes, int64_t(last) * kBandBytes);
        for (int64_t at = begin; at < end; at += kBandBytes)
            copy(at, size_t(std::min(kBandBytes, end - at)));
    });
}

} // namespace

void CopyPlaneBytes(uint8_t* to, const uint8_t* from, int64_t bytes) {
    inBands(bytes, [&](int64_t at, size_t n) { std::memcpy(to + at, from + at, n); });
}

void RefreshPlaneBytes(uint8_t* to, const uint8_t* from, int64_t bytes) {
    inBands(bytes, [&](int64_t at, size_t n) {
        if (std::memcmp(to + at, from + at, n) != 0) std::memcpy(to + at, from + at, n);
    });
}
