/*
 * Gathers scanner bytes, cut anywhere, into rows, converts each row to the output depth in m_bits
 * and packs the result as a DIB. BeginFrame checks a frame and fixes the geometry, Append passes
 * whole rows to convertRow, and EndFrame checks the row count. That sequence runs once for grey or
 * interleaved colour, and once per colour for separate frames, which fill the same buffer. TakeDib
 * comes last and flips the rows. A failure is final: later BeginFrame, Append and EndFrame calls
 * return false.
 */
#include "shell/ScanImage.h"

#include "platform/CheckedSize.h"
#include "platform/DibTypes.h"

#include <algorithm>
#include <cstring>

namespace {

// Red, Green and Blue give 0, 1 and 2; Gray and Rgb would give negative numbers, so callers use
// this for separate colour frames only.
int channelOf(int format) {
    return format - static_cast<int>(ScanFormat::Red);
}

// Takes 8- or 16-bit samples only; 1-bit rows go through bitSet. A 16-bit 0x12FF becomes 0x12.
uint8_t sample(const uint8_t* row, int index, int depth) {
    if (depth == 8) return row[index];
    uint16_t value;
    std::memcpy(&value, row + int64_t(index) * 2, 2); // host order, as the scanner gives it
    return static_cast<uint8_t>(value >> 8);
}

// The leftmost pixel is the highest bit: index 10 is bit 5 of byte 1.
bool bitSet(const uint8_t* row, int64_t index) {
    return (row[index >> 3] >> (7 - (index & 7))) & 1;
}

} // namespace

// Returns false so that a caller can return its result directly.
bool ScanImageAssembler::fail(const char* text) {
    m_failed = true;
    m_error = text;
    m_bits.clear();
    m_bits.shrink_to_fit();
    return false;
}

bool ScanImageAssembler::BeginFrame(const ScanParameters& p) {
    if (m_failed) return false;
    if (m_inFrame || m_lastEnded) return fail("a frame came out of order");
    if (p.format < 0 || p.format > static_cast<int>(ScanFormat::Blue))
        return fail("the scanner sent a frame of an unknown kind");
    if (p.depth != 1 && p.depth != 8 && p.depth != 16)
        return fail("the scanner sent samples of an unknown depth");
    if (p.pixelsPerLine < 1 || p.pixelsPerLine > kMaxPictureSide)
        return fail("the scanner sent a width outside the picture limits");
    if (p.lines != -1 && (p.lines < 1 || p.lines > kMaxPictureSide))
        return fail("the scanner sent a height outside the picture limits");
    const int channels = p.format == static_cast<int>(ScanFormat::Rgb) ? 3 : 1;
    // Rounded up to whole bytes: 10 pixels of 1-bit Rgb are 30 bits, so 4 bytes. Longer rows are
    // accepted, and convertRow ignores their padding.
    const int64_t needBytes = (int64_t(p.pixelsPerLine) * channels * p.depth + 7) / 8;
    if (p.bytesPerLine < needBytes) return fail("the scanner's rows are shorter than its width");
    // A row is gathered whole before it is converted: no longer than the widest picture's
    // row of three 16-bit samples.
    if (p.bytesPerLine > kMaxPictureSide * 3 * 2)
        return fail("the scanner's rows are longer than the picture limits");
    if (p.lines > 0 && int64_t(p.pixelsPerLine) * p.lines > kMaxPicturePixels)
        return fail("the scanner's picture is larger than the picture limits");

    const bool separate = channels == 1 && p.format != static_cast<int>(ScanFormat::Gray);
    // The first frame alone sets the geometry; later ones are compared with it.
    if (m_colourFrames == 0 && m_width == 0) {
        m_width = p.pixelsPerLine;
        m_colour = p.format != static_cast<int>(ScanFormat::Gray);
        m_depthOut = m_colour ? 24 : p.depth == 1 ? 1 : 8;
        // Rounds up to 32 bits: 5 pixels at 24 bits take 15 bytes, stored as 16.
        m_outRowBytes = (int64_t(m_width) * m_depthOut + 31) / 32 * 4;
        // Caps a frame of unknown height, which could not be checked against the pixel limit
        // above.
        m_maxRows = std::min<int64_t>(kMaxPictureSide, kMaxPicturePixels / m_width);
        m_height = p.lines;
    } else {
        // Only separate colour frames follow one another, all of one size.
        if (!separate || !m_colour || m_colourFrames == 0)
            return fail("the scanner sent frames that do not make one picture");
        // A first frame of unknown height had its m_height set by EndFrame, so the comparison
        // holds for the frames after it.
        if (p.pixelsPerLine != m_width || (p.lines != -1 && p.lines != m_height))
            return fail("the scanner's colour frames differ in size");
    }
    if (separate) {
        const int bit = 1 << channelOf(p.format);
        if (m_colourFrames & bit) return fail("the scanner sent one colour twice");
        m_colourFrames |= bit;
    }
    // Allocated once: later colour frames must find the bytes the earlier ones wrote. With an
    // unknown height Append grows the buffer instead.
    if (m_bits.empty() && m_height > 0) {
        const int64_t bytes = m_outRowBytes * m_height;
        m_bits.assign(static_cast<size_t>(bytes), 0);
    }
    m_frame = p;
    m_inFrame = true;
    m_rows = 0;
    m_pending.clear();
    return true;
}

