#include "tests/image/EffectFixture.h"

#include "image/EffectPixels.h"
#include "platform/Rand15.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <limits>
#include <random>
#include <set>
#include <utility>

namespace {

uint64_t workChecksum(const EffectFixture& f) {
    uint64_t h = 1469598103934665603ull;
    auto mix = [&h](const uint8_t* p, int64_t n) {
        for (int64_t i = 0; i < n; ++i)
            h = (h ^ p[i]) * 1099511628211ull;
    };
    mix(f.state->workColour.get(), f.state->workSize);
    mix(f.state->workAlpha.get(), f.state->workAlphaBytes);
    return h;
}

uint8_t blueOf(RgbValue c) {
    return uint8_t(c);
}

// The pixels whose selection mask byte is 2, as (x, y).
std::set<std::pair<int, int>> marked(const EffectFixture& f, uint8_t code = 2) {
    std::set<std::pair<int, int>> out;
    for (int y = 0; y < f.height; ++y)
        for (int x = 0; x < f.width; ++x)
            if (f.state->selectionMask[y * f.width + x] == code) out.insert({x, y});
    return out;
}

TEST(PaintDab, RowsPastThreeFromTheMiddleArePulledTowardTheLayer) {
    struct Case {
        int size;
        int row;          // offset from the dab's first row
        uint8_t expected; // 255 painted over 0
    };
    const Case cases[] = {
        {5, 0, 255},   {5, 2, 255},   {5, 4, 255}, // |r| never above 3
        {15, 0, 109},  {15, 14, 109},              // 255 - 255 x 4/7
        {15, 1, 145},  {15, 3, 218},  {15, 4, 255}, {15, 7, 255},
        {15, 10, 255}, {15, 11, 218}, {8, 0, 191},  {8, 7, 255}, // half 4: r runs 4 .. -3
    };
    for (const Case& c : cases) {
        EffectFixture f(20, 20, 0, 100);
        f.engine.PaintDab(2, 3, MakeRgbValue(255, 255, 255), uint8_t(c.size), *f.state, 0, 0, 0);
        for (int col = 2; col < 2 + c.size; ++col)
            ASSERT_EQ(blueOf(f.Work(col, 3 + c.row)), c.expected) << c.size << " row " << c.row;
        EXPECT_EQ(f.WorkAlpha(2, 3 + c.row), 255) << c.size;
        EXPECT_EQ(f.Work(2 + c.size, 3), 0u) << "column past the dab";
        EXPECT_EQ(f.Work(2, 3 + c.size), 0u) << "row past the dab";
        EXPECT_EQ(f.Layer().hasPicture, 1);
    }
}

TEST(PaintDab, NothingWhenTheFarCornerLeavesTheLayerOrTheSizeIsZero) {
    EffectFixture f(10, 10, 0, 0);
    const uint64_t untouched = workChecksum(f);
    f.engine.PaintDab(6, 0, MakeRgbValue(9, 9, 9), 5, *f.state, 0, 0, 0); // x + 4 = 10
    f.engine.PaintDab(0, 8, MakeRgbValue(9, 9, 9), 3, *f.state, 0, 0, 0); // y + 2 = 10
    f.engine.PaintDab(3, 3, MakeRgbValue(9, 9, 9), 0, *f.state, 0, 0, 0);
    f.engine.PaintDab(-9, -9, MakeRgbValue(9, 9, 9), 5, *f.state, 0, 0, 0); // wholly outside
    f.engine.PaintDab(3, 3, MakeRgbValue(9, 9, 9), 3, *f.state, 7, 0, 0);   // empty slot
    f.engine.PaintDab(3, 3, MakeRgbValue(9, 9, 9), 3, *f.state, 45, 0, 0);  // no slot
    EXPECT_EQ(workChecksum(f), untouched);

    // A dab hanging over the bottom-left edge paints only its part on the layer.
    f.engine.PaintDab(-2, -2, MakeRgbValue(9, 9, 9), 4, *f.state, 0, 0, 0);
    EXPECT_EQ(f.Work(0, 0), MakeRgbValue(9, 9, 9));
    EXPECT_EQ(f.Work(1, 1), MakeRgbValue(9, 9, 9));
    EXPECT_EQ(f.Work(2, 0), 0u);
    EXPECT_EQ(f.Work(0, 2), 0u);
}

TEST(PaintDab, SelectionLimitedDabsFollowTheMask) {
    // (x, y) unselected: nothing, though the rest of the square is selected.
    EffectFixture f(8, 8, 0, 60);
    f.SetMask(2, 2, 0);
    const uint64_t untouched = workChecksum(f);
    f.engine.PaintDab(2, 2, MakeRgbValue(200, 0, 0), 3, *f.state, 0, 1, 0);
    EXPECT_EQ(workChecksum(f), untouched);

    // The first unselected pixel, column by column from the bottom, ends the dab.
    EffectFixture g(8, 8, 0, 60);
    g.SetMask(3, 3, 0);
    g.engine.PaintDab(2, 2, MakeRgbValue(200, 0, 0), 3, *g.state, 0, 1, 0);
    for (int y = 2; y < 5; ++y)
        EXPECT_EQ(g.Work(2, y), MakeRgbValue(200, 0, 0)) << y;
    EXPECT_EQ(g.Work(3, 2), MakeRgbValue(200, 0, 0));
    EXPECT_EQ(g.Work(3, 3), 0u);
    EXPECT_EQ(g.Work(3, 4), 0u);
    EXPECT_EQ(g.Work(4, 2), 0u);
    // Without feather the dab's alpha is the layer's own at (x, y).
    EXPECT_EQ(g.WorkAlpha(2, 2), 60);

    // Unlimited dabs ignore the mask and make the pixels opaque.
    EffectFixture u(8, 8, 0, 60);
    u.SetMask(3, 3, 0);
    u.engine.PaintDab(2, 2, MakeRgbValue(200, 0, 0), 3, *u.state, 0, 0, 0);
    EXPECT_EQ(u.Work(3, 3), MakeRgbValue(200, 0, 0));
    EXPECT_EQ(u.WorkAlpha(3, 3), 255);
}

TEST(PaintDab, AlphaNeverDropsBelowTheLayersAndFeatherSoftensIt) {
    // Two selected rows at the bottom of a 6 x 6 layer.
    EffectFixture f(6, 6, 0, 0);
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 6; ++x)
            f.SetMask(x, y, y <= 1 ? 1 : 0);
    f.SetAlpha(3, 0, 250);
    f.LoadWork();
    // Radius 2 at (2, 0): the 5 x 5 window holds 10 selected pixels, (10 - 8) x 256 / 8 = 64,
    // the alpha of the whole dab.
    f.engine.PaintDab(2, 0, MakeRgbValue(1, 2, 3), 2, *f.state, 0, 1, 2);
    EXPECT_EQ(f.WorkAlpha(2, 0), 64);
    EXPECT_EQ(f.WorkAlpha(2, 1), 64);
    EXPECT_EQ(f.WorkAlpha(3, 0), 250); // the layer's own alpha is higher
    EXPECT_EQ(f.Work(3, 1), MakeRgbValue(1, 2, 3));
}

