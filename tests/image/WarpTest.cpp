/*
 * Warps small layers onto quadrilaterals and checks the work buffers against worked values,
 * against a one-pass reference, or for bytes that must stay as they were. Most warps go through
 * warp(), which measures the box, makes a blank target of that size and runs the engine on it;
 * boxColour and boxAlpha then read the result from the top down. plainWarp sums the same cells
 * without bands or threads and serves as the reference for the threaded runs. The exact mode rests
 * on QuadPixelOverlap, which has tests of its own and counts in quarter pixels, 4 being a whole
 * one.
 */
#include "image/RowPool.h"
#include "image/ZuGrim.h"
#include "platform/ProgressSink.h"
#include "tests/image/EffectFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

namespace {

struct Quad {
    Point corners[4];
};

// Warps the source's layer onto the quadrilateral into a fresh target of the box's size.
struct WarpRun {
    std::unique_ptr<EffectFixture> target;
    bool ok = false;
};

// The quadrilateral comes by value, so the caller's corners stay as they were whatever the calls
// here do with them. An empty box still gets a 1 x 1 target. Colour and alpha start at 0, which
// lets a test recognise pixels that were not painted.
WarpRun warp(EffectFixture& source, Quad quad, bool exact) {
    int minX = 0, minY = 0, bw = 0, bh = 0;
    ZuGrim::FreeTransformBounds(quad.corners, minX, minY, bw, bh);
    WarpRun run;
    run.target = std::make_unique<EffectFixture>(std::max(bw, 1), std::max(bh, 1), 0, 0);
    run.ok = source.engine.FreeTransform(0, 0, bw, bh, quad.corners, *source.state, *run.target->state, 0, exact);
    return run;
}

// Box rows run from the top, layer rows from the bottom.
RgbValue boxColour(const WarpRun& run, int bx, int by) {
    return run.target->Work(bx, run.target->height - 1 - by);
}
uint8_t boxAlpha(const WarpRun& run, int bx, int by) {
    return run.target->WorkAlpha(bx, run.target->height - 1 - by);
}

// The starting value -1 tells a sink that was never called from one that was last given 0.
class CountingSink : public ProgressSink {
public:
    void SetProgress(int percent) override {
        last = percent;
        ++calls;
    }
    int last = -1;
    int calls = 0;
};

} // namespace

TEST(FreeTransform, IdentityQuadKeepsColourAndLiftsAlpha) {
    struct Case {
        uint8_t alpha, expected;
    };
    // Each cell covers its own pixel wholly, and a whole pixel takes a quarter of the alpha,
    // truncated: 255 gives 63 and 200 gives 50, both above 25 and so 255; 84 gives 21 and becomes
    // 210; 83 gives 20 and stays 20.
    for (const Case c : {Case{255, 255}, Case{200, 255}, Case{84, 210}, Case{83, 20}}) {
        SCOPED_TRACE(int(c.alpha));
        EffectFixture source(3, 2, 0, c.alpha);
        // Red follows the column and green the row, so a swapped or mirrored pixel shows.
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 3; ++x) source.Set(x, y, MakeRgbValue(uint8_t(20 * x + 5), uint8_t(60 * y + 7), 50));
        CountingSink sink;
        source.engine.SetProgressSink(&sink);
        const WarpRun run = warp(source, Quad{{{0, 0}, {3, 0}, {3, 2}, {0, 2}}}, true);
        ASSERT_TRUE(run.ok);
        // The exact mode sets the progress back to 0 at its end, so 0 here also proves that the
        // sink was called.
        EXPECT_EQ(sink.last, 0);
        EXPECT_EQ(source.engine.m_nProgress, 0);
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 3; ++x) {
                const RgbValue in = source.engine.GetLayerPixelColor(*source.state, 0, x, y) & 0xFFFFFF;
                // Faint pixels keep their sums undivided: four quarter shares of the colour.
                const RgbValue expected =
                    c.expected > 20 ? in
                                    : MakeRgbValue(uint8_t(std::min(255u, 4 * ((in >> 16) & 0xFF))),
                                                   uint8_t(std::min(255u, 4 * ((in >> 8) & 0xFF))),
                                                   uint8_t(std::min(255u, 4 * (in & 0xFF))));
                // In the faint case green 67 of the upper row sums to 268 and is cut to 255, while
                // blue 50 gives 200.
                EXPECT_EQ(run.target->Work(x, y), expected) << x << "," << y;
                EXPECT_EQ(run.target->WorkAlpha(x, y), c.expected);
            }
    }
}

