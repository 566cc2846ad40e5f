/*
 * Tests the tools that grow or fill areas: magic wand, paint bucket, colour range and outline
 * fill, along with the outline seed search and the bounds helpers. Small cases draw layer, mask
 * and expected result as rows of letters. Larger random pictures go through the engine and through
 * slow reference versions kept here, and the resulting buffers must agree byte for byte. The tools
 * read the layer and the mask; the wand, range and outline fill write a mask, while the bucket
 * writes the work buffers and, without spread, the layer's alpha.
 */
#include "EffectFixture.h"
#include "FailingAllocations.h"

#include "platform/ProgressSink.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <deque>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace {

const RgbValue kA = MakeRgbValue(100, 60, 20);
const RgbValue kNear = MakeRgbValue(105, 65, 25);  // 15 from kA
// 150 + 190 + 230 = 570 from kA, far outside the tolerances used with the letter pictures.
const RgbValue kFar = MakeRgbValue(250, 250, 250);
// A ColorRef, unlike the colours above, so it goes through RGBToRGBQuad before it is compared with
// a pixel.
const ColorRef kPaint = MakeColorRef(0, 200, 0);

// Sum of the three channel differences, from 0 to 3 * 255 = 765. The order of the channels does
// not matter.
int distance(RgbValue a, RgbValue b) {
    return std::abs(int(a & 0xFF) - int(b & 0xFF)) +
           std::abs(int((a >> 8) & 0xFF) - int((b >> 8) & 0xFF)) +
           std::abs(int((a >> 16) & 0xFF) - int((b >> 16) & 0xFF));
}

// Pictures drawn as rows of letters, row i being layer row y = i:
// a the colour kA, b a colour 15 from it, . a far colour (all opaque), h the far colour at
// alpha 128, t the far colour at alpha 0, T kA at alpha 0.
std::unique_ptr<EffectFixture> picture(const std::vector<std::string>& rows) {
    const int w = int(rows[0].size()), h = int(rows.size());
    auto f = std::make_unique<EffectFixture>(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const char c = rows[size_t(y)][size_t(x)];
            f->Set(x, y, c == 'a' || c == 'T' ? kA : c == 'b' ? kNear : kFar);
            f->SetAlpha(x, y, c == 'h' ? 128 : c == 't' || c == 'T' ? 0 : 255);
        }
    // The constructor loaded the work buffers before these pixels were drawn, so they have to be
    // loaded again.
    f->LoadWork();
    return f;
}

// Mask bytes drawn as letters: o 2 (outline), # 1, . 0.
void drawMask(EffectFixture& f, const std::vector<std::string>& rows) {
    for (int y = 0; y < f.height; ++y)
        for (int x = 0; x < f.width; ++x) {
            const char c = rows[size_t(y)][size_t(x)];
            f.SetMask(x, y, c == 'o' ? 2 : c == '#' ? 1 : 0);
        }
}

std::vector<std::string> maskPicture(const EffectFixture& f) {
    std::vector<std::string> rows;
    for (int y = 0; y < f.height; ++y) {
        std::string row;
        for (int x = 0; x < f.width; ++x) {
            const uint8_t m = f.state->selectionMask[y * f.width + x];
            // The question mark matches no expected drawing, so a stray mask value fails the case
            // instead of passing as selected.
            row += m == 2 ? 'o' : m == 1 ? '#' : m == 0 ? '.' : '?';
        }
        rows.push_back(row);
    }
    return rows;
}

std::vector<std::string> paintedPicture(const EffectFixture& f) {
    std::vector<std::string> rows;
    for (int y = 0; y < f.height; ++y) {
        std::string row;
        // Counts a pixel as painted only with the exact colour and full work alpha; one painted at
        // partial strength shows as a dot.
        for (int x = 0; x < f.width; ++x)
            row += f.Work(x, y) == ZuGrim::RGBToRGBQuad(kPaint) && f.WorkAlpha(x, y) == 255 ? '#'
                                                                                          : '.';
        rows.push_back(row);
    }
    return rows;
}

struct RegionCase {
    const char* name;
    std::vector<std::string> picture;
    std::vector<std::string> mask;  // empty: none selected beforehand (wand, range) or all
    std::function<void(EffectFixture&)> run;
    bool paints;  // the result is in the work buffers, not the mask
    std::vector<std::string> expected;
};

} // namespace

