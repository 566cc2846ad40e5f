/*
 * Checks how the engine draws, caches, flattens and merges stacks of layers, mostly by making the
 * same picture in two ways and comparing bytes. Helpers fill slots of an ImageState with layers
 * and join them through links, since drawing follows the links and not the slot numbers.
 * referenceRegion states the blend rules pixel by pixel as a yardstick; later tests set the cached
 * view, the threaded paint, the canvas composite and the vector row kernels against simpler paths.
 * Random stacks come from fixed seeds, so a failure repeats. Composites hold four bytes a pixel,
 * blue first, bottom row first.
 */
#include "CraftedLinks.h"
#include "image/FlatFoldRows.h"
#include "image/ImageState.h"
#include "image/RowPool.h"
#include "image/ZuGrim.h"
#include "platform/Surface.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <initializer_list>
#include <random>
#include <string>
#include <vector>

namespace {

// The members stand in the byte order of stored 24-bit rows, so {0, 0, 255} is red.
struct Bgr {
    uint8_t b, g, r;
};

// A 24-bit canvas with no layers yet.
void makeCanvas(ImageState& s, int width, int height) {
    s.canvasWidth = width;
    s.canvasHeight = height;
    s.bitsPerPixel = 24;
    s.paletteEntries = 0;
}

// A layer of one colour and one alpha value at (posX, posY).
LayerRecord& addLayer(ImageState& s, int slot, int width, int height, int posX, int posY, Bgr colour,
                      uint8_t alpha, uint8_t kind = kLayerRaster) {
    // The reference returned points into s.layers, so tests go on to change the record in place.
    // The links are not set here; linkOrder does that once the layers exist.
    LayerRecord& r = s.layers[slot];
    r.inUse = 1;
    r.visible = 1;
    r.kind = kind;
    r.width = width;
    r.height = height;
    r.posX = posX;
    r.posY = posY;
    // Text rows are one byte a pixel and unpadded here. Other rows are padded by CalcRowBytes: 20
    // pixels of 24 bits take 60 bytes, 5 pixels take 16.
    r.rowBytes = IsTextKind(kind) ? width : ZuGrim::CalcRowBytes(s.bitsPerPixel, width);
    r.colourBytes = r.rowBytes * height;
    r.alphaBytes = width * height;
    r.colourRows = std::make_unique<uint8_t[]>(r.colourBytes);
    r.alphaPlane = std::make_unique<uint8_t[]>(r.alphaBytes);
    r.effectPlane = std::make_unique<uint8_t[]>(r.alphaBytes);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // Colour is written for 24-bit rasters alone. For text and for other depths the bytes
            // stay 0 from make_unique, and the caller fills them if it needs more.
            if (!IsTextKind(kind) && s.bitsPerPixel == 24) {
                uint8_t* p = r.colourRows.get() + y * r.rowBytes + x * 3;
                p[0] = colour.b;
                p[1] = colour.g;
                p[2] = colour.r;
            }
            r.alphaPlane[y * width + x] = alpha;
        }
    return r;
}

void linkOrder(ImageState& s, std::initializer_list<int> order) {
    // {0, 5} gives slot 0 the next link 5 and slot 5 the previous link 0; both ends get -1, which
    // stops a walk. The list runs from the bottom layer up, and an empty one changes nothing.
    int prev = -1;
    for (int slot : order) {
        SetPrevLink(s.layers[slot], static_cast<int16_t>(prev));
        if (prev >= 0) SetNextLink(s.layers[prev], static_cast<int16_t>(slot));
        prev = slot;
    }
    if (prev >= 0) SetNextLink(s.layers[prev], -1);
}

void randomLayer(ImageState& s, int slot, int width, int height, int posX, int posY, std::mt19937& rng) {
    LayerRecord& r = addLayer(s, slot, width, height, posX, posY, {0, 0, 0}, 0);
    for (int i = 0; i < r.colourBytes; ++i) r.colourRows[i] = static_cast<uint8_t>(rng());
    for (int i = 0; i < r.alphaBytes; ++i) {
        // A quarter of the pixels get alpha 0, a quarter 255 and the rest a random byte, so that
        // the skipped pixel, the opaque one and the true blend all come up in one layer.
        const unsigned pick = rng() % 4;
        r.alphaPlane[i] = pick == 0 ? 0 : pick == 1 ? 255 : static_cast<uint8_t>(rng());
    }
}

// The compositing rules stated pixel by pixel through the canvas-sized view buffers.
std::vector<uint8_t> referenceRegion(const ImageState& s, int start, int headLayer, int canvasLeft,
                                     int canvasTop, const Rect& region, float zx, float zy) {
    const int w = region.Width(), h = region.Height();
    const int cw = s.canvasWidth, ch = s.canvasHeight;
    // The fourth byte starts at 0, which the blend below reads as nothing drawn here yet. The zero
    // fill is therefore part of the rules.
    std::vector<uint8_t> out(size_t(w) * h * 4, 0);  // row 0 the bottom row
    ZuGrim engine(kFormatBmp);
    // Counting up to kMaxLayers ends the walk even when the links run in a circle.
    for (int layer = start, n = 0; layer >= 0 && n < kMaxLayers; layer = s.layers[layer].NextLayer(), ++n) {
        const LayerRecord& rec = s.layers[layer];
        if (rec.visible != 1) continue;
        const float opacity = float(255 - rec.transparency) / 255.0f;
        // This brings the layer to canvas size and position, so the sampling below needs no layer
        // offsets. The buffers belong to this engine and are filled anew for each visible layer.
        EXPECT_TRUE(engine.CopyLayerToViewBuffers(s, layer));
        const int rowBytes = ZuGrim::CalcRowBytes(IsTextKind(rec.kind) ? 8 : 24, cw);
        for (int j = 0; j < h; ++j)
            for (int i = 0; i < w; ++i) {
                const float x = float(region.left - canvasLeft + i);
                const int sc = std::clamp(int(std::floor(x / zx)), 0, cw - 1);
                // Counts rows from the bottom. At zoom 3, with 28 canvas rows and a region that
                // ends 84 pixels below the canvas top, j 0 gives 28 - 84 / 3 = 0, j 2 gives 28 -
                // 27.33, cut to 0, and j 3 gives 28 - 27 = 1. The clamp keeps rounding at the
                // edges inside the canvas.
                const int sr = std::clamp(int(float(ch) - float(region.bottom - j - canvasTop) / zy), 0, ch - 1);
                const uint8_t v = engine.m_pViewAlpha[sr * cw + sc];
                if (v == 0) continue;
                uint8_t src[3];
                if (IsTextKind(rec.kind)) {
                    src[0] = rec.textColour & 0xFF;
                    src[1] = (rec.textColour >> 8) & 0xFF;
                    src[2] = (rec.textColour >> 16) & 0xFF;
                } else {
                    std::memcpy(src, &engine.m_pViewImage[sr * rowBytes + sc * 3], 3);
                }
                uint8_t* d = &out[(size_t(j) * w + i) * 4];
                // Transparency scales the weight of the colours. It is left out of the fourth byte
                // further down, which goes by the layer's alpha alone.
                const float a = (v == 255 ? 1.0f : v / 255.0f) * opacity;
                for (int k = 0; k < 3; ++k) {
                    // Three cases: the head is stored multiplied by its weight, whatever its mode;
                    // modes 2 to 9 replace the colour without regard to alpha, but only over a
                    // pixel already drawn; the rest is an ordinary weighted mix. A mode layer over
                    // an empty pixel is thus mixed with 0.
                    if (layer == headLayer) d[k] = uint8_t(a * src[k]);
                    else if (rec.blendMode >= 2 && rec.blendMode <= 9 && d[3] != 0)
                        d[k] = ZuGrim::BlendByte(rec.blendMode, src[k], d[k]);
                    else d[k] = uint8_t(a * src[k] + (1 - a) * d[k]);
                }
                // The first layer to touch a pixel sets its alpha; each later one multiplies it by
                // v + 1 and stops at 255. Alphas of 1 and 1 give 1 * 2 = 2, while 100 and 100 give
                // 10100, held at 255.
                d[3] = d[3] == 0 ? v : uint8_t(std::min(255, d[3] * (v + 1)));
            }
    }
    return out;
}

Bgr pixelBgr(const uint8_t* p) { return {p[0], p[1], p[2]}; }

// Valid for 24-bit layers; y counts stored rows, so 0 is the bottom row.
const uint8_t* layerPixel(const LayerRecord& r, int x, int y) {
    return r.colourRows.get() + y * r.rowBytes + x * 3;
}

}  // namespace

TEST(CompositeBlend, ModesMatchTheirRules) {
    // One value for each of the modes 2 to 9, with 200 as the layer's byte and 100 below. Mode 2
    // is 20000 >> 8 = 78, mode 3 is 255 - ((55 * 155) >> 8) = 255 - 33 = 222, mode 7 is 255 - 45 =
    // 210 and mode 9 is 255 - (8525 >> 7) = 255 - 66 = 189.
    const int expected[] = {78, 222, 100, 200, 100, 210, 144, 189};
    for (int mode = 2; mode <= 9; ++mode)
        EXPECT_EQ(ZuGrim::BlendByte(mode, 200, 100), expected[mode - 2]) << "mode " << mode;
    // The rules in plain integers: every one must already fit in a byte.
    for (int a = 0; a < 256; ++a)
        for (int b = 0; b < 256; ++b) {
            // Entry 0 is mode 2. a is the layer's byte and b the one below; swapping them matters
            // in mode 9, where a alone picks the branch at 128, while the other seven are
            // symmetric.
            const int rules[] = {(a * b) >> 8,
                                 255 - (((255 - a) * (255 - b)) >> 8),
                                 std::min(a, b),
                                 std::max(a, b),
                                 std::abs(b - a),
                                 255 - std::abs(255 - b - a),
                                 b + a - ((b * a) >> 7),
                                 a < 128 ? (b * a) >> 7 : 255 - (((255 - b) * (255 - a)) >> 7)};
            for (int mode = 2; mode <= 9; ++mode) {
                const int r = rules[mode - 2];
                ASSERT_GE(r, 0) << mode << " " << a << " " << b;
                ASSERT_LE(r, 255) << mode << " " << a << " " << b;
                ASSERT_EQ(ZuGrim::BlendByte(mode, a, b), r) << mode << " " << a << " " << b;
            }
        }
}

