/*
 * Checks the picture filters of ZuGrim on small layers held in an ImageState. A typical case fills
 * layer 0, copies it to the work buffers with syncWork, runs a filter and looks at the work
 * buffers, since filters read the layer and write the work copy; a second filter thus starts from
 * the same source pixels again. The earlier tests use results worked out by hand. FilterEquality
 * then runs Plain, a pixel-by-pixel form of the same rules, beside the engine on seeded random
 * layers and compares the bytes. The last tests cover tiny layers, 8-bit palette layers and an
 * empty selection.
 */
#include "image/LayerStack.h"
#include "image/ZuGrim.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace {

// A one-layer 24-bit picture whose work buffers start as copies of the layer, as the
// document's edit bracket leaves them.
void makeFilterLayer(ImageState& s, int width, int height, RgbValue colour = 0, uint8_t alpha = 255) {
    LayerStack::InitArgs a;
    a.slot = 0;
    a.width = width;
    a.height = height;
    a.alphaFill = alpha;
    // The layer has no rows to write until InitLayer succeeds. A failing ASSERT_TRUE leaves only
    // this helper, so the calling test still goes on.
    ASSERT_TRUE(LayerStack(s, 0).InitLayer(a));
    LayerRecord& r = s.layers[0];
    // Only the layer's own rows are written here; syncWork carries them to the work buffers.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            uint8_t* p = r.colourRows.get() + y * r.rowBytes + x * 3;
            // A pixel is stored blue, green, red, while an RgbValue keeps red in bits 16 to 23.
            // MakeRgbValue(10, 250, 200) is 0x0AFAC8 and lands as the bytes 200, 250, 10.
            p[0] = colour & 0xFF;
            p[1] = (colour >> 8) & 0xFF;
            p[2] = (colour >> 16) & 0xFF;
        }
}

// Call this after the last change to the layer. Pixels that a filter leaves alone keep what was
// copied here, so a late setPixel would make those checks see old colours.
void syncWork(ImageState& s) {
    LayerRecord& r = s.layers[0];
    std::memcpy(s.workColour.get(), r.colourRows.get(), r.colourBytes);
    std::memcpy(s.workAlpha.get(), r.alphaPlane.get(), r.alphaBytes);
}

// Writes the layer and not the work copy. x and y are not checked, so they must lie on the layer.
void setPixel(ImageState& s, int x, int y, RgbValue c) {
    LayerRecord& r = s.layers[0];
    uint8_t* p = r.colourRows.get() + y * r.rowBytes + x * 3;
    p[0] = c & 0xFF;
    p[1] = (c >> 8) & 0xFF;
    p[2] = (c >> 16) & 0xFF;
}

// The mask has one byte per pixel and 0 means unselected, so selectAll(s, 0) makes a mask that
// selects nothing. Layer 0 must exist first because its size is read, and an earlier mask is
// freed.
void selectAll(ImageState& s, uint8_t value = 1) {
    const LayerRecord& r = s.layers[0];
    s.maskWidth = r.width;
    s.maskHeight = r.height;
    s.maskBytes = r.width * r.height;
    s.selectionMask = std::make_unique<uint8_t[]>(s.maskBytes);
    std::fill_n(s.selectionMask.get(), s.maskBytes, value);
}

// Assumes three bytes per pixel; the test that paints palette indices reads workColour directly
// instead.
RgbValue workAt(const ImageState& s, int x, int y) {
    const uint8_t* p = s.workColour.get() + y * s.layers[0].rowBytes + x * 3;
    return p[0] | (p[1] << 8) | (p[2] << 16);
}

RgbValue grey(int v) {
    return MakeRgbValue(v, v, v);
}

} // namespace

TEST(Convolve, KernelsOfTheFiltersOnAFlatArea) {
    // The weights add to 15 - 8 = 7, the divisor used below, so a flat 100 gives 700 / 7 = 100. In
    // a corner weights of 15 - 3 = 12 remain, and 1200 x 7 / (7 x 12) is 100 again.
    const int sharpen[9] = {-1, -1, -1, -1, 15, -1, -1, -1, -1};
    // These weights add to 0, so a flat area leaves the bias alone: 10, inverted to 245.
    const int outline[9] = {-1, -1, -1, -1, 8, -1, -1, -1, -1};
    const int emboss[9] = {-2, 0, 0, 0, 0, 0, 0, 0, 2};
    struct Case {
        const char* name;
        const int* kernel;
        int divisor, bias;
        bool invert;
        std::function<int(int x, int y, int w, int h)> expected;
    };
    const Case cases[] = {
        {"sharpen bias 0", sharpen, 7, 0, false, [](int, int, int, int) { return 100; }},
        {"sharpen bias 20", sharpen, 7, 20, false, [](int, int, int, int) { return 120; }},
        {"outline divisor 1", outline, 1, 10, true, [](int, int, int, int) { return 245; }},
        {"outline divisor 0", outline, 0, 10, true,
         [](int x, int y, int w, int h) {
             // Divisor 0 means the raw sum, with no correction for taps off the layer. On an edge
             // the weights left add to 8 - 5 = 3, so 300 + 10 clamps to 255 and inverts to 0.
             return x > 0 && y > 0 && x < w - 1 && y < h - 1 ? 245 : 0;
         }},
        {"emboss 2 divisor 0", emboss, 0, 0, false,
         [](int x, int y, int w, int h) {
             // Only two taps have a weight. With the -2 tap off the layer and the +2 tap on it, 2
             // x 100 = 200 remains. The other way round gives -200, clamped to 0, and both on or
             // both off give 0.
             const bool lowerTapOut = x == 0 || y == 0;         // (x - 1, y - 1)
             const bool upperTapOut = x == w - 1 || y == h - 1; // (x + 1, y + 1)
             return lowerTapOut && !upperTapOut ? 200 : 0;
         }},
    };
    for (const Case& c : cases) {
        ImageState s;
        makeFilterLayer(s, 5, 4, grey(100));
        syncWork(s);
        ZuGrim engine(1, 1, 24, kFormatBmp);
        EXPECT_TRUE(engine.Convolve(c.kernel, 3, c.divisor, c.bias, s, 0, nullptr, c.invert));
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 5; ++x)
                EXPECT_EQ(workAt(s, x, y), grey(c.expected(x, y, 5, 4)))
                    << c.name << " at " << x << "," << y;
        // Into a buffer the layer's work copy stays as it was.
        ImageState t;
        makeFilterLayer(t, 5, 4, grey(100));
        syncWork(t);
        // One entry per pixel without row padding, so (1, 2) is at 2 * 5 + 1. The start value is
        // not a grey, so an entry left unwritten cannot pass the check.
        std::vector<uint32_t> out(20, 0xABCDEF);
        EXPECT_TRUE(engine.Convolve(c.kernel, 3, c.divisor, c.bias, t, 0, out.data(), c.invert));
        EXPECT_EQ(workAt(t, 2, 2), grey(100)) << c.name;
        EXPECT_EQ(out[2 * 5 + 1], grey(c.expected(1, 2, 5, 4))) << c.name;
    }
}

