/*
 * Checks the estimate of how much memory is still to be had and the decision whether a picture may
 * use it. One part runs under a real address space limit, the other replaces the system's figure
 * with a probe to reach exact boundaries. The last test shows what a surface does when its
 * allocation fails.
 */
#include "platform/MemoryRoom.h"
#include "platform/Surface.h"

#include "MemoryLimit.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

constexpr uint64_t kMiB = uint64_t(1) << 20;

struct MemoryRoom : ::testing::Test {
    // The probe is shared by the process and may refer to a test's locals, so it is dropped before
    // the next test.
    void TearDown() override { SetMemoryProbe({}); }
};

} // namespace

TEST_F(MemoryRoom, AnAddressSpaceLimitBoundsWhatTheSystemCanStillGive) {
    if (!kMemoryLimitsWork) GTEST_SKIP() << "a sanitizer's shadow memory needs no limit";
    // The lambda's result comes back as the code, so a failure's number tells which step went
    // wrong.
    const int code = RunWithMemoryLimit(400 * kMiB, [] {
        const std::optional<uint64_t> available = AvailableMemoryBytes();
        if (!available) return 1;
        if (*available > 400 * kMiB) return 2;
        if (MemoryRoomFor(1024 * kMiB)) return 3;
        if (!MemoryRoomFor(16 * kMiB)) return 4;
        return 0;
    });
    EXPECT_EQ(code, 0);
    // Without a limit the kernel's own figure stands.
    const std::optional<uint64_t> unlimited = AvailableMemoryBytes();
    ASSERT_TRUE(unlimited.has_value());
    EXPECT_GT(*unlimited, 400 * kMiB);
}

TEST_F(MemoryRoom, ThePictureLeavesRoomForTheWindowAndAProbeSpeaksForTheSystem) {
    struct Case {
        std::optional<uint64_t> available;
        uint64_t asked;
        bool room;
    };
    // The reserve for the window lies between two cases: of 300 MiB, taking 40 leaves 260, which
    // is enough, while taking 50 leaves 250, which is not.
    const Case cases[] = {
        {std::nullopt, 1024 * kMiB, true}, // the system does not say: nothing is refused
        {0, 1, false},
        {200 * kMiB, 1 * kMiB, false}, // what the window needs is not there
        {300 * kMiB, 40 * kMiB, true},
        {300 * kMiB, 50 * kMiB, false},
        {8192 * kMiB, 4096 * kMiB, true},
    };
    for (const Case& c : cases) {
        SetMemoryProbe([&c] { return c.available; });
        EXPECT_EQ(AvailableMemoryBytes(), c.available);
        EXPECT_EQ(MemoryRoomFor(c.asked), c.room) << c.asked;
    }
}

TEST(SurfaceBeyondMemory, IsEmptyRatherThanAnAbort) {
    if (!kMemoryLimitsWork) GTEST_SKIP() << "a sanitizer aborts on a failed allocation";
    const int code = RunWithMemoryLimit(200 * kMiB, [] {
        // 240 million pixels of 4 bytes. Both sides and the area are within the picture limits, so
        // only the lack of memory can make it empty.
        const Surface big(30000, 8000); // 960 MB
        if (!big.IsEmpty() || big.Width() != 0 || big.Height() != 0) return 1;
        // A failed allocation must not spoil later ones that fit.
        const Surface small(100, 100);
        return small.IsEmpty() ? 2 : 0;
    });
    EXPECT_EQ(code, 0);
}
