/*
 * Draws brush, eraser, spray and selection strokes by walking a line or a circle and stamping a
 * small dab at each point. DrawLine sends walkLine's points to SoftBrushDab or into the selection
 * mask, while DrawCircle and SprayCircle share visitCircle. Spray resets the stamp window and the
 * effect mask, lets SprayDab mark the window ring by ring, and then reads the marks to close gaps,
 * so that order has to stay. The dabs paint through EffectPixels into the work planes;
 * PaintLayerPixel can write the layer's own rows instead.
 */
#include "image/ZuGrim.h"

#include "image/EffectPixels.h"
#include "image/FloatBlend.h"
#include "platform/CheckedSize.h"
#include "platform/Rand15.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

int channel(RgbValue c, int shift) {
    return int((c >> shift) & 0xFF);
}

int clampToInt(int64_t v) {
    return static_cast<int>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

// Ring points of a circle in the order the brush and the spray visit them: the four axis
// points, then eight per step while the step is below the other coordinate, then the
// four diagonals when the two meet. Stops early when visit returns false. No ring wider
// than a few pictures can reach a layer from a centre near it, so radii stop there.
template <typename Visit> bool visitCircle(int centreX, int centreY, int radius, Visit visit) {
    const int64_t cx = centreX, cy = centreY;
    const int64_t r = std::clamp<int64_t>(radius, -4 * kMaxPictureSide, 4 * kMaxPictureSide);
    auto at = [&](int64_t x, int64_t y) { return visit(clampToInt(x), clampToInt(y)); };
    if (!at(cx, cy + r) || !at(cx, cy - r) || !at(cx + r, cy) || !at(cx - r, cy)) return false;
    int64_t i = 1;
    int64_t c = 0;
    // Radius 4 meets the diagonals: steps 1 and 2 have c = 4 and c = 3 and give eight points each,
    // then step 3 has c = 3 and ends the loop with c equal to i. Radius 5 ends at step 4 with c =
    // 3, so no diagonals follow.
    for (;; ++i) {
        const double inner = double(r) * double(r) - double(i) * double(i);
        c = inner >= 0 ? static_cast<int64_t>(std::sqrt(inner) + 0.5) : 0;
        if (i >= c) break;
        const int64_t points[8][2] = {{cx + i, cy + c}, {cx + i, cy - c}, {cx - i, cy + c},
                                      {cx - i, cy - c}, {cx + c, cy + i}, {cx + c, cy - i},
                                      {cx - c, cy + i}, {cx - c, cy - i}};
        for (const auto& p : points)
            if (!at(p[0], p[1])) return false;
    }
    if (c == i) {
        const int64_t points[4][2] = {
            {cx + i, cy + c}, {cx + i, cy - c}, {cx - i, cy + c}, {cx - i, cy - c}};
        for (const auto& p : points)
            if (!at(p[0], p[1])) return false;
    }
    return true;
}

// Steps of a line from its length and scale, as an int: the walk skips what lies off the
// layer, so a long line costs no more than a short one.
int64_t lineSteps(int a, int b, double scale) {
    const double n = std::fabs(double(b) - double(a)) * scale;
    // Catches a NaN as well as a negative scale, since both fail the comparison, and leaves a walk
    // of no steps.
    if (!(n >= 0)) return 0;
    return static_cast<int64_t>(std::min(n, double(INT_MAX)));
}

// Columns left <= x < right and rows bottom <= y < top where a line's plots can matter.
struct PlotWindow {
    int64_t left, bottom, right, top;
};

// The Bresenham walk of nx and ny steps from (x1, y1), plotting only the steps that fall in
// the window. The along coordinate moves by one a step and the across one is known in
// closed form, so the steps before and after the window are never walked.
template <typename Plot>
void walkLine(int x1, int y1, int64_t nx, int64_t ny, int sx, int sy, const PlotWindow& window,
              Plot plot) {
    const bool alongY = nx < ny;
    const int64_t major = alongY ? ny : nx;
    const int64_t minor = alongY ? nx : ny;
    const int alongSign = alongY ? sy : sx;
    const int acrossSign = alongY ? sx : sy;
    const int64_t alongStart = alongY ? y1 : x1;
    const int64_t acrossStart = alongY ? x1 : y1;
    const int64_t alongLow = alongY ? window.bottom : window.left;
    const int64_t alongHigh = alongY ? window.top : window.right;
    const int64_t acrossLow = alongY ? window.left : window.bottom;
    const int64_t acrossHigh = alongY ? window.right : window.top;
    // Steps count from the line's start, so walking backwards swaps which window edge is met
    // first. From 100 down into columns 0 to 49, first is 100 - 49 = 51 and last, on a long enough
    // line, is 100.
    const int64_t first =
        std::max<int64_t>(0, alongSign > 0 ? alongLow - alongStart : alongStart - (alongHigh - 1));
    const int64_t last =
        std::min(major, alongSign > 0 ? alongHigh - 1 - alongStart : alongStart - alongLow);
    if (first > last) return;
    // Across steps taken before step `first`; major stays below 2^31, so nothing overflows.
    auto ceilDiv = [](int64_t a, int64_t b) { return a >= 0 ? (a + b - 1) / b : -((-a) / b); };
    // With 10 steps in x, 4 in y and first = 5, the quotient is (40 - 10) / 20, rounded up to 2: a
    // walk from step 0 would have moved across at steps 1 and 3. A line of no steps has major 0
    // and must skip the division.
    const int64_t taken = major > 0 ? ceilDiv(2 * minor * first - major, 2 * major) : 0;
    int64_t t = 2 * minor - major + 2 * minor * first - 2 * major * taken;
    int64_t along = alongStart + alongSign * first;
    int64_t across = acrossStart + acrossSign * taken;
    for (int64_t step = first; step <= last; ++step) {
        // Only the across coordinate needs a test, as first and last already hold the along one
        // inside the window.
        if (across >= acrossLow && across < acrossHigh) {
            const int64_t x = alongY ? across : along;
            const int64_t y = alongY ? along : across;
            plot(int(x), int(y));
        }
        along += alongSign;
        if (t >= 1) {
            across += acrossSign;
            t += 2 * minor - 2 * major;
        } else {
            t += 2 * minor;
        }
    }
}

// Coordinates come in 64 bits so that the neighbour of an end at the int limit cannot wrap. The
// offset is checked against maskBytes too, so a buffer shorter than width times height is not
// overrun.
void writeMask(ImageState& state, int64_t x, int64_t y, uint8_t value) {
    if (!state.selectionMask || x < 0 || y < 0 || x >= state.maskWidth || y >= state.maskHeight)
        return;
    const int64_t at = y * state.maskWidth + x;
    if (at < state.maskBytes) state.selectionMask[at] = value;
}

} // namespace

