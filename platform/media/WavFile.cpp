/*
 * Finds the samples of a PCM WAV file and writes such files with a 44-byte header. Reading walks
 * the chunks from byte 12 and stops at the first data chunk, which must come after a format chunk.
 * Writing runs Open, then Write as often as needed, then Finish: Open puts down a header for zero
 * bytes, and Finish writes it again over the same 44 bytes once the amount is known. A failed
 * write sticks in m_failed, so later writes are refused and Finish abandons the file.
 */
#include "platform/media/WavFile.h"

#include "platform/ByteOrder.h"

#include <cstring>

namespace {

bool readExact(FILE* file, void* to, size_t count) {
    return std::fread(to, 1, count, file) == count;
}

bool pcmAcceptable(const WavFormat& f) {
    if (f.wFormatTag != 1) return false;
    if (f.wBitsPerSample != 8 && f.wBitsPerSample != 16 && f.wBitsPerSample != 24 &&
        f.wBitsPerSample != 32)
        return false;
    if (f.nChannels < 1 || f.nChannels > 8 || f.nSamplesPerSec == 0) return false;
    // Two channels of 16 bits need a block of 2 * 16 / 8 = 4 bytes; a header that says otherwise
    // is refused.
    return f.nBlockAlign == f.nChannels * f.wBitsPerSample / 8;
}

} // namespace

std::optional<WavLayout> ReadWavLayout(FILE* file, uint64_t fileSize, WavReadError* error) {
    auto fail = [&](WavReadError why) -> std::optional<WavLayout> {
        if (error) *error = why;
        return std::nullopt;
    };
    if (error) *error = WavReadError::kNone;
    uint8_t head[12];
    if (fileSize < 12 || std::fseek(file, 0, SEEK_SET) != 0 || !readExact(file, head, 12))
        return fail(WavReadError::kNotRiff);
    if (std::memcmp(head, "RIFF", 4) != 0 || std::memcmp(head + 8, "WAVE", 4) != 0)
        return fail(WavReadError::kNotRiff);
    // The size field leaves out the first 8 bytes, so a field of 136 puts the end at byte 144.
    // Bytes of the file past that end are not looked at.
    const uint64_t riffEnd = 8 + uint64_t(LoadLE32(head + 4));
    if (riffEnd > fileSize || riffEnd < 12) return fail(WavReadError::kBadChunks);

    WavLayout layout;
    bool haveFormat = false;
    uint64_t at = 12;
    while (at + 8 <= riffEnd) {
        uint8_t chunk[8];
        if (fseeko(file, off_t(at), SEEK_SET) != 0 || !readExact(file, chunk, 8))
            return fail(WavReadError::kBadChunks);
        const uint64_t size = LoadLE32(chunk + 4);
        const uint64_t body = at + 8;
        if (body + size > riffEnd) return fail(WavReadError::kBadChunks);
        if (std::memcmp(chunk, "fmt ", 4) == 0) {
            if (size < 16) return fail(WavReadError::kBadChunks);
            uint8_t f[16];
            if (!readExact(file, f, 16)) return fail(WavReadError::kBadChunks);
            layout.format = {LoadLE16(f),     LoadLE16(f + 2),  LoadLE32(f + 4),
                             LoadLE32(f + 8), LoadLE16(f + 12), LoadLE16(f + 14)};
            if (!pcmAcceptable(layout.format)) return fail(WavReadError::kNotPcm);
            haveFormat = true;
        } else if (std::memcmp(chunk, "data", 4) == 0) {
            if (!haveFormat) return fail(WavReadError::kBadChunks);
            layout.dataOffset = body;
            layout.dataSize = size;
            return layout;
        }
        // The pad byte after an odd chunk is not part of its size: 5 bytes starting at 20 put the
        // next chunk at 26.
        at = body + size + (size & 1);
    }
    // No data chunk turned up; with no format chunk either, the answer is kNotPcm.
    return fail(haveFormat ? WavReadError::kBadChunks : WavReadError::kNotPcm);
}

void StoreWavHeader(const WavFormat& format, uint32_t dataSize, uint8_t header[44]) {
    std::memcpy(header, "RIFF", 4);
    // The RIFF size counts the pad byte while the data size does not: 101 bytes of data give 36 +
    // 101 + 1 = 138 here and 101 below.
    StoreLE32(header + 4, 36 + dataSize + (dataSize & 1));
    std::memcpy(header + 8, "WAVEfmt ", 8);
    StoreLE32(header + 16, uint32_t(16));
    StoreLE16(header + 20, format.wFormatTag);
    StoreLE16(header + 22, format.nChannels);
    StoreLE32(header + 24, format.nSamplesPerSec);
    StoreLE32(header + 28, format.nAvgBytesPerSec);
    StoreLE16(header + 32, format.nBlockAlign);
    StoreLE16(header + 34, format.wBitsPerSample);
    std::memcpy(header + 36, "data", 4);
    StoreLE32(header + 40, dataSize);
}

bool WavWriter::Open(const WavFormat& format) {
    m_format = format;
    m_dataBytes = 0;
    m_failed = !m_file.Open();
    if (m_failed) return false;
    uint8_t header[44];
    StoreWavHeader(format, 0, header);
    // Write has counted the header as data, so the count goes back to 0.
    return Write(header, 44) && (m_dataBytes = 0, true);
}

bool WavWriter::Write(const void* bytes, size_t count) {
    if (m_failed || !m_file.Stream()) return false;
    if (count && std::fwrite(bytes, 1, count, m_file.Stream()) != count) m_failed = true;
    m_dataBytes += count;
    return !m_failed;
}

bool WavWriter::Finish() {
    FILE* stream = m_file.Stream();
    // A RIFF size is 32 bits, and the data chunk must leave room for the header.
    if (m_failed || !stream || m_dataBytes > 0xFFFFFFFFull - 36) {
        m_file.Abandon();
        return false;
    }
    if (m_dataBytes & 1) {
        // Written straight to the stream, because Write would add the pad to the data size.
        const uint8_t pad = 0;
        if (std::fwrite(&pad, 1, 1, stream) != 1) m_failed = true;
    }
    uint8_t header[44];
    StoreWavHeader(m_format, uint32_t(m_dataBytes), header);
    if (m_failed || std::fseek(stream, 0, SEEK_SET) != 0 ||
        std::fwrite(header, 1, 44, stream) != 44) {
        m_file.Abandon();
        return false;
    }
    return m_file.Commit();
}
