// The canvas view's tools: one row per tool in the tool table, and the mouse handlers that
// look the current tool's row up and run its steps.

#include "shell/qt/VemoView.h"

#include "document/FrameServices.h"
#include "document/HistorySteps.h"
#include "document/LayerPanel.h"
#include "document/VemoDoc.h"
#include "platform/Prompter.h"
#include "res/DocumentTexts.h"
#include "res/ResourceIds.h"
#include "shell/FrameHelpers.h"
#include "shell/qt/ViewCursors.h"

#include <array>

namespace {

bool pointIsSet(Point p) {
    return CanvasTools::IsSet(p);
}

Point toPoint(QPoint p) {
    return Point{p.x(), p.y()};
}

} // namespace

// The steps of the tool rows. Each runs on the view v with the event's canvas point p.
struct CVemoView::ToolSteps {
    using Row = CVemoView::ToolRow;
    using Repaint = CVemoView::ToolRepaint;
    static const Row kRows[];

    // What a step may change besides the current layer's pixels and place: the order and
    // the slots of the stack, which layer is current, the canvas and its palette. The
    // composite cache's keys see every other layer's fields, but not its pixels changed in
    // place, as a merge changes them.
    static std::vector<int64_t> stackShape(const CVemoView& v) {
        const CVemoDoc& d = v.m_doc;
        const ImageState& s = d.State();
        std::vector<int64_t> shape{d.CurLayer(),
                                   d.HeadLayer(),
                                   s.canvasWidth,
                                   s.canvasHeight,
                                   s.bitsPerPixel,
                                   s.paletteEntries,
                                   int64_t(reinterpret_cast<intptr_t>(s.palette.get()))};
        shape.reserve(shape.size() + s.layers.size());
        for (const LayerRecord& r : s.layers)
            shape.push_back(int64_t(r.inUse != 0) | int64_t(uint16_t(r.NextLayer())) << 8 |
                            int64_t(uint16_t(r.PrevLayer())) << 24);
        return shape;
    }

    enum class Event : uint8_t { Press, Drag, Hover, Release, DoubleClick };

    // Runs one event's steps of a row and repaints what the row says they changed. The
    // steps' calls for a repaint of everything wait until then: a change of the current
    // layer alone repaints its box (before and after) through the view's composite cache,
    // which never holds the current layer, and an outline being drawn repaints its band
    // with no layer marked.
    template <typename Steps>
    static void run(CVemoView& v, const Row& row, Event event, Steps steps) {
        // A tool that may change anything (or open a window that previews on the canvas)
        // repaints as it goes and everything at the end.
        if (row.repaint == Repaint::Canvas) {
            steps();
            v.Invalidate(false);
            return;
        }
        const std::vector<int64_t> shape = stackShape(v);
        const QRect layerBefore = v.currentLayerBox();
        const QRect outlineBefore = outlineNow(v, row);
        const bool redrawBefore = v.m_doc.Redraw();
        v.m_bHoldWholeRepaint = true;
        v.m_bWholeRepaintAsked = false;
        steps();
        v.m_bHoldWholeRepaint = false;
        const bool asked = v.m_bWholeRepaintAsked;
        v.m_bWholeRepaintAsked = false;

        const bool sameShape = shape == stackShape(v);
        Repaint kind = row.repaint;
        if (kind == Repaint::None || kind == Repaint::Trail) {
            // These steps repaint the areas they change themselves; a whole restore of the
            // layer asks for everything.
            if (!asked && sameShape) {
                keepCacheForLayerStep(v, redrawBefore);
                return;
            }
            kind = Repaint::Layer;
        }
        if (!sameShape) {
            v.Invalidate(false);
            return;
        }
        const QRect all = v.viewport()->rect();
        if (kind == Repaint::Outline) {
            // Presses and releases start or end a selection: the outline may go anywhere.
            const QRect now = outlineNow(v, row);
            const bool known = event == Event::Drag && !outlineBefore.isEmpty() && !now.isEmpty();
            v.viewport()->update(known ? outlineBefore.united(now) : all);
            return;
        }
        const int layer = v.m_doc.CurLayer();
        if (LayerStack::IsValidLayer(layer)) v.m_doc.MarkLayerChanged(layer);
        keepCacheForLayerStep(v, redrawBefore);
        const QRect layerNow = v.currentLayerBox();
        v.viewport()->update(
            layerBefore.isEmpty() || layerNow.isEmpty() ? all : layerBefore.united(layerNow));
    }

    // The document asks for a redraw after a change of a layer, for the compositor's memo of
    // the picture under a selection outline; with no outline shown, that redraw would only
    // throw the composite cache away. The memo is built again by the next paint with one.
    static void keepCacheForLayerStep(CVemoView& v, bool redrawBefore) {
        if (redrawBefore || !v.m_doc.Redraw() || v.ChooseOverlayMode(-1) != 0) return;
        v.m_doc.SetRedraw(false);
        v.m_bOutlineMemoStale = true;
    }

