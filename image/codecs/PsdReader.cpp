/*
 * Reads the flattened picture of a PSD stream into a 24-bit bitmap. Load runs loadStream, which
 * takes the file's sections strictly in order, each stage leaving the stream where the next one
 * starts. The stages share member fields: header sizes, colour mode, palette bytes, resolution and
 * m_nFileEnd, against which stated lengths are checked. ReadImageData decodes the needed channels
 * into separate planes, thinned when a cover box is set, and WritePixels then turns the planes
 * into BGR rows. Failures travel as result codes, and Load puts the matching text in
 * m_strLastError.
 */
#include "image/codecs/PsdReader.h"

#include "image/ZuGrim.h"
#include "platform/ByteOrder.h"
#include "platform/CheckedSize.h"
#include "platform/Files.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <sys/types.h>

namespace {

constexpr uint32_t kFileSignature = 0x38425053;     // "8BPS"
constexpr uint32_t kResourceSignature = 0x3842494D; // "8BIM"
constexpr int kResolutionInfo = 1005;
constexpr int kIndexedColorCount = 1046;
constexpr int32_t kDefaultPelsPerMetre = 3780; // 96 dpi

// Values as the header's colour-mode field holds them. kModeBitmap and numbers not listed here
// fall to the default of channelsDrawn, which draws nothing.
enum ColorMode : int {
    kModeBitmap = 0,
    kModeGreyscale = 1,
    kModeIndexed = 2,
    kModeRgb = 3,
    kModeCmyk = 4,
    kModeMultichannel = 7,
    kModeDuotone = 8,
    kModeLab = 9,
};

bool readBytes(FILE* file, uint8_t* out, size_t n) {
    return std::fread(out, 1, n, file) == n;
}

// On a short read value keeps what it held, so callers must test the result before using it.
bool readBE16(FILE* file, uint16_t& value) {
    uint8_t bytes[2];
    if (!readBytes(file, bytes, 2)) return false;
    value = LoadBE16(bytes);
    return true;
}

bool readBE32(FILE* file, uint32_t& value) {
    uint8_t bytes[4];
    if (!readBytes(file, bytes, 4)) return false;
    value = LoadBE32(bytes);
    return true;
}

// Bytes of a stream one at a time through a buffer; -1 at the end of the data.
class ByteSource {
public:
    // The source reads ahead up to 64 KB, so once it has been used the position of the FILE no
    // longer tells which byte comes next. Seeks belong before its first read.
    explicit ByteSource(FILE* file) : m_file(file) {}

    int Next() {
        if (m_pos == m_end && !refill()) return -1;
        return m_buffer[m_pos++];
    }
    // Copies up to n bytes; fewer only at the end of the data.
    size_t Take(uint8_t* out, size_t n) {
        // A null out consumes the bytes without storing them, which PackBitsRows uses to pass over
        // the rest of a cut literal.
        size_t done = 0;
        while (done < n) {
            if (m_pos == m_end && !refill()) break;
            const size_t k = std::min(n - done, m_end - m_pos);
            if (out) std::memcpy(out + done, m_buffer + m_pos, k);
            m_pos += k;
            done += k;
        }
        return done;
    }

private:
    // Called only when the buffer is used up, since it overwrites all of it. A read error looks
    // the same as the end of the data.
    bool refill() {
        m_end = std::fread(m_buffer, 1, sizeof m_buffer, m_file);
        m_pos = 0;
        return m_end > 0;
    }

