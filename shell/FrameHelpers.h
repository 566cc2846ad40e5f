#pragma once

#include "document/FileTypes.h"
#include "platform/Colour.h"
#include "res/ResourceIds.h"
#include "shell/Settings.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

// The main frame's small services that need no window.

// Numbers the documents of this run: 101 for the first, then one more for each. The number
// names the document's undo files, so it never repeats within a run.
class DocumentSerialCounter {
public:
    int NextDocumentSerial();
    int m_nDocSerial = 100;
};

// A path's extension, where to cut it and its type code: document/FileTypes.h. The type
// lookup is case-sensitive, so callers lower-case the extension first.

// The full path of an undo file in this process's temporary folder:
// "UD_<a>_<b>_<c>.vqdtmp". Empty when the folder cannot be made.
std::string MakeUndoTempFileName(int a, int b, int c);

// The point at angleDegrees on the ellipse around (cx, cy) with radii rx and ry, y upwards
// on screen. The dials of the dialogs were drawn with this slightly short degree constant,
// so it stays; together with truncation it puts -90 degrees at (cx - 1, cy + ry - 1).
inline constexpr double kDegreeToRadian = 0.01745328888888889;
Point PointOnEllipse(double angleDegrees, int cx, int cy, int rx, int ry);

// The byte mask the copy command fills: width x height bytes, zero at the start.
class CopyMask {
public:
    // Frees the previous mask; makes a new one only for a width and a height both above 0
    // within the picture limits. False when a mask was asked for and could not be made.
    bool AllocCopyMask(int width, int height);
    void Free();

    std::unique_ptr<uint8_t[]> m_pCopyMask;
    int m_nCopyMaskWidth = 0;
    int m_nCopyMaskHeight = 0;
};

// The shape of the view's cursor for the frame's cursor kind: 1 arrow, 2 up arrow, 3 the
// program's own cursor, 4 I-beam, anything else the cross.
enum class ToolCursor : uint8_t { Arrow, UpArrow, Program, IBeam, Cross };
inline constexpr int kProgramCursorResource = CursorId::kProgram;
ToolCursor LoadToolCursor(int kind);

// The text settings that are not kept between runs (the rest are in AppSettings).
struct TextLayoutSettings {
    double m_dLineSpacing = 1.0;
    int32_t m_nTextWidthRatio = 100; // percent
    int32_t m_nTextAlign = 0;        // 0 left, 1 centre, 2 right
};

// What the text dialog hands back after OK, as its fields hold it.
struct TextDialogAnswers {
    ColorRef colour = 0;
    int32_t swatchIndex = 0, swatchX = 0, swatchY = 0;
    std::u16string sizeText;
    std::u16string faceName;
    std::u16string styleName;
    int32_t strikeOut = 0, underline = 0;
    std::u16string lineSpacingText;
    std::u16string widthRatioText;
    int32_t align = 0;
};

// Stores the answers into the frame's text settings: the font height is twice the size
// typed, the numbers are read as the dialog's edit fields read them.
void StoreTextDialogAnswers(const TextDialogAnswers& answers, AppSettings& settings,
                            TextLayoutSettings& layout);

// An edit field's text as a number: leading blanks and a sign, then digits up to the first
// other character; 0 when there are none. Integers are the edits' shared ParseEditInt and
// stop at the int32 limits. The decimal point is always '.', whatever the locale.
int32_t DialogTextToInt(std::u16string_view text);
double DialogTextToDouble(std::u16string_view text);

// The folders the frame hands out instead of switching the process's current folder:
// the start folder is the current folder at launch (where relative arguments and the
// samples are found), the program folder the resource folder.
struct FrameFolders {
    std::u16string m_szStartFolder;
    std::u16string m_szProgramFolder;

    static FrameFolders AtLaunch();
    const std::u16string& GetStartFolder() const { return m_szStartFolder; }
    const std::u16string& GetProgramFolder() const { return m_szProgramFolder; }
};