TEST(CompositeLayerRules, HeadLayerAndModesOverIt) {
    struct Case {
        const char* name;
        uint8_t headAlpha;
        Bgr upper;
        uint8_t upperAlpha, upperMode, upperTransparency;
        Bgr head;
        Bgr expected;
        uint8_t expectedAlpha;
    };
    // The first row gives (200 * 255) >> 8 = 199, where a weighted mix would depend on the alpha
    // of 37. Transparency 128 leaves an opacity of 127 / 255, so 200 over 100 gives 149.8, cut to
    // 149. Black over black in the fourth row leaves the fourth byte as the one thing to check.
    // Modes 1 and 12 lie outside 2 to 9 and are mixed like mode 0.
    const Case cases[] = {
        // Multiply over white ignores the layer's alpha and transparency.
        {"multiply over white", 255, {200, 200, 200}, 37, 2, 100, {255, 255, 255}, {199, 199, 199}, 255},
        {"normal, transparency 128", 255, {200, 200, 200}, 255, 0, 128, {100, 100, 100}, {149, 149, 149}, 255},
        {"alpha 0 changes nothing", 255, {0, 0, 0}, 0, 0, 0, {10, 20, 30}, {10, 20, 30}, 255},
        {"two alphas of 100", 100, {0, 0, 0}, 100, 0, 0, {0, 0, 0}, {0, 0, 0}, 255},
        {"mode 1 draws as normal", 255, {50, 60, 70}, 255, 1, 0, {1, 2, 3}, {50, 60, 70}, 255},
        {"mode 12 draws as normal", 255, {50, 60, 70}, 255, 12, 0, {1, 2, 3}, {50, 60, 70}, 255},
    };
    for (const Case& c : cases) {
        ImageState s;
        makeCanvas(s, 4, 3);
        addLayer(s, 0, 4, 3, 0, 0, c.head, c.headAlpha);
        LayerRecord& up = addLayer(s, 5, 4, 3, 0, 0, c.upper, c.upperAlpha);
        up.blendMode = c.upperMode;
        up.transparency = c.upperTransparency;
        linkOrder(s, {0, 5});
        ZuGrim engine(kFormatBmp);
        // The arguments after the state are the first slot, the number of layers, with -1 for the
        // rest of the list, and the head slot.
        auto flat = engine.RenderLayersToDib(s, 0, -1, 0);
        ASSERT_TRUE(flat) << c.name;
        // Row 1, column 2 of a canvas 4 wide with four bytes a pixel. Each layer has one colour
        // and one alpha throughout, so a single sample is enough.
        const uint8_t* p = flat.get() + (1 * 4 + 2) * 4;
        EXPECT_EQ(p[0], c.expected.b) << c.name;
        EXPECT_EQ(p[1], c.expected.g) << c.name;
        EXPECT_EQ(p[2], c.expected.r) << c.name;
        EXPECT_EQ(p[3], c.expectedAlpha) << c.name;
    }
}

TEST(CompositeLayerRules, HeadIsPremultipliedWhateverItsMode) {
    ImageState s;
    makeCanvas(s, 2, 2);
    LayerRecord& head = addLayer(s, 3, 2, 2, 0, 0, {200, 100, 50}, 128);
    head.blendMode = 2;
    head.transparency = 51;  // opacity 0.8
    linkOrder(s, {3});
    ZuGrim engine(kFormatBmp);
    auto flat = engine.RenderLayersToDib(s, 3, -1, 3);
    ASSERT_TRUE(flat);
    // 128 / 255 * 0.8 is about 0.4016, so 200, 100 and 50 are stored as 80, 40 and 20. The head's
    // mode 2 plays no part in this.
    const float a = 128 / 255.0f * (204 / 255.0f);
    EXPECT_EQ(flat[0], uint8_t(a * 200));
    EXPECT_EQ(flat[1], uint8_t(a * 100));
    EXPECT_EQ(flat[2], uint8_t(a * 50));
    EXPECT_EQ(flat[3], 128);  // the fourth byte ignores transparency
}

// The view at several zooms against the rules stated pixel by pixel.
TEST(DrawLayers, RegionEqualsPerPixelReference) {
    std::mt19937 rng(7);
    ImageState s;
    makeCanvas(s, 40, 28);
    randomLayer(s, 2, 40, 28, 0, 0, rng);
    randomLayer(s, 7, 30, 20, -6, 5, rng);   // hangs off the left and the bottom
    s.layers[7].blendMode = 2;
    randomLayer(s, 9, 50, 40, -5, 6, rng);   // larger than the canvas
    s.layers[9].blendMode = 9;
    s.layers[9].transparency = 40;
    randomLayer(s, 11, 16, 12, 30, -20, rng);  // wholly above the canvas
    randomLayer(s, 12, 20, 10, 3, -4, rng);
    s.layers[12].transparency = 90;
    LayerRecord& text = addLayer(s, 14, 12, 10, 20, -10, {0, 0, 0}, 0, kLayerText);
    text.textColour = 0x123456;
    for (int i = 0; i < text.alphaBytes; ++i) text.alphaPlane[i] = static_cast<uint8_t>(rng());
    randomLayer(s, 15, 40, 28, 0, 0, rng);
    // Hidden but still linked: the walk has to pass through this layer to reach slot 16.
    s.layers[15].visible = 0;
    randomLayer(s, 16, 40, 28, 0, 0, rng);
    s.layers[16].blendMode = 3;
    linkOrder(s, {2, 7, 9, 11, 12, 14, 15, 16});

    for (double zoom : {1.0, 0.25, 3.0}) {
        const int viewW = 130, viewH = 90;
        Surface surface(viewW, viewH);
        ZuGrim engine(kFormatBmp);
        ZuGrim::DrawLayersParams p;
        p.startLayer = 2;
        p.headLayer = 2;
        p.view = Rect{0, 0, viewW, viewH};
        p.zoomX = p.zoomY = zoom;
        engine.DrawLayers(s, surface, p);

        const int scaledW = int(40 * zoom), scaledH = int(28 * zoom);
        // The canvas is centred in the view and starts at 0 when it does not fit. Zoom 1 puts the
        // 40 x 28 canvas at (45, 31), zoom 0.25 puts 10 x 7 pixels at (60, 41) and zoom 3 puts 120
        // x 84 at (5, 3). The cut to whole pixels shows at zoom 0.25, where the top would be 41.5.
        const int left = std::max(0, int((viewW - zoom * 40) * 0.5));
        const int top = std::max(0, int((viewH - zoom * 28) * 0.5));
        const Rect region{left, top, left + scaledW, top + scaledH};
        const auto ref = referenceRegion(s, 2, 2, left, top, region, float(zoom), float(zoom));
        int mismatches = 0;
        for (int y = 0; y < viewH; ++y)
            for (int x = 0; x < viewW; ++x) {
                // Outside the canvas the surface is expected to keep its initial 0, so a paint
                // that spills over the edge is a mismatch too.
                uint32_t expected = 0;
                if (x >= region.left && x < region.right && y >= region.top && y < region.bottom) {
                    const int j = region.bottom - 1 - y, i = x - region.left;
                    std::memcpy(&expected, &ref[(size_t(j) * region.Width() + i) * 4], 4);
                }
                // The first four mismatches are reported and the rest just counted, so one wrong
                // rule does not flood the log.
                if (surface.Pixel(x, y) != expected && ++mismatches < 5)
                    ADD_FAILURE() << "zoom " << zoom << " at " << x << "," << y << std::hex << ": "
                                  << surface.Pixel(x, y) << " != " << expected;
            }
        EXPECT_EQ(mismatches, 0) << "zoom " << zoom;
    }
}

TEST(DrawLayers, StretchToWindowIgnoresZoomAndLargeCanvasStartsAtCorner) {
    ImageState s;
    makeCanvas(s, 10, 10);
    addLayer(s, 0, 10, 10, 0, 0, {1, 2, 3}, 255);
    linkOrder(s, {0});
    ZuGrim engine(kFormatBmp);
    ZuGrim::DrawLayersParams p;
    p.startLayer = p.headLayer = 0;
    p.view = Rect{0, 0, 30, 20};
    // Were it obeyed, a zoom of 0.1 would shrink the 10 x 10 canvas to a single pixel, and the
    // corners checked below would stay empty.
    p.zoomX = p.zoomY = 0.1;
    p.stretchToWindow = true;
    Surface stretched(30, 20);
    engine.DrawLayers(s, stretched, p);
    EXPECT_EQ(stretched.Pixel(0, 0), 0xFF030201u);
    EXPECT_EQ(stretched.Pixel(29, 19), 0xFF030201u);

    p.stretchToWindow = false;
    p.zoomX = p.zoomY = 4;  // 40 x 40 in a 30 x 20 view
    Surface big(30, 20);
    engine.DrawLayers(s, big, p);
    EXPECT_EQ(big.Pixel(0, 0), 0xFF030201u);
    EXPECT_EQ(big.Pixel(29, 19), 0xFF030201u);
}

