/*
 * Pins down how ZuGrim behaves as a picture held in one packed DIB block: header, palette, then
 * rows padded to four bytes and stored bottom-up. The tests build small pictures, change them
 * through the public members and read back both the object's fields and the raw bytes, so the two
 * views must agree. Create normally fills new rows with 0xFF, and many expected values rest on
 * that fill. The save tests at the end write real files and compare the block before and after, so
 * a writer may use the picture in place but must leave it as it was.
 */
#include "image/ZuGrim.h"

#include "platform/Files.h"
#include "platform/ProgressSink.h"
#include "platform/Surface.h"
#include "PixelFixtures.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

// Covers biSizeImage bytes, so row padding is checked along with the pixels. The pointer is not
// tested, so the image must hold a picture.
bool everyRowByteIs(const ZuGrim& image, uint8_t value) {
    for (uint32_t i = 0; i < image.m_head.biSizeImage; ++i)
        if (image.m_pBits[i] != value) return false;
    return true;
}

} // namespace

// Two bits is not a stored depth, so the picture gets four. A row needs 100 x 4 = 400 bits, or 50
// bytes, which pads to 52; the block is 40 + 64 + 2600 = 2704 bytes.
TEST(ZuGrimCreate, FourBitPictureHasZeroedPaletteAndLastIndex) {
    ZuGrim image(100, 50, 2, kFormatBmp);
    ASSERT_TRUE(image.HasPicture());
    EXPECT_EQ(image.GetBpp(), 4);
    EXPECT_EQ(image.m_head.biClrUsed, 16u);
    EXPECT_EQ(image.m_nRowBytes, 52);
    EXPECT_EQ(image.m_head.biSizeImage, 52u * 50);
    EXPECT_EQ(image.GetBlockSize(), 40 + 16 * 4 + 52 * 50);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(image.GetPaletteEntry(static_cast<uint8_t>(i)), 0u) << i;
    for (int y = 0; y < 50; ++y)
        for (int x = 0; x < 100; ++x) ASSERT_EQ(image.GetPixelIndex(x, y), 15) << x << "," << y;
    // The block starts with the header, and the rows follow the palette.
    EXPECT_EQ(image.GetPixelBits(), image.GetDib() + 40 + 64);
    EXPECT_EQ(image.m_pBits, image.GetPixelBits());
    // m_head and the header bytes at the start of the block are separate copies, so the fields are
    // loaded back from the block to show that Create wrote them there too.
    const BitmapInfoHeader copy = BitmapInfoHeader::Load(image.GetDib());
    EXPECT_EQ(copy.biWidth, 100);
    EXPECT_EQ(copy.biHeight, 50);
    EXPECT_EQ(copy.biBitCount, 4);
    EXPECT_EQ(copy.biClrUsed, 16u);
}

// A depth between two stored ones goes up to the next: 2 becomes 4, 5 becomes 8, 9 and 16 become
// 24. Zero gives 1 and 40 gives 32. Depths up to 8 bits get 2 to the power of the depth palette
// entries, deeper ones none.
TEST(ZuGrimCreate, RoundsBitsUpToAStoredDepth) {
    struct Case {
        int asked, made;
        uint32_t entries;
    } cases[] = {{0, 1, 2}, {1, 1, 2}, {2, 4, 16}, {5, 8, 256}, {8, 8, 256},
                 {9, 24, 0}, {16, 24, 0}, {24, 24, 0}, {25, 32, 0}, {40, 32, 0}};
    for (const Case& c : cases) {
        ZuGrim image(kFormatBmp);
        ASSERT_NE(image.Create(3, 2, c.asked, kFormatJpeg), nullptr) << c.asked;
        EXPECT_EQ(image.GetBpp(), c.made) << c.asked;
        EXPECT_EQ(image.m_head.biClrUsed, c.entries) << c.asked;
        EXPECT_EQ(image.m_nRowBytes, ZuGrim::CalcRowBytes(c.made, 3)) << c.asked;
        EXPECT_EQ(image.m_nFormatType, kFormatJpeg);
        EXPECT_TRUE(everyRowByteIs(image, 255)) << c.asked;
    }
    ZuGrim unfilled(kFormatBmp);
    ASSERT_TRUE(unfilled.Create(8, 1, 24, kFormatBmp, true));
    EXPECT_EQ(unfilled.GetBpp(), 24);
}

