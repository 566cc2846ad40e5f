#include "document/VemoDoc.h"

#include "document/DocumentFrame.h"
#include "document/DocumentView.h"
#include "document/HistorySteps.h"
#include "document/LayerPanel.h"
#include "platform/Prompter.h"
#include "platform/Utf.h"
#include "res/DocumentTexts.h"

#include <array>
#include <cstdlib>
#include <memory>
#include <string>

namespace {

constexpr int kBlinkMilliseconds = 400;
constexpr char16_t kSizeDiffers[] = u"바로 전과 현재 이미지의 크기가 상이하여 적용 불가";
constexpr std::u16string_view kStepsUnwritten =
    u"작업 내역을 기록할 수 없어 이 작업은 되돌릴 수 없습니다.\n임시 폴더에 자리가 있는지 "
    u"확인하십시오: ";
constexpr std::u16string_view kUndoUnreadable =
    u"작업 내역 파일을 읽을 수 없어 되돌리지 못했습니다.";
constexpr std::u16string_view kRedoUnreadable =
    u"작업 내역 파일을 읽을 수 없어 다시 실행하지 못했습니다.";

std::u16string asciiText(const std::string& text) {
    return std::u16string(text.begin(), text.end());
}

// The layer commands an undo or redo re-inserts and removes slots with.
class HistoryLayerEditor : public UndoLayerEditor {
public:
    HistoryLayerEditor(CVemoDoc& doc, ImageState& state) : m_doc(doc), m_state(state) {}
    bool AddLayer(int slot, int prevLayer, int nextLayer) override {
        const int after =
            LayerStack::IsValidLayer(m_doc.CurLayer()) ? m_doc.CurLayer() : m_doc.HeadLayer();
        if (!LayerStack::IsValidLayer(slot)) return false;
        // The freed slot still holds the name of the layer that comes back into it.
        LayerRecord& r = m_state.layers[slot];
        std::array<char16_t, LayerRecord::kNameUnits> name;
        std::copy(std::begin(r.name), std::end(r.name), name.begin());
        if (!m_doc.AddLayer(LayerStack::IsValidLayer(after) ? after : slot, slot, prevLayer,
                            nextLayer))
            return false;
        std::copy(name.begin(), name.end(), r.name);
        m_doc.UpdateTitle(r.name);
        return true;
    }
    bool DeleteLayer(int slot) override { return m_doc.DeleteLayer(slot, false); }

private:
    CVemoDoc& m_doc;
    ImageState& m_state;
};

bool hasFrameRect(const Rect& r) {
    return !(r.left == -1 && r.top == -1 && r.right == -1 && r.bottom == -1);
}

} // namespace

std::u16string CVemoDoc::StepName(int position) const {
    if (position < 0 || position >= UndoStore::kMaxSteps) return {};
    const UndoStep& step = m_history.Step(position);
    return std::u16string(step.name, std::char_traits<char16_t>::length(step.name));
}

int CVemoDoc::StepIcon(int position) const {
    if (position < 0 || position >= UndoStore::kMaxSteps) return kOtherStepIcon;
    return m_history.Step(position).icon;
}

bool CVemoDoc::PushUndo(std::u16string_view name, int kind, int layer, StepKind stepKind) {
    m_workHold->CheckWindowWrite("PushUndo");
    if (m_nCurLayer == kNoLayer) return false;
    if (layer == kNoLayer) layer = m_nCurLayer;
    m_bBusy = 1;
    FinishHistoryWrites();
    const int before = m_history.Position();
    const int position =
        m_history.Push(m_state, m_nHeadLayer, name, static_cast<uint8_t>(kind), layer, stepKind);
    if (position == -1) {
        m_bBusy = 0;
        return false;
    }
    const bool recorded = recordPushedStep(stepKind, kind, before, position);
    commitListedLayers();
    endPush();
    return recorded;
}

