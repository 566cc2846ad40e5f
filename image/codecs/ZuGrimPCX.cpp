/*
 * Turns a run-length coded PCX stream into the bottom-up picture of the base class. Decode checks
 * the 128-byte header, derives the picture's depth from bits and planes, then pulls one line with
 * its planes at a time through a RunLengthReader. Lines of 24 and 8 bits go straight into the
 * picture; smaller samples are first spread to one index per byte and then packed at the picture's
 * depth. Once the reader exists the stream must be read through it alone, since its buffer may
 * already hold the colour map that follows the pixels.
 */
#include "image/codecs/ZuGrimPCX.h"

#include "image/ZuGrimFile.h"
#include "platform/ByteOrder.h"
#include "platform/CheckedSize.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr size_t kHeaderBytes = 128;
constexpr uint8_t kManufacturer = 10;
// Must be the very next byte after the run-length data of an 8-bit single-plane file; 768 bytes of
// colours follow it.
constexpr uint8_t kPaletteSignature = 12;
// Lines may carry a little padding beyond the pixels; more than this is not a PCX line.
constexpr int64_t kMaxLinePadding = 16;

constexpr const char* kCorrupted = "corrupted PCX";
constexpr const char* kBadPlanes = "Can't handle bits per pixel image with planes.";
constexpr const char* kNoMemory = "can't allocate memory";

// The run-length data of a PCX file, handed out in spans of any length. A run may cross
// line and plane boundaries, so its unused part waits for the next span.
class RunLengthReader {
public:
    // expected is the decoded size of the whole picture, not its size in the stream. A run is
    // deducted from it in full when it is read, even if part of it is handed out later.
    RunLengthReader(ZuGrimFile& file, int64_t expected) : m_file(file), m_left(expected) {}

    // Null when n bytes were decoded into out, else why not.
    const char* Fill(uint8_t* out, size_t n) {
        while (n > 0) {
            // What an earlier turn or an earlier call left of a run goes out first. A run of 10
            // met with n = 4 writes 4 bytes here and keeps 6 for the next Fill.
            if (m_runLeft > 0) {
                const size_t k = std::min<size_t>(n, m_runLeft);
                std::memset(out, m_runValue, k);
                out += k;
                n -= k;
                m_runLeft -= k;
                continue;
            }
            if (m_pos == m_end && !refill()) return kCorrupted;
            // Bytes up to 0xBF stand for themselves.
            const uint8_t* in = m_buffer + m_pos;
            // Bounded by both the room in out and the bytes buffered, so the loop below needs no
            // other check.
            const size_t limit = std::min(n, m_end - m_pos);
            size_t literals = 0;
            while (literals < limit && in[literals] <= 0xBF) {
                out[literals] = in[literals];
                ++literals;
            }
            if (literals > 0) {
                out += literals;
                n -= literals;
                m_pos += literals;
                m_left -= static_cast<int64_t>(literals);
                continue;
            }
            // Above 0xBF: a count in the low six bits, then the value to repeat.
            const int count = in[0] & 0x3F;
            ++m_pos;
            // A run may end exactly at the end of the picture but not pass it: with 5 bytes left,
            // 0xC5 is accepted and 0xC6 refused. A count of 0 (0xC0) passes, uses up its value
            // byte and writes nothing.
            if (count > m_left) return "repeat count spans end of image";
            // The count can be the last byte of the buffer, with its value in the next block. The
            // refill overwrites what in points to, so the count has to be taken out before it.
            if (m_pos == m_end && !refill()) return kCorrupted;
            m_runValue = m_buffer[m_pos++];
            m_runLeft = static_cast<size_t>(count);
            m_left -= count;
        }
        return nullptr;
    }

    // Bytes that follow the run-length data, as they stand.
    bool ReadRaw(uint8_t* out, size_t n) {
        // Looks at the stream's bytes and not at a pending run. After Fill has delivered the whole
        // expected size no run is pending, because a run cannot be longer than what was still
        // expected.
        while (n > 0) {
            if (m_pos == m_end && !refill()) return false;
            const size_t k = std::min(n, m_end - m_pos);
            std::memcpy(out, m_buffer + m_pos, k);
            out += k;
            n -= k;
            m_pos += k;
        }
        return true;
    }

private:
    // To be called with m_pos == m_end, as the whole buffer is overwritten. False means that not a
    // single byte came.
    bool refill() {
        m_end = m_file.Read(m_buffer, 1, sizeof m_buffer);
        m_pos = 0;
        return m_end > 0;
    }

