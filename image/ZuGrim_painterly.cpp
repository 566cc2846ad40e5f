#include "image/ZuGrim.h"

#include "image/EffectPixels.h"
#include "image/FloatBlend.h"
#include "platform/Rand15.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

namespace {

float randomFraction() {
    return float(Rand15::Next()) / float(Rand15::kMax);
}

int luminance(uint32_t c) {
    return int(0.30f * float(RgbRed(c)) + 0.59f * float(RgbGreen(c)) + 0.11f * float(RgbBlue(c)));
}

// The layer's colours packed row by row and its alpha, read once so that the window
// statistics walk plain rows.
struct Plane {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> colours;
    std::vector<uint8_t> alpha;

    const uint32_t* row(int y) const { return colours.data() + size_t(y) * width; }
    const uint8_t* alphaRow(int y) const { return alpha.data() + size_t(y) * width; }
    uint32_t at(int x, int y) const { return colours[size_t(y) * width + x]; }
    bool opaque(int x, int y) const {
        return x >= 0 && y >= 0 && x < width && y < height && alpha[size_t(y) * width + x] != 0;
    }
};

void loadPlane(const EffectPixels& px, Plane& out) {
    out.width = px.Width();
    out.height = px.Height();
    out.colours.resize(size_t(out.width) * out.height);
    out.alpha.resize(out.colours.size());
    for (int y = 0; y < out.height; ++y) {
        uint32_t* d = out.colours.data() + size_t(y) * out.width;
        uint8_t* a = out.alpha.data() + size_t(y) * out.width;
        for (int x = 0; x < out.width; ++x) {
            d[x] = px.Colour(x, y);
            a[x] = px.Alpha(x, y);
        }
    }
}

void storeBytes(uint8_t out[3], int r, int g, int b) {
    out[0] = uint8_t(b);
    out[1] = uint8_t(g);
    out[2] = uint8_t(r);
}

RgbValue fromBytes(const uint8_t c[3]) {
    return MakeRgbValue(c[2], c[1], c[0]);
}

// Window statistics shared by the accessor forms and the row-walking effects: the
// callback hands every colour of the clipped window.
struct Buckets {
    std::vector<int> count, r, g, b;
    explicit Buckets(int n) : count(size_t(n)), r(size_t(n)), g(size_t(n)), b(size_t(n)) {}
    void clear() {
        std::fill(count.begin(), count.end(), 0);
        std::fill(r.begin(), r.end(), 0);
        std::fill(g.begin(), g.end(), 0);
        std::fill(b.begin(), b.end(), 0);
    }
    void add(int k, uint32_t c) {
        ++count[size_t(k)];
        r[size_t(k)] += RgbRed(c);
        g[size_t(k)] += RgbGreen(c);
        b[size_t(k)] += RgbBlue(c);
    }
    void mean(int k, uint8_t out[3]) const {
        const int n = count[size_t(k)];
        storeBytes(out, r[size_t(k)] / n, g[size_t(k)] / n, b[size_t(k)] / n);
    }
};

// Fullest bucket (lowest on ties) into out; nothing when the window is empty.
void mostFrequent(const Buckets& h, uint8_t out[3]) {
    int best = -1;
    for (int k = 0; k < int(h.count.size()); ++k)
        if (h.count[size_t(k)] > 0 && (best < 0 || h.count[size_t(k)] > h.count[size_t(best)]))
            best = k;
    if (best >= 0) h.mean(best, out);
}

// Up to 10,001 draws of a luminance weighted by the histogram; out is left alone when
// the last draw still lands on an empty one.
void drawFromHistogram(const Buckets& h, int total, uint8_t out[3]) {
    if (total <= 0) return;
    int prefix[256];
    int running = 0;
    for (int v = 0; v < 256; ++v) {
        running += h.count[size_t(v)];
        prefix[v] = running;
    }
    for (int draw = 0; draw <= 10000; ++draw) {
        const int f = std::clamp(int(int64_t(Rand15::Next() + 1) * total / 32768), 0, 10000);
        // The first luminance is always taken; then the walk stops where the running
        // sum reaches f.
        const int chosen = int(std::lower_bound(prefix, prefix + 256, f) - prefix);
        const int v = std::min(chosen, 255);
        if (h.count[size_t(v)] != 0) {
            h.mean(v, out);
            return;
        }
    }
}

// Any slope of 2 or more (or not a number) ends a stroke at its first step, so holding it
// there keeps the offsets in range without changing a stroke.
float strokeSlope(const float* map, size_t at) {
    const float slope = map ? map[at] : 0.0f;
    return std::fabs(slope) < 2.0f ? slope : 2.0f;
}

// Stroke lengths far past the sliders would only overflow the length draw.
int strokeLength(int length) {
    return std::clamp(length, 0, 1000);
}

// The starts of the stroke effects: each pass takes a random row and, once per column, a
// random pixel of it; an opaque one gets a random length of at least 3. The draws come in
// this order so that a run repeats after a reset of the sequence.
template <class Progress, class Stroke>
void scatterStrokes(const Plane& p, int repeats, int length, Progress progress, Stroke stroke) {
    const int w = p.width;
    const int h = p.height;
    for (int rep = 0; rep < repeats; ++rep) {
        for (int pass = 0; pass < h; ++pass) {
            progress(int(100 * int64_t(pass) / h));
            const int y = int(randomFraction() * float(h));
            for (int i = 0; i < w; ++i) {
                const int x = int(randomFraction() * float(w));
                if (!p.opaque(x, y)) continue;
                stroke(x, y, int(randomFraction() * float(strokeLength(length))) + 3);
            }
        }
    }
}

// The window x-r..x+r, y-r..y+r cut to the layer, in 64 bits so that no radius wraps.
bool clippedWindow(const ImageState& state, int layer, int x, int y, int radius, int& x0, int& x1,
                   int& y0, int& y1) {
    if (layer < 0 || layer >= kMaxLayers || radius < 0) return false;
    const LayerRecord& r = state.layers[layer];
    x0 = int(std::max<int64_t>(int64_t(x) - radius, 0));
    x1 = int(std::min<int64_t>(int64_t(x) + radius, r.width - 1));
    y0 = int(std::max<int64_t>(int64_t(y) - radius, 0));
    y1 = int(std::min<int64_t>(int64_t(y) + radius, r.height - 1));
    return x0 <= x1 && y0 <= y1;
}

} // namespace

