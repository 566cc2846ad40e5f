#include "document/VemoDoc.h"

#include "document/DocumentView.h"
#include "document/FrameServices.h"
#include "document/LayerPanel.h"
#include "platform/Prompter.h"

#include <cstdlib>
#include <string>

namespace {

constexpr int kBlinkMilliseconds = 400;
constexpr char16_t kSizeDiffers[] = u"바로 전과 현재 이미지의 크기가 상이하여 적용 불가";

std::u16string asciiText(const std::string& text) {
    return std::u16string(text.begin(), text.end());
}

// The layer commands an undo or redo re-inserts and removes slots with.
class HistoryLayerEditor : public UndoLayerEditor {
public:
    explicit HistoryLayerEditor(CVemoDoc& doc) : m_doc(doc) {}
    bool AddLayer(int slot, int prevLayer, int nextLayer) override {
        const int after = LayerStack::IsValidLayer(m_doc.m_nCurLayer) ? m_doc.m_nCurLayer : m_doc.m_nHeadLayer;
        return m_doc.AddLayer(LayerStack::IsValidLayer(after) ? after : slot, slot, prevLayer, nextLayer);
    }
    bool DeleteLayer(int slot) override { return m_doc.DeleteLayer(slot, false); }

private:
    CVemoDoc& m_doc;
};

} // namespace

std::u16string CVemoDoc::StepName(int position) const {
    if (position < 0 || position >= UndoStore::kMaxSteps) return {};
    const UndoStep& step = m_history.Step(position);
    return std::u16string(step.name, std::char_traits<char16_t>::length(step.name));
}

bool CVemoDoc::PushUndo(std::u16string_view name, int kind, int layer) {
    if (m_nCurLayer == kNoLayer) return false;
    if (layer == kNoLayer) layer = m_nCurLayer;
    m_bBusy = 1;
    const int position = m_history.Push(m_state, m_nHeadLayer, name, static_cast<uint8_t>(kind), layer);
    if (position < 0) {
        m_bBusy = 0;
        return false;
    }
    UndoStep& step = m_history.Step(position);
    step.toolId = m_frame.m_nCurTool;
    step.canvasRect = m_rcCanvas;
    step.canvasRect.bottom = std::abs(step.canvasRect.bottom);
    if (DocumentView* view = activeView()) step.frameRect = view->GetFrameRect();
    step.zoom = m_dZoom;
    step.selectionActive = m_bSelectionActive;
    if (kind == kUndoImageResized) {
        step.newWidth = m_frame.m_nResultWidth;
        step.newHeight = m_frame.m_nResultHeight;
    }
    if (kind == kUndoCanvasRotated) step.angle = m_dLastAngle;
    if (position > 0) m_bHasHistory = 1;

    for (int slot = 0; slot < kMaxLayers; ++slot)
        if (m_state.layers[slot].inUse && IsLayerInList(slot)) CommitLayer(slot);
    m_bPendingEdit = 0;
    if (LayerPanel* panel = m_frame.GetLayerPanel()) panel->RefreshPanel();
    m_bRedraw = 1;
    m_bBusy = 0;
    return true;
}

void CVemoDoc::SaveAllLayersToUndoStep() {
    m_history.SaveAllLayers(m_state, m_nHeadLayer);
}

bool CVemoDoc::OnEditUndo() {
    return moveInHistory(false);
}

bool CVemoDoc::OnEditRedo() {
    return moveInHistory(true);
}

bool CVemoDoc::moveInHistory(bool forward) {
    DocumentView* view = activeView();
    if (!view || !(forward ? m_history.CanRedo() : m_history.CanUndo())) return false;
    m_bBusy = 1;
    view->KillTimer(DocumentView::kBlinkTimer);

    HistoryLayerEditor editor(*this);
    UndoTarget target{m_state, m_nHeadLayer, m_nCurLayer, m_bSelectionActive != 0, editor};
    const bool moved = forward ? m_history.Redo(target) : m_history.Undo(target);
    // The view takes the canvas, zoom and selection of the step that rebuilt the layer.
    if (const int source = m_history.LastSourceStep(); moved && source >= 0) {
        const UndoStep& step = m_history.Step(source);
        m_rcCanvas = step.canvasRect;
        m_dZoom = step.zoom;
        m_bSelectionActive = step.selectionActive;
    }

    for (int slot = 0; slot < kMaxLayers; ++slot)
        if (m_state.layers[slot].inUse && IsLayerInList(slot)) CommitLayer(slot);
    if (LayerPanel* panel = m_frame.GetLayerPanel()) {
        m_nPanelFirstRow = m_nHeadLayer;
        panel->HideLayerRows();
        panel->RefreshPanel();
    }
    if (forward && moved) {
        const int position = m_history.Position();
        std::u16string extra = u"REDO : 언두리스트(Top " + asciiText(std::to_string(position)) + u")";
        for (int i = 0; i <= position; ++i)
            extra += u" (" + asciiText(std::to_string(i)) + u") " + StepName(i);
        UpdateTitle(extra.c_str());
    }
    UpdateAllViews(DocumentView::kHintCanvasChanged);
    m_frame.RefreshImageSizeStatus();
    view->Invalidate(false);
    if (m_bSelectionActive) view->SetTimer(DocumentView::kBlinkTimer, kBlinkMilliseconds);
    m_bBusy = 0;
    return moved;
}

bool CVemoDoc::OnUpdateEditUndo() {
    const bool undo = m_history.CanUndo();
    if (LayerPanel* panel = m_frame.GetLayerPanel()) panel->EnableUndoButtons(undo, m_history.CanRedo());
    return undo;
}

bool CVemoDoc::OnUpdateEditRedo() {
    const bool redo = m_history.CanRedo();
    if (LayerPanel* panel = m_frame.GetLayerPanel()) panel->EnableUndoButtons(m_history.CanUndo(), redo);
    return redo;
}

bool CVemoDoc::OnRestoreBrush() {
    const int position = m_history.Position();
    if (position <= 0 || !LayerStack::IsValidLayer(m_nCurLayer)) return false;
    const LayerRecord& layer = m_state.layers[m_nCurLayer];
    const UndoStep& previous = m_history.Step(position - 1);
    if (previous.heights[m_nCurLayer] != layer.height || previous.widths[m_nCurLayer] != layer.width) {
        m_frame.GetPrompter().ShowMessage(kSizeDiffers);
        return false;
    }
    if (!m_frame.SelectTool(Cmd::kHistoryBrush)) return false;
    m_frame.m_nCurTool = Cmd::kHistoryBrush;
    LayerBuffers source;
    if (!m_history.ReadBrushSource(m_nCurLayer, layer.colourBytes, layer.alphaBytes, source)) return false;
    m_pBrushSource.rows = std::move(source.colourRows);
    m_pBrushSource.width = layer.width;
    m_pBrushSource.height = layer.height;
    m_pBrushSource.rowBytes = layer.rowBytes;
    return true;
}
