/*
 * Carries ten text values between the shared settings and tool state on one side and the dialog's
 * input on the other, one function for each direction. The two functions mirror each other, so a
 * value added to one belongs in the other too, or the dialog would not find its last answer again.
 */
#include "document/TextSettings.h"

#include "document/FrameRoles.h"
#include "document/FrameSettings.h"

DialogServices::TextInput TextSeedFromFrame(const AppSettings& settings, const ToolState& tools) {
    DialogServices::TextInput seed;
    seed.colour = settings.m_crText;
    seed.swatch = settings.m_nTextSwatchIndex;
    seed.fontHeight = settings.m_nFontHeight;
    seed.fontFace = settings.m_strFontFace;
    seed.fontStyle = settings.m_strFontStyle;
    // Comparing with 0 turns whatever nonzero value the setting holds into true.
    seed.strikeOut = settings.m_bFontStrikeOut != 0;
    seed.underline = settings.m_bFontUnderline != 0;
    seed.lineSpacing = tools.m_dLineSpacing;
    seed.widthPercent = tools.m_nTextWidthRatio;
    seed.alignment = tools.m_nTextAlign;
    return seed;
}

void StoreTextAnswer(AppSettings& settings, ToolState& tools,
                     const DialogServices::TextInput& answer) {
    settings.m_crText = answer.colour;
    settings.m_nTextSwatchIndex = answer.swatch;
    settings.m_nFontHeight = answer.fontHeight;
    settings.m_strFontFace = answer.fontFace;
    settings.m_strFontStyle = answer.fontStyle;
    settings.m_bFontStrikeOut = answer.strikeOut;
    settings.m_bFontUnderline = answer.underline;
    tools.m_dLineSpacing = answer.lineSpacing;
    tools.m_nTextWidthRatio = answer.widthPercent;
    tools.m_nTextAlign = answer.alignment;
}