    // The band of the outline a row's tool shows now; empty when the row cannot tell.
    static QRect outlineNow(const CVemoView& v, const Row& row) {
        if (!row.outline) return {};
        const Rect area = row.outline(v);
        return area.IsEmpty() ? QRect() : v.outlineBand(area);
    }

    // The layer area of a rectangle or an ellipse selection's outline, whose corners are
    // both inside (with a pixel to spare around them).
    static Rect selectionBoxOutline(const CVemoView& v) {
        const Rect& rc = v.m_doc.Selection();
        if (rc.left == -1) return {};
        return Rect{std::min(rc.left, rc.right) - 1, std::min(rc.top, rc.bottom) - 1,
                    std::max(rc.left, rc.right) + 2, std::max(rc.top, rc.bottom) + 2};
    }

    // The lines a lasso or a polygon has drawn since its press.
    static Rect drawnOutline(const CVemoView& v) { return v.m_rcOutlineDrawn; }
    static void noteOutlineLine(CVemoView& v, Point from, Point to) {
        const CVemoDoc& d = v.m_doc;
        const auto toLayer = [&d](Point p) {
            return ZuGrim::ViewToImage(true, d.Zoom(), d.State(), d.CurLayer(), p.x, p.y);
        };
        const Rect line = CVemoDoc::SegmentArea(toLayer(from), toLayer(to), 2);
        v.m_rcOutlineDrawn = UnionRect(v.m_rcOutlineDrawn, line);
    }

    // A change to the current layer while the ants are paused, from its committed state.
    template <typename Change> static void paintLayer(CVemoView& v, bool commit, Change change) {
        v.pause();
        v.restore();
        change(v.tools());
        if (commit) v.commit();
        v.resume();
    }

    // A drag step of the brush or the eraser. While the layer still holds what the press
    // (or the last step) committed, restoring it would change nothing: the step draws its
    // segment and commits only the segment's area, and the view repaints only that. The
    // layer is known to hold it while no history step was taken or undone and nobody
    // repainted the whole canvas since (see noteStrokeCommitted).
    template <typename Change> static void strokeStep(CVemoView& v, Change change) {
        const int layer = v.m_doc.CurLayer();
        if (v.m_stroke.HoldsCommitted(layer, v.m_doc.History())) {
            v.pause();
            v.m_doc.SetRedraw(true); // as a restore would have asked
            change(v.tools());
            if (!v.m_doc.CommitEditArea(layer)) v.commit();
            v.resume();
        } else {
            paintLayer(v, true, change);
        }
        noteStrokeCommitted(v); // either way the layer ends committed
    }

    // A drag step of the water drop, which draws again on the layer as the press committed
    // it. While the view knows the layer matches that outside the last step's area, only
    // that area is restored (and repainted) before the step.
    template <typename Change> static void dropStep(CVemoView& v, Change change) {
        const int layer = v.m_doc.CurLayer();
        v.pause();
        const bool known = v.m_stroke.HoldsCommitted(layer, v.m_doc.History());
        if (!(known && v.m_doc.RestoreEditArea(layer, true))) v.restore();
        change(v.tools());
        v.resume();
        noteStrokeCommitted(v); // what differs from the committed layer is the step's area
    }

    static void noteStrokeCommitted(CVemoView& v) {
        v.m_stroke.NoteCommitted(v.m_doc.CurLayer(), v.m_doc.History());
    }

    // The release hands the stroke its press opened to the document, which records its step.
    static void recordStroke(CVemoView& v) { v.m_doc.RecordStroke(v.m_stroke); }

    // ---- Cursors that depend on where the pointer is

    static bool balloonTailCursor(CVemoView& v, Point p) {
        const int cur = v.m_doc.CurLayer();
        const Point q = v.layerPoint(p);
        const int d =
            LayerStack::IsValidLayer(cur)
                ? CanvasTools::DistanceSquared(q.x, q.y, v.m_doc.State().layers[cur].tailX,
                                               v.m_doc.State().layers[cur].tailY)
                : -1;
        if (d >= 0 && d < 900)
            v.setCursorFor(CursorId::kPointHandle);
        else
            v.setStandardCursor(Qt::ArrowCursor);
        v.m_doc.SetPathPoints(0);
        return true;
    }

    // Near the first point the path can be closed; farther than 10 the cursor stays.
    static bool pathPointCursor(CVemoView& v, Point p) {
        int d = -1;
        const int nearest =
            v.tools().FindNearestPathPoint(v.layerPoint(p), v.m_doc.PathPoints(), d);
        if (d >= 10) return false;
        if (nearest == 0)
            v.setCursorFor(CursorId::kPointHandle);
        else
            v.setStandardCursor(Qt::ArrowCursor);
        return true;
    }

