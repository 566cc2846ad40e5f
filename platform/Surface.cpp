#include "platform/Surface.h"

#include "platform/CheckedSize.h"

Surface::Surface(int width, int height) {
    if (PictureSizeError(width, height)) return;
    m_width = width;
    m_height = height;
    m_pixels.assign(static_cast<size_t>(width) * height, 0);
    ResetClip();
}

uint32_t Surface::Pixel(int x, int y) const {
    if (x < 0 || y < 0 || x >= m_width || y >= m_height) return 0;
    return Row(y)[x];
}

void Surface::SetClipRect(const Rect& clip) {
    m_clip = IntersectRect(clip, Rect{0, 0, m_width, m_height});
}

void Surface::ResetClip() {
    m_clip = Rect{0, 0, m_width, m_height};
}

void Surface::FillRect(const Rect& rect, uint32_t pixel) {
    const Rect r = IntersectRect(rect, m_clip);
    for (int y = r.top; y < r.bottom; ++y) {
        uint32_t* row = Row(y);
        for (int x = r.left; x < r.right; ++x) row[x] = pixel;
    }
}
