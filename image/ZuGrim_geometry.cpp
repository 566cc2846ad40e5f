// Mirrors, free rotation, inversion and depth conversion of a document's layers, and the
// small geometry and palette helpers around them.
#include "image/LayerRowAccess.h"
#include "image/RowPool.h"
#include "image/ZuGrim.h"

#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
#include <immintrin.h>
#define BRISCA_TURN_BLOCKS 1
#endif

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <vector>

namespace {

using namespace layer_rows;

const double kPi = 2.0 * std::acos(0.0);

// The rotation works with a = -degrees x pi / 180, so positive degrees turn clockwise on
// screen in the bottom-up frame.
void rotationTerms(float degrees, double& c, double& s) {
    const double a = -double(degrees) * kPi / 180.0;
    c = std::cos(a);
    s = std::sin(a);
}

int truncated(double v) {
    if (!(v > -2147483648.0)) return INT32_MIN;
    if (!(v < 2147483647.0)) return INT32_MAX;
    return static_cast<int>(v);
}

// The source pixel of each of count target columns of a free turn from canvas column firstX
// on, in a row whose y x s and y x c are ys and yc: the nearest, rounded half up.
void turnCoordinatesPlain(int firstX, int count, double c, double s, double ys, double yc, int* sx,
                          int* sy) {
    for (int t = 0; t < count; ++t) {
        const int x = firstX + t;
        sx[t] = truncated(std::floor(x * c + ys + 0.5));
        sy[t] = truncated(std::floor(yc - x * s + 0.5));
    }
}

} // namespace

// ---- Mirrors

bool ZuGrim::FlipLayerHorizontal(ImageState& state, int layer) {
    const LayerSource source(*this, state, layer);
    WorkRows target(state, layer);
    if (!target.Valid()) return true;
    const int width = source.Width();
    RowBuffer row(width);
    for (int y = 0; y < source.Height(); ++y) {
        uint8_t* out = row.bgr.data();
        if (const uint8_t* rows = source.Rows24()) {
            const uint8_t* in = rows + int64_t(y) * source.RowBytes() + int64_t(width - 1) * 3;
            for (int x = 0; x < width; ++x, in -= 3, out += 3) {
                out[0] = in[0];
                out[1] = in[1];
                out[2] = in[2];
            }
        } else {
            for (int x = 0; x < width; ++x)
                source.Colour(width - 1 - x, y, out + 3 * x);
        }
        if (const uint8_t* a = source.AlphaRow(y))
            std::reverse_copy(a, a + width, row.alpha.begin());
        else
            std::fill(row.alpha.begin(), row.alpha.end(), uint8_t(0));
        target.Write(y, 0, width, row.bgr.data(), row.alpha.data());
    }
    return true;
}

bool ZuGrim::FlipLayerVertical(ImageState& state, int layer) {
    const LayerSource source(*this, state, layer);
    WorkRows target(state, layer);
    if (!target.Valid()) return true;
    const int width = source.Width();
    const int height = source.Height();
    RowBuffer row(width);
    for (int y = 0; y < height; ++y) {
        const int from = height - 1 - y;
        const uint8_t* bgr = row.bgr.data();
        if (const uint8_t* rows = source.Rows24()) {
            bgr = rows + int64_t(from) * source.RowBytes();
        } else {
            for (int x = 0; x < width; ++x)
                source.Colour(x, from, row.bgr.data() + 3 * x);
        }
        const uint8_t* alpha = source.AlphaRow(from);
        if (!alpha) {
            std::fill(row.alpha.begin(), row.alpha.end(), uint8_t(0));
            alpha = row.alpha.data();
        }
        target.Write(y, 0, width, bgr, alpha);
    }
    return true;
}

// ---- Rotation

