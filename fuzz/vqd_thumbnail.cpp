// Feeds arbitrary bytes to the browser's and the preview's checked native-file reader.
#include "shell/BrowserRules.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    for (VqdFit fit : {VqdFit::Cell, VqdFit::Preview}) {
        FILE* file = fmemopen(const_cast<uint8_t*>(data), size, "rb");
        if (!file) return 0;
        ThumbnailPixels pixels;
        VqdPictureInfo info;
        if (ReadVqdThumbnail(file, fit, pixels, &info)) {
            volatile uint32_t sum = 0;
            for (uint32_t p : pixels.pixels) sum = sum + p;
            (void)sum;
        }
        std::fclose(file);
    }
    return 0;
}
