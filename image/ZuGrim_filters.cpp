#include "image/ZuGrim.h"

#include "image/EffectPixels.h"
#include "image/RowPool.h"
#include "image/WindowHistogram.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {

// Whether the engine holds a picture: its block, or the header it keeps while a document
// holds the block on disk (an opened photo's work image, whose pixels are in the layer).
bool holdsPicture(const ZuGrim& engine) {
    return engine.HasPicture() || (engine.GetWidth() > 0 && engine.GetHeight() > 0);
}

uint32_t packColour(int r, int g, int b) {
    return (uint32_t(std::clamp(r, 0, 255)) << 16) | (uint32_t(std::clamp(g, 0, 255)) << 8) |
           uint32_t(std::clamp(b, 0, 255));
}

template <typename T> PlaneArray<T> allocateArray(int64_t n) {
    if (n <= 0) return nullptr;
    return TakePlaneArray<T>(static_cast<size_t>(n));
}

// A layer's colours as packed 0x00RRGGBB values row by row and its alpha plane, so that
// the window loops walk plain rows whatever the canvas depth.
struct LayerPixels {
    int width = 0;
    int height = 0;
    PlaneArray<uint32_t> colours;
    PlaneArray<uint8_t> alpha;
    uint32_t outside = 0;

    const uint32_t* row(int y) const { return colours.get() + int64_t(y) * width; }
    const uint8_t* alphaRow(int y) const { return alpha.get() + int64_t(y) * width; }
};

// False when the slot is no layer of pixels. Running out of memory throws bad_alloc, which
// every filter catches: nothing leaves this file.
bool loadLayer(const ZuGrim& engine, const ImageState& state, int layer, LayerPixels& out) {
    if (layer < 0 || layer >= kMaxLayers) return false;
    const LayerRecord& r = state.layers[layer];
    if (r.width <= 0 || r.height <= 0) return false;
    out.width = r.width;
    out.height = r.height;
    const int64_t count = int64_t(r.width) * r.height;
    out.colours = allocateArray<uint32_t>(count);
    out.alpha = allocateArray<uint8_t>(count);
    if (!out.colours || !out.alpha) throw std::bad_alloc();
    out.outside = engine.GetLayerPixelColor(state, layer, -1, -1) & 0xFFFFFF;

    if (r.alphaPlane && r.alphaBytes >= count)
        std::memcpy(out.alpha.get(), r.alphaPlane.get(), static_cast<size_t>(count));
    else
        std::memset(out.alpha.get(), 0, static_cast<size_t>(count));

    const int bits = state.bitsPerPixel;
    const int bytes = bits / 8;
    const bool direct = !IsTextKind(r.kind) && (bits == 24 || bits == 32) && r.colourRows &&
                        int64_t(r.rowBytes) >= int64_t(r.width) * bytes &&
                        int64_t(r.colourBytes) >= int64_t(r.rowBytes) * r.height;
    for (int y = 0; y < r.height; ++y) {
        uint32_t* d = out.colours.get() + int64_t(y) * r.width;
        if (direct) {
            const uint8_t* p = r.colourRows.get() + int64_t(y) * r.rowBytes;
            for (int x = 0; x < r.width; ++x, p += bytes)
                d[x] = uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16);
        } else {
            for (int x = 0; x < r.width; ++x)
                d[x] = engine.GetLayerPixelColor(state, layer, x, y) & 0xFFFFFF;
        }
    }
    return true;
}

bool validLayer(const ImageState& state, int layer) {
    return layer >= 0 && layer < kMaxLayers && state.layers[layer].width > 0 &&
           state.layers[layer].height > 0;
}

// A routine asked of a slot that holds no layer of pixels has made nothing.
bool noPixelLayer(ZuGrim& engine) {
    engine.SetLastError("no layer of pixels");
    return false;
}

// Runs paintRows(painter, first, last) over bands of the layer's rows on the shared pool,
// each band with its own copy of the painter, and marks the layer painted once at the end.
template <typename PaintRows>
void paintBands(EffectPixels& painter, int minRows, PaintRows paintRows) {
    std::atomic<bool> painted{false};
    RowPool::Shared().Run(painter.Height(), minRows, [&](int first, int last) {
        EffectPixels band = painter;
        band.DeferMark();
        paintRows(band, first, last);
        if (band.Painted()) painted = true;
    });
    if (painted) painter.MarkPainted();
}

// First and one-past-last window offset that stays inside 0..size-1 from position p.
void clipWindow(int p, int lo, int hi, int size, int& first, int& last) {
    first = std::max(lo, -p);
    last = std::min(hi, size - 1 - p) + 1;
}

} // namespace

// ---- Convolution and edge maps

namespace {

// The interior of a convolution, where every tap is inside and the weights used are the
// full kernel: the sums of a row of blue, green, red bytes side by side in one loop that
// the compiler vectorises, and the final byte (bias, division, clamp, inversion) looked up
// by the sum. Prepare is false when the kernel's sums would not make a small table.
struct ConvolveInterior {
    int64_t minSum = 0;
    bool narrow = false; // every sum fits 16 bits: twice the lanes per instruction
    std::vector<uint8_t> table;
    std::vector<int32_t> sums;
    std::vector<int16_t> narrowSums;
    std::vector<uint8_t> copy; // the layer as blue, green, red rows when it holds no such rows
    const uint8_t* rows = nullptr;
    size_t stride = 0;

