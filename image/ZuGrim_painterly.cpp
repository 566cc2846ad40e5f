#include "image/ZuGrim.h"

#include "image/EffectPixels.h"
#include "image/FloatBlend.h"
#include "image/RowPool.h"
#include "platform/Rand15.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
#include <immintrin.h>
#endif

#include <algorithm>
#include <atomic>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

namespace {

// Rand15::Next on its state, inline: the stroke effects make tens of millions of draws.
int nextDraw() {
    const uint32_t s = Rand15::State() * Rand15::kMultiplier + Rand15::kIncrement;
    Rand15::SetState(s);
    return int((s >> 16) & 0x7FFF);
}

float randomFraction() {
    return float(nextDraw()) / float(Rand15::kMax);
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

// The layer's own planes in Plane's terms, for effects that never write them.
struct LayerSource {
    const EffectPixels& px;
    int width;
    int height;

    explicit LayerSource(const EffectPixels& pixels)
        : px(pixels), width(pixels.Width()), height(pixels.Height()) {}
    uint32_t at(int x, int y) const { return px.Colour(x, y); }
    bool opaque(int x, int y) const {
        return x >= 0 && y >= 0 && x < width && y < height && px.Alpha(x, y) != 0;
    }
};

void loadPlane(const EffectPixels& px, Plane& out) {
    out.width = px.Width();
    out.height = px.Height();
    out.colours.resize(size_t(out.width) * out.height);
    out.alpha.resize(out.colours.size());
    RowPool::Shared().Run(out.height, 64, [&](int first, int last) {
        for (int y = first; y < last; ++y) {
            uint32_t* d = out.colours.data() + size_t(y) * out.width;
            uint8_t* a = out.alpha.data() + size_t(y) * out.width;
            for (int x = 0; x < out.width; ++x) {
                d[x] = px.Colour(x, y);
                a[x] = px.Alpha(x, y);
            }
        }
    });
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

// Rand15's draws on the shared state, for strokes that draw from it themselves.
struct SharedDraws {
    float fraction() { return randomFraction(); }
};

// Rand15's draws on a state of their own, so that a band on another thread can repeat a
// stretch of the sequence from where it starts.
struct OwnDraws {
    uint32_t state;
    int next() {
        state = state * Rand15::kMultiplier + Rand15::kIncrement;
        return int((state >> 16) & 0x7FFF);
    }
    float fraction() { return float(next()) / float(Rand15::kMax); }
};

// One pass of the stroke effects after its row's draw: once per column a random pixel of
// the row; an opaque one gets a random length of at least 3.
template <class Source, class Draws, class Stroke>
void strokePass(const Source& p, Draws& draws, int y, int length, Stroke&& stroke) {
    const int w = p.width;
    for (int i = 0; i < w; ++i) {
        const int x = int(draws.fraction() * float(w));
        if (!p.opaque(x, y)) continue;
        stroke(x, y, int(draws.fraction() * float(strokeLength(length))) + 3);
    }
}

// The starts of the stroke effects: each pass takes a random row, then its columns' draws.
// The draws come in this order so that a run repeats after a reset of the sequence.
template <class Source, class Progress, class Stroke>
void scatterStrokes(const Source& p, int repeats, int length, Progress progress, Stroke stroke) {
    const int h = p.height;
    SharedDraws draws;
    for (int rep = 0; rep < repeats; ++rep) {
        for (int pass = 0; pass < h; ++pass) {
            progress(int(100 * int64_t(pass) / h));
            const int y = int(draws.fraction() * float(h));
            strokePass(p, draws, y, length, stroke);
        }
    }
}

// A pass of scatterStrokes: its row and the state its column draws start from.
struct StrokePass {
    int y;
    uint32_t state;
};

// The passes of scatterStrokes drawn without painting, for strokes that draw nothing
// themselves; the shared sequence moves on as the strokes would move it. The top draw
// (32767) gives row h, past the layer: that pass still draws its columns, finds no opaque
// pixel there and is not kept.
template <class Source>
std::vector<StrokePass> planStrokePasses(const Source& p, int repeats, int length) {
    const int h = p.height;
    std::vector<StrokePass> passes;
    passes.reserve(size_t(std::max(repeats, 0)) * size_t(h));
    OwnDraws draws{Rand15::State()};
    for (int rep = 0; rep < repeats; ++rep)
        for (int pass = 0; pass < h; ++pass) {
            const int y = int(draws.fraction() * float(h));
            if (y >= 0 && y < h) passes.push_back({y, draws.state});
            strokePass(p, draws, y, length, [](int, int, int) {});
        }
    Rand15::SetState(draws.state);
    return passes;
}

// Runs planned passes over bands of rows on the shared pool. A pass changes rows
// y - reach .. y + reach alone, so a band repeats, in their order, the passes that reach
// it, and keeps to its own rows: work(first, last, passes, progress) with the indices of
// those passes. Each pixel sees the same strokes in the same order as in one run, so any
// thread count paints the same bytes. progress (percent) runs on the caller's thread.
template <class Work, class Progress>
void strokeBands(int height, const std::vector<StrokePass>& passes, int reach, Progress progress,
                 Work work) {
    // The pass indices by row, each row's in pass order.
    std::vector<int> start(size_t(height) + 1, 0), order(passes.size());
    for (const StrokePass& pass : passes)
        ++start[size_t(pass.y) + 1];
    for (int y = 0; y < height; ++y)
        start[size_t(y) + 1] += start[size_t(y)];
    std::vector<int> fill(start.begin(), start.end() - 1);
    for (size_t k = 0; k < passes.size(); ++k)
        order[size_t(fill[size_t(passes[k].y)]++)] = int(k);
    RowPool& pool = RowPool::Shared();
    // On one thread a single band, which repeats no pass and reports as it goes.
    const int minRows = pool.Threads() > 1 ? 64 : std::max(height, 1);
    RowPool::Shared().Run(
        height, minRows,
        [&](int first, int last) {
            const int lo = std::max(first - reach, 0), hi = std::min(last + reach, height);
            std::vector<int> mine(order.begin() + start[size_t(lo)],
                                  order.begin() + start[size_t(hi)]);
            std::sort(mine.begin(), mine.end());
            const bool whole = first == 0 && last == height;
            work(first, last, mine, [&](size_t done) {
                if (whole)
                    progress(int(100 * int64_t(done) / int64_t(std::max<size_t>(mine.size(), 1))));
            });
        },
        [&](int rowsDone) {
            if (rowsDone < height) progress(int(100 * int64_t(rowsDone) / height));
        });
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
void drawFromWindow(const LuminanceWindow& h, uint8_t out[3], OwnDraws& draws) {
    const int total = h.Total();
    if (total <= 0) return;
    for (int draw = 0; draw <= 10000; ++draw) {
        const int f = std::clamp(int(int64_t(draws.next() + 1) * total / 32768), 0, 10000);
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
    const int h = p.height;
    std::vector<uint8_t> keys(p.colours.size());
    RowPool::Shared().Run(h, 64, [&](int first, int last) {
        for (size_t i = size_t(first) * w; i < size_t(last) * w; ++i)
            keys[i] = uint8_t(luminance(p.colours[i]));
    });
    // Rows first..last-1 into out, the draws from draws; carried and started run on from
    // the row before.
    auto paintRows = [&](EffectPixels& out, int first, int last, OwnDraws& draws,
                         uint8_t carried[3], bool& started, bool report) {
        LuminanceWindow window((2 * r + 1) * (2 * r + 1));
        int rowFirst = 0, rowLast = 0;
        auto column = [&](int x, bool add) {
            size_t at = size_t(rowFirst) * w + size_t(x);
            for (int j = rowFirst; j <= rowLast; ++j, at += size_t(w)) {
                const uint64_t packed = LuminanceWindow::Pack(p.colours[at]);
                add ? window.Add(keys[at], packed) : window.Remove(keys[at], packed);
            }
        };
        for (int y = first; y < last; ++y) {
            if (report) ReportProgress(int(100 * int64_t(y) / h));
            const uint8_t* alpha = p.alphaRow(y);
            // The window x-r..x+r, y-r..y+r cut to the layer, moved one column at a time.
            rowFirst = std::max(y - r, 0);
            rowLast = std::min(y + r, h - 1);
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
                drawFromWindow(window, carried, draws);
                out.Paint(x, y, fromBytes(carried), false);
            }
        }
    };
    // A window's draw fails only when it gives f = 0 and no pixel of luminance 0 is in the
    // window, which a count of those pixels tells ahead. So each pixel's number of draws,
    // and the state each row starts from, are known before any window is built; unless some
    // pixel fails all its draws and keeps the colour before it, the rows need nothing from
    // each other and go in bands.
    auto oneRun = [&] {
        OwnDraws draws{Rand15::State()};
        uint8_t carried[3] = {0, 0, 0};
        bool started = false;
        paintRows(px, 0, h, draws, carried, started, true);
        Rand15::SetState(draws.state);
        return true;
    };
    // One thread gains nothing by planning ahead.
    if (RowPool::Shared().Threads() <= 1) return oneRun();
    std::vector<uint8_t> zeroNear(keys.size());
    RowPool::Shared().Run(h, 16, [&](int first, int last) {
        std::vector<int> zeros(static_cast<size_t>(w));
        for (int y = first; y < last; ++y) {
            std::fill(zeros.begin(), zeros.end(), 0);
            for (int j = std::max(y - r, 0); j <= std::min(y + r, h - 1); ++j) {
                const uint8_t* k = keys.data() + size_t(j) * w;
                for (int x = 0; x < w; ++x)
                    zeros[size_t(x)] += k[x] == 0;
            }
            int sum = 0;
            for (int x = 0; x <= std::min(r, w - 1); ++x)
                sum += zeros[size_t(x)];
            uint8_t* near = zeroNear.data() + size_t(y) * w;
            for (int x = 0; x < w; ++x) {
                if (x > 0) {
                    if (x + r < w) sum += zeros[size_t(x + r)];
                    if (x - 1 - r >= 0) sum -= zeros[size_t(x - 1 - r)];
                }
                near[x] = sum > 0;
            }
        }
    });
    std::vector<uint32_t> rowStates(static_cast<size_t>(h));
    OwnDraws ahead{Rand15::State()};
    bool allDrawn = true;
    for (int y = 0; y < h; ++y) {
        rowStates[size_t(y)] = ahead.state;
        const int rows = std::min(y + r, h - 1) - std::max(y - r, 0) + 1;
        const uint8_t* alpha = p.alphaRow(y);
        const uint8_t* near = zeroNear.data() + size_t(y) * w;
        for (int x = 0; x < w; ++x) {
            if (alpha[x] == 0) continue;
            const int64_t total = int64_t(rows) * (std::min(x + r, w - 1) - std::max(x - r, 0) + 1);
            int draw = 0;
            while (draw <= 10000 && (int64_t(ahead.next()) + 1) * total < 32768 && !near[x])
                ++draw;
            allDrawn = allDrawn && draw <= 10000;
        }
    }
    if (allDrawn) {
        std::atomic<bool> painted{false};
        RowPool::Shared().Run(
            h, 8,
            [&](int first, int last) {
                EffectPixels band = px;
                band.DeferMark();
                OwnDraws draws{rowStates[size_t(first)]};
                uint8_t carried[3] = {0, 0, 0};
                bool started = false;
                paintRows(band, first, last, draws, carried, started, false);
                if (band.Painted()) painted = true;
            },
            [&](int rowsDone) { ReportProgress(int(100 * int64_t(rowsDone) / h)); });
        if (painted) px.MarkPainted();
        Rand15::SetState(ahead.state);
        return true;
    }
    return oneRun();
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
                     MakeRgbValue(darken(RgbRed(colour), RgbRed(ref)),
                                  darken(RgbGreen(colour), RgbGreen(ref)),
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
    const std::vector<StrokePass> passes = planStrokePasses(p, repeats, length);
    std::atomic<bool> painted{false};
    // A stroke keeps within one row of its pass's row.
    strokeBands(
        p.height, passes, 1, [this](int percent) { ReportProgress(percent); },
        [&](int first, int last, const std::vector<int>& mine, auto&& progress) {
            EffectPixels band = px;
            band.DeferMark();
            for (size_t i = 0; i < mine.size(); ++i) {
                progress(i);
                const StrokePass& pass = passes[size_t(mine[i])];
                OwnDraws draws{pass.state};
                strokePass(p, draws, pass.y, length, [&](int x, int y, int n) {
                    const uint32_t c = p.at(x, y);
                    const float slope = strokeSlope(map, size_t(y) * w + x);
                    for (int k = 1; k <= n; ++k) {
                        const int offset = int(slope * float(k));
                        if (std::abs(offset) > 1) break;
                        const int yy = y + offset;
                        if (yy >= first && yy < last && p.opaque(x + k, yy))
                            band.Paint(x + k, yy, c, false);
                    }
                });
            }
            if (band.Painted()) painted = true;
        });
    if (painted) px.MarkPainted();
    return true;
} catch (const std::bad_alloc&) {
    SetLastError("can't allocate memory");
    return false;
}

namespace {

// Eight-lane vectors that row r of the oil dab's round part needs: its lanes plus up to
// seven before them, wherever its first lane falls.
constexpr int oilVectorsOfRow(int r) {
    constexpr int reach = 4, radius = 6, lanes = 8;
    int half = -1;
    for (int dx = 0; dx <= reach; ++dx)
        if (dx * dx + (r - reach) * (r - reach) < radius * radius / 2) half = dx;
    return (lanes - 1 + 3 * (2 * half + 1) + lanes - 1) / lanes;
}

// The oil paint's dabs, the soft brush of radius 6, on the work rows of one stroke pass.
// Every stroke of a pass starts on the pass's row and keeps within one row of it, and a
// dab changes only pixels within kReach of its centre (5 x 5 / 18 is past 1), so a pass
// changes rows y - 5 .. y + 5 alone. Those rows are held as floats with margins that no
// dab reaches past, and go back to bytes once when the pass ends: each dab blends eight
// lanes at a time with no clipping and no conversion. Its float products and sum are the
// soft brush's, each result truncated again, and a lane of weight 1 (paint share 0) keeps
// its value, so the bytes equal dabs painted one by one. Pixels the selection leaves out
// are blended in the band too but never written back: no pixel's blend reads another.
class OilBand {
public:
    static constexpr int kRadius = 6;
    static constexpr int kReach = 4;
    static constexpr int kRows = 2 * kReach + 3;
    static constexpr int kMargin = 8;
    static constexpr int kLanes = 8;

    // Rows rowFirst..rowLast-1 are the band's own: only they are read and written back.
    OilBand(EffectPixels& px, bool wide, int rowFirst, int rowLast)
        : m_px(px), m_width(px.Width()), m_wide(wide), m_rowFirst(rowFirst), m_rowLast(rowLast) {
        m_rowLanes = (3 * (m_width + 2 * kMargin) + kLanes - 1) / kLanes * kLanes + kLanes;
        m_store.assign(size_t(kRows) * m_rowLanes + kLanes, 0.0f);
        m_band = m_store.data();
        while (reinterpret_cast<uintptr_t>(m_band) % (kLanes * sizeof(float)) != 0)
            ++m_band;
        m_centreStride = m_width + 2 * kMargin + 32;
        m_centres.assign(size_t(kCentreRows) * m_centreStride, 0);
        m_touched.assign(size_t(m_width) + 16, 0);
        std::fill_n(m_halfWidth, 2 * kReach + 1, -1);
        buildPlans();
        // Rows the selection holds in full, each checked once instead of per pass.
        m_wholeRow.assign(size_t(std::max(rowLast - rowFirst, 0)), 0);
        for (int y = rowFirst; y < rowLast; ++y) {
            int covered = 0;
            const uint8_t* mask = px.MaskRow(y, covered);
            m_wholeRow[size_t(y - rowFirst)] =
                mask && covered >= m_width &&
                std::find(mask, mask + m_width, uint8_t(0)) == mask + m_width;
        }
    }

    // The colour (0x00RRGGBB) of the dabs that follow.
    void SetPaint(RgbValue paint) {
        const float bytes[3] = {float(paint & 0xFF), float((paint >> 8) & 0xFF),
                                float((paint >> 16) & 0xFF)};
        // Lane i of vector v holds channel (8 v + i) mod 3, which (v mod 3) decides: the
        // channels from channel 2v mod 3 on. The patterns repeat so that a dab's vectors
        // find theirs without a remainder. They are made in registers: stores of single
        // lanes read back as vectors would stall.
#if defined(__SSE2__)
        const __m128 b = _mm_set1_ps(bytes[0]), g = _mm_set1_ps(bytes[1]),
                     r = _mm_set1_ps(bytes[2]);
        // Lanes from channel c: (c, c+1, c+2, c) and (c+1, c+2, c, c+1).
        const __m128 bgrb =
            _mm_shuffle_ps(_mm_unpacklo_ps(b, g), _mm_unpacklo_ps(r, b), _MM_SHUFFLE(1, 0, 1, 0));
        const __m128 grbg =
            _mm_shuffle_ps(_mm_unpacklo_ps(g, r), _mm_unpacklo_ps(b, g), _MM_SHUFFLE(1, 0, 1, 0));
        const __m128 rbgr =
            _mm_shuffle_ps(_mm_unpacklo_ps(r, b), _mm_unpacklo_ps(g, r), _MM_SHUFFLE(1, 0, 1, 0));
        const __m128 halves[3][2] = {{bgrb, grbg}, {rbgr, bgrb}, {grbg, rbgr}};
        for (int t = 0; t < kPatterns; ++t) {
            _mm_store_ps(m_paint[t], halves[t % 3][0]);
            _mm_store_ps(m_paint[t] + 4, halves[t % 3][1]);
        }
#else
        for (int t = 0; t < kPatterns; ++t)
            for (int i = 0; i < kLanes; ++i)
                m_paint[t][i] = bytes[(2 * t + i) % 3];
#endif
    }

    // The dab at (x, y) of a stroke that started on row passRow, as
    // ZuGrim::SoftBrushDab(px, 0, x, y, paint, 6, true) paints it.
    void Dab(int x, int y, int passRow) {
        if (passRow != m_centre) {
            Flush();
            load(passRow);
        }
        const int base = 3 * (x + kMargin - kReach);
        const int vector = base / kLanes;
        const int band = y - passRow + 1;
        float* origin = m_band + size_t(band) * m_rowLanes + size_t(vector) * kLanes;
        blend(origin, m_plans[base % kLanes], vector % 3);
        m_centres[size_t(band) * m_centreStride + kMargin + x] = 0xFF;
        m_first = std::min(m_first, x - kReach);
        m_last = std::max(m_last, x + kReach);
    }

    // The pass's rows back into the work planes: the selected pixels' colours, and alpha
    // 255 where a dab blended.
    void Flush() {
        if (m_centre == kNone) return;
        const int lo = std::max(m_first, 0);
        const int hi = std::min(m_last, m_width - 1);
        bool painted = false;
        for (int b = 0; b < kRows && lo <= hi; ++b) {
            const int j = m_centre - kReach - 1 + b;
            if (j < m_rowFirst || j >= m_rowLast) continue;
            const float* lanes = m_band + size_t(b) * m_rowLanes + 3 * kMargin;
            bool reached = false;
            const uint8_t* touched = touchedRow(b, lo, hi, reached);
            uint8_t* out = m_px.WorkRow(j);
            uint8_t* alpha = m_px.WorkAlphaRow(j);
            if (m_wholeRow[size_t(j - m_rowFirst)]) {
                storeBytes(lanes + 3 * lo, out + 3 * lo, 3 * (hi - lo + 1));
                painted = painted || reached;
                if (alpha && reached) orBytes(alpha + lo, touched + lo, hi - lo + 1);
                continue;
            }
            int covered = 0;
            const uint8_t* mask = m_px.MaskRow(j, covered);
            if (!mask) continue;
            for (int i = lo; i <= std::min(hi, covered - 1); ++i) {
                if (mask[i] == 0) continue;
                for (int c = 0; c < 3; ++c)
                    out[3 * i + c] = uint8_t(int(lanes[3 * i + c]));
                if (!touched[i]) continue;
                painted = true;
                if (alpha) alpha[i] = 255;
            }
        }
        if (painted) m_painted = true;
        if (m_first <= m_last)
            for (int c = 0; c < kCentreRows; ++c)
                std::memset(m_centres.data() + size_t(c) * m_centreStride + kMargin + m_first, 0,
                            size_t(m_last - m_first + 1));
        m_centre = kNone;
    }

    // Whether a flush wrote a dab's pixel; the caller marks the layer.
    bool Painted() const {
        return m_painted;
    }

    // The rows of the round part, and the vectors each of them needs wherever its first
    // lane falls in a vector.
    static constexpr int kSpan = 2 * kReach + 1;
    static constexpr int kVectors[kSpan] = {
        oilVectorsOfRow(0), oilVectorsOfRow(1), oilVectorsOfRow(2),
        oilVectorsOfRow(3), oilVectorsOfRow(4), oilVectorsOfRow(5),
        oilVectorsOfRow(6), oilVectorsOfRow(7), oilVectorsOfRow(8)};
    struct alignas(32) Vector {
        float lane[kLanes];
    };
    // One row of the dab for one place of its first lane: the offset of its first vector
    // from the dab's, the first paint pattern, and the weights to keep and the paint's
    // shares, kVectors of each.
    struct RowPlan {
        int32_t offset;
        int32_t paint;
        const Vector* keep;
        const Vector* share;
    };

private:
    static constexpr int kNone = INT_MIN;
    static constexpr int kCentreRows = 3;

    // Which pixels of band row b from lo to hi some dab reached (0xFF), and in reached
    // whether any: the dab centres of the three centre rows widened by the round part's
    // half width on each row of it. A mark past hi comes from a centre that also marks
    // its own column, so the last vector's tail never tells a lie.
    const uint8_t* touchedRow(int b, int lo, int hi, bool& reached) {
        uint8_t* out = m_touched.data();
#if defined(__SSE2__)
        __m128i any = _mm_setzero_si128();
#else
        uint8_t any = 0;
#endif
        for (int i = lo; i <= hi; i += 16) {
#if defined(__SSE2__)
            __m128i t = _mm_setzero_si128();
#else
            uint8_t t[16] = {};
#endif
            for (int c = 0; c < kCentreRows; ++c) {
                const int dy = b - c - kReach;
                if (dy < -kReach || dy > kReach) continue;
                const int a = m_halfWidth[dy + kReach];
                const uint8_t* centres =
                    m_centres.data() + size_t(c) * m_centreStride + kMargin + i;
                for (int dx = -a; dx <= a; ++dx) {
#if defined(__SSE2__)
                    t = _mm_or_si128(
                        t, _mm_loadu_si128(reinterpret_cast<const __m128i*>(centres + dx)));
#else
                    for (int q = 0; q < 16; ++q)
                        t[q] |= centres[dx + q];
#endif
                }
            }
#if defined(__SSE2__)
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), t);
            any = _mm_or_si128(any, t);
#else
            std::memcpy(out + i, t, 16);
            for (int q = 0; q < 16; ++q)
                any |= t[q];
#endif
        }
#if defined(__SSE2__)
        reached = _mm_movemask_epi8(any) != 0;
#else
        reached = any != 0;
#endif
        return out;
    }

    static void orBytes(uint8_t* out, const uint8_t* in, int n) {
        int i = 0;
#if defined(__SSE2__)
        for (; i + 16 <= n; i += 16) {
            __m128i* o = reinterpret_cast<__m128i*>(out + i);
            _mm_storeu_si128(
                o, _mm_or_si128(_mm_loadu_si128(o),
                                _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i))));
        }
#endif
        for (; i < n; ++i)
            out[i] |= in[i];
    }

    // The dab's rows for each of the eight places of its first lane in a vector. A lane
    // outside the round part has weight 1 and no share of the paint.
    void buildPlans() {
        const float r2 = float(kRadius) * float(kRadius) / 2.0f;
        int total = 0;
        for (int r = 0; r < kSpan; ++r)
            total += kVectors[r];
        m_weights.assign(size_t(2 * kLanes * total), Vector{});
        Vector* next = m_weights.data();
        for (int phase = 0; phase < kLanes; ++phase)
            for (int r = 0; r < kSpan; ++r) {
                const int dy = r - kReach;
                float keep[64], share[64];
                std::fill_n(keep, 64, 1.0f);
                std::fill_n(share, 64, 0.0f);
                int firstLane = 64;
                for (int dx = -kReach; dx <= kReach; ++dx) {
                    const float k = std::min(1.0f, float(dx * dx + dy * dy) / r2);
                    if (k >= 1.0f) continue;
                    for (int c = 0; c < 3; ++c) {
                        const int lane = phase + 3 * (dx + kReach) + c;
                        keep[lane] = k;
                        share[lane] = 1.0f - k;
                        firstLane = std::min(firstLane, lane);
                    }
                    m_halfWidth[r] = std::max(m_halfWidth[r], std::abs(dx));
                }
                const int first = firstLane / kLanes;
                RowPlan& plan = m_plans[phase][r];
                plan.offset = int32_t(r * m_rowLanes + first * kLanes);
                plan.paint = first % 3;
                plan.keep = next;
                plan.share = next + kVectors[r];
                for (int q = 0; q < kVectors[r]; ++q) {
                    std::copy_n(keep + (first + q) * kLanes, kLanes, next[q].lane);
                    std::copy_n(share + (first + q) * kLanes, kLanes, next[kVectors[r] + q].lane);
                }
                next += 2 * kVectors[r];
            }
    }

    void load(int passRow) {
        m_centre = passRow;
        m_first = INT_MAX;
        m_last = INT_MIN;
        for (int b = 0; b < kRows; ++b) {
            const int j = passRow - kReach - 1 + b;
            if (j < m_rowFirst || j >= m_rowLast) continue;
            loadBytes(m_px.WorkRow(j), m_band + size_t(b) * m_rowLanes + 3 * kMargin, 3 * m_width);
        }
    }

    void blend(float* origin, const RowPlan* plans, int cycle) const;

    static void loadBytes(const uint8_t* in, float* out, int n) {
        int i = 0;
#if defined(__SSE2__)
        const __m128i zero = _mm_setzero_si128();
        for (; i + 16 <= n; i += 16) {
            const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i));
            const __m128i lo = _mm_unpacklo_epi8(b, zero), hi = _mm_unpackhi_epi8(b, zero);
            _mm_storeu_ps(out + i, _mm_cvtepi32_ps(_mm_unpacklo_epi16(lo, zero)));
            _mm_storeu_ps(out + i + 4, _mm_cvtepi32_ps(_mm_unpackhi_epi16(lo, zero)));
            _mm_storeu_ps(out + i + 8, _mm_cvtepi32_ps(_mm_unpacklo_epi16(hi, zero)));
            _mm_storeu_ps(out + i + 12, _mm_cvtepi32_ps(_mm_unpackhi_epi16(hi, zero)));
        }
#endif
        for (; i < n; ++i)
            out[i] = float(in[i]);
    }