TEST(DrawLayers, LinkCycleEnds) {
    ImageState s;
    makeCanvas(s, 3, 3);
    for (int slot : {4, 5, 6}) addLayer(s, slot, 3, 3, 0, 0, {9, 9, 9}, 255);
    // The next links run 4, 5, 6 and back to 4, so no -1 ends the walk; the call has to return by
    // a bound of its own.
    SetNextLink(s.layers[4], 5);
    SetNextLink(s.layers[5], 6);
    SetNextLink(s.layers[6], 4);
    ZuGrim engine(kFormatBmp);
    EXPECT_TRUE(engine.RenderLayersToDib(s, 4, -1, 4));
}

TEST(DrawLayers, BrokenRecordsAreNotDrawn) {
    ImageState s;
    makeCanvas(s, 8, 8);
    addLayer(s, 0, 8, 8, 0, 0, {9, 9, 9}, 255);
    LayerRecord& far = addLayer(s, 1, 4, 4, 2000000000, -2000000000, {1, 1, 1}, 255);
    (void)far;
    LayerRecord& shortPlane = addLayer(s, 2, 8, 8, 0, 0, {1, 1, 1}, 255);
    shortPlane.height = 800;  // claims more rows than its planes hold
    // 2147483647 + 4 does not fit in an int, so placing this layer with plain int sums would
    // overflow. It lies off the canvas and must leave no mark.
    LayerRecord& edge = addLayer(s, 3, 4, 4, -2147483647, 2147483647, {1, 1, 1}, 255);
    (void)edge;
    linkOrder(s, {0, 1, 2, 3});
    ZuGrim engine(kFormatBmp);
    auto flat = engine.RenderLayersToDib(s, 0, -1, 0);
    ASSERT_TRUE(flat);
    // The other layers carry colour 1, so a 9 in each pixel shows that the base alone was drawn.
    // The record that claims 800 rows is left out as a whole, even the 8 rows it does have.
    for (int i = 0; i < 64; ++i) ASSERT_EQ(flat[i * 4], 9) << i;
}

TEST(SelectionAnts, RunThreeFourFour) {
    const int w = 30;
    std::vector<uint8_t> codes(w, 2), out(w, 0);
    // In the pattern below an x is a byte that is not 0. It opens with a dash of 3, then gaps and
    // dashes of 4 take turns, and the end of the row cuts the last gap to 3.
    ZuGrim::BuildSelectionAnts(1, w, 1, w, 5, 3, codes.data(), out.data(), 0);
    std::string pattern;
    for (uint8_t c : out) pattern += c ? 'x' : '.';
    EXPECT_EQ(pattern, "xxx....xxxx....xxxx....xxxx...");
    // Row 0 is in the band of 3, so phase 0 gives light dashes and phase 1 dark ones.
    EXPECT_EQ(out[0], 12);
    std::vector<uint8_t> flipped(w, 0);
    ZuGrim::BuildSelectionAnts(1, w, 1, w, 5, 3, codes.data(), flipped.data(), 1);
    EXPECT_EQ(flipped[0], 11);
}

TEST(SelectionAnts, PathPointsAlternate) {
    // Code 5 is a path point. Starting with the first, every second one turns into 12 and those
    // between stay 5, while codes 1 and 0 pass through unchanged.
    const uint8_t codes[6] = {5, 5, 5, 5, 1, 0};
    uint8_t out[6] = {};
    ZuGrim::BuildSelectionAnts(6, 6, 1, 6, 1, 0, codes, out, 0);
    const uint8_t expected[6] = {12, 5, 12, 5, 1, 0};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(out[i], expected[i]) << i;
}

TEST(SelectionOverlay, OnePixelOutlineSurvivesZoomingOut) {
    ImageState s;
    makeCanvas(s, 40, 40);
    addLayer(s, 0, 40, 40, 0, 0, {0, 0, 0}, 255);
    s.maskWidth = s.maskHeight = 40;
    s.maskBytes = 1600;
    s.selectionMask = std::make_unique<uint8_t[]>(1600);
    for (int y = 0; y < 40; ++y) s.selectionMask[y * 40 + 13] = 2;  // a column between samples
    ZuGrim engine(kFormatBmp);
    const Rect region{0, 0, 10, 10};
    std::vector<uint8_t> codes(100);
    auto count2 = [&] { return std::count(codes.begin(), codes.end(), 2); };
    // The number before the codes chooses how the mask is read. With 1, ten columns read 0, 4, 8,
    // 12, 16 and so on and pass by 13; with 2 the outline code lying between two samples is kept.
    engine.CompositeLayerThroughMask(s, 0, 0, 0, region, 0.25f, 0.25f, 1, codes.data());
    EXPECT_EQ(count2(), 0);  // plain sampling misses it
    engine.CompositeLayerThroughMask(s, 0, 0, 0, region, 0.25f, 0.25f, 2, codes.data());
    EXPECT_EQ(count2(), 8);  // every row but the first and last
}

namespace {

// One opaque layer on a 20 x 10 canvas: the left half red, the right half blue; the
// selection mask all 1 (nothing selected).
void twoHalves(ImageState& s) {
    makeCanvas(s, 20, 10);
    LayerRecord& r = addLayer(s, 0, 20, 10, 0, 0, {0, 0, 255}, 255);
    for (int y = 0; y < 10; ++y)
        for (int x = 10; x < 20; ++x) {
            // Green is already 0, so setting blue and clearing red turns the pixel from red to
            // blue.
            uint8_t* p = r.colourRows.get() + y * r.rowBytes + x * 3;
            p[0] = 255;
            p[2] = 0;
        }
    linkOrder(s, {0});
    s.maskWidth = 20;
    s.maskHeight = 10;
    s.maskBytes = 200;
    s.selectionMask = std::make_unique<uint8_t[]>(200);
    // The drawing treats code 1 as inside the selection and 0 as outside, as the tone test further
    // down shows: there stored row 7 with code 1 keeps its colour and row 5 with code 0 turns
    // grey. A mask of all 1 thus reaches the canvas edges, which is where the outline runs.
    std::fill_n(s.selectionMask.get(), 200, 1);
}

ZuGrim::DrawLayersParams paintParams() {
    ZuGrim::DrawLayersParams p;
    p.startLayer = p.headLayer = p.currentLayer = 0;
    p.view = Rect{0, 0, 20, 10};
    p.overlayMode = 1;
    return p;
}

}  // namespace

TEST(SelectionOverlay, BorderSelectionGetsOutlineAlongTheBorder) {
    ImageState s;
    twoHalves(s);
    ZuGrim engine(kFormatBmp);
    Surface surface(20, 10);
    auto p = paintParams();
    p.redrawFlag = true;
    engine.DrawLayers(s, surface, p);
    // Black or white is accepted, because which of the two falls on a pixel depends on the dash
    // pattern and its phase.
    auto isAnt = [](uint32_t px) { return px == 0xFF000000u || px == 0xFFFFFFFFu; };
    EXPECT_TRUE(isAnt(surface.Pixel(0, 5)));
    EXPECT_TRUE(isAnt(surface.Pixel(0, 0)));
    EXPECT_EQ(surface.Pixel(5, 5), 0xFFFF0000u);  // inside: the picture itself

    // A paint of the right half alone (a buffer of that half, as the view paints an exposed
    // part) draws no outline along its own left edge.
    Surface half(10, 10);
    // Column 0 of this buffer is column 10 of the view, which is blue and away from the canvas
    // edge. Column 9 is column 19, the true right edge.
    p.surfaceOrigin = Point{10, 0};
    engine.DrawLayers(s, half, p);
    EXPECT_EQ(half.Pixel(0, 5), 0xFF0000FFu);
    EXPECT_TRUE(isAnt(half.Pixel(9, 5)));
}

TEST(RenderCache, EqualSizeRegionsShowTheirOwnPixels) {
    ImageState s;
    twoHalves(s);
    ZuGrim engine(kFormatBmp);
    auto p = paintParams();
    p.redrawFlag = true;
    // Each half is painted into a buffer of its own, as the view paints an exposed part.
    Surface left(10, 10);
    engine.DrawLayers(s, left, p);

    p.redrawFlag = false;  // the layers did not change; only another part is exposed
    // Same size, other origin: a cache that compared sizes alone would show the red left half
    // here.
    p.surfaceOrigin = Point{10, 0};
    Surface right(10, 10);
    engine.DrawLayers(s, right, p);
    EXPECT_EQ(right.Pixel(5, 5), 0xFF0000FFu);  // blue, not the cached red
    // The overlay is rebuilt for the new place too: the outline runs at the canvas's
    // right edge, not where the first region's edge was.
    EXPECT_NE(right.Pixel(9, 5) & 0xFFFFFF, 0x0000FFu);
    EXPECT_EQ(right.Pixel(0, 5), 0xFF0000FFu);

    // And the cache still serves the blink of the same region.
    Surface again(10, 10);
    engine.DrawLayers(s, again, p);
    EXPECT_EQ(again.Pixel(5, 5), 0xFF0000FFu);
}

TEST(Grid, LinesKeepTheirPhaseInAPartialPaint) {
    ImageState s;
    makeCanvas(s, 16, 12);
    addLayer(s, 0, 16, 12, 0, 0, {0, 0, 0}, 255);
    linkOrder(s, {0});
    ZuGrim::DrawLayersParams p;
    p.startLayer = p.headLayer = 0;
    p.view = Rect{0, 0, 20, 14};  // canvas at (2, 1)
    p.gridGap = 4;
    p.gridColour = MakeColorRef(0, 255, 0);
    ZuGrim engine(kFormatBmp);
    Surface whole(20, 14);
    engine.DrawLayers(s, whole, p);
    const uint32_t green = 0xFF00FF00u;
    // Columns from (left mod 4) = 2 within the canvas: x = 2 + 2, 2 + 6, ...
    EXPECT_EQ(whole.Pixel(4, 6), green);
    EXPECT_EQ(whole.Pixel(8, 6), green);
    EXPECT_NE(whole.Pixel(5, 6), green);
    // Rows from (top mod 4) = 1 counted up from the canvas bottom (y = 12): y = 11, 7, 3.
    EXPECT_EQ(whole.Pixel(5, 11), green);
    EXPECT_EQ(whole.Pixel(5, 7), green);
    EXPECT_NE(whole.Pixel(5, 8), green);

    // The part (5, 3)..(13, 9) in a buffer of its own, as the view paints an exposed part.
    Surface part(8, 6);
    // The buffer's (0, 0) is (5, 3) of the view, so the grid column at x 8 must appear at 3 and
    // the grid row at y 7 must appear at 4. Lines counted from the buffer's own corner would fall
    // elsewhere.
    p.surfaceOrigin = Point{5, 3};
    engine.DrawLayers(s, part, p);
    for (int y = 3; y < 9; ++y)
        for (int x = 5; x < 13; ++x)
            ASSERT_EQ(part.Pixel(x - 5, y - 3), whole.Pixel(x, y)) << x << "," << y;
}

