// The colour of one resized pixel: the area-weighted mean of the source rectangle it
// covers, or a bilinear sample where that rectangle is at most a pixel wide and high.
#include "image/Resample.h"
#include "image/ZuGrim.h"

#include <algorithm>
#include <cmath>

namespace {

// The answer of bilinear for a sample that no pixel of the buffer can contribute to, whereas
// SourcePixels::At reads black outside.
constexpr RgbValue kWhite = 0xFFFFFF;

// Centres and sizes beyond these cannot come from a picture within the limits; they
// would only make the loops long or the integer conversions undefined.
constexpr float kCoordinateLimit = 1.0e7f;
constexpr float kSizeLimit = 65536.0f;

// One source pixel's colour: straight from the 24-bit rows, or through the engine's own
// indices and palette on an indexed canvas; black outside.
class SourcePixels {
public:
    // Holds references to the engine and the buffer, so it must not outlive either; GetAreaColor
    // builds one for each call.
    SourcePixels(const ZuGrim& engine, const ImageState& state, const PixelBuffer& source)
        : m_engine(engine), m_source(source), m_indexed(state.paletteEntries != 0) {}

    int Width() const { return m_source.width; }
    int Height() const { return m_source.height; }

    RgbValue At(int x, int y) const {
        if (x < 0 || y < 0 || x >= m_source.width || y >= m_source.height) return 0;
        if (m_indexed) return m_engine.GetBufferPixelColor(m_source, true, x, y);
        if (!m_source.rows) return 0;
        const uint8_t* p = m_source.rows + int64_t(y) * m_source.rowBytes + int64_t(x) * 3;
        // The first byte, blue, lands in the low bits and the third, red, in bits 16 to 23, which
        // is where AccumulateColour looks for them.
        return RgbValue(p[0]) | (RgbValue(p[1]) << 8) | (RgbValue(p[2]) << 16);
    }

private:
    const ZuGrim& m_engine;
    const PixelBuffer& m_source;
    bool m_indexed;
};

// floor for values within the coordinate limit, without a library call per sample.
int floorToInt(float v) {
    // The cast cuts towards zero, so only negative fractions need the step down: -0.25 becomes 0,
    // which is greater than -0.25, and so -1, while -2.0 stays -2.
    const int t = static_cast<int>(v);
    return float(t) > v ? t - 1 : t;
}

RgbValue bilinear(const SourcePixels& pixels, float x, float y) {
    // Written as a negated comparison so that a NaN, which fails every comparison, also ends here
    // and never reaches the integer conversion.
    if (!(std::fabs(x) < kCoordinateLimit) || !(std::fabs(y) < kCoordinateLimit)) return kWhite;
    const int x0 = floorToInt(x);
    const int y0 = floorToInt(y);
    // A cell starting at -1 is still accepted because its right or lower neighbour is pixel 0;
    // from -1 down to the next cell nothing of the buffer is touched.
    if (x0 < -1 || x0 >= pixels.Width() || y0 < -1 || y0 >= pixels.Height()) return kWhite;
    const int fx = static_cast<int>((x - float(x0)) * 256.0f);
    const int fy = static_cast<int>((y - float(y0)) * 256.0f);
    // The fractions are in 256ths, and the other three weights are derived from w11 so that the
    // four always add up to 256 despite the shift. With fx = 128 and fy = 64 they are w11 = 32,
    // w10 = 96, w01 = 32 and w00 = 96, so a flat colour comes out unchanged.
    const int w11 = (fx * fy) >> 8;
    const int w10 = fx - w11;
    const int w01 = fy - w11;
    const int w00 = 256 - fx - fy + w11;
    // A tap beyond the buffer takes the edge pixel, so the border keeps its colour.
    const int xa = std::max(x0, 0), xb = std::min(x0 + 1, pixels.Width() - 1);
    const int ya = std::max(y0, 0), yb = std::min(y0 + 1, pixels.Height() - 1);
    const RgbValue c00 = pixels.At(xa, ya), c10 = pixels.At(xb, ya);
    const RgbValue c01 = pixels.At(xa, yb), c11 = pixels.At(xb, yb);
    RgbValue result = 0;
    for (int shift = 0; shift <= 16; shift += 8) {
        const int v = (w00 * int((c00 >> shift) & 0xFF) + w10 * int((c10 >> shift) & 0xFF) +
                       w01 * int((c01 >> shift) & 0xFF) + w11 * int((c11 >> shift) & 0xFF)) >>
                      8;
        result |= RgbValue(std::clamp(v, 0, 255)) << shift;
    }
    return result;
}

// Pixel centres lie on whole coordinates, so pixel 4 covers 3.5 to 4.5. The added 0.5 in
// GetAreaColor and in AreaShrinkRows::span rests on this convention.
FloatRect pixelSquare(int x, int y) {
    return {float(x) - 0.5f, float(y) - 0.5f, float(x) + 0.5f, float(y) + 0.5f};
}

} // namespace

