/*
 * Checks the effects that paint with neighbouring colours and with random draws. The random
 * effects share one sequence, so the number and order of draws is part of their result: the tests
 * set its state before a run, and several compare the state afterwards. Plain forms restate an
 * effect one pixel at a time with the same draws, and the engine must match their bytes, also when
 * it splits the rows into bands across threads. Comparisons with an untouched fixture rule out two
 * forms that agree because neither painted. Fixed checksums catch a change that alters both forms
 * alike.
 */
#include "tests/image/EffectFixture.h"

#include "image/EffectPixels.h"
#include "image/RowPool.h"
#include "platform/Rand15.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <functional>
#include <limits>
#include <vector>

namespace {

// Folds in the bytes one by one with an xor and a multiplication that wraps at 64 bits, so a
// byte's position counts as well as its value. It covers only the colours and alpha of the work
// buffer; a change to the layer itself is not seen.
uint64_t painterlyChecksum(const EffectFixture& f) {
    uint64_t h = 1469598103934665603ull;
    auto mix = [&h](const uint8_t* p, int64_t n) {
        for (int64_t i = 0; i < n; ++i)
            h = (h ^ p[i]) * 1099511628211ull;
    };
    mix(f.state->workColour.get(), f.state->workSize);
    mix(f.state->workAlpha.get(), f.state->workAlphaBytes);
    return h;
}

// The window statistics return their bytes as blue, green, red, while MakeRgbValue takes red
// first.
RgbValue bytesColour(const uint8_t c[3]) {
    return MakeRgbValue(c[2], c[1], c[0]);
}

// Runs an effect on a fresh fixture from the sequence's first state with the shared pool at
// 1, 3 and 8 threads; check(f, threads, end) then looks at the result and the state the
// draws left. The pool's size is put back afterwards.
void onEveryThreadCount(int width, int height, const std::function<void(EffectFixture&)>& make,
                        const std::function<void(EffectFixture&)>& run,
                        const std::function<void(EffectFixture&, int, uint32_t)>& check) {
    for (int threads : {1, 3, 8}) {
        const RowPool::ThreadCountForScope pool(threads);
        EffectFixture f(width, height);
        make(f);
        // Reset after make, so that draws made while building the fixture cannot shift those of
        // the effect. The end state is read as soon as run returns, before check can draw.
        Rand15::Reset();
        run(f);
        check(f, threads, Rand15::State());
    }
}

TEST(Watercolor, KeepsAUniformAreaAndEqualsTheWindowStatistic) {
    EffectFixture flat(9, 9, MakeRgbValue(90, 140, 30));
    EXPECT_TRUE(flat.engine.Watercolor(*flat.state, 0));
    for (int y = 0; y < 9; ++y)
        for (int x = 0; x < 9; ++x)
            ASSERT_EQ(flat.Work(x, y), MakeRgbValue(90, 140, 30));

    EffectFixture f(61, 47);
    f.Randomise(11);
    EXPECT_TRUE(f.engine.Watercolor(*f.state, 0));
    // The reference asks for the window statistic on a second fixture that no effect has touched.
    // A transparent pixel must keep its work colour; each other pixel is painted, and its work
    // alpha becomes 255 whatever alpha the layer had.
    EffectFixture plain(61, 47);
    plain.Randomise(11);
    for (int y = 0; y < 47; ++y)
        for (int x = 0; x < 61; ++x) {
            if (plain.Layer().alphaPlane[y * 61 + x] == 0) {
                ASSERT_EQ(f.Work(x, y), plain.Work(x, y));
                continue;
            }
            uint8_t c[3];
            plain.engine.MostFrequentColor(c, *plain.state, 0, x, y, 3, 30);
            ASSERT_EQ(f.Work(x, y), bytesColour(c)) << x << "," << y;
            ASSERT_EQ(f.WorkAlpha(x, y), 255);
        }
}

TEST(MostFrequentColor, LowestBucketWinsTiesAndSumsAreAveraged) {
    // Two dark pixels (bucket 0) against two white ones: the tie goes to the dark side.
    EffectFixture f(4, 1, 0);
    f.Set(0, 0, Grey(2));
    f.Set(1, 0, Grey(5));
    f.Set(2, 0, Grey(255));
    f.Set(3, 0, Grey(255));
    uint8_t c[3];
    f.engine.MostFrequentColor(c, *f.state, 0, 1, 0, 3, 30);
    // The colours in the winning bucket are averaged with truncation: (2 + 5) / 2 = 3.
    EXPECT_EQ(bytesColour(c), Grey(3));
    // Now one dark pixel stands against three white ones, and the majority beats the preference
    // for the dark side.
    f.Set(1, 0, Grey(255));
    f.engine.MostFrequentColor(c, *f.state, 0, 1, 0, 3, 30);
    EXPECT_EQ(bytesColour(c), Grey(255));
}

// The window holds only the pixel itself, and if its draws all fail the colour carried so far is
// kept, which for the first pixel is its own. The result is 128 either way, whatever the sequence
// yields.
TEST(FrostedGlass, SinglePixelAtRadiusZeroKeepsItsOwnColour) {
    EffectFixture f(1, 1, Grey(128));
    Rand15::Reset();
    EXPECT_TRUE(f.engine.FrostedGlass(0, *f.state, 0));
    EXPECT_EQ(f.Work(0, 0), Grey(128));
}

// Frosted glass as its rule reads, pixel by pixel from the current state of the sequence:
// each opaque pixel's colour (the others 0).
std::vector<RgbValue> plainFrostedGlass(EffectFixture& plain, int radius) {
    // Holds the colour of the opaque pixel before. A pixel whose draws all fail repeats it, so the
    // result depends on the scan order, also across the ends of rows.
    uint8_t carried[3] = {0, 0, 0};
    bool started = false;
    std::vector<RgbValue> colours(size_t(plain.width) * plain.height, 0);
    for (int y = 0; y < plain.height; ++y)
        for (int x = 0; x < plain.width; ++x) {
            // A transparent pixel takes no draws and leaves the carried colour alone. Drawing for
            // it would shift the sequence for the pixels after it.
            if (plain.Layer().alphaPlane[y * plain.width + x] == 0) continue;
            if (!started) {
                const RgbValue own = plain.engine.GetLayerPixelColor(*plain.state, 0, x, y);
                carried[0] = uint8_t(own);
                carried[1] = uint8_t(own >> 8);
                carried[2] = uint8_t(own >> 16);
                started = true;
            }
            plain.engine.RandomHistogramColor(carried, *plain.state, 0, x, y, radius);
            colours[size_t(y) * plain.width + x] = bytesColour(carried);
        }
    return colours;
}

TEST(FrostedGlass, UniformAreaStaysAndRowsEqualTheWindowStatistic) {
    EffectFixture flat(7, 5, MakeRgbValue(10, 200, 60));
    Rand15::Reset();
    EXPECT_TRUE(flat.engine.FrostedGlass(2, *flat.state, 0));
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 7; ++x)
            ASSERT_EQ(flat.Work(x, y), MakeRgbValue(10, 200, 60));

