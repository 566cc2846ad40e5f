#pragma once

#include "image/ImageState.h"
#include "image/LayerOrder.h"

#include <cstdint>

// One link of one record, written as a fixture builds an order by hand or a damaged file
// leaves it; the other link stays.
inline void SetPrevLink(LayerRecord& record, int prev) {
    LayerOrder::SetLinks(record, {static_cast<int16_t>(prev), record.NextLayer()});
}

inline void SetNextLink(LayerRecord& record, int next) {
    LayerOrder::SetLinks(record, {record.PrevLayer(), static_cast<int16_t>(next)});
}
