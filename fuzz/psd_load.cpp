// Feeds arbitrary bytes to the PSD preview reader as a file.
#include "fuzz/FuzzInput.h"
#include "image/ZuGrim.h"
#include "image/codecs/PsdReader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzInput input(data, size);
    if (!input) return 0;
    CPsdReader reader;
    // Whatever the result, the picture, when one was made, is asked for next.
    (void)reader.Load(input.File());
    if (std::unique_ptr<ZuGrim> picture = reader.DetachBitmap()) TouchRows(*picture);
    return 0;
}