TEST(FreeTransform, HalfCoveredPixelsOfAnOpaqueCellTurnOpaque) {
    // A diamond cell covers half of each of the four box pixels.
    EffectFixture source(1, 1, MakeRgbValue(90, 80, 70));
    // Half a pixel is 2 quarters: the alpha share is 0.5, so 255 gives 127, which is above 25 and
    // becomes 255. The colour is added twice and divided by 2, which returns it unchanged.
    const WarpRun run = warp(source, Quad{{{1, 0}, {2, 1}, {1, 2}, {0, 1}}}, true);
    ASSERT_TRUE(run.ok);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 2; ++x) {
            EXPECT_EQ(run.target->WorkAlpha(x, y), 255);
            EXPECT_EQ(run.target->Work(x, y), MakeRgbValue(90, 80, 70));
        }
}

TEST(FreeTransform, DoubleSizeQuadRepeatsEachPixelInABlock) {
    auto source = std::make_unique<EffectFixture>(4, 3);
    source->Randomise(11);
    // All 4 * 3 alphas are made opaque. Random ones could drop a pixel or leave its sums
    // undivided, and the colours would no longer match the source.
    std::fill(source->Layer().alphaPlane.get(), source->Layer().alphaPlane.get() + 12, uint8_t(255));
    const WarpRun run = warp(*source, Quad{{{0, 0}, {8, 0}, {8, 6}, {0, 6}}}, true);
    ASSERT_TRUE(run.ok);
    ASSERT_EQ(run.target->width, 8);
    ASSERT_EQ(run.target->height, 6);
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 8; ++x) {
            // Layer and work rows both count from the bottom, so halving x and y is enough and no
            // row has to be flipped.
            EXPECT_EQ(run.target->Work(x, y), source->engine.GetLayerPixelColor(*source->state, 0, x / 2, y / 2) & 0xFFFFFF);
            EXPECT_EQ(run.target->WorkAlpha(x, y), 255);
        }
}

TEST(FreeTransform, TransparentPixelsAddNothing) {
    EffectFixture source(4, 4, MakeRgbValue(200, 0, 0), 0);
    // Layer rows count from the bottom, so row 3 of 4 is the top one.
    source.SetAlpha(0, 3, 255);   // the top-left pixel only
    for (const bool exact : {true, false}) {
        const WarpRun run = warp(source, Quad{{{0, 0}, {8, 0}, {8, 8}, {0, 8}}}, exact);
        ASSERT_TRUE(run.ok);
        EXPECT_EQ(boxAlpha(run, 0, 0), 255);
        EXPECT_EQ(boxColour(run, 1, 1), MakeRgbValue(200, 0, 0));
        for (int by = 0; by < 8; ++by)
            for (int bx = 0; bx < 8; ++bx) {
                // The opaque cell spans 0 to 2 on both axes. The exact mode paints pixels 0 and 1,
                // the fast mode pixel 2 as well, so only pixels beyond 2 must be empty in both
                // modes.
                if (bx > 2 || by > 2) {
                    EXPECT_EQ(boxAlpha(run, bx, by), 0) << bx << "," << by;
                }
            }
    }
}

TEST(FreeTransform, FastModeSpreadsEachCellOverItsBox) {
    EffectFixture source(3, 1, MakeRgbValue(0, 0, 0));
    source.Set(1, 0, MakeRgbValue(90, 0, 0));
    // Cell 1 spans x = 1 to 2 and, with one pixel more on the left, reaches pixels 0 to 2. Its red
    // of 90 is shared by two cells in pixel 0 and by three in pixel 1, giving 45 and 30.
    const WarpRun run = warp(source, Quad{{{0, 0}, {3, 0}, {3, 1}, {0, 1}}}, false);
    ASSERT_TRUE(run.ok);
    // Pixel 0 gathers cells 0 and 1, pixel 1 all three.
    EXPECT_EQ(run.target->Work(0, 0), MakeRgbValue(45, 0, 0));
    EXPECT_EQ(run.target->Work(1, 0), MakeRgbValue(30, 0, 0));
    EXPECT_EQ(run.target->WorkAlpha(1, 0), 255);
}

