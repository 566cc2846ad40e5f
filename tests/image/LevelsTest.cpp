#include "tests/image/EffectFixture.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

constexpr RgbValue kBlack = 0x000000;
constexpr RgbValue kWhite = 0xFFFFFF;

int meanOf(RgbValue c) {
    return (int(c & 0xFF) + int((c >> 8) & 0xFF) + int(c >> 16)) / 3;
}

TEST(Threshold, LevelDecidesAndBrightPixelsTurnBlack) {
    struct Case {
        uint8_t level;
        RgbValue colour;
        RgbValue expected;
    };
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

TEST(Threshold, KeepsAlphaAndLeavesUnselectedPixels) {
    EffectFixture f(2, 1, Grey(200), 255);
    f.SetAlpha(0, 0, 0);
    f.SetMask(1, 0, 0);
    f.LoadWork();
    ImageState base;
    f.engine.Threshold(100, *f.state, base, 0);
    EXPECT_EQ(f.Work(0, 0), kBlack);
    EXPECT_EQ(f.WorkAlpha(0, 0), 0);
    EXPECT_EQ(f.Work(1, 0), Grey(200));
    EXPECT_EQ(f.WorkAlpha(1, 0), 255);
}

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
    EffectFixture f(8, 8, Grey(128));
    ImageState base;
    f.engine.OrderedDither(75, *f.state, base, 0);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            EXPECT_EQ(f.Work(x, y), 8 > bayer[y % 4][x % 4] ? kBlack : kWhite) << x << "," << y;
}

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
    int white = 0;
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x)
            white += f.Work(x, y) == kWhite;
    EXPECT_GT(white, 0);
    EXPECT_LT(white, 12);
}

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
void expectTwoLevelsEqualPlain(bool ordered, uint8_t value) {
    const int bayer[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};
    EffectFixture f(61, 47);
    f.Randomise(ordered ? 7 : 3);
    ImageState base;
    std::vector<uint8_t> workBefore(f.state->workColour.get(),
                                    f.state->workColour.get() + f.state->workSize);
    if (ordered)
        f.engine.OrderedDither(value, *f.state, base, 0);
    else
        f.engine.Threshold(value, *f.state, base, 0);
    for (int y = 0; y < f.height; ++y)
        for (int x = 0; x < f.width; ++x) {
            const int m = meanOf(f.engine.GetLayerPixelColor(*f.state, 0, x, y) & 0xFFFFFF);
            const bool black =
                ordered ? m * 16 / (2 * value + 100) > bayer[y % 4][x % 4] : m > value;
            const uint8_t alpha = ZuGrim::GetLayerAlpha(*f.state, 0, x, y);
            if (ZuGrim::GetMaskValue(*f.state, x, y) == 0) {
                const uint8_t* p = workBefore.data() + y * f.Layer().rowBytes + x * 3;
                ASSERT_EQ(f.Work(x, y), MakeRgbValue(p[2], p[1], p[0])) << x << "," << y;
            } else {
                ASSERT_EQ(f.Work(x, y), black ? kBlack : kWhite) << x << "," << y;
            }
            ASSERT_EQ(f.WorkAlpha(x, y), alpha) << x << "," << y;
        }
}

TEST(TwoLevels, RowWalkEqualsThePlainRuleOnARandomLayer) {
    expectTwoLevelsEqualPlain(false, 128);
    expectTwoLevelsEqualPlain(false, 0);
    expectTwoLevelsEqualPlain(true, 75);
    expectTwoLevelsEqualPlain(true, 255);
}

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
    std::fill(&h[0][0], &h[0][0] + 4 * 256, 99);
    f.engine.CalcHistogram(*f.state, 0, h);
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
    EXPECT_TRUE(f.engine.AutoLevels(*f.state, 0, 0, 0, 255, 0));
    EXPECT_EQ(std::vector<uint8_t>(f.state->workColour.get(),
                                   f.state->workColour.get() + f.state->workSize),
              before);

    // Red only, 100..200: green and blue stay.
    EXPECT_TRUE(f.engine.AutoLevels(*f.state, 0, 1, 100, 200, 0));
    for (int y = 0; y < 100; y += 7)
        for (int x = 0; x < 100; x += 3) {
            if (ZuGrim::GetLayerAlpha(*f.state, 0, x, y) == 0) continue;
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
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(f.state->palette[i].rgbRed, expected[i][0]) << i;
        EXPECT_EQ(f.state->palette[i].rgbGreen, expected[i][1]) << i;
        EXPECT_EQ(f.state->palette[i].rgbBlue, expected[i][2]) << i;
    }
    EXPECT_EQ(f.state->workColour[0], 0);
    EXPECT_EQ(f.state->workColour[1], 1);
}

TEST(RGBToRGBQuad, ExchangesRedAndBlue) {
    EXPECT_EQ(ZuGrim::RGBToRGBQuad(MakeColorRef(0x12, 0x34, 0x56) | 0xFF000000u), 0x123456u);
}

} // namespace