// ---- Window statistics

void ZuGrim::MostFrequentColor(uint8_t out[3], const ImageState& state, int layer, int x, int y,
                               int radius, int buckets) const {
    const int nb = std::clamp(buckets, 0, 255);
    Buckets h(nb + 1);
    int x0, x1, y0, y1;
    if (!clippedWindow(state, layer, x, y, radius, x0, x1, y0, y1)) return;
    for (int j = y0; j <= y1; ++j)
        for (int i = x0; i <= x1; ++i)
            if (IsInsideLayer(state, layer, i, j)) {
                const uint32_t c = GetLayerPixelColor(state, layer, i, j) & 0xFFFFFF;
                h.add(luminance(c) * nb / 255, c);
            }
    mostFrequent(h, out);
}

void ZuGrim::RandomHistogramColor(uint8_t out[3], const ImageState& state, int layer, int x, int y,
                                  int radius) const {
    Buckets h(256);
    int total = 0;
    int x0, x1, y0, y1;
    if (!clippedWindow(state, layer, x, y, radius, x0, x1, y0, y1)) return;
    for (int j = y0; j <= y1; ++j)
        for (int i = x0; i <= x1; ++i)
            if (IsInsideLayer(state, layer, i, j)) {
                const uint32_t c = GetLayerPixelColor(state, layer, i, j) & 0xFFFFFF;
                h.add(luminance(c), c);
                ++total;
            }
    drawFromHistogram(h, total, out);
}

namespace {

// Colour sums per bucket of a window that slides along a row: a column of taps enters on
// the right and one leaves on the left, so each step costs two columns, not the window.
struct SlidingBuckets {
    Buckets sums;
    const Plane& plane;
    const uint8_t* bucketOf;
    int rowFirst = 0;
    int rowLast = 0;

    SlidingBuckets(int buckets, const Plane& p, const uint8_t* keys)
        : sums(buckets), plane(p), bucketOf(keys) {}

    void column(int x, int sign) {
        const size_t w = size_t(plane.width);
        size_t at = size_t(rowFirst) * w + size_t(x);
        for (int j = rowFirst; j <= rowLast; ++j, at += w) {
            const size_t k = bucketOf[at];
            const uint32_t c = plane.colours[at];
            sums.count[k] += sign;
            sums.r[k] += sign * RgbRed(c);
            sums.g[k] += sign * RgbGreen(c);
            sums.b[k] += sign * RgbBlue(c);
        }
    }
    // The window x-radius..x+radius, y-radius..y+radius cut to the layer, at x = 0.
    void startRow(int y, int radius) {
        rowFirst = std::max(y - radius, 0);
        rowLast = std::min(y + radius, plane.height - 1);
        sums.clear();
        for (int i = 0; i <= std::min(radius, plane.width - 1); ++i)
            column(i, 1);
    }
    // From x - 1 to x.
    void step(int x, int radius) {
        if (x + radius < plane.width) column(x + radius, 1);
        if (x - 1 - radius >= 0) column(x - 1 - radius, -1);
    }
};

} // namespace

