#pragma once

#include "platform/Colour.h"

#include <cstddef>
#include <cstdint>
#include <vector>

// A drawing target in place of a device context: 32-bit premultiplied pixels, one
// uint32_t 0xAARRGGBB each (bytes blue, green, red, alpha in memory, the layout of
// QImage::Format_ARGB32_Premultiplied), rows top-down, with a clip rectangle that every
// drawing operation honours.
class Surface {
public:
    Surface() = default;
    // A transparent black surface; a size that is not positive, or more than memory holds,
    // gives an empty one.
    Surface(int width, int height);

    bool IsEmpty() const { return m_pixels.empty(); }
    int Width() const { return m_width; }
    int Height() const { return m_height; }
    int StrideBytes() const { return m_width * 4; }

    uint32_t* Row(int y) { return m_pixels.data() + static_cast<size_t>(y) * m_width; }
    const uint32_t* Row(int y) const { return m_pixels.data() + static_cast<size_t>(y) * m_width; }
    uint8_t* Bytes() { return reinterpret_cast<uint8_t*>(m_pixels.data()); }
    const uint8_t* Bytes() const { return reinterpret_cast<const uint8_t*>(m_pixels.data()); }

    // 0 outside the surface.
    uint32_t Pixel(int x, int y) const;

    // Drawing is limited to the clip rectangle: the whole surface.
    const Rect& ClipRect() const { return m_clip; }
    void ResetClip();

    // Sets every pixel of rect inside the clip rectangle.
    void FillRect(const Rect& rect, uint32_t pixel);

    // Source-over of premultiplied BGRA pixels (what AlphaBlend does with per-pixel alpha
    // and constant alpha 255): the pixel at (x + i, y + j) becomes source + (255 - source
    // alpha) / 255 x itself, each byte capped at 255. topRow is the source's top row and
    // strideBytes the step to the row below it, negative for rows stored bottom-up. Only
    // pixels inside the clip rectangle change.
    void BlendOver(int x, int y, const uint8_t* topRow, ptrdiff_t strideBytes, int width,
                   int height);
    void BlendOver(int x, int y, const Surface& source);

    // An opaque pixel from a colour of the image library's order.
    static constexpr uint32_t OpaquePixel(RgbValue colour) {
        return 0xFF000000u | (colour & 0xFFFFFF);
    }

private:
    int m_width = 0;
    int m_height = 0;
    Rect m_clip;
    std::vector<uint32_t> m_pixels;
};
