#pragma once

#include "image/ImageState.h"

#include <type_traits>

// A copy of a layer into buffers of its own. The sizes are the record's own fields
// (colourBytes, alphaBytes, textLength), which every buffer matches. On failure (memory) the
// target is as it was.
bool CopyLayerRecord(LayerRecord& target, const LayerRecord& source);
// The same copy for a target whose colour and alpha planes the caller has already brought
// to the source's bytes in a pass of its own: the fields, the effect plane and the text.
// False, with the target as it was, when those planes are not of the source's sizes or
// memory runs out.
bool CopyLayerRecordBesidePlanes(LayerRecord& target, const LayerRecord& source);

// How a layer holds count items of T: its planes of bytes come from the plane pool.
template <typename T>
using HeldItems = std::conditional_t<std::is_same_v<T, uint8_t>, PlaneBytes, std::unique_ptr<T[]>>;

// A new buffer holding count items of source, or null for no source or no items; failed
// tells an allocation that ran out of memory apart from an empty copy.
template <typename T> HeldItems<T> CopyBuffer(const T* source, int64_t count, bool& failed);