void ZuGrim::CalcRotation(bool keepOrigin, int width, int height, float degrees, Point corners[4],
                          int& outWidth, int& outHeight) {
    double c, s;
    rotationTerms(degrees, c, s);
    const double xs[4] = {0, double(width) - 1, double(width) - 1, 0};
    const double ys[4] = {0, 0, double(height) - 1, double(height) - 1};
    Point turned[4];
    for (int k = 0; k < 4; ++k)
        turned[k] = Point{truncated(xs[k] * c - ys[k] * s), truncated(xs[k] * s + ys[k] * c)};
    int minX = turned[0].x, maxX = turned[0].x, minY = turned[0].y, maxY = turned[0].y;
    for (const Point& p : turned) {
        minX = std::min(minX, p.x);
        maxX = std::max(maxX, p.x);
        minY = std::min(minY, p.y);
        maxY = std::max(maxY, p.y);
    }
    if (keepOrigin) {
        corners[0] = Point{minX, minY};
        corners[1] = Point{maxX, minY};
        corners[2] = Point{minX, maxY};
        corners[3] = Point{maxX, maxY};
    } else {
        for (int k = 0; k < 4; ++k)
            corners[k] = Point{turned[k].x - minX, turned[k].y - minY};
    }
    outWidth = maxX - minX + 1;
    outHeight = maxY - minY + 1;
}

namespace {

// The columns first <= tx < end of a target row whose source coordinate v0 + step x tx
// lies in 0 .. size - 1, for a step of -1, 0 or 1.
void insideRun(int64_t v0, int step, int64_t size, int64_t& first, int64_t& end) {
    if (step == 0) {
        if (v0 < 0 || v0 >= size) end = first;
        return;
    }
    const int64_t lo = step > 0 ? -v0 : v0 - size + 1;
    first = std::max(first, lo);
    end = std::min(end, lo + size);
}

#if defined(BRISCA_TURN_BLOCKS)
bool turnBlocksAvailable() {
    static const bool has = __builtin_cpu_supports("ssse3");
    return has;
}

// Colours of four target rows of a quarter turn, four columns at a time: column t of target
// row m is the pixel m of the source row base + t x step (m counting backwards when the
// turn walks the source rows leftwards). Each block is four loads of four neighbouring
// pixels, a 4 x 4 transpose of three-byte pixels in 32-bit lanes, and four stores; a
// store's last four bytes fall on the next block or the row's spare word. Stops before a
// load would leave [begin, end); returns the columns done.
__attribute__((target("ssse3"))) int turnBlocks(const uint8_t* base, int64_t step, bool forward,
                                                int columns, uint8_t* out, size_t pitch,
                                                const uint8_t* begin, const uint8_t* end) {
    const __m128i expand =
        forward ? _mm_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1)
                : _mm_setr_epi8(9, 10, 11, -1, 6, 7, 8, -1, 3, 4, 5, -1, 0, 1, 2, -1);
    const __m128i compress = _mm_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1);
    const int64_t back = forward ? 0 : 9;
    int t = 0;
    for (; t + 4 <= columns; t += 4) {
        const uint8_t* p = base + t * step - back;
        const uint8_t* lo = step < 0 ? p + 3 * step : p;
        const uint8_t* hi = step < 0 ? p : p + 3 * step;
        if (lo < begin || hi + 16 > end) break;
        const __m128i v0 =
            _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), expand);
        const __m128i v1 =
            _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + step)), expand);
        const __m128i v2 = _mm_shuffle_epi8(
            _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 2 * step)), expand);
        const __m128i v3 = _mm_shuffle_epi8(
            _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 3 * step)), expand);
        const __m128i t0 = _mm_unpacklo_epi32(v0, v1), t1 = _mm_unpacklo_epi32(v2, v3);
        const __m128i t2 = _mm_unpackhi_epi32(v0, v1), t3 = _mm_unpackhi_epi32(v2, v3);
        const __m128i rows[4] = {_mm_unpacklo_epi64(t0, t1), _mm_unpackhi_epi64(t0, t1),
                                 _mm_unpacklo_epi64(t2, t3), _mm_unpackhi_epi64(t2, t3)};
        for (int m = 0; m < 4; ++m)
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + m * pitch + size_t(t) * 3),
                             _mm_shuffle_epi8(rows[m], compress));
    }
    return t;
}