    // For each radius both forms start from a reset sequence and equal layers, so a single draw
    // too many or too few can change all the colours that follow.
    for (int radius : {0, 1, 3}) {
        EffectFixture f(61, 47);
        f.Randomise(5);
        Rand15::Reset();
        EXPECT_TRUE(f.engine.FrostedGlass(radius, *f.state, 0));
        EffectFixture plain(61, 47);
        plain.Randomise(5);
        Rand15::Reset();
        const std::vector<RgbValue> expected = plainFrostedGlass(plain, radius);
        for (int y = 0; y < 47; ++y)
            for (int x = 0; x < 61; ++x) {
                if (plain.Layer().alphaPlane[y * 61 + x] == 0) {
                    ASSERT_EQ(f.Work(x, y), plain.Work(x, y));
                    continue;
                }
                ASSERT_EQ(f.Work(x, y), expected[size_t(y) * 61 + x])
                    << radius << " " << x << "," << y;
            }
    }
}

// Frosted glass in bands, each from the state its first row starts with, on every thread
// count equals the per-pixel rule run once; black pixels let every draw near them succeed,
// and a lone pixel, whose draws may all fail and keep the colour before, takes one run.
TEST(FrostedGlass, BandsOnAnyThreadCountEqualThePerPixelRule) {
    struct Case {
        int width, height, radius;
        bool blackPixels;
    };
    // Radius 15 on a layer 5 wide makes each window overhang both sides, and the 1 x 1 layer
    // leaves nothing to split into bands.
    const Case cases[] = {
        {23, 150, 1, false}, {40, 77, 3, true}, {5, 41, 15, true}, {1, 1, 2, false}};
    unsigned seed = 500;
    for (const Case& c : cases) {
        // Reads seed by reference. The plain fixture and those for the three thread counts are all
        // built before seed moves on, so they start alike. The black pixels sit at every 37th
        // position, counted along the rows.
        auto fixture = [&](EffectFixture& f) {
            f.Randomise(seed);
            if (c.blackPixels)
                for (int i = 0; i < c.width * c.height; i += 37)
                    f.Set(i % c.width, i / c.width, 0);
        };
        EffectFixture plain(c.width, c.height);
        fixture(plain);
        Rand15::Reset();
        const std::vector<RgbValue> expected = plainFrostedGlass(plain, c.radius);
        const uint32_t end = Rand15::State();
        onEveryThreadCount(
            c.width, c.height, fixture,
            [&](EffectFixture& f) { EXPECT_TRUE(f.engine.FrostedGlass(c.radius, *f.state, 0)); },
            [&](EffectFixture& f, int threads, uint32_t after) {
                // The shared sequence must end where one plain run leaves it, or the next random
                // effect would depend on the number of threads.
                EXPECT_EQ(after, end) << c.width << " x " << c.height << ", " << threads;
                // Counted rather than asserted one by one, so that a failure gives one message per
                // thread count.
                int wrong = 0;
                for (int y = 0; y < c.height; ++y)
                    for (int x = 0; x < c.width; ++x)
                        if (f.Layer().alphaPlane[y * c.width + x] != 0 &&
                            f.Work(x, y) != expected[size_t(y) * c.width + x])
                            ++wrong;
                EXPECT_EQ(wrong, 0) << c.width << " x " << c.height << " radius " << c.radius
                                    << ", " << threads << " threads";
            });
        ++seed;
    }
}

// Radius 0 skips over the draws that cannot succeed; the sequence must end where the
// draws themselves would leave it, also when they run through the generator's whole cycle.
TEST(FrostedGlass, RadiusZeroLeavesTheSequenceWhereItsDrawsEnd) {
    // The state 20,000 draws before state 0: the run passes the end of the cycle.
    uint32_t inverse = Rand15::kMultiplier;
    // Newton's steps for the inverse modulo 2^32. An odd number is its own inverse in the lowest 3
    // bits, and each step doubles the right bits: 6, 12, 24, 48. Four steps already cover 32 bits,
    // and the fifth changes nothing.
    for (int i = 0; i < 5; ++i)
        inverse *= 2u - Rand15::kMultiplier * inverse;
    uint32_t nearEnd = 0;
    // Undoes one step of state x multiplier + increment: the increment is subtracted first, then
    // the inverse undoes the multiplication.
    for (int i = 0; i < 20000; ++i)
        nearEnd = (nearEnd - Rand15::kIncrement) * inverse;
    for (uint32_t start : {1u, 0x12345678u, nearEnd}) {
        EffectFixture f(61, 47);
        f.Randomise(17);
        // A few black pixels: luminance 0 succeeds at the first draw.
        for (int x = 0; x < 61; x += 5)
            f.Set(x, 3, 0);
        Rand15::SetState(start);
        EXPECT_TRUE(f.engine.FrostedGlass(0, *f.state, 0));
        // The next two draws stand for the state the effect left. Braced initialisers are
        // evaluated from left to right, so after[0] is the earlier draw.
        const int after[2] = {Rand15::Next(), Rand15::Next()};

        EffectFixture plain(61, 47);
        plain.Randomise(17);
        for (int x = 0; x < 61; x += 5)
            plain.Set(x, 3, 0);
        Rand15::SetState(start);
        const std::vector<RgbValue> expected = plainFrostedGlass(plain, 0);
        for (int y = 0; y < 47; ++y)
            for (int x = 0; x < 61; ++x) {
                if (plain.Layer().alphaPlane[y * 61 + x] == 0) continue;
                ASSERT_EQ(f.Work(x, y), expected[size_t(y) * 61 + x])
                    << start << " " << x << "," << y;
            }
        EXPECT_EQ(after[0], Rand15::Next()) << start;
        EXPECT_EQ(after[1], Rand15::Next()) << start;
    }
}

