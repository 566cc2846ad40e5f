// The fast warp and the node grid against plain forms of their rules, byte for byte.
#include "image/LayerRowAccess.h"
#include "image/RowPool.h"
#include "image/ZuGrim.h"
#include "platform/ProgressSink.h"
#include "tests/image/EffectFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

namespace {

// Corners run top-left, top-right, bottom-right, bottom-left, as the identity frame {0,0}, {5,0},
// {5,4}, {0,4} shows. The struct lets the array be returned by value and listed in case tables.
struct FastWarpQuad {
    Point corners[4];
};

// The grid as its rule reads: each node the crossing of its row line and column line,
// truncated unless within a hair of a whole number.
bool plainQuadGrid(int width, int height, const Point corners[4], std::vector<Point>& grid) {
    if (width <= 0 || height <= 0) return false;
    // Nodes lie row by row from the top, width + 1 to a row, so a 5 x 4 layer has 6 * 5 = 30
    // nodes.
    grid.assign(size_t(width + 1) * size_t(height + 1), Point{});
    // The product comes before the division, so part == whole lands exactly on the far point and
    // the outer lines pass through the corners without drift.
    auto along = [](Point from, Point to, double part, double whole, double& x, double& y) {
        x = from.x + part * (double(to.x) - from.x) / whole;
        y = from.y + part * (double(to.y) - from.y) / whole;
    };
    // Example: 6.99999999 is within 1e-7 of 7 and becomes 7, while 6.9 becomes 6 and -2.5 becomes
    // -2. Non-finite values and those beyond 2^30 are turned away before the casts, which have no
    // defined result for values the integer cannot hold.
    auto toInt = [](double v, int32_t& out) {
        if (!std::isfinite(v) || std::fabs(v) > double(1 << 30)) return false;
        const double nearest = double(int64_t(v + (v >= 0 ? 0.5 : -0.5)));
        out = static_cast<int32_t>(std::fabs(v - nearest) < 1e-7 ? nearest : v);
        return true;
    };
    // A point and an unnormalised direction: adding the whole direction once reaches the opposite
    // edge of the frame.
    struct Line {
        double x, y, dx, dy;
    };
    std::vector<Line> columns(size_t(width) + 1), rows(size_t(height) + 1);
    // The edge from corner 2 to corner 3 runs right to left, so its part counts down. In the
    // identity frame column 1 joins (1, 0) to the point 4/5 along the lower edge, which is (1, 4).
    for (int e = 0; e <= width; ++e) {
        double ax, ay, bx, by;
        along(corners[0], corners[1], e, width, ax, ay);
        along(corners[2], corners[3], width - e, width, bx, by);
        columns[size_t(e)] = Line{ax, ay, bx - ax, by - ay};
    }
    // Row lines start on the right edge and end on the left one. The left edge runs upwards from
    // corner 3 to corner 0, hence height - f.
    for (int f = 0; f <= height; ++f) {
        double cx, cy, dx, dy;
        along(corners[1], corners[2], f, height, cx, cy);
        along(corners[3], corners[0], height - f, height, dx, dy);
        rows[size_t(f)] = Line{cx, cy, dx - cx, dy - cy};
    }
    for (int f = 0; f <= height; ++f)
        for (int e = 0; e <= width; ++e) {
            const Line& cd = rows[size_t(f)];
            const Line& ab = columns[size_t(e)];
            Point& node = grid[size_t(f) * size_t(width + 1) + size_t(e)];
            // num / det is how far along the column line the crossing lies. Identity frame, e = 2,
            // f = 1: the column is (2, 0) + (0, 4), the row (5, 1) + (-5, 0), so det = -20, num =
            // -5 and the node is (2, 0 + 0.25 * 4) = (2, 1).
            const double det = cd.dx * ab.dy - ab.dx * cd.dy;
            const double num = cd.dx * (cd.y - ab.y) - (cd.x - ab.x) * cd.dy;
            // Parallel lines and lines without a direction give a det near 0. The negated
            // comparison also catches NaN. One bad node refuses the whole grid, which is then only
            // partly filled and must not be used.
            if (!(std::fabs(det) >= 1e-9) || !toInt(ab.x + num * ab.dx / det, node.x) ||
                !toInt(ab.y + num * ab.dy / det, node.y))
                return false;
        }
    return true;
}

// The fast mode's rule in one pass over the box: every cell of some alpha adds its colour,
// 1 and its alpha to each box pixel of its bounds (one above and one left included); each
// box row that lands in the target is written as the warp writes it.
void plainFastWarp(EffectFixture& source, const std::vector<Point>& grid, int offsetX, int offsetY,
                   int bw, int bh, EffectFixture& target) {
    const layer_rows::LayerSource in(source.engine, *source.state, 0);
    const int w = in.Width(), h = in.Height();
    // Colour totals, the number of cells added and the alpha total. One pixel can gather hundreds
    // of cells, so none of these would fit a byte.
    struct Sum {
        int64_t r = 0, g = 0, b = 0, n = 0, a = 0;
    };
    std::vector<Sum> sums(size_t(bw) * size_t(bh));
    for (int i = 0; i < h; ++i)
        for (int j = 0; j < w; ++j) {
            // Grid rows count from the top and layer rows from the bottom: with h = 2, cell row 0
            // reads layer row 1.
            const int sy = h - 1 - i;
            const int p = in.AlphaRow(sy)[j];
            // Skipped cells leave n alone too, so the colours of transparent pixels do not dilute
            // the average.
            if (p == 0) continue;
            uint8_t bgr[3];
            in.Colour(j, sy, bgr);
            const Point* top = grid.data() + size_t(i) * size_t(w + 1);
            // Node j of the next grid row is w + 1 further on. The four nodes go round the cell in
            // the order of the frame's corners.
            const Point cell[4] = {top[j], top[j + 1], top[w + 1 + j + 1], top[w + 1 + j]};
            int minX = cell[0].x, maxX = minX, minY = cell[0].y, maxY = minY;
            for (const Point& k : cell) {
                minX = std::min(minX, k.x);
                maxX = std::max(maxX, k.x);
                minY = std::min(minY, k.y);
                maxY = std::max(maxY, k.y);
            }
            // Both ends are included: a cell from x = 1 to x = 2 reaches pixels 0, 1 and 2. The
            // clamps keep the sums inside the box when a cell touches its rim.
            for (int y = std::max(minY - 1, 0); y <= std::min(maxY, bh - 1); ++y)
                for (int x = std::max(minX - 1, 0); x <= std::min(maxX, bw - 1); ++x) {
                    Sum& s = sums[size_t(y) * size_t(bw) + size_t(x)];
                    s.r += bgr[2];
                    s.g += bgr[1];
                    s.b += bgr[0];
                    s.n += 1;
                    s.a += p;
                }
        }
    layer_rows::WorkRows out(*target.state, 0);
    // The box columns that fall within the target. With offset 90 and a target 50 wide, x0 = 90
    // and x1 = 50, and the return below comes before x1 - x0 could turn into a huge buffer size.
    const int x0 = std::max(0, offsetX), x1 = std::min(out.Width(), offsetX + bw);
    if (x1 <= x0) return;
    std::vector<uint8_t> bgr(3 * size_t(x1 - x0)), alpha(size_t(x1 - x0));
    for (int by = 0; by < bh; ++by) {
        // Box rows go down while target rows go up: in a target 200 high with offsetY 11, box row
        // 0 lands on row 188. Rows outside the target are dropped one by one.
        const int ty = out.Height() - (offsetY + by) - 1;
        if (ty < 0 || ty >= out.Height()) continue;
        for (int x = x0; x < x1; ++x) {
            const Sum& s = sums[size_t(by) * size_t(bw) + size_t(x - offsetX)];
            const size_t k = size_t(x - x0);
            const int64_t c[3] = {s.b, s.g, s.r};
            // An alpha total of 26 or more becomes 255, and 21 to 25 become 210 to 250. A total up
            // to 20 stays as it is, with the colour sums clamped but not divided: reds 100 and 200
            // of two faint cells give 255.
            if (s.a > 20) {
                alpha[k] = uint8_t(s.a > 25 ? 255 : 10 * s.a);
                // Multiplying by the reciprocal and truncating is part of the rule, since bytes
                // are compared: 49 * (1.0 / 49) falls just short of 1 and gives 0, where an
                // integer division would give 1.
                const double inv = 1.0 / double(s.n != 0 ? s.n : 1);
                for (int ch = 0; ch < 3; ++ch)
                    bgr[3 * k + size_t(ch)] =
                        uint8_t(std::clamp<int64_t>(int64_t(double(c[ch]) * inv), 0, 255));
            } else {
                alpha[k] = uint8_t(s.a);
                for (int ch = 0; ch < 3; ++ch)
                    bgr[3 * k + size_t(ch)] = uint8_t(std::clamp<int64_t>(c[ch], 0, 255));
            }
        }
        out.Write(ty, x0, x1 - x0, bgr.data(), alpha.data(), false);
    }
}

// The box size that comes back in w and h is dropped; the warp test measures its box from the
// corners instead.
FastWarpQuad turned(int width, int height, float degrees) {
    FastWarpQuad q;
    int w = 0, h = 0;
    ZuGrim::CalcRotation(false, width, height, degrees, q.corners, w, h);
    return q;
}

// A layer of noise whose palette, for the packed depths, is noise too.
std::unique_ptr<EffectFixture> noiseLayer(int width, int height, int bits, unsigned seed) {
    // 24 bits need no palette; 4 bits take 16 entries and 8 bits take 256.
    const int entries = bits == 24 ? 0 : 1 << bits;
    auto f = std::make_unique<EffectFixture>(width, height, 0, 255, bits, entries);
    f->Randomise(seed);
    // Seeded, so two calls with the same arguments give the same layer and palette. The warp test
    // relies on this to start its expected and actual targets from equal bytes.
    std::mt19937 rng(seed + 1);
    for (int k = 0; k < entries; ++k)
        f->state->palette[size_t(k)] = RgbQuad{uint8_t(rng()), uint8_t(rng()), uint8_t(rng()), 0};
    return f;
}

std::vector<uint8_t> bytesOf(const PlaneBytes& p, int64_t n) {
    return std::vector<uint8_t>(p.get(), p.get() + n);
}

// Keeps the latest percentage; -1 means that none was reported.
class FastWarpSink : public ProgressSink {
public:
    void SetProgress(int percent) override { last = percent; }
    int last = -1;
};

} // namespace

