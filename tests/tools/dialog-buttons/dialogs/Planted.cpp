// The check must report lines 6 (twice), 7, 11, 12, 16, 19 (twice) and nothing else. What
// this comment says, SetShade(4, 1, 1, 0, 0xC8C8C8), and strings are not looked at.
#include "dialogs/DialogControls.h"

namespace {
constexpr ColorRef kButtonGrey = 0xC8C8C8;
const ColorRef grey = MakeColorRef(200, 200, 200);
} // namespace

void shade(CShadeButton* ok, CShadeButton* flat, int type) {
    ok->SetShade(4, 1, 1, 0, kButtonGrey);
    flat->SetShade(type, 0, 0, 0, 0);
}

QRect Ltrb(int left, int top, int right, int bottom) {
    return QRect(left, top, right - left, bottom - top);
}

QRect EdgeRect(int l, int t, int r, int b) { return QRect(QPoint(l, t), QPoint(r - 1, b - 1)); }

// Named shadings, the shared rectangle and rectangles of a size are fine.
void fine(CShadeButton* ok, QWidget* w, int x, int y, int width, int height) {
    ApplyShade(*ok, kDialogShade, kButtonGrey);
    ok->SetShade(shade.type, shade.granularity, shade.highlight, shade.coloring, colour);
    ok->setGeometry(EdgeRect(1, 2, 3, 4));
    w->setGeometry(QRect(x, y, width, height));
    w->setGeometry(x, y, width - 2, height - 2);
    const char* said = "SetShade(1, 0, 0, 0, 0)";
}
