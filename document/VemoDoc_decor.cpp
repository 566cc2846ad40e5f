/*
 * These document commands decorate the current layer of an image or add a decoration layer to it:
 * a water-drop smear, a lens stretch, a frame, a line pattern, a calendar and a balloon outline.
 * The frame and pattern commands share one path, in which runDecorationDialog saves the starting
 * state, previews repaint one layer from the preview base, and the dialog's result decides between
 * an undo step and a rollback. The index in m_nDecorationLayerMade carries the inserted layer from
 * the preview code back to that command. Balloon layout fills a shared point list that the drawing
 * step uses up.
 */
#include "document/VemoDoc.h"

#include "document/DialogServices.h"
#include "document/DocumentFrame.h"
#include "document/DocumentView.h"
#include "document/HistorySteps.h"
#include "platform/Prompter.h"
#include "res/DocumentTexts.h"

#include <algorithm>
#include <climits>
#include <cstring>

namespace {

// Size of the outline LayoutBalloon copies into m_pathPoints without a bounds check, so that array
// must hold at least this many points.
constexpr int kBalloonPoints = 7;
// These names go only to newly inserted layers; a reused layer keeps the name it has.
constexpr std::u16string_view kImageFrameName = u"[ImgFrame]";
constexpr std::u16string_view kLinePatternName = u"[LinePattern]";

// Saturates instead of wrapping, so 3000000000 becomes INT_MAX. Callers compute in 64 bits and
// narrow only here.
int toInt(int64_t v) {
    return static_cast<int>(std::clamp<int64_t>(v, INT_MIN, INT_MAX));
}

} // namespace

Point CVemoDoc::canvasToLayerPoint(Point canvasPoint) const {
    // A zero or negative zoom counts as 1.0, so the conversion never receives an unusable scale.
    const double zoom = m_dZoom > 0 ? m_dZoom : 1.0;
    return ZuGrim::ViewToImage(true, zoom, m_state, m_nCurLayer, canvasPoint.x, canvasPoint.y);
}

void CVemoDoc::WaterDrop(Point p) {
    if (!IsLayerInList(m_nCurLayer) || !m_pEngine) return;
    if (IsTextKind(m_state.layers[m_nCurLayer].kind)) {
        m_frame.resources.GetPrompter().ShowMessage(DocumentText::kTextLayerRefused);
        return;
    }
    // An anchor x of -1 means there is no previous point, so the first drop starts and ends at p.
    const Point previous = m_ptAnchor.x == -1 ? p : m_ptAnchor;
    const Point from = ViewToLayer(previous);
    const Point to = ViewToLayer(p);
    // The drop smears a square of twice its size around the end point; sizes past 25
    // smear as 50.
    const int size = m_frame.settings.m_nBrushWidth;
    // A width of 10 gives 21, 25 gives 51, 26 gives 101, and a negative width gives 1.
    const Rect area = SegmentArea(to, to, size > 25 ? 101 : 2 * std::max(size, 0) + 1);
    if (BeginEditArea(-1, area)) {
        m_pEngine->WaterDrop(from.x, from.y, to.x, to.y, m_frame.settings.m_nBrushWidth, m_state,
                             m_nCurLayer);
        EndEditArea(-1, area, true);
    }
    // The anchor moves on even when the edit did not open, so the next segment starts from here.
    m_ptAnchor = p;
}

// StretchShrinkAt pushes no step of its own after the lens, so one call here can cover several
// stretches.
void CVemoDoc::RecordStretches() {
    PushUndo(kStepStretch, kUndoLayerChanged, -1);
}

