#pragma once

#include <cstdint>
#include <optional>

// The largest picture the program makes or accepts from outside.
constexpr int64_t kMaxPictureSide = 32767;
constexpr int64_t kMaxPicturePixels = int64_t(1) << 28;

// a x b in 64 bits, or nothing when either factor is negative or the product exceeds limit.
[[nodiscard]] inline std::optional<int64_t> CheckedProduct(int64_t a, int64_t b,
                                                           int64_t limit = INT64_MAX) {
    if (a < 0 || b < 0) return std::nullopt;
    if (a != 0 && b > limit / a) return std::nullopt;
    return a * b;
}

// Null when a picture of width x height pixels may be made, else why not.
[[nodiscard]] inline const char* PictureSizeError(int64_t width, int64_t height) {
    if (width <= 0 || height <= 0) return "invalid image size";
    if (width > kMaxPictureSide || height > kMaxPictureSide || width * height > kMaxPicturePixels)
        return "image too large";
    return nullptr;
}
