#pragma once

#include "image/ImageState.h"

#include <algorithm>
#include <cstdint>
#include <vector>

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

// A shrink of straight 24-bit rows in which both steps exceed a pixel, one target row at a
// time: every colour equals GetAreaColor's for the same centre, with the per-column
// geometry worked out once and the inner block summed by source rows.
class AreaShrinkRows {
public:
    // False when GetAreaColor would not take its shrink branch for every column (a step of
    // at most one pixel, sizes or centres beyond its limits, no rows): the caller then asks
    // it pixel by pixel.
    [[nodiscard]] bool Prepare(const PixelBuffer& source, const float* centresX, int columns,
                               float w, float h);
    // Blue, green, red bytes of target columns [0, count) at source row centre cy, where
    // mask is null or nonzero; false (nothing written) for a centre beyond the limits.
    [[nodiscard]] bool Row(float cy, int count, const uint8_t* mask, uint8_t* out);

private:
    struct Axis {
        int first = 0, last = 0;           // pixels at the two ends of the area
        float firstSize = 0, lastSize = 0; // the area's extent within them
        bool firstMeets = false, lastMeets = false;
        int innerBegin = 0, innerEnd = 0; // the whole pixels between them, within the buffer
        // Both ends weigh nothing or a whole pixel: every term is then an integer.
        bool whole = false;
    };
    static Axis span(float centre, float size, int limit);

    PixelBuffer m_source;
    float m_w = 0, m_h = 0;
    std::vector<Axis> m_columns;
    std::vector<uint32_t> m_sums; // per source column and channel, over the row's inner rows
    // Areas small enough that a sum of their bytes stays exact in single precision.
    bool m_exactSums = false;
};