    bool Prepare(const EffectPixels& px, const LayerRecord& r, const int* kernel, int n,
                 int divisor, int bias, bool invert) {
        int64_t negative = 0, positive = 0;
        for (int i = 0; i < n * n; ++i)
            (kernel[i] < 0 ? negative : positive) += kernel[i];
        if ((positive - negative) * 255 > (1 << 22)) return false;
        minSum = negative * 255;
        narrow = minSum >= INT16_MIN && positive * 255 <= INT16_MAX;
        table.resize(size_t((positive - negative) * 255 + 1));
        for (size_t i = 0; i < table.size(); ++i) {
            const int64_t sum = minSum + int64_t(i);
            int64_t v = divisor == 0 ? bias + sum : bias + sum / divisor;
            v = std::clamp<int64_t>(v, 0, 255);
            table[i] = uint8_t(invert ? 255 - v : v);
        }
        const int w = px.Width(), h = px.Height();
        if (narrow)
            narrowSums.resize(size_t(w) * 3);
        else
            sums.resize(size_t(w) * 3);
        if (px.DirectRows()) {
            rows = px.LayerRow(0);
            stride = size_t(r.rowBytes);
            return true;
        }
        stride = size_t(w) * 3;
        copy.resize(stride * size_t(h));
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const RgbValue c = px.Colour(x, y);
                uint8_t* d = copy.data() + size_t(y) * stride + size_t(x) * 3;
                d[0] = uint8_t(c);
                d[1] = uint8_t(c >> 8);
                d[2] = uint8_t(c >> 16);
            }
        rows = copy.data();
        return true;
    }

    template <typename Sum>
    void sumRowIn(Sum* out, int y, const int* kernel, int n, int first, int last) const {
        const int lo = -(n / 2);
        const size_t begin = size_t(first) * 3, end = size_t(last) * 3;
        std::fill(out + begin, out + end, Sum(0));
        for (int dy = 0; dy < n; ++dy) {
            const uint8_t* row = rows + size_t(y + dy + lo) * stride;
            for (int dx = 0; dx < n; ++dx) {
                const Sum k = Sum(kernel[dy * n + dx]);
                if (k == 0) continue;
                const uint8_t* src = row + (dx + lo) * 3;
                for (size_t i = begin; i < end; ++i)
                    out[i] = Sum(out[i] + k * Sum(src[i]));
            }
        }
    }
    // Sums of row y for columns first..last-1, every tap inside.
    void SumRow(int y, const int* kernel, int n, int first, int last) {
        if (narrow)
            sumRowIn(narrowSums.data(), y, kernel, n, first, last);
        else
            sumRowIn(sums.data(), y, kernel, n, first, last);
    }

    uint32_t Colour(int x) const {
        const size_t i = size_t(x) * 3;
        auto at = [this](size_t k) {
            const int64_t sum = narrow ? narrowSums[k] : sums[k];
            return uint32_t(table[size_t(sum - minSum)]);
        };
        return (at(i + 2) << 16) | (at(i + 1) << 8) | at(i);
    }
};

} // namespace

bool ZuGrim::Convolve(const int* kernel, int n, int divisor, int bias, ImageState& state, int layer,
                      uint32_t* out, bool invert) try {
    m_nProgress = 0;
    if (!kernel || n < 1 || !validLayer(state, layer)) return true;
    EffectPixels painter(*this, state, layer);
    if (!painter.Valid()) return true;
    const int w = painter.Width();
    const int h = painter.Height();
    int64_t full = 0;
    for (int i = 0; i < n * n; ++i)
        full += kernel[i];
    const int lo = -(n / 2);
    const int hi = n - n / 2 - 1;
    ConvolveInterior interior;
    const bool fast =
        interior.Prepare(painter, state.layers[layer], kernel, n, divisor, bias, invert);
    const int xFirst = -lo, xLast = w - hi;

    for (int y = 0; y < h; ++y) {
        m_nProgress += 100 / h;
        // A layer without its alpha plane counts as transparent.
        const uint8_t* alpha = painter.AlphaRow(y);
        if (!alpha) continue;
        int dyFirst, dyLast;
        clipWindow(y, lo, hi, h, dyFirst, dyLast);
        const bool rowInside = fast && y + lo >= 0 && y + hi < h && xFirst < xLast;
        if (rowInside) interior.SumRow(y, kernel, n, xFirst, xLast);
        for (int x = 0; x < w; ++x) {
            if (alpha[x] == 0) continue;
            uint32_t colour;
            if (rowInside && x >= xFirst && x < xLast) {
                colour = interior.Colour(x);
            } else {
                int dxFirst, dxLast;
                clipWindow(x, lo, hi, w, dxFirst, dxLast);
                int64_t sr = 0, sg = 0, sb = 0, used = 0;
                for (int dy = dyFirst; dy < dyLast; ++dy) {
                    const int* k = kernel + int64_t(dy - lo) * n - lo;
                    for (int dx = dxFirst; dx < dxLast; ++dx) {
                        const int64_t wgt = k[dx];
                        const uint32_t c = painter.Colour(x + dx, y + dy);
                        sr += wgt * RgbRed(c);
                        sg += wgt * RgbGreen(c);
                        sb += wgt * RgbBlue(c);
                        used += wgt;
                    }
                }
                int64_t v[3] = {sr, sg, sb};
                for (int64_t& s : v) {
                    if (divisor == 0) {
                        s = bias + s;
                    } else if (used == full) {
                        s = bias + s / divisor;
                    } else if (used != 0) {
                        s = bias + s * full / (int64_t(divisor) * used);
                    } else {
                        // No tap of weight inside: nothing to rescale.
                        s = bias;
                    }
                    s = std::clamp<int64_t>(s, 0, 255);
                    if (invert) s = 255 - s;
                }
                colour = packColour(int(v[0]), int(v[1]), int(v[2]));
            }
            if (out)
                out[int64_t(y) * w + x] = colour;
            else
                painter.Paint(x, y, colour, false);
        }
    }
    return true;
} catch (const std::bad_alloc&) {
    SetLastError("can't allocate memory");
    return false;
}