    static void storeBytes(const float* in, uint8_t* out, int n) {
        int i = 0;
#if defined(__SSE2__)
        for (; i + 16 <= n; i += 16) {
            const __m128i a = _mm_packs_epi32(_mm_cvttps_epi32(_mm_loadu_ps(in + i)),
                                              _mm_cvttps_epi32(_mm_loadu_ps(in + i + 4)));
            const __m128i b = _mm_packs_epi32(_mm_cvttps_epi32(_mm_loadu_ps(in + i + 8)),
                                              _mm_cvttps_epi32(_mm_loadu_ps(in + i + 12)));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_packus_epi16(a, b));
        }
#endif
        for (; i < n; ++i)
            out[i] = uint8_t(int(in[i]));
    }

    EffectPixels& m_px;
    int m_width;
    bool m_wide;
    int m_rowFirst;
    int m_rowLast;
    bool m_painted = false;
    int m_rowLanes = 0;
    std::vector<float> m_store;
    float* m_band = nullptr;
    int m_centreStride = 0;
    std::vector<uint8_t> m_centres;
    std::vector<uint8_t> m_touched;
    std::vector<Vector> m_weights;
    RowPlan m_plans[kLanes][kSpan] = {};
    int m_halfWidth[2 * kReach + 1];    // -1 where a row reaches no pixel
    static constexpr int kPatterns = 9; // 2 + 2 + 5 at most, a multiple of 3
    alignas(32) float m_paint[kPatterns][kLanes] = {};
    std::vector<uint8_t> m_wholeRow;
    int m_centre = kNone;
    int m_first = INT_MAX;
    int m_last = INT_MIN;
};

