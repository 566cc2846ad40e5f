#include "image/Resample.h"
#include "image/ZuGrim.h"

#include <gtest/gtest.h>

#include <cmath>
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
    int Bilinear(float x, float y) const {
        RgbValue out = 0;
        return int(engine.SampleBilinear(out, x, y, state, buffer) & 0xFF);
    }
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

TEST(SampleBilinear, WeightsAndOutsidePoints) {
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
