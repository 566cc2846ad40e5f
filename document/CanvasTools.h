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

    // ---- Tool points
    Point m_ptPress = kUnset;  // last left press: circle centre, ellipse anchor
    Point m_ptAnchor = kUnset; // start of a line or gradient, last brush point, ...
    Point m_ptEraseLast = kUnset;
    Point m_ptLassoLast = kUnset;
    Point m_ptPolygonStart = kUnset;
    Point m_ptDragEnd = kUnset;  // moving corner of a rectangle or ellipse drag
    Point m_ptMoveRef = kUnset;  // move tool: where the layer has been moved to
    Point m_ptMoveLast = kUnset; // move tool: last drag point
    int m_nPolygonSegments = 0;
    virtual void ResetToolPoints() {
        m_ptPress = m_ptAnchor = m_ptEraseLast = m_ptLassoLast = m_ptPolygonStart = m_ptDragEnd =
            m_ptMoveRef = m_ptMoveLast = kUnset;
        m_nPolygonSegments = 0;
    }

    // ---- Tool state
    uint8_t m_bSelectionClosed = 0;
    uint8_t m_bOutlineEnabled = 0;
    uint8_t m_bGradientLine = 0; // the gradient's line is being shown
    Point m_ptGradientStart = kUnset;
    Point m_ptGradientEnd = kUnset;
    std::array<Point, 4> m_frameCorners{}; // free-transform frame
    int m_nActiveCorner = -1;
    // Path points in layer coordinates; the document's m_nPathPoints counts them.
    std::array<Point, kMaxPathPoints> m_pathPoints{};
    // The point a zoom step keeps in view; x -1 for none.
    Point m_ptZoomCentre = kUnset;
    // Scroll sizes and positions before the last refit.
    struct ViewScroll {
        int totalWidth = 0;
        int totalHeight = 0;
        int x = 0;
        int y = 0;
    };
    ViewScroll m_viewScroll;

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
};
