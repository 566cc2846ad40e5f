#pragma once

#include <cstdint>

// The device-independent bitmap records of the BMP format and the clipboard: the fields
// in the order and at the byte offsets the file format gives them. They are never read or
// written as raw structs: Load/Store convert each field from and to its little-endian bytes.

struct BitmapFileHeader {
    static constexpr int kBytes = 14;

    uint16_t bfType = 0;
    uint32_t bfSize = 0;
    uint16_t bfReserved1 = 0;
    uint16_t bfReserved2 = 0;
    uint32_t bfOffBits = 0;

    static BitmapFileHeader Load(const uint8_t* bytes);
    void Store(uint8_t* bytes) const;
};

struct BitmapInfoHeader {
    static constexpr int kBytes = 40;

    uint32_t biSize = 0;
    int32_t biWidth = 0;
    int32_t biHeight = 0;
    uint16_t biPlanes = 0;
    uint16_t biBitCount = 0;
    uint32_t biCompression = 0;
    uint32_t biSizeImage = 0;
    int32_t biXPelsPerMeter = 0;
    int32_t biYPelsPerMeter = 0;
    uint32_t biClrUsed = 0;
    uint32_t biClrImportant = 0;

    static BitmapInfoHeader Load(const uint8_t* bytes);
    void Store(uint8_t* bytes) const;
};

// Compression codes of biCompression.
enum : uint32_t { kBiRgb = 0, kBiRle8 = 1, kBiRle4 = 2, kBiBitfields = 3 };

// One palette entry as stored: blue, green, red, reserved.
struct RgbQuad {
    uint8_t rgbBlue = 0;
    uint8_t rgbGreen = 0;
    uint8_t rgbRed = 0;
    uint8_t rgbReserved = 0;
};
static_assert(sizeof(RgbQuad) == 4, "palette entries are stored four bytes apart");