// A refused Create returns null and leaves the old block, its address and the format alone, so a
// caller can carry on with the picture it had. 20000 x 20000 is refused as well, being 400 million
// pixels.
TEST(ZuGrimCreate, RefusedSizesKeepTheOldPicture) {
    struct Case {
        int width, height;
        bool withText;
    } cases[] = {{0, 10, false}, {10, 0, false}, {-10, -10, true}, {-10, 10, true},
                 {10, -10, true}, {40000, 1, true}, {1, 40000, true}, {20000, 20000, true}};
    for (const Case& c : cases) {
        ZuGrim image(4, 3, 24, kFormatBmp);
        PaintPixel(image, 1, 1, 0x123456);
        const uint8_t* before = image.GetDib();
        EXPECT_EQ(image.Create(c.width, c.height, 8, kFormatGif), nullptr) << c.width << "x" << c.height;
        EXPECT_EQ(image.GetDib(), before);
        EXPECT_EQ(image.GetWidth(), 4);
        EXPECT_EQ(image.GetBpp(), 24);
        EXPECT_EQ(image.m_nFormatType, kFormatBmp);
        EXPECT_EQ(image.GetPixelColor(1, 1), 0x123456u);
        if (c.withText) {
            EXPECT_STRNE(image.GetLastError(), "") << c.width << "x" << c.height;
        }
    }
}

// 300 dpi is 300 / 0.0254 = 11811.02 pels per metre, rounded to 11811. It is set before Create, so
// it has to survive in m_head and also reach the header bytes of the new block.
TEST(ZuGrimCreate, ReplacingAPictureResetsTheEffectMaskFlagAndKeepsResolution) {
    ZuGrim image(2, 2, 8, kFormatBmp);
    image.SetXDpi(300);
    image.m_bUseEffectMask = 1;
    ASSERT_TRUE(image.Create(5, 5, 24, kFormatBmp));
    EXPECT_EQ(image.m_bUseEffectMask, 0);
    EXPECT_EQ(image.m_nXDpi, 300);
    EXPECT_EQ(image.m_head.biXPelsPerMeter, 11811);
    EXPECT_EQ(BitmapInfoHeader::Load(image.GetDib()).biXPelsPerMeter, 11811);
}

// An object without a picture still answers queries: null for palette and bits, 0 for a pixel
// index. The default of 72 dpi gives 72 / 0.0254 = 2834.6, stored as 2835.
TEST(ZuGrim, DefaultsOfAFreshObject) {
    const ZuGrim image(kFormatGif);
    EXPECT_FALSE(image.HasPicture());
    EXPECT_EQ(image.m_nFormatType, kFormatGif);
    EXPECT_EQ(image.m_nJpegQuality, 150);
    EXPECT_EQ(image.m_nBkIndex, -1);
    EXPECT_EQ(image.m_nXDpi, 72);
    EXPECT_EQ(image.m_nYDpi, 72);
    EXPECT_EQ(image.m_head.biSize, 40u);
    EXPECT_EQ(image.m_head.biXPelsPerMeter, 2835);
    EXPECT_EQ(image.m_nOverlayWidth, -1);
    EXPECT_STREQ(image.GetLastError(), "");
    EXPECT_EQ(image.GetPalette(), nullptr);
    EXPECT_EQ(image.GetPixelBits(), nullptr);
    EXPECT_EQ(image.GetPixelIndex(0, 0), 0);
}

// Rows round up to a multiple of four bytes. Three 24-bit pixels are 9 bytes and take 12; 33
// one-bit pixels fill 5 bytes and take 8. The widest case, 32767 x 3 = 98301, pads to 98304, more
// than 16 bits can hold.
TEST(ZuGrim, CalcRowBytes) {
    EXPECT_EQ(ZuGrim::CalcRowBytes(24, 3), 12);
    EXPECT_EQ(ZuGrim::CalcRowBytes(1, 33), 8);
    EXPECT_EQ(ZuGrim::CalcRowBytes(32, 5), 20);
    EXPECT_EQ(ZuGrim::CalcRowBytes(4, 100), 52);
    EXPECT_EQ(ZuGrim::CalcRowBytes(8, 1), 4);
    EXPECT_EQ(ZuGrim::CalcRowBytes(24, 32767), 98304);
}

