/*
 * Measures and draws text through QtTextRasterizer and judges the result by the pixels that
 * changed. A typical test builds a TextFont, asks for the measure with DT_CALCRECT, draws into a
 * white Canvas and compares the bounds of the ink with that measure or with the target rectangle.
 * Windows face names resolve through the alias file that the fixture loads, so the expected
 * families depend on it. One test goes through ZuGrim and a text layer instead of drawing
 * directly.
 */
#include "platform/qt/QtTextRasterizer.h"
#include "platform/qt/FontAliases.h"
#include "platform/qt/QtText.h"

#include "image/LayerStack.h"
#include "image/ZuGrim.h"

#include <QFontInfo>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QRawFont>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

// Glyphs differ from the Windows faces, so these tests hold the layout to tolerances.

namespace {

class QtTextRasterizerTest : public ::testing::Test {
protected:
    // The aliases are loaded before the application is made, so they are in place before a font is
    // looked up. Being static, they load once, and argc and argv stay valid for as long as Qt
    // refers to them. A missing alias file fails the suite here instead of giving puzzling family
    // names later.
    static void SetUpTestSuite() {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
        static int argc = 1;
        static char name[] = "test_platform_qt";
        static char* argv[] = {name, nullptr};
        static const bool aliases = LoadFontAliases(std::string(BRISCA_SOURCE_DIR) + "/res/fonts.conf");
        ASSERT_TRUE(aliases);
        if (!QCoreApplication::instance()) static QGuiApplication app(argc, argv);
    }
};

// A white 32-bit buffer, top-down, as the image library hands it over.
struct Canvas {
    int width, height;
    std::vector<uint8_t> bytes;
    // Points into bytes, with a pitch of width * 4. A copied Canvas would keep the address of the
    // first buffer here, so draw through the original; At and Inked read bytes directly.
    TextBitmap bitmap;

    Canvas(int w, int h) : width(w), height(h), bytes(size_t(w) * h * 4, 255) {
        bitmap = {bytes.data(), w, h, ptrdiff_t(w) * 4};
    }
    const uint8_t* At(int x, int y) const { return bytes.data() + (size_t(y) * width + x) * 4; }
    bool Inked(int x, int y) const {
        const uint8_t* p = At(x, y);
        return p[0] != 255 || p[1] != 255 || p[2] != 255;
    }
    // Bounds of every pixel that is not white; right and bottom exclusive, empty when none.
    Rect Ink() const {
        // Starts inside out, with left and top at the far edges and right and bottom at 0, so the
        // first inked pixel sets all four sides. If no pixel is inked it stays inside out, which
        // the last line turns into a plain empty Rect.
        Rect r{width, height, 0, 0};
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                if (Inked(x, y)) {
                    r.left = std::min(r.left, x);
                    r.top = std::min(r.top, y);
                    r.right = std::max(r.right, x + 1);
                    r.bottom = std::max(r.bottom, y + 1);
                }
        return r.IsEmpty() ? Rect{} : r;
    }
};

const std::u16string kHangul = u"가나다";

// The sign of height matters: negative asks for a pixel size, positive for a cell height.
TextFont face(const char16_t* name, int height) {
    TextFont f;
    f.face = name;
    f.height = height;
    return f;
}

// Returns the box as DT_CALCRECT leaves it. No bitmap is needed for that, and box is taken by
// value, so the caller's rectangle stays as it was. Its width is what DT_WORDBREAK wraps at.
Rect measure(QtTextRasterizer& r, const TextFont& font, const std::u16string& text,
             uint32_t format, Rect box = {0, 0, 1000, 1000}) {
    r.DrawText(font, text.data(), text.size(), box, format | DT_CALCRECT, nullptr);
    return box;
}

} // namespace

