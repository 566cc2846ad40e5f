/*
 * Checks quarter turns and flips by comparing them with slow reference versions written pixel by
 * pixel or row by row. Pictures are filled from a fixed seed, the reference result is built first
 * because the operations change the picture in place, and then both blocks are compared byte for
 * byte. Coordinates are bottom-up, so row 0 is the lowest. Row padding takes part in the
 * comparison, which is why the references take care of how their target picture is made.
 */
#include "image/ZuGrim.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

namespace {

// Every row byte (padding included) and palette entry random.
void fillRandom(ZuGrim& picture, unsigned seed) {
    std::mt19937 random(seed);
    for (uint32_t i = 0; i < picture.m_head.biSizeImage; ++i) picture.m_pBits[i] = static_cast<uint8_t>(random());
    RgbQuad* palette = picture.GetPalette();
    // Braces evaluate from left to right, so the three draws keep a fixed order and a seed gives
    // the same palette each time.
    for (uint32_t i = 0; i < picture.m_head.biClrUsed; ++i)
        palette[i] = RgbQuad{static_cast<uint8_t>(random()), static_cast<uint8_t>(random()),
                             static_cast<uint8_t>(random()), 0};
}

const uint8_t* pixelAt(const ZuGrim& picture, int x, int y) {
    // Valid from 8 bits up: at 1 and 4 bits GetBpp() / 8 is 0 and x would be ignored. copyPixel
    // therefore goes through the pixel index for those depths.
    return picture.m_pBits + static_cast<size_t>(y) * picture.m_nRowBytes + static_cast<size_t>(x) * (picture.GetBpp() / 8);
}

void copyPixel(const ZuGrim& from, int fx, int fy, ZuGrim& to, int tx, int ty) {
    if (from.GetBpp() <= 8) {
        to.SetPixelIndex(tx, ty, from.GetPixelIndex(fx, fy));
        return;
    }
    std::memcpy(const_cast<uint8_t*>(pixelAt(to, tx, ty)), pixelAt(from, fx, fy), static_cast<size_t>(from.GetBpp() / 8));
}

// The straightforward turn: a fresh picture, pixel by pixel, in bottom-up coordinates.
void referenceTurn(const ZuGrim& source, ZuGrim& turned, bool clockwise) {
    const int w = source.GetWidth();
    const int h = source.GetHeight();
    // Width and height change places. The new picture's padding is left as Create made it, so a
    // turn must not carry the source's random padding along.
    ASSERT_TRUE(turned.Create(h, w, source.GetBpp(), source.m_nFormatType, false));
    if (source.m_head.biClrUsed) std::memcpy(turned.GetPalette(), source.GetPalette(), source.m_head.biClrUsed * 4);
    for (int y = 0; y < w; ++y)
        for (int x = 0; x < h; ++x) {
            // For a 3 x 2 source turned clockwise, target (0, 2), the top left, reads (3 - 1 - 2,
            // 0) = (0, 0), the old bottom left. The left turn is the inverse mapping.
            if (clockwise) copyPixel(source, w - 1 - y, x, turned, x, y);
            else copyPixel(source, y, h - 1 - x, turned, x, y);
        }
}

void referenceFlipHorizontal(const ZuGrim& source, ZuGrim& flipped) {
    // The full copy brings the padding along and the loop replaces pixels alone, so a horizontal
    // flip is expected to leave padding where it was. The vertical reference below moves whole
    // rows, padding included.
    flipped.Copy(source, true);
    for (int y = 0; y < source.GetHeight(); ++y)
        for (int x = 0; x < source.GetWidth(); ++x) copyPixel(source, source.GetWidth() - 1 - x, y, flipped, x, y);
}

void referenceFlipVertical(const ZuGrim& source, ZuGrim& flipped) {
    flipped.Copy(source, true);
    for (int y = 0; y < source.GetHeight(); ++y)
        std::memcpy(flipped.m_pBits + static_cast<size_t>(y) * flipped.m_nRowBytes,
                    source.m_pBits + static_cast<size_t>(source.GetHeight() - 1 - y) * source.m_nRowBytes,
                    static_cast<size_t>(source.m_nRowBytes));
}

void expectSameBlock(const ZuGrim& a, const ZuGrim& b) {
    ASSERT_TRUE(a.HasPicture());
    ASSERT_TRUE(b.HasPicture());
    ASSERT_EQ(a.GetWidth(), b.GetWidth());
    ASSERT_EQ(a.GetHeight(), b.GetHeight());
    // The sizes have to match before memcmp, which reads a's block size from both blocks.
    ASSERT_EQ(a.GetBlockSize(), b.GetBlockSize());
    EXPECT_EQ(std::memcmp(a.GetDib(), b.GetDib(), static_cast<size_t>(a.GetBlockSize())), 0);
}

struct Shape {
    int width;
    int height;
};
constexpr int kDepths[] = {1, 4, 8, 24, 32};
// Odd sizes put pixels in the last byte of packed rows and leave row padding; 40 rows
// span more than one band of the turn.
constexpr Shape kShapes[] = {{1, 1}, {13, 7}, {3, 40}, {33, 17}};

} // namespace

