/*
 * Checks the colour adjustments of the image engine: colour balance, saturation, brightness and
 * contrast, red eye removal and SoftenB. EffectFixture supplies a layer, a selection mask and work
 * planes; an adjustment reads the layer and writes its result to the work planes, or to the canvas
 * palette when the canvas is indexed. Small tests compare with numbers worked out by hand, while
 * larger ones restate the rule pixel by pixel and demand equal bytes. Such expectations have to be
 * computed or copied before the engine runs, because the run overwrites the work planes and the
 * palette. The saturation tests also repeat with one and eight threads, which must not change the
 * result.
 */
#include "tests/image/EffectFixture.h"

#include "image/RowPool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace {

// Takes an int so that sums outside the byte range arrive intact: 355 becomes 255 and -105 becomes
// 0, where a plain cast would wrap.
uint8_t clampByte(int v) {
    return uint8_t(std::clamp(v, 0, 255));
}

// For an RgbValue, shift 16 is red, 8 is green and 0 is blue. The same shifts pick Y, U and V out
// of a packed YUV value.
int channel(RgbValue c, int shift) {
    return int((c >> shift) & 0xFF);
}

TEST(ColorBalance, AddsOffsetsToOpaquePixelsOnly) {
    struct Case {
        int r, g, b;
        RgbValue expected;
    };
    // The offsets are added per channel and clamped: in the last row 100 + 255 gives 255, 150 -
    // 255 gives 0 and 200 + 100 gives 255.
    const Case cases[] = {
        {0, 0, 0, MakeRgbValue(100, 150, 200)},
        {20, -30, 40, MakeRgbValue(120, 120, 240)},
        {255, -255, 100, MakeRgbValue(255, 0, 255)},
    };
    for (const Case& c : cases) {
        EffectFixture f(2, 1, MakeRgbValue(100, 150, 200));
        f.SetAlpha(1, 0, 0);
        f.LoadWork();
        // Work pixels take three bytes, so index 3 is the first byte of pixel 1. It is written
        // after LoadWork, so it is the last value there before the run, and 7 surviving shows that
        // the pixel was skipped.
        f.state->workColour[3] = 7; // marks the transparent pixel's work colour
        EXPECT_TRUE(f.engine.ColorBalance(c.r, c.g, c.b, *f.state, 0));
        EXPECT_EQ(f.Work(0, 0), c.expected) << c.r << " " << c.g << " " << c.b;
        EXPECT_EQ(f.state->workColour[3], 7);
    }
}

TEST(ColorBalance, PaletteCanvasChangesTheCanvasPalette) {
    EffectFixture f(1, 1, 0, 255, 8, 2);
    f.state->palette[0] = {10, 20, 30, 0}; // blue, green, red
    f.state->palette[1] = {250, 250, 250, 0};
    // The arguments run red, green, blue although the entries store blue first. Entry 0 gets red
    // 30 + 10 = 40 and blue 10 - 40, clamped to 0; entry 1 gets red 260, clamped to 255.
    EXPECT_TRUE(f.engine.ColorBalance(10, 0, -40, *f.state, 0));
    EXPECT_EQ(f.state->palette[0].rgbRed, 40);
    EXPECT_EQ(f.state->palette[0].rgbGreen, 20);
    EXPECT_EQ(f.state->palette[0].rgbBlue, 0);
    EXPECT_EQ(f.state->palette[1].rgbRed, 255);
    EXPECT_EQ(f.state->palette[1].rgbBlue, 210);
}

