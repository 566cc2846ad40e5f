// Any bytes through the BMP reader: it must refuse or decode them without reading or
// writing outside its buffers.
#include "image/ZuGrimFile.h"
#include "image/codecs/ZuGrimBMP.h"

#include <cstdio>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    FILE* file = fmemopen(const_cast<uint8_t*>(data), size, "rb");
    if (!file) return 0;
    {
        ZuGrimFile stream;
        stream.AttachFile(file);
        ZuGrimBMP codec;
        codec.Decode(stream);
    }
    std::fclose(file);
    return 0;
}
