/*
 * Converts packed colours between RGB and YUV and draws a layer scaled into a rectangle of a
 * surface. DrawLayerThumb has the layer copied into the canvas-sized view buffers and passes them
 * to DrawChannel; DrawLayerThumbDirect samples the record's planes in place and leaves those
 * buffers alone. Both drawing routines work on a section no larger than the visible part, fill it
 * with premultiplied pixels and blend it over the surface once at the end.
 */
#include "image/ZuGrim.h"

#include "image/PackedIndex.h"
#include "platform/CheckedSize.h"
#include "platform/Surface.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

// Truncation toward zero, then clamped onto a byte.
inline uint32_t toByte(float value) {
    // The fraction is dropped, not rounded: 76.9 gives 76 and -0.5 gives 0. The value must fit an
    // int before the clamp, which holds for weighted sums of bytes.
    const int v = static_cast<int>(value);
    return static_cast<uint32_t>(std::clamp(v, 0, 255));
}

} // namespace

// Packs Y, U and V from the high byte down, and also stores the result in out unless that is null.
// Pure red gives Y 76 from 76.245, U 85 from 85.06 and V 255 from 255.627, packed as 0x4C55FF.
uint32_t ZuGrim::RGBToYUV(uint32_t* out, RgbValue colour) {
    const int b = colour & 0xFF, g = (colour >> 8) & 0xFF, r = (colour >> 16) & 0xFF;
    // Single-precision weights; they add up to a little over 1, so white keeps Y 255.
    const uint32_t y = toByte(0.587f * g + 0.299f * r + 0.114f * b);
    // U and V take the truncated Y.
    const int yi = static_cast<int>(y);
    const uint32_t u = toByte(static_cast<float>(b - yi) * 0.565f + 128.0f);
    const uint32_t v = toByte(static_cast<float>(r - yi) * 0.713f + 128.0f);
    const uint32_t packed = (y << 16) | (u << 8) | v;
    if (out) *out = packed;
    return packed;
}

// Takes the packing of RGBToYUV, but truncation makes the round trip inexact: 0x4C55FF, made from
// red 255, comes back as red 254, green 0 and blue 0.
RgbValue ZuGrim::YUVToRGB(uint32_t* out, uint32_t yuv) {
    const float y = static_cast<float>((yuv >> 16) & 0xFF);
    // The cast to int comes before the subtraction, since an unsigned value below 128 would wrap
    // round to a huge number.
    const float u = static_cast<float>(int((yuv >> 8) & 0xFF) - 128);
    const float v = static_cast<float>(int(yuv & 0xFF) - 128);
    const uint32_t r = toByte(y + 1.403f * v);
    const uint32_t g = toByte(y - 0.344f * u - 0.714f * v);
    const uint32_t b = toByte(y + 1.77f * u);
    const RgbValue colour = (r << 16) | (g << 8) | b;
    if (out) *out = colour;
    return colour;
}

