#include "image/EffectPixels.h"
#include "image/RowPool.h"
#include "image/ZuGrim.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <vector>

namespace {

constexpr RgbValue kBlack = 0x000000;
constexpr RgbValue kWhite = 0xFFFFFF;

// Rows count upward, so row y of the matrix sits below row y + 1 on screen.
constexpr uint8_t kBayer[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};

int meanOf(RgbValue c) {
    return (int(c & 0xFF) + int((c >> 8) & 0xFF) + int((c >> 16) & 0xFF)) / 3;
}

int meanOf(const uint8_t* bgr) {
    return (int(bgr[0]) + int(bgr[1]) + int(bgr[2])) / 3;
}

int luminanceOf(int r, int g, int b) {
    return (30 * r + 59 * g + 11 * b) / 100;
}

uint8_t clampByte(int v) {
    return static_cast<uint8_t>(std::clamp(v, 0, 255));
}

// Every pixel, transparent ones too, black or white as blackAt says, its alpha kept.
template <typename BlackAt> void paintTwoLevels(EffectPixels& px, BlackAt blackAt) {
    for (int y = 0; y < px.Height(); ++y) {
        const uint8_t* alpha = px.AlphaRow(y);
        if (px.DirectRows()) {
            const uint8_t* row = px.LayerRow(y);
            for (int x = 0; x < px.Width(); ++x) {
                px.Paint(x, y, blackAt(x, y, meanOf(row + x * 3)) ? kBlack : kWhite, true);
                px.SetWorkAlpha(x, y, alpha ? alpha[x] : 0);
            }
        } else {
            for (int x = 0; x < px.Width(); ++x) {
                px.Paint(x, y, blackAt(x, y, meanOf(px.Colour(x, y))) ? kBlack : kWhite, true);
                px.SetWorkAlpha(x, y, alpha ? alpha[x] : 0);
            }
        }
    }
}

// The bytes of a two-level picture by the sum of a pixel's blue, green and red, for each
// place of the 4 x 4 matrix (rows by y & 3, columns by x & 3).
struct TwoLevelTable {
    uint8_t bytes[4][4][766];
};

// The row form of paintTwoLevels on 24-bit rows: the same pixels and alphas, the rule
// looked up by the sum instead of asked per pixel.
void paintTwoLevelsRows(EffectPixels& px, const TwoLevelTable& table) {
    const int w = px.Width();
    std::atomic<bool> painted{false};
    RowPool::Shared().Run(px.Height(), 64, [&](int first, int last) {
        bool any = false;
        for (int y = first; y < last; ++y) {
            EffectPixels::RowPlanes row;
            if (!px.SelectedRow(y, row)) continue;
            const uint8_t *mask = row.mask, *alpha = row.alpha, *in = row.in;
            uint8_t *out = row.out, *workAlpha = row.workAlpha;
            const int covered = row.covered;
            const auto& rule = table.bytes[y & 3];
            if (covered >= w && !std::memchr(mask, 0, size_t(w))) {
                // The whole row selected: no test per pixel, the alphas in one copy.
                for (int x = 0; x < w; ++x) {
                    const uint8_t* p = in + x * 3;
                    const uint8_t v = rule[x & 3][p[0] + p[1] + p[2]];
                    uint8_t* q = out + x * 3;
                    q[0] = q[1] = q[2] = v;
                }
                if (workAlpha) {
                    if (alpha)
                        std::memcpy(workAlpha, alpha, size_t(w));
                    else
                        std::memset(workAlpha, 0, size_t(w));
                }
                any = any || w > 0;
                continue;
            }
            for (int x = 0; x < covered; ++x) {
                if (mask[x] == 0) continue;
                any = true;
                const uint8_t* p = in + x * 3;
                const uint8_t v = rule[x & 3][p[0] + p[1] + p[2]];
                uint8_t* q = out + x * 3;
                q[0] = q[1] = q[2] = v;
                if (workAlpha) workAlpha[x] = alpha ? alpha[x] : 0;
            }
        }
        if (any) painted = true;
    });
    if (painted) px.MarkPainted();
}

template <typename BlackAt> void paintTwoLevelsFast(EffectPixels& px, BlackAt blackAt) {
    if (!px.DirectRows()) {
        paintTwoLevels(px, blackAt);
        return;
    }
    auto table = std::make_unique<TwoLevelTable>();
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 4; ++column)
            for (int sum = 0; sum < 766; ++sum)
                table->bytes[row][column][sum] = blackAt(column, row, sum / 3) ? 0 : 255;
    paintTwoLevelsRows(px, *table);
}