TEST(AdjustSaturation, ZeroKeepsColoursAndMinusHundredMakesGrey) {
    EffectFixture f(16, 16);
    f.Randomise(5);
    // Selects all 16 * 16 pixels, replacing whatever mask Randomise left, since the loops below
    // expect a result at every pixel.
    std::fill(f.state->selectionMask.get(), f.state->selectionMask.get() + 256, 1);
    EXPECT_TRUE(f.engine.AdjustSaturation(*f.state, 0, 0));
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            const RgbValue c = f.engine.GetLayerPixelColor(*f.state, 0, x, y) & 0xFFFFFF;
            // The YUV round trip itself truncates; the table adds nothing to it.
            ASSERT_EQ(f.Work(x, y), ZuGrim::YUVToRGB(nullptr, ZuGrim::RGBToYUV(nullptr, c)));
            // Bounds the loss of the round trip itself: no channel may drift by more than 3.
            for (int shift : {0, 8, 16})
                ASSERT_LE(std::abs(channel(f.Work(x, y), shift) - channel(c, shift)), 3);
        }
    // At -100 the table's factor is 0, so U and V both become 128 and only Y remains. The expected
    // grey is taken from the layer's colour, not from the work plane the first call filled.
    EXPECT_TRUE(f.engine.AdjustSaturation(*f.state, 0, -100));
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            const RgbValue w = f.Work(x, y);
            const int yv =
                int(ZuGrim::RGBToYUV(nullptr, f.engine.GetLayerPixelColor(*f.state, 0, x, y)) >>
                    16) &
                0xFF;
            ASSERT_EQ(w, Grey(yv)) << x << "," << y; // transparent pixels too
        }
}

TEST(AdjustSaturation, EightBitEngineOverA24BitCanvasChangesThePixels) {
    EffectFixture f(2, 2, MakeRgbValue(200, 40, 40));
    // The engine gets an 8-bit image and palette of its own while the canvas state has no palette
    // entries. The canvas must decide which way is taken: its pixels turn grey and the engine's
    // palette entry stays put.
    ASSERT_NE(f.engine.Create(4, 4, 8, kFormatBmp), nullptr);
    f.engine.SetPaletteRGB(0, 200, 40, 40);
    ASSERT_EQ(f.state->paletteEntries, 0);
    EXPECT_TRUE(f.engine.AdjustSaturation(*f.state, 0, -100));
    const RgbValue w = f.Work(1, 1);
    EXPECT_EQ(channel(w, 0), channel(w, 8));
    EXPECT_EQ(channel(w, 8), channel(w, 16));
    EXPECT_EQ(f.engine.GetPaletteEntry(0) & 0xFFFFFF, MakeRgbValue(200, 40, 40));
}

TEST(AdjustSaturation, PaletteCanvasChangesTheCanvasPalette) {
    EffectFixture f(1, 1, 0, 255, 8, 1);
    f.state->palette[0] = {40, 40, 200, 0};
    f.engine.AdjustSaturation(*f.state, 0, -100);
    EXPECT_EQ(f.state->palette[0].rgbRed, f.state->palette[0].rgbGreen);
    EXPECT_EQ(f.state->palette[0].rgbGreen, f.state->palette[0].rgbBlue);
}

TEST(BrightnessContrast, FactorAndBrightness) {
    struct Case {
        int brightness, contrast, value, expected;
    };
    // The rule is (value - 128) * (255 + contrast) / 255 + 128 + brightness, cut to an integer and
    // clamped. Contrast -255 flattens everything to 128 + 20 = 148; contrast 255 doubles the
    // distance from 128, so 200 gives 272, clamped to 255, and 100 gives 72. The last case comes
    // to 170.96 and is cut to 170, not rounded.
    const Case cases[] = {
        {20, -255, 0, 148}, {20, -255, 255, 148}, {0, 0, 77, 77},      {0, 255, 200, 255},
        {0, 255, 100, 72},  {-255, 0, 200, 0},    {10, 127, 150, 170},
    };
    for (const Case& c : cases) {
        EffectFixture f(2, 3, Grey(c.value));
        EXPECT_TRUE(f.engine.BrightnessContrast(*f.state, 0, c.brightness, c.contrast, 255));
        EXPECT_EQ(f.Work(1, 2), Grey(c.expected))
            << c.brightness << " " << c.contrast << " " << c.value;
        // Progress is left at the value for the last row, index 2 of 3, which is 66 and not 100.
        EXPECT_EQ(f.engine.m_nProgress, 100 * 2 / 3);
    }
}

