/*
 * Runs the spot, raindrop, droplet and lens effects on small layers and checks the work colours
 * and work alpha they leave. A test paints the fixture's layer, brings it into the work planes
 * with LoadWork, runs an effect on the state and reads the planes back pixel by pixel or as one
 * checksum. The random effects draw from the shared Rand15 sequence, so a test that relies on
 * exact placement has to call Rand15::Reset right before the effect.
 */
#include "EffectFixture.h"

#include "platform/Rand15.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <vector>

namespace {

// FNV-1a over the work colour rows and the work alpha plane.
uint64_t spotsChecksum(const EffectFixture& f) {
    uint64_t h = 1469598103934665603ull;
    auto feed = [&h](const uint8_t* p, int64_t n) {
        for (int64_t i = 0; i < n; ++i) {
            h ^= p[i];
            h *= 1099511628211ull;
        }
    };
    feed(f.state->workColour.get(), f.state->workSize);
    feed(f.state->workAlpha.get(), f.state->workAlphaBytes);
    return h;
}

// Columns in a ramp of distinct colours so that a remap shows which column was read.
void paintColumns(EffectFixture& f) {
    for (int y = 0; y < f.height; ++y)
        for (int x = 0; x < f.width; ++x)
            f.Set(x, y, MakeRgbValue(uint8_t(x * 3), uint8_t(100 + y), uint8_t(255 - x)));
    f.LoadWork();
}

// Must stay the same formula as in paintColumns: the lens tests compare a work pixel with it to
// tell which source column was read.
RgbValue column(int x, int y) {
    return MakeRgbValue(uint8_t(x * 3), uint8_t(100 + y), uint8_t(255 - x));
}

using Effect = std::function<bool(ZuGrim&, ImageState&)>;

} // namespace

TEST(ColourSteps, LightenAndDarkenStopAtTheEnds) {
    EXPECT_EQ(ZuGrim::LightenColour(60, MakeRgbValue(10, 194, 195)), MakeRgbValue(70, 254, 255));
    EXPECT_EQ(ZuGrim::DarkenColour(40, MakeRgbValue(41, 40, 0)), MakeRgbValue(1, 0, 0));
    EXPECT_EQ(ZuGrim::DarkenColour(20, 0xAB646464u), 0xAB505050u); // top byte kept
}

// With a count of 0 just the base pass is left. (40, 40, 40) stays, while (41, 40, 40) gains 70 in
// all three channels. A raised channel stops at 205, so 200 + 70 gives 205 and 10 + 70 gives 80.
// The black pixel starts with alpha 0 and keeps its colour, but comes out with alpha 255.
TEST(Dalmatian, NoSpotsStillLightensBrightPixelsAndMakesThemOpaque) {
    EffectFixture f(4, 1);
    const RgbValue in[4] = {MakeRgbValue(40, 40, 40), MakeRgbValue(41, 40, 40),
                            MakeRgbValue(200, 10, 130), 0};
    const RgbValue out[4] = {MakeRgbValue(40, 40, 40), MakeRgbValue(111, 110, 110),
                             MakeRgbValue(205, 80, 200), 0};
    for (int x = 0; x < 4; ++x)
        f.Set(x, 0, in[x]);
    f.SetAlpha(3, 0, 0);
    f.LoadWork();
    EXPECT_TRUE(f.engine.Dalmatian(40, 0, *f.state, 0));
    for (int x = 0; x < 4; ++x) {
        EXPECT_EQ(f.Work(x, 0), out[x]) << x;
        EXPECT_EQ(f.WorkAlpha(x, 0), 255) << x;
    }
}

TEST(Dalmatian, SpotsAreBlackDiscsAndRepeatAfterAReset) {
    EffectFixture f(40, 40, Grey(255));
    Rand15::Reset();
    ASSERT_TRUE(f.engine.Dalmatian(20, 3, *f.state, 0));
    int black = 0, other = 0;
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 40; ++x) {
            const RgbValue c = f.Work(x, y);
            black += c == 0;
            // White comes down to 205, the limit for raised channels. Requiring both counts to add
            // up to 1600 shows that the discs have hard edges, with no blended pixels.
            other += c == Grey(205);
        }
    EXPECT_GT(black, 3 * 20); // three discs of at least radius 2
    EXPECT_EQ(black + other, 40 * 40);
    const uint64_t first = spotsChecksum(f);
    f.LoadWork();
    Rand15::Reset();
    EXPECT_TRUE(f.engine.Dalmatian(20, 3, *f.state, 0));
    EXPECT_EQ(spotsChecksum(f), first);
}

