/*
 * Checks the engine's colour conversion and its drawing of single channels and layer thumbnails,
 * mostly by exact pixels. Small hand-made images put the expected colours beside the inputs, so
 * that row order, alpha and scaling can be read off the results. For thumbnails a second drawing
 * path is held to the first: thumbState builds one random layer, both paths paint it at the same
 * place on equal grey surfaces, and the bytes must agree. Stored rows run bottom first in blue,
 * green, red order, while Surface::Pixel counts y from the top.
 */
#include "image/ImageState.h"
#include "image/ZuGrim.h"
#include "platform/Surface.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

namespace {

struct Yuv {
    int y, u, v;
};

// The packed word is 0x00YYUUVV: for 0x004C55FF the shifts and masks give y 76, u 85 and v 255.
// The mask is applied after the cast and drops what the shift leaves above the low byte.
Yuv unpack(uint32_t packed) {
    return {int(packed >> 16) & 0xFF, int(packed >> 8) & 0xFF, int(packed) & 0xFF};
}

}  // namespace

TEST(ColourConversion, RgbToYuvOfPrimaries) {
    struct Case {
        RgbValue colour;
        Yuv expected;
    };
    const Case cases[] = {
        {MakeRgbValue(255, 255, 255), {255, 128, 128}},  // the weights add up past 1
        {MakeRgbValue(0, 0, 255), {29, 255, 107}},        // U clamped
        {MakeRgbValue(255, 0, 0), {76, 85, 255}},         // V clamped, from the truncated Y
        {MakeRgbValue(0, 0, 0), {0, 128, 128}},
    };
    for (const Case& c : cases) {
        uint32_t out = 0;
        const Yuv got = unpack(ZuGrim::RGBToYUV(&out, c.colour));
        EXPECT_EQ(got.y, c.expected.y) << std::hex << c.colour;
        EXPECT_EQ(got.u, c.expected.u) << std::hex << c.colour;
        EXPECT_EQ(got.v, c.expected.v) << std::hex << c.colour;
        EXPECT_EQ(out >> 24, 0u);
        EXPECT_EQ(unpack(out).y, got.y);
    }
}

TEST(ColourConversion, YuvToRgbClampsAndComesBack) {
    const RgbValue blue = ZuGrim::YUVToRGB(nullptr, (255u << 16) | (255u << 8) | 128u);
    EXPECT_EQ(blue & 0xFF, 255u);
    const RgbValue dark = ZuGrim::YUVToRGB(nullptr, (0u << 16) | (0u << 8) | 0u);
    EXPECT_EQ(dark & 0xFF, 0u);  // Y 0 with U -128 would be far below 0
    EXPECT_EQ((dark >> 16) & 0xFF, 0u);
    // Greys survive the trip; colours come back within the truncation of two passes.
    for (int g = 0; g < 256; g += 17) {
        const RgbValue grey = MakeRgbValue(uint8_t(g), uint8_t(g), uint8_t(g));
        const RgbValue back = ZuGrim::YUVToRGB(nullptr, ZuGrim::RGBToYUV(nullptr, grey));
        for (int shift : {0, 8, 16}) EXPECT_NEAR(int(back >> shift) & 0xFF, g, 1) << g;
    }
}

namespace {

// A 4 x 2 canvas whose bottom row is red and top row green, alpha 255 except one pixel.
void channelCanvas(ImageState& s, std::unique_ptr<uint8_t[]>& rows, std::unique_ptr<uint8_t[]>& alpha) {
    s.canvasWidth = 4;
    s.canvasHeight = 2;
    s.bitsPerPixel = 24;
    const int rowBytes = ZuGrim::CalcRowBytes(24, 4);
    rows = std::make_unique<uint8_t[]>(rowBytes * 2);
    alpha = std::make_unique<uint8_t[]>(8);
    for (int x = 0; x < 4; ++x) {
        // Row 0 is the bottom one and a pixel is blue, green, red, so offset 2 is red and offset 1
        // green. A row takes 4 * 3 = 12 bytes and needs no padding.
        rows[x * 3 + 2] = 255;                 // bottom row red
        rows[rowBytes + x * 3 + 1] = 255;      // top row green
    }
    std::fill_n(alpha.get(), 8, 255);
    // The alpha plane has one byte a pixel and no padding: index 4 + 3 is row 1, column 3, and 51
    // / 255 = 0.2.
    alpha[4 + 3] = 51;  // top right: 20 %
}

}  // namespace

