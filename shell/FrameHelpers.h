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

// The point at angleDegrees on the ellipse around (cx, cy) with radii rx and ry, y upwards
// on screen. The dials of the dialogs were drawn with this slightly short degree constant,
// so it stays; together with truncation it puts -90 degrees at (cx - 1, cy + ry - 1).
inline constexpr double kDegreeToRadian = 0.01745328888888889;
Point PointOnEllipse(double angleDegrees, int cx, int cy, int rx, int ry);

// The shape of the view's cursor for the frame's cursor kind: 1 arrow, 2 up arrow, 3 the
// program's own cursor, 4 I-beam, anything else the cross.
enum class ToolCursor : uint8_t { Arrow, UpArrow, Program, IBeam, Cross };
inline constexpr int kProgramCursorResource = CursorId::kProgram;
ToolCursor LoadToolCursor(int kind);

// An edit field's text as a number: leading blanks and a sign, then digits up to the first
// other character; 0 when there are none (integers: the edits' shared ParseEditInt). The
// decimal point is always '.', whatever the locale.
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
