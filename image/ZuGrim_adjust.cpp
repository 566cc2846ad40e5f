#include "image/EffectPixels.h"
#include "image/RowPool.h"
#include "image/ZuGrim.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <new>
#include <vector>

namespace {

uint8_t clampByte(int v) {
    return static_cast<uint8_t>(std::clamp(v, 0, 255));
}

// Clamped before the cast, so that no slider value can overflow it.
uint8_t truncateToByte(double v) {
    if (!(v > 0.0)) return 0;
    if (v >= 255.0) return 255;
    return static_cast<uint8_t>(static_cast<int>(v));
}

RgbValue quadColour(const RgbQuad& q) {
    return MakeRgbValue(q.rgbRed, q.rgbGreen, q.rgbBlue);
}

void setQuadColour(RgbQuad& q, RgbValue c) {
    q.rgbRed = static_cast<uint8_t>(c >> 16);
    q.rgbGreen = static_cast<uint8_t>(c >> 8);
    q.rgbBlue = static_cast<uint8_t>(c);
}

int canvasPaletteCount(const ImageState& state) {
    return state.palette ? std::clamp(state.paletteEntries, 0, 256) : 0;
}

// One table per channel, applied to red, green and blue.
RgbValue mapChannels(RgbValue c, const uint8_t* red, const uint8_t* green, const uint8_t* blue) {
    return MakeRgbValue(red[(c >> 16) & 0xFF], green[(c >> 8) & 0xFF], blue[c & 0xFF]);
}

// Every opaque pixel through the channel tables, painted selection-limited.
void paintOpaqueMappedPixels(EffectPixels& px, const uint8_t* red, const uint8_t* green,
                             const uint8_t* blue, int32_t* progress) {
    for (int y = 0; y < px.Height(); ++y) {
        if (progress) *progress = static_cast<int32_t>(int64_t(100) * y / px.Height());
        const uint8_t* alpha = px.AlphaRow(y);
        if (!alpha) return;
        for (int x = 0; x < px.Width(); ++x)
            if (alpha[x] != 0) px.Paint(x, y, mapChannels(px.Colour(x, y), red, green, blue), true);
    }
}

// The same on 24-bit rows, in bands on the shared pool: a selected opaque pixel gets its
// mapped bytes in the work row and the layer's alpha in the work alpha, as a
// selection-limited paint gives it; the others keep what the work planes hold.
void paintOpaqueMapped(EffectPixels& px, const uint8_t* red, const uint8_t* green,
                       const uint8_t* blue, int32_t* progress) {
    if (!px.DirectRows() || !px.AlphaRow(0)) {
        paintOpaqueMappedPixels(px, red, green, blue, progress);
        return;
    }
    const int h = px.Height();
    std::atomic<bool> painted{false};
    RowPool::Shared().Run(h, 64, [&](int first, int last) {
        if (MapSelectedOpaqueRows(px, first, last, red, green, blue)) painted = true;
    });
    if (painted) px.MarkPainted();
    if (progress) *progress = static_cast<int32_t>(int64_t(100) * (h - 1) / h);
}

// The saturation's YUV round trip with its float products and byte steps looked up, made
// once a call: each pixel goes through the same float operations on the same values as
// RGBToYUV, the table and YUVToRGB, so it comes out in the same bytes.
struct SaturationTables {
    float yRed[256], yGreen[256], yBlue[256];
    // U and V of a difference from Y (index + 255), through the saturation table.
    uint8_t u[511], v[511];
    // YUVToRGB's products for green of a U or a V byte.
    float greenU[256], greenV[256];
    // Red of Y and V, blue of Y and U (index Y * 256 + the byte).
    std::vector<uint8_t> red, blue;

    explicit SaturationTables(const uint8_t* table) : red(65536), blue(65536) {
        float redV[256], blueU[256];
        for (int k = 0; k < 256; ++k) {
            yRed[k] = 0.299f * k;
            yGreen[k] = 0.587f * k;
            yBlue[k] = 0.114f * k;
            const float centred = static_cast<float>(k - 128);
            redV[k] = 1.403f * centred;
            greenU[k] = 0.344f * centred;
            greenV[k] = 0.714f * centred;
            blueU[k] = 1.77f * centred;
        }
        for (int d = -255; d <= 255; ++d) {
            u[d + 255] = table[floatToByte(static_cast<float>(d) * 0.565f + 128.0f)];
            v[d + 255] = table[floatToByte(static_cast<float>(d) * 0.713f + 128.0f)];
        }
        for (int y = 0; y < 256; ++y)
            for (int k = 0; k < 256; ++k) {
                const float fy = static_cast<float>(y);
                red[size_t(y * 256 + k)] = static_cast<uint8_t>(floatToByte(fy + redV[k]));
                blue[size_t(y * 256 + k)] = static_cast<uint8_t>(floatToByte(fy + blueU[k]));
            }
    }