TEST(BrightnessContrast, ScaleZeroChangesNothing) {
    EffectFixture f(1, 1, Grey(90));
    // The last argument scales the effect: 255 applies the rule in full, and 0 leaves the colour
    // alone whatever the sliders say.
    EXPECT_TRUE(f.engine.BrightnessContrast(*f.state, 0, 50, 50, 0));
    EXPECT_EQ(f.Work(0, 0), Grey(90));
}

TEST(RemoveRedEye, StrongestAtTheCentreAndOnlyInsideTheSelection) {
    const RgbValue eye = MakeRgbValue(200, 50, 80);
    EffectFixture f(6, 6, eye);
    f.SetMask(3, 2, 0);
    // Rectangle 0..4: centre (2, 2), area 16, so w = s at the centre and 0 at (0, 0).
    EXPECT_TRUE(f.engine.RemoveRedEye(*f.state, 0, 0, 0, 4, 4, 0.5));
    // Half strength moves red halfway from 200 to 50, giving 125. Green and blue are never
    // touched.
    EXPECT_EQ(f.Work(2, 2), MakeRgbValue(125, 50, 80));
    EXPECT_EQ(f.Work(0, 0), eye);
    EXPECT_EQ(f.Work(3, 2), eye);                        // unselected
    EXPECT_EQ(f.Work(4, 2), eye);                        // right edge is outside
    f.engine.RemoveRedEye(*f.state, 0, 0, 0, 4, 4, 7.0); // strength clamps to 1
    EXPECT_EQ(f.Work(2, 2), MakeRgbValue(50, 50, 80));
}

TEST(RemoveRedEye, NoStrengthOrEmptyRectangleChangesNothing) {
    const RgbValue eye = MakeRgbValue(200, 50, 80);
    struct Case {
        int x0, y0, x1, y1;
        double s;
    };
    // One reason per case: zero strength, no width, no height, reversed corners, and a negative
    // strength. The last rectangle covers the whole layer, so only treating -3 as no strength can
    // keep its pixels unchanged.
    const Case cases[] = {{0, 0, 4, 4, 0.0},
                          {0, 0, 0, 4, 1.0},
                          {0, 2, 4, 2, 1.0},
                          {4, 4, 0, 0, 1.0},
                          {-100, -100, 100, 100, -3.0}};
    for (const Case& c : cases) {
        EffectFixture f(4, 4, eye);
        f.engine.RemoveRedEye(*f.state, 0, c.x0, c.y0, c.x1, c.y1, c.s);
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x)
                ASSERT_EQ(f.Work(x, y), eye) << c.x0 << " " << c.x1 << " " << c.s;
    }
}

TEST(SoftenB, LuminanceCurveFromTheBrightestPixel) {
    // Three greys along one row: the brightest, 255, stays fixed while the darker ones are lifted,
    // 100 to 184 and 4 to 36. The pixel with 4 is transparent, to show that alpha does not exempt
    // it from the curve and is itself left alone.
    EffectFixture f(3, 1, Grey(100));
    f.Set(1, 0, Grey(4));
    f.Set(2, 0, Grey(255));
    f.SetAlpha(1, 0, 0);
    f.LoadWork();
    EXPECT_TRUE(f.engine.SoftenB(*f.state, 0));
    EXPECT_EQ(f.Work(0, 0), Grey(184));
    EXPECT_EQ(f.Work(1, 0), Grey(36)); // transparent pixels too
    EXPECT_EQ(f.Work(2, 0), Grey(255));
    EXPECT_EQ(f.WorkAlpha(1, 0), 0);
}

