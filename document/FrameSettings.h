#pragma once

#include "platform/Colour.h"

#include <cstdint>
#include <string>

// The user settings that the main frame keeps between runs, with the frame's field names.
// Colours are in ColorRef order. The start values are the frame's construction values;
// the shipped default settings file supplies everything else.
struct AppSettings {
    ColorRef m_crForeground = 0;
    ColorRef m_crBackground = 0;
    ColorRef m_crText = 0;
    int32_t m_crPaletteFG = 0;
    int32_t m_crPaletteBG = 0;

    int32_t m_nFgSwatchIndex = 0, m_nFgSwatchX = 0, m_nFgSwatchY = 0;
    int32_t m_nBgSwatchIndex = 0, m_nBgSwatchX = 0, m_nBgSwatchY = 0;
    int32_t m_nTextSwatchIndex = 0, m_nTextSwatchX = 0, m_nTextSwatchY = 0;

    int32_t m_nFontHeight = 0; // at least 2 after reading
    std::u16string m_strFontFace;
    std::u16string m_strFontStyle;
    int32_t m_bFontStrikeOut = 0;
    int32_t m_bFontUnderline = 0;

    int32_t m_nBrushWidth = 0; // at least 1 after reading
    int32_t m_nBrushMode = 0;  // 1 brush, otherwise pencil

    int32_t m_nGridGap = 0; // read positive; the frame negates it while the grid is hidden
    ColorRef m_crGrid = 0;
    int32_t m_nCursorKind = 0;
    int32_t m_nPathPointSize = 0;
    ColorRef m_crPathPoint = 0;
    ColorRef m_crPathLine = 0;
    int32_t m_nFog = 0;
    int32_t m_nTranspPattern = 3;

    int32_t m_nFirstShow = 0;
    int32_t m_bUpdateCheck = 0;
    int32_t m_bSelectionTone = 0;

    uint8_t m_nStartFlags = 0;
    uint8_t m_bOpenAtStart = 0;
    int32_t m_nBrowserKind = 0; // 1 thumbnail browser, 2 standard dialog
    uint8_t m_nStartOption = 0;

    std::u16string m_strLastFolder;

    friend bool operator==(const AppSettings&, const AppSettings&) = default;
};
