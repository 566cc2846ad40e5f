#pragma once

#include "image/ImageState.h"
#include "image/PackedIndex.h"
#include "image/ZuGrim.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <vector>

// Row access for the geometry operations: a source layer's planes and a target layer's
// work buffers, each checked once so that the loops can walk plain rows.
namespace layer_rows {

inline bool isIndexedDepth(int bits) {
    return bits == 1 || bits == 4 || bits == 8;
}

// Where a layer operation reads: a layer's colour rows and alpha plane, checked once.
class LayerSource {
public:
    LayerSource(const ZuGrim& engine, const ImageState& state, int layer)
        : m_engine(engine), m_state(state), m_layer(layer) {
        if (layer < 0 || layer >= kMaxLayers) return;
        const LayerRecord& r = state.layers[layer];
        m_width = std::max(r.width, 0);
        m_height = std::max(r.height, 0);
        const int64_t pixels = int64_t(m_width) * m_height;
        m_outside = engine.GetLayerPixelColor(state, -1, 0, 0) & 0xFFFFFF;
        if (r.alphaPlane && r.alphaBytes >= pixels) m_alpha = r.alphaPlane.get();
        const int bits = state.bitsPerPixel;
        const int64_t rowNeed = (int64_t(m_width) * bits + 7) / 8;
        const bool rowsFit = r.colourRows && r.rowBytes > 0 && r.rowBytes >= rowNeed &&
                             r.colourBytes >= int64_t(r.rowBytes) * m_height;
        if (IsTextKind(r.kind) || !rowsFit) return;
        m_rowBytes = r.rowBytes;
        if (bits == 24) {
            m_rows24 = r.colourRows.get();
        } else if (isIndexedDepth(bits)) {
            m_rowsIndexed = r.colourRows.get();
            m_bits = bits;
            for (int i = 0; i < 256; ++i) {
                RgbQuad q;
                ZuGrim::GetCanvasPaletteColor(q, state, i);
                m_palette[i][0] = q.rgbBlue;
                m_palette[i][1] = q.rgbGreen;
                m_palette[i][2] = q.rgbRed;
            }
        }
    }

    int Width() const { return m_width; }
    int Height() const { return m_height; }
    bool Inside(int x, int y) const { return x >= 0 && y >= 0 && x < m_width && y < m_height; }
    uint8_t Alpha(int x, int y) const { return m_alpha ? m_alpha[int64_t(y) * m_width + x] : 0; }
    const uint8_t* AlphaRow(int y) const {
        return m_alpha ? m_alpha + int64_t(y) * m_width : nullptr;
    }
    const uint8_t* Rows24() const { return m_rows24; }
    int RowBytes() const { return m_rowBytes; }

    // Blue, green, red of (x, y) inside the layer.
    void Colour(int x, int y, uint8_t* bgr) const {
        if (m_rows24) {
            std::memcpy(bgr, m_rows24 + int64_t(y) * m_rowBytes + int64_t(x) * 3, 3);
        } else if (m_rowsIndexed) {
            const uint8_t i = ReadPackedIndex(m_rowsIndexed + int64_t(y) * m_rowBytes, m_bits, x);
            std::memcpy(bgr, m_palette[i], 3);
        } else {
            putColour(bgr, m_engine.GetLayerPixelColor(m_state, m_layer, x, y));
        }
    }
    void Outside(uint8_t* bgr) const { putColour(bgr, m_outside); }

private:
    static void putColour(uint8_t* bgr, RgbValue c) {
        bgr[0] = static_cast<uint8_t>(c);
        bgr[1] = static_cast<uint8_t>(c >> 8);
        bgr[2] = static_cast<uint8_t>(c >> 16);
    }

    const ZuGrim& m_engine;
    const ImageState& m_state;
    int m_layer;
    int m_width = 0;
    int m_height = 0;
    int m_rowBytes = 0;
    int m_bits = 0;
    RgbValue m_outside = 0;
    const uint8_t* m_alpha = nullptr;
    const uint8_t* m_rows24 = nullptr;
    const uint8_t* m_rowsIndexed = nullptr;
    uint8_t m_palette[256][3] = {};
};

// Where a layer operation writes: the work buffers of one layer, a row at a time, with the
// rules of a size-1 dab without selection limit (the pixel becomes opaque) followed by a
// selection-limited alpha write.
class WorkRows {
public:
    WorkRows(ImageState& state, int layer) : m_state(state) {
        if (layer < 0 || layer >= kMaxLayers) return;
        LayerRecord& r = state.layers[layer];
        if (r.width <= 0 || r.height <= 0) return;
        m_record = &r;
        m_width = r.width;
        m_height = r.height;
        m_text = IsTextKind(r.kind);
        m_bits = m_text ? 8 : state.bitsPerPixel;
        m_indexed = !m_text && isIndexedDepth(m_bits);
        const int64_t pixels = int64_t(m_width) * m_height;
        const int64_t rowNeed = m_text ? m_width : (int64_t(m_width) * m_bits + 7) / 8;
        m_rowBytes = r.rowBytes;
        if (r.rowBytes > 0 && r.rowBytes >= rowNeed && state.workColour &&
            state.workSize >= int64_t(r.rowBytes) * m_height)
            m_workColour = state.workColour.get();
        if (state.workAlpha && state.workAlphaBytes >= pixels) m_workAlpha = state.workAlpha.get();
        if (state.selectionMask && state.maskWidth > 0 && state.maskHeight > 0)
            m_mask = state.selectionMask.get();
        m_cacheColour.fill(0xFFFFFFFFu);
    }

