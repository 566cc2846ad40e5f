/*
 * Turns layers into DIB blocks for the clipboard and such blocks back into pictures.
 * LayerToClipboard fills a temporary picture, through CopyLayerRect or through its own 32-bit loop
 * with alpha, and finishBlock stamps a mark into the horizontal resolution and copies the block
 * out. CreateFromDibHandle reads that mark back, checks header, palette and row sizes against the
 * block's length, and then fills this picture. CopySelectionMask is separate: it turns the
 * selection mask into feathered values for a rectangle.
 */
#include "image/ZuGrim.h"

#include "platform/ByteOrder.h"
#include "platform/CheckedSize.h"
#include "platform/Prompter.h"
#include "platform/Utf.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

namespace {

constexpr int32_t kResolution72Dpi = 2835;

// Pixels per metre to dots per inch, kept within what any device offers so that the
// conversion back cannot overflow.
int dpiOf(int32_t pelsPerMeter) {
    // Rounds to the nearest whole number: 2835 gives 72.009 and so 72. A negative resolution ends
    // at 0 through the clamp.
    const double dpi = std::floor(double(pelsPerMeter) * 254.0 / 10000.0 + 0.5);
    return static_cast<int>(std::clamp(dpi, 0.0, 200000.0));
}

bool isIndexedDepth(int bits) {
    return bits == 1 || bits == 4 || bits == 8;
}

// True when the layer's planes are there and as large as its geometry says.
bool hasPlanes(const LayerRecord& r, int bits) {
    if (r.width <= 0 || r.height <= 0 || !r.colourRows || !r.alphaPlane) return false;
    // Text planes hold one byte per pixel whatever the canvas depth, so their rows need only the
    // width.
    const int64_t rowBytes = IsTextKind(r.kind) ? r.width : ZuGrim::CalcRowBytes(bits, r.width);
    // The products are taken in 64 bits, as a large width times height would overflow an int.
    return r.rowBytes >= rowBytes && int64_t(r.rowBytes) * r.height <= r.colourBytes &&
           int64_t(r.width) * r.height <= r.alphaBytes;
}

void copyCanvasPalette(const ImageState& state, ZuGrim& picture) {
    RgbQuad* palette = picture.GetPalette();
    if (!palette || !state.palette) return;
    const int entries = std::min<int>(state.paletteEntries, int(picture.m_head.biClrUsed));
    // The max keeps the end of the copy from lying before its start if the entry count is
    // negative.
    std::copy(state.palette.get(), state.palette.get() + std::max(entries, 0), palette);
}

// The header fields are set in m_head first, and Store then writes them into the block; a field
// changed after Store would be missing from the returned copy. The result is its own copy, so it
// outlives the temporary picture. Only the horizontal resolution carries the mark, while the
// vertical one holds 72 dpi.
std::vector<uint8_t> finishBlock(ZuGrim& picture, int32_t mark) {
    picture.m_head.biXPelsPerMeter = mark;
    picture.m_head.biYPelsPerMeter = kResolution72Dpi;
    picture.m_head.biClrImportant = 0;
    picture.m_head.Store(picture.GetDib());
    const uint8_t* block = picture.GetDib();
    return std::vector<uint8_t>(block, block + picture.GetBlockSize());
}

} // namespace

