/*
 * Paints spots, raindrops, droplets and lens distortions on one layer, going through EffectPixels.
 * Dalmatian and Raindrops share a pattern: placeSpot searches a SpotGrid for a free place, the
 * effect paints there and marks the cells, and later spots keep away from them. DropletColoring
 * instead picks random pixels and hands them to DropletStamp, which draws rings through
 * DropletCircle and DropletDab. Those three share m_stamp and its origin, so both must be set up
 * before the first ring. LensEffect is a single pass that works out, for the pixels of a
 * rectangle, where their colour comes from.
 */
#include "image/ZuGrim.h"

#include "image/EffectPixels.h"
#include "platform/Rand15.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

RgbValue pack(int r, int g, int b) {
    return (RgbValue(std::clamp(r, 0, 255)) << 16) | (RgbValue(std::clamp(g, 0, 255)) << 8) |
           RgbValue(std::clamp(b, 0, 255));
}

double randomFraction() {
    return Rand15::Next() / double(Rand15::kMax);
}

// Truncates toward zero; values past the int range (a huge strength) saturate and NaN is 0.
int truncate(double v) {
    if (!(v == v)) return 0;
    // The bound of 1.0e9 leaves headroom within int, so callers can add a pixel coordinate without
    // overflow.
    return int(std::clamp(v, -1.0e9, 1.0e9));
}

bool inside(int x, int y, int w, int h) {
    return x >= 0 && y >= 0 && x < w && y < h;
}

// Owns the occupancy grid of the spot and drop effects: one byte per layer pixel.
struct SpotGrid {
    int width = 0;
    int height = 0;
    PlaneBytes cells;

    bool Allocate(int w, int h) {
        width = w;
        height = h;
        const size_t n = size_t(w) * size_t(h);
        cells = AllocateBytes(n);
        if (cells) std::memset(cells.get(), 0, n);
        return cells != nullptr;
    }
    void Mark(int x, int y) { cells[size_t(y) * width + x] = 1; }
    // Tests a square around the centre, clipped to the grid: radius 3 at column 1 looks at columns
    // 0 to 4. The centre must lie in the grid, as it is read before any clipping.
    bool Free(int column, int row, int radius) const {
        if (cells[size_t(row) * width + column]) return false;
        const int y0 = std::max(0, row - radius), y1 = std::min(height - 1, row + radius);
        const int x0 = std::max(0, column - radius), x1 = std::min(width - 1, column + radius);
        for (int y = y0; y <= y1; ++y) {
            const uint8_t* p = cells.get() + size_t(y) * width;
            for (int x = x0; x <= x1; ++x)
                if (p[x]) return false;
        }
        return true;
    }
};

// Column and row are the centre. Loops run from -radius to diameter - radius - 1 to span the
// diameter exactly: 8 gives -4 to 3, 7 gives -3 to 3.
struct Spot {
    int diameter;
    int radius;
    int column;
    int row;
};

// Draws the spot's size, then up to 10,000 positions; a crowded layer keeps the last one.
Spot placeSpot(const SpotGrid& grid, int size) {
    Spot s{};
    // With size 25, a draw halfway to kMax gives 0.5 * 20 + 5 = 15. A size below 5 turns the range
    // round: size 1 yields 5 down to 1, and diameter 1 has radius 0.
    s.diameter = truncate(Rand15::Next() * double(size - 5) / Rand15::kMax + 5);
    s.radius = s.diameter / 2;
    for (int tries = 0; tries < 10000; ++tries) {
        // Scaling by height - 1 keeps a draw of kMax on the last row; Free() reads the centre cell
        // unchecked.
        s.row = truncate(Rand15::Next() * double(grid.height - 1) / Rand15::kMax);
        s.column = truncate(Rand15::Next() * double(grid.width - 1) / Rand15::kMax);
        if (grid.Free(s.column, s.row, s.radius)) break;
    }
    return s;
}

