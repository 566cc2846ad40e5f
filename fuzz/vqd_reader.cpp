// Feeds arbitrary bytes to the layered file reader as a file.
#include "document/VqdFormat.h"
#include "platform/Files.h"
#include "platform/PlanePool.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ReleaseKeptPlanesLast planesGoBack; // the input's planes go back at its end, as on a close
    if (size == 0) return 0;
    FileStream file(fmemopen(const_cast<uint8_t*>(data), size, "rb"));
    if (!file) return 0;
    auto state = std::make_unique<ImageState>();
    int head = kNoLayer, current = kNoLayer;
    const VqdStatus status = ReadVqdStream(file.Get(), u"/fuzz.vqd", *state, head, current);
    file.Reset();
    if (status != VqdStatus::kOk) return 0;
    // Touch the last byte of every plane the reader claims to hold.
    volatile uint8_t sum = 0;
    for (int layer = head; layer != kNoLayer; layer = state->layers[layer].NextLayer()) {
        const LayerRecord& r = state->layers[layer];
        sum = static_cast<uint8_t>(sum + r.colourRows[r.colourBytes - 1] +
                                   r.alphaPlane[r.alphaBytes - 1] + r.effectPlane[r.alphaBytes - 1]);
        if (r.textBuffer) sum = static_cast<uint8_t>(sum + r.textBuffer[r.textLength]);
    }
    (void)sum;
    return 0;
}
