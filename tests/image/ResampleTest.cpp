#include "image/Resample.h"
#include "image/ZuGrim.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

namespace {

// A grey source of width x height, every pixel the given value.
struct GreySource {
    std::vector<uint8_t> rows;
    std::vector<uint8_t> alpha;
    PixelBuffer buffer;
    ImageState state;
    ZuGrim engine{kFormatBmp};

    GreySource(int w, int h, uint8_t value) {
        buffer.width = w;
        buffer.height = h;
        buffer.rowBytes = ZuGrim::CalcRowBytes(24, w);
        rows.assign(size_t(buffer.rowBytes) * h, value);
        alpha.assign(size_t(w) * h, 255);
        buffer.rows = rows.data();
        buffer.alpha = alpha.data();
    }
    void Set(int x, int y, uint8_t v) {
        uint8_t* p = rows.data() + size_t(y) * buffer.rowBytes + size_t(x) * 3;
        p[0] = p[1] = p[2] = v;
    }
    int Area(float cx, float cy, float w, float h) const {
        RgbValue out = 0;
        engine.GetAreaColor(out, cx, cy, w, h, state, buffer);
        return int(out & 0xFF);
    }
    // An area of at most a pixel is the bilinear sample at its centre.
    int Bilinear(float x, float y) const { return Area(x, y, 1, 1); }
};

} // namespace

TEST(AreaColor, UnitAreaAtAPixelCentreIsThePixel) {
    GreySource s(3, 2, 10);
    s.Set(2, 1, 77);
    EXPECT_EQ(s.Area(2, 1, 1, 1), 77);
    EXPECT_EQ(s.Area(0, 0, 1, 1), 10);
}

TEST(AreaColor, HalvingWeighsTheNeighbours) {
    struct Case {
        int x, y, expected;
    };
    for (const Case c : {Case{1, 1, 63}, Case{1, 0, 31}, Case{0, 0, 15}}) {
        GreySource s(3, 3, 0);
        s.Set(c.x, c.y, 255);
        EXPECT_EQ(s.Area(1, 1, 2, 2), c.expected) << c.x << "," << c.y;
    }
}

TEST(AreaColor, NarrowAreasSampleEachPiece) {
    GreySource s(4, 1, 100);
    s.Set(1, 0, 200);
    // 2 wide, under a pixel high: two half pieces and a whole one, each sampled bilinearly.
    EXPECT_EQ(s.Area(1, 0, 2, 0.5f), 162);
}

TEST(AreaColor, EnlargingKeepsTheBorder) {
    GreySource s(4, 3, 200);
    const float step = 0.5f;
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 8; ++x)
            EXPECT_EQ(s.Area(step * (x + 0.5f) - 0.5f, step * (y + 0.5f) - 0.5f, step, step), 200) << x << "," << y;
}

TEST(AreaColor, ShrinkingAUniformPictureKeepsItsValue) {
    GreySource s(9, 6, 180);
    for (const float step : {2.0f, 3.0f, 1.5f})
        for (int x = 0; x < int(9 / step); ++x)
            EXPECT_NEAR(s.Area(step * (x + 0.5f) - 0.5f, step * 0.5f - 0.5f + step, step, step), 180, 1) << step;
}

TEST(AreaColor, APixelsAreaIsBilinearWithWhiteOutside) {
    GreySource s(2, 1, 0);
    s.Set(1, 0, 255);
    EXPECT_EQ(s.Bilinear(0.5f, 0), 127);
    EXPECT_EQ(s.Bilinear(1, 0), 255);
    // Half a pixel past the last column takes that column again.
    EXPECT_EQ(s.Bilinear(1.5f, 0), 255);
    EXPECT_EQ(s.Bilinear(-0.5f, 0), 0);
    // Beyond the last column, or more than a pixel before the first: white.
    s.Set(1, 0, 0);
    EXPECT_EQ(s.Bilinear(2.0f, 0), 255);
    EXPECT_EQ(s.Bilinear(-1.5f, 0), 255);
    EXPECT_EQ(s.Bilinear(0, 1.0f), 255);
    EXPECT_EQ(s.Bilinear(std::nanf(""), 0), 255);
    EXPECT_EQ(s.Area(1e30f, 0, 4, 4), 255);
}