TEST(RegionGrowers, TakeThePixelsTheirRulesName) {
    const auto wand = [](int x, int y, int tolerance) {
        // Captures by value, because the case runs long after the parameters of the outer lambda
        // are gone.
        return [=](EffectFixture& f) {
            EXPECT_TRUE(f.engine.MagicWand(x, y, *f.state, 0, f.state->selectionMask.get(),
                                           tolerance));
        };
    };
    const auto bucket = [](int x, int y, int tolerance) {
        return [=](EffectFixture& f) {
            EXPECT_TRUE(f.engine.FloodFill(x, y, kPaint, *f.state, 0, tolerance, 0));
        };
    };
    const auto range = [](RgbValue colour, int tolerance) {
        return [=](EffectFixture& f) {
            // The returned count is not looked at here; a later test covers it.
            f.engine.SelectColorRange(colour, tolerance, *f.state, 0);
        };
    };
    const auto outline = [](EffectFixture& f) {
        EXPECT_TRUE(f.engine.FillSelectionOutline(*f.state, 0));
    };
    // The wand takes a distance below the tolerance, so 0 yields the seed alone, while the range
    // takes one up to it: b, at 15, matches at 15 and not at 14. The wand marks its seed even at
    // alpha 0, but refuses other such pixels. The bucket also steps diagonally and takes pixels
    // that are not fully opaque whatever their colour: from b at (1, 0) it reaches h at (2, 1),
    // then t at (3, 0) and a at (3, 2). The outline fill drops old interior and outside bytes
    // first.
    const std::vector<RegionCase> cases = {
        {"wand, tolerance 0", {"aaa", "aaa"}, {}, wand(1, 0, 0), false, {".#.", "..."}},
        {"wand, 4-connected, stops at alpha 0 and far colours",
         {"abT.", "a.ab", "baa."}, {}, wand(0, 0, 30), false, {"##..", "#.##", "###."}},
        {"wand stops at bytes already set and keeps them",
         {"aaaa", "aaaa"}, {"..o.", "..o."}, wand(0, 0, 30), false, {"##o.", "##o."}},
        {"wand seed at alpha 0", {"Ta", "Ta"}, {}, wand(0, 0, 30), false, {"##", ".#"}},
        {"colour range, tolerance 0", {"abT", "aa."}, {}, range(kA, 0), false, {"#..", "##."}},
        {"colour range is inclusive", {"ab.", "h.b"}, {}, range(kA, 15), false, {"##.", "..#"}},
        {"colour range one short", {"ab.", "..b"}, {}, range(kA, 14), false, {"#..", "..."}},
        {"colour range keeps what was set", {"a.", ".."}, {"o.", ".#"}, range(kA, 0), false,
         {"#.", ".#"}},
        {"bucket, tolerance 0", {"aaa", "aaa"}, {"###", "###"}, bucket(1, 0, 0), true,
         {".#.", "..."}},
        {"bucket, tolerance 30",
         {"ab.t.", "..h..", "...a.", "b...."}, {"#####", "#####", "#####", "#####"},
         bucket(0, 0, 30), true, {"##.#.", "..#..", "...#.", "....."}},
        {"bucket leaves unselected pixels unpainted", {"aaaa"}, {"##.#"}, bucket(0, 0, 30),
         true, {"##.#"}},
        {"ring with interior of 2 px (outline 3 apart)",
         {"....", "....", "....", "...."}, {"oooo", "o##o", "o##o", "oooo"}, outline, false,
         {"oooo", "o..o", "o..o", "oooo"}},
        {"ring with interior of 3 px (outline 4 apart)",
         {"......", "......", "......", "......", "......"},
         {"ooooo#", "o...o#", "o...o#", "o...o#", "ooooo#"}, outline, false,
         {"ooooo.", "o###o.", "o###o.", "o###o.", "ooooo."}},
    };
    for (const RegionCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto f = picture(c.picture);
        // A fresh fixture has everything selected. Bucket cases could use that, but the wand would
        // find walls everywhere, so for the mask writers an empty drawing means a cleared mask.
        if (!c.mask.empty()) drawMask(*f, c.mask);
        else if (!c.paints) std::fill_n(f->state->selectionMask.get(), f->state->maskBytes, 0);
        c.run(*f);
        EXPECT_EQ(c.paints ? paintedPicture(*f) : maskPicture(*f), c.expected);
    }
}

