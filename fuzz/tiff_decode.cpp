// Feeds arbitrary bytes to the TIFF reader as a stdio stream.
#include "image/ZuGrimFile.h"
#include "image/codecs/ZuGrimTIF.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    FILE* file = fmemopen(const_cast<uint8_t*>(data), size, "rb");
    if (!file) return 0;
    {
        ZuGrimFile stream;
        stream.AttachFile(file);
        ZuGrimTIF codec;
        if (codec.Decode(stream) && codec.GetWidth() * static_cast<int64_t>(codec.GetHeight()) <= 4096 * 4096) {
            // A decoded picture must survive the turns the reader uses.
            codec.Rotate90Left();
            codec.FlipHorizontal();
        }
    }
    std::fclose(file);
    return 0;
}
