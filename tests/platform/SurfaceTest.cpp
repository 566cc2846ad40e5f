/*
 * Checks a surface's size rules, its clipped fills and the byte order of its pixels, reading
 * results back through Pixel and Bytes.
 */
#include "platform/Surface.h"

#include <gtest/gtest.h>

TEST(Surface, StartsTransparentAndRefusesSizesBeyondTheLimit) {
    const Surface s(3, 2);
    EXPECT_FALSE(s.IsEmpty());
    // Three pixels of 4 bytes, with no padding after the row.
    EXPECT_EQ(s.StrideBytes(), 12);
    EXPECT_EQ(s.Pixel(2, 1), 0u);
    EXPECT_EQ(s.ClipRect(), (Rect{0, 0, 3, 2}));
    EXPECT_TRUE(Surface(0, 5).IsEmpty());
    EXPECT_TRUE(Surface(-3, -3).IsEmpty());
    EXPECT_TRUE(Surface(40000, 1).IsEmpty());
}

TEST(Surface, FillingStaysInsideTheRectangleAndTheSurface) {
    Surface s(4, 4);
    s.FillRect(Rect{1, 1, 10, 3}, 0xFF112233u);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) {
            const bool inside = x >= 1 && y >= 1 && y < 3;
            EXPECT_EQ(s.Pixel(x, y), inside ? 0xFF112233u : 0u) << x << "," << y;
        }
    // Reading outside the surface gives 0 and touches no memory of a neighbouring row.
    EXPECT_EQ(s.Pixel(-1, 0), 0u);
    EXPECT_EQ(s.Pixel(4, 0), 0u);
    // Memory order of a pixel is blue, green, red, alpha.
    EXPECT_EQ(s.Bytes()[(1 * 4 + 1) * 4 + 0], 0x33);
    // Pixel (1, 1) starts at byte (4 + 1) * 4 = 20, so its alpha is byte 23.
    EXPECT_EQ(s.Bytes()[(1 * 4 + 1) * 4 + 3], 0xFF);

    s.FillRect(Rect{5, 5, 8, 8}, 1);  // wholly outside: nothing
    EXPECT_EQ(s.Pixel(3, 3), 0u);
    // Clipping leaves only pixel (0, 0), since the right and bottom edges are exclusive.
    s.FillRect(Rect{-5, -5, 1, 1}, 7);
    EXPECT_EQ(s.Pixel(0, 0), 7u);
    EXPECT_EQ(Surface::OpaquePixel(0x12345678u), 0xFF345678u);
}