// Applies the lens to a box around the click or, when p.x is -1, to the bounds of the pasted
// selection. With neither, all four edges stay 0.
void CVemoDoc::StretchShrinkAt(Point p) {
    if (!IsLayerInList(m_nCurLayer) || !m_pEngine) return;
    if (IsTextKind(m_state.layers[m_nCurLayer].kind)) {
        m_frame.resources.GetPrompter().ShowMessage(DocumentText::kTextLayerRefused);
        return;
    }
    DocumentView* view = activeView();
    WaitCursor wait(view);
    const std::optional<DialogServices::StretchPanelValues> panel =
        m_frame.resources.GetDialogs().GetStretchPanelValues();
    // Without panel values the box is 160 by 120. Panel sizes are halved with the remainder
    // dropped, so 101 gives 50, and negative sizes count as 0.
    const int64_t halfWidth = panel ? std::max(0, panel->width) / 2 : 80;
    const int64_t halfHeight = panel ? std::max(0, panel->height) / 2 : 60;

    int64_t left = 0, right = 0, bottom = 0, top = 0;
    if (p.x != -1) {
        // The lens works in layer pixels: the click is turned into one and the box kept on
        // the layer.
        const Point centre = canvasToLayerPoint(p);
        const LayerRecord& r = m_state.layers[m_nCurLayer];
        // On a layer 200 wide, a click at x 30 with a half width of 80 gives 0 to 110: the box is
        // cut at the border, not shifted.
        left = std::clamp<int64_t>(int64_t(centre.x) - halfWidth, 0, r.width);
        right = std::clamp<int64_t>(int64_t(centre.x) + halfWidth, 0, r.width);
        bottom = std::clamp<int64_t>(int64_t(centre.y) - halfHeight, 0, r.height);
        top = std::clamp<int64_t>(int64_t(centre.y) + halfHeight, 0, r.height);
    } else if (m_bSelectionActive) {
        // The copy has to come before the selection is released, and the bounds are read only
        // after the paste, from whichever layer is current by then.
        OnEditCopy();
        if (view) view->ReleaseSelection();
        OnEditPaste();
        Rect bounds;
        ZuGrim::GetLayerAlphaBounds(bounds, m_state, m_nCurLayer);
        left = bounds.left;
        right = bounds.right;
        bottom = bounds.top;
        top = bounds.bottom;
    }
    const double strength = panel ? panel->strength : 1.0;
    if (!BeginEdit(-1)) return;
    // Min and max put each pair of edges in order, so it does not matter which end the branches
    // above stored as bottom or top.
    m_pEngine->LensEffect(m_frame.tools.m_nStretchMode, m_frame.tools.m_nStretchMode == 1,
                          static_cast<float>(strength), 0.0f, toInt(std::min(left, right)),
                          toInt(std::max(left, right)), toInt(std::min(bottom, top)),
                          toInt(std::max(bottom, top)), m_state, m_nCurLayer);
    EndPreviewEdit(-1);
}

// Makes the decoration layer current, inserting it if there is none. After a successful insert
// m_nCurLayer is taken to be the new layer.
bool CVemoDoc::selectDecorationLayer(std::u16string_view name, int existing) {
    if (existing != kNoLayer) return SetCurrentLayer(existing);
    if (!InsertLayer(m_nCurLayer)) return false;
    LayerRecord& r = m_state.layers[m_nCurLayer];
    // The copy writes no terminator, so the zero fill supplies it and clears whatever the name
    // held before.
    std::fill(std::begin(r.name), std::end(r.name), u'\0');
    std::copy(name.begin(), name.end(), r.name);
    UpdateTitle(r.name);
    // runDecorationDialog reads this to tell an added layer, which Cancel deletes, from a reused
    // one, which Cancel restores.
    m_nDecorationLayerMade = m_nCurLayer;
    // Later previews start from these unpainted planes.
    SavePreviewBase(m_nCurLayer);
    return true;
}