// Values round to the nearest whole number: 96 / 0.0254 = 3779.5 becomes 3780. Zero stays zero and
// does not turn into the default.
TEST(ZuGrim, ResolutionInPelsPerMetre) {
    ZuGrim image(kFormatBmp);
    image.SetXDpi(96);
    EXPECT_EQ(image.m_head.biXPelsPerMeter, 3780);
    EXPECT_EQ(image.m_nXDpi, 96);
    image.SetXDpi(72);
    EXPECT_EQ(image.m_head.biXPelsPerMeter, 2835);
    image.SetYDpi(0);
    EXPECT_EQ(image.m_head.biYPelsPerMeter, 0);
    image.SetYDpi(600);
    EXPECT_EQ(image.m_head.biYPelsPerMeter, 23622);
    // Beyond what the header field holds the value stops at its limit (UBSan checks it).
    image.SetXDpi(INT32_MAX);
    EXPECT_EQ(image.m_head.biXPelsPerMeter, INT32_MAX);
    image.SetYDpi(INT32_MIN);
    EXPECT_EQ(image.m_head.biYPelsPerMeter, INT32_MIN);
}

// The first entry with the smallest distance wins. Red 20 is 10 away from entries 3 and 7, so 3 is
// returned; red 29 is 1 away from entry 7 and 19 from entry 3.
TEST(ZuGrimPalette, ClosestIndexPrefersExactThenLowerOnTies) {
    ZuGrim image(1, 1, 4, kFormatBmp);
    image.SetPaletteRGB(3, 10, 0, 0);
    image.SetPaletteRGB(7, 30, 0, 0);
    image.SetPaletteRGB(9, 30, 0, 0);
    // These thirteen entries start as black. Painting them light grey makes index 0 the first of
    // thirteen equals, which is what the lookup of grey 190 has to return.
    for (int i = 0; i < 16; ++i)
        if (i != 3 && i != 7 && i != 9) image.SetPaletteRGB(static_cast<uint8_t>(i), 200, 200, 200);
    EXPECT_EQ(image.FindClosestPaletteIndex(MakeRgbValue(20, 0, 0)), 3); // 3 and 7 tie
    EXPECT_EQ(image.FindClosestPaletteIndex(MakeRgbValue(30, 0, 0)), 7); // exact, first of two
    EXPECT_EQ(image.FindClosestPaletteIndex(MakeRgbValue(29, 0, 0)), 7);
    EXPECT_EQ(image.FindClosestPaletteIndex(MakeRgbValue(190, 190, 190)), 0);
    const ZuGrim trueColour(1, 1, 24, kFormatBmp);
    EXPECT_EQ(trueColour.FindClosestPaletteIndex(0x123456), 0);
}

TEST(ZuGrimPalette, EntriesAndTheirBounds) {
    ZuGrim image(1, 1, 1, kFormatBmp);
    image.SetPaletteRGB(1, 0x11, 0x22, 0x33, 0x44);
    EXPECT_EQ(image.GetPaletteEntry(1), 0x44112233u);
    const RgbQuad& q = image.GetPalette()[1];
    EXPECT_EQ(q.rgbBlue, 0x33);
    EXPECT_EQ(q.rgbRed, 0x11);
    image.SetPaletteEntry(0, 0x00ABCDEF);
    EXPECT_EQ(image.GetPalette()[0].rgbBlue, 0xEF);
    EXPECT_EQ(image.GetPalette()[0].rgbRed, 0xAB);
    // Beyond the two entries nothing is written and nothing read.
    image.SetPaletteRGB(2, 1, 1, 1);
    image.SetPaletteEntry(5, 0xFFFFFF);
    EXPECT_EQ(image.GetPaletteEntry(2), 0u);
    // A third entry would start at byte 40 + 2 * 4 = 48 of the block, exactly where the rows
    // begin, so an unchecked write would show up here.
    EXPECT_EQ(image.m_pBits[0], 0xFF);

    // A quad lists blue, green, red and reserved, so {5, 6, 7, 8} reads back as 0x08070605. Three
    // are offered to a palette of two, and the third must be dropped, not run into the rows.
    const RgbQuad quads[3] = {{1, 2, 3, 4}, {5, 6, 7, 8}, {9, 9, 9, 9}};
    ZuGrim fromQuads(1, 1, 1, kFormatBmp);
    fromQuads.SetPaletteFromQuads(quads, 3);
    EXPECT_EQ(fromQuads.GetPaletteEntry(1), 0x08070605u);
    EXPECT_EQ(fromQuads.m_pBits[0], 0xFF);
}