namespace {

// Row y's green bytes with one pixel of the outside colour's green on either side, and the
// whole row of it for a row outside the layer: the taps the 3 x 3 gradients read.
void paddedGreenRow(const ZuGrim& engine, const ImageState& state, int layer, bool direct,
                    int bytes, int y, int16_t outsideGreen, int16_t* out) {
    const LayerRecord& r = state.layers[layer];
    const int w = r.width;
    out[0] = out[w + 1] = outsideGreen;
    if (y < 0 || y >= r.height) {
        std::fill(out + 1, out + w + 1, outsideGreen);
        return;
    }
    if (direct) {
        const uint8_t* p = r.colourRows.get() + int64_t(y) * r.rowBytes + 1;
        for (int x = 0; x < w; ++x)
            out[x + 1] = p[size_t(x) * size_t(bytes)];
        return;
    }
    for (int x = 0; x < w; ++x)
        out[x + 1] = int16_t(RgbGreen(engine.GetLayerPixelColor(state, layer, x, y)));
}

} // namespace

// The slope of each opaque pixel's edge: the vertical over the horizontal Sobel gradient
// of its green, each clamped to a byte (the outside colour beyond the layer), 0 where the
// horizontal one is 0. Rows are independent, so they run in bands on the shared pool.
bool ZuGrim::EdgeDetect(const ImageState& state, int layer, float* map) try {
    if (!map || !validLayer(state, layer)) return true;
    const LayerRecord& r = state.layers[layer];
    const int w = r.width;
    const int h = r.height;
    const int64_t count = int64_t(w) * h;
    const int bits = state.bitsPerPixel;
    const int bytes = bits / 8;
    const bool direct = !IsTextKind(r.kind) && (bits == 24 || bits == 32) && r.colourRows &&
                        int64_t(r.rowBytes) >= int64_t(w) * bytes &&
                        int64_t(r.colourBytes) >= int64_t(r.rowBytes) * h;
    const uint8_t* alpha = r.alphaPlane && r.alphaBytes >= count ? r.alphaPlane.get() : nullptr;
    const auto outsideGreen = int16_t(RgbGreen(GetLayerPixelColor(state, layer, -1, -1)));
    RowPool::Shared().Run(
        h, 16,
        [&](int first, int last) {
            std::vector<int16_t> rows(size_t(w + 2) * 3);
            int16_t* above = rows.data();
            int16_t* middle = above + w + 2;
            int16_t* below = middle + w + 2;
            paddedGreenRow(*this, state, layer, direct, bytes, first - 1, outsideGreen, above);
            paddedGreenRow(*this, state, layer, direct, bytes, first, outsideGreen, middle);
            for (int y = first; y < last; ++y) {
                paddedGreenRow(*this, state, layer, direct, bytes, y + 1, outsideGreen, below);
                float* out = map + int64_t(y) * w;
                const uint8_t* opaque = alpha ? alpha + int64_t(y) * w : nullptr;
                for (int x = 0; x < w; ++x) {
                    const int a0 = above[x], a1 = above[x + 1], a2 = above[x + 2];
                    const int b0 = below[x], b2 = below[x + 2];
                    const int across = (a2 - a0) + 2 * (middle[x + 2] - middle[x]) + (b2 - b0);
                    const int down = (b0 + 2 * below[x + 1] + b2) - (a0 + 2 * a1 + a2);
                    const int g0 = std::clamp(across, 0, 255);
                    const int g1 = std::clamp(down, 0, 255);
                    const float slope = float(g1) / float(std::max(g0, 1));
                    out[x] = opaque && opaque[x] != 0 && g0 != 0 ? slope : 0.0f;
                }
                int16_t* oldest = above;
                above = middle;
                middle = below;
                below = oldest;
            }
        },
        [this, h](int done) { ReportProgress(int(100 * int64_t(done) / h)); });
    return true;
} catch (const std::bad_alloc&) {
    SetLastError("can't allocate memory");
    return false;
}

// ---- Effect masks

void ZuGrim::BuildBrightnessMask(const ImageState& state, int layer, int threshold) try {
    m_pEffectMask.reset();
    m_nEffectMaskWidth = 0;
    m_nEffectMaskHeight = 0;
    if (!validLayer(state, layer)) return;
    LayerPixels px;
    if (!loadLayer(*this, state, layer, px)) return;
    const int64_t count = int64_t(px.width) * px.height;
    m_pEffectMask = AllocateBytes(static_cast<size_t>(count));
    if (!m_pEffectMask) return;
    m_nEffectMaskWidth = px.width;
    m_nEffectMaskHeight = px.height;
    for (int64_t i = 0; i < count; ++i) {
        const uint32_t c = px.colours[i];
        m_pEffectMask[i] = px.alpha[i] != 0 && RgbRed(c) + RgbGreen(c) + RgbBlue(c) > threshold;
    }
} catch (const std::bad_alloc&) {
    SetLastError("can't allocate memory");
}

