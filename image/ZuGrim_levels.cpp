#include "image/EffectPixels.h"
#include "image/ZuGrim.h"

#include <algorithm>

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
    paintTwoLevels(px, [level](int, int, int mean) { return mean > level; });
    return true;
}

bool ZuGrim::OrderedDither(uint8_t density, ImageState& state, const ImageState&, int layer) {
    EffectPixels px(*this, state, layer);
    if (!px.Valid()) return true;
    const int divisor = 2 * density + 100;
    // Two output levels: the pixel is black exactly when e passes its matrix entry.
    paintTwoLevels(px, [divisor](int x, int y, int mean) {
        return mean * 16 / divisor > kBayer[y & 3][x & 3];
    });
    return true;
}

bool ZuGrim::FloydSteinbergDither(uint8_t level, ImageState& state, const ImageState&, int layer) {
    EffectPixels px(*this, state, layer);
    if (!px.Valid()) return true;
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

    int32_t histogram[4][256];
    CalcHistogram(state, layer, histogram);
    const int64_t threshold = int64_t(px.Width()) * px.Height() / 100;
    int lows[4], highs[4];
    for (int c = 0; c < 4; ++c) {
        levelRange(histogram[c], threshold, lows[c], highs[c]);
        if (lows[c] == highs[c]) levelRange(histogram[c], 0, lows[c], highs[c]);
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
