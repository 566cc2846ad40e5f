#include "image/ZuGrim.h"

#include "image/EffectPixels.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

// Truncates toward zero; values past the int range saturate and NaN is 0.
int truncateToInt(double v) {
    if (!(v == v)) return 0;
    return static_cast<int>(std::clamp(v, -2147483648.0, 2147483647.0));
}

uint8_t channelByte(float v) {
    return static_cast<uint8_t>(std::clamp(truncateToInt(v), 0, 255));
}

// trunc(f x channel) of each channel, held at 255 where f exceeds 1. The frames' factors
// are finite and small, so the product converts directly.
RgbValue shade(RgbValue c, float f) {
    auto channel = [f](int v) {
        return static_cast<uint8_t>(std::clamp(int(f * float(v)), 0, 255));
    };
    return MakeRgbValue(channel(RgbRed(c)), channel(RgbGreen(c)), channel(RgbBlue(c)));
}

} // namespace

// ---- Gradient line

void ZuGrim::DrawGradientLine(int selLeft, int /*selTop*/, int selRight, int /*selBottom*/, int x1,
                              int y1, int x2, int y2, Point p, Point a, Point b, ColorRef colour1,
                              ColorRef colour2, ImageState& state, int layer, int brushWidth,
                              double zoom, int intercept, double slope, int mode, int fade) {
    if (layer < 0 || layer >= kMaxLayers || !(zoom > 0) || !std::isfinite(zoom)) return;
    if (state.layers[layer].width <= 0 || state.layers[layer].height <= 0) return;
    Point crossing;
    LineIntersection(crossing, Point{x1, y1}, Point{x2, y2}, a, b);
    const Point pl = ViewToImage(true, zoom, state, layer, p.x, p.y);
    const Point il = ViewToImage(true, zoom, state, layer, crossing.x, crossing.y);
    const Point bl = ViewToImage(true, zoom, state, layer, b.x, b.y);

    // A selection too narrow to divide (0/0) starts the gradient at t = 0.
    const int64_t span = int64_t(selRight) - selLeft;
    const int64_t offset = int64_t(il.x) - selLeft;
    float t = 0.0f;
    if (mode == 1) {
        if (span > 0) {
            const int64_t c = std::clamp<int64_t>(span - offset, 0, span);
            t = float(c) / float(span);
            if (int64_t(x2) - x1 <= 0) t = 1.0f - t;
        }
    } else {
        const int64_t half = span / 2;
        const int64_t d = std::llabs(half - offset);
        if (d > half)
            t = 1.0f;
        else if (half != 0)
            t = float(d) / float(half);
    }
    const RgbValue c1 = RGBToRGBQuad(colour1);
    const RgbValue c2 = RGBToRGBQuad(colour2);
    auto mix = [&](int one, int two) {
        return fade == 1 ? channelByte(t * float(one))
                         : channelByte((1.0f - t) * float(two) + t * float(one));
    };
    const RgbValue colour =
        MakeRgbValue(mix(RgbRed(c1), RgbRed(c2)), mix(RgbGreen(c1), RgbGreen(c2)),
                     mix(RgbBlue(c1), RgbBlue(c2)));

    auto onLine = [&](int x) {
        return ViewToImage(true, zoom, state, layer, x, truncateToInt(intercept + slope * x));
    };
    auto isInside = [&](Point q) { return IsInsideLayer(state, layer, q.x, q.y); };
    const ColorRef lineColour = SwapRedBlue(colour);
    auto line = [&](Point from, Point to, int width) {
        DrawLine(0, 0, from.x, from.y, to.x, to.y, lineColour, width, state, layer, true, true,
                 1.0);
    };
    if (isInside(il)) {
        line(pl, il, brushWidth);
        const Point e0 = onLine(0);
        if (isInside(bl)) {
            line(bl, il, brushWidth);
            if (isInside(e0)) line(pl, e0, 1);
            return;
        }
        if (isInside(e0)) line(e0, il, brushWidth);
        return;
    }
    Point end = onLine(0);
    if (!isInside(end)) end = onLine(state.layers[layer].width - 1);
    if (isInside(end)) line(end, pl, brushWidth);
}

// ---- Frame and line patterns

