#pragma once

// The photograph the whole-task and growth benchmarks open: gradients with a little grain,
// written as a camera writes it (one sequential scan, quality 90).

#include "image/FormatTable.h"
#include "image/ZuGrim.h"
#include "platform/Utf.h"

#include "bench/BenchSupport.h"

#include <string>

inline bool WritePhotoJpeg(const std::string& path, int width, int height) {
    ZuGrim photo(width, height, 24, kFormatBmp);
    if (!photo.HasPicture()) return false;
    for (int y = 0; y < height; ++y) {
        uint8_t* row = photo.m_pBits + int64_t(y) * photo.m_nRowBytes;
        for (int x = 0; x < width; ++x) {
            const uint32_t n = HashNoise(uint32_t(x), uint32_t(y));
            row[3 * x] = uint8_t(int64_t(x) * 200 / width + (n & 15));
            row[3 * x + 1] = uint8_t(int64_t(y) * 180 / height + ((n >> 8) & 15));
            row[3 * x + 2] = uint8_t(int64_t(x + y) * 150 / (width + height) + ((n >> 16) & 15));
        }
    }
    photo.m_nJpegQuality = 90;
    photo.m_bJpegSequential = true;
    return photo.Save(Utf8ToUtf16(path), kFormatJpeg);
}
