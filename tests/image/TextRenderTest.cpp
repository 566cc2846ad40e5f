/*
 * Checks how text becomes work alpha, using a fake rasterizer in place of a real font. RenderText
 * hands the rasterizer a bitmap, turns the pixels drawn there into coverage rows, squeezes them by
 * the width percentage and stamps them into the layer through StampCoverageToWorkAlpha. The fake
 * sets chosen pixels and records its arguments, so a test controls the ink exactly and the
 * characters passed do not matter to the result. The last tests cover two helpers, colour distance
 * and the mapping from view to layer points.
 */
#include "EffectFixture.h"

#include "platform/TextRasterizer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Paints chosen pixels (x, row from the top, blue-green-red) and remembers what it was asked.
class FakeRasterizer : public TextRasterizer {
public:
    struct Dot {
        int x, y;
        uint8_t b, g, r;
    };
    std::vector<Dot> dots;
    // Written into the caller's rectangle after drawing, so a test can tell that RenderText
    // returns what the rasterizer left and not the box it passed in.
    Rect leaveRect{1, 2, 3, 4};

    int calls = 0;
    std::u16string text;
    uint32_t format = 0;
    TextFont font;
    Rect given;
    int bitmapWidth = 0;
    int bitmapHeight = 0;

    int DrawText(const TextFont& f, const char16_t* t, size_t length, Rect& rect, uint32_t fmt,
                 const TextBitmap* bitmap) override {
        ++calls;
        text.assign(t, length);
        format = fmt;
        font = f;
        // Has to be saved before rect is overwritten below, because rect is a reference to the
        // caller's box.
        given = rect;
        bitmapWidth = bitmap->width;
        bitmapHeight = bitmap->height;
        for (const Dot& d : dots) {
            // Four bytes per pixel, rows from the top. Nothing is range-checked, so a dot has to
            // lie inside the bitmap that the test asks for.
            uint8_t* p = bitmap->pixels + d.y * bitmap->strideBytes + d.x * 4;
            p[0] = d.b, p[1] = d.g, p[2] = d.r;
        }
        rect = leaveRect;
        return 5;
    }

    // One pixel in the bitmap's bottom row, which is coverage row 0.
    void Bottom(int height, int x, uint8_t b, uint8_t g, uint8_t r) {
        dots.push_back({x, height - 1, b, g, r});
    }
};

// A 40 x 20 text layer with clear work alpha, fully selected.
struct TextLayer : EffectFixture {
    TextLayer(int w = 40, int h = 20) : EffectFixture(w, h, 0, 0, 24, 0, kLayerText) {}

    Rect Render(FakeRasterizer& fake, int x, int y, int width, int height, int widthPercent = 100,
                int fontSize = 20, bool coverage = true, uint32_t format = 0) {
        return engine.RenderText(&fake, *state, 0, x, y, u"가", 1, 0, nullptr, width, height,
                                 fontSize, coverage, format, widthPercent);
    }
};

} // namespace

TEST(TextRender, CoverageByDistanceFromTheInk) {
    struct Case {
        uint8_t b, g, r;
        int expected;   // -1: nothing stamped
    };
    // Coverage is 255 less the mean channel distance from (20, 20, 20). Black is 60 / 3 = 20 away
    // and gives 235; (20, 20, 200) is 180 / 3 = 60 away and gives 195; (255, 255, 254) is 704 / 3,
    // cut to 234, and gives 21. White would give 20, which the threshold test below still stamps
    // at sizes 12 and 33, yet it must count as no ink.
    const Case cases[] = {
        {0, 0, 0, 235},       {20, 20, 20, 255},     {200, 200, 200, 75},
        {255, 255, 255, -1},  {254, 254, 254, 21},   {255, 255, 254, 21},
        {20, 20, 200, 195},
    };
    for (const bool coverage : {true, false}) {
        TextLayer t;
        FakeRasterizer fake;
        for (int i = 0; i < int(std::size(cases)); ++i)
            fake.Bottom(3, i, cases[i].b, cases[i].g, cases[i].r);
        t.Render(fake, 2, 1, 10, 3, 100, 20, coverage);
        for (int i = 0; i < int(std::size(cases)); ++i) {
            const int want = cases[i].expected < 0 ? 0 : coverage ? cases[i].expected : 255;
            EXPECT_EQ(t.WorkAlpha(2 + i, 1), want) << "case " << i << " coverage " << coverage;
        }
        EXPECT_EQ(t.WorkAlpha(1, 1), 0);
        // The fake did not touch this pixel, so the bitmap's own background has to read as no ink
        // too.
        EXPECT_EQ(t.WorkAlpha(2, 2), 0);
        EXPECT_EQ(t.WorkAlpha(2, 0), 0);
    }
}

