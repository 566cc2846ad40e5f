#pragma once

#include "platform/Colour.h"
#include "platform/Rand15.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

// The run-time rand() sequence, but with a state of its own: a button's noise must not move
// the shared sequence that the random effects draw from.
class ShadeRandom {
public:
    int Next() {
        m_state = m_state * Rand15::kMultiplier + Rand15::kIncrement;
        return static_cast<int>((m_state >> 16) & 0x7FFF);
    }
    void Reset() { m_state = 1; }

private:
    uint32_t m_state = 1;
};

// An 8-bit picture with a 256-entry palette. Rows are stored top row first; the face
// arithmetic counts y from the bottom row, as the bottom-up bitmap did.
struct ShadeDib {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> pixels; // width x height, no row padding
    std::array<RgbValue, 256> palette{};

    // Empty (and false) when the size is not positive or memory runs out.
    bool Create(int newWidth, int newHeight);
    bool IsValid() const { return !pixels.empty(); }
    void SetPaletteEntry(int index, uint8_t red, uint8_t green, uint8_t blue);
    // Mixes every entry towards the colour; percent is taken as 0..100.
    void BlendPalette(ColorRef colour, int percent);

    uint8_t* Row(int top) { return pixels.data() + static_cast<std::size_t>(top) * width; }
    const uint8_t* Row(int top) const {
        return pixels.data() + static_cast<std::size_t>(top) * width;
    }
    // The pixel at x, counted from the left, and y, counted from the bottom row.
    uint8_t At(int x, int y) const { return Row(height - 1 - y)[x]; }
};

// The three button colours the faces are built from (shadow, face, highlight).
struct ShadeColours {
    RgbValue shadow = 0;
    RgbValue face = 0;
    RgbValue highlight = 0;
};

struct ShadeFaces {
    ShadeDib normal;
    ShadeDib pressed;
    ShadeDib disabled;
    ShadeDib hover;
    ShadeDib focusH; // one row
    ShadeDib focusV; // one column
};

struct ShadeParameters {
    int type = 6;
    int granularity = 8;
    int highlight = 10;
    int coloring = 0;
    ColorRef colour = 0;
};

// Builds the four faces of a width x height button and its two dotted focus lines inset by
// margin. A picture whose memory cannot be had stays empty.
void BuildShadeFaces(const ShadeParameters& parameters, int width, int height, int margin,
                     const ShadeColours& colours, ShadeRandom& random, ShadeFaces& faces);