    FILE* m_file;
    uint8_t m_buffer[65536];
    size_t m_pos = 0;
    size_t m_end = 0;
};

// PackBits of one channel handed out a row at a time: a run or literal that goes on past a
// row's end goes on into the next row, and one that passes the channel's end is cut there,
// the rest of a cut literal still read as the channel's.
class PackBitsRows {
public:
    // Fills exactly n bytes of out; false when the data ran out, the rest left as it is.
    bool Next(ByteSource& source, uint8_t* out, size_t n, bool channelEnds) {
        // What is left of a literal or run stays in m_literal or m_run between calls, so one
        // object must serve all rows of a channel in order. At most one of the two is above zero,
        // because a new head byte is read only when both are used up.
        size_t at = 0;
        while (at < n) {
            if (m_literal > 0) {
                const size_t k = std::min(m_literal, n - at);
                if (source.Take(out + at, k) != k) return false;
                at += k;
                m_literal -= k;
            } else if (m_run > 0) {
                const size_t k = std::min(m_run, n - at);
                std::memset(out + at, m_value, k);
                at += k;
                m_run -= k;
            } else {
                const int head = source.Next();
                if (head < 0) return false;
                // Heads 0 to 127 announce head + 1 literal bytes, heads 129 to 255 a run of 257 -
                // head copies of the next byte: 2 means three literals, 254 means three copies.
                // Head 128 does nothing, and the loop goes on to the next head.
                if (head < 128) {
                    m_literal = static_cast<size_t>(head) + 1;
                } else if (head > 128) {
                    const int value = source.Next();
                    if (value < 0) return false;
                    m_value = value;
                    m_run = static_cast<size_t>(257 - head);
                }
            }
        }
        if (!channelEnds) return true;
        // A run left over at the channel's end has no more bytes in the stream and is simply
        // dropped. A literal's remaining bytes are still there and must be consumed, or the next
        // channel would take them for heads.
        const size_t rest = m_literal;
        m_literal = m_run = 0;
        return rest == 0 || source.Take(nullptr, rest) == rest;
    }

private:
    size_t m_literal = 0;
    size_t m_run = 0;
    int m_value = 0;
};

int clampByte(int v) {
    return std::clamp(v, 0, 255);
}

// How many leading channels the colour mode draws from.
int channelsDrawn(int mode, int channels) {
    // Further channels, such as the fourth of an RGB file, are left unread. Multichannel files are
    // drawn as CMYK from four channels, as CMY from three, and not at all from fewer.
    switch (mode) {
    case kModeGreyscale:
    case kModeDuotone:
    case kModeIndexed:
        return 1;
    case kModeRgb:
    case kModeLab:
        return 3;
    case kModeCmyk:
        return 4;
    case kModeMultichannel:
        return channels >= 4 ? 4 : channels >= 3 ? 3 : 0;
    default:
        return 0;
    }
}

// The channels the colour mode cannot do without.
int channelsRequired(int mode) {
    // Multichannel has no minimum, because channelsDrawn adapts to the count it is given. The
    // other modes ignore that count, so 0 can stand in for it.
    return mode == kModeMultichannel ? 0 : channelsDrawn(mode, 0);
}

} // namespace

CPsdReader::CPsdReader() = default;
CPsdReader::~CPsdReader() = default;

std::unique_ptr<ZuGrim> CPsdReader::DetachBitmap() {
    // Ownership passes to the caller, so a second call returns null until another load makes a
    // picture. The flag is set only when there was a picture to hand over.
    if (m_pBitmap) m_bDetached = true;
    return std::move(m_pBitmap);
}

const char* CPsdReader::ResultText(int result) {
    switch (result) {
    case kDone:
        return "";
    case kCannotOpen:
        return "PSD file cannot be opened";
    case kNotPsd:
        return "not a PSD file (signature, version or reserved bytes)";
    case kHeaderError:
        return "PSD header is damaged";
    case kColorModeError:
        return "PSD colour-mode data is damaged or cut short";
    case kResourceError:
        return "PSD image resources are damaged or cut short";
    case kNoPicture:
        return "PSD file ends before or inside its image data";
    case kImageDataError:
        return "PSD image data lacks channels its colour mode needs";
    case kBitmapDepth:
        return "PSD files in bitmap mode (1 bit) are not supported";
    case kUnsupportedDepth:
        return "PSD channel depth not supported (only 8 and 16 bits)";
    case kCannotCreate:
        return "PSD picture size is invalid or too large";
    case kZip:
        return "ZIP-compressed PSD image data is not supported";
    case kZipPredicted:
        return "ZIP-compressed PSD image data with prediction is not supported";
    case kUnknownCompression:
        return "unknown PSD compression";
    default:
        return "PSD file cannot be read";
    }
}