// Paints one preview. False means no layer could be selected or materialized; true can also mean
// that BeginEdit refused and nothing was drawn.
bool CVemoDoc::paintDecorationLayer(std::u16string_view name, int existing, int kind, int n,
                                    ColorRef colour1, ColorRef colour2) {
    if (!m_pEngine || !IsLayerInList(m_nCurLayer)) return false;
    // From the second preview on the current layer is the decoration's own, and its planes
    // come from the preview base straight into the edit buffers below.
    if (m_nCurLayer != existing) RestorePreviewLayer(m_nCurLayer, m_previewBase);
    if (!selectDecorationLayer(name, existing)) return false;
    // The index is read after the selection, which may have changed the current layer.
    const int layer = m_nCurLayer;
    // The painted planes become the layer's without a bracket; a Cancel restores them.
    if (!MaterializeCommitted(layer)) return false;
    LayerRecord& r = m_state.layers[layer];
    const LayerRecord& base = m_previewBase.layers[layer];
    ImageState& s = m_state;
    // The copies below use the layer's byte counts for both sides, so the base planes must exist
    // and match them exactly.
    const bool fromBase = r.colourRows && r.alphaPlane && base.colourRows && base.alphaPlane &&
                          base.colourBytes == r.colourBytes && base.alphaBytes == r.alphaBytes;
    if (fromBase) {
        // Edit buffers that already fit are overwritten as they are; BeginEdit is needed only when
        // they are missing or of another size.
        const bool sized = s.workColour && s.workAlpha && s.workSize == r.colourBytes &&
                           s.workAlphaBytes == r.alphaBytes;
        if (!sized && !BeginEdit(layer)) return true;
        std::memcpy(s.workColour.get(), base.colourRows.get(), size_t(r.colourBytes));
        std::memcpy(s.workAlpha.get(), base.alphaPlane.get(), size_t(r.alphaBytes));
    } else {
        RestorePreviewBase(false, layer);
        if (!BeginEdit(layer)) return true;
    }
    m_pEngine->DrawPattern(kind, n, colour1, colour2, s, layer);
    // Every click previews, so the painted buffers become the layer's planes instead of
    // being copied back; the layer's old planes are the edit buffers until the command
    // loads them again after the dialog.
    r.colourRows.swap(s.workColour);
    // Both planes must be swapped together. The buffers then hold old pixels, which the next
    // preview overwrites from the base, so patterns do not pile up.
    r.alphaPlane.swap(s.workAlpha);
    ShowWholeLayerChange(layer);
    return true;
}

bool CVemoDoc::PaintImageFrameLayer(ColorRef colour1, ColorRef colour2, int kind, int width) {
    return paintDecorationLayer(kImageFrameName, FindImageFrameLayer(), kind, width, colour1,
                                colour2);
}

// The pattern has one colour, passed as both colours of the shared painter.
bool CVemoDoc::PaintLinePatternLayer(ColorRef colour, int kind, int spacing) {
    return paintDecorationLayer(kLinePatternName, FindLinePatternLayer(), kind, spacing, colour,
                                colour);
}

// Runs either dialog and settles its result. If SelectTool refuses, it returns before any layer
// state is touched.
void CVemoDoc::runDecorationDialog(bool frame) {
    const int command = frame ? Cmd::kPhotoFrame : Cmd::kHatchPattern;
    if (!m_frame.tools.SelectTool(command)) return;
    m_frame.tools.m_nCurTool = command;
    const int start = m_nCurLayer;
    SavePreviewBase(start);
    CommitLayer(start);
    const int existing = frame ? FindImageFrameLayer() : FindLinePatternLayer();
    // A decoration accepted earlier that the previews reuse goes back to this on Cancel,
    // and each preview starts from it.
    if (existing != kNoLayer && existing != start) {
        CommitLayer(existing);
        SavePreviewBase(existing);
    }
    // Cleared before the dialog so that an index from an earlier run cannot pass for a layer made
    // by this one.
    m_nDecorationLayerMade = kNoLayer;

    DialogServices& dialogs = m_frame.resources.GetDialogs();
    const bool accepted =
        frame ? dialogs.RunImageFrameDialog(*this) : dialogs.RunPatternLayerDialog(*this);
    const int made = m_nDecorationLayerMade;
    m_nDecorationLayerMade = kNoLayer;
    // The previews left the edit buffers behind the layer they painted.
    BeginEdit(m_nCurLayer);
    const std::u16string_view step = frame ? kStepImageFrame : kStepLinePattern;
    // If no layer was made and the current one is not the reused one, OK records nothing.
    if (accepted) {
        // Undoing an added layer removes it: a reused one records a change instead.
        if (IsLayerInList(made) && made == m_nCurLayer)
            PushUndo(step, kUndoLayerAdded, -1);
        else if (existing != kNoLayer && existing == m_nCurLayer)
            PushUndo(step, kUndoLayerChanged, -1);
    } else {
        // A layer taken out of the order repaints the whole view; a reused one only itself.
        const bool deleted = IsLayerInList(made) && DeleteLayer(made, false);
        // This can use m_committed because the reused layer was committed before the dialog. When
        // it is also the start layer, the block below restores it.
        if (existing != kNoLayer && existing != start && IsLayerInList(existing))
            RestorePreviewLayer(existing, m_committed);
        if (IsLayerInList(start)) {
            SetCurrentLayer(start);
            // Taking the frame out named the layer below it in the title.
            if (deleted) UpdateTitle(m_state.layers[start].name);
            if (deleted)
                RestoreCommittedLayer(true, start);
            else
                RestorePreviewLayer(start, m_committed);
        }
    }
    m_frame.tools.ResetToolButtons();
    m_frame.tools.m_nCurTool = -1;
}