TEST(DrawChannel, ScalesPremultipliedOntoTheSurface) {
    ImageState s;
    std::unique_ptr<uint8_t[]> rows, alpha;
    channelCanvas(s, rows, alpha);
    ZuGrim engine(kFormatBmp);
    Surface surface(10, 10);
    // The 4 x 2 source is drawn 8 x 4 at (1, 2), so each stored pixel covers 2 x 2 and the
    // rectangle spans x 1 to 8 and y 2 to 5. The green row lands on y 2 and 3, the red one on y 4
    // and 5.
    ASSERT_TRUE(engine.DrawChannel(&surface, rows.get(), alpha.get(), 4, 2, 8, 4, 1, 2, s, 0));
    EXPECT_EQ(surface.Pixel(1, 2), 0xFF00FF00u);   // top row green
    EXPECT_EQ(surface.Pixel(1, 5), 0xFFFF0000u);   // bottom row red
    EXPECT_EQ(surface.Pixel(0, 2), 0u);            // beside the rectangle
    const uint32_t faded = surface.Pixel(8, 3);
    EXPECT_EQ(faded >> 24, 51u);
    EXPECT_EQ((faded >> 8) & 0xFF, uint32_t(uint8_t(51 / 255.0f * 255)));

    // A surface that cuts the rectangle keeps every pixel where it was.
    Surface cut(10, 4);
    // With 4 rows the surface holds y 2 and 3 of the rectangle, its green half. Squeezing the
    // whole picture into those two rows instead of cutting it would bring red in.
    ASSERT_TRUE(engine.DrawChannel(&cut, rows.get(), alpha.get(), 4, 2, 8, 4, 1, 2, s, 0));
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 10; ++x) EXPECT_EQ(cut.Pixel(x, y), surface.Pixel(x, y)) << x << "," << y;
}

TEST(DrawChannel, TextLayerUsesItsColourAndRefusesBadSizes) {
    ImageState s;
    std::unique_ptr<uint8_t[]> rows, alpha;
    channelCanvas(s, rows, alpha);
    s.layers[2].kind = kLayerText;
    s.layers[2].textColour = MakeRgbValue(10, 20, 30);
    ZuGrim engine(kFormatBmp);
    Surface surface(4, 2);
    // The last argument is the layer slot. Slot 2 is a text layer, so the colour rows may be null:
    // the colour comes from textColour and the plane supplies the alpha. 10, 20, 30 are the 0x0A,
    // 0x14, 0x1E of the expected pixel.
    ASSERT_TRUE(engine.DrawChannel(&surface, nullptr, alpha.get(), 4, 2, 4, 2, 0, 0, s, 2));
    EXPECT_EQ(surface.Pixel(0, 1), 0xFF0A141Eu);
    EXPECT_FALSE(engine.DrawChannel(&surface, rows.get(), alpha.get(), 0, 2, 4, 2, 0, 0, s, 0));
    EXPECT_FALSE(engine.DrawChannel(nullptr, rows.get(), alpha.get(), 4, 2, 4, 2, 0, 0, s, 0));
}