bool ZuGrim::Watercolor(ImageState& state, int layer) try {
    EffectPixels px(*this, state, layer);
    if (!px.Valid()) return true;
    Plane p;
    loadPlane(px, p);
    constexpr int kBuckets = 30;
    constexpr int kRadius = 3;
    std::vector<uint8_t> keys(p.colours.size());
    for (size_t i = 0; i < keys.size(); ++i)
        keys[i] = uint8_t(luminance(p.colours[i]) * kBuckets / 255);
    SlidingBuckets window(kBuckets + 1, p, keys.data());
    for (int y = 0; y < p.height; ++y) {
        ReportProgress(int(100 * int64_t(y) / p.height));
        const uint8_t* alpha = p.alphaRow(y);
        window.startRow(y, kRadius);
        for (int x = 0; x < p.width; ++x) {
            if (x > 0) window.step(x, kRadius);
            if (alpha[x] == 0) continue;
            uint8_t c[3] = {0, 0, 0};
            mostFrequent(window.sums, c);
            px.Paint(x, y, fromBytes(c), false);
        }
    }
    return true;
} catch (const std::bad_alloc&) {
    SetLastError("can't allocate memory");
    return false;
}

namespace {

// The frosted glass's window: per luminance the count and the colour sums of its pixels,
// with counts of 16 luminances at a time so that a rank is found in about 32 steps. A
// window holds at most 31 x 31 pixels, so each luminance packs its red, green and blue
// sums (under 2^18) and its count (under 2^10) into one 64-bit word that adds and
// subtracts as a whole.
class LuminanceWindow {
public:
    explicit LuminanceWindow(int maxCount) : m_reciprocal(size_t(maxCount) + 1) {
        // floor(n / d) = n x ceil(2^32 / d) >> 32 for the sums a window can hold (n < 2^18,
        // d < 2^10).
        for (size_t d = 1; d < m_reciprocal.size(); ++d)
            m_reciprocal[d] = ((uint64_t(1) << 32) + d - 1) / d;
    }
    static uint64_t Pack(uint32_t c) {
        return (uint64_t(RgbRed(c)) << kRed) | (uint64_t(RgbGreen(c)) << kGreen) |
               (uint64_t(RgbBlue(c)) << kBlue) | 1u;
    }
    void Clear() {
        std::memset(m_bins, 0, sizeof m_bins);
        std::memset(m_coarse, 0, sizeof m_coarse);
        m_total = 0;
    }
    void Add(uint8_t k, uint64_t packed) {
        m_bins[k] += packed;
        ++m_coarse[k >> 4];
        ++m_total;
    }
    void Remove(uint8_t k, uint64_t packed) {
        m_bins[k] -= packed;
        --m_coarse[k >> 4];
        --m_total;
    }
    int Total() const { return m_total; }
    bool Empty(int v) const { return count(v) == 0; }
    // The smallest luminance whose running count reaches n, 1 <= n <= Total().
    int ValueReaching(int n) const {
        int sum = 0;
        int bin = 0;
        while (bin < 15 && sum + m_coarse[bin] < n)
            sum += m_coarse[bin++];
        int v = bin * 16;
        while (v < 255 && sum + count(v) < n)
            sum += count(v++);
        return v;
    }
    void Mean(int v, uint8_t out[3]) const {
        const uint64_t b = m_bins[v];
        const uint64_t m = m_reciprocal[size_t(count(v))];
        auto part = [b, m](int shift) { return int((((b >> shift) & kSumMask) * m) >> 32); };
        storeBytes(out, part(kRed), part(kGreen), part(kBlue));
    }

private:
    static constexpr int kBlue = 10, kGreen = 28, kRed = 46;
    static constexpr uint64_t kSumMask = (uint64_t(1) << 18) - 1;
    int count(int v) const { return int(m_bins[v] & 1023u); }

    uint64_t m_bins[256];
    int32_t m_coarse[16];
    int32_t m_total = 0;
    std::vector<uint64_t> m_reciprocal;
};

// drawFromHistogram on the window: a draw f of 1 or more picks the f-th smallest
// luminance, which always has pixels; only f = 0 can land on an empty one.
void drawFromWindow(const LuminanceWindow& h, uint8_t out[3]) {
    const int total = h.Total();
    if (total <= 0) return;
    for (int draw = 0; draw <= 10000; ++draw) {
        const int f = std::clamp(int(int64_t(Rand15::Next() + 1) * total / 32768), 0, 10000);
        const int v = f == 0 ? 0 : f > total ? 255 : h.ValueReaching(f);
        if (!h.Empty(v)) {
            h.Mean(v, out);
            return;
        }
    }
}

} // namespace