// ---- Square dab

void ZuGrim::PaintDab(int x, int y, RgbValue colour, uint8_t size, ImageState& state, int layer,
                      uint8_t selectionOnly, int featherRadius) const {
    EffectPixels px(*this, state, layer);
    PaintDab(px, x, y, colour, size, selectionOnly != 0, featherRadius);
}

void ZuGrim::PaintDab(EffectPixels& px, int x, int y, RgbValue colour, int size, bool selectionOnly,
                      int featherRadius) const {
    const int n = size;
    if (!px.Valid() || n <= 0) return;
    // A square that passes the far edge is dropped whole, while one that passes the near edge is
    // cut further down. Making this 64-bit test first also keeps the int sums of x, y and n below
    // from overflowing.
    if (int64_t(x) + n - 1 >= px.Width() || int64_t(y) + n - 1 >= px.Height()) return;
    if (x + n - 1 < 0 || y + n - 1 < 0) return;
    if (n == 1 && featherRadius < 1) {
        px.Paint(x, y, colour, selectionOnly);
        return;
    }
    ImageState& state = px.State();
    const int layer = px.Layer();
    uint8_t h = 255;
    // The corner pixel speaks for the whole square: if it is unselected nothing is painted, and
    // otherwise its feather value is the strength used for the square.
    if (selectionOnly) {
        if (GetMaskValue(state, x, y) == 0) return;
        h = GetFeatherValue(state, layer, x, y, false, featherRadius, false);
    }
    if (px.IsText()) {
        if (x >= 0 && y >= 0) px.PaintPixel(x, y, colour, 255, selectionOnly);
        return;
    }
    const int x0 = std::max(x, 0), y0 = std::max(y, 0);
    if (px.IsIndexed()) {
        for (int j = y0; j < y + n; ++j)
            for (int i = x0; i < x + n; ++i)
                px.PaintPixel(i, j, colour, h, selectionOnly);
        return;
    }
    // Rows more than 3 from the dab's middle are pulled toward the layer's own colour, by
    // (|r| - 3) / half at the first and last rows.
    const int half = n / 2;
    const int p[3] = {channel(colour, 0), channel(colour, 8), channel(colour, 16)};
    for (int i = x0; i < x + n; ++i) {
        for (int j = y; j < y + n; ++j) {
            if (j < 0) continue;
            if (selectionOnly && px.Mask(i, j) == 0) return;
            // A distance above 3 needs a half of at least 4, so the division below never meets 0.
            // With size 9, half is 4 and the first row has r = 4, a pull of 1/4: paint 200 over a
            // layer's 100 gives 175.
            const int r = std::abs(half - (j - y));
            RgbValue c = colour;
            if (r > 3) {
                const RgbValue own = px.Colour(i, j);
                int out[3];
                for (int k = 0; k < 3; ++k) {
                    const int l = channel(own, 8 * k);
                    out[k] = static_cast<int>(float(p[k]) -
                                              float(p[k] - l) * float(r - 3) / float(half));
                }
                c = RgbValue(out[0]) | (RgbValue(out[1]) << 8) | (RgbValue(out[2]) << 16);
            }
            px.PaintPixel(i, j, c, h, selectionOnly);
        }
    }
}

