/*
 * Checks the pool that keeps large dropped memory blocks for the next request. A block goes round
 * in a circle: it is taken, dropped through its owning pointer, kept, and handed out again if its
 * size suits. The tests follow this through the counters and the block's address. The pool and the
 * memory probe are shared by the process, so the fixture empties the one before and after each
 * test and resets the other.
 */
#include "platform/PlanePool.h"
#include "platform/MemoryRoom.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

namespace {

constexpr size_t kPoolMiB = size_t(1) << 20;

struct PlanePool : ::testing::Test {
    void SetUp() override { ReleaseKeptPlanes(); }
    void TearDown() override {
        SetMemoryProbe({});
        ReleaseKeptPlanes();
    }
};

} // namespace

TEST_F(PlanePool, ADroppedPlaneServesTheNextRequestItSuits) {
    struct Case {
        size_t kept;
        size_t asked;
        bool reused;
    };
    // A kept block suits a request from half its size up to its full size, and blocks under 1 MiB
    // are not kept. So 8 MiB serves 4 but not 3.
    const Case cases[] = {
        {8 * kPoolMiB, 8 * kPoolMiB, true},
        {8 * kPoolMiB, 5 * kPoolMiB, true},      // a picture's block serves a layer's plane
        {8 * kPoolMiB, 4 * kPoolMiB, true},      // half its size still
        {8 * kPoolMiB, 3 * kPoolMiB, false},     // waits for a request it suits
        {8 * kPoolMiB, 8 * kPoolMiB + 1, false}, // too small
        {kPoolMiB / 2, kPoolMiB / 2, false},     // a small buffer is the C library's
    };
    for (const Case& c : cases) {
        ReleaseKeptPlanes();
        PlaneBytes first = TakePlaneBytes(c.kept);
        ASSERT_TRUE(first);
        std::memset(first.get(), 7, c.kept);
        // Remembered only for comparison; the memory behind it is no longer ours after the reset.
        const uint8_t* const address = first.get();
        first.reset();
        const PlanePoolCounts before = CountPlanePool();
        EXPECT_EQ(before.keptPlanes, c.kept >= kPoolMiB ? 1u : 0u) << c.kept;
        const PlaneBytes second = TakePlaneBytes(c.asked);
        ASSERT_TRUE(second);
        const PlanePoolCounts after = CountPlanePool();
        // Both signs are needed: a fresh allocation can land on the old address by chance, and the
        // counter alone would not say which block was given.
        EXPECT_EQ(second.get() == address && after.reusedTakes == before.reusedTakes + 1, c.reused)
            << c.kept << " for " << c.asked;
        // A reused block has left the pool and a small one never entered it; otherwise the
        // unsuitable block is still waiting.
        EXPECT_EQ(after.keptPlanes, c.reused || c.kept < kPoolMiB ? 0u : 1u) << c.kept;
    }
}

TEST_F(PlanePool, KeptPlanesGoBackWhenReleasedOrWhenTheSystemRunsShort) {
    // Both blocks are held at once, so the second cannot reuse the first and two planes end up in
    // the pool.
    PlaneBytes a = TakePlaneBytes(4 * kPoolMiB);
    PlaneBytes b = TakePlaneBytes(6 * kPoolMiB);
    ASSERT_TRUE(a && b);
    a.reset();
    b.reset();
    EXPECT_EQ(CountPlanePool().keptPlanes, 2u);
    EXPECT_EQ(CountPlanePool().keptBytes, 10 * kPoolMiB);
    ReleaseKeptPlanes();
    EXPECT_EQ(CountPlanePool().keptPlanes, 0u);
    EXPECT_EQ(CountPlanePool().keptBytes, 0u);

    // Kept planes count as room for a command; the system's own figure leaves them out.
    PlaneBytes c = TakePlaneBytes(4 * kPoolMiB);
    c.reset();
    SetMemoryProbe([] { return std::optional<uint64_t>(2048 * kPoolMiB); });
    // A probe speaks for the whole process, kept planes included.
    EXPECT_EQ(AvailableMemoryBytes(), std::optional<uint64_t>(2048 * kPoolMiB));

    // With little left, a dropped plane goes back at once and takes the kept ones along.
    PlaneBytes d = TakePlaneBytes(8 * kPoolMiB);
    ASSERT_TRUE(d);
    // The low figure is set after the take, so it is the drop that meets it.
    SetMemoryProbe([] { return std::optional<uint64_t>(300 * kPoolMiB); });
    d.reset();
    EXPECT_EQ(CountPlanePool().keptPlanes, 0u);
    EXPECT_EQ(CountPlanePool().keptBytes, 0u);
}

TEST_F(PlanePool, BytesFromElsewhereAreFreedNotKept) {
    // At 4 MiB the block is large enough to be kept, so what decides here is that it did not come
    // from the pool.
    PlaneBytes adopted = std::make_unique<uint8_t[]>(4 * kPoolMiB);
    adopted.reset();
    EXPECT_EQ(CountPlanePool().keptPlanes, 0u);
    const PlaneArray<uint32_t> sums = TakePlaneArray<uint32_t>(kPoolMiB);
    ASSERT_TRUE(sums);
    // The argument counts elements, not bytes: the last of 1048576 values lies just below 4 MiB.
    sums[kPoolMiB - 1] = 1;
}

TEST_F(PlanePool, ThreadsTakingAndDroppingAtOnceLoseNoPlane) {
    constexpr int kThreads = 6;
    constexpr int kRounds = 200;
    std::atomic<int> failures{0};
    const PlanePoolCounts before = CountPlanePool();
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([t, &failures] {
            for (int i = 0; i < kRounds; ++i) {
                // Sizes run through 1, 2 and 3 MiB, shifted by thread, so threads compete for
                // blocks of the same and of neighbouring sizes: thread 4 in round 1 asks for 5 % 3
                // + 1 = 3 MiB.
                const size_t n = size_t(1 + (t + i) % 3) * kPoolMiB;
                PlaneBytes plane = TakePlaneBytes(n);
                if (!plane) {
                    ++failures;
                    continue;
                }
                // Another thread holding the same memory would change these bytes.
                std::memset(plane.get(), t, n);
                // The plane is dropped at the end of each round and so returns while other threads
                // are taking.
                if (plane[0] != uint8_t(t) || plane[n - 1] != uint8_t(t)) ++failures;
            }
        });
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(failures.load(), 0);
    const PlanePoolCounts after = CountPlanePool();
    // Each take is counted once as fresh or reused, 6 x 200 = 1200 in all. A lost update to the
    // counters would break the sum.
    EXPECT_EQ(after.freshTakes + after.reusedTakes - before.freshTakes - before.reusedTakes,
              uint64_t(kThreads * kRounds));
    EXPECT_GT(after.reusedTakes, before.reusedTakes);
}
