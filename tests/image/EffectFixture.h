/*
 * Builds the document that the effect and fill tests work on: one layer with colour rows and an
 * alpha plane, a selection mask, and the work buffers that effects write to. Set, SetAlpha and
 * SetMask change the layer or the mask, and Work and WorkAlpha read the work buffers. The two
 * sides meet only in LoadWork, so a test that draws on the layer calls it again before running an
 * effect.
 */
#pragma once

#include "image/ImageState.h"
#include "image/LayerStack.h"
#include "image/ZuGrim.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>

// A one-layer 24-bit document in slot 0 with its work buffers loaded from the layer, as
// the edit bracket leaves them before an effect runs.
struct EffectFixture {
    std::unique_ptr<ImageState> state = std::make_unique<ImageState>();
    ZuGrim engine{kFormatBmp};
    int width = 0;
    int height = 0;

    EffectFixture(int w, int h, RgbValue colour = 0, uint8_t alpha = 255, int bits = 24,
                  int paletteEntries = 0, uint8_t kind = kLayerRaster)
        : width(w), height(h) {
        LayerStack::InitArgs a;
        a.slot = 0;
        a.width = w;
        a.height = h;
        a.alphaFill = alpha;
        a.bitsPerPixel = bits;
        a.paletteEntries = paletteEntries;
        a.paletteMode = paletteEntries ? 1 : 2;
        a.kind = kind;
        EXPECT_TRUE(LayerStack(*state, 0).InitLayer(a));
        // Set writes three bytes per pixel, so palette and text layers are left as InitLayer made
        // them.
        if (bits == 24 && !IsTextKind(kind))
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x)
                    Set(x, y, colour);
        LoadWork();
    }

    LayerRecord& Layer() { return state->layers[0]; }

    void Set(int x, int y, RgbValue c) {
        // Rows advance by rowBytes, which may include padding, whereas the alpha plane and mask
        // are packed with width bytes a row.
        uint8_t* p = Layer().colourRows.get() + y * Layer().rowBytes + x * 3;
        p[0] = uint8_t(c);
        p[1] = uint8_t(c >> 8);
        p[2] = uint8_t(c >> 16);
    }
    void SetAlpha(int x, int y, uint8_t a) { Layer().alphaPlane[y * width + x] = a; }
    void SetMask(int x, int y, uint8_t m) { state->selectionMask[y * width + x] = m; }

    // The top byte is cut off so that results compare equal to plain three-channel colours.
    RgbValue Work(int x, int y) const {
        return engine.GetWorkPixelColor(*state, 0, x, y) & 0xFFFFFF;
    }
    uint8_t WorkAlpha(int x, int y) const { return ZuGrim::GetWorkAlphaAt(*state, 0, x, y); }

    void LoadWork() {
        std::memcpy(state->workColour.get(), Layer().colourRows.get(), Layer().colourBytes);
        std::memcpy(state->workAlpha.get(), Layer().alphaPlane.get(), Layer().alphaBytes);
    }

    // Random colours; alpha 0, 255 or partial; a selection that leaves some pixels out.
    void Randomise(unsigned seed) {
        std::mt19937 rng(seed);
        for (int i = 0; i < Layer().colourBytes; ++i)
            Layer().colourRows[i] = uint8_t(rng());
        for (int i = 0; i < Layer().alphaBytes; ++i) {
            const unsigned pick = rng() % 3;
            // A third each of 0, 255 and 1 to 254.
            Layer().alphaPlane[i] = pick == 0 ? 0 : pick == 1 ? 255 : uint8_t(1 + rng() % 254);
            state->selectionMask[i] = rng() % 4 == 0 ? 0 : uint8_t(1 + rng() % 2);
        }
        LoadWork();
    }
};

inline RgbValue Grey(int v) {
    return MakeRgbValue(uint8_t(v), uint8_t(v), uint8_t(v));
}