void ZuGrim::PaintDabColor(int x, int y, ColorRef colour, uint8_t size, ImageState& state,
                           int layer, uint8_t selectionOnly, int featherRadius) const {
    PaintDab(x, y, SwapRedBlue(colour), size, state, layer, selectionOnly, featherRadius);
}

// Sets one opaque pixel without consulting the selection here. With a canvas palette it goes to
// the work plane as an index; on a 24-bit layer it goes into the layer's own colour rows, blue
// byte first.
void ZuGrim::PaintLayerPixel(int x, int y, ColorRef colour, ImageState& state, int layer) const {
    if (!IsInsideLayer(state, layer, x, y)) return;
    LayerRecord& r = state.layers[layer];
    const RgbValue c = SwapRedBlue(colour);
    if (state.paletteEntries != 0) {
        SetWorkPixelIndex(state, layer, x, y, FindCanvasPaletteIndex(state, c));
        SetWorkAlpha(state, layer, x, y, 255, true);
    } else if (state.bitsPerPixel == 24 && !IsTextKind(r.kind) && r.colourRows) {
        const int64_t at = int64_t(y) * r.rowBytes + int64_t(x) * 3;
        if (at + 3 <= r.colourBytes) {
            uint8_t* d = r.colourRows.get() + at;
            d[0] = static_cast<uint8_t>(c);
            d[1] = static_cast<uint8_t>(c >> 8);
            d[2] = static_cast<uint8_t>(c >> 16);
        }
        SetLayerAlpha(state, layer, x, y, 255);
    }
    r.hasPicture = 1;
}

