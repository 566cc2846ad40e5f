#include "platform/media/AviWave.h"

#include "platform/Files.h"

#include <cmath>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// Opens a regular file for reading without blocking on a FIFO, and gives its size.
FileStream openRegular(const char* path, uint64_t* size) {
    const int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return FileStream();
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        return FileStream();
    }
    FILE* f = fdopen(fd, "rb");
    if (!f) {
        close(fd);
        return FileStream();
    }
    *size = uint64_t(st.st_size);
    return FileStream(f);
}

double clampFraction(double v) {
    return v < 0 ? 0 : v > 1 ? 1 : v;
}

} // namespace

std::unique_ptr<AviWaveRecord> AviCreateFile(const std::string& fileName, const WavFormat* format) {
    auto record = std::make_unique<AviWaveRecord>(fileName);
    if (format) record->format = *format;
    if (!record->writer.Open(record->format)) return nullptr;
    return record;
}

int32_t AviAddWaveRange(AviWaveInfo* info, AviWaveRecord* record, const char* wavFile, double a,
                        double b) {
    if (!record) return kAviErrBadHandle;
    if (!wavFile) return kAviErrBadParam;
    if (record->failed) return kAviErrError;
    uint64_t fileSize = 0;
    auto file = openRegular(wavFile, &fileSize);
    if (!file) {
        record->failed = true;
        return kAviErrFileOpen;
    }
    const std::optional<WavLayout> layout = ReadWavLayout(file.Get(), fileSize);
    if (!layout) return kAviErrBadFormat;
    const WavFormat& f = layout->format;
    if (record->format.nChannels == 0) record->format = f;
    if (info) {
        info->nChannels = f.nChannels;
        info->wBitsPerSample = f.wBitsPerSample;
    }
    if (!(f == record->format)) return kAviErrBadFormat;
    if (std::isnan(a) || std::isnan(b)) return kAviErrBadParam;

    // The sample bytes less two, as canonical files have always been cut. Both ends fall on
    // a block: a piece of a sample frame at the end is a packet no decoder takes.
    const int64_t d = int64_t(layout->dataSize) - 2;
    const int64_t block = f.nBlockAlign;
    const int64_t start = block * (int64_t(double(d) * clampFraction(a)) / block);
    const int64_t cut = int64_t(clampFraction(b) * double(d));
    const int64_t count = block * ((d - cut - start) / block);
    if (count <= 0) return kAviErrBadParam;

    record->writer.SetFormat(record->format);
    if (fseeko(file.Get(), off_t(layout->dataOffset + uint64_t(start)), SEEK_SET) != 0) {
        record->failed = true;
        return kAviErrError;
    }
    std::vector<uint8_t> buffer(size_t(1) << 16);
    for (int64_t left = count; left > 0;) {
        const size_t step = size_t(std::min<int64_t>(left, int64_t(buffer.size())));
        if (std::fread(buffer.data(), 1, step, file.Get()) != step) {
            record->failed = true;
            return kAviErrError;
        }
        if (!record->writer.Write(buffer.data(), step)) {
            record->failed = true;
            return kAviErrFileWrite;
        }
        left -= int64_t(step);
    }
    record->sampleTotal += d * 8 / f.wBitsPerSample;
    return 0;
}

int32_t AviCloseFile(std::unique_ptr<AviWaveRecord> record) {
    if (!record) return kAviErrBadHandle;
    // A file that failed or got no sound is not left behind as a WAV.
    if (record->failed || record->sampleTotal == 0) {
        record->writer.Abandon();
        return kAviErrError;
    }
    return record->writer.Finish() ? 0 : kAviErrFileWrite;
}