TEST(ZuGrimTurns, EqualTheStraightforwardTurnAtEveryDepth) {
    unsigned seed = 1;
    for (const int bpp : kDepths)
        for (const Shape shape : kShapes)
            for (const bool clockwise : {false, true}) {
                SCOPED_TRACE(testing::Message() << bpp << " bits, " << shape.width << " x " << shape.height
                                                << (clockwise ? ", right" : ", left"));
                ZuGrim picture(shape.width, shape.height, bpp, kFormatTiff);
                fillRandom(picture, seed++);
                ZuGrim expected(kFormatTiff);
                // Must run before the turn, which replaces the picture's own content.
                referenceTurn(picture, expected, clockwise);
                ASSERT_TRUE(clockwise ? picture.Rotate90Right() : picture.Rotate90Left());
                expectSameBlock(picture, expected);
            }
}

TEST(ZuGrimTurns, LeftThenRightRestoresThePicture) {
    for (const int bpp : kDepths) {
        SCOPED_TRACE(bpp);
        ZuGrim picture(13, 7, bpp, kFormatBmp);
        fillRandom(picture, 99);
        // Row padding is not part of the picture: make it what a fresh picture has.
        ZuGrim original(13, 7, bpp, kFormatBmp);
        if (bpp <= 8) std::memcpy(original.GetPalette(), picture.GetPalette(), picture.GetPaletteSize());
        for (int y = 0; y < 7; ++y)
            for (int x = 0; x < 13; ++x) copyPixel(picture, x, y, original, x, y);
        // The turns work on a copy, so original stays available for the comparison.
        ZuGrim turned(original, true);
        ASSERT_TRUE(turned.Rotate90Left());
        ASSERT_TRUE(turned.Rotate90Right());
        expectSameBlock(turned, original);
    }
}

TEST(ZuGrimTurns, TargetTakesTheTurnedPictureAndTheSourceStays) {
    ZuGrim picture(3, 2, 24, kFormatBmp);
    fillRandom(picture, 5);
    picture.SetXDpi(300);
    const ZuGrim before(picture, true);
    ZuGrim target(kFormatJpeg);
    ASSERT_TRUE(picture.Rotate90Right(&target));
    expectSameBlock(picture, before);
    EXPECT_EQ(target.GetWidth(), 2);
    EXPECT_EQ(target.GetHeight(), 3);
    // The horizontal resolution is carried over as it is, although the sides change places.
    EXPECT_EQ(target.m_nXDpi, 300);
    // Clockwise: the old bottom-left pixel becomes the top-left one.
    EXPECT_EQ(target.GetPixelColor(0, 2), before.GetPixelColor(0, 0));
}

TEST(ZuGrimFlips, EqualTheStraightforwardFlipAtEveryDepth) {
    unsigned seed = 200;
    for (const int bpp : kDepths)
        for (const Shape shape : kShapes) {
            SCOPED_TRACE(testing::Message() << bpp << " bits, " << shape.width << " x " << shape.height);
            ZuGrim picture(shape.width, shape.height, bpp, kFormatTiff);
            fillRandom(picture, seed++);
            ZuGrim horizontal(kFormatTiff);
            ZuGrim vertical(kFormatTiff);
            referenceFlipHorizontal(picture, horizontal);
            referenceFlipVertical(picture, vertical);
            ZuGrim flipped(picture, true);
            // True is expected at 32 bits as well, where the picture does not move.
            ASSERT_TRUE(flipped.FlipHorizontal());
            // 32-bit pictures are left as they are.
            expectSameBlock(flipped, bpp == 32 ? picture : horizontal);
            ASSERT_TRUE(picture.FlipVertical());
            expectSameBlock(picture, vertical);
        }
}

TEST(ZuGrimFlips, AndTurnsRefuseAnEmptyPicture) {
    // Created with a format but no size, so there are no pixels; a refused call must not create
    // any either.
    ZuGrim empty(kFormatBmp);
    EXPECT_FALSE(empty.FlipHorizontal());
    EXPECT_FALSE(empty.FlipVertical());
    EXPECT_FALSE(empty.Rotate90Left());
    EXPECT_FALSE(empty.Rotate90Right());
    EXPECT_FALSE(empty.HasPicture());
}