// Light and shade of a drop pixel at distance d and angle a from the drop centre.
RgbValue shadeDrop(RgbValue c, float d, float a, float r) {
    auto in = [a](float lo, float hi) { return a > lo && a <= hi; };
    // Rings run from the rim inward, each test relying on the earlier ones having failed. With r =
    // 10, d = 8.5 and a = -1, the 0.8 ring applies and darkens by 40.
    if (d >= 0.9f * r) {
        if (in(-2.25f, 0.0f)) return ZuGrim::DarkenColour(80, c);
        if (in(-2.5f, -2.25f)) return ZuGrim::DarkenColour(40, c);
        if (in(0.0f, 0.25f)) return ZuGrim::DarkenColour(40, c);
    } else if (d >= 0.8f * r) {
        if (in(-1.5f, -0.75f)) return ZuGrim::DarkenColour(40, c);
        if (in(-0.75f, 0.1f)) return ZuGrim::DarkenColour(30, c);
        if (in(-2.35f, -1.5f)) return ZuGrim::DarkenColour(30, c);
    } else if (d >= 0.7f * r) {
        if (in(-2.0f, -0.1f)) return ZuGrim::DarkenColour(20, c);
        if (in(1.9f, 2.5f)) return ZuGrim::LightenColour(60, c);
    } else if (d >= 0.6f * r) {
        if (in(-1.75f, -0.5f)) return ZuGrim::DarkenColour(20, c);
        if (in(-0.25f, 0.0f)) return ZuGrim::LightenColour(20, c);
        if (in(-2.25f, -2.0f)) return ZuGrim::LightenColour(20, c);
    } else if (d >= 0.5f * r) {
        if (in(-0.5f, -0.25f)) return ZuGrim::LightenColour(30, c);
        if (in(-2.0f, -1.75f)) return ZuGrim::LightenColour(30, c);
    } else if (d >= 0.4f * r) {
        if (in(-1.75f, -0.5f)) return ZuGrim::LightenColour(40, c);
    } else if (d >= 0.3f * r) {
        if (in(-2.25f, 0.0f)) return ZuGrim::LightenColour(30, c);
    } else if (d >= 0.2f * r) {
        if (in(-1.75f, -0.5f)) return ZuGrim::LightenColour(20, c);
    }
    return c;
}

} // namespace

RgbValue ZuGrim::LightenColour(int amount, RgbValue colour) {
    auto step = [amount](int v) { return v < 255 - amount ? v + amount : 255; };
    return (colour & 0xFF000000u) | (RgbValue(step(RgbRed(colour))) << 16) |
           (RgbValue(step(RgbGreen(colour))) << 8) | RgbValue(step(RgbBlue(colour)));
}

RgbValue ZuGrim::DarkenColour(int amount, RgbValue colour) {
    auto step = [amount](int v) { return amount < v ? v - amount : 0; };
    return (colour & 0xFF000000u) | (RgbValue(step(RgbRed(colour))) << 16) |
           (RgbValue(step(RgbGreen(colour))) << 8) | RgbValue(step(RgbBlue(colour)));
}

// ---- Dalmatian spots

bool ZuGrim::Dalmatian(int size, int count, ImageState& state, int layer) {
    EffectPixels px(*this, state, layer);
    if (!px.Valid()) return true;
    const int w = px.Width(), h = px.Height();
    SpotGrid grid;
    if (!grid.Allocate(w, h)) {
        SetLastError("can't allocate memory");
        return false;
    }
    for (int spot = 0; spot < count; ++spot) {
        ReportProgress(int(100 * int64_t(spot) / count));
        const Spot s = placeSpot(grid, size);
        // The box needs a margin because the disc is drawn a tenth wider than its radius: diameter
        // 30 gives radius 15, m = 2 and limit 16.5, with offsets from -17 to 16.
        const int m = s.diameter / 25 + 1;
        const float limit = 1.1f * float(s.radius);
        for (int dy = -(m + s.radius); dy <= m + s.diameter - s.radius - 1; ++dy)
            for (int dx = -(m + s.radius); dx <= m + s.diameter - s.radius - 1; ++dx) {
                const int x = s.column + dx, y = s.row + dy;
                if (!inside(x, y, w, h)) continue;
                if (std::sqrt(float(dx * dx + dy * dy)) > limit) continue;
                px.Paint(x, y, 0, false);
                grid.Mark(x, y);
            }
    }
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const RgbValue c = GetWorkPixelColor(state, layer, x, y) & 0xFFFFFF;
            const int r = RgbRed(c), g = RgbGreen(c), b = RgbBlue(c);
            // Dark pixels, with a sum up to 120, keep their colour. Others rise by 70 but stop at
            // 205: (100, 200, 30) becomes (170, 205, 100), and white drops to 205 in each channel.
            if (r + g + b > 120)
                px.Paint(x, y,
                         pack(std::min(r + 70, 205), std::min(g + 70, 205), std::min(b + 70, 205)),
                         false);
            else
                px.Paint(x, y, c, false);
        }
    return true;
}

// ---- Raindrops

