/*
 * Adds, duplicates, renames, reorders, flattens, merges and rasterizes layers, and sets their
 * blend mode, transparency, visibility and shadow. Flattening and merging share one path: the
 * checks come first, the composite runs through a LongWork, and the layer list changes only in the
 * closing callback, once the composite has succeeded. The work object passed in decides whether
 * that happens before the call returns or later. Commands here that push an undo step do so after
 * m_state holds the result, while a new name, blend mode, transparency or visibility marks the
 * document as changed without a step.
 */
#include "document/VemoDoc.h"

#include "document/DialogServices.h"
#include "document/DocumentFrame.h"
#include "document/DocumentView.h"
#include "document/HistorySteps.h"
#include "document/LayerPanel.h"
#include "platform/Prompter.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>

namespace {

constexpr int kBlinkMilliseconds = 400;

constexpr std::u16string_view kRgbOnly = u"RGB영상만 지원합니다.";
constexpr std::u16string_view kMergeText =
    u"두 레이어 중 적어도 하나가 글자레이어입니다.\r\n레스터 변환 후에 병합하십시요.";

// Composites count layers from start into start with the document's own engine. A
// selection keeps the drop shadows out, as it keeps them off the canvas.
bool compositeInto(CVemoDoc& doc, ImageState& state, int start, int count) {
    // Static because the compositor gets its address; without a selection it gets null instead.
    static const ZuGrim::LayerPlaneSource ownPlanes = [](const ImageState& s, int layer) {
        return ZuGrim::RecordPlanes(s, layer);
    };
    // Stands in when the document has no engine of its own.
    ZuGrim scratch(kFormatBmp);
    ZuGrim& compositor = doc.Engine() ? *doc.Engine() : scratch;
    return compositor.CompositeIntoLayer(state, start, count, doc.HeadLayer(),
                                         doc.SelectionActive() ? &ownPlanes : nullptr);
}

// The composite runs as work; its end, on the window's thread, runs then with the answer.
// Returns the answer where the work ran at once, and true where it started.
bool compositeAsWork(CVemoDoc& doc, ImageState& state, LongWork& work, int start, int count,
                     std::function<void(bool)> then) {
    // Shared with the closing callback, which may run after this function has returned. Still
    // empty at the return below means the work has only started, so true there does not yet mean
    // that the composite succeeded.
    auto answer = std::make_shared<std::optional<bool>>();
    doc.RunLongWork(
        work,
        [&doc, &state, start, count](ProgressSink*) {
            return compositeInto(doc, state, start, count);
        },
        [&state, start, then, answer](bool made) {
            // The composite holds only what was visible; hidden, it would take
            // all of that away.
            if (made) state.layers[start].visible = 1;
            *answer = made;
            then(made);
        });
    return answer->value_or(true);
}

void invalidate(FrameWindows& windows) {
    if (windows.HasActiveChildWindow())
        if (DocumentView* view = windows.GetActiveView()) view->Invalidate(true);
}

} // namespace

// Stops the selection's blink timer and holds the busy flag while AddLayer works. The selection
// flag is read again afterwards, so the timer restarts only if a selection is still active. No
// undo step is pushed here; OnLayerAdd does that.
bool CVemoDoc::InsertLayer(int after) {
    DocumentView* view = activeView();
    if (m_bSelectionActive && view) view->KillTimer(DocumentView::kBlinkTimer);
    m_bBusy = 1;
    m_cachedScroll[0] = m_cachedScroll[1] = 0;
    const bool added = AddLayer(after);
    m_bBusy = 0;
    if (m_bSelectionActive && view) view->SetTimer(DocumentView::kBlinkTimer, kBlinkMilliseconds);
    return added;
}

void CVemoDoc::OnLayerAdd() {
    RestoreCommittedLayer(false, m_nCurLayer);
    // The step is pushed only for a layer that was really added. kNoLayer makes PushUndo record
    // the current layer.
    if (InsertLayer(m_nCurLayer)) PushUndo(kStepLayerAdd, kUndoLayerAdded, kNoLayer);
}

void CVemoDoc::OnLayerDelete() {
    DeleteLayer(m_nCurLayer, true);
}

