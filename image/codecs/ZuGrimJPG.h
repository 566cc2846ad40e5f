#pragma once

#include "image/ZuGrim.h"

// JPEG through libjpeg: reads greyscale, colour and CMYK files into 8- and 24-bit
// pictures; writes grey-ramp pictures as one-component and all others as colour
// progressive JFIF files at the picture's quality and resolution, without subsampling.
// The caller's stream is only read or written, never closed or taken over.
class ZuGrimJPG : public ZuGrim {
public:
    ZuGrimJPG() : ZuGrim(kFormatJpeg) {}

    // On false the reason is in m_szLastError and nothing is written when the picture
    // has a palette other than the identity grey ramp.
    bool Encode(ZuGrimFile& file);
    // On false the reason is in m_szLastError.
    bool Decode(ZuGrimFile& file);
};