void ZuGrim::FeatherSelection(ImageState& state, int layer, int radius) const {
    if (layer < 0 || layer >= kMaxLayers) return;
    const LayerRecord& r = state.layers[layer];
    for (int y = 0; y < r.height; ++y)
        for (int x = 0; x < r.width; ++x) {
            if (GetMaskValue(state, x, y) == 0) continue;
            const int v = GetFeatherValue(state, layer, x, y, true, radius, true);
            // The work alpha is held to 150 at most, while the effect square gets the uncapped
            // value: 200 becomes 150 here and stays 200 there.
            FillWorkAlphaSquare(x, y, std::min(v, 150), 1, state, layer);
            FillEffectSquare(x, y, v, 1, state, layer);
        }
}

// ---- Soft brush and eraser

void ZuGrim::SoftBrushDab(uint8_t alphaMode, int x, int y, ColorRef colour, int radius,
                          ImageState& state, int layer, bool soft) const {
    EffectPixels px(*this, state, layer);
    SoftBrushDab(px, alphaMode, x, y, colour, radius, soft);
}

// Paint mode blends colours toward the paint and sets alpha to 255; alpha mode touches only the
// alpha. Radius 1 has its own rule, and larger ones cover a square from centre - e up to but not
// including centre + e.
void ZuGrim::SoftBrushDab(EffectPixels& px, uint8_t alphaMode, int x, int y, ColorRef colour,
                          int radius, bool soft) const {
    if (!px.Valid() || radius < 1) return;
    ImageState& state = px.State();
    const int layer = px.Layer();
    const RgbValue paint = SwapRedBlue(colour);
    const auto inside = [&px](int i, int j) {
        return i >= 0 && j >= 0 && i < px.Width() && j < px.Height();
    };
    if (radius == 1) {
        if (!inside(x, y)) return;
        if (alphaMode) {
            // 255 becomes 205, and the floor at 0 stops an alpha of 30 from wrapping round to 236.
            // An existing work alpha is replaced only by a lower value, so passing over a pixel
            // again cannot restore it.
            const auto erased = static_cast<uint8_t>(std::max(0, int(px.Alpha(x, y)) - 50));
            if (!px.HasWorkAlpha() || erased < px.WorkAlphaAt(x, y)) px.SetWorkAlpha(x, y, erased);
        } else {
            px.Paint(x, y, paint, true);
            px.SetWorkAlpha(x, y, 255);
        }
        return;
    }
    // The spray's stamp window holds 50 x 50, and the brush keeps to it.
    const int e = std::min(radius, 25);
    // The share of the old colour is the squared distance over r2, so it reaches 1 at about 0.71
    // e. With e = 10, r2 is 50: five pixels out along a row gives 25 / 50, half paint, and five
    // out both ways gives 1, no paint. A hard brush uses 0 throughout and fills the whole square.
    const float r2 = float(e) * float(e) / 2.0f;
    const int p[3] = {channel(paint, 0), channel(paint, 8), channel(paint, 16)};
    // The square cut to the layer, in 64 bits so that no centre wraps.
    const int j0 = int(std::max<int64_t>(0, int64_t(y) - e));
    const int j1 = int(std::min<int64_t>(px.Height(), int64_t(y) + e));
    const int i0 = int(std::max<int64_t>(0, int64_t(x) - e));
    const int i1 = int(std::min<int64_t>(px.Width(), int64_t(x) + e));
    if (!alphaMode && px.DirectRows()) {
        // The same blend on the work rows, the selection read a row span at a time and the
        // weights of the square, which only its size decides, worked out once.
        // The weights below 1 form one run of columns in every row, as they grow with the
        // distance: spans keeps each row's run.
        thread_local float weights[50][50];
        thread_local int spans[50][2];
        thread_local int weightsFor = 0;
        // The sign keeps the soft and hard tables of one size apart. Radius 1 has returned
        // already, so the key is never 0 and the first call on each thread builds the tables.
        const int key = soft ? e : -e;
        if (weightsFor != key) {
            for (int dy = -e; dy < e; ++dy) {
                int* span = spans[dy + e];
                // An inverted run stands for a row with no weight below 1. For a soft e of 2, r2
                // is 2: the row at dy = -2 stays inverted and the pixel loop skips it, while dy =
                // 0 gets columns 1 to 3.
                span[0] = 2 * e;
                span[1] = 0;
                for (int dx = -e; dx < e; ++dx) {
                    const float d2 = float(dx * dx + dy * dy);
                    const float k = soft ? std::min(1.0f, d2 / r2) : 0.0f;
                    weights[dy + e][dx + e] = k;
                    if (k < 1.0f) {
                        span[0] = std::min(span[0], dx + e);
                        span[1] = dx + e + 1;
                    }
                }
            }
            weightsFor = key;
        }
        const uint8_t paintBytes[3] = {uint8_t(p[0]), uint8_t(p[1]), uint8_t(p[2])};
        bool painted = false;
        for (int j = j0; j < j1; ++j) {
            int covered = 0;
            const uint8_t* mask = px.MaskRow(j, covered);
            if (!mask) continue;
            uint8_t* row = px.WorkRow(j);
            uint8_t* workAlpha = px.WorkAlphaRow(j);
            const float* weightRow = weights[j - y + e];
            const int* span = spans[j - y + e];
            const int first = int(std::max<int64_t>(i0, int64_t(x) - e + span[0]));
            // The smallest bound wins, which keeps the mask reads within the covered columns and
            // the weight reads within the square.
            const int end = int(std::min<int64_t>({i1, covered, int64_t(x) - e + span[1]}));
            for (int i = first; i < end; ++i) {
                if (mask[i] == 0) continue;
                const float k = weightRow[i - x + e];
                if (k >= 1.0f) continue;
                uint8_t* w = row + int64_t(i) * 3;
                // The work row is both source and target, so overlapping stamps build up: at k =
                // 0.5, 100 under paint 200 goes to 150 and then to 175.
                BlendThreeChannels(w, w, k, paintBytes, 1.0f - k);
                if (workAlpha) workAlpha[i] = 255;
                painted = true;
            }
        }
        if (painted) px.MarkPainted();
        return;
    }
    for (int j = j0; j < j1; ++j) {
        for (int i = i0; i < i1; ++i) {
            if (px.Mask(i, j) == 0) continue;
            const float d2 = float((x - i) * (x - i) + (y - j) * (y - j));
            const float k = soft ? std::min(1.0f, d2 / r2) : 0.0f;
            // Here k is the share of the alpha that stays: 200 at k = 0.5 gives 100, and a hard
            // eraser gives 0.
            if (alphaMode) {
                // The stamps of one line overlap: none gives back what one before it took,
                // or the line would keep only the rim of its last stamp.
                const auto erased = static_cast<uint8_t>(k * float(px.Alpha(i, j)));
                if (!px.HasWorkAlpha() || erased < px.WorkAlphaAt(i, j))
                    px.SetWorkAlpha(i, j, erased);
                continue;
            }
            // Blending at 1 would leave the colour alone but still set the alpha to 255, making
            // the corners of the square opaque.
            if (k >= 1.0f) continue;
            RgbValue work;
            if (px.DirectRows()) {
                const uint8_t* w = px.WorkRow(j) + int64_t(i) * 3;
                work = RgbValue(w[0]) | (RgbValue(w[1]) << 8) | (RgbValue(w[2]) << 16);
            } else {
                work = GetWorkPixelColor(state, layer, i, j) & 0xFFFFFF;
            }
            int out[3];
            for (int c = 0; c < 3; ++c)
                out[c] =
                    static_cast<int>(k * float(channel(work, 8 * c)) + (1.0f - k) * float(p[c]));
            px.Paint(i, j, RgbValue(out[0]) | (RgbValue(out[1]) << 8) | (RgbValue(out[2]) << 16),
                     true);
            px.SetWorkAlpha(i, j, 255);
        }
    }
}

