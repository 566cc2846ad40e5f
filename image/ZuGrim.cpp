/*
 * Keeps one picture in a single heap block of header, palette and bottom-up rows, and gives access
 * to it by palette entry, pixel and surface. Create lays out that block from m_head, the working
 * copy of the header, and syncBlockHeader writes the copy into the block and sets m_pBits. The
 * pixel and palette methods then find their bytes through m_head, m_pBits and m_nRowBytes, so
 * these three must agree with the block. A picture exists only while m_pDib is non-null; the
 * header fields can outlive it.
 */
#include "image/ZuGrim.h"

#include "image/PackedIndex.h"
#include "platform/ByteOrder.h"
#include "platform/CheckedSize.h"
#include "platform/ProgressSink.h"
#include "platform/Surface.h"
#include "platform/Utf.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

PlaneBytes AllocateBytes(size_t n) {
    return TakePlaneBytes(n);
}

PlaneBytes AllocateZeroBytes(size_t n) {
    auto bytes = AllocateBytes(n);
    ZeroBytes(bytes.get(), n);
    return bytes;
}

ZuGrim::ZuGrim(int formatType) {
    InitDefaults(formatType);
}

ZuGrim::ZuGrim(int width, int height, int bpp, int formatType) {
    InitDefaults(formatType);
    // A constructor has no result; the caller asks HasPicture.
    (void)Create(width, height, bpp, formatType, false);
}

ZuGrim::ZuGrim(const ZuGrim& source, bool copyWholeBlock) {
    InitDefaults(source.m_nFormatType);
    Copy(source, copyWholeBlock);
}

ZuGrim::ZuGrim(const std::u16string& fileName, int formatType) {
    InitDefaults(formatType);
    // A constructor has no result; the caller asks HasPicture.
    (void)Load(fileName, formatType);
}

ZuGrim::~ZuGrim() {
    FreeBuffers();
}

// The order matters: the two blocks are reset first, because SetXDpi and SetYDpi write into both
// the information block and m_head. The index of -1 is set by hand since the block's own default
// of 0 would name palette entry 0 as transparent.
void ZuGrim::InitDefaults(int formatType) {
    FreeBuffers();
    m_pProgressSink = nullptr;
    m_bUseEffectMask = 0;
    m_nOverlayWidth = -1;
    m_nOverlayHeight = -1;
    m_head = BitmapInfoHeader{};
    m_head.biSize = BitmapInfoHeader::kBytes;
    static_cast<ZuGrimInfo&>(*this) = ZuGrimInfo{};
    m_nFormatType = static_cast<uint8_t>(formatType);
    m_nJpegQuality = 150;
    m_nBkIndex = -1;
    SetXDpi(72);
    SetYDpi(72);
}