// A grey ramp here means 256 entries where entry i is grey i, so an index equals its brightness.
// SetGreyRamp spreads fewer entries over the full range, 15 * 17 = 255 for four bits; that does
// not count, because index 1 then means grey 17.
TEST(ZuGrimPalette, OnlyTheIdentityRampIsGrey) {
    ZuGrim eight(1, 1, 8, kFormatBmp);
    for (int i = 0; i < 256; ++i) {
        const auto v = static_cast<uint8_t>(i);
        eight.SetPaletteRGB(v, v, v, v);
    }
    EXPECT_TRUE(eight.IsGreyRamp());
    eight.SetPaletteRGB(200, 200, 201, 200);
    EXPECT_FALSE(eight.IsGreyRamp());

    ZuGrim four(1, 1, 4, kFormatBmp);
    four.SetGreyRamp();
    EXPECT_EQ(four.GetPaletteEntry(1), 0x111111u);
    EXPECT_EQ(four.GetPaletteEntry(15), 0xFFFFFFu);
    EXPECT_FALSE(four.IsGreyRamp());

    ZuGrim two(1, 1, 1, kFormatBmp);
    two.SetGreyRamp();
    EXPECT_EQ(two.GetPaletteEntry(0), 0u);
    EXPECT_EQ(two.GetPaletteEntry(1), 0xFFFFFFu);
    EXPECT_FALSE(two.IsGreyRamp());
    EXPECT_FALSE(ZuGrim(1, 1, 24, kFormatBmp).IsGreyRamp());
}

// The leftmost pixel sits in the highest bit or nibble of its byte. Pixels 0 and 3 give 0x80 +
// 0x10 = 0x90, and pixel 9 is the second bit of byte 1, 0x40.
TEST(ZuGrimPixels, PackedIndicesKeepTheirNeighbours) {
    ZuGrim one(10, 2, 1, kFormatBmp);
    // New rows are full of ones, so they are cleared first; otherwise setting a bit to 1 would
    // prove nothing.
    std::memset(one.m_pBits, 0, one.m_head.biSizeImage);
    one.SetPixelIndex(0, 0, 1);
    one.SetPixelIndex(9, 1, 1);
    one.SetPixelIndex(3, 0, 3); // only the low bit counts
    EXPECT_EQ(one.m_pBits[0], 0x90);
    EXPECT_EQ(one.m_pBits[one.m_nRowBytes + 1], 0x40);
    one.SetPixelIndex(0, 0, 0);
    EXPECT_EQ(one.m_pBits[0], 0x10);
    EXPECT_EQ(one.GetPixelIndex(3, 0), 1);
    EXPECT_EQ(one.GetPixelIndex(2, 0), 0);

    // Three pixels fill one and a half bytes. The third goes into the high nibble of byte 1, whose
    // low nibble keeps its fill, giving 0x5F.
    ZuGrim four(3, 1, 4, kFormatBmp);
    four.SetPixelIndex(0, 0, 0x2);
    four.SetPixelIndex(1, 0, 0xA);
    four.SetPixelIndex(2, 0, 0x5);
    EXPECT_EQ(four.m_pBits[0], 0x2A);
    EXPECT_EQ(four.m_pBits[1], 0x5F);
    EXPECT_EQ(four.GetPixelIndex(1, 0), 0xA);

    ZuGrim eight(2, 2, 8, kFormatBmp);
    eight.SetPixelIndex(1, 1, 77);
    EXPECT_EQ(eight.m_pBits[eight.m_nRowBytes + 1], 77);
    eight.SetPixelIndex(2, 0, 1); // outside: ignored
    eight.SetPixelIndex(-1, 0, 1);
    // Two 8-bit pixels have a four-byte row, so x = 2 would land on this padding byte, inside the
    // block. The untouched fill shows that the write was rejected.
    EXPECT_EQ(eight.m_pBits[2], 0xFF);
}

// Outside the picture the index is m_nBkIndex, or 0 while that is -1. The colour goes through the
// palette once the index is set and otherwise comes from m_rgbBkColour. A picture without a
// palette uses m_rgbBkColour whatever the index says.
TEST(ZuGrimPixels, OutsideThePictureComesTheBackground) {
    ZuGrim gif(4, 4, 8, kFormatGif);
    gif.SetPaletteRGB(5, 1, 2, 3);
    gif.m_rgbBkColour = 0xABCDEF;
    EXPECT_EQ(gif.GetPixelIndex(-1, 0), 0);
    EXPECT_EQ(gif.GetPixelColor(4, 0), 0xABCDEFu);
    gif.m_nBkIndex = 5;
    EXPECT_EQ(gif.GetPixelIndex(-1, 0), 5);
    EXPECT_EQ(gif.GetPixelIndex(0, 4), 5);
    EXPECT_EQ(gif.GetPixelColor(4, 0), 0x010203u);

    ZuGrim rgb(2, 2, 24, kFormatBmp);
    rgb.m_nBkIndex = 5;
    rgb.m_rgbBkColour = 0x00FF00;
    EXPECT_EQ(rgb.GetPixelColor(-1, -1), 0x00FF00u);
    EXPECT_EQ(rgb.GetPixelIndex(0, 0), 0);
    EXPECT_EQ(ZuGrim(kFormatBmp).GetPixelColor(0, 0), 0u);
}

