/*
 * Checks three drawing routines of an effect engine, DrawPattern, WaterDrop and DrawGradientLine,
 * on small in-memory layers. A test builds a fixture, calls the engine with the fixture's state
 * and reads the work colour and alpha back. Most start from a layer of alpha 0, so a work alpha of
 * 255 marks what was drawn. The reference tests instead compare whole planes, and must copy them
 * before the engine draws. Layer rows count from the bottom, while the gradient tests' points
 * count from the top, so view row v is layer row 39 - v there.
 */
#include "EffectFixture.h"
#include "PatternReference.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace {

// The two colours differ in every channel, and the three channels of each differ too, so a swapped
// colour or a swapped channel changes the result.
const ColorRef kColour1 = MakeColorRef(200, 0, 40);
const ColorRef kColour2 = MakeColorRef(0, 200, 80);

RgbValue quad(ColorRef c) {
    return ZuGrim::RGBToRGBQuad(c);
}

RgbValue scaled(ColorRef c, float f) {
    const RgbValue q = quad(c);
    return MakeRgbValue(uint8_t(f * float((q >> 16) & 0xFF)), uint8_t(f * float((q >> 8) & 0xFF)),
                        uint8_t(f * float(q & 0xFF)));
}

// A transparent canvas-sized layer, so that every painted pixel shows as work alpha 255.
std::unique_ptr<EffectFixture> canvas(int w, int h) {
    auto f = std::make_unique<EffectFixture>(w, h, Grey(7), 0);
    return f;
}

// Tells drawn from undrawn only if the work alpha started below 255, as it does on a layer from
// canvas.
bool painted(const EffectFixture& f, int x, int y) {
    return f.WorkAlpha(x, y) == 255;
}

// Returns the fully painted rows in ascending order. A row painted in part makes the test fail and
// is left out of the result, so callers need to compare row numbers only.
std::vector<int> paintedRows(const EffectFixture& f) {
    std::vector<int> rows;
    for (int y = 0; y < f.height; ++y) {
        bool all = true, any = false;
        for (int x = 0; x < f.width; ++x) {
            all = all && painted(f, x, y);
            any = any || painted(f, x, y);
        }
        EXPECT_EQ(all, any) << "row " << y << " is painted in part";
        if (all) rows.push_back(y);
    }
    return rows;
}

} // namespace

TEST(DrawPattern, PlainFrameDarkensTowardTheOuterEdge) {
    auto f = canvas(12, 10);
    // With n 4 the frame is four pixels deep, and the pixel at depth i is shaded i/4: black at
    // depth 0 and 0.75 at depth 3. On 12 x 10 that innermost ring spans columns 3 to 8 and rows 3
    // to 6.
    f->engine.DrawPattern(0, 4, kColour1, kColour2, *f->state, 0);
    for (int x = 0; x < 12; ++x) {
        EXPECT_EQ(f->Work(x, 0), 0u) << x;
        EXPECT_EQ(f->Work(x, 9), 0u) << x;
    }
    for (int y = 0; y < 10; ++y) {
        EXPECT_EQ(f->Work(0, y), 0u) << y;
        EXPECT_EQ(f->Work(11, y), 0u) << y;
    }
    const RgbValue inner = scaled(kColour1, 0.75f);
    EXPECT_EQ(inner, MakeRgbValue(150, 0, 30));
    for (int x = 3; x <= 8; ++x) {
        EXPECT_EQ(f->Work(x, 3), inner) << x;
        EXPECT_EQ(f->Work(x, 6), inner) << x;
    }
    EXPECT_EQ(f->Work(3, 5), inner);
    EXPECT_EQ(f->Work(8, 4), inner);
    // One step inside the innermost ring. Neither alpha nor colour may change there, so the pixel
    // at 5, 5 still holds the starting grey.
    EXPECT_FALSE(painted(*f, 4, 4));
    EXPECT_EQ(f->Work(5, 5), Grey(7));
}

