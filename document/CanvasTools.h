#pragma once

#include "platform/Colour.h"

#include <algorithm>
#include <array>
#include <cstdint>

// The document's side of the canvas tools as the view's mouse and key handlers call it:
// the tool points the view keeps up to date, and the tool operations. The document
// implements it; every operation does nothing here, so a view without one only paints.
// Points are canvas points (zoomed, scroll included) unless a name says layer point; a
// point is unset while its x is -1.
class CanvasTools {
public:
    static constexpr int kMaxPathPoints = 300;
    static constexpr Point kUnset{-1, -1};
    static constexpr bool IsSet(Point p) { return p.x != -1; }

    virtual ~CanvasTools() = default;

    virtual void ResetToolPoints() {
        m_ptPress = m_ptAnchor = m_ptEraseLast = m_ptLassoLast = m_ptPolygonStart = m_ptDragEnd =
            m_ptMoveRef = m_ptMoveLast = kUnset;
        m_nPolygonSegments = 0;
    }

    // Scroll sizes and positions before the last refit.
    struct ViewScroll {
        int totalWidth = 0;
        int totalHeight = 0;
        int x = 0;
        int y = 0;
    };

    // ---- What the view reads of the tools
    Point Press() const { return m_ptPress; }
    Point Anchor() const { return m_ptAnchor; }
    Point EraseLast() const { return m_ptEraseLast; }
    Point LassoLast() const { return m_ptLassoLast; }
    Point MoveRef() const { return m_ptMoveRef; }
    Point MoveLast() const { return m_ptMoveLast; }
    Point PolygonStart() const { return m_ptPolygonStart; }
    Point DragEnd() const { return m_ptDragEnd; }
    bool OutlineEnabled() const { return m_bOutlineEnabled != 0; }
    const ViewScroll& ScrollBeforeRefit() const { return m_viewScroll; }
    bool SelectionClosed() const { return m_bSelectionClosed != 0; }
    bool GradientLine() const { return m_bGradientLine != 0; }
    Point PathPoint(int index) const { return m_pathPoints[size_t(index)]; }
    Point ZoomCentre() const { return m_ptZoomCentre; }
    int PolygonSegments() const { return m_nPolygonSegments; }
    Point GradientStart() const { return m_ptGradientStart; }
    Point GradientEnd() const { return m_ptGradientEnd; }
    // The free-transform frame's corners, and the one a press took (-1 for none).
    const std::array<Point, 4>& FrameCorners() const { return m_frameCorners; }
    int ActiveCorner() const { return m_nActiveCorner; }

    // ---- What the view's presses, drags and releases set
    // Every left press: the press point, and where a move starts from.
    void NotePress(Point p) { m_ptPress = m_ptMoveRef = p; }
    // A rectangle or ellipse selection starts at p.
    void StartBox(Point p) { m_ptPress = m_ptMoveRef = m_ptAnchor = m_ptDragEnd = p; }
    void DragBoxTo(Point p) { m_ptDragEnd = p; }
    void StartLasso(Point p) { m_ptLassoLast = m_ptAnchor = p; }
    // Draws the lasso's outline on from its last point to p, which becomes the last; gives
    // the point it drew from, unset when there was none.
    Point DragLasso(Point p) {
        const Point from = m_ptLassoLast;
        if (IsSet(from)) DrawFreeSelection(from, p);
        m_ptLassoLast = p;
        return from;
    }
    // The lasso's outline closes back to where it started.
    void CloseLasso() {
        m_bSelectionClosed = 1;
        DrawFreeSelection(m_ptLassoLast, m_ptAnchor);
    }
    // Each corner adds a side; the first only sets the start.
    void AddPolygonCorner(Point p) {
        if (IsSet(m_ptAnchor)) {
            ++m_nPolygonSegments;
            DrawSelectionLine(m_ptAnchor, p);
        } else {
            m_ptPolygonStart = p;
        }
        m_ptAnchor = p;
        m_bSelectionClosed = 0;
    }
    // The last side, from p back to the start; false with no start.
    bool ClosePolygonAt(Point p) {
        if (!IsSet(m_ptPolygonStart)) return false;
        DrawSelectionLine(p, m_ptPolygonStart);
        m_bSelectionClosed = 1;
        return true;
    }
    void SetSelectionClosed(bool closed) { m_bSelectionClosed = closed ? 1 : 0; }
    // The selection outline's switch, off while the layer panel handles a release.
    void SetOutlineEnabled(bool enabled) { m_bOutlineEnabled = enabled ? 1 : 0; }
    void SetAnchor(Point p) { m_ptAnchor = p; }
    void SetEraseLast(Point p) { m_ptEraseLast = p; }
    void SetMoveRef(Point p) { m_ptMoveRef = p; }
    void SetMoveLast(Point p) { m_ptMoveLast = p; }
    void StartCircle(Point p) { m_ptPress = m_ptAnchor = p; }
    // The gradient from the anchor to p.
    void ApplyGradientTo(Point p) {
        m_ptGradientStart = m_ptAnchor;
        m_ptGradientEnd = p;
        ApplyGradient();
    }
    // The free-transform frame's corner under p, if any, is the one the drag moves.
    void PressTransformFrame(Point p) {
        m_ptAnchor = p;
        m_nActiveCorner = HitTestTransformFrame(p);
    }
    // The distorting drag's corner is left at p and the frame distorts to it.
    void ReleaseDistortCorner(Point p) {
        if (m_nActiveCorner >= 0 && m_nActiveCorner < 4)
            m_frameCorners[size_t(m_nActiveCorner)] = p;
        ApplyFreeTransformDistort(false);
    }
    void SetPathPoint(int index, Point layerPoint) { m_pathPoints[size_t(index)] = layerPoint; }
    // The scroll the view had before it refits the canvas to a new zoom or size.
    void KeepViewScroll(const ViewScroll& scroll) { m_viewScroll = scroll; }