bool ZuGrim::Raindrops(int size, int count, ImageState& state, int layer) {
    EffectPixels px(*this, state, layer);
    if (!px.Valid()) return true;
    const int w = px.Width(), h = px.Height();
    SpotGrid grid;
    if (!grid.Allocate(w, h)) {
        SetLastError("can't allocate memory");
        return false;
    }
    for (int drop = 0; drop < count; ++drop) {
        ReportProgress(int(100 * int64_t(drop) / count));
        const Spot s = placeSpot(grid, size);
        const int R = s.radius, D = s.diameter;
        const float fr = float(R);
        // A drop too small for a radius has no lens body; its k would be 0 / 0.
        if (R > 0) {
            // This k makes the curve below map the rim to itself. With R = 10, k = 10 / ln 5 =
            // 6.21: a pixel at d = 10 reads from distance 10, one at d = 5 from about 3.1, so the
            // middle of the drop is magnified.
            const float k = fr / std::log(0.4f * fr + 1.0f);
            for (int dy = -R; dy <= D - R - 1; ++dy)
                for (int dx = -R; dx <= D - R - 1; ++dx) {
                    const float d = std::sqrt(float(dx * dx + dy * dy));
                    if (d > fr) continue;
                    const float angle = std::atan2(float(dy), float(dx));
                    const float reach = (std::exp(d / k) - 1.0f) / 0.4f;
                    const int sx = s.column + truncate(std::cos(angle) * reach);
                    const int sy = s.row + truncate(std::sin(angle) * reach);
                    const int x = s.column + dx, y = s.row + dy;
                    if (!inside(sx, sy, w, h) || !inside(x, y, w, h)) continue;
                    if (px.Alpha(sx, sy) == 0 || px.Alpha(x, y) == 0) continue;
                    grid.Mark(x, y);
                    px.Paint(x, y, shadeDrop(px.Colour(sx, sy), d, angle, fr), false);
                }
        }
        // The second pass softens the disc and a rim around it with a box average. m is both the
        // margin and the half width of the window: D = 30 gives m = 2, a window of 5 by 5.
        const int m = D / 25 + 1;
        const float limit = 1.1f * fr;
        for (int dy = -(R + m); dy <= D - R + m - 1; ++dy)
            for (int dx = -(R + m); dx <= D - R + m - 1; ++dx) {
                const int x = s.column + dx, y = s.row + dy;
                if (!inside(x, y, w, h)) continue;
                if (std::sqrt(float(dx * dx + dy * dy)) > limit) continue;
                float sr = 0, sg = 0, sb = 0;
                int n = 0;
                // Clipping to the layer means n counts only real pixels: 25 for m = 2 well inside,
                // 9 in a corner. The window holds (x, y) itself, so n is at least 1.
                for (int wy = std::max(0, y - m); wy <= std::min(h - 1, y + m); ++wy)
                    for (int wx = std::max(0, x - m); wx <= std::min(w - 1, x + m); ++wx) {
                        const RgbValue c = GetWorkPixelColor(state, layer, wx, wy);
                        sr += float(RgbRed(c));
                        sg += float(RgbGreen(c));
                        sb += float(RgbBlue(c));
                        ++n;
                    }
                px.Paint(x, y, pack(int(sr / n), int(sg / n), int(sb / n)), false);
            }
    }
    return true;
}

// ---- Droplet colouring

bool ZuGrim::DropletColoring(int size, ImageState& state, int layer) {
    EffectPixels px(*this, state, layer);
    if (!px.Valid()) return true;
    const int w = px.Width(), h = px.Height();
    const int64_t iterations = 20 * int64_t(h);
    for (int64_t i = 0; i < iterations; ++i) {
        ReportProgress(int(100 * i / iterations));
        const int y = int(randomFraction() * h);
        const int x = int(randomFraction() * w);
        if (!inside(x, y, w, h) || px.Alpha(x, y) == 0) continue;
        m_bUseEffectMask = 1;
        DropletStamp(state, layer, x, y, px.Colour(x, y), size);
    }
    return true;
}

