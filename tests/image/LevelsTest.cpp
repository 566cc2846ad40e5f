/*
 * Checks the engine's tonal operations: reduction to two levels by threshold, ordered matrix or
 * error diffusion, histograms and level stretching. Small fixtures pin single rules with numbers
 * worked out by hand. Slow reference forms then restate the rules pixel by pixel, and random
 * layers must give the same bytes through the engine and through the reference. The effects read
 * colours from the layer and write to the work buffer, so a test that edits the layer by hand
 * reloads the work buffer. Error diffusion also writes greys back into the layer, which is why its
 * reference runs on a twin fixture built from the same seed.
 */
#include "tests/image/EffectFixture.h"

#include "image/EffectPixels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <vector>

namespace {

constexpr RgbValue kBlack = 0x000000;
constexpr RgbValue kWhite = 0xFFFFFF;

// The upper channel is shifted down without a mask, so the caller must pass a colour whose top
// byte is zero. The sum is divided once and truncated: red 2 with green and blue 0 gives 2 / 3 =
// 0.
int meanOf(RgbValue c) {
    return (int(c & 0xFF) + int((c >> 8) & 0xFF) + int(c >> 16)) / 3;
}

TEST(Threshold, LevelDecidesAndBrightPixelsTurnBlack) {
    struct Case {
        uint8_t level;
        RgbValue colour;
        RgbValue expected;
    };
    // The comparison is strict: a mean equal to the level stays on the white side, so 128 at level
    // 128 gives white and 129 gives black. Level 255 can therefore turn nothing black, and at
    // level 0 only a mean of 0 stays white, which the dark red reaches through truncation.
    const Case cases[] = {
        {255, kWhite, kWhite},    {255, Grey(200), kWhite},
        {0, Grey(1), kBlack},     {0, MakeRgbValue(2, 0, 0), kWhite}, // mean 0
        {0, kBlack, kWhite},      {128, Grey(129), kBlack},
        {128, Grey(128), kWhite},
    };
    for (const Case& c : cases) {
        EffectFixture f(3, 2, c.colour);
        ImageState base;
        EXPECT_TRUE(f.engine.Threshold(c.level, *f.state, base, 0));
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 3; ++x)
                EXPECT_EQ(f.Work(x, y), c.expected)
                    << "level " << int(c.level) << " colour " << std::hex << c.colour;
    }
}

// Pixel 0 is transparent but selected, pixel 1 opaque but unselected. The mean 200 is above level
// 100, so the first must turn black while its alpha stays 0: the selection exempts a pixel,
// transparency does not.
TEST(Threshold, KeepsAlphaAndLeavesUnselectedPixels) {
    EffectFixture f(2, 1, Grey(200), 255);
    f.SetAlpha(0, 0, 0);
    f.SetMask(1, 0, 0);
    // Pixel 1 has to keep what the work buffer held before the effect, so the buffer is loaded
    // after the edits and before the call.
    f.LoadWork();
    ImageState base;
    f.engine.Threshold(100, *f.state, base, 0);
    EXPECT_EQ(f.Work(0, 0), kBlack);
    EXPECT_EQ(f.WorkAlpha(0, 0), 0);
    EXPECT_EQ(f.Work(1, 0), Grey(200));
    EXPECT_EQ(f.WorkAlpha(1, 0), 255);
}

// 255 x 16 / (2 x 0 + 100) = 40, which is above the largest matrix entry, 15, so no position is
// left white.
TEST(OrderedDither, WhiteAtDensityZeroIsAllBlack) {
    EffectFixture f(5, 5, kWhite);
    ImageState base;
    EXPECT_TRUE(f.engine.OrderedDither(0, *f.state, base, 0));
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 5; ++x)
            EXPECT_EQ(f.Work(x, y), kBlack) << x << "," << y;
}

