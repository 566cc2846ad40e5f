// Mirrors, free rotation, inversion and depth conversion of a document's layers, and the
// small geometry and palette helpers around them.
#include "image/ZuGrim.h"
#include "image/LayerRowAccess.h"

#include <algorithm>
#include <cmath>
#include <cstring>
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
            for (int x = 0; x < width; ++x) source.Colour(width - 1 - x, y, out + 3 * x);
        }
        if (const uint8_t* a = source.AlphaRow(y)) std::reverse_copy(a, a + width, row.alpha.begin());
        else std::fill(row.alpha.begin(), row.alpha.end(), uint8_t(0));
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
            for (int x = 0; x < width; ++x) source.Colour(x, from, row.bgr.data() + 3 * x);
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
        for (int k = 0; k < 4; ++k) corners[k] = Point{turned[k].x - minX, turned[k].y - minY};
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
    if (quarter) {
        // The target is filled a tile of kBand rows by kTile columns at a time: a quarter
        // turn reads a source column per target row, and the tile keeps the source lines
        // and pages it touches few enough to stay in cache from one target row to the next.
        constexpr int kBand = 32, kTile = 64;
        const int stepX = static_cast<int>(ci), stepY = static_cast<int>(-si);
        const int64_t sourceStep = int64_t(stepY) * in.RowBytes() + int64_t(stepX) * 3;
        const int64_t alphaStep = int64_t(stepY) * in.Width() + stepX;
        std::vector<uint8_t> tileColour(size_t(kBand) * kTile * 3),
            tileAlpha(size_t(kBand) * kTile);
        for (int ty0 = 0; ty0 < height; ty0 += kBand) {
            const int rowsInBand = std::min(kBand, height - ty0);
            for (int tx0 = 0; tx0 < width; tx0 += kTile) {
                const int columns = std::min(kTile, width - tx0);
                for (int j = 0; j < rowsInBand; ++j) {
                    const int64_t y = int64_t(ty0) + j + box[0].y;
                    const int64_t x = int64_t(tx0) + box[0].x;
                    const int64_t sx = x * stepX + y * static_cast<int>(si);
                    const int64_t sy = y * stepX - x * static_cast<int>(si);
                    int64_t first = 0, end = columns;
                    insideRun(sx, stepX, in.Width(), first, end);
                    insideRun(sy, stepY, in.Height(), first, end);
                    first = std::min<int64_t>(first, columns);
                    end = std::max(end, first);
                    uint8_t* bgr = tileColour.data() + size_t(j) * kTile * 3;
                    uint8_t* alpha = tileAlpha.data() + size_t(j) * kTile;
                    for (int64_t t = 0; t < first; ++t) std::memcpy(bgr + t * 3, outside, 3);
                    for (int64_t t = end; t < columns; ++t) std::memcpy(bgr + t * 3, outside, 3);
                    if (first > 0) std::memset(alpha, 0, size_t(first));
                    if (end < columns) std::memset(alpha + end, 0, size_t(columns - end));
                    const int64_t fx = sx + first * stepX, fy = sy + first * stepY;
                    if (rows24) {
                        const uint8_t* from = rows24 + fy * in.RowBytes() + fx * 3;
                        for (int64_t t = first; t < end; ++t, from += sourceStep) {
                            bgr[t * 3] = from[0];
                            bgr[t * 3 + 1] = from[1];
                            bgr[t * 3 + 2] = from[2];
                        }
                    } else {
                        for (int64_t t = first; t < end; ++t)
                            in.Colour(int(fx + (t - first) * stepX), int(fy + (t - first) * stepY),
                                      bgr + t * 3);
                    }
                    if (!alphaPlane) {
                        if (end > first) std::memset(alpha + first, 0, size_t(end - first));
                    } else {
                        const uint8_t* from = alphaPlane + fy * in.Width() + fx;
                        for (int64_t t = first; t < end; ++t, from += alphaStep)
                            alpha[t] = *from;
                    }
                }
                for (int j = 0; j < rowsInBand; ++j)
                    out.Write(ty0 + j, tx0, columns, tileColour.data() + size_t(j) * kTile * 3,
                              tileAlpha.data() + size_t(j) * kTile);
            }
            ReportProgress(
                static_cast<int>(int64_t(100) * (ty0 + rowsInBand) / std::max(boxHeight, 1)));
        }
        return true;
    }

    auto sample = [&](int sx, int sy, uint8_t* bgr, uint8_t& alpha) {
        if (!in.Inside(sx, sy)) {
            std::memcpy(bgr, outside, 3);
            alpha = 0;
            return;
        }
        if (rows24) std::memcpy(bgr, rows24 + int64_t(sy) * in.RowBytes() + int64_t(sx) * 3, 3);
        else in.Colour(sx, sy, bgr);
        alpha = in.Alpha(sx, sy);
    };
    // A band of target rows is filled column by column: neighbouring target rows read
    // neighbouring source pixels, so a turn does not walk the source a row apart per pixel.
    constexpr int kBand = 16;
    std::vector<RowBuffer> band(kBand, RowBuffer(width));
    for (int ty0 = 0; ty0 < height; ty0 += kBand) {
        const int rowsInBand = std::min(kBand, height - ty0);
        double ys[kBand], yc[kBand];
        for (int j = 0; j < rowsInBand; ++j) {
            const int y = ty0 + j + box[0].y;
            ys[j] = y * s;
            yc[j] = y * c;
        }
        for (int tx = 0; tx < width; ++tx) {
            const int x = tx + box[0].x;
            for (int j = 0; j < rowsInBand; ++j) {
                RowBuffer& row = band[size_t(j)];
                sample(truncated(std::floor(x * c + ys[j] + 0.5)),
                       truncated(std::floor(yc[j] - x * s + 0.5)), &row.bgr[size_t(tx) * 3],
                       row.alpha[size_t(tx)]);
            }
        }
        for (int j = 0; j < rowsInBand; ++j)
            out.Write(ty0 + j, 0, width, band[size_t(j)].bgr.data(), band[size_t(j)].alpha.data());
        ReportProgress(static_cast<int>(int64_t(100) * (ty0 + rowsInBand) / std::max(boxHeight, 1)));
    }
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
        for (int64_t i = 0; i < n; ++i) p[i] = static_cast<uint8_t>(~p[i]);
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
            SetWorkPixelIndex(state, layer, x, y, static_cast<uint8_t>(std::max(0, entries - 1 - index)));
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