TEST(FloodFill, MakesTheFilledAreaOpaqueInTheLayerWithoutSpread) {
    auto f = picture({"ah.h", "tT.."});
    ASSERT_TRUE(f->engine.FloodFill(0, 0, kPaint, *f->state, 0, 30, 0));
    // The h at (1, 0) and both transparent pixels below are taken and become 255. The h at (3, 0)
    // touches only opaque far pixels, so the fill does not reach it and it stays 128.
    const uint8_t expected[2][4] = {{255, 255, 255, 128}, {255, 255, 255, 255}};
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(f->state->layers[0].alphaPlane[y * 4 + x], expected[y][x]) << x << "," << y;
    EXPECT_EQ(f->state->layers[0].hasPicture, 1);

    // With spread the layer keeps its alpha and the work alpha follows the feathered mask.
    auto g = picture({"ah.h", "tT.."});
    ASSERT_TRUE(g->engine.FloodFill(0, 0, kPaint, *g->state, 0, 30, 1));
    // Index 1 is the h at (1, 0) and index 4 the t at (0, 1); both were filled above without
    // spread and changed.
    EXPECT_EQ(g->state->layers[0].alphaPlane[1], 128);
    EXPECT_EQ(g->state->layers[0].alphaPlane[4], 0);
}

TEST(FloodFill, ASeedOutsideTheLayerPaintsNothing) {
    auto f = picture({"aaa", "aaa"});
    // One step past the left, right and bottom edges, and well above the top. With tolerance 765 a
    // seed clamped into the layer would paint something.
    for (const Point p : {Point{-1, 0}, Point{3, 1}, Point{0, 2}, Point{1, -5}}) {
        // Nothing to fill counts as success, not as an error.
        ASSERT_TRUE(f->engine.FloodFill(p.x, p.y, kPaint, *f->state, 0, 765, 0));
        EXPECT_EQ(paintedPicture(*f), (std::vector<std::string>{"...", "..."}));
        EXPECT_TRUE(
            f->engine.MagicWand(p.x, p.y, *f->state, 0, f->state->selectionMask.get(), 765));
        // The fixture's mask starts as all 1 and has to come back that way.
        EXPECT_EQ(maskPicture(*f), (std::vector<std::string>{"###", "###"}));
    }
}

namespace {

struct RecordingSink : ProgressSink {
    std::vector<int> values;
    void SetProgress(int percent) override { values.push_back(percent); }
};

} // namespace

TEST(FloodFill, ReportsProgressUpToTheWholeMask) {
    EffectFixture f(300, 200, kA);
    RecordingSink sink;
    f.engine.SetProgressSink(&sink);
    // The layer has one colour, so the fill covers all 300 * 200 pixels.
    ASSERT_TRUE(f.engine.FloodFill(150, 100, kPaint, *f.state, 0, 10, 0));
    ASSERT_FALSE(sink.values.empty());
    // Repeated values are allowed; going backwards is not.
    EXPECT_TRUE(std::is_sorted(sink.values.begin(), sink.values.end()));
    EXPECT_EQ(sink.values.back(), 100);
    EXPECT_EQ(f.engine.m_nProgress, 100);
}

// ---- The row-span growers against the node-by-node rules