TEST(OrderedDither, MidGreyFollowsTheMatrixFromTheBottomRow) {
    // Mean 128 at the default density: e = 128 x 16 / 250 = 8.
    const int bayer[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};
    // The comparison with the matrix is strict, so entries 0 to 7 turn black and 8 to 15 stay
    // white, half of each 4 x 4 tile. Eight pixels each way repeat the tile twice and so check
    // that both indices wrap.
    EffectFixture f(8, 8, Grey(128));
    ImageState base;
    f.engine.OrderedDither(75, *f.state, base, 0);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            EXPECT_EQ(f.Work(x, y), 8 > bayer[y % 4][x % 4] ? kBlack : kWhite) << x << "," << y;
}

// The error is the pixel's mean minus the output it got: black leaves 128 - 0 = 128, white leaves
// 184 - 255 = -71. The shares truncate to 128 x 7 / 16 = 56, 128 x 5 / 16 = 40 and 71 x 3 / 16 =
// 13, which leaves 155 at (0, 1).
TEST(FloydSteinbergDither, MidGreyCarriesItsErrorForwardAndUpward) {
    EffectFixture f(4, 3, Grey(128));
    ImageState base;
    EXPECT_TRUE(f.engine.FloydSteinbergDither(128, *f.state, base, 0));
    EXPECT_EQ(f.Work(0, 0), kBlack); // 128 is not above 128
    // (1, 0) received 128 + 128 x 7 / 16 = 184 and so became white.
    EXPECT_EQ(f.Work(1, 0), kWhite);
    EXPECT_EQ(f.WorkAlpha(1, 0), 255);
    // The layer's own rows keep the diffused greys: (0, 1) got 128 + 128 x 5 / 16 from
    // (0, 0) and then more from (1, 0)'s negative error 184 - 255 = -71: 168 - 71 x 3 / 16.
    EXPECT_EQ(f.engine.GetLayerPixelColor(*f.state, 0, 0, 1) & 0xFFFFFF, Grey(168 - 71 * 3 / 16));
    // (0, 0) is black and (1, 0) white already, so these bounds only ask for a mixture. The exact
    // pattern is left to the comparison with plainFloydSteinberg.
    int white = 0;
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x)
            white += f.Work(x, y) == kWhite;
    EXPECT_GT(white, 0);
    EXPECT_LT(white, 12);
}

// Level 10 lies far below 250, so the small negative errors cannot pull a pixel under it: the
// first leaves 250 - 255 = -5, and the share for its right neighbour is -5 x 7 / 16 = -2. Zero
// alpha does not stop the painting, but it must stay zero in the work buffer and in the layer.
TEST(FloydSteinbergDither, BrightPixelsTurnWhiteAndTransparentOnesStayTransparent) {
    EffectFixture f(2, 2, Grey(250), 0);
    ImageState base;
    f.engine.FloydSteinbergDither(10, *f.state, base, 0);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 2; ++x) {
            EXPECT_EQ(f.Work(x, y), kWhite);
            EXPECT_EQ(f.WorkAlpha(x, y), 0);
            EXPECT_EQ(f.Layer().alphaPlane[y * 2 + x], 0);
        }
}

