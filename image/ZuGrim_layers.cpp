/*
 * Reads and writes single colour, alpha and mask values of an image's layers, and copies or
 * converts whole rows for canvas-sized buffers. A layer number is turned into a record, the point
 * is checked against that record's size, and then a plane is indexed. Colour and alpha planes
 * belong to a layer, while the work buffers, selection mask and palette belong to the ImageState.
 * Work buffers are therefore addressed with the layer's width and row size but bounded by their
 * own byte counts. Colour reads also depend on the object's background settings, and
 * CopyLayerToViewBuffers replaces the object's view buffers.
 */
#include "image/PackedIndex.h"
#include "image/ZuGrim.h"

#include "platform/CheckedSize.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

// Null stands for a layer number outside 0 to kMaxLayers - 1, so callers must test the result
// before using it.
const LayerRecord* layerOf(const ImageState& state, int layer) {
    return layer >= 0 && layer < kMaxLayers ? &state.layers[layer] : nullptr;
}

LayerRecord* layerOf(ImageState& state, int layer) {
    return layer >= 0 && layer < kMaxLayers ? &state.layers[layer] : nullptr;
}

bool inside(const LayerRecord& r, int x, int y) {
    return x >= 0 && y >= 0 && x < r.width && y < r.height;
}

bool isIndexedDepth(int bits) {
    return bits == 1 || bits == 4 || bits == 8;
}

// The byte of (x, y) in rows of rowBytes when `need` bytes from it lie within size.
int64_t pixelOffset(int bits, int rowBytes, int x, int y, int need, int64_t size) {
    // Several pixels can share a byte at 1 or 4 bits. With 4 bits and 8-byte rows, (5, 3) gives 3
    // * 8 + 5 * 4 / 8 = 26, which is accepted for one byte only if size is at least 27.
    const int64_t offset = int64_t(y) * rowBytes + int64_t(x) * bits / 8;
    return offset >= 0 && offset + need <= size ? offset : -1;
}

uint8_t indexAt(const uint8_t* rows, int64_t size, int bits, int rowBytes, int x, int y) {
    if (!rows || !isIndexedDepth(bits)) return 0;
    const int64_t offset = pixelOffset(bits, rowBytes, x, y, 1, size);
    if (offset < 0) return 0;
    // The offset serves only as the bounds check. ReadPackedIndex gets the start of the row and
    // the full x, and finds the pixel within its byte itself.
    return ReadPackedIndex(rows + int64_t(y) * rowBytes, bits, x);
}

RgbValue canvasPaletteColour(const ImageState& state, uint8_t index) {
    // Pixel data may hold an index past the end of the palette; it reads as 0 instead of running
    // off the table.
    if (!state.palette || index >= state.paletteEntries) return 0;
    const RgbQuad& q = state.palette[index];
    return MakeRgbValue(q.rgbRed, q.rgbGreen, q.rgbBlue);
}

// The first byte lands in the lowest eight bits: bytes 0x10, 0x20, 0x30 give 0x302010. The top
// byte stays 0 for callers to fill.
RgbValue bgrAt(const uint8_t* p) {
    return static_cast<RgbValue>(p[0]) | (static_cast<RgbValue>(p[1]) << 8) |
           (static_cast<RgbValue>(p[2]) << 16);
}

// Sums the differences of the three low bytes, so the result runs from 0 to 765 and the top byte
// never counts.
int colourDistance(RgbValue a, RgbValue b) {
    return std::abs(int(a & 0xFF) - int(b & 0xFF)) +
           std::abs(int((a >> 8) & 0xFF) - int((b >> 8) & 0xFF)) +
           std::abs(int((a >> 16) & 0xFF) - int((b >> 16) & 0xFF));
}

// Converting an out-of-range double to int is undefined in C++, so both ends are clamped first.
// The tests are negated so that NaN, which fails every comparison, is caught by the first one and
// gives INT_MIN.
int truncateToInt(double v) {
    if (!(v > double(INT_MIN))) return INT_MIN;
    if (!(v < double(INT_MAX))) return INT_MAX;
    return static_cast<int>(v);
}

} // namespace

// ---- Sizes and geometry

int ZuGrim::GetCanvasRowBytes(const ImageState& state) {
    return CalcRowBytes(state.bitsPerPixel, state.canvasWidth);
}