TEST(QuadPixelOverlap, QuarterPixelAreas) {
    struct Case {
        const char* name;
        Quad cell;
        int expected;
    };
    // The pixel is the square from (0, 0) to (1, 1), and a cell's corners are given relative to
    // it. The half triangle has its slanted side through (1, 1) and so still covers the whole
    // pixel; the diamond's side cuts it from (1, 0) to (0, 1) and leaves 2 quarters. Contact along
    // an edge and shapes without area count 0.
    const Case cases[] = {
        {"unit square", {{{0, 0}, {1, 0}, {1, 1}, {0, 1}}}, 4},
        {"half triangle", {{{0, 0}, {2, 0}, {0, 2}, {0, 0}}}, 4},
        {"lower half triangle", {{{0, 0}, {1, 0}, {1, 1}, {1, 1}}}, 2},
        {"diamond", {{{0, -1}, {1, 0}, {0, 1}, {-1, 0}}}, 2},
        {"covering", {{{-5, -5}, {5, -5}, {5, 5}, {-5, 5}}}, 4},
        {"disjoint", {{{3, 3}, {5, 3}, {5, 5}, {3, 5}}}, 0},
        {"touching edge", {{{1, 0}, {2, 0}, {2, 1}, {1, 1}}}, 0},
        {"collinear", {{{-1, -1}, {2, 2}, {-1, -1}, {2, 2}}}, 0},
        {"vertical line", {{{0, -3}, {0, 4}, {0, -3}, {0, 4}}}, 0},
        {"one point", {{{0, 0}, {0, 0}, {0, 0}, {0, 0}}}, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(ZuGrim::QuadPixelOverlap(c.cell.corners), c.expected) << c.name;
}

TEST(QuadPixelOverlap, SortAndAreaOfAPolygon) {
    Point points[5] = {{0, 0}, {0, 1}, {1, 1}, {1, 0}, {1, 1}};
    int count = 5;
    // The second (1, 1) is removed and count drops from 5 to 4. The area needs the points in order
    // round the outline, and the unit square then measures 4 quarters.
    ZuGrim::SortPolygonPoints(points, count);
    ASSERT_EQ(count, 4);
    EXPECT_EQ(ZuGrim::PolygonArea(points, count), 4);
    // A point on the edge counts as inside: x = 4 lies on the right side of the square, x = 5
    // beyond it.
    EXPECT_TRUE(ZuGrim::PointInQuad(Quad{{{0, 0}, {4, 0}, {4, 4}, {0, 4}}}.corners, 4, 2));
    EXPECT_FALSE(ZuGrim::PointInQuad(Quad{{{0, 0}, {4, 0}, {4, 4}, {0, 4}}}.corners, 5, 2));
}

TEST(FreeTransform, DegenerateQuadsFailOrEnd) {
    const Quad cases[] = {
        {{{0, 0}, {0, 0}, {5, 5}, {0, 5}}},     // two equal corners
        {{{0, 0}, {3, 0}, {6, 0}, {0, 4}}},     // three collinear
        {{{0, 0}, {6, 6}, {6, 0}, {0, 6}}},     // bow-tie
        {{{0, 0}, {0, 0}, {0, 0}, {0, 0}}},     // a point
        {{{0, 0}, {9, 0}, {9, 0}, {0, 0}}},     // a line
    };
    EffectFixture source(5, 4, MakeRgbValue(1, 2, 3));
    // Either answer is allowed here. What counts is that each call returns, and that a refusal
    // leaves the alpha at 0.
    for (const Quad& q : cases)
        for (const bool exact : {false, true}) {
            const WarpRun run = warp(source, q, exact);
            if (!run.ok) {
                // Nothing is painted: the work buffers are as the fixture made them.
                for (int i = 0; i < run.target->Layer().alphaBytes; ++i) EXPECT_EQ(run.target->state->workAlpha[i], 0);
            }
        }
    int minX, minY, bw, bh;
    Quad twoEqual = cases[0];
    ZuGrim::FreeTransformBounds(twoEqual.corners, minX, minY, bw, bh);
    std::vector<Point> grid;
    // The first row line joins corner 1 to corner 0. They are equal here, so the line has no
    // direction, no node can be found and the grid is refused.
    EXPECT_FALSE(ZuGrim::BuildQuadGrid(5, 4, twoEqual.corners, grid));
}

TEST(FreeTransform, RandomQuadsEndWithTheSourceKeptAndTheBoxFilledOrUntouched) {
    // The seed is fixed, so the counts of warped and refused runs checked at the end are the same
    // each time.
    std::mt19937 rng(2024);
    int warped = 0, refused = 0;
    for (int run = 0; run < 200; ++run) {
        SCOPED_TRACE(run);
        const int w = 1 + int(rng() % 6), h = 1 + int(rng() % 6);
        auto source = std::make_unique<EffectFixture>(w, h);
        source->Randomise(unsigned(run));
        const LayerRecord& in = source->Layer();
        // Copied before the warp, to be compared with the same planes afterwards.
        const std::vector<uint8_t> colour(in.colourRows.get(),
                                          in.colourRows.get() + in.colourBytes);
        const std::vector<uint8_t> alpha(in.alphaPlane.get(), in.alphaPlane.get() + in.alphaBytes);
        Quad q;
        // Corners from -4 to 20 on both axes, so a box often starts off the origin and the
        // quadrilateral may cross itself or collapse.
        for (Point& p : q.corners)
            p = Point{int(rng() % 25) - 4, int(rng() % 25) - 4};
        int minX = 0, minY = 0, bw = 0, bh = 0;
        ZuGrim::FreeTransformBounds(q.corners, minX, minY, bw, bh);
        const WarpRun result = warp(*source, q, run % 2 == 0);

        // The source layer is read only, and the target keeps the box's geometry.
        EXPECT_EQ(std::vector<uint8_t>(in.colourRows.get(), in.colourRows.get() + in.colourBytes),
                  colour);
        EXPECT_EQ(std::vector<uint8_t>(in.alphaPlane.get(), in.alphaPlane.get() + in.alphaBytes),
                  alpha);
        const LayerRecord& out = result.target->Layer();
        EXPECT_EQ(out.width, std::max(bw, 1));
        EXPECT_EQ(out.height, std::max(bh, 1));
        // The engine keeps the box size it was given, also after a refusal and also where it is 0,
        // while the target is never smaller than 1 x 1.
        EXPECT_EQ(source->engine.m_nBoxWidth, bw);
        EXPECT_EQ(source->engine.m_nBoxHeight, bh);
        // The exact pass hands the progress bar back at 0 when it ends.
        if (run % 2 == 0) {
            EXPECT_EQ(source->engine.m_nProgress, 0);
        }
        const ImageState& target = *result.target->state;
        const std::vector<uint8_t> workAlpha(target.workAlpha.get(),
                                             target.workAlpha.get() + out.alphaBytes);
        if (result.ok) {
            ++warped;
        } else {
            // A refusal says why and writes nothing into the box.
            ++refused;
            EXPECT_STREQ(source->engine.GetLastError(), "degenerate quadrilateral");
            EXPECT_EQ(workAlpha, std::vector<uint8_t>(workAlpha.size(), 0));
        }
    }
    // The random corners give both kinds of quadrilateral.
    EXPECT_GT(warped, 50);
    EXPECT_GT(refused, 0);
}

TEST(FreeTransform, BoxesBeyondThePictureLimitAreRefused) {
    EffectFixture source(2, 2);
    // The source is only 2 x 2; it is the width of the box, 40000, that goes beyond the limit.
    Quad q{{{0, 0}, {40000, 0}, {40000, 2}, {0, 2}}};
    EffectFixture target(1, 1);
    EXPECT_FALSE(source.engine.FreeTransform(0, 0, 40000, 2, q.corners, *source.state, *target.state, 0, false));
}

// The warp as its rule reads, in one pass over the whole box: every cell adds its colour to
// each box pixel of its bounds (one above and one left included), weighted by the quarter
// pixels it covers when exact, and each pixel's sums give its colour and alpha.
struct PlainWarp {
    std::vector<RgbValue> colour;
    std::vector<uint8_t> alpha;
};

// bw and bh must be the size that FreeTransformBounds gives for this quadrilateral, since the sums
// are laid out by it, row by row from the top.
PlainWarp plainWarp(EffectFixture& source, const Quad& quad, int bw, int bh, bool exact) {
    const int w = source.width, h = source.height;
    std::vector<Point> grid;
    // EXPECT rather than ASSERT, because a function that returns a value cannot use ASSERT. A
    // failure does not stop the loops below from reading the grid, so callers must pass
    // quadrilaterals that have one.
    EXPECT_TRUE(source.engine.BuildQuadGrid(w, h, quad.corners, grid));
    struct Sum {
        int64_t r = 0, g = 0, b = 0, n = 0, a = 0;
    };
    std::vector<Sum> sums(size_t(bw) * bh);
    for (int i = 0; i < h; ++i)
        for (int j = 0; j < w; ++j) {
            const int sy = h - 1 - i;
            const int p = source.Layer().alphaPlane[sy * w + j];
            // A transparent pixel adds no colour and no weight, so it cannot darken its
            // neighbours' average.
            if (p == 0) continue;
            const RgbValue c = source.engine.GetLayerPixelColor(*source.state, 0, j, sy);
            const Point* top = grid.data() + size_t(i) * (w + 1);
            const Point cell[4] = {top[j], top[j + 1], top[w + 1 + j + 1], top[w + 1 + j]};
            int minX = cell[0].x, maxX = minX, minY = cell[0].y, maxY = minY;
            for (const Point& k : cell) {
                minX = std::min(minX, k.x);
                maxX = std::max(maxX, k.x);
                minY = std::min(minY, k.y);
                maxY = std::max(maxY, k.y);
            }
            for (int y = std::max(minY - 1, 0); y <= std::min(maxY, bh - 1); ++y)
                for (int x = std::max(minX - 1, 0); x <= std::min(maxX, bw - 1); ++x) {
                    // In the fast mode each cell weighs 1 and gives its full alpha, however little
                    // of the pixel it covers.
                    int q = 1;
                    int64_t a = p;
                    if (exact) {
                        // Shifted so that the pixel becomes the unit square at the origin, which
                        // is where QuadPixelOverlap measures.
                        const Point rel[4] = {{cell[0].x - x, cell[0].y - y}, {cell[1].x - x, cell[1].y - y},
                                              {cell[2].x - x, cell[2].y - y}, {cell[3].x - x, cell[3].y - y}};
                        q = ZuGrim::QuadPixelOverlap(rel);
                        if (q <= 0) continue;
                        // The alpha share shrinks as the cover grows: an alpha of 200 gives 200
                        // for one quarter, 100 for two, 66 for three and 50 for a whole pixel,
                        // fractions cut off.
                        const double share = q == 4 ? 0.25 : q == 3 ? 0.33 : q == 2 ? 0.5 : q == 1 ? 1.0 : 0.0;
                        a = int64_t(p * share);
                    }
                    Sum& s = sums[size_t(y) * bw + x];
                    // Colours and n take the same weight, so the division below gives a weighted
                    // mean: red 100 over 3 quarters and red 200 over 1 give 500 / 4 = 125.
                    s.r += q * int64_t((c >> 16) & 0xFF);
                    s.g += q * int64_t((c >> 8) & 0xFF);
                    s.b += q * int64_t(c & 0xFF);
                    s.n += q;
                    s.a += a;
                }
        }
    PlainWarp out{std::vector<RgbValue>(sums.size()), std::vector<uint8_t>(sums.size())};
    for (size_t k = 0; k < sums.size(); ++k) {
        const Sum& s = sums[k];
        int r, g, b;
        // An alpha total of 22 becomes 220 and one of 26 becomes 255. From 20 down the total is
        // kept and the colours stay plain sums, cut at 255.
        if (s.a > 20) {
            out.alpha[k] = uint8_t(s.a > 25 ? 255 : 10 * s.a);
            const int64_t n = s.n != 0 ? s.n : 1;
            r = int(s.r / n), g = int(s.g / n), b = int(s.b / n);
        } else {
            out.alpha[k] = uint8_t(std::max<int64_t>(s.a, 0));
            r = int(std::min<int64_t>(s.r, 255)), g = int(std::min<int64_t>(s.g, 255)),
            b = int(std::min<int64_t>(s.b, 255));
        }
        out.colour[k] = MakeRgbValue(uint8_t(r), uint8_t(g), uint8_t(b));
    }
    return out;
}

// The box in bands of rows on the shared pool, on every thread count, equals the one pass:
// gentle and strong distortions, a box larger and one smaller than the source, both modes.
TEST(FreeTransform, BandsOnAnyThreadCountEqualTheOnePassRule) {
    struct Case {
        int width, height;
        Quad quad;
    };
    // The smallest x and the smallest y are 0 in each frame, so the corners are box coordinates
    // already. The third one shrinks 64 x 90 pixels to a box of 31 x 45, so many cells meet in one
    // pixel.
    const Case cases[] = {
        {37, 61, {{{0, 0}, {40, 3}, {35, 70}, {2, 64}}}},
        {29, 23, {{{5, 0}, {90, 20}, {70, 150}, {0, 110}}}},
        {64, 90, {{{0, 10}, {30, 0}, {31, 40}, {3, 45}}}},
        // Turned by about 30 degrees: each source row crosses many bands in runs of cells.
        {200, 30, {{{0, 100}, {173, 0}, {188, 26}, {15, 126}}}},
        // A box wider and taller than the fast mode's tiles, each run of cells crossing
        // several of them.
        {620, 90, {{{0, 310}, {537, 0}, {582, 78}, {45, 388}}}},
    };
    unsigned seed = 77;
    for (const Case& c : cases)
        for (const bool exact : {false, true}) {
            EffectFixture source(c.width, c.height);
            source.Randomise(seed++);
            Quad quad = c.quad;
            int minX = 0, minY = 0, bw = 0, bh = 0;
            ZuGrim::FreeTransformBounds(quad.corners, minX, minY, bw, bh);
            // Worked out once for each mode, as the thread count has no part in the rule; each
            // threaded run is held against the same result.
            const PlainWarp plain = plainWarp(source, quad, bw, bh, exact);
            for (int threads : {1, 2, 8}) {
                SCOPED_TRACE(testing::Message() << c.width << " x " << c.height << (exact ? " exact" : " fast")
                                                << ", " << threads << " threads");
                const RowPool::ThreadCountForScope pool(threads);
                const WarpRun run = warp(source, quad, exact);
                ASSERT_TRUE(run.ok);
                EXPECT_EQ(run.target->Layer().hasPicture, 1);
                int wrong = 0;
                for (int by = 0; by < bh; ++by)
                    for (int bx = 0; bx < bw; ++bx) {
                        const size_t k = size_t(by) * bw + bx;
                        // plain is stored from the top row down, so the box readers, which flip
                        // the row, have to be used on the target.
                        wrong += boxColour(run, bx, by) != plain.colour[k] || boxAlpha(run, bx, by) != plain.alpha[k];
                    }
                EXPECT_EQ(wrong, 0);
            }
        }
}

// A grid kept from a warp onto another frame is written over node by node, so the next warp
// of the same source paints what a warp with a grid of its own paints.
TEST(FreeTransform, AKeptGridGivesWhatAFreshGridGives) {
    EffectFixture source(45, 33);
    source.Randomise(5);
    const Quad first{{{0, 20}, {40, 0}, {52, 30}, {10, 55}}};
    const Quad second{{{3, 0}, {60, 9}, {44, 47}, {0, 38}}};
    for (const bool exact : {false, true}) {
        SCOPED_TRACE(exact ? "exact" : "fast");
        std::vector<Point> kept;
        // The grid has 46 * 34 nodes whatever the frame, since its size follows the source alone.
        // The second warp therefore finds it at the right length but full of the first frame's
        // nodes, and one left standing could show as a wrong pixel.
        ASSERT_TRUE(ZuGrim::BuildQuadGrid(source.width, source.height, first.corners, kept));
        Quad quad = second;
        int minX = 0, minY = 0, bw = 0, bh = 0;
        ZuGrim::FreeTransformBounds(quad.corners, minX, minY, bw, bh);
        EffectFixture withKept(bw, bh, 0, 0);
        // Passing the grid is the only difference from the call inside warp(), which leaves that
        // argument out.
        ASSERT_TRUE(source.engine.FreeTransform(0, 0, bw, bh, quad.corners, *source.state, *withKept.state, 0,
                                                exact, &kept));
        const WarpRun fresh = warp(source, second, exact);
        ASSERT_TRUE(fresh.ok);
        for (int y = 0; y < bh; ++y)
            for (int x = 0; x < bw; ++x) {
                ASSERT_EQ(withKept.Work(x, y), fresh.target->Work(x, y)) << x << "," << y;
                ASSERT_EQ(withKept.WorkAlpha(x, y), fresh.target->WorkAlpha(x, y)) << x << "," << y;
            }
    }
}
