/*
 * Keeps the document's zoom factor in step with the points, title and views that depend on it, and
 * holds image filling, work-image access and menu enabling tests. ZoomIn and ZoomOut change
 * m_dZoom by a factor of two, scale the points that follow the zoom, record a centre and then
 * notify the views; the key and tool commands go through them. Restoring the zoom after a
 * transform sets the factor directly and puts back the window and scroll position as well. The
 * work image may be parked, so code that needs pixels fetches it through WorkImage, while the menu
 * tests only ask HasWorkImage.
 */
#include "document/VemoDoc.h"

#include "document/DocumentFrame.h"
#include "document/DocumentView.h"
#include "res/CommandIds.h"

#include <cmath>
#include <cstdint>
#include <cstdio>

namespace {

// Tools during which the zoom commands stay out of the way: the three free-transform
// tools.

bool isFreeTransformTool(int tool) {
    for (int t : Cmd::kFreeTransformTools)
        if (t == tool) return true;
    return false;
}

} // namespace

void CVemoDoc::ZoomIn(Point p) {
    if (m_dZoom >= kMaxZoom) return;
    m_dZoom *= 2;
    UpdateLayerTitle();
    m_bRedraw = 1;
    // These points scale with the picture: (10, 7) becomes (20, 14). An x of -1 marks an unset
    // point; doubling it would give -2, which no longer reads as unset.
    for (Point* anchor : ZoomFollowingPoints())
        if (anchor->x != -1) *anchor = Point{anchor->x * 2, anchor->y * 2};
    // Set after the loop, so the centre is kept exactly as passed and not doubled.
    m_ptZoomCentre = p;
    UpdateAllViews(DocumentView::kHintCanvasChanged);
}

void CVemoDoc::ZoomOut(Point p) {
    if (m_dZoom <= kMinZoom) return;
    m_dZoom /= 2;
    UpdateLayerTitle();
    m_bRedraw = 1;
    for (Point* anchor : ZoomFollowingPoints())
        if (anchor->x != -1) *anchor = Point{anchor->x / 2, anchor->y / 2};
    m_ptZoomCentre = p;
    UpdateAllViews(DocumentView::kHintCanvasChanged);
}

void CVemoDoc::OnZoomInKey() {
    ZoomIn(Point{0, 0});
}

void CVemoDoc::OnZoomOutKey() {
    ZoomOut(Point{0, 0});
}

void CVemoDoc::OnToolZoomIn() {
    const int tool = m_frame.tools.m_nCurTool;
    if (tool == Cmd::kZoomIn || isFreeTransformTool(tool)) return;
    // Both option calls come before the branch, so they take effect for an immediate zoom too, and
    // even when SelectTool refuses below.
    SetToolOption1(false, {}, 0, 0, 0);
    SetToolOption2(false, {}, 0);
    DocumentView* view = activeView();
    // The lasso and an unfinished polygon keep their tool: zoom at once instead.
    if (tool == Cmd::kFreeSelection || (tool == Cmd::kPolygonSelection && !m_bSelectionActive)) {
        ZoomIn(Point{-1, -1});
    } else {
        if (!m_frame.tools.SelectTool(Cmd::kZoomIn)) return;
        m_frame.tools.m_nCurTool = Cmd::kZoomIn;
        m_bRedraw = 1;
    }
    if (view) view->SetFocus();
}

// Unlike OnToolZoomIn this selects no tool: it zooms out at once and leaves the current tool in
// place.
void CVemoDoc::OnToolZoomOut() {
    const int tool = m_frame.tools.m_nCurTool;
    if (tool == Cmd::kZoomOut || isFreeTransformTool(tool)) return;
    ZoomOut(Point{0, 0});
}

void CVemoDoc::OnViewActualSize() {
    m_dZoom = 1.0;
    UpdateLayerTitle();
    UpdateAllViews(DocumentView::kHintCanvasChanged);
}