// The adjustments stated through the accessors: selected pixels get rule(colour), where
// opaqueOnly those with alpha; nothing else changes, alpha included.
void expectEqualsPlain(const char* name, const std::function<void(EffectFixture&)>& run,
                       const std::function<RgbValue(RgbValue)>& rule, bool opaqueOnly) {
    EffectFixture f(61, 47);
    f.Randomise(17);
    // Both work planes are copied before the run, because a pixel the adjustment must skip is
    // compared with its former work value, not with the layer.
    const std::vector<uint8_t> before(f.state->workColour.get(),
                                      f.state->workColour.get() + f.state->workSize);
    const std::vector<uint8_t> alphaBefore(f.state->workAlpha.get(),
                                           f.state->workAlpha.get() + f.state->workAlphaBytes);
    run(f);
    for (int y = 0; y < f.height; ++y)
        for (int x = 0; x < f.width; ++x) {
            const RgbValue c = f.engine.GetLayerPixelColor(*f.state, 0, x, y) & 0xFFFFFF;
            const bool painted = ZuGrim::GetMaskValue(*f.state, x, y) != 0 &&
                                 (!opaqueOnly || ZuGrim::GetLayerAlpha(*f.state, 0, x, y) != 0);
            // Colour rows are rowBytes apart, which need not equal width * 3, and store blue,
            // green, red. The alpha plane has one byte per pixel and no row padding.
            const uint8_t* p = before.data() + y * f.Layer().rowBytes + x * 3;
            ASSERT_EQ(f.Work(x, y), painted ? rule(c) : MakeRgbValue(p[2], p[1], p[0]))
                << name << " " << x << "," << y;
            ASSERT_EQ(f.WorkAlpha(x, y), alphaBefore[y * f.width + x]) << name;
        }
}

TEST(Adjustments, RowWalkEqualsThePlainRuleOnARandomLayer) {
    expectEqualsPlain(
        "balance", [](EffectFixture& f) { f.engine.ColorBalance(30, -60, 255, *f.state, 0); },
        [](RgbValue c) {
            return MakeRgbValue(clampByte(channel(c, 16) + 30), clampByte(channel(c, 8) - 60),
                                clampByte(channel(c, 0) + 255));
        },
        true);
    expectEqualsPlain(
        "brightness",
        [](EffectFixture& f) { f.engine.BrightnessContrast(*f.state, 0, -40, 100, 255); },
        [](RgbValue c) {
            // Contrast 100 gives the factor 355 / 255. A channel of 228 becomes 139.2 + 88 =
            // 227.2, cut to 227. The cut comes after the whole sum, so moving the cast would
            // change some results by one.
            auto v = [](int x) { return clampByte(int((x - 128) * (355.0 / 255.0) + 128 - 40)); };
            return MakeRgbValue(v(channel(c, 16)), v(channel(c, 8)), v(channel(c, 0)));
        },
        true);
    expectEqualsPlain(
        "saturation", [](EffectFixture& f) { f.engine.AdjustSaturation(*f.state, 0, 150); },
        [](RgbValue c) {
            // Slider 150 gives the factor 250 / 100 around 128, and the extra 0.5 rounds to
            // nearest: 130 becomes 133.5, cut to 133, while 60 falls below zero and clamps to 0. Y
            // passes through unchanged.
            auto t = [](int i) {
                return uint32_t(clampByte(int(250.0 * (i - 128) / 100.0 + 128.5)));
            };
            const uint32_t yuv = ZuGrim::RGBToYUV(nullptr, c);
            return ZuGrim::YUVToRGB(nullptr, (yuv & 0xFF0000) | (t(channel(yuv, 8)) << 8) |
                                                 t(channel(yuv, 0)));
        },
        false);
}

// The saturation as the plain rule states it, pixel by pixel: a selected pixel, transparent
// or not, gets its colour through the YUV round trip with U and V through the slider's table
// and the layer's alpha in the work alpha; the work planes keep the rest.
struct PlainSaturation {
    // Full copies of the work planes as they should look afterwards, so they can be compared in
    // one go. The alpha stays empty when the state has no work alpha.
    std::vector<uint8_t> colour, alpha;
    bool painted = false;
};