uint8_t* ZuGrim::Create(int width, int height, int bpp, int formatType, bool noFill) {
    if (const char* why = PictureSizeError(width, height)) {
        SetLastError(why);
        return nullptr;
    }
    // Released only after the size check, so a refused size keeps the old picture, and before the
    // allocation, so the two blocks need not fit in memory together.
    m_pDib.reset();
    m_pBits = nullptr;

    // Depths between the supported ones go up to the next: 16 becomes 24, and anything above 24
    // becomes 32.
    if (bpp <= 1)
        bpp = 1;
    else if (bpp <= 4)
        bpp = 4;
    else if (bpp <= 8)
        bpp = 8;
    else if (bpp <= 24)
        bpp = 24;
    else
        bpp = 32;
    // 2, 16 or 256 entries; 0 marks a direct-colour picture, which the other methods recognise by
    // biClrUsed being 0.
    const uint32_t entries = bpp <= 8 ? (1u << bpp) : 0;

    m_nRowBytes = CalcRowBytes(bpp, width);
    m_nFormatType = static_cast<uint8_t>(formatType);
    m_head.biSize = BitmapInfoHeader::kBytes;
    m_head.biWidth = width;
    m_head.biHeight = height;
    m_head.biPlanes = 1;
    m_head.biBitCount = static_cast<uint16_t>(bpp);
    m_head.biCompression = kBiRgb;
    m_head.biSizeImage = static_cast<uint32_t>(static_cast<int64_t>(height) * m_nRowBytes);
    m_head.biClrImportant = 0;
    m_head.biClrUsed = entries;

    // Computed from m_head, so the fields above must be set first. A 10 x 4 picture at 8 bits has
    // rows of 12 bytes and takes 40 + 1024 + 48 = 1112 bytes.
    const int64_t blockSize = GetBlockSize();
    m_pDib = AllocateBytes(static_cast<size_t>(blockSize));
    // By now m_head describes the new size although no block exists, so callers must test
    // HasPicture, not the width.
    if (!m_pDib) {
        SetLastError("can't allocate memory");
        return nullptr;
    }
    std::memset(m_pDib.get() + BitmapInfoHeader::kBytes, 0, entries * 4);
    // Must come before the fill, which needs m_pBits.
    syncBlockHeader();
    // White in a 24- or 32-bit picture; in an indexed one it is the highest index, whose palette
    // entry is still zero.
    if (!noFill) std::memset(m_pBits, 255, m_head.biSizeImage);
    m_bUseEffectMask = 0;
    return m_pDib.get();
}

void ZuGrim::syncBlockHeader() {
    m_head.Store(m_pDib.get());
    m_pBits = m_pDib.get() + m_head.biSize + 4 * m_head.biClrUsed;
}

void ZuGrim::Copy(const ZuGrim& source, bool copyWholeBlock) {
    if (&source == this) return;
    static_cast<ZuGrimInfo&>(*this) = source;
    if (!source.HasPicture()) return;
    // The header's resolution follows the copied information block.
    m_head.biXPelsPerMeter = source.m_head.biXPelsPerMeter;
    // Create leaves both resolution fields alone, so setting them before it gets them stored in
    // the new block's header.
    m_head.biYPelsPerMeter = source.m_head.biYPelsPerMeter;
    if (!Create(source.GetWidth(), source.GetHeight(), source.GetBpp(), source.m_nFormatType,
                false))
        return;
    if (copyWholeBlock) {
        std::memcpy(m_pDib.get(), source.m_pDib.get(), static_cast<size_t>(GetBlockSize()));
        m_pBits = m_pDib.get() + m_head.biSize + 4 * m_head.biClrUsed;
    } else {
        const uint32_t entries = std::min<uint32_t>(source.m_head.biClrUsed, 256);
        // A direct-colour source has no palette and GetPalette gives null, hence the test.
        if (entries != 0) std::memcpy(GetPalette(), source.GetPalette(), entries * 4);
        std::memcpy(m_pBits, source.m_pBits, m_head.biSizeImage);
    }
}

// Refused once there is a picture, because the information block carries m_nRowBytes and another
// picture's value would misplace the rows.
void ZuGrim::CopyInfoBlock(const ZuGrim& other) {
    if (!HasPicture()) static_cast<ZuGrimInfo&>(*this) = other;
}

bool ZuGrim::TakeOverFrom(ZuGrim& other) {
    if (&other == this) return HasPicture();
    m_head = other.m_head;
    static_cast<ZuGrimInfo&>(*this) = other;
    m_pDib = std::move(other.m_pDib);
    // The block stays at its address when its ownership moves, so the other's pointer remains
    // right. It has to be read before FreeBuffers clears it.
    m_pBits = m_pDib ? other.m_pBits : nullptr;
    other.FreeBuffers();
    return HasPicture();
}

// m_nRowBytes belongs to the information block and is not exchanged, so both pictures need the
// same row length for the pixel methods to find their rows afterwards.
void ZuGrim::SwapPicture(ZuGrim& other) {
    if (&other == this) return;
    std::swap(m_head, other.m_head);
    std::swap(m_pDib, other.m_pDib);
    std::swap(m_pBits, other.m_pBits);
}