void CVemoDoc::OnInsertPhotoFrame() {
    runDecorationDialog(true);
}

void CVemoDoc::OnPatternLayer() {
    runDecorationDialog(false);
}

void CVemoDoc::OnInsertCalendar() {
    if (!m_frame.tools.SelectTool(Cmd::kCalendar)) return;
    m_frame.tools.m_nCurTool = Cmd::kCalendar;
    DocumentView* view = activeView();
    if (m_bSelectionActive && view) view->KillTimer(DocumentView::kBlinkTimer);
    // The restore comes first, so the preview base is saved from the committed state of the layer.
    RestoreCommittedLayer(true, m_nCurLayer);
    SavePreviewBase(m_nCurLayer);
    m_nCalendarLayer = kNoLayer;
    const bool accepted = m_frame.resources.GetDialogs().RunCalendarDialog(*this);
    const int made = m_nCalendarLayer;
    m_nCalendarLayer = kNoLayer;
    // Only a layer the dialog's OK made is the calendar's; after Cancel the current layer
    // is the user's own.
    if (!accepted) return; // the dialog's Cancel has cleared the tool
    if (IsLayerInList(made) && made == m_nCurLayer) {
        PushUndo(kStepCalendar, kUndoLayerAdded, -1);
        RasterizeLayer(made);
    }
    // Reached after every accepted dialog, even when no layer was made.
    OnToolMove();
}