// The return value is true when the square is refused. Each channel of the given colour is lowered
// by strength x (255 - reference) / 7, truncated, and the reference is the pixel's own layer
// colour if that pixel is fully opaque. Red has the reference 255 here and so stays at 200.
TEST(DarkenSquare, DarkensByTheReferenceAndRefusesSquaresThatDoNotFit) {
    EffectFixture f(3, 3, MakeRgbValue(255, 0, 100));
    f.SetAlpha(1, 1, 128);
    const RgbValue given = MakeRgbValue(200, 100, 50);
    EXPECT_FALSE(f.engine.DarkenSquare(0, 0, given, 1, 0.5f, *f.state, 0));
    // 100 - trunc(0.5 x 255 / 7), 50 - trunc(0.5 x 155 / 7)
    EXPECT_EQ(f.Work(0, 0), MakeRgbValue(200, 82, 39));
    // Not fully opaque: the given colour is its own reference.
    EXPECT_FALSE(f.engine.DarkenSquare(1, 1, given, 1, 1.0f, *f.state, 0));
    // 200 - trunc(55 / 7) = 193, 100 - trunc(155 / 7) = 78 and 50 - trunc(205 / 7) = 21. The
    // painted pixel also becomes fully opaque.
    EXPECT_EQ(f.Work(1, 1), MakeRgbValue(193, 78, 21));
    EXPECT_EQ(f.WorkAlpha(1, 1), 255);
    const RgbValue before = f.Work(2, 2);
    // A square of side 2 at (2, 2) would reach column 3 of a 3 x 3 layer. It is refused as a
    // whole: the part inside the layer is not painted either.
    EXPECT_TRUE(f.engine.DarkenSquare(2, 2, given, 2, 1.0f, *f.state, 0));
    EXPECT_EQ(f.Work(2, 2), before);
}

TEST(DarkenSquare, IndexedCanvasTakesTheNearestPaletteEntry) {
    EffectFixture f(2, 1, 0, 255, 8, 2);
    f.state->palette[0] = {0, 0, 0, 0};
    f.state->palette[1] = {20, 20, 220, 0}; // blue, green, red
    f.SetAlpha(1, 0, 40);
    f.LoadWork();
    // Alpha 40 makes the given colour its own reference: red 200 - 7 = 193, green and blue 30 -
    // 32, clamped to 0. The canvas cannot hold (193, 0, 0), and of its two entries the red one is
    // nearer than black.
    EXPECT_FALSE(f.engine.DarkenSquare(1, 0, MakeRgbValue(200, 30, 30), 1, 1.0f, *f.state, 0));
    EXPECT_EQ(f.Work(1, 0), MakeRgbValue(220, 20, 20));
    EXPECT_EQ(f.WorkAlpha(1, 0), 255);
}

TEST(RicePaper, ChangesA24BitCanvasEvenWithAnIndexedEnginePalette) {
    EffectFixture f(16, 12);
    // Stripes two pixels wide put colour differences next to the pixels. Where all compared
    // neighbours are equal, the effect paints nothing.
    for (int y = 0; y < 12; ++y)
        for (int x = 0; x < 16; ++x)
            f.Set(x, y, (x / 2) % 2 ? MakeRgbValue(230, 220, 40) : MakeRgbValue(20, 60, 200));
    f.LoadWork();
    // An indexed file opened onto this canvas leaves its palette in the engine.
    ASSERT_NE(f.engine.Create(4, 4, 8, kFormatBmp), nullptr);
    // The engine now holds a palette of its own while the canvas has 24 bits. The choice between
    // palette entries and direct colours has to follow the canvas.
    f.engine.SetPaletteRGB(0, 200, 40, 40);
    Rand15::Reset();
    EXPECT_TRUE(f.engine.RicePaper(*f.state, 0));
    int changed = 0;
    for (int y = 0; y < 12; ++y)
        for (int x = 0; x < 16; ++x)
            changed += f.Work(x, y) != f.engine.GetLayerPixelColor(*f.state, 0, x, y);
    EXPECT_GT(changed, 0);
}

TEST(LineColoring, FlatMapDrawsShortStrokesToTheRight) {
    EffectFixture f(12, 1, 0);
    f.Set(0, 0, MakeRgbValue(255, 0, 0));
    f.LoadWork();
    std::vector<float> map(12, 0.0f);
    Rand15::Reset();
    // A stroke's colour is read from the layer and not from the work buffer. The red of column 0
    // can therefore reach columns 1 to 3, but a later stroke starting there does not carry it
    // further.
    EXPECT_TRUE(f.engine.LineColoring(map.data(), *f.state, 0, 0, 3));
    // Length 0 gives strokes of exactly 3 pixels.
    for (int x = 4; x < 12; ++x)
        EXPECT_EQ(f.Work(x, 0), 0u) << x;
    // Without a map every stroke is flat as well.
    EffectFixture g(12, 1, 0);
    g.Set(0, 0, MakeRgbValue(255, 0, 0));
    g.LoadWork();
    Rand15::Reset();
    EXPECT_TRUE(g.engine.LineColoring(nullptr, *g.state, 0, 0, 3));
    EXPECT_EQ(painterlyChecksum(g), painterlyChecksum(f));
}

TEST(StampScatter, FactorOneKeepsColoursAlongUpRightDiagonals) {
    // A white square from (5, 5) to (9, 9) on black: one white pixel alone is painted over.
    EffectFixture f(20, 20, 0);
    for (int y = 5; y < 10; ++y)
        for (int x = 5; x < 10; ++x)
            f.Set(x, y, MakeRgbValue(255, 255, 255));
    f.LoadWork();
    Rand15::Reset();
    // Factor 1 leaves the scaled channels as they are, so only black and white can appear. Length
    // 3 gives strokes of 3 to 6 steps, and the colour is taken half a stroke ahead of the start.
    // With 6 steps that is 3 pixels: a start at (2, 2) takes the corner (5, 5) and paints from (3,
    // 3), the bound checked below.
    EXPECT_TRUE(f.engine.StampScatter(3, 1, *f.state, 0));
    int carried = 0;
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 20; ++x) {
            const RgbValue c = f.Work(x, y);
            EXPECT_TRUE(c == 0 || c == MakeRgbValue(255, 255, 255)) << x << "," << y;
            // White only comes from strokes starting down-left of the square's corner.
            if (c != 0) {
                EXPECT_TRUE(x >= 5 - 3 + 1 && y >= 5 - 3 + 1) << x << "," << y;
                carried += x >= 10 || y >= 10;
            }
        }
    // The strokes carried the white out of the square: the rule above holds of a filter that
    // paints nothing as well.
    EXPECT_GT(carried, 0);
}

TEST(StampScatter, MarkedStartsPaintNothingAndAStrangerMaskIsIgnored) {
    EffectFixture f(10, 10, MakeRgbValue(40, 80, 120));
    // Built with 0, the mask has to mark this flat layer so fully that no stroke starts, since the
    // output must equal an untouched fixture.
    f.engine.BuildBrightnessMask(*f.state, 0, 0);
    Rand15::Reset();
    EXPECT_TRUE(f.engine.StampScatter(5, 2, *f.state, 0));
    EffectFixture untouched(10, 10, MakeRgbValue(40, 80, 120));
    EXPECT_EQ(painterlyChecksum(f), painterlyChecksum(untouched));

    // The same mask of a 10 x 10 layer over a 12 x 10 one counts as no mask.
    EffectFixture g(12, 10, MakeRgbValue(40, 80, 120));
    g.engine.m_pEffectMask = AllocateBytes(100);
    // Every entry is marked, so the strokes can paint only if the mask is ignored for its width.
    // Factor 2 makes them visible on the flat layer: where all channels are scaled, 40, 80 and 120
    // become 80, 160 and 240.
    std::fill_n(g.engine.m_pEffectMask.get(), 100, uint8_t(1));
    g.engine.m_nEffectMaskWidth = 10;
    g.engine.m_nEffectMaskHeight = 10;
    Rand15::Reset();
    EXPECT_TRUE(g.engine.StampScatter(5, 2, *g.state, 0));
    EffectFixture plainG(12, 10, MakeRgbValue(40, 80, 120));
    EXPECT_NE(painterlyChecksum(g), painterlyChecksum(plainG));
}

