#include "PlantedDoc.h"
void drop(CVemoDoc* doc) {
    // doc->PushUndo(u"x", 6, -1) in a comment
    doc->PushUndo(u"레이어 위치 이동", kUndoOrderChanged, kNoLayer);
}