    static bool movePathPointCursor(CVemoView& v, Point p) {
        int d = -1;
        v.tools().FindNearestPathPoint(v.layerPoint(p), v.m_doc.PathPoints(), d);
        if (d < 0 || d >= 900) return false;
        v.setCursorFor(CursorId::kPointHandle);
        return true;
    }

    // ---- Selections

    static void releaseFirst(CVemoView& v) { v.ReleaseSelection(); }

    static void releaseClosedPolygon(CVemoView& v) {
        if (!v.tools().SelectionClosed()) return;
        v.ReleaseSelection();
        v.m_doc.SetToolStart(false);
    }

    static void releaseActiveSelection(CVemoView& v, Point, bool) {
        if (v.m_doc.SelectionActive()) v.ReleaseSelection();
    }

    // The ants start on a selection the release has finished.
    static void showSelection(CVemoView& v) {
        v.m_doc.SetSelectionActive(true);
        v.m_doc.UpdateLayerTitle();
        v.SetTimer(kBlinkTimer, kBlinkMilliseconds);
    }

    static void boxPress(CVemoView& v, Point p) {
        v.ReleaseSelection();
        v.tools().StartBox(p);
    }

    static void rectDrag(CVemoView& v, Point p) {
        CanvasTools& t = v.tools();
        t.DragBoxTo(p);
        v.m_doc.SetSelectionFilled(false);
        if (pointIsSet(t.Anchor())) t.TrackSelectionOutline();
    }

    static void rectRelease(CVemoView& v, Point) {
        if (v.m_doc.Selection().left == -1) return;
        v.m_doc.SetSelectionActive(true);
        if (!v.m_doc.SelectionFilled()) {
            v.tools().FillRectSelection();
            v.m_doc.SetSelectionFilled(true);
        }
        showSelection(v);
    }

    static void ellipseDrag(CVemoView& v, Point p) {
        CanvasTools& t = v.tools();
        t.DragBoxTo(p);
        v.m_doc.SetSelectionFilled(false);
        t.SelectCircle(t.Press(), p);
    }

    static void ellipseRelease(CVemoView& v, Point) {
        if (v.m_doc.Selection().left != -1) showSelection(v);
    }

    static void lassoPress(CVemoView& v, Point p) {
        v.m_rcOutlineDrawn = Rect{};
        v.tools().StartLasso(p);
    }

    static void lassoDrag(CVemoView& v, Point p) {
        const Point from = v.tools().DragLasso(p);
        if (pointIsSet(from)) noteOutlineLine(v, from, p);
    }

    // The outline closes back to where it started.
    static void lassoRelease(CVemoView& v, Point) {
        CanvasTools& t = v.tools();
        if (!pointIsSet(t.LassoLast())) return;
        v.m_doc.SetSelectionActive(true);
        t.CloseLasso();
        v.m_doc.UpdateLayerTitle();
        v.SetTimer(kBlinkTimer, kBlinkMilliseconds);
    }

    static void wandPress(CVemoView& v, Point p) {
        CanvasTools& t = v.tools();
        t.SetAnchor(p);
        if (!t.MagicWandAt(p)) return;
        v.m_doc.SetSelectionActive(true);
        v.m_doc.SetSelectionFilled(true);
        t.SetSelectionClosed(true);
        v.SetTimer(kBlinkTimer, kBlinkMilliseconds);
    }

    static void wandDoubleClick(CVemoView& v, Point, bool) {
        if (!v.m_doc.SelectionActive() && !v.m_doc.WandAddMode()) v.ReleaseSelection();
    }

    static void colourRangePress(CVemoView& v, Point p) {
        v.tools().SelectColorRange(p);
        v.m_doc.SetSelectionActive(true);
        v.m_doc.SetSelectionFilled(true);
        v.tools().SetSelectionClosed(true);
    }

    // Each press adds a side; the first only sets the start.
    static void polygonPress(CVemoView& v, Point p) {
        if (v.m_doc.ToolStart()) {
            v.m_doc.SetToolStart(false);
            return;
        }
        v.tools().AddPolygonCorner(p);
    }

    static void polygonDoubleClick(CVemoView& v, Point p, bool right) {
        if (v.m_doc.SelectionActive()) {
            v.ReleaseSelection();
            return;
        }
        if (right) v.m_doc.UpdateLayerTitle();
        v.ClosePolygon(p);
    }

    // ---- Painting

    // The press's dots are not committed: the first move restores the whole layer, which
    // takes them away again, and commits; the moves after it go by area.
    static void sprayPress(CVemoView& v, Point p) {
        v.setStandardCursor(Qt::CrossCursor);
        v.KillTimer(kBlinkTimer);
        v.m_stroke = CanvasStroke(kStepSpray);
        v.tools().Spray(p);
    }

