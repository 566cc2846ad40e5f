#pragma once

#include "image/ImageState.h"

#include <algorithm>
#include <cstdint>

// Points and rectangles of the area resampler, in single precision; top is the smaller y.
struct FloatPoint {
    float x = 0;
    float y = 0;
};

struct FloatRect {
    float left = 0;
    float top = 0;
    float right = 0;
    float bottom = 0;

    void Set(float l, float t, float r, float b) {
        left = l;
        top = t;
        right = r;
        bottom = b;
    }
    void Clear() { Set(0, 0, 0, 0); }
    void CopyFrom(const FloatRect& other) { *this = other; }
    float Width() const { return right - left; }
    float Height() const { return bottom - top; }
    float Area() const { return Width() * Height(); }
    FloatPoint Centre() const { return {(left + right) / 2, (top + bottom) / 2}; }
    // The empty rectangle (0, 0, 0, 0) when they do not meet; touching edges meet.
    FloatRect Intersection(const FloatRect& other) const {
        FloatRect r{std::max(left, other.left), std::max(top, other.top),
                    std::min(right, other.right), std::min(bottom, other.bottom)};
        if (r.right >= r.left && r.bottom >= r.top) return r;
        return {};
    }
};

// The source of a resampling: 24-bit colour rows (bottom-up) and one alpha byte per pixel.
struct PixelBuffer : PixelBufferDesc {
    const uint8_t* alpha = nullptr;
};