bool turnCoordinatesAvailable() {
    static const bool has = __builtin_cpu_supports("sse4.1");
    return has;
}

// turnCoordinatesPlain's values two columns at a time: the same products and sums in
// doubles, an exact floor, and the clamp truncated() makes.
__attribute__((target("sse4.1"))) void turnCoordinatesPairs(int firstX, int count, double c,
                                                            double s, double ys, double yc, int* sx,
                                                            int* sy) {
    const __m128d cv = _mm_set1_pd(c), sv = _mm_set1_pd(s);
    const __m128d ysv = _mm_set1_pd(ys), ycv = _mm_set1_pd(yc), half = _mm_set1_pd(0.5);
    const __m128d low = _mm_set1_pd(-2147483648.0), high = _mm_set1_pd(2147483647.0);
    int t = 0;
    for (; t + 2 <= count; t += 2) {
        const __m128d x = _mm_cvtepi32_pd(_mm_setr_epi32(firstX + t, firstX + t + 1, 0, 0));
        const __m128d u = _mm_add_pd(_mm_add_pd(_mm_mul_pd(x, cv), ysv), half);
        const __m128d v = _mm_add_pd(_mm_sub_pd(ycv, _mm_mul_pd(x, sv)), half);
        const __m128i ui = _mm_cvttpd_epi32(_mm_min_pd(_mm_max_pd(_mm_floor_pd(u), low), high));
        const __m128i vi = _mm_cvttpd_epi32(_mm_min_pd(_mm_max_pd(_mm_floor_pd(v), low), high));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(sx + t), ui);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(sy + t), vi);
    }
    turnCoordinatesPlain(firstX + t, count - t, c, s, ys, yc, sx + t, sy + t);
}
#endif

// turnCoordinatesPlain's values, two columns at a time where the processor has the floor.
void turnCoordinates(int firstX, int count, double c, double s, double ys, double yc, int* sx,
                     int* sy) {
#if defined(BRISCA_TURN_BLOCKS)
    if (turnCoordinatesAvailable()) {
        turnCoordinatesPairs(firstX, count, c, s, ys, yc, sx, sy);
        return;
    }
#endif
    turnCoordinatesPlain(firstX, count, c, s, ys, yc, sx, sy);
}

} // namespace