namespace {

// Random pictures with few colours, so that areas grow large and wind about.
void randomPicture(EffectFixture& f, unsigned seed) {
    f.Randomise(seed);
    std::mt19937 rng(seed * 7 + 1);
    for (int y = 0; y < f.height; ++y)
        for (int x = 0; x < f.width; ++x) {
            const int band = int(rng() % 3);
            // Levels fall in 0-7, 40-47 and 80-87. Inside a band the distance is at most 7 + 7 + 3
            // = 17, and between neighbouring bands at least 33 + 33 + 17 = 83. Tolerance 12
            // therefore splits bands, 40 follows a single band, and 90 starts to leak into the
            // next.
            const int level = band * 40 + int(rng() % 8);
            f.Set(x, y, MakeRgbValue(uint8_t(level), uint8_t(level + 10), uint8_t(level / 2)));
            // Two thirds become opaque; the others keep the alpha from Randomise, which may be 0,
            // partial or 255.
            if (rng() % 3 != 0) f.SetAlpha(x, y, 255);
        }
    f.LoadWork();
}

// One neighbour step of the bucket: (x, y) is taken once, when it is near the seed's colour
// or not quite opaque (the distance counts only at alpha 255).
void pushCandidate(const ZuGrim& engine, const ImageState& s, int x, int y, std::vector<Point>& stack,
                   RgbValue seed, uint8_t* visited, int tolerance) {
    // Below tolerance 1 no neighbour is taken, so the fill is the seed alone.
    if (!ZuGrim::IsInsideLayer(s, 0, x, y) || tolerance < 1) return;
    const size_t at = size_t(y) * size_t(s.layers[0].width) + size_t(x);
    if (visited[at] == 1) return;
    // Integer division gives 1 at alpha 255 and 0 below it. At alpha 254 the product is 0 whatever
    // the colour, so the pixel is taken.
    const int opaque = ZuGrim::GetLayerAlpha(s, 0, x, y) / 255;
    if (distance(engine.GetLayerPixelColor(s, 0, x, y), seed) * opaque >= tolerance) return;
    stack.push_back(Point{x, y});
    // Marked on the push and not on the pop, so that a pixel seen from several neighbours is
    // stacked once.
    visited[at] = 1;
}

// The paint bucket one node at a time, as the fill rule states it.
void referenceBucket(EffectFixture& f, int x, int y, ColorRef colour, int tolerance, int spread) {
    ImageState& s = *f.state;
    const int w = f.width;
    if (!ZuGrim::IsInsideLayer(s, 0, x, y)) return;
    const RgbValue seed = f.engine.GetLayerPixelColor(s, 0, x, y);
    const RgbValue paint = ZuGrim::RGBToRGBQuad(colour);
    // The seed is not marked here, so its first taken neighbour pushes it again and it is painted
    // a second time.
    std::vector<uint8_t> visited(size_t(w) * f.height, 0);
    std::vector<Point> stack{{x, y}};
    while (!stack.empty()) {
        const Point p = stack.back();
        stack.pop_back();
        // Stands before the mask test: without spread, unselected pixels in the area also become
        // opaque in the layer, though they get no paint. It also precedes the read of the layer's
        // alpha below, which then gives 255.
        if (spread <= 0) ZuGrim::SetLayerAlpha(s, 0, p.x, p.y, 255);
        if (ZuGrim::GetMaskValue(s, p.x, p.y) != 0) {
            const uint8_t h = ZuGrim::GetFeatherValue(s, 0, p.x, p.y, false, spread, false);
            // A palette layer stores an index and takes the feather value as its alpha; a 24-bit
            // layer takes the larger of feather value and layer alpha.
            if (s.paletteEntries) {
                ZuGrim::SetWorkPixelIndex(s, 0, p.x, p.y, ZuGrim::FindCanvasPaletteIndex(s, paint));
                ZuGrim::SetWorkAlpha(s, 0, p.x, p.y, h, true);
            } else {
                uint8_t* q = s.workColour.get() + p.y * f.Layer().rowBytes + p.x * 3;
                q[0] = uint8_t(paint);
                q[1] = uint8_t(paint >> 8);
                q[2] = uint8_t(paint >> 16);
                const uint8_t a = ZuGrim::GetLayerAlpha(s, 0, p.x, p.y);
                ZuGrim::SetWorkAlpha(s, 0, p.x, p.y, std::max(a, h), true);
            }
        }
        // Eight neighbours, where the wand looks at four.
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx)
                if (dx || dy)
                    pushCandidate(f.engine, s, p.x + dx, p.y + dy, stack, seed, visited.data(),
                                  tolerance);
    }
}

// The magic wand breadth first, marking on the push: a queue instead of a stack takes the
// same pixels.
void referenceWand(EffectFixture& f, int x, int y, uint8_t* out, int tolerance) {
    const ImageState& s = *f.state;
    if (!ZuGrim::IsInsideLayer(s, 0, x, y)) return;
    const RgbValue seed = f.engine.GetLayerPixelColor(s, 0, x, y);
    std::deque<Point> queue{{x, y}};
    // The seed is marked without a look at its alpha or its old mask byte.
    out[y * f.width + x] = 1;
    while (!queue.empty()) {
        const Point p = queue.front();
        queue.pop_front();
        for (const Point n : {Point{p.x, p.y - 1}, Point{p.x - 1, p.y}, Point{p.x + 1, p.y},
                              Point{p.x, p.y + 1}}) {
            if (!ZuGrim::IsInsideLayer(s, 0, n.x, n.y)) continue;
            // The output doubles as the visited set. Bytes that were set before the call therefore
            // act as walls and keep their value.
            if (ZuGrim::GetLayerAlpha(s, 0, n.x, n.y) == 0 || out[n.y * f.width + n.x] != 0) continue;
            if (distance(f.engine.GetLayerPixelColor(s, 0, n.x, n.y), seed) < tolerance) {
                out[n.y * f.width + n.x] = 1;
                queue.push_back(n);
            }
        }
    }
}