void ZuGrim::DropletStamp(ImageState& state, int layer, int x, int y, RgbValue colour, int n) {
    EffectPixels px(*this, state, layer);
    if (!px.Valid() || n <= 0) return;
    const int w = px.Width(), h = px.Height();
    if (n == 1) {
        if (inside(x, y, w, h) && px.Alpha(x, y) != 0) px.Paint(x, y, colour, true);
        return;
    }
    // The cap keeps the stamp within the 50 by 50 cells DropletDab marks: the largest ring then
    // has radius 24 and covers cells 1 to 49.
    n = std::min(n, 25);
    for (int i = 0; i < 2 * n; ++i)
        std::memset(m_stamp[i], 0, size_t(2 * n));
    // DropletDab turns layer positions into cells with this origin, so it must be set before the
    // first ring. The centre falls on cell (n, n).
    m_nStampX = x - n;
    m_nStampY = y - n;
    for (int r = 1; r < n; ++r)
        DropletCircle(state, layer, x, y, colour, r);
    for (int q = 0; q < 2 * n; ++q)
        for (int i = 2; i + 1 < 2 * n; ++i) {
            // Fills single holes between two dabs in a column. The centre is one: no ring covers
            // it, but a complete ring of radius 1 marks the cells above and below. Filled cells
            // stay unmarked, so one fill never causes another.
            if (!m_stamp[i - 1][q] || !m_stamp[i + 1][q] || m_stamp[i][q]) continue;
            const int gx = m_nStampX + q, gy = m_nStampY + i;
            if (!inside(gx, gy, w, h) || px.Alpha(gx, gy) == 0) continue;
            px.Paint(gx, gy, GetWorkPixelColor(state, layer, gx, gy + 1) & 0xFFFFFF, false);
        }
}

void ZuGrim::DropletCircle(ImageState& state, int layer, int x, int y, RgbValue colour, int r) {
    auto dab = [&](int px, int py) { return DropletDab(state, layer, px, py, colour); };
    // A non-zero dab ends the ring, and || skips the dabs after it, so a ring that meets the
    // layer's edge stays partial.
    if (dab(x, y + r) || dab(x, y - r) || dab(x + r, y) || dab(x - r, y)) return;
    for (int i = 1;; ++i) {
        // k is the rounded height of the circle at offset i. For r = 5 the pairs are (1, 5), (2,
        // 5) and (3, 4); at i = 4, k = 3 ends the loop. It stops by i = r at the latest, so the
        // root's argument is never negative.
        const int k = int(std::sqrt(float(r * r - i * i)) + 0.5f);
        if (i < k) {
            if (dab(x + i, y + k) || dab(x + i, y - k) || dab(x - i, y + k) || dab(x - i, y - k) ||
                dab(x + k, y + i) || dab(x + k, y - i) || dab(x - k, y + i) || dab(x - k, y - i))
                return;
        } else {
            // On the diagonal the eight mirror points coincide in pairs, so four dabs are enough:
            // r = 3 ends with (2, 2).
            if (i == k)
                (void)(dab(x + i, y + k) || dab(x + i, y - k) || dab(x - i, y + k) ||
                       dab(x - i, y - k));
            return;
        }
    }
}

int ZuGrim::DropletDab(ImageState& state, int layer, int x, int y, RgbValue colour) {
    const int q = x - m_nStampX, i = y - m_nStampY;
    // Marked before the layer is tested, so a cell tells that a dab was tried there, not that it
    // painted.
    if (q >= 0 && i >= 0 && q < 50 && i < 50) m_stamp[i][q] = 1;
    EffectPixels px(*this, state, layer);
    if (!px.Valid()) return 1;
    const int w = px.Width(), h = px.Height();
    if (!inside(x, y, w, h)) return 1;
    // Pictures with a palette take the colour unmixed; an average of two entries need not be an
    // entry itself.
    if (state.paletteEntries > 0) {
        px.Paint(x, y, colour, true);
        px.SetWorkAlpha(x, y, 255);
        return 0;
    }
    if (!inside(x + 1, y + 1, w, h)) return 1;
    const uint8_t alpha = px.Alpha(x, y);
    // Only a fully opaque pixel is mixed: 200 over 100 gives 150. At partial alpha the reference
    // is the colour itself, so averaging changes nothing.
    const RgbValue reference = alpha == 255 ? px.Colour(x, y) : colour;
    if (alpha != 0) {
        px.Paint(x, y,
                 pack((RgbRed(colour) + RgbRed(reference)) / 2,
                      (RgbGreen(colour) + RgbGreen(reference)) / 2,
                      (RgbBlue(colour) + RgbBlue(reference)) / 2),
                 true);
        px.SetWorkAlpha(x, y, 255);
    }
    return 0;
}

// ---- Lens and bath glass