TEST_F(QtTextRasterizerTest, WindowsFacesResolveToKoreanFaces) {
    struct Case {
        const char16_t* face;
        const char* family;
    };
    const Case cases[] = {{u"굴림", "NanumGothic"},
                          {u"돋움", "NanumGothic"},
                          {u"MS Shell Dlg", "NanumGothic"},
                          {u"Microsoft Sans Serif", "NanumGothic"},
                          {u"굴림체", "NanumGothicCoding"},
                          {u"", "NanumGothic"}};
    for (const Case& c : cases) {
        const QFont font = QtTextRasterizer::MakeFont(face(c.face, -32));
        EXPECT_EQ(QFontInfo(font).family().toStdString(), c.family)
            << ToQString(c.face).toStdString();
        EXPECT_TRUE(QRawFont::fromFont(font).supportsCharacter(U'가'));
    }
    EXPECT_FALSE(LoadFontAliases("/nonexistent/fonts.conf"));
}

TEST_F(QtTextRasterizerTest, HeightsFollowTheLogfontSignRule) {
    EXPECT_EQ(QtTextRasterizer::MakeFont(face(u"굴림", -32)).pixelSize(), 32);
    // Height 0 selects the default. kDefaultHeight is stored negative, like other pixel sizes,
    // hence the minus sign.
    EXPECT_EQ(QtTextRasterizer::MakeFont(face(u"굴림", 0)).pixelSize(), -TextFont::kDefaultHeight);
    // A positive height is the cell: ascent plus descent.
    const QFont cell = QtTextRasterizer::MakeFont(face(u"굴림", 40));
    EXPECT_NEAR(QFontMetrics(cell).height(), 40, 1);
    // The cell of 40 has to hold both ascent and descent, so the pixel size that fits it is
    // smaller.
    EXPECT_LT(cell.pixelSize(), 40);
    // Heights from a file stay within a picture.
    EXPECT_EQ(QtTextRasterizer::MakeFont(face(u"굴림", INT32_MIN)).pixelSize(), 32767);
    EXPECT_EQ(QtTextRasterizer::MakeFont(face(u"굴림", INT32_MAX)).pixelSize(), 32767);
}

TEST_F(QtTextRasterizerTest, HangulInkMatchesTheSizeAndTheMeasure) {
    QtTextRasterizer r;
    const TextFont font = face(u"굴림", -32);
    const Rect box = measure(r, font, kHangul, 0);
    EXPECT_EQ(box.left, 0);
    EXPECT_EQ(box.top, 0);
    Canvas canvas(200, 60);
    Rect rect{0, 0, 200, 60};
    const int height = r.DrawText(font, kHangul.data(), kHangul.size(), rect, 0, &canvas.bitmap);
    // Drawing and measuring must agree on the height, and without DT_CALCRECT the rectangle passed
    // in must not change.
    EXPECT_EQ(height, box.Height());
    EXPECT_EQ(rect, (Rect{0, 0, 200, 60}));
    const Rect ink = canvas.Ink();
    // The bounds are 22.4 and 35.2 pixels for a size of 32, loose enough for another face but not
    // for a wrong size.
    EXPECT_GE(ink.Height(), 0.7 * 32);
    EXPECT_LE(ink.Height(), 1.1 * 32);
    EXPECT_NEAR(ink.Width(), box.Width(), 0.15 * box.Width());
    EXPECT_LE(ink.bottom, box.bottom);

    // Greyscale antialiasing: no colour fringes, the ink itself at (20, 20, 20), and edges
    // between it and white.
    bool fullInk = false;
    bool partial = false;
    for (int y = 0; y < canvas.height; ++y)
        for (int x = 0; x < canvas.width; ++x) {
            const uint8_t* p = canvas.At(x, y);
            // An assertion rather than an expectation, so the test stops at the first coloured
            // pixel instead of reporting thousands.
            ASSERT_TRUE(p[0] == p[1] && p[1] == p[2]) << x << "," << y;
            fullInk |= p[0] == TextRasterizer::kInk;
            partial |= p[0] > TextRasterizer::kInk && p[0] < 255;
        }
    EXPECT_TRUE(fullInk);
    EXPECT_TRUE(partial);
}

