#pragma once

#include "image/ZuGrim.h"

#include <cstddef>
#include <cstdint>

// Sets one pixel of a test picture to colour (0x00RRGGBB): the nearest palette entry of an
// indexed picture, the blue, green and red bytes of a true-colour one. Outside: nothing.
inline void PaintPixel(ZuGrim& picture, int x, int y, RgbValue colour) {
    if (!picture.HasPicture() || !picture.IsInside(x, y)) return;
    if (picture.GetBpp() <= 8) {
        picture.SetPixelIndex(x, y, picture.FindClosestPaletteIndex(colour));
        return;
    }
    uint8_t* p = picture.m_pBits + size_t(y) * size_t(picture.m_nRowBytes) +
                 size_t(x) * size_t(picture.GetBpp() / 8);
    p[0] = uint8_t(colour);
    p[1] = uint8_t(colour >> 8);
    p[2] = uint8_t(colour >> 16);
}