// The two-level rules pixel by pixel through the accessors.
void expectTwoLevelsEqualPlain(bool ordered, uint8_t value, bool wholeSelection = false) {
    const int bayer[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};
    // Neither 61 nor 147 is a multiple of 4, so the matrix is cut off at both edges.
    EffectFixture f(61, 147);
    f.Randomise(ordered ? 7 : 3);
    if (wholeSelection) std::fill_n(f.state->selectionMask.get(), f.width * f.height, uint8_t(1));
    ImageState base;
    // Taken before the effect, because an unselected pixel must keep exactly these bytes. The
    // selection decides only the colour; the alpha is checked for both kinds of pixel.
    std::vector<uint8_t> workBefore(f.state->workColour.get(),
                                    f.state->workColour.get() + f.state->workSize);
    if (ordered)
        f.engine.OrderedDither(value, *f.state, base, 0);
    else
        f.engine.Threshold(value, *f.state, base, 0);
    for (int y = 0; y < f.height; ++y)
        for (int x = 0; x < f.width; ++x) {
            // The rule is evaluated after the effect has run, from the layer's colours. That works
            // only while threshold and ordered dithering leave the layer unchanged.
            const int m = meanOf(f.engine.GetLayerPixelColor(*f.state, 0, x, y) & 0xFFFFFF);
            // In the ordered case value is the density and widens the divisor: at 255 a white
            // pixel gives 255 x 16 / 610 = 6, so only positions with entries 0 to 5 can turn
            // black. In the threshold case it is the level itself.
            const bool black =
                ordered ? m * 16 / (2 * value + 100) > bayer[y % 4][x % 4] : m > value;
            const uint8_t alpha = ZuGrim::GetLayerAlpha(*f.state, 0, x, y);
            if (ZuGrim::GetMaskValue(*f.state, x, y) == 0) {
                // The work buffer has the layer's row stride and stores blue, green, red, hence
                // the reversed indices.
                const uint8_t* p = workBefore.data() + y * f.Layer().rowBytes + x * 3;
                ASSERT_EQ(f.Work(x, y), MakeRgbValue(p[2], p[1], p[0])) << x << "," << y;
            } else {
                ASSERT_EQ(f.Work(x, y), black ? kBlack : kWhite) << x << "," << y;
            }
            ASSERT_EQ(f.WorkAlpha(x, y), alpha) << x << "," << y;
        }
}

// The first four calls keep the random selection with its gaps, the last two select every pixel,
// so rows with and without gaps must both follow the rule.
TEST(TwoLevels, RowWalkEqualsThePlainRuleOnARandomLayer) {
    expectTwoLevelsEqualPlain(false, 128);
    expectTwoLevelsEqualPlain(false, 0);
    expectTwoLevelsEqualPlain(true, 75);
    expectTwoLevelsEqualPlain(true, 255);
    expectTwoLevelsEqualPlain(false, 90, true);
    expectTwoLevelsEqualPlain(true, 75, true);
}

// The rule looks at the palette's colours, not at the indices. Index 1 has the mean 250 and turns
// black, which entry 3 holds exactly; index 0 has the mean 10 and turns white, for which entry 1
// is the closest, as the palette has no pure white.
TEST(Threshold, IndexedCanvasPaintsTheNearestPaletteEntries) {
    EffectFixture f(2, 1, 0, 255, 8, 4);
    const RgbQuad entries[4] = {{10, 10, 10, 0}, {250, 250, 250, 0}, {0, 0, 200, 0}, {0, 0, 0, 0}};
    std::copy(entries, entries + 4, f.state->palette.get());
    f.Layer().colourRows[0] = 1; // light
    f.Layer().colourRows[1] = 0; // dark
    f.LoadWork();
    ImageState base;
    f.engine.Threshold(128, *f.state, base, 0);
    EXPECT_EQ(f.state->workColour[0], 3); // black
    EXPECT_EQ(f.state->workColour[1], 1); // nearest to white
}

TEST(CalcHistogram, CountsEveryPixelTransparentOnesIncluded) {
    EffectFixture f(3, 1, MakeRgbValue(200, 100, 50), 0);
    f.Set(2, 0, kWhite);
    int32_t h[4][256];
    // Filled with 99 so that a histogram which added to the old contents instead of starting from
    // zero would fail the counts.
    std::fill(&h[0][0], &h[0][0] + 4 * 256, 99);
    f.engine.CalcHistogram(*f.state, 0, h);
    // Row 0 counts a weighted brightness, here 12450 / 100 = 124, and rows 1 to 3 count red, green
    // and blue. The weights add up to 100, so white lands in bin 255 there too.
    EXPECT_EQ(h[0][(30 * 200 + 59 * 100 + 11 * 50) / 100], 2);
    EXPECT_EQ(h[0][255], 1);
    EXPECT_EQ(h[1][200], 2);
    EXPECT_EQ(h[2][100], 2);
    EXPECT_EQ(h[3][50], 2);
    EXPECT_EQ(h[3][255], 1);
    int total = 0;
    for (int k = 0; k < 256; ++k)
        total += h[1][k];
    EXPECT_EQ(total, 3);
}