TEST_F(QtTextRasterizerTest, AlignmentPlacesTheInk) {
    QtTextRasterizer r;
    const TextFont font = face(u"굴림", -32);
    const Rect box{10, 5, 290, 65};
    struct Case {
        uint32_t format;
        const char* name;
    };
    for (const Case c : {Case{DT_CENTER, "centre"}, Case{DT_RIGHT, "right"},
                         Case{DT_CENTER | DT_SINGLELINE | DT_VCENTER, "both centres"}}) {
        Canvas canvas(300, 80);
        Rect rect = box;
        r.DrawText(font, kHangul.data(), kHangul.size(), rect, c.format, &canvas.bitmap);
        const Rect ink = canvas.Ink();
        ASSERT_FALSE(ink.IsEmpty()) << c.name;
        // The box is centred on x = 150 and y = 35. Right alignment is judged by the right edge of
        // the ink alone, as its left edge depends on the glyphs.
        if (c.format & DT_CENTER) {
            EXPECT_NEAR((ink.left + ink.right) / 2.0, (box.left + box.right) / 2.0, 2) << c.name;
        } else {
            EXPECT_NEAR(ink.right, box.right, 3) << c.name;
        }
        if (c.format & DT_VCENTER) {
            EXPECT_NEAR((ink.top + ink.bottom) / 2.0, (box.top + box.bottom) / 2.0, 4) << c.name;
        }
    }
}

TEST_F(QtTextRasterizerTest, VerticalFlagsActOnlyOnASingleLine) {
    QtTextRasterizer r;
    const TextFont font = face(u"굴림", -20);
    // Returns the whole canvas so that two drawings can be compared byte for byte, which is
    // stricter than comparing their ink bounds.
    auto draw = [&](uint32_t format) {
        Canvas canvas(120, 100);
        Rect rect{0, 0, 120, 100};
        r.DrawText(font, kHangul.data(), kHangul.size(), rect, format, &canvas.bitmap);
        return canvas;
    };
    const Canvas top = draw(0);
    const Rect ink = top.Ink();
    EXPECT_LT(ink.top, 10);
    // Without DT_SINGLELINE the vertical flags must have no effect, down to the last byte.
    EXPECT_EQ(draw(DT_BOTTOM).bytes, top.bytes);
    EXPECT_EQ(draw(DT_VCENTER).bytes, top.bytes);
    const Rect bottom = draw(DT_BOTTOM | DT_SINGLELINE).Ink();
    // In a box 100 high, a 20 pixel line set at the bottom starts below 70, whereas the unflagged
    // one starts above 10.
    EXPECT_GT(bottom.top, 70);
    EXPECT_LE(bottom.bottom, 100);
}