TEST(TextRender, BitmapRowsBecomeBottomUpLayerRows) {
    TextLayer t;
    FakeRasterizer fake;
    fake.dots.push_back({0, 0, 0, 0, 0});   // top row of a 4-row bitmap
    fake.dots.push_back({1, 3, 0, 0, 0});   // its bottom row
    // Coverage rows count from the bottom: the top row of 4 is coverage row 3 and lands on layer
    // row 6 + 3 = 9.
    t.Render(fake, 5, 6, 8, 4);
    EXPECT_EQ(t.WorkAlpha(5, 9), 235);
    EXPECT_EQ(t.WorkAlpha(6, 6), 235);
    EXPECT_EQ(t.WorkAlpha(5, 6), 0);
}

TEST(TextRender, WidthPercentSqueezesAndNeverStretches) {
    // Column j of the bitmap gets coverage 255 - j, so each stamped value names its column.
    const int width = 10;
    auto paint = [&](FakeRasterizer& fake) {
        for (int j = 0; j < width; ++j) {
            const uint8_t v = uint8_t(20 + j);
            fake.Bottom(1, j, v, v, v);
        }
    };
    auto coverageOf = [](int column) { return 255 - column; };
    struct Case {
        int percent;
        std::vector<int> columns;   // source column stamped at each layer column, -1 none
    };
    // Column j moves to trunc(j * percent / 100), and a later column overwrites an earlier one. At
    // 30 percent, columns 0 to 3 share target 0, 4 to 6 share 1 and 7 to 9 share 2, which leaves
    // 3, 6 and 9. Above 100 the percentage acts as 100; at 0 or below all ten columns fall on
    // target 0.
    const Case cases[] = {
        {100, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}},
        {150, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}},
        {50, {1, 3, 5, 7, 9, -1, -1, -1, -1, -1}},
        {30, {3, 6, 9, -1, -1, -1, -1, -1, -1, -1}},
        {-5, {9, -1, -1, -1, -1, -1, -1, -1, -1, -1}},
        {0, {9, -1, -1, -1, -1, -1, -1, -1, -1, -1}},
    };
    for (const Case& c : cases) {
        TextLayer t;
        FakeRasterizer fake;
        paint(fake);
        t.Render(fake, 0, 0, width, 1, c.percent);
        for (int k = 0; k < width; ++k) {
            const int want = c.columns[k] < 0 ? 0 : coverageOf(c.columns[k]);
            EXPECT_EQ(t.WorkAlpha(k, 0), want) << "percent " << c.percent << " column " << k;
        }
    }
}

TEST(TextRender, NegativeWidthPercentStaysInsideTheCoverageRows) {
    // A wide bitmap: every column maps to trunc(j / 100), which must land in its own row.
    TextLayer t(300, 5);
    FakeRasterizer fake;
    for (int j = 0; j < 250; ++j) fake.dots.push_back({j, 0, 0, 0, 0});
    t.Render(fake, 0, 0, 250, 2, -5);
    // The last column, 249, maps to 2, so column 3 stays clear. Using -5 directly would send it to
    // -12, into the coverage row before its own.
    EXPECT_EQ(t.WorkAlpha(0, 1), 235);
    EXPECT_EQ(t.WorkAlpha(2, 1), 235);
    EXPECT_EQ(t.WorkAlpha(3, 1), 0);
    EXPECT_EQ(t.WorkAlpha(0, 0), 0);
}