// One colour puts each histogram into a single bin, so low and high coincide even when no pixels
// are cut off. The call must then return false and leave the work buffer alone, for the automatic
// range (-1) as well as for a given one.
TEST(AutoLevels, FlatLayerDoesNothing) {
    EffectFixture f(4, 4, MakeRgbValue(90, 40, 10));
    EXPECT_FALSE(f.engine.AutoLevels(*f.state, 0, 0, -1, 0, 0));
    EXPECT_FALSE(f.engine.AutoLevels(*f.state, 0, 0, 0, 255, 0));
    for (int x = 0; x < 4; ++x)
        EXPECT_EQ(f.Work(x, 0), MakeRgbValue(90, 40, 10));
}

TEST(AutoLevels, StretchesRedAndLeavesAFlatGreen) {
    // Red 50..150 over 101 columns: the 1 % points are the second and second-last values.
    EffectFixture f(101, 1);
    for (int x = 0; x <= 100; ++x)
        f.Set(x, 0, MakeRgbValue(uint8_t(50 + x), 0, 30));
    f.LoadWork();
    EXPECT_TRUE(f.engine.AutoLevels(*f.state, 0, 0, -1, 0, 0));
    // 101 / 100 gives a threshold of 1, and the running count has to exceed it, which happens at
    // the second value from either end. 50 and 150 fall outside and become 0 and 255; 100 becomes
    // 49 x 255 / 98 = 127.
    const int low = 51, high = 149;
    for (int x = 0; x <= 100; ++x) {
        const int r = 50 + x;
        const int expected = r < low ? 0 : r > high ? 255 : (r - low) * 255 / (high - low);
        ASSERT_EQ(f.Work(x, 0), MakeRgbValue(uint8_t(expected), 0, 30)) << x;
    }
}

TEST(AutoLevels, GivenRangeAndChannel) {
    EffectFixture f(100, 100);
    f.Randomise(11);
    std::fill(f.state->selectionMask.get(), f.state->selectionMask.get() + 100 * 100, 1);
    const std::vector<uint8_t> before(f.state->workColour.get(),
                                      f.state->workColour.get() + f.state->workSize);
    // (k - 0) x 255 / 255 = k, so the full range is the identity and must give back the bytes
    // already there.
    EXPECT_TRUE(f.engine.AutoLevels(*f.state, 0, 0, 0, 255, 0));
    EXPECT_EQ(std::vector<uint8_t>(f.state->workColour.get(),
                                   f.state->workColour.get() + f.state->workSize),
              before);

    // Red only, 100..200: green and blue stay.
    EXPECT_TRUE(f.engine.AutoLevels(*f.state, 0, 1, 100, 200, 0));
    for (int y = 0; y < 100; y += 7)
        for (int x = 0; x < 100; x += 3) {
            if (ZuGrim::GetLayerAlpha(*f.state, 0, x, y) == 0) continue;
            // The expectation comes from the layer and not from the earlier result, because each
            // call starts from the layer's colours. Red 150 becomes 50 x 255 / 100 = 127.
            const RgbValue c = f.engine.GetLayerPixelColor(*f.state, 0, x, y) & 0xFFFFFF;
            const int r = int(c >> 16);
            const int expected = r < 100 ? 0 : r > 200 ? 255 : (r - 100) * 255 / 100;
            ASSERT_EQ(f.Work(x, y), (c & 0xFFFF) | (RgbValue(expected) << 16)) << x << "," << y;
        }
}

TEST(AutoLevels, EmptyGivenRangeMapsToItself) {
    EffectFixture f(2, 1, Grey(10));
    f.Set(1, 0, Grey(240));
    f.LoadWork();
    // A stretch over 80..80 would divide by zero, so an empty range uses the identity. The layer
    // itself spans 10 to 240 and is not flat, so the call still returns true.
    EXPECT_TRUE(f.engine.AutoLevels(*f.state, 0, 0, 80, 80, 0));
    EXPECT_EQ(f.Work(0, 0), Grey(10));
    EXPECT_EQ(f.Work(1, 0), Grey(240));
}