// Adds into running totals that are not yet divided; GetAreaColor divides them by the whole area
// at the end.
void ZuGrim::AccumulateColour(RgbValue colour, float weight, float& red, float& green,
                              float& blue) {
    red += weight * float((colour >> 16) & 0xFF);
    green += weight * float((colour >> 8) & 0xFF);
    blue += weight * float(colour & 0xFF);
}

// Chooses among three ways: one bilinear sample at the centre for small or unusable sizes, a
// weighted sum of pixels when both sides exceed one, and bilinear samples weighted by area when
// only one does. AreaShrinkRows reproduces the second way to the bit, so a change to its
// arithmetic or order has to be made in both places.
RgbValue ZuGrim::GetAreaColor(RgbValue& out, float cx, float cy, float w, float h,
                              const ImageState& state, const PixelBuffer& source) const {
    const SourcePixels pixels(*this, state, source);
    // A NaN size or centre fails these comparisons too. An oversized area with a good centre still
    // gets its centre sample, while a centre beyond the limit gets white from bilinear.
    const bool usable = w > 0 && h > 0 && w <= kSizeLimit && h <= kSizeLimit &&
                        std::fabs(cx) < kCoordinateLimit && std::fabs(cy) < kCoordinateLimit;
    if ((w <= 1 && h <= 1) || !usable) {
        out = bilinear(pixels, cx, cy);
        return out;
    }
    FloatRect area;
    area.Set(cx - w / 2, cy - h / 2, cx + w / 2, cy + h / 2);
    // Adding 0.5 before the cast finds the pixel that holds an edge. For cx = 5 and w = 2.5 the
    // area runs from 3.75 to 6.25, giving x0 = 4 and x1 = 6: pixels 4 and 6 weigh 0.75 each, pixel
    // 5 weighs 1, together 2.5.
    const int x0 = static_cast<int>(area.left + 0.5f);
    const int y0 = static_cast<int>(area.top + 0.5f);
    const int x1 = static_cast<int>(area.right + 0.5f);
    const int y1 = static_cast<int>(area.bottom + 0.5f);
    float red = 0, green = 0, blue = 0;

    if (w > 1 && h > 1) {
        const FloatRect first = area.Intersection(pixelSquare(x0, y0));
        const FloatRect last = area.Intersection(pixelSquare(x1, y1));
        const float wx0 = first.Width(), hy0 = first.Height();
        const float wx1 = last.Width(), hy1 = last.Height();
        // The corners are partly covered in both directions, so their weight is a product. The
        // edge pixels between them are full in one direction and need only the other extent.
        AccumulateColour(pixels.At(x0, y0), wx0 * hy0, red, green, blue);
        AccumulateColour(pixels.At(x1, y0), wx1 * hy0, red, green, blue);
        AccumulateColour(pixels.At(x0, y1), wx0 * hy1, red, green, blue);
        AccumulateColour(pixels.At(x1, y1), wx1 * hy1, red, green, blue);
        // Pixels outside read black, so the loops may stop at the buffer.
        const int innerLeft = std::max(x0 + 1, 0),
                  innerRight = std::min(x1 - 1, pixels.Width() - 1);
        const int innerBottom = std::max(y0 + 1, 0),
                  innerTop = std::min(y1 - 1, pixels.Height() - 1);
        for (int x = innerLeft; x <= innerRight; ++x) {
            AccumulateColour(pixels.At(x, y0), hy0, red, green, blue);
            AccumulateColour(pixels.At(x, y1), hy1, red, green, blue);
        }
        for (int y = innerBottom; y <= innerTop; ++y) {
            AccumulateColour(pixels.At(x0, y), wx0, red, green, blue);
            AccumulateColour(pixels.At(x1, y), wx1, red, green, blue);
        }
        // Inner pixels all weigh 1, so they are summed as integers and rounded to float just once.
        // The sums are 64 bits wide because an area near the size limit would overflow 32.
        uint64_t sums[3] = {0, 0, 0};
        for (int y = innerBottom; y <= innerTop; ++y)
            for (int x = innerLeft; x <= innerRight; ++x) {
                const RgbValue c = pixels.At(x, y);
                sums[0] += (c >> 16) & 0xFF;
                sums[1] += (c >> 8) & 0xFF;
                sums[2] += c & 0xFF;
            }
        red += float(sums[0]);
        green += float(sums[1]);
        blue += float(sums[2]);
    } else {
        // Here one side is at most a pixel, so each covered piece is sampled at its own centre,
        // which interpolates along the thin direction instead of repeating pixels.
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x) {
                const FloatRect part = area.Intersection(pixelSquare(x, y));
                const float weight = part.Area();
                // Touching edges count as meeting in Intersection and give a piece of zero area.
                if (weight <= 0) continue;
                const FloatPoint centre = part.Centre();
                AccumulateColour(bilinear(pixels, centre.x, centre.y), weight, red, green, blue);
            }
    }

    // The divisor is the full rectangle even where it hangs over the border, so in the branch for
    // two large sides the outside part counts as black.
    const float whole = w * h;
    auto channel = [whole](float sum) {
        // The mean is cut, not rounded: 127.9 gives 127.
        return RgbValue(static_cast<int>(std::clamp(sum / whole, 0.0f, 255.0f)));
    };
    out = (channel(red) << 16) | (channel(green) << 8) | channel(blue);
    return out;
}

