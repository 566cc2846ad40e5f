// Feeds arbitrary bytes to the browser's and the preview's checked native-file reader.
#include "platform/Files.h"
#include "platform/PlanePool.h"
#include "shell/BrowserRules.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ReleaseKeptPlanesLast planesGoBack; // the input's planes go back at its end, as on a close
    if (size == 0) return 0;
    for (VqdFit fit : {VqdFit::Cell, VqdFit::Preview}) {
        const FileStream file(fmemopen(const_cast<uint8_t*>(data), size, "rb"));
        if (!file) return 0;
        ThumbnailPixels pixels;
        VqdPictureInfo info;
        if (ReadVqdThumbnail(file.Get(), fit, pixels, &info)) {
            volatile uint32_t sum = 0;
            for (uint32_t p : pixels.pixels) sum = sum + p;
            (void)sum;
        }
    }
    return 0;
}