// Leaves m_head and the information block as they were; GetWidth and GetHeight still answer with
// the old size.
void ZuGrim::FreeBuffers() {
    m_pDib.reset();
    m_pBits = nullptr;
    m_pRenderCache.reset();
    m_pEffectMask.reset();
    m_pViewImage.reset();
    m_pViewAlpha.reset();
    m_pOverlay.reset();
}

uint8_t* ZuGrim::GetPixelBits() const {
    if (!m_pDib) return nullptr;
    return m_pDib.get() + LoadLE32(m_pDib.get()) + 4 * m_head.biClrUsed;
}

int64_t ZuGrim::GetBlockSize() const {
    return static_cast<int64_t>(m_head.biSize) + 4 * static_cast<int64_t>(m_head.biClrUsed) +
           m_head.biSizeImage;
}

bool ZuGrim::IsInside(int x, int y) const {
    return x >= 0 && y >= 0 && x < m_head.biWidth && y < m_head.biHeight;
}

// ---- Palette

RgbQuad* ZuGrim::GetPalette() const {
    if (!m_pDib || m_head.biClrUsed == 0) return nullptr;
    return reinterpret_cast<RgbQuad*>(m_pDib.get() + BitmapInfoHeader::kBytes);
}

void ZuGrim::SetPaletteRGB(uint8_t index, uint8_t red, uint8_t green, uint8_t blue,
                           uint8_t reserved) {
    RgbQuad* palette = GetPalette();
    if (!palette || index >= m_head.biClrUsed) return;
    palette[index] = RgbQuad{blue, green, red, reserved};
}

void ZuGrim::SetPaletteEntry(uint8_t index, uint32_t entry) {
    RgbQuad* palette = GetPalette();
    if (!palette || index >= m_head.biClrUsed) return;
    StoreLE32(reinterpret_cast<uint8_t*>(&palette[index]), entry);
}

uint32_t ZuGrim::GetPaletteEntry(uint8_t index) const {
    const RgbQuad* palette = GetPalette();
    if (!palette || index >= m_head.biClrUsed) return 0;
    return LoadLE32(reinterpret_cast<const uint8_t*>(&palette[index]));
}

void ZuGrim::SetPaletteFromQuads(const RgbQuad* quads, int count) {
    RgbQuad* palette = GetPalette();
    if (!palette || !quads || count <= 0) return;
    const int n = std::min<int>(count, static_cast<int>(m_head.biClrUsed));
    std::memcpy(palette, quads, static_cast<size_t>(n) * 4);
}

void ZuGrim::SetGreyRamp() {
    RgbQuad* palette = GetPalette();
    if (!palette || m_head.biClrUsed < 2) return;
    // The whole-number step is 255, 17 or 1 for 2, 16 or 256 entries, so the last entry comes out
    // at exactly 255. The reserved bytes are kept.
    const int step = 255 / static_cast<int>(m_head.biClrUsed - 1);
    for (uint32_t i = 0; i < m_head.biClrUsed; ++i) {
        const auto v = static_cast<uint8_t>(i * step);
        palette[i].rgbBlue = palette[i].rgbGreen = palette[i].rgbRed = v;
    }
}

// True only when entry i is grey level i. A 16-entry ramp from SetGreyRamp therefore fails at
// entry 1, which holds 17.
bool ZuGrim::IsGreyRamp() const {
    const RgbQuad* palette = GetPalette();
    if (!palette) return false;
    for (uint32_t i = 0; i < m_head.biClrUsed; ++i) {
        const RgbQuad& q = palette[i];
        if (q.rgbBlue != i || q.rgbGreen != i || q.rgbRed != i) return false;
    }
    return true;
}