TEST(FloatRect, IntersectionAndMeasures) {
    FloatRect a, b;
    a.Set(0, 0, 2, 3);
    b.Set(1, 1, 4, 5);
    const FloatRect i = a.Intersection(b);
    EXPECT_FLOAT_EQ(i.left, 1);
    EXPECT_FLOAT_EQ(i.top, 1);
    EXPECT_FLOAT_EQ(i.right, 2);
    EXPECT_FLOAT_EQ(i.bottom, 3);
    EXPECT_FLOAT_EQ(i.Area(), 2);
    EXPECT_FLOAT_EQ(i.Centre().x, 1.5f);
    b.Set(5, 5, 6, 6);
    const FloatRect none = a.Intersection(b);
    EXPECT_EQ(none.left, 0);
    EXPECT_EQ(none.top, 0);
    EXPECT_EQ(none.right, 0);
    EXPECT_EQ(none.bottom, 0);
}

// The row form must give GetAreaColor's bytes for every shrink, also where the area hangs
// over the buffer's edges and where the mask leaves pixels out.
TEST(AreaShrinkRows, EqualsAreaColorOnRandomShrinks) {
    std::mt19937 rng(2024);
    auto uniform = [&](float low, float high) {
        return std::uniform_real_distribution<float>(low, high)(rng);
    };
    ZuGrim engine(kFormatBmp);
    const ImageState state;
    for (int round = 0; round < 300; ++round) {
        const int sw = 2 + int(rng() % 90), sh = 2 + int(rng() % 90);
        std::vector<uint8_t> rows(size_t(ZuGrim::CalcRowBytes(24, sw)) * sh);
        for (uint8_t& b : rows)
            b = uint8_t(rng());
        PixelBuffer source;
        source.rows = rows.data();
        source.width = sw;
        source.height = sh;
        source.rowBytes = ZuGrim::CalcRowBytes(24, sw);
        // Steps from just over a pixel to past the whole picture; centres from the plain
        // grid, shifted now and then so the area leaves the buffer on either side.
        const float w = round % 5 == 0 ? uniform(1.0001f, 1.1f) : uniform(1.01f, float(sw) + 3);
        const float h = round % 7 == 0 ? uniform(1.0001f, 1.1f) : uniform(1.01f, float(sh) + 3);
        const float shiftX = round % 3 == 0 ? uniform(-3, 3) : 0;
        const float shiftY = round % 4 == 0 ? uniform(-3, 3) : 0;
        const int tw = std::max(1, int(float(sw) / w) + int(rng() % 3));
        const int th = std::max(1, int(float(sh) / h) + int(rng() % 3));
        std::vector<float> centres(static_cast<size_t>(tw));
        for (int x = 0; x < tw; ++x)
            centres[size_t(x)] = w * (float(x) + 0.5f) - 0.5f + shiftX;
        std::vector<uint8_t> mask(static_cast<size_t>(tw));
        for (uint8_t& m : mask)
            m = round % 2 ? uint8_t(rng() % 4 != 0) : 1;

        AreaShrinkRows shrink;
        ASSERT_TRUE(shrink.Prepare(source, centres.data(), tw, w, h)) << round;
        for (int y = 0; y < th; ++y) {
            const float cy = h * (float(y) + 0.5f) - 0.5f + shiftY;
            std::vector<uint8_t> fast(size_t(tw) * 3, 0xA5);
            ASSERT_TRUE(shrink.Row(cy, tw, mask.data(), fast.data()));
            for (int x = 0; x < tw; ++x) {
                const uint8_t* q = fast.data() + x * 3;
                if (!mask[size_t(x)]) {
                    EXPECT_TRUE(q[0] == 0xA5 && q[1] == 0xA5 && q[2] == 0xA5) << "masked " << x;
                    continue;
                }
                RgbValue plain = 0;
                engine.GetAreaColor(plain, centres[size_t(x)], cy, w, h, state, source);
                const RgbValue got =
                    RgbValue(q[0]) | (RgbValue(q[1]) << 8) | (RgbValue(q[2]) << 16);
                ASSERT_EQ(got, plain) << "round " << round << " at " << x << "," << y << " of "
                                      << sw << "x" << sh << " steps " << w << "," << h;
            }
        }
    }
}