TEST(AutoLevels, PaletteCanvasChangesTheCanvasPalette) {
    EffectFixture f(2, 1, 0, 255, 8, 2);
    f.state->palette[0] = {20, 20, 20, 0};
    f.state->palette[1] = {220, 220, 220, 0};
    f.Layer().colourRows[0] = 0;
    f.Layer().colourRows[1] = 1;
    f.LoadWork();
    EXPECT_TRUE(f.engine.AutoLevels(*f.state, 0, 0, -1, 0, 0));
    // Y, U and V go through the red, green and blue tables (20..220): Y 20 -> 0 and
    // 220 -> 255, U = V = 128 -> 137.
    const uint8_t expected[2][3] = {{12, 0, 15}, {255, 245, 255}};
    // Neutral chroma is 128, so 137 adds a tint of 9: the dark entry gains red and blue while its
    // green is clamped at 0, and the bright one loses green while red and blue are clamped at 255.
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(f.state->palette[i].rgbRed, expected[i][0]) << i;
        EXPECT_EQ(f.state->palette[i].rgbGreen, expected[i][1]) << i;
        EXPECT_EQ(f.state->palette[i].rgbBlue, expected[i][2]) << i;
    }
    // The correction lives in the palette alone: the pixels must still hold the indices 0 and 1.
    EXPECT_EQ(f.state->workColour[0], 0);
    EXPECT_EQ(f.state->workColour[1], 1);
}

// The plain forms of the error diffusion and the automatic levels: every pixel through
// the EffectPixels accessors, one write at a time.
void plainFloydSteinberg(ZuGrim& engine, ImageState& state, uint8_t level) {
    EffectPixels px(engine, state, 0);
    const int w = px.Width(), h = px.Height();
    // Adds a share of the error to a neighbour in the layer, where the scan reads it on arrival.
    // The division truncates toward zero, so -71 x 3 / 16 = -13, and the clamp drops what exceeds
    // 0..255. A share that would leave the layer is lost, not passed to another neighbour. y needs
    // no lower test, as it is the current row or the next.
    auto spread = [&](int x, int y, int error, int weight) {
        if (x < 0 || x >= w || y >= h) return;
        const int g = meanOf(px.Colour(x, y)) + error * weight / 16;
        px.PaintLayerGrey(x, y, uint8_t(std::clamp(g, 0, 255)));
    };
    for (int y = 0; y < h; ++y) {
        const uint8_t* alpha = px.AlphaRow(y);
        for (int x = 0; x < w; ++x) {
            // Read only now, because earlier pixels may have changed this value. Means taken for
            // the whole row in advance would miss the 7 / 16 share from the left.
            const int m = meanOf(px.Colour(x, y));
            const bool white = m > level;
            const int error = white ? m - 255 : m;
            px.Paint(x, y, white ? kWhite : kBlack, true);
            // Without an alpha plane there is no row to copy from, and the work alpha becomes 0.
            px.SetWorkAlpha(x, y, alpha ? alpha[x] : 0);
            spread(x + 1, y, error, 7);
            spread(x - 1, y + 1, error, 3);
            spread(x, y + 1, error, 5);
            spread(x + 1, y + 1, error, 1);
        }
    }
}

// Passes over threshold pixels at each end and returns the values where the count first exceeds
// it. With 10,000 pixels and a threshold of 100, low is the value of the 101st darkest pixel; a
// threshold of 0 gives the lowest and highest value present. If no count exceeds the threshold,
// low stays 255 and high 0.
void plainRange(const int32_t* table, int64_t threshold, int& low, int& high) {
    low = 255;
    high = 0;
    int64_t sum = 0;
    for (int k = 0; k < 256; ++k)
        if ((sum += table[k]) > threshold) {
            low = k;
            break;
        }
    sum = 0;
    for (int k = 255; k >= 0; --k)
        if ((sum += table[k]) > threshold) {
            high = k;
            break;
        }
}