// Must be called before the adjustment: it starts from the current work planes and overwrites only
// the selected pixels, so the skipped ones and the row padding keep the bytes they had.
PlainSaturation plainSaturationOf(const EffectFixture& f, int amount) {
    const ImageState& s = *f.state;
    const LayerRecord& r = s.layers[0];
    PlainSaturation out;
    out.colour.assign(s.workColour.get(), s.workColour.get() + s.workSize);
    if (s.workAlpha) out.alpha.assign(s.workAlpha.get(), s.workAlpha.get() + s.workAlphaBytes);
    // Below -100 the factor turns negative and mirrors the colour around 128. With amount -255, an
    // input of 200 gives -1.55 * 72 + 128.5 = 16.9, cut to 16.
    auto t = [amount](int i) {
        return uint32_t(clampByte(int((double(amount) + 100.0) * (i - 128) / 100.0 + 128.5)));
    };
    for (int y = 0; y < r.height; ++y)
        for (int x = 0; x < r.width; ++x) {
            if (ZuGrim::GetMaskValue(s, x, y) == 0) continue;
            out.painted = true;
            const uint8_t* p = r.colourRows.get() + y * r.rowBytes + x * 3;
            const uint32_t yuv = ZuGrim::RGBToYUV(nullptr, MakeRgbValue(p[2], p[1], p[0]));
            const RgbValue c = ZuGrim::YUVToRGB(
                nullptr, (yuv & 0xFF0000) | (t(channel(yuv, 8)) << 8) | t(channel(yuv, 0)));
            uint8_t* q = out.colour.data() + y * r.rowBytes + x * 3;
            q[0] = uint8_t(c);
            q[1] = uint8_t(c >> 8);
            q[2] = uint8_t(c >> 16);
            if (!out.alpha.empty())
                out.alpha[size_t(y) * r.width + x] = r.alphaPlane[y * r.width + x];
        }
    return out;
}

// Colours spread over the whole cube, a different one at nearly every pixel, so that the
// round trip meets every Y and nearly every U and V.
void spreadColours(EffectFixture& f) {
    LayerRecord& r = f.Layer();
    for (int y = 0; y < r.height; ++y)
        for (int x = 0; x < r.width; ++x) {
            // The second term stays below 61, so colours differ from pixel to pixel until the
            // product passes 24 bits, after about 275,000 pixels. Only then does the mask make the
            // sequence wrap, as it does on a layer of 1023 by 640.
            const uint32_t i = uint32_t(y * r.width + x);
            f.Set(x, y, (i * 61u + (i * 13u) % 61u) & 0xFFFFFF);
        }
    f.LoadWork();
}