// The steps the image size dialog gives most (halves, thirds, quarters) land the areas on
// pixel edges, where a term's weight is exactly zero or one and the row form sums whole
// bytes; it must still match, also where whole-pixel shifts put areas over the edges, where
// the mask leaves pixels out, and for steps too large for exact sums.
TEST(AreaShrinkRows, EqualsAreaColorOnWholeSteps) {
    struct Case {
        int width, height;
        float w, h;
        float shiftX = 0, shiftY = 0;
    };
    const Case cases[] = {{37, 23, 2, 2},
                          {40, 41, 3, 3},
                          {31, 17, 4, 2},
                          {29, 30, 1.5f, 2.5f},
                          {6, 5, 6, 5},
                          {64, 9, 2, 4.5f},
                          {38, 24, 2, 2, 1, -1},
                          {41, 26, 3, 2, -2, 3},
                          {30, 30, 5, 3, 2.5f, 0},
                          {130, 131, 64, 65},
                          {150, 140, 70, 70, 1, 1}};
    std::mt19937 rng(53);
    ZuGrim engine(kFormatBmp);
    const ImageState state;
    for (const Case& c : cases) {
        const int rowBytes = ZuGrim::CalcRowBytes(24, c.width);
        std::vector<uint8_t> rows(size_t(rowBytes) * c.height);
        for (uint8_t& b : rows)
            b = uint8_t(rng());
        PixelBuffer source;
        source.rows = rows.data();
        source.width = c.width;
        source.height = c.height;
        source.rowBytes = rowBytes;
        // The resize's own centres: target pixel x samples around w * (x + 0.5) - 0.5.
        const int tw = std::max(1, int(float(c.width) / c.w + 0.5f));
        const int th = std::max(1, int(float(c.height) / c.h + 0.5f));
        std::vector<float> centres(static_cast<size_t>(tw));
        for (int x = 0; x < tw; ++x)
            centres[size_t(x)] = c.w * (float(x) + 0.5f) - 0.5f + c.shiftX;
        std::vector<uint8_t> mask(static_cast<size_t>(tw));
        for (int x = 0; x < tw; ++x)
            mask[size_t(x)] = x % 5 != 3;
        AreaShrinkRows shrink;
        ASSERT_TRUE(shrink.Prepare(source, centres.data(), tw, c.w, c.h)) << c.w << "x" << c.h;
        std::vector<uint8_t> fast(size_t(tw) * 3);
        for (int y = 0; y < th; ++y) {
            const float cy = c.h * (float(y) + 0.5f) - 0.5f + c.shiftY;
            const bool masked = y % 2 == 1;
            ASSERT_TRUE(shrink.Row(cy, tw, masked ? mask.data() : nullptr, fast.data()));
            for (int x = 0; x < tw; ++x) {
                if (masked && !mask[size_t(x)]) continue;
                RgbValue plain = 0;
                engine.GetAreaColor(plain, centres[size_t(x)], cy, c.w, c.h, state, source);
                const uint8_t* q = fast.data() + x * 3;
                ASSERT_EQ(RgbValue(q[0]) | (RgbValue(q[1]) << 8) | (RgbValue(q[2]) << 16), plain)
                    << c.width << "x" << c.height << " by " << c.w << "x" << c.h << " at " << x
                    << "," << y;
            }
        }
    }
}

TEST(AreaShrinkRows, LeavesOtherCasesToAreaColor) {
    std::vector<uint8_t> rows(ZuGrim::CalcRowBytes(24, 4) * 4, 9);
    PixelBuffer source;
    source.rows = rows.data();
    source.width = 4;
    source.height = 4;
    source.rowBytes = ZuGrim::CalcRowBytes(24, 4);
    const float centres[2] = {0.5f, 2.5f};
    const float far[1] = {2e7f};
    struct Case {
        const float* centres;
        float w, h;
    };
    for (const Case c : {Case{centres, 1, 2}, Case{centres, 2, 1}, Case{centres, 0.5f, 0.5f},
                         Case{centres, 2, 70000}, Case{far, 2, 2}}) {
        AreaShrinkRows shrink;
        EXPECT_FALSE(shrink.Prepare(source, c.centres, c.centres == far ? 1 : 2, c.w, c.h))
            << c.w << "x" << c.h;
    }
    AreaShrinkRows shrink;
    ASSERT_TRUE(shrink.Prepare(source, centres, 2, 2, 2));
    uint8_t out[6] = {};
    EXPECT_FALSE(shrink.Row(std::nanf(""), 2, nullptr, out));
    EXPECT_TRUE(shrink.Row(0.5f, 2, nullptr, out));
    EXPECT_EQ(out[0], 9);
}
