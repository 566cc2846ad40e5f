#pragma once

#include "image/ZuGrim.h"

// ZSoft Paintbrush pictures, read only: run-length data of one to four planes, made into
// 1-, 4-, 8- or 24-bit pictures. 1-bit files of two to four planes and 2-bit files
// become 4-bit pictures with the header's 16-colour map.
class ZuGrimPCX : public ZuGrim {
public:
    ZuGrimPCX() : ZuGrim(kFormatPcx) {}

    // On false the reason is in m_szLastError and the object holds no picture.
    [[nodiscard]] bool Decode(ZuGrimFile& file);

    // Combines the 1-bit planes of one line (plane after plane, bytesPerLine bytes each)
    // into bytesPerLine x 8 indices, plane k giving bit k. False, with the reason in
    // m_szLastError, for samples of more than 1 bit or more than 4 planes.
    [[nodiscard]] bool PlanesToIndices(uint8_t* line, const uint8_t* planeData, int bytesPerLine,
                                       int planes, int bits);
    // Splits a single-plane line of bytesPerLine bytes into bytesPerLine x 8 / bits indices,
    // the leftmost pixel in the most significant bits. False, with the reason in
    // m_szLastError, for more than one plane or a sample size other than 1, 2, 4 or 8.
    [[nodiscard]] bool UnpackLine(uint8_t* line, const uint8_t* data, int bytesPerLine, int planes,
                                  int bits);
};