void CVemoDoc::PushUndoAsLongWork(std::u16string_view name, int kind, int layer,
                                  std::function<void(bool recorded)> then, StepKind stepKind) {
    if (m_nCurLayer == kNoLayer) return then(false);
    if (layer == kNoLayer) layer = m_nCurLayer;
    m_bBusy = 1;
    struct Pushed {
        bool earlierPending = false;
        bool earlierWritten = true;
        bool earlierStart = false;
        int before = -1;
        int position = -1;
    };
    auto pushed = std::make_shared<Pushed>();
    RunLongWork(
        m_frame.work,
        [this, pushed, step = std::u16string(name), kind, layer, stepKind](ProgressSink*) {
            // The step before may still be written behind: it is waited for here, off the
            // window's thread, and its outcome taken there at the end.
            if (m_history.WritePending()) {
                pushed->earlierPending = true;
                pushed->earlierStart = pendingStepIsStart();
                pushed->earlierWritten = m_history.FinishWriting();
            }
            pushed->before = m_history.Position();
            pushed->position = m_history.Push(m_state, m_nHeadLayer, step,
                                              static_cast<uint8_t>(kind), layer, stepKind);
            if (pushed->position != -1) commitListedLayers();
            return true;
        },
        [this, pushed, stepKind, kind, then](bool) {
            if (pushed->earlierPending)
                takeHistoryWriteOutcome(pushed->earlierWritten, pushed->earlierStart);
            if (pushed->position == -1) {
                m_bBusy = 0;
                return then(false);
            }
            const bool recorded =
                recordPushedStep(stepKind, kind, pushed->before, pushed->position);
            endPush();
            then(recorded);
        });
}

bool CVemoDoc::recordPushedStep(StepKind stepKind, int kind, int before, int position) {
    // The step starts from the picture as it stands, changes without steps included.
    if (position >= 0) m_bChangedWithoutStep = 0;
    if (stepKind == StepKind::Start) {
        // The picture is as its file holds it.
        m_nSavedPosition = m_history.Position();
        m_bHasHistory = 0;
    } else {
        markAfterPush(before, position);
    }
    const bool recorded = position != UndoStore::kUnwritten;
    if (!recorded) {
        // The edit stands without its step: the picture keeps it.
        tellHistoryUnwritten();
        return false;
    }
    // A step written behind is known to be recorded only once it is written.
    if (!m_history.WritePending()) m_bToldHistoryUnwritten = false;
    UndoStep& step = m_history.Step(position);
    step.toolId = m_frame.tools.m_nCurTool;
    step.toolPoints = KeptValues();
    step.canvasRect = m_rcCanvas;
    step.canvasRect.bottom = std::abs(step.canvasRect.bottom);
    if (DocumentView* view = activeView()) step.frameRect = view->GetFrameRect();
    step.zoom = m_dZoom;
    step.selectionActive = m_bSelectionActive;
    if (kind == kUndoImageResized) {
        step.newWidth = m_frame.answers.m_nResultWidth;
        step.newHeight = m_frame.answers.m_nResultHeight;
    }
    if (kind == kUndoCanvasRotated) step.angle = m_dLastAngle;
    return true;
}

void CVemoDoc::commitListedLayers() {
    for (int slot = 0; slot < kMaxLayers; ++slot)
        if (m_state.layers[slot].inUse && IsLayerInList(slot)) CommitLayer(slot);
}

void CVemoDoc::endPush() {
    m_bPendingEdit = 0;
    if (LayerPanel* panel = m_frame.windows.GetLayerPanel()) panel->RefreshPanel();
    m_bRedraw = 1;
    m_bBusy = 0;
}

void CVemoDoc::tellHistoryUnwritten() {
    if (!m_bToldHistoryUnwritten)
        m_frame.resources.GetPrompter().ShowMessage(std::u16string(kStepsUnwritten) +
                                                    Utf8ToUtf16(m_history.Folder()));
    m_bToldHistoryUnwritten = true;
}

