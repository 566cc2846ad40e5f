#pragma once

#include "image/ZuGrim.h"

#include <array>
#include <cstdint>
#include <memory>

// What the channel viewer shows, made by the document for one opening: the work image
// as 24-bit rows (no picture when the work image is not canvas-sized) and the current
// layer's red, green and blue as planes of canvas width x height bytes and as pictures.
struct ChannelPictures {
    int width = 0;
    int height = 0;
    std::unique_ptr<ZuGrim> composite;
    std::array<std::unique_ptr<ZuGrim>, 3> channels;
    std::array<PlaneBytes, 3> planes;
    // A row went into layer slot 0 during the opening.
    bool slotWritten = false;

    // Row 0 the composite, 1..3 red, green, blue; null when the row has no picture.
    const ZuGrim* Row(int row) const {
        const ZuGrim* picture = row == 0               ? composite.get()
                                : row >= 1 && row <= 3 ? channels[size_t(row - 1)].get()
                                                       : nullptr;
        return picture && picture->HasPicture() ? picture : nullptr;
    }
};