TEST(Convolve, TransparentPixelsAreLeftAndProgressCountsRows) {
    ImageState s;
    makeFilterLayer(s, 3, 3, grey(50));
    // Index 4 is the centre (1, 1). It gets no output, so out[4] must keep its 7.
    s.layers[0].alphaPlane[4] = 0;
    syncWork(s);
    const int sharpen[9] = {-1, -1, -1, -1, 15, -1, -1, -1, -1};
    std::vector<uint32_t> out(9, 7);
    ZuGrim engine(1, 1, 24, kFormatBmp);
    engine.Convolve(sharpen, 3, 7, 30, s, 0, out.data(), false);
    EXPECT_EQ(out[4], 7u);
    EXPECT_EQ(out[0], grey(80));
    // This fits a whole-number step of 100 / height for each row: 100 / 3 = 33, and three rows
    // make 99.
    EXPECT_EQ(engine.m_nProgress, 99);

    ImageState tall;
    makeFilterLayer(tall, 1, 101, grey(50));
    engine.Convolve(sharpen, 3, 7, 0, tall, 0, nullptr, false);
    // With 101 rows the step 100 / 101 is 0. The counter stood at 99 after the call before, so
    // Convolve must also start it afresh.
    EXPECT_EQ(engine.m_nProgress, 0);
}

TEST(EdgeDetect, SlopeOfTheGreenGradient) {
    ImageState s;
    makeFilterLayer(s, 6, 5);
    // Green rises by 10 per column and 5 per row, so the slope inside, vertical over horizontal,
    // is 5 / 10 = 0.5.
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 6; ++x)
            setPixel(s, x, y, MakeRgbValue(0, 10 * x + 5 * y, 0));
    s.layers[0].alphaPlane[2 * 6 + 4] = 0;
    std::vector<float> map(30, -1.0f);
    ZuGrim engine(1, 1, 24, kFormatBmp);
    EXPECT_TRUE(engine.EdgeDetect(s, 0, map.data()));
    EXPECT_FLOAT_EQ(map[2 * 6 + 2], 0.5f);
    EXPECT_FLOAT_EQ(map[2 * 6 + 4], 0.0f); // transparent
    // The right column reads the black outside: the horizontal gradient clamps to 0.
    EXPECT_FLOAT_EQ(map[2 * 6 + 5], 0.0f);
    // The map was filled with -1, so this also proves that each of the 30 entries was written, the
    // transparent one included.
    for (float v : map)
        EXPECT_GE(v, 0.0f);
}

TEST(EffectMasks, BrightnessAndEdgeMasksMarkBrightOpaquePixels) {
    ImageState s;
    makeFilterLayer(s, 3, 2, grey(0));
    // Blue 1 alone must be marked while black is not, so brightness may not be a weighted
    // luminance cut to a whole number, which would turn this pixel into 0.
    setPixel(s, 1, 0, MakeRgbValue(0, 0, 1));
    setPixel(s, 2, 0, grey(200));
    setPixel(s, 0, 1, grey(200));
    // This pixel is as bright as (2, 0), which is marked, so only its alpha can keep it out.
    s.layers[0].alphaPlane[3] = 0; // (0, 1)
    ZuGrim engine(1, 1, 24, kFormatBmp);
    engine.BuildBrightnessMask(s, 0, 0);
    ASSERT_TRUE(engine.m_pEffectMask);
    EXPECT_EQ(engine.m_nEffectMaskWidth, 3);
    EXPECT_EQ(engine.m_nEffectMaskHeight, 2);
    const uint8_t expected[6] = {0, 1, 1, 0, 0, 0};
    EXPECT_TRUE(std::equal(expected, expected + 6, engine.m_pEffectMask.get()));

    // An entry equal to the limit 100 is marked and 10 is not. Entry 3 also holds 100, but its
    // layer pixel is transparent: values come from the buffer, opacity from the layer. The new
    // mask replaces the brightness mask.
    const uint32_t buffer[6] = {grey(100), grey(10), grey(100), grey(100), grey(100), 0};
    engine.BuildEdgeMask(buffer, s, 0, 100);
    const uint8_t edge[6] = {1, 0, 1, 0, 1, 0};
    EXPECT_TRUE(std::equal(edge, edge + 6, engine.m_pEffectMask.get()));
}