TEST(DrawLayerThumb, PlacesTheLayerOnTheCanvas) {
    ImageState s;
    s.canvasWidth = 4;
    s.canvasHeight = 4;
    s.bitsPerPixel = 24;
    LayerRecord& r = s.layers[1];
    r.inUse = r.visible = 1;
    r.width = 2;
    r.height = 2;
    r.posX = 2;
    r.posY = -2;  // the canvas's top right quarter
    // Two 24-bit pixels take 6 bytes, padded to 8, so colourBytes is 16 while alphaBytes is 4. The
    // fill value 200 is the 0xC8 in the expected pixels.
    r.rowBytes = ZuGrim::CalcRowBytes(24, 2);
    r.colourBytes = r.rowBytes * 2;
    r.alphaBytes = 4;
    r.colourRows = std::make_unique<uint8_t[]>(r.colourBytes);
    r.alphaPlane = std::make_unique<uint8_t[]>(4);
    r.effectPlane = std::make_unique<uint8_t[]>(4);
    std::fill_n(r.colourRows.get(), r.colourBytes, 200);
    std::fill_n(r.alphaPlane.get(), 4, 255);
    ZuGrim engine(kFormatBmp);
    Surface surface(2, 2);
    ASSERT_TRUE(engine.DrawLayerThumb(&surface, s, 1, 0, 0, 2, 2));
    EXPECT_EQ(surface.Pixel(1, 0), 0xFFC8C8C8u);
    EXPECT_EQ(surface.Pixel(1, 1), 0xFFC8C8C8u);
    EXPECT_EQ(surface.Pixel(0, 0), 0u);
    EXPECT_EQ(surface.Pixel(0, 1), 0u);
    EXPECT_FALSE(engine.DrawLayerThumb(nullptr, s, 1, 0, 0, 2, 2));
    ImageState empty;
    EXPECT_FALSE(engine.DrawLayerThumb(&surface, empty, 1, 0, 0, 2, 2));
}

namespace {

struct ThumbCase {
    const char* what;
    int bits;         // canvas depth; text layers use one byte a pixel
    int paletteEntries;
    uint8_t kind;
    int width, height, posX, posY;
};

// A canvas of 37 x 23 with one layer of random pixels and alpha at slot 3.
std::unique_ptr<ImageState> thumbState(const ThumbCase& c, uint32_t seed) {
    auto s = std::make_unique<ImageState>();
    s->canvasWidth = 37;
    s->canvasHeight = 23;
    s->bitsPerPixel = c.bits;
    s->paletteEntries = c.paletteEntries;
    if (c.paletteEntries) {
        s->palette = std::make_unique<RgbQuad[]>(size_t(c.paletteEntries));
        for (int i = 0; i < c.paletteEntries; ++i)
            s->palette[size_t(i)] = RgbQuad{uint8_t(i * 7), uint8_t(i * 13), uint8_t(255 - i), 0};
    }
    LayerRecord& r = s->layers[3];
    r.inUse = r.visible = 1;
    r.kind = c.kind;
    r.width = c.width;
    r.height = c.height;
    r.posX = c.posX;
    r.posY = c.posY;
    r.textColour = MakeRgbValue(12, 200, 99);
    // Text kinds keep one byte a pixel whatever the canvas depth, so their row size cannot be
    // taken from the canvas.
    const int bits = IsTextKind(c.kind) ? 8 : c.bits;
    r.rowBytes = ZuGrim::CalcRowBytes(bits, c.width);
    r.colourBytes = r.rowBytes * c.height;
    r.alphaBytes = c.width * c.height;
    r.colourRows = std::make_unique<uint8_t[]>(size_t(r.colourBytes));
    r.alphaPlane = std::make_unique<uint8_t[]>(size_t(r.alphaBytes));
    r.effectPlane = std::make_unique<uint8_t[]>(size_t(r.alphaBytes));
    uint32_t x = seed;
    auto next = [&x] { return x = x * 1664525u + 1013904223u, uint8_t(x >> 24); };
    for (int i = 0; i < r.colourBytes; ++i) r.colourRows[size_t(i)] = next();
    for (int i = 0; i < r.alphaBytes; ++i) {
        const uint8_t v = next();
        // Values below 60 become 0 and those above 200 become 255, somewhat over a fifth of the
        // pixels each; 60 to 200 stay partly transparent.
        r.alphaPlane[size_t(i)] = v < 60 ? 0 : v > 200 ? 255 : v;
    }
    return s;
}

} // namespace