TEST(OilPaint, StopsAtMarkedPixelsOfItsOwnMaskOnly) {
    EffectFixture f(10, 10, MakeRgbValue(40, 80, 120));
    // The one red pixel gives the strokes something to show, since dabs of a flat colour on itself
    // would leave little to see.
    f.Set(3, 3, MakeRgbValue(250, 10, 10));
    f.LoadWork();
    f.engine.BuildBrightnessMask(*f.state, 0, 0);
    std::vector<float> map(100, 0.0f);
    Rand15::Reset();
    EXPECT_TRUE(f.engine.OilPaint(map.data(), *f.state, 0, 5));
    EffectFixture untouched(10, 10, MakeRgbValue(40, 80, 120));
    untouched.Set(3, 3, MakeRgbValue(250, 10, 10));
    untouched.LoadWork();
    EXPECT_EQ(painterlyChecksum(f), painterlyChecksum(untouched));
    // The flag reads 0 after the run that kept to the mask and 1 after the run below that ignored
    // it.
    EXPECT_EQ(f.engine.m_bUseEffectMask, 0);

    // Only the recorded width changes and the marks stay. The mismatch with the layer's 10 columns
    // alone must be enough for the mask to be ignored.
    f.engine.m_nEffectMaskWidth = 5;
    Rand15::Reset();
    EXPECT_TRUE(f.engine.OilPaint(map.data(), *f.state, 0, 5));
    EXPECT_NE(painterlyChecksum(f), painterlyChecksum(untouched));
    EXPECT_EQ(f.engine.m_bUseEffectMask, 1);
}

TEST(AreaExpand, ToleranceZeroIsIdentityAndFullToleranceFloodsEachArea) {
    EffectFixture f(61, 47);
    f.Randomise(3);
    // The result is compared with the layer at every pixel, so the whole layer is selected. With
    // tolerance 0 only equal colours join, and repainting an area in its first colour changes
    // nothing.
    std::fill_n(f.state->selectionMask.get(), 61 * 47, uint8_t(1));
    EXPECT_TRUE(f.engine.AreaExpand(*f.state, 0, 0));
    for (int y = 0; y < 47; ++y)
        for (int x = 0; x < 61; ++x)
            ASSERT_EQ(f.Work(x, y), f.engine.GetLayerPixelColor(*f.state, 0, x, y) & 0xFFFFFF);

    // Two areas split by a transparent column; each takes its first pixel in column order.
    EffectFixture g(5, 3);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x)
            g.Set(x, y, MakeRgbValue(uint8_t(x * 40), uint8_t(y * 60), 9));
    for (int y = 0; y < 3; ++y)
        g.SetAlpha(2, y, 0);
    g.LoadWork();
    // 765 = 3 x 255 is the largest possible sum of three channel differences, so only the
    // transparent column separates the areas. The left area starts at (0, 0) with the colour (0,
    // 0, 9), the right one at (3, 0) with 3 x 40 = 120 red.
    EXPECT_TRUE(g.engine.AreaExpand(*g.state, 0, 765));
    for (int y = 0; y < 3; ++y) {
        EXPECT_EQ(g.Work(0, y), MakeRgbValue(0, 0, 9));
        EXPECT_EQ(g.Work(1, y), MakeRgbValue(0, 0, 9));
        EXPECT_EQ(g.Work(3, y), MakeRgbValue(120, 0, 9));
        EXPECT_EQ(g.Work(4, y), MakeRgbValue(120, 0, 9));
    }
}

TEST(AreaExpand, PaintsOnlyTheSelectionAndKeepsAlpha) {
    EffectFixture f(3, 1);
    f.Set(0, 0, Grey(10));
    f.Set(1, 0, Grey(20));
    f.Set(2, 0, Grey(15));
    f.SetAlpha(1, 0, 90);
    f.SetMask(2, 0, 0);
    f.LoadWork();
    // 10 and 20 differ by 10 in each of three channels, 30 in sum, and the second pixel must join
    // the first at tolerance 30. Its alpha of 90 is kept rather than raised to 255. The third
    // pixel is outside the selection and keeps its 15.
    EXPECT_TRUE(f.engine.AreaExpand(*f.state, 0, 30));
    EXPECT_EQ(f.Work(1, 0), Grey(10));
    EXPECT_EQ(f.WorkAlpha(1, 0), 90);
    EXPECT_EQ(f.Work(2, 0), Grey(15));
}

TEST(AreaExpand, MissingOrForeignMaskIsReplacedByOneOfTheLayersSize) {
    EffectFixture f(9, 7, Grey(70));
    // With no mask of the layer's size the effect must make one, here for 9 x 7 = 63 pixels. The 2
    // x 2 mask set further down has room for only four marks, so it has to be replaced and not
    // reused.
    EXPECT_TRUE(f.engine.AreaExpand(*f.state, 0, 30));
    EXPECT_EQ(f.engine.m_nEffectMaskWidth, 9);
    EXPECT_EQ(f.engine.m_nEffectMaskHeight, 7);

    // A mask left by a smaller layer.
    f.engine.m_pEffectMask = AllocateBytes(4);
    f.engine.m_nEffectMaskWidth = 2;
    f.engine.m_nEffectMaskHeight = 2;
    EXPECT_TRUE(f.engine.AreaExpand(*f.state, 0, 30));
    EXPECT_EQ(f.engine.m_nEffectMaskWidth, 9);
    EXPECT_EQ(f.engine.m_nEffectMaskHeight, 7);
    EXPECT_EQ(f.Work(8, 6), Grey(70));
}

// Plain accessor forms of the stroke effects, drawing in the same order.
float fraction() {
    return float(Rand15::Next()) / 32767.0f;
}

// The order of the two tests matters: the alpha is read only once the position is known to lie
// inside the layer.
bool opaqueAt(const ImageState& s, int x, int y) {
    return ZuGrim::IsInsideLayer(s, 0, x, y) && ZuGrim::GetLayerAlpha(s, 0, x, y) != 0;
}

