#include "document/StateCopy.h"

#include "image/ZuGrim.h"

#include <algorithm>
#include <cstring>
#include <new>

template <typename T>
std::unique_ptr<T[]> CopyBuffer(const T* source, int64_t count, bool& failed) {
    if (!source || count <= 0) return nullptr;
    std::unique_ptr<T[]> copy(new (std::nothrow) T[static_cast<size_t>(count)]);
    if (!copy) {
        failed = true;
        return nullptr;
    }
    std::memcpy(copy.get(), source, static_cast<size_t>(count) * sizeof(T));
    return copy;
}

template std::unique_ptr<uint8_t[]> CopyBuffer(const uint8_t*, int64_t, bool&);
template std::unique_ptr<char16_t[]> CopyBuffer(const char16_t*, int64_t, bool&);
template std::unique_ptr<RgbQuad[]> CopyBuffer(const RgbQuad*, int64_t, bool&);

bool CopyLayerRecord(LayerRecord& target, const LayerRecord& source) {
    if (&target == &source) return true;
    bool failed = false;
    auto colour = CopyBuffer(source.colourRows.get(), source.colourBytes, failed);
    auto alpha = CopyBuffer(source.alphaPlane.get(), source.alphaBytes, failed);
    auto effect = CopyBuffer(source.effectPlane.get(), source.alphaBytes, failed);
    auto text = CopyBuffer(source.textBuffer.get(), source.textLength, failed);
    if (failed) return false;
    target.CopyFieldsFrom(source);
    target.colourRows = std::move(colour);
    target.alphaPlane = std::move(alpha);
    target.effectPlane = std::move(effect);
    target.textBuffer = std::move(text);
    return true;
}

bool CopyImageState(ImageState& target, const ImageState& source) {
    if (&target == &source) return true;
    // Built aside and moved in whole, so a failure leaves the target untouched.
    ImageState copy;
    bool failed = false;
    copy.workColour = CopyBuffer(source.workColour.get(), source.workSize, failed);
    copy.workAlpha = CopyBuffer(source.workAlpha.get(), source.workAlphaBytes, failed);
    copy.palette = CopyBuffer(source.palette.get(), source.paletteEntries, failed);
    copy.selectionMask = CopyBuffer(source.selectionMask.get(), source.maskBytes, failed);
    if (failed) return false;
    for (int i = 0; i < kMaxLayers; ++i)
        if (!CopyLayerRecord(copy.layers[i], source.layers[i])) return false;

    std::copy(std::begin(source.imageName), std::end(source.imageName), copy.imageName);
    copy.canvasHeight = source.canvasHeight;
    copy.canvasWidth = source.canvasWidth;
    copy.originX = source.originX;
    copy.originY = source.originY;
    copy.sourceType = source.sourceType;
    copy.paletteEntries = source.paletteEntries;
    copy.bitsPerPixel = source.bitsPerPixel;
    copy.imageBytes = source.imageBytes;
    copy.pixelCount = source.pixelCount;
    copy.workSize = source.workSize;
    std::copy(std::begin(source.reserved248), std::end(source.reserved248), copy.reserved248);
    copy.maskWidth = source.maskWidth;
    copy.maskHeight = source.maskHeight;
    copy.maskBytes = source.maskBytes;
    copy.maskX = source.maskX;
    copy.maskY = source.maskY;
    copy.documentSerial = source.documentSerial;
    copy.workAlphaBytes = source.workAlphaBytes;
    target = std::move(copy);
    return true;
}