    ZuGrimFile& m_file;
    uint8_t m_buffer[65536];
    size_t m_pos = 0;
    size_t m_end = 0;
    int64_t m_left; // decoded bytes still expected
    // Repeats of m_runValue not handed out yet; m_left no longer counts them.
    size_t m_runLeft = 0;
    uint8_t m_runValue = 0;
};

// One index per byte into a row of 1, 4 or 8 bits per pixel, leftmost pixel in the high bits.
void packIndices(uint8_t* row, const uint8_t* indices, int width, int bpp) {
    switch (bpp) {
    case 8:
        std::memcpy(row, indices, static_cast<size_t>(width));
        break;
    case 4:
        for (int x = 0; x + 1 < width; x += 2)
            *row++ = static_cast<uint8_t>((indices[x] << 4) | (indices[x + 1] & 0x0F));
        // With an odd width the last pixel stands alone in the high half and the low half becomes
        // 0: indices 3, 10, 5 give 0x3A, 0x50.
        if (width & 1) *row = static_cast<uint8_t>(indices[width - 1] << 4);
        break;
    default:
        for (int x = 0; x < width; x += 8) {
            uint8_t byte = 0;
            // The last byte may hold fewer than 8 pixels: a width of 10 puts 2 in its top bits and
            // leaves the other 6 at 0.
            const int n = std::min(8, width - x);
            for (int k = 0; k < n; ++k)
                byte |= static_cast<uint8_t>((indices[x + k] & 1) << (7 - k));
            *row++ = byte;
        }
        break;
    }
}

} // namespace

bool ZuGrimPCX::PlanesToIndices(uint8_t* line, const uint8_t* planeData, int bytesPerLine,
                                int planes, int bits) {
    if (bits != 1) {
        SetLastError("Can't handle more than 1 bit per pixel");
        return false;
    }
    if (planes > 4) {
        SetLastError("Can't handle more than 4 planes");
        return false;
    }
    const size_t pixels = static_cast<size_t>(bytesPerLine) * 8;
    // The planes are OR-ed in one after the other, so bits of the previous line would survive
    // without this.
    std::memset(line, 0, pixels);
    for (int plane = 0; plane < planes; ++plane) {
        const uint8_t* in = planeData + static_cast<size_t>(plane) * bytesPerLine;
        for (int i = 0; i < bytesPerLine; ++i) {
            const uint8_t byte = in[i];
            uint8_t* out = line + static_cast<size_t>(i) * 8;
            // Bit 7 is the leftmost pixel. Three planes starting with 0x80, 0x00, 0x80 give pixel
            // 0 the index 1 | 4 = 5.
            for (int k = 0; k < 8; ++k)
                out[k] = static_cast<uint8_t>(out[k] | (((byte >> (7 - k)) & 1) << plane));
        }
    }
    return true;
}

bool ZuGrimPCX::UnpackLine(uint8_t* line, const uint8_t* data, int bytesPerLine, int planes,
                           int bits) {
    if (planes != 1) {
        SetLastError("Can't handle packed pixels with more than 1 plane.");
        return false;
    }
    if (bits != 1 && bits != 2 && bits != 4 && bits != 8) {
        SetLastError(kBadPlanes);
        return false;
    }
    if (bits == 8) {
        std::memcpy(line, data, static_cast<size_t>(bytesPerLine));
        return true;
    }
    const int perByte = 8 / bits;
    const uint8_t mask = static_cast<uint8_t>((1 << bits) - 1);
    for (int i = 0; i < bytesPerLine; ++i) {
        const uint8_t byte = data[i];
        // For 2 bits the shifts are 6, 4, 2, 0, so 0x1B becomes 0, 1, 2, 3.
        for (int k = 0; k < perByte; ++k)
            *line++ = static_cast<uint8_t>((byte >> (8 - bits * (k + 1))) & mask);
    }
    return true;
}