// The stroke effects' draws in their order: per pass a random row, per column a random
// start, and for an opaque start tap(x, y, colour) at each step of its stroke until a step
// leaves the row band or tap returns false.
template <class Tap>
void plainStrokes(EffectFixture& f, const float* map, int length, int repeats, Tap tap) {
    const ImageState& s = *f.state;
    for (int rep = 0; rep < repeats; ++rep)
        for (int pass = 0; pass < f.height; ++pass) {
            const int y = int(fraction() * float(f.height));
            for (int i = 0; i < f.width; ++i) {
                const int x = int(fraction() * float(f.width));
                // The start is drawn even if the row lies outside the layer, but the length is
                // drawn only for an opaque start. The number of draws therefore depends on the
                // picture, and the engine must decide it in the same way.
                if (!opaqueAt(s, x, y)) continue;
                // For length 5 this gives 3 to 7 steps, or 8 when the fraction is exactly 1.
                const int n = int(fraction() * float(length)) + 3;
                const RgbValue c = f.engine.GetLayerPixelColor(s, 0, x, y) & 0xFFFFFF;
                for (int k = 1; k <= n; ++k) {
                    // The map's value at the start is the slope of the whole stroke. With 0.5 the
                    // offsets for k = 1, 2 and 3 are 0, 1 and 1, and k = 4 gives 2, which ends the
                    // stroke. A stroke thus stays within one row of its start.
                    const int offset = int(map[y * f.width + x] * float(k));
                    if (std::abs(offset) > 1 || !tap(x + k, y + offset, c)) break;
                }
            }
        }
}

void plainLineColoring(EffectFixture& f, const float* map, int length, int repeats) {
    ImageState& s = *f.state;
    EffectPixels px(f.engine, s, 0);
    plainStrokes(f, map, length, repeats, [&](int x, int y, RgbValue c) {
        // A position that is transparent or outside is skipped without ending the stroke, so the
        // paint can go on behind a gap.
        if (opaqueAt(s, x, y)) px.Paint(x, y, c, false);
        return true;
    });
}

void plainStampScatter(EffectFixture& f, int length, int factor) {
    ImageState& s = *f.state;
    EffectPixels px(f.engine, s, 0);
    for (int rep = 0; rep < 2; ++rep)
        for (int pass = 0; pass < f.height; ++pass) {
            const int y = int(fraction() * float(f.height));
            for (int i = 0; i < f.width; ++i) {
                const int x = int(fraction() * float(f.width));
                if (!opaqueAt(s, x, y)) continue;
                const int n = int(fraction() * float(length)) + 3;
                // h is negative: 5 steps give int(-2.5) = -2, so x - h lies two pixels ahead on
                // the diagonal. If that point is outside the layer, both coordinates fall back to
                // the start together.
                const int h = int(float(n) * -0.5f);
                const RgbValue c = f.engine.GetLayerPixelColor(
                    s, 0, ZuGrim::IsInsideLayer(s, 0, x - h, y - h) ? x - h : x,
                    ZuGrim::IsInsideLayer(s, 0, x - h, y - h) ? y - h : y);
                int r = (c >> 16) & 0xFF, g = (c >> 8) & 0xFF, b = c & 0xFF;
                // One more draw per stroke, after the length, picks the channels to scale: 0 takes
                // all three, 1 only blue, 2 only green. The product keeps its low 8 bits, so 200 x
                // 3 = 600 becomes 88.
                const int t = Rand15::Next() % 3;
                if (t == 0) r = (r * factor) & 0xFF;
                if (t == 0 || t == 1) b = (b * factor) & 0xFF;
                if (t == 0 || t == 2) g = (g * factor) & 0xFF;
                for (int k = 1; k <= n; ++k) {
                    const int sx = x + k, sy = y + k;
                    // A stamp is painted only if its 4 x 4 pixels fit into the layer and its first
                    // pixel is opaque. A step that fails is skipped and the stroke goes on with
                    // the next.
                    if (!opaqueAt(s, sx, sy) || sx + 3 >= f.width || sy + 3 >= f.height) continue;
                    for (int a = 0; a < 4; ++a)
                        for (int d = 0; d < 4; ++d)
                            px.Paint(sx + a, sy + d,
                                     MakeRgbValue(uint8_t(r), uint8_t(g), uint8_t(b)), false);
                }
            }
        }
}

void plainRicePaper(EffectFixture& f) {
    ImageState& s = *f.state;
    const int offsets[7][2] = {{-1, -1}, {0, -1}, {1, -1}, {-1, 0}, {1, 0}, {-1, 1}, {0, 1}};
    for (int x = 0; x < f.width; ++x)
        for (int repeat = 0; repeat < f.height; ++repeat) {
            // Scaled by height - 1, so the last row comes up only when the fraction is exactly 1.
            // Each column makes as many tries as there are rows, and the same row may come up more
            // than once.
            const int y = int(float(f.height - 1) * fraction());
            if (!opaqueAt(s, x, y)) continue;
            const RgbValue c = f.engine.GetLayerPixelColor(s, 0, x, y) & 0xFFFFFF;
            int sum = 0, largest = 0, direction = -1;
            // Seven of the eight neighbours are compared; (1, 1) is not in the table. The strict
            // comparison keeps the first of equal distances, so the order of the table settles
            // ties.
            for (int d = 0; d < 7; ++d) {
                const int xx = x + offsets[d][0], yy = y + offsets[d][1];
                if (!opaqueAt(s, xx, yy)) continue;
                const int distance =
                    ZuGrim::ColourDistance(f.engine.GetLayerPixelColor(s, 0, xx, yy) & 0xFFFFFF, c);
                sum += distance;
                if (distance > largest) {
                    largest = distance;
                    direction = d;
                }
            }
            // A pixel equal to its compared neighbours takes no length draw. Drawing before this
            // test would shift the sequence for everything after it.
            if (sum == 0) continue;
            const int n = int(fraction() * 3 + 3);
            int cx = x, cy = y;
            for (int step = 0; step < n; ++step) {
                // The limits test the start (x, y) and not the moving (cx, cy), so the walk can
                // leave the layer; the opacity test below catches that. Each walk runs along one
                // axis, also for a diagonal neighbour, and directions 3 to 6 all step towards
                // higher rows.
                if (direction == 0 && y - 1 > 0) --cy;
                if (direction == 1 && x - 1 > 0) --cx;
                if (direction == 2 && x + 1 < f.width) ++cx;
                if (direction >= 3 && y + 1 < f.height) ++cy;
                // The strength grows along the walk: with 4 steps it is 0.25, 0.5, 0.75 and 1. The
                // given colour stays that of the start pixel throughout.
                if (opaqueAt(s, cx, cy))
                    f.engine.DarkenSquare(cx, cy, c, 1, float(step + 1) / float(n), s, 0);
            }
        }
}

