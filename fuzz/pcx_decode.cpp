// Feeds arbitrary bytes to the PCX reader as a file.
#include "image/ZuGrim.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    FILE* file = fmemopen(const_cast<uint8_t*>(data), size, "rb");
    if (!file) return 0;
    ZuGrim image(kFormatBmp);
    if (image.DecodeStream(file, kFormatPcx)) {
        // Touch every row so a wrong size shows up under the sanitizer.
        volatile uint8_t sum = 0;
        const uint8_t* bits = image.GetPixelBits();
        for (uint32_t i = 0; i < image.m_head.biSizeImage; i += 61) sum = static_cast<uint8_t>(sum + bits[i]);
        (void)sum;
    }
    std::fclose(file);
    return 0;
}
