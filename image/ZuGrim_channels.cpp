/*
 * Moves colour channels between a layer and one-byte planes of canvas size. SplitRGB reads a
 * layer's pixels through a LayerSource and spreads them over three planes owned by the caller, and
 * MakeChannelImage lays one such plane into its byte of an existing 24-bit picture. Both step
 * through a plane by canvas width with no row padding, so a plane filled by the first fits the
 * second.
 */
#include "image/ZuGrim.h"

#include "image/LayerRowAccess.h"

#include <algorithm>
#include <cstring>

bool ZuGrim::SplitRGB(const ImageState& state, int layer, uint8_t* red, uint8_t* green,
                      uint8_t* blue) const {
    if (layer < 0 || layer >= kMaxLayers) return false;
    const LayerRecord& r = state.layers[layer];
    if (IsTextKind(r.kind) || !r.colourRows) return false;
    const layer_rows::LayerSource source(*this, state, layer);
    const int width = state.canvasWidth, height = state.canvasHeight;
    if (width <= 0 || height <= 0) return false;
    uint8_t* planes[3] = {red, green, blue};
    // A null plane means that channel is not wanted. The others are cleared first, so canvas
    // pixels beside the layer read 0.
    for (uint8_t* plane : planes)
        if (plane) std::memset(plane, 0, size_t(int64_t(width) * height));
    // Layer column = canvas column - posX, layer row = canvas row + posY.
    const int64_t firstColumn = std::max<int64_t>(0, int64_t(r.posX));
    // With posX -3 and a layer 10 wide, canvas columns 0 to 6 take layer columns 3 to 9.
    const int64_t lastColumn = std::min<int64_t>(width, int64_t(r.posX) + source.Width());
    for (int y = 0; y < height; ++y) {
        const int64_t row = int64_t(y) + r.posY;
        if (row < 0 || row >= source.Height() || firstColumn >= lastColumn) continue;
        const int64_t offset = int64_t(y) * width;
        for (int64_t x = firstColumn; x < lastColumn; ++x) {
            uint8_t bgr[3];
            source.Colour(int(x - r.posX), int(row), bgr);
            if (red) red[offset + x] = bgr[2];
            if (green) green[offset + x] = bgr[1];
            if (blue) blue[offset + x] = bgr[0];
        }
    }
    return true;
}

bool ZuGrim::MakeChannelImage(const ImageState& state, int, const uint8_t* plane, int channel) {
    if (!plane || channel < 0 || channel > 2 || !HasPicture() || GetBpp() != 24 ||
        GetWidth() != state.canvasWidth || GetHeight() != state.canvasHeight)
        return false;
    const int width = GetWidth();
    // Rows hold blue, green, red: red sits in the third byte.
    const int place = 2 - channel;
    for (int y = 0; y < GetHeight(); ++y) {
        uint8_t* out = GetPixelBits() + int64_t(y) * m_nRowBytes;
        const uint8_t* in = plane + int64_t(y) * width;
        // Clearing the row leaves the two other channels at 0, so the picture shows one pure
        // colour.
        std::memset(out, 0, size_t(width) * 3);
        for (int x = 0; x < width; ++x)
            out[x * 3 + place] = in[x];
    }
    return true;
}