TEST(CompositeRequests, MergeKeepsWhiteAtHalfAlpha) {
    ImageState s;
    makeCanvas(s, 6, 4);
    addLayer(s, 0, 6, 4, 0, 0, {0, 0, 0}, 255);          // head, not in the merge
    addLayer(s, 1, 6, 4, 0, 0, {255, 255, 255}, 128);    // lower
    addLayer(s, 2, 6, 4, 0, 0, {0, 0, 0}, 0);            // upper, empty
    linkOrder(s, {0, 1, 2});
    ZuGrim engine(kFormatBmp);
    // An empty surface is enough while drawToScreen is false; the merged picture goes into the
    // start layer's record.
    Surface none;
    ZuGrim::DrawLayersParams p;
    p.requestType = 2;
    p.startLayer = 1;
    p.layerCount = 2;
    // Head slot 0 lies outside the two merged layers, so neither is laid down as the premultiplied
    // head. White left multiplied by its alpha would read about 128 instead of 255.
    p.headLayer = 0;
    p.drawToScreen = false;
    engine.DrawLayers(s, none, p);
    const LayerRecord& merged = s.layers[1];
    EXPECT_EQ(pixelBgr(layerPixel(merged, 3, 2)).r, 255);
    EXPECT_EQ(pixelBgr(layerPixel(merged, 3, 2)).b, 255);
    EXPECT_EQ(merged.alphaPlane[2 * 6 + 3], 128);
}

TEST(CompositeRequests, MultiplyLowerLayerKeepsItsColour) {
    ImageState s;
    makeCanvas(s, 5, 5);
    addLayer(s, 0, 5, 5, 0, 0, {255, 255, 255}, 255);
    LayerRecord& lower = addLayer(s, 1, 5, 5, 0, 0, {10, 20, 30}, 255);
    lower.blendMode = 2;
    LayerRecord& upper = addLayer(s, 2, 5, 5, 0, 0, {0, 0, 0}, 0);
    // The upper layer covers stored pixel (0, 0) alone; the checks read (2, 2), where it is empty.
    upper.alphaPlane[0] = 255;
    linkOrder(s, {0, 1, 2});
    ZuGrim engine(kFormatBmp);
    // Merges two layers from slot 1 on, with slot 0 named as the head. The white head lies below
    // them and must take no part: multiplied with it, 10 would come out as 2550 >> 8 = 9.
    ASSERT_TRUE(engine.CompositeIntoLayer(s, 1, 2, 0));
    const Bgr c = pixelBgr(layerPixel(s.layers[1], 2, 2));
    EXPECT_EQ(c.b, 10);
    EXPECT_EQ(c.g, 20);
    EXPECT_EQ(c.r, 30);
    EXPECT_EQ(s.layers[1].blendMode, 2);  // still multiplies the layers below it
}

TEST(CompositeRequests, FlattenTextHeadBecomesRasterAtCanvasSize) {
    ImageState s;
    makeCanvas(s, 12, 8);
    // Wider than the canvas and hanging over its left edge: columns -4 to 15 on a canvas of 12.
    // Flattening has to cut it to canvas size and drop what makes it a text layer.
    LayerRecord& text = addLayer(s, 3, 20, 10, -4, 1, {0, 0, 0}, 0, kLayerText);
    text.textColour = 0x00A0B0C0;
    text.transparency = 0;
    text.shadowSize = 5;
    text.textLength = 4;
    text.textBuffer = std::make_unique<char16_t[]>(4);
    std::fill_n(text.alphaPlane.get(), text.alphaBytes, 255);
    LayerRecord& top = addLayer(s, 8, 12, 8, 0, 0, {1, 2, 3}, 0);
    top.transparency = 60;
    // One opaque pixel at stored (0, 0). Pixel (5, 5), read at the end, therefore shows the text
    // colour alone.
    top.alphaPlane[0] = 255;
    addLayer(s, 9, 12, 8, 0, 0, {7, 7, 7}, 255).visible = 0;  // hidden: dropped
    linkOrder(s, {3, 8, 9});

    ZuGrim engine(kFormatBmp);
    Surface none;
    ZuGrim::DrawLayersParams p;
    p.requestType = 1;
    p.startLayer = p.headLayer = 3;
    p.drawToScreen = false;
    engine.DrawLayers(s, none, p);

    // The record must agree with its new pixels in all fields: a kind left as text would have
    // 24-bit rows read as one byte a pixel, and an old position or size would misplace them. A row
    // is now 12 * 3 = 36 bytes.
    const LayerRecord& flat = s.layers[3];
    EXPECT_EQ(flat.kind, kLayerRaster);
    EXPECT_EQ(flat.width, 12);
    EXPECT_EQ(flat.height, 8);
    EXPECT_EQ(flat.rowBytes, ZuGrim::CalcRowBytes(24, 12));
    EXPECT_EQ(flat.colourBytes, flat.rowBytes * 8);
    EXPECT_EQ(flat.posX, 0);
    EXPECT_EQ(flat.posY, 0);
    EXPECT_EQ(flat.transparency, 0);
    EXPECT_EQ(flat.shadowSize, 0);
    EXPECT_EQ(flat.textLength, 0);
    EXPECT_FALSE(flat.textBuffer);
    const Bgr c = pixelBgr(layerPixel(flat, 5, 5));
    EXPECT_EQ(c.b, 0xC0);
    EXPECT_EQ(c.g, 0xB0);
    EXPECT_EQ(c.r, 0xA0);
    EXPECT_EQ(flat.alphaPlane[5 * 12 + 5], 255);
}

TEST(CompositeRequests, SavePictureFillsTheCompositeBuffer) {
    ImageState s;
    makeCanvas(s, 7, 3);
    addLayer(s, 0, 7, 3, 0, 0, {4, 5, 6}, 255);
    linkOrder(s, {0});
    std::vector<uint8_t> buffer;
    ZuGrim engine(kFormatBmp);
    Surface none;
    ZuGrim::DrawLayersParams p;
    p.requestType = 3;
    p.startLayer = p.headLayer = 0;
    p.drawToScreen = false;
    // The caller owns the vector and the request sizes it, here to 7 * 3 * 4 = 84 bytes.
    p.compositeBuffer = &buffer;
    engine.DrawLayers(s, none, p);
    ASSERT_EQ(buffer.size(), 7u * 3 * 4);
    EXPECT_EQ(buffer[0], 4);
    EXPECT_EQ(buffer[3], 255);
    // This engine has painted no view, and saving must not set up the render cache by itself.
    EXPECT_FALSE(engine.m_pRenderCache);
}

TEST(CompositeRequests, PlaneSourceHookReplacesTheLayerPixels) {
    ImageState s;
    makeCanvas(s, 2, 1);
    addLayer(s, 0, 2, 1, 0, 0, {1, 1, 1}, 255);
    linkOrder(s, {0});
    const uint8_t colour[8] = {50, 60, 70, 50, 60, 70, 0, 0};
    const uint8_t alpha[2] = {255, 255};
    // The hook starts from the record's own planes and swaps two pointers, so the rest still
    // describes the layer. The arrays have to outlive the render call, and the two 3-byte pixels
    // are padded to 8 bytes to match the layer's row size.
    ZuGrim::LayerPlaneSource hook = [&](const ImageState& st, int layer) {
        ZuGrim::LayerPlanes planes = ZuGrim::RecordPlanes(st, layer);
        planes.colourRows = colour;
        planes.alpha = alpha;
        return planes;
    };
    ZuGrim engine(kFormatBmp);
    auto flat = engine.RenderLayersToDib(s, 0, -1, 0, &hook);
    ASSERT_TRUE(flat);
    // Bytes 4 and 6 are blue and red of the second pixel; the layer's own colour bytes would have
    // given 1.
    EXPECT_EQ(flat[4], 50);
    EXPECT_EQ(flat[6], 70);
}

TEST(SelectionOverlay, PathPointsAndToneColours) {
    ImageState s;
    twoHalves(s);
    for (int row = 4; row <= 6; ++row)
        for (int x = 0; x < 10; ++x) s.selectionMask[row * 20 + x + 10] = 0;
    // Ten path codes in stored row 3, from column 2 to 11. The loop above has set rows 4 to 6 of
    // the right half to 0, which puts them outside the selection.
    for (int x = 0; x < 10; ++x) s.selectionMask[3 * 20 + x + 2] = 5;
    ZuGrim engine(kFormatBmp);
    auto p = paintParams();
    p.redrawFlag = true;

    p.overlayMode = 6;
    p.pathLineColour = MakeColorRef(255, 0, 0);
    p.pathPointColour = MakeColorRef(0, 0, 255);
    Surface path(20, 10);
    engine.DrawLayers(s, path, p);
    const int y = 9 - 3;  // stored row 3 seen from the top
    // The alternation starts with the line colour at the first path pixel: x 2 is red, x 3 blue,
    // and so on to x 11, which is blue.
    for (int x = 2; x < 12; ++x)
        EXPECT_EQ(path.Pixel(x, y), (x - 2) % 2 == 0 ? 0xFFFF0000u : 0xFF0000FFu) << x;

    // Tone: pixels outside the selection turn grey from their blue byte.
    p.overlayMode = 1;
    p.selectionTone = true;
    Surface toned(20, 10);
    engine.DrawLayers(s, toned, p);
    // The blue byte goes into all three channels, so pure blue becomes white, whereas a pure red
    // pixel would become black.
    EXPECT_EQ(toned.Pixel(15, 9 - 5), 0xFFFFFFFFu);  // blue (255, 0, 0) outside: all 255
    EXPECT_EQ(toned.Pixel(15, 9 - 7), 0xFF0000FFu);  // selected: unchanged
}