TEST(TextRender, InkThresholdDependsOnTheFontSize) {
    const uint8_t coverage[4] = {7, 8, 19, 20};
    struct Case {
        int fontSize;
        int first;   // the first index stamped
    };
    // Both limits are inclusive: up to size 33 coverage 20 is stamped and 19 is not, from size 34
    // on 8 is stamped and 7 is not.
    for (const Case c : {Case{33, 3}, Case{34, 1}, Case{12, 3}, Case{200, 1}}) {
        TextLayer t;
        ZuGrim::StampCoverageToWorkAlpha(c.fontSize, *t.state, 0, coverage, 4, 1, 0, 0, true);
        for (int k = 0; k < 4; ++k)
            EXPECT_EQ(t.WorkAlpha(k, 0), k >= c.first ? coverage[k] : 0)
                << "size " << c.fontSize << " index " << k;
    }
}

TEST(TextRender, StampOnlyAddsInkInsideTheSelection) {
    TextLayer t;
    t.state->workAlpha[0 * t.width + 1] = 99;
    t.SetMask(2, 0, 0);
    const uint8_t coverage[4] = {255, 0, 255, 255};
    EXPECT_TRUE(ZuGrim::StampCoverageToWorkAlpha(20, *t.state, 0, coverage, 4, 1, 0, 0, true));
    EXPECT_EQ(t.WorkAlpha(0, 0), 255);
    EXPECT_EQ(t.WorkAlpha(1, 0), 99);   // below the threshold: left as it was
    EXPECT_EQ(t.WorkAlpha(2, 0), 0);    // unselected
    EXPECT_EQ(t.WorkAlpha(3, 0), 255);
    // The result is the last write's: here the unselected pixel.
    EXPECT_FALSE(ZuGrim::StampCoverageToWorkAlpha(20, *t.state, 0, coverage, 3, 1, 0, 0, true));
    // Past the layer and past the ends of int nothing is written.
    EXPECT_FALSE(ZuGrim::StampCoverageToWorkAlpha(20, *t.state, 0, coverage, 4, 1, INT_MAX - 1,
                                                  INT_MAX, true));
    // Column 39 is still inside the layer, but the three cells after it are not, and the last cell
    // decides the result.
    EXPECT_FALSE(ZuGrim::StampCoverageToWorkAlpha(20, *t.state, 0, coverage, 4, 1, t.width - 1,
                                                  0, true));
}

// A row of -1 is replaced by the bitmap height, here 3, so coverage row 0 lands on layer row 3.
TEST(TextRender, NegativeRowStampsAtTheBitmapHeight) {
    TextLayer t;
    FakeRasterizer fake;
    fake.Bottom(3, 0, 0, 0, 0);
    t.Render(fake, 4, -1, 6, 3);
    EXPECT_EQ(t.WorkAlpha(4, 3), 235);
    EXPECT_EQ(t.WorkAlpha(4, 0), 0);
}

TEST(TextRender, PassesTheTextTheBoxAndTheDrawingFlags) {
    TextLayer t;
    FakeRasterizer fake;
    fake.leaveRect = {0, 0, 17, 3};
    // No terminator after the three units.
    const char16_t units[3] = {u'가', u'나', u'다'};
    const TextFont font{u"굴림", -24, 700, true, false, true};
    const Rect r = t.engine.RenderText(&fake, *t.state, 0, 0, 0, units, 3, 0, &font, 30, 3, 24,
                                       true, DT_CENTER | DT_CALCRECT | 0x10000, 100);
    EXPECT_EQ(r, (Rect{0, 0, 17, 3}));
    EXPECT_EQ(fake.text, u"가나다");
    // DT_CALCRECT, which would measure without drawing, and the bit 0x10000 are removed, and
    // DT_BOTTOM is added.
    EXPECT_EQ(fake.format, DT_CENTER | DT_BOTTOM);
    EXPECT_EQ(fake.given, (Rect{0, 0, 30, 3}));
    EXPECT_EQ(fake.bitmapWidth, 30);
    EXPECT_EQ(fake.bitmapHeight, 3);
    EXPECT_EQ(fake.font.face, u"굴림");
    EXPECT_EQ(fake.font.height, -24);
    EXPECT_EQ(fake.font.weight, 700);

    // A null font is the default GUI font; the text ends at its first 0 and at 700 units.
    t.engine.RenderText(&fake, *t.state, 0, 0, 0, u"ab\0cd", 5, 0, nullptr, 4, 2, 12, true, 0, 100);
    EXPECT_EQ(fake.text, u"ab");
    EXPECT_TRUE(fake.font.face.empty());
    EXPECT_EQ(fake.font.height, 0);
    const std::u16string longText(900, u'x');
    t.engine.RenderText(&fake, *t.state, 0, 0, 0, longText.data(), longText.size(), 0, nullptr, 4,
                        2, 12, true, 0, 100);
    EXPECT_EQ(fake.text.size(), 700u);
}

