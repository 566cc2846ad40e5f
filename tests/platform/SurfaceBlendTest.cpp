#include "platform/Surface.h"

#include <gtest/gtest.h>

#include <cstring>

TEST(SurfaceBlendOver, PremultipliedSourceOver) {
    struct Case {
        uint32_t below, source, expected;
    };
    const Case cases[] = {
        {0xFF204060u, 0xFF010203u, 0xFF010203u},  // opaque source replaces
        {0xFF204060u, 0x00000000u, 0xFF204060u},  // empty source keeps
        {0xFFFFFFFFu, 0x80000000u, 0xFF7F7F7Fu},  // half black over white
        {0x00000000u, 0x80402010u, 0x80402010u},  // over nothing: the source itself
        {0xFFFFFFFFu, 0x40FF0000u, 0xFFFFBFBFu},  // colour above alpha is capped at 255
    };
    for (const Case& c : cases) {
        Surface dst(1, 1);
        dst.Row(0)[0] = c.below;
        Surface src(1, 1);
        src.Row(0)[0] = c.source;
        dst.BlendOver(0, 0, src);
        EXPECT_EQ(dst.Pixel(0, 0), c.expected) << std::hex << c.below << " " << c.source;
    }
}

TEST(SurfaceBlendOver, StaysInsideTheSurfaceAndReadsBottomUpRows) {
    Surface dst(3, 3);
    // Two rows stored bottom-up: the first in memory is the lower one.
    uint32_t rows[2][4];
    for (int x = 0; x < 4; ++x) {
        rows[0][x] = 0xFF000001u;
        rows[1][x] = 0xFF000002u;
    }
    const uint8_t* top = reinterpret_cast<const uint8_t*>(rows[1]);
    // Placed a pixel to the left, the rows reach past the surface's left edge.
    dst.BlendOver(-1, 0, top, -16, 4, 2);
    EXPECT_EQ(dst.Pixel(0, 0), 0xFF000002u);
    EXPECT_EQ(dst.Pixel(2, 1), 0xFF000001u);
    EXPECT_EQ(dst.Pixel(0, 2), 0u);  // below the rows
    dst.BlendOver(2000000000, 2000000000, top, -16, 4, 2);  // far away: nothing, no overflow
    dst.BlendOver(-2000000000, 0, top, -16, 4, 2);
}