// Copies a rectangle of a layer in the canvas depth, without alpha. All four edges are inclusive
// and in layer coordinates. The caller provides outRowBytes for each row from top to bottom.
bool ZuGrim::CopyLayerRect(uint8_t* outRows, const ImageState& state, int layer, int left, int top,
                           int right, int bottom, int outRowBytes) {
    // An empty height counts as success and is tested before the pointer and the layer, whereas
    // right < left is refused further down.
    if (bottom < top) return true;
    if (!outRows || layer < 0 || layer >= kMaxLayers) return false;
    const LayerRecord& r = state.layers[layer];
    const int bits = state.bitsPerPixel;
    if ((bits != 24 && bits != 32 && !isIndexedDepth(bits)) || !hasPlanes(r, bits)) return false;
    if (left < 0 || top < 0 || right < left || right >= r.width || bottom >= r.height) return false;
    const int width = right - left + 1;
    if (outRowBytes < CalcRowBytes(bits, width)) return false;

    const bool text = IsTextKind(r.kind);
    // Text planes are coverage; their pixels take the layer's text colour.
    const RgbValue colour = r.textColour;
    // Looked up once here, since every pixel of a text layer takes the same index.
    const uint8_t textIndex = FindCanvasPaletteIndex(state, colour);
    const int bytes = bits / 8;
    for (int y = top; y <= bottom; ++y) {
        uint8_t* out = outRows + int64_t(y - top) * outRowBytes;
        // Clears the whole output row, padding included. For text at 32 bits the fourth byte stays
        // 0, because the loop below writes only three of each four.
        std::memset(out, 0, static_cast<size_t>(outRowBytes));
        const uint8_t* row = r.colourRows.get() + int64_t(y) * r.rowBytes;
        // The row pointer is already moved to the output row, so the index is written at row 0 of
        // it.
        if (isIndexedDepth(bits)) {
            for (int x = 0; x < width; ++x)
                PutIndexInRows(out, bits, 0, x, 0,
                               text ? textIndex : GetLayerPixelIndex(state, layer, left + x, y));
        } else if (text) {
            for (int x = 0; x < width; ++x, out += bytes) {
                out[0] = uint8_t(colour);
                out[1] = uint8_t(colour >> 8);
                out[2] = uint8_t(colour >> 16);
            }
        } else {
            // The source starts at the left column: at 24 bits, left 5 begins at byte 15.
            std::memcpy(out, row + int64_t(left) * bytes, static_cast<size_t>(width) * bytes);
        }
    }
    return true;
}

// Returns an empty vector on failure and otherwise one of three forms. A rectangle, or a whole
// indexed layer, comes in the canvas depth with the plain mark; a whole 24 or 32-bit layer comes
// as 32 bits with its alpha in the fourth byte and the alpha mark. Only the whole indexed layer
// fills alphaOut, because its pixels have no room for alpha.
std::vector<uint8_t> ZuGrim::LayerToClipboard(const ImageState& state, int layer,
                                              std::vector<uint8_t>* alphaOut, int left, int top,
                                              int right, int bottom) {
    if (layer < 0 || layer >= kMaxLayers) return {};
    const LayerRecord& r = state.layers[layer];
    const int bits = state.bitsPerPixel;
    if ((bits != 24 && bits != 32 && !isIndexedDepth(bits)) || !hasPlanes(r, bits)) return {};
    ZuGrim picture(kFormatBmp);

    // A negative left asks for the whole layer, and top, right and bottom are then ignored.
    if (left >= 0) {
        if (top < 0 || right < left || bottom < top || right >= r.width || bottom >= r.height)
            return {};
        // The edges are inclusive, so left 2 and right 5 make a picture 4 wide.
        if (!picture.Create(right - left + 1, bottom - top + 1, bits, kFormatBmp, true)) return {};
        copyCanvasPalette(state, picture);
        if (!CopyLayerRect(picture.m_pBits, state, layer, left, top, right, bottom,
                           picture.m_nRowBytes))
            return {};
        return finishBlock(picture, kDibMarkPlain);
    }

    const bool text = IsTextKind(r.kind);
    if (!isIndexedDepth(bits)) {
        if (!picture.Create(r.width, r.height, 32, kFormatBmp, true)) return {};
        const int bytes = bits / 8;
        const RgbValue colour = r.textColour;
        // A raster layer's copy carries its drop shadow, as the canvas and a saved picture
        // show it (a paste starts without one, so it is not cast twice).
        const LayerPlaneSource shadowed = ShadowPlaneSource();
        LayerPlanes shown = text ? RecordPlanes(state, layer) : shadowed(state, layer);
        // A source that gives no complete planes falls back to the record's own, which hasPlanes
        // has already measured.
        if (!shown.colourRows || !shown.alpha) shown = RecordPlanes(state, layer);
        const uint8_t* colourRows = shown.colourRows ? shown.colourRows : r.colourRows.get();
        const uint8_t* alphaPlane = shown.alpha ? shown.alpha : r.alphaPlane.get();
        for (int y = 0; y < r.height; ++y) {
            // A shadowed layer's copies are painted row by row as they are read.
            if (shown.prepareRow) shown.prepareRow(y);
            uint8_t* out = picture.m_pBits + int64_t(y) * picture.m_nRowBytes;
            // Rows are stepped with the record's rowBytes and width, so the planes from the shadow
            // source must share the record's geometry.
            const uint8_t* row = colourRows + int64_t(y) * r.rowBytes;
            const uint8_t* alpha = alphaPlane + int64_t(y) * r.width;
            for (int x = 0; x < r.width; ++x, out += 4) {
                if (text) {
                    out[0] = uint8_t(colour);
                    out[1] = uint8_t(colour >> 8);
                    out[2] = uint8_t(colour >> 16);
                } else {
                    const uint8_t* p = row + int64_t(x) * bytes;
                    out[0] = p[0];
                    out[1] = p[1];
                    out[2] = p[2];
                }
                // Colour and alpha are copied side by side without multiplying one by the other.
                out[3] = alpha[x];
            }
        }
        return finishBlock(picture, kDibMarkLayerAlpha);
    }

    if (!picture.Create(r.width, r.height, bits, kFormatBmp, true)) return {};
    copyCanvasPalette(state, picture);
    if (!CopyLayerRect(picture.m_pBits, state, layer, 0, 0, r.width - 1, r.height - 1,
                       picture.m_nRowBytes))
        return {};
    // Copies all alphaBytes, which hasPlanes only requires to be at least width times height, so
    // the vector may be longer than the pixel count.
    if (alphaOut) alphaOut->assign(r.alphaPlane.get(), r.alphaPlane.get() + r.alphaBytes);
    return finishBlock(picture, kDibMarkPlain);
}