void ZuGrim::BuildEdgeMask(const uint32_t* colours, const ImageState& state, int layer,
                           int threshold) {
    m_pEffectMask.reset();
    m_nEffectMaskWidth = 0;
    m_nEffectMaskHeight = 0;
    if (!colours || !validLayer(state, layer)) return;
    const LayerRecord& r = state.layers[layer];
    const int64_t count = int64_t(r.width) * r.height;
    m_pEffectMask = AllocateBytes(static_cast<size_t>(count));
    if (!m_pEffectMask) return;
    m_nEffectMaskWidth = r.width;
    m_nEffectMaskHeight = r.height;
    const bool hasAlpha = r.alphaPlane && r.alphaBytes >= count;
    for (int64_t i = 0; i < count; ++i) {
        const uint32_t c = colours[i];
        m_pEffectMask[i] =
            hasAlpha && r.alphaPlane[i] != 0 && RgbRed(c) + RgbGreen(c) + RgbBlue(c) > threshold;
    }
}

// ---- Window filters

namespace {

// Blur on 24-bit rows read in place: the same column and running sums over the opaque
// taps, and each mean by a multiplication with the weight's reciprocal, exact because
// every sum stays below 2^24 and every weight below 2^16. False when the layer holds no
// such rows or the weights are too large for that.
bool blurRows(EffectPixels& painter, int n, int centreWeight) {
    const int w = painter.Width();
    const int h = painter.Height();
    const int64_t taps = int64_t(n) * n;
    const int extra = centreWeight - 1;
    if (!painter.DirectRows() || taps + extra > 65535) return false;
    if (!painter.AlphaRow(0)) return true; // every pixel transparent: nothing is painted
    const int lo = -(n / 2);
    const int hi = n - n / 2 - 1;
    std::vector<uint64_t> reciprocal(size_t(taps) + 1);
    for (int64_t k = 0; k <= taps; ++k) {
        const uint64_t d = uint64_t(k + extra);
        reciprocal[size_t(k)] = d == 0 ? 0 : ((uint64_t(1) << 40) + d - 1) / d;
    }
    std::atomic<bool> painted{false};
    // A band starts its column sums from its first row's window; the sums are exact, so
    // they equal those slid down from the top.
    RowPool::Shared().Run(h, 32, [&](int first, int last) {
        std::vector<int32_t> cols(size_t(w) * 4);
        auto addRow = [&](int yy, int sign) {
            const uint8_t* p = painter.LayerRow(yy);
            const uint8_t* a = painter.AlphaRow(yy);
            int32_t* c = cols.data();
            for (int x = 0; x < w; ++x, p += 3, c += 4) {
                const int32_t on = a[x] != 0 ? sign : 0;
                c[0] += on * p[0];
                c[1] += on * p[1];
                c[2] += on * p[2];
                c[3] += on;
            }
        };
        for (int yy = std::max(first + lo, 0); yy <= std::min(first + hi, h - 1); ++yy)
            addRow(yy, 1);
        bool any = false;
        for (int y = first; y < last; ++y) {
            if (y > first) {
                if (y + hi < h) addRow(y + hi, 1);
                if (y - 1 + lo >= 0) addRow(y - 1 + lo, -1);
            }
            int32_t sum[4] = {};
            for (int xx = 0; xx <= std::min(hi, w - 1); ++xx)
                for (int k = 0; k < 4; ++k)
                    sum[k] += cols[size_t(xx) * 4 + k];
            const uint8_t* in = painter.LayerRow(y);
            const uint8_t* alpha = painter.AlphaRow(y);
            uint8_t* out = painter.WorkRow(y);
            uint8_t* workAlpha = painter.WorkAlphaRow(y);
            for (int x = 0; x < w; ++x) {
                if (x > 0) {
                    const int in = x + hi;
                    const int outCol = x - 1 + lo;
                    if (in < w)
                        for (int k = 0; k < 4; ++k)
                            sum[k] += cols[size_t(in) * 4 + k];
                    if (outCol >= 0)
                        for (int k = 0; k < 4; ++k)
                            sum[k] -= cols[size_t(outCol) * 4 + k];
                }
                if (alpha[x] == 0) continue;
                any = true;
                const uint64_t r = reciprocal[size_t(sum[3])];
                const uint8_t* c = in + x * 3;
                uint8_t* q = out + x * 3;
                for (int k = 0; k < 3; ++k)
                    q[k] = uint8_t((uint64_t(sum[k] + extra * c[k]) * r) >> 40);
                if (workAlpha) workAlpha[x] = 255;
            }
        }
        if (any) painted = true;
    });
    if (painted) painter.MarkPainted();
    return true;
}

} // namespace