std::vector<uint8_t> bytes(const uint8_t* p, int64_t n) {
    return std::vector<uint8_t>(p, p + n);
}

struct FillRun {
    unsigned seed;
    int bits;
    int tolerance;
    int spread;
};

} // namespace

TEST(FloodFill, PaintsWhatTheNodeByNodeFillPaints) {
    // Distances end at 765, so 766 takes any colour, while 0 and -3 leave the seed alone. The
    // 8-bit runs go through the palette branch, and spread -4 has to behave as no spread.
    const FillRun runs[] = {{1, 24, 0, 0},  {2, 24, 1, 0},   {3, 24, 12, 0},   {4, 24, 40, 0},
                            {5, 24, 90, 0}, {6, 24, 766, 0}, {7, 24, 40, 2},   {8, 24, -3, 0},
                            {9, 8, 40, 0},  {10, 8, 90, 1},  {11, 24, 40, -4}, {12, 8, 0, 0}};
    for (const FillRun& run : runs) {
        SCOPED_TRACE(testing::Message() << "seed " << run.seed << " bits " << run.bits
                                        << " tolerance " << run.tolerance << " spread "
                                        << run.spread);
        // The fill changes its own fixture, so both sides need one each; the fixed seed makes the
        // two identical at the start.
        auto make = [&] {
            auto f = std::make_unique<EffectFixture>(61, 47, 0, 255, run.bits, run.bits == 8 ? 16 : 0);
            if (run.bits == 8) {
                std::mt19937 rng(run.seed);
                // Neighbouring entries are 16 + 3 + 9 = 28 apart. With the indexes 0 to 4 used
                // below, tolerance 40 joins one step and not two (56), and 90 joins three (84).
                for (int i = 0; i < 16; ++i)
                    f->state->palette[i] = RgbQuad{uint8_t(i * 16), uint8_t(i * 3), uint8_t(i * 9), 0};
                for (int i = 0; i < f->Layer().colourBytes; ++i)
                    f->Layer().colourRows[i] = uint8_t(rng() % 5);
                for (int i = 0; i < f->Layer().alphaBytes; ++i) {
                    // Three quarters are opaque and the rest run from 0 to 254, so both sides of
                    // the opacity rule occur.
                    f->Layer().alphaPlane[i] = rng() % 4 ? 255 : uint8_t(rng() % 255);
                    f->state->selectionMask[i] = rng() % 5 ? 1 : 0;
                }
                f->LoadWork();
            } else {
                randomPicture(*f, run.seed);
            }
            return f;
        };
        auto fast = make();
        auto plain = make();
        std::mt19937 rng(run.seed);
        const int x = int(rng() % 61), y = int(rng() % 47);
        ASSERT_TRUE(fast->engine.FloodFill(x, y, kPaint, *fast->state, 0, run.tolerance, run.spread));
        referenceBucket(*plain, x, y, kPaint, run.tolerance, run.spread);
        const LayerRecord& a = fast->Layer();
        const LayerRecord& b = plain->Layer();
        EXPECT_EQ(bytes(fast->state->workColour.get(), fast->state->workSize),
                  bytes(plain->state->workColour.get(), plain->state->workSize));
        EXPECT_EQ(bytes(fast->state->workAlpha.get(), fast->state->workAlphaBytes),
                  bytes(plain->state->workAlpha.get(), plain->state->workAlphaBytes));
        // Compared as well because a fill without spread writes the layer's alpha, not just the
        // work buffers.
        EXPECT_EQ(bytes(a.alphaPlane.get(), a.alphaBytes), bytes(b.alphaPlane.get(), b.alphaBytes));
    }
}