void ZuGrim::DrawPattern(int kind, int n, ColorRef colour1, ColorRef colour2, ImageState& state,
                         int layer) {
    if (kind < 0 || kind > 7 || n < 1 || layer < 0 || layer >= kMaxLayers) return;
    EffectPixels pixels(*this, state, layer);
    if (!pixels.Valid()) return;
    const int64_t W = state.canvasWidth;
    const int64_t H = state.canvasHeight;
    const int64_t layerWidth = pixels.Width();
    const int64_t layerHeight = pixels.Height();
    const RgbValue c1 = RGBToRGBQuad(colour1);
    const RgbValue c2 = RGBToRGBQuad(colour2);
    // The rows are walked in order whatever the pattern's direction, and a 24-bit layer
    // with its edit buffers is written through row pointers: each pixel ends as the dab of
    // the last line or band over it would leave it, opaque.
    const bool direct = pixels.DirectRows() && pixels.HasWorkAlpha();
    uint8_t* colourRow = nullptr;
    uint8_t* alphaRow = nullptr;
    bool painted = false;
    auto startRow = [&](int64_t y) {
        if (!direct) return;
        colourRow = pixels.WorkRow(int(y));
        alphaRow = pixels.WorkAlphaRow(int(y));
    };
    auto paint = [&](int64_t x, int64_t y, RgbValue c) {
        if (x < 0 || x >= layerWidth) return;
        if (!direct) {
            pixels.Paint(int(x), int(y), c, false);
            return;
        }
        uint8_t* p = colourRow + x * 3;
        p[0] = static_cast<uint8_t>(c);
        p[1] = static_cast<uint8_t>(c >> 8);
        p[2] = static_cast<uint8_t>(c >> 16);
        alphaRow[x] = 255;
        painted = true;
    };

    if (kind >= 4) {
        const RgbValue c = c2;
        const int64_t lw = std::min<int64_t>(W, layerWidth);
        const int64_t lh = std::min<int64_t>(H, layerHeight);
        const int64_t L = std::max(W, H);
        // Only the part of each line that lies on the layer is drawn: kind 4 every n-th
        // row, 5 every n-th column, 6 where x - y + L and 7 where x + y is a multiple of n.
        for (int64_t y = 0; y < lh; ++y) {
            startRow(y);
            int64_t first = 0, step = n;
            switch (kind) {
            case 4:
                if (y % n != 0) continue;
                step = 1;
                break;
            case 5:
                break;
            case 6:
                first = ((y - L) % n + n) % n;
                break;
            default:
                first = (n - y % n) % n;
                break;
            }
            for (int64_t x = first; x < lw; x += step)
                paint(x, y, c);
        }
        if (painted) pixels.MarkPainted();
        return;
    }

    // Bands: 0 bottom, 1 top, 2 left, 3 right; k counts from the band's start.
    const float fn = float(n);
    auto tent = [](int64_t w, int64_t k, float peak) {
        // A band one pixel long has no slope: its only pixel is the peak.
        if (w == 0) return 1.0f;
        return std::min(1.0f, peak - float(std::llabs(w - k)) / float(w));
    };
    auto factor = [&](int side, int64_t d, int64_t k, int64_t x) -> float {
        const int64_t w = (side < 2 ? W - 2 * d : H - 2 * d) / 2;
        const float fd = float(d);
        switch (kind) {
        case 0:
            return fd / fn;
        case 3:
            return tent(w, k, 1.5f);
        default:
            break;
        }
        if (kind == 2 && (d & 1)) return tent(w, k, 1.0f);
        if (side < 2) return std::min(1.0f, float(x) / float(W - d) + 0.2f);
        if (kind == 1)
            return side == 2 ? std::max(0.0f, fd / fn - 0.2f)
                             : std::min(1.3f, (fn - fd) / fn + 0.8f);
        return side == 2 ? fd / fn : (fn - fd) / fn + 0.8f;
    };
    auto bandColour = [&](int side, int64_t d, int64_t along) {
        const RgbValue c = kind == 2 && (d & 1) ? c2 : c1;
        return shade(c, factor(side, d, along - d, along));
    };
    // Past half the canvas the bands are empty. The sides are laid in the order 0, 1, 2, 3,
    // so where bands cross, the later side's pixel is the one that stays.
    const int64_t bands = std::min<int64_t>(n, (std::max(W, H) + 1) / 2);
    auto row = [&](int side, int64_t d, int64_t y) {
        if (d < 0 || d >= bands) return;
        const int64_t from = std::max<int64_t>(d, 0), to = std::min(W - d, layerWidth);
        for (int64_t along = from; along < to; ++along)
            paint(along, y, bandColour(side, d, along));
    };
    for (int64_t y = 0; y < layerHeight; ++y) {
        startRow(y);
        row(0, y, y);
        row(1, H - 1 - y, y);
        // The left and right bands that cross this row: depth d with d <= y < H - d.
        const int64_t deepest = std::min({y, H - 1 - y, bands - 1});
        for (int64_t d = 0; d <= deepest; ++d)
            paint(d, y, bandColour(2, d, y));
        for (int64_t d = 0; d <= deepest; ++d)
            paint(W - 1 - d, y, bandColour(3, d, y));
    }
    if (painted) pixels.MarkPainted();
}

// ---- Water drop

void ZuGrim::WaterDrop(int /*x1*/, int /*y1*/, int x2, int y2, int size, ImageState& state,
                       int layer) {
    if (layer < 0 || layer >= kMaxLayers) return;
    EffectPixels pixels(*this, state, layer);
    if (!pixels.Valid() || !IsInsideLayer(state, layer, x2, y2) || pixels.Alpha(x2, y2) == 0)
        return;
    if (2 * int64_t(size) > 50) size = 50;
    const int r = 2 * size;
    const double bigR = r * std::sqrt(2.0);
    const RgbValue end = pixels.Colour(x2, y2);
    const int left = std::max(0, x2 - r), right = std::min(pixels.Width(), x2 + r);
    const int bottom = std::max(0, y2 - r), top = std::min(pixels.Height(), y2 + r);
    for (int y = bottom; y < top; ++y)
        for (int x = left; x < right; ++x) {
            const double distance = std::hypot(double(x - x2), double(y - y2));
            const float f = std::min(1.0f, float(1.5 * distance / bigR));
            const RgbValue under = pixels.Colour(x, y);
            auto mix = [f](int layerByte, int endByte) {
                return channelByte(f * float(layerByte) + (1.0f - f) * float(endByte));
            };
            pixels.Paint(x, y,
                         MakeRgbValue(mix(RgbRed(under), RgbRed(end)),
                                      mix(RgbGreen(under), RgbGreen(end)),
                                      mix(RgbBlue(under), RgbBlue(end))),
                         false);
        }
}