// Draws source planes of sourceWidth x sourceHeight into the rectangle at x, y. The state gives
// depth and palette, and the layer's record tells whether this is text and in which colour. A null
// alpha plane means opaque, and only text may come without colour rows. True is also returned when
// clipping leaves nothing to draw.
bool ZuGrim::DrawChannel(Surface* surface, const uint8_t* colourRows, const uint8_t* alpha,
                         int sourceWidth, int sourceHeight, int width, int height, int x, int y,
                         const ImageState& state, int layer) {
    if (!surface || surface->IsEmpty() || sourceWidth <= 0 || sourceHeight <= 0 || width <= 0 ||
        height <= 0 || layer < 0 || layer >= kMaxLayers)
        return false;
    const LayerRecord& rec = state.layers[layer];
    const bool text = IsTextKind(rec.kind);
    const bool indexed = !text && state.paletteEntries != 0;
    const int bits = text ? 8 : state.bitsPerPixel;
    if (!text && !colourRows) return false;
    if (!text && !indexed && bits != 24 && bits != 32) return false;
    if (indexed && bits != 8 && bits != 4 && bits != 1) return false;

    // The far edges are added in 64 bits and capped, so a rectangle far to the right cannot wrap
    // to a negative edge.
    const Rect dest{x, y, static_cast<int32_t>(std::min<int64_t>(INT32_MAX, int64_t(x) + width)),
                    static_cast<int32_t>(std::min<int64_t>(INT32_MAX, int64_t(y) + height))};
    const Rect clip = IntersectRect(dest, surface->ClipRect());
    if (clip.IsEmpty()) return true;
    // Pixels with alpha 0 are skipped without being written, so the drawing relies on the section
    // starting out as zeros.
    Surface section(clip.Width(), clip.Height());
    if (section.IsEmpty()) return false;

    const float sx = float(width) / float(sourceWidth), sy = float(height) / float(sourceHeight);
    const int64_t rowBytes = CalcRowBytes(bits, sourceWidth);
    std::vector<int32_t> columns(section.Width());
    for (int c = 0; c < section.Width(); ++c) {
        // Adding clip.left - x keeps the scale tied to the full rectangle when its left part is
        // cut off. A source 200 wide drawn 100 wide has sx 0.5, so column 10 reads source column
        // 20.
        const float q = std::floor(float(int64_t(c) + clip.left - x) / sx);
        columns[c] = static_cast<int32_t>(std::clamp(q, 0.0f, float(sourceWidth - 1)));
    }
    const uint8_t textBgr[3] = {static_cast<uint8_t>(rec.textColour),
                                static_cast<uint8_t>(rec.textColour >> 8),
                                static_cast<uint8_t>(rec.textColour >> 16)};
    for (int r = 0; r < section.Height(); ++r) {
        // Counted up from the destination's bottom edge, so the top destination row reads
        // the top source row whatever part of the rectangle the clip box keeps.
        const int64_t fromBottom = int64_t(y) + height - (int64_t(clip.top) + r);
        // With a height of 50 and 100 source rows, sy is 0.5 and the top row gives 50 / 0.5 = 100,
        // which the clamp brings to the last row, 99.
        const float t = float(fromBottom) / sy;
        const int64_t sourceRow =
            static_cast<int64_t>(std::clamp(t, 0.0f, float(sourceHeight - 1)));
        const uint8_t* colourRow = colourRows ? colourRows + sourceRow * rowBytes : nullptr;
        const uint8_t* alphaRow = alpha ? alpha + sourceRow * sourceWidth : nullptr;
        uint8_t* d = reinterpret_cast<uint8_t*>(section.Row(r));
        for (int c = 0; c < section.Width(); ++c, d += 4) {
            const int sc = columns[c];
            const uint8_t av = alphaRow ? alphaRow[sc] : 255;
            if (av == 0) continue;
            uint8_t bgr[3];
            if (text) {
                std::memcpy(bgr, textBgr, 3);
            } else if (indexed) {
                int index = 0;
                // Packed pixels run from the high bits down. At 4 bits an even column is the high
                // half of its byte; at 1 bit column 10 is bit 5 of byte 1.
                if (bits == 8)
                    index = colourRow[sc];
                else if (bits == 4)
                    index = (sc & 1) ? (colourRow[sc >> 1] & 0x0F) : (colourRow[sc >> 1] >> 4);
                else
                    index = (colourRow[sc >> 3] >> (7 - (sc & 7))) & 1;
                // An index beyond the palette is drawn black but keeps its alpha.
                if (state.palette && index < state.paletteEntries) {
                    const RgbQuad& q = state.palette[index];
                    bgr[0] = q.rgbBlue;
                    bgr[1] = q.rgbGreen;
                    bgr[2] = q.rgbRed;
                } else {
                    bgr[0] = bgr[1] = bgr[2] = 0;
                }
            } else {
                std::memcpy(bgr, colourRow + int64_t(sc) * (bits / 8), 3);
            }
            const float a = av == 255 ? 1.0f : float(av) / 255.0f;
            // Colours are stored multiplied by alpha, as the blend of the section needs them: 200
            // at alpha 128 becomes 100.
            d[0] = static_cast<uint8_t>(a * bgr[0]);
            d[1] = static_cast<uint8_t>(a * bgr[1]);
            d[2] = static_cast<uint8_t>(a * bgr[2]);
            d[3] = d[3] == 0 ? av : static_cast<uint8_t>(std::min(255, d[3] * (av + 1)));
        }
    }
    surface->BlendOver(clip.left, clip.top, section);
    return true;
}

// The buffers have the size of the canvas, so the canvas is passed as the source size and the
// layer appears at its place within the whole picture.
bool ZuGrim::DrawLayerThumb(Surface* surface, const ImageState& state, int layer, int x, int y,
                            int width, int height) {
    if (!surface || state.canvasWidth <= 0 || state.canvasHeight <= 0) return false;
    if (!CopyLayerToViewBuffers(state, layer)) return false;
    return DrawChannel(surface, m_pViewImage.get(), m_pViewAlpha.get(), state.canvasWidth,
                       state.canvasHeight, width, height, x, y, state, layer);
}

