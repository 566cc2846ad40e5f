#include "image/codecs/ZuGrimBMP.h"

#include "image/PackedIndex.h"
#include "image/ZuGrimFile.h"
#include "platform/ByteOrder.h"
#include "platform/CheckedSize.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

constexpr uint16_t kBmSignature = 0x4D42; // "BM"

// The shortest info header that still holds width, height, planes and bit count in the
// 32-bit form of OS/2 2.x and Windows headers.
constexpr uint32_t kShortestLongHeader = 16;

// Null when bits and compression describe rows this reader takes, else why not.
const char* compressionError(int bits, uint32_t compression) {
    switch (bits) {
    case 1:
    case 4:
    case 8: {
        const bool ok = compression == kBiRgb || (bits == 8 && compression == kBiRle8) ||
                        (bits == 4 && compression == kBiRle4);
        return ok ? nullptr : "compression type not supported";
    }
    case 16:
    case 32:
        return compression == kBiRgb || compression == kBiBitfields ? nullptr
                                                                    : "unknown compression";
    case 24:
        return compression == kBiRgb ? nullptr : "unknown compression";
    default:
        return "BMP bit count not supported";
    }
}

int dpiFromPels(int32_t pels) {
    return static_cast<int>(std::floor(pels * 254.0 / 10000.0 + 0.5));
}

// Bytes of a stream handed out one at a time through a buffer; at the end of the data
// Next gives false, so a decoder stops wherever the file does.
class ByteSource {
public:
    explicit ByteSource(ZuGrimFile& file) : m_file(file) {}

    bool Next(uint8_t& byte) {
        if (m_pos == m_end) {
            m_end = m_file.Read(m_buffer, 1, sizeof m_buffer);
            m_pos = 0;
            if (m_end == 0) return false;
        }
        byte = m_buffer[m_pos++];
        return true;
    }

private:
    ZuGrimFile& m_file;
    uint8_t m_buffer[65536];
    size_t m_pos = 0;
    size_t m_end = 0;
};

// Widens one bit-field channel to 8 bits by its own mask's position and width. A field
// narrower than a byte repeats its bits downwards, so its full value is 255 and 0 stays 0.
struct Channel {
    uint32_t mask = 0;
    int shift = 0;
    int width = 0;
    uint8_t narrow[128] = {};

    explicit Channel(uint32_t m) : mask(m) {
        if (m == 0) return;
        shift = std::countr_zero(m);
        width = std::bit_width(m >> shift);
        if (width >= 8) return;
        for (uint32_t v = 0; v < (1u << width); ++v) {
            uint32_t full = 0;
            for (int at = 8 - width; at > -width; at -= width)
                full |= at >= 0 ? v << at : v >> -at;
            narrow[v] = static_cast<uint8_t>(full);
        }
    }
    uint8_t operator()(uint32_t pixel) const {
        if (width == 0) return 0;
        const uint32_t v = (pixel & mask) >> shift;
        return width >= 8 ? static_cast<uint8_t>(v >> (width - 8)) : narrow[v];
    }
};

} // namespace