// Rand15's draws as steps along its one cycle of 2^32 states, so that a run of draws
// that cannot succeed is skipped in one move.
class Rand15Cycle {
public:
    // The step count from state 0 to s: bit k of it is fixed by the state modulo 2^(k+1),
    // whose sequence has period 2^(k+1).
    static uint32_t Position(uint32_t s) {
        Affine at{1, 0}, step{Rand15::kMultiplier, Rand15::kIncrement};
        uint32_t n = 0;
        for (int k = 0; k < 32; ++k) {
            if (((at.c ^ s) >> k) & 1) {
                at = compose(at, step);
                n |= uint32_t(1) << k;
            }
            step = compose(step, step);
        }
        return n;
    }
    // The state n draws after s.
    static uint32_t Advance(uint32_t s, uint64_t n) {
        Affine total{1, 0}, step{Rand15::kMultiplier, Rand15::kIncrement};
        for (; n; n >>= 1, step = compose(step, step))
            if (n & 1) total = compose(total, step);
        return total.a * s + total.c;
    }
    // Sorted positions of the states whose draw is 32767, the only draw of a one-pixel
    // window that lands on a luminance above 0.
    static const std::vector<uint32_t>& TopDraws() {
        static const std::vector<uint32_t> positions = [] {
            std::vector<uint32_t> p;
            p.reserve(size_t(1) << 17);
            for (uint32_t high : {0x7FFFu, 0xFFFFu})
                for (uint32_t low = 0; low < 0x10000u; ++low)
                    p.push_back(Position((high << 16) | low));
            std::sort(p.begin(), p.end());
            return p;
        }();
        return positions;
    }

private:
    struct Affine {
        uint32_t a, c;
    };
    static Affine compose(Affine first, Affine then) {
        return {then.a * first.a, then.a * first.c + then.c};
    }
};

// Frosted glass with radius 0: each window is the pixel alone. A draw succeeds at once on
// luminance 0, else only when it is 32767; up to 10,001 draws are made either way.
template <typename Progress>
void frostedGlassSinglePixels(const Plane& p, EffectPixels& px, Progress&& progress) {
    const std::vector<uint32_t>& hits = Rand15Cycle::TopDraws();
    const uint32_t start = Rand15::State();
    const uint64_t origin = Rand15Cycle::Position(start);
    uint64_t at = origin;
    uint64_t next =
        uint64_t(std::upper_bound(hits.begin(), hits.end(), uint32_t(at)) - hits.begin());
    auto hitAt = [&hits](uint64_t k) {
        return uint64_t(hits[size_t(k % hits.size())]) + (k / hits.size() << 32);
    };
    uint8_t carried[3] = {0, 0, 0};
    bool started = false;
    for (int y = 0; y < p.height; ++y) {
        progress(int(100 * int64_t(y) / p.height));
        const uint8_t* alpha = p.alphaRow(y);
        const uint32_t* row = p.row(y);
        for (int x = 0; x < p.width; ++x) {
            if (alpha[x] == 0) continue;
            const uint32_t own = row[x];
            if (!started) {
                storeBytes(carried, RgbRed(own), RgbGreen(own), RgbBlue(own));
                started = true;
            }
            if (luminance(own) == 0) {
                at += 1;
                storeBytes(carried, RgbRed(own), RgbGreen(own), RgbBlue(own));
            } else {
                while (hitAt(next) <= at)
                    ++next;
                const uint64_t distance = hitAt(next) - at;
                if (distance <= 10001) {
                    at += distance;
                    storeBytes(carried, RgbRed(own), RgbGreen(own), RgbBlue(own));
                } else {
                    at += 10001;
                }
            }
            px.Paint(x, y, fromBytes(carried), false);
        }
    }
    Rand15::SetState(Rand15Cycle::Advance(start, at - origin));
}

