#pragma once

#include "platform/Colour.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

// The frames and line patterns of ZuGrim::DrawPattern written a row at a time into plain
// 24-bit planes, as a check of the library's routine and the speed it is measured against.
// A frame's pixel is decided on its own: the side whose band lies over it last (right,
// left, top, bottom in that order of precedence); lines are stepped along each row.
struct PatternPlanes {
    uint8_t* colour = nullptr; // bottom-up 24-bit rows, blue first
    int64_t rowBytes = 0;
    uint8_t* alpha = nullptr; // one byte a pixel, width apart
    int64_t width = 0;
    int64_t height = 0;
};

inline void ReferencePattern(int kind, int n, ColorRef colour1, ColorRef colour2,
                             int64_t canvasWidth, int64_t canvasHeight, const PatternPlanes& out) {
    if (kind < 0 || kind > 7 || n < 1) return;
    const int64_t W = canvasWidth, H = canvasHeight;
    auto put = [&](int64_t x, int64_t y, ColorRef c, float f, bool shaded) {
        uint8_t* p = out.colour + y * out.rowBytes + x * 3;
        const int channels[3] = {int((c >> 16) & 0xFF), int((c >> 8) & 0xFF), int(c & 0xFF)};
        for (int i = 0; i < 3; ++i)
            p[i] = shaded ? uint8_t(std::clamp(int(f * float(channels[i])), 0, 255))
                          : uint8_t(channels[i]);
        out.alpha[y * out.width + x] = 255;
    };

    if (kind >= 4) {
        const int64_t lw = std::min(W, out.width), lh = std::min(H, out.height);
        const int64_t L = std::max(W, H);
        // Each row from the first pixel on a line, a line every n pixels along it (every
        // pixel of the row for kind 4).
        for (int64_t y = 0; y < lh; ++y) {
            if (kind == 4 && y % n != 0) continue;
            const int64_t first = kind == 6   ? ((y - L) % n + n) % n
                                  : kind == 7 ? (n - y % n) % n
                                              : 0;
            const int64_t step = kind == 4 ? 1 : n;
            for (int64_t x = first; x < lw; x += step)
                put(x, y, colour2, 1.0f, false);
        }
        return;
    }

    const float fn = float(n);
    const int64_t bands = std::min<int64_t>(n, (std::max(W, H) + 1) / 2);
    auto tent = [](int64_t w, int64_t k, float peak) {
        return w == 0 ? 1.0f : std::min(1.0f, peak - float(std::llabs(w - k)) / float(w));
    };
    // Shade of side s at depth d, the pixel `along` from the band's own axis.
    auto shadeOf = [&](int s, int64_t d, int64_t along) {
        const int64_t w = (s < 2 ? W - 2 * d : H - 2 * d) / 2;
        const int64_t k = along - d;
        const float fd = float(d);
        if (kind == 0) return fd / fn;
        if (kind == 3) return tent(w, k, 1.5f);
        if (kind == 2 && (d & 1)) return tent(w, k, 1.0f);
        if (s < 2) return std::min(1.0f, float(along) / float(W - d) + 0.2f);
        if (kind == 1)
            return s == 2 ? std::max(0.0f, fd / fn - 0.2f) : std::min(1.3f, (fn - fd) / fn + 0.8f);
        return s == 2 ? fd / fn : (fn - fd) / fn + 0.8f;
    };
    auto colourOf = [&](int64_t d) { return kind == 2 && (d & 1) ? colour2 : colour1; };
    auto pixel = [&](int64_t x, int64_t y) {
        const int64_t right = W - 1 - x, top = H - 1 - y;
        if (right >= 0 && right < bands && right <= y && y < H - right)
            return put(x, y, colourOf(right), shadeOf(3, right, y), true);
        if (x < bands && x <= y && y < H - x) return put(x, y, colourOf(x), shadeOf(2, x, y), true);
        if (top >= 0 && top < bands && top <= x && x < W - top)
            return put(x, y, colourOf(top), shadeOf(1, top, x), true);
        if (y < bands && y <= x && x < W - y) put(x, y, colourOf(y), shadeOf(0, y, x), true);
    };
    for (int64_t y = 0; y < out.height; ++y) {
        const bool bandRow = y < bands || (H - 1 - y >= 0 && H - 1 - y < bands);
        if (bandRow) {
            for (int64_t x = 0; x < out.width; ++x)
                pixel(x, y);
            continue;
        }
        // Elsewhere only the left and right bands can lie over the row.
        for (int64_t x = 0; x < std::min(bands, out.width); ++x)
            pixel(x, y);
        for (int64_t x = std::max<int64_t>(W - bands, bands); x < std::min(W, out.width); ++x)
            pixel(x, y);
    }
}