bool ZuGrim::RotateLayer(const ImageState& source, ImageState& target, int layer, float degrees) {
    const LayerSource in(*this, source, layer);
    WorkRows out(target, layer);
    Point box[4];
    int boxWidth = 0, boxHeight = 0;
    CalcRotation(true, in.Width(), in.Height(), degrees, box, boxWidth, boxHeight);
    if (!out.Valid()) return true;
    double c, s;
    rotationTerms(degrees, c, s);
    // A whole-number cosine and sine (quarter turns, 0 degrees) give whole source
    // coordinates, so the samples can be stepped exactly.
    const double ci = std::round(c), si = std::round(s);
    const bool quarter = std::fabs(c - ci) < 1e-9 && std::fabs(s - si) < 1e-9;

    const int width = std::min(boxWidth, out.Width());
    const int height = std::min(boxHeight, out.Height());
    uint8_t outside[3];
    in.Outside(outside);
    const uint8_t* rows24 = in.Rows24();
    const uint8_t* alphaPlane = in.AlphaRow(0);
    if (width <= 0 || height <= 0) return true;
    // Every target row is written, so the layer is marked here, before the bands write.
    target.layers[layer].hasPicture = 1;
    // Target rows depend on the source alone: bands of them run on the shared pool, each
    // with a writer of its own.
    auto runBands = [&](int minRows, const std::function<void(WorkRows&, int, int)>& band) {
        RowPool::Shared().Run(
            height, minRows,
            [&](int first, int last) {
                WorkRows rows = out;
                band(rows, first, last);
            },
            [&](int rowsDone) {
                ReportProgress(static_cast<int>(int64_t(100) * rowsDone / std::max(boxHeight, 1)));
            });
    };
    if (quarter) {
        // The target is filled a tile of kBand rows by kTile columns at a time: a quarter
        // turn reads a source column per target row, and the tile keeps the source lines
        // and pages it touches few enough to stay in cache from one target row to the next.
        constexpr int kBand = 32, kTile = 64;
        const int stepX = static_cast<int>(ci), stepY = static_cast<int>(-si);
        const int64_t sourceStep = int64_t(stepY) * in.RowBytes() + int64_t(stepX) * 3;
        const int64_t alphaStep = int64_t(stepY) * in.Width() + stepX;
        const uint8_t* lastWord =
            rows24 ? rows24 + int64_t(in.RowBytes()) * in.Height() - 4 : nullptr;
        // Each tile row has a spare word: pixels are moved as four bytes (sixteen in the
        // blocks), the bytes past a pixel overwritten next.
        constexpr size_t kPitch = size_t(kTile) * 3 + 16;
#if defined(BRISCA_TURN_BLOCKS)
        const bool blocks = rows24 && stepX == 0 && turnBlocksAvailable();
        const uint8_t* rowsEnd = rows24 ? rows24 + int64_t(in.RowBytes()) * in.Height() : nullptr;
#endif
        runBands(kBand, [&](WorkRows& out, int firstRow, int lastRow) {
            std::vector<uint8_t> tileColour(size_t(kBand) * kPitch),
                tileAlpha(size_t(kBand) * kTile);
            for (int ty0 = firstRow; ty0 < lastRow; ty0 += kBand) {
                const int rowsInBand = std::min(kBand, lastRow - ty0);
                for (int tx0 = 0; tx0 < width; tx0 += kTile) {
                    const int columns = std::min(kTile, width - tx0);
                    // Row j's source start and the columns first..end-1 that fall inside.
                    auto rowRun = [&](int j, int64_t& sx, int64_t& sy, int64_t& first,
                                      int64_t& end) {
                        const int64_t y = int64_t(ty0) + j + box[0].y;
                        const int64_t x = int64_t(tx0) + box[0].x;
                        sx = x * stepX + y * static_cast<int>(si);
                        sy = y * stepX - x * static_cast<int>(si);
                        first = 0;
                        end = columns;
                        insideRun(sx, stepX, in.Width(), first, end);
                        insideRun(sy, stepY, in.Height(), first, end);
                        first = std::min<int64_t>(first, columns);
                        end = std::max(end, first);
                    };
                    // Colour columns of each row the blocks already moved.
                    int moved[kBand] = {};
#if defined(BRISCA_TURN_BLOCKS)
                    for (int j = 0; blocks && j + 4 <= rowsInBand; j += 4) {
                        int64_t sx = 0, sy = 0, first = 0, end = 0;
                        bool whole = true;
                        for (int m = 0; m < 4 && whole; ++m) {
                            int64_t mx, my;
                            rowRun(j + m, mx, my, first, end);
                            whole = first == 0 && end == columns;
                            if (m == 0) {
                                sx = mx;
                                sy = my;
                            }
                        }
                        if (!whole) continue;
                        const int done = turnBlocks(
                            rows24 + sy * in.RowBytes() + sx * 3, sourceStep, si > 0, columns,
                            tileColour.data() + size_t(j) * kPitch, kPitch, rows24, rowsEnd);
                        std::fill_n(moved + j, 4, done);
                    }
#endif
                    for (int j = 0; j < rowsInBand; ++j) {
                        int64_t sx, sy, first, end;
                        rowRun(j, sx, sy, first, end);
                        uint8_t* bgr = tileColour.data() + size_t(j) * kPitch;
                        uint8_t* alpha = tileAlpha.data() + size_t(j) * kTile;
                        for (int64_t t = 0; t < first; ++t)
                            std::memcpy(bgr + t * 3, outside, 3);
                        if (first > 0) std::memset(alpha, 0, size_t(first));
                        if (end < columns) std::memset(alpha + end, 0, size_t(columns - end));
                        const int64_t fx = sx + first * stepX, fy = sy + first * stepY;
                        if (rows24) {
                            int64_t t = std::max<int64_t>(first, moved[j]);
                            const uint8_t* from =
                                rows24 + fy * in.RowBytes() + fx * 3 + (t - first) * sourceStep;
                            // Four-byte moves while the fourth byte read is still inside the rows.
                            for (; t < end && from <= lastWord; ++t, from += sourceStep)
                                std::memcpy(bgr + t * 3, from, 4);
                            for (; t < end; ++t, from += sourceStep)
                                std::memcpy(bgr + t * 3, from, 3);
                        } else {
                            for (int64_t t = first; t < end; ++t)
                                in.Colour(int(fx + (t - first) * stepX),
                                          int(fy + (t - first) * stepY), bgr + t * 3);
                        }
                        // After the moves, which may overwrite the first byte past them.
                        for (int64_t t = end; t < columns; ++t)
                            std::memcpy(bgr + t * 3, outside, 3);
                        if (!alphaPlane) {
                            if (end > first) std::memset(alpha + first, 0, size_t(end - first));
                        } else {
                            const uint8_t* from = alphaPlane + fy * in.Width() + fx;
                            for (int64_t t = first; t < end; ++t, from += alphaStep)
                                alpha[t] = *from;
                        }
                    }
                    for (int j = 0; j < rowsInBand; ++j)
                        out.Write(ty0 + j, tx0, columns, tileColour.data() + size_t(j) * kPitch,
                                  tileAlpha.data() + size_t(j) * kTile);
                }
            }
        });
        return true;
    }

    auto sample = [&](int sx, int sy, uint8_t* bgr, uint8_t& alpha) {
        if (!in.Inside(sx, sy)) {
            std::memcpy(bgr, outside, 3);
            alpha = 0;
            return;
        }
        if (rows24)
            std::memcpy(bgr, rows24 + int64_t(sy) * in.RowBytes() + int64_t(sx) * 3, 3);
        else
            in.Colour(sx, sy, bgr);
        alpha = in.Alpha(sx, sy);
    };
    // A band of target rows is filled column by column: neighbouring target rows read
    // neighbouring source pixels, so a turn does not walk the source a row apart per pixel.
    // The source coordinates come a run of kRun columns at a time, for every row of the band.
    constexpr int kBand = 16, kRun = 64;
    runBands(kBand, [&](WorkRows& out, int firstRow, int lastRow) {
        std::vector<RowBuffer> band(kBand, RowBuffer(width));
        std::vector<int> sourceX(size_t(kBand) * kRun), sourceY(size_t(kBand) * kRun);
        std::vector<int> nextX(sourceX.size()), nextY(sourceY.size());
        for (int ty0 = firstRow; ty0 < lastRow; ty0 += kBand) {
            const int rowsInBand = std::min(kBand, lastRow - ty0);
            double ys[kBand], yc[kBand];
            for (int j = 0; j < rowsInBand; ++j) {
                const int y = ty0 + j + box[0].y;
                ys[j] = y * s;
                yc[j] = y * c;
            }
            // A run's coordinates are had one run ahead, and its source lines asked for then:
            // a turn reads the source across its rows, which the processor does not foresee.
            auto coordinates = [&](int tx0, int* xs, int* yv) {
                const int columns = std::min(kRun, width - tx0);
                for (int j = 0; j < rowsInBand; ++j) {
                    int* rx = xs + size_t(j) * kRun;
                    int* ry = yv + size_t(j) * kRun;
                    turnCoordinates(tx0 + box[0].x, columns, c, s, ys[j], yc[j], rx, ry);
                    if (!rows24) continue;
                    for (int t = 0; t < columns; t += 8)
                        if (in.Inside(rx[t], ry[t]))
                            __builtin_prefetch(rows24 + int64_t(ry[t]) * in.RowBytes() +
                                               int64_t(rx[t]) * 3);
                }
            };
            if (width > 0) coordinates(0, nextX.data(), nextY.data());
            for (int tx0 = 0; tx0 < width; tx0 += kRun) {
                const int columns = std::min(kRun, width - tx0);
                sourceX.swap(nextX);
                sourceY.swap(nextY);
                if (tx0 + kRun < width) coordinates(tx0 + kRun, nextX.data(), nextY.data());
                for (int t = 0; t < columns; ++t) {
                    const size_t tx = size_t(tx0 + t);
                    for (int j = 0; j < rowsInBand; ++j) {
                        RowBuffer& row = band[size_t(j)];
                        const size_t at = size_t(j) * kRun + size_t(t);
                        sample(sourceX[at], sourceY[at], &row.bgr[tx * 3], row.alpha[tx]);
                    }
                }
            }
            for (int j = 0; j < rowsInBand; ++j)
                out.Write(ty0 + j, 0, width, band[size_t(j)].bgr.data(),
                          band[size_t(j)].alpha.data());
        }
    });
    return true;
}