void ZuGrim::SetLayerGeometry(LayerRecord& layer, int bitsPerPixel, int width, int height) {
    layer.width = width;
    layer.height = height;
    layer.rowBytes = CalcRowBytes(static_cast<uint8_t>(bitsPerPixel), width);
    // Alpha rows are exactly width bytes long, while colour rows use the CalcRowBytes size, so the
    // two planes need different row steps. Nothing is allocated here; the caller must give the
    // planes these sizes.
    layer.alphaBytes = static_cast<int32_t>(int64_t(width) * height);
    layer.colourBytes = static_cast<int32_t>(int64_t(height) * layer.rowBytes);
}

bool ZuGrim::IsInsideLayer(const ImageState& state, int layer, int x, int y) {
    const LayerRecord* r = layerOf(state, layer);
    return r && inside(*r, x, y);
}

bool ZuGrim::IsInsideBuffer(const PixelBufferDesc& buffer, int x, int y) {
    return x >= 0 && y >= 0 && x < buffer.width && y < buffer.height;
}

// ---- Reading pixels

uint8_t ZuGrim::GetLayerPixelIndex(const ImageState& state, int layer, int x, int y) {
    const LayerRecord* r = layerOf(state, layer);
    if (!r || !inside(*r, x, y) || IsTextKind(r->kind)) return 0;
    return indexAt(r->colourRows.get(), r->colourBytes, state.bitsPerPixel, r->rowBytes, x, y);
}

// Never fails: a point or layer that does not exist yields the background, and pixels that cannot
// be read yield 0 or just the background's top byte. Callers that must tell these from real
// colours have to check with IsInsideLayer first.
RgbValue ZuGrim::GetLayerPixelColor(const ImageState& state, int layer, int x, int y) const {
    const LayerRecord* r = layerOf(state, layer);
    const int bits = state.bitsPerPixel;
    if (!r || !inside(*r, x, y)) {
        // The background index applies only below 24 bits and goes through GetPaletteEntry,
        // whereas pixels inside the layer use the palette of the state passed in.
        if (m_nBkIndex == -1 || bits >= 24) return m_rgbBkColour;
        return GetPaletteEntry(static_cast<uint8_t>(m_nBkIndex));
    }
    const RgbValue top = m_rgbBkColour & 0xFF000000u;
    // Text planes hold coverage, not colour.
    if (IsTextKind(r->kind)) return (r->textColour & 0xFFFFFF) | top;
    if (isIndexedDepth(bits))
        return canvasPaletteColour(state, GetLayerPixelIndex(state, layer, x, y));
    if (!r->colourRows || bits < 24) return top;
    const int64_t offset = pixelOffset(bits, r->rowBytes, x, y, 3, r->colourBytes);
    if (offset < 0) return top;
    return bgrAt(r->colourRows.get() + offset) | top;
}

// Follows GetLayerPixelColor, but reads the shared work buffer with the layer's frame and row
// size, so that buffer must be laid out for this layer. The offset is checked against workSize,
// not the layer's own byte count.
RgbValue ZuGrim::GetWorkPixelColor(const ImageState& state, int layer, int x, int y) const {
    const LayerRecord* r = layerOf(state, layer);
    const int bits = state.bitsPerPixel;
    if (!r || !inside(*r, x, y)) {
        if (m_nBkIndex == -1 || bits >= 24) return m_rgbBkColour;
        return GetPaletteEntry(static_cast<uint8_t>(m_nBkIndex));
    }
    const RgbValue top = m_rgbBkColour & 0xFF000000u;
    const uint8_t* rows = state.workColour.get();
    if (isIndexedDepth(bits))
        return canvasPaletteColour(state, indexAt(rows, state.workSize, bits, r->rowBytes, x, y));
    if (!rows || bits < 24) return top;
    const int64_t offset = pixelOffset(bits, r->rowBytes, x, y, 3, state.workSize);
    if (offset < 0) return top;
    return bgrAt(rows + offset) | top;
}

RgbValue ZuGrim::GetBufferPixelColor(const PixelBufferDesc& buffer, bool indexed, int x,
                                     int y) const {
    if (!IsInsideBuffer(buffer, x, y)) return 0;
    if (indexed) return GetPaletteEntry(GetPixelIndex(x, y)) & 0xFFFFFF;
    if (!buffer.rows) return 0;
    return bgrAt(buffer.rows + int64_t(y) * buffer.rowBytes + int64_t(x) * 3);
}

