// Reads a layered file, builds the layer panel's row of every layer in its list, draws
// each thumbnail and exchanges every pair of slots, as a crafted file's links allow.
#include "document/VqdFormat.h"
#include "image/LayerOrder.h"
#include "image/LayerStack.h"
#include "image/ZuGrim.h"
#include "platform/Files.h"
#include "platform/PlanePool.h"
#include "platform/Surface.h"
#include "shell/LayerPanelRows.h"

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

    ZuGrim engine(kFormatBmp);
    Surface thumb(LayerRows::kThumbSize, LayerRows::kThumbSize);
    const LayerStack stack(*state, head);
    volatile size_t sum = 0;
    for (int row = 0; row < LayerRows::kMaxRows; ++row) {
        const int layer = stack.GetLayerAfter(head, row);
        if (layer == kNoLayer || !stack.IsLayerInList(layer)) continue;
        const LayerRecord& record = state->layers[size_t(layer)];
        const LayerRows::RowText text = LayerRows::MakeRowText(record);
        sum = sum + text.label.size() + text.preview.size() +
              size_t(stack.GetLayerDistance(head, layer));
        if (const auto place = LayerRows::ThumbRect(record.width, record.height))
            engine.DrawLayerThumbDirect(&thumb, *state, layer, place->x, place->y, place->width,
                                        place->height);
    }
    // Most pairs are refused; what is asked is that no exchange harms the order.
    for (int c = -1; c <= kMaxLayers; ++c)
        for (int t = -1; t <= kMaxLayers; ++t)
            (void)LayerOrder(*state, head).Exchange(c, t);
    (void)sum;
    return 0;
}