// Grids of turns, perspectives, scalings and thin or crossed frames, node for node.
TEST(BuildQuadGrid, NodesEqualThePlainRule) {
    struct Case {
        std::string name;
        int width, height;
        FastWarpQuad quad;
    };
    // Frames that have no grid belong here too, for the refusal must agree as well. With two equal
    // corners the first row line runs from (0, 0) to (0, 0), has no direction and so no crossing.
    std::vector<Case> cases = {
        {"identity", 5, 4, {{{0, 0}, {5, 0}, {5, 4}, {0, 4}}}},
        {"double", 7, 3, {{{0, 0}, {14, 0}, {14, 6}, {0, 6}}}},
        {"third", 30, 9, {{{0, 0}, {10, 0}, {10, 3}, {0, 3}}}},
        {"perspective", 61, 37, {{{3, 0}, {90, 20}, {70, 150}, {0, 110}}}},
        {"thin", 200, 30, {{{0, 0}, {600, 3}, {601, 5}, {1, 2}}}},
        {"crossed", 5, 4, {{{0, 0}, {6, 6}, {6, 0}, {0, 6}}}},
        {"two equal corners", 5, 4, {{{0, 0}, {0, 0}, {5, 5}, {0, 5}}}},
        {"far", 9, 9, {{{-1000000, 0}, {1000000, 3}, {999990, 2000000}, {-999000, 1999999}}}},
    };
    for (const float degrees : {30.0f, 45.0f, 90.0f, 170.0f, 180.0f, 270.0f, 1.0f})
        cases.push_back({"turned " + std::to_string(degrees), 513, 40, turned(513, 40, degrees)});
    std::mt19937 rng(53);
    // Layers of 1 to 40 pixels a side with corners from -50 to 149, in no particular order, so
    // frames may cross themselves or fold.
    for (int k = 0; k < 100; ++k) {
        Case c{"random " + std::to_string(k), 1 + int(rng() % 40), 1 + int(rng() % 40), {}};
        for (Point& p : c.quad.corners)
            p = Point{int(rng() % 200) - 50, int(rng() % 200) - 50};
        cases.push_back(c);
    }
    for (const int threads : {1, 8}) {
        const RowPool::ThreadCountForScope pool(threads);
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name + ", " + std::to_string(threads) + " threads");
            std::vector<Point> plain, built;
            const bool plainOk = plainQuadGrid(c.width, c.height, c.quad.corners, plain);
            ASSERT_EQ(ZuGrim::BuildQuadGrid(c.width, c.height, c.quad.corners, built), plainOk);
            if (!plainOk) continue;
            ASSERT_EQ(built.size(), plain.size());
            // Counted rather than checked node by node, so that a broken grid reports one number
            // instead of thousands of failures.
            int wrong = 0;
            for (size_t n = 0; n < plain.size(); ++n)
                wrong += built[n].x != plain[n].x || built[n].y != plain[n].y;
            EXPECT_EQ(wrong, 0);
        }
    }
}