TEST(Blur, WeightsAndTransparentTaps) {
    ZuGrim engine(1, 1, 24, kFormatBmp);
    {
        // A flat area stays flat under soften, centre weight n x n.
        ImageState s;
        makeFilterLayer(s, 5, 5, grey(100));
        syncWork(s);
        // Inside, the weights add to 9 + 8 = 17 and 1700 / 17 = 100. A corner has 9 + 3 = 12, and
        // 1200 / 12 = 100, so the divisor must be the weight actually used.
        EXPECT_TRUE(engine.Blur(3, 9, s, 0));
        for (int y = 0; y < 5; ++y)
            for (int x = 0; x < 5; ++x)
                EXPECT_EQ(workAt(s, x, y), grey(100)) << x << "," << y;
    }
    {
        ImageState s;
        makeFilterLayer(s, 5, 5, grey(0));
        setPixel(s, 2, 2, grey(255));
        syncWork(s);
        EXPECT_TRUE(engine.Blur(3, 1, s, 0));
        // One white tap in nine gives 255 / 9 = 28.3, cut to 28. The window at (0, 0) ends at
        // column and row 1 and does not reach the white pixel.
        EXPECT_EQ(workAt(s, 2, 2), grey(28));
        EXPECT_EQ(workAt(s, 0, 0), grey(0));
        // The transparent neighbour drops out of both sum and weight, so 255 / 8 = 31.9 is cut to
        // 31. No syncWork is needed before the second call, which reads the white pixel of the
        // layer and not the blurred 28.
        s.layers[0].alphaPlane[2 * 5 + 3] = 0;
        EXPECT_TRUE(engine.Blur(3, 1, s, 0));
        EXPECT_EQ(workAt(s, 2, 2), grey(31));
    }
    ImageState s;
    makeFilterLayer(s, 2, 2, grey(9));
    // An empty window and a centre weight of 0 are both refused. A window of size 1 with weight 0
    // would have nothing to divide by.
    EXPECT_FALSE(engine.Blur(0, 1, s, 0));
    EXPECT_FALSE(engine.Blur(3, 0, s, 0));
    // An engine built from a format alone is refused by Blur and Dilate. Convolve accepts one, as
    // the last test relies on.
    ZuGrim empty(kFormatBmp);
    EXPECT_FALSE(empty.Blur(3, 1, s, 0));
    EXPECT_FALSE(empty.Dilate(3, s, 0));
}

TEST(MinMax, DilateGrowsUpRightAndReadsTheOutsideColour) {
    ZuGrim engine(1, 1, 24, kFormatBmp);
    ImageState s;
    makeFilterLayer(s, 6, 6, grey(0));
    setPixel(s, 2, 2, grey(255));
    syncWork(s);
    // A window of size n covers offsets -(n / 2) to n - n / 2 - 1, so size 2 looks at -1 and 0 and
    // the white (2, 2) is seen from columns and rows 2 and 3. In row 0 and column 0 the window
    // leaves the layer, so the black expected there also needs a black starting background.
    EXPECT_TRUE(engine.Dilate(2, s, 0));
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 6; ++x) {
            const bool white = x >= 2 && x <= 3 && y >= 2 && y <= 3;
            EXPECT_EQ(workAt(s, x, y), grey(white ? 255 : 0)) << x << "," << y;
        }
    // Taps off the layer read as this colour, and the maximum is taken per channel, so black
    // border pixels gain blue 90 and nothing else. The window at (5, 5) covers 4 and 5 and stays
    // inside.
    engine.m_rgbBkColour = MakeRgbValue(0, 0, 90);
    EXPECT_TRUE(engine.Dilate(2, s, 0));
    EXPECT_EQ(workAt(s, 0, 3), MakeRgbValue(0, 0, 90)); // window reaches column -1
    EXPECT_EQ(workAt(s, 3, 0), MakeRgbValue(0, 0, 90)); // and row -1
    EXPECT_EQ(workAt(s, 5, 5), grey(0));
}

TEST(MinMax, ErodeCountsTransparentTaps) {
    ZuGrim engine(1, 1, 24, kFormatBmp);
    ImageState s;
    makeFilterLayer(s, 4, 4, grey(200));
    setPixel(s, 1, 1, MakeRgbValue(10, 250, 200));
    s.layers[0].alphaPlane[1 * 4 + 1] = 0;
    syncWork(s);
    // The minimum is per channel: at (2, 2) red is min(200, 10) = 10, while green min(200, 250)
    // stays 200. The result need not be the colour of any one pixel.
    EXPECT_TRUE(engine.Erode(3, s, 0));
    EXPECT_EQ(workAt(s, 2, 2), MakeRgbValue(10, 200, 200));
    // Part of this window is off the layer. Erode skips those taps, unlike Dilate; read as black
    // they would pull the result to 0.
    EXPECT_EQ(workAt(s, 3, 3), grey(200));
    EXPECT_EQ(workAt(s, 1, 1), MakeRgbValue(10, 250, 200)); // transparent: not painted
}

TEST(Median, EqualLuminancesKeepGatheringOrder) {
    ZuGrim engine(1, 1, 24, kFormatBmp);
    ImageState s;
    makeFilterLayer(s, 2, 2);
    // Each has integer luminance 100; the window of 2 at (1, 1) gathers rows from y 0.
    setPixel(s, 0, 0, MakeRgbValue(100, 100, 100));
    setPixel(s, 1, 0, MakeRgbValue(101, 100, 98));
    setPixel(s, 0, 1, MakeRgbValue(99, 100, 103));
    setPixel(s, 1, 1, MakeRgbValue(100, 101, 95));
    syncWork(s);
    // The list is (0, 0), (1, 0), (0, 1), (1, 1). With four equal keys a stable order leaves it
    // so, and entry 4 / 2 = 2 is the pixel at (0, 1).
    EXPECT_TRUE(engine.NoiseRemovalA(2, s, 0));
    EXPECT_EQ(workAt(s, 1, 1), MakeRgbValue(99, 100, 103));
    // Four taps of different luminance: the third darkest.
    setPixel(s, 0, 0, grey(40));
    setPixel(s, 1, 0, grey(10));
    setPixel(s, 0, 1, grey(30));
    setPixel(s, 1, 1, grey(20));
    // Sorted, the taps are 10, 20, 30, 40. An even count takes the upper of the two middle
    // entries, here 30, and not their mean.
    EXPECT_TRUE(engine.NoiseRemovalA(2, s, 0));
    EXPECT_EQ(workAt(s, 1, 1), grey(30));
}