// Works out one axis of the area: the two end pixels, how much of each is covered, and the full
// pixels between them as a half-open range clipped to the buffer. Centre 5, size 2.5 and limit 10
// give ends 4 and 6 at 0.75 each and the inner range [5, 6).
AreaShrinkRows::Axis AreaShrinkRows::span(float centre, float size, int limit) {
    // The same float steps as GetAreaColor's rectangle and its intersections.
    const float low = centre - size / 2, high = centre + size / 2;
    Axis a;
    a.first = static_cast<int>(low + 0.5f);
    a.last = static_cast<int>(high + 0.5f);
    const float firstLow = std::max(low, float(a.first) - 0.5f);
    const float firstHigh = std::min(high, float(a.first) + 0.5f);
    const float lastLow = std::max(low, float(a.last) - 0.5f);
    const float lastHigh = std::min(high, float(a.last) + 0.5f);
    // Equality counts as meeting, as in FloatRect::Intersection.
    a.firstMeets = firstHigh >= firstLow;
    a.lastMeets = lastHigh >= lastLow;
    a.firstSize = firstHigh - firstLow;
    a.lastSize = lastHigh - lastLow;
    a.innerBegin = std::max(a.first + 1, 0);
    a.innerEnd = std::min(a.last - 1, limit - 1) + 1;
    // An end that does not meet the area gets weight 0 in Row, so it counts as whole. Centre 5 and
    // size 3 give ends of 1 and 0, which qualifies; size 2.5 does not.
    const auto wholeEnd = [](bool meets, float size) {
        return !meets || size == 0.0f || size == 1.0f;
    };
    a.whole = wholeEnd(a.firstMeets, a.firstSize) && wholeEnd(a.lastMeets, a.lastSize);
    return a;
}

