// Feeds arbitrary bytes to the flat-picture reader of the browser and the open preview.
#include "document/VqdFormat.h"
#include "image/ZuGrim.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    FILE* file = fmemopen(const_cast<uint8_t*>(data), size, "rb");
    if (!file) return 0;
    ZuGrim picture(kFormatBmp);
    const VqdStatus status = ReadVqdFlatStream(file, picture);
    std::fclose(file);
    if (status == VqdStatus::kOk) {
        volatile uint8_t sum = 0;
        const uint8_t* bits = picture.GetPixelBits();
        for (uint32_t i = 0; i < picture.m_head.biSizeImage; i += 61) sum = static_cast<uint8_t>(sum + bits[i]);
        (void)sum;
    }
    return 0;
}