TEST(MagicWand, MarksWhatTheQueueVersionMarks) {
    for (unsigned seed = 1; seed <= 12; ++seed) {
        SCOPED_TRACE(seed);
        EffectFixture f(73, 41);
        randomPicture(f, seed);
        std::mt19937 rng(seed);
        std::vector<uint8_t> start(size_t(f.width) * f.height);
        // About one byte in nine starts as 1 or 2, giving the wand walls to go round and values to
        // keep.
        for (uint8_t& m : start) m = rng() % 9 == 0 ? uint8_t(1 + rng() % 2) : 0;
        // The wand leaves the layer alone, so one fixture serves both versions and just the output
        // is doubled.
        std::vector<uint8_t> fast = start, plain = start;
        const int x = int(rng() % 73), y = int(rng() % 41);
        const int tolerance = int(rng() % 120);
        ASSERT_TRUE(f.engine.MagicWand(x, y, *f.state, 0, fast.data(), tolerance));
        referenceWand(f, x, y, plain.data(), tolerance);
        EXPECT_EQ(fast, plain);
    }
}

// ---- Outline seeds and mask sizes

TEST(FindOutlineSeed, GivesAnUnacceptedCandidateWithFalse) {
    // Two upright lines with nothing above or below the middle column.
    EffectFixture f(7, 3);
    drawMask(f, {"o....o.", "o....o.", "o....o."});
    Point seed;
    EXPECT_FALSE(ZuGrim::FindOutlineSeed(*f.state, 0, seed, f.state->selectionMask.get()));
    // The point is written even though the search fails, so a caller must go by the result and not
    // by the point. Column 2 is the middle of 0 and 5, rounded down.
    EXPECT_EQ(seed, (Point{2, 2}));

    drawMask(f, {"..o....", "o....o.", "..o...."});
    // Now the candidate has outline above, below, left and right of it and is accepted.
    EXPECT_TRUE(ZuGrim::FindOutlineSeed(*f.state, 0, seed, f.state->selectionMask.get()));
    EXPECT_EQ(seed, (Point{2, 1}));

    drawMask(f, {"ooooooo", "o.o..o.", "......."});
    // The gaps hold one and two pixels, too narrow for a candidate, so the point is -1, -1.
    EXPECT_FALSE(ZuGrim::FindOutlineSeed(*f.state, 0, seed, f.state->selectionMask.get()));
    EXPECT_EQ(seed, (Point{-1, -1}));
}