void CVemoDoc::OnLayerDuplicate() {
    const int previousTool = m_frame.tools.m_nCurTool;
    m_frame.tools.m_nCurTool = Cmd::kLayerDuplicate;
    if (m_state.paletteEntries > 0) {
        m_frame.resources.GetPrompter().ShowMessage(kRgbOnly);
        m_frame.tools.m_nCurTool = previousTool;
        return;
    }
    // Inside the document: a copy and paste through the system clipboard would take the
    // person's own copy away and make a PNG of the whole layer on the way.
    DuplicateLayer([this, previousTool] {
        // The duplicate may end later, so the former tool comes back only if no other tool was
        // chosen in the meantime.
        if (m_frame.tools.m_nCurTool == Cmd::kLayerDuplicate)
            m_frame.tools.m_nCurTool = previousTool;
        if (LayerPanel* panel = m_frame.windows.GetLayerPanel()) {
            panel->HideLayerRows();
            panel->UpdateLayerScroll();
        }
    });
}

void CVemoDoc::OnLayerRename() {
    if (!LayerStack::IsValidLayer(m_nCurLayer)) return;
    LayerRecord& r = m_state.layers[m_nCurLayer];
    const std::optional<std::u16string> name = m_frame.resources.GetDialogs().RunRenameLayerDialog(
        std::u16string(r.name, std::char_traits<char16_t>::length(r.name)));
    if (!name) return;
    // Filled with zeros, and at most kNameUnits - 1 units are copied in, so a longer name is cut
    // and the last unit stays the terminator.
    std::array<char16_t, LayerRecord::kNameUnits> fresh{};
    std::copy_n(name->data(), std::min<size_t>(name->size(), fresh.size() - 1), fresh.begin());
    // A name is no step of the history, yet the file keeps it.
    if (!std::equal(fresh.begin(), fresh.end(), std::begin(r.name))) MarkChangedWithoutStep();
    // The snapshots take it at once, so that the restore that starts the next edit or ends a
    // preview does not give the old name back.
    for (LayerRecord* record :
         {&r, &m_committed.layers[m_nCurLayer], &m_previewBase.layers[m_nCurLayer]})
        std::copy(fresh.begin(), fresh.end(), record->name);
    hideLayerRows();
}

// Runs the work to its end before returning, so the result is the real outcome of the flattening.
bool CVemoDoc::FlattenLayers() {
    LongWorkAtOnce atOnce;
    return flattenLayers(atOnce, nullptr);
}

// Composites into the head layer, then drops the others from the order. A true result means
// finished or merely started, depending on work; the callback gets the final answer.
bool CVemoDoc::flattenLayers(LongWork& work, std::function<void(bool)> then) {
    // Every way out goes through here, early refusals included, so a caller can leave its cleanup
    // to the callback.
    const auto end = [then](bool made) {
        if (then) then(made);
        return made;
    };
    const int start = m_nHeadLayer;
    if (!IsLayerInList(start)) return end(false);
    if (DocumentView* view = activeView()) view->ReleaseSelection();
    m_nCompositeStart = start;
    m_nCompositeCount = -1;
    return compositeAsWork(*this, m_state, work, start, -1, [this, start, end](bool made) {
        if (!made) {
            end(false);
            return;
        }
        // Must come before the push and the commit below, which both work on the current layer.
        SetCurrentLayer(start);
        Order().KeepOnly(start);
        PushUndo(kStepFlatten, kUndoFlattened, kNoLayer);
        // PushUndo commits the listed layers itself, but not when the history refuses the step;
        // this keeps the flattened layer committed in that case too.
        CommitLayer(m_nCurLayer);
        hideLayerRows();
        invalidate(m_frame.windows);
        end(true);
    });
}

bool CVemoDoc::ExchangeLayers(int layer, int target) {
    const int head = m_nHeadLayer;
    if (!Order().Exchange(layer, target)) return false;
    // The panel's first row follows the head layer, so it moves only when the exchange put another
    // layer at the head.
    if (m_nHeadLayer != head) m_nPanelFirstRow = m_nHeadLayer;
    PushUndo(kStepLayerMove, kUndoOrderChanged, kNoLayer);
    return true;
}

void CVemoDoc::SetLayerBlendMode(int layer, int mode) {
    if (!IsLayerInList(layer)) return;
    // Compared after narrowing to a byte, as it is stored: mode 259 counts as 3, and setting it
    // over a stored 3 marks nothing.
    if (m_state.layers[size_t(layer)].blendMode != static_cast<uint8_t>(mode))
        MarkChangedWithoutStep();
    for (ImageState* state : {&m_state, &m_committed, &m_previewBase})
        state->layers[size_t(layer)].blendMode = static_cast<uint8_t>(mode);
}