    static void sprayDrag(CVemoView& v, Point p) {
        v.setStandardCursor(Qt::CrossCursor);
        strokeStep(v, [p](CanvasTools& t) { t.Spray(p); });
    }

    static void sprayRelease(CVemoView& v, Point) { recordStroke(v); }

    static void brushPress(CVemoView& v, Point p) { paintPress(v, p, kStepBrush); }
    static void historyBrushPress(CVemoView& v, Point p) { paintPress(v, p, kStepHistoryBrush); }

    static void paintPress(CVemoView& v, Point p, std::u16string_view step) {
        CanvasTools& t = v.tools();
        v.m_stroke = CanvasStroke(step);
        v.setStandardCursor(Qt::CrossCursor);
        v.KillTimer(kBlinkTimer);
        v.restore();
        t.DrawStroke(0, p, p);
        v.commit();
        noteStrokeCommitted(v);
        v.SetTimer(kBlinkTimer, kBlinkMilliseconds);
        t.SetAnchor(p);
    }

    static void brushDrag(CVemoView& v, Point p) {
        CanvasTools& t = v.tools();
        v.setStandardCursor(Qt::CrossCursor);
        if (pointIsSet(t.Anchor()))
            strokeStep(v, [p](CanvasTools& t) { t.DrawStroke(0, t.Anchor(), p); });
        t.SetAnchor(p);
    }

    // The brushes' and the eraser's release.
    static void endStroke(CVemoView& v, Point) {
        v.m_stroke.Forget();
        v.restore();
        v.tools().SetEraseLast(CanvasTools::kUnset);
        recordStroke(v);
    }

    static void eraserPress(CVemoView& v, Point p) {
        CanvasTools& t = v.tools();
        v.m_stroke = CanvasStroke(kStepErase);
        v.restore();
        t.DrawStroke(1, p, p);
        t.SetEraseLast(p);
        v.commit();
        noteStrokeCommitted(v);
    }

    static void eraserDrag(CVemoView& v, Point p) {
        CanvasTools& t = v.tools();
        if (pointIsSet(t.EraseLast()))
            strokeStep(v, [p](CanvasTools& t) { t.DrawStroke(1, t.EraseLast(), p); });
        t.SetEraseLast(p);
    }

    static void fillPress(CVemoView& v, Point p) {
        v.KillTimer(kBlinkTimer);
        CanvasStroke fill(kStepFill);
        if (v.m_doc.SelectionActive()) v.restore();
        if (v.tools().FloodFill(p)) v.m_doc.RecordStroke(fill);
        v.resume();
    }

    static void waterDropPress(CVemoView& v, Point p) {
        v.m_stroke = CanvasStroke(kStepWaterDrop);
        paintLayer(v, true, [p](CanvasTools& t) { t.WaterDrop(p); });
        noteStrokeCommitted(v);
    }

    static void waterDropDrag(CVemoView& v, Point p) {
        dropStep(v, [p](CanvasTools& t) { t.WaterDrop(p); });
    }

    static void waterDropRelease(CVemoView& v, Point) { recordStroke(v); }

    static void linePress(CVemoView& v, Point p) {
        v.m_stroke = CanvasStroke(kStepLine);
        v.tools().SetAnchor(p);
    }

    // A line or the gradient's line, drawn again from its anchor on every move.
    static void lineDrag(CVemoView& v, Point p) {
        v.setStandardCursor(Qt::CrossCursor);
        if (pointIsSet(v.tools().Anchor()))
            paintLayer(v, false, [p](CanvasTools& t) { t.DrawStroke(0, t.Anchor(), p); });
    }

    static void lineRelease(CVemoView& v, Point p) {
        if (!pointIsSet(v.tools().Anchor())) return;
        v.pause();
        v.restore();
        v.tools().DrawStroke(0, v.tools().Anchor(), p);
        recordStroke(v);
        v.resume();
    }

    static void polylinePress(CVemoView& v, Point p) {
        CanvasTools& t = v.tools();
        if (pointIsSet(t.Anchor())) {
            CanvasStroke side(kStepPolygon);
            v.pause();
            v.restore();
            t.DrawStroke(0, t.Anchor(), p);
            v.m_doc.RecordStroke(side);
            v.resume();
        }
        t.SetAnchor(p);
    }

    static void gradientPress(CVemoView& v, Point p) {
        v.restore();
        if (!v.tools().GradientLine()) v.tools().SetAnchor(p);
    }

