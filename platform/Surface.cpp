/*
 * Allocates a block of pixels and draws into it by clipping first and writing rows afterwards.
 * Both drawing paths cut their target down to the clip rectangle, so the inner loops index rows
 * without testing each pixel. The overload that takes a surface hands its bytes and stride to the
 * raw-pixel one, which does the blending.
 */
#include "platform/Surface.h"

#include "platform/CheckedSize.h"

#include <algorithm>
#include <new>

Surface::Surface(int width, int height) {
    if (PictureSizeError(width, height)) return;
    // Out of memory the surface stays empty, as for a bad size: every drawer checks for that.
    try {
        m_pixels.assign(static_cast<size_t>(width) * height, 0);
    } catch (const std::bad_alloc&) {
        return;
    }
    // Set only once the pixels exist, so after a failed allocation width and height stay 0 and
    // match the empty buffer.
    m_width = width;
    m_height = height;
    ResetClip();
}

uint32_t Surface::Pixel(int x, int y) const {
    if (x < 0 || y < 0 || x >= m_width || y >= m_height) return 0;
    return Row(y)[x];
}

void Surface::ResetClip() {
    m_clip = Rect{0, 0, m_width, m_height};
}

void Surface::FillRect(const Rect& rect, uint32_t pixel) {
    const Rect r = IntersectRect(rect, m_clip);
    for (int y = r.top; y < r.bottom; ++y) {
        uint32_t* row = Row(y);
        for (int x = r.left; x < r.right; ++x)
            row[x] = pixel;
    }
}

namespace {

// x / 255 rounded to nearest for 0 <= x <= 255 x 255.
inline uint32_t divide255(uint32_t x) {
    x += 128;
    // Adding the high byte back replaces a division by 255: x = 32640 (255 x 128) becomes 32768
    // above, and (32768 + 128) >> 8 is 128.
    return (x + (x >> 8)) >> 8;
}

} // namespace

void Surface::BlendOver(int x, int y, const uint8_t* topRow, ptrdiff_t strideBytes, int width,
                        int height) {
    if (!topRow || width <= 0 || height <= 0) return;
    // 64-bit edges so that a far-off position cannot overflow.
    const int64_t left = std::max<int64_t>(m_clip.left, x);
    const int64_t top = std::max<int64_t>(m_clip.top, y);
    const int64_t right = std::min<int64_t>(m_clip.right, int64_t(x) + width);
    const int64_t bottom = std::min<int64_t>(m_clip.bottom, int64_t(y) + height);
    if (left >= right || top >= bottom) return;
    for (int64_t dy = top; dy < bottom; ++dy) {
        // Skips what the clip cuts off: with x = -3 and left = 0, reading starts 12 bytes into the
        // source row.
        const uint8_t* s = topRow + (dy - y) * strideBytes + (left - x) * 4;
        uint8_t* d = reinterpret_cast<uint8_t*>(Row(static_cast<int>(dy)) + left);
        for (int64_t dx = left; dx < right; ++dx, s += 4, d += 4) {
            const uint32_t sa = s[3];
            if (sa == 255) {
                d[0] = s[0];
                d[1] = s[1];
                d[2] = s[2];
                d[3] = 255;
                continue;
            }
            // Alpha 0 alone is not enough to skip: a pixel with colour but no alpha still adds its
            // colour.
            if (sa == 0 && (s[0] | s[1] | s[2]) == 0) continue;
            const uint32_t keep = 255 - sa;
            // The cap matters when a colour byte exceeds its alpha: 200 with alpha 100 over 255
            // gives 200 + 155 = 355, which would wrap.
            for (int k = 0; k < 4; ++k)
                d[k] = static_cast<uint8_t>(std::min<uint32_t>(255, s[k] + divide255(d[k] * keep)));
        }
    }
}

void Surface::BlendOver(int x, int y, const Surface& source) {
    if (source.IsEmpty()) return;
    BlendOver(x, y, source.Bytes(), source.StrideBytes(), source.Width(), source.Height());
}