int CPsdReader::Load(const std::u16string& path) {
    const FileStream file = OpenFileUtf16(path, "rb");
    if (!file) {
        // This return never reaches loadStream, which otherwise drops the earlier picture, so it
        // has to be dropped here.
        m_pBitmap.reset();
        m_strLastError = ResultText(kCannotOpen);
        return kCannotOpen;
    }
    return Load(file.Get());
}

int CPsdReader::Load(FILE* file) {
    int result = loadStream(file);
    // A read that made no picture is no success, whatever stage ended it.
    if (result == kDone && !m_pBitmap) result = kNoPicture;
    if (result != kDone)
        m_strLastError = ResultText(result);
    else
        m_strLastError.clear();
    return result;
}

int CPsdReader::loadStream(FILE* file) {
    m_pBitmap.reset();
    m_bDetached = false;
    if (!file) return kCannotOpen;
    // -1 means the end is unknown and turns the checks against the file's size off. The probe
    // returns to the position it started from, as the PSD data need not begin at offset 0 of the
    // stream.
    m_nFileEnd = -1;
    const off_t here = ftello(file);
    if (here >= 0 && fseeko(file, 0, SEEK_END) == 0) {
        m_nFileEnd = ftello(file);
        if (fseeko(file, here, SEEK_SET) != 0) return kCannotOpen;
    }

    if (!ReadHeader(file)) return kNotPsd;
    if (!ReadColorModeData(file)) return kColorModeError;
    if (!ReadImageResources(file)) return kResourceError;
    // A file that ends in this section or its length ends the image data's read too, and
    // that read tells.
    (void)SkipLayerAndMaskInfo(file);
    return ReadImageData(file);
}

bool CPsdReader::ReadHeader(FILE* file) {
    uint8_t bytes[26];
    if (!readBytes(file, bytes, sizeof bytes)) return false;
    // Only version 1 is taken. The reserved bytes 6 to 11 must be zero.
    if (LoadBE32(bytes) != kFileSignature || LoadBE16(bytes + 4) != 1) return false;
    for (int i = 6; i < 12; ++i)
        if (bytes[i] != 0) return false;
    // Height comes before width in the header. The values are only stored here; depth, channel
    // count and size are judged in ReadImageData, so a file with an odd depth still has its other
    // sections read first.
    m_nChannels = LoadBE16(bytes + 12);
    m_nHeight = static_cast<int32_t>(LoadBE32(bytes + 14));
    m_nWidth = static_cast<int32_t>(LoadBE32(bytes + 18));
    m_nDepth = LoadBE16(bytes + 22);
    m_nColorMode = LoadBE16(bytes + 24);
    return true;
}

bool CPsdReader::ReadColorModeData(FILE* file) {
    m_colorModeData.clear();
    m_nColorModeLength = 0;
    uint32_t length = 0;
    if (!readBE32(file, length)) return false;
    // Checked before the buffer is sized, so a false length cannot ask for more memory than the
    // file has bytes, as long as the file's end is known.
    if (m_nFileEnd >= 0 && static_cast<int64_t>(length) > m_nFileEnd - ftello(file)) return false;
    if (length > static_cast<uint32_t>(INT32_MAX)) return false;
    m_nColorModeLength = static_cast<int32_t>(length);
    if (length == 0) return true;
    m_colorModeData.assign(length, 254);
    return readBytes(file, m_colorModeData.data(), length);
}

