/*
 * Checks the pixel work of ZuGrim on layers: row sizes, reading and writing colours, indices,
 * alpha and mask values, feathering, copying a layer to the view buffers, and matching palette
 * colours, with line intersection at the end. Most tests call makeState first, because InitLayer
 * creates the planes, the mask and the work buffers that the later calls use. They then write
 * known bytes into those buffers and compare what ZuGrim gives back. Planes, mask and canvas
 * palette belong to the ImageState, while the background colour and the view buffers belong to the
 * ZuGrim object.
 */
#include "image/LayerStack.h"
#include "image/ZuGrim.h"

#include <gtest/gtest.h>

#include <climits>
#include <vector>

namespace {

// A state with one layer in slot 0 at the canvas size, fully selected.
void makeState(ImageState& s, int width, int height, int bits = 24, int canvasWidth = -1,
               int canvasHeight = -1, int paletteEntries = 0) {
    LayerStack::InitArgs a;
    a.slot = 0;
    a.width = width;
    a.height = height;
    a.canvasWidth = canvasWidth;
    a.canvasHeight = canvasHeight;
    a.bitsPerPixel = bits;
    a.paletteEntries = paletteEntries;
    a.paletteMode = 1;
    a.alphaFill = 255;
    // A failed ASSERT_TRUE returns from this helper alone, and the calling test goes on. The macro
    // needs a function returning void, so the state is passed in by reference.
    ASSERT_TRUE(LayerStack(s, 0).InitLayer(a));
}

} // namespace