TEST(PaintDab, TextLayersGetOneCoverageByteIndexedCanvasesTheNearestEntry) {
    EffectFixture t(6, 6, 0, 0, 24, 0, kLayerText);
    std::memset(t.state->workColour.get(), 0, size_t(t.state->workSize));
    t.engine.PaintDab(1, 1, MakeRgbValue(10, 20, 30), 4, *t.state, 0, 0, 0);
    int set = 0;
    for (int i = 0; i < t.state->workSize; ++i)
        set += t.state->workColour[i] != 0;
    EXPECT_EQ(set, 1);
    EXPECT_EQ(t.state->workColour[1 * t.Layer().rowBytes + 1], 255);
    EXPECT_EQ(t.WorkAlpha(1, 1), 255);
    EXPECT_EQ(t.WorkAlpha(2, 1), 0);

    EffectFixture f(4, 4, 0, 30, 8, 2);
    f.state->palette[0] = {0, 0, 0, 0};
    f.state->palette[1] = {20, 20, 220, 0}; // blue, green, red
    f.SetMask(1, 1, 0);
    f.LoadWork();
    f.state->workAlpha[1 * 4 + 1] = 7;
    // Selection-limited: every pixel of the square takes the index, only selected ones
    // the dab's alpha (the layer's own at the start pixel).
    f.engine.PaintDab(0, 0, MakeRgbValue(200, 30, 30), 2, *f.state, 0, 1, 0);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 2; ++x)
            EXPECT_EQ(f.Work(x, y), MakeRgbValue(220, 20, 20)) << x << y;
    EXPECT_EQ(f.WorkAlpha(0, 0), 30);
    EXPECT_EQ(f.WorkAlpha(1, 1), 7);
    EXPECT_EQ(f.WorkAlpha(1, 0), 30);
    f.engine.PaintDab(2, 2, MakeRgbValue(200, 30, 30), 2, *f.state, 0, 0, 0);
    EXPECT_EQ(f.WorkAlpha(3, 3), 255);
}