void CVemoDoc::RestoreZoomBeforeTransform() {
    // Copied and reset before any test, so the saved values are used at most once, even when the
    // next check rejects them.
    const ZoomBeforeTransform before = m_zoomBeforeTransform;
    m_zoomBeforeTransform = {};
    // Written as a negated range so that a NaN, which fails both comparisons, is rejected too.
    if (!(before.zoom >= kMinZoom && before.zoom <= kMaxZoom) || before.zoom == m_dZoom) return;
    m_dZoom = before.zoom;
    m_ptZoomCentre = kUnset;
    UpdateLayerTitle();
    m_bRedraw = 1;
    DocumentView* view = activeView();
    // The active view may show another document; its frame and scroll position must then stay
    // untouched, though this document's views are still updated.
    if (view && view->GetDocument() != this) view = nullptr;
    // The window the transform grew goes back to the size the user had.
    if (view && !before.frameRect.IsEmpty()) {
        view->SetFrameRect(before.frameRect);
        m_bSkipFrameResize = 1;
    }
    UpdateAllViews(DocumentView::kHintCanvasChanged);
    if (!view) return;
    // The refit keeps the place relative to the 1:1 view; the user had another.
    const double width = std::floor(m_state.canvasWidth * m_dZoom);
    const double height = std::floor(m_state.canvasHeight * m_dZoom);
    // Has to follow UpdateAllViews, whose refit would otherwise replace this scroll position. The
    // sizes are rounded down: 101 pixels at zoom 0.5 give 50.
    view->SetScrollState(static_cast<int>(width), static_cast<int>(height), before.scrollX,
                         before.scrollY);
}

void CVemoDoc::OnViewStretch() {
    m_bStretchView = m_bStretchView ? 0 : 1;
    UpdateAllViews(0);
}

void CVemoDoc::ResetToolPoints() {
    CanvasTools::ResetToolPoints();
    m_ptZoomCentre = kUnset;
    m_rcSelection = Rect{-1, -1, -1, -1};
    m_bToolStart = 1;
}

void CVemoDoc::FillEngineImage(ColorRef colour) {
    // WorkImage brings a parked picture back first and returns null without an engine, which also
    // guards the m_pEngine access after it.
    if (!WorkImage() || !m_pEngine->HasPicture()) return;
    ZuGrim& image = *m_pEngine;
    const RgbValue c = ZuGrim::SwapRedBlue(colour);
    const int width = image.GetWidth(), height = image.GetHeight(), bpp = image.GetBpp();
    const int64_t rowBytes = ZuGrim::CalcRowBytes(bpp, width);
    if (bpp == 24 || bpp == 32) {
        // At 32 bits the step is 4 but three bytes are written, so the fourth byte of each pixel
        // keeps its value.
        const int step = bpp / 8;
        for (int y = 0; y < height; ++y) {
            uint8_t* p = image.GetPixelBits() + y * rowBytes;
            for (int x = 0; x < width; ++x, p += step) {
                p[0] = static_cast<uint8_t>(c);
                p[1] = static_cast<uint8_t>(c >> 8);
                p[2] = static_cast<uint8_t>(c >> 16);
            }
        }
        return;
    }
    // Other depths get the nearest palette entry, looked up once, so the fill can differ from the
    // colour asked for.
    const uint8_t index = image.FindClosestPaletteIndex(c);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.SetPixelIndex(x, y, index);
}

bool CVemoDoc::HasWorkImage() const {
    return m_pEngine && (m_pEngine->HasPicture() || m_parkedWorkImage.Holds(*m_pEngine));
}

ZuGrim* CVemoDoc::WorkImage() {
    if (!m_pEngine) return nullptr;
    // A picture that cannot be read back is gone: the caller finds it without pixels.
    (void)m_parkedWorkImage.Restore(*m_pEngine);
    return m_pEngine.get();
}

bool CVemoDoc::OnUpdateZoomIn() const {
    return !m_bStretchView && m_dZoom < kMaxZoom;
}

bool CVemoDoc::OnUpdateZoomOut() const {
    // The menu stops at kMinMenuZoom, while ZoomOut itself goes by kMinZoom.
    return !m_bStretchView && m_dZoom > kMinMenuZoom;
}

bool CVemoDoc::OnUpdateViewActualSize() const {
    // The exact comparison works for zooms reached by doubling and halving 1.0, as powers of two
    // are exact in binary floating point.
    return !m_bStretchView && m_dZoom != 1.0;
}

bool CVemoDoc::IsGridShown() const {
    return m_frame.tools.m_bShowGrid != 0;
}

bool CVemoDoc::OnUpdateClearLayerEffect() const {
    return HasWorkImage() && LayerStack::IsValidLayer(m_nCurLayer) &&
           m_state.layers[m_nCurLayer].shadowSize != 0;
}

bool CVemoDoc::OnUpdateSelectInvert() const {
    return HasWorkImage() && m_bSelectionActive;
}
