// The free transform: a layer spread over any quadrilateral through a grid of cells, one
// cell per source pixel.
#include "image/LayerRowAccess.h"
#include "image/RowPool.h"
#include "image/ZuGrim.h"

#include "platform/CheckedSize.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <type_traits>
#include <vector>

#if defined(__GNUC__) && defined(__x86_64__)
#include <immintrin.h>
#elif defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

using namespace layer_rows;

// Nodes further out than this cannot be truncated safely nor crossed in 64-bit products.
constexpr double kNodeLimit = double(1 << 30);

int64_t cross(Point a, Point b) {
    return int64_t(a.x) * b.y - int64_t(a.y) * b.x;
}

// The candidate points of one overlap: at most 4 cell corners, 4 pixel corners and 4
// crossings on each of the 4 cell edges, each point kept once.
struct PointList {
    static constexpr int kCapacity = 24;
    Point points[kCapacity];
    int count = 0;
    void Add(Point p) {
        for (int i = 0; i < count; ++i)
            if (points[i] == p) return;
        if (count < kCapacity) points[count++] = p;
    }
};

// Crossings of the segment p-q with the line (x = k when vertical, else y = k), within the
// segment and on the unit square's edge; a segment parallel to the line has none.
void addCrossing(PointList& list, Point p, Point q, int k, bool vertical) {
    const int64_t pa = vertical ? p.x : p.y, qa = vertical ? q.x : q.y;
    const int64_t pb = vertical ? p.y : p.x, qb = vertical ? q.y : q.x;
    if (pa == qa || k < std::min(pa, qa) || k > std::max(pa, qa)) return;
    const int64_t b = pb + (k - pa) * (qb - pb) / (qa - pa);
    if (b < 0 || b > 1) return;
    list.Add(vertical ? Point{k, static_cast<int32_t>(b)} : Point{static_cast<int32_t>(b), k});
}

// The share of the alpha one overlap passes on.
double alphaWeight(int q) {
    switch (q) {
    case 4:
        return 0.25;
    case 3:
        return 0.33;
    case 2:
        return 0.5;
    case 1:
        return 1.0;
    default:
        return 0.0;
    }
}

template <typename T> struct Sums { T red, green, blue, count, alpha; };

// 1 / count as Normalise divides, looked up for the counts a pixel usually gathers.
struct Reciprocals {
    double of[4096];
    Reciprocals() {
        of[0] = 1.0;
        for (int n = 1; n < 4096; ++n)
            of[n] = 1.0 / double(n);
    }
};
const Reciprocals kReciprocals;

template <typename T> inline double reciprocal(T count) {
    if constexpr (std::is_signed_v<T>)
        if (count < 0) return 1.0 / double(count);
    if (uint64_t(count) < 4096) return kReciprocals.of[size_t(count)];
    return 1.0 / double(count);
}

// The sums of box rows rowFirst..rowLast-1: cells add only to those, so bands of rows can
// gather on threads of their own, and the integer sums do not depend on the order.
template <typename T> struct CellWarp {
    int boxWidth;
    int boxHeight;
    int rowFirst;
    int rowLast;
    std::unique_ptr<Sums<T>[]> sums;
    // One spare column and row: the fast mode keeps differences there until Integrate.
    int64_t stride = 0;

    // Room for rowLast - rowFirst rows as they stand: later row ranges may be no longer.
    bool Allocate() {
        stride = int64_t(boxWidth) + 1;
        const int64_t n = stride * (int64_t(rowLast - rowFirst) + 1);
        sums.reset(new (std::nothrow) Sums<T>[static_cast<size_t>(n)]);
        if (!sums) return false;
        Clear();
        return true;
    }

    void Clear() {
        std::fill(sums.get(), sums.get() + stride * (int64_t(rowLast - rowFirst) + 1),
                  Sums<T>{0, 0, 0, 0, 0});
    }

    static void add(Sums<T>& s, T r, T g, T b, T n, T a) {
        s.red += r;
        s.green += g;
        s.blue += b;
        s.count += n;
        s.alpha += a;
    }

    // Spreads one cell of colour bgr and alpha p over the pixels it may touch.
    void AddCell(const Point cell[4], const uint8_t* bgr, int p, bool exact) {
        int minX = cell[0].x, maxX = cell[0].x, minY = cell[0].y, maxY = cell[0].y;
        for (int k = 1; k < 4; ++k) {
            minX = std::min(minX, cell[k].x);
            maxX = std::max(maxX, cell[k].x);
            minY = std::min(minY, cell[k].y);
            maxY = std::max(maxY, cell[k].y);
        }
        const int x0 = static_cast<int>(std::max<int64_t>(int64_t(minX) - 1, 0));
        const int x1 = static_cast<int>(std::min<int64_t>(maxX, boxWidth - 1));
        const int y0 = static_cast<int>(std::max<int64_t>(int64_t(minY) - 1, rowFirst));
        const int y1 = static_cast<int>(std::min<int64_t>(maxY, rowLast - 1));
        if (x0 > x1 || y0 > y1) return;
        const T r = bgr[2], g = bgr[1], b = bgr[0];
        if (!exact) {
            // The same weight over the whole box: four corner differences, summed up later.
            const T a = p;
            const int64_t top = y0 - rowFirst, bottom = y1 + 1 - rowFirst;
            add(sums[size_t(top * stride + x0)], r, g, b, 1, a);
            add(sums[size_t(top * stride + x1 + 1)], -r, -g, -b, -1, -a);
            add(sums[size_t(bottom * stride + x0)], -r, -g, -b, -1, -a);
            add(sums[size_t(bottom * stride + x1 + 1)], r, g, b, 1, a);
            return;
        }
        for (int y = y0; y <= y1; ++y) {
            Sums<T>* row = sums.get() + int64_t(y - rowFirst) * stride;
            for (int x = x0; x <= x1; ++x) {
                const Point relative[4] = {{cell[0].x - x, cell[0].y - y},
                                           {cell[1].x - x, cell[1].y - y},
                                           {cell[2].x - x, cell[2].y - y},
                                           {cell[3].x - x, cell[3].y - y}};
                const int q = ZuGrim::QuadPixelOverlap(relative);
                if (q <= 0) continue;
                add(row[x], q * r, q * g, q * b, q, static_cast<T>(p * alphaWeight(q)));
            }
        }
    }

    // Turns the fast mode's corner differences into the sums of each pixel.
    void Integrate() {
        for (int y = 0; y <= rowLast - rowFirst; ++y) {
            Sums<T>* row = sums.get() + int64_t(y) * stride;
            for (int x = 1; x <= boxWidth; ++x)
                add(row[x], row[x - 1].red, row[x - 1].green, row[x - 1].blue, row[x - 1].count,
                    row[x - 1].alpha);
            if (y == 0) continue;
            const Sums<T>* below = row - stride;
            for (int x = 0; x <= boxWidth; ++x)
                add(row[x], below[x].red, below[x].green, below[x].blue, below[x].count,
                    below[x].alpha);
        }
    }

    // Colour and alpha of one box pixel from its sums.
    static void Normalise(const Sums<T>& s, uint8_t* bgr, uint8_t& alpha) {
        if (s.alpha > 20) {
            alpha = static_cast<uint8_t>(s.alpha > 25 ? 255 : 10 * s.alpha);
            // Each sum is at most 255 x count, so a double reciprocal truncates exactly as
            // an integer division would.
            const double inv = reciprocal(s.count);
            bgr[0] =
                static_cast<uint8_t>(std::clamp<int64_t>(int64_t(double(s.blue) * inv), 0, 255));
            bgr[1] =
                static_cast<uint8_t>(std::clamp<int64_t>(int64_t(double(s.green) * inv), 0, 255));
            bgr[2] =
                static_cast<uint8_t>(std::clamp<int64_t>(int64_t(double(s.red) * inv), 0, 255));
        } else {
            // Faint pixels keep their sums undivided.
            alpha = static_cast<uint8_t>(std::max<T>(s.alpha, 0));
            bgr[0] = static_cast<uint8_t>(std::clamp<T>(s.blue, 0, 255));
            bgr[1] = static_cast<uint8_t>(std::clamp<T>(s.green, 0, 255));
            bgr[2] = static_cast<uint8_t>(std::clamp<T>(s.red, 0, 255));
        }
    }
};

