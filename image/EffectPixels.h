#pragma once

#include "image/ImageState.h"
#include "image/PackedIndex.h"
#include "image/ZuGrim.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

// One layer's planes and the work buffers, checked once so that the per-pixel effects can
// index them directly. Reads come from the layer, writes go to the work buffers with the
// rules of a size-1 dab without feather: selection-limited writes skip unselected pixels
// and keep the layer's alpha, unlimited ones make the pixel opaque.
class EffectPixels {
public:
    EffectPixels(const ZuGrim& engine, ImageState& state, int layer)
        : m_engine(engine), m_state(state) {
        if (layer < 0 || layer >= kMaxLayers) return;
        LayerRecord& r = state.layers[layer];
        if (r.width <= 0 || r.height <= 0) return;
        const int64_t pixels = int64_t(r.width) * r.height;
        m_layer = layer;
        m_record = &r;
        m_width = r.width;
        m_height = r.height;
        m_text = IsTextKind(r.kind);
        m_bits = m_text ? 8 : state.bitsPerPixel;
        m_indexed = !m_text && (m_bits == 1 || m_bits == 4 || m_bits == 8);
        const int needBytes = m_text ? 1 : m_indexed ? 1 : 3;
        const int64_t rowNeed = m_text ? r.width : (int64_t(r.width) * m_bits + 7) / 8;
        const bool rowsFit = r.rowBytes >= rowNeed && r.rowBytes > 0 && needBytes > 0;
        const int64_t colourNeed = int64_t(r.rowBytes) * r.height;
        if (rowsFit && r.colourRows && r.colourBytes >= colourNeed &&
            (m_text || m_indexed || m_bits == 24))
            m_colour = r.colourRows.get();
        if (r.alphaPlane && r.alphaBytes >= pixels) m_alpha = r.alphaPlane.get();
        if (rowsFit && state.workColour && state.workSize >= colourNeed)
            m_workColour = state.workColour.get();
        if (state.workAlpha && state.workAlphaBytes >= pixels) m_workAlpha = state.workAlpha.get();
        m_rowBytes = r.rowBytes;
        if (state.selectionMask && state.maskWidth > 0 && state.maskHeight > 0) {
            m_mask = state.selectionMask.get();
            m_maskWidth = state.maskWidth;
            m_maskHeight = state.maskHeight;
            m_maskBytes = state.maskBytes;
        }
    }

    bool Valid() const { return m_record != nullptr; }
    int Width() const { return m_width; }
    int Height() const { return m_height; }
    int Layer() const { return m_layer; }
    // 24-bit colour rows that both the layer and the work buffer hold in full.
    bool DirectRows() const { return m_colour && m_workColour && !m_text && m_bits == 24; }

    // 24-bit colour rows that the layer holds in full.
    bool LayerRows24() const { return m_colour && !m_text && m_bits == 24; }
    const uint8_t* LayerRow(int y) const { return m_colour + int64_t(y) * m_rowBytes; }
    uint8_t* MutableLayerRow(int y) const { return m_colour + int64_t(y) * m_rowBytes; }
    uint8_t* WorkRow(int y) const { return m_workColour + int64_t(y) * m_rowBytes; }
    const uint8_t* AlphaRow(int y) const {
        return m_alpha ? m_alpha + int64_t(y) * m_width : nullptr;
    }

    // 0x00RRGGBB as the layer holds it.
    RgbValue Colour(int x, int y) const {
        if (m_colour && m_bits == 24 && !m_text) {
            const uint8_t* p = LayerRow(y) + int64_t(x) * 3;
            return MakeRgbValue(p[2], p[1], p[0]);
        }
        return m_engine.GetLayerPixelColor(m_state, m_layer, x, y) & 0xFFFFFF;
    }
    uint8_t Alpha(int x, int y) const { return m_alpha ? m_alpha[int64_t(y) * m_width + x] : 0; }
    // The selection mask as ZuGrim::GetMaskValue reads it: 0 beyond its own size.
    uint8_t Mask(int x, int y) const {
        if (!m_mask || x < 0 || y < 0 || x >= m_maskWidth || y >= m_maskHeight) return 0;
        const int64_t at = int64_t(y) * m_maskWidth + x;
        return at < m_maskBytes ? m_mask[at] : 0;
    }