    // ---- Coordinates
    // The layer point of a canvas point, zoom-aware; flip gives the layer's bottom-up row.
    // A layer that must grow to hold it grows, and with commit is committed.
    virtual Point ViewToLayer(Point canvasPoint, bool /*flip*/ = true, bool /*commit*/ = true) {
        return canvasPoint;
    }
    // -1 when a coordinate is negative.
    static int DistanceSquared(int x1, int y1, int x2, int y2) {
        if (x1 < 0 || y1 < 0 || x2 < 0 || y2 < 0) return -1;
        const int64_t dx = int64_t(x2) - x1, dy = int64_t(y2) - y1;
        return static_cast<int>(std::min<int64_t>(dx * dx + dy * dy, INT32_MAX));
    }

    // ---- Selections
    // From m_ptAnchor to m_ptDragEnd.
    virtual void TrackSelectionOutline() {}
    virtual void SelectCircle(Point /*press*/, Point /*p*/) {}
    virtual void DrawFreeSelection(Point /*from*/, Point /*to*/) {}
    virtual void DrawSelectionLine(Point /*from*/, Point /*to*/) {}
    virtual void FillRectSelection() {}
    // False when the selection could not be made; nothing is to be marked then.
    virtual bool MagicWandAt(Point /*p*/) { return true; }
    virtual void SelectColorRange(Point /*p*/) {}
    virtual void ResetSelection() {}
    virtual void OnSelectionBlink(int /*x*/, int /*y*/, int /*build*/) {}
    virtual void DropFloatingLayer() {}

    // ---- Painting; mode 0 paints, 1 erases
    virtual void Spray(Point /*p*/) {}
    // inLayer: the points are layer points already.
    virtual bool DrawStroke(int /*mode*/, Point /*from*/, Point /*to*/, bool /*inLayer*/ = false) {
        return false;
    }
    // False when the fill failed, leaving the layer as it was: no step is to be recorded.
    virtual bool FloodFill(Point /*p*/) { return true; }
    virtual void WaterDrop(Point /*p*/) {}
    virtual void DrawCircle(Point /*centre*/, Point /*p*/, bool /*commit*/) {}
    // From m_ptGradientStart to m_ptGradientEnd.
    virtual void ApplyGradient() {}
    virtual void PickColor(Point /*p*/) {}
    virtual void StretchShrinkAt(Point /*p*/) {}

    // ---- Layers and the clipboard
    virtual void MoveLayer(int /*dx*/, int /*dy*/, bool /*record*/) {}
    virtual void OnEditCopy() {}
    virtual void OnEditPaste() {}
    // What lifting a selection into a floating paste needs of the selection tools: the
    // selected pixels of the current layer made transparent, and the move tool chosen.
    virtual void EraseSelection() {}
    virtual void OnToolMove() {}

    // ---- Text and balloons
    virtual void InputText(Point /*p*/, bool /*edit*/) {}
    virtual void InputBalloonText(Point /*p*/, bool /*edit*/) {}
    virtual void LayoutBalloon(Point /*layerPoint*/, bool /*measure*/) {}

    // ---- Zoom
    virtual void ZoomIn(Point /*p*/) {}

    // ---- Free transform
    virtual int HitTestTransformFrame(Point /*p*/) { return -1; }
    virtual void DragTransformFrameSize(Point /*p*/) {}
    virtual void DragTransformFrameCorner(Point /*p*/) {}
    virtual void DragTransformFramePerspective(Point /*p*/) {}
    virtual void ApplyFreeTransformScale(bool /*commit*/) {}
    virtual void ApplyFreeTransformDistort(bool /*commit*/) {}
    virtual void ApplyFreeTransformPerspective(bool /*commit*/) {}