    // Truncation toward zero, then clamped, as the colour conversions round.
    static int floatToByte(float value) { return std::clamp(static_cast<int>(value), 0, 255); }

    // One pixel's bytes, blue first, into out.
    void Map(const uint8_t* in, uint8_t* out) const {
        const int b = in[0], g = in[1], r = in[2];
        const int y = floatToByte(yGreen[g] + yRed[r] + yBlue[b]);
        const int uByte = u[b - y + 255], vByte = v[r - y + 255];
        out[0] = blue[size_t(y * 256 + uByte)];
        out[1] = static_cast<uint8_t>(
            floatToByte(static_cast<float>(y) - greenU[uByte] - greenV[vByte]));
        out[2] = red[size_t(y * 256 + vByte)];
    }
};

// Rows first..last-1 of 24-bit rows with an alpha plane: every selected pixel, transparent
// ones too, saturated into the work rows and the layer's alpha into the work alpha, as a
// selection-limited Paint of each leaves them. True when any pixel was painted.
bool saturateSelectedRows(const EffectPixels& px, int first, int last,
                          const SaturationTables& tables) {
    bool painted = false;
    const int w = px.Width();
    for (int y = first; y < last; ++y) {
        EffectPixels::RowPlanes row;
        if (!px.SelectedRow(y, row)) continue;
        if (row.covered >= w && !std::memchr(row.mask, 0, size_t(w))) {
            for (int x = 0; x < w; ++x)
                tables.Map(row.in + x * 3, row.out + x * 3);
            if (row.workAlpha) std::memcpy(row.workAlpha, row.alpha, size_t(w));
            painted = painted || w > 0;
            continue;
        }
        for (int x = 0; x < row.covered; ++x) {
            if (row.mask[x] == 0) continue;
            painted = true;
            tables.Map(row.in + x * 3, row.out + x * 3);
            if (row.workAlpha) row.workAlpha[x] = row.alpha[x];
        }
    }
    return painted;
}

} // namespace

bool ZuGrim::ColorBalance(int redOffset, int greenOffset, int blueOffset, ImageState& state,
                          int layer) {
    uint8_t tables[3][256];
    const int offsets[3] = {redOffset, greenOffset, blueOffset};
    for (int c = 0; c < 3; ++c)
        for (int k = 0; k < 256; ++k)
            tables[c][k] = clampByte(k + std::clamp(offsets[c], -1000, 1000));
    if (state.paletteEntries != 0) {
        for (int i = 0; i < canvasPaletteCount(state); ++i)
            setQuadColour(state.palette[i], mapChannels(quadColour(state.palette[i]), tables[0],
                                                        tables[1], tables[2]));
        return true;
    }
    EffectPixels px(*this, state, layer);
    if (px.Valid()) paintOpaqueMapped(px, tables[0], tables[1], tables[2], nullptr);
    return true;
}

bool ZuGrim::AdjustSaturation(ImageState& state, int layer, int amount) {
    uint8_t table[256];
    for (int i = 0; i < 256; ++i)
        table[i] = truncateToByte((double(amount) + 100.0) * (i - 128) / 100.0 + 128.5);
    auto saturate = [&table](RgbValue c) {
        const uint32_t yuv = RGBToYUV(nullptr, c);
        return YUVToRGB(nullptr, (yuv & 0xFF0000) | (uint32_t(table[(yuv >> 8) & 0xFF]) << 8) |
                                     table[yuv & 0xFF]);
    };
    // The canvas decides: an indexed file opened onto a 24-bit canvas leaves its palette in
    // this engine, but the pixels are what the compositor shows.
    if (state.paletteEntries != 0) {
        for (int i = 0; i < canvasPaletteCount(state); ++i)
            setQuadColour(state.palette[i], saturate(quadColour(state.palette[i])));
        return true;
    }
    EffectPixels px(*this, state, layer);
    if (!px.Valid()) return true;
    if (px.DirectRows() && px.AlphaRow(0)) {
        // Without room for the tables the pixels go one at a time below.
        try {
            const SaturationTables tables(table);
            std::atomic<bool> painted{false};
            RowPool::Shared().Run(px.Height(), 64, [&](int first, int last) {
                if (saturateSelectedRows(px, first, last, tables)) painted = true;
            });
            if (painted) px.MarkPainted();
            return true;
        } catch (const std::bad_alloc&) {
        }
    }
    for (int y = 0; y < px.Height(); ++y)
        for (int x = 0; x < px.Width(); ++x)
            px.Paint(x, y, saturate(px.Colour(x, y)), true);
    return true;
}

