#pragma once

#include "ByteWriter.h"

#include <cstdint>
#include <vector>

// A 24-bit BMP file of width x height in one colour, as a file on disk holds it.
inline std::vector<uint8_t> BmpFile(int width, int height) {
    const int rowBytes = (width * 3 + 3) / 4 * 4;
    ByteWriter w;
    w.U8('B').U8('M').U32(uint32_t(54 + rowBytes * height)).U32(0).U32(54);
    w.U32(40).U32(uint32_t(width)).U32(uint32_t(height)).U16(1).U16(24).U32(0).U32(0);
    w.U32(2835).U32(2835).U32(0).U32(0);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x)
            w.U8(200).U8(100).U8(50);
        w.Zeros(size_t(rowBytes - width * 3));
    }
    return w.Data();
}