template <typename T>
bool warpCells(ZuGrim& engine, int offsetX, int offsetY, int boxWidth, int boxHeight,
               const std::vector<Point>& grid, const ImageState& source, ImageState& target,
               int layer, bool exact) {
    const LayerSource in(engine, source, layer);
    const int width = in.Width(), height = in.Height();
    const int64_t stride = int64_t(width) + 1;
    // The box rows each run of kBlock cells of a source row may touch: from one above the
    // least node row of its nodes on the two grid rows to the greatest. A band skips the
    // runs that miss it, so it visits about its own share of the cells, not every cell of
    // each source row that crosses it.
    constexpr int kBlock = 64;
    const int blocks = (width + kBlock - 1) / kBlock;
    struct Span {
        int first, last;
    };
    std::vector<Span> rowSpan(size_t(std::max(height, 0)));
    std::vector<Span> blockSpan(size_t(std::max(height, 0)) * size_t(blocks));
    RowPool::Shared().Run(height, 64, [&](int first, int last) {
        for (int i = first; i < last; ++i) {
            const Point* top = grid.data() + int64_t(i) * stride;
            const Point* bottom = top + stride;
            int rowLo = INT32_MAX, rowHi = INT32_MIN;
            for (int b = 0; b < blocks; ++b) {
                const int j0 = b * kBlock, j1 = std::min(width, j0 + kBlock);
                int lo = top[j0].y, hi = top[j0].y;
                for (int j = j0; j <= j1; ++j) {
                    lo = std::min({lo, top[j].y, bottom[j].y});
                    hi = std::max({hi, top[j].y, bottom[j].y});
                }
                blockSpan[size_t(i) * size_t(blocks) + size_t(b)] =
                    Span{int(std::max<int64_t>(int64_t(lo) - 1, INT32_MIN)), hi};
                rowLo = std::min(rowLo, lo);
                rowHi = std::max(rowHi, hi);
            }
            rowSpan[size_t(i)] = Span{int(std::max<int64_t>(int64_t(rowLo) - 1, INT32_MIN)), rowHi};
        }
    });
    WorkRows out(target, layer);
    const int x0 = out.Valid() ? std::max(0, offsetX) : 0;
    const int x1 = out.Valid() ? std::min(out.Width(), offsetX + boxWidth) : 0;
    auto targetRow = [&](int by) { return int64_t(out.Height()) - (int64_t(offsetY) + by) - 1; };
    // The layer is marked here when any row will be written, before the bands write.
    for (int by = 0; by < boxHeight && x1 > x0; ++by)
        if (targetRow(by) >= 0 && targetRow(by) < out.Height()) {
            target.layers[layer].hasPicture = 1;
            break;
        }
    std::atomic<bool> failed{false};
    RowPool::Shared().Run(
        boxHeight, 16,
        [&](int first, int last) {
            // The band gathers a few rows at a time into one buffer, small enough to stay in
            // the cache and allocated once, not one buffer of the whole band's sums.
            constexpr int kChunkRows = 32;
            CellWarp<T> warp{boxWidth, boxHeight, first, std::min(last, first + kChunkRows),
                             nullptr};
            if (!warp.Allocate()) {
                failed = true;
                return;
            }
            WorkRows rows = out;
            RowBuffer row(std::max(x1 - x0, 0));
            uint8_t bgr[3];
            for (int chunk = first; chunk < last; chunk += kChunkRows) {
                warp.rowFirst = chunk;
                warp.rowLast = std::min(last, chunk + kChunkRows);
                if (chunk != first) warp.Clear();
                auto misses = [&](const Span& s) {
                    return s.last < warp.rowFirst || s.first >= warp.rowLast;
                };
                for (int i = 0; i < height; ++i) {
                    if (misses(rowSpan[size_t(i)])) continue;
                    // Grid rows run from the top, planes from the bottom.
                    const int sy = height - 1 - i;
                    const Point* top = grid.data() + int64_t(i) * stride;
                    const Point* bottom = top + stride;
                    const uint8_t* alphaRow = in.AlphaRow(sy);
                    if (!alphaRow) continue;
                    const Span* spans = blockSpan.data() + size_t(i) * size_t(blocks);
                    for (int b = 0; b < blocks; ++b) {
                        if (misses(spans[b])) continue;
                        const int j1 = std::min(width, (b + 1) * kBlock);
                        for (int j = b * kBlock; j < j1; ++j) {
                            const int p = alphaRow[j];
                            if (p == 0) continue;
                            in.Colour(j, sy, bgr);
                            const Point cell[4] = {top[j], top[j + 1], bottom[j + 1], bottom[j]};
                            warp.AddCell(cell, bgr, p, exact);
                        }
                    }
                }
                if (!exact) warp.Integrate();
                if (x1 <= x0) continue;
                for (int by = warp.rowFirst; by < warp.rowLast; ++by) {
                    const int64_t ty = targetRow(by);
                    if (ty < 0 || ty >= out.Height()) continue;
                    const Sums<T>* sums = warp.sums.get() +
                                          int64_t(by - warp.rowFirst) * warp.stride +
                                          (x0 - offsetX);
                    for (int x = 0; x < x1 - x0; ++x)
                        CellWarp<T>::Normalise(sums[x], &row.bgr[3 * size_t(x)], row.alpha[x]);
                    rows.Write(static_cast<int>(ty), x0, x1 - x0, row.bgr.data(), row.alpha.data(),
                               false);
                }
            }
        },
        [&](int rowsDone) {
            engine.ReportProgress(
                static_cast<int>(int64_t(100) * rowsDone / std::max(boxHeight, 1)));
        });
    if (failed) {
        engine.SetLastError("can't allocate memory");
        return false;
    }
    if (exact) engine.ReportProgress(0);
    return true;
}

// A run's list entry: its number, and a flag for a run that needs no clamps in its tile.
constexpr uint32_t kAloneBit = 0x80000000u, kRunBits = 0x7FFFFFFFu;
// The fast mode's tile, whose sums (20 bytes a pixel) stay in the cache.
constexpr int kTileRows = 64, kTileColumns = 256;

// The fast mode: every cell adds its colour once to the corners of its box, so a tile of
// the box needs only the runs of cells that reach it. Each run is listed under the tiles it
// reaches before the pass, and a band visits its own tiles' lists, never the whole grid;
// a tile's sums stay in the cache. The sums are those of the one-pass rule whatever the
// order of the adds, and a cell's box cut to a tile adds to the tile what it adds there.
struct BoxTiles {
    int rows, columns; // box pixels of a tile
    int across, down;  // tiles
    int runCells, runsPerRow;
    std::vector<uint32_t> start; // of each tile's runs in `runs`, and the end
    // Source row x runsPerRow + run, and kAloneBit for the narrow tiles' runs that need no
    // clamps; left unset until listed, so that its pages are first touched on the pool.
    std::unique_ptr<uint32_t[]> runs;
};