uint8_t ZuGrim::FindClosestPaletteIndex(RgbValue colour) const {
    const RgbQuad* palette = GetPalette();
    if (!palette) return 0;
    const int blue = colour & 0xFF;
    const int green = (colour >> 8) & 0xFF;
    const int red = (colour >> 16) & 0xFF;
    // Above the largest possible distance, 3 x 255 x 255 = 195075, so the first entry replaces it.
    // On equal distances the lower index wins.
    int best = 200000;
    uint8_t bestIndex = 0;
    for (uint32_t i = 0; i < m_head.biClrUsed; ++i) {
        const int db = palette[i].rgbBlue - blue;
        const int dg = palette[i].rgbGreen - green;
        const int dr = palette[i].rgbRed - red;
        const int d = db * db + dg * dg + dr * dr;
        if (d == 0) return static_cast<uint8_t>(i);
        if (d < best) {
            best = d;
            bestIndex = static_cast<uint8_t>(i);
        }
    }
    return bestIndex;
}

// ---- Pixels

uint8_t ZuGrim::GetPixelIndex(int x, int y) const {
    if (!m_pDib || m_head.biClrUsed == 0) return 0;
    // Outside the picture the transparent index answers, or 0 when there is none.
    if (!IsInside(x, y)) return m_nBkIndex != -1 ? static_cast<uint8_t>(m_nBkIndex) : 0;
    return ReadPackedIndex(m_pBits + static_cast<size_t>(y) * m_nRowBytes, m_head.biBitCount, x);
}

void ZuGrim::SetPixelIndex(int x, int y, uint8_t index) {
    if (!m_pDib || m_head.biClrUsed == 0 || !IsInside(x, y)) return;
    WritePackedIndex(m_pBits + static_cast<size_t>(y) * m_nRowBytes, m_head.biBitCount, x, index);
}

RgbValue ZuGrim::GetPixelColor(int x, int y) const {
    const bool indexed = m_head.biClrUsed != 0;
    if (!m_pDib || !IsInside(x, y)) {
        if (m_pDib && indexed && m_nBkIndex != -1)
            return GetPaletteEntry(static_cast<uint8_t>(m_nBkIndex));
        return m_rgbBkColour;
    }
    if (indexed) return GetPaletteEntry(GetPixelIndex(x, y));
    const int bytes = m_head.biBitCount / 8;
    const uint8_t* p =
        m_pBits + static_cast<size_t>(y) * m_nRowBytes + static_cast<size_t>(x) * bytes;
    // Stored blue first, so blue lands in the low byte. The high byte stays 0 at 24 bits and takes
    // the fourth byte at 32.
    RgbValue c = p[0] | (p[1] << 8) | (p[2] << 16);
    if (bytes == 4) c |= static_cast<RgbValue>(p[3]) << 24;
    return c;
}

uint32_t ZuGrim::SwapRedBlue(uint32_t colour) {
    return SwapRedBlueOrder(colour);
}

int ZuGrim::CalcRowBytes(int bitsPerPixel, int width) {
    // Rounds up to whole 32-bit units: 3 pixels at 24 bits are 72 bits, (72 + 31) / 32 = 3 units,
    // 12 bytes. The product is an int, so the caller must keep the width within its range.
    return ((bitsPerPixel * width + 31) / 32) * 4;
}

// ---- Resolution

namespace {

// Pixels per metre of a resolution, held to what the 32-bit header field can take.
int32_t pelsFromDpi(int dpi) {
    // Rounds to the nearest: 72 dpi gives 2834.6, stored as 2835. The clamp comes before the cast
    // because converting an out-of-range double to an integer is undefined.
    const double pels = std::floor(dpi * 10000.0 / 254.0 + 0.5);
    return static_cast<int32_t>(std::clamp(pels, double(INT32_MIN), double(INT32_MAX)));
}

} // namespace

// Changes m_head but not the header bytes in an existing block; those follow when syncBlockHeader
// next runs.
void ZuGrim::SetXDpi(int dpi) {
    m_nXDpi = dpi;
    m_head.biXPelsPerMeter = pelsFromDpi(dpi);
}

void ZuGrim::SetYDpi(int dpi) {
    m_nYDpi = dpi;
    m_head.biYPelsPerMeter = pelsFromDpi(dpi);
}