// A 32-bit pixel lies as blue, green, red and a top byte. Changing byte 3 while the others keep
// their fill gives 0x80FFFFFF.
TEST(ZuGrimPixels, TrueColourColours) {
    ZuGrim argb(1, 1, 32, kFormatBmp);
    argb.m_pBits[3] = 0x80;
    EXPECT_EQ(argb.GetPixelColor(0, 0), 0x80FFFFFFu);
}

TEST(ZuGrimPixels, SwapRedBlue) {
    EXPECT_EQ(ZuGrim::SwapRedBlue(0xFF123456u), 0x563412u);
}

TEST(ZuGrimCopy, CopiesPictureAndInformationBlock) {
    for (const int bits : {1, 4, 8, 24, 32}) {
        for (const bool whole : {false, true}) {
            ZuGrim source(5, 3, bits, kFormatGif);
            source.SetXDpi(150);
            source.m_nBkIndex = 1;
            source.SetLastError("from the source");
            for (uint32_t i = 0; i < source.m_head.biSizeImage; ++i)
                source.m_pBits[i] = static_cast<uint8_t>(i * 7);
            if (bits <= 8) source.SetPaletteRGB(1, 9, 8, 7);

            const ZuGrim copy(source, whole);
            ASSERT_TRUE(copy.HasPicture()) << bits;
            EXPECT_NE(copy.GetDib(), source.GetDib());
            EXPECT_EQ(copy.GetBpp(), bits);
            EXPECT_EQ(copy.m_nFormatType, kFormatGif);
            EXPECT_EQ(copy.m_nXDpi, 150);
            EXPECT_EQ(copy.m_head.biXPelsPerMeter, source.m_head.biXPelsPerMeter);
            EXPECT_EQ(copy.m_nBkIndex, 1);
            EXPECT_STREQ(copy.GetLastError(), "from the source");
            EXPECT_EQ(copy.GetBlockSize(), source.GetBlockSize());
            // The header copy in a block is refreshed only when the block is exported.
            EXPECT_EQ(0, std::memcmp(copy.GetDib() + 40, source.GetDib() + 40,
                                     static_cast<size_t>(source.GetBlockSize() - 40)))
                << bits << (whole ? " whole" : " rows");
        }
    }
}

TEST(ZuGrimCopy, CopyAndTakeOver) {
    ZuGrim source(4, 4, 8, kFormatBmp);
    source.SetPaletteRGB(3, 1, 2, 3);
    // Rows are four bytes long, so byte 5 is pixel 1 of row 1, the one read back as 0x010203
    // below.
    source.m_pBits[5] = 3;
    source.m_nFrameDelay = 12;

    ZuGrim clone(kFormatJpeg);
    clone.Copy(source, true);
    ASSERT_TRUE(clone.HasPicture());
    EXPECT_NE(clone.GetDib(), source.GetDib());
    EXPECT_EQ(clone.m_pBits, clone.GetPixelBits());
    EXPECT_EQ(clone.GetPixelColor(1, 1), 0x010203u);
    EXPECT_EQ(clone.m_nFrameDelay, 12u);

    ZuGrim taker(2, 2, 24, kFormatJpeg);
    const uint8_t* block = clone.GetDib();
    // The block changes owner: the taker's 2 x 2 picture is replaced, the address stays the same,
    // and the giver ends up empty, so the block still has one owner.
    EXPECT_TRUE(taker.TakeOverFrom(clone));
    EXPECT_EQ(taker.GetDib(), block); // moved, not copied: nothing left to fail
    EXPECT_EQ(taker.GetBpp(), 8);
    EXPECT_EQ(taker.m_nFormatType, kFormatBmp);
    EXPECT_EQ(taker.GetPixelColor(1, 1), 0x010203u);
    EXPECT_EQ(taker.m_nFrameDelay, 12u);
    EXPECT_FALSE(clone.HasPicture());
    EXPECT_EQ(clone.m_pBits, nullptr);

    ZuGrim info(kFormatBmp);
    // Information can be copied into an object without a picture. Once there is a picture the call
    // does nothing, so the taker keeps 12 after the source has moved to 99.
    info.CopyInfoBlock(source);
    EXPECT_EQ(info.m_nFrameDelay, 12u);
    source.m_nFrameDelay = 99;
    taker.CopyInfoBlock(source); // has a picture: ignored
    EXPECT_EQ(taker.m_nFrameDelay, 12u);
}