// The fast warp writes the same work bytes as the plain rule: turns by 30, 45, 90 and 170
// degrees, a perspective, a thin frame, an enlargement whose cells cover many tiles, a
// shrink, areas without alpha, packed and 8-bit palette layers, and boxes cut by the layer.
TEST(FreeTransform, FastWarpWritesThePlainRulesBytes) {
    struct Case {
        std::string name;
        int width, height, bits;
        FastWarpQuad quad;
        int offsetX = 0, offsetY = 0;
        int targetWidth = 0, targetHeight = 0; // 0: the box's
    };
    std::vector<Case> cases;
    for (const float degrees : {30.0f, 45.0f, 90.0f, 170.0f}) {
        const std::string turn = " turned " + std::to_string(int(degrees));
        cases.push_back({"1 x 1" + turn, 1, 1, 24, turned(1, 1, degrees)});
        cases.push_back({"3 x 2" + turn, 3, 2, 24, turned(3, 2, degrees)});
        cases.push_back({"513 x 40" + turn, 513, 40, 24, turned(513, 40, degrees)});
    }
    cases.push_back({"1000 x 700 turned 30", 1000, 700, 24, turned(1000, 700, 30.0f)});
    cases.push_back({"1000 x 700 turned 170", 1000, 700, 24, turned(1000, 700, 170.0f)});
    cases.push_back({"perspective", 300, 200, 24, {{{40, 0}, {700, 90}, {520, 600}, {0, 380}}}});
    cases.push_back({"thin", 200, 30, 24, {{{0, 0}, {600, 3}, {601, 5}, {1, 2}}}});
    // Six cells, each about 300 pixels a side.
    cases.push_back({"enlarged", 3, 2, 24, {{{0, 0}, {900, 40}, {880, 620}, {10, 600}}}});
    // Ten source pixels to one box pixel: with the extra pixel above and left, an inner pixel
    // gathers up to 21 x 21 = 441 cells.
    cases.push_back({"shrunk", 1000, 700, 24, {{{0, 0}, {100, 0}, {100, 70}, {0, 70}}}});
    // Cells in every tile, the last row of tiles short of a whole one.
    cases.push_back({"doubled", 550, 350, 24, {{{0, 0}, {1100, 0}, {1100, 700}, {0, 700}}}});
    cases.push_back({"4-bit", 300, 120, 4, turned(300, 120, 30.0f)});
    cases.push_back({"8-bit", 300, 120, 8, turned(300, 120, 45.0f)});
    cases.push_back({"cut by the layer", 513, 40, 24, turned(513, 40, 30.0f), -37, 11, 300, 200});
    // Offset 90 lies past a target 50 wide: the warp succeeds, yet no byte of the target may
    // change.
    cases.push_back({"beside the layer", 60, 40, 24, turned(60, 40, 30.0f), 90, 0, 50, 50});
    unsigned seed = 530;
    for (const Case& c : cases) {
        auto source = noiseLayer(c.width, c.height, c.bits, seed++);
        // Whole rows and a block without alpha, beside the random pixels of none.
        LayerRecord& layer = source->Layer();
        for (int y = 3; y < c.height; y += 7)
            std::fill_n(layer.alphaPlane.get() + int64_t(y) * c.width, c.width, uint8_t(0));
        for (int y = c.height / 2; y < c.height * 5 / 6; ++y)
            std::fill_n(layer.alphaPlane.get() + int64_t(y) * c.width, c.width / 2, uint8_t(0));
        // A copy, because the bounds call is given the corners first; the plain grid and the
        // engine must then both work from the corners as that call left them.
        FastWarpQuad quad = c.quad;
        int minX = 0, minY = 0, bw = 0, bh = 0;
        ZuGrim::FreeTransformBounds(quad.corners, minX, minY, bw, bh);
        const int tw = c.targetWidth ? c.targetWidth : std::max(bw, 1);
        const int th = c.targetHeight ? c.targetHeight : std::max(bh, 1);
        std::vector<Point> grid;
        const bool built = plainQuadGrid(c.width, c.height, quad.corners, grid);
        // Same seed as the targets below, so bytes the warp should leave alone are compared as
        // well, and not only the box.
        auto expected = noiseLayer(tw, th, c.bits, 99);
        for (int k = 0; k < (c.bits == 24 ? 0 : 1 << c.bits); ++k)
            expected->state->palette[size_t(k)] = source->state->palette[size_t(k)];
        // Cleared on both sides, so that the comparison shows whether the warp sets it.
        expected->Layer().hasPicture = 0;
        if (built) plainFastWarp(*source, grid, c.offsetX, c.offsetY, bw, bh, *expected);
        for (const int threads : {1, 8}) {
            SCOPED_TRACE(c.name + ", " + std::to_string(threads) + " threads");
            const RowPool::ThreadCountForScope pool(threads);
            auto target = noiseLayer(tw, th, c.bits, 99);
            for (int k = 0; k < (c.bits == 24 ? 0 : 1 << c.bits); ++k)
                target->state->palette[size_t(k)] = source->state->palette[size_t(k)];
            target->Layer().hasPicture = 0;
            FastWarpSink sink;
            source->engine.SetProgressSink(&sink);
            const bool ok = source->engine.FreeTransform(c.offsetX, c.offsetY, bw, bh, quad.corners,
                                                        *source->state, *target->state, 0, false);
            // The sink is a local, so it is detached before the assertion below can leave the test
            // early.
            source->engine.SetProgressSink(nullptr);
            ASSERT_EQ(ok, built);
            if (ok) {
                EXPECT_EQ(sink.last, 100);
            }
            const ImageState& got = *target->state;
            const ImageState& want = *expected->state;
            EXPECT_EQ(target->Layer().hasPicture, expected->Layer().hasPicture);
            // Whole buffers, compared inside EXPECT_TRUE so that a mismatch does not print them.
            EXPECT_TRUE(bytesOf(got.workColour, got.workSize) == bytesOf(want.workColour, want.workSize));
            EXPECT_TRUE(bytesOf(got.workAlpha, got.workAlphaBytes) ==
                        bytesOf(want.workAlpha, want.workAlphaBytes));
        }
    }
}
