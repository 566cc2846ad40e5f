/*
 * Converts the two bitmap headers between structs and their little-endian bytes, field by field at
 * fixed offsets. Load and Store must keep the same offsets, and the caller provides 14 bytes for
 * the file header and 40 for the info header.
 */
#include "platform/DibTypes.h"

#include "platform/ByteOrder.h"

BitmapFileHeader BitmapFileHeader::Load(const uint8_t* b) {
    BitmapFileHeader h;
    h.bfType = LoadLE16(b);
    // The size sits at offset 2 with no padding before it, which is why the struct is not simply
    // copied.
    h.bfSize = LoadLE32(b + 2);
    h.bfReserved1 = LoadLE16(b + 6);
    h.bfReserved2 = LoadLE16(b + 8);
    h.bfOffBits = LoadLE32(b + 10);
    return h;
}

void BitmapFileHeader::Store(uint8_t* b) const {
    StoreLE16(b, bfType);
    StoreLE32(b + 2, bfSize);
    StoreLE16(b + 6, bfReserved1);
    StoreLE16(b + 8, bfReserved2);
    StoreLE32(b + 10, bfOffBits);
}

BitmapInfoHeader BitmapInfoHeader::Load(const uint8_t* b) {
    BitmapInfoHeader h;
    h.biSize = LoadLE32(b);
    h.biWidth = LoadLE32Signed(b + 4);
    // Read as signed because a negative height marks a bitmap stored from the top row down.
    h.biHeight = LoadLE32Signed(b + 8);
    h.biPlanes = LoadLE16(b + 12);
    h.biBitCount = LoadLE16(b + 14);
    h.biCompression = LoadLE32(b + 16);
    h.biSizeImage = LoadLE32(b + 20);
    h.biXPelsPerMeter = LoadLE32Signed(b + 24);
    h.biYPelsPerMeter = LoadLE32Signed(b + 28);
    h.biClrUsed = LoadLE32(b + 32);
    h.biClrImportant = LoadLE32(b + 36);
    return h;
}

void BitmapInfoHeader::Store(uint8_t* b) const {
    StoreLE32(b, biSize);
    StoreLE32(b + 4, biWidth);
    StoreLE32(b + 8, biHeight);
    StoreLE16(b + 12, biPlanes);
    StoreLE16(b + 14, biBitCount);
    StoreLE32(b + 16, biCompression);
    StoreLE32(b + 20, biSizeImage);
    StoreLE32(b + 24, biXPelsPerMeter);
    StoreLE32(b + 28, biYPelsPerMeter);
    StoreLE32(b + 32, biClrUsed);
    StoreLE32(b + 36, biClrImportant);
}
