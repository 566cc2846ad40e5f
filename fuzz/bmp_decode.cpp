// Any bytes through the BMP reader: it must refuse or decode them without reading or
// writing outside its buffers.
#include "fuzz/FuzzInput.h"
#include "image/codecs/ZuGrimBMP.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzInput input(data, size);
    if (!input) return 0;
    ZuGrimBMP codec;
    if (codec.Decode(input.Stream())) TouchRows(codec);
    return 0;
}