TEST(EdgeEmphasis, DarkensStrongEdgesInsideOnly) {
    ZuGrim engine(1, 1, 24, kFormatBmp);
    ImageState s;
    makeFilterLayer(s, 3, 3, grey(150));
    setPixel(s, 1, 1, grey(200));
    selectAll(s);
    struct Case {
        int amount, strength, expected;
    };
    // Mean distance 150; e = 150 - (int)(strength / 10 x amount).
    const Case cases[] = {{100, 5, 100}, {150, 5, 125}, {151, 5, 200}, {150, 0, 50}, {0, 10, 50}};
    // First case: 150 - 50 = 100 is taken from 200 and leaves 100. An amount of 150 equals the
    // mean distance and still acts, 150 - 75 = 75 giving 125, but 151 is above it and leaves the
    // pixel alone. Amount 0 or strength 0 takes off the full 150.
    for (const Case& c : cases) {
        // Without a fresh copy the 151 case, which must leave 200, would show the 125 of the case
        // before it.
        syncWork(s);
        EXPECT_TRUE(engine.EdgeEmphasis(c.amount, c.strength, s, 0));
        EXPECT_EQ(workAt(s, 1, 1), grey(c.expected)) << c.amount << " " << c.strength;
        // A pixel on the border has only three side neighbours on the layer, and the filter needs
        // four.
        EXPECT_EQ(workAt(s, 0, 1), grey(150));
    }
    // Outside the selection nothing changes.
    selectAll(s, 0);
    syncWork(s);
    EXPECT_TRUE(engine.EdgeEmphasis(100, 5, s, 0));
    EXPECT_EQ(workAt(s, 1, 1), grey(200));
}

TEST(NoiseRemovalB, FillsSimilarSquaresAndMendsLonePixels) {
    ZuGrim engine(1, 1, 24, kFormatBmp);
    ImageState s;
    makeFilterLayer(s, 3, 3, grey(100));
    setPixel(s, 1, 1, grey(120)); // similar to its neighbours
    selectAll(s);
    syncWork(s);
    // At (0, 0) every perimeter pixel of the 3-square is similar: 12 points = 4 x 3.
    EXPECT_TRUE(engine.NoiseRemovalB(s, 0, 3, 4));
    // The perimeter counts corners twice, as 4 sides of 3, and does not include the centre. The
    // centre thus has no part in that score, yet the fill of the square paints it over.
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 3; ++x)
            EXPECT_EQ(workAt(s, x, y), grey(100)) << x << "," << y;
}

TEST(NoiseFixPatterns, EachRuleGivesTheCentreItsNeighboursColour) {
    // 3 x 3 neighbourhoods by stored rows, y = 0 first: N0 N1 N2 / N3 C N4 / N5 N6 N7.
    // 'c' is the centre's own colour, '.' a transparent pixel (counts as the same), and
    // letters stand for other colours.
    const std::map<char, RgbValue> colours = {{'c', grey(100)},
                                              {'.', MakeRgbValue(1, 2, 3)},
                                              {'a', MakeRgbValue(200, 0, 0)},
                                              {'b', MakeRgbValue(0, 200, 0)},
                                              {'d', MakeRgbValue(0, 0, 200)},
                                              {'e', MakeRgbValue(90, 90, 0)},
                                              {'f', MakeRgbValue(0, 90, 90)}};
    struct Case {
        // A label for the trace only: one letter for each of N0 to N7, D for different from the
        // centre and S for the same. The neighbours that differ have distinct colours within a
        // case, so the result tells which one was copied.
        const char* rule;
        const char* rows[3];
        RgbValue centre;
    } cases[] = {
        // N0..N4 differ, N5..N7 the same: the centre takes N0.
        {"DDDDDSSS", {"abd", "ecf", "ccc"}, MakeRgbValue(200, 0, 0)},
        // N0, N1, N3, N5, N6 differ: the centre takes N0.
        {"DDSDSDDS", {"abc", "dcc", "efc"}, MakeRgbValue(200, 0, 0)},
        // N1, N2, N4, N6, N7 differ: the centre takes N7.
        {"SDDSDSDD", {"cab", "ccd", "cef"}, MakeRgbValue(0, 90, 90)},
        // N3..N7 differ: the centre takes N0, here a transparent pixel's colour.
        {"SSSDDDDD", {".cc", "acb", "def"}, MakeRgbValue(1, 2, 3)},
        // No rule: N0 and N7 alone differ.
        {"none", {"acc", "ccc", "ccb"}, grey(100)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rule);
        ImageState s;
        makeFilterLayer(s, 3, 3);
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 3; ++x) {
                const char key = c.rows[y][x];
                setPixel(s, x, y, colours.at(key));
                if (key == '.') s.layers[0].alphaPlane[y * 3 + x] = 0;
            }
        selectAll(s);
        syncWork(s);
        ZuGrim engine(1, 1, 24, kFormatBmp);
        engine.NoiseFixPatterns(s, 0);
        EXPECT_EQ(workAt(s, 1, 1), c.centre);
    }
}

namespace {

// The plain forms: every tap through the layer accessors, every write one pixel.
struct Plain {
    // Plain works on the caller's engine and picture, which must outlive it. The engine matters
    // because its background colour is what at() gives off the layer. w and h must be the size of
    // layer 0.
    ZuGrim& e;
    ImageState& s;
    int w, h;

    RgbValue at(int x, int y) const { return e.GetLayerPixelColor(s, 0, x, y) & 0xFFFFFF; }
    bool opaque(int x, int y) const { return ZuGrim::GetLayerAlpha(s, 0, x, y) != 0; }
    bool inside(int x, int y) const { return ZuGrim::IsInsideLayer(s, 0, x, y); }
    // A pass limited to the selection skips pixels with mask 0 and keeps the layer's alpha; an
    // unlimited pass ignores the mask and sets alpha to 255. Channels are clamped here because
    // emphasis may hand in values below 0 or above 255. Three bytes per pixel are assumed.
    void paint(int x, int y, int r, int g, int b, bool selectionOnly) {
        if (selectionOnly && ZuGrim::GetMaskValue(s, x, y) == 0) return;
        uint8_t* p = s.workColour.get() + y * s.layers[0].rowBytes + x * 3;
        p[0] = std::clamp(b, 0, 255);
        p[1] = std::clamp(g, 0, 255);
        p[2] = std::clamp(r, 0, 255);
        s.workAlpha[y * w + x] = selectionOnly ? ZuGrim::GetLayerAlpha(s, 0, x, y) : 255;
    }
    void paint(int x, int y, RgbValue c, bool selectionOnly) {
        paint(x, y, (c >> 16) & 0xFF, (c >> 8) & 0xFF, c & 0xFF, selectionOnly);
    }