bool ZuGrimPCX::Decode(ZuGrimFile& file) {
    // A null reason keeps the last error as it stands, for steps that are left to report their
    // own.
    auto fail = [this](const char* why) {
        FreeBuffers();
        if (why) SetLastError(why);
        return false;
    };

    uint8_t header[kHeaderBytes];
    if (file.Read(header, 1, kHeaderBytes) != kHeaderBytes) return fail("Can't read PCX image");
    if (header[0] != kManufacturer) return fail("Error: Not a PCX file");
    if (header[2] != 1) return fail("PCX file has unknown encoding scheme");

    const int bits = header[3];
    const int planes = header[65];
    const int bytesPerLine = LoadLE16(header + 66);
    // Both corners belong to the picture, hence the + 1: columns 0 to 319 are 320 wide. Swapped
    // corners can give zero or less, so the size is checked before it is used.
    const int width = static_cast<int>(LoadLE16(header + 8)) - LoadLE16(header + 4) + 1;
    const int height = static_cast<int>(LoadLE16(header + 10)) - LoadLE16(header + 6) + 1;

    // Stays 0 for combinations without a branch below, such as no planes or three planes of 4
    // bits, and is then refused.
    int depth = 0;
    if (bits == 1) {
        if (planes >= 5) return fail("Can't handle image with more than 4 planes");
        // Two to four 1-bit planes hold up to 16 colours of the header's map.
        if (planes == 1)
            depth = 1;
        else if (planes >= 2)
            depth = 4;
    } else if (bits == 2 || bits == 4 || bits == 8) {
        if (planes == 1)
            depth = bits == 2 ? 4 : bits;
        else if (planes == 3 && bits == 8)
            depth = 24;
    }
    if (depth == 0) return fail(kBadPlanes);
    if (const char* why = PictureSizeError(width, height)) return fail(why);

    const int64_t minLineBytes = (static_cast<int64_t>(width) * bits + 7) / 8;
    // The lower bound keeps reads of width pixels inside a plane. At 1 bit and 10 pixels a plane
    // needs 2 bytes, so 2 to 18 are accepted.
    if (bytesPerLine < minLineBytes || bytesPerLine > minLineBytes + kMaxLinePadding)
        return fail(kCorrupted);
    const int64_t lineBytes = static_cast<int64_t>(bytesPerLine) * planes;
    const int64_t totalBytes = lineBytes * height;

    // Two bytes of the file give at most 63 decoded bytes, so a stream far too short for
    // the picture it announces is refused before anything is allocated.
    const int64_t here = file.Tell();
    const int64_t end = file.Size();
    // 63 / 2 is rounded up to 32, which errs on the side of accepting. A stream that cannot tell
    // its position skips the test.
    if (here >= 0 && end >= here && (end - here) * 32 < totalBytes) return fail(kCorrupted);

    auto lineBuffer = AllocateBytes(static_cast<size_t>(lineBytes));
    // Eight indices per byte is the 1-bit case; larger samples need less. Padding pixels are
    // unpacked too, so the size follows bytesPerLine and not the width.
    auto indices = AllocateBytes(static_cast<size_t>(bytesPerLine) * 8);
    if (!lineBuffer || !indices) return fail(kNoMemory);
    if (!Create(width, height, depth, kFormatPcx, false)) return fail(nullptr);

    RunLengthReader reader(file, totalBytes);
    for (int i = 0; i < height; ++i) {
        if (const char* why = reader.Fill(lineBuffer.get(), static_cast<size_t>(lineBytes)))
            return fail(why);
        // The file's first line is the top of the picture.
        uint8_t* row = m_pBits + static_cast<size_t>(height - 1 - i) * m_nRowBytes;
        const uint8_t* line = lineBuffer.get();
        // The line holds a whole plane of red, then green, then blue, while the picture wants
        // blue, green, red side by side.
        if (depth == 24) {
            const uint8_t* red = line;
            const uint8_t* green = line + bytesPerLine;
            const uint8_t* blue = line + 2 * static_cast<size_t>(bytesPerLine);
            for (int x = 0; x < width; ++x, row += 3) {
                row[0] = blue[x];
                row[1] = green[x];
                row[2] = red[x];
            }
        } else if (bits == 8) {
            std::memcpy(row, line, static_cast<size_t>(width));
        } else {
            const bool ok = planes == 1
                                ? UnpackLine(indices.get(), line, bytesPerLine, planes, bits)
                                : PlanesToIndices(indices.get(), line, bytesPerLine, planes, bits);
            if (!ok) return fail(nullptr);
            packIndices(row, indices.get(), width, depth);
        }
    }

    // Red, green, blue per entry: the header's 16 colours unless the file brings 256.
    uint8_t colours[256 * 3] = {};
    std::memcpy(colours, header + 16, 48);
    if (bits == 8 && planes == 1) {
        uint8_t signature = 0;
        if (!reader.ReadRaw(&signature, 1) || signature != kPaletteSignature)
            return fail("bad color map signature");
        if (!reader.ReadRaw(colours, sizeof colours)) return fail(kCorrupted);
    } else if (depth == 1) {
        // A 1-bit picture takes no colours from the header: index 0 is black and 1 is white.
        std::memset(colours, 0, 3);
        std::memset(colours + 3, 255, 3);
    }
    for (uint32_t i = 0; i < m_head.biClrUsed; ++i) {
        const uint8_t* c = colours + 3 * i;
        SetPaletteRGB(static_cast<uint8_t>(i), c[0], c[1], c[2], 0);
    }
    return true;
}