bool ZuGrim::Blur(int n, int centreWeight, ImageState& state, int layer) try {
    if (!holdsPicture(*this) || n < 1 || centreWeight < 1) return false;
    if (validLayer(state, layer)) {
        EffectPixels rows(*this, state, layer);
        if (blurRows(rows, n, centreWeight)) return true;
    }
    LayerPixels px;
    if (!validLayer(state, layer) || !loadLayer(*this, state, layer, px))
        return noPixelLayer(*this);
    const int w = px.width;
    const int h = px.height;
    const int lo = -(n / 2);
    const int hi = n - n / 2 - 1;
    // Column sums over the window's rows of opaque taps only, then a running sum along x.
    std::vector<int> colR(w), colG(w), colB(w), colN(w);
    EffectPixels painter(*this, state, layer);
    auto addRow = [&](int yy, int sign) {
        const uint32_t* row = px.row(yy);
        const uint8_t* a = px.alphaRow(yy);
        for (int x = 0; x < w; ++x) {
            if (a[x] == 0) continue;
            colR[x] += sign * RgbRed(row[x]);
            colG[x] += sign * RgbGreen(row[x]);
            colB[x] += sign * RgbBlue(row[x]);
            colN[x] += sign;
        }
    };
    for (int yy = 0; yy <= std::min(hi, h - 1); ++yy)
        addRow(yy, 1);
    for (int y = 0; y < h; ++y) {
        if (y > 0) {
            if (y + hi < h) addRow(y + hi, 1);
            if (y - 1 + lo >= 0) addRow(y - 1 + lo, -1);
        }
        int sr = 0, sg = 0, sb = 0, sn = 0;
        for (int xx = 0; xx <= std::min(hi, w - 1); ++xx) {
            sr += colR[xx];
            sg += colG[xx];
            sb += colB[xx];
            sn += colN[xx];
        }
        const uint32_t* row = px.row(y);
        const uint8_t* alpha = px.alphaRow(y);
        for (int x = 0; x < w; ++x) {
            if (x > 0) {
                const int in = x + hi;
                const int outCol = x - 1 + lo;
                if (in < w) {
                    sr += colR[in];
                    sg += colG[in];
                    sb += colB[in];
                    sn += colN[in];
                }
                if (outCol >= 0) {
                    sr -= colR[outCol];
                    sg -= colG[outCol];
                    sb -= colB[outCol];
                    sn -= colN[outCol];
                }
            }
            if (alpha[x] == 0) continue;
            // The centre tap weighs centreWeight; dividing by the weights keeps a flat
            // area flat at every size.
            const int extra = centreWeight - 1;
            const uint32_t c = row[x];
            const int64_t weights = int64_t(sn) + extra;
            const int r = int((sr + int64_t(extra) * RgbRed(c)) / weights);
            const int g = int((sg + int64_t(extra) * RgbGreen(c)) / weights);
            const int b = int((sb + int64_t(extra) * RgbBlue(c)) / weights);
            painter.Paint(x, y, packColour(r, g, b), false);
        }
    }
    return true;
} catch (const std::bad_alloc&) {
    SetLastError("can't allocate memory");
    return false;
}

