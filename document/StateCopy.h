#pragma once

#include "image/ImageState.h"

// A copy of a layer into buffers of its own. The sizes are the record's own fields
// (colourBytes, alphaBytes, textLength), which every buffer matches. On failure (memory) the
// target is as it was.
bool CopyLayerRecord(LayerRecord& target, const LayerRecord& source);

// A new buffer holding count items of source, or null for no source or no items; failed
// tells an allocation that ran out of memory apart from an empty copy.
template <typename T>
std::unique_ptr<T[]> CopyBuffer(const T* source, int64_t count, bool& failed);