bool ZuGrim::LensEffect(int type, bool fade, float strength, float radius, int left, int right,
                        int bottom, int top, ImageState& state, int layer) {
    if (bottom == top) return false;
    EffectPixels px(*this, state, layer);
    if (!px.Valid()) return true;
    const int w = px.Width(), h = px.Height();
    const int cx = left + (right - left) / 2;
    const int cy = bottom + (top - bottom) / 2;
    const double s = strength;
    double r = radius;
    // Radius 0 selects the distance from the centre to the corner (left, bottom): a rectangle of
    // 60 by 80 gives r = 50.
    if (r == 0) {
        const double ex = cx - left, ey = cy - bottom;
        r = std::trunc(std::sqrt(float(ex * ex + ey * ey)));
    }
    const int hw = (right - left) / 2;
    const int hh = (top - bottom) / 2;
    // Only the visited pixels are clipped to the layer. Centre, radius and fade follow the full
    // rectangle, so a lens hanging over the border keeps its shape.
    const int y0 = std::max(bottom, 0), y1 = std::min(top, h);
    const int x0 = std::max(left, 0), x1 = std::min(right, w);
    for (int y = y0; y < y1; ++y) {
        ReportProgress(int(100 * int64_t(y - bottom) / (int64_t(top) - bottom)));
        for (int x = x0; x < x1; ++x) {
            if (px.Alpha(x, y) == 0) continue;
            const int dx = cx - x, dy = cy - y;
            const float d = std::sqrt(float(double(dx) * dx + double(dy) * dy));
            const float angle = std::atan2(float(dy), float(dx));
            int sx = -1, sy = -1;
            if (d < r) {
                if (type <= 0) {
                    // Enlarges the middle: with r = 100 and s = 1, a pixel 50 columns from the
                    // centre in its row has q = 25 and reads from 37 columns away.
                    const double q = double(d) * d / r;
                    sx = cx - truncate(std::cos(angle) * q * 1.5 * s);
                    sy = cy - truncate(std::sin(angle) * q * 2);
                } else if (type == 1) {
                    // Shrinks the middle instead: with r = 100 and s = 1, d = 25 reads from
                    // distance 35. Beyond 0.49 * r it enlarges, d = 64 reading from 56.
                    const double q = std::sqrt(r * d);
                    sx = cx - truncate(std::cos(angle) * q * 0.7 * s);
                    sy = cy - truncate(std::sin(angle) * q * 0.7 * s);
                } else if (type == 2) {
                    sx = dx;
                    sy = dy;
                } else if (type == 3) {
                    // Angle picks the column and distance the row. Dropping the sign makes both
                    // halves read the same columns: with right = 400, pi / 2 and -pi / 2 both give
                    // 100.
                    sx = truncate(std::fabs(angle * double(right) / 6.2831852));
                    sy = truncate(std::fabs(double(top) * d / r));
                } else {
                    // Strips of 32 columns, each squeezing in twice its width: x = 32 reads 16, x
                    // = 40 reads 32, x = 63 reads 78, and x = 64 jumps back to 48.
                    sx = x + x % 32 - 16;
                    sy = y;
                }
            }
            // The rectangle ends at right-1 and top-1: a bound of right would read beyond it.
            sx = std::clamp(sx, left, std::max(left, right - 1));
            sy = std::clamp(sy, bottom, std::max(bottom, top - 1));
            double weight = 1;
            if (fade) {
                int u = x - left, v = y - bottom;
                // Folds the far half onto the near one, so u and v count from the closest edge.
                // The effect is full a third of the way to the centre: hw = 60 gives 0.5 at u = 10
                // and 1 at u = 20.
                if (u > hw) u = 2 * hw - u;
                if (v > hh) v = 2 * hh - v;
                // A rectangle under 2 pixels across has no room to fade in: no effect there.
                const double fu = hw > 0 ? 3.0 * u / hw : 0.0;
                const double fv = hh > 0 ? 3.0 * v / hh : 0.0;
                weight = std::max(0.0, std::min({1.0, fu, fv}));
            }
            const RgbValue own = px.Colour(x, y);
            const RgbValue source = inside(sx, sy, w, h)
                                        ? px.Colour(sx, sy)
                                        : GetLayerPixelColor(state, layer, sx, sy) & 0xFFFFFF;
            auto mix = [weight](int a, int b) { return int(a * (1 - weight) + b * weight); };
            px.Paint(x, y,
                     pack(mix(RgbRed(own), RgbRed(source)), mix(RgbGreen(own), RgbGreen(source)),
                          mix(RgbBlue(own), RgbBlue(source))),
                     true);
            px.SetWorkAlpha(x, y, 255);
        }
    }
    return true;
}