TEST(CompositeRequests, IndexedCanvasUsesItsPalette) {
    ImageState s;
    s.canvasWidth = 4;
    s.canvasHeight = 2;
    s.bitsPerPixel = 8;
    s.paletteEntries = 3;
    s.palette = std::make_unique<RgbQuad[]>(3);
    s.palette[0] = RgbQuad{0, 0, 0, 0};
    s.palette[1] = RgbQuad{200, 100, 50, 0};
    s.palette[2] = RgbQuad{10, 20, 30, 0};
    LayerRecord& r = addLayer(s, 0, 4, 2, 0, 0, {0, 0, 0}, 255);
    for (int i = 0; i < r.colourBytes; ++i) r.colourRows[i] = 0;
    // Index bytes at stored (1, 0) and (2, 1). A row of 4 one-byte pixels needs no padding, so the
    // second row starts at offset 4.
    r.colourRows[1] = 1;
    r.colourRows[r.rowBytes + 2] = 2;
    linkOrder(s, {0});
    ZuGrim engine(kFormatBmp);
    auto flat = engine.RenderLayersToDib(s, 0, -1, 0);
    ASSERT_TRUE(flat);
    EXPECT_EQ(flat[1 * 4 + 0], 200);
    EXPECT_EQ(flat[1 * 4 + 2], 50);
    EXPECT_EQ(flat[(4 + 2) * 4 + 1], 20);
    // Writing the composite back turns colours into palette indices again. The pixels are opaque
    // and their colours stand in the palette, so the same indices must return.
    ASSERT_TRUE(engine.CompositeIntoLayer(s, 0, -1, 0));
    EXPECT_EQ(s.layers[0].rowBytes, 4);
    EXPECT_EQ(s.layers[0].colourRows[1], 1);
    EXPECT_EQ(s.layers[0].colourRows[4 + 2], 2);
    EXPECT_EQ(s.layers[0].colourRows[0], 0);
}

// Large regions take the blend modes from a table; it must agree with the rules.
TEST(DrawLayers, LargeRegionEqualsPerPixelReference) {
    std::mt19937 rng(11);
    ImageState s;
    makeCanvas(s, 260, 260);
    randomLayer(s, 0, 260, 260, 0, 0, rng);
    for (int mode = 2; mode <= 9; ++mode) {
        // The layers shift from (-3, 1) for mode 2 to (4, -6) for mode 9, which leaves strips at
        // the edges where some of them are missing and others still blend.
        randomLayer(s, mode, 250, 255, mode - 5, 3 - mode, rng);
        s.layers[mode].blendMode = static_cast<uint8_t>(mode);
    }
    linkOrder(s, {0, 2, 3, 4, 5, 6, 7, 8, 9});
    ZuGrim engine(kFormatBmp);
    auto flat = engine.RenderLayersToDib(s, 0, -1, 0);
    ASSERT_TRUE(flat);
    const Rect region{0, 0, 260, 260};
    // With the canvas at (0, 0) and zoom 1 the reference covers the whole canvas, bottom row first
    // like the flat buffer, so the two can be compared as they stand.
    const auto ref = referenceRegion(s, 0, 0, 0, 0, region, 1.0f, 1.0f);
    ASSERT_EQ(std::memcmp(flat.get(), ref.data(), ref.size()), 0);
}

namespace {

// A stack with shadowed raster and text layers, every blend mode and transparency.
void shadowedStack(ImageState& s, std::mt19937& rng) {
    makeCanvas(s, 90, 70);
    randomLayer(s, 0, 90, 70, 0, 0, rng);
    randomLayer(s, 3, 70, 60, -8, 6, rng);
    s.layers[3].shadowSize = 5;
    s.layers[3].shadowSoftness = 255;  // unshadowed opaque pixels hidden too
    s.layers[3].shadowColour = 0x405060;
    randomLayer(s, 4, 90, 70, 0, 0, rng);
    s.layers[4].blendMode = 3;
    s.layers[4].transparency = 70;
    LayerRecord& text = addLayer(s, 6, 40, 30, 30, -20, {0, 0, 0}, 0, kLayerText);
    text.textColour = 0x306090;
    text.shadowSize = 3;
    for (int i = 0; i < text.alphaBytes; ++i) text.alphaPlane[i] = static_cast<uint8_t>(rng() % 3 ? 0 : rng());
    randomLayer(s, 8, 80, 50, 5, 0, rng);
    s.layers[8].shadowSize = 9;
    s.layers[8].blendMode = 9;
    // The effect planes get random bytes, about half of them 0, in place of a shadow built from
    // the layer. They are as large as the alpha planes.
    for (int slot : {3, 6, 8})
        for (int i = 0; i < s.layers[slot].alphaBytes; ++i)
            s.layers[slot].effectPlane[i] = static_cast<uint8_t>(rng() % 2 ? 0 : 1 + rng() % 255);
    linkOrder(s, {0, 3, 4, 6, 8});
}

}  // namespace

// Shadowed layers are drawn from copies whose rows are made as the paint reads them: a paint
// of part of the view shows the pixels of a whole paint, and both equal a paint from whole
// copies with the shadow painted in.
TEST(DrawLayers, ShadowRowsMadeOnDemandEqualWholeCopies) {
    std::mt19937 rng(23);
    ImageState s;
    shadowedStack(s, rng);
    // The whole copies, as a plane source of its own.
    std::vector<std::vector<uint8_t>> colours(kMaxLayers), alphas(kMaxLayers);
    for (int slot : {3, 6, 8}) {
        const LayerRecord& r = s.layers[slot];
        colours[slot].assign(r.colourRows.get(), r.colourRows.get() + r.colourBytes);
        alphas[slot].assign(r.alphaPlane.get(), r.alphaPlane.get() + r.alphaBytes);
        // Paints the shadow into the copies, from row 0 up to the full height. The records
        // themselves stay as they were, so the engine still has the shadow to apply on its own
        // side of the comparison.
        ASSERT_TRUE(ZuGrim::ApplyLayerEffectMaskRows(s, slot, colours[slot].data(), alphas[slot].data(), 0,
            s.layers[slot].height));
    }
    const ZuGrim::LayerPlaneSource whole = [&](const ImageState& state, int layer) {
        ZuGrim::LayerPlanes p = ZuGrim::RecordPlanes(state, layer);
        if (!alphas[layer].empty()) {
            p.colourRows = colours[layer].data();
            p.alpha = alphas[layer].data();
        }
        return p;
    };
    for (double zoom : {1.0, 0.5, 2.0, 0.3}) {
        const int viewW = 160, viewH = 120;
        ZuGrim::DrawLayersParams p;
        p.startLayer = p.headLayer = 0;
        p.view = Rect{0, 0, viewW, viewH};
        p.zoomX = p.zoomY = zoom;
        ZuGrim engine(kFormatBmp);
        Surface all(viewW, viewH), reference(viewW, viewH);
        engine.DrawLayers(s, all, p);
        ZuGrim::DrawLayersParams q = p;
        q.planeSource = &whole;
        engine.DrawLayers(s, reference, q);
        ASSERT_EQ(std::memcmp(all.Bytes(), reference.Bytes(), size_t(all.StrideBytes()) * viewH), 0) << zoom;
        for (int k = 0; k < 6; ++k) {
            // Parts are 1 to 70 wide and 1 to 50 high, and x and y are drawn so that each part
            // lies wholly inside the view.
            const int w = 1 + int(rng() % 70), h = 1 + int(rng() % 50);
            const int x = int(rng() % (viewW - w + 1)), y = int(rng() % (viewH - h + 1));
            Surface part(w, h);
            ZuGrim::DrawLayersParams r = p;
            r.surfaceOrigin = Point{x, y};
            engine.DrawLayers(s, part, r);
            for (int j = 0; j < h; ++j)
                for (int i = 0; i < w; ++i)
                    ASSERT_EQ(part.Pixel(i, j), all.Pixel(x + i, y + j)) << zoom << " at " << x + i << "," << y + j;
        }
    }
}

namespace {

// A random stack for the view's cache: raster and text layers of random sizes and places,
// every blend mode, transparency, hidden layers and shadows.
struct CacheStack {
    ImageState s;
    ZuGrim engine{kFormatBmp};
    std::vector<int> order; // slots, bottom first
    std::mt19937 rng;

    int pick(int n) { return int(rng() % unsigned(n)); }