// Error diffusion on 24-bit rows. Every pixel but the first is greyed in the layer's own
// rows by the errors it takes, and is judged on that grey; the means of row y and y + 1
// carry those greys, so each layer row is written once when its pixels are final.
void floydSteinbergRows(EffectPixels& px, uint8_t level) {
    const int w = px.Width(), h = px.Height();
    std::vector<int> current(static_cast<size_t>(w)), next(static_cast<size_t>(w));
    auto means = [&px, w](int y, std::vector<int>& out) {
        const uint8_t* p = px.LayerRow(y);
        for (int x = 0; x < w; ++x, p += 3)
            out[size_t(x)] = (int(p[0]) + int(p[1]) + int(p[2])) / 3;
    };
    auto take = [](int& grey, int error, int weight) {
        grey = std::clamp(grey + error * weight / 16, 0, 255);
    };
    means(0, current);
    if (w > 1 || h > 1) px.MarkPainted();
    for (int y = 0; y < h; ++y) {
        const bool below = y + 1 < h;
        if (below) means(y + 1, next);
        int covered = 0;
        const uint8_t* mask = px.MaskRow(y, covered);
        const uint8_t* alpha = px.AlphaRow(y);
        uint8_t* out = px.WorkRow(y);
        uint8_t* workAlpha = px.WorkAlphaRow(y);
        bool painted = false;
        for (int x = 0; x < w; ++x) {
            const int m = current[size_t(x)];
            const bool white = m > level;
            const int error = white ? m - 255 : m;
            if (x < covered && mask[x] != 0) {
                painted = true;
                uint8_t* q = out + x * 3;
                q[0] = q[1] = q[2] = white ? 255 : 0;
                if (workAlpha) workAlpha[x] = alpha ? alpha[x] : 0;
            }
            if (x + 1 < w) take(current[size_t(x) + 1], error, 7);
            if (below) {
                if (x > 0) take(next[size_t(x) - 1], error, 3);
                take(next[size_t(x)], error, 5);
                if (x + 1 < w) take(next[size_t(x) + 1], error, 1);
            }
        }
        if (painted) px.MarkPainted();
        uint8_t* layerRow = px.MutableLayerRow(y);
        for (int x = y == 0 ? 1 : 0; x < w; ++x) {
            uint8_t* p = layerRow + x * 3;
            p[0] = p[1] = p[2] = static_cast<uint8_t>(current[size_t(x)]);
        }
        current.swap(next);
    }
}

// The low and high levels of one table: where the counts from either end first exceed
// the threshold.
void levelRange(const int32_t* table, int64_t threshold, int& low, int& high) {
    low = 255;
    high = 0;
    int64_t sum = 0;
    for (int k = 0; k < 256; ++k) {
        sum += table[k];
        if (sum > threshold) {
            low = k;
            break;
        }
    }
    sum = 0;
    for (int k = 255; k >= 0; --k) {
        sum += table[k];
        if (sum > threshold) {
            high = k;
            break;
        }
    }
}

// The levels as levelRange gives them when a channel holds one level only (low equal to
// high), and unequal ones otherwise; the scan stops once every channel holds two levels.
void singleLevels(const EffectPixels& px, int* lows, int* highs) {
    bool first = true;
    int seen[4] = {};
    bool mixed[4] = {};
    auto look = [&](int r, int g, int b) {
        const int v[4] = {luminanceOf(r, g, b), r, g, b};
        if (first) {
            std::copy(v, v + 4, seen);
            first = false;
            return false;
        }
        for (int c = 0; c < 4; ++c)
            mixed[c] = mixed[c] || v[c] != seen[c];
        return mixed[0] && mixed[1] && mixed[2] && mixed[3];
    };
    bool done = false;
    for (int y = 0; y < px.Height() && !done; ++y) {
        if (px.LayerRows24()) {
            const uint8_t* p = px.LayerRow(y);
            for (int x = 0; x < px.Width() && !done; ++x, p += 3)
                done = look(p[2], p[1], p[0]);
        } else {
            for (int x = 0; x < px.Width() && !done; ++x) {
                const RgbValue c = px.Colour(x, y);
                done = look((c >> 16) & 0xFF, (c >> 8) & 0xFF, c & 0xFF);
            }
        }
    }
    for (int c = 0; c < 4; ++c) {
        lows[c] = mixed[c] || first ? 0 : seen[c];
        highs[c] = mixed[c] || first ? 255 : seen[c];
    }
}

