#include "document/VemoDoc.h"

#include "document/FrameServices.h"
#include "document/LayerPanel.h"

// Records a step of the history. Until the undo store (its files and step records) is
// wired in here, a step keeps only its name and position and does what every step does
// to the document: the committed snapshot of each layer in the order is refreshed, the
// pending edit cleared and the save question armed.
bool CVemoDoc::PushUndo(std::u16string_view name, int kind, int layer) {
    (void)kind;
    (void)layer;
    if (name == u"Opening...." || m_nUndoPos < 0) {
        m_nUndoPos = 0;
    } else if (m_nUndoPos + 1 < kMaxHistorySteps) {
        ++m_nUndoPos;
    } else {
        // The opening step and the first step stay; the oldest of the others goes.
        for (int i = 2; i + 1 < kMaxHistorySteps; ++i) m_stepNames[i] = std::move(m_stepNames[i + 1]);
    }
    m_nUndoTop = m_nUndoPos;
    m_stepNames[m_nUndoPos] = std::u16string(name);
    for (int slot = 0; slot < kMaxLayers; ++slot)
        if (m_state.layers[slot].inUse && IsLayerInList(slot)) CommitLayer(slot);
    m_bPendingEdit = 0;
    if (m_nUndoPos > 0) m_bHasHistory = 1;
    if (LayerPanel* panel = m_frame.GetLayerPanel()) panel->RefreshPanel();
    return true;
}