    void convolve(const int* k, int n, int divisor, int bias, bool invert) {
        int full = 0;
        for (int i = 0; i < n * n; ++i)
            full += k[i];
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                // A transparent pixel gets no output, but the tap loop does not ask for opacity,
                // so its colour still counts for its neighbours. In blur it does not.
                if (!opaque(x, y)) continue;
                long long sum[3] = {}, used = 0;
                for (int dy = -(n / 2); dy <= n - n / 2 - 1; ++dy)
                    for (int dx = -(n / 2); dx <= n - n / 2 - 1; ++dx) {
                        if (!inside(x + dx, y + dy)) continue;
                        const int wt = k[(dy + n / 2) * n + dx + n / 2];
                        const RgbValue c = at(x + dx, y + dy);
                        sum[0] += wt * int((c >> 16) & 0xFF);
                        sum[1] += wt * int((c >> 8) & 0xFF);
                        sum[2] += wt * int(c & 0xFF);
                        used += wt;
                    }
                int v[3];
                for (int i = 0; i < 3; ++i) {
                    // Taps off the layer take their weight with them, and full / used makes up for
                    // it. Sharpen on the edge of a flat 100 has 15 - 5 = 10 left, and 1000 x 7 /
                    // (7 x 10) = 100. Multiplying before the single division matters because
                    // division cuts toward zero. When used is 0 but full is not, the bias alone
                    // remains and nothing is divided by 0.
                    long long r = divisor == 0   ? bias + sum[i]
                                  : used == full ? bias + sum[i] / divisor
                                  : used != 0    ? bias + sum[i] * full / (divisor * used)
                                                 : bias;
                    r = std::clamp<long long>(r, 0, 255);
                    v[i] = int(invert ? 255 - r : r);
                }
                paint(x, y, v[0], v[1], v[2], false);
            }
    }

    void blur(int n, int c) {
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                if (!opaque(x, y)) continue;
                // Only opaque taps on the layer are counted. The centre is one of them, having
                // passed the test above, so with c of at least 1 the weights cannot add to 0.
                int sum[3] = {}, weights = 0;
                for (int dy = -(n / 2); dy <= n - n / 2 - 1; ++dy)
                    for (int dx = -(n / 2); dx <= n - n / 2 - 1; ++dx) {
                        if (!inside(x + dx, y + dy) || !opaque(x + dx, y + dy)) continue;
                        const int wt = dx == 0 && dy == 0 ? c : 1;
                        const RgbValue p = at(x + dx, y + dy);
                        sum[0] += wt * int((p >> 16) & 0xFF);
                        sum[1] += wt * int((p >> 8) & 0xFF);
                        sum[2] += wt * int(p & 0xFF);
                        weights += wt;
                    }
                paint(x, y, sum[0] / weights, sum[1] / weights, sum[2] / weights, false);
            }
    }

    void extreme(int n, bool dilate) {
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                if (!opaque(x, y)) continue;
                int v[3];
                // Each start value loses to any tap: 0 for a maximum, 255 for a minimum.
                std::fill_n(v, 3, dilate ? 0 : 255);
                for (int dy = -(n / 2); dy <= n - n / 2 - 1; ++dy)
                    for (int dx = -(n / 2); dx <= n - n / 2 - 1; ++dx) {
                        // Dilate keeps taps off the layer, which read as the background colour,
                        // and erode leaves them out. Transparent taps count in both.
                        if (!dilate && !inside(x + dx, y + dy)) continue;
                        const RgbValue p = at(x + dx, y + dy);
                        const int ch[3] = {int((p >> 16) & 0xFF), int((p >> 8) & 0xFF),
                                           int(p & 0xFF)};
                        for (int i = 0; i < 3; ++i)
                            v[i] = dilate ? std::max(v[i], ch[i]) : std::min(v[i], ch[i]);
                    }
                paint(x, y, v[0], v[1], v[2], false);
            }
    }

    void median(int n) {
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                if (!opaque(x, y)) continue;
                // Taps are gathered row by row and may be transparent. The centre is among them,
                // so the list is not empty. In a corner of a large layer a window of 7 keeps 4 x 4
                // = 16 taps, and entry 8 is taken.
                std::vector<RgbValue> list;
                for (int dy = -(n / 2); dy <= n - n / 2 - 1; ++dy)
                    for (int dx = -(n / 2); dx <= n - n / 2 - 1; ++dx)
                        if (inside(x + dx, y + dy)) list.push_back(at(x + dx, y + dy));
                // Equal luminances must stay in gathering order, since that decides which colour
                // is painted; std::sort would leave the choice open.
                std::stable_sort(list.begin(), list.end(), ZuGrim::CompareLuminance);
                paint(x, y, list[list.size() / 2], false);
            }
    }

    void noiseB(int size, int t) {
        // The smallest square tried is 2, so a size of 0 or 1 acts as 2.
        const int sMax = std::max(size, 2);
        // Columns outside, rows inside: the filled squares overlap and the last one painted wins,
        // so swapping the loops could change the picture. Scores read the layer, so a fill does
        // not affect later scores.
        for (int x = 0; x < w; ++x)
            for (int y = 0; y < h; ++y) {
                if (!opaque(x, y)) continue;
                const RgbValue c = at(x, y);
                // The score is carried from one square size to the next and must match t * n
                // exactly. With size 3, t 4 and all points similar, n = 3 gives 12 = 4 x 3 and
                // fills; n = 2 adds 8 and the 20 is not 4 x 2, so the smaller square is not
                // filled.
                int score = 0;
                for (int n = sMax; n >= 2; --n) {
                    // A square that does not fit is skipped and adds nothing to the score carried
                    // on.
                    if (!inside(x + n - 1, y + n - 1)) continue;
                    for (int k = 0; k < n; ++k)
                        score += ZuGrim::IsSimilarColour(at(x, y + k), c) +
                                 ZuGrim::IsSimilarColour(at(x + n - 1, y + k), c) +
                                 ZuGrim::IsSimilarColour(at(x + k, y), c) +
                                 ZuGrim::IsSimilarColour(at(x + k, y + n - 1), c);
                    if (score == t * n)
                        for (int j = y; j < y + n; ++j)
                            for (int i = x; i < x + n; ++i)
                                if (inside(i, j)) paint(i, j, c, true);
                }
            }
        // The pattern pass has its own hand-made cases (NoiseFixPatterns below).
        e.NoiseFixPatterns(s, 0);
    }

    void emphasis(int a, int b) {
        for (int x = 0; x < w; ++x)
            for (int y = 0; y < h; ++y) {
                if (!opaque(x, y)) continue;
                const RgbValue c = at(x, y);
                int sum = 0, count = 0;
                for (auto [dx, dy] : {std::pair{0, -1}, {-1, 0}, {1, 0}, {0, 1}})
                    if (inside(x + dx, y + dy) && opaque(x + dx, y + dy)) {
                        sum += ZuGrim::ColourDistance(c, at(x + dx, y + dy));
                        ++count;
                    }
                // Pixels on the border or beside a transparent one have fewer than four neighbours
                // here and are left as they are.
                if (count != 4 || sum / 4 < a) continue;
                // ev may be negative and then brightens: a mean of 100 with a = 100 and b = 11
                // gives 100 - 110 = -10, which adds 10 to each channel.
                const int ev = sum / 4 - int(b / 10.0 * a);
                paint(x, y, int((c >> 16) & 0xFF) - ev, int((c >> 8) & 0xFF) - ev,
                      int(c & 0xFF) - ev, true);
            }
    }
};