bool CPsdReader::ReadImageResources(FILE* file) {
    if (!readBE32(file, m_nResourceSectionLength)) return false;
    const int64_t length = m_nResourceSectionLength;
    // Counts the bytes of the section used so far, kept in 64 bits so that sums with 32-bit sizes
    // from the file cannot wrap.
    int64_t consumed = 0;
    while (consumed < length) {
        if (!readBE32(file, m_nResourceSignature)) break;
        consumed += 4;
        // Anything but a resource signature is passed over four bytes at a time.
        if (m_nResourceSignature != kResourceSignature) continue;

        uint16_t id = 0;
        uint8_t nameLength = 0;
        if (!readBE16(file, id) || !readBytes(file, &nameLength, 1)) break;
        m_nResourceId = id;
        // A Pascal string, its length byte included, padded to an even length.
        const size_t nameBytes = (static_cast<size_t>(nameLength) + 2) & ~size_t(1);
        // The length byte is already read, so one byte less than nameBytes follows. A three-letter
        // name takes 4 bytes in all, an empty one 2, and a four-letter one 6; the resize then cuts
        // off the padding.
        m_resourceName.assign(nameBytes - 1, 0);
        if (!readBytes(file, m_resourceName.data(), m_resourceName.size())) break;
        m_resourceName.resize(nameLength);
        if (!readBE32(file, m_nResourceSize)) break;
        consumed += 2 + static_cast<int64_t>(nameBytes) + 4;

        // Resource data is padded to an even length too: a size of 5 takes 6 bytes. Widening first
        // keeps the + 1 from wrapping at the largest 32-bit size.
        const int64_t padded = (static_cast<int64_t>(m_nResourceSize) + 1) & ~int64_t(1);
        if (consumed + padded > length) break;
        const off_t dataStart = ftello(file);
        if (dataStart < 0) break;
        if (m_nFileEnd >= 0 && dataStart + padded > m_nFileEnd) break;
        if (id == kResolutionInfo && m_nResourceSize >= 16) {
            uint8_t info[16];
            if (!readBytes(file, info, sizeof info)) break;
            // The resolutions are 16.16 fixed-point numbers, and only the two bytes of the whole
            // part are read, so 72.5 gives 72. The vertical one starts at byte 8.
            m_nHRes = LoadBE16(info);
            m_nVRes = LoadBE16(info + 8);
            m_bResolution = true;
        } else if (id == kIndexedColorCount && m_nResourceSize >= 2) {
            uint16_t count = 0;
            if (!readBE16(file, count)) break;
            m_nIndexedColors = count;
        }
        // Seeks from the data's start, so it does not matter how much of the resource the branches
        // above have read.
        if (fseeko(file, dataStart + padded, SEEK_SET) != 0) break;
        consumed += padded;
    }
    // The steps must land exactly on the stated length. A section of 6 bytes without a signature
    // is walked to 8 and fails.
    return consumed == length;
}

bool CPsdReader::SkipLayerAndMaskInfo(FILE* file) {
    uint32_t length = 0;
    if (!readBE32(file, length)) return false;
    // A seek past the end of a file succeeds, so too large a length shows only when ReadImageData
    // cannot read its first two bytes.
    return fseeko(file, static_cast<off_t>(length), SEEK_CUR) == 0;
}

