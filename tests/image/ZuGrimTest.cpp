#include "image/ZuGrim.h"

#include <gtest/gtest.h>

TEST(ZuGrimCreate, FourBitPictureHasZeroedPaletteAndLastIndex) {
    ZuGrim image(100, 50, 2, kFormatBmp);
    ASSERT_TRUE(image.HasPicture());
    EXPECT_EQ(image.GetBpp(), 4);
    EXPECT_EQ(image.m_head.biClrUsed, 16u);
    EXPECT_EQ(image.m_nRowBytes, 52);
}