void CVemoDoc::SetLayerTransparency(int layer, int transparency) {
    if (!IsLayerInList(layer)) return;
    uint8_t& stored = m_state.layers[size_t(layer)].transparency;
    // Compared before the store, since stored refers to the record itself and would match
    // afterwards.
    if (stored != static_cast<uint8_t>(transparency)) MarkChangedWithoutStep();
    stored = static_cast<uint8_t>(transparency);
}

void CVemoDoc::ToggleLayerVisibility(int layer) {
    if (!IsLayerInList(layer)) return;
    int32_t& visible = m_state.layers[size_t(layer)].visible;
    visible = visible == 0 ? 1 : 0;
    MarkChangedWithoutStep();
}

void CVemoDoc::SetLayerShadow(int size, int strength, int softness, int angle, RgbValue colour) {
    if (!LayerStack::IsValidLayer(m_nCurLayer)) return;
    LayerRecord& r = m_state.layers[size_t(m_nCurLayer)];
    r.shadowSize = static_cast<uint8_t>(size);
    r.shadowStrength = static_cast<uint8_t>(strength);
    r.shadowSoftness = softness;
    r.shadowAngle = angle;
    r.shadowColour = colour;
}

void CVemoDoc::RemoveLayerShadow() {
    // Only the size goes to 0; strength, softness, angle and colour keep their values in the
    // record.
    if (LayerStack::IsValidLayer(m_nCurLayer)) m_state.layers[size_t(m_nCurLayer)].shadowSize = 0;
}

void CVemoDoc::OnFlattenImage() {
    if (!m_frame.tools.SelectTool(Cmd::kFlattenImage)) return;
    FlattenLayers();
    ResetSelection();
    m_frame.tools.ResetToolButtons();
    m_frame.tools.m_nCurTool = -1;
}

// Resetting the selection and the tool waits for the callback, because flattenLayers may return
// while the composite is still running. It also happens when the flattening is refused.
void CVemoDoc::OnFlattenImageAsLongWork() {
    if (!m_frame.tools.SelectTool(Cmd::kFlattenImage)) return;
    flattenLayers(m_frame.work, [this](bool) {
        ResetSelection();
        m_frame.tools.ResetToolButtons();
        m_frame.tools.m_nCurTool = -1;
    });
}

bool CVemoDoc::MergeLayers(int lower, int upper) {
    LongWorkAtOnce atOnce;
    return mergeLayers(lower, upper, atOnce, nullptr);
}

// Merges upper into lower's slot and deletes upper. Both must be in the list, neither may be a
// text layer, and upper must directly follow lower: in the order 3, 5, 2 the pair (3, 5) merges,
// while (3, 2) and (5, 3) are refused.
bool CVemoDoc::mergeLayers(int lower, int upper, LongWork& work, std::function<void(bool)> then) {
    const auto end = [then](bool made) {
        if (then) then(made);
        return made;
    };
    if (!IsLayerInList(lower) || !IsLayerInList(upper)) return end(false);
    if (IsTextKind(m_state.layers[lower].kind) || IsTextKind(m_state.layers[upper].kind)) {
        m_frame.resources.GetPrompter().ShowMessage(kMergeText);
        return end(false);
    }
    // The composite covers lower and the layer after it, and nothing else.
    if (m_state.layers[lower].NextLayer() != upper) return end(false);
    m_nCompositeStart = lower;
    m_nCompositeCount = 2;
    return compositeAsWork(*this, m_state, work, lower, 2, [this, lower, upper, end](bool made) {
        if (!made) {
            end(false);
            return;
        }
        CommitLayer(lower);
        // Deleting a floating layer gives its selection back; merging it back must not.
        const uint8_t selection = m_bSelectionActive;
        DeleteLayer(upper, false);
        m_bSelectionActive = selection;
        SetCurrentLayer(lower);
        // A floating paste gets a step of its own ahead of the merge step; clearing the flag keeps
        // a later merge from adding it again.
        if (m_bFloatingPaste == 1) {
            PushUndo(kStepMoveSelection, kUndoLayerChanged, kNoLayer);
            m_bFloatingPaste = 0;
        }
        PushUndo(kStepMerge, kUndoMerged, kNoLayer);
        hideLayerRows();
        invalidate(m_frame.windows);
        end(true);
    });
}

// The current layer is the lower one here, so the result stays in its slot. With no layer after
// it, only the panel rows are refreshed.
void CVemoDoc::OnLayerMergeDown() {
    if (!LayerStack::IsValidLayer(m_nCurLayer)) return;
    const int next = m_state.layers[m_nCurLayer].NextLayer();
    if (!LayerStack::IsValidLayer(next)) return hideLayerRows();
    mergeLayers(m_nCurLayer, next, m_frame.work, [this](bool) { hideLayerRows(); });
}