TEST(AdjustSaturation, RowsOnThePoolEqualThePlainRuleByteForByte) {
    enum Selection { kAll, kRandom, kNarrowMask, kNoWorkAlpha, kNone };
    struct Case {
        int width, height, amount;
        Selection selection;
    };
    // Sizes range from a single pixel to layers with far more rows than threads, many with odd
    // widths. The amounts include both slider ends and one step past them, -256 and 256.
    const Case cases[] = {
        {1, 1, 40, kAll},
        {3, 517, 50, kRandom},
        {401, 257, -255, kAll},
        {401, 257, 255, kRandom},
        {257, 203, -100, kAll},
        {129, 301, 1, kNarrowMask},
        {211, 199, 256, kNoWorkAlpha},
        {97, 389, -256, kRandom},
        {64, 150, 73, kNone},
        {1023, 640, 99, kAll},
    };
    for (const Case& c : cases)
        for (int threads : {1, 8}) {
            // The thread count holds while this object lives, so it has to be a named local that
            // outlasts the adjustment below.
            const RowPool::ThreadCountForScope pool(threads);
            EffectFixture f(c.width, c.height);
            // The seed is the width, so the runs with one and eight threads ask for the same
            // random layer.
            if (c.selection == kRandom || c.selection == kNarrowMask)
                f.Randomise(unsigned(c.width));
            if (c.selection == kAll || c.selection == kNoWorkAlpha || c.selection == kNone) {
                spreadColours(f);
                std::fill(f.state->selectionMask.get(),
                          f.state->selectionMask.get() + f.state->maskBytes,
                          uint8_t(c.selection == kNone ? 0 : 1));
            }
            if (c.selection == kNarrowMask) {
                // A mask narrower and shorter than the layer, its last row cut short.
                f.state->maskWidth = c.width - 7;
                // For the 129 by 301 case the mask becomes 122 by 290, and taking 5 off its 35380
                // bytes leaves 117 in the last row. A row walk must stop at both the mask's width
                // and its byte count.
                f.state->maskHeight = c.height - 11;
                f.state->maskBytes = int64_t(f.state->maskWidth) * f.state->maskHeight - 5;
            }
            if (c.selection == kNoWorkAlpha) {
                // The missing plane and its zero size go together. The adjustment must then write
                // colours only.
                f.state->workAlpha.reset();
                f.state->workAlphaBytes = 0;
            }
            // Transparent pixels are saturated too.
            if (c.selection == kAll) f.SetAlpha(0, 0, 0);
            // Cleared first so that the final check can see whether the run set it; with nothing
            // selected it must remain 0.
            f.Layer().hasPicture = 0;
            const PlainSaturation want = plainSaturationOf(f, c.amount);
            ASSERT_TRUE(f.engine.AdjustSaturation(*f.state, 0, c.amount));
            const std::string at = std::to_string(c.width) + "x" + std::to_string(c.height) +
                                   " amount " + std::to_string(c.amount) + " threads " +
                                   std::to_string(threads);
            ASSERT_TRUE(
                std::equal(want.colour.begin(), want.colour.end(), f.state->workColour.get()))
                << at;
            if (f.state->workAlpha) {
                ASSERT_TRUE(
                    std::equal(want.alpha.begin(), want.alpha.end(), f.state->workAlpha.get()))
                    << at;
            }
            EXPECT_EQ(f.Layer().hasPicture != 0, want.painted) << at;
        }
}

TEST(AdjustSaturation, PaletteCanvasGetsThePlainRuleAtAnyThreadCount) {
    for (int threads : {1, 8}) {
        const RowPool::ThreadCountForScope pool(threads);
        for (int amount : {-256, -100, 37, 256}) {
            EffectFixture f(5, 3, 0, 255, 8, 256);
            // The products wrap to a byte, for instance 7 * 37 = 259 becomes 3. That spreads the
            // entries over many different colours.
            for (int i = 0; i < 256; ++i)
                f.state->palette[i] = {uint8_t(i * 37), uint8_t(255 - i), uint8_t(i * 11), 0};
            const std::vector<uint8_t> work(f.state->workColour.get(),
                                            f.state->workColour.get() + f.state->workSize);
            ASSERT_TRUE(f.engine.AdjustSaturation(*f.state, 0, amount));
            for (int i = 0; i < 256; ++i) {
                // Rebuilt from the formula that filled the palette, because the entry itself has
                // been overwritten by now. The order is turned round to red, green, blue.
                const RgbValue before =
                    MakeRgbValue(uint8_t(i * 11), uint8_t(255 - i), uint8_t(i * 37));
                auto t = [amount](int v) {
                    return uint32_t(
                        clampByte(int((double(amount) + 100.0) * (v - 128) / 100.0 + 128.5)));
                };
                const uint32_t yuv = ZuGrim::RGBToYUV(nullptr, before);
                const RgbValue want = ZuGrim::YUVToRGB(
                    nullptr, (yuv & 0xFF0000) | (t(channel(yuv, 8)) << 8) | t(channel(yuv, 0)));
                const RgbQuad& q = f.state->palette[i];
                ASSERT_EQ(MakeRgbValue(q.rgbRed, q.rgbGreen, q.rgbBlue), want)
                    << "entry " << i << " amount " << amount << " threads " << threads;
            }
            // The indices stay as they are.
            EXPECT_TRUE(std::equal(work.begin(), work.end(), f.state->workColour.get()));
        }
    }
}