// Counts the whole layer first, then maps its pixels through tables built from the counts. On
// false nothing has been painted. Channel 0 is judged by brightness but changes red, green and
// blue, each through its own table.
bool plainAutoLevels(ZuGrim& engine, ImageState& state, int channel, int low, int high) {
    EffectPixels px(engine, state, 0);
    int32_t histogram[4][256] = {};
    for (int y = 0; y < px.Height(); ++y)
        for (int x = 0; x < px.Width(); ++x) {
            const RgbValue c = px.Colour(x, y);
            const int r = (c >> 16) & 0xFF, g = (c >> 8) & 0xFF, b = c & 0xFF;
            ++histogram[0][(30 * r + 59 * g + 11 * b) / 100];
            ++histogram[1][r];
            ++histogram[2][g];
            ++histogram[3][b];
        }
    const int64_t threshold = int64_t(px.Width()) * px.Height() / 100;
    int lows[4], highs[4];
    for (int c = 0; c < 4; ++c) {
        plainRange(histogram[c], threshold, lows[c], highs[c]);
        // The cut can swallow a small minority: with 199 pixels of 77 and one of 90 the threshold
        // is 2 and both ends land on 77. Counting again from 0 finds 77..90, so only a channel
        // with a single value keeps equal ends.
        if (lows[c] == highs[c]) plainRange(histogram[c], 0, lows[c], highs[c]);
    }
    if (lows[channel] == highs[channel]) return false;
    auto stretch = [](uint8_t* out, int lo, int hi) {
        for (int k = 0; k < 256; ++k) {
            int v = k;
            // An empty or reversed range leaves the identity, so 90..10 changes nothing and the
            // divisor is always positive.
            if (hi > lo) v = k < lo ? 0 : k > hi ? 255 : (k - lo) * 255 / (hi - lo);
            out[k] = uint8_t(std::clamp(v, 0, 255));
        }
    };
    uint8_t tables[4][256];
    for (int c = 0; c < 4; ++c) {
        // A flat channel gets the identity even when the caller gave a range.
        if (lows[c] == highs[c]) stretch(tables[c], 0, 0);
        else if (low == -1) stretch(tables[c], lows[c], highs[c]);
        else stretch(tables[c], low, high);
    }
    for (int y = 0; y < px.Height(); ++y) {
        const uint8_t* alpha = px.AlphaRow(y);
        // A layer without an alpha plane is left unpainted, yet the result is true, because the
        // chosen channel did have a range.
        if (!alpha) break;
        for (int x = 0; x < px.Width(); ++x) {
            if (alpha[x] == 0) continue;
            const RgbValue c = px.Colour(x, y);
            int r = (c >> 16) & 0xFF, g = (c >> 8) & 0xFF, b = c & 0xFF;
            if (channel == 0 || channel == 1) r = tables[1][r];
            if (channel == 0 || channel == 2) g = tables[2][g];
            if (channel == 0 || channel == 3) b = tables[3][b];
            px.Paint(x, y, MakeRgbValue(uint8_t(r), uint8_t(g), uint8_t(b)), true);
        }
    }
    return true;
}