void CVemoDoc::FinishHistoryWrites() {
    if (!m_history.WritePending()) return;
    const bool start = pendingStepIsStart();
    takeHistoryWriteOutcome(m_history.FinishWriting(), start);
}

bool CVemoDoc::pendingStepIsStart() const {
    const int pending = m_history.Position();
    return pending >= 0 && m_history.Step(pending).stepKind == StepKind::Start;
}

bool CVemoDoc::takeHistoryWriteOutcome(bool written, bool start) {
    if (written) {
        m_bToldHistoryUnwritten = false;
        return true;
    }
    // As when the push was refused: the picture keeps the edit, which no position shows,
    // or is as its file holds it after an opening.
    m_nSavedPosition = start ? m_history.Position() : kNotSaved;
    tellHistoryUnwritten();
    if (LayerPanel* panel = m_frame.windows.GetLayerPanel()) panel->RefreshPanel();
    return false;
}

void CVemoDoc::listenToHistoryWriter() {
    m_history.SetWriterEnded(
        [work = &m_frame.work, heard = historyWriterHeard()] { work->PostToWindow(heard); });
}

std::function<void()> CVemoDoc::historyWriterHeard() {
    return [listener = std::weak_ptr<CVemoDoc*>(m_historyListener)] {
        if (const std::shared_ptr<CVemoDoc*> doc = listener.lock()) (*doc)->hearHistoryWriter();
    };
}

void CVemoDoc::hearHistoryWriter() {
    // A work that holds the document may be using its history.
    if (m_frame.work.LongWorkRunning()) {
        m_frame.work.AfterLongWork(historyWriterHeard());
        return;
    }
    // A later step's writer, still at work, tells of its own end; nothing here waits.
    if (m_history.WriterAtWork() && !m_history.WriterEnded()) return;
    FinishHistoryWrites();
}

void CVemoDoc::markAfterPush(int before, int position) {
    m_bHasHistory = 1;
    // A step not recorded leaves a picture that no position shows.
    if (position < 0) {
        m_nSavedPosition = kNotSaved;
        return;
    }
    // A full history drops step 2 and moves the later ones down; step 1 then no longer
    // shows what it did when it was saved.
    const int last = UndoStore::kMaxSteps - 1;
    if (before == last && position == last && m_nSavedPosition > 0)
        m_nSavedPosition = m_nSavedPosition > 2 ? m_nSavedPosition - 1 : kNotSaved;
    // A step at or below the saved position cut the saved state off for good.
    if (m_nSavedPosition >= position) m_nSavedPosition = kNotSaved;
}

void CVemoDoc::MarkNotInAnyFile() {
    m_nSavedPosition = kNotSaved;
    m_bHasHistory = 1;
}

void CVemoDoc::MarkChangedWithoutStep() {
    m_bChangedWithoutStep = 1;
    MarkNotInAnyFile();
}

void CVemoDoc::SaveAllLayersToUndoStep() {
    FinishHistoryWrites();
    m_history.SaveAllLayers(m_state, m_nHeadLayer);
}

bool CVemoDoc::OnEditUndo() {
    return moveInHistory(false);
}

bool CVemoDoc::OnEditRedo() {
    return moveInHistory(true);
}

void CVemoDoc::OnEditUndoAsLongWork() {
    moveInHistoryAsLongWork(false);
}

void CVemoDoc::OnEditRedoAsLongWork() {
    moveInHistoryAsLongWork(true);
}

DocumentView* CVemoDoc::beginMove(bool forward) {
    // A step found unwritten now is the one the person meant to move over: told, the move
    // ends there, and the next one starts from the step that stands.
    if (m_history.WritePending()) {
        const bool start = pendingStepIsStart();
        if (!takeHistoryWriteOutcome(m_history.FinishWriting(), start)) return nullptr;
    }
    DocumentView* view = activeView();
    if (!view || !(forward ? m_history.CanRedo() : m_history.CanUndo())) return nullptr;
    m_bBusy = 1;
    view->KillTimer(DocumentView::kBlinkTimer);
    return view;
}

