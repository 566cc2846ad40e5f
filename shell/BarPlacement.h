#pragma once

#include "platform/Colour.h"

// Where the frame's dialog bar and tool windows stand: tool windows and parameter dialogs
// place themselves by the bar as they open, and the panels come back where they were.
class BarPlacement {
public:
    virtual ~BarPlacement() = default;

    int m_nToolWinY = 0;   // top at which tool windows place themselves
    Rect m_rcBrushPanel{}; // remembered panel rectangles, screen coordinates
    Rect m_rcLayerPanel{};

    // The dialog bar's window rectangle in screen coordinates (empty without a bar).
    virtual Rect GetDialogBarRect() { return Rect{0, 0, 0, 0}; }
    // Tops at which tool windows place themselves by the bar: its bottom less a third of its
    // height, its middle plus 6.
    int BarBottomLessThird() {
        const Rect bar = GetDialogBarRect();
        return bar.bottom - (bar.bottom - bar.top) / 3;
    }
    int BarMiddlePlus6() {
        const Rect bar = GetDialogBarRect();
        // Halving the height, not the sum: an odd-high bar rounds towards the bottom.
        return bar.bottom - (bar.bottom - bar.top) / 2 + 6;
    }
};