TEST(DrawPattern, EveryFrameStartsItsTopBandAtTheTopRow) {
    for (int kind = 0; kind <= 3; ++kind) {
        SCOPED_TRACE(kind);
        auto f = canvas(16, 11);
        // With n 2 on 11 rows the top band must fill rows 10 and 9 exactly; a frame placed one row
        // too low would leave row 10 clear and paint row 8.
        f->engine.DrawPattern(kind, 2, kColour1, kColour2, *f->state, 0);
        for (int x = 0; x < 16; ++x) {
            EXPECT_TRUE(painted(*f, x, 10)) << x;
            EXPECT_TRUE(painted(*f, x, 9)) << x;
        }
        // Columns 0, 1, 14 and 15 are skipped because the side bands cover them at every height.
        for (int x = 2; x < 14; ++x) EXPECT_FALSE(painted(*f, x, 8)) << x;
    }
}

TEST(DrawPattern, ShadesEachKindAlongItsBands) {
    struct Probe {
        const char* name;
        int kind, n, x, y;
        RgbValue expected;
    };
    // In the kind 1 right band the factor 1.3 would take 200 to 260, so that channel is held at
    // 255. The 40 is scaled by the same float expression as in the expected value, so both lose
    // their fraction alike.
    const RgbValue c1 = quad(kColour1), c2 = quad(kColour2);
    const Probe probes[] = {
        {"kind 1 bottom reaches the full colour near the right", 1, 2, 14, 0, c1},
        {"kind 1 left starts black", 1, 2, 0, 5, 0},
        {"kind 1 right is brighter, held at 255", 1, 2, 15, 5, MakeRgbValue(255, 0, uint8_t(1.3f * 40.0f))},
        {"kind 2 odd band peaks in colour 2 mid-band", 2, 2, 8, 1, c2},
        {"kind 2 odd band starts black", 2, 2, 1, 1, 0},
        {"kind 3 ridge at three quarters", 3, 2, 2, 0, scaled(kColour1, 0.75f)},
        {"kind 3 ridge flat near its middle", 3, 2, 4, 0, c1},
    };
    for (const Probe& p : probes) {
        SCOPED_TRACE(p.name);
        // A new canvas for each probe keeps an earlier pattern from supplying the expected pixel.
        auto f = canvas(16, 11);
        f->engine.DrawPattern(p.kind, p.n, kColour1, kColour2, *f->state, 0);
        EXPECT_EQ(f->Work(p.x, p.y), p.expected);
    }
}

TEST(DrawPattern, OnePixelBandsTakeThePeakWithoutDividingByZero) {
    // Band i runs from i to 8 - i here, so the fifth, i = 4, is the single pixel 4, 4. Its length
    // less one is 0, which cannot serve as a divisor for the position along the band; the peak
    // colour is expected instead.
    auto ridge = canvas(9, 9);
    ridge->engine.DrawPattern(3, 5, kColour1, kColour2, *ridge->state, 0);
    EXPECT_EQ(ridge->Work(4, 4), quad(kColour1));

    // Band 3 is the single pixel 3, 3 and, being odd, takes colour 2. The fifth band would start
    // past the middle; by then every pixel is painted.
    auto tent = canvas(7, 7);
    tent->engine.DrawPattern(2, 5, kColour1, kColour2, *tent->state, 0);
    EXPECT_EQ(tent->Work(3, 3), quad(kColour2));
    for (int y = 0; y < 7; ++y)
        for (int x = 0; x < 7; ++x) EXPECT_TRUE(painted(*tent, x, y)) << x << "," << y;

    // A frame wider than the canvas covers it once and stops.
    auto wide = canvas(3, 2);
    wide->engine.DrawPattern(2, 300, kColour1, kColour2, *wide->state, 0);
    EXPECT_TRUE(painted(*wide, 1, 1));
}