bool ZuGrimBMP::ReadInfoHeader(ZuGrimFile& file, BitmapInfoHeader& header, FileInfo& info,
                               int64_t room) {
    auto refuse = [this](const char* why) {
        SetLastError(why);
        return false;
    };
    const int64_t headerStart = file.Tell();
    uint8_t bytes[40] = {};
    if (file.Read(bytes, 1, 4) != 4) return refuse("BMP info header is cut short");
    const uint32_t size = LoadLE32(bytes);
    if (size < 12 || (size > 12 && size < kShortestLongHeader))
        return refuse("BMP info header is too short");
    if (room >= 0 && size > room) return refuse("BMP info header is longer than its file");
    info = FileInfo{};
    info.headerBytes = size;
    if (size == 12) {
        if (file.Read(bytes + 4, 1, 8) != 8) return refuse("BMP info header is cut short");
        header = BitmapInfoHeader{};
        header.biWidth = LoadLE16(bytes + 4);
        header.biHeight = LoadLE16(bytes + 6);
        header.biPlanes = LoadLE16(bytes + 8);
        header.biBitCount = LoadLE16(bytes + 10);
    } else {
        // Every longer header starts with the fields of the 40-byte one; those a short
        // OS/2 2.x header leaves out count as 0.
        const size_t kept = std::min<uint32_t>(size, 40);
        if (file.Read(bytes + 4, 1, kept - 4) != kept - 4)
            return refuse("BMP info header is cut short");
        header = BitmapInfoHeader::Load(bytes);
        // The masks sit in the 12 bytes after the first 40, inside a longer header or
        // right behind a shorter one.
        if (header.biCompression == kBiBitfields) {
            uint8_t masks[12];
            if (file.Seek(headerStart + static_cast<int64_t>(kept), SEEK_SET) != 0 ||
                file.Read(masks, 1, 12) != 12)
                return refuse("BMP bit-field masks are cut short");
            for (int i = 0; i < 3; ++i)
                info.masks[i] = LoadLE32(masks + 4 * i);
            info.hasMasks = true;
        }
    }
    const int bits = header.biBitCount;
    if (header.biPlanes != 1) return refuse("BMP must have one colour plane");
    if (const char* why = compressionError(bits, header.biCompression)) return refuse(why);
    info.fileHeight = header.biHeight;
    const int64_t height = std::abs(static_cast<int64_t>(header.biHeight));
    if (const char* why = PictureSizeError(header.biWidth, height)) return refuse(why);
    if (header.biHeight < 0 && (header.biCompression == kBiRle8 || header.biCompression == kBiRle4))
        return refuse("top-down BMP rows cannot be compressed");
    header.biHeight = static_cast<int32_t>(height);
    header.biSize = BitmapInfoHeader::kBytes;
    header.biSizeImage = static_cast<uint32_t>(CalcRowBytes(bits, header.biWidth) * height);
    if (bits <= 8) {
        const uint32_t most = 1u << bits;
        header.biClrUsed = header.biClrUsed == 0 ? most : std::min(header.biClrUsed, most);
    } else {
        header.biClrUsed = 0;
    }
    // Leave the stream right after the whole info header (and the masks behind it).
    const int64_t masksEnd = info.hasMasks ? std::min<int64_t>(size, 40) + 12 : 0;
    if (file.Seek(headerStart + std::max<int64_t>(size, masksEnd), SEEK_SET) != 0)
        return refuse("BMP file is truncated");
    return true;
}