    // Layers up to a little larger than the canvas, some hanging off its edges.
    explicit CacheStack(unsigned seed, int layers, int width = 53, int height = 41) : rng(seed) {
        makeCanvas(s, width, height);
        // Slots are handed out in shuffled order, so a slot number says nothing about stacking.
        // layers must lie between 1 and kMaxLayers, the number of slots there are to take.
        std::vector<int> slots(kMaxLayers);
        for (int i = 0; i < kMaxLayers; ++i)
            slots[size_t(i)] = i;
        std::shuffle(slots.begin(), slots.end(), rng);
        for (int k = 0; k < layers; ++k) {
            const int slot = slots[size_t(k)];
            // The bottom layer fills the canvas. With the default 53 x 41 the others are 5 to 64
            // wide and 5 to 54 high, at -20 to 49 in x and -20 to 39 in y; larger canvases scale
            // these ranges.
            const int w = k == 0 ? width : 5 + pick(width * 60 / 53);
            const int h = k == 0 ? height : 5 + pick(height * 50 / 41);
            const int x = k == 0 ? 0 : pick(width * 70 / 53) - width * 20 / 53;
            const int y = k == 0 ? 0 : pick(height * 60 / 41) - height * 20 / 41;
            const bool text = k > 0 && pick(5) == 0;
            if (text) {
                LayerRecord& r = addLayer(s, slot, w, h, x, y, {0, 0, 0}, 0, kLayerText);
                for (int i = 0; i < r.alphaBytes; ++i)
                    r.alphaPlane[size_t(i)] = pick(3) == 0 ? 0 : uint8_t(rng());
                r.textColour = RgbValue(rng() & 0xFFFFFF);
            } else {
                randomLayer(s, slot, w, h, x, y, rng);
            }
            randomLook(slot);
            // The base starts without transparency, though randomLook may have hidden it.
            if (k == 0) s.layers[slot].transparency = 0;
            order.push_back(slot);
        }
        relink();
    }
    void relink() {
        // Rewrites both links of each layer in order, so nothing of an earlier order is left.
        // order must not be empty, since the last line indexes with prev.
        int prev = -1;
        for (int slot : order) {
            SetPrevLink(s.layers[slot], int16_t(prev));
            if (prev >= 0) SetNextLink(s.layers[prev], int16_t(slot));
            prev = slot;
        }
        SetNextLink(s.layers[prev], -1);
    }
    // Mode, transparency, visibility and now and then a shadow.
    void randomLook(int slot) {
        LayerRecord& r = s.layers[slot];
        // Of twelve draws ten give the modes 0 to 9, one gives 0 again and one gives 12, a mode
        // past the range that is mixed normally.
        const int m = pick(12);
        r.blendMode = uint8_t(m < 10 ? m : (m == 10 ? 0 : 12));
        // About half the layers get transparency 0, a quarter a random value and a quarter 255,
        // where the colours have no weight but the fourth byte still counts the layer.
        const int t = pick(4);
        r.transparency = uint8_t(t < 2 ? 0 : t == 2 ? pick(256) : 255);
        r.visible = pick(8) == 0 ? 0 : 1;
        r.shadowSize = 0;
        if (pick(6) == 0) {
            r.shadowSize = uint8_t(1 + pick(4));
            r.shadowStrength = uint8_t(pick(101));
            r.shadowSoftness = pick(100);
            r.shadowAngle = pick(360);
            r.shadowColour = RgbValue(rng() & 0xFFFFFF);
            // Drawing reads the stored effect plane, so it is built again whenever a new size and
            // angle are drawn.
            EXPECT_TRUE(engine.BuildLayerEffectMask(s, slot, r.shadowSize, r.shadowAngle));
        }
    }
};

struct ViewCase {
    const char* name;
    double zoom;
    bool fit;
};

// The view as CVemoView paints it: a client of viewW x viewH, scrolled, painting the whole
// client or a part of it.
ZuGrim::DrawLayersParams viewParams(const CacheStack& st, int current, const ViewCase& v,
                                    Point scroll) {
    ZuGrim::DrawLayersParams p;
    p.startLayer = p.headLayer = st.order.front();
    p.currentLayer = current;
    // At 200 % the 53 x 41 canvas becomes 106 x 82 and sticks out of this client, so scrolling
    // matters. At 25 % it is 13 x 10 in the middle, and scrolling can move it partly or wholly out
    // of sight.
    p.view = Rect{0, 0, 71, 57};
    p.zoomX = p.zoomY = v.zoom;
    p.stretchToWindow = v.fit;
    p.surfaceOrigin = scroll;
    return p;
}

std::vector<uint8_t> paint(ZuGrim& engine, ImageState& s, ZuGrim::DrawLayersParams p,
                           const Rect& part) {
    Surface surface(part.Width(), part.Height());
    surface.FillRect(Rect{0, 0, part.Width(), part.Height()}, 0xFFFFFFFFu);
    // part is given in client pixels and the origin already holds the scroll, so the two add up:
    // scroll 10 and part.left 5 make the buffer start at 15. The rows are then copied without
    // stride padding, which lets callers compare the vectors directly.
    p.surfaceOrigin = Point{p.surfaceOrigin.x + part.left, p.surfaceOrigin.y + part.top};
    engine.DrawLayers(s, surface, p);
    const uint8_t* b = surface.Bytes();
    std::vector<uint8_t> out;
    for (int y = 0; y < surface.Height(); ++y)
        out.insert(out.end(), b + size_t(y) * surface.StrideBytes(),
                   b + size_t(y) * surface.StrideBytes() + size_t(part.Width()) * 4);
    return out;
}

} // namespace

// After every change of a random stack the cached view shows what a full recomposite shows,
// for whole and partial paints at every zoom.
TEST(CompositeCacheTest, CachedViewEqualsFullRecompositeAfterEveryChange) {
    const ViewCase views[] = {
        {"25 %", 0.25, false}, {"50 %", 0.5, false}, {"100 %", 1.0, false},
        {"200 %", 2.0, false}, {"fit", 1.0, true},
    };
    const int sizes[] = {1, 2, 5, 13, 40};
    unsigned seed = 20261216;
    for (const ViewCase& view : views)
        for (int layers : sizes) {
            CacheStack st(seed++, layers);
            // Cache and engine live through all 40 steps of a stack, so what they remember from
            // one step meets the change of the next. The reference engine is made anew in each
            // step and has nothing to remember.
            ZuGrim::CompositeCache cache;
            ZuGrim cachedEngine(kFormatBmp);
            int current = st.order[size_t(st.pick(layers))];
            // Saved pixels of one layer, given back by an undo.
            int savedSlot = -1;
            std::vector<uint8_t> savedColour, savedAlpha;
            for (int step = 0; step < 40; ++step) {
                const std::string where = std::string(view.name) + ", " + std::to_string(layers) +
                                          " layers, step " + std::to_string(step);
                const int slot = st.order[size_t(st.pick(layers))];
                LayerRecord& r = st.s.layers[slot];
                switch (st.pick(9)) {
                case 0:
                case 1: { // a stroke into some layer's pixels
                    // Keeps the bytes from before the first stroke; later strokes leave this copy
                    // alone until an undo has used it.
                    if (savedSlot < 0) {
                        savedSlot = slot;
                        savedColour.assign(r.colourRows.get(), r.colourRows.get() + r.colourBytes);
                        savedAlpha.assign(r.alphaPlane.get(), r.alphaPlane.get() + r.alphaBytes);
                    }
                    const int x0 = st.pick(r.width), y0 = st.pick(r.height);
                    for (int y = y0; y < std::min(r.height, y0 + 6); ++y)
                        for (int x = x0; x < std::min(r.width, x0 + 6); ++x) {
                            r.alphaPlane[size_t(y) * r.width + x] = uint8_t(st.rng());
                            // x counts bytes of the row here, which stays inside the row for
                            // one-byte text and three-byte colours alike.
                            r.colourRows[size_t(y) * r.rowBytes + x] = uint8_t(st.rng());
                        }
                    // Pixel writes leave no trace in the record's fields, so the mark is what
                    // tells the cache. Cases 3 to 7 set no mark in this test: order, look,
                    // visibility, place and current layer have to be noticed without one.
                    st.s.MarkLayerChanged(slot);
                    break;
                }
                case 2: // undo of the first stroke
                    if (savedSlot >= 0) {
                        LayerRecord& u = st.s.layers[savedSlot];
                        std::memcpy(u.colourRows.get(), savedColour.data(), savedColour.size());
                        std::memcpy(u.alphaPlane.get(), savedAlpha.data(), savedAlpha.size());
                        // An undo needs a mark as much as the stroke did: the cache may hold the
                        // stroke, and going back to older bytes is one more change.
                        st.s.MarkLayerChanged(savedSlot);
                        savedSlot = -1;
                    }
                    break;
                case 3: // order
                    // Starting at the second entry keeps the bottom layer in place, which
                    // viewParams names as start and head. With a single layer the range is empty.
                    std::shuffle(st.order.begin() + 1, st.order.end(), st.rng);
                    st.relink();
                    break;
                case 4:
                    st.randomLook(slot);
                    break;
                case 5:
                    r.visible = r.visible ? 0 : 1;
                    break;
                case 6:
                    r.posX += st.pick(7) - 3;
                    break;
                case 7:
                    current = slot;
                    break;
                default:
                    break; // a paint with nothing changed
                }
                const Point scroll{st.pick(40), st.pick(40)};
                const ZuGrim::DrawLayersParams p = viewParams(st, current, view, scroll);
                ZuGrim::DrawLayersParams cached = p;
                cached.compositeCache = &cache;
                // The area is the whole client in scrolled coordinates, even where a smaller part
                // is painted, so one build can serve the partial paint below as well.
                cached.cacheArea = Rect{scroll.x, scroll.y, scroll.x + 71, scroll.y + 57};
                const Rect whole{0, 0, 71, 57};
                ZuGrim reference(kFormatBmp);
                ASSERT_EQ(paint(cachedEngine, st.s, cached, whole),
                          paint(reference, st.s, p, whole))
                    << where;
                // A partial paint from the cache built for the whole view, and one of a part
                // the cache was not built for.
                const Rect part{st.pick(40), st.pick(30), 40 + st.pick(31), 30 + st.pick(27)};
                ASSERT_EQ(paint(cachedEngine, st.s, cached, part), paint(reference, st.s, p, part))
                    << where;
                cached.cacheArea = Rect{};
                ASSERT_EQ(paint(cachedEngine, st.s, cached, part), paint(reference, st.s, p, part))
                    << where;
                cached.cacheArea = Rect{scroll.x, scroll.y, scroll.x + 71, scroll.y + 57};
            }
        }
}