TEST(LayerGeometry, RowRule) {
    struct Case {
        int bits, width, rowBytes;
    };
    // A row takes the bytes its bits need, rounded up to a multiple of four. 3 pixels of 24 bits
    // need 9 bytes and get 12; 33 pixels of 1 bit need 5 and get 8; width 0 gives 0.
    const Case cases[] = {{24, 3, 12}, {1, 33, 8}, {32, 5, 20}, {4, 9, 8}, {8, 1, 4}, {24, 0, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(ZuGrim::CalcRowBytes(c.bits, c.width), c.rowBytes) << c.bits << "x" << c.width;
    LayerRecord r;
    ZuGrim::SetLayerGeometry(r, 24, 5, 3);
    // Colour rows are padded and alpha rows are not: 5 pixels take 15 bytes, padded to 16, so
    // three rows take 48, while alpha takes 5 x 3 = 15.
    EXPECT_EQ(r.rowBytes, 16);
    EXPECT_EQ(r.colourBytes, 48);
    EXPECT_EQ(r.alphaBytes, 15);
}

TEST(LayerPixels, ColoursInsideAndTheOutsideRule) {
    ImageState s;
    makeState(s, 4, 3);
    LayerRecord& r = s.layers[0];
    // Column 3 of row 2, at byte 2 x 12 + 9 = 33. The first byte of a pixel becomes the lowest
    // byte of the colour value, hence 0x00332211.
    uint8_t* p = r.colourRows.get() + 2 * r.rowBytes + 3 * 3;
    p[0] = 0x11, p[1] = 0x22, p[2] = 0x33;
    ZuGrim image(2, 2, 8, kFormatBmp);
    image.SetPaletteRGB(7, 9, 8, 7);
    image.m_rgbBkColour = 0x00ABCDEF;
    image.m_nBkIndex = 7;
    EXPECT_EQ(image.GetLayerPixelColor(s, 0, 3, 2), 0x00332211u);
    // A column before 0, a column equal to the width and a slot past the last all give the
    // background colour.
    EXPECT_EQ(image.GetLayerPixelColor(s, 0, -1, 0), 0x00ABCDEFu);
    EXPECT_EQ(image.GetLayerPixelColor(s, 0, 4, 0), 0x00ABCDEFu);
    EXPECT_EQ(image.GetLayerPixelColor(s, 41, 0, 0), 0x00ABCDEFu);

    ImageState indexed;
    // On an indexed canvas the outside colour comes from the palette of the ZuGrim object, at
    // m_nBkIndex: entry 7, set to (9, 8, 7) above.
    makeState(indexed, 4, 3, 8, -1, -1, 256);
    EXPECT_EQ(image.GetLayerPixelColor(indexed, 0, -1, 0), MakeRgbValue(9, 8, 7));
}

TEST(LayerPixels, IndicesAtEveryIndexedDepth) {
    for (const int bits : {1, 4, 8}) {
        ImageState s;
        // At 1 and 4 bits, 19 pixels do not fill the last byte they use, so the packing is tested
        // at a partly used byte as well.
        makeState(s, 19, 3, bits, -1, -1, 1 << bits);
        const int top = (1 << bits) - 1;
        for (int x = 0; x < 19; ++x) {
            // The same pattern goes into the work plane and into the layer's own rows, so that the
            // two colour readers can be compared below.
            ZuGrim::SetWorkPixelIndex(s, 0, x, 1, static_cast<uint8_t>(x % 2 ? top : 0));
            ZuGrim::PutIndexInRows(s.layers[0].colourRows.get(), bits, s.layers[0].rowBytes, x, 1,
                                   static_cast<uint8_t>(x % 2 ? top : 0));
        }
        for (int x = 0; x < 19; ++x) {
            EXPECT_EQ(ZuGrim::GetLayerPixelIndex(s, 0, x, 1), x % 2 ? top : 0) << bits << " " << x;
            // Nothing was written to row 0. It still holds the 0xFF bytes of InitLayer, which read
            // as the highest index: 1, 15 or 255.
            EXPECT_EQ(ZuGrim::GetLayerPixelIndex(s, 0, x, 0), top) << bits;
        }
        EXPECT_EQ(ZuGrim::GetLayerPixelIndex(s, 0, 19, 1), 0);
        EXPECT_EQ(s.layers[0].hasPicture, 1);
        ZuGrim image(kFormatBmp);
        for (int x = 0; x < 19; ++x)
            EXPECT_EQ(image.GetWorkPixelColor(s, 0, x, 1) & 0xFFFFFF,
                      image.GetLayerPixelColor(s, 0, x, 1) & 0xFFFFFF);
    }
}

TEST(LayerPixels, WritesStayInsideAndFollowTheMask) {
    ImageState s;
    makeState(s, 5, 5);
    s.selectionMask[1 * 5 + 1] = 0;
    // With the last argument true the mask decides, and the unselected pixel (1, 1) is refused.
    // With false the mask is ignored, but a position outside the layer is still refused.
    EXPECT_FALSE(ZuGrim::SetWorkAlpha(s, 0, 1, 1, 9, true));
    EXPECT_TRUE(ZuGrim::SetWorkAlpha(s, 0, 1, 1, 9, false));
    EXPECT_EQ(ZuGrim::GetWorkAlphaAt(s, 0, 1, 1), 9);
    EXPECT_FALSE(ZuGrim::SetWorkAlpha(s, 0, 5, 0, 9, false));
    EXPECT_FALSE(ZuGrim::SetWorkAlpha(s, 0, -1, 0, 9, false));
    ZuGrim::SetLayerAlpha(s, 0, 2, 3, 17);
    EXPECT_EQ(ZuGrim::GetLayerAlpha(s, 0, 2, 3), 17);
    ZuGrim::SetEffectValue(s, 0, 4, 4, 5);
    EXPECT_EQ(s.layers[0].effectPlane[24], 5);
    EXPECT_EQ(ZuGrim::GetMaskValue(s, 1, 1), 0);
    // Positions outside the mask read as 0, the same as unselected pixels.
    EXPECT_EQ(ZuGrim::GetMaskValue(s, 5, 0), 0);
    EXPECT_EQ(ZuGrim::GetMaskValue(s, 0, -1), 0);

    // Just the outline is marked with 2: (2, 4) and (0, 2) lie at radius 2 from the centre, while
    // the centre keeps its 1.
    ZuGrim::MarkMaskCircle(2, 2, 2, s, 0);
    EXPECT_EQ(ZuGrim::GetMaskValue(s, 2, 4), 2);
    EXPECT_EQ(ZuGrim::GetMaskValue(s, 0, 2), 2);
    EXPECT_EQ(ZuGrim::GetMaskValue(s, 2, 2), 1);
}

TEST(LayerPixels, AlphaSquares) {
    ImageState s;
    makeState(s, 6, 6);
    // InitLayer may leave other values in the work alpha, so it is cleared to make the square's
    // writes visible.
    std::fill(s.workAlpha.get(), s.workAlpha.get() + 36, uint8_t(0));
    s.selectionMask[0] = 0;
    // 300 is limited to 255 instead of being cut to its low byte, 44. The unselected first pixel
    // keeps its 0.
    ZuGrim::FillWorkAlphaSquare(0, 0, 300, 2, s, 0);
    EXPECT_EQ(s.workAlpha[0], 0);
    EXPECT_EQ(s.workAlpha[1], 255);
    EXPECT_EQ(s.workAlpha[7], 255);
    ZuGrim::FillWorkAlphaSquare(5, 5, 100, 2, s, 0); // far corner outside
    // Pixel (5, 5) lies inside the layer, yet it stays 0: a square that does not fit is not drawn
    // even in part.
    EXPECT_EQ(s.workAlpha[35], 0);
}

TEST(LayerFeather, FullWindowGivesFullValue) {
    ImageState s;
    makeState(s, 20, 20);
    // Radius 2 means a 5 x 5 window. The first flag turns the result round, so a full window gives
    // 255 without it and 0 with it.
    EXPECT_EQ(ZuGrim::GetFeatherValue(s, 0, 10, 10, false, 2, false), 255);
    EXPECT_EQ(ZuGrim::GetFeatherValue(s, 0, 10, 10, true, 2, false), 0);
    // Corner: 9 of 25 window pixels lie in the mask, (9 - 8) x 256 / 8 = 32.
    EXPECT_EQ(ZuGrim::GetFeatherValue(s, 0, 0, 0, false, 2, false), 32);
    // With the last flag set, an alpha of 254 at the pixel gives 0. Radius 0 returns the layer's
    // own alpha, and the turned value is then 0, not 255 - 254 = 1.
    s.layers[0].alphaPlane[10 * 20 + 10] = 254;
    EXPECT_EQ(ZuGrim::GetFeatherValue(s, 0, 10, 10, false, 2, true), 0);
    EXPECT_EQ(ZuGrim::GetFeatherValue(s, 0, 10, 10, false, 0, false), 254);
    EXPECT_EQ(ZuGrim::GetFeatherValue(s, 0, 10, 10, true, 0, false), 0);
}

TEST(LayerFeather, MaskPositionDoesNotMoveTheWindow) {
    ImageState s;
    makeState(s, 20, 20);
    // Clearing every third pixel makes the count depend on where the window lies, so that a
    // shifted window can show.
    for (int i = 0; i < 400; i += 3)
        s.selectionMask[i] = 0;
    std::vector<int> atZero;
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 20; ++x)
            atZero.push_back(ZuGrim::GetFeatherValue(s, 0, x, y, false, 3, false));
    s.maskX = -10;
    s.maskY = -10;
    size_t i = 0;
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 20; ++x)
            ASSERT_EQ(ZuGrim::GetFeatherValue(s, 0, x, y, false, 3, false), atZero[i++])
                << x << "," << y;
    // A huge radius scans only the mask.
    EXPECT_EQ(ZuGrim::GetFeatherValue(s, 0, 5, 5, false, 1 << 20, false), 0);
}