#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
#define BRISCA_WIDE_LANES 1
__attribute__((target("avx"))) void blendWide(float* origin, const OilBand::RowPlan* plans,
                                              const float (*paint)[OilBand::kLanes]) {
#pragma GCC unroll 16
    for (int r = 0; r < OilBand::kSpan; ++r) {
        const OilBand::RowPlan& plan = plans[r];
        float* p = origin + plan.offset;
        const float(*pattern)[OilBand::kLanes] = paint + plan.paint;
#pragma GCC unroll 16
        for (int q = 0; q < OilBand::kVectors[r]; ++q, p += OilBand::kLanes) {
            const __m256 sum = _mm256_add_ps(
                _mm256_mul_ps(_mm256_load_ps(plan.keep[q].lane), _mm256_load_ps(p)),
                _mm256_mul_ps(_mm256_load_ps(plan.share[q].lane), _mm256_load_ps(pattern[q])));
            _mm256_store_ps(p, _mm256_round_ps(sum, _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC));
        }
    }
}

// The eight-lane vectors, where the processor has them and BRISCA_NO_AVX is not set.
bool wideLanes() {
    static const bool avx = __builtin_cpu_supports("avx");
    return avx && !std::getenv("BRISCA_NO_AVX");
}
#else
bool wideLanes() {
    return false;
}
#endif