TEST(SoftBrush, CoversItsSquareUpToRadius25) {
    // Radius 30 paints as 25: the 50 x 50 square from (x - 25, y - 25) without softness.
    EffectFixture f(80, 80, 0, 0);
    f.engine.SoftBrushDab(0, 40, 40, MakeColorRef(0, 0, 250), 30, *f.state, 0, false);
    int painted = 0;
    for (int y = 0; y < 80; ++y)
        for (int x = 0; x < 80; ++x) {
            const bool in = x >= 15 && x < 65 && y >= 15 && y < 65;
            const bool p = f.Work(x, y) == MakeRgbValue(0, 0, 250);
            ASSERT_EQ(p, in) << x << "," << y;
            if (in) {
                ASSERT_EQ(f.WorkAlpha(x, y), 255);
            }
            painted += p;
        }
    EXPECT_EQ(painted, 2500);

    // Soft: pure colour at the centre, a blend toward the work colour further out, and
    // nothing at d2 >= e^2 / 2 (here e = 4, R2 = 8).
    EffectFixture s(20, 20, MakeRgbValue(0, 0, 0), 255);
    s.engine.SoftBrushDab(0, 10, 10, MakeColorRef(0, 0, 200), 4, *s.state, 0, true);
    EXPECT_EQ(s.Work(10, 10), MakeRgbValue(0, 0, 200));
    EXPECT_EQ(s.Work(11, 10), MakeRgbValue(0, 0, 175)); // E = 1/8
    EXPECT_EQ(s.Work(12, 12), 0u);                      // d2 = 8
    EXPECT_EQ(s.Work(8, 9), MakeRgbValue(0, 0, 75));    // d2 = 5: (1 - 5/8) x 200
}

// The soft brush's colour dab pixel by pixel through the accessors.
void plainSoftDab(EffectFixture& f, int x, int y, ColorRef colour, int radius, bool soft) {
    EffectPixels px(f.engine, *f.state, 0);
    const RgbValue paint = ZuGrim::SwapRedBlue(colour) & 0xFFFFFF;
    const int e = std::min(radius, 25);
    const float r2 = float(e) * float(e) / 2.0f;
    for (int j = std::max(0, y - e); j < std::min(f.height, y + e); ++j)
        for (int i = std::max(0, x - e); i < std::min(f.width, x + e); ++i) {
            if (px.Mask(i, j) == 0) continue;
            const float d2 = float((x - i) * (x - i) + (y - j) * (y - j));
            const float k = soft ? std::min(1.0f, d2 / r2) : 0.0f;
            if (k >= 1.0f) continue;
            const RgbValue work = f.Work(i, j);
            RgbValue out = 0;
            for (int c = 0; c < 3; ++c) {
                const float w = float((work >> (8 * c)) & 0xFF);
                const float p = float((paint >> (8 * c)) & 0xFF);
                out |= RgbValue(static_cast<int>(k * w + (1.0f - k) * p)) << (8 * c);
            }
            px.Paint(i, j, out, true);
            px.SetWorkAlpha(i, j, 255);
        }
}

TEST(SoftBrush, RowFormEqualsThePlainDabOnRandomLayers) {
    std::mt19937 rng(41);
    for (int round = 0; round < 3; ++round) {
        EffectFixture fast(57, 43), plain(57, 43);
        fast.Randomise(round + 1);
        plain.Randomise(round + 1);
        if (round == 2) // a mask narrower than the layer
            fast.state->maskWidth = plain.state->maskWidth = 40;
        EffectPixels px(fast.engine, *fast.state, 0);
        for (int dab = 0; dab < 200; ++dab) {
            const int x = int(rng() % 77) - 10, y = int(rng() % 63) - 10;
            const int radius = 2 + int(rng() % 30);
            const bool soft = rng() % 4 != 0;
            const ColorRef colour = ColorRef(rng() & 0xFFFFFF);
            fast.engine.SoftBrushDab(px, 0, x, y, colour, radius, soft);
            plainSoftDab(plain, x, y, colour, radius, soft);
        }
        ASSERT_EQ(workChecksum(fast), workChecksum(plain)) << round;
        EXPECT_EQ(fast.Layer().hasPicture, plain.Layer().hasPicture);
    }
}