TEST_F(QtTextRasterizerTest, LinesBreaksAndPrefixes) {
    QtTextRasterizer r;
    const TextFont font = face(u"굴림", -20);
    // The height of one line is the unit for the checks below. DT_BOTTOM alone does nothing, so it
    // must not disturb the measure.
    const int line = measure(r, font, u"A", DT_BOTTOM).Height();
    EXPECT_GT(line, 18);
    EXPECT_EQ(measure(r, font, u"가나\n다라", 0).Height(), 2 * line);
    // A CR LF pair counts as one break and a lone CR as another, which makes three lines.
    EXPECT_EQ(measure(r, font, u"가나\r\n다라\r마", 0).Height(), 3 * line);
    // A break at the very end does not open a further line.
    EXPECT_EQ(measure(r, font, u"가나\n", 0).Height(), line);
    EXPECT_EQ(measure(r, font, u"가나\n다라", DT_SINGLELINE).Height(), line);
    // Word breaks wrap at the box width and keep it.
    const Rect wrapped = measure(r, font, u"가나 다라 마바", DT_WORDBREAK, {0, 0, 60, 10});
    // Two words of two 20 pixel syllables each do not fit into 60, so the three words take three
    // lines. The box height of 10 does not limit the result.
    EXPECT_EQ(wrapped.Height(), 3 * line);
    EXPECT_LE(wrapped.Width(), 60);
    // '&' is a prefix unless DT_NOPREFIX; "&&" is one '&'.
    const int plain = measure(r, font, u"AB", 0).Width();
    EXPECT_EQ(measure(r, font, u"&AB", 0).Width(), plain);
    EXPECT_GT(measure(r, font, u"&AB", DT_NOPREFIX).Width(), plain);
    // The pair collapses to one visible '&', so it is as wide as a single '&' taken literally.
    EXPECT_EQ(measure(r, font, u"&&AB", 0).Width(), measure(r, font, u"&AB", DT_NOPREFIX).Width());
    // Tabs expand to eight average characters only when asked.
    EXPECT_GT(measure(r, font, u"A\tB", DT_EXPANDTABS).Width(), measure(r, font, u"A\tB", 0).Width());
    // The length counts; nothing after it is read.
    const char16_t units[4] = {u'가', u'나', u'다', u'라'};
    Rect box{0, 0, 500, 500};
    // The array has four units and no terminator. With a length of 3 the measure must equal that
    // of the first three syllables.
    r.DrawText(font, units, 3, box, DT_CALCRECT, nullptr);
    EXPECT_EQ(box, measure(r, font, kHangul, 0));
    Rect empty{3, 4, 50, 50};
    // Empty text returns 0 and folds the rectangle onto its top-left corner, here (3, 4).
    EXPECT_EQ(r.DrawText(font, units, 0, empty, DT_CALCRECT, nullptr), 0);
    EXPECT_EQ(empty, (Rect{3, 4, 3, 4}));
}

TEST_F(QtTextRasterizerTest, UnderlineAndStrikeOutAddInk) {
    QtTextRasterizer r;
    // Counts the pixels that are not white. The styles are switched on one at a time, so a gain in
    // ink belongs to that style alone.
    auto inkOf = [&](const TextFont& font) {
        Canvas canvas(120, 40);
        Rect rect{0, 0, 120, 40};
        r.DrawText(font, u"ab", 2, rect, 0, &canvas.bitmap);
        int count = 0;
        for (int y = 0; y < canvas.height; ++y)
            for (int x = 0; x < canvas.width; ++x) count += canvas.Inked(x, y);
        return count;
    };
    TextFont font = face(u"굴림", -24);
    const int plain = inkOf(font);
    font.underline = true;
    EXPECT_GT(inkOf(font), plain);
    font.underline = false;
    font.strikeOut = true;
    EXPECT_GT(inkOf(font), plain);
    font.strikeOut = false;
    font.weight = 700;
    EXPECT_GT(inkOf(font), plain);
}

TEST_F(QtTextRasterizerTest, HalfWidthHalvesTheLayerInk) {
    QtTextRasterizer r;
    const TextFont font = face(u"굴림", -32);
    // Renders the text into a fresh text layer at the given width percentage and returns the
    // distance between the first and last columns with any alpha.
    auto inkWidth = [&](int percent) {
        ImageState state;
        LayerStack::InitArgs a;
        a.slot = 0;
        a.width = 300;
        a.height = 60;
        a.kind = kLayerText;
        EXPECT_TRUE(LayerStack(state, 0).InitLayer(a));
        // Cleared after InitLayer has set the layer up, so that any alpha found later comes from
        // the text.
        std::memset(state.workAlpha.get(), 0, state.workAlphaBytes);
        ZuGrim engine(kFormatBmp);
        // The engine is given a plain pointer, so the rasterizer has to outlive it; r is declared
        // outside the lambda.
        engine.m_pTextRasterizer = &r;
        engine.RenderText(nullptr, state, 0, 0, 10, kHangul.data(), kHangul.size(), 0, &font, 300,
                          40, 32, true, DT_SINGLELINE, percent);
        int left = 300, right = 0;
        for (int y = 0; y < 60; ++y)
            for (int x = 0; x < 300; ++x)
                if (state.workAlpha[size_t(y) * 300 + x]) {
                    left = std::min(left, x);
                    right = std::max(right, x + 1);
                }
        return right - left;
    };
    const int full = inkWidth(100);
    ASSERT_GT(full, 40);
    EXPECT_NEAR(inkWidth(50), full / 2.0, 1.0);
    // A percentage above 100 does not widen the text.
    EXPECT_EQ(inkWidth(150), full);
}

