/*
 * Builds the 8-bit pictures of a shaded button from three colours, a shading type and a noise
 * strength. BuildShadeFaces draws the pixels once, as indexes into a shadow-to-highlight ramp, and
 * copies the result for the disabled, hover and pressed faces, so tints are palette blends that
 * leave the pixels alone. A picture that cannot be created stays empty, and the pixel steps pass
 * over it.
 */
#include "shell/ShadeFace.h"

#include "platform/CheckedSize.h"

#include <algorithm>
#include <new>

namespace {

int Channel(RgbValue colour, int shift) {
    return int((colour >> shift) & 0xFF);
}

// The two ramps: shadow to face over entries 0..127, face to highlight over 128..255.
void SetButtonPalette(ShadeDib& dib, const ShadeColours& colours) {
    // Entry 0 is pure shadow and entry 255 pure highlight. k runs 0..127 in the lower half and
    // 1..128 in the upper, so entry 127 is still 1/128 short of the face colour.
    for (int i = 0; i < 256; ++i) {
        RgbValue from = i < 128 ? colours.shadow : colours.face;
        RgbValue to = i < 128 ? colours.face : colours.highlight;
        int k = i < 128 ? i : i - 127;
        auto mix = [&](int shift) {
            return static_cast<uint8_t>(
                (Channel(from, shift) * (128 - k) + Channel(to, shift) * k) / 128);
        };
        dib.SetPaletteEntry(i, mix(16), mix(8), mix(0));
    }
}

// v cubed, scaled so that the ends of -127..128 reach about +-127.
int Cube(int v) {
    return v * v * v / 16384;
}

// Alternates the two ends of the ramp; with no row padding, one loop serves both the one-row and
// the one-column line.
void FillFocusLine(ShadeDib& dib) {
    for (size_t i = 0; i < dib.pixels.size(); ++i)
        dib.pixels[i] = (i % 2) ? 255 : 0;
}

void FillFace(ShadeDib& dib, const ShadeParameters& p, int g, ShadeRandom& random) {
    const int w = dib.width;
    const int h = dib.height;
    // For g = 8 the divisor is 32767 / 16 = 2047, so a draw of 0..32767 gives 0..16 and the noise
    // is -8..8. The max keeps g = 0 from dividing by zero.
    const int divisor = 32767 / std::max(2 * g, 1);
    auto noise = [&] { return random.Next() / divisor - g; };

    // Type 7's rounded ends; a face too short (q = 0) or too narrow (s = 0) has none.
    const int s = std::min(w / 6, 16);
    const int q = h * h / 4;
    const bool roundEnds = p.type == 7 && s > 0 && q > 0;

    for (int y = 0; y < h; ++y) {
        uint8_t* row = dib.Row(h - 1 - y);
        const int cy = (255 * y) / h - 127;
        const int ty = Cube(cy);
        // With w = 96 and h = 24, s is 16 and q is 144: ends is 32 at y = 12 and 48 at y = 0, so
        // the shaded ends are widest at mid-height and vanish at the bottom edge.
        const int ends = roundEnds ? s * ((y - h / 2) * (y - h / 2)) / q + w / 2 - s : 0;
        for (int x = 0; x < w; ++x) {
            int value;
            switch (p.type) {
            case 1: {
                const int d = (255 - 2 * g) / 2;
                value = g + d * (w - x) / w + d * y / h + noise();
                break;
            }
            case 4:
                value = ty * (128 - g) / 128 + 128 + noise();
                break;
            case 6: {
                const int cx = (255 * (w - x)) / w - 127;
                // The two cubes can add up to about twice the range, so the clamp leaves room of g
                // for the noise on both sides. g <= 127 keeps the lower bound below the upper, as
                // std::clamp requires.
                const int v = std::clamp((Cube(cx) + ty) * (128 - g) / 128 + 128, g, 255 - g);
                value = v + noise();
                break;
            }
            case 7: {
                value = ty * (64 - g) * 2 / 128 + 128 + noise();
                if (roundEnds) {
                    const int xx = x - w / 2;
                    if (xx > ends) value = 128 * (w - x) / s + g;
                    if (xx + ends < 0) value = (255 - g) - 128 * x / s;
                }
                // The ends replaced the value along with its first noise, so this second draw
                // gives them their grain; between them the noise counts twice.
                value += noise();
                break;
            }
            default: // 0, the unused types and anything above 8: plain noise
                value = 128 + noise();
                break;
            }
            row[x] = static_cast<uint8_t>(value); // sums wrap modulo 256
        }
    }
}

// A copy that stays empty instead of throwing when memory runs out.
void Clone(ShadeDib& to, const ShadeDib& from) {
    if (!to.Create(from.width, from.height)) return;
    std::copy(from.pixels.begin(), from.pixels.end(), to.pixels.begin());
    to.palette = from.palette;
}

} // namespace

bool ShadeDib::Create(int newWidth, int newHeight) {
    pixels = {};
    width = height = 0;
    if (newWidth <= 0 || newHeight <= 0) return false;
    auto count = CheckedProduct(newWidth, newHeight, kMaxPicturePixels);
    if (!count) return false;
    try {
        pixels.resize(static_cast<size_t>(*count));
    } catch (const std::bad_alloc&) {
        return false;
    }
    width = newWidth;
    height = newHeight;
    return true;
}

void ShadeDib::SetPaletteEntry(int index, uint8_t red, uint8_t green, uint8_t blue) {
    if (index < 0 || index >= int(palette.size())) return;
    palette[size_t(index)] = MakeRgbValue(red, green, blue);
}

void ShadeDib::BlendPalette(ColorRef colour, int percent) {
    const int p = std::clamp(percent, 0, 100);
    // A ColorRef holds red in its low byte, while the palette is read with red at shift 16.
    const RgbValue target = SwapRedBlueOrder(colour);
    for (RgbValue& entry : palette) {
        auto mix = [&](int shift) {
            return static_cast<uint8_t>(
                (Channel(target, shift) * p + Channel(entry, shift) * (100 - p)) / 100);
        };
        entry = MakeRgbValue(mix(16), mix(8), mix(0));
    }
}

void BuildShadeFaces(const ShadeParameters& parameters, int width, int height, int margin,
                     const ShadeColours& colours, ShadeRandom& random, ShadeFaces& faces) {
    // The noise amplitude is a byte's half; anything outside would only wrap.
    const int g = std::clamp(parameters.granularity, 0, 127);

    faces.focusH.Create(std::max(width - 2 * margin - 1, 1), 1);
    faces.focusV.Create(1, std::max(height - 2 * margin, 1));
    faces.normal.Create(width, height);
    SetButtonPalette(faces.focusH, colours);
    SetButtonPalette(faces.focusV, colours);
    SetButtonPalette(faces.normal, colours);
    faces.normal.BlendPalette(parameters.colour, parameters.coloring);
    FillFocusLine(faces.focusH);
    FillFocusLine(faces.focusV);
    if (faces.normal.IsValid()) FillFace(faces.normal, parameters, g, random);

    // All copies share the normal face's noise. The pressed face must be copied after hover is
    // blended, since it takes over that lighter palette.
    Clone(faces.disabled, faces.normal);
    Clone(faces.hover, faces.normal);
    // BlendPalette swaps red and blue itself, so the highlight is swapped beforehand to cancel
    // that out.
    faces.hover.BlendPalette(SwapRedBlueOrder(colours.highlight), parameters.highlight);
    Clone(faces.pressed, faces.hover);
}