namespace {

// One line's sliding minimum or maximum over offsets lo..hi (van Herk / Gil-Werman): the
// line is padded with the neutral value, so taps past its ends count for nothing.
template <bool kMax>
void slideLine(const uint8_t* in, uint8_t* out, int length, int lo, int hi,
               std::vector<uint8_t>& padded, std::vector<uint8_t>& prefix,
               std::vector<uint8_t>& suffix) {
    const uint8_t neutral = kMax ? 0 : 255;
    auto op = [](uint8_t a, uint8_t b) { return kMax ? std::max(a, b) : std::min(a, b); };
    const int n = hi - lo + 1;
    const int before = -lo;
    const size_t total = (size_t(length) + n - 1 + n - 1) / n * n;
    padded.assign(total, neutral);
    std::copy(in, in + length, padded.begin() + before);
    prefix.resize(total);
    suffix.resize(total);
    for (size_t b = 0; b < total; b += n) {
        prefix[b] = padded[b];
        for (size_t j = b + 1; j < b + n; ++j)
            prefix[j] = op(prefix[j - 1], padded[j]);
        suffix[b + n - 1] = padded[b + n - 1];
        for (size_t j = b + n - 1; j-- > b;)
            suffix[j] = op(suffix[j + 1], padded[j]);
    }
    // Padded window of position i is i..i+n-1.
    for (int i = 0; i < length; ++i)
        out[i] = op(suffix[i], prefix[i + n - 1]);
}

// Per-channel minimum or maximum over the window taps inside the layer: a column pass,
// then a row pass. Separable because the clipped window is a rectangle.
template <bool kMax>
void windowExtreme(const LayerPixels& px, int lo, int hi, std::vector<uint32_t>& result) {
    const int w = px.width;
    const int h = px.height;
    const size_t count = size_t(w) * h;
    const uint8_t neutral = kMax ? 0 : 255;
    std::vector<uint8_t> planes(count * 3);
    result.resize(count);
    RowPool::Shared().Run(h, 64, [&](int first, int last) {
        for (size_t i = size_t(first) * w; i < size_t(last) * w; ++i) {
            const uint32_t c = px.colours[i];
            planes[i] = uint8_t(RgbRed(c));
            planes[count + i] = uint8_t(RgbGreen(c));
            planes[2 * count + i] = uint8_t(RgbBlue(c));
        }
    });
    // Each row's window starts afresh, so bands of rows need nothing from each other.
    RowPool::Shared().Run(h, 16, [&](int firstRow, int lastRow) {
        std::vector<uint8_t> column(static_cast<size_t>(w));
        std::vector<uint8_t> rowOut(static_cast<size_t>(w));
        std::vector<uint8_t> padded, prefix, suffix;
        std::fill(result.begin() + ptrdiff_t(size_t(firstRow) * w),
                  result.begin() + ptrdiff_t(size_t(lastRow) * w), 0u);
        for (int channel = 0; channel < 3; ++channel) {
            const uint8_t* plane = planes.data() + count * channel;
            const int shift = 16 - 8 * channel;
            for (int y = firstRow; y < lastRow; ++y) {
                int first, last;
                clipWindow(y, lo, hi, h, first, last);
                std::fill(column.begin(), column.end(), neutral);
                for (int dy = first; dy < last; ++dy) {
                    const uint8_t* s = plane + size_t(y + dy) * w;
                    for (int x = 0; x < w; ++x)
                        column[x] = kMax ? std::max(column[x], s[x]) : std::min(column[x], s[x]);
                }
                slideLine<kMax>(column.data(), rowOut.data(), w, lo, hi, padded, prefix, suffix);
                uint32_t* d = result.data() + size_t(y) * w;
                for (int x = 0; x < w; ++x)
                    d[x] |= uint32_t(rowOut[x]) << shift;
            }
        }
    });
}

// Byte-wise minimum or maximum of a and b into out, n bytes: on interleaved 24-bit rows
// that is the per-channel one.
template <bool kMax> void extremeBytes(const uint8_t* a, const uint8_t* b, uint8_t* out, size_t n) {
    for (size_t i = 0; i < n; ++i)
        out[i] = kMax ? std::max(a[i], b[i]) : std::min(a[i], b[i]);
}

// Rows first..last-1 of a 24-bit layer straight from its rows into the work planes: per
// byte the extreme over the window's rows inside the layer, then along the row by
// doubling (runs of 1, 2, 4 ... pixels, and a window of n is two overlapping runs of the
// largest power of two not above n). Taps past the ends hold the neutral value, so they
// count for nothing, as the clipped window has it. Dilate then takes the outside colour
// in where the window reaches past the border; each opaque pixel is painted as a plain
// Paint paints it (colour, and alpha 255).
template <bool kMax>
bool extremeRows24(EffectPixels& px, int lo, int hi, uint32_t edgeColour, int firstRow,
                   int lastRow) {
    const int w = px.Width();
    const int h = px.Height();
    const int n = hi - lo + 1;
    const uint8_t neutral = kMax ? 0 : 255;
    const size_t line = size_t(w + n - 1) * 3;
    std::vector<uint8_t> a(line + 3), b(line + 3);
    int run = 1;
    while (run * 2 <= n)
        run *= 2;
    const uint8_t edge[3] = {uint8_t(RgbBlue(edgeColour)), uint8_t(RgbGreen(edgeColour)),
                             uint8_t(RgbRed(edgeColour))};
    bool painted = false;
    for (int y = firstRow; y < lastRow; ++y) {
        const uint8_t* alpha = px.AlphaRow(y);
        if (!alpha || std::find_if(alpha, alpha + w, [](uint8_t v) { return v != 0; }) == alpha + w)
            continue;
        int first, last;
        clipWindow(y, lo, hi, h, first, last);
        uint8_t* column = a.data() + size_t(-lo) * 3;
        std::fill(a.begin(), a.end(), neutral);
        std::memcpy(column, px.LayerRow(y + first), size_t(w) * 3);
        for (int dy = first + 1; dy < last; ++dy)
            extremeBytes<kMax>(column, px.LayerRow(y + dy), column, size_t(w) * 3);
        uint8_t* from = a.data();
        uint8_t* to = b.data();
        for (int s = 1; s < run; s *= 2) {
            const size_t valid = line - size_t(s) * 3;
            extremeBytes<kMax>(from, from + size_t(s) * 3, to, valid);
            std::fill(to + valid, to + line, neutral);
            std::swap(from, to);
        }
        extremeBytes<kMax>(from, from + size_t(n - run) * 3, to, size_t(w) * 3);
        const bool rowsOut = y + lo < 0 || y + hi >= h;
        uint8_t* out = px.WorkRow(y);
        uint8_t* workAlpha = px.WorkAlphaRow(y);
        for (int x = 0; x < w; ++x) {
            if (alpha[x] == 0) continue;
            painted = true;
            uint8_t* q = out + size_t(x) * 3;
            const uint8_t* v = to + size_t(x) * 3;
            if (kMax && (rowsOut || x + lo < 0 || x + hi >= w)) {
                for (int c = 0; c < 3; ++c)
                    q[c] = std::max(v[c], edge[c]);
            } else {
                q[0] = v[0];
                q[1] = v[1];
                q[2] = v[2];
            }
            if (workAlpha) workAlpha[x] = 255;
        }
    }
    return painted;
}

// The erode or dilate of a layer with 24-bit rows on the shared pool; false when the
// layer's rows are not plain 24-bit ones and the general form must run.
template <bool kMax> bool extremeLayer24(EffectPixels& px, int n, uint32_t edgeColour) {
    if (!px.DirectRows()) return false;
    std::atomic<bool> painted{false};
    RowPool::Shared().Run(px.Height(), 16, [&](int first, int last) {
        if (extremeRows24<kMax>(px, -(n / 2), n - n / 2 - 1, edgeColour, first, last))
            painted = true;
    });
    if (painted) px.MarkPainted();
    return true;
}

} // namespace

bool ZuGrim::Erode(int n, ImageState& state, int layer) try {
    if (n < 1) return true;
    if (!validLayer(state, layer)) return noPixelLayer(*this);
    {
        EffectPixels rows(*this, state, layer);
        if (extremeLayer24<false>(rows, n, 0)) return true;
    }
    LayerPixels px;
    if (!loadLayer(*this, state, layer, px)) return noPixelLayer(*this);
    std::vector<uint32_t> result;
    windowExtreme<false>(px, -(n / 2), n - n / 2 - 1, result);
    EffectPixels painter(*this, state, layer);
    paintBands(painter, 64, [&](EffectPixels& band, int first, int last) {
        for (int y = first; y < last; ++y) {
            const uint8_t* alpha = px.alphaRow(y);
            const uint32_t* r = result.data() + size_t(y) * px.width;
            for (int x = 0; x < px.width; ++x)
                if (alpha[x] != 0) band.Paint(x, y, r[x], false);
        }
    });
    return true;
} catch (const std::bad_alloc&) {
    SetLastError("can't allocate memory");
    return false;
}