// Two fixtures alike: random colours, alphas and selection, optionally a mask narrower
// and lower than the layer, a layer without alpha, a few flat channels, or every pixel
// selected and visible.
struct TwinLayers {
    // fast goes through the engine and plain through the reference. Both need the same seed and
    // the same edits, or a difference at the start would pass for one in the effect.
    EffectFixture fast, plain;
    TwinLayers(int w, int h, unsigned seed, int variant) : fast(w, h), plain(w, h) {
        for (EffectFixture* f : {&fast, &plain}) {
            f->Randomise(seed);
            if (variant == 1) {
                f->state->maskWidth = std::max(1, w - 7);
                f->state->maskHeight = std::max(1, h - 5);
            } else if (variant == 2) {
                f->Layer().alphaPlane.reset();
                f->Layer().alphaBytes = 0;
            } else if (variant == 3) {
                for (int y = 0; y < h; ++y)
                    for (int x = 0; x < w; ++x) {
                        uint8_t* p = f->Layer().colourRows.get() + y * f->Layer().rowBytes + x * 3;
                        p[1] = 77; // green flat, so its table is the identity
                    }
                f->LoadWork();
            } else if (variant == 4) {
                const int pixels = w * h;
                std::fill_n(f->state->selectionMask.get(), pixels, uint8_t(1));
                // Setting the lowest bit makes each alpha non-zero while the values stay varied.
                for (int i = 0; i < pixels; ++i)
                    f->Layer().alphaPlane[i] |= 1;
                f->LoadWork();
            }
            // Cleared on both after the set-up, so that ExpectEqual sees whether the engine and
            // the reference set it in the same cases.
            f->Layer().hasPicture = 0;
        }
    }
    // Compares the layer's colours too, because error diffusion leaves its greys there. A failed
    // assertion ends only this method, and the caller goes on with its next case.
    void ExpectEqual(const char* what) {
        const LayerRecord& a = fast.Layer();
        const LayerRecord& b = plain.Layer();
        ASSERT_EQ(0, std::memcmp(fast.state->workColour.get(), plain.state->workColour.get(),
                                 size_t(fast.state->workSize)))
            << what;
        ASSERT_EQ(0, std::memcmp(fast.state->workAlpha.get(), plain.state->workAlpha.get(),
                                 size_t(fast.state->workAlphaBytes)))
            << what;
        ASSERT_EQ(0, std::memcmp(a.colourRows.get(), b.colourRows.get(), size_t(a.colourBytes)))
            << what;
        ASSERT_EQ(a.hasPicture, b.hasPicture) << what;
    }
};

TEST(LevelsEquality, RowKernelsEqualThePlainForms) {
    // The narrow sizes take neighbours away from the error diffusion: 1 x 1 has none, 1 x 5 only
    // the one in the next row, 6 x 1 only the one to the right.
    const int sizes[][2] = {{61, 47}, {1, 1}, {1, 5}, {6, 1}, {13, 9}};
    struct Case {
        const char* name;
        std::function<bool(ZuGrim&, ImageState&)> fast, plain;
    };
    ImageState unused;
    // Level 0 leaves only a mean of 0 black and level 255 makes nothing white, so the errors run
    // in one direction until the clamp acts. The range 90..10 is reversed and must act as the
    // identity.
    const Case cases[] = {
        {"floyd-steinberg 128",
         [&](ZuGrim& e, ImageState& s) { return e.FloydSteinbergDither(128, s, unused, 0); },
         [](ZuGrim& e, ImageState& s) { plainFloydSteinberg(e, s, 128); return true; }},
        {"floyd-steinberg 0",
         [&](ZuGrim& e, ImageState& s) { return e.FloydSteinbergDither(0, s, unused, 0); },
         [](ZuGrim& e, ImageState& s) { plainFloydSteinberg(e, s, 0); return true; }},
        {"floyd-steinberg 255",
         [&](ZuGrim& e, ImageState& s) { return e.FloydSteinbergDither(255, s, unused, 0); },
         [](ZuGrim& e, ImageState& s) { plainFloydSteinberg(e, s, 255); return true; }},
        {"auto levels 1 %", [](ZuGrim& e, ImageState& s) { return e.AutoLevels(s, 0, 0, -1, -1, 0); },
         [](ZuGrim& e, ImageState& s) { return plainAutoLevels(e, s, 0, -1, -1); }},
        {"auto levels green 1 %",
         [](ZuGrim& e, ImageState& s) { return e.AutoLevels(s, 0, 2, -1, -1, 0); },
         [](ZuGrim& e, ImageState& s) { return plainAutoLevels(e, s, 2, -1, -1); }},
        {"auto levels given", [](ZuGrim& e, ImageState& s) { return e.AutoLevels(s, 0, 0, 40, 200, 0); },
         [](ZuGrim& e, ImageState& s) { return plainAutoLevels(e, s, 0, 40, 200); }},
        {"auto levels given green",
         [](ZuGrim& e, ImageState& s) { return e.AutoLevels(s, 0, 2, 10, 90, 0); },
         [](ZuGrim& e, ImageState& s) { return plainAutoLevels(e, s, 2, 10, 90); }},
        {"auto levels given blue",
         [](ZuGrim& e, ImageState& s) { return e.AutoLevels(s, 0, 3, 90, 10, 0); },
         [](ZuGrim& e, ImageState& s) { return plainAutoLevels(e, s, 3, 90, 10); }},
    };
    unsigned seed = 1;
    for (const auto& size : sizes)
        for (int variant = 0; variant < 5; ++variant)
            for (const Case& c : cases) {
                // Five sizes, five variants and eight effects give 200 pairs, each with a new
                // seed. A pair serves only one effect, since a run may change the layer as well as
                // the work buffer.
                TwinLayers twins(size[0], size[1], ++seed, variant);
                const bool a = c.fast(twins.fast.engine, *twins.fast.state);
                const bool b = c.plain(twins.plain.engine, *twins.plain.state);
                SCOPED_TRACE(std::string(c.name) + " " + std::to_string(size[0]) + "x" +
                             std::to_string(size[1]) + " variant " + std::to_string(variant));
                EXPECT_EQ(a, b);
                twins.ExpectEqual(c.name);
            }
}

