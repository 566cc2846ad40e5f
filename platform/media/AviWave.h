#pragma once

#include "platform/media/WavFile.h"

#include <cstdint>
#include <memory>
#include <string>

// Result codes of the WAV cut, the values the movie pipeline logs.
inline constexpr int32_t kAviErrBadFormat = int32_t(0x80044066);
inline constexpr int32_t kAviErrBadParam = int32_t(0x8004406A);
inline constexpr int32_t kAviErrBadHandle = int32_t(0x8004406C);
inline constexpr int32_t kAviErrFileWrite = int32_t(0x8004406E);
inline constexpr int32_t kAviErrFileOpen = int32_t(0x8004406F);
inline constexpr int32_t kAviErrError = int32_t(0x800440C7);

// A WAV file being made from ranges of other WAV files of one format.
struct AviWaveRecord {
    WavWriter writer;
    WavFormat format; // all zero until the first source is added
    int64_t sampleTotal = 0;
    bool failed = false;

    explicit AviWaveRecord(std::string path) : writer(std::move(path)) {}
};

struct AviWaveInfo {
    int nChannels = 0;
    int wBitsPerSample = 0;
};

// Null when the file cannot be made. format, when given, fixes the format the sources must
// have.
std::unique_ptr<AviWaveRecord> AviCreateFile(const std::string& fileName,
                                             const WavFormat* format = nullptr);
// Appends the part of wavFile between the fractions a (from the start, rounded down to a
// block) and b (cut from the end), whole blocks only. info gets the source's channels and
// bits.
int32_t AviAddWaveRange(AviWaveInfo* info, AviWaveRecord* record, const char* wavFile, double a,
                        double b);
// Puts the file in place; 0 only when it was written whole.
int32_t AviCloseFile(std::unique_ptr<AviWaveRecord> record);
