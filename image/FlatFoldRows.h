#pragma once

#include "platform/DibTypes.h"

#include <cstdint>

// One row of a layer folded into a row of premultiplied BGRA pixels by the normal rule, as
// the canvas composite at zoom 1 does it: per colour byte d = trunc(w x s + r x d) in floats
// with w the layer's weight of the pixel's alpha and r = 1 - w (the head layer: r = 0 and
// only where the alpha is not 0), and the fourth byte combined with the alpha.
struct LayerFold {
    float weight[256];
    float rest[256];
    float opacity = 1.0f;
    bool head = false;
    // The vector kernel computes these very weights, so it may run instead of the plain one.
    bool vectorWeights = false;
    // The colour of a text or balloon layer, blue first.
    uint8_t constant[3] = {0, 0, 0};
};

// The weights of a layer of this transparency (0 opaque .. 255 invisible).
LayerFold MakeLayerFold(uint8_t transparency, bool head);

// colour: count pixels of colourStep (3 or 4) bytes, blue first; null for the constant.
void FoldRowPlain(const LayerFold& fold, uint8_t* out, const uint8_t* colour, int colourStep,
                  const uint8_t* alpha, int count);
// The same bytes, eight pixels at a time where the processor can.
void FoldRow(const LayerFold& fold, uint8_t* out, const uint8_t* colour, int colourStep,
             const uint8_t* alpha, int count);

// A layer of blend mode 2..9 (never the head) folded in: over a drawn pixel the mode's rule
// byte by byte (from table[s x 256 + d] when there is one, else ZuGrim::BlendByte), over an
// empty one the normal rule.
void FoldModeRowPlain(const LayerFold& fold, int mode, const uint8_t* table, uint8_t* out,
                      const uint8_t* colour, int colourStep, const uint8_t* alpha, int count);
// The same bytes, eight pixels at a time where the processor can.
void FoldModeRow(const LayerFold& fold, int mode, const uint8_t* table, uint8_t* out,
                 const uint8_t* colour, int colourStep, const uint8_t* alpha, int count);

// The blue, green and red bytes of a palette index; black for an index past the palette.
inline void PaletteBgr(const RgbQuad* palette, int entries, int index, uint8_t* bgr) {
    if (palette && index < entries) {
        const RgbQuad& q = palette[index];
        bgr[0] = q.rgbBlue;
        bgr[1] = q.rgbGreen;
        bgr[2] = q.rgbRed;
    } else {
        bgr[0] = bgr[1] = bgr[2] = 0;
    }
}