bool ZuGrim::BrightnessContrast(ImageState& state, int layer, int brightness, int contrast,
                                int scale) {
    // A scale of 0 has no factor; nothing changes.
    if (scale == 0) return true;
    const double factor = (double(scale) + contrast) / scale;
    uint8_t table[256];
    for (int v = 0; v < 256; ++v)
        table[v] = truncateToByte((v - 128) * factor + 128 + brightness);
    if (state.paletteEntries != 0) {
        for (int i = 0; i < canvasPaletteCount(state); ++i)
            setQuadColour(state.palette[i],
                          mapChannels(quadColour(state.palette[i]), table, table, table));
        return true;
    }
    EffectPixels px(*this, state, layer);
    if (px.Valid()) paintOpaqueMapped(px, table, table, table, &m_nProgress);
    return true;
}

bool ZuGrim::RemoveRedEye(ImageState& state, int layer, int x0, int y0, int x1, int y1,
                          double strength) {
    EffectPixels px(*this, state, layer);
    if (!px.Valid()) return true;
    const float s =
        std::isnan(strength) ? 0.0f : static_cast<float>(std::clamp(strength, 0.0, 1.0));
    const float cx = static_cast<float>((double(x0) + x1) / 2.0);
    const float cy = static_cast<float>((double(y0) + y1) / 2.0);
    const float area = static_cast<float>((double(y0) - y1) * (double(x0) - x1));
    const int left = std::max(x0, 0), right = std::min(x1, px.Width());
    const int bottom = std::max(y0, 0), top = std::min(y1, px.Height());
    for (int y = bottom; y < top; ++y) {
        const float dy = static_cast<float>(y) - cy;
        for (int x = left; x < right; ++x) {
            if (px.Mask(x, y) == 0) continue;
            const float dx = static_cast<float>(x) - cx;
            const float d2 = dx * dx + dy * dy;
            const float w = std::min(1.0f, std::max(0.0f, 1.0f - 5.0f * d2 / area) * s);
            const RgbValue c = px.Colour(x, y);
            const int r = (c >> 16) & 0xFF, g = (c >> 8) & 0xFF, b = c & 0xFF;
            const int red = static_cast<int>(w * float(std::min(g, b)) + (1.0f - w) * float(r));
            px.Paint(x, y, (c & 0xFFFF) | (RgbValue(clampByte(red)) << 16), true);
        }
    }
    return true;
}

bool ZuGrim::SoftenB(ImageState& state, int layer) {
    EffectPixels px(*this, state, layer);
    if (!px.Valid()) return true;
    int brightest = 1;
    for (int y = 0; y < px.Height(); ++y)
        for (int x = 0; x < px.Width(); ++x) {
            const RgbValue c = px.Colour(x, y);
            brightest = std::max(brightest, (30 * int((c >> 16) & 0xFF) +
                                             59 * int((c >> 8) & 0xFF) + 11 * int(c & 0xFF)) /
                                                100);
        }
    const double k = 128.0 / std::log(brightest + 1.0) * 0.8;
    uint8_t curve[256];
    for (int v = 0; v < 256; ++v)
        curve[v] = truncateToByte(std::sqrt(double(v)) * k);
    for (int y = 0; y < px.Height(); ++y)
        for (int x = 0; x < px.Width(); ++x) {
            const uint32_t yuv = RGBToYUV(nullptr, px.Colour(x, y));
            px.Paint(
                x, y,
                YUVToRGB(nullptr, (yuv & 0xFFFF) | (uint32_t(curve[(yuv >> 16) & 0xFF]) << 16)),
                true);
        }
    return true;
}
