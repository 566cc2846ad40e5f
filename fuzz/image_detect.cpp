// Any bytes through format detection, which offers them to every reader in turn.
#include "image/ZuGrim.h"

#include <cstdio>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    FILE* file = fmemopen(const_cast<uint8_t*>(data), size, "rb");
    if (!file) return 0;
    {
        ZuGrim image(kFormatDetect);
        image.DecodeStream(file, kFormatDetect);
    }
    std::fclose(file);
    return 0;
}