template <typename T> struct TileSums {
    int columnFirst, columnLast, rowFirst, rowLast;
    int64_t stride;
    std::unique_ptr<Sums<T>[]> sums;

    bool Allocate(int rows, int columns) {
        stride = int64_t(columns) + 1;
        sums.reset(new (std::nothrow) Sums<T>[size_t(stride * (int64_t(rows) + 1))]);
        return sums != nullptr;
    }
    void Clear() {
        std::fill(sums.get(), sums.get() + stride * (int64_t(rowLast - rowFirst) + 1),
                  Sums<T>{0, 0, 0, 0, 0});
    }
    static void add(Sums<T>& s, T r, T g, T b, T a, T n) {
        s.red += r;
        s.green += g;
        s.blue += b;
        s.count += n;
        s.alpha += a;
    }
    void AddCell(const Point cell[4], const uint8_t* bgr, int p) {
        int minX = cell[0].x, maxX = cell[0].x, minY = cell[0].y, maxY = cell[0].y;
        for (int k = 1; k < 4; ++k) {
            minX = std::min(minX, cell[k].x);
            maxX = std::max(maxX, cell[k].x);
            minY = std::min(minY, cell[k].y);
            maxY = std::max(maxY, cell[k].y);
        }
        const int x0 = static_cast<int>(std::max<int64_t>(int64_t(minX) - 1, columnFirst));
        const int x1 = static_cast<int>(std::min<int64_t>(maxX, columnLast - 1));
        const int y0 = static_cast<int>(std::max<int64_t>(int64_t(minY) - 1, rowFirst));
        const int y1 = static_cast<int>(std::min<int64_t>(maxY, rowLast - 1));
        if (x0 > x1 || y0 > y1) return;
        const T r = bgr[2], g = bgr[1], b = bgr[0], a = T(p);
        const int64_t top = int64_t(y0 - rowFirst) * stride,
                      bottom = int64_t(y1 + 1 - rowFirst) * stride;
        const int64_t left = x0 - columnFirst, right = x1 + 1 - columnFirst;
        add(sums[size_t(top + left)], r, g, b, a, 1);
        add(sums[size_t(top + right)], T(0) - r, T(0) - g, T(0) - b, T(0) - a, T(0) - 1);
        add(sums[size_t(bottom + left)], T(0) - r, T(0) - g, T(0) - b, T(0) - a, T(0) - 1);
        add(sums[size_t(bottom + right)], r, g, b, a, 1);
    }
    void Integrate() {
        const int width = columnLast - columnFirst;
        for (int y = 0; y <= rowLast - rowFirst; ++y) {
            Sums<T>* row = sums.get() + int64_t(y) * stride;
            for (int x = 1; x <= width; ++x)
                add(row[x], row[x - 1].red, row[x - 1].green, row[x - 1].blue, row[x - 1].alpha,
                    row[x - 1].count);
            if (y == 0) continue;
            const Sums<T>* below = row - stride;
            for (int x = 0; x <= width; ++x)
                add(row[x], below[x].red, below[x].green, below[x].blue, below[x].alpha,
                    below[x].count);
        }
    }
};

template <typename T>
bool warpTiles(ZuGrim& engine, int offsetX, int offsetY, int boxWidth, int boxHeight,
               const std::vector<Point>& grid, const LayerSource& in, ImageState& target, int layer,
               const BoxTiles& tiles) {
    const int width = in.Width(), height = in.Height();
    const int64_t stride = int64_t(width) + 1;
    WorkRows out(target, layer);
    const int x0 = out.Valid() ? std::max(0, offsetX) : 0;
    const int x1 = out.Valid() ? std::min(out.Width(), offsetX + boxWidth) : 0;
    std::atomic<bool> failed{false};
    const int count = tiles.across * tiles.down;
    RowPool::Shared().Run(
        count, 1,
        [&](int firstTile, int lastTile) {
            TileSums<T> warp{0, 0, 0, 0, 0, nullptr};
            if (!warp.Allocate(tiles.rows, tiles.columns)) {
                failed = true;
                return;
            }
            WorkRows rows = out;
            RowBuffer row(tiles.columns);
            uint8_t bgr[3];
            for (int t = firstTile; t < lastTile; ++t) {
                warp.rowFirst = (t / tiles.across) * tiles.rows;
                warp.rowLast = std::min(boxHeight, warp.rowFirst + tiles.rows);
                warp.columnFirst = (t % tiles.across) * tiles.columns;
                warp.columnLast = std::min(boxWidth, warp.columnFirst + tiles.columns);
                warp.Clear();
                for (uint32_t k = tiles.start[size_t(t)]; k < tiles.start[size_t(t) + 1]; ++k) {
                    const int i = int(tiles.runs[k] / uint32_t(tiles.runsPerRow));
                    const int b = int(tiles.runs[k] % uint32_t(tiles.runsPerRow));
                    // Grid rows run from the top, planes from the bottom.
                    const int sy = height - 1 - i;
                    const uint8_t* alphaRow = in.AlphaRow(sy);
                    const Point* top = grid.data() + int64_t(i) * stride;
                    const Point* bottom = top + stride;
                    const int j1 = std::min(width, (b + 1) * tiles.runCells);
                    for (int j = b * tiles.runCells; j < j1; ++j) {
                        const int p = alphaRow[j];
                        if (p == 0) continue;
                        in.Colour(j, sy, bgr);
                        const Point cell[4] = {top[j], top[j + 1], bottom[j + 1], bottom[j]};
                        warp.AddCell(cell, bgr, p);
                    }
                }
                warp.Integrate();
                // The box columns of the tile that land in the target layer.
                const int from = std::max(x0, offsetX + warp.columnFirst);
                const int to = std::min(x1, offsetX + warp.columnLast);
                if (to <= from) continue;
                for (int by = warp.rowFirst; by < warp.rowLast; ++by) {
                    const int64_t ty = int64_t(out.Height()) - (int64_t(offsetY) + by) - 1;
                    if (ty < 0 || ty >= out.Height()) continue;
                    const Sums<T>* sums = warp.sums.get() +
                                          int64_t(by - warp.rowFirst) * warp.stride +
                                          (from - offsetX - warp.columnFirst);
                    for (int x = 0; x < to - from; ++x)
                        CellWarp<T>::Normalise(sums[x], &row.bgr[3 * size_t(x)], row.alpha[x]);
                    rows.Write(static_cast<int>(ty), from, to - from, row.bgr.data(),
                               row.alpha.data(), false);
                }
            }
        },
        [&](int tilesDone) {
            engine.ReportProgress(static_cast<int>(int64_t(100) * tilesDone / std::max(count, 1)));
        });
    if (failed) {
        engine.SetLastError("can't allocate memory");
        return false;
    }
    return true;
}

// ---- The 32-bit tiles of the fast mode

