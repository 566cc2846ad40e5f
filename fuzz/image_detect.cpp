// Any bytes through format detection, which offers them to every reader in turn.
#include "fuzz/FuzzInput.h"
#include "image/ZuGrim.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzInput input(data, size);
    if (!input) return 0;
    ZuGrim image(kFormatDetect);
    if (image.DecodeStream(input.File(), kFormatDetect)) TouchRows(image);
    return 0;
}
