// Any bytes as a movie for the frame grabber, read from memory through the same demuxer
// whitelist as files: open, length and three grabs must keep to their buffers.
#include "platform/media/MediaDetector.h"

#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    MediaDetector detector;
    if (!detector.OpenMemory(data, size)) return 0;
    const double length = detector.StreamLength();
    detector.FrameRate();
    std::vector<uint8_t> block;
    for (const double t : {0.0, length / 2, length + 1})
        if (detector.GetBitmapBits(t, 33, 17, block)) {
            volatile uint8_t sum = 0;
            for (uint8_t v : block)
                sum = uint8_t(sum + v);
        }
    return 0;
}