// ---- Output

int ZuGrim::Draw(Surface* surface, int x, int y, int width, int height) const {
    if (!m_pDib || !surface || surface->IsEmpty()) return 0;
    // 0 is kept for a missing picture or surface; an empty or fully clipped target counts as
    // drawn.
    if (width <= 0 || height <= 0) return 1;
    const Rect target = IntersectRect(Rect{x, y, x + width, y + height}, surface->ClipRect());
    if (target.IsEmpty()) return 1;

    const int srcWidth = GetWidth();
    const int srcHeight = GetHeight();
    const int bpp = GetBpp();
    uint32_t lookup[256] = {};
    if (m_head.biClrUsed != 0) {
        const RgbQuad* palette = GetPalette();
        for (uint32_t i = 0; i < m_head.biClrUsed; ++i)
            lookup[i] = Surface::OpaquePixel(
                MakeRgbValue(palette[i].rgbRed, palette[i].rgbGreen, palette[i].rgbBlue));
    }
    // Source column of each target column, the centre of the target pixel sampled.
    std::vector<int> columns(static_cast<size_t>(target.Width()));
    // Measured from x, not from the clipped edge, so a clipped draw picks the same pixels as a
    // full one. Four source columns into two give 1 x 4 / 4 = 1 and 3 x 4 / 4 = 3; the result
    // stays below srcWidth.
    for (int tx = target.left; tx < target.right; ++tx)
        columns[tx - target.left] =
            static_cast<int>(((int64_t(tx - x) * 2 + 1) * srcWidth) / (int64_t(width) * 2));

    for (int ty = target.top; ty < target.bottom; ++ty) {
        const int fromTop =
            static_cast<int>(((int64_t(ty - y) * 2 + 1) * srcHeight) / (int64_t(height) * 2));
        // Surface rows run from the top and stored rows from the bottom, so the top line reads
        // stored row srcHeight - 1.
        const uint8_t* row = m_pBits + static_cast<size_t>(srcHeight - 1 - fromTop) * m_nRowBytes;
        uint32_t* out = surface->Row(ty) + target.left;
        for (size_t i = 0; i < columns.size(); ++i) {
            const int sx = columns[i];
            if (bpp <= 8) {
                out[i] = lookup[ReadPackedIndex(row, bpp, sx)];
            } else {
                const uint8_t* p = row + static_cast<size_t>(sx) * (bpp / 8);
                out[i] = Surface::OpaquePixel(MakeRgbValue(p[2], p[1], p[0]));
            }
        }
    }
    return 1;
}

bool ZuGrim::CreateFromBitmap(const Surface* surface, bool noFill) {
    // Dropped before anything is checked, so unlike Create a refused size leaves no picture here.
    m_pDib.reset();
    m_pBits = nullptr;
    if (!surface) return false;
    if (!Create(surface->Width(), surface->Height(), 32, kFormatJpeg, noFill)) return false;
    const int height = GetHeight();
    // Turns the rows bottom-up. Each copy is a whole surface stride, which must equal m_nRowBytes,
    // width x 4 at 32 bits.
    for (int y = 0; y < height; ++y)
        std::memcpy(m_pBits + static_cast<size_t>(height - 1 - y) * m_nRowBytes, surface->Row(y),
                    static_cast<size_t>(surface->StrideBytes()));
    return true;
}

// ---- Progress and errors

void ZuGrim::ReportProgress(int percent) {
    m_nProgress = percent;
    if (m_pProgressSink) m_pProgressSink->SetProgress(percent);
}

void ZuGrim::SetLastError(const char* text) {
    const std::string_view cut = TruncateUtf8(text ? text : "", sizeof m_szLastError - 1);
    // The text may lie in m_szLastError itself, as GetLastError returns it, so the copy must allow
    // overlap. The cut to 255 bytes leaves room for the terminator.
    std::memmove(m_szLastError, cut.data(), cut.size());
    m_szLastError[cut.size()] = '\0';
}