bool ZuGrim::FrostedGlass(int radius, ImageState& state, int layer) try {
    EffectPixels px(*this, state, layer);
    if (!px.Valid()) return true;
    const int r = std::clamp(radius, 0, 15);
    Plane p;
    loadPlane(px, p);
    if (r == 0) {
        frostedGlassSinglePixels(p, px, [this](int percent) { ReportProgress(percent); });
        return true;
    }
    const int w = p.width;
    std::vector<uint8_t> keys(p.colours.size());
    for (size_t i = 0; i < keys.size(); ++i)
        keys[i] = uint8_t(luminance(p.colours[i]));
    LuminanceWindow window((2 * r + 1) * (2 * r + 1));
    int rowFirst = 0, rowLast = 0;
    auto column = [&](int x, bool add) {
        size_t at = size_t(rowFirst) * w + size_t(x);
        for (int j = rowFirst; j <= rowLast; ++j, at += size_t(w)) {
            const uint64_t packed = LuminanceWindow::Pack(p.colours[at]);
            add ? window.Add(keys[at], packed) : window.Remove(keys[at], packed);
        }
    };
    uint8_t carried[3] = {0, 0, 0};
    bool started = false;
    for (int y = 0; y < p.height; ++y) {
        ReportProgress(int(100 * int64_t(y) / p.height));
        const uint8_t* alpha = p.alphaRow(y);
        // The window x-r..x+r, y-r..y+r cut to the layer, moved one column at a time.
        rowFirst = std::max(y - r, 0);
        rowLast = std::min(y + r, p.height - 1);
        window.Clear();
        for (int i = 0; i <= std::min(r, w - 1); ++i)
            column(i, true);
        for (int x = 0; x < w; ++x) {
            if (x > 0) {
                if (x + r < w) column(x + r, true);
                if (x - 1 - r >= 0) column(x - 1 - r, false);
            }
            if (alpha[x] == 0) continue;
            if (!started) {
                // A failed first draw has no previous pixel to fall back on.
                const uint32_t own = p.at(x, y);
                storeBytes(carried, RgbRed(own), RgbGreen(own), RgbBlue(own));
                started = true;
            }
            drawFromWindow(window, carried);
            px.Paint(x, y, fromBytes(carried), false);
        }
    }
    return true;
} catch (const std::bad_alloc&) {
    SetLastError("can't allocate memory");
    return false;
}

// ---- Rice paper

bool ZuGrim::DarkenSquare(int x, int y, RgbValue colour, int size, float amount, ImageState& state,
                          int layer) {
    const int k = std::max(size, 1);
    if (!IsInsideLayer(state, layer, x + k - 1, y + k - 1) || !IsInsideLayer(state, layer, x, y))
        return true;
    EffectPixels px(*this, state, layer);
    if (!px.Valid()) return true;
    // The canvas decides, not the palette an indexed file left in the engine.
    if (state.paletteEntries != 0) {
        SetWorkPixelIndex(state, layer, x, y, FindCanvasPaletteIndex(state, colour));
        px.SetWorkAlpha(x, y, 255);
        return false;
    }
    for (int j = y; j < y + k; ++j)
        for (int i = x; i < x + k; ++i) {
            const RgbValue ref = px.Alpha(i, j) == 255 ? px.Colour(i, j) : colour;
            auto darken = [amount](int given, int reference) {
                float d = amount * float(255 - reference) / 7.0f;
                // Amounts are 0..1; anything wilder is held where the byte saturates anyway.
                if (!(d > -256.0f)) d = -256.0f;
                if (!(d < 256.0f)) d = 256.0f;
                return uint8_t(std::clamp(given - int(d), 0, 255));
            };
            px.Paint(i, j,
                     MakeRgbValue(darken(RgbRed(colour), RgbRed(ref)), darken(RgbGreen(colour), RgbGreen(ref)),
                                  darken(RgbBlue(colour), RgbBlue(ref))),
                     false);
            px.SetWorkAlpha(i, j, 255);
        }
    return false;
}

bool ZuGrim::RicePaper(ImageState& state, int layer) try {
    EffectPixels px(*this, state, layer);
    if (!px.Valid()) return true;
    Plane p;
    loadPlane(px, p);
    const int w = p.width;
    const int h = p.height;
    static const int kNeighbours[7][2] = {{-1, -1}, {0, -1}, {1, -1}, {-1, 0},
                                          {1, 0},   {-1, 1}, {0, 1}};
    for (int x = 0; x < w; ++x) {
        ReportProgress(int(100 * int64_t(x) / w));
        for (int repeat = 0; repeat < h; ++repeat) {
            const int y = int(float(h - 1) * randomFraction());
            if (!p.opaque(x, y)) continue;
            const uint32_t c = p.at(x, y);
            int sum = 0;
            int largest = 0;
            int direction = -1;
            for (int d = 0; d < 7; ++d) {
                const int xx = x + kNeighbours[d][0];
                const int yy = y + kNeighbours[d][1];
                if (!p.opaque(xx, yy)) continue;
                const int distance = ColourDistance(p.at(xx, yy), c);
                sum += distance;
                if (distance > largest) {
                    largest = distance;
                    direction = d;
                }
            }
            if (sum == 0 || direction < 0) continue;
            const int n = int(randomFraction() * 3 + 3);
            int cx = x;
            int cy = y;
            for (int s = 0; s < n; ++s) {
                // The tests use the start pixel, so a move repeats on every step.
                if (direction == 0) {
                    if (y - 1 > 0) --cy;
                } else if (direction == 1) {
                    if (x - 1 > 0) --cx;
                } else if (direction == 2) {
                    if (x + 1 < w) ++cx;
                } else if (y + 1 < h) {
                    ++cy;
                }
                if (p.opaque(cx, cy))
                    DarkenSquare(cx, cy, c, 1, float(s + 1) / float(n), state, layer);
            }
        }
    }
    return true;
} catch (const std::bad_alloc&) {
    SetLastError("can't allocate memory");
    return false;
}