// Blue, green, red and alpha of one box pixel in the lanes of one register.
#if defined(__SSE2__)
struct Lanes {
    __m128i v;
};
inline Lanes lanesOf(uint32_t blue, uint32_t green, uint32_t red, uint32_t alpha) {
    return {_mm_setr_epi32(int(blue), int(green), int(red), int(alpha))};
}
inline Lanes operator+(Lanes a, Lanes b) {
    return {_mm_add_epi32(a.v, b.v)};
}
inline Lanes operator-(Lanes a, Lanes b) {
    return {_mm_sub_epi32(a.v, b.v)};
}
inline void putLanes(Lanes a, uint32_t out[4]) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), a.v);
}
#else
struct Lanes {
    uint32_t v[4];
};
inline Lanes lanesOf(uint32_t blue, uint32_t green, uint32_t red, uint32_t alpha) {
    return {{blue, green, red, alpha}};
}
inline Lanes operator+(Lanes a, Lanes b) {
    return {{a.v[0] + b.v[0], a.v[1] + b.v[1], a.v[2] + b.v[2], a.v[3] + b.v[3]}};
}
inline Lanes operator-(Lanes a, Lanes b) {
    return {{a.v[0] - b.v[0], a.v[1] - b.v[1], a.v[2] - b.v[2], a.v[3] - b.v[3]}};
}
inline void putLanes(Lanes a, uint32_t out[4]) {
    std::copy(a.v, a.v + 4, out);
}
#endif

// Normalise's colour and alpha of one pixel's lanes and count, the colour as four bytes of
// which the fourth is spare. Below 2^31 the lanes convert as signed and the saturating packs
// clamp as Normalise does; the reciprocal and the truncation are Normalise's.
inline void normaliseLanes(Lanes v, uint32_t count, bool belowSignBit, uint8_t* bgr4,
                           uint8_t& alpha) {
#if defined(__SSE2__)
    if (belowSignBit) {
        const uint32_t a = uint32_t(_mm_cvtsi128_si32(_mm_shuffle_epi32(v.v, 0xFF)));
        __m128i whole = v.v;
        if (a > 20) {
            alpha = static_cast<uint8_t>(a > 25 ? 255 : 10 * a);
            const __m128d inv = _mm_set1_pd(reciprocal(count));
            const __m128d low = _mm_mul_pd(_mm_cvtepi32_pd(v.v), inv);
            const __m128d high = _mm_mul_pd(_mm_cvtepi32_pd(_mm_unpackhi_epi64(v.v, v.v)), inv);
            whole = _mm_unpacklo_epi64(_mm_cvttpd_epi32(low), _mm_cvttpd_epi32(high));
        } else {
            alpha = static_cast<uint8_t>(a);
        }
        const __m128i words = _mm_packs_epi32(whole, whole);
        const uint32_t bytes = uint32_t(_mm_cvtsi128_si32(_mm_packus_epi16(words, words)));
        std::memcpy(bgr4, &bytes, 4);
        return;
    }
#endif
    (void)belowSignBit;
    uint32_t lanes[4];
    putLanes(v, lanes);
    const Sums<uint32_t> s{lanes[2], lanes[1], lanes[0], count, lanes[3]};
    CellWarp<uint32_t>::Normalise(s, bgr4, alpha);
}

// One tile's corner differences as colour lanes and a plane of counts, zero between tiles:
// the read-out sweep that integrates a tile clears what the tile's cells added.
struct LaneTile {
    int columnFirst = 0, columnLast = 0, rowFirst = 0, rowLast = 0;
    int allocatedRows = 0;
    int64_t stride = 0;
    std::unique_ptr<Lanes[]> colour;
    std::unique_ptr<uint32_t[]> count;
    std::unique_ptr<Lanes[]> rowColour; // the integrated row above
    std::unique_ptr<uint32_t[]> rowCount;

    bool Allocate(int rows, int columns) {
        if (colour && allocatedRows == rows && stride == int64_t(columns) + 1) return true;
        allocatedRows = rows;
        stride = int64_t(columns) + 1;
        const size_t n = size_t(stride * (int64_t(rows) + 1));
        colour.reset(new (std::nothrow) Lanes[n]());
        count.reset(new (std::nothrow) uint32_t[n]());
        rowColour.reset(new (std::nothrow) Lanes[size_t(columns)]);
        rowCount.reset(new (std::nothrow) uint32_t[size_t(columns)]);
        return colour && count && rowColour && rowCount;
    }

    // Where a cell's box, one above and one left included, adds: false for a box that misses
    // the tile. clamp false: the box lies in the tile.
    template <bool clamp>
    bool Corners(int minX, int maxX, int minY, int maxY, int64_t& upperLeft, int64_t& across,
                 int64_t& down) const {
        if (clamp) {
            const int64_t x0 = std::max<int64_t>(int64_t(minX) - 1, columnFirst);
            const int64_t x1 = std::min<int64_t>(maxX, columnLast - 1);
            const int64_t y0 = std::max<int64_t>(int64_t(minY) - 1, rowFirst);
            const int64_t y1 = std::min<int64_t>(maxY, rowLast - 1);
            if (x0 > x1 || y0 > y1) return false;
            upperLeft = (y0 - rowFirst) * stride + (x0 - columnFirst);
            across = x1 + 1 - x0;
            down = (y1 + 1 - y0) * stride;
        } else {
            upperLeft = int64_t(minY - 1 - rowFirst) * stride + (minX - 1 - columnFirst);
            across = maxX - minX + 2;
            down = int64_t(maxY - minY + 2) * stride;
        }
        return true;
    }

    void AddCorners(int64_t upperLeft, int64_t across, int64_t down, Lanes v) {
        const Lanes negative = lanesOf(0, 0, 0, 0) - v;
        Lanes* sums = colour.get() + upperLeft;
        sums[0] = sums[0] + v;
        sums[across] = sums[across] + negative;
        sums[down] = sums[down] + negative;
        sums[down + across] = sums[down + across] + v;
        uint32_t* n = count.get() + upperLeft;
        ++n[0];
        --n[across];
        --n[down];
        ++n[down + across];
    }

    // Cells j0 .. j1 - 1 between two grid rows: the extent of each column of nodes serves
    // the cells on both sides of it.
    template <bool clamp>
    void AddRun(const Point* top, const Point* bottom, int j0, int j1, const uint8_t* alphaRow,
                const uint8_t* colourRow, const LayerSource& in, int sy) {
        int loX = std::min(top[j0].x, bottom[j0].x), hiX = std::max(top[j0].x, bottom[j0].x);
        int loY = std::min(top[j0].y, bottom[j0].y), hiY = std::max(top[j0].y, bottom[j0].y);
        for (int j = j0; j < j1; ++j) {
            const Point t = top[j + 1], b = bottom[j + 1];
            const int nextLoX = std::min(t.x, b.x), nextHiX = std::max(t.x, b.x);
            const int nextLoY = std::min(t.y, b.y), nextHiY = std::max(t.y, b.y);
            const int minX = std::min(loX, nextLoX), maxX = std::max(hiX, nextHiX);
            const int minY = std::min(loY, nextLoY), maxY = std::max(hiY, nextHiY);
            loX = nextLoX;
            hiX = nextHiX;
            loY = nextLoY;
            hiY = nextHiY;
            const uint32_t p = alphaRow[j];
            int64_t upperLeft, across, down;
            if (p == 0 || !Corners<clamp>(minX, maxX, minY, maxY, upperLeft, across, down))
                continue;
            uint8_t bgr[3];
            const uint8_t* c = bgr;
            if (colourRow)
                c = colourRow + int64_t(j) * 3;
            else
                in.Colour(j, sy, bgr);
            AddCorners(upperLeft, across, down, lanesOf(c[0], c[1], c[2], p));
        }
    }
};