int CPsdReader::ReadImageData(FILE* file) {
    uint16_t compression = 0;
    // kDone without a bitmap is how this method reports data that ends too early; Load turns it
    // into kNoPicture. The compression is judged before the depth, so a ZIP file of unsupported
    // depth is reported as ZIP.
    if (!readBE16(file, compression)) return kDone;
    if (compression == 2) return kZip;
    if (compression == 3) return kZipPredicted;
    if (compression > 1) return kUnknownCompression;
    if (m_nDepth == 1) return kBitmapDepth;
    if (m_nDepth != 8 && m_nDepth != 16) return kUnsupportedDepth;
    if (m_nChannels < channelsRequired(m_nColorMode)) return kImageDataError;
    // The plane and row arithmetic below depends on sizes that passed this check, so it has to
    // stay ahead of it.
    if (PictureSizeError(m_nWidth, m_nHeight)) return kCannotCreate;

    const int drawn = channelsDrawn(m_nColorMode, m_nChannels);
    const int64_t planeBytes = int64_t(m_nWidth) * m_nHeight * (m_nDepth / 8);
    const off_t dataStart = ftello(file);
    // With the end unknown the tests on left cannot fail. Raw data that is too short is then
    // caught by Take in the row loop.
    const int64_t left = m_nFileEnd >= 0 && dataStart >= 0 ? m_nFileEnd - dataStart : INT64_MAX;

    // Even a file whose colour mode draws nothing must hold one channel's samples, so a
    // few bytes never make a large white picture.
    const int64_t channels = std::max<int64_t>(m_nChannels, 1);
    if (compression == 0) {
        // Raw data that ends early gives no picture at all.
        if (left < planeBytes * channels) return kDone;
    } else {
        // Skip the row byte counts. A run of 128 bytes takes 2, so data far too short for
        // the picture it claims gives no picture either.
        const int64_t table = int64_t(m_nChannels) * m_nHeight * 2;
        if (left < table + std::max(drawn, 1) * ((planeBytes + 127) / 128) * 2) return kDone;
        if (fseeko(file, static_cast<off_t>(table), SEEK_CUR) != 0) return kImageDataError;
    }

    // With a cover box every step-th sample of every step-th row is kept, the picture still
    // covering the box; the rows between are decoded only to be passed over.
    int64_t step = 1;
    // The smaller ratio wins, so neither side falls below the box. A 1000 x 600 picture with a 200
    // x 200 box gives min(5, 3) = 3 and, rounded up, 334 x 200 samples; the last column kept is
    // 333 * 3 = 999, still inside the row.
    if (m_nCoverWidth > 0 && m_nCoverHeight > 0)
        step = std::max<int64_t>(
            1, std::min(int64_t(m_nWidth) / m_nCoverWidth, int64_t(m_nHeight) / m_nCoverHeight));
    const int outWidth = static_cast<int>((m_nWidth + step - 1) / step);
    const int outHeight = static_cast<int>((m_nHeight + step - 1) / step);
    const int sampleBytes = m_nDepth / 8;
    const size_t rowBytes = static_cast<size_t>(m_nWidth) * sampleBytes;
    const size_t outRowBytes = static_cast<size_t>(outWidth) * sampleBytes;
    const size_t outPlaneBytes = outRowBytes * static_cast<size_t>(outHeight);

    PlaneBytes samples;
    std::vector<const uint8_t*> planes;
    if (drawn > 0) {
        samples = AllocateBytes(outPlaneBytes * drawn);
        PlaneBytes passing;
        if (step > 1) passing = AllocateBytes(rowBytes);
        if (!samples || (step > 1 && !passing)) return kImageDataError;
        // Compressed data may end early and still give a picture, so samples that are never
        // reached need a defined value. Zero comes out black in RGB, and in CMYK, where it means
        // full ink.
        std::memset(samples.get(), 0, outPlaneBytes * drawn);
        for (int c = 0; c < drawn; ++c)
            planes.push_back(samples.get() + outPlaneBytes * c);
        ByteSource source(file);
        bool ended = false;
        // The file stores whole channels one after another, so each plane is finished before the
        // next begins, all from one source. A fresh PackBitsRows per channel starts without
        // leftovers.
        for (int c = 0; c < drawn && !ended; ++c) {
            uint8_t* plane = samples.get() + outPlaneBytes * c;
            PackBitsRows rows;
            for (int y = 0; y < m_nHeight && !ended; ++y) {
                const bool kept = y % step == 0;
                // At step 1 the row is decoded straight into its plane, which then has the same
                // row size. Otherwise every row goes through the one passing buffer, and the kept
                // samples are copied out below.
                uint8_t* row = step == 1 ? plane + rowBytes * y : passing.get();
                // Samples a run-length row does not reach stay 0, as in the kept planes.
                if (step > 1 && compression != 0) std::memset(row, 0, rowBytes);
                if (compression == 0) {
                    if (source.Take(row, rowBytes) != rowBytes) return kDone;
                } else if (!rows.Next(source, row, rowBytes, y == m_nHeight - 1)) {
                    // Only the loops stop here: a kept row that was partly filled is still copied
                    // into its plane below.
                    ended = true;
                }
                if (step > 1 && kept) {
                    uint8_t* out = plane + outRowBytes * static_cast<size_t>(y / step);
                    for (int x = 0; x < outWidth; ++x)
                        std::memcpy(out + size_t(x) * sampleBytes,
                                    row + size_t(x) * size_t(step) * sampleBytes, sampleBytes);
                }
            }
        }
    }

    if (!CreateBitmap(outWidth, outHeight)) return kCannotCreate;
    WritePixels(planes, outWidth, outHeight);
    return kDone;
}