// ---- Spray

void ZuGrim::Spray(int x, int y, ColorRef colour, int radius, ImageState& state, int layer) {
    if (layer < 0 || layer >= kMaxLayers) return;
    const LayerRecord& rec = state.layers[layer];
    const int window = static_cast<int>(std::clamp<int64_t>(2 * int64_t(radius), 0, 50));
    for (int i = 0; i < window; ++i)
        std::memset(m_stamp[i], 0, size_t(window));
    m_nStampX = clampToInt(int64_t(x) - radius);
    m_nStampY = clampToInt(int64_t(y) - radius);

    m_pEffectMask.reset();
    m_nEffectMaskWidth = m_nEffectMaskHeight = 0;
    if (rec.width > 0 && rec.height > 0) {
        const size_t count = size_t(rec.width) * size_t(rec.height);
        m_pEffectMask = AllocateBytes(count);
        if (m_pEffectMask) {
            std::memset(m_pEffectMask.get(), 0, count);
            m_nEffectMaskWidth = rec.width;
            m_nEffectMaskHeight = rec.height;
        }
    }

    // Rings start at 1, so the centre gets no dab of its own; for a small spray the gap filling
    // below covers it from ring 1's marks above and under it. A ring that is cut short ends the
    // larger ones too.
    for (int i = 1; i < radius; ++i)
        if (!SprayCircle(x, y, i, float(radius), colour, state, layer)) break;

    // A pixel left out between two marked ones of its column takes the colour and alpha of
    // the pixel below it.
    EffectPixels px(*this, state, layer);
    if (!px.Valid()) return;
    // Both neighbours of k are read, so k + 1 has to stay inside the cleared window: a radius of
    // 10 clears 20 entries and k stops at 18, and the cap of 48 keeps k + 1 at 49.
    const int last = int(std::min<int64_t>(2 * int64_t(radius) - 2, 48));
    for (int j = 0; j < window; ++j)
        for (int k = 2; k <= last; ++k) {
            if (m_stamp[j][k] != 0 || m_stamp[j][k - 1] != 1 || m_stamp[j][k + 1] != 1) continue;
            const int64_t gx = int64_t(m_nStampX) + j, gy = int64_t(m_nStampY) + k;
            if (gx < 0 || gx >= px.Width() || gy - 1 < 0 || gy >= px.Height()) continue;
            const int x0 = int(gx), y0 = int(gy);
            px.Paint(x0, y0, GetWorkPixelColor(state, layer, x0, y0 - 1) & 0xFFFFFF, true);
            px.SetWorkAlpha(x0, y0, px.WorkAlphaAt(x0, y0 - 1));
        }
}