// Loads a DIB block into this picture. Every refusal made through the lambda comes before m_head
// is assigned, so header and pixels are unchanged then. outMark and outHeader are optional and are
// written only after Create has succeeded.
bool ZuGrim::CreateFromDibHandle(BitmapInfoHeader* outHeader, const uint8_t* block, size_t length,
                                 int32_t* outMark, bool check, Prompter* prompter) {
    const auto refuse = [this](const char* why) {
        SetLastError(why);
        return false;
    };
    if (!block || length < size_t(BitmapInfoHeader::kBytes))
        return refuse("the picture's block is shorter than its header");
    const BitmapInfoHeader head = BitmapInfoHeader::Load(block);
    const int32_t mark = head.biXPelsPerMeter;
    const bool foreign = mark != kDibMarkLayerAlpha && mark != kDibMarkPlain;
    const int bits = head.biBitCount;
    // With check set, a block without one of the two marks must be 24 or 32 bits deep. A block
    // stamped by finishBlock may be indexed as well.
    if (check && foreign && bits != 24 && bits != 32) {
        const std::string text = "디스플레이 설정이 32비트 True Color 인지 확인 (현재 " +
                                 std::to_string(bits) + " 비트)";
        SetLastError(text.c_str());
        if (prompter) prompter->ShowMessage(Utf8ToUtf16(text));
        return false;
    }

    // Any program can put a block on the clipboard: everything is checked before use.
    const uint32_t headerBytes = head.biSize;
    if (headerBytes != 40 && headerBytes != 52 && headerBytes != 56 && headerBytes != 108 &&
        headerBytes != 124)
        return refuse("the picture's header is of an unknown size");
    int64_t paletteStart = headerBytes;
    if (head.biCompression == kBiBitfields) {
        // The length test must come before the masks are read, as they occupy bytes 40 to 51.
        if (bits != 32 || length < 52)
            return refuse("the picture's colour masks are not supported");
        // After a 40-byte header the three masks follow as 12 extra bytes, so the palette or rows
        // start at 52. Longer headers already contain the masks.
        if (headerBytes == 40) paletteStart += 12;
        // Only the standard 8-8-8 layout is the plain 32-bit one.
        if (LoadLE32(block + 40) != 0x00FF0000u || LoadLE32(block + 44) != 0x0000FF00u ||
            LoadLE32(block + 48) != 0x000000FFu)
            return refuse("the picture's colour masks are not supported");
    } else if (head.biCompression != kBiRgb) {
        return refuse("the picture's compression is not supported");
    }
    if (head.biPlanes != 1) return refuse("the picture has more than one plane");
    if (!isIndexedDepth(bits) && bits != 24 && bits != 32)
        return refuse("the picture's depth is not supported");
    if (const char* why = PictureSizeError(head.biWidth, head.biHeight)) return refuse(why);
    // The shift is reached only for depths up to 8, where the limit is 2, 16 or 256 entries.
    if (bits <= 8 && head.biClrUsed > (1u << bits))
        return refuse("the picture's palette is larger than its depth allows");
    // A count of 0 means a full palette for an indexed depth and none for 24 or 32 bits. A
    // true-colour block may still state a count, and its entries are then stepped over.
    const int64_t entries = head.biClrUsed ? int64_t(head.biClrUsed) : (bits <= 8 ? 1 << bits : 0);
    const int64_t rowBytes = CalcRowBytes(bits, head.biWidth);
    // An 8-bit block with a 40-byte header and a count of 0 has its rows at 40 + 4 x 256 = 1064.
    // The 64-bit sums cannot wrap for a huge stated count, so the comparison with length holds.
    const int64_t rowsStart = paletteStart + 4 * entries;
    const int64_t needed = rowsStart + int64_t(head.biHeight) * rowBytes;
    if (needed > int64_t(length)) return refuse("the picture's block is shorter than its rows");

    m_head = head;
    if (!Create(head.biWidth, head.biHeight, bits, m_nFormatType, true)) return false;
    if (outMark) *outMark = mark;
    // The horizontal field serves as both mark and resolution, so the dpi values are set only when
    // it is positive.
    if (mark > 0) {
        SetXDpi(dpiOf(mark));
        SetYDpi(dpiOf(head.biYPelsPerMeter));
    }
    if (RgbQuad* palette = GetPalette()) {
        // m_head is read again after Create, so the copy is bounded by the block's entries and by
        // the picture's own count.
        const int64_t copied = std::min<int64_t>(entries, m_head.biClrUsed);
        std::memcpy(palette, block + paletteStart, static_cast<size_t>(copied * 4));
    }
    // The rows are copied in one run without turning them over, which needs the picture's row size
    // to equal CalcRowBytes.
    std::memcpy(m_pBits, block + rowsStart, static_cast<size_t>(int64_t(head.biHeight) * rowBytes));
    m_head.Store(m_pDib.get());
    if (outHeader) *outHeader = m_head;
    return true;
}

// Fills out with width x height bytes without padding; left and top are mask coordinates and may
// be negative. A pixel gets its feather value only where both the mask and the layer's alpha are
// non-zero, and 0 elsewhere.
void ZuGrim::CopySelectionMask(const ImageState& state, int layer, uint8_t* out, int width,
                               int height, int left, int top, int radius) {
    if (!out || width <= 0 || height <= 0) return;
    for (int j = 0; j < height; ++j) {
        const int64_t y = int64_t(top) + j;
        for (int i = 0; i < width; ++i) {
            const int64_t x = int64_t(left) + i;
            uint8_t value = 0;
            // Tested in 64 bits before the lookups, so the casts to int below cannot lose
            // anything.
            const bool inMask = x >= 0 && y >= 0 && x < state.maskWidth && y < state.maskHeight;
            if (inMask && GetMaskValue(state, int(x), int(y)) != 0 &&
                GetLayerAlpha(state, layer, int(x), int(y)) != 0)
                value = GetFeatherValue(state, layer, int(x), int(y), false, radius, true);
            out[int64_t(j) * width + i] = value;
        }
    }
}
