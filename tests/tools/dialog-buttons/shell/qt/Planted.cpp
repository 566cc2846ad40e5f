// The check must report lines 6 (twice) and 7 and nothing else: the windows below the
// dialogs shade their buttons by name too.
#include "shell/qt/ShadeButton.h"

void tool(CShadeButton* flat, CShadeButton* swatch, ColorRef colour) {
    flat->SetShade(0, 0, 0, 0, 0xC8C8C8);
    swatch->SetShade(0, 0, 0, 100, colour);
    ApplyShade(*flat, kFlatShade);
    // EdgeRect is the dialog templates' and lies above these windows.
    flat->setGeometry(QRect(left, top, right - left, bottom - top));
}