    // While the gradient's line shows, a plain move takes the preview away.
    static void gradientHover(CVemoView& v) {
        if (!v.tools().GradientLine()) return;
        v.setStandardCursor(Qt::CrossCursor);
        v.pause();
        v.restore();
        v.Invalidate(false);
        v.resume();
    }

    static void gradientRelease(CVemoView& v, Point p) {
        CanvasTools& t = v.tools();
        if (!pointIsSet(t.Anchor())) return;
        v.pause();
        v.restore();
        {
            WaitCursor wait(&v);
            t.ApplyGradientTo(p);
        }
        v.resume();
    }

    static void circlePress(CVemoView& v, Point p) {
        v.m_stroke = CanvasStroke(kStepEllipse);
        v.tools().StartCircle(p);
    }

    static void circleDrag(CVemoView& v, Point p) {
        if (pointIsSet(v.tools().Press()))
            paintLayer(v, false, [p](CanvasTools& t) { t.DrawCircle(t.Press(), p, false); });
    }

    static void circleRelease(CVemoView& v, Point p) {
        CanvasTools& t = v.tools();
        if (!pointIsSet(t.Press())) return;
        if (v.m_doc.SelectionActive()) {
            v.restore();
            v.KillTimer(kBlinkTimer);
        }
        t.DrawCircle(t.Press(), p, true);
        recordStroke(v);
        v.resume();
    }

    static void pickPress(CVemoView& v, Point p) { v.tools().PickColor(p); }

    static void stretchPress(CVemoView& v, Point) {
        v.m_stroke = CanvasStroke(kStepTouchWarp);
        v.restore();
        v.tools().SetMoveRef(CanvasTools::kUnset);
    }

    static void stretchRelease(CVemoView& v, Point p) {
        v.restore();
        v.tools().StretchShrinkAt(p);
        recordStroke(v);
    }

    // ---- Layers, text and zoom

    static void movePress(CVemoView& v, Point p) {
        v.m_stroke = CanvasStroke(kStepMoveCanvas);
        v.m_bMoveArmed = true;
        v.m_ptMoveStart = p;
        v.Invalidate(false);
    }

    static void moveDrag(CVemoView& v, Point p) {
        CanvasTools& t = v.tools();
        if (!v.m_bMoveArmed) return;
        t.SetMoveLast(p);
        // A whole layer's drag ends in a step of its own: the step before keeps the place the
        // layer had, or one undo would give back nothing. A floating paste records none.
        const bool record = v.m_doc.FloatingPaste() || v.m_doc.SelectionActive();
        if (const Point from = t.MoveRef(); pointIsSet(from))
            v.moveCurrentLayer(p.x - from.x, p.y - from.y, record);
        t.SetMoveRef(p);
    }

    // A floating paste stays selected; a whole layer's move is one history step.
    static void moveRelease(CVemoView& v, Point) {
        CVemoDoc& doc = v.m_doc;
        v.m_bMoveArmed = false;
        if (doc.FloatingPaste()) doc.SetSelectionActive(true);
        v.commit();
        if (doc.FloatingPaste()) {
            v.m_stroke = CanvasStroke{};
        } else {
            v.pause();
            recordStroke(v);
        }
        v.resume();
        if (LayerPanel* panel = v.m_frame.GetLayerPanel()) panel->HideLayerRows();
        doc.SetRedraw(true);
        v.Invalidate(false);
    }

    static void textPress(CVemoView& v, Point p) { v.tools().InputText(p, false); }
    static void balloonPress(CVemoView& v, Point p) { v.tools().InputBalloonText(p, false); }

    static void balloonTailDrag(CVemoView& v, Point p) {
        v.tools().SetAnchor(p);
        v.tools().LayoutBalloon(v.layerPoint(p), false);
    }

    static void zoomPress(CVemoView& v, Point p) { v.tools().ZoomIn(p); }

    // ---- Free transform

    static void transformPress(CVemoView& v, Point p) { v.tools().PressTransformFrame(p); }

    static void sizeDrag(CVemoView& v, Point p) { v.tools().DragTransformFrameSize(p); }
    static void distortDrag(CVemoView& v, Point p) { v.tools().DragTransformFrameCorner(p); }
    static void perspectiveDrag(CVemoView& v, Point p) {
        v.tools().DragTransformFramePerspective(p);
    }

    static void sizeRelease(CVemoView& v, Point) { v.tools().ApplyFreeTransformScale(false); }

    static void distortRelease(CVemoView& v, Point p) { v.tools().ReleaseDistortCorner(p); }

    static void perspectiveRelease(CVemoView& v, Point) {
        v.tools().ApplyFreeTransformPerspective(false);
    }

    // ---- Path