void stretchTable(uint8_t* out, int low, int high) {
    for (int k = 0; k < 256; ++k) {
        int v = k;
        if (high > low) v = k < low ? 0 : k > high ? 255 : (k - low) * 255 / (high - low);
        out[k] = clampByte(v);
    }
}

} // namespace

uint32_t ZuGrim::RGBToRGBQuad(ColorRef colour) {
    return ((colour & 0xFF) << 16) | (colour & 0xFF00) | ((colour >> 16) & 0xFF);
}

// ---- Two-level pictures

bool ZuGrim::Threshold(uint8_t level, ImageState& state, const ImageState&, int layer) {
    EffectPixels px(*this, state, layer);
    if (!px.Valid()) return true;
    paintTwoLevelsFast(px, [level](int, int, int mean) { return mean > level; });
    return true;
}

bool ZuGrim::OrderedDither(uint8_t density, ImageState& state, const ImageState&, int layer) {
    EffectPixels px(*this, state, layer);
    if (!px.Valid()) return true;
    const int divisor = 2 * density + 100;
    // Two output levels: the pixel is black exactly when e passes its matrix entry.
    paintTwoLevelsFast(px, [divisor](int x, int y, int mean) {
        return mean * 16 / divisor > kBayer[y & 3][x & 3];
    });
    return true;
}

bool ZuGrim::FloydSteinbergDither(uint8_t level, ImageState& state, const ImageState&, int layer) {
    EffectPixels px(*this, state, layer);
    if (!px.Valid()) return true;
    if (px.DirectRows()) {
        floydSteinbergRows(px, level);
        return true;
    }
    const int w = px.Width(), h = px.Height();
    // The error flows into pixels not yet visited through the layer's own rows, so each
    // pixel is judged on its colour as earlier errors left it.
    auto spread = [&](int x, int y, int error, int weight) {
        if (x < 0 || x >= w || y >= h) return;
        const int g = meanOf(px.Colour(x, y)) + error * weight / 16;
        px.PaintLayerGrey(x, y, clampByte(g));
    };
    for (int y = 0; y < h; ++y) {
        const uint8_t* alpha = px.AlphaRow(y);
        for (int x = 0; x < w; ++x) {
            const int m = meanOf(px.Colour(x, y));
            const bool white = m > level;
            const int error = white ? m - 255 : m;
            px.Paint(x, y, white ? kWhite : kBlack, true);
            px.SetWorkAlpha(x, y, alpha ? alpha[x] : 0);
            spread(x + 1, y, error, 7);
            spread(x - 1, y + 1, error, 3);
            spread(x, y + 1, error, 5);
            spread(x + 1, y + 1, error, 1);
        }
    }
    return true;
}

// ---- Histogram and automatic levels

void ZuGrim::CalcHistogram(const ImageState& state, int layer, int32_t histogram[4][256]) const {
    for (int c = 0; c < 4; ++c)
        std::fill(histogram[c], histogram[c] + 256, 0);
    // Only read here; the planes' writers are never called.
    EffectPixels px(*this, const_cast<ImageState&>(state), layer);
    if (!px.Valid()) return;
    if (px.LayerRows24()) {
        // Neighbouring pixels mostly share their levels; four sets of counts, taken in
        // turn, keep each count from waiting on its own last increment.
        auto counts = std::make_unique<int32_t[][4][256]>(4);
        const int w = px.Width();
        for (int y = 0; y < px.Height(); ++y) {
            const uint8_t* p = px.LayerRow(y);
            int x = 0;
            for (; x + 4 <= w; x += 4, p += 12)
                for (int k = 0; k < 4; ++k) {
                    const uint8_t* q = p + 3 * k;
                    ++counts[k][0][luminanceOf(q[2], q[1], q[0])];
                    ++counts[k][1][q[2]];
                    ++counts[k][2][q[1]];
                    ++counts[k][3][q[0]];
                }
            for (; x < w; ++x, p += 3) {
                ++counts[0][0][luminanceOf(p[2], p[1], p[0])];
                ++counts[0][1][p[2]];
                ++counts[0][2][p[1]];
                ++counts[0][3][p[0]];
            }
        }
        for (int c = 0; c < 4; ++c)
            for (int v = 0; v < 256; ++v)
                histogram[c][v] =
                    counts[0][c][v] + counts[1][c][v] + counts[2][c][v] + counts[3][c][v];
        return;
    }
    for (int y = 0; y < px.Height(); ++y) {
        for (int x = 0; x < px.Width(); ++x) {
            const RgbValue c = px.Colour(x, y);
            const int r = (c >> 16) & 0xFF, g = (c >> 8) & 0xFF, b = c & 0xFF;
            ++histogram[0][luminanceOf(r, g, b)];
            ++histogram[1][r];
            ++histogram[2][g];
            ++histogram[3][b];
        }
    }
}