TEST(DrawLayerThumbDirect, DrawsTheSamePixelsAsTheCanvasCopy) {
    const ThumbCase cases[] = {
        {"24-bit on the canvas", 24, 0, kLayerRaster, 37, 23, 0, 0},
        {"24-bit moved left", 24, 0, kLayerRaster, 37, 23, -10, 0},
        {"24-bit larger, shifted", 24, 0, kLayerRaster, 60, 40, -10, 7},
        {"24-bit small inside", 24, 0, kLayerRaster, 9, 5, 12, -6},
        {"32-bit", 32, 0, kLayerRaster, 30, 30, 3, 2},
        {"text", 24, 0, kLayerText, 40, 20, -2, 1},
        {"balloon", 24, 0, kLayerBalloon, 20, 40, 5, 0},
        {"8-bit palette", 8, 256, kLayerRaster, 37, 23, -10, 0},
        {"4-bit palette", 4, 16, kLayerRaster, 31, 19, 3, -3},
        {"1-bit palette", 1, 2, kLayerRaster, 44, 30, -5, 4},
        {"off the canvas", 24, 0, kLayerRaster, 10, 10, 100, 0},
    };
    // The places scale the 37 x 23 canvas differently in x and y. The last one runs from -5 to 65
    // and from -3 to 67 on a 60 x 60 surface, so it is cut on all four sides.
    const struct {
        int x, y, w, h;
    } places[] = {{1, 7, 58, 45}, {1, 1, 58, 58}, {21, 1, 18, 58}, {-5, -3, 70, 70}};
    ZuGrim engine(kFormatBmp);
    for (const ThumbCase& c : cases) {
        const auto s = thumbState(c, 1234u + uint32_t(c.width));
        for (const auto& p : places) {
            Surface copied(60, 60), direct(60, 60);
            // Equal opaque grey under both, so that partly transparent pixels show how they are
            // blended and a pixel drawn by one path alone makes a difference.
            copied.FillRect(Rect{0, 0, 60, 60}, 0xFF808080u);
            direct.FillRect(Rect{0, 0, 60, 60}, 0xFF808080u);
            ASSERT_TRUE(engine.DrawLayerThumb(&copied, *s, 3, p.x, p.y, p.w, p.h)) << c.what;
            ASSERT_TRUE(engine.DrawLayerThumbDirect(&direct, *s, 3, p.x, p.y, p.w, p.h)) << c.what;
            ASSERT_EQ(std::memcmp(copied.Bytes(), direct.Bytes(), 60 * 60 * 4), 0)
                << c.what << " at " << p.x << "," << p.y << " " << p.w << "x" << p.h;
        }
    }
}

TEST(DrawLayerThumbDirect, RefusesWhatTheCopyRefuses) {
    const ThumbCase c{"24-bit", 24, 0, kLayerRaster, 37, 23, 0, 0};
    auto s = thumbState(c, 7u);
    ZuGrim engine(kFormatBmp);
    Surface surface(60, 60);
    EXPECT_FALSE(engine.DrawLayerThumbDirect(nullptr, *s, 3, 0, 0, 10, 10));
    EXPECT_FALSE(engine.DrawLayerThumbDirect(&surface, *s, 40, 0, 0, 10, 10));
    EXPECT_FALSE(engine.DrawLayerThumbDirect(&surface, *s, 3, 0, 0, 0, 10));
    // Planes shorter than their sizes claim are not read past their ends.
    s->layers[3].alphaBytes = 10;
    // The layer still claims 37 x 23, which needs 851 alpha bytes and 23 rows of 112 colour bytes.
    // The call succeeds all the same: short planes are no reason to refuse.
    s->layers[3].colourBytes = 10;
    EXPECT_TRUE(engine.DrawLayerThumbDirect(&surface, *s, 3, 0, 0, 58, 45));
    s->canvasWidth = 40000;
    EXPECT_FALSE(engine.DrawLayerThumbDirect(&surface, *s, 3, 0, 0, 10, 10));
    ImageState empty;
    EXPECT_FALSE(engine.DrawLayerThumbDirect(&surface, empty, 3, 0, 0, 10, 10));
}
