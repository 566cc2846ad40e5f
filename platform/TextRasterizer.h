#pragma once

#include "platform/Colour.h"

#include <cstddef>
#include <cstdint>
#include <string>

// DrawText format flags at their Windows values: layer records and files store them.
inline constexpr uint32_t DT_LEFT = 0x0;
inline constexpr uint32_t DT_CENTER = 0x1;
inline constexpr uint32_t DT_RIGHT = 0x2;
inline constexpr uint32_t DT_VCENTER = 0x4; // only with DT_SINGLELINE
inline constexpr uint32_t DT_BOTTOM = 0x8;  // only with DT_SINGLELINE
inline constexpr uint32_t DT_WORDBREAK = 0x10;
inline constexpr uint32_t DT_SINGLELINE = 0x20;
inline constexpr uint32_t DT_EXPANDTABS = 0x40;
inline constexpr uint32_t DT_CALCRECT = 0x400;
inline constexpr uint32_t DT_NOPREFIX = 0x800; // without it '&' underlines the next character
// Every flag a rasterizer honours; other bits are ignored.
inline constexpr uint32_t kTextFormatKnownFlags = DT_CENTER | DT_RIGHT | DT_VCENTER | DT_BOTTOM |
                                                  DT_WORDBREAK | DT_SINGLELINE | DT_EXPANDTABS |
                                                  DT_CALCRECT | DT_NOPREFIX;

// A font as a LOGFONT describes it.
struct TextFont {
    static constexpr const char16_t* kDefaultFace = u"MS Shell Dlg";
    static constexpr int32_t kDefaultHeight =
        -12; // the default GUI font: 9 points on a 96-dpi screen

    std::u16string face; // empty: the default GUI font's face
    // Pixels. Negative: the character (em) height; positive: the cell height, ascent plus
    // descent; 0: the default height.
    int32_t height = 0;
    int32_t weight = 400; // 100..900, 400 normal, 700 bold; 0 normal
    bool italic = false;
    bool underline = false;
    bool strikeOut = false;
};

// A 32-bit pixel buffer the rasterizer draws into: bytes blue, green, red, fourth per pixel,
// rows top-down, strideBytes (at least width x 4) apart.
struct TextBitmap {
    uint8_t* pixels = nullptr;
    int32_t width = 0;
    int32_t height = 0;
    ptrdiff_t strideBytes = 0;
};

// Lays out and draws text in place of the screen device context and DrawTextW. Text is
// UTF-16 of the given length and never needs a terminator.
class TextRasterizer {
public:
    // The colour the text is drawn in, on white, with greyscale antialiasing.
    static constexpr uint8_t kInk = 20;

    virtual ~TextRasterizer() = default;

    // With DT_CALCRECT nothing is drawn and rect's right and bottom are moved to bound the
    // text (the width is kept for DT_WORDBREAK unless a word is wider). Otherwise the text
    // is drawn into the bitmap, clipped to rect; the bitmap may be null. Returns the height
    // of the laid-out text.
    virtual int DrawText(const TextFont& font, const char16_t* text, size_t length, Rect& rect,
                         uint32_t format, const TextBitmap* bitmap) = 0;
};