// The strength grows with the ring, from near 0 at the centre toward 1 at the rim: ring 5 of a
// spray of 10 has 0.5. SprayDab's 0 for success becomes the true that keeps visitCircle going.
bool ZuGrim::SprayCircle(int x, int y, int ringRadius, float sprayRadius, ColorRef colour,
                         ImageState& state, int layer) {
    const float s = sprayRadius != 0 ? float(ringRadius) / sprayRadius : 0.0f;
    return visitCircle(x, y, ringRadius, [&](int px, int py) {
        return SprayDab(px, py, colour, 1, s, state, layer) == 0;
    });
}

int ZuGrim::SprayDab(int x, int y, ColorRef colour, int size, float strength, ImageState& state,
                     int layer) {
    const int64_t sx = int64_t(x) - m_nStampX, sy = int64_t(y) - m_nStampY;
    if (sx >= 0 && sx < 50 && sy >= 0 && sy < 50) m_stamp[sx][sy] = 1;
    // g is the share of the colour underneath that stays: a strength of 0.5 gives about 0.3 for a
    // random 0 and 0.4 for 32767. Low strengths fall to 0, which is full paint, so the spray thins
    // outward.
    float g = strength + float(Rand15::Next()) / 32767.0f * 0.1f - 0.2f;
    if (g < 0) g = 0;
    if (size < 1) return 0;
    EffectPixels px(*this, state, layer);
    if (!px.Valid() || int64_t(x) + size - 1 >= px.Width() ||
        int64_t(y) + size - 1 >= px.Height() || int64_t(x) + size - 1 < 0 ||
        int64_t(y) + size - 1 < 0)
        return 1;
    const RgbValue paint = SwapRedBlue(colour);
    const uint8_t* marks = m_bUseEffectMask ? EffectMaskOfSize(px.Width(), px.Height()) : nullptr;
    for (int j = std::max(y, 0); j < y + size; ++j)
        for (int i = std::max(x, 0); i < x + size; ++i) {
            if (marks && marks[int64_t(j) * px.Width() + i] == 1) continue;
            // A transparent pixel takes the paint as its base, so the mix yields pure paint and
            // the colour hidden there does not show.
            const RgbValue base =
                px.Alpha(i, j) != 0 ? GetWorkPixelColor(state, layer, i, j) & 0xFFFFFF : paint;
            int out[3];
            for (int k = 0; k < 3; ++k) {
                const int p = channel(paint, 8 * k);
                out[k] = p - static_cast<int>(g * float(p - channel(base, 8 * k)));
            }
            px.Paint(i, j, RgbValue(out[0]) | (RgbValue(out[1]) << 8) | (RgbValue(out[2]) << 16),
                     true);
            px.SetWorkAlpha(i, j, 255);
        }
    return 0;
}