// The fast mode's tiles with sums that wrap at 32 bits: they end at the one-pass rule's values
// while those stay below 2^32.
bool warpLaneTiles(ZuGrim& engine, int offsetX, int offsetY, int boxWidth, int boxHeight,
                   const std::vector<Point>& grid, const LayerSource& in, ImageState& target,
                   int layer, const BoxTiles& tiles) {
    const int width = in.Width(), height = in.Height();
    const int64_t stride = int64_t(width) + 1;
    WorkRows out(target, layer);
    const int x0 = out.Valid() ? std::max(0, offsetX) : 0;
    const int x1 = out.Valid() ? std::min(out.Width(), offsetX + boxWidth) : 0;
    std::atomic<bool> failed{false};
    const int count = tiles.across * tiles.down;
    const uint8_t* rows24 = in.Rows24();
    const int rowBytes = in.RowBytes();
    // The source bytes and nodes of a run, asked for two runs before it is added.
    auto prefetchRun = [&](uint32_t entry) {
        const uint32_t run = entry & kRunBits;
        const int i = int(run / uint32_t(tiles.runsPerRow));
        const int j = int(run % uint32_t(tiles.runsPerRow)) * tiles.runCells;
        const int sy = height - 1 - i;
        // Every line a span touches, its last byte's included.
        auto span = [](const void* at, int bytes) {
            const char* from = static_cast<const char*>(at);
            for (int k = 0; k < bytes + 63; k += 64)
                __builtin_prefetch(from + std::min(k, bytes - 1));
        };
        const int cells = std::min(tiles.runCells, width - j);
        span(in.AlphaRow(sy) + j, cells);
        if (rows24) span(rows24 + int64_t(sy) * rowBytes + int64_t(j) * 3, 3 * cells);
        const Point* top = grid.data() + int64_t(i) * stride + j;
        span(top, int(sizeof(Point)) * (cells + 1));
        span(top + stride, int(sizeof(Point)) * (cells + 1));
    };
    RowPool::Shared().Run(
        count, 1,
        [&](int firstTile, int lastTile) {
            // A thread keeps a tile of the usual shape between bands and warps, in memory
            // already touched; a wider one, of a packed layer's whole rows, is its band's own.
            thread_local LaneTile kept;
            LaneTile own;
            LaneTile& warp = tiles.columns == kTileColumns ? kept : own;
            if (!warp.Allocate(tiles.rows, tiles.columns)) {
                warp = LaneTile();
                failed = true;
                return;
            }
            WorkRows rows = out;
            // A row's colours with a spare byte, for the four that each pixel puts.
            std::vector<uint8_t> bgr4, alpha;
            try {
                bgr4.resize(3 * size_t(tiles.columns) + 1);
                alpha.resize(size_t(tiles.columns));
            } catch (const std::bad_alloc&) {
                failed = true;
                return;
            }
            for (int t = firstTile; t < lastTile; ++t) {
                const int tileRow = t / tiles.across, tileColumn = t % tiles.across;
                warp.rowFirst = tileRow * tiles.rows;
                warp.rowLast = std::min(boxHeight, warp.rowFirst + tiles.rows);
                warp.columnFirst = tileColumn * tiles.columns;
                warp.columnLast = std::min(boxWidth, warp.columnFirst + tiles.columns);
                const uint32_t* first = tiles.runs.get() + tiles.start[size_t(t)];
                const uint32_t* last = tiles.runs.get() + tiles.start[size_t(t) + 1];
                // Each sum is at most 255 for each cell of the tile's runs.
                const bool belowSignBit =
                    uint64_t(last - first) * uint64_t(tiles.runCells) * 255 < (uint64_t(1) << 31);
                for (const uint32_t* k = first; k < last && k < first + 2; ++k)
                    prefetchRun(*k);
                for (const uint32_t* k = first; k < last; ++k) {
                    if (k + 2 < last) prefetchRun(k[2]);
                    const uint32_t run = *k & kRunBits;
                    const int i = int(run / uint32_t(tiles.runsPerRow));
                    const int b = int(run % uint32_t(tiles.runsPerRow));
                    // Grid rows run from the top, planes from the bottom.
                    const int sy = height - 1 - i;
                    const uint8_t* alphaRow = in.AlphaRow(sy);
                    const uint8_t* colourRow = rows24 ? rows24 + int64_t(sy) * rowBytes : nullptr;
                    const Point* top = grid.data() + int64_t(i) * stride;
                    const Point* bottom = top + stride;
                    const int j0 = b * tiles.runCells;
                    const int j1 = std::min(width, j0 + tiles.runCells);
                    if (*k & kAloneBit)
                        warp.AddRun<false>(top, bottom, j0, j1, alphaRow, colourRow, in, sy);
                    else
                        warp.AddRun<true>(top, bottom, j0, j1, alphaRow, colourRow, in, sy);
                }
                // The box columns of the tile that land in the target layer.
                const int from = std::max(x0, offsetX + warp.columnFirst);
                const int to = std::min(x1, offsetX + warp.columnLast);
                const int columns = warp.columnLast - warp.columnFirst;
                std::fill(warp.rowColour.get(), warp.rowColour.get() + columns,
                          lanesOf(0, 0, 0, 0));
                std::fill(warp.rowCount.get(), warp.rowCount.get() + columns, 0u);
                for (int by = warp.rowFirst; by <= warp.rowLast; ++by) {
                    Lanes* d = warp.colour.get() + int64_t(by - warp.rowFirst) * warp.stride;
                    uint32_t* n = warp.count.get() + int64_t(by - warp.rowFirst) * warp.stride;
                    if (by == warp.rowLast) {
                        // The spare row holds only what fell past the tile.
                        std::fill(d, d + columns + 1, lanesOf(0, 0, 0, 0));
                        std::fill(n, n + columns + 1, 0u);
                        break;
                    }
                    Lanes across = lanesOf(0, 0, 0, 0);
                    uint32_t acrossCount = 0;
                    const Lanes zero = lanesOf(0, 0, 0, 0);
                    for (int x = 0; x < columns; ++x) {
                        across = across + d[x];
                        d[x] = zero;
                        acrossCount += n[x];
                        n[x] = 0;
                        warp.rowColour[size_t(x)] = warp.rowColour[size_t(x)] + across;
                        warp.rowCount[size_t(x)] += acrossCount;
                    }
                    d[columns] = zero;
                    n[columns] = 0;
                    const int64_t ty = int64_t(out.Height()) - (int64_t(offsetY) + by) - 1;
                    if (to <= from || ty < 0 || ty >= out.Height()) continue;
                    const int skip = from - offsetX - warp.columnFirst;
                    for (int x = 0; x < to - from; ++x)
                        normaliseLanes(warp.rowColour[size_t(skip + x)],
                                       warp.rowCount[size_t(skip + x)], belowSignBit,
                                       &bgr4[3 * size_t(x)], alpha[size_t(x)]);
                    rows.Write(static_cast<int>(ty), from, to - from, bgr4.data(), alpha.data(),
                               false);
                }
            }
        },
        [&](int tilesDone) {
            engine.ReportProgress(static_cast<int>(int64_t(100) * tilesDone / std::max(count, 1)));
        });
    if (failed) {
        engine.SetLastError("can't allocate memory");
        return false;
    }
    return true;
}