    // Adds a point, closes the path on its first point, or offers to remove a closed path.
    static void pathPointPress(CVemoView& v, Point p) {
        CanvasTools& t = v.tools();
        CVemoDoc& doc = v.m_doc;
        const int count = doc.PathPoints();
        if (count > 3 && t.PathPoint(count - 1) == t.PathPoint(0)) return;
        if (doc.PathClosed()) {
            // The prompter has no OK / Cancel box; Yes stands for OK.
            const Prompter::Answer answer = v.m_frame.GetPrompter().ShowMessage(
                u"현재 완성된 경로를 제거하시겠습니까?", Prompter::kButtonsYesNo);
            if (answer == Prompter::kAnswerYes || answer == Prompter::kAnswerOk) {
                t.ResetSelection();
                doc.CancelToolPreview();
            }
            return;
        }
        const Point q = v.layerPoint(p);
        int d = -1;
        if (t.FindNearestPathPoint(q, count, d) == 0 && d >= 0 && d < 10) doc.SetPathClosed(true);
        if (count >= CanvasTools::kMaxPathPoints) {
            v.m_frame.GetPrompter().ShowMessage(DocumentText::kTooManyPathPoints,
                                                Prompter::kButtonsOk);
            return;
        }
        if (!doc.PathClosed()) {
            t.SetPathPoint(count, q);
            doc.SetPathPoints(count + 1);
        }
        t.DrawPath(true);
    }

    static void movePathPointDrag(CVemoView& v, Point p) {
        v.tools().SetAnchor(p);
        v.tools().MovePathPoint(v.layerPoint(p));
    }

    static void insertPathPointPress(CVemoView& v, Point p) {
        v.tools().InsertPathPoint(v.layerPoint(p));
    }
    static void deletePathPointPress(CVemoView& v, Point p) {
        v.tools().DeletePathPoint(v.layerPoint(p));
    }
};