// ---- Strokes

bool ZuGrim::LineColoring(const float* map, ImageState& state, int layer, int length,
                          int repeats) try {
    EffectPixels px(*this, state, layer);
    if (!px.Valid()) return true;
    Plane p;
    loadPlane(px, p);
    const int w = p.width;
    scatterStrokes(p, repeats, length, [this](int percent) { ReportProgress(percent); },
                   [&](int x, int y, int n) {
                       const uint32_t c = p.at(x, y);
                       const float slope = strokeSlope(map, size_t(y) * w + x);
                       for (int k = 1; k <= n; ++k) {
                           const int offset = int(slope * float(k));
                           if (std::abs(offset) > 1) break;
                           if (p.opaque(x + k, y + offset)) px.Paint(x + k, y + offset, c, false);
                       }
                   });
    return true;
} catch (const std::bad_alloc&) {
    SetLastError("can't allocate memory");
    return false;
}

namespace {

// The oil paint's dab: the soft brush of radius 6 on 24-bit work rows, each row of its
// round part blended as 27 channel lanes at once. The weights below 1 lie within the
// middle 9 columns of the 12 x 12 square, and a lane of weight 1 (paint share 0) gives
// its byte back unchanged, so whole rows of those columns can go through; inside, the
// float products and sum are the soft brush's, lane by lane.
class OilDab {
public:
    static constexpr int kRadius = 6;
    static constexpr int kSide = 2 * kRadius;
    static constexpr int kFirstColumn = 2;
    static constexpr int kLanes = 28; // 9 columns of 3 channels and one that stays

    explicit OilDab(const EffectPixels& px) {
        const float r2 = float(kRadius) * float(kRadius) / 2.0f;
        for (int row = 0; row < kSide; ++row) {
            const int dy = row - kRadius;
            m_span[row][0] = kSide;
            m_span[row][1] = 0;
            for (int lane = 0; lane < kLanes; ++lane) {
                m_keep[row][lane] = 1.0f;
                m_share[row][lane] = 0.0f;
            }
            for (int column = 0; column < kSide; ++column) {
                const int dx = column - kRadius;
                const float k = std::min(1.0f, float(dx * dx + dy * dy) / r2);
                m_weight[row][column] = k;
                if (k >= 1.0f) continue;
                m_span[row][0] = std::min(m_span[row][0], column);
                m_span[row][1] = column + 1;
                for (int c = 0; c < 3; ++c) {
                    m_keep[row][3 * (column - kFirstColumn) + c] = k;
                    m_share[row][3 * (column - kFirstColumn) + c] = 1.0f - k;
                }
            }
        }
        // Rows the selection holds in full, each checked once instead of per dab.
        m_wholeRow.assign(size_t(px.Height()), 0);
        for (int y = 0; y < px.Height(); ++y) {
            int covered = 0;
            const uint8_t* mask = px.MaskRow(y, covered);
            m_wholeRow[size_t(y)] =
                mask && covered >= px.Width() &&
                std::find(mask, mask + px.Width(), uint8_t(0)) == mask + px.Width();
        }
    }

    void SetPaint(RgbValue paint) {
        for (int c = 0; c < 3; ++c)
            m_paintBytes[c] = uint8_t(paint >> (8 * c));
        // The channels repeat every 12 lanes, three vectors of four.
        for (int lane = 0; lane < 12; ++lane)
            m_paint[lane] = float(m_paintBytes[lane % 3]);
    }

