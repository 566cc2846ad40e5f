/*
 * Turns text into alpha values for a layer, and converts view positions to image positions.
 * RenderTextAt forwards to RenderText, which has the text drawn on a white bitmap, measures how
 * close each pixel came to the ink colour, and passes the result as a coverage plane to
 * StampCoverageToWorkAlpha. That last step writes the work alpha, so this path sets the shape of
 * the text and not its colour. ViewToImage stands apart and works from zoom, flip and the layer's
 * position.
 */
#include "image/ZuGrim.h"

#include "platform/CheckedSize.h"
#include "platform/TextRasterizer.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace {

// The rasterizer draws; measuring is the caller's business, so a stored DT_CALCRECT bit
// must not blank the layer.
constexpr uint32_t kDrawFlags = kTextFormatKnownFlags & ~DT_CALCRECT;

// Large fonts keep fainter edge pixels: coverage 10 is stamped at size 34 but dropped at size 33.
int inkThreshold(int fontSize) {
    return fontSize > 33 ? 8 : 20;
}

int clampToInt(int64_t v) {
    return static_cast<int>(std::clamp<int64_t>(v, INT_MIN, INT_MAX));
}

int truncateToInt(double v) {
    // The negated comparison also catches NaN, which becomes INT_MIN; a plain v <= test would let
    // it through to an undefined cast.
    if (!(v > double(INT_MIN))) return INT_MIN;
    if (!(v < double(INT_MAX))) return INT_MAX;
    return static_cast<int>(v);
}

// Readers of a text take it up to its first 0 code unit, and never past the layer's limit.
size_t usableLength(const char16_t* text, size_t length) {
    if (!text) return 0;
    length = std::min<size_t>(length, LayerRecord::kMaxTextLength);
    return static_cast<size_t>(std::find(text, text + length, u'\0') - text);
}

} // namespace

// Sum of the three channel differences, 0 to 765. Expects 4 bytes per pixel in blue, green, red
// order and rows without padding; the fourth byte is ignored.
int ZuGrim::ColorDistanceAt(const uint8_t* pixels, int bufferWidth, int x, int y, RgbValue colour) {
    const uint8_t* p = pixels + (int64_t(y) * bufferWidth + x) * 4;
    return std::abs(p[0] - int(colour & 0xFF)) + std::abs(p[1] - int((colour >> 8) & 0xFF)) +
           std::abs(p[2] - int((colour >> 16) & 0xFF));
}

Rect ZuGrim::RenderText(TextRasterizer* rasterizer, ImageState& state, int layer, int x, int y,
                        const char16_t* text, size_t length, RgbValue /*textColour*/,
                        const TextFont* font, int width, int height, int fontSize, bool coverage,
                        uint32_t format, int widthPercent) {
    const Rect failed{-1, -1, -1, -1};
    TextRasterizer* drawer = rasterizer ? rasterizer : m_pTextRasterizer;
    if (!drawer) {
        SetLastError("no text rasterizer");
        return failed;
    }
    // Must come before the products below, which size both buffers from width and height.
    if (const char* error = PictureSizeError(width, height)) {
        SetLastError(error);
        return failed;
    }
    const size_t pixels = size_t(width) * size_t(height);
    PlaneBytes bitmapBytes = AllocateBytes(pixels * 4);
    PlaneBytes coverageBytes = AllocateBytes(pixels);
    if (!bitmapBytes || !coverageBytes) {
        SetLastError("can't allocate memory");
        return failed;
    }
    std::memset(bitmapBytes.get(), 255, pixels * 4);
    std::memset(coverageBytes.get(), 0, pixels);

    const TextBitmap bitmap{bitmapBytes.get(), width, height, ptrdiff_t(width) * 4};
    const TextFont defaultFont;
    Rect rect{0, 0, width, height};
    drawer->DrawText(font ? *font : defaultFont, text, usableLength(text, length), rect,
                     (format & kDrawFlags) | DT_BOTTOM, &bitmap);

    // Coverage rows run bottom-up like the layer's; the bitmap is top-down. Squeezing
    // never stretches, and of the columns that meet in one the rightmost wins.
    const int64_t percent = std::clamp(widthPercent, 1, 100);
    const uint8_t white[3] = {255, 255, 255};
    constexpr uint8_t ink = TextRasterizer::kInk;
    const RgbValue inkColour = MakeRgbValue(ink, ink, ink);
    for (int i = 0; i < height; ++i) {
        const int sourceRow = height - 1 - i;
        const uint8_t* source = bitmapBytes.get() + size_t(sourceRow) * size_t(width) * 4;
        uint8_t* out = coverageBytes.get() + size_t(i) * size_t(width);
        for (int j = 0; j < width; ++j, source += 4) {
            // White means no ink here. Skipping it also keeps a blank column from erasing ink that
            // a neighbour has already put into the same squeezed column.
            if (std::memcmp(source, white, 3) == 0) continue;
            const int d = ColorDistanceAt(bitmapBytes.get(), width, j, sourceRow, inkColour);
            // Distance 0 gives full coverage 255, distance 300 gives 155. At 50 percent, columns
            // 74 and 75 both land in column 37.
            out[int64_t(j) * percent / 100] = uint8_t(std::max(0, 255 - d / 3));
        }
    }
    // A negative y stands for height: with y = -1 and height 40, the lowest text row goes to layer
    // row 40.
    StampCoverageToWorkAlpha(fontSize, state, layer, coverageBytes.get(), width, height, x,
                             y < 0 ? height : y, coverage);
    return rect;
}