    bool Valid() const { return m_record != nullptr; }
    int Width() const { return m_width; }
    int Height() const { return m_height; }

    // Colours (blue, green, red per pixel) and alphas of columns x0 .. x0 + count - 1 of
    // row y, inside the layer; alphas null leaves the alpha as the dab made it.
    void Write(int y, int x0, int count, const uint8_t* bgr, const uint8_t* alphas,
               bool alphaSelectionOnly = true) {
        if (count <= 0) return;
        // Read first: bands on other threads write rows of a layer already marked.
        if (!m_record->hasPicture) m_record->hasPicture = 1;
        uint8_t* work = m_workColour ? m_workColour + int64_t(y) * m_rowBytes : nullptr;
        uint8_t* alphaRow = m_workAlpha ? m_workAlpha + int64_t(y) * m_width + x0 : nullptr;
        if (m_text) {
            if (work) std::memset(work + x0, 255, static_cast<size_t>(count));
        } else if (m_indexed) {
            if (work)
                for (int x = 0; x < count; ++x)
                    WritePackedIndex(work, m_bits, x0 + x, nearestIndex(bgr + 3 * x));
        } else if (m_bits == 24) {
            if (work) std::memcpy(work + int64_t(x0) * 3, bgr, static_cast<size_t>(count) * 3);
        } else {
            alphaRow = nullptr;
        }
        if (alphaRow) std::memset(alphaRow, 255, static_cast<size_t>(count));
        if (!alphas || !m_workAlpha) return;
        uint8_t* out = m_workAlpha + int64_t(y) * m_width + x0;
        if (!alphaSelectionOnly) {
            std::memcpy(out, alphas, static_cast<size_t>(count));
            return;
        }
        const int covered = maskColumns(y, x0 + count) - x0;
        const uint8_t* mask = m_mask + int64_t(y) * m_state.maskWidth + x0;
        // A select rather than a branch, so that the loop can run in vector lanes.
        for (int x = 0; x < covered; ++x)
            out[x] = mask[x] != 0 ? alphas[x] : out[x];
    }

private:
    // Columns of row y that the mask holds; the rest read as unselected.
    int maskColumns(int y, int count) const {
        if (!m_mask || y >= m_state.maskHeight) return 0;
        const int64_t start = int64_t(y) * m_state.maskWidth;
        const int64_t held =
            std::min<int64_t>(m_state.maskWidth, int64_t(m_state.maskBytes) - start);
        return static_cast<int>(std::clamp<int64_t>(held, 0, count));
    }

    // The canvas-palette search of the dab, remembered per colour.
    uint8_t nearestIndex(const uint8_t* bgr) {
        const RgbValue c = MakeRgbValue(bgr[2], bgr[1], bgr[0]);
        const size_t slot = (c ^ (c >> 11) ^ (c >> 19)) & 1023;
        if (m_cacheColour[slot] != c) {
            m_cacheColour[slot] = c;
            m_cacheIndex[slot] = ZuGrim::FindCanvasPaletteIndex(m_state, c);
        }
        return m_cacheIndex[slot];
    }

    ImageState& m_state;
    LayerRecord* m_record = nullptr;
    int m_width = 0;
    int m_height = 0;
    int m_rowBytes = 0;
    int m_bits = 0;
    bool m_text = false;
    bool m_indexed = false;
    uint8_t* m_workColour = nullptr;
    uint8_t* m_workAlpha = nullptr;
    const uint8_t* m_mask = nullptr;
    std::array<uint32_t, 1024> m_cacheColour{};
    std::array<uint8_t, 1024> m_cacheIndex{};
};

// One target row being assembled before it is written.
struct RowBuffer {
    std::vector<uint8_t> bgr;
    std::vector<uint8_t> alpha;
    explicit RowBuffer(int width)
        : bgr(size_t(std::max(width, 0)) * 3), alpha(size_t(std::max(width, 0))) {}
};

} // namespace layer_rows