bool CPsdReader::CreateBitmap(int width, int height) {
    auto bitmap = std::make_unique<ZuGrim>(kFormatBmp);
    // m_pBitmap is set only at the end, so a failed Create leaves it empty, as loadStream made it.
    if (!bitmap->Create(width, height, 24, kFormatBmp, false)) return false;
    bitmap->SetXDpi(m_bResolution ? m_nHRes : 96);
    bitmap->SetYDpi(m_bResolution ? m_nVRes : 96);
    // Dots per inch become dots per metre in whole numbers, rounded down: 72 gives 720000 / 254 =
    // 2834.
    bitmap->m_head.biXPelsPerMeter = m_bResolution ? m_nHRes * 10000 / 254 : kDefaultPelsPerMetre;
    bitmap->m_head.biYPelsPerMeter = m_bResolution ? m_nVRes * 10000 / 254 : kDefaultPelsPerMetre;
    bitmap->m_head.Store(bitmap->GetDib());
    m_pBitmap = std::move(bitmap);
    return true;
}

void CPsdReader::WritePixels(const std::vector<const uint8_t*>& planes, int width, int height) {
    const int drawn = static_cast<int>(planes.size());
    const int bytes = m_nDepth / 8;
    const double max = m_nDepth == 16 ? 65536.0 : 256.0;
    // The palette is used only when all 768 bytes are there, so an 8-bit sample can never index
    // past it. A colour count of 0 leaves the pixels as Create made them, while -1, which the
    // resource's 16-bit field cannot give, is let through.
    const bool indexed = m_nColorMode == kModeIndexed && m_nDepth == 8 &&
                         m_colorModeData.size() == 768 &&
                         (m_nIndexedColors >= 1 || m_nIndexedColors == -1);
    if (drawn == 0 || (m_nColorMode == kModeIndexed && !indexed)) return;
    const uint8_t* palette = m_colorModeData.data();

    for (int y = 0; y < height; ++y) {
        uint8_t* out =
            m_pBitmap->m_pBits + static_cast<size_t>(height - 1 - y) * m_pBitmap->m_nRowBytes;
        const size_t first = static_cast<size_t>(y) * width;
        // s(c, x): the sample at its full depth; hi(c, x): its high byte.
        auto hi = [&](int c, int x) { return planes[c][(first + x) * bytes]; };
        auto s = [&](int c, int x) {
            const uint8_t* p = planes[c] + (first + x) * bytes;
            return bytes == 2 ? (p[0] << 8) | p[1] : p[0];
        };
        for (int x = 0; x < width; ++x, out += 3) {
            int red = 255, green = 255, blue = 255;
            switch (m_nColorMode) {
            case kModeGreyscale:
            case kModeDuotone:
                // Duotone is drawn as plain grey from its one channel; its colour-mode data is not
                // used.
                red = green = blue = hi(0, x);
                break;
            case kModeIndexed: {
                const int i = s(0, x);
                // The palette holds 256 reds, then 256 greens, then 256 blues, not triples.
                red = palette[i];
                green = palette[256 + i];
                blue = palette[512 + i];
                break;
            }
            case kModeRgb:
                red = hi(0, x);
                green = hi(1, x);
                blue = hi(2, x);
                break;
            case kModeCmyk:
            case kModeMultichannel: {
                // Stored samples run opposite to ink: 0 is full ink, and 128 of 256 is half. With
                // three planes there is no black, so k is 0.
                const double k = drawn == 4 ? 1.0 - s(3, x) / max : 0.0;
                CmykToRgb(1.0 - s(0, x) / max, 1.0 - s(1, x) / max, 1.0 - s(2, x) / max, k, red,
                          green, blue);
                break;
            }
            case kModeLab: {
                // Scales both depths to lightness 0 to 100 and to a and b around 0, cut to whole
                // numbers. An 8-bit lightness of 128 gives 128 / 2.56 = 50, and 128 in a or b
                // gives 0, as 0x8000 does at 16 bits.
                const int lightness = static_cast<int>(s(0, x) / (max / 100.0));
                const int a = static_cast<int>(s(1, x) / (max / 256.0) - 128.0);
                const int b = static_cast<int>(s(2, x) / (max / 256.0) - 128.0);
                LabToRgb(lightness, a, b, red, green, blue);
                break;
            }
            default:
                return;
            }
            out[0] = static_cast<uint8_t>(clampByte(blue));
            out[1] = static_cast<uint8_t>(clampByte(green));
            out[2] = static_cast<uint8_t>(clampByte(red));
        }
    }
}