Rect ZuGrim::RenderTextAt(ImageState& state, int layer, const char16_t* text, size_t length, int x,
                          int y, const TextFont* font, RgbValue textColour, int width, int height,
                          int fontSize, uint32_t format, int widthPercent, bool coverage) {
    // The null rasterizer makes RenderText fall back on m_pTextRasterizer; if that is null too,
    // the call fails with {-1, -1, -1, -1}.
    return RenderText(nullptr, state, layer, x, y, text, length, textColour, font, width, height,
                      fontSize, coverage, format, widthPercent);
}

bool ZuGrim::StampCoverageToWorkAlpha(int fontSize, ImageState& state, int layer,
                                      const uint8_t* coverageBytes, int width, int height, int x,
                                      int y, bool coverage) {
    if (!coverageBytes || width <= 0 || height <= 0) return false;
    const int threshold = inkThreshold(fontSize);
    bool written = false;
    for (int j = 0; j < height; ++j) {
        const uint8_t* row = coverageBytes + size_t(j) * size_t(width);
        // Added in 64 bits, so a position near the end of int cannot wrap round into the layer.
        const int64_t layerY = int64_t(y) + j;
        for (int k = 0; k < width; ++k) {
            // Pixels under the threshold leave the layer's alpha as it was. The rest write their
            // own value when coverage is set, else 255, which gives hard edges.
            if (row[k] < threshold) continue;
            const int64_t layerX = int64_t(x) + k;
            // A pixel past the ends of int lies outside every layer.
            written = layerX == clampToInt(layerX) && layerY == clampToInt(layerY) &&
                      SetWorkAlpha(state, layer, int(layerX), int(layerY),
                                   coverage ? row[k] : uint8_t(255), true);
        }
    }
    return written;
}

Point ZuGrim::ViewToImage(bool flip, double zoom, const ImageState& state, int layer, int x,
                          int y) {
    // Checked before indexing; an unknown layer counts as placed at (0, 0).
    const bool known = layer >= 0 && layer < kMaxLayers;
    const int64_t posX = known ? state.layers[layer].posX : 0;
    const int64_t posY = known ? state.layers[layer].posY : 0;
    const int64_t px = truncateToInt(x / zoom);
    int64_t py = truncateToInt(y / zoom);
    // Turns a row counted from the top into one counted from the bottom: with canvasHeight 100,
    // posY 0 and zoom 2, y = 20 becomes 10 and then 89.
    if (flip) py = posY + state.canvasHeight - py - 1;
    return {clampToInt(px - posX), clampToInt(py)};
}