const CVemoView::ToolRow CVemoView::ToolSteps::kRows[] = {
    // Selections
    {.tool = Cmd::kRectSelection,
     .prepare = releaseFirst,
     .press = boxPress,
     .drag = rectDrag,
     .release = rectRelease,
     .doubleClick = releaseActiveSelection,
     .repaint = Repaint::Outline,
     .outline = selectionBoxOutline},
    {.tool = Cmd::kEllipseSelection,
     .prepare = releaseFirst,
     .press = boxPress,
     .drag = ellipseDrag,
     .release = ellipseRelease,
     .doubleClick = releaseActiveSelection,
     .repaint = Repaint::Outline,
     .outline = selectionBoxOutline},
    {.tool = Cmd::kFreeSelection,
     .prepare = releaseFirst,
     .press = lassoPress,
     .drag = lassoDrag,
     .release = lassoRelease,
     .doubleClick = releaseActiveSelection,
     .repaint = Repaint::Outline,
     .outline = drawnOutline},
    {.tool = Cmd::kPolygonSelection,
     .prepare = releaseClosedPolygon,
     .press = polygonPress,
     .doubleClick = polygonDoubleClick,
     .repaint = Repaint::Outline},
    {.tool = Cmd::kMagicWand,
     .prepare = releaseFirst,
     .press = wandPress,
     .doubleClick = wandDoubleClick,
     .repaint = Repaint::Outline},
    {.tool = Cmd::kColourRangeTool,
     .cursor = CursorId::kColourPick,
     .press = colourRangePress,
     .repaint = Repaint::Outline},
    // Painting
    {.tool = Cmd::kSpray,
     .press = sprayPress,
     .drag = sprayDrag,
     .release = sprayRelease,
     .repaint = Repaint::Trail},
    {.tool = Cmd::kBrush,
     .press = brushPress,
     .drag = brushDrag,
     .release = endStroke,
     .repaint = Repaint::Trail},
    {.tool = Cmd::kHistoryBrush,
     .press = historyBrushPress,
     .drag = brushDrag,
     .release = endStroke,
     .repaint = Repaint::Trail},
    {.tool = Cmd::kEraser,
     .cursor = CursorId::kEraser,
     .press = eraserPress,
     .drag = eraserDrag,
     .release = endStroke,
     .repaint = Repaint::Trail},
    {.tool = Cmd::kWaterDrop,
     .cursor = CursorId::kPointHandle,
     .press = waterDropPress,
     .drag = waterDropDrag,
     .release = waterDropRelease,
     .repaint = Repaint::Trail},
    {.tool = Cmd::kFill, .press = fillPress, .repaint = Repaint::Layer},
    {.tool = Cmd::kLine,
     .press = linePress,
     .drag = lineDrag,
     .release = lineRelease,
     .repaint = Repaint::Shape},
    {.tool = Cmd::kPolyline, .press = polylinePress, .repaint = Repaint::Shape},
    {.tool = Cmd::kCircle,
     .press = circlePress,
     .drag = circleDrag,
     .release = circleRelease,
     .repaint = Repaint::Shape},
    {.tool = Cmd::kGradient,
     .press = gradientPress,
     .drag = lineDrag,
     .hover = gradientHover,
     .release = gradientRelease,
     .repaint = Repaint::Shape},
    {.tool = Cmd::kColourPick,
     .cursor = CursorId::kColourPick,
     .press = pickPress,
     .repaint = Repaint::None},
    // The stretch-and-squeeze panel's touch tool.
    {.tool = Cmd::kStretchPanelButton2,
     .cursor = CursorId::kStretch,
     .press = stretchPress,
     .release = stretchRelease,
     .repaint = Repaint::Layer},
    // Layers, text and zoom
    {.tool = Cmd::kMove,
     .cursor = CursorId::kMove,
     .press = movePress,
     .drag = moveDrag,
     .release = moveRelease,
     .repaint = Repaint::Trail},
    {.tool = Cmd::kText, .cursor = CursorId::kText, .press = textPress, .repaint = Repaint::Canvas},
    {.tool = Cmd::kBalloon,
     .cursor = CursorId::kBalloon,
     .press = balloonPress,
     .repaint = Repaint::Canvas},
    {.tool = Cmd::kBalloonEdit,
     .pickCursor = balloonTailCursor,
     .drag = balloonTailDrag,
     .repaint = Repaint::Layer},
    {.tool = Cmd::kZoomIn,
     .cursor = CursorId::kZoom,
     .press = zoomPress,
     .repaint = Repaint::Canvas},
    // The rotation panel does the turning; the canvas only shows the outline.
    {.tool = Cmd::kFreeRotation, .repaint = Repaint::None},
    // Free transform
    {.tool = Cmd::kFreeTransformSize,
     .cursor = CursorId::kFrameSize,
     .press = transformPress,
     .drag = sizeDrag,
     .release = sizeRelease,
     .repaint = Repaint::Layer},
    {.tool = Cmd::kFreeTransformDistort,
     .cursor = CursorId::kPointHandle,
     .press = transformPress,
     .drag = distortDrag,
     .release = distortRelease,
     .repaint = Repaint::Layer},
    {.tool = Cmd::kFreeTransformPerspective,
     .cursor = CursorId::kPointHandle,
     .press = transformPress,
     .drag = perspectiveDrag,
     .release = perspectiveRelease,
     .repaint = Repaint::Layer},
    // Path: the dialog bar's button opens the panel; its last tool leaves the mouse alone.
    {.tool = Cmd::kPath, .repaint = Repaint::None},
    {.tool = Cmd::kMakePath,
     .pickCursor = pathPointCursor,
     .press = pathPointPress,
     .repaint = Repaint::Outline},
    {.tool = Cmd::kMovePathPoint,
     .pickCursor = movePathPointCursor,
     .drag = movePathPointDrag,
     .repaint = Repaint::Outline},
    {.tool = Cmd::kAddPathPoint, .press = insertPathPointPress, .repaint = Repaint::Outline},
    {.tool = Cmd::kRemovePathPoint, .press = deletePathPointPress, .repaint = Repaint::Outline},
    {.tool = Cmd::kPathNoMouse, .repaint = Repaint::None},
};

std::span<const CVemoView::ToolRow> CVemoView::ToolTable() {
    return ToolSteps::kRows;
}

const CVemoView::ToolRow& CVemoView::FindToolRow(int tool) {
    static constexpr ToolRow kNoSteps{};
    for (const ToolRow& row : ToolTable())
        if (row.tool == tool) return row;
    return kNoSteps;
}

// ---- Tool helpers

void CVemoView::pause() {
    if (m_doc.SelectionActive()) KillTimer(kBlinkTimer);
}

void CVemoView::resume() {
    if (m_doc.SelectionActive()) SetTimer(kBlinkTimer, kBlinkMilliseconds);
}

void CVemoView::restore() {
    m_doc.RestoreCommittedLayer(true, m_doc.CurLayer());
}

void CVemoView::commit() {
    m_doc.CommitLayer(m_doc.CurLayer());
}

void CVemoView::moveCurrentLayer(int dx, int dy, bool record) {
    CVemoDoc& d = m_doc;
    const int layer = d.CurLayer();
    const auto shape = [&] {
        const LayerRecord* r = LayerStack::IsValidLayer(layer) ? &d.State().layers[layer] : nullptr;
        return std::array<int64_t, 6>{d.CurLayer(),     d.SelectionActive(), d.FloatingPaste(),
                                      r ? r->width : 0, r ? r->height : 0,   r ? r->shadowSize : 0};
    };
    const auto before = shape();
    const auto box = [&] {
        const LayerRecord& r = d.State().layers[layer];
        return LayerAreaRect(layer, Rect{0, 0, r.width, r.height});
    };
    const QRect from = LayerStack::IsValidLayer(layer) ? box() : QRect();
    tools().MoveLayer(dx, dy, record);
    // Only the layer's place changed: it shows where it was and where it is. Lifting the
    // selection, or its outline and tone coming or going, change more.
    if (from.isEmpty() || shape() != before || d.SelectionActive()) {
        Invalidate(false);
        return;
    }
    viewport()->update(from);
    viewport()->update(box());
}