// Every routine on the smallest layers, all kinds of alpha, sliders at both ends and
// just past them, on 24-bit and indexed canvases and on a text layer: nothing faults
// and the layer keeps its size.
TEST(LevelsAndAdjustments, SmallLayersAndExtremeSliders) {
    const int sizes[][2] = {{1, 1}, {2, 1}, {1, 3}, {2, 2}};
    // The value -1 is not an alpha: it stands for an opaque layer whose pixel (0, 0) is then made
    // transparent.
    const int alphas[] = {0, 255, -1};
    struct Canvas {
        int bits, entries;
        uint8_t kind;
    };
    const Canvas canvases[] = {{24, 0, kLayerRaster},
                               {8, 4, kLayerRaster},
                               {4, 3, kLayerRaster},
                               {1, 2, kLayerRaster},
                               {24, 0, kLayerText}};
    for (const Canvas& canvas : canvases)
        for (const auto& size : sizes)
            for (int alpha : alphas)
                for (int extreme : {0, 1}) {
                    // One fixture serves the whole series of calls below, so the later routines
                    // run on whatever work planes and palette the earlier ones left.
                    EffectFixture f(size[0], size[1], MakeRgbValue(250, 3, 128),
                                    alpha < 0 ? 255 : uint8_t(alpha), canvas.bits, canvas.entries,
                                    canvas.kind);
                    for (int i = 0; i < canvas.entries; ++i)
                        f.state->palette[i] = {uint8_t(i * 80), uint8_t(255 - i * 60),
                                               uint8_t(i * 20), 0};
                    if (alpha < 0) f.SetAlpha(0, 0, 0);
                    const int lo = extreme ? 255 : 0;
                    const int amount = extreme ? 256 : -256;
                    ImageState base;
                    f.engine.Threshold(uint8_t(lo), *f.state, base, 0);
                    f.engine.OrderedDither(uint8_t(lo), *f.state, base, 0);
                    f.engine.FloydSteinbergDither(uint8_t(lo), *f.state, base, 0);
                    int32_t h[4][256];
                    f.engine.CalcHistogram(*f.state, 0, h);
                    // The histogram has four channels, 0 to 3, so -1 and 4 lie just outside on
                    // either side.
                    for (int ch = -1; ch <= 4; ++ch) {
                        f.engine.AutoLevels(*f.state, 0, ch, -1, 0, 0);
                        f.engine.AutoLevels(*f.state, 0, ch, amount, -amount, 0);
                        f.engine.AutoLevels(*f.state, 0, ch, 255, 255, 0);
                    }
                    f.engine.ColorBalance(amount, -amount, amount, *f.state, 0);
                    f.engine.AdjustSaturation(*f.state, 0, amount);
                    f.engine.BrightnessContrast(*f.state, 0, amount, amount, 255);
                    f.engine.BrightnessContrast(*f.state, 0, -amount, -amount, 255);
                    // The rectangle sticks out of the layer by one pixel on every side, so the
                    // routine has to clip it, and strength 1.5 lies above the limit of 1.
                    f.engine.RemoveRedEye(*f.state, 0, -1, -1, size[0] + 1, size[1] + 1, 1.5);
                    f.engine.RemoveRedEye(*f.state, 0, 0, 0, 1, 1, 1.0);
                    f.engine.SoftenB(*f.state, 0);
                    EXPECT_EQ(f.Layer().width, size[0]);
                    EXPECT_EQ(f.Layer().height, size[1]);
                    // A slot that holds no layer is left alone.
                    EXPECT_TRUE(f.engine.Threshold(0, *f.state, base, 5));
                    EXPECT_TRUE(f.engine.SoftenB(*f.state, -1));
                    // The return values differ for a slot without a layer: Threshold and SoftenB
                    // report true, AutoLevels reports false.
                    EXPECT_FALSE(f.engine.AutoLevels(*f.state, 40, 0, -1, 0, 0));
                }
}

} // namespace