bool CVemoDoc::moveInHistory(bool forward) {
    if (!beginMove(forward)) return false;
    HistoryLayerEditor editor(*this, m_state);
    UndoTarget target{m_state, m_nHeadLayer, m_nCurLayer, m_bSelectionActive != 0, editor};
    const bool moved = forward ? m_history.Redo(target) : m_history.Undo(target);
    return endMove(forward, moved, false);
}

void CVemoDoc::moveInHistoryAsLongWork(bool forward) {
    // A step still being written behind (a duplicate's, a filter's just before) is waited
    // for on the worker; the move follows as it would have.
    if (m_history.WriterAtWork()) {
        RunLongWork(
            m_frame.work,
            [this](ProgressSink*) {
                m_history.WaitForWriter();
                return true;
            },
            [this, forward](bool) { moveInHistoryAsLongWork(forward); });
        return;
    }
    if (m_history.MoveMayEditLayers(forward)) {
        moveInHistory(forward);
        return;
    }
    if (!beginMove(forward)) return;
    auto moved = std::make_shared<bool>(false);
    RunLongWork(
        m_frame.work,
        [this, forward, moved](ProgressSink*) {
            // This move re-inserts and removes no layer: the editor is never asked.
            struct NoLayerEditor final : UndoLayerEditor {
                bool AddLayer(int, int, int) override { return false; }
                bool DeleteLayer(int) override { return false; }
            } editor;
            UndoTarget target{m_state, m_nHeadLayer, m_nCurLayer, m_bSelectionActive != 0, editor};
            *moved = forward ? m_history.Redo(target) : m_history.Undo(target);
            if (!m_history.FilesUnreadable()) commitListedLayers();
            return true;
        },
        [this, forward, moved](bool made) { endMove(forward, *moved, made); });
}

bool CVemoDoc::endMove(bool forward, bool moved, bool committed) {
    DocumentView* view = activeView();
    if (m_history.FilesUnreadable()) {
        // Nothing changed: the picture and the position are as they were.
        m_frame.resources.GetPrompter().ShowMessage(m_history.MoveRanOutOfMemory()
                                                        ? DocumentText::kOutOfMemory
                                                    : forward ? kRedoUnreadable
                                                              : kUndoUnreadable);
        if (m_bSelectionActive && view)
            view->SetTimer(DocumentView::kBlinkTimer, kBlinkMilliseconds);
        m_bBusy = 0;
        return false;
    }
    if (moved) {
        m_bHasHistory = m_history.Position() != m_nSavedPosition;
    } else {
        // A move that broke off halfway leaves a picture that no position shows.
        m_bHasHistory = 1;
        m_nSavedPosition = kNotSaved;
    }
    // An image-size step carries the resolution it set, which lives in the picture object.
    const int crossed = forward ? m_history.Position() : m_history.Position() + 1;
    if (moved && m_pEngine && crossed > 0 && crossed < UndoStore::kMaxSteps) {
        const UndoStep& step = m_history.Step(crossed);
        const int dpi = forward ? step.dpiAfter : step.dpiBefore;
        if (step.kind == kUndoImageResized && (step.dpiBefore != 0 || step.dpiAfter != 0)) {
            m_pEngine->SetXDpi(dpi);
            m_pEngine->SetYDpi(dpi);
        }
    }
    // The view takes the canvas, zoom, tool points, selection, frame and scroll state of
    // the step that rebuilt the layer.
    const int source = moved ? m_history.LastSourceStep() : -1;
    if (source >= 0 && view) restoreViewFromStep(*view, m_history.Step(source));

    if (!committed) commitListedLayers();
    if (LayerPanel* panel = m_frame.windows.GetLayerPanel()) {
        m_nPanelFirstRow = m_nHeadLayer;
        panel->HideLayerRows();
        panel->RefreshPanel();
    }
    // The title lists the history only when the redo rebuilt the current layer; a
    // redone deletion rebuilds none. The views' refresh then names the current layer.
    if (forward && source >= 0) {
        const int position = m_history.Position();
        std::u16string extra =
            u"REDO : 언두리스트(Top " + asciiText(std::to_string(position)) + u")";
        for (int i = 0; i <= position; ++i)
            extra += u" (" + asciiText(std::to_string(i)) + u") " + StepName(i);
        UpdateTitle(extra.c_str());
    } else {
        UpdateLayerTitle();
    }
    UpdateAllViews(DocumentView::kHintCanvasChanged);
    m_frame.windows.RefreshImageSizeStatus();
    if (view) {
        view->Invalidate(false);
        if (m_bSelectionActive) view->SetTimer(DocumentView::kBlinkTimer, kBlinkMilliseconds);
    }
    m_bBusy = 0;
    return moved;
}