// Oil paint as its rule reads: the strokes' draws as the effect makes them, every tap a
// soft dab of radius 6 blended pixel by pixel through the accessors.
void plainOilPaint(EffectFixture& f, const float* map, int length) {
    ImageState& s = *f.state;
    EffectPixels px(f.engine, s, 0);
    // May be null, which the tap below treats as having no mask.
    const uint8_t* marks = f.engine.EffectMaskOfSize(f.width, f.height);
    auto dab = [&](int x, int y, RgbValue paint) {
        for (int j = y - 6; j < y + 6; ++j)
            for (int i = x - 6; i < x + 6; ++i) {
                if (!ZuGrim::IsInsideLayer(s, 0, i, j) || px.Mask(i, j) == 0) continue;
                // k is the share of the old colour: 0 at the centre, 9 / 18 = 0.5 at a distance of
                // 3, and 1 from a squared distance of 18 on. Along a row or column the paint thus
                // reaches 4 pixels, and the box of 12 x 12 never cuts the dab.
                const float k =
                    std::min(1.0f, float((i - x) * (i - x) + (j - y) * (j - y)) / 18.0f);
                if (k >= 1.0f) continue;
                // The old colour comes from the work buffer, so overlapping dabs mix and their
                // order shows in the result. With the layer's colour here, each dab would wipe out
                // the ones before it.
                const RgbValue w = f.engine.GetWorkPixelColor(s, 0, i, j);
                int out[3];
                for (int c = 0; c < 3; ++c)
                    out[c] = int(k * float((w >> (8 * c)) & 0xFF) +
                                 (1.0f - k) * float((paint >> (8 * c)) & 0xFF));
                px.Paint(i, j, RgbValue(out[0]) | RgbValue(out[1]) << 8 | RgbValue(out[2]) << 16,
                         true);
                px.SetWorkAlpha(i, j, 255);
            }
    };
    plainStrokes(f, map, length, 1, [&](int x, int y, RgbValue c) {
        // A transparent tap paints nothing but lets the stroke go on, while a marked one ends it.
        // This test has to come first, as it also keeps the mask from being indexed outside the
        // layer.
        if (!opaqueAt(s, x, y)) return true;
        if (marks && marks[y * f.width + x]) return false;
        dab(x, y, c);
        return true;
    });
}

// Wide and narrow layers, a selection with holes, a whole one and one smaller than the
// layer, the stroke starts cut by an effect mask, on eight lanes and on four: the dabs
// blended on the pass's band must give the per-pixel rule's bytes.
TEST(PainterlyEquality, OilPaintEqualsItsAccessorForm) {
    struct Case {
        int width, height;
        bool wholeSelection, marks;
        int length;
        bool smallMask;
    };
    // Length 0 gives strokes of exactly 3 steps, and widths 5 and 2 are narrower than eight lanes.
    // The small selection measures 31 x 26 on a layer of 40 x 30, so the strokes also reach pixels
    // that lie beyond it.
    const Case cases[] = {{61, 47, false, false, 5, false}, {61, 47, true, false, 5, false},
                          {80, 33, true, true, 10, false},  {13, 90, false, true, 0, false},
                          {5, 5, true, false, 8, false},    {200, 12, true, false, 30, false},
                          {40, 30, true, false, 7, true},   {2, 9, true, false, 5, false}};
    for (const bool narrowLanes : {false, true}) {
        // Set before the fixtures of the round are made, so that each round runs under one setting
        // from start to end.
        if (narrowLanes)
            setenv("BRISCA_NO_AVX", "1", 1);
        else
            unsetenv("BRISCA_NO_AVX");
        unsigned seed = 70;
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << c.width << " x " << c.height << " length "
                                            << c.length << (narrowLanes ? " without AVX" : ""));
            EffectFixture f(c.width, c.height), plain(c.width, c.height);
            for (EffectFixture* d : {&f, &plain}) {
                d->Randomise(seed);
                if (c.wholeSelection)
                    std::fill_n(d->state->selectionMask.get(), c.width * c.height, uint8_t(1));
                if (c.smallMask) {
                    d->state->maskWidth = c.width - 9;
                    d->state->maskHeight = c.height - 4;
                }
                if (c.marks) d->engine.BuildBrightnessMask(*d->state, 0, 60);
            }
            ++seed;
            std::vector<float> map(size_t(c.width) * c.height);
            // The map is computed once, from the engine's fixture, and given to both forms. Equal
            // checksums also need this call to leave the work buffer as it was, because the plain
            // fixture does not make it.
            ASSERT_TRUE(f.engine.EdgeDetect(*f.state, 0, map.data()));
            Rand15::Reset();
            EXPECT_TRUE(f.engine.OilPaint(map.data(), *f.state, 0, c.length));
            const uint32_t after = Rand15::State();
            Rand15::Reset();
            plainOilPaint(plain, map.data(), c.length);
            EXPECT_EQ(Rand15::State(), after);
            EXPECT_EQ(painterlyChecksum(f), painterlyChecksum(plain));
            EffectFixture untouched(c.width, c.height);
            // seed has already moved on, so seed - 1 rebuilds the picture both forms started from.
            untouched.Randomise(seed - 1);
            EXPECT_NE(painterlyChecksum(f), painterlyChecksum(untouched));
        }
    }
    unsetenv("BRISCA_NO_AVX");
}

// Oil paint and line colouring, each in its fast and its per-pixel form; line colouring
// repeats its strokes the given number of times.
struct PainterlyEffect {
    const char* name;
    // Both forms take the same arguments, so a test can run either on a fixture of its own. Their
    // stroke lengths and repeats have to agree, or the draws part ways.
    std::function<void(EffectFixture&, const float*)> fast, plain;
};
// lineRepeats is captured by value, because the functions are called after this one has returned.
std::vector<PainterlyEffect> painterlyEffects(int lineRepeats) {
    return {
        {"oil paint",
         [](EffectFixture& f, const float* m) { f.engine.OilPaint(m, *f.state, 0, 9); },
         [](EffectFixture& f, const float* m) { plainOilPaint(f, m, 9); }},
        {"line colouring",
         [lineRepeats](EffectFixture& f, const float* m) {
             f.engine.LineColoring(m, *f.state, 0, 6, lineRepeats);
         },
         [lineRepeats](EffectFixture& f, const float* m) {
             plainLineColoring(f, m, 6, lineRepeats);
         }},
    };
}