// Must succeed before Row is of use. The columns are emptied first, so after a failure Row has
// none to write. The source rows are read again by each Row call and must stay in place until the
// last one.
bool AreaShrinkRows::Prepare(const PixelBuffer& source, const float* centresX, int columns, float w,
                             float h) {
    m_columns.clear();
    if (!source.rows || source.width <= 0 || source.height <= 0 || columns < 0) return false;
    if (!(w > 1 && h > 1 && w <= kSizeLimit && h <= kSizeLimit)) return false;
    m_source = source;
    m_w = w;
    m_h = h;
    m_columns.reserve(size_t(columns));
    for (int x = 0; x < columns; ++x) {
        if (!(std::fabs(centresX[x]) < kCoordinateLimit)) {
            m_columns.clear();
            return false;
        }
        m_columns.push_back(span(centresX[x], w, source.width));
    }
    // One sum for each byte of a source row, allocated once here and reused for every target row.
    m_sums.assign(size_t(source.width) * 3, 0);
    // At most (64 + 2)^2 bytes of 255: far below 2^24.
    m_exactSums = w <= 64 && h <= 64;
    return true;
}

// Writes at most the prepared number of columns and leaves the bytes of masked-out pixels as they
// were.
bool AreaShrinkRows::Row(float cy, int count, const uint8_t* mask, uint8_t* out) {
    if (!(std::fabs(cy) < kCoordinateLimit)) return false;
    count = std::min(count, int(m_columns.size()));
    const PixelBuffer& src = m_source;
    const Axis ya = span(cy, m_h, src.height);
    // A null row stands for one outside the buffer, which both paths below treat as black.
    auto rowAt = [&](int y) -> const uint8_t* {
        return y < 0 || y >= src.height ? nullptr : src.rows + int64_t(y) * src.rowBytes;
    };
    const uint8_t* rowFirst = rowAt(ya.first);
    const uint8_t* rowLast = rowAt(ya.last);

    // Whole inner rows, summed once per source column; integer sums keep any order.
    const bool innerRows = ya.innerEnd > ya.innerBegin;
    if (innerRows) {
        std::fill(m_sums.begin(), m_sums.end(), 0u);
        const int bytes = src.width * 3;
        // 32 bits are enough: the size limit allows about 65536 inner rows, and 65536 times 255 is
        // 16,711,680.
        uint32_t* sums = m_sums.data();
        for (int y = ya.innerBegin; y < ya.innerEnd; ++y) {
            const uint8_t* p = src.rows + int64_t(y) * src.rowBytes;
            for (int i = 0; i < bytes; ++i)
                sums[i] += p[i];
        }
    }

    static const uint8_t kNone[3] = {0, 0, 0};
    auto at = [&](const uint8_t* row, int x) -> const uint8_t* {
        return !row || x < 0 || x >= src.width ? kNone : row + int64_t(x) * 3;
    };
    // GetAreaColor's accumulation, term by term in its order (red from the third byte).
    auto add = [](const uint8_t* p, float weight, float& red, float& green, float& blue) {
        red += weight * float(p[2]);
        green += weight * float(p[1]);
        blue += weight * float(p[0]);
    };
    const float whole = m_w * m_h;
    auto channel = [whole](float sum) {
        return uint8_t(static_cast<int>(std::clamp(sum / whole, 0.0f, 255.0f)));
    };
    const bool wholeRow = m_exactSums && ya.whole;
    for (int x = 0; x < count; ++x) {
        if (mask && !mask[x]) continue;
        const Axis& xa = m_columns[size_t(x)];
        // Intersection returns an all-zero rectangle when either axis misses, so a miss in one
        // direction must clear the weights of both. That is why the flags of column and row are
        // combined before the sizes are used.
        const bool firstMeets = xa.firstMeets && ya.firstMeets;
        const bool lastMeets = xa.lastMeets && ya.lastMeets;
        const float wx0 = firstMeets ? xa.firstSize : 0, hy0 = firstMeets ? ya.firstSize : 0;
        const float wx1 = lastMeets ? xa.lastSize : 0, hy1 = lastMeets ? ya.lastSize : 0;
        uint8_t* q = out + int64_t(x) * 3;
        if (wholeRow && xa.whole) {
            // Every weight is 0 or 1 and every partial sum an integer below 2^24, so the
            // float terms below add up exactly, in any order, to these integer sums.
            uint32_t sum[3] = {0, 0, 0}; // blue, green, red
            const auto addWhole = [&](const uint8_t* row, int column, bool counts) {
                if (!counts || !row || column < 0 || column >= src.width) return;
                const uint8_t* p = row + int64_t(column) * 3;
                sum[0] += p[0];
                sum[1] += p[1];
                sum[2] += p[2];
            };
            // The weights can only be 0 or 1 on this path, so flags replace the multiplications.
            const bool w0 = wx0 != 0, w1 = wx1 != 0, h0 = hy0 != 0, h1 = hy1 != 0;
            addWhole(rowFirst, xa.first, w0 && h0);
            addWhole(rowFirst, xa.last, w1 && h0);
            addWhole(rowLast, xa.first, w0 && h1);
            addWhole(rowLast, xa.last, w1 && h1);
            if (h0 || h1)
                for (int i = xa.innerBegin; i < xa.innerEnd; ++i) {
                    addWhole(rowFirst, i, h0);
                    addWhole(rowLast, i, h1);
                }
            if (w0 || w1)
                for (int y = ya.innerBegin; y < ya.innerEnd; ++y) {
                    const uint8_t* row = src.rows + int64_t(y) * src.rowBytes;
                    addWhole(row, xa.first, w0);
                    addWhole(row, xa.last, w1);
                }
            // Without inner rows m_sums still holds an earlier target row's totals, so it must not
            // be read.
            if (innerRows)
                for (int i = xa.innerBegin; i < xa.innerEnd; ++i) {
                    const uint32_t* s = m_sums.data() + int64_t(i) * 3;
                    sum[0] += s[0];
                    sum[1] += s[1];
                    sum[2] += s[2];
                }
            q[0] = channel(float(sum[0]));
            q[1] = channel(float(sum[1]));
            q[2] = channel(float(sum[2]));
            continue;
        }
        // Float addition depends on order, so this path keeps GetAreaColor's sequence: four
        // corners, then top and bottom edges by column, then side edges by row, and the inner
        // block last.
        float red = 0, green = 0, blue = 0;
        add(at(rowFirst, xa.first), wx0 * hy0, red, green, blue);
        add(at(rowFirst, xa.last), wx1 * hy0, red, green, blue);
        add(at(rowLast, xa.first), wx0 * hy1, red, green, blue);
        add(at(rowLast, xa.last), wx1 * hy1, red, green, blue);
        for (int i = xa.innerBegin; i < xa.innerEnd; ++i) {
            add(at(rowFirst, i), hy0, red, green, blue);
            add(at(rowLast, i), hy1, red, green, blue);
        }
        for (int y = ya.innerBegin; y < ya.innerEnd; ++y) {
            const uint8_t* row = src.rows + int64_t(y) * src.rowBytes;
            add(at(row, xa.first), wx0, red, green, blue);
            add(at(row, xa.last), wx1, red, green, blue);
        }
        uint64_t sums[3] = {0, 0, 0};
        if (innerRows)
            for (int i = xa.innerBegin; i < xa.innerEnd; ++i) {
                const uint32_t* s = m_sums.data() + int64_t(i) * 3;
                // The order is red, green, blue here, as in GetAreaColor, while m_sums follows the
                // blue, green, red bytes of the rows.
                sums[0] += s[2];
                sums[1] += s[1];
                sums[2] += s[0];
            }
        red += float(sums[0]);
        green += float(sums[1]);
        blue += float(sums[2]);
        q[0] = channel(blue);
        q[1] = channel(green);
        q[2] = channel(red);
    }
    return true;
}