bool ZuGrimBMP::Decode(ZuGrimFile& file) {
    const int64_t start = file.Tell();
    if (start < 0) return false;
    const int64_t streamEnd = file.Size();

    uint8_t fileHeaderBytes[BitmapFileHeader::kBytes];
    if (file.Read(fileHeaderBytes, 1, sizeof fileHeaderBytes) != sizeof fileHeaderBytes) {
        SetLastError("file is too short for a BMP");
        return false;
    }
    BitmapFileHeader fileHeader = BitmapFileHeader::Load(fileHeaderBytes);
    if (fileHeader.bfType != kBmSignature) {
        // A packed DIB: the info header comes first and the rows follow the palette.
        fileHeader.bfOffBits = 0;
        if (file.Seek(start, SEEK_SET) != 0) {
            SetLastError("file is too short for a BMP");
            return false;
        }
    }

    // The info header ends where the rows begin, or at the latest where the file does.
    int64_t room = streamEnd >= 0 ? streamEnd - file.Tell() : -1;
    if (fileHeader.bfOffBits != 0) {
        // Rows said to start inside the file header leave no room at all.
        const int64_t beforeRows = std::max<int64_t>(0, static_cast<int64_t>(fileHeader.bfOffBits) -
                                                            BitmapFileHeader::kBytes);
        room = room < 0 ? beforeRows : std::min(room, beforeRows);
    }
    BitmapInfoHeader header;
    FileInfo info;
    if (!ReadInfoHeader(file, header, info, room)) return false;
    const int bits = header.biBitCount;
    const uint32_t compression = header.biCompression;
    const int width = header.biWidth;
    const int height = header.biHeight;

    // A few bytes must not make a picture of a gigabyte: uncompressed rows have to fit.
    if (streamEnd >= 0 && compression != kBiRle8 && compression != kBiRle4) {
        const int64_t rowsAt =
            fileHeader.bfOffBits != 0 ? start + fileHeader.bfOffBits : file.Tell();
        if (rowsAt + static_cast<int64_t>(header.biSizeImage) > streamEnd) {
            SetLastError("BMP file is truncated");
            return false;
        }
    }

    const int createBits = (bits == 32 && compression == kBiBitfields) ? 24 : bits;
    const bool runLengths = bits <= 8 && (compression == kBiRle8 || compression == kBiRle4);
    const bool widened = bits == 16 || (bits == 32 && compression == kBiBitfields);
    // Rows read straight from the file cover every byte, padding too, or the read fails and
    // the picture goes: filling them first would only be overwritten.
    if (!Create(width, height, createBits, kFormatBmp, !runLengths && !widened)) return false;
    m_head.biXPelsPerMeter = header.biXPelsPerMeter;
    m_head.biYPelsPerMeter = header.biYPelsPerMeter;
    m_head.Store(GetDib());
    m_nXDpi = dpiFromPels(header.biXPelsPerMeter);
    m_nYDpi = dpiFromPels(header.biYPelsPerMeter);

    if (bits <= 8) {
        // Entries the file does not give stay zero, and the palette never reaches into
        // the rows that bfOffBits points at.
        const int entryBytes = info.headerBytes == 12 ? 3 : 4;
        int64_t count = header.biClrUsed;
        if (fileHeader.bfOffBits != 0) {
            const int64_t room = static_cast<int64_t>(fileHeader.bfOffBits) - (file.Tell() - start);
            count = std::clamp<int64_t>(room / entryBytes, 0, count);
        }
        uint8_t raw[256 * 4];
        const size_t got = file.Read(raw, entryBytes, static_cast<size_t>(count));
        RgbQuad* palette = GetPalette();
        for (size_t i = 0; i < got; ++i)
            palette[i] =
                RgbQuad{raw[i * entryBytes], raw[i * entryBytes + 1], raw[i * entryBytes + 2],
                        entryBytes == 4 ? raw[i * entryBytes + 3] : uint8_t{0}};
    }

    if (fileHeader.bfOffBits != 0) {
        const int64_t rows = start + fileHeader.bfOffBits;
        if (streamEnd >= 0 && rows > streamEnd) {
            SetLastError("BMP pixel data lies beyond the end of the file");
            return false;
        }
        if (file.Seek(rows, SEEK_SET) != 0) {
            SetLastError("BMP file is truncated");
            return false;
        }
    }

    const bool topDown = info.fileHeight < 0;
    if (runLengths) return decodeRle(file, compression == kBiRle4);

    if (widened) {
        uint32_t masks[3] = {0x7C00, 0x03E0, 0x001F};
        if (compression == kBiBitfields) std::copy(info.masks, info.masks + 3, masks);
        const int sourceRowBytes = CalcRowBytes(bits, width);
        if (bits == 16) {
            // 16-bit rows are shorter than the 24-bit rows they become: read them into the
            // start of the picture and widen in place from the end.
            if (!readRows(file, m_pBits, sourceRowBytes, topDown)) return false;
            ConvertBitfieldsTo24(m_pBits, masks[0], masks[1], masks[2], 16);
        } else {
            auto source = AllocateBytes(static_cast<size_t>(sourceRowBytes) * height);
            if (!source) {
                SetLastError("can't allocate memory");
                return false;
            }
            if (!readRows(file, source.get(), sourceRowBytes, topDown)) return false;
            ConvertBitfieldsTo24(source.get(), masks[0], masks[1], masks[2], 32);
        }
        return true;
    }
    return readRows(file, m_pBits, m_nRowBytes, topDown);
}

bool ZuGrimBMP::readRows(ZuGrimFile& file, uint8_t* rows, int rowBytes, bool topDown) {
    const int height = GetHeight();
    bool complete;
    if (!topDown) {
        const size_t total = static_cast<size_t>(rowBytes) * height;
        complete = file.Read(rows, 1, total) == total;
    } else {
        complete = true;
        for (int i = 0; i < height && complete; ++i)
            complete = file.Read(rows + static_cast<size_t>(height - 1 - i) * rowBytes, 1,
                                 rowBytes) == static_cast<size_t>(rowBytes);
    }
    if (!complete) SetLastError("BMP file is truncated");
    return complete;
}

