// Feeds arbitrary bytes to the TIFF reader as a stdio stream.
#include "fuzz/FuzzInput.h"
#include "image/codecs/ZuGrimTIF.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzInput input(data, size);
    if (!input) return 0;
    ZuGrimTIF codec;
    if (codec.Decode(input.Stream()) && codec.GetWidth() * static_cast<int64_t>(codec.GetHeight()) <= 4096 * 4096) {
        // A decoded picture must survive the turns the reader uses. A turn that runs out of
        // memory leaves the picture as it was, which is an answer too.
        (void)codec.Rotate90Left();
        (void)codec.FlipHorizontal();
        TouchRows(codec);
    }
    return 0;
}