// ---- Lines and circles

bool ZuGrim::DrawLine(uint8_t alphaMode, int kind, int x1, int y1, int x2, int y2, ColorRef colour,
                      int width, ImageState& state, int layer, bool clip, bool soft, double scale) {
    // Kind 2 puts 5 on the four neighbours of both ends, even when the width test below returns
    // early; the line drawn afterwards writes 2 over those it crosses.
    if (kind == 2) {
        for (const Point end : {Point{x1, y1}, Point{x2, y2}}) {
            writeMask(state, int64_t(end.x) + 1, end.y, 5);
            writeMask(state, int64_t(end.x) - 1, end.y, 5);
            writeMask(state, end.x, int64_t(end.y) + 1, 5);
            writeMask(state, end.x, int64_t(end.y) - 1, 5);
        }
    }
    if (clip && width == 0) return false;
    m_bUseEffectMask = 0;

    // Both counts are scaled alike, so a scale of 0.5 keeps the direction and stops about half
    // way.
    const int64_t nx = lineSteps(x1, x2, scale), ny = lineSteps(y1, y2, scale);
    const int sx = x2 >= x1 ? 1 : -1, sy = y2 >= y1 ? 1 : -1;
    if (kind == 0) {
        // A brush stamp reaches 25 pixels past its centre.
        EffectPixels px(*this, state, layer);
        if (!px.Valid()) return true;
        const PlotWindow window{-25, -25, px.Width() + 25, px.Height() + 25};
        walkLine(x1, y1, nx, ny, sx, sy, window,
                 [&](int x, int y) { SoftBrushDab(px, alphaMode, x, y, colour, width, soft); });
    } else if (state.selectionMask) {
        const PlotWindow window{0, 0, state.maskWidth, state.maskHeight};
        walkLine(x1, y1, nx, ny, sx, sy, window, [&](int x, int y) { writeMask(state, x, y, 2); });
    }
    return true;
}

void ZuGrim::DrawCircle(int cx, int cy, int radius, ColorRef colour, int brushRadius,
                        ImageState& state, int layer) const {
    EffectPixels px(*this, state, layer);
    if (!px.Valid()) return;
    // The visitor always returns true, so a ring that leaves the layer is still walked to its end,
    // unlike the spray's.
    visitCircle(cx, cy, radius, [&](int x, int y) {
        SoftBrushDab(px, 0, x, y, colour, brushRadius, true);
        return true;
    });
}

// Passes kind 1, so the mask pixels from one end to the other, both included, become 2. The width
// of 1 is there only to pass the clip test, and the colour is not used.
bool ZuGrim::MarkSelectionLine(int x1, int y1, int x2, int y2, ImageState& state, int layer) {
    return DrawLine(0, 1, x1, y1, x2, y2, 0, 1, state, layer, true, false, 1.0);
}