void CVemoView::setCursorFor(int resource) {
    m_nCursorResource = resource;
    viewport()->setCursor(ViewCursor(resource));
}

void CVemoView::setStandardCursor(Qt::CursorShape shape) {
    m_nCursorResource = 0;
    viewport()->setCursor(QCursor(shape));
}

void CVemoView::setFrameCursor() {
    switch (LoadToolCursor(m_frame.m_nCursorKind)) {
    case ToolCursor::Arrow:
        setStandardCursor(Qt::ArrowCursor);
        break;
    case ToolCursor::UpArrow:
        setStandardCursor(Qt::UpArrowCursor);
        break;
    case ToolCursor::Program:
        setCursorFor(CursorId::kProgram);
        break;
    case ToolCursor::IBeam:
        setStandardCursor(Qt::IBeamCursor);
        break;
    case ToolCursor::Cross:
        setStandardCursor(Qt::CrossCursor);
        break;
    }
}

// ---- Mouse

void CVemoView::OnMouseMove(Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers,
                            QPoint point) {
    Point p = toPoint(point);
    ClientToCanvas(p);
    if (m_doc.BlinkPaused()) {
        m_doc.SetSelectionActive(true);
        m_doc.SetRedraw(true);
        m_nBlinkTicks = 0;
        SetTimer(kBlinkTimer, kBlinkMilliseconds);
    }
    const bool shiftOrCtrl = modifiers & (Qt::ShiftModifier | Qt::ControlModifier);
    m_bLeftDrag = buttons == Qt::LeftButton && !shiftOrCtrl;
    const bool noFlags = buttons == Qt::NoButton && !shiftOrCtrl;
    if (noFlags) m_frame.m_bDragCopyPending = false;

    const ToolRow& row = FindToolRow(m_frame.m_nCurTool);
    if (row.pickCursor) {
        if (!row.pickCursor(*this, p)) return;
    } else if (row.cursor) {
        setCursorFor(row.cursor);
    } else {
        setFrameCursor();
    }
    // Nothing has changed: the picture is shown again as it is.
    if (p == m_ptLastMove) {
        viewport()->update();
        return;
    }
    m_ptLastMove = p;
    if (!m_bLeftDrag) {
        if (noFlags && row.hover)
            ToolSteps::run(*this, row, ToolSteps::Event::Hover, [&] { row.hover(*this); });
        return;
    }
    ToolSteps::run(*this, row, ToolSteps::Event::Drag, [&] {
        if (row.drag) row.drag(*this, p);
    });
}

void CVemoView::OnLButtonDown(Qt::KeyboardModifiers modifiers, QPoint point) {
    // X11 does not repeat a held Shift key: the add mode is what the click says.
    m_doc.SetWandAddMode(modifiers & Qt::ShiftModifier);
    const ToolRow& row = FindToolRow(m_frame.m_nCurTool);
    ToolSteps::run(*this, row, ToolSteps::Event::Press, [&] {
        if (row.prepare) row.prepare(*this);
        Point p = toPoint(point);
        ClientToCanvas(p);
        tools().NotePress(p);
        if (row.press) row.press(*this, p);
    });
}

void CVemoView::OnLButtonUp(QPoint point) {
    if (m_frame.m_bDragCopyPending) {
        m_frame.m_bDragCopyPending = false;
        m_bDraggedOut = false;
    }
    const ToolRow& row = FindToolRow(m_frame.m_nCurTool);
    Point p = toPoint(point);
    ClientToCanvas(p);
    ToolSteps::run(*this, row, ToolSteps::Event::Release, [&] {
        if (row.release) row.release(*this, p);
    });
}

void CVemoView::OnLButtonDblClk(Qt::KeyboardModifiers modifiers, QPoint point, bool right) {
    m_doc.SetWandAddMode(modifiers & Qt::ShiftModifier);
    const ToolRow& row = FindToolRow(m_frame.m_nCurTool);
    Point p = toPoint(point);
    ClientToCanvas(p);
    ToolSteps::run(*this, row, ToolSteps::Event::DoubleClick, [&] {
        if (row.doubleClick) row.doubleClick(*this, p, right);
    });
}

void CVemoView::ClosePolygon(Point p) {
    if (!tools().ClosePolygonAt(p)) return;
    SetTimer(kBlinkTimer, kBlinkMilliseconds);
    m_doc.SetSelectionActive(true);
}