bool ZuGrimBMP::decodeRle(ZuGrimFile& file, bool fourBits) {
    const int width = GetWidth();
    const int height = GetHeight();
    ByteSource in(file);
    int x = 0;
    int row = 0;
    // The position stops at the row's end, so no count of runs or deltas can wrap it.
    auto put = [&](uint8_t index) {
        if (x >= width) return;
        if (row < height) putIndex(x, row, index, fourBits);
        ++x;
    };
    uint8_t count;
    uint8_t value;
    while (row < height && in.Next(count) && in.Next(value)) {
        if (count != 0) {
            for (int i = 0; i < count; ++i)
                put(fourBits ? ((i & 1) ? (value & 0x0F) : (value >> 4)) : value);
            continue;
        }
        if (value == 0) {
            x = 0;
            ++row;
        } else if (value == 1) {
            break;
        } else if (value == 2) {
            uint8_t dx;
            uint8_t dy;
            if (!in.Next(dx) || !in.Next(dy)) break;
            x = std::min(x + dx, width);
            row += dy;
        } else {
            const int pixels = value;
            const int dataBytes = fourBits ? (pixels + 1) / 2 : pixels;
            bool ended = false;
            for (int i = 0; i < dataBytes && !ended; ++i) {
                uint8_t b;
                if (!in.Next(b)) {
                    ended = true;
                    break;
                }
                if (fourBits) {
                    put(b >> 4);
                    if (2 * i + 1 < pixels) put(b & 0x0F);
                } else {
                    put(b);
                }
            }
            uint8_t pad;
            if (ended || ((dataBytes & 1) && !in.Next(pad))) break;
        }
    }
    return true;
}

void ZuGrimBMP::putIndex(int x, int y, uint8_t index, bool fourBits) {
    WritePackedIndex(m_pBits + static_cast<size_t>(y) * m_nRowBytes, fourBits ? 4 : 8, x, index);
}

bool ZuGrimBMP::Encode(ZuGrimFile& file) {
    if (!HasPicture()) return false;
    BitmapFileHeader fileHeader;
    fileHeader.bfType = kBmSignature;
    fileHeader.bfSize = static_cast<uint32_t>(BitmapFileHeader::kBytes + GetBlockSize());
    fileHeader.bfOffBits = BitmapFileHeader::kBytes + m_head.biSize + 4 * m_head.biClrUsed;
    uint8_t bytes[BitmapFileHeader::kBytes];
    fileHeader.Store(bytes);
    m_head.Store(GetDib());

    const auto blockSize = static_cast<size_t>(GetBlockSize());
    const bool ok = file.Write(bytes, 1, sizeof bytes) == sizeof bytes &&
                    file.Write(GetDib(), 1, blockSize) == blockSize && file.Flush() == 0 &&
                    file.Error() == 0;
    if (!ok) SetLastError("Error writing BMP file");
    return ok;
}

void ZuGrim::ConvertBitfieldsTo24(const uint8_t* source, uint32_t redMask, uint32_t greenMask,
                                  uint32_t blueMask, int bits) {
    if (!HasPicture() || GetBpp() != 24 || !source || (bits != 16 && bits != 32)) return;
    if (bits == 16) {
        redMask &= 0xFFFF;
        greenMask &= 0xFFFF;
        blueMask &= 0xFFFF;
    }
    const Channel red(redMask);
    const Channel green(greenMask);
    const Channel blue(blueMask);
    const int width = GetWidth();
    const int height = GetHeight();
    const int bytesPerPixel = bits / 8;
    const size_t sourceRowBytes = static_cast<size_t>(CalcRowBytes(bits, width));
    // From the last row and pixel backwards: each pixel's 24-bit place lies at or beyond
    // its packed one, so source and destination may share the rows.
    auto widen = [&](auto toBgr) {
        for (int y = height - 1; y >= 0; --y) {
            const uint8_t* in = source + y * sourceRowBytes;
            uint8_t* out = m_pBits + static_cast<size_t>(y) * m_nRowBytes;
            for (int x = width - 1; x >= 0; --x) {
                const uint8_t* p = in + x * bytesPerPixel;
                toBgr(bits == 16 ? LoadLE16(p) : LoadLE32(p), out + 3 * x);
            }
        }
    };
    auto throughMasks = [&](uint32_t w, uint8_t* q) {
        const uint8_t r = red(w), g = green(w), b = blue(w);
        q[0] = b;
        q[1] = g;
        q[2] = r;
    };
    if (bits == 16 && int64_t(width) * height >= 65536) {
        // Large 16-bit pictures look every value up in a table made once.
        std::vector<uint8_t> table(65536 * 3);
        for (uint32_t w = 0; w < 65536; ++w)
            throughMasks(w, &table[3 * w]);
        widen([&](uint32_t w, uint8_t* q) { std::memcpy(q, &table[3 * w], 3); });
    } else {
        widen(throughMasks);
    }
}