bool ZuGrim::Dilate(int n, ImageState& state, int layer) try {
    if (!holdsPicture(*this)) return false;
    if (n < 1) return true;
    if (!validLayer(state, layer)) return noPixelLayer(*this);
    {
        EffectPixels rows(*this, state, layer);
        if (extremeLayer24<true>(rows, n, GetLayerPixelColor(state, layer, -1, -1) & 0xFFFFFF))
            return true;
    }
    LayerPixels px;
    if (!loadLayer(*this, state, layer, px)) return noPixelLayer(*this);
    const int lo = -(n / 2);
    const int hi = n - n / 2 - 1;
    std::vector<uint32_t> result;
    windowExtreme<true>(px, lo, hi, result);
    EffectPixels painter(*this, state, layer);
    const uint32_t o = px.outside;
    const uint32_t outsideMax[2] = {0, o};
    paintBands(painter, 64, [&](EffectPixels& band, int first, int last) {
        for (int y = first; y < last; ++y) {
            const bool rowsOut = y + lo < 0 || y + hi >= px.height;
            const uint8_t* alpha = px.alphaRow(y);
            const uint32_t* r = result.data() + size_t(y) * px.width;
            for (int x = 0; x < px.width; ++x) {
                if (alpha[x] == 0) continue;
                // Taps past the border read the outside colour.
                const bool out = rowsOut || x + lo < 0 || x + hi >= px.width;
                const uint32_t e = outsideMax[out];
                const uint32_t c = r[x];
                band.Paint(x, y,
                           packColour(std::max(RgbRed(c), RgbRed(e)),
                                      std::max(RgbGreen(c), RgbGreen(e)),
                                      std::max(RgbBlue(c), RgbBlue(e))),
                           false);
            }
        }
    });
    return true;
} catch (const std::bad_alloc&) {
    SetLastError("can't allocate memory");
    return false;
}

bool ZuGrim::CompareLuminance(RgbValue a, RgbValue b) {
    return (30 * RgbRed(a) + 59 * RgbGreen(a) + 11 * RgbBlue(a)) / 100 <
           (30 * RgbRed(b) + 59 * RgbGreen(b) + 11 * RgbBlue(b)) / 100;
}

int ZuGrim::ColourDistance(RgbValue a, RgbValue b) {
    return std::abs(RgbRed(a) - RgbRed(b)) + std::abs(RgbGreen(a) - RgbGreen(b)) +
           std::abs(RgbBlue(a) - RgbBlue(b));
}

bool ZuGrim::NoiseRemovalA(int n, ImageState& state, int layer) try {
    LayerPixels px;
    if (n < 1) return true;
    if (!validLayer(state, layer) || !loadLayer(*this, state, layer, px))
        return noPixelLayer(*this);
    const int w = px.width;
    const int h = px.height;
    const int lo = -(n / 2);
    const int hi = n - n / 2 - 1;
    const size_t count = size_t(w) * h;
    std::vector<uint8_t> lum(count);
    RowPool::Shared().Run(h, 64, [&](int first, int last) {
        for (size_t i = size_t(first) * w; i < size_t(last) * w; ++i) {
            const uint32_t c = px.colours[i];
            lum[i] = uint8_t((30 * RgbRed(c) + 59 * RgbGreen(c) + 11 * RgbBlue(c)) / 100);
        }
    });
    // The middle of the taps stably sorted by luminance: its luminance from the window's
    // histogram, then the right one of the taps of that luminance in gathering order. Each
    // row's window starts afresh, so bands of rows need nothing from each other.
    EffectPixels painter(*this, state, layer);
    paintBands(painter, 8, [&](EffectPixels& band, int firstRow, int lastRow) {
        WindowHistogram window;
        for (int y = firstRow; y < lastRow; ++y) {
            int dyFirst, dyLast;
            clipWindow(y, lo, hi, h, dyFirst, dyLast);
            const int rowFirst = y + dyFirst, rowLast = y + dyLast;
            auto column = [&](int x, bool add) {
                const uint8_t* l = lum.data() + size_t(rowFirst) * w + x;
                for (int j = rowFirst; j < rowLast; ++j, l += w)
                    add ? window.Add(*l) : window.Remove(*l);
            };
            window.Clear();
            for (int x = 0; x <= std::min(hi, w - 1); ++x)
                column(x, true);
            const uint8_t* alpha = px.alphaRow(y);
            for (int x = 0; x < w; ++x) {
                if (x > 0) {
                    if (x + hi < w) column(x + hi, true);
                    if (x - 1 + lo >= 0) column(x - 1 + lo, false);
                }
                if (alpha[x] == 0) continue;
                const int middle = window.Total() / 2;
                int below = 0;
                const uint8_t target = uint8_t(window.ValueReaching(middle + 1, below));
                int skip = middle - below;
                const int x0 = std::max(0, x + lo), x1 = std::min(w - 1, x + hi);
                uint32_t chosen = 0;
                for (int j = rowFirst; j < rowLast && skip >= 0; ++j) {
                    const uint8_t* l = lum.data() + size_t(j) * w;
                    for (int i = x0; i <= x1; ++i)
                        if (l[i] == target && skip-- == 0) {
                            chosen = px.row(j)[i];
                            break;
                        }
                }
                band.Paint(x, y, chosen, false);
            }
        }
    });
    return true;
} catch (const std::bad_alloc&) {
    SetLastError("can't allocate memory");
    return false;
}