bool ZuGrim::AutoLevels(ImageState& state, int layer, int channel, int low, int high, int mode) {
    if (mode != 0 || channel < 0 || channel > 3) return false;
    EffectPixels px(*this, state, layer);
    if (!px.Valid()) return false;

    int lows[4], highs[4];
    if (low == -1) {
        int32_t histogram[4][256];
        CalcHistogram(state, layer, histogram);
        const int64_t threshold = int64_t(px.Width()) * px.Height() / 100;
        for (int c = 0; c < 4; ++c) {
            levelRange(histogram[c], threshold, lows[c], highs[c]);
            if (lows[c] == highs[c]) levelRange(histogram[c], 0, lows[c], highs[c]);
        }
    } else {
        // Given levels only ask which channels hold a single level.
        singleLevels(px, lows, highs);
    }
    if (lows[channel] == highs[channel]) return false;

    uint8_t tables[4][256];
    for (int c = 0; c < 4; ++c) {
        if (lows[c] == highs[c])
            stretchTable(tables[c], 0, 0);
        else if (low == -1)
            stretchTable(tables[c], lows[c], highs[c]);
        else
            stretchTable(tables[c], low, high); // an empty range maps to itself
    }

    if (state.paletteEntries != 0) {
        const int entries = state.palette ? std::min(state.paletteEntries, 256) : 0;
        for (int i = 0; i < entries; ++i) {
            RgbQuad& q = state.palette[i];
            const uint32_t yuv = RGBToYUV(nullptr, MakeRgbValue(q.rgbRed, q.rgbGreen, q.rgbBlue));
            const uint32_t mapped = (uint32_t(tables[1][(yuv >> 16) & 0xFF]) << 16) |
                                    (uint32_t(tables[2][(yuv >> 8) & 0xFF]) << 8) |
                                    tables[3][yuv & 0xFF];
            const RgbValue c = YUVToRGB(nullptr, mapped);
            q.rgbRed = static_cast<uint8_t>(c >> 16);
            q.rgbGreen = static_cast<uint8_t>(c >> 8);
            q.rgbBlue = static_cast<uint8_t>(c);
        }
        return true;
    }

    const bool doRed = channel == 0 || channel == 1;
    const bool doGreen = channel == 0 || channel == 2;
    const bool doBlue = channel == 0 || channel == 3;
    if (px.DirectRows()) {
        uint8_t red[256], green[256], blue[256];
        for (int v = 0; v < 256; ++v) {
            red[v] = doRed ? tables[1][v] : uint8_t(v);
            green[v] = doGreen ? tables[2][v] : uint8_t(v);
            blue[v] = doBlue ? tables[3][v] : uint8_t(v);
        }
        if (!px.AlphaRow(0)) return true;
        std::atomic<bool> painted{false};
        RowPool::Shared().Run(px.Height(), 64, [&](int first, int last) {
            if (MapSelectedOpaqueRows(px, first, last, red, green, blue)) painted = true;
        });
        if (painted) px.MarkPainted();
        return true;
    }
    for (int y = 0; y < px.Height(); ++y) {
        const uint8_t* alpha = px.AlphaRow(y);
        if (!alpha) break;
        for (int x = 0; x < px.Width(); ++x) {
            if (alpha[x] == 0) continue;
            const RgbValue c = px.Colour(x, y);
            int r = (c >> 16) & 0xFF, g = (c >> 8) & 0xFF, b = c & 0xFF;
            if (doRed) r = tables[1][r];
            if (doGreen) g = tables[2][g];
            if (doBlue) b = tables[3][b];
            px.Paint(x, y, MakeRgbValue(uint8_t(r), uint8_t(g), uint8_t(b)), true);
        }
    }
    return true;
}