// The view's blends share their rows out over the pool: on eight threads, through the cache
// after a change of the whole stack and without it, every paint gives the bytes of one
// thread, and without shadows those of the rules stated pixel by pixel.
TEST(CompositeCacheTest, PoolThreadsPaintTheBytesOfOneThread) {
    struct Case {
        ViewCase view;
        int canvasW, canvasH, layers;
    };
    // Odd sizes, zoomed out on canvases large enough that a layer's blend is shared out.
    const Case cases[] = {
        {{"100 %", 1.0, false}, 421, 317, 40}, {{"50 %", 0.5, false}, 1001, 703, 6},
        {{"37 %", 0.37, false}, 1403, 977, 4}, {{"200 %", 2.0, false}, 421, 317, 40},
        {{"fit", 1.0, true}, 421, 317, 40},
    };
    constexpr int kViewW = 403, kViewH = 301;
    unsigned seed = 4101;
    for (const Case& c : cases)
        for (bool shadows : {true, false}) {
            CacheStack st(seed++, c.layers, c.canvasW, c.canvasH);
            if (!shadows)
                for (int slot : st.order) st.s.layers[slot].shadowSize = 0;
            const int current = st.order[size_t(st.pick(c.layers))];
            const Point scroll{st.pick(15), st.pick(15)};
            ZuGrim::DrawLayersParams p = viewParams(st, current, c.view, scroll);
            p.view = Rect{0, 0, kViewW, kViewH};
            const Rect whole{0, 0, kViewW, kViewH};
            const std::string where = std::string(c.view.name) + (shadows ? ", shadows" : "");
            std::vector<uint8_t> oneThread;
            {
                // The one-thread setting has a block of its own, so that it is gone before the
                // pool of eight is set up.
                RowPool::ThreadCountForScope pool(1);
                ZuGrim engine(kFormatBmp);
                oneThread = paint(engine, st.s, p, whole);
            }
            RowPool::ThreadCountForScope pool(8);
            ZuGrim engine(kFormatBmp);
            ASSERT_EQ(paint(engine, st.s, p, whole), oneThread) << where;
            ZuGrim::DrawLayersParams cached = p;
            ZuGrim::CompositeCache cache;
            cached.compositeCache = &cache;
            cached.cacheArea = Rect{scroll.x, scroll.y, scroll.x + kViewW, scroll.y + kViewH};
            ASSERT_EQ(paint(engine, st.s, cached, whole), oneThread) << where << ", cache built";
            // Marks the whole state as changed while its pixels stay the same, so the rebuilt
            // planes must give the same bytes again.
            st.s.MarkChanged();
            ASSERT_EQ(paint(engine, st.s, cached, whole), oneThread) << where << ", cache rebuilt";
            // A dab's box and a band, through the cache the whole view left.
            for (const Rect part : {Rect{100, 80, 145, 125}, Rect{0, 37, kViewW, 289}})
                ASSERT_EQ(paint(engine, st.s, cached, part), paint(engine, st.s, p, part)) << where;
            // referenceRegion has no rule for shadows, so the last comparison is left to the
            // stacks without them.
            if (shadows) continue;
            // The rules' composite of the shown part, laid over white as the paint lays it.
            const ImageState& s = st.s;
            double zoomX = c.view.zoom, zoomY = c.view.zoom;
            int64_t scaledW = int64_t(s.canvasWidth * zoomX), scaledH = int64_t(s.canvasHeight * zoomY);
            // Fitting scales each axis on its own, 403 / 421 across and 301 / 317 down, and fills
            // the view exactly. The other cases cut the scaled size to whole pixels, as 1403 *
            // 0.37 = 519.11 to 519.
            if (c.view.fit) {
                zoomX = double(kViewW) / s.canvasWidth;
                zoomY = double(kViewH) / s.canvasHeight;
                scaledW = kViewW;
                scaledH = kViewH;
            }
            const int left = std::max(0, int((kViewW - zoomX * s.canvasWidth) * 0.5));
            const int top = std::max(0, int((kViewH - zoomY * s.canvasHeight) * 0.5));
            // The part of the canvas that the scrolled view shows. At 50 % with scroll x 10 the
            // canvas spans 0 to 500 and the view 10 to 413, so 403 columns are left.
            const Rect shown = IntersectRect(Rect{left, top, int(left + scaledW), int(top + scaledH)},
                                             Rect{scroll.x, scroll.y, scroll.x + kViewW, scroll.y + kViewH});
            const auto ref = referenceRegion(s, p.startLayer, p.headLayer, left, top, shown, float(zoomX),
                                             float(zoomY));
            Surface rules(shown.Width(), shown.Height());
            // Turns the rows over: the reference starts at the bottom row, the surface at the top
            // one.
            for (int y = 0; y < rules.Height(); ++y)
                std::memcpy(rules.Row(y), &ref[size_t(shown.Height() - 1 - y) * shown.Width() * 4],
                            size_t(shown.Width()) * 4);
            Surface expected(kViewW, kViewH);
            expected.FillRect(whole, 0xFFFFFFFFu);
            expected.BlendOver(shown.left - scroll.x, shown.top - scroll.y, rules);
            std::vector<uint8_t> expectedBytes;
            for (int y = 0; y < kViewH; ++y) {
                const uint8_t* row = reinterpret_cast<const uint8_t*>(expected.Row(y));
                expectedBytes.insert(expectedBytes.end(), row, row + size_t(kViewW) * 4);
            }
            ASSERT_EQ(oneThread, expectedBytes) << where << ", the rules";
        }
}

// The marks that tell a cache its planes are stale: a new state never shares one with
// another, and each mark handed out is new.
TEST(CompositeCacheTest, ChangeMarksAreNeverReused) {
    ImageState a, b;
    EXPECT_NE(a.generation, b.generation);
    const uint64_t before = a.generation;
    a.MarkChanged();
    EXPECT_NE(a.generation, before);
    EXPECT_NE(a.generation, b.generation);
    // A second mark on the same slot must differ from the first, or a cache that had already seen
    // the first would miss the change that came after it.
    a.MarkLayerChanged(3);
    const uint64_t third = a.layerRevision[3];
    EXPECT_NE(third, 0u);
    a.MarkLayerChanged(3);
    EXPECT_NE(a.layerRevision[3], third);
    // A slot outside the stack marks the whole state.
    const uint64_t whole = a.generation;
    a.MarkLayerChanged(kNoLayer);
    EXPECT_NE(a.generation, whole);
}

namespace {

// The whole canvas as the view's layer-by-layer composite gives it at zoom 1.
std::vector<uint8_t> viewComposite(const ImageState& s, int start, int count, int head,
                                   const ZuGrim::LayerPlaneSource* source = nullptr) {
    const int cw = s.canvasWidth, ch = s.canvasHeight;
    std::vector<uint8_t> out(size_t(cw) * ch * 4, 0);
    ZuGrim engine(kFormatBmp);
    // The target borrows out's memory, so the zeros set above are the empty pixels the first layer
    // is drawn over. Its rows are cw * 4 bytes without padding.
    const ZuGrim::CompositeTarget target{out.data(), ptrdiff_t(cw) * 4, cw, ch};
    engine.CompositeLayerList(s, start, count, 0, 0, Rect{0, 0, cw, ch}, target, 1.0f, 1.0f, head,
                              source);
    return out;
}

std::vector<uint8_t> canvasComposite(const ImageState& s, int start, int count, int head,
                                     const ZuGrim::LayerPlaneSource* source = nullptr) {
    ZuGrim engine(kFormatBmp);
    // The vector starts empty and RenderSavePicture sizes it, so comparing it with viewComposite
    // checks the size along with the bytes.
    std::vector<uint8_t> out;
    EXPECT_TRUE(engine.RenderSavePicture(s, start, count, head, out, source));
    return out;
}

} // namespace

// The flat canvas for saving, flattening and merging is made band by band with row
// kernels; every stack gives the bytes of the view's composite, also for a merge of a few
// layers from the middle and for a head that is not the first layer drawn.
TEST(CanvasComposite, EqualsTheViewCompositeOnRandomStacks) {
    unsigned seed = 77;
    for (int layers : {1, 2, 5, 13, 40}) {
        for (int round = 0; round < 4; ++round) {
            CacheStack st(seed++, layers);
            const int head = st.order.front();
            const std::string what =
                std::to_string(layers) + " layers, round " + std::to_string(round);
            ASSERT_EQ(canvasComposite(st.s, head, -1, head), viewComposite(st.s, head, -1, head))
                << what;
            // A start anywhere in the stack with 1 to 3 layers may reach the top early, where the
            // walk ends. head stays the bottom layer and is often not among those drawn.
            const int from = st.order[size_t(st.pick(layers))];
            const int count = 1 + st.pick(3);
            ASSERT_EQ(canvasComposite(st.s, from, count, head),
                      viewComposite(st.s, from, count, head))
                << what;
            // Here the head may lie in the middle of the stack. By the rules it then replaces the
            // colours already there with its own weighted ones instead of mixing with them.
            ASSERT_EQ(canvasComposite(st.s, head, -1, from), viewComposite(st.s, head, -1, from))
                << what;
            // Hands out the records' own planes, so that both composites take their pixels through
            // a source given by the caller.
            static const ZuGrim::LayerPlaneSource own = [](const ImageState& s, int layer) {
                return ZuGrim::RecordPlanes(s, layer);
            };
            ASSERT_EQ(canvasComposite(st.s, head, -1, head, &own),
                      viewComposite(st.s, head, -1, head, &own))
                << what;
        }
    }
}