    // Row y of the selection mask and how many of the layer's first columns it holds; the
    // columns past that read as unselected, as Mask says.
    const uint8_t* MaskRow(int y, int& covered) const {
        covered = 0;
        if (!m_mask || y < 0 || y >= m_maskHeight) return nullptr;
        const int64_t start = int64_t(y) * m_maskWidth;
        const int64_t held = std::min<int64_t>({m_maskWidth, m_width, m_maskBytes - start});
        covered = static_cast<int>(std::max<int64_t>(held, 0));
        return covered > 0 ? m_mask + start : nullptr;
    }
    uint8_t* WorkAlphaRow(int y) const {
        return m_workAlpha ? m_workAlpha + int64_t(y) * m_width : nullptr;
    }

    // Row y's planes as the row forms of the effects walk them (24-bit rows); false when
    // the selection holds none of the row.
    struct RowPlanes {
        const uint8_t* mask = nullptr;
        int covered = 0;
        const uint8_t* alpha = nullptr;
        const uint8_t* in = nullptr;
        uint8_t* out = nullptr;
        uint8_t* workAlpha = nullptr;
    };
    bool SelectedRow(int y, RowPlanes& p) const {
        p.mask = MaskRow(y, p.covered);
        if (!p.mask) return false;
        p.alpha = AlphaRow(y);
        p.in = LayerRow(y);
        p.out = WorkRow(y);
        p.workAlpha = WorkAlphaRow(y);
        return true;
    }
    void MarkPainted() { m_record->hasPicture = 1; }
    // For a copy that paints one band of rows on a thread of its own: its paints note that
    // they painted instead of marking the layer, and the caller marks it once (Painted).
    void DeferMark() { m_deferMark = true; }
    bool Painted() const { return m_painted; }

    // A size-1 ZuGrim::PaintDab of colour (0x00RRGGBB) without feather; nothing outside
    // the layer.
    void Paint(int x, int y, RgbValue colour, bool selectionOnly) {
        if (!m_record || x < 0 || y < 0 || x >= m_width || y >= m_height) return;
        if (selectionOnly && Mask(x, y) == 0) return;
        PaintPixel(x, y, colour, selectionOnly ? Alpha(x, y) : 255, selectionOnly);
    }

    // One pixel of a dab of alpha h inside the layer: the layer's own alpha where it is
    // higher on 24-bit canvases. Selection-limited dabs leave the alpha of unselected
    // pixels alone; unlimited ones write it everywhere.
    void PaintPixel(int x, int y, RgbValue colour, uint8_t h, bool selectionOnly) {
        const int64_t at = int64_t(y) * m_width + x;
        const bool alphaToo = m_workAlpha && (!selectionOnly || Mask(x, y) != 0);
        if (m_deferMark)
            m_painted = true;
        else
            m_record->hasPicture = 1;
        if (m_text) {
            if (m_workColour) m_workColour[int64_t(y) * m_rowBytes + x] = 255;
            if (alphaToo) m_workAlpha[at] = 255;
            return;
        }
        if (m_indexed) {
            if (m_workColour)
                WritePackedIndex(WorkRow(y), m_bits, x,
                                 ZuGrim::FindCanvasPaletteIndex(m_state, colour));
            if (alphaToo) m_workAlpha[at] = h;
            return;
        }
        if (m_bits != 24) return;
        if (m_workColour) {
            uint8_t* p = WorkRow(y) + int64_t(x) * 3;
            p[0] = static_cast<uint8_t>(colour);
            p[1] = static_cast<uint8_t>(colour >> 8);
            p[2] = static_cast<uint8_t>(colour >> 16);
        }
        if (alphaToo) m_workAlpha[at] = std::max(Alpha(x, y), h);
    }