TEST(SoftBrush, TheEraserClearsTheCentreAndKeepsTheCorners) {
    EffectFixture f(30, 30, 0, 200);
    f.engine.SoftBrushDab(1, 15, 15, 0, 6, *f.state, 0, true);
    EXPECT_EQ(f.WorkAlpha(15, 15), 0);
    EXPECT_EQ(f.WorkAlpha(9, 9), 200);   // d2 = 72 = 4 R2
    EXPECT_EQ(f.WorkAlpha(20, 20), 200); // d2 = 50 > R2 = 18
    EXPECT_EQ(f.WorkAlpha(16, 15), 11);  // trunc(1/18 x 200)
    EXPECT_EQ(f.WorkAlpha(22, 15), 200); // outside the square: untouched

    // Unsoft: the whole square cleared.
    EffectFixture u(30, 30, 0, 200);
    u.engine.SoftBrushDab(1, 15, 15, 0, 6, *u.state, 0, false);
    EXPECT_EQ(u.WorkAlpha(9, 9), 0);
    EXPECT_EQ(u.WorkAlpha(20, 20), 0);
    EXPECT_EQ(u.WorkAlpha(21, 21), 200);

    // Radius 1 takes 50 off the layer's alpha, never below 0; an unselected pixel stays.
    EffectFixture r(4, 4, 0, 120);
    r.SetAlpha(2, 2, 30);
    r.SetMask(3, 3, 0);
    r.LoadWork();
    r.engine.SoftBrushDab(1, 1, 1, 0, 1, *r.state, 0, true);
    r.engine.SoftBrushDab(1, 2, 2, 0, 1, *r.state, 0, true);
    r.engine.SoftBrushDab(1, 3, 3, 0, 1, *r.state, 0, true);
    EXPECT_EQ(r.WorkAlpha(1, 1), 70);
    EXPECT_EQ(r.WorkAlpha(2, 2), 0);
    EXPECT_EQ(r.WorkAlpha(3, 3), 120);
}

TEST(SoftBrush, OddRadiiKeepTheHalfInTheirReach) {
    // e = 3: R2 = 4.5, so a pixel at d2 = 4 still takes 1/9 of the paint and keeps 8/9 of
    // the layer's alpha under the eraser.
    EffectFixture f(10, 10, 0, 200);
    f.engine.SoftBrushDab(0, 5, 5, MakeColorRef(0, 0, 200), 3, *f.state, 0, true);
    EXPECT_EQ(f.Work(3, 5), MakeRgbValue(0, 0, 22));
    EXPECT_EQ(f.WorkAlpha(3, 5), 255);
    EXPECT_EQ(f.Work(7, 6), 0u); // d2 = 5

    EffectFixture e(10, 10, 0, 200);
    e.engine.SoftBrushDab(1, 5, 5, 0, 3, *e.state, 0, true);
    EXPECT_EQ(e.WorkAlpha(3, 5), 177);
}