uint8_t ZuGrim::GetLayerAlpha(const ImageState& state, int layer, int x, int y) {
    const LayerRecord* r = layerOf(state, layer);
    if (!r || !inside(*r, x, y) || !r->alphaPlane) return 0;
    return r->alphaPlane[int64_t(y) * r->width + x];
}

uint8_t ZuGrim::GetWorkAlphaAt(const ImageState& state, int layer, int x, int y) {
    const LayerRecord* r = layerOf(state, layer);
    if (!r || !inside(*r, x, y) || !state.workAlpha) return 0;
    const int64_t at = int64_t(y) * r->width + x;
    // The work buffer is not part of the layer record, so a point inside the layer can still lie
    // past its end; that reads as 0.
    return at < state.workAlphaBytes ? state.workAlpha[at] : 0;
}

// Zero means not selected, and is also the answer outside the mask or when there is no mask at
// all. Writers that honour the selection therefore change nothing without a mask.
uint8_t ZuGrim::GetMaskValue(const ImageState& state, int x, int y) {
    if (x < 0 || y < 0 || x >= state.maskWidth || y >= state.maskHeight || !state.selectionMask)
        return 0;
    const int64_t at = int64_t(y) * state.maskWidth + x;
    return at < state.maskBytes ? state.selectionMask[at] : 0;
}

// ---- Writing pixels

void ZuGrim::PutIndexInRows(uint8_t* rows, int bits, int rowBytes, int x, int y, uint8_t index) {
    WritePackedIndex(rows + int64_t(y) * rowBytes, bits, x, index);
}

void ZuGrim::SetWorkPixelIndex(ImageState& state, int layer, int x, int y, uint8_t index) {
    LayerRecord* r = layerOf(state, layer);
    if (!r) return;
    // The flag is set as soon as the layer exists, even if the checks below then reject the point.
    // SetWorkAlpha and SetLayerAlpha set it only after a real write.
    r->hasPicture = 1;
    const int bits = state.bitsPerPixel;
    if (!isIndexedDepth(bits) || !inside(*r, x, y) || !state.workColour) return;
    if (pixelOffset(bits, r->rowBytes, x, y, 1, state.workSize) < 0) return;
    PutIndexInRows(state.workColour.get(), bits, r->rowBytes, x, y, index);
}

bool ZuGrim::SetWorkAlpha(ImageState& state, int layer, int x, int y, uint8_t value,
                          bool selectionOnly) {
    if (selectionOnly && GetMaskValue(state, x, y) == 0) return false;
    LayerRecord* r = layerOf(state, layer);
    if (!r || !inside(*r, x, y) || !state.workAlpha) return false;
    const int64_t at = int64_t(y) * r->width + x;
    if (at >= state.workAlphaBytes) return false;
    state.workAlpha[at] = value;
    r->hasPicture = 1;
    return true;
}

void ZuGrim::SetLayerAlpha(ImageState& state, int layer, int x, int y, uint8_t value) {
    LayerRecord* r = layerOf(state, layer);
    if (!r || !inside(*r, x, y) || !r->alphaPlane) return;
    r->alphaPlane[int64_t(y) * r->width + x] = value;
    r->hasPicture = 1;
}

// Unlike the alpha writers, this leaves hasPicture alone.
void ZuGrim::SetEffectValue(ImageState& state, int layer, int x, int y, uint8_t value) {
    LayerRecord* r = layerOf(state, layer);
    if (!r || !inside(*r, x, y) || !r->effectPlane) return;
    r->effectPlane[int64_t(y) * r->width + x] = value;
}

void ZuGrim::MarkMaskPoint(ImageState& state, int layer, int x, int y) {
    const LayerRecord* r = layerOf(state, layer);
    // Points are given in layer coordinates but stored with the mask's width, so the two frames
    // must match exactly; otherwise rows would be sheared.
    if (!r || !inside(*r, x, y) || r->width != state.maskWidth || r->height != state.maskHeight ||
        !state.selectionMask)
        return;
    const int64_t at = int64_t(y) * state.maskWidth + x;
    // The mark is 2, not 1, so GetFeatherValue, which counts only 1, does not count it as
    // selected.
    if (at < state.maskBytes) state.selectionMask[at] = 2;
}