void CVemoDoc::restoreViewFromStep(DocumentView& view, const UndoStep& step) {
    const Rect before = m_rcCanvas;
    m_rcCanvas = step.canvasRect;
    m_dZoom = step.zoom;
    TakeKeptValues(step.toolPoints);
    m_bSelectionActive = step.selectionActive;
    if (m_viewScroll.totalWidth <= 0 || m_viewScroll.totalHeight <= 0) return;
    // A canvas of another size had its frame fitted to it: put the frame back first, and
    // keep the refit that follows from fitting it again.
    const bool sizeDiffers =
        step.canvasRect.right - step.canvasRect.left != before.right - before.left ||
        std::abs(step.canvasRect.bottom) - step.canvasRect.top !=
            std::abs(before.bottom) - before.top;
    if (hasFrameRect(step.frameRect) && sizeDiffers) {
        m_bSkipFrameResize = 1;
        view.SetFrameRect(step.frameRect);
        view.Invalidate(false);
    }
    view.SetScrollState(m_viewScroll.totalWidth, m_viewScroll.totalHeight, m_viewScroll.x,
                        m_viewScroll.y);
}

bool CVemoDoc::OnUpdateEditUndo() {
    const bool undo = m_history.CanUndo();
    if (LayerPanel* panel = m_frame.windows.GetLayerPanel())
        panel->EnableUndoButtons(undo, m_history.CanRedo());
    return undo;
}

bool CVemoDoc::OnUpdateEditRedo() {
    const bool redo = m_history.CanRedo();
    if (LayerPanel* panel = m_frame.windows.GetLayerPanel())
        panel->EnableUndoButtons(m_history.CanUndo(), redo);
    return redo;
}

bool CVemoDoc::OnRestoreBrush() {
    FinishHistoryWrites();
    const int position = m_history.Position();
    if (position <= 0 || !LayerStack::IsValidLayer(m_nCurLayer)) return false;
    const LayerRecord& layer = m_state.layers[m_nCurLayer];
    const UndoStep& previous = m_history.Step(position - 1);
    if (previous.heights[m_nCurLayer] != layer.height ||
        previous.widths[m_nCurLayer] != layer.width) {
        m_frame.resources.GetPrompter().ShowMessage(kSizeDiffers);
        return false;
    }
    if (!m_frame.tools.SelectTool(Cmd::kHistoryBrush)) return false;
    m_frame.tools.m_nCurTool = Cmd::kHistoryBrush;
    // The brush takes no option of the tool before it, and starts a fresh stroke.
    m_ptPress = kUnset;
    SetToolOption1(false, {}, 0, 0, 0);
    SetToolOption2(false, {}, 0);
    LayerBuffers source;
    if (!m_history.ReadBrushSource(m_nCurLayer, layer.colourBytes, layer.alphaBytes, source))
        return false;
    m_pBrushSource.rows = std::move(source.colourRows);
    m_pBrushSource.width = layer.width;
    m_pBrushSource.height = layer.height;
    m_pBrushSource.rowBytes = layer.rowBytes;
    return true;
}
