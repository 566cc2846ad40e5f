// Any bytes as a WAV file cut between two marks taken from the input itself. The reader must
// keep to the file, and a cut must either be refused or hold exactly the bytes it promised.
#include "platform/Files.h"
#include "platform/media/AviWave.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {

std::string scratchFile(const char* name) {
    static const std::string folder = [] {
        char pattern[] = "/tmp/brisca-fuzz-wav-XXXXXX";
        const char* made = mkdtemp(pattern);
        return std::string(made ? made : "/tmp");
    }();
    return folder + "/" + name;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    const double a = data[0] / 255.0;
    const double b = data[1] / 255.0;
    const std::string in = scratchFile("in.wav");
    const std::string out = scratchFile("out.wav");
    FileStream f = OpenFile(in, "wb");
    if (!f) return 0;
    std::fwrite(data + 2, 1, size - 2, f.Get());
    f.Reset();
    auto record = AviCreateFile(out);
    if (!record) return 0;
    AviWaveInfo info;
    const int32_t added = AviAddWaveRange(&info, record.get(), in.c_str(), a, b);
    const int32_t closed = AviCloseFile(std::move(record));
    if (added == 0 && closed == 0) {
        // The result is a canonical WAV that reads back.
        const FileStream result = OpenFile(out, "rb");
        if (!result) std::abort();
        std::fseek(result.Get(), 0, SEEK_END);
        const long length = std::ftell(result.Get());
        if (!ReadWavLayout(result.Get(), uint64_t(length))) std::abort();
    }
    unlink(out.c_str());
    return 0;
}
