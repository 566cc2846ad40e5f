/*
 * Pins down the size checks made before memory is asked for: an overflow-checked product and the
 * limits on a picture's width and height.
 */
#include "platform/CheckedSize.h"

#include <gtest/gtest.h>

TEST(CheckedSize, ProductsRefuseNegativesAndOverflow) {
    EXPECT_EQ(CheckedProduct(1 << 20, 1 << 20), int64_t(1) << 40);
    EXPECT_EQ(CheckedProduct(0, INT64_MAX), 0);
    EXPECT_FALSE(CheckedProduct(-1, 5));
    EXPECT_FALSE(CheckedProduct(int64_t(1) << 32, int64_t(1) << 32));
    // The optional third argument is an inclusive limit: 100 x 100 passes at 10000 and fails at
    // 9999.
    EXPECT_FALSE(CheckedProduct(100, 100, 9999));
    EXPECT_EQ(CheckedProduct(100, 100, 10000), 10000);
}

TEST(CheckedSize, PictureSizeLimits) {
    // The area limit lies at 16384 x 16384 = 268435456 pixels: 32767 x 8192 = 268427264 fits, one
    // more row does not.
    struct Case {
        int64_t width, height;
        bool allowed;
    } cases[] = {
        {1, 1, true},        {32767, 8192, true}, {16384, 16384, true}, {0, 10, false},
        {10, 0, false},      {-10, -10, false},   {32768, 1, false},    {1, 32768, false},
        {20000, 20000, false}, {32767, 8193, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PictureSizeError(c.width, c.height) == nullptr, c.allowed) << c.width << " x " << c.height;
}
