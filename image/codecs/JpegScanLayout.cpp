#include "image/codecs/JpegScanLayout.h"

#include "image/ZuGrimFile.h"

#include <cstdio>
#include <cstring>

namespace {

constexpr size_t kChunkBytes = 64 * 1024;

constexpr int kSoi = 0xD8;
constexpr int kEoi = 0xD9;
constexpr int kSos = 0xDA;
constexpr int kProgressiveHuffmanFrame = 0xC2;
constexpr int kFirstFrameMarker = 0xC0;

bool isRestart(int code) {
    return code >= 0xD0 && code <= 0xD7;
}

// DHT, DQT, DRI, APPn and COM: libjpeg reads exactly their stated length or fails.
bool isPlainSegment(int code) {
    return code == 0xC4 || code == 0xDB || code == 0xDD || (code >= 0xE0 && code <= 0xEF) ||
           code == 0xFE;
}

// Forward reads over the stream in large chunks, knowing the file offset of every byte.
class ByteReader {
public:
    ByteReader(ZuGrimFile& file, int64_t start)
        : m_file(file), m_base(start), m_chunk(kChunkBytes) {}

    int64_t Offset() const { return m_base + int64_t(m_pos); }

    bool Next(uint8_t& byte) {
        if (m_pos == m_len && !refill()) return false;
        byte = m_chunk[m_pos++];
        return true;
    }

    bool Read(uint8_t* out, size_t count) {
        for (size_t i = 0; i < count; ++i)
            if (!Next(out[i])) return false;
        return true;
    }

    // A skip past the end is noticed by the next read.
    bool Skip(int64_t count) {
        const int64_t held = int64_t(m_len - m_pos);
        if (count <= held) {
            m_pos += size_t(count);
            return true;
        }
        const int64_t target = Offset() + count;
        if (m_file.Seek(target, SEEK_SET) != 0) return false;
        m_base = target;
        m_pos = m_len = 0;
        return true;
    }

    // Consumes bytes up to and including the next 0xFF; false when the stream ends first.
    bool SkipPastNextFF() {
        for (;;) {
            if (m_pos == m_len && !refill()) return false;
            const void* found = std::memchr(m_chunk.data() + m_pos, 0xFF, m_len - m_pos);
            if (found) {
                m_pos = size_t(static_cast<const uint8_t*>(found) - m_chunk.data()) + 1;
                return true;
            }
            m_pos = m_len;
        }
    }

private:
    bool refill() {
        m_base += int64_t(m_len);
        m_pos = 0;
        m_len = m_file.Read(m_chunk.data(), 1, m_chunk.size());
        return m_len > 0;
    }

    ZuGrimFile& m_file;
    int64_t m_base;
    std::vector<uint8_t> m_chunk;
    size_t m_pos = 0;
    size_t m_len = 0;
};

// The code of the marker whose 0xFF was just read, past any fill bytes.
bool markerCode(ByteReader& reader, int& code) {
    uint8_t byte = 0xFF;
    do {
        if (!reader.Next(byte)) return false;
    } while (byte == 0xFF);
    code = byte;
    return true;
}

// libjpeg's entropy decoder stops at the first 0xFF followed, past fill bytes, by anything
// but a stuffed zero; restarts it handles within the scan. A marker code below the frame
// markers would be skipped or refused depending on where the decoder stands, so such a
// file is not plain.
bool findEndOfScan(ByteReader& reader, int64_t& end, int& code) {
    for (;;) {
        if (!reader.SkipPastNextFF()) return false;
        const int64_t at = reader.Offset() - 1;
        if (!markerCode(reader, code)) return false;
        if (code == 0x00 || isRestart(code)) continue;
        if (code < kFirstFrameMarker) return false;
        end = at;
        return true;
    }
}

} // namespace

bool ReadProgressiveScanLayout(ZuGrimFile& file, size_t maxScans, JpegScanLayout& layout) {
    layout.scans.clear();
    const int64_t start = file.Tell();
    if (start < 0) return false;
    ByteReader reader(file, start);
    uint8_t first[2];
    if (!reader.Read(first, 2) || first[0] != 0xFF || first[1] != kSoi) return false;

    bool sawFrame = false;
    int pending = -1;
    for (;;) {
        int code = pending;
        pending = -1;
        if (code < 0) {
            uint8_t byte = 0;
            if (!reader.Next(byte) || byte != 0xFF || !markerCode(reader, code)) return false;
        }
        if (code == kEoi) return sawFrame && !layout.scans.empty();
        if (code == 0x01 || isRestart(code)) continue;
        if (code != kProgressiveHuffmanFrame && code != kSos && !isPlainSegment(code)) return false;

        uint8_t lengthBytes[2];
        if (!reader.Read(lengthBytes, 2)) return false;
        const int length = lengthBytes[0] << 8 | lengthBytes[1];
        if (length < 2) return false;
        if (code == kProgressiveHuffmanFrame) {
            if (sawFrame) return false;
            sawFrame = true;
        }
        if (code != kSos) {
            if (!reader.Skip(length - 2)) return false;
            continue;
        }

        // A scan header: count, (selector, tables) per component, Ss, Se, Ah/Al.
        if (!sawFrame || layout.scans.size() >= maxScans || length < 8 || length > 14) return false;
        uint8_t header[12];
        if (!reader.Read(header, size_t(length - 2))) return false;
        const int count = header[0];
        if (count < 1 || count > 4 || length != 6 + 2 * count) return false;
        JpegScanData scan;
        scan.componentCount = count;
        for (int i = 0; i < count; ++i)
            scan.componentIds[i] = header[1 + 2 * i];
        scan.spectralStart = header[1 + 2 * count];
        scan.begin = reader.Offset();
        if (!findEndOfScan(reader, scan.end, pending)) return false;
        layout.scans.push_back(scan);
    }
}