TEST(Dalmatian, ASpotWithNoRoomStopsAfter10000Tries) {
    // On 2 x 2 the first spot covers every cell, so the second one draws its size and
    // 10,000 positions (two values each) and keeps the last.
    Rand15::Reset();
    // The first spot uses three values, one size and one position. The second uses one size and
    // 20,000 coordinates, so the next unread value has index 20004, inside the 20010 recorded.
    std::vector<int> sequence(20010);
    for (int& v : sequence)
        v = Rand15::Next();
    EffectFixture f(2, 2, Grey(255));
    // Recording the list has used up the sequence, so it is rewound to make the effect start at
    // sequence[0].
    Rand15::Reset();
    ASSERT_TRUE(f.engine.Dalmatian(99, 2, *f.state, 0));
    EXPECT_EQ(Rand15::Next(), sequence[3 + 1 + 20000]);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 2; ++x)
            EXPECT_EQ(f.Work(x, y), 0u);
}

TEST(Raindrops, TinySizesStayDefined) {
    // Sizes under 5 draw some drops of radius 0, whose body would divide 0 by 0; the
    // sanitizer build (float-cast-overflow included) catches it here.
    for (int size = 0; size <= 4; ++size) {
        EffectFixture f(9, 7, Grey(90));
        Rand15::Reset();
        EXPECT_TRUE(f.engine.Raindrops(size, 300, *f.state, 0)) << size;
        for (int y = 0; y < 7; ++y)
            for (int x = 0; x < 9; ++x)
                ASSERT_EQ(f.WorkAlpha(x, y), 255);
    }
}

TEST(Raindrops, ADropDarkensAndLightensByBand) {
    EffectFixture f(30, 30, Grey(128));
    Rand15::Reset();
    ASSERT_TRUE(f.engine.Raindrops(25, 1, *f.state, 0));
    bool darker = false, lighter = false;
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 30; ++x) {
            const int g = int(f.Work(x, y) & 0xFF);
            darker |= g < 128;
            lighter |= g > 128;
        }
    EXPECT_TRUE(darker);
    EXPECT_TRUE(lighter);
}

TEST(DropletColoring, SizeOnePaintsOwnColoursInsideTheSelection) {
    EffectFixture f(6, 5);
    f.Randomise(3);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 6; ++x)
            f.SetAlpha(x, y, 255);
    f.LoadWork();
    std::vector<RgbValue> before;
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 6; ++x)
            before.push_back(f.Work(x, y));
    Rand15::Reset();
    EXPECT_TRUE(f.engine.DropletColoring(1, *f.state, 0));
    EXPECT_EQ(f.engine.m_bUseEffectMask, 1);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 6; ++x)
            EXPECT_EQ(f.Work(x, y), before[size_t(y * 6 + x)]);
}

TEST(DropletColoring, SizesAbove25DrawAs25) {
    uint64_t sums[2];
    const int sizes[2] = {25, 30};
    // Picture seed and random start are the same in both rounds, which leaves the size as the one
    // difference between the sums.
    for (int i = 0; i < 2; ++i) {
        EffectFixture f(70, 60);
        f.Randomise(11);
        Rand15::Reset();
        f.engine.DropletColoring(sizes[i], *f.state, 0);
        sums[i] = spotsChecksum(f);
    }
    EXPECT_EQ(sums[0], sums[1]);
}