void makeRandomLayer(ImageState& s, std::mt19937& rng, int width, int height) {
    makeFilterLayer(s, width, height);
    LayerRecord& r = s.layers[0];
    // Few grey levels with small jitter, so similar-colour and tie rules fire too.
    for (int y = 0; y < r.height; ++y)
        for (int x = 0; x < r.width; ++x) {
            // The levels are 0, 70, 140 and 210, and the jitter adds at most 8, so 218 is the
            // highest value and fits a byte.
            const int base = int(rng() % 4) * 70;
            // Blue first: the order gcc drew them in when these layers were first made.
            const auto blue = uint8_t(base + rng() % 9);
            const auto green = uint8_t(base + rng() % 9);
            const auto red = uint8_t(base + rng() % 9);
            setPixel(s, x, y, MakeRgbValue(red, green, blue));
            // About a quarter of the pixels are transparent, a quarter partly so and half opaque.
            // The middle group tells a test for alpha above 0 from a test for 255.
            const int kind = rng() % 4;
            r.alphaPlane[y * r.width + x] = kind == 0 ? 0 : kind == 1 ? 1 + rng() % 254 : 255;
        }
    selectAll(s);
    for (int i = 0; i < s.maskBytes; ++i)
        s.selectionMask[i] = rng() % 3 != 0;
    syncWork(s);
}

} // namespace