// The fill clears the mask inside the outline before it floods: running out of memory on
// the way gives the mask back as it was, whichever allocation fails.
TEST(FillSelectionOutline, WithoutMemoryFailsWithTheMaskAsItWas) {
    constexpr int kSide = 200;
    // The copy of the mask is the first allocation of its size; the seed's column bounds
    // (kSide ints each) come next, then the flood's stack as it grows.
    struct Case {
        const char* what;
        // Requests of this many bytes or more are refused, after the number in spared has been let
        // through. With 1 spared, the mask copy succeeds and a later request fails.
        size_t refusedFrom;
        int spared;
    } cases[] = {
        {"the copy of the mask", kSide * kSide, 0},
        {"the seed's column bounds", kSide * sizeof(int), 1},
        {"the flood's stack", 1024, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EffectFixture f(kSide, kSide);
        // The outline runs along rows and columns 5 and 194. The scattered 1 bytes around and
        // inside it are what the fill clears first, so a mask that was not restored differs from
        // the copy.
        for (int i = 0; i < kSide; ++i)
            for (int j = 0; j < kSide; ++j)
                f.SetMask(i, j, i == 5 || j == 5 || i == kSide - 6 || j == kSide - 6 ? 2 : (i * j) % 7 == 0);
        const uint8_t* mask = f.state->selectionMask.get();
        const std::vector<uint8_t> before(mask, mask + f.state->maskBytes);
        bool filled = true;
        {
            // The inner scope ends the refusals before the checks below, which allocate memory
            // themselves.
            const FailingAllocations fail(c.refusedFrom, c.spared);
            filled = f.engine.FillSelectionOutline(*f.state, 0);
            // Shows that a refusal really happened; otherwise a changed allocation size could make
            // the case pass through without testing anything.
            EXPECT_GT(fail.Refused(), 0);
        }
        EXPECT_FALSE(filled);
        EXPECT_STREQ(f.engine.GetLastError(), "can't allocate memory");
        // Read through the pointer taken before the call, so the mask has to be restored in its
        // own buffer.
        EXPECT_EQ(std::vector<uint8_t>(mask, mask + f.state->maskBytes), before);
    }
}

TEST(MaskWriters, DoNothingWhenTheMaskIsAnotherSize) {
    // A 3 x 3 mask kept under a 20 x 20 layer: walking the layer would run past it.
    EffectFixture f(20, 20, kA);
    f.state->selectionMask = std::make_unique<uint8_t[]>(9);
    std::fill_n(f.state->selectionMask.get(), 9, 2);
    // Buffer, sides and byte count change together; the mismatch under test is with the layer, not
    // within the mask.
    f.state->maskWidth = f.state->maskHeight = 3;
    f.state->maskBytes = 9;
    EXPECT_EQ(f.engine.SelectColorRange(kA, 765, *f.state, 0), 0);
    // A mask of another size is reported as success with nothing done, so true does not prove that
    // a fill took place.
    EXPECT_TRUE(f.engine.FillSelectionOutline(*f.state, 0));
    EXPECT_TRUE(f.engine.MagicWand(10, 10, *f.state, 0, f.state->selectionMask.get(), 765));
    EXPECT_EQ(bytes(f.state->selectionMask.get(), 9), std::vector<uint8_t>(9, 2));
    // The bucket reads the mask only where it reaches.
    ASSERT_TRUE(f.engine.FloodFill(10, 10, kPaint, *f.state, 0, 10, 0));
    EXPECT_EQ(f.Work(1, 1), ZuGrim::RGBToRGBQuad(kPaint));
    // Lies outside the 3 x 3 mask and counts as unselected: the fill starts here and spreads over
    // the layer, but paints just the corner that the mask covers.
    EXPECT_EQ(f.Work(10, 10), kA);
}

TEST(SelectColorRange, CountsEveryMatchIncludingBytesAlreadySet) {
    auto f = picture({"aaT", "a.b"});
    drawMask(*f, {"#o.", "..."});
    // Two in the top row, both already set, then a and b (distance 15) below. T has alpha 0 and
    // does not count.
    EXPECT_EQ(f->engine.SelectColorRange(kA, 20, *f->state, 0), 4);
    // The matching outline byte becomes 1, so a colour range can break an existing outline.
    EXPECT_EQ(maskPicture(*f), (std::vector<std::string>{"##.", "#.#"}));
}

TEST(Bounds, CoverTheNonZeroBytes) {
    struct Case {
        const char* name;
        std::vector<std::string> mask;
        Rect expected;
    };
    // The edges are inclusive: a single byte at (2, 1) gives 2, 1, 2, 1, and -1 on all sides means
    // empty. In the last case the left edge comes from the bottom row and the right edge from the
    // one above it.
    const Case cases[] = {
        {"empty", {"....", "...."}, {-1, -1, -1, -1}},
        {"one byte", {"....", "..o."}, {2, 1, 2, 1}},
        {"spread", {".#..", "....", "...#", "#..."}, {0, 0, 3, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EffectFixture f(4, int(c.mask.size()));
        drawMask(f, c.mask);
        Rect out;
        // The rectangle is both returned and written to out, and the two must agree.
        EXPECT_EQ(ZuGrim::GetSelectionBounds(out, *f.state), c.expected);
        EXPECT_EQ(out, c.expected);
        // Repeats the mask's shape in the alpha plane with a low non-zero value, so both helpers
        // face the same expectation.
        for (int y = 0; y < f.height; ++y)
            for (int x = 0; x < 4; ++x) f.SetAlpha(x, y, f.state->selectionMask[y * 4 + x] ? 9 : 0);
        EXPECT_EQ(ZuGrim::GetLayerAlphaBounds(out, *f.state, 0), c.expected);
    }
    EffectFixture f(4, 4);
    // The bytes are still set, but a mask without height has to count as empty.
    f.state->maskHeight = 0;
    Rect out;
    EXPECT_EQ(ZuGrim::GetSelectionBounds(out, *f.state), (Rect{-1, -1, -1, -1}));
    // The height is valid again below, so here the missing buffer alone must give the empty
    // result.
    f.state->selectionMask.reset();
    f.state->maskHeight = 4;
    EXPECT_EQ(ZuGrim::GetSelectionBounds(out, *f.state), (Rect{-1, -1, -1, -1}));
}