// Canvases taller and wider than one band, of every depth the composite draws: the band
// edges, the eight-pixel steps and their tails, palettes with indices past their end.
TEST(CanvasComposite, EqualsTheViewCompositeAtEveryDepth) {
    std::mt19937 rng(5);
    for (int bits : {32, 24, 8, 4, 1}) {
        for (const auto& [w, h] : {std::pair{9, 7}, std::pair{1, 1}, std::pair{601, 350}}) {
            ImageState s;
            makeCanvas(s, w, h);
            s.bitsPerPixel = bits;
            if (bits <= 8) {
                // 8 bits get 250 entries, so the random indices 250 to 255 have none; 4 and 1 bits
                // get their full 16 and 2.
                s.paletteEntries = (1 << bits) - (bits == 8 ? 6 : 0);
                s.palette = std::make_unique<RgbQuad[]>(size_t(s.paletteEntries));
                for (int i = 0; i < s.paletteEntries; ++i)
                    s.palette[i] = RgbQuad{uint8_t(rng()), uint8_t(rng()), uint8_t(rng()), 0};
            }
            randomLayer(s, 0, w, h, 0, 0, rng);
            randomLayer(s, 1, w + 13, h / 2 + 1, -5, -2, rng);
            s.layers[1].transparency = 90;
            randomLayer(s, 2, w, h + 3, 3, 1, rng);
            s.layers[2].blendMode = 6;
            LayerRecord& text = addLayer(s, 3, w / 2 + 1, h, 1, 0, {0, 0, 0}, 0, kLayerText);
            text.textColour = 0x2080F0;
            for (int i = 0; i < text.alphaBytes; ++i)
                text.alphaPlane[i] = uint8_t(rng() % 2 ? 0 : rng());
            randomLayer(s, 4, w, h, 0, 0, rng);
            // Opacity 0 leaves the colours below as they are, yet the layer's alpha still raises
            // the fourth byte.
            s.layers[4].transparency = 255;
            linkOrder(s, {0, 1, 2, 3, 4});
            // Two shadowed layers, whose rows take turns in the shadow source's one copy.
            ZuGrim shadows(kFormatBmp);
            // One raster and one text layer get a shadow. The effect planes are built once the
            // shadow fields are set and before either composite runs.
            for (int slot : {1, 3}) {
                LayerRecord& r = s.layers[slot];
                r.shadowSize = 4;
                r.shadowStrength = 80;
                r.shadowSoftness = 40;
                r.shadowAngle = 135;
                r.shadowColour = 0x102030;
                ASSERT_TRUE(shadows.BuildLayerEffectMask(s, slot, r.shadowSize, r.shadowAngle));
            }
            const std::string what =
                std::to_string(bits) + " bits, " + std::to_string(w) + " x " + std::to_string(h);
            ASSERT_EQ(canvasComposite(s, 0, -1, 0), viewComposite(s, 0, -1, 0)) << what;
            // Starting at slot 1 leaves the head out, so no layer is laid down as the head and the
            // lowest one drawn meets empty pixels.
            ASSERT_EQ(canvasComposite(s, 1, -1, 0), viewComposite(s, 1, -1, 0)) << what;
        }
    }
}

// The vector row kernel against the per-pixel rule: every transparency class, the head,
// three-byte, four-byte and one-colour layers, rows of every length around the eight-pixel
// step, alpha runs of 0 and 255 and empty pixels below.
TEST(CanvasComposite, VectorRowsEqualThePixelRule) {
    std::mt19937 rng(909);
    for (int transparency : {0, 1, 64, 128, 200, 254, 255})
        for (bool head : {false, true})
            for (int step : {3, 4, 0})
                for (int count : {0, 1, 7, 8, 9, 15, 16, 17, 33, 1000}) {
                    LayerFold fold = MakeLayerFold(uint8_t(transparency), head);
                    fold.constant[0] = uint8_t(rng());
                    fold.constant[1] = uint8_t(rng());
                    fold.constant[2] = uint8_t(rng());
                    // One spare entry in each vector: data() has something to point at when count
                    // is 0, and a write just past the row would show, as whole vectors are
                    // compared.
                    std::vector<uint8_t> colour(size_t(count) * 4 + 1), alpha(size_t(count) + 1),
                        below(size_t(count) * 4 + 1);
                    for (uint8_t& c : colour)
                        c = uint8_t(rng());
                    // Eight-pixel runs of 0, of 255, of one value, and mixed ones.
                    for (size_t b = 0; b < alpha.size(); b += 8) {
                        const unsigned kind = rng() % 5;
                        const uint8_t value = uint8_t(rng());
                        for (size_t i = b; i < std::min(alpha.size(), b + 8); ++i) {
                            const unsigned mix = rng() % 3;
                            alpha[i] = kind == 0   ? 0
                                       : kind == 1 ? 255
                                       : kind == 2 ? value
                                       : kind == 3 ? (mix == 0   ? 0
                                                      : mix == 1 ? 255
                                                                 : uint8_t(rng()))
                                                   : uint8_t(rng());
                        }
                    }
                    // Each fourth byte is the alpha drawn so far. A third of these are set to
                    // exactly 0 or 255, values that plain random bytes would seldom hit.
                    for (size_t i = 0; i < below.size(); ++i)
                        below[i] = (i % 4 == 3 && rng() % 3 == 0) ? uint8_t(rng() % 2 ? 0 : 255)
                                                                  : uint8_t(rng());
                    std::vector<uint8_t> plain = below, fast = below;
                    // Step 0 is this test's sign for a one-colour layer: the source is null, the
                    // colour comes from fold.constant, and the kernels are handed step 3.
                    const uint8_t* source = step == 0 ? nullptr : colour.data();
                    FoldRowPlain(fold, plain.data(), source, step == 0 ? 3 : step, alpha.data(),
                                 count);
                    FoldRow(fold, fast.data(), source, step == 0 ? 3 : step, alpha.data(), count);
                    ASSERT_EQ(fast, plain)
                        << "transparency " << transparency << (head ? ", head" : "") << ", step "
                        << step << ", " << count << " pixels, vector " << fold.vectorWeights;
                }
}

// The vector row kernel of the blend modes against their plain rule: every mode, three-byte,
// four-byte and one-colour layers, with the mode's table and without, rows of every length
// around the eight-pixel step, empty pixels on either side.
TEST(CanvasComposite, VectorModeRowsEqualThePlainRule) {
    std::mt19937 rng(1410);
    for (int mode = 2; mode <= 9; ++mode) {
        // The layer's byte picks the row of 256 and the byte below picks the column: 200 over 100
        // is entry 200 * 256 + 100 = 51300. The kernel has to index in the same order, or mode 9,
        // which is not symmetric, comes out different.
        std::vector<uint8_t> table(256 * 256);
        for (int a = 0; a < 256; ++a)
            for (int b = 0; b < 256; ++b) table[size_t(a) * 256 + b] = ZuGrim::BlendByte(mode, a, b);
        for (int transparency : {0, 90})
            for (int step : {3, 4, 0})
                for (bool withTable : {false, true})
                    for (int count : {0, 1, 7, 8, 9, 16, 17, 1000}) {
                        // head is false throughout, because the head is stored by its weight
                        // whatever its mode.
                        LayerFold fold = MakeLayerFold(uint8_t(transparency), false);
                        for (uint8_t& c : fold.constant) c = uint8_t(rng());
                        std::vector<uint8_t> colour(size_t(count) * 4 + 1), alpha(size_t(count) + 1),
                            below(size_t(count) * 4 + 1);
                        for (uint8_t& c : colour) c = uint8_t(rng());
                        // Whole eight-pixel runs drawn over drawn pixels, and runs with gaps.
                        for (size_t b = 0; b < alpha.size(); b += 8) {
                            const bool gaps = rng() % 3 == 0;
                            for (size_t i = b; i < std::min(alpha.size(), b + 8); ++i)
                                alpha[i] = gaps && rng() % 4 == 0 ? 0 : uint8_t(1 + rng() % 255);
                        }
                        for (size_t i = 0; i < below.size(); ++i)
                            below[i] = uint8_t(rng());
                        // About one pixel in sixteen is made empty, where the mode does not apply
                        // and the layer is mixed normally.
                        for (size_t i = 3; i < below.size(); i += 4)
                            if (rng() % 16 == 0) below[i] = 0;
                        std::vector<uint8_t> plain = below, fast = below;
                        const uint8_t* source = step == 0 ? nullptr : colour.data();
                        const uint8_t* t = withTable ? table.data() : nullptr;
                        // The plain rule gets no table and has to work the mode out, so the runs
                        // with a table also check the table against it.
                        FoldModeRowPlain(fold, mode, nullptr, plain.data(), source, step == 0 ? 3 : step,
                                         alpha.data(), count);
                        FoldModeRow(fold, mode, t, fast.data(), source, step == 0 ? 3 : step, alpha.data(),
                                    count);
                        ASSERT_EQ(fast, plain) << "mode " << mode << ", transparency " << transparency
                                               << ", step " << step << (withTable ? ", table" : "") << ", "
                                               << count << " pixels";
                    }
    }
}

// A canvas that cannot be composited fails and leaves the caller's buffer as it was.
TEST(CanvasComposite, AnEmptyCanvasFailsWithoutTouchingTheBuffer) {
    ImageState s;
    // A width of 0 leaves nothing to composite. The buffer below already holds three bytes, so
    // clearing or resizing it ahead of the size check would be noticed.
    makeCanvas(s, 0, 5);
    ZuGrim engine(kFormatBmp);
    std::vector<uint8_t> out = {1, 2, 3};
    EXPECT_FALSE(engine.RenderSavePicture(s, 0, -1, 0, out));
    EXPECT_EQ(out, (std::vector<uint8_t>{1, 2, 3}));
    EXPECT_STRNE(engine.GetLastError(), "");
    EXPECT_FALSE(engine.RenderLayersToDib(s, 0, -1, 0));
}