// Marks the outline only. The four axis points come first, then k steps along one eighth of the
// circle and each (k, s) is mirrored to eight points. Radius 5 gives (1, 5), (2, 5) and (3, 4),
// and stops at k = 4 because s has dropped to 3.
void ZuGrim::MarkMaskCircle(int cx, int cy, int radius, ImageState& state, int layer) {
    const int r = radius;
    MarkMaskPoint(state, layer, cx, cy + r);
    MarkMaskPoint(state, layer, cx, cy - r);
    MarkMaskPoint(state, layer, cx + r, cy);
    MarkMaskPoint(state, layer, cx - r, cy);
    int k = 1;
    int s = 0;
    for (;; ++k) {
        const double inner = double(r) * r - double(k) * k;
        // Adding 0.5 before floor rounds to the nearest row. Once k exceeds the radius the
        // difference is negative, so s becomes 0 rather than the root of a negative number.
        s = inner >= 0 ? static_cast<int>(std::floor(std::sqrt(inner) + 0.5)) : 0;
        if (k >= s) break;
        for (const int dx : {k, -k})
            for (const int dy : {s, -s}) {
                MarkMaskPoint(state, layer, cx + dx, cy + dy);
                MarkMaskPoint(state, layer, cx + dy, cy + dx);
            }
    }
    // A point exactly on the diagonal has only four distinct mirror images, so it is left out of
    // the loop. Radius 3 ends this way: k = 2 gives the root of 5, rounded to 2.
    if (s == k) {
        MarkMaskPoint(state, layer, cx + k, cy + s);
        MarkMaskPoint(state, layer, cx + k, cy - s);
        MarkMaskPoint(state, layer, cx - k, cy + s);
        MarkMaskPoint(state, layer, cx - k, cy - s);
    }
}

void ZuGrim::FillWorkAlphaSquare(int x, int y, int value, int size, ImageState& state, int layer) {
    if (size <= 0) return;
    // Only the far corner is tested: a square reaching past the right or upper limit of the layer
    // is dropped whole, while one starting at negative coordinates is clipped pixel by pixel
    // through the mask test.
    if (!IsInsideLayer(state, layer, x + size - 1, y + size - 1)) return;
    const uint8_t v = static_cast<uint8_t>(std::clamp(value, 0, 255));
    for (int j = y; j < y + size; ++j)
        for (int i = x; i < x + size; ++i)
            if (GetMaskValue(state, i, j) != 0) SetWorkAlpha(state, layer, i, j, v, true);
}

// ---- Canvas palette

uint8_t ZuGrim::FindCanvasPaletteIndex(const ImageState& state, RgbValue colour) {
    if (!state.palette) return 0;
    // The cap keeps the found index within one byte.
    const int entries = std::min(state.paletteEntries, 256);
    // Larger than the greatest possible distance of 765, so the first entry always replaces it.
    // The strict comparison below keeps the lowest index on a tie, and an exact match ends the
    // search at once.
    int best = 9000;
    int bestIndex = 0;
    for (int i = 0; i < entries; ++i) {
        const RgbQuad& q = state.palette[i];
        const int d = colourDistance(colour, MakeRgbValue(q.rgbRed, q.rgbGreen, q.rgbBlue));
        if (d == 0) return static_cast<uint8_t>(i);
        if (d < best) {
            best = d;
            bestIndex = i;
        }
    }
    return static_cast<uint8_t>(bestIndex);
}

uint8_t ZuGrim::FindCanvasPaletteIndexRGB(const ImageState& state, uint8_t red, uint8_t green,
                                          uint8_t blue) {
    return FindCanvasPaletteIndex(state, MakeRgbValue(red, green, blue));
}

// ---- Selection softness