TEST(LayerViewCopy, NegativeXLeavesTheRightEdgeEmpty) {
    ImageState s;
    makeState(s, 30, 4);
    // Layer columns 10 to 29 land on canvas columns 0 to 19, and the last ten canvas columns get
    // no pixels.
    s.layers[0].posX = -10;
    ZuGrim image(kFormatBmp);
    ASSERT_TRUE(image.CopyLayerToViewBuffers(s, 0));
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 30; ++x)
            EXPECT_EQ(image.m_pViewAlpha[y * 30 + x], x < 20 ? 255 : 0) << x << "," << y;
}

TEST(LayerViewCopy, ColourFollowsThePositionRule) {
    ImageState s;
    makeState(s, 8, 6, 24, 5, 3);
    LayerRecord& r = s.layers[0];
    // The first byte of each pixel records its place as row x 10 + column, so a copied byte tells
    // where it came from.
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 8; ++x)
            r.colourRows[y * r.rowBytes + x * 3] = static_cast<uint8_t>(y * 10 + x);
    r.posX = 1;
    r.posY = 2;
    ZuGrim image(kFormatBmp);
    ASSERT_TRUE(image.CopyLayerToViewBuffers(s, 0));
    const int rowBytes = ZuGrim::GetCanvasRowBytes(s);
    // Canvas column = layer column + posX, canvas row = layer row - posY.
    EXPECT_EQ(image.m_pViewAlpha[0], 0);
    // Canvas (1, 0) shows layer column 0 of row 2, which holds 20, and canvas (4, 2) shows column
    // 3 of row 4, which holds 43. Canvas column 0 lies left of the layer and stays transparent.
    EXPECT_EQ(image.m_pViewImage[0 * rowBytes + 1 * 3], 2 * 10 + 0);
    EXPECT_EQ(image.m_pViewImage[2 * rowBytes + 4 * 3], 4 * 10 + 3);
}