TEST(FilterEquality, RowWalkingEqualsThePlainForm) {
    const int sharpen[9] = {-1, -1, -1, -1, 15, -1, -1, -1, -1};
    const int outline[9] = {-1, -1, -1, -1, 8, -1, -1, -1, -1};
    const int emboss[9] = {-3, 0, 0, 0, 0, 0, 0, 0, 3};
    // The 4 x 4 case reads the first 16 entries, four to a row, so its kernel is not a corner of
    // the 5 x 5 one.
    const int wide[25] = {1, 2, 3, 2,  1, 0,  -1, 4, -1, 0, 2, 5, 9,
                          5, 2, 0, -1, 4, -1, 0,  1, 2,  3, 2, 1};
    // Sums past 16 bits, and sums too wide for a table of results.
    const int heavy[9] = {-200, 90, -30, 150, 400, 150, -30, 90, -200};
    // The positive weights of heavy add to 880, so its sums reach 880 x 255 = 224400. Those of
    // huge add to 15000 and reach 3825000.
    const int huge[9] = {-5000, 0, 3000, 0, 9000, 0, 3000, 0, -5000};
    struct Case {
        const char* name;
        std::function<void(ZuGrim&, ImageState&)> fast;
        std::function<void(Plain&)> plain;
    };
    const Case cases[] = {
        {"sharpen",
         [&](ZuGrim& e, ImageState& s) { e.Convolve(sharpen, 3, 7, -13, s, 0, nullptr, false); },
         [&](Plain& p) { p.convolve(sharpen, 3, 7, -13, false); }},
        {"outline",
         [&](ZuGrim& e, ImageState& s) { e.Convolve(outline, 3, 3, 20, s, 0, nullptr, true); },
         [&](Plain& p) { p.convolve(outline, 3, 3, 20, true); }},
        {"emboss",
         [&](ZuGrim& e, ImageState& s) { e.Convolve(emboss, 3, 0, 0, s, 0, nullptr, false); },
         [&](Plain& p) { p.convolve(emboss, 3, 0, 0, false); }},
        {"5x5", [&](ZuGrim& e, ImageState& s) { e.Convolve(wide, 5, 11, 4, s, 0, nullptr, false); },
         [&](Plain& p) { p.convolve(wide, 5, 11, 4, false); }},
        {"even 4x4",
         [&](ZuGrim& e, ImageState& s) { e.Convolve(wide, 4, 9, 0, s, 0, nullptr, false); },
         [&](Plain& p) { p.convolve(wide, 4, 9, 0, false); }},
        {"heavy",
         [&](ZuGrim& e, ImageState& s) { e.Convolve(heavy, 3, 421, -7, s, 0, nullptr, false); },
         [&](Plain& p) { p.convolve(heavy, 3, 421, -7, false); }},
        {"huge", [&](ZuGrim& e, ImageState& s) { e.Convolve(huge, 3, 0, 3, s, 0, nullptr, true); },
         [&](Plain& p) { p.convolve(huge, 3, 0, 3, true); }},
        {"blur 4", [](ZuGrim& e, ImageState& s) { e.Blur(4, 1, s, 0); },
         [](Plain& p) { p.blur(4, 1); }},
        {"blur 9", [](ZuGrim& e, ImageState& s) { e.Blur(9, 1, s, 0); },
         [](Plain& p) { p.blur(9, 1); }},
        {"soften 5", [](ZuGrim& e, ImageState& s) { e.Blur(5, 25, s, 0); },
         [](Plain& p) { p.blur(5, 25); }},
        {"blur 3", [](ZuGrim& e, ImageState& s) { e.Blur(3, 1, s, 0); },
         [](Plain& p) { p.blur(3, 1); }},
        {"soften 3", [](ZuGrim& e, ImageState& s) { e.Blur(3, 9, s, 0); },
         [](Plain& p) { p.blur(3, 9); }},
        {"blur 1 weight 7", [](ZuGrim& e, ImageState& s) { e.Blur(1, 7, s, 0); },
         [](Plain& p) { p.blur(1, 7); }},
        {"erode 4", [](ZuGrim& e, ImageState& s) { e.Erode(4, s, 0); },
         [](Plain& p) { p.extreme(4, false); }},
        {"erode 20", [](ZuGrim& e, ImageState& s) { e.Erode(20, s, 0); },
         [](Plain& p) { p.extreme(20, false); }},
        {"dilate 3", [](ZuGrim& e, ImageState& s) { e.Dilate(3, s, 0); },
         [](Plain& p) { p.extreme(3, true); }},
        {"dilate 20", [](ZuGrim& e, ImageState& s) { e.Dilate(20, s, 0); },
         [](Plain& p) { p.extreme(20, true); }},
        {"median 2", [](ZuGrim& e, ImageState& s) { e.NoiseRemovalA(2, s, 0); },
         [](Plain& p) { p.median(2); }},
        {"median 7", [](ZuGrim& e, ImageState& s) { e.NoiseRemovalA(7, s, 0); },
         [](Plain& p) { p.median(7); }},
        {"noise B 3 4", [](ZuGrim& e, ImageState& s) { e.NoiseRemovalB(s, 0, 3, 4); },
         [](Plain& p) { p.noiseB(3, 4); }},
        {"noise B 5 2", [](ZuGrim& e, ImageState& s) { e.NoiseRemovalB(s, 0, 5, 2); },
         [](Plain& p) { p.noiseB(5, 2); }},
        {"emphasis", [](ZuGrim& e, ImageState& s) { e.EdgeEmphasis(20, 3, s, 0); },
         [](Plain& p) { p.emphasis(20, 3); }},
    };
    // A fixed seed gives the same numbers on every platform, so a failure can be repeated. All
    // cases draw from this one generator: adding or removing a case changes the layers of those
    // after it.
    std::mt19937 rng(7);
    // The small size is narrower than the windows of 7, 9 and 20, so a window can hang over both
    // sides at once.
    const int sizes[2][2] = {{61, 47}, {5, 3}};
    for (auto [w, h] : sizes) {
        for (const Case& c : cases) {
            ImageState a, b;
            makeRandomLayer(a, rng, w, h);
            // b gets equal pixels, alpha and mask in buffers of its own, because both forms write
            // their work copies. Layer and mask are allocated first so that the copies have room
            // of the same size.
            makeFilterLayer(b, w, h);
            std::memcpy(b.layers[0].colourRows.get(), a.layers[0].colourRows.get(),
                        a.layers[0].colourBytes);
            std::memcpy(b.layers[0].alphaPlane.get(), a.layers[0].alphaPlane.get(),
                        a.layers[0].alphaBytes);
            selectAll(b);
            std::memcpy(b.selectionMask.get(), a.selectionMask.get(), a.maskBytes);
            syncWork(b);
            ZuGrim fast(1, 1, 24, kFormatBmp);
            ZuGrim plainEngine(1, 1, 24, kFormatBmp);
            // Three different channels that are not black make the off-layer taps of Dilate
            // visible. Both engines need the same colour, since Plain reads it through its own.
            fast.m_rgbBkColour = plainEngine.m_rgbBkColour = MakeRgbValue(40, 90, 160);
            c.fast(fast, a);
            Plain p{plainEngine, b, w, h};
            c.plain(p);
            // Comparing whole buffers also catches a write to a pixel that should have been left
            // alone.
            EXPECT_EQ(0, std::memcmp(a.workColour.get(), b.workColour.get(), a.workSize))
                << c.name << " " << w;
            EXPECT_EQ(0, std::memcmp(a.workAlpha.get(), b.workAlpha.get(), a.workAlphaBytes))
                << c.name;
        }
    }
}

TEST(FilterProperty, TinyLayersAndSliderEnds) {
    const int sizes[4][2] = {{1, 1}, {2, 1}, {1, 3}, {2, 2}};
    const int outline[9] = {-1, -1, -1, -1, 8, -1, -1, -1, -1};
    // Alpha mode 0 is fully transparent, 1 fully opaque, and 2 opaque except for the first pixel.
    // Sizes are checked and pixels are not, so the filters mainly have to get through these
    // inputs.
    for (auto [w, h] : sizes)
        for (int alphaMode = 0; alphaMode < 3; ++alphaMode)
            for (int end = 0; end < 2; ++end) {
                ImageState s;
                makeFilterLayer(s, w, h, grey(120), alphaMode == 0 ? 0 : 255);
                if (alphaMode == 2) s.layers[0].alphaPlane[0] = 0;
                selectAll(s);
                syncWork(s);
                ZuGrim e(1, 1, 24, kFormatBmp);
                // The low end uses windows of 1 and values such as -1; the high end uses windows
                // up to 21 on layers at most 3 pixels long.
                const bool hi = end == 1;
                e.Blur(hi ? 10 : 1, 1, s, 0);
                e.Blur(hi ? 10 : 1, hi ? 100 : 1, s, 0);
                e.Convolve(outline, 3, hi ? 6 : 0, hi ? 31 : -31, s, 0, nullptr, true);
                e.Erode(hi ? 21 : 1, s, 0);
                e.Dilate(hi ? 21 : 1, s, 0);
                e.NoiseRemovalA(hi ? 8 : 1, s, 0);
                e.NoiseRemovalB(s, 0, hi ? 6 : 1, hi ? 5 : 0);
                e.EdgeEmphasis(hi ? 100 : -1, hi ? 11 : -1, s, 0);
                std::vector<float> map(size_t(w) * h);
                e.EdgeDetect(s, 0, map.data());
                e.BuildBrightnessMask(s, 0, 0);
                EXPECT_EQ(s.layers[0].width, w);
                EXPECT_EQ(s.layers[0].height, h);
                EXPECT_EQ(e.m_nEffectMaskWidth * e.m_nEffectMaskHeight, w * h);
            }
    // No such slot, or an empty one: nothing made, and said so, so that no command records
    // a step for it.
    ImageState s;
    ZuGrim e(1, 1, 24, kFormatBmp);
    EXPECT_FALSE(e.Blur(3, 1, s, 5));
    EXPECT_FALSE(e.Erode(3, s, -1));
    EXPECT_FALSE(e.NoiseRemovalA(3, s, 40));
    // Only the text left by the last of the refused calls is checked.
    EXPECT_STREQ(e.GetLastError(), "no layer of pixels");
}