TEST(ZuGrimCopy, FreeBuffersEmptiesButKeepsInformation) {
    ZuGrim image(3, 3, 24, kFormatBmp);
    image.SetXDpi(200);
    image.FreeBuffers();
    EXPECT_FALSE(image.HasPicture());
    EXPECT_EQ(image.m_pBits, nullptr);
    EXPECT_EQ(image.m_nXDpi, 200);
    EXPECT_EQ(image.GetPixelColor(0, 0), 0u);
}

// At most 255 bytes are kept. One letter and 84 three-byte characters make 253; an 85th would need
// 256, so it is left out whole and not split.
TEST(ZuGrimErrors, LongTextsAreCutOnACharacterBoundary) {
    ZuGrim image(kFormatBmp);
    std::string text = "a";
    for (int i = 0; i < 100; ++i) text += "\xEA\xB0\x80"; // 가
    image.SetLastError(text.c_str());
    EXPECT_EQ(std::strlen(image.GetLastError()), 253u);
    EXPECT_EQ(std::string(image.GetLastError()), text.substr(0, 253));
    image.SetLastError(std::string(300, 'x').c_str());
    EXPECT_EQ(std::strlen(image.GetLastError()), 255u);
    // The argument points into the text that the object itself returned, so SetLastError has to
    // cope with a source it is about to overwrite.
    image.SetLastError(image.GetLastError() + 250);
    EXPECT_STREQ(image.GetLastError(), "xxxxx");
    image.SetLastError(nullptr);
    EXPECT_STREQ(image.GetLastError(), "");
}

TEST(ZuGrimProgress, ReachesTheSinkWhenOneIsSet) {
    struct Recorder : ProgressSink {
        std::vector<int> seen;
        void SetProgress(int percent) override { seen.push_back(percent); }
    } sink;
    ZuGrim image(kFormatBmp);
    image.ReportProgress(10);
    image.SetProgressSink(&sink);
    image.ReportProgress(40);
    image.ReportProgress(100);
    EXPECT_EQ(image.m_nProgress, 100);
    EXPECT_EQ(sink.seen, (std::vector<int>{40, 100}));
}

// Scaling 2 x 2 to 4 x 4 gives each pixel a 2 x 2 square. The surface counts rows from the top and
// the picture from the bottom, so stored row 1 lands on surface rows 0 and 1, and stored row 0
// starts at surface row 2.
TEST(ZuGrimDraw, StretchesNearestNeighbourTopRowFirstAndClips) {
    // 2 x 2, stored bottom-up: the bottom row is red, blue; the top row green, white.
    ZuGrim image(2, 2, 24, kFormatBmp);
    PaintPixel(image, 0, 0, 0xFF0000);
    PaintPixel(image, 1, 0, 0x0000FF);
    // Pixel (1, 1) is not painted; its white is the fill from Create.
    PaintPixel(image, 0, 1, 0x00FF00);
    // A 4 x 4 picture on a 5 x 3 surface: the last row is cut off, the last column untouched.
    Surface surface(5, 3);
    EXPECT_EQ(image.Draw(&surface, 0, 0, 4, 4), 1);
    const uint32_t green = 0xFF00FF00, white = 0xFFFFFFFF, red = 0xFFFF0000, blue = 0xFF0000FF;
    const uint32_t expected[3][4] = {
        {green, green, white, white}, {green, green, white, white}, {red, red, blue, blue}};
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x) EXPECT_EQ(surface.Pixel(x, y), expected[y][x]) << x << "," << y;
    for (int y = 0; y < 3; ++y) EXPECT_EQ(surface.Pixel(4, y), 0u);

    ZuGrim indexed(1, 1, 1, kFormatBmp);
    indexed.SetPaletteRGB(1, 0x10, 0x20, 0x30);
    Surface small(2, 2);
    // Drawn from (-1, -1), the target overlaps the surface in one pixel. The filled bit selects
    // entry 1, and the surface value gets 0xFF as its top byte.
    EXPECT_EQ(indexed.Draw(&small, -1, -1, 2, 2), 1);
    EXPECT_EQ(small.Pixel(0, 0), 0xFF102030u);
    EXPECT_EQ(small.Pixel(1, 1), 0u);

    EXPECT_EQ(ZuGrim(kFormatBmp).Draw(&small, 0, 0, 2, 2), 0);
    EXPECT_EQ(image.Draw(nullptr, 0, 0, 2, 2), 0);
}