// With measure set, the box is taken from the layer's alpha bounds and stored in the record;
// otherwise the stored box is reused. A tail x of -1 asks for the default tip.
void CVemoDoc::LayoutBalloon(Point tail, bool measure) {
    if (!IsLayerInList(m_nCurLayer)) return;
    LayerRecord& r = m_state.layers[m_nCurLayer];
    if (r.kind != kLayerBalloon) return;
    // Emptied first, so an early return leaves no old outline to draw.
    m_nPathPoints = 0;

    int64_t minX, maxX, minY, maxY;
    if (measure) {
        Rect bounds;
        ZuGrim::GetLayerAlphaBounds(bounds, m_state, m_nCurLayer);
        minX = bounds.left;
        maxX = bounds.right;
        minY = bounds.top;
        maxY = bounds.bottom;
        r.boxX = bounds.left;
        r.boxY = bounds.top;
        r.boxWidth = bounds.right - bounds.left;
        r.boxHeight = bounds.bottom - bounds.top;
    } else {
        minX = r.boxX;
        minY = r.boxY;
        maxX = int64_t(r.boxX) + r.boxWidth;
        maxY = int64_t(r.boxY) + r.boxHeight;
    }
    // An edge of -1 counts as no bounds, and the path stays empty.
    if (minX == -1 || maxX == -1 || minY == -1 || maxY == -1) return;

    // A box from (100, 100) to (200, 150) gets margins of 30 and 15, so the outline spans x 70 to
    // 230 and y 85 to 165. The default tip is then (150, 45), and the tail's base runs from x 150
    // to 176.
    const int64_t marginX = static_cast<int64_t>(0.3 * r.boxWidth);
    const int64_t marginY = static_cast<int64_t>(0.3 * r.boxHeight);
    const int64_t left = minX - marginX, right = maxX + marginX;
    const int64_t low = minY - marginY, high = maxY + marginY;
    const int64_t spanX = right > left ? right - left : left - right;
    const int64_t spanY = high > low ? high - low : low - high;
    Point tip{toInt(left + 3 * spanX / 6), toInt(low - spanY / 2)};
    if (tail.x != -1) tip = tail;
    // The tail always points below the box.
    tip.y = toInt(std::min<int64_t>(tip.y, low));
    // The points run along the low edge, out to the tip and back, then around the other corners.
    // The closing side is left to DrawBalloonOutline.
    const Point outline[kBalloonPoints] = {{toInt(left), toInt(low)},
                                           {toInt(left + 3 * spanX / 6), toInt(low)},
                                           tip,
                                           {toInt(left + 4 * spanX / 6), toInt(low)},
                                           {toInt(right), toInt(low)},
                                           {toInt(right), toInt(high)},
                                           {toInt(left), toInt(high)}};
    std::copy(std::begin(outline), std::end(outline), m_pathPoints.begin());
    // The limited tip is stored, not the requested tail.
    r.tailX = tip.x;
    r.tailY = tip.y;
    m_nPathPoints = kBalloonPoints;
    DrawBalloonOutline();
}

// Clears the alpha outside the text box, then strokes the stored path. The clearing is skipped
// unless the alpha plane covers the full width times height.
void CVemoDoc::DrawBalloonOutline() {
    if (!IsLayerInList(m_nCurLayer)) return;
    const LayerRecord& r = m_state.layers[m_nCurLayer];
    // The tool is kBalloon while the strokes are drawn and kBalloonEdit afterwards, whatever it
    // was before.
    m_frame.tools.m_nCurTool = Cmd::kBalloon;

    // The previous outline lies outside the text box.
    if (r.alphaPlane && r.width > 0 && int64_t(r.width) * r.height <= r.alphaBytes) {
        const int64_t boxLeft = r.boxX, boxRight = int64_t(r.boxX) + r.boxWidth;
        const int64_t boxLow = r.boxY, boxHigh = int64_t(r.boxY) + r.boxHeight;
        const int64_t keepFrom = std::clamp<int64_t>(boxLeft, 0, r.width);
        // The end is exclusive, hence the 1: a box from 100 to 200 on a layer 400 wide keeps
        // columns 100 to 200 and clears 0 to 99 and 201 to 399.
        const int64_t keepTo = std::clamp<int64_t>(boxRight + 1, 0, r.width);
        for (int j = 0; j < r.height; ++j) {
            uint8_t* row = r.alphaPlane.get() + int64_t(j) * r.width;
            // A box wholly beside the layer clamps to an empty range, so the entire row is
            // cleared.
            if (j < boxLow || j > boxHigh || keepFrom >= keepTo) {
                std::memset(row, 0, static_cast<size_t>(r.width));
                continue;
            }
            std::memset(row, 0, static_cast<size_t>(keepFrom));
            std::memset(row + keepTo, 0, static_cast<size_t>(r.width - keepTo));
        }
    }

    const int count = std::min(m_nPathPoints, kBalloonPoints);
    for (int i = 0; i + 1 < count; ++i)
        DrawStroke(0, m_pathPoints[i], m_pathPoints[i + 1]);
    // Only a complete outline is closed; a shorter path stays open.
    if (count == kBalloonPoints) DrawStroke(0, m_pathPoints[count - 1], m_pathPoints[0]);
    // The path is used up here, so another call draws no strokes until LayoutBalloon fills it
    // again.
    m_nPathPoints = 0;
    m_frame.tools.m_nCurTool = Cmd::kBalloonEdit;
}
