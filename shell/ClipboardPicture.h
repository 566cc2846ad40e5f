#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

// The width and height a clipboard picture's header gives, as stored (a top-down picture
// has a negative height). The block comes from any program: nothing unless it holds a
// whole header of at least 40 bytes that says so.
struct DibPictureSize {
    int width = 0;
    int height = 0;
};
std::optional<DibPictureSize> ReadDibPictureSize(const uint8_t* block, size_t size);