TEST(ZuGrimDraw, CreateFromBitmapGivesA32BitPictureBottomUp) {
    Surface surface(2, 2);
    surface.FillRect(Rect{0, 0, 2, 1}, 0xFF112233u); // top row
    ZuGrim image(3, 3, 8, kFormatBmp);
    ASSERT_TRUE(image.CreateFromBitmap(&surface, false));
    EXPECT_EQ(image.GetBpp(), 32);
    EXPECT_EQ(image.GetPixelColor(0, 1), 0xFF112233u);
    EXPECT_EQ(image.GetPixelColor(1, 0), 0u);
    // Unlike a refused Create, a null surface costs the object its previous picture.
    EXPECT_FALSE(image.CreateFromBitmap(nullptr, false));
    EXPECT_FALSE(image.HasPicture());
}

namespace {

// The writers read the picture in place: after a save, failed or not, the image holds the
// same block at the same address, and what was written reads back as the picture.
TEST(ZuGrimSave, WritersReadThePictureInPlaceAndGiveItBack) {
    const std::string folder = testing::TempDir();
    struct Case {
        int format, bpp;
        const char* name;
    } cases[] = {{kFormatBmp, 24, "a.bmp"}, {kFormatBmp, 8, "b.bmp"}, {kFormatJpeg, 24, "c.jpg"},
                 {kFormatGif, 8, "d.gif"},  {kFormatTiff, 24, "e.tif"}, {kFormatTiff, 8, "f.tif"}};
    for (const Case& c : cases) {
        ZuGrim image(37, 23, c.bpp, kFormatBmp);
        if (c.bpp == 8) image.SetGreyRamp();
        for (uint32_t i = 0; i < image.m_head.biSizeImage; ++i) image.m_pBits[i] = uint8_t(i * 7 + i / 97);
        image.m_nJpegQuality = 90;
        const uint8_t* block = image.GetDib();
        // Taken after palette and rows are set, header bytes included. The later comparison
        // catches a writer that flips rows or swaps colours in place without undoing it.
        const std::vector<uint8_t> before(block, block + image.GetBlockSize());
        const std::string path = folder + "brisca-inplace-" + c.name;
        ASSERT_TRUE(image.Save(std::u16string(path.begin(), path.end()), c.format)) << c.name << image.GetLastError();
        EXPECT_EQ(image.GetDib(), block) << c.name;
        EXPECT_EQ(std::vector<uint8_t>(image.GetDib(), image.GetDib() + image.GetBlockSize()), before) << c.name;
        ZuGrim back(std::u16string(path.begin(), path.end()), c.format);
        ASSERT_TRUE(back.HasPicture()) << c.name;
        EXPECT_EQ(back.GetWidth(), 37);
        EXPECT_EQ(back.GetHeight(), 23);
        // JPEG and TIFF are checked by size here, the others by pixels. The comparison takes 37 *
        // 24 / 8 = 111 of 112 row bytes, or 37 of 40, leaving out the padding.
        if (c.format != kFormatJpeg && c.format != kFormatTiff) {
            for (int y = 0; y < 23; ++y) {
                ASSERT_EQ(0, std::memcmp(back.m_pBits + y * back.m_nRowBytes, image.m_pBits + y * image.m_nRowBytes,
                                         size_t(37 * c.bpp / 8)))
                    << c.name << " row " << y;
            }
        }
        std::remove(path.c_str());

        // A writer that refuses the picture gives it back too.
        if (c.bpp == 8 && c.format == kFormatBmp) {
            ZuGrim colour(5, 4, 8, kFormatBmp);
            colour.SetPaletteRGB(0, 200, 10, 10);
            const uint8_t* own = colour.GetDib();
            const std::string jpeg = folder + "brisca-inplace-refused.jpg";
            EXPECT_FALSE(colour.Save(std::u16string(jpeg.begin(), jpeg.end()), kFormatJpeg));
            EXPECT_EQ(colour.GetDib(), own);
            EXPECT_STRNE(colour.GetLastError(), "");
        }
    }
}

} // namespace

namespace {

// FNV-1a in 64 bits: xor the byte in, then multiply, with overflow wrapping as unsigned arithmetic
// does. The sums in the table below depend on this order and on both constants.
uint64_t fnv1a(const std::vector<uint8_t>& bytes) {
    uint64_t h = 14695981039346656037ull;
    for (uint8_t b : bytes)
        h = (h ^ b) * 1099511628211ull;
    return h;
}

// A file that cannot be opened gives an empty vector, so two missing files would compare equal;
// the test asserts that both saves succeeded before it compares.
std::vector<uint8_t> fileBytes(const std::string& path) {
    std::vector<uint8_t> bytes;
    if (const FileStream f = OpenFile(path, "rb")) {
        uint8_t buffer[4096];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, f.Get())) > 0)
            bytes.insert(bytes.end(), buffer, buffer + n);
    }
    return bytes;
}

} // namespace