// Picks canvas positions with the same scaling as DrawChannel, then shifts them by posX and posY
// to read the layer itself. It needs no canvas-sized copy, which also lets it be const. An empty
// clip or a layer wholly beside the canvas returns true with nothing drawn.
bool ZuGrim::DrawLayerThumbDirect(Surface* surface, const ImageState& state, int layer, int x,
                                  int y, int width, int height) const {
    if (!surface || state.canvasWidth <= 0 || state.canvasHeight <= 0 || layer < 0 ||
        layer >= kMaxLayers)
        return false;
    const int64_t cw = state.canvasWidth, ch = state.canvasHeight;
    if (PictureSizeError(cw, ch)) return false;
    if (surface->IsEmpty() || width <= 0 || height <= 0) return false;
    const LayerRecord& rec = state.layers[layer];
    const bool text = IsTextKind(rec.kind);
    const bool indexed = !text && state.paletteEntries != 0;
    const int bits = text ? 8 : state.bitsPerPixel;
    if (!text && !indexed && bits != 24 && bits != 32) return false;
    if (indexed && bits != 8 && bits != 4 && bits != 1) return false;

    const Rect dest{x, y, static_cast<int32_t>(std::min<int64_t>(INT32_MAX, int64_t(x) + width)),
                    static_cast<int32_t>(std::min<int64_t>(INT32_MAX, int64_t(y) + height))};
    const Rect clip = IntersectRect(dest, surface->ClipRect());
    if (clip.IsEmpty()) return true;
    Surface section(clip.Width(), clip.Height());
    if (section.IsEmpty()) return false;

    // The part of the canvas the layer covers, as the canvas-sized copy would hold it:
    // canvas column = layer column + posX, canvas row = layer row - posY.
    const int64_t px = rec.posX, py = rec.posY;
    const int64_t x0 = std::max<int64_t>(0, px), x1 = std::min<int64_t>(cw, rec.width + px);
    // The sign of posY is the reverse of posX: with posY -5 and a height of 20, the layer covers
    // canvas rows 5 to 24.
    const int64_t y0 = std::max<int64_t>(0, -py), y1 = std::min<int64_t>(ch, rec.height - py);
    if (x1 <= x0 || y1 <= y0) return true;

    const float sx = float(width) / float(cw), sy = float(height) / float(ch);
    // Layer column of each drawn column, -1 where the canvas has no layer pixel.
    std::vector<int64_t> columns(section.Width());
    for (int c = 0; c < section.Width(); ++c) {
        const float q = std::floor(float(int64_t(c) + clip.left - x) / sx);
        const int64_t sc = static_cast<int64_t>(std::clamp(q, 0.0f, float(cw - 1)));
        // A layer 100 wide at posX 40 covers canvas columns 40 to 139, so canvas column 60 maps to
        // layer column 20 and column 150 to -1.
        columns[c] = sc >= x0 && sc < x1 ? sc - px : -1;
    }
    const uint8_t textBgr[3] = {static_cast<uint8_t>(rec.textColour),
                                static_cast<uint8_t>(rec.textColour >> 8),
                                static_cast<uint8_t>(rec.textColour >> 16)};
    const int64_t bytesPerPixel = bits / 8;
    for (int r = 0; r < section.Height(); ++r) {
        const int64_t fromBottom = int64_t(y) + height - (int64_t(clip.top) + r);
        const float t = float(fromBottom) / sy;
        const int64_t canvasRow = static_cast<int64_t>(std::clamp(t, 0.0f, float(ch - 1)));
        if (canvasRow < y0 || canvasRow >= y1) continue;
        const int64_t k = canvasRow + py;
        // A row that does not lie wholly inside the alpha plane is skipped, so a plane shorter
        // than its geometry is not read past its end.
        if (!rec.alphaPlane || (k + 1) * rec.width > rec.alphaBytes) continue;
        const uint8_t* alphaRow = rec.alphaPlane.get() + k * rec.width;
        const uint8_t* colourRow = nullptr;
        if (!text && rec.colourRows) {
            // Counts bytes only up to the last column the canvas can show, rounded up for packed
            // depths: 10 columns take 5 bytes at 4 bits and 2 bytes at 1 bit.
            const int64_t end = bits >= 8 ? (x1 - px) * bytesPerPixel : ((x1 - px) * bits + 7) / 8;
            // If those bytes do not fit, colourRow stays null and the row is still drawn with its
            // alpha, in black or in the colour of index 0.
            if (k * rec.rowBytes + end <= rec.colourBytes)
                colourRow = rec.colourRows.get() + k * rec.rowBytes;
        }
        uint8_t* d = reinterpret_cast<uint8_t*>(section.Row(r));
        for (int c = 0; c < section.Width(); ++c, d += 4) {
            const int64_t lc = columns[c];
            if (lc < 0) continue;
            const uint8_t av = alphaRow[lc];
            if (av == 0) continue;
            uint8_t bgr[3] = {0, 0, 0};
            if (text) {
                std::memcpy(bgr, textBgr, 3);
            } else if (indexed) {
                // A row the copy would have skipped holds index 0.
                const int index = colourRow ? ReadPackedIndex(colourRow, bits, lc) : 0;
                if (state.palette && index < state.paletteEntries) {
                    const RgbQuad& q = state.palette[index];
                    bgr[0] = q.rgbBlue;
                    bgr[1] = q.rgbGreen;
                    bgr[2] = q.rgbRed;
                }
            } else if (colourRow) {
                std::memcpy(bgr, colourRow + lc * bytesPerPixel, 3);
            }
            const float a = av == 255 ? 1.0f : float(av) / 255.0f;
            d[0] = static_cast<uint8_t>(a * bgr[0]);
            d[1] = static_cast<uint8_t>(a * bgr[1]);
            d[2] = static_cast<uint8_t>(a * bgr[2]);
            // Each section pixel is written at most once, so its alpha is stored as it is, to
            // match the premultiplied colours.
            d[3] = av;
        }
    }
    surface->BlendOver(clip.left, clip.top, section);
    return true;
}
