/*
 * Hands the view's undo name and kind to the document's RecordStroke, which takes no layer.
 */
#include "PlantedDoc.h"
struct CVemoView {
    CVemoDoc& m_doc;
    void pushUndo(const char16_t* name, int kind);
};
void CVemoView::pushUndo(const char16_t* name, int kind) {
    m_doc.RecordStroke(name, kind);
}
