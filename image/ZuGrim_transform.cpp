// Flips and quarter turns of the picture itself (the TIFF reader honours a file's
// orientation with them).
#include "image/PackedIndex.h"
#include "image/ZuGrim.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// Source rows are read a band of neighbouring columns at a time, so each cache line of a
// source row serves the whole band of target rows.
constexpr int kTurnBand = 16;

// Fills turned (old height x old width) from source. In bottom-up coordinates the left turn
// sets new(x, y) = old(y, H - 1 - x) and the right turn new(x, y) = old(W - 1 - y, x).
void turnRows(const ZuGrim& source, ZuGrim& turned, bool clockwise) {
    const int width = source.GetWidth();
    const int height = source.GetHeight();
    const int bits = source.GetBpp();
    const int newWidth = height;
    const int newHeight = width;

    // sourceRowOf[x]: the source row that new column x reads.
    std::vector<const uint8_t*> sourceRowOf(static_cast<size_t>(newWidth));
    for (int x = 0; x < newWidth; ++x) {
        const int row = clockwise ? x : height - 1 - x;
        sourceRowOf[x] = source.m_pBits + static_cast<size_t>(row) * source.m_nRowBytes;
    }
    auto sourceColumnOf = [&](int y) { return clockwise ? width - 1 - y : y; };
    auto newRow = [&](int y) {
        return turned.m_pBits + static_cast<size_t>(y) * turned.m_nRowBytes;
    };

    if (bits < 8) {
        for (int y = 0; y < newHeight; ++y) {
            uint8_t* out = newRow(y);
            const int column = sourceColumnOf(y);
            for (int x = 0; x < newWidth; ++x)
                WritePackedIndex(out, bits, x, ReadPackedIndex(sourceRowOf[x], bits, column));
        }
        return;
    }

    const int bytes = bits / 8;
    for (int y0 = 0; y0 < newHeight; y0 += kTurnBand) {
        const int band = std::min(kTurnBand, newHeight - y0);
        uint8_t* out[kTurnBand];
        int column[kTurnBand];
        for (int j = 0; j < band; ++j) {
            out[j] = newRow(y0 + j);
            column[j] = sourceColumnOf(y0 + j) * bytes;
        }
        for (int x = 0; x < newWidth; ++x) {
            const uint8_t* in = sourceRowOf[x];
            const size_t at = static_cast<size_t>(x) * bytes;
            for (int j = 0; j < band; ++j)
                std::memcpy(out[j] + at, in + column[j], static_cast<size_t>(bytes));
        }
    }
}

bool turnQuarter(ZuGrim& picture, ZuGrim* target, bool clockwise) {
    if (!picture.HasPicture()) return false;
    ZuGrim turned(picture.m_nFormatType);
    turned.CopyInfoBlock(picture);
    turned.m_head.biXPelsPerMeter = picture.m_head.biXPelsPerMeter;
    turned.m_head.biYPelsPerMeter = picture.m_head.biYPelsPerMeter;
    if (!turned.Create(picture.GetHeight(), picture.GetWidth(), picture.GetBpp(),
                       picture.m_nFormatType, false)) {
        picture.SetLastError(turned.GetLastError());
        return false;
    }
    const uint32_t entries = std::min<uint32_t>(picture.m_head.biClrUsed, 256);
    if (entries != 0) std::memcpy(turned.GetPalette(), picture.GetPalette(), entries * 4);
    turnRows(picture, turned, clockwise);
    ZuGrim& destination = target ? *target : picture;
    return destination.TakeOverFrom(turned);
}

} // namespace

bool ZuGrim::FlipVertical() {
    if (!HasPicture()) return false;
    const int height = GetHeight();
    const auto rowBytes = static_cast<size_t>(m_nRowBytes);
    for (int top = height - 1, bottom = 0; bottom < top; --top, ++bottom)
        std::swap_ranges(m_pBits + bottom * rowBytes, m_pBits + (bottom + 1) * rowBytes,
                         m_pBits + top * rowBytes);
    return true;
}

bool ZuGrim::TurnUpright(int orientation) {
    // 2 and 4 mirror; 3 is a half turn; 5 to 8 lie on their side, 5 and 7 mirrored too.
    bool done = true;
    if (orientation == 5 || orientation == 6) done = Rotate90Right();
    if (orientation == 7 || orientation == 8) done = Rotate90Left();
    if (done && (orientation == 2 || orientation == 3 || orientation == 5 || orientation == 7))
        done = FlipHorizontal();
    if (done && (orientation == 3 || orientation == 4)) done = FlipVertical();
    return done;
}

bool ZuGrim::FlipHorizontal() {
    if (!HasPicture()) return false;
    const int width = GetWidth();
    const int height = GetHeight();
    const int bits = GetBpp();
    // Only the depths the readers turn are mirrored; a 32-bit picture comes back as it is.
    if (bits != 1 && bits != 4 && bits != 8 && bits != 24) return true;
    std::vector<uint8_t> original;
    if (bits < 8) original.resize(static_cast<size_t>(m_nRowBytes));
    for (int y = 0; y < height; ++y) {
        uint8_t* row = m_pBits + static_cast<size_t>(y) * m_nRowBytes;
        if (bits < 8) {
            // The bits past the last pixel stay as they were.
            std::memcpy(original.data(), row, original.size());
            for (int x = 0; x < width; ++x)
                WritePackedIndex(row, bits, x,
                                 ReadPackedIndex(original.data(), bits, width - 1 - x));
        } else if (bits == 8) {
            std::reverse(row, row + width);
        } else {
            const int bytes = bits / 8;
            for (uint8_t *left = row, *right = row + static_cast<size_t>(width - 1) * bytes;
                 left < right; left += bytes, right -= bytes)
                std::swap_ranges(left, left + bytes, right);
        }
    }
    return true;
}

bool ZuGrim::Rotate90Left(ZuGrim* target) {
    return turnQuarter(*this, target == this ? nullptr : target, false);
}

bool ZuGrim::Rotate90Right(ZuGrim* target) {
    return turnQuarter(*this, target == this ? nullptr : target, true);
}