TEST(DrawLine, PlotsBresenhamStepsAndMarksTheSelection) {
    EffectFixture f(10, 10);
    for (int i = 0; i < 100; ++i)
        f.state->selectionMask[i] = 0;
    EXPECT_TRUE(f.engine.MarkSelectionLine(0, 0, 3, 1, *f.state, 0));
    const std::set<std::pair<int, int>> expected{{0, 0}, {1, 0}, {2, 1}, {3, 1}};
    EXPECT_EQ(marked(f), expected);

    // Steep, backwards, and at scale 2 twice as long from the start.
    for (int i = 0; i < 100; ++i)
        f.state->selectionMask[i] = 0;
    f.engine.DrawLine(0, 1, 5, 4, 4, 0, 0, 1, *f.state, 0, true, false, 1.0);
    const std::set<std::pair<int, int>> steep{{5, 4}, {5, 3}, {5, 2}, {4, 1}, {4, 0}};
    EXPECT_EQ(marked(f), steep);
    for (int i = 0; i < 100; ++i)
        f.state->selectionMask[i] = 0;
    f.engine.DrawLine(0, 1, 1, 1, 3, 1, 0, 1, *f.state, 0, true, false, 2.0);
    EXPECT_EQ(marked(f).size(), 5u);
    EXPECT_TRUE(marked(f).count({5, 1}));

    // Kind 2 marks the end points' neighbours as handles first; the line's own points
    // then overwrite those on it.
    for (int i = 0; i < 100; ++i)
        f.state->selectionMask[i] = 0;
    f.engine.DrawLine(0, 2, 0, 5, 4, 5, 0, 1, *f.state, 0, true, false, 1.0);
    const std::set<std::pair<int, int>> handles{{0, 6}, {0, 4}, {5, 5}, {4, 6}, {4, 4}};
    EXPECT_EQ(marked(f, 5), handles);
    EXPECT_EQ(marked(f).size(), 5u);

    // Width 0 with clip refuses; without clip it plots nothing.
    EXPECT_FALSE(f.engine.DrawLine(0, 0, 0, 0, 5, 5, 0, 0, *f.state, 0, true, false, 1.0));
    const uint64_t before = workChecksum(f);
    EXPECT_TRUE(f.engine.DrawLine(0, 0, 0, 0, 5, 5, 0, 0, *f.state, 0, false, false, 1.0));
    EXPECT_EQ(workChecksum(f), before);
}

TEST(DrawLine, KindZeroStampsTheBrushAndClearsTheEffectMaskFlag) {
    EffectFixture f(12, 6, 0, 0);
    f.engine.m_bUseEffectMask = 1;
    EXPECT_TRUE(f.engine.DrawLine(0, 0, 1, 2, 9, 2, MakeColorRef(255, 0, 0), 1, *f.state, 0, true,
                                  false, 1.0));
    EXPECT_EQ(f.engine.m_bUseEffectMask, 0);
    for (int x = 0; x < 12; ++x) {
        const bool on = x >= 1 && x <= 9;
        EXPECT_EQ(f.Work(x, 2) == MakeRgbValue(255, 0, 0), on) << x;
        EXPECT_EQ(f.WorkAlpha(x, 2), on ? 255 : 0) << x;
    }
    // Non-finite and huge scales stay bounded.
    EXPECT_TRUE(f.engine.DrawLine(0, 0, 1, 2, 9, 2, 0, 1, *f.state, 0, true, false, 1e300));
    EXPECT_TRUE(f.engine.DrawLine(0, 0, 1, 2, 9, 2, 0, 1, *f.state, 0, true, false,
                                  std::numeric_limits<double>::quiet_NaN()));
}

namespace {

// The line's points, every step walked as the rule states it.
std::set<std::pair<int, int>> bresenham(int x1, int y1, int x2, int y2, int width, int height) {
    std::set<std::pair<int, int>> out;
    const int64_t nx = std::llabs(int64_t(x2) - x1), ny = std::llabs(int64_t(y2) - y1);
    const int sx = x2 >= x1 ? 1 : -1, sy = y2 >= y1 ? 1 : -1;
    int64_t x = x1, y = y1;
    auto plot = [&] {
        if (x >= 0 && y >= 0 && x < width && y < height) out.insert({int(x), int(y)});
    };
    if (nx < ny) {
        int64_t t = 2 * nx - ny;
        for (int64_t step = 0; step <= ny; ++step) {
            plot();
            y += sy;
            x += t >= 1 ? sx : 0;
            t += t >= 1 ? 2 * nx - 2 * ny : 2 * nx;
        }
    } else {
        int64_t t = 2 * ny - nx;
        for (int64_t step = 0; step <= nx; ++step) {
            plot();
            x += sx;
            y += t >= 1 ? sy : 0;
            t += t >= 1 ? 2 * ny - 2 * nx : 2 * ny;
        }
    }
    return out;
}

} // namespace