TEST(LayerViewCopy, LayersOffEachSideShowNothing) {
    struct Case {
        int posX, posY;
    };
    const Case cases[] = {{45, 0},  {-45, 0},           {0, 45},           {0, -45}, {40, 0},
                          {-40, 0}, {INT_MAX, INT_MIN}, {INT_MIN, INT_MAX}};
    // A shift of exactly 40, the width, already leaves no shared column. The INT_MIN and INT_MAX
    // positions need an overlap test that does not overflow when sizes are added.
    for (const Case& c : cases) {
        ImageState s;
        makeState(s, 40, 30);
        s.layers[0].posX = c.posX;
        s.layers[0].posY = c.posY;
        ZuGrim image(kFormatBmp);
        ASSERT_TRUE(image.CopyLayerToViewBuffers(s, 0));
        int lit = 0;
        for (int i = 0; i < 40 * 30; ++i)
            lit += image.m_pViewAlpha[i] != 0;
        EXPECT_EQ(lit, 0) << c.posX << "," << c.posY;
    }
}

TEST(LayerViewCopy, TextLayersCopyOneBytePerPixel) {
    ImageState s;
    LayerStack::InitArgs a;
    a.slot = 0;
    a.width = 7;
    a.height = 3;
    a.kind = kLayerText;
    a.alphaFill = 255;
    ASSERT_TRUE(LayerStack(s, 0).InitLayer(a));
    s.layers[0].colourRows[2 * 7 + 6] = 42;
    ZuGrim image(kFormatBmp);
    ASSERT_TRUE(image.CopyLayerToViewBuffers(s, 0));
    // Layer rows of text are 7 bytes without padding, while view rows are padded to 8. The last
    // pixel therefore moves from byte 20 to byte 22.
    EXPECT_EQ(image.m_nViewImageBytes, 3 * 8);
    EXPECT_EQ(image.m_pViewImage[2 * 8 + 6], 42);
}

TEST(LayerBuffersFill, ThirtyTwoBitPixelsToCanvasRows) {
    ImageState s;
    makeState(s, 3, 1, 8, -1, -1, 2);
    s.palette[0] = RgbQuad{0, 0, 0, 0};
    s.palette[1] = RgbQuad{250, 250, 250, 0};
    // The fourth byte of each pixel plays no part: the first pixel with 255 and the last with 0
    // both map to the black entry. The middle one is closest to the grey 250.
    const uint8_t pixels[12] = {1, 2, 3, 255, 240, 250, 255, 0, 9, 9, 9, 0};
    uint8_t out[4] = {};
    ZuGrim::Convert32ToCanvasRows(s, 8, out, pixels);
    EXPECT_EQ(out[0], 0);
    EXPECT_EQ(out[1], 1);
    EXPECT_EQ(out[2], 0);
    uint8_t rgb[12] = {};
    ZuGrim::Convert32ToCanvasRows(s, 24, rgb, pixels);
    EXPECT_EQ(rgb[3], 240);
    EXPECT_EQ(rgb[8], 9);
}

TEST(CanvasPalette, ClosestEntryWithTheLowestIndexOnTies) {
    ImageState s;
    makeState(s, 2, 2, 8, -1, -1, 16);
    for (int i = 0; i < 16; ++i)
        s.palette[i] = RgbQuad{uint8_t(i * 16), 0, 0, 0};
    // A second copy of entry 3 at a higher index, which must not be chosen. For 57, entry 3 (48)
    // is 9 away and entry 4 (64) is 7 away, so 4 wins. For 56 both are 8 away and the lower index
    // wins.
    s.palette[9] = s.palette[3];
    EXPECT_EQ(ZuGrim::FindCanvasPaletteIndex(s, MakeRgbValue(0, 0, 48)), 3);
    EXPECT_EQ(ZuGrim::FindCanvasPaletteIndexRGB(s, 0, 0, 57), 4);
    EXPECT_EQ(ZuGrim::FindCanvasPaletteIndexRGB(s, 0, 0, 56), 3);
}

TEST(Geometry, Intersections) {
    Point out;
    ZuGrim::LineIntersection(out, {0, 0}, {10, 10}, {0, 10}, {10, 0});
    EXPECT_EQ(out, (Point{5, 5}));
    ZuGrim::LineIntersection(out, {0, 0}, {10, 10}, {10, 10}, {3, 0});
    EXPECT_EQ(out, (Point{10, 10}));
    // Parallel lines have no crossing, and the result is then the first point of the first line.
    ZuGrim::LineIntersection(out, {1, 1}, {5, 1}, {1, 3}, {5, 3});
    EXPECT_EQ(out, (Point{1, 1}));
}
