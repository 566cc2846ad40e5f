#pragma once

#include "image/ImageState.h"

// Copies of layers and layer stacks into buffers of their own. The sizes are the record's
// own fields (colourBytes, alphaBytes, textLength; workSize, workAlphaBytes, maskBytes,
// paletteEntries), which every buffer matches. On failure (memory) the target is as it was.
bool CopyLayerRecord(LayerRecord& target, const LayerRecord& source);
bool CopyImageState(ImageState& target, const ImageState& source);

// A new buffer holding count items of source, or null for no source or no items; failed
// tells an allocation that ran out of memory apart from an empty copy.
template <typename T>
std::unique_ptr<T[]> CopyBuffer(const T* source, int64_t count, bool& failed);