TEST(DrawLine, SkipsOnlyTheStepsOffTheLayer) {
    EffectFixture f(20, 14);
    std::mt19937 rng(5);
    for (int run = 0; run < 400; ++run) {
        const int x1 = int(rng() % 140) - 60, y1 = int(rng() % 140) - 60;
        const int x2 = int(rng() % 140) - 60, y2 = int(rng() % 140) - 60;
        for (int i = 0; i < 20 * 14; ++i)
            f.state->selectionMask[i] = 0;
        f.engine.DrawLine(0, 1, x1, y1, x2, y2, 0, 1, *f.state, 0, true, false, 1.0);
        ASSERT_EQ(marked(f), bresenham(x1, y1, x2, y2, 20, 14))
            << x1 << "," << y1 << " to " << x2 << "," << y2;
    }

    // A line from two billion pixels away reaches the layer, brush and mark alike.
    for (int i = 0; i < 20 * 14; ++i)
        f.state->selectionMask[i] = 0;
    f.engine.MarkSelectionLine(7 - 2000000000, 9 - 2000000000, 7, 9, *f.state, 0);
    std::set<std::pair<int, int>> diagonal;
    for (int x = 0; x <= 7; ++x)
        diagonal.insert({x, x + 2});
    EXPECT_EQ(marked(f), diagonal);
    EffectFixture g(20, 14, 0, 0);
    g.engine.DrawLine(0, 0, 4, 2000000000, 4, 3, MakeColorRef(0, 0, 250), 1, *g.state, 0, true,
                      true, 1.0);
    for (int y = 0; y < 14; ++y)
        EXPECT_EQ(g.Work(4, y) == MakeRgbValue(0, 0, 250), y >= 3) << y;
}

TEST(DrawCircle, StampsTheRingPointsAndRadiusZeroOnlyTheCentre) {
    EffectFixture f(9, 9, 0, 0);
    f.engine.DrawCircle(4, 4, 0, MakeColorRef(0, 255, 0), 1, *f.state, 0);
    for (int y = 0; y < 9; ++y)
        for (int x = 0; x < 9; ++x)
            EXPECT_EQ(f.WorkAlpha(x, y), x == 4 && y == 4 ? 255 : 0) << x << "," << y;

    EffectFixture g(11, 11, 0, 0);
    g.engine.DrawCircle(5, 5, 3, MakeColorRef(0, 255, 0), 1, *g.state, 0);
    std::set<std::pair<int, int>> ring;
    for (int y = 0; y < 11; ++y)
        for (int x = 0; x < 11; ++x)
            if (g.WorkAlpha(x, y) == 255) ring.insert({x - 5, y - 5});
    // r = 3: the axis points, then (1, 3) and (3, 1) in each octant; i = 2 meets c = 2.
    std::set<std::pair<int, int>> expected{{0, 3}, {0, -3}, {3, 0}, {-3, 0}};
    for (int sx : {1, -1})
        for (int sy : {1, -1}) {
            expected.insert({sx, 3 * sy});
            expected.insert({3 * sx, sy});
            expected.insert({2 * sx, 2 * sy});
        }
    EXPECT_EQ(ring, expected);
}

TEST(Spray, IsRepeatableAfterAResetAndBlendsMoreOnOuterRings) {
    auto run = [](EffectFixture& f) {
        Rand15::Reset();
        f.engine.Spray(20, 20, MakeColorRef(250, 0, 0), 8, *f.state, 0);
    };
    EffectFixture f(40, 40, MakeRgbValue(0, 0, 200), 255);
    run(f);
    EXPECT_EQ(workChecksum(f), 0xc865e1320f70da5ull);
    EffectFixture again(40, 40, MakeRgbValue(0, 0, 200), 255);
    run(again);
    EXPECT_EQ(workChecksum(again), workChecksum(f));

    // The first ring (strength 1/8 less up to 0.2) is pure paint; the outermost (7/8)
    // moves the paint most of the way toward the blue beneath.
    // The first draw (41) leaves strength 1/8 below 0.2: (20, 21) gets the paint itself.
    EXPECT_EQ(f.Work(20, 21), MakeRgbValue(250, 0, 0));
    EXPECT_GE(int((f.Work(21, 20) >> 16) & 0xFF), 244);
    const RgbValue outer = f.Work(27, 20);
    EXPECT_LT(int((outer >> 16) & 0xFF), 250);
    EXPECT_GT(int(outer & 0xFF), 100);
    // The mark window starts at (x - r, y - r); the effect mask is a fresh one of the layer's size.
    EXPECT_EQ(f.engine.m_nStampX, 12);
    EXPECT_EQ(f.engine.m_stamp[9][8], 1); // (21, 20)
    ASSERT_NE(f.engine.EffectMaskOfSize(40, 40), nullptr);
    // Nothing beyond the outer ring.
    EXPECT_EQ(f.Work(28, 20), MakeRgbValue(0, 0, 200));
    EXPECT_EQ(f.Work(20, 12), MakeRgbValue(0, 0, 200));
}