uint8_t ZuGrim::GetFeatherValue(const ImageState& state, int layer, int x, int y, bool invert,
                                int radius, bool alphaGate) {
    // Without a radius there is nothing to average, so neither the mask nor alphaGate is
    // consulted.
    if (radius < 1) return invert ? 0 : GetLayerAlpha(state, layer, x, y);
    // The mask has the layer's frame, so only its own columns and rows count.
    const int64_t r = radius;
    // Widening to 64 bits before adding the radius keeps a large radius from overflowing; the
    // window is then cut to the mask.
    const int64_t left = std::max<int64_t>(0, int64_t(x) - r);
    const int64_t right = std::min<int64_t>(state.maskWidth - 1, int64_t(x) + r);
    const int64_t bottom = std::max<int64_t>(0, int64_t(y) - r);
    const int64_t top = std::min<int64_t>(state.maskHeight - 1, int64_t(y) + r);
    int64_t count = 0;
    if (state.selectionMask) {
        for (int64_t j = bottom; j <= top; ++j) {
            const int64_t rowStart = j * state.maskWidth;
            for (int64_t i = left; i <= right; ++i) {
                const int64_t at = rowStart + i;
                if (at < state.maskBytes && state.selectionMask[at] == 1) ++count;
            }
        }
    }
    // About half of the (2r + 1) squared window, so a point must have more than roughly half its
    // surroundings selected before it gets any value. With radius 10, area is 200: 200 selected
    // cells give 0, 300 give 100 * 256 / 200 = 128, and 400 give 256, capped to 255.
    const int64_t area = 2 * r * r;
    const int64_t value = std::min<int64_t>(255, std::max<int64_t>(0, count - area) * 256 / area);
    int result = static_cast<int>(value);
    if (invert) result = 255 - result;
    // The gate comes after the inversion, so a layer pixel that is not fully opaque gives 0 either
    // way.
    if (alphaGate && GetLayerAlpha(state, layer, x, y) != 255) return 0;
    return static_cast<uint8_t>(result);
}

// ---- Geometry

void ZuGrim::LineIntersection(Point& out, Point p1, Point p2, Point p3, Point p4) {
    // A shared end point is returned as it is, which avoids rounding and also settles lines that
    // overlap.
    if (p3 == p1 || p4 == p1) {
        out = p1;
        return;
    }
    if (p3 == p2 || p4 == p2) {
        out = p2;
        return;
    }
    // Each line is written as a * x + b * y + c = 0 and the pair is solved with determinants. The
    // lines are endless, so the result may lie outside both segments. For (0,0)-(4,4) and
    // (0,4)-(4,0), d is -32 and the result is (2, 2).
    const double a1 = double(p1.y) - p2.y, b1 = double(p2.x) - p1.x;
    const double c1 = -(p1.x * a1) - p1.y * b1;
    const double a2 = double(p3.y) - p4.y, b2 = double(p4.x) - p3.x;
    const double c2 = -(p3.x * a2) - p3.y * b2;
    const double d = a1 * b2 - b1 * a2;
    // Parallel or coincident lines have no single crossing, so p1 is returned; the caller gets no
    // other sign of it.
    if (d == 0.0) {
        out = p1;
        return;
    }
    // Fractions are cut towards zero, and crossings too far away for an int are clamped.
    out.x = truncateToInt(-(b2 * c1 - b1 * c2) / d);
    out.y = truncateToInt(-(a1 * c2 - a2 * c1) / d);
}

// ---- Copies between a layer and canvas-sized buffers

void ZuGrim::Convert32ToCanvasRow(const ImageState& state, int bits, uint8_t* out,
                                  const uint8_t* in) {
    // The target depth comes from bits, not from the state, and only 8 and 24 are handled; other
    // depths leave the output unchanged. The fourth input byte is ignored, and 8-bit output costs
    // one palette search per pixel.
    if (!out || !in || (bits != 8 && bits != 24)) return;
    const int width = state.canvasWidth;
    if (bits == 8) {
        for (int x = 0; x < width; ++x, in += 4)
            out[x] = FindCanvasPaletteIndex(state, bgrAt(in));
    } else {
        for (int x = 0; x < width; ++x, in += 4, out += 3) {
            out[0] = in[0];
            out[1] = in[1];
            out[2] = in[2];
        }
    }
}

void ZuGrim::Convert32ToCanvasRows(const ImageState& state, int bits, uint8_t* outRows,
                                   const uint8_t* canvasPixels) {
    if (!outRows || !canvasPixels || (bits != 8 && bits != 24)) return;
    const int width = state.canvasWidth;
    // Output rows step by the CalcRowBytes size, while input rows are packed at width * 4 bytes,
    // so the two pointers advance differently.
    const int64_t outRowBytes = CalcRowBytes(bits, width);
    for (int y = 0; y < state.canvasHeight; ++y)
        Convert32ToCanvasRow(state, bits, outRows + y * outRowBytes,
                             canvasPixels + int64_t(y) * width * 4);
}