// ---- Colours and depth

bool ZuGrim::InvertColors(ImageState& state, int layer) {
    if (layer < 0 || layer >= kMaxLayers) return false;
    LayerRecord& r = state.layers[layer];
    if (r.width <= 0 || r.height <= 0) return false;
    const int bits = state.bitsPerPixel;
    if (!isIndexedDepth(bits)) {
        if (!state.workColour) return false;
        const int64_t n = std::min<int64_t>(r.colourBytes, state.workSize);
        uint8_t* p = state.workColour.get();
        for (int64_t i = 0; i < n; ++i)
            p[i] = static_cast<uint8_t>(~p[i]);
        m_rgbBkColour ^= 0xFFFFFF;
        r.hasPicture = 1;
        return true;
    }
    const int entries = std::min(state.paletteEntries, 256);
    if (!state.palette || entries <= 0) return false;
    bool greyRamp = true;
    for (int i = 0; i < entries && greyRamp; ++i) {
        const RgbQuad& q = state.palette[i];
        greyRamp = q.rgbBlue == i && q.rgbGreen == i && q.rgbRed == i;
    }
    if (!greyRamp) {
        for (int i = 0; i < entries; ++i) {
            RgbQuad& q = state.palette[i];
            q.rgbBlue = static_cast<uint8_t>(255 - q.rgbBlue);
            q.rgbGreen = static_cast<uint8_t>(255 - q.rgbGreen);
            q.rgbRed = static_cast<uint8_t>(255 - q.rgbRed);
        }
        return true;
    }
    for (int y = 0; y < r.height; ++y)
        for (int x = 0; x < r.width; ++x) {
            const int index = GetLayerPixelIndex(state, layer, x, y);
            SetWorkPixelIndex(state, layer, x, y,
                              static_cast<uint8_t>(std::max(0, entries - 1 - index)));
        }
    return true;
}

// ---- Small helpers

void ZuGrim::NormalizeRect(int x1, int y1, int x2, int y2, Point& topLeft, Point& bottomRight) {
    topLeft = Point{std::min(x1, x2), std::min(y1, y2)};
    bottomRight = Point{std::max(x1, x2), std::max(y1, y2)};
}

uint32_t ZuGrim::GetCanvasPaletteColor(RgbQuad& out, const ImageState& state, int index) {
    out = RgbQuad{};
    if (!state.palette || index < 0 || index >= std::min(state.paletteEntries, 256)) return 0;
    out = state.palette[index];
    return uint32_t(out.rgbBlue) | (uint32_t(out.rgbGreen) << 8) | (uint32_t(out.rgbRed) << 16) |
           (uint32_t(out.rgbReserved) << 24);
}