// A face without Hangul draws it in a face that stands in, whose glyphs may reach above or
// below the face's own cell: the measure holds all of the text as it is drawn.
TEST_F(QtTextRasterizerTest, TextDrawnInAStandInFaceStaysInsideItsMeasure) {
    std::vector<std::u16string> faces;
    for (const char16_t* name : {u"DejaVu Sans", u"DejaVu Serif", u"DejaVu Math TeX Gyre"}) {
        const QFont font = QtTextRasterizer::MakeFont(face(name, -20));
        if (QFontInfo(font).family() == ToQString(name) &&
            !QRawFont::fromFont(font).supportsCharacter(U'가'))
            faces.push_back(name);
    }
    if (faces.empty()) GTEST_SKIP() << "no face without Hangul is installed";

    QtTextRasterizer r;
    struct Case {
        std::u16string text;
        uint32_t format;
    };
    const Case cases[] = {
        {u"2024년 12월", DT_SINGLELINE | DT_BOTTOM},
        {u"일월화수목금토", DT_SINGLELINE | DT_VCENTER | DT_CENTER},
        {u"2024년 12월\r\nJanuary\r\n년월일", DT_CENTER},
    };
    for (const std::u16string& name : faces)
        for (const int size : {9, 12, 16, 24, 40, 72})
            for (const Case& c : cases) {
                SCOPED_TRACE(ToQString(name).toStdString() + " " + std::to_string(size) + " px, " +
                             ToQString(c.text).toStdString());
                const TextFont font = face(name.c_str(), -size);
                const Rect box = measure(r, font, c.text, c.format);
                const int height = box.Height();
                ASSERT_GT(height, 0);
                // The box drawn into reaches far beyond the measure where the text may go
                // past it, so that the drawing's clip shows what lies outside.
                constexpr int kMargin = 100;
                Canvas canvas(box.Width() + 2 * kMargin, height + 2 * kMargin);
                Rect rect{kMargin, kMargin, kMargin + box.Width(), canvas.height};
                // Text set at the bottom can spill upwards, so its rectangle opens the margin
                // above it. Centred text gets the margin on both sides, and the default rectangle
                // has it below.
                if (c.format & DT_BOTTOM) rect = {kMargin, 0, kMargin + box.Width(), kMargin + height};
                if (c.format & DT_VCENTER) rect = {kMargin, 0, kMargin + box.Width(), canvas.height};
                const int reach =
                    r.DrawText(font, c.text.data(), c.text.size(), rect, c.format, &canvas.bitmap);
                // Where the measured box lands: its bottom is the drawing's reach.
                const int top = rect.top + reach - height;
                // From the top, rect.top is 100 and the reach equals height, so top is 100. With
                // DT_BOTTOM the rectangle starts at 0 and the reach is 100 + height, which gives
                // 100 again. The centred case just takes the position that follows from its reach.
                if (!(c.format & DT_VCENTER)) {
                    EXPECT_EQ(top, kMargin);
                }
                const Rect ink = canvas.Ink();
                ASSERT_FALSE(ink.IsEmpty());
                // Ink outside these two bounds would be cut off for a caller who sized a bitmap by
                // the measure.
                EXPECT_GE(ink.top, top);
                EXPECT_LE(ink.bottom, top + height);
            }
}