TEST(DrawPattern, LinesFallEverySpacingPixels) {
    auto f = canvas(13, 25);
    f->engine.DrawPattern(4, 10, kColour1, kColour2, *f->state, 0);
    // Row 0 counts as a line, and the next multiple, 30, lies beyond the 25 rows.
    EXPECT_EQ(paintedRows(*f), (std::vector<int>{0, 10, 20}));
    EXPECT_EQ(f->Work(5, 10), quad(kColour2));

    auto v = canvas(25, 4);
    v->engine.DrawPattern(5, 12, kColour1, kColour2, *v->state, 0);
    for (int x = 0; x < 25; ++x) EXPECT_EQ(painted(*v, x, 2), x % 12 == 0) << x;

    // Diagonals x - y = e and anti-diagonals x + y = s, n apart.
    auto d = canvas(9, 7);
    d->engine.DrawPattern(6, 4, kColour1, kColour2, *d->state, 0);
    auto a = canvas(9, 7);
    a->engine.DrawPattern(7, 4, kColour1, kColour2, *a->state, 0);
    for (int y = 0; y < 7; ++y)
        for (int x = 0; x < 9; ++x) {
            // The diagonals are counted from the longer side, 9: a pixel is on one if x - y + 9
            // divides by 4, which is the same as x - y leaving 3. Pixel 0, 1 gives 8 and is
            // painted. Adding 4 before the second remainder is needed because % keeps the sign of
            // a negative x - y.
            EXPECT_EQ(painted(*d, x, y), ((x - y) % 4 + 4) % 4 == 3) << x << "," << y;
            EXPECT_EQ(painted(*a, x, y), (x + y) % 4 == 0) << x << "," << y;
        }

    // A spacing of 0 has no multiples to step through, so each line kind must draw nothing rather
    // than loop or divide by it.
    for (const int kind : {4, 5, 6, 7}) {
        auto none = canvas(8, 8);
        none->engine.DrawPattern(kind, 0, kColour1, kColour2, *none->state, 0);
        EXPECT_TRUE(paintedRows(*none).empty()) << kind;
    }
    auto none = canvas(8, 8);
    // A kind above 7 is accepted and leaves the layer alone.
    none->engine.DrawPattern(8, 2, kColour1, kColour2, *none->state, 0);
    EXPECT_TRUE(paintedRows(*none).empty());
}

TEST(WaterDrop, SmearsASquareOfTwiceTheSizeUpTo50) {
    struct Case {
        int size;
        int side;
    };
    // The side is four times the size up to 25, which gives 100. Sizes 26 and 400 both give 200,
    // so the side jumps at 26 instead of growing on to 104.
    for (const Case c : {Case{25, 100}, Case{26, 200}, Case{400, 200}, Case{3, 12}}) {
        SCOPED_TRACE(c.size);
        auto f = canvas(260, 260);
        // Each pixel's colour holds its own coordinates, so a pixel fetched from elsewhere would
        // show where it came from. Coordinates above 255 wrap, but the largest square ends at 229.
        for (int y = 0; y < 260; ++y)
            for (int x = 0; x < 260; ++x) f->Set(x, y, MakeRgbValue(uint8_t(x), uint8_t(y), 9));
        // The end point must have alpha before the drop will paint, and it has to be set before
        // LoadWork.
        f->SetAlpha(130, 130, 255);
        f->LoadWork();
        f->engine.WaterDrop(0, 0, 130, 130, c.size, *f->state, 0);
        int count = 0;
        for (int y = 0; y < 260; ++y)
            for (int x = 0; x < 260; ++x) count += painted(*f, x, y);
        // The square includes its low edge and excludes its high one: side 100 covers 80 to 179.
        // Even side 200, from 30 to 229, fits in the 260 pixels, so no part is clipped from the
        // count.
        EXPECT_EQ(count, c.side * c.side);
        EXPECT_TRUE(painted(*f, 130 - c.side / 2, 130 - c.side / 2));
        EXPECT_FALSE(painted(*f, 130 + c.side / 2, 130));
        EXPECT_EQ(f->Work(130, 130), MakeRgbValue(130, 130, 9));
        // At the square's corner the layer's own colour is kept.
        EXPECT_EQ(f->Work(130 - c.side / 2, 130 - c.side / 2),
                  MakeRgbValue(uint8_t(130 - c.side / 2), uint8_t(130 - c.side / 2), 9));
    }
}