void CPsdReader::CmykToRgb(double c, double m, double y, double k, int& red, int& green,
                           int& blue) {
    auto component = [k](double ink) {
        // Black covers its share first and the colour ink acts on what remains, so k = 1 gives 0
        // whatever the ink. With k = 0 and ink 0.5 the result is 0.5 * 255 + 0.5, floored to 128.
        return clampByte(static_cast<int>(std::floor((1.0 - (k + (1.0 - k) * ink)) * 255.0 + 0.5)));
    };
    red = component(c);
    green = component(m);
    blue = component(y);
}

void CPsdReader::LabToRgb(int lightness, int a, int b, int& red, int& green, int& blue) {
    // Undoes the CIE Lab formulas. Lightness 50 with a = b = 0 gives fy = 66 / 116 = 0.569 and a
    // luminance of 18.4, which XyzToRgb turns into a grey of 119.
    const double fy = (lightness + 16) / 116.0;
    const double fx = fy + a / 500.0;
    const double fz = fy - b / 200.0;
    auto linear = [](double f) {
        const double cube = f * f * f;
        // Near black the cube gives way to a straight line that reaches 0 at f = 16 / 116, the
        // value for lightness 0.
        return cube > 0.008856 ? cube : (f - 16.0 / 116.0) / 7.787;
    };
    // D65 white.
    const double x = 95.047 * linear(fx);
    const double y = 100.0 * linear(fy);
    const double z = 108.883 * linear(fz);
    XyzToRgb(x / 100.0, y / 100.0, z / 100.0, red, green, blue);
}

void CPsdReader::XyzToRgb(double x, double y, double z, int& red, int& green, int& blue) {
    auto gamma = [](double c) {
        // Colours outside sRGB can come in negative; they take the linear branch, so pow never
        // sees a negative base. The results are not limited here and may be below 0 or reach 256
        // and more, so WritePixels must clamp them before storing bytes.
        c = c > 0.0031308 ? 1.055 * std::pow(c, 1.0 / 2.4) - 0.055 : 12.92 * c;
        return static_cast<int>(c * 256.0);
    };
    red = gamma(3.2406 * x - 1.5372 * y - 0.4986 * z);
    green = gamma(-0.9689 * x + 1.8758 * y + 0.0415 * z);
    blue = gamma(0.0557 * x - 0.2040 * y + 1.0570 * z);
}
