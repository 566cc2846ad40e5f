#include "document/VemoDoc.h"

#include "document/DocumentView.h"

#include <algorithm>
#include <climits>
#include <cstdint>

namespace {

// A shown selection keeps the compositor's last picture between paints, and only the
// redraw flag renews it, at the price of every view's composite cache. Without one the
// flag stays as it was before the layer changed.
void keepRedrawForSelection(CVemoDoc& doc, uint8_t before) {
    doc.SetRedraw(doc.SelectionActive() || before != 0);
}

int32_t clampToInt(int64_t v) {
    return int32_t(std::clamp<int64_t>(v, INT32_MIN / 2, INT32_MAX / 2));
}

} // namespace

bool CVemoDoc::EndPreviewEdit(int layer) {
    const uint8_t redraw = m_bRedraw;
    const bool ended = EndEditShowingChanges(layer);
    keepRedrawForSelection(*this, redraw);
    return ended;
}

void CVemoDoc::RestorePreviewLayer(int layer, ImageState& snapshot) {
    m_workHold->CheckWindowWrite("RestorePreviewLayer");
    if (layer == -1) layer = m_nCurLayer;
    if (!IsLayerInList(layer)) return;
    const ImageState& s = m_state;
    const LayerRecord& now = s.layers[layer];
    const LayerRecord& saved = snapshot.layers[layer];
    DocumentView* view = activeView();
    // A palette, a depth or a canvas size comes back with the layer and changes every
    // layer's pixels.
    const bool canvasKept =
        view &&
        (saved.colourRows || (&snapshot == &m_committed && m_committedIsLive[size_t(layer)])) &&
        s.paletteEntries == 0 && snapshot.paletteEntries == 0 &&
        snapshot.bitsPerPixel == s.bitsPerPixel && snapshot.canvasWidth == s.canvasWidth &&
        snapshot.canvasHeight == s.canvasHeight;
    if (!canvasKept) {
        RestoreLayerFromSnapshot(true, layer, &snapshot);
        return;
    }
    const uint8_t redraw = m_bRedraw;
    if (&snapshot == &m_committed && now.shadowSize == 0 && saved.shadowSize == 0 &&
        !IsTextKind(now.kind) && !IsTextKind(saved.kind)) {
        RestoreCommittedLayerShowingChanges(layer);
    } else {
        // A shadow lies inside its layer's rectangle but follows every pixel of it, and a
        // text layer's planes are drawn in its colour: the rectangle it covered and the one
        // it covers now are repainted, the first in the frame of the layer that comes back.
        const int64_t wasX = now.posX, wasY = now.posY, wasWidth = now.width,
                      wasHeight = now.height;
        RestoreLayerFromSnapshot(false, layer, &snapshot);
        const LayerRecord& r = s.layers[layer];
        const int64_t dx = wasX - r.posX, dy = int64_t(r.posY) - wasY;
        const Rect was{clampToInt(dx), clampToInt(dy), clampToInt(dx + wasWidth),
                       clampToInt(dy + wasHeight)};
        const Rect area = UnionRect(was, Rect{0, 0, r.width, r.height});
        m_state.MarkLayerChanged(layer);
        if (!area.IsEmpty()) view->InvalidateLayerChange(layer, area);
    }
    keepRedrawForSelection(*this, redraw);
}

void CVemoDoc::ShowWholeLayerChange(int layer) {
    if (layer == -1) layer = m_nCurLayer;
    if (!LayerStack::IsValidLayer(layer)) return;
    m_state.MarkLayerChanged(layer);
    keepRedrawForSelection(*this, m_bRedraw);
    const LayerRecord& r = m_state.layers[layer];
    DocumentView* view = activeView();
    if (view && r.width > 0 && r.height > 0)
        view->InvalidateLayerChange(layer, Rect{0, 0, r.width, r.height});
}