TEST(TextRender, EngineRasterizerServesCallsThatNameNone) {
    TextLayer t;
    FakeRasterizer fake;
    fake.Bottom(2, 1, 20, 20, 20);
    fake.leaveRect = {0, 0, 9, 2};
    EXPECT_EQ(t.engine.RenderTextAt(*t.state, 0, u"1", 1, 3, 4, nullptr, 0, 8, 2, 20, DT_CENTER, 100),
              (Rect{-1, -1, -1, -1}));
    EXPECT_EQ(t.WorkAlpha(4, 4), 0);

    // A plain pointer to a local object: the engine uses it for calls without a rasterizer of
    // their own and must not delete it.
    t.engine.m_pTextRasterizer = &fake;
    EXPECT_EQ(t.engine.RenderTextAt(*t.state, 0, u"1", 1, 3, 4, nullptr, 0, 8, 2, 20, DT_CENTER, 100),
              (Rect{0, 0, 9, 2}));
    EXPECT_EQ(fake.format, DT_CENTER | DT_BOTTOM);
    EXPECT_EQ(t.WorkAlpha(4, 4), 255);
}

TEST(TextRender, BitmapThatCannotBeMadeWritesNothing) {
    struct Case {
        int width, height;
    };
    // 40000 x 2 is a mere 80,000 pixels, so it is refused for its side and not its area. The
    // failure has to come before the rasterizer is called.
    for (const Case c : {Case{0, 10}, Case{10, 0}, Case{-3, 10}, Case{40000, 2}, Case{20000, 20000}}) {
        TextLayer t;
        FakeRasterizer fake;
        EXPECT_EQ(t.Render(fake, 0, 0, c.width, c.height), (Rect{-1, -1, -1, -1}))
            << c.width << " x " << c.height;
        EXPECT_EQ(fake.calls, 0);
        EXPECT_STRNE(t.engine.GetLastError(), "");
    }
}

TEST(TextRender, ColourDistanceOfABufferPixel) {
    const uint8_t pixels[2 * 2 * 4] = {0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255, 10, 20, 30, 255};
    // Pixel (1, 1) starts at byte (1 * 2 + 1) * 4 = 12. The fourth byte is left out of the sum.
    EXPECT_EQ(ZuGrim::ColorDistanceAt(pixels, 2, 1, 1, MakeRgbValue(20, 20, 20)), 10 + 0 + 10);
    EXPECT_EQ(ZuGrim::ColorDistanceAt(pixels, 2, 0, 0, MakeRgbValue(1, 2, 3)), 6);
}

TEST(TextRender, ViewPointToLayerPixel) {
    ImageState s;
    s.canvasHeight = 100;
    s.layers[2].posX = -10;
    s.layers[2].posY = 5;
    // x is 40 / 2 - (-10) = 30. With true, y is counted from the canvas bottom and shifted by the
    // layer: 100 - 1 - 30 + 5 = 74. With false it is simply 60 / 2 = 30, without posY. Layer -1
    // adds no offset.
    EXPECT_EQ(ZuGrim::ViewToImage(true, 2.0, s, 2, 40, 60), (Point{30, 74}));
    EXPECT_EQ(ZuGrim::ViewToImage(false, 2.0, s, 2, 40, 60), (Point{30, 30}));
    EXPECT_EQ(ZuGrim::ViewToImage(false, 0.5, s, 2, 3, 3), (Point{16, 6}));
    EXPECT_EQ(ZuGrim::ViewToImage(true, 1.0, s, -1, 7, 0), (Point{7, 99}));
    // A zoom of 0 or a huge position gives a clamped point, not undefined arithmetic.
    const Point p = ZuGrim::ViewToImage(true, 0.0, s, 2, 1, 1);
    EXPECT_EQ(p.x, INT_MAX);
    s.layers[2].posX = INT_MIN;
    EXPECT_EQ(ZuGrim::ViewToImage(false, 1.0, s, 2, 5, 5).x, INT_MAX);
}