TEST(WaterDrop, NeedsAnOpaqueEndPointAndIgnoresTheStart) {
    auto f = canvas(60, 60);
    for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 60; ++x) f->Set(x, y, MakeRgbValue(uint8_t(4 * x), uint8_t(4 * y), 1));
    f->LoadWork();
    // The end point has alpha 0 in the first call and lies outside the layer in the second. Both
    // calls must leave the layer alone, also for the comparison with g below, which never receives
    // them.
    f->engine.WaterDrop(5, 5, 30, 30, 10, *f->state, 0);
    f->engine.WaterDrop(5, 5, -1, 30, 10, *f->state, 0);
    EXPECT_FALSE(painted(*f, 30, 30));

    // An alpha of 1 is enough, so the condition is non-zero rather than full opacity. No second
    // LoadWork follows on f, yet the next drop is expected to paint.
    f->SetAlpha(30, 30, 1);
    auto g = canvas(60, 60);
    for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 60; ++x) g->Set(x, y, MakeRgbValue(uint8_t(4 * x), uint8_t(4 * y), 1));
    g->SetAlpha(30, 30, 1);
    g->LoadWork();
    f->engine.WaterDrop(5, 5, 30, 30, 10, *f->state, 0);
    g->engine.WaterDrop(59, 0, 30, 30, 10, *g->state, 0);
    EXPECT_TRUE(painted(*f, 30, 30));
    // The starts 5, 5 and 59, 0 must give the same colour bytes over the whole plane, which shows
    // that the start has no influence.
    EXPECT_EQ(std::vector<uint8_t>(f->state->workColour.get(),
                                   f->state->workColour.get() + f->state->workSize),
              std::vector<uint8_t>(g->state->workColour.get(),
                                   g->state->workColour.get() + g->state->workSize));
}

// ---- Gradient lines

namespace {

struct GradientLine {
    int selLeft = 0, selRight = 40;
    int baseFrom = 0, baseTo = 40;  // baseline x, along view row 20
    int column = 20;                 // the vertical line's view column
    int mode = 1, fade = 0;
    int width = 1;
    int intercept = -100;            // puts E(0) above the canvas
};

// One vertical gradient line on a 41 x 40 canvas at zoom 1; the colour of its column.
RgbValue drawGradient(const GradientLine& g, EffectFixture** out = nullptr) {
    static std::unique_ptr<EffectFixture> f;
    f = canvas(41, 40);
    const Point a{g.column, 0}, b{g.column, 39};
    f->engine.DrawGradientLine(g.selLeft, 0, g.selRight, 39, g.baseFrom, 20, g.baseTo, 20, a, a, b,
                               kColour1, kColour2, *f->state, 0, g.width, 1.0, g.intercept, 0.0,
                               g.mode, g.fade);
    if (out) *out = f.get();
    const int x = std::clamp(g.column, 0, 40);
    // Black is one of the expected colours, so an undrawn pixel is reported as all ones instead of
    // 0. Layer row 10 is view row 29, clear of the baseline at 20.
    return painted(*f, x, 10) ? f->Work(x, 10) : 0xFFFFFFFFu;
}

} // namespace

