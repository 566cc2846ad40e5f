/*
 * Pushes a layer step for the stretch, and does nothing when the document is null.
 */
#include "PlantedDoc.h"
void stretched(CVemoDoc* doc) {
    if (doc) doc->PushUndo(kStepStretch, kUndoLayerChanged, -1);
}
