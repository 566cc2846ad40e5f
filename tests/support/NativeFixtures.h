#pragma once

#include "CraftedLinks.h"
#include "document/VqdFormat.h"
#include "image/ImageState.h"
#include "image/LayerStack.h"
#include "image/ZuGrim.h"
#include "platform/Files.h"
#include "platform/Utf.h"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

// A native file written as the document saves one: through a temporary file that takes the
// name only when whole, with the target's absolute path as the picture name.
inline VqdStatus WriteVqdAt(std::u16string_view path, const ImageState& state, int headLayer,
                            int currentLayer, std::span<const uint8_t> composite = {}) {
    SafeFileWriter writer(Utf16ToUtf8(path));
    if (!writer.Open()) return VqdStatus::kCannotOpen;
    const VqdStatus status =
        WriteVqdStream(writer.Stream(), VqdImageName(path), state, headLayer, currentLayer, composite);
    if (status != VqdStatus::kOk) return status;
    return writer.Commit() ? VqdStatus::kOk : VqdStatus::kWriteFailed;
}

// Native files for the browser and preview tests: a 24-bit flat picture whose stored row y
// (0 at the bottom) and column x hold colour(x, y) as 0x00RRGGBB, and one 1 x 1 layer.
template <typename Colour>
bool WriteNativePicture(const std::string& path, int width, int height, Colour colour) {
    if (width <= 0 || height <= 0) return false;
    const int rowBytes = ZuGrim::CalcRowBytes(24, width);
    // The composite the document hands over: 32 bits a pixel, bottom row first.
    std::vector<uint8_t> composite(size_t(width) * size_t(height) * 4);
    uint8_t* p = composite.data();
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x, p += 4) {
            const uint32_t c = colour(x, y);
            p[0] = uint8_t(c);
            p[1] = uint8_t(c >> 8);
            p[2] = uint8_t(c >> 16);
            p[3] = 0xFF;
        }
    ImageState state;
    state.canvasWidth = width;
    state.canvasHeight = height;
    state.bitsPerPixel = 24;
    state.imageBytes = rowBytes * height;
    // One small layer: the thumbnail readers never look past the flat picture.
    LayerStack::InitArgs layer;
    layer.slot = 0;
    layer.width = 1;
    layer.height = 1;
    layer.canvasWidth = width;
    layer.canvasHeight = height;
    layer.kind = kLayerRaster;
    if (!LayerStack(state, 0).InitLayer(layer)) return false;
    state.layers[0].inUse = 1;
    SetPrevLink(state.layers[0], kNoLayer);
    SetNextLink(state.layers[0], kNoLayer);
    return WriteVqdAt(Utf8ToUtf16(path), state, 0, 0, composite) == VqdStatus::kOk;
}

inline uint32_t PatternColour(int x, int y) {
    return uint32_t((x * 7) & 0xFF) << 16 | uint32_t((y * 5) & 0xFF) << 8 | uint32_t((x + y) & 0xFF);
}

// Where the 256-byte header starts in a native file's bytes: after the version line.
inline size_t NativeHeaderOffset(const std::vector<uint8_t>& bytes) {
    size_t i = 1; // the leading line feed
    int numbers = 0;
    while (i < bytes.size() && numbers < 3) {
        while (i < bytes.size() && bytes[i] == ' ') ++i;
        if (i < bytes.size() && bytes[i] == '-') ++i;
        while (i < bytes.size() && bytes[i] >= '0' && bytes[i] <= '9') ++i;
        ++numbers;
    }
    return i;
}