// Strokes in bands of rows, each band repeating the passes that reach it from the draws
// planned ahead: on every thread count the bytes and the sequence's end equal the
// per-pixel rule run once from top to bottom. Layers tall enough for many bands, wide
// and narrow, with and without an effect mask.
TEST(PainterlyEquality, StrokeBandsOnAnyThreadCountEqualTheAccessorForms) {
    struct Case {
        int width, height;
        bool marks;
    };
    const Case cases[] = {{37, 301, false}, {129, 140, true}, {3, 400, false}};
    const std::vector<PainterlyEffect> effects = painterlyEffects(2);
    unsigned seed = 300;
    for (const Case& c : cases)
        for (const PainterlyEffect& e : effects) {
            // Run for the plain fixture and again for each thread count, with seed unchanged until
            // the effect is done. The whole layer is selected, so that a lost or doubled stroke at
            // the edge of a band cannot hide in an unselected area.
            auto fixture = [&](EffectFixture& f) {
                f.Randomise(seed);
                std::fill_n(f.state->selectionMask.get(), c.width * c.height, uint8_t(1));
                if (c.marks) f.engine.BuildBrightnessMask(*f.state, 0, 60);
            };
            EffectFixture plain(c.width, c.height);
            fixture(plain);
            std::vector<float> map(size_t(c.width) * c.height);
            ASSERT_TRUE(plain.engine.EdgeDetect(*plain.state, 0, map.data()));
            Rand15::Reset();
            e.plain(plain, map.data());
            const uint32_t end = Rand15::State();
            onEveryThreadCount(
                c.width, c.height, fixture, [&](EffectFixture& f) { e.fast(f, map.data()); },
                [&](EffectFixture& f, int threads, uint32_t after) {
                    EXPECT_EQ(after, end) << e.name << ", " << threads << " threads";
                    EXPECT_EQ(painterlyChecksum(f), painterlyChecksum(plain))
                        << e.name << ", " << c.width << " x " << c.height << ", " << threads
                        << " threads";
                });
            ++seed;
        }
}

// The state from which the next draw of the sequence is value.
uint32_t stateBeforeDraw(int value) {
    uint32_t inverse = Rand15::kMultiplier; // Newton's steps: the multiplier's inverse mod 2^32
    for (int i = 0; i < 5; ++i)
        inverse *= 2u - Rand15::kMultiplier * inverse;
    // A draw comes from bits 16 to 30 of the state after a step, so value << 16 is a state that
    // yields it, and one step backwards gives the state before. The lower 16 bits do not affect
    // the draw and are left 0.
    return ((uint32_t(value) << 16) - Rand15::kIncrement) * inverse;
}

// A pass whose row draw is the top value (32767) lands on the row past the layer's last:
// the planned strokes keep no such pass, yet draw its columns, so the bytes and the
// sequence's end stay those of the accessor forms, on one thread and on many.
TEST(PainterlyEquality, ARowDrawPastTheLastRowPaintsNothingOnAnyThreadCount) {
    const uint32_t start = stateBeforeDraw(Rand15::kMax);
    Rand15::SetState(start);
    // Confirms the step backwards, without which the test could run and miss the case it is for.
    // It uses up a draw, so the state is set again before each run.
    ASSERT_EQ(Rand15::Next(), Rand15::kMax);
    const std::vector<PainterlyEffect> effects = painterlyEffects(3);
    const int width = 41, height = 300;
    for (const PainterlyEffect& e : effects) {
        auto fixture = [&](EffectFixture& f) {
            f.Randomise(400);
            std::fill_n(f.state->selectionMask.get(), width * height, uint8_t(1));
        };
        EffectFixture plain(width, height);
        fixture(plain);
        std::vector<float> map(size_t(width) * height);
        ASSERT_TRUE(plain.engine.EdgeDetect(*plain.state, 0, map.data()));
        // The first draw makes the fraction 1 and the row 300, outside the layer. The first pass
        // therefore takes its 41 start draws and no length draw, and the second pass begins at
        // draw 43.
        Rand15::SetState(start);
        e.plain(plain, map.data());
        const uint32_t end = Rand15::State();
        EffectFixture untouched(width, height);
        fixture(untouched);
        // The later passes must have painted, so that the equal checksums below cannot come from
        // two empty runs.
        EXPECT_NE(painterlyChecksum(plain), painterlyChecksum(untouched)) << e.name;
        for (int threads : {1, 8}) {
            const RowPool::ThreadCountForScope pool(threads);
            EffectFixture f(width, height);
            fixture(f);
            Rand15::SetState(start);
            e.fast(f, map.data());
            EXPECT_EQ(Rand15::State(), end) << e.name << ", " << threads << " threads";
            EXPECT_EQ(painterlyChecksum(f), painterlyChecksum(plain))
                << e.name << ", " << threads << " threads";
        }
    }
}

TEST(PainterlyEquality, RicePaperEqualsItsAccessorForm) {
    EffectFixture f(61, 47);
    f.Randomise(21);
    EffectFixture plain(61, 47);
    plain.Randomise(21);
    Rand15::Reset();
    EXPECT_TRUE(f.engine.RicePaper(*f.state, 0));
    Rand15::Reset();
    // The plain form restates the choice of pixel, direction and length but darkens through the
    // engine's own DarkenSquare, whose arithmetic is pinned by the DarkenSquare tests above.
    plainRicePaper(plain);
    EXPECT_EQ(painterlyChecksum(f), painterlyChecksum(plain));
    EffectFixture untouched(61, 47);
    untouched.Randomise(21);
    EXPECT_NE(painterlyChecksum(f), painterlyChecksum(untouched));
}

TEST(PainterlyEquality, StrokeEffectsEqualTheirAccessorForms) {
    for (unsigned seed : {1u, 2u}) {
        EffectFixture f(61, 47);
        // The random selection is kept here, unlike in the band tests above, so the strokes also
        // cross unselected pixels.
        f.Randomise(seed);
        std::vector<float> map(61 * 47);
        ASSERT_TRUE(f.engine.EdgeDetect(*f.state, 0, map.data()));
        EffectFixture plain(61, 47);
        plain.Randomise(seed);
        Rand15::Reset();
        EXPECT_TRUE(f.engine.LineColoring(map.data(), *f.state, 0, 7, 2));
        Rand15::Reset();
        plainLineColoring(plain, map.data(), 7, 2);
        EXPECT_EQ(painterlyChecksum(f), painterlyChecksum(plain)) << seed;
        EffectFixture untouched(61, 47);
        untouched.Randomise(seed);
        EXPECT_NE(painterlyChecksum(f), painterlyChecksum(untouched));

        // Both fixtures are filled anew, so that nothing of the first effect remains in their work
        // buffers, and untouched follows with the same seed. The map is not renewed, because
        // StampScatter takes none.
        f.Randomise(seed + 10);
        plain.Randomise(seed + 10);
        Rand15::Reset();
        EXPECT_TRUE(f.engine.StampScatter(12, 3, *f.state, 0));
        Rand15::Reset();
        plainStampScatter(plain, 12, 3);
        EXPECT_EQ(painterlyChecksum(f), painterlyChecksum(plain)) << seed;
        untouched.Randomise(seed + 10);
        EXPECT_NE(painterlyChecksum(f), painterlyChecksum(untouched));
    }
}

