#pragma once

#include <cstdint>

// Palette indices in a row of 1, 4 or 8 bits per pixel, packed most significant bits first
// (pixel 0 of a byte in bit 7, or in the high nibble). Other depths read 0 and write nothing.

inline uint8_t ReadPackedIndex(const uint8_t* row, int bits, int64_t x) {
    switch (bits) {
    case 8:
        return row[x];
    case 4:
        return (x & 1) ? (row[x >> 1] & 0x0F) : (row[x >> 1] >> 4);
    case 1:
        return (row[x >> 3] >> (7 - (x & 7))) & 1;
    default:
        return 0;
    }
}

// Keeps the other pixels of the byte.
inline void WritePackedIndex(uint8_t* row, int bits, int64_t x, uint8_t index) {
    switch (bits) {
    case 8:
        row[x] = index;
        break;
    case 4: {
        uint8_t& b = row[x >> 1];
        b = (x & 1) ? static_cast<uint8_t>((b & 0xF0) | (index & 0x0F))
                    : static_cast<uint8_t>((b & 0x0F) | (index << 4));
        break;
    }
    case 1: {
        const auto bit = static_cast<uint8_t>(0x80 >> (x & 7));
        uint8_t& b = row[x >> 3];
        b = (index & 1) ? static_cast<uint8_t>(b | bit) : static_cast<uint8_t>(b & ~bit);
        break;
    }
    default:
        break;
    }
}