// Every writer gives the bytes it always has for random pictures of every depth, odd widths
// and random or grey palettes, reading the picture where it lies: the same bytes as a save
// of a copy, and the picture unchanged. The lossless files keep the sums they always had;
// the JPEG-coded ones follow the library's coder, so only their copy is compared.
TEST(ZuGrimSave, WritersKeepTheirBytesOnRandomPictures) {
    const std::string folder = testing::TempDir();
    const struct {
        int format, bpp, width, height;
        bool grey;
        uint64_t bytes; // 0: coded by libjpeg
    } cases[] = {
        {kFormatBmp, 1, 33, 7, false, 16839480055123747407ull},
        {kFormatBmp, 4, 19, 5, false, 1908022700892845721ull},
        {kFormatBmp, 8, 37, 11, false, 10424814800311492055ull},
        {kFormatBmp, 24, 41, 9, false, 20776682769905464ull},
        {kFormatBmp, 32, 13, 3, false, 13334100437566513881ull},
        {kFormatGif, 1, 29, 6, false, 9377930443363625044ull},
        {kFormatGif, 4, 31, 9, false, 1722066541999482384ull},
        {kFormatGif, 8, 45, 13, false, 4268419209096570038ull},
        {kFormatTiff, 1, 35, 8, false, 2943563571048782061ull},
        {kFormatTiff, 4, 23, 7, false, 572692719364225885ull},
        {kFormatTiff, 8, 27, 5, true, 5529806313165502332ull},
        {kFormatTiff, 8, 29, 6, false, 1692636404806961376ull},
        {kFormatTiff, 24, 39, 10, false, 0},
        {kFormatJpeg, 24, 43, 15, false, 0},
        {kFormatJpeg, 8, 21, 7, true, 0},
    };
    // One generator with a fixed seed feeds the cases in turn, and the C++ standard fixes the
    // sequence of mt19937. Adding, removing or moving a case changes the random pictures after it
    // and so their sums; a new case belongs at the end.
    std::mt19937 rng(4242);
    int index = 0;
    for (const auto& c : cases) {
        const std::string what = "case " + std::to_string(index++) + ": format " +
                                 std::to_string(c.format) + ", " + std::to_string(c.bpp) + " bits";
        ZuGrim image(c.width, c.height, c.bpp, kFormatBmp);
        ASSERT_EQ(image.GetBpp(), c.bpp) << what;
        if (c.grey)
            image.SetGreyRamp();
        else
            for (uint32_t i = 0; i < image.m_head.biClrUsed; ++i) {
                // Blue first: the order gcc drew them in when these pictures were first made.
                const uint8_t blue = uint8_t(rng());
                // Each draw is a statement of its own because C++ leaves the evaluation order of
                // call arguments open, and another order would mix up the channels and change the
                // sums.
                const uint8_t green = uint8_t(rng());
                const uint8_t red = uint8_t(rng());
                image.SetPaletteRGB(uint8_t(i), red, green, blue);
            }
        for (uint32_t i = 0; i < image.m_head.biSizeImage; ++i)
            image.m_pBits[i] = uint8_t(rng());
        image.m_nJpegQuality = 85;
        const std::vector<uint8_t> block(image.GetDib(), image.GetDib() + image.GetBlockSize());

        const std::string path = folder + "brisca-bytes-" + std::to_string(index),
                          copyPath = path + "-copy";
        ASSERT_TRUE(image.Save(std::u16string(path.begin(), path.end()), c.format))
            << what << image.GetLastError();
        EXPECT_EQ(std::vector<uint8_t>(image.GetDib(), image.GetDib() + image.GetBlockSize()),
                  block)
            << what;
        ZuGrim copy(image, true);
        ASSERT_TRUE(copy.Save(std::u16string(copyPath.begin(), copyPath.end()), c.format)) << what;
        const std::vector<uint8_t> written = fileBytes(path);
        EXPECT_EQ(written, fileBytes(copyPath)) << what;
        if (c.bytes != 0) {
            EXPECT_EQ(fnv1a(written), c.bytes) << what << ", " << written.size() << " bytes";
        }
        std::remove(path.c_str());
        std::remove(copyPath.c_str());
    }
}