// Grey(200) stamped on Grey(100) averages to (200 + 100) / 2 = 150. (13, 13) lies sqrt(18), about
// 4.24, from the centre and still counts to ring 4, while (10, 16) is 6 away and outside a stamp
// of size 5.
TEST(DropletStamp, RingsMixWithOpaqueNeighboursAndFillGaps) {
    EffectFixture f(21, 21, Grey(100));
    f.engine.DropletStamp(*f.state, 0, 10, 10, Grey(200), 5);
    EXPECT_EQ(f.Work(10, 10), Grey(150)); // the centre's gap takes the pixel above
    EXPECT_EQ(f.Work(10, 14), Grey(150)); // radius 4, straight up
    EXPECT_EQ(f.Work(13, 13), Grey(150)); // radius 4, diagonal
    EXPECT_EQ(f.Work(10, 16), Grey(100)); // beyond the last ring
    EXPECT_EQ(f.engine.m_nStampX, 5);
    EXPECT_EQ(f.engine.m_stamp[10 + 4 - 5][10 - 5], 1); // cell (column, row) of (10, 14)
}

TEST(DropletStamp, PaletteCanvasWritesTheNearestIndexOfTheColour) {
    EffectFixture f(8, 8, 0, 128, 8, 256);
    // Entry i is grey i, so the nearest index to Grey(200) is 200 itself. Mixing with the
    // background of 10 would give about 105 and show up at once.
    for (int i = 0; i < 256; ++i)
        f.state->palette[i] = RgbQuad{uint8_t(i), uint8_t(i), uint8_t(i), 0};
    LayerRecord& r = f.Layer();
    std::fill(r.colourRows.get(), r.colourRows.get() + r.colourBytes, uint8_t(10));
    f.SetMask(6, 4, 0);
    f.LoadWork();
    f.engine.DropletStamp(*f.state, 0, 4, 4, Grey(200), 3);
    const uint8_t* work = f.state->workColour.get();
    EXPECT_EQ(work[6 * r.rowBytes + 4], 200); // not mixed with the pixel
    EXPECT_EQ(f.WorkAlpha(4, 6), 255);
    EXPECT_EQ(work[4 * r.rowBytes + 6], 10); // outside the selection
    EXPECT_EQ(f.WorkAlpha(6, 4), 128);
}

TEST(LensEffect, BathGlassOverA64PixelLayerReadsTheLastColumn) {
    EffectFixture f(64, 1);
    paintColumns(f);
    // The glass repeats in strips of 32 columns and shifts the read by -16 to +15. Column 20 reads
    // 20 + 20 - 16 = 24, column 32 begins a new strip and reads 16, and column 63 asks for 78 and
    // is clamped to 63. Right and bottom are exclusive ends.
    ASSERT_TRUE(f.engine.LensEffect(4, false, 0.0f, 0.0f, 0, 64, 0, 1, *f.state, 0));
    for (int x = 0; x < 64; ++x) {
        const int from = std::clamp(x + x % 32 - 16, 0, 63);
        EXPECT_EQ(f.Work(x, 0), column(from, 0)) << x;
        EXPECT_EQ(f.WorkAlpha(x, 0), 255);
    }
}

TEST(LensEffect, LensWithoutStrengthCopiesTheCentreColumn) {
    EffectFixture f(9, 9);
    paintColumns(f);
    ASSERT_TRUE(f.engine.LensEffect(0, false, 0.0f, 0.0f, 0, 9, 0, 9, *f.state, 0));
    // r = 5 (distance from (4, 4) to (0, 0), truncated): pixels within it read column 4.
    for (int y = 0; y < 9; ++y)
        for (int x = 0; x < 9; ++x) {
            // The top byte alone is compared, 12 being 4 * 3 for column 4, so the row that was
            // read is not checked. The corner has 16 + 16 = 32, not under 25.
            const int dx = 4 - x, dy = 4 - y;
            if (dx * dx + dy * dy < 25) {
                EXPECT_EQ(f.Work(x, y) >> 16, RgbValue(12)) << x << y;
            }
        }
    EXPECT_EQ(f.Work(0, 0), column(0, 0)); // outside the radius: the corner itself
}

TEST(LensEffect, FadeOnANarrowRectangleLeavesColoursAndFlatRectangleFails) {
    EffectFixture f(1, 10);
    paintColumns(f);
    const int types[] = {0, 1, 2, 3, 4};
    for (int type : types) {
        f.LoadWork();
        ASSERT_TRUE(f.engine.LensEffect(type, true, 1.0f, 0.0f, 0, 1, 0, 10, *f.state, 0));
        for (int y = 0; y < 10; ++y)
            EXPECT_EQ(f.Work(0, y), column(0, y)) << type << " " << y;
    }
    EXPECT_FALSE(f.engine.LensEffect(0, false, 1.0f, 0.0f, 0, 1, 3, 3, *f.state, 0));
}