bool ZuGrim::NoiseAbsorbSquares(ImageState& state, int layer, int size, int strength) try {
    LayerPixels px;
    if (!validLayer(state, layer) || !loadLayer(*this, state, layer, px))
        return noPixelLayer(*this);
    const int s = std::max(size, 2);
    const int w = px.width;
    const int h = px.height;
    EffectPixels painter(*this, state, layer);
    auto similar = [&](int x, int y, uint32_t c) { return IsSimilarColour(px.row(y)[x], c); };
    for (int x = 0; x < w; ++x) {
        ReportProgress(int(100 * int64_t(x) / w));
        for (int y = 0; y < h; ++y) {
            if (px.alphaRow(y)[x] == 0) continue;
            const uint32_t c = px.row(y)[x];
            int64_t score = 0;
            for (int n = s; n >= 2; --n) {
                if (x + n - 1 >= w || y + n - 1 >= h) continue;
                for (int k = 0; k < n; ++k)
                    score += similar(x, y + k, c) + similar(x + n - 1, y + k, c) +
                             similar(x + k, y, c) + similar(x + k, y + n - 1, c);
                if (score != int64_t(strength) * n) continue;
                for (int j = y; j < y + n; ++j)
                    for (int i = x; i < x + n; ++i)
                        painter.Paint(i, j, c, true);
            }
        }
    }
    return true;
} catch (const std::bad_alloc&) {
    SetLastError("can't allocate memory");
    return false;
}

bool ZuGrim::NoiseFixPatterns(ImageState& state, int layer) try {
    LayerPixels px;
    if (!validLayer(state, layer) || !loadLayer(*this, state, layer, px))
        return noPixelLayer(*this);
    const int w = px.width;
    const int h = px.height;
    // Neighbours N0..N7 as (dx, dy); 'S' same (also outside or transparent), 'D' different.
    static const int kOffsets[8][2] = {{-1, -1}, {0, -1}, {1, -1}, {-1, 0},
                                       {1, 0},   {-1, 1}, {0, 1},  {1, 1}};
    struct Rule {
        const char* pattern;
        int dx, dy;
    };
    static const Rule kRules[4] = {
        {"DDDDDSSS", -1, -1}, {"DDSDSDDS", -1, -1}, {"SDDSDSDD", 1, 1}, {"SSSDDDDD", -1, -1}};
    EffectPixels painter(*this, state, layer);
    for (int x = 0; x < w; ++x) {
        for (int y = 0; y < h; ++y) {
            if (px.alphaRow(y)[x] == 0) continue;
            const uint32_t c = px.row(y)[x];
            char states[8];
            for (int i = 0; i < 8; ++i) {
                const int xx = x + kOffsets[i][0];
                const int yy = y + kOffsets[i][1];
                const bool differs = xx >= 0 && yy >= 0 && xx < w && yy < h &&
                                     px.alphaRow(yy)[xx] != 0 && !IsSameColour(px.row(yy)[xx], c);
                states[i] = differs ? 'D' : 'S';
            }
            for (const Rule& rule : kRules) {
                if (std::memcmp(states, rule.pattern, 8) != 0) continue;
                const int xx = x + rule.dx;
                const int yy = y + rule.dy;
                if (xx >= 0 && yy >= 0 && xx < w && yy < h)
                    painter.Paint(x, y, px.row(yy)[xx], true);
                break;
            }
        }
    }
    return true;
} catch (const std::bad_alloc&) {
    SetLastError("can't allocate memory");
    return false;
}

bool ZuGrim::NoiseRemovalB(ImageState& state, int layer, int size, int strength) {
    return NoiseAbsorbSquares(state, layer, size, strength) && NoiseFixPatterns(state, layer);
}

bool ZuGrim::EdgeEmphasis(int amount, int strength, ImageState& state, int layer) try {
    LayerPixels px;
    if (!validLayer(state, layer) || !loadLayer(*this, state, layer, px))
        return noPixelLayer(*this);
    const int w = px.width;
    const int h = px.height;
    const int lowered = static_cast<int>(strength / 10.0 * amount);
    EffectPixels painter(*this, state, layer);
    // Border pixels lack a neighbour, so only the inner rectangle can change.
    for (int x = 1; x < w - 1; ++x) {
        for (int y = 1; y < h - 1; ++y) {
            if (px.alphaRow(y)[x] == 0) continue;
            if (px.alphaRow(y - 1)[x] == 0 || px.alphaRow(y + 1)[x] == 0 ||
                px.alphaRow(y)[x - 1] == 0 || px.alphaRow(y)[x + 1] == 0)
                continue;
            const uint32_t c = px.row(y)[x];
            const int sum =
                ColourDistance(c, px.row(y - 1)[x]) + ColourDistance(c, px.row(y)[x - 1]) +
                ColourDistance(c, px.row(y)[x + 1]) + ColourDistance(c, px.row(y + 1)[x]);
            const int mean = sum / 4;
            if (mean < amount) continue;
            const int e = mean - lowered;
            painter.Paint(x, y, packColour(RgbRed(c) - e, RgbGreen(c) - e, RgbBlue(c) - e), true);
        }
    }
    return true;
} catch (const std::bad_alloc&) {
    SetLastError("can't allocate memory");
    return false;
}