// The result goes into the previous layer's slot, which mergeLayers then makes current.
void CVemoDoc::OnLayerMergeUp() {
    if (!LayerStack::IsValidLayer(m_nCurLayer)) return;
    const int previous = m_state.layers[m_nCurLayer].PrevLayer();
    if (!LayerStack::IsValidLayer(previous)) return hideLayerRows();
    mergeLayers(previous, m_nCurLayer, m_frame.work, [this](bool) { hideLayerRows(); });
}

void CVemoDoc::OnLayerRasterize() {
    // Noted beforehand because RasterizeLayer returns nothing and may leave the layer as it was;
    // only a kind that really changed from text marks the document.
    const bool text = IsLayerInList(m_nCurLayer) && IsTextKind(m_state.layers[m_nCurLayer].kind);
    RasterizeLayer(m_nCurLayer);
    if (text && !IsTextKind(m_state.layers[m_nCurLayer].kind)) MarkChangedWithoutStep();
}

// Turns a text layer into a 24-bit raster layer of the same size: the whole colour plane is filled
// with the text colour, and the saved alpha gives the letters their shape. It pushes no undo step.
// A layer that is not text or has no alpha is left alone.
void CVemoDoc::RasterizeLayer(int layer) {
    if (layer == kNoLayer) layer = m_nCurLayer;
    if (!LayerStack::IsValidLayer(layer)) return;
    ImageState& s = m_state;
    LayerRecord& r = s.layers[layer];
    if (!IsTextKind(r.kind) || !r.alphaPlane || r.alphaBytes <= 0) return;
    // Kept because r refers to the live record, which InitLayer sets up anew.
    const int oldWidth = r.width, oldHeight = r.height;
    // The shape is copied out before InitLayer makes a new mask. If the allocation fails, the
    // layer is still untouched.
    auto shape = AllocateBytes(static_cast<size_t>(r.alphaBytes));
    if (!shape) return;
    std::memcpy(shape.get(), r.alphaPlane.get(), static_cast<size_t>(r.alphaBytes));

    LayerStack::InitArgs a = LayerStack::InitArgs::ForSlot(s, layer);
    a.bitsPerPixel = 24;
    a.x = r.posX;
    a.y = r.posY;
    a.width = r.width;
    a.height = r.height;
    a.newMask = true;
    a.hasPicture = r.hasPicture ? 1 : 0;
    a.kind = kLayerRaster;
    if (!Layers().InitLayer(a)) return;
    r.textLength = 0;

    const RgbValue colour = r.textColour;
    if (s.paletteEntries == 0 && r.colourRows) {
        // The lowest byte of the colour is blue and goes first: 0x112233 is written as 33, 22, 11.
        const uint8_t bgr[3] = {uint8_t(colour), uint8_t(colour >> 8), uint8_t(colour >> 16)};
        for (int y = 0; y < r.height; ++y) {
            // Rows are rowBytes apart, which may be more than width * 3, so each row start is
            // computed afresh; the 64-bit product keeps large pictures from overflowing.
            uint8_t* row = r.colourRows.get() + int64_t(y) * r.rowBytes;
            for (int x = 0; x < r.width; ++x, row += 3)
                std::memcpy(row, bgr, 3);
        }
    } else if (m_pEngine) {
        // PaintLayerPixel takes a ColorRef, which has red in the lowest byte, so 0x112233 becomes
        // 0x332211.
        const ColorRef ref = ZuGrim::SwapRedBlue(colour);
        for (int y = 0; y < r.height; ++y)
            for (int x = 0; x < r.width; ++x)
                m_pEngine->PaintLayerPixel(x, y, ref, s, layer);
    }
    // The text's shape stays as the layer's alpha.
    const int rows = std::min(oldHeight, r.height), columns = std::min(oldWidth, r.width);
    // Alpha has one byte per pixel without padding, so each plane steps by its own width. Were the
    // old width 100 and the new one 96, row 1 would be read from offset 100, written at offset 96,
    // and 96 bytes long.
    for (int y = 0; y < rows; ++y)
        std::memcpy(r.alphaPlane.get() + int64_t(y) * r.width, shape.get() + int64_t(y) * oldWidth,
                    static_cast<size_t>(columns));

    hideLayerRows();
    // The committed state and the preview base take the raster layer too, so that a later restore
    // does not bring the text layer back.
    CommitLayer(layer);
    SavePreviewBase(layer);
    m_frame.tools.ResetToolButtons();
    m_frame.tools.m_nCurTool = -1;
}