bool ZuGrim::CopyLayerToViewBuffers(const ImageState& state, int layer) {
    const LayerRecord* r = layerOf(state, layer);
    if (!r) return false;
    // Text planes are one byte a pixel whatever the canvas depth.
    const int bits = IsTextKind(r->kind) ? 8 : state.bitsPerPixel;
    const int64_t cw = state.canvasWidth, ch = state.canvasHeight;
    if (PictureSizeError(cw, ch)) return false;
    const int64_t canvasRowBytes = CalcRowBytes(bits, state.canvasWidth);

    // The old view buffers are replaced before the copy, so a failure here or at the second
    // allocation does not bring the previous view back.
    m_pViewAlpha = AllocateBytes(static_cast<size_t>(cw * ch));
    m_nViewAlphaBytes = m_pViewAlpha ? cw * ch : 0;
    if (!m_pViewAlpha) {
        SetLastError("CopyLayer2vwTrans::Memory Alloc");
        return false;
    }
    m_pViewImage = AllocateBytes(static_cast<size_t>(canvasRowBytes * ch));
    m_nViewImageBytes = m_pViewImage ? canvasRowBytes * ch : 0;
    if (!m_pViewImage) {
        SetLastError("CopyLayer2vwImage()::Memory Alloc");
        return false;
    }
    // Clearing first matters because only the overlap is written: canvas pixels the layer does not
    // cover, and rows skipped below, stay 0.
    std::memset(m_pViewAlpha.get(), 0, static_cast<size_t>(m_nViewAlphaBytes));
    std::memset(m_pViewImage.get(), 0, static_cast<size_t>(m_nViewImageBytes));

    // Canvas column = layer column + posX, canvas row = layer row - posY; the overlap is
    // worked out in 64 bits so that a layer far off the canvas copies nothing.
    const int64_t px = r->posX, py = r->posY;
    // With a canvas 100 wide and a layer 50 wide at posX -20, x0 is 0 and x1 is 30, so 30 columns
    // are copied starting at layer column 20.
    const int64_t x0 = std::max<int64_t>(0, px), x1 = std::min<int64_t>(cw, r->width + px);
    const int64_t y0 = std::max<int64_t>(0, -py), y1 = std::min<int64_t>(ch, r->height - py);
    // No overlap still counts as success and leaves cleared buffers.
    if (x1 <= x0 || y1 <= y0) return true;
    const int64_t count = x1 - x0;
    const bool wholeBytes = bits >= 8;
    for (int64_t y = y0; y < y1; ++y) {
        const int64_t k = y + py;
        // Alpha and colour are checked separately, so a row missing from one plane can still be
        // copied from the other.
        if (r->alphaPlane && (k + 1) * r->width <= r->alphaBytes)
            std::memcpy(m_pViewAlpha.get() + y * cw + x0,
                        r->alphaPlane.get() + k * r->width + (x0 - px), static_cast<size_t>(count));
        if (!r->colourRows) continue;
        const uint8_t* from = r->colourRows.get() + k * r->rowBytes;
        uint8_t* to = m_pViewImage.get() + y * canvasRowBytes;
        if (wholeBytes) {
            const int64_t bytes = bits / 8;
            if (k * r->rowBytes + (x1 - px) * bytes > r->colourBytes) continue;
            std::memcpy(to + x0 * bytes, from + (x0 - px) * bytes,
                        static_cast<size_t>(count * bytes));
        } else {
            // Bits are rounded up to whole bytes: five 4-bit pixels need (20 + 7) / 8 = 3 bytes.
            if (k * r->rowBytes + ((x1 - px) * bits + 7) / 8 > r->colourBytes) continue;
            // Packed pixels go one at a time because source and target can start at different
            // positions within a byte. The row size and y are passed as 0 since the target pointer
            // already stands at its row.
            for (int64_t x = x0; x < x1; ++x)
                PutIndexInRows(to, bits, 0, static_cast<int>(x), 0,
                               ReadPackedIndex(from, bits, static_cast<int>(x - px)));
        }
    }
    return true;
}