// The input must hold the bytes BeginFrame required, the output m_outRowBytes.
void ScanImageAssembler::convertRow(const uint8_t* in, uint8_t* out) const {
    const ScanParameters& p = m_frame;
    const int w = m_width;
    switch (static_cast<ScanFormat>(p.format)) {
    case ScanFormat::Gray:
        if (p.depth == 1) {
            const int whole = w / 8, rest = w % 8;
            std::memcpy(out, in, static_cast<size_t>(whole));
            // Clears the bits past the width: for 10 pixels, rest is 2 and the mask keeps the top
            // two bits of the second byte.
            if (rest) out[whole] = static_cast<uint8_t>(in[whole] & (0xFF << (8 - rest)));
        } else {
            for (int x = 0; x < w; ++x)
                out[x] = sample(in, x, p.depth);
        }
        break;
    case ScanFormat::Rgb:
        for (int x = 0; x < w; ++x) {
            for (int c = 0; c < 3; ++c) {
                const uint8_t v = p.depth == 1 ? (bitSet(in, int64_t(x) * 3 + c) ? 255 : 0)
                                               : sample(in, x * 3 + c, p.depth);
                // Reverses RGB to the bitmap's BGR order.
                out[x * 3 + 2 - c] = v;
            }
        }
        break;
    default: {
        // Red lands at byte 2, green at 1, blue at 0; the other two bytes of each pixel stay as
        // other frames left them.
        const int offset = 2 - channelOf(p.format);
        for (int x = 0; x < w; ++x)
            out[x * 3 + offset] = p.depth == 1 ? (bitSet(in, x) ? 255 : 0) : sample(in, x, p.depth);
        break;
    }
    }
}

bool ScanImageAssembler::Full() const {
    const int64_t limit = m_height > 0 ? m_height : m_maxRows;
    return m_inFrame && m_rows >= limit;
}

// Rows may be split across calls: with 100-byte rows, 250 bytes give two rows and leave 50 in
// m_pending for the next call.
bool ScanImageAssembler::Append(const uint8_t* data, size_t size) {
    if (m_failed || !m_inFrame) return false;
    const size_t rowBytes = static_cast<size_t>(m_frame.bytesPerLine);
    const int64_t limit = m_height > 0 ? m_height : m_maxRows;
    while (size > 0 && m_rows < limit) { // rows past the picture are dropped
        // Never takes more than the row still lacks, so m_pending stops at exactly rowBytes.
        const size_t take = std::min(size, rowBytes - m_pending.size());
        m_pending.insert(m_pending.end(), data, data + take);
        data += take;
        size -= take;
        if (m_pending.size() < rowBytes) break;
        // A frame of unknown height: the picture grows a row at a time.
        if (m_height < 0) m_bits.resize(static_cast<size_t>(m_outRowBytes * (m_rows + 1)), 0);
        // The address is taken after the resize, which may move the buffer.
        convertRow(m_pending.data(), m_bits.data() + m_outRowBytes * m_rows);
        m_pending.clear();
        ++m_rows;
    }
    return true;
}

bool ScanImageAssembler::EndFrame() {
    if (m_failed || !m_inFrame) return false;
    m_inFrame = false;
    if (!m_pending.empty()) return fail("the scan ended inside a row");
    if (m_rows == 0) return fail("the scan ended without a row");
    if (m_height < 0) m_height = m_rows; // fixed for the colour frames after it
    // Cannot fail for an unknown height, just set to m_rows.
    if (m_rows < m_height) return fail("the scan ended before its last row");
    if (m_frame.lastFrame) m_lastEnded = true;
    return true;
}

// 0 means grey or interleaved colour; 7 is 1, 2 and 4 for all three colours.
bool ScanImageAssembler::Complete() const {
    if (m_failed || !m_lastEnded) return false;
    return m_colourFrames == 0 || m_colourFrames == 7;
}

std::vector<uint8_t> ScanImageAssembler::TakeDib() {
    if (!Complete()) return {};
    const int paletteEntries = m_depthOut == 1 ? 2 : m_depthOut == 8 ? 256 : 0;
    const int64_t imageBytes = m_outRowBytes * m_height;
    // A grey picture has 256 entries of 4 bytes, so its rows start 1024 bytes after the header.
    const size_t headerBytes = BitmapInfoHeader::kBytes + size_t(paletteEntries) * 4;
    std::vector<uint8_t> dib(headerBytes + static_cast<size_t>(imageBytes));
    BitmapInfoHeader head;
    head.biSize = BitmapInfoHeader::kBytes;
    head.biWidth = m_width;
    head.biHeight = m_height;
    head.biPlanes = 1;
    head.biBitCount = static_cast<uint16_t>(m_depthOut);
    head.biCompression = kBiRgb;
    head.biSizeImage = static_cast<uint32_t>(imageBytes);
    head.biClrUsed = static_cast<uint32_t>(paletteEntries);
    head.Store(dib.data());
    uint8_t* palette = dib.data() + BitmapInfoHeader::kBytes;
    for (int i = 0; i < paletteEntries; ++i) {
        // Line art: 0 white, 1 black; grey: a ramp.
        const uint8_t v = paletteEntries == 2 ? (i == 0 ? 255 : 0) : static_cast<uint8_t>(i);
        palette[i * 4] = palette[i * 4 + 1] = palette[i * 4 + 2] = v;
    }
    uint8_t* bits = dib.data() + headerBytes;
    // The top row goes last: with 3 rows, row 0 is copied to position 2.
    for (int y = 0; y < m_height; ++y)
        std::memcpy(bits + m_outRowBytes * (m_height - 1 - y), m_bits.data() + m_outRowBytes * y,
                    static_cast<size_t>(m_outRowBytes));
    m_bits.clear();
    m_bits.shrink_to_fit();
    // Makes Complete false, so a second call returns an empty vector.
    m_lastEnded = false;
    return dib;
}