// Pins every random effect's output on one fixture: a change in the order of the draws
// shows up here.
TEST(PainterlyGolden, RandomEffectsRepeatAfterAReset) {
    struct Case {
        const char* name;
        std::function<void(EffectFixture&, const float*)> run;
        uint64_t expected;
    };
    // The checksums depend on the fixture's size and seed, the state after a reset and the way
    // painterlyChecksum folds the bytes. A change to one of these, or to the draws of an effect,
    // needs new values even if the engine and the plain forms still agree.
    const Case cases[] = {
        {"frosted glass 3",
         [](EffectFixture& f, const float*) { f.engine.FrostedGlass(3, *f.state, 0); },
         0xd8ed6fb64f9ec289ull},
        {"rice paper", [](EffectFixture& f, const float*) { f.engine.RicePaper(*f.state, 0); },
         0xf7ff2771130b3871ull},
        {"line colouring",
         [](EffectFixture& f, const float* m) { f.engine.LineColoring(m, *f.state, 0, 5, 2); },
         0x7181f761b66a3472ull},
        {"oil paint",
         [](EffectFixture& f, const float* m) { f.engine.OilPaint(m, *f.state, 0, 5); },
         0x67aaad6560618029ull},
        {"stamp", [](EffectFixture& f, const float*) { f.engine.StampScatter(8, 3, *f.state, 0); },
         0xb8c806e112612b67ull},
    };
    for (const Case& c : cases) {
        EffectFixture f(32, 24);
        f.Randomise(7);
        std::vector<float> map(32 * 24);
        // Line colouring and oil paint take their slopes from this map, so their checksums also
        // move when EdgeDetect changes its result.
        ASSERT_TRUE(f.engine.EdgeDetect(*f.state, 0, map.data()));
        Rand15::Reset();
        c.run(f, map.data());
        EXPECT_EQ(painterlyChecksum(f), c.expected) << c.name;
    }
}

TEST(PainterlyProperty, TinyLayersAndSliderEnds) {
    const int sizes[][2] = {{1, 1}, {2, 1}, {1, 3}, {2, 2}};
    const uint8_t alphas[] = {0, 255, 7};
    for (const auto& size : sizes)
        for (uint8_t alpha : alphas)
            for (int end = 0; end < 2; ++end) {
                // Alpha 0 leaves no visible pixel and 255 makes all of them opaque; with 7 only
                // the pixel (0, 0) is raised to 255. The two rounds of end use the low and the
                // high settings, among them a radius of -1.
                EffectFixture f(size[0], size[1], MakeRgbValue(200, 30, 90), alpha);
                if (alpha == 7) f.SetAlpha(0, 0, 255);
                f.Set(size[0] - 1, size[1] - 1, MakeRgbValue(5, 250, 40));
                f.LoadWork();
                // A slope of 5 shifts the first step by 5 rows, more than the one row allowed, so
                // a stroke ends before it paints. A slope of 0 lets it run its full length.
                std::vector<float> map(size_t(size[0]) * size[1], end ? 5.0f : 0.0f);
                Rand15::Reset();
                // The effects run one after another on the same fixture, so the later ones meet a
                // work buffer that is already painted. Only the return values and the layer's size
                // are checked.
                EXPECT_TRUE(f.engine.Watercolor(*f.state, 0));
                EXPECT_TRUE(f.engine.FrostedGlass(end ? 16 : -1, *f.state, 0));
                EXPECT_TRUE(f.engine.RicePaper(*f.state, 0));
                EXPECT_TRUE(
                    f.engine.LineColoring(map.data(), *f.state, 0, end ? 8 : 0, end ? 3 : 1));
                EXPECT_TRUE(f.engine.OilPaint(map.data(), *f.state, 0, end ? 11 : 0));
                EXPECT_TRUE(f.engine.StampScatter(end ? 31 : 3, end ? 100 : 1, *f.state, 0));
                EXPECT_TRUE(f.engine.AreaExpand(*f.state, 0, end ? 70 : 20));
                EXPECT_EQ(f.Layer().width, size[0]);
                EXPECT_EQ(f.Layer().height, size[1]);
            }
}

TEST(PainterlyProperty, WildMapsAndLengthsStaySafe) {
    EffectFixture f(3, 2, MakeRgbValue(9, 99, 199));
    // Converting an infinite, NaN or too large float to int is undefined in C++, so a slope has to
    // be checked before it becomes a row offset. The -0.9 gives the offsets 0, -1 and -2 for k =
    // 1, 2 and 3 and so ends its stroke at the third step.
    const float map[6] = {std::numeric_limits<float>::infinity(),
                          -std::numeric_limits<float>::infinity(),
                          std::numeric_limits<float>::quiet_NaN(),
                          1e30f,
                          -0.9f,
                          0.0f};
    Rand15::Reset();
    // With INT_MAX as the length, the scaled fraction plus 3 can pass the largest int, so the
    // number of steps has to be limited before the addition.
    EXPECT_TRUE(f.engine.LineColoring(map, *f.state, 0, INT_MAX, 1));
    EXPECT_TRUE(f.engine.OilPaint(map, *f.state, 0, INT_MAX));
    EXPECT_TRUE(f.engine.StampScatter(INT_MAX, INT_MIN, *f.state, 0));
    EXPECT_TRUE(f.engine.StampScatter(-5, -1, *f.state, 0));
    uint8_t c[3] = {1, 2, 3};
    // The last two arguments go far beyond a 3 x 2 layer. As the layer has one colour, the answer
    // must be that colour, replacing the 1, 2, 3 put in before.
    f.engine.MostFrequentColor(c, *f.state, 0, 1, 1, INT_MAX, INT_MAX);
    EXPECT_EQ(bytesColour(c), MakeRgbValue(9, 99, 199));
    // The centre lies outside the layer here. c already holds the layer's colour, so a kept colour
    // and a drawn one give the same result.
    f.engine.RandomHistogramColor(c, *f.state, 0, -5, 1, INT_MAX);
    EXPECT_EQ(bytesColour(c), MakeRgbValue(9, 99, 199));
    // The huge strength must take a channel down to 0 and not wrap around; blue, the low byte, is
    // the one checked. For NaN only the return value is checked.
    EXPECT_FALSE(f.engine.DarkenSquare(0, 0, MakeRgbValue(9, 9, 9), 1, 1e30f, *f.state, 0));
    EXPECT_EQ(f.Work(0, 0) & 0xFF, 0u);
    EXPECT_FALSE(f.engine.DarkenSquare(0, 0, MakeRgbValue(9, 9, 9), 1,
                                       std::numeric_limits<float>::quiet_NaN(), *f.state, 0));
}

} // namespace