void OilBand::blend(float* origin, const RowPlan* plans, int cycle) const {
#if defined(BRISCA_WIDE_LANES)
    if (m_wide) {
        blendWide(origin, plans, m_paint + cycle);
        return;
    }
#endif
    for (int r = 0; r < kSpan; ++r) {
        const RowPlan& plan = plans[r];
        float* p = origin + plan.offset;
        const float(*pattern)[kLanes] = m_paint + cycle + plan.paint;
        for (int q = 0; q < kVectors[r]; ++q, p += kLanes)
            for (int i = 0; i < kLanes; ++i)
                p[i] =
                    float(int(plan.keep[q].lane[i] * p[i] + plan.share[q].lane[i] * pattern[q][i]));
    }
}

} // namespace

bool ZuGrim::OilPaint(const float* map, ImageState& state, int layer, int length) try {
    EffectPixels px(*this, state, layer);
    if (!px.Valid()) return true;
    const int w = px.Width();
    const uint8_t* mask = EffectMaskOfSize(w, px.Height());
    // One stroke: a dab at each step until a marked pixel; dab(xx, yy, colour) paints.
    auto stroke = [&](const auto& source, int x, int y, int n, bool& tried, auto&& dab) {
        const uint32_t c = source.at(x, y);
        const float slope = strokeSlope(map, size_t(y) * w + x);
        // Steps past the right edge paint nothing and draw nothing.
        for (int k = 1; k <= n && x + k < w; ++k) {
            const int offset = int(slope * float(k));
            if (std::abs(offset) > 1) break;
            const int xx = x + k;
            const int yy = y + offset;
            if (!source.opaque(xx, yy)) continue;
            if (mask && mask[size_t(yy) * w + xx]) break;
            tried = true;
            dab(xx, yy, c);
        }
    };
    if (px.DirectRows()) {
        // The dabs write the work planes only, so the strokes may read the layer in place.
        const LayerSource source(px);
        const std::vector<StrokePass> passes = planStrokePasses(source, 1, length);
        const bool wide = wideLanes();
        std::atomic<bool> painted{false}, tried{false};
        strokeBands(
            px.Height(), passes, OilBand::kReach + 1,
            [this](int percent) { ReportProgress(percent); },
            [&](int first, int last, const std::vector<int>& mine, auto&& progress) {
                OilBand band(px, wide, first, last);
                bool triedHere = false;
                for (size_t i = 0; i < mine.size(); ++i) {
                    progress(i);
                    const StrokePass& pass = passes[size_t(mine[i])];
                    OwnDraws draws{pass.state};
                    strokePass(source, draws, pass.y, length, [&](int x, int y, int n) {
                        bool paintSet = false;
                        stroke(source, x, y, n, triedHere, [&](int xx, int yy, uint32_t c) {
                            if (!paintSet) band.SetPaint(c);
                            paintSet = true;
                            band.Dab(xx, yy, y);
                        });
                    });
                }
                band.Flush();
                if (band.Painted()) painted = true;
                if (triedHere) tried = true;
            });
        if (tried) m_bUseEffectMask = 1;
        if (painted) px.MarkPainted();
    } else {
        Plane p;
        loadPlane(px, p);
        bool tried = false;
        scatterStrokes(
            p, 1, length, [this](int percent) { ReportProgress(percent); },
            [&](int x, int y, int n) {
                stroke(p, x, y, n, tried, [&](int xx, int yy, uint32_t c) {
                    m_bUseEffectMask = 1;
                    // The brush takes the user interface's colour order.
                    SoftBrushDab(px, 0, xx, yy, SwapRedBlue(c), OilBand::kRadius, true);
                });
            });
    }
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
    scatterStrokes(
        p, 2, length, [this](int percent) { ReportProgress(percent); },
        [&](int x, int y, int n) {
            const int half = int(float(n) * -0.5f);
            const bool aheadInside = x - half >= 0 && x - half < w && y - half >= 0 && y - half < h;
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