TEST(LensEffect, FadeBlendsInOverTheOuterSixth) {
    EffectFixture f(12, 12);
    paintColumns(f);
    // A sixth of 12 is 2 columns, so column 3 is past the fade and shows the full shift. If it
    // were still unblended it would show column 3, not column 0.
    ASSERT_TRUE(f.engine.LensEffect(4, true, 1.0f, 0.0f, 0, 12, 0, 12, *f.state, 0));
    EXPECT_EQ(f.Work(0, 6), column(0, 6)); // u = 0: weight 0
    EXPECT_EQ(f.Work(3, 6), column(0, 6)); // weight 1: 3 + 3 - 16 clamps to 0
}

TEST(SpotsGolden, RandomEffectsAfterAReset) {
    struct Case {
        const char* name;
        Effect run;
        uint64_t sum;
    };
    // The sums pin the exact bytes. Changing the number or order of random draws, or the rounding
    // of a colour, changes them even where the picture looks alike.
    const Case cases[] = {
        {"dalmatian", [](ZuGrim& e, ImageState& s) { return e.Dalmatian(40, 50, s, 0); },
         7641301988965392003ull},
        {"raindrops", [](ZuGrim& e, ImageState& s) { return e.Raindrops(40, 100, s, 0); },
         3207992990252888808ull},
        {"droplets", [](ZuGrim& e, ImageState& s) { return e.DropletColoring(7, s, 0); },
         11573944994716807898ull},
    };
    for (const Case& c : cases) {
        EffectFixture f(32, 24);
        f.Randomise(5);
        Rand15::Reset();
        EXPECT_TRUE(c.run(f.engine, *f.state)) << c.name;
        EXPECT_EQ(spotsChecksum(f), c.sum) << c.name;
    }
}

TEST(SpotsProperty, TinyLayersAndSliderEnds) {
    const int sizes[4][2] = {{1, 1}, {2, 1}, {1, 3}, {2, 2}};
    for (auto [w, h] : sizes)
        for (int alphaMode = 0; alphaMode < 3; ++alphaMode)
            for (int end = 0; end < 2; ++end) {
                EffectFixture f(w, h, Grey(150), alphaMode == 0 ? 0 : 255);
                if (alphaMode == 2) f.SetAlpha(0, 0, 0);
                f.LoadWork();
                const bool hi = end == 1;
                Rand15::Reset();
                EXPECT_TRUE(f.engine.Dalmatian(hi ? 100 : -1, hi ? 100 : -1, *f.state, 0));
                EXPECT_TRUE(f.engine.Raindrops(hi ? 100 : -1, hi ? 151 : 49, *f.state, 0));
                EXPECT_TRUE(f.engine.DropletColoring(hi ? 31 : -1, *f.state, 0));
                for (int type = -1; type <= 5; ++type) {
                    EXPECT_TRUE(f.engine.LensEffect(type, hi, hi ? 1e30f : -1e30f, 0.0f, 0, w, 0, h,
                                                    *f.state, 0));
                    // This rectangle overhangs the layer and has top and bottom swapped (h + 2
                    // down to -2). Both are accepted, unlike the rectangle without rows above,
                    // which returns false.
                    EXPECT_TRUE(f.engine.LensEffect(type, !hi, 2.0f, 0.0f, -3, w + 3, h + 2, -2,
                                                    *f.state, 0));
                }
                EXPECT_EQ(f.Layer().width, w);
                EXPECT_EQ(f.Layer().height, h);
            }
    // Having no picture to work on counts as success, and layer numbers such as 41 and -1 must be
    // tolerated as well.
    ImageState empty;
    ZuGrim e{kFormatBmp};
    EXPECT_TRUE(e.Dalmatian(40, 5, empty, 0));
    EXPECT_TRUE(e.Raindrops(40, 5, empty, 41));
    EXPECT_TRUE(e.DropletColoring(7, empty, -1));
    EXPECT_TRUE(e.LensEffect(4, false, 0.0f, 0.0f, 0, 4, 0, 4, empty, 0));
}
