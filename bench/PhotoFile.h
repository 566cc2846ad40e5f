#pragma once

// The synthetic photograph the window and memory benchmarks open: a JPEG at quality 90
// that varies like a photograph, made by the program's own writer.

#include "bench/BenchSupport.h"
#include "image/ZuGrim.h"
#include "platform/Utf.h"

#include <cstdint>
#include <string>

inline bool WritePhotoJpeg(const std::string& path, int width, int height) {
    ZuGrim picture(width, height, 24, kFormatJpeg);
    if (!picture.HasPicture()) return false;
    for (int y = 0; y < height; ++y) {
        uint8_t* row = picture.GetPixelBits() + int64_t(y) * picture.m_nRowBytes;
        for (int x = 0; x < width; ++x) {
            const uint32_t n = HashNoise(uint32_t(x / 3), uint32_t(y / 3));
            row[x * 3] = uint8_t(x * 200 / width + (n & 31));
            row[x * 3 + 1] = uint8_t(y * 180 / height + ((n >> 8) & 31));
            row[x * 3 + 2] = uint8_t((x + y) * 150 / (width + height) + (n >> 27));
        }
    }
    picture.m_nJpegQuality = 90;
    return picture.Save(Utf8ToUtf16(path), kFormatJpeg);
}
