#include "document/TextSettings.h"

#include "document/FrameServices.h"

DialogServices::TextInput TextSeedFromFrame(const FrameServices& frame) {
    DialogServices::TextInput seed;
    seed.colour = frame.m_crText;
    seed.swatch = frame.m_nTextSwatchIndex;
    seed.fontHeight = frame.m_nFontHeight;
    seed.fontFace = frame.m_strFontFace;
    seed.fontStyle = frame.m_strFontStyle;
    seed.strikeOut = frame.m_bFontStrikeOut != 0;
    seed.underline = frame.m_bFontUnderline != 0;
    seed.lineSpacing = frame.m_dLineSpacing;
    seed.widthPercent = frame.m_nTextWidthRatio;
    seed.alignment = frame.m_nTextAlign;
    return seed;
}

void StoreTextAnswer(FrameServices& frame, const DialogServices::TextInput& answer) {
    frame.m_crText = answer.colour;
    frame.m_nTextSwatchIndex = answer.swatch;
    frame.m_nFontHeight = answer.fontHeight;
    frame.m_strFontFace = answer.fontFace;
    frame.m_strFontStyle = answer.fontStyle;
    frame.m_bFontStrikeOut = answer.strikeOut;
    frame.m_bFontUnderline = answer.underline;
    frame.m_dLineSpacing = answer.lineSpacing;
    frame.m_nTextWidthRatio = answer.widthPercent;
    frame.m_nTextAlign = answer.alignment;
}