TEST(Spray, StopsAtTheFirstRingThatLeavesTheLayer) {
    EffectFixture f(10, 10, MakeRgbValue(0, 0, 200), 255);
    Rand15::Reset();
    f.engine.Spray(2, 5, MakeColorRef(250, 0, 0), 20, *f.state, 0);
    // Rings 1 and 2 fit; ring 3 paints (2, 8), (2, 2) and (5, 5), then (-1, 5) ends the spray.
    EXPECT_NE(f.Work(5, 5), MakeRgbValue(0, 0, 200));
    EXPECT_EQ(f.Work(6, 5), MakeRgbValue(0, 0, 200));
    EXPECT_EQ(f.Work(2, 9), MakeRgbValue(0, 0, 200));
}

TEST(PixelWriters, LayerPixelAndFeatherSelection) {
    EffectFixture f(4, 4, 0, 10);
    f.engine.PaintLayerPixel(2, 1, MakeColorRef(9, 8, 7), *f.state, 0);
    EXPECT_EQ(f.engine.GetLayerPixelColor(*f.state, 0, 2, 1) & 0xFFFFFF, MakeRgbValue(9, 8, 7));
    EXPECT_EQ(ZuGrim::GetLayerAlpha(*f.state, 0, 2, 1), 255);
    f.engine.PaintLayerPixel(4, 1, MakeColorRef(9, 8, 7), *f.state, 0); // outside: nothing

    // A 10 x 10 selected block in 20 x 20: the block's corner sees 9 selected pixels of its
    // 5 x 5 window, (9 - 8) x 256 / 8 = 32, inverted 223; its inside 0.
    EffectFixture g(20, 20, 0, 255);
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 20; ++x)
            g.SetMask(x, y, x >= 5 && x < 15 && y >= 5 && y < 15);
    g.engine.FeatherSelection(*g.state, 0, 2);
    EXPECT_EQ(g.WorkAlpha(5, 5), 150);
    EXPECT_EQ(g.Layer().effectPlane[5 * 20 + 5], 223);
    EXPECT_EQ(g.WorkAlpha(10, 10), 0);
    EXPECT_EQ(g.WorkAlpha(2, 2), 255); // unselected
}

TEST(BrushWriters, CoordinatesAndSizesFarOutsideAreSafe) {
    // Each writer with centres and sizes past any layer, and on a 1 x 1 layer; run under
    // the sanitizers this shows that nothing wraps or writes out of bounds.
    EffectFixture f(1, 1, 0, 0);
    const int far[] = {INT_MIN, INT_MIN + 1, -70000, -1, 0, 1, 70000, INT_MAX - 1, INT_MAX};
    for (int x : far)
        for (int y : far) {
            f.engine.PaintDab(x, y, 0xFFFFFF, 255, *f.state, 0, 1, 5);
            f.engine.PaintDab(x, y, 0xFFFFFF, 1, *f.state, 0, 0, 0);
            f.engine.SoftBrushDab(0, x, y, 0xFFFFFF, 25, *f.state, 0, true);
            f.engine.SoftBrushDab(1, x, y, 0, INT_MAX, *f.state, 0, false);
            f.engine.SprayDab(x, y, 0xFFFFFF, 3, 0.5f, *f.state, 0);
            f.engine.DrawLine(0, 2, x, y, 0, 0, 0xFFFFFF, 1, *f.state, 0, false, true, 1.0);
        }
    for (int r : {INT_MIN, -5, 0, 3, 200000, INT_MAX}) {
        f.engine.DrawCircle(0, 0, r, 0xFFFFFF, 2, *f.state, 0);
        f.engine.DrawCircle(INT_MAX, INT_MIN, r, 0xFFFFFF, 2, *f.state, 0);
        f.engine.Spray(0, 0, 0xFFFFFF, r, *f.state, 0);
        f.engine.Spray(INT_MIN, INT_MAX, 0xFFFFFF, r, *f.state, 0);
    }
    EXPECT_EQ(f.WorkAlpha(0, 0), 255); // the centre dabs landed
}

} // namespace