bool warpFast(ZuGrim& engine, int offsetX, int offsetY, int boxWidth, int boxHeight,
              const std::vector<Point>& grid, const ImageState& source, ImageState& target,
              int layer) {
    const LayerSource in(engine, source, layer);
    const int width = in.Width(), height = in.Height();
    // Without alpha no cell adds, and a box too large to list takes the bands that visit
    // every run.
    auto everyRun = [&] {
        return warpCells<int64_t>(engine, offsetX, offsetY, boxWidth, boxHeight, grid, source,
                                  target, layer, false);
    };
    if (!in.AlphaRow(0) || boxWidth <= 0 || boxHeight <= 0) return everyRun();
    const int64_t stride = int64_t(width) + 1;
    BoxTiles tiles;
    // Runs long enough to stream their source rows, tiles small enough that their sums stay
    // in the cache. Packed pixels share bytes, so their tiles take whole rows.
    tiles.runCells = 32;
    tiles.rows = kTileRows;
    tiles.columns = target.bitsPerPixel % 8 == 0 ? kTileColumns : std::max(boxWidth, 1);
    tiles.runsPerRow = (width + tiles.runCells - 1) / tiles.runCells;
    tiles.across = (boxWidth + tiles.columns - 1) / tiles.columns;
    tiles.down = (boxHeight + tiles.rows - 1) / tiles.rows;
    const int64_t tileCount = int64_t(tiles.across) * tiles.down;
    if (int64_t(tiles.runsPerRow) * height >= int64_t(UINT32_MAX) || tileCount >= INT32_MAX ||
        tiles.across > UINT16_MAX || tiles.down > UINT16_MAX)
        return everyRun();
    // The runs are listed by chunks of source rows on the pool, each chunk counting and
    // then filling its own share of every tile's list: the lists come out in run order.
    const int chunkRows = std::max(64, (height + 31) / 32);
    const int chunks = (height + chunkRows - 1) / chunkRows;
    // The tiles each run reaches: its cells' boxes, one above and one left included.
    struct Reach {
        uint16_t top, bottom, left, right;
    };
    const size_t runCount = size_t(tiles.runsPerRow) * size_t(height);
    // Left unset: the listing pass writes every entry, first touching its pages on the pool.
    std::unique_ptr<Reach[]> reach;
    // Runs whose cells' boxes lie in one tile and in the box add without clamps.
    std::unique_ptr<uint8_t[]> alone;
    std::vector<uint64_t> chunkListed;
    std::vector<uint32_t> chunkStart;
    try {
        reach.reset(new Reach[runCount]);
        alone.reset(new uint8_t[runCount]);
        chunkListed.assign(size_t(chunks), 0);
        tiles.start.assign(size_t(tileCount) + 1, 0);
    } catch (const std::bad_alloc&) {
        engine.SetLastError("can't allocate memory");
        return false;
    }
    RowPool::Shared().Run(chunks, 1, [&](int firstChunk, int lastChunk) {
        for (int chunk = firstChunk; chunk < lastChunk; ++chunk) {
            uint64_t listed = 0;
            const int i1 = std::min(height, (chunk + 1) * chunkRows);
            for (int i = chunk * chunkRows; i < i1; ++i) {
                const Point* top = grid.data() + int64_t(i) * stride;
                const Point* bottom = top + stride;
                for (int b = 0; b < tiles.runsPerRow; ++b) {
                    const int j0 = b * tiles.runCells, j1 = std::min(width, j0 + tiles.runCells);
                    int loY = top[j0].y, hiY = loY, loX = top[j0].x, hiX = loX;
                    for (int j = j0; j <= j1; ++j) {
                        loY = std::min({loY, top[j].y, bottom[j].y});
                        hiY = std::max({hiY, top[j].y, bottom[j].y});
                        loX = std::min({loX, top[j].x, bottom[j].x});
                        hiX = std::max({hiX, top[j].x, bottom[j].x});
                    }
                    const int64_t y0 = std::max<int64_t>(int64_t(loY) - 1, 0);
                    const int64_t y1 = std::min<int64_t>(hiY, int64_t(boxHeight) - 1);
                    const int64_t x0 = std::max<int64_t>(int64_t(loX) - 1, 0);
                    const int64_t x1 = std::min<int64_t>(hiX, int64_t(boxWidth) - 1);
                    const size_t k = size_t(i) * size_t(tiles.runsPerRow) + size_t(b);
                    reach[k] =
                        y0 > y1 || x0 > x1
                            ? Reach{1, 0, 1, 0}
                            : Reach{uint16_t(y0 / tiles.rows), uint16_t(y1 / tiles.rows),
                                    uint16_t(x0 / tiles.columns), uint16_t(x1 / tiles.columns)};
                    const Reach& r = reach[k];
                    alone[k] = int64_t(loY) - 1 >= 0 && hiY < boxHeight && int64_t(loX) - 1 >= 0 &&
                               hiX < boxWidth && r.top == r.bottom && r.left == r.right;
                    if (r.top <= r.bottom)
                        listed += uint64_t(int64_t(r.bottom) - r.top + 1) *
                                  uint64_t(int64_t(r.right) - r.left + 1);
                }
            }
            chunkListed[size_t(chunk)] = listed;
        }
    });
    uint64_t listed = 0;
    for (const uint64_t n : chunkListed)
        listed += n;
    if (listed >= (uint64_t(1) << 28)) return everyRun();
    try {
        chunkStart.assign(size_t(chunks) * size_t(tileCount), 0);
    } catch (const std::bad_alloc&) {
        engine.SetLastError("can't allocate memory");
        return false;
    }
    // Each chunk's runs: counted into its share of each tile, then written there.
    auto eachListing = [&](int chunk, auto&& use) {
        uint32_t* share = chunkStart.data() + size_t(chunk) * size_t(tileCount);
        const size_t k1 =
            size_t(std::min(height, (chunk + 1) * chunkRows)) * size_t(tiles.runsPerRow);
        for (size_t k = size_t(chunk) * size_t(chunkRows) * size_t(tiles.runsPerRow); k < k1; ++k)
            for (int c = reach[k].top; c <= reach[k].bottom; ++c)
                for (int t = reach[k].left; t <= reach[k].right; ++t)
                    use(share[size_t(c) * size_t(tiles.across) + size_t(t)], k);
    };
    RowPool::Shared().Run(chunks, 1, [&](int firstChunk, int lastChunk) {
        for (int chunk = firstChunk; chunk < lastChunk; ++chunk)
            eachListing(chunk, [](uint32_t& n, size_t) { ++n; });
    });
    uint32_t mostRuns = 0, next = 0;
    for (int64_t t = 0; t < tileCount; ++t) {
        tiles.start[size_t(t)] = next;
        for (int chunk = 0; chunk < chunks; ++chunk) {
            uint32_t& share = chunkStart[size_t(chunk) * size_t(tileCount) + size_t(t)];
            const uint32_t n = share;
            share = next;
            next += n;
        }
        mostRuns = std::max(mostRuns, next - tiles.start[size_t(t)]);
    }
    tiles.start[size_t(tileCount)] = next;
    // A box pixel sums at most 255 for each cell that reaches its tile, so while that stays
    // below 2^32 the narrow sums, wrapping in between, end at the same values as wide ones.
    const bool narrow = uint64_t(mostRuns) * uint64_t(tiles.runCells) * 255 < uint64_t(UINT32_MAX);
    // The narrow tiles read a run alone in its tile from the top bit of its entry.
    const bool flagged = narrow && runCount <= kRunBits;
    try {
        tiles.runs.reset(new uint32_t[next]);
    } catch (const std::bad_alloc&) {
        engine.SetLastError("can't allocate memory");
        return false;
    }
    RowPool::Shared().Run(chunks, 1, [&](int firstChunk, int lastChunk) {
        for (int chunk = firstChunk; chunk < lastChunk; ++chunk)
            eachListing(chunk, [&](uint32_t& at, size_t k) {
                tiles.runs[at++] = uint32_t(k) | (flagged && alone[k] ? kAloneBit : 0);
            });
    });
    reach.reset();
    alone.reset();
    std::vector<uint32_t>().swap(chunkStart);
    // The layer is marked here when any row will be written, before the bands write.
    WorkRows out(target, layer);
    if (out.Valid() && std::max(0, offsetX) < std::min(out.Width(), offsetX + boxWidth))
        for (int by = 0; by < boxHeight; ++by) {
            const int64_t ty = int64_t(out.Height()) - (int64_t(offsetY) + by) - 1;
            if (ty >= 0 && ty < out.Height()) {
                target.layers[layer].hasPicture = 1;
                break;
            }
        }
    if (narrow)
        return warpLaneTiles(engine, offsetX, offsetY, boxWidth, boxHeight, grid, in, target, layer,
                             tiles);
    return warpTiles<int64_t>(engine, offsetX, offsetY, boxWidth, boxHeight, grid, in, target,
                              layer, tiles);
}