TEST(DrawGradientLine, ColoursByWhereTheLineCrossesTheBaseline) {
    struct Case {
        const char* name;
        GradientLine line;
        RgbValue expected;
    };
    auto with = [](auto change) {
        GradientLine g;
        change(g);
        return g;
    };
    // In the case names t is the share of colour 1. Linear column 10 of 40 has t 0.75, giving 150,
    // 50, 50; with the baseline reversed t is 0.25, giving 50, 150, 70. Mirrored mode has t 1 at
    // both edges and 0 in the middle, and fade puts black in place of colour 2. The last three
    // cases have no usable width to divide by: the span is 0, or half of 1 in whole numbers.
    const Case cases[] = {
        {"linear, a quarter in", with([](GradientLine& g) { g.column = 10; }),
         MakeRgbValue(150, 50, 50)},
        {"linear, baseline drawn leftward", with([](GradientLine& g) {
             g.column = 10;
             g.baseFrom = 40;
             g.baseTo = 0;
         }),
         MakeRgbValue(50, 150, 70)},
        {"linear at the left edge", with([](GradientLine& g) { g.column = 0; }), quad(kColour1)},
        {"linear at the right edge", with([](GradientLine& g) { g.column = 40; }), quad(kColour2)},
        {"mirrored middle", with([](GradientLine& g) { g.mode = 0; }), quad(kColour2)},
        {"mirrored left edge", with([](GradientLine& g) {
             g.mode = 0;
             g.column = 0;
         }),
         quad(kColour1)},
        {"mirrored right edge", with([](GradientLine& g) {
             g.mode = 0;
             g.column = 40;
         }),
         quad(kColour1)},
        {"fade is black at t 0", with([](GradientLine& g) {
             g.mode = 0;
             g.fade = 1;
         }),
         0},
        {"fade at t 1 is colour 1", with([](GradientLine& g) {
             g.fade = 1;
             g.column = 0;
         }),
         quad(kColour1)},
        {"linear over no span", with([](GradientLine& g) { g.selLeft = g.selRight = 20; }),
         quad(kColour2)},
        {"mirrored over half 0 at the start", with([](GradientLine& g) {
             g.mode = 0;
             g.selLeft = 20;
             g.selRight = 21;
         }),
         quad(kColour2)},
        {"mirrored over half 0 beyond it", with([](GradientLine& g) {
             g.mode = 0;
             g.selLeft = 20;
             g.selRight = 21;
             g.column = 22;
         }),
         quad(kColour1)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(drawGradient(c.line), c.expected);
    }
}

TEST(DrawGradientLine, DrawsItsSegmentsInsideTheLayer) {
    EffectFixture* f = nullptr;
    GradientLine g;
    g.column = 12;
    drawGradient(g, &f);
    for (int y = 0; y < 40; ++y) EXPECT_TRUE(painted(*f, 12, y)) << y;
    EXPECT_FALSE(painted(*f, 11, 20));
    EXPECT_FALSE(painted(*f, 0, 39));

    // E(0) on the canvas: a one-pixel line joins it to P along the top row.
    g.intercept = 0;
    drawGradient(g, &f);
    // P is the line's upper end, at view row 0, hence layer row 39. The joining line therefore
    // runs along that row from column 0 to column 12.
    for (int x = 0; x <= 12; ++x) EXPECT_TRUE(painted(*f, x, 39)) << x;

    // Width 0 draws nothing.
    g.width = 0;
    drawGradient(g, &f);
    EXPECT_FALSE(painted(*f, 12, 20));

    // The crossing off the layer: E(0) is joined to P instead.
    g = GradientLine{};
    g.column = 60;
    g.intercept = 10;
    drawGradient(g, &f);
    // Intercept 10 is view row 10, so E(0) lies at layer row 39 - 10 = 29.
    EXPECT_TRUE(painted(*f, 0, 29));
    EXPECT_FALSE(painted(*f, 40, 0));
}

TEST(DrawGradientLine, WalksOnlyThePartOfAFarLineThatReachesTheLayer) {
    auto f = canvas(41, 40);
    // The far end is two billion rows above the layer, yet its distance to row 39 still fits a
    // 32-bit int. Stepping there pixel by pixel would take two billion steps for 40 visible ones.
    const Point far{20, -2000000000}, a{20, 0}, b{20, 39};
    f->engine.DrawGradientLine(0, 0, 40, 39, 0, 20, 40, 20, far, a, b, kColour1, kColour2,
                               *f->state, 0, 1, 1.0, -100, 0.0, 1, 0);
    for (int y = 0; y < 40; ++y) EXPECT_TRUE(painted(*f, 20, y)) << y;
    EXPECT_FALSE(painted(*f, 21, 5));
}

// The routine walks rows whatever the pattern's direction; a plain pixel-by-pixel
// statement of each band's and line's place must give the same bytes, also where bands
// cross, past half the canvas and on layers larger or smaller than the canvas.
TEST(DrawPattern, RowWalkEqualsThePixelByPixelRule) {
    // The fixed seed makes a failing round repeatable.
    std::mt19937 rng(2024);
    for (int round = 0; round < 600; ++round) {
        const int w = 1 + int(rng() % 48), h = 1 + int(rng() % 48);
        EffectFixture f(w, h);
        f.Randomise(unsigned(round));
        // The canvas size is drawn apart from the layer size, so either may be the larger in each
        // direction.
        f.state->canvasWidth = 1 + int(rng() % 56);
        f.state->canvasHeight = 1 + int(rng() % 56);
        const int kind = int(rng() % 8);
        // INT_MAX makes a counter that adds n, or a multiple of it, overflow a 32-bit int.
        // Ordinary values reach 40, beyond half of the largest canvas side, so opposite bands
        // cross.
        const int n = round % 50 == 0 ? INT_MAX : 1 + int(rng() % 40);
        const ColorRef c1 = ColorRef(rng() & 0xFFFFFF), c2 = ColorRef(rng() & 0xFFFFFF);

        LayerRecord& r = f.Layer();
        // Both planes are copied before either side draws. The reference then starts from the same
        // random content, and pixels that should stay untouched are compared as well.
        std::vector<uint8_t> colour(f.state->workColour.get(), f.state->workColour.get() + r.colourBytes);
        std::vector<uint8_t> alpha(f.state->workAlpha.get(), f.state->workAlpha.get() + r.alphaBytes);
        ReferencePattern(kind, n, c1, c2, f.state->canvasWidth, f.state->canvasHeight,
                         PatternPlanes{colour.data(), r.rowBytes, alpha.data(), w, h});
        f.engine.DrawPattern(kind, n, c1, c2, *f.state, 0);

        const std::string what = "kind " + std::to_string(kind) + " n " + std::to_string(n) +
                                 " layer " + std::to_string(w) + "x" + std::to_string(h) +
                                 " canvas " + std::to_string(f.state->canvasWidth) + "x" +
                                 std::to_string(f.state->canvasHeight);
        ASSERT_TRUE(std::equal(colour.begin(), colour.end(), f.state->workColour.get())) << what;
        ASSERT_TRUE(std::equal(alpha.begin(), alpha.end(), f.state->workAlpha.get())) << what;
    }
}

// Lines by their definition, pixel by pixel: kind 4 rows y = 0 mod n, 5 columns, 6 and 7
// the diagonals x - y + L and x + y = 0 mod n, L the longer side of the canvas.
TEST(DrawPattern, LinesLieWhereTheirDefinitionPutsThem) {
    std::mt19937 rng(77);
    for (int round = 0; round < 300; ++round) {
        const int w = 1 + int(rng() % 40), h = 1 + int(rng() % 40);
        auto f = canvas(w, h);
        f->state->canvasWidth = 1 + int(rng() % 50);
        f->state->canvasHeight = 1 + int(rng() % 50);
        const int kind = 4 + int(rng() % 4);
        // With n at INT_MAX kind 4 keeps only row 0, kind 5 only column 0 and kind 7 only pixel 0,
        // 0. Kind 6 draws nothing, as x - y + L is at least 1 and far below n.
        const int64_t n = round % 30 == 0 ? INT_MAX : 1 + int(rng() % 12);
        f->engine.DrawPattern(kind, int(n), kColour1, kColour2, *f->state, 0);
        const int64_t W = f->state->canvasWidth, H = f->state->canvasHeight, L = std::max(W, H);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                // Inside the canvas y is less than L, so x - y + L stays positive and % needs no
                // sign correction. Layer pixels beyond the canvas must stay clear.
                const bool on = x < W && y < H &&
                                (kind == 4   ? y % n == 0
                                 : kind == 5 ? x % n == 0
                                 : kind == 6 ? (x - y + L) % n == 0
                                             : (x + y) % n == 0);
                ASSERT_EQ(painted(*f, x, y), on) << "kind " << kind << " n " << n << " at " << x
                                                 << "," << y;
            }
    }
}

// The two previews the benchmark times, on a canvas of the same shape.
TEST(DrawPattern, TheBenchmarkedFrameAndLinesEqualTheReference) {
    // Kind 7 with n 2 paints every pixel whose x + y is even, which is half the layer.
    for (auto [kind, n] : {std::pair{2, 30}, std::pair{7, 2}}) {
        EffectFixture f(400, 300, 0, 0);
        LayerRecord& r = f.Layer();
        std::vector<uint8_t> colour(f.state->workColour.get(), f.state->workColour.get() + r.colourBytes);
        std::vector<uint8_t> alpha(f.state->workAlpha.get(), f.state->workAlpha.get() + r.alphaBytes);
        const ColorRef main = MakeColorRef(180, 120, 40), sub = MakeColorRef(30, 60, 200);
        ReferencePattern(kind, n, main, sub, 400, 300, PatternPlanes{colour.data(), r.rowBytes, alpha.data(), 400, 300});
        f.engine.DrawPattern(kind, n, main, sub, *f.state, 0);
        EXPECT_TRUE(std::equal(colour.begin(), colour.end(), f.state->workColour.get())) << kind;
        EXPECT_TRUE(std::equal(alpha.begin(), alpha.end(), f.state->workAlpha.get())) << kind;
    }
}