    // ---- Path
    // The index of the nearest of the first count path points to the layer point, or -1
    // with none; distanceSquared gets its squared distance (-1 with none).
    virtual int FindNearestPathPoint(Point layerPoint, int count, int& distanceSquared) {
        int best = -1;
        distanceSquared = -1;
        for (int i = 0; i < count && i < kMaxPathPoints; ++i) {
            const int64_t dx = int64_t(m_pathPoints[i].x) - layerPoint.x;
            const int64_t dy = int64_t(m_pathPoints[i].y) - layerPoint.y;
            const int64_t d = std::min<int64_t>(dx * dx + dy * dy, INT32_MAX);
            if (best < 0 || d < distanceSquared) {
                best = i;
                distanceSquared = static_cast<int>(d);
            }
        }
        return best;
    }
    virtual void DrawPath(bool /*provisional*/) {}
    virtual void InsertPathPoint(Point /*layerPoint*/) {}
    virtual void DeletePathPoint(Point /*layerPoint*/) {}
    virtual void MovePathPoint(Point /*layerPoint*/) {}

protected:
    // The tests' hand-made tool states (tests/support/DocumentFixture.h).
    friend struct DocumentFixture;

    // ---- Tool points
    Point m_ptPress = kUnset;  // last left press: circle centre, ellipse anchor
    Point m_ptAnchor = kUnset; // start of a line or gradient, last brush point, ...
    Point m_ptEraseLast = kUnset;
    Point m_ptLassoLast = kUnset;
    Point m_ptPolygonStart = kUnset;
    Point m_ptDragEnd = kUnset;  // moving corner of a rectangle or ellipse drag
    Point m_ptMoveRef = kUnset;  // move tool: where the layer has been moved to
    Point m_ptMoveLast = kUnset; // move tool: last drag point

    // ---- Tool state
    int m_nPolygonSegments = 0;
    uint8_t m_bGradientLine = 0; // the gradient's line is being shown
    Point m_ptGradientStart = kUnset;
    Point m_ptGradientEnd = kUnset;
    std::array<Point, 4> m_frameCorners{}; // free-transform frame
    int m_nActiveCorner = -1;
    // The point a zoom step keeps in view; x -1 for none.
    Point m_ptZoomCentre = kUnset;
    uint8_t m_bSelectionClosed = 0;
    uint8_t m_bOutlineEnabled = 0;
    // Path points in layer coordinates; the document's m_nPathPoints counts them.
    std::array<Point, kMaxPathPoints> m_pathPoints{};
    ViewScroll m_viewScroll;

    // The tool values a history step keeps, in their stored order: the eight tool points
    // (x, y), the polygon's segment count, the zoom centre, the scroll state (width, height,
    // vertical and horizontal position), the gradient's line and whether the selection
    // outline is closed.
    static constexpr size_t kKeptValues = 28;
    std::array<int32_t, kKeptValues> KeptValues() const {
        std::array<int32_t, kKeptValues> v{};
        size_t at = 0;
        for (const Point& p : {m_ptPress, m_ptAnchor, m_ptEraseLast, m_ptLassoLast,
                               m_ptPolygonStart, m_ptDragEnd, m_ptMoveRef, m_ptMoveLast}) {
            v[at++] = p.x;
            v[at++] = p.y;
        }
        v[at++] = m_nPolygonSegments;
        v[at++] = m_ptZoomCentre.x;
        v[at++] = m_ptZoomCentre.y;
        v[at++] = m_viewScroll.totalWidth;
        v[at++] = m_viewScroll.totalHeight;
        v[at++] = m_viewScroll.y;
        v[at++] = m_viewScroll.x;
        for (const Point& p : {m_ptGradientStart, m_ptGradientEnd}) {
            v[at++] = p.x;
            v[at++] = p.y;
        }
        v[at++] = m_bSelectionClosed;
        return v;
    }
    void TakeKeptValues(const std::array<int32_t, kKeptValues>& v) {
        size_t at = 0;
        for (Point* p : {&m_ptPress, &m_ptAnchor, &m_ptEraseLast, &m_ptLassoLast, &m_ptPolygonStart,
                         &m_ptDragEnd, &m_ptMoveRef, &m_ptMoveLast}) {
            p->x = v[at++];
            p->y = v[at++];
        }
        m_nPolygonSegments = v[at++];
        m_ptZoomCentre.x = v[at++];
        m_ptZoomCentre.y = v[at++];
        m_viewScroll.totalWidth = v[at++];
        m_viewScroll.totalHeight = v[at++];
        m_viewScroll.y = v[at++];
        m_viewScroll.x = v[at++];
        for (Point* p : {&m_ptGradientStart, &m_ptGradientEnd}) {
            p->x = v[at++];
            p->y = v[at++];
        }
        m_bSelectionClosed = static_cast<uint8_t>(v[at++] != 0);
    }
    // The stored points that are view positions, so they follow each zoom step.
    std::array<Point*, 4> ZoomFollowingPoints() {
        return {&m_ptPress, &m_ptAnchor, &m_ptDragEnd, &m_ptPolygonStart};
    }
};