TEST(Blur, IndexedCanvasPaintsNearestPaletteIndex) {
    ImageState s;
    LayerStack::InitArgs a;
    a.slot = 0;
    a.width = 4;
    a.height = 3;
    a.bitsPerPixel = 8;
    a.paletteEntries = 256;
    a.paletteMode = 1;
    a.alphaFill = 255;
    ASSERT_TRUE(LayerStack(s, 0).InitLayer(a));
    // Entry i is the grey i, so an index and its grey level are the same number and the averages
    // below can be compared with stored indices.
    for (int i = 0; i < 256; ++i)
        s.palette[i] = RgbQuad{uint8_t(i), uint8_t(i), uint8_t(i), 0};
    LayerRecord& r = s.layers[0];
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x)
            r.colourRows[y * r.rowBytes + x] = x == 1 && y == 1 ? 190 : 10;
    syncWork(s);
    ZuGrim engine(1, 1, 24, kFormatBmp);
    EXPECT_TRUE(engine.Blur(3, 1, s, 0));
    EXPECT_EQ(s.workColour[1 * r.rowBytes + 1], 30); // (8 x 10 + 190) / 9
    EXPECT_EQ(s.workColour[0], 55);                  // (3 x 10 + 190) / 4
    // The window at (3, 2) starts at column 2 and misses the 190 in column 1.
    EXPECT_EQ(s.workColour[2 * r.rowBytes + 3], 10);
}

TEST(Convolve, IndexedCanvasIntoABufferSumsThePaletteColours) {
    ImageState s;
    LayerStack::InitArgs a;
    a.slot = 0;
    a.width = 9;
    a.height = 7;
    a.bitsPerPixel = 8;
    a.paletteEntries = 256;
    a.paletteMode = 1;
    a.alphaFill = 255;
    ASSERT_TRUE(LayerStack(s, 0).InitLayer(a));
    std::mt19937 rng(3);
    // Braced initialisers are evaluated left to right, so these three draws have a fixed order,
    // which arguments of a call would not. With random colours a sum over indices could not pass
    // for a sum over palette colours.
    for (int i = 0; i < 256; ++i)
        s.palette[i] = RgbQuad{uint8_t(rng()), uint8_t(rng()), uint8_t(rng()), 0};
    LayerRecord& r = s.layers[0];
    for (int y = 0; y < 7; ++y)
        for (int x = 0; x < 9; ++x) {
            r.colourRows[y * r.rowBytes + x] = uint8_t(rng());
            r.alphaPlane[y * 9 + x] = x == 4 && y == 2 ? 0 : 255;
        }
    syncWork(s);
    const int sharpen[9] = {-1, -1, -1, -1, 15, -1, -1, -1, -1};
    ZuGrim engine(1, 1, 24, kFormatBmp);
    // This value has bits above the 24 of a colour, so an entry left alone differs from any
    // painted one.
    std::vector<uint32_t> out(9 * 7, 0xDEADBEEF);
    ASSERT_TRUE(engine.Convolve(sharpen, 3, 7, 5, s, 0, out.data(), false));
    for (int y = 0; y < 7; ++y)
        for (int x = 0; x < 9; ++x) {
            if (x == 4 && y == 2) {
                EXPECT_EQ(out[y * 9 + x], 0xDEADBEEFu);
                continue;
            }
            long long sum[3] = {}, used = 0;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx) {
                    if (!ZuGrim::IsInsideLayer(s, 0, x + dx, y + dy)) continue;
                    const int k = sharpen[(dy + 1) * 3 + dx + 1];
                    const RgbValue c = engine.GetLayerPixelColor(s, 0, x + dx, y + dy);
                    sum[0] += k * int((c >> 16) & 0xFF);
                    sum[1] += k * int((c >> 8) & 0xFF);
                    sum[2] += k * int(c & 0xFF);
                    used += k;
                }
            int v[3];
            // Divisor and full weight are both 7. The weights on the layer add to 7 inside, 10 on
            // an edge and 12 in a corner, so the case of a zero sum in Plain::convolve is not
            // needed here.
            for (int i = 0; i < 3; ++i)
                v[i] = int(std::clamp<long long>(
                    used == 7 ? 5 + sum[i] / 7 : 5 + sum[i] * 7 / (7 * used), 0, 255));
            EXPECT_EQ(out[y * 9 + x], MakeRgbValue(v[0], v[1], v[2])) << x << "," << y;
        }
}

TEST(Convolve, AnUnlimitedPassPaintsOutsideTheSelectionAndMakesItOpaque) {
    // Unlimited size-1 dabs ignore the selection: colour and an opaque work alpha land
    // on unselected pixels too.
    ImageState s;
    // The layer's alpha is 200, so the 255 checked at the end can only come from the pass itself.
    makeFilterLayer(s, 3, 1, grey(100), 200);
    syncWork(s);
    selectAll(s, 0);
    const int identity[1] = {1};
    ZuGrim engine(kFormatBmp);
    // A single weight of 1 copies the pixel and the bias adds 20, so 100 becomes 120.
    ASSERT_TRUE(engine.Convolve(identity, 1, 1, 20, s, 0, nullptr, false));
    EXPECT_EQ(workAt(s, 1, 0), grey(120));
    EXPECT_EQ(s.workAlpha[1], 255);
}