TEST(LevelsEquality, TextLayersTakeTheSameRules) {
    for (int which = 0; which < 4; ++which) {
        EffectFixture fast(23, 17, 0, 255, 24, 0, kLayerText);
        EffectFixture plain(23, 17, 0, 255, 24, 0, kLayerText);
        for (EffectFixture* f : {&fast, &plain}) {
            // Each fixture restarts the generator with the same seed, and the bytes are drawn in
            // the same order, so both layers start equal. About a third of the alphas are forced
            // to zero and about a quarter of the pixels are unselected.
            std::mt19937 rng(5);
            for (int i = 0; i < f->Layer().colourBytes; ++i)
                f->Layer().colourRows[i] = uint8_t(rng());
            for (int i = 0; i < f->Layer().alphaBytes; ++i) {
                f->Layer().alphaPlane[i] = uint8_t(rng() % 3 == 0 ? 0 : rng());
                f->state->selectionMask[i] = uint8_t(rng() % 4 != 0);
            }
            f->LoadWork();
        }
        ImageState unused;
        if (which == 0) {
            fast.engine.FloydSteinbergDither(100, *fast.state, unused, 0);
            plainFloydSteinberg(plain.engine, *plain.state, 100);
        } else if (which == 1) {
            EXPECT_EQ(fast.engine.AutoLevels(*fast.state, 0, 0, 30, 220, 0),
                      plainAutoLevels(plain.engine, *plain.state, 0, 30, 220));
        } else if (which == 2) {
            EXPECT_EQ(fast.engine.AutoLevels(*fast.state, 0, 0, -1, -1, 0),
                      plainAutoLevels(plain.engine, *plain.state, 0, -1, -1));
        } else {
            fast.engine.Threshold(90, *fast.state, unused, 0);
            // The threshold rule is written out here: a mean above the level gives black, and the
            // layer's alpha is copied for each pixel.
            EffectPixels px(plain.engine, *plain.state, 0);
            for (int y = 0; y < px.Height(); ++y)
                for (int x = 0; x < px.Width(); ++x) {
                    px.Paint(x, y, meanOf(px.Colour(x, y)) > 90 ? kBlack : kWhite, true);
                    px.SetWorkAlpha(x, y, px.Alpha(x, y));
                }
        }
        EXPECT_EQ(0, std::memcmp(fast.state->workColour.get(), plain.state->workColour.get(),
                                 size_t(fast.state->workSize)))
            << which;
        EXPECT_EQ(0, std::memcmp(fast.state->workAlpha.get(), plain.state->workAlpha.get(),
                                 size_t(fast.state->workAlphaBytes)))
            << which;
    }
}

// Red sits in the low byte of the input and has to move to bits 16 to 23, with blue going the
// other way. The top byte is set in the input to show that it is dropped.
TEST(RGBToRGBQuad, ExchangesRedAndBlue) {
    EXPECT_EQ(ZuGrim::RGBToRGBQuad(MakeColorRef(0x12, 0x34, 0x56) | 0xFF000000u), 0x123456u);
}

} // namespace