    // The dab at (x, y), as ZuGrim::SoftBrushDab(px, 0, x, y, paint, 6, true) paints it on
    // direct rows.
    void Apply(EffectPixels& px, int x, int y) const {
        const int64_t left = int64_t(x) - kRadius;
        const bool wholeColumns = left >= 0 && left + kSide <= px.Width();
        bool painted = false;
        for (int row = 0; row < kSide; ++row) {
            const int64_t j = int64_t(y) - kRadius + row;
            if (j < 0 || j >= px.Height() || m_span[row][0] >= m_span[row][1]) continue;
            uint8_t* colours = px.WorkRow(int(j));
            uint8_t* alpha = px.WorkAlphaRow(int(j));
            if (wholeColumns && m_wholeRow[size_t(j)]) {
                blendRow(row, colours + (left + kFirstColumn) * 3);
                if (alpha)
                    std::memset(alpha + left + m_span[row][0], 255,
                                size_t(m_span[row][1] - m_span[row][0]));
                painted = true;
                continue;
            }
            int covered = 0;
            const uint8_t* mask = px.MaskRow(int(j), covered);
            if (!mask) continue;
            const int64_t first = std::max<int64_t>(0, left + m_span[row][0]);
            const int64_t end = std::min<int64_t>({px.Width(), covered, left + m_span[row][1]});
            for (int64_t i = first; i < end; ++i) {
                if (mask[i] == 0) continue;
                const float k = m_weight[row][i - left];
                if (k >= 1.0f) continue;
                uint8_t* w = colours + i * 3;
                BlendThreeChannels(w, w, k, m_paintBytes, 1.0f - k);
                if (alpha) alpha[i] = 255;
                painted = true;
            }
        }
        if (painted) px.MarkPainted();
    }

private:
    // w = k x w + (1 - k) x paint on the 28 bytes from the round part's first column,
    // truncated.
    void blendRow(int row, uint8_t* bytes) const {
#if defined(__SSE2__)
        const __m128i zero = _mm_setzero_si128();
        uint32_t tail;
        std::memcpy(&tail, bytes + 24, 4);
        const __m128i head = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes));
        const __m128i middle = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(bytes + 16));
        const __m128i halves[4] = {_mm_unpacklo_epi8(head, zero), _mm_unpackhi_epi8(head, zero),
                                   _mm_unpacklo_epi8(middle, zero),
                                   _mm_unpacklo_epi8(_mm_cvtsi32_si128(int(tail)), zero)};
        __m128i out[8];
        for (int q = 0; q < 7; ++q) {
            const __m128i words = (q & 1) ? _mm_unpackhi_epi16(halves[q / 2], zero)
                                          : _mm_unpacklo_epi16(halves[q / 2], zero);
            const __m128 keep = _mm_load_ps(&m_keep[row][4 * q]);
            const __m128 share = _mm_load_ps(&m_share[row][4 * q]);
            const __m128 paint = _mm_load_ps(&m_paint[4 * (q % 3)]);
            out[q] = _mm_cvttps_epi32(
                _mm_add_ps(_mm_mul_ps(keep, _mm_cvtepi32_ps(words)), _mm_mul_ps(share, paint)));
        }
        out[7] = zero;
        _mm_storeu_si128(
            reinterpret_cast<__m128i*>(bytes),
            _mm_packus_epi16(_mm_packs_epi32(out[0], out[1]), _mm_packs_epi32(out[2], out[3])));
        const __m128i rest =
            _mm_packus_epi16(_mm_packs_epi32(out[4], out[5]), _mm_packs_epi32(out[6], out[7]));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(bytes + 16), rest);
        tail = uint32_t(_mm_cvtsi128_si32(_mm_srli_si128(rest, 8)));
        std::memcpy(bytes + 24, &tail, 4);
#else
        for (int lane = 0; lane < kLanes; ++lane)
            bytes[lane] = uint8_t(m_keep[row][lane] * float(bytes[lane]) +
                                  m_share[row][lane] * m_paint[lane % 12]);
#endif
    }

    alignas(16) float m_keep[kSide][kLanes];
    alignas(16) float m_share[kSide][kLanes];
    alignas(16) float m_paint[12];
    float m_weight[kSide][kSide];
    int m_span[kSide][2];
    std::vector<uint8_t> m_wholeRow;
    uint8_t m_paintBytes[3] = {};
};

} // namespace

bool ZuGrim::OilPaint(const float* map, ImageState& state, int layer, int length) try {
    EffectPixels px(*this, state, layer);
    if (!px.Valid()) return true;
    Plane p;
    loadPlane(px, p);
    const int w = p.width;
    const uint8_t* mask = EffectMaskOfSize(w, p.height);
    std::unique_ptr<OilDab> dab;
    if (px.DirectRows()) dab = std::make_unique<OilDab>(px);
    scatterStrokes(p, 1, length, [this](int percent) { ReportProgress(percent); },
                   [&](int x, int y, int n) {
                       const uint32_t c = p.at(x, y);
                       const float slope = strokeSlope(map, size_t(y) * w + x);
                       for (int k = 1; k <= n; ++k) {
                           const int offset = int(slope * float(k));
                           if (std::abs(offset) > 1) break;
                           const int xx = x + k;
                           const int yy = y + offset;
                           if (!p.opaque(xx, yy)) continue;
                           if (mask && mask[size_t(yy) * w + xx]) break;
                           m_bUseEffectMask = 1;
                           // The brush takes the user interface's colour order.
                           if (!dab) {
                               SoftBrushDab(px, 0, xx, yy, SwapRedBlue(c), OilDab::kRadius, true);
                               continue;
                           }
                           dab->SetPaint(SwapRedBlue(SwapRedBlue(c)));
                           dab->Apply(px, xx, yy);
                       }
                   });
    return true;
} catch (const std::bad_alloc&) {
    SetLastError("can't allocate memory");
    return false;
}

