#pragma once

#include "platform/Files.h"

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>

// The sound format of a WAV file, as its "fmt " chunk has it.
struct WavFormat {
    uint16_t wFormatTag = 0;
    uint16_t nChannels = 0;
    uint32_t nSamplesPerSec = 0;
    uint32_t nAvgBytesPerSec = 0;
    uint16_t nBlockAlign = 0;
    uint16_t wBitsPerSample = 0;

    bool operator==(const WavFormat&) const = default;
};

// Where the samples of a PCM WAV file are.
struct WavLayout {
    WavFormat format;
    uint64_t dataOffset = 0;
    uint64_t dataSize = 0;
};

enum class WavReadError { kNone, kNotRiff, kBadChunks, kNotPcm };

// Reads a RIFF WAVE file's chunks: every size checked against the file in 64 bits, odd
// chunks padded, the data chunk inside the file; PCM only (tag 1, 8/16/24/32 bits, 1 to 8
// channels, a block of channels x bits / 8, a rate above 0). fileSize is the file's length.
std::optional<WavLayout> ReadWavLayout(FILE* file, uint64_t fileSize,
                                       WavReadError* error = nullptr);

// Writes 16-bit (or any PCM) WAV files with the canonical 44-byte header, through a safe
// writer: the file appears only when Finish succeeds.
class WavWriter {
public:
    explicit WavWriter(std::string path) : m_file(std::move(path)) {}
    bool Open(const WavFormat& format);
    // The format the header gets at Finish, when it is known only after Open.
    void SetFormat(const WavFormat& format) { m_format = format; }
    bool Write(const void* bytes, size_t count);
    uint64_t DataBytes() const { return m_dataBytes; }
    // Puts the sizes in the header and the file in place; false when anything failed or the
    // data would not fit a RIFF file.
    bool Finish();
    void Abandon() { m_file.Abandon(); }

private:
    SafeFileWriter m_file;
    WavFormat m_format;
    uint64_t m_dataBytes = 0;
    bool m_failed = false;
};

// The canonical header for a format and a data size.
void StoreWavHeader(const WavFormat& format, uint32_t dataSize, uint8_t header[44]);
