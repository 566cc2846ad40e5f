#include "image/ImageState.h"
#include "image/ZuGrim.h"
#include "platform/Surface.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

struct Yuv {
    int y, u, v;
};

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
        rows[x * 3 + 2] = 255;                 // bottom row red
        rows[rowBytes + x * 3 + 1] = 255;      // top row green
    }
    std::fill_n(alpha.get(), 8, 255);
    alpha[4 + 3] = 51;  // top right: 20 %
}

}  // namespace

TEST(DrawChannel, ScalesPremultipliedOntoTheSurface) {
    ImageState s;
    std::unique_ptr<uint8_t[]> rows, alpha;
    channelCanvas(s, rows, alpha);
    ZuGrim engine(kFormatBmp);
    Surface surface(10, 10);
    ASSERT_TRUE(engine.DrawChannel(&surface, rows.get(), alpha.get(), 4, 2, 8, 4, 1, 2, s, 0));
    EXPECT_EQ(surface.Pixel(1, 2), 0xFF00FF00u);   // top row green
    EXPECT_EQ(surface.Pixel(1, 5), 0xFFFF0000u);   // bottom row red
    EXPECT_EQ(surface.Pixel(0, 2), 0u);            // beside the rectangle
    const uint32_t faded = surface.Pixel(8, 3);
    EXPECT_EQ(faded >> 24, 51u);
    EXPECT_EQ((faded >> 8) & 0xFF, uint32_t(uint8_t(51 / 255.0f * 255)));

    // A clip box that cuts the rectangle keeps every pixel where it was.
    Surface clipped(10, 10);
    clipped.SetClipRect(Rect{0, 3, 10, 5});
    ASSERT_TRUE(engine.DrawChannel(&clipped, rows.get(), alpha.get(), 4, 2, 8, 4, 1, 2, s, 0));
    for (int y = 3; y < 5; ++y)
        for (int x = 0; x < 10; ++x) EXPECT_EQ(clipped.Pixel(x, y), surface.Pixel(x, y)) << x << "," << y;
    EXPECT_EQ(clipped.Pixel(1, 2), 0u);
}

TEST(DrawChannel, TextLayerUsesItsColourAndRefusesBadSizes) {
    ImageState s;
    std::unique_ptr<uint8_t[]> rows, alpha;
    channelCanvas(s, rows, alpha);
    s.layers[2].kind = kLayerText;
    s.layers[2].textColour = MakeRgbValue(10, 20, 30);
    ZuGrim engine(kFormatBmp);
    Surface surface(4, 2);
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