bool ZuGrim::StampScatter(int length, int colourFactor, ImageState& state, int layer) try {
    EffectPixels px(*this, state, layer);
    if (!px.Valid()) return true;
    Plane p;
    loadPlane(px, p);
    const int w = p.width;
    const int h = p.height;
    const uint8_t* mask = EffectMaskOfSize(w, h);
    const uint32_t f = uint32_t(colourFactor);
    scatterStrokes(p, 2, length, [this](int percent) { ReportProgress(percent); },
                   [&](int x, int y, int n) {
                       const int half = int(float(n) * -0.5f);
                       const bool aheadInside =
                           x - half >= 0 && x - half < w && y - half >= 0 && y - half < h;
                       const uint32_t c = aheadInside ? p.at(x - half, y - half) : p.at(x, y);
                       uint32_t r = uint32_t(RgbRed(c)), g = uint32_t(RgbGreen(c)), b = uint32_t(RgbBlue(c));
                       // Products wrap at 8 bits.
                       switch (Rand15::Next() % 3) {
                       case 0:
                           r = (r * f) & 0xFF;
                           g = (g * f) & 0xFF;
                           b = (b * f) & 0xFF;
                           break;
                       case 1:
                           b = (b * f) & 0xFF;
                           break;
                       default:
                           g = (g * f) & 0xFF;
                           break;
                       }
                       const RgbValue stroke = MakeRgbValue(uint8_t(r), uint8_t(g), uint8_t(b));
                       for (int k = 1; k <= n; ++k) {
                           if (!p.opaque(x + k, y + k)) continue;
                           if (mask && mask[size_t(y) * w + x]) break;
                           PaintDab(px, x + k, y + k, stroke, 4, false, 0);
                       }
                   });
    return true;
} catch (const std::bad_alloc&) {
    SetLastError("can't allocate memory");
    return false;
}

// ---- Area expansion

bool ZuGrim::AreaExpand(ImageState& state, int layer, int tolerance) try {
    EffectPixels px(*this, state, layer);
    if (!px.Valid()) return true;
    Plane p;
    loadPlane(px, p);
    const int w = p.width;
    const int h = p.height;
    const size_t count = size_t(w) * h;
    // The visited marks need a plane of this layer's size, whatever mask came before.
    if (!EffectMaskOfSize(w, h)) {
        m_pEffectMask = AllocateBytes(count);
        m_nEffectMaskWidth = m_pEffectMask ? w : 0;
        m_nEffectMaskHeight = m_pEffectMask ? h : 0;
        if (!m_pEffectMask) throw std::bad_alloc();
    }
    uint8_t* marks = m_pEffectMask.get();
    std::memset(marks, 0, count);
    static const int kNeighbours[8][2] = {{-1, -1}, {0, -1}, {1, -1}, {-1, 0},
                                          {1, 0},   {-1, 1}, {0, 1},  {1, 1}};
    std::vector<Point> stack;
    for (int x = 0; x < w; ++x) {
        ReportProgress(int(100 * int64_t(x) / w));
        for (int y = 0; y < h; ++y) {
            if (marks[size_t(y) * w + x] || !p.opaque(x, y)) continue;
            const uint32_t c = p.at(x, y);
            stack.push_back(Point{x, y});
            while (!stack.empty()) {
                const Point q = stack.back();
                stack.pop_back();
                if (!p.opaque(q.x, q.y)) continue;
                px.Paint(q.x, q.y, c, true);
                marks[size_t(q.y) * w + q.x] = 1;
                for (const auto& d : kNeighbours) {
                    const int xx = q.x + d[0];
                    const int yy = q.y + d[1];
                    if (xx < 0 || yy < 0 || xx >= w || yy >= h) continue;
                    uint8_t& mark = marks[size_t(yy) * w + xx];
                    if (mark || ColourDistance(p.at(xx, yy), c) > tolerance) continue;
                    mark = 1;
                    stack.push_back(Point{xx, yy});
                }
            }
        }
    }
    return true;
} catch (const std::bad_alloc&) {
    SetLastError("can't allocate memory");
    return false;
}