// ---- The node grid

// A line of the grid: a point and the step to the opposite edge's point.
struct GridLine {
    double x, y, dx, dy;
};

// The node where row line cd crosses column line ab, false when they run parallel or the
// node is not a finite int. Values within a hair of a whole number are that number, so
// truncation does not drop a node that division left a hair below it.
inline bool gridNode(const GridLine& cd, const GridLine& ab, Point* node) {
    const double det = cd.dx * ab.dy - ab.dx * cd.dy;
    const double num = cd.dx * (cd.y - ab.y) - (cd.x - ab.x) * cd.dy;
#if defined(__SSE2__)
    // x in the low lane, y in the high: each lane takes the scalar form's steps in the same
    // order, so the node comes out bit for bit the same, in one division.
    const __m128d sign = _mm_set1_pd(-0.0);
    const __m128d v = _mm_add_pd(
        _mm_loadu_pd(&ab.x),
        _mm_div_pd(_mm_mul_pd(_mm_set1_pd(num), _mm_loadu_pd(&ab.dx)), _mm_set1_pd(det)));
    // NaN and infinity fail the comparison as they fail isfinite.
    if (!(std::fabs(det) >= 1e-9) ||
        _mm_movemask_pd(_mm_cmple_pd(_mm_andnot_pd(sign, v), _mm_set1_pd(kNodeLimit))) != 3)
        return false;
    // A half with the sign of v: -0 takes -0.5 where the scalar form takes 0.5, and both
    // truncate to 0. Within the node limit the 32-bit truncation is the 64-bit one.
    const __m128d halfAway = _mm_or_pd(_mm_set1_pd(0.5), _mm_and_pd(sign, v));
    const __m128d nearest = _mm_cvtepi32_pd(_mm_cvttpd_epi32(_mm_add_pd(v, halfAway)));
    const __m128d close =
        _mm_cmplt_pd(_mm_andnot_pd(sign, _mm_sub_pd(v, nearest)), _mm_set1_pd(1e-7));
    const __m128d kept = _mm_or_pd(_mm_and_pd(close, nearest), _mm_andnot_pd(close, v));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(node), _mm_cvttpd_epi32(kept));
    return true;
#else
    auto toInt = [](double v, int32_t& out) {
        if (!std::isfinite(v) || std::fabs(v) > kNodeLimit) return false;
        const double nearest = double(int64_t(v + (v >= 0 ? 0.5 : -0.5)));
        out = static_cast<int32_t>(std::fabs(v - nearest) < 1e-7 ? nearest : v);
        return true;
    };
    return std::fabs(det) >= 1e-9 && toInt(ab.x + num * ab.dx / det, node->x) &&
           toInt(ab.y + num * ab.dy / det, node->y);
#endif
}

#if defined(__GNUC__) && defined(__x86_64__)
// Two nodes a step: lanes 0 and 1 are one node's x and y, lanes 2 and 3 the next one's, and
// each lane takes gridNode's steps in the same order (no fused multiply-add).
__attribute__((target("avx"))) bool gridRowAvx(const GridLine& cd, const GridLine* ab, int count,
                                               Point* node) {
    const __m256d cdDx = _mm256_set1_pd(cd.dx), cdDy = _mm256_set1_pd(cd.dy);
    const __m256d cdXY = _mm256_setr_pd(cd.x, cd.y, cd.x, cd.y);
    const __m256d sign = _mm256_set1_pd(-0.0), half = _mm256_set1_pd(0.5);
    const __m256d smallest = _mm256_set1_pd(1e-9), limit = _mm256_set1_pd(kNodeLimit);
    const __m256d hair = _mm256_set1_pd(1e-7);
    int e = 0;
    for (; e + 1 < count; e += 2) {
        const __m256d first = _mm256_loadu_pd(&ab[e].x), second = _mm256_loadu_pd(&ab[e + 1].x);
        const __m256d xy = _mm256_permute2f128_pd(first, second, 0x20);
        const __m256d d = _mm256_permute2f128_pd(first, second, 0x31);
        // Lanes 0 and 2 hold det and num; the others, with the factors crossed, are dropped.
        const __m256d dCrossed = _mm256_permute_pd(d, 0x5);
        const __m256d det = _mm256_permute_pd(
            _mm256_sub_pd(_mm256_mul_pd(cdDx, dCrossed), _mm256_mul_pd(d, cdDy)), 0x0);
        const __m256d toCd = _mm256_sub_pd(cdXY, xy);
        const __m256d num =
            _mm256_permute_pd(_mm256_sub_pd(_mm256_mul_pd(cdDx, _mm256_permute_pd(toCd, 0x5)),
                                            _mm256_mul_pd(toCd, cdDy)),
                              0x0);
        const __m256d v = _mm256_add_pd(xy, _mm256_div_pd(_mm256_mul_pd(num, d), det));
        if (_mm256_movemask_pd(_mm256_cmp_pd(_mm256_andnot_pd(sign, det), smallest, _CMP_GE_OQ)) !=
                0xF ||
            _mm256_movemask_pd(_mm256_cmp_pd(_mm256_andnot_pd(sign, v), limit, _CMP_LE_OQ)) != 0xF)
            return false;
        const __m256d halfAway = _mm256_or_pd(half, _mm256_and_pd(sign, v));
        const __m256d nearest = _mm256_cvtepi32_pd(_mm256_cvttpd_epi32(_mm256_add_pd(v, halfAway)));
        const __m256d close =
            _mm256_cmp_pd(_mm256_andnot_pd(sign, _mm256_sub_pd(v, nearest)), hair, _CMP_LT_OQ);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(node + e),
                         _mm256_cvttpd_epi32(_mm256_or_pd(_mm256_and_pd(close, nearest),
                                                          _mm256_andnot_pd(close, v))));
    }
    for (; e < count; ++e)
        if (!gridNode(cd, ab[e], node + e)) return false;
    return true;
}
#endif

// The count nodes of row line cd, one on each column line.
bool gridRow(const GridLine& cd, const GridLine* ab, int count, Point* node) {
#if defined(__GNUC__) && defined(__x86_64__)
    static const bool avx = __builtin_cpu_supports("avx");
    if (avx) return gridRowAvx(cd, ab, count, node);
#endif
    for (int e = 0; e < count; ++e)
        if (!gridNode(cd, ab[e], node + e)) return false;
    return true;
}

} // namespace

void ZuGrim::FreeTransformBounds(Point corners[4], int& minX, int& minY, int& boxWidth,
                                 int& boxHeight) {
    int maxX = corners[0].x, maxY = corners[0].y;
    minX = corners[0].x;
    minY = corners[0].y;
    for (int k = 1; k < 4; ++k) {
        minX = std::min(minX, corners[k].x);
        minY = std::min(minY, corners[k].y);
        maxX = std::max(maxX, corners[k].x);
        maxY = std::max(maxY, corners[k].y);
    }
    // Whole-number corners make whole-number sizes, so nothing is rounded up.
    boxWidth = static_cast<int>(std::min<int64_t>(int64_t(maxX) - minX, INT32_MAX));
    boxHeight = static_cast<int>(std::min<int64_t>(int64_t(maxY) - minY, INT32_MAX));
    for (int k = 0; k < 4; ++k)
        corners[k] = Point{corners[k].x - minX, corners[k].y - minY};
}

