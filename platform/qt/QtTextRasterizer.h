#pragma once

#include "platform/TextRasterizer.h"

class QFont;

// Text laid out and drawn with QtGui, as DrawTextW lays it out on a screen device
// context: lines one cell (ascent plus descent) apart, greyscale antialiasing, pixel sizes.
// Needs a QGuiApplication; without one nothing is laid out and 0 returned.
class QtTextRasterizer : public TextRasterizer {
public:
    int DrawText(const TextFont& font, const char16_t* text, size_t length, Rect& rect,
                 uint32_t format, const TextBitmap* bitmap) override;

    // The Qt font of a LOGFONT-style description.
    static QFont MakeFont(const TextFont& font);
};