    bool IsText() const { return m_text; }
    bool IsIndexed() const { return m_indexed; }
    bool HasWorkAlpha() const { return m_workAlpha != nullptr; }
    uint8_t WorkAlphaAt(int x, int y) const {
        return m_workAlpha ? m_workAlpha[int64_t(y) * m_width + x] : 0;
    }
    ImageState& State() const { return m_state; }

    void SetWorkAlpha(int x, int y, uint8_t value) {
        if (m_workAlpha && Mask(x, y) != 0) m_workAlpha[int64_t(y) * m_width + x] = value;
    }

    // Straight into the layer's own planes: a grey on 24-bit canvases, the nearest palette
    // index into the work buffer on indexed ones (their layer rows stay as they are).
    void PaintLayerGrey(int x, int y, uint8_t grey) {
        m_record->hasPicture = 1;
        if (m_indexed) {
            if (m_workColour)
                WritePackedIndex(
                    WorkRow(y), m_bits, x,
                    ZuGrim::FindCanvasPaletteIndex(m_state, MakeRgbValue(grey, grey, grey)));
            if (m_workAlpha) m_workAlpha[int64_t(y) * m_width + x] = 255;
            return;
        }
        if (m_text || m_bits != 24 || !m_colour) return;
        uint8_t* p = MutableLayerRow(y) + int64_t(x) * 3;
        p[0] = p[1] = p[2] = grey;
    }

private:
    const ZuGrim& m_engine;
    ImageState& m_state;
    LayerRecord* m_record = nullptr;
    int m_layer = -1;
    int m_width = 0;
    int m_height = 0;
    int m_rowBytes = 0;
    int m_bits = 0;
    bool m_text = false;
    bool m_indexed = false;
    uint8_t* m_colour = nullptr;
    uint8_t* m_alpha = nullptr;
    uint8_t* m_workColour = nullptr;
    uint8_t* m_workAlpha = nullptr;
    const uint8_t* m_mask = nullptr;
    int m_maskWidth = 0;
    int m_maskHeight = 0;
    int64_t m_maskBytes = 0;
    bool m_deferMark = false;
    bool m_painted = false;
};

// Rows first..last-1 of 24-bit rows (DirectRows, with an alpha plane): every selected
// opaque pixel through one table per channel into the work rows and the layer's alpha into
// the work alpha, as a selection-limited Paint of each pixel leaves them; the others keep
// what the work planes hold. True when any pixel was painted; the caller marks the layer.
inline bool MapSelectedOpaqueRows(const EffectPixels& px, int first, int last, const uint8_t* red,
                                  const uint8_t* green, const uint8_t* blue) {
    bool painted = false;
    const int w = px.Width();
    for (int y = first; y < last; ++y) {
        EffectPixels::RowPlanes row;
        if (!px.SelectedRow(y, row)) continue;
        const uint8_t *mask = row.mask, *alpha = row.alpha, *in = row.in;
        uint8_t *out = row.out, *workAlpha = row.workAlpha;
        const int covered = row.covered;
        if (covered >= w && !std::memchr(mask, 0, size_t(w)) && !std::memchr(alpha, 0, size_t(w))) {
            // Every pixel selected and visible: no test per pixel.
            for (int x = 0; x < w; ++x) {
                const uint8_t* p = in + x * 3;
                uint8_t* q = out + x * 3;
                q[0] = blue[p[0]];
                q[1] = green[p[1]];
                q[2] = red[p[2]];
            }
            if (workAlpha) std::memcpy(workAlpha, alpha, size_t(w));
            painted = painted || w > 0;
            continue;
        }
        for (int x = 0; x < covered; ++x) {
            if (alpha[x] == 0 || mask[x] == 0) continue;
            painted = true;
            const uint8_t* p = in + x * 3;
            uint8_t* q = out + x * 3;
            q[0] = blue[p[0]];
            q[1] = green[p[1]];
            q[2] = red[p[2]];
            if (workAlpha) workAlpha[x] = alpha[x];
        }
    }
    return painted;
}