bool ZuGrim::BuildQuadGrid(int width, int height, const Point corners[4],
                           std::vector<Point>& grid) {
    if (width <= 0 || height <= 0) return false;
    const auto nodes =
        CheckedProduct(int64_t(width) + 1, int64_t(height) + 1, kMaxPicturePixels * 2);
    if (!nodes) return false;
    // A grid of the same size is written over node by node below.
    if (grid.size() != static_cast<size_t>(*nodes)) {
        try {
            grid.clear();
            grid.shrink_to_fit();
            grid.reserve(static_cast<size_t>(*nodes));
            AdviseLargePages(grid.data(), grid.capacity() * sizeof(Point));
            grid.assign(static_cast<size_t>(*nodes), Point{});
        } catch (const std::bad_alloc&) {
            return false;
        }
    }
    auto along = [](Point from, Point to, double part, double whole, double& x, double& y) {
        // Multiplying before dividing keeps the corners and other whole points exact.
        x = from.x + part * (double(to.x) - from.x) / whole;
        y = from.y + part * (double(to.y) - from.y) / whole;
    };
    // Points of the top and bottom edges depend on the column only, those of the side
    // edges on the row only.
    std::vector<GridLine> columns, rows;
    try {
        columns.resize(size_t(width) + 1);
        rows.resize(size_t(height) + 1);
    } catch (const std::bad_alloc&) {
        return false;
    }
    for (int e = 0; e <= width; ++e) {
        double ax, ay, bx, by;
        along(corners[0], corners[1], e, width, ax, ay);
        along(corners[2], corners[3], width - e, width, bx, by);
        columns[size_t(e)] = GridLine{ax, ay, bx - ax, by - ay};
    }
    for (int f = 0; f <= height; ++f) {
        double cx, cy, dx, dy;
        along(corners[1], corners[2], f, height, cx, cy);
        along(corners[3], corners[0], height - f, height, dx, dy);
        rows[size_t(f)] = GridLine{cx, cy, dx - cx, dy - cy};
    }
    // Each node depends on its own row and column alone, so the rows run in bands.
    std::atomic<bool> degenerate{false};
    RowPool::Shared().Run(height + 1, 64, [&](int first, int last) {
        for (int f = first; f < last && !degenerate; ++f) {
            Point* node = grid.data() + int64_t(f) * (int64_t(width) + 1);
            if (!gridRow(rows[size_t(f)], columns.data(), width + 1, node)) {
                degenerate = true;
                return;
            }
        }
    });
    return !degenerate;
}

bool ZuGrim::WarpCells(int offsetX, int offsetY, int boxWidth, int boxHeight,
                       const std::vector<Point>& grid, const ImageState& source, ImageState& target,
                       int layer, bool exact) {
    if (layer < 0 || layer >= kMaxLayers) return false;
    const LayerRecord& r = source.layers[layer];
    if (r.width <= 0 || r.height <= 0 ||
        grid.size() != size_t(int64_t(r.width) + 1) * size_t(int64_t(r.height) + 1))
        return false;
    if (PictureSizeError(boxWidth, boxHeight)) {
        SetLastError(PictureSizeError(boxWidth, boxHeight));
        return false;
    }
    // Each box pixel gathers at most 4 x 255 per cell of colour; wide sums only where that
    // could pass the 32-bit range.
    if (!exact)
        return warpFast(*this, offsetX, offsetY, boxWidth, boxHeight, grid, source, target, layer);
    const int64_t cells = int64_t(r.width) * r.height;
    if (cells * 4 * 255 < INT32_MAX)
        return warpCells<int32_t>(*this, offsetX, offsetY, boxWidth, boxHeight, grid, source,
                                  target, layer, exact);
    return warpCells<int64_t>(*this, offsetX, offsetY, boxWidth, boxHeight, grid, source, target,
                              layer, exact);
}

bool ZuGrim::FreeTransform(int offsetX, int offsetY, int boxWidth, int boxHeight,
                           const Point corners[4], const ImageState& source, ImageState& target,
                           int layer, bool exact, std::vector<Point>* keptGrid) {
    if (layer < 0 || layer >= kMaxLayers) return false;
    const LayerRecord& r = source.layers[layer];
    m_nBoxWidth = boxWidth;
    m_nBoxHeight = boxHeight;
    std::vector<Point> ownGrid;
    std::vector<Point>& grid = keptGrid ? *keptGrid : ownGrid;
    if (!BuildQuadGrid(r.width, r.height, corners, grid)) {
        SetLastError("degenerate quadrilateral");
        return false;
    }
    return WarpCells(offsetX, offsetY, boxWidth, boxHeight, grid, source, target, layer, exact);
}

// ---- Overlap of a cell with one pixel, in units of a quarter pixel

bool ZuGrim::PointInQuad(const Point quad[4], int x, int y) {
    int sign = 0;
    for (int k = 0; k < 4; ++k) {
        const Point a{quad[k].x - x, quad[k].y - y};
        const Point b{quad[(k + 1) % 4].x - x, quad[(k + 1) % 4].y - y};
        const int64_t c = cross(a, b);
        if (c == 0) continue;
        const int s = c > 0 ? 1 : -1;
        if (sign != 0 && s != sign) return false;
        sign = s;
    }
    // All products zero: the quadrilateral lies on a line through the point and holds no area.
    return sign != 0;
}

void ZuGrim::SortPolygonPoints(Point* points, int& count) {
    if (count <= 2) return;
    const Point first = points[0];
    Point sorted[PointList::kCapacity];
    int n = 0;
    for (int i = 1; i < count && n < PointList::kCapacity; ++i) {
        const Point v{points[i].x - first.x, points[i].y - first.y};
        int at = n;
        if (count > 3)
            for (int k = 0; k < n; ++k)
                if (cross(sorted[k], v) < 0) {
                    at = k;
                    break;
                }
        std::copy_backward(sorted + at, sorted + n, sorted + n + 1);
        sorted[at] = v;
        ++n;
    }
    std::copy(sorted, sorted + n, points);
    count = n;
}

int ZuGrim::PolygonArea(const Point* points, int count) {
    if (count < 2) return 0;
    int64_t s = 0;
    for (int i = 0; i + 1 < count; ++i)
        s += cross(points[i], points[i + 1]);
    return static_cast<int>(std::min<int64_t>(2 * std::llabs(s), INT32_MAX));
}

int ZuGrim::QuadPixelOverlap(const Point cell[4]) {
    static constexpr Point kSquare[4] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    PointList list;
    for (int k = 0; k < 4; ++k)
        if (cell[k].x >= 0 && cell[k].x <= 1 && cell[k].y >= 0 && cell[k].y <= 1) list.Add(cell[k]);
    for (const Point& corner : kSquare)
        if (PointInQuad(cell, corner.x, corner.y)) list.Add(corner);
    for (int k = 0; k < 4; ++k) {
        const Point p = cell[k], q = cell[(k + 1) % 4];
        for (const int line : {0, 1}) {
            addCrossing(list, p, q, line, true);
            addCrossing(list, p, q, line, false);
        }
    }
    // Two points or fewer enclose nothing.
    if (list.count < 3) return 0;
    SortPolygonPoints(list.points, list.count);
    return PolygonArea(list.points, list.count);
}
