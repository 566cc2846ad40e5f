// Feeds arbitrary bytes to the PCX reader as a file.
#include "fuzz/FuzzInput.h"
#include "image/ZuGrim.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzInput input(data, size);
    if (!input) return 0;
    ZuGrim image(kFormatBmp);
    if (image.DecodeStream(input.File(), kFormatPcx)) TouchRows(image);
    return 0;
}
