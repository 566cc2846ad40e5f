#include "document/VemoDoc.h"

#include "document/DialogServices.h"
#include "document/DocumentFrame.h"
#include "document/DocumentView.h"
#include "document/HistorySteps.h"
#include "document/StateCopy.h"
#include "document/UndoStore.h"
#include "platform/CheckedSize.h"
#include "platform/ProgressSink.h"
#include "platform/Prompter.h"
#include "res/CommandIds.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string_view>

namespace {

constexpr int kToolSize = Cmd::kFreeTransformSize;
constexpr int kToolDistort = Cmd::kFreeTransformDistort;
constexpr int kToolPerspective = Cmd::kFreeTransformPerspective;
constexpr int kToolRotate = Cmd::kFreeRotation;

constexpr std::u16string_view kZoomMessage = u"자유변형은 줌 100% 상태에서 동작함";
constexpr std::u16string_view kFrameNotDrawnMessage =
    u"이 변형 틀로는 그림을 그릴 수 없습니다. 모서리를 옮기거나 취소하십시오.";

int64_t squaredDistance(Point a, Point b) {
    const int64_t dx = int64_t(a.x) - b.x, dy = int64_t(a.y) - b.y;
    return dx * dx + dy * dy;
}

// A frame whose corners meet, or where three of them lie on one line, has no shape to
// warp the layer onto.
bool frameHasFourCorners(const std::array<Point, 4>& c) {
    for (int k = 0; k < 4; ++k) {
        const Point a = c[k], b = c[(k + 1) % 4], d = c[(k + 3) % 4];
        const int64_t cross = (int64_t(b.x) - a.x) * (int64_t(d.y) - a.y) -
                              (int64_t(b.y) - a.y) * (int64_t(d.x) - a.x);
        if (cross == 0) return false;
    }
    return true;
}

// The box a frame spans, in 64 bits: frames from outside may span more than a picture can.
bool frameBoxFits(const std::array<Point, 4>& corners) {
    int64_t minX = corners[0].x, maxX = minX, minY = corners[0].y, maxY = minY;
    for (const Point& c : corners) {
        minX = std::min<int64_t>(minX, c.x);
        maxX = std::max<int64_t>(maxX, c.x);
        minY = std::min<int64_t>(minY, c.y);
        maxY = std::max<int64_t>(maxY, c.y);
    }
    return PictureSizeError(maxX - minX, maxY - minY) == nullptr;
}

bool isTransformTool(int tool) {
    return tool == kToolSize || tool == kToolDistort || tool == kToolPerspective;
}

// A frame dragged on another picture or layer than the one its transform started on must
// not reshape that one.
bool ownsTransform(const CVemoDoc& doc) {
    return doc.TransformLayer() != kNoLayer && doc.TransformLayer() == doc.CurLayer();
}

// The current layer's point under a canvas point; without flip the row stays top-down.
Point frameToLayer(CVemoDoc& doc, Point canvasPoint, bool flip) {
    const Point p = doc.ViewToLayer(canvasPoint, true, false);
    if (flip || !LayerStack::IsValidLayer(doc.CurLayer())) return p;
    const LayerRecord& r = doc.State().layers[doc.CurLayer()];
    return Point{p.x, static_cast<int32_t>(int64_t(r.posY) + doc.State().canvasHeight - 1 - p.y)};
}

// Grows the current layer at once as far as converting the points one after another would
// (each point outside the layer grows it again, each time by its distance and the margin),
// so that a frame of many points copies the layer once, not once a point. False, with the
// layer as it was, when that growth is not possible; the points' own conversions then grow
// it step by step.
bool growForPoints(CVemoDoc& doc, const Point* points, int count) {
    const int cur = doc.CurLayer();
    if (!LayerStack::IsValidLayer(cur) || !doc.State().layers[cur].inUse) return true;
    const LayerRecord& r = doc.State().layers[cur];
    int64_t width = r.width, height = r.height, posX = r.posX, posY = r.posY;
    CVemoDoc::LayerGrowth total;
    for (int k = 0; k < count; ++k) {
        // The canvas point at zoom without the layer's place, then placed as ViewToLayer does.
        const Point c =
            ZuGrim::ViewToImage(false, doc.Zoom(), doc.State(), -1, points[k].x, points[k].y);
        const int64_t qx = std::clamp<int64_t>(int64_t(c.x) - posX, INT32_MIN, INT32_MAX);
        const int64_t qy =
            std::clamp<int64_t>(posY + doc.State().canvasHeight - c.y - 1, INT32_MIN, INT32_MAX);
        const int64_t dx = qx < 0 ? qx : qx > width ? qx - width : 0;
        const int64_t dy = qy < 0 ? qy : qy > height ? qy - height : 0;
        if (dx == 0 && dy == 0) continue;
        const CVemoDoc::LayerGrowth g = CVemoDoc::GrowthToHold(dx, dy);
        width += g.addX;
        height += g.addY;
        posX -= g.shiftX;
        posY += g.shiftY;
        total.addX += g.addX;
        total.addY += g.addY;
        total.shiftX += g.shiftX;
        total.shiftY += g.shiftY;
    }
    if (total.addX == 0 && total.addY == 0) return true;
    return doc.GrowCurrentLayerBy(total, false);
}

// One line of the frame with the guide point converted with its ends (x -1: none).
struct FrameLine {
    Point from, to, guide;
};

// The growth of DrawGuideLine's conversions for the lines in their order, in one copy.
void growForLines(CVemoDoc& doc, const FrameLine* lines, int count) {
    std::array<Point, 18> points;
    int n = 0;
    for (int k = 0; k < count && n + 3 <= int(points.size()); ++k) {
        const FrameLine& line = lines[k];
        if (line.from == line.to) continue;
        points[n++] = line.from;
        points[n++] = line.to;
        if (line.guide.x != -1) points[n++] = line.guide;
    }
    growForPoints(doc, points.data(), n);
}

// Draws the frame's lines, the layer grown for all of them first.
void drawFrameLines(CVemoDoc& doc, const FrameLine* lines, int count) {
    growForLines(doc, lines, count);
    for (int k = 0; k < count; ++k)
        doc.DrawGuideLine(false, lines[k].from, lines[k].to, lines[k].guide, true);
}

// Rebuilds the current layer of the document's layers s as an empty width x height layer of
// the given kind whose top-left pixel lies on canvas point (left, top), with planes of the
// document's spare ones where they fit; the planes it replaces join them.
bool rebuildLayer(CVemoDoc& doc, ImageState& s, SparePlanes& sparePlanes, int width, int height,
                  int left, int top, uint8_t kind) {
    const int cur = doc.CurLayer();
    if (!doc.MaterializeCommitted(cur)) return false;
    LayerStack::InitArgs args = LayerStack::InitArgs::ForSlot(s, cur);
    args.width = std::max(width, 1);
    args.height = std::max(height, 1);
    args.hasPicture = s.layers[cur].hasPicture;
    args.kind = kind;
    args.baseLayer = s.layers[cur].baseLayer;
    // Planes the preview let go of serve again, filled as new ones would be: rewriting
    // memory costs far less than touching fresh pages the first time.
    LayerRecord geometry;
    LayerBuffers spare;
    if (LayerStack::LayerGeometry(args, geometry)) {
        spare.colourRows = sparePlanes.Take(geometry.colourBytes);
        spare.alphaPlane = sparePlanes.Take(geometry.alphaBytes);
        spare.effectPlane = sparePlanes.Take(geometry.alphaBytes);
        spare.colourBytes = geometry.colourBytes;
        spare.alphaBytes = geometry.alphaBytes;
    }
    if (spare.colourRows && spare.alphaPlane && spare.effectPlane) {
        args.planes = &spare;
        args.fillPlanes = true;
    }
    const bool built = doc.Layers().InitLayer(args);
    // The layer's planes before (or, on failure, the ones offered) are kept in turn.
    sparePlanes.Keep(std::move(spare.colourRows), spare.colourBytes);
    sparePlanes.Keep(std::move(spare.alphaPlane), spare.alphaBytes);
    sparePlanes.Keep(std::move(spare.effectPlane), spare.alphaBytes);
    if (!built) return false;
    // The layer is at least the canvas's size; its top row is row height - 1.
    LayerRecord& r = s.layers[cur];
    r.posX = left;
    r.posY = static_cast<int32_t>(
        std::clamp<int64_t>(int64_t(top) + r.height - s.canvasHeight, INT32_MIN, INT32_MAX));
    s.maskX = r.posX;
    s.maskY = r.posY;
    return true;
}

} // namespace

// The conversions of frame points grow the layer; they must not commit it, because every
// preview starts again from the committed layer. The committed copy of the layer is set
// aside while they run and put back after, whatever a conversion does.
class CVemoDoc::KeepCommittedLayer {
public:
    KeepCommittedLayer(CVemoDoc& doc, int layer) : m_doc(doc), m_nLayer(layer) {
        if (!LayerStack::IsValidLayer(layer)) return;
        // The conversions write the layer: the copy set aside must hold its own planes.
        doc.MaterializeCommitted(layer);
        m_saved = std::move(doc.m_committed.layers[layer]);
        m_bLive = doc.m_committedIsLive[size_t(layer)];
        m_nHash = doc.m_committedHash[size_t(layer)];
    }
    ~KeepCommittedLayer() {
        if (!LayerStack::IsValidLayer(m_nLayer)) return;
        m_doc.m_committed.layers[m_nLayer] = std::move(m_saved);
        m_doc.m_committedIsLive[size_t(m_nLayer)] = m_bLive;
        m_doc.m_committedHash[size_t(m_nLayer)] = m_nHash;
    }
    KeepCommittedLayer(const KeepCommittedLayer&) = delete;
    KeepCommittedLayer& operator=(const KeepCommittedLayer&) = delete;

private:
    CVemoDoc& m_doc;
    int m_nLayer;
    LayerRecord m_saved;
    bool m_bLive = false;
    uint64_t m_nHash = 0;
};

void CVemoDoc::growToFrame(const std::array<Point, 4>& corners) {
    growForPoints(*this, corners.data(), 4);
    KeepCommittedLayer keep(*this, m_nCurLayer);
    for (const Point& c : corners)
        frameToLayer(*this, c, false);
}

// ---- Starting the tools

namespace {

// The zoom the frame tools work at.
void actualSize(CVemoDoc& doc) {
    if (doc.Zoom() != 1.0) doc.OnViewActualSize();
}

} // namespace

void CVemoDoc::keepZoomForCancel(int toolBefore) {
    if (isTransformTool(toolBefore) && m_zoomBeforeTransform.zoom > 0) return;
    FrameWindows& windows = m_frame.windows;
    DocumentView* view = windows.HasActiveChildWindow() ? windows.GetActiveView() : nullptr;
    const Rect frameRect = view && view->GetDocument() == this ? view->GetFrameRect() : Rect{};
    m_zoomBeforeTransform = {m_dZoom, m_cachedScroll[1], m_cachedScroll[0], frameRect};
}

void CVemoDoc::OnFreeTransformSize() {
    const int toolBefore = m_frame.tools.m_nCurTool;
    if (toolBefore == kToolSize || !m_frame.tools.SelectTool(kToolSize)) return;
    const int cur = m_nCurLayer;
    if (!LayerStack::IsValidLayer(cur)) return;
    m_frame.tools.m_nCurTool = kToolSize;
    m_nTransformLayer = cur;
    keepZoomForCancel(toolBefore);
    actualSize(*this);
    SavePreviewBase(cur);
    const LayerRecord& r = m_state.layers[cur];
    const Rect content = Layers().GetLayerContentRect(cur);
    const int w = m_state.canvasWidth, h = m_state.canvasHeight;
    auto clampX = [&](int64_t x) {
        return static_cast<int>(std::clamp<int64_t>(x, 0, std::max(w - 1, 0)));
    };
    auto clampY = [&](int64_t y) {
        return static_cast<int>(std::clamp<int64_t>(y, 0, std::max(h - 1, 0)));
    };
    const int left = clampX(int64_t(r.posX) + content.left);
    const int right = clampX(int64_t(r.posX) + content.right);
    const int topEdge = clampY(int64_t(h) + r.posY - content.bottom - 1);
    const int bottomEdge = clampY(int64_t(h) + r.posY - content.top - 1);
    m_frameCorners = {Point{left, topEdge}, Point{right, topEdge}, Point{right, bottomEdge},
                      Point{left, bottomEdge}};
    ResetSelection();
    const auto& c = m_frameCorners;
    const FrameLine lines[4] = {
        {c[0], c[1], kUnset}, {c[1], c[2], kUnset}, {c[2], c[3], kUnset}, {c[3], c[0], kUnset}};
    drawFrameLines(*this, lines, 4);
    m_frame.resources.GetDialogs().ShowFreeTransformPanel(u"자유변형(크기조정)");
}

void CVemoDoc::startCornerTool(int tool, std::u16string_view caption) {
    const int toolBefore = m_frame.tools.m_nCurTool;
    if (toolBefore == tool || !m_frame.tools.SelectTool(tool)) return;
    const int cur = m_nCurLayer;
    if (!LayerStack::IsValidLayer(cur)) return;
    m_frame.tools.m_nCurTool = tool;
    m_nTransformLayer = cur;
    keepZoomForCancel(toolBefore);
    actualSize(*this);
    SavePreviewBase(cur);
    const int w = std::max(m_state.canvasWidth - 1, 0), h = std::max(m_state.canvasHeight - 1, 0);
    m_frameCorners = {Point{0, 0}, Point{w, 0}, Point{w, h}, Point{0, h}};
    if (tool == kToolPerspective) m_prevFrameCorners = m_frameCorners;
    ResetSelection();
    const auto& c = m_frameCorners;
    const Point none = CanvasTools::kUnset;
    const FrameLine lines[6] = {{c[0], c[1], none}, {c[1], c[2], none}, {c[2], c[3], none},
                                {c[3], c[0], none}, {c[0], c[2], none}, {c[1], c[3], none}};
    drawFrameLines(*this, lines, 6);
    m_frame.resources.GetDialogs().ShowFreeTransformPanel(std::u16string(caption));
}

void CVemoDoc::OnFreeTransformDistort() {
    startCornerTool(kToolDistort, u"자유변형(왜곡)");
}

void CVemoDoc::OnFreeTransformPerspective() {
    startCornerTool(kToolPerspective, u"자유변형(원근)");
}

void CVemoDoc::OnFreeRotate() {
    if (m_frame.tools.m_nCurTool == kToolRotate || !m_frame.tools.SelectTool(kToolRotate)) return;
    const int cur = m_nCurLayer;
    if (!LayerStack::IsValidLayer(cur)) return;
    m_frame.tools.m_nCurTool = kToolRotate;
    m_nTransformLayer = cur;
    CommitLayer(cur);
    SavePreviewBase(cur);
    const LayerRecord& r = m_state.layers[cur];
    m_frameCorners = {Point{0, 0}, Point{r.width - 1, 0}, Point{r.width - 1, r.height - 1},
                      Point{0, r.height - 1}};
    m_frame.resources.GetDialogs().ShowRotatePanel();
}

// ---- The frame

int CVemoDoc::HitTestTransformFrame(Point p) {
    int best = 0;
    for (int k = 1; k < 4; ++k)
        if (squaredDistance(m_frameCorners[k], p) < squaredDistance(m_frameCorners[best], p))
            best = k;
    return best;
}

bool CVemoDoc::DrawGuideLine(bool inLayer, Point from, Point to, Point guide, bool draw) {
    if (from == to) return false;
    const int cur = m_nCurLayer;
    if (!LayerStack::IsValidLayer(cur)) return false;
    if (!inLayer) {
        KeepCommittedLayer keep(*this, cur);
        frameToLayer(*this, from, true);
        frameToLayer(*this, to, true);
        if (guide.x != -1) frameToLayer(*this, guide, true);
        // Each growth may have moved the layer under the points converted before it.
        from = frameToLayer(*this, from, true);
        to = frameToLayer(*this, to, true);
    }
    if (!draw) return true;
    const LayerRecord& r = m_state.layers[cur];
    auto inside = [&](Point p) { return p.x >= 0 && p.x < r.width && p.y >= 0 && p.y < r.height; };
    if (!inside(from) || !inside(to)) return false;
    if (!ResizeSelectionMask(cur)) return false;
    // The line marks the selection mask only: the layer's planes, and with them the work
    // copy a restore left, stay as they are, so no copy of the layer is needed.
    m_nEditAreaLayer = kNoLayer;
    m_pEngine->DrawLine(0, 1, from.x, from.y, to.x, to.y, 0, 1, m_state, cur, false, false, 1.0);
    m_bRedraw = 1;
    if (ProgressSink* progress = m_frame.bar.GetProgressSink()) progress->SetProgress(0);
    DocumentView* view = activeView();
    if (!view) return false;
    view->Invalidate(true);
    return true;
}

namespace {

// Restores the preview base, drops the selection and, after the corners have moved, draws
// the four edges with the active corner as their guide point.
void redrawFrame(CVemoDoc& doc) {
    const auto& c = doc.FrameCorners();
    const int active = doc.ActiveCorner();
    const Point guide = active >= 0 && active < 4 ? c[size_t(active)] : CanvasTools::kUnset;
    const FrameLine lines[4] = {
        {c[0], c[1], guide}, {c[1], c[2], guide}, {c[2], c[3], guide}, {c[3], c[0], guide}};
    drawFrameLines(doc, lines, 4);
}

bool beginDrag(CVemoDoc& doc) {
    if (!ownsTransform(doc) || doc.ActiveCorner() < 0 || doc.ActiveCorner() > 3) return false;
    doc.RestorePreviewBase(true, doc.CurLayer());
    doc.ResetSelection();
    return true;
}

} // namespace

void CVemoDoc::DragTransformFrameSize(Point p) {
    if (!beginDrag(*this)) return;
    const Point active = m_frameCorners[m_nActiveCorner];
    for (Point& c : m_frameCorners) {
        if (c.x == active.x) c.x = p.x;
        if (c.y == active.y) c.y = p.y;
    }
    redrawFrame(*this);
}

void CVemoDoc::DragTransformFrameCorner(Point p) {
    if (!beginDrag(*this)) return;
    m_frameCorners[m_nActiveCorner] = p;
    redrawFrame(*this);
}

void CVemoDoc::DragTransformFramePerspective(Point p) {
    if (!beginDrag(*this)) return;
    const int a = m_nActiveCorner;
    const Point ref = m_prevFrameCorners[a];
    const int64_t dx = int64_t(p.x) - ref.x, dy = int64_t(p.y) - ref.y;
    const bool horizontal = std::llabs(dy) < std::llabs(dx);
    const Point active = m_frameCorners[a];
    for (int k = 0; k < 4; ++k) {
        if (k == a) continue;
        const Point kr = m_prevFrameCorners[k];
        if (horizontal && kr.y == active.y) m_frameCorners[k].x = static_cast<int32_t>(kr.x - dx);
        if (!horizontal && kr.x == active.x) m_frameCorners[k].y = static_cast<int32_t>(kr.y - dy);
    }
    m_frameCorners[a] = horizontal ? Point{p.x, ref.y} : Point{ref.x, p.y};
    redrawFrame(*this);
}

// ---- Applying

// A preview and the result for good resample alike.
void CVemoDoc::ApplyFreeTransformScale(bool /*commit*/) {
    const int cur = m_nCurLayer;
    if (!LayerStack::IsValidLayer(cur) || !ownsTransform(*this)) return;
    RestoreCommittedLayer(false, cur);
    actualSize(*this);
    WaitCursor wait(activeView());
    const std::array<Point, 4> saved = m_frameCorners;
    CommitLayer(cur);
    growToFrame(saved);
    const int64_t width = std::llabs(int64_t(saved[0].x) - saved[2].x) + 1;
    const int64_t height = std::llabs(int64_t(saved[0].y) - saved[2].y) + 1;
    ResizeLayerToRect(cur, static_cast<int>(std::min<int64_t>(width, INT32_MAX)),
                      static_cast<int>(std::min<int64_t>(height, INT32_MAX)), saved[0].x,
                      saved[1].y);
    SavePreviewBase(cur);
    m_frameCorners = saved;
    growToFrame(saved);
    SavePreviewBase(cur);
    ResetSelection();
    redrawFrame(*this);
}

bool CVemoDoc::ResizeLayerToRect(int layer, int width, int height, int x, int yTop) {
    if (layer == -1) layer = m_nCurLayer;
    if (!IsLayerInList(layer) || width <= 0 || height <= 0 || !MaterializeCommitted(layer))
        return false;
    WaitCursor wait(activeView());
    LayerRecord& r = m_state.layers[layer];
    const Rect content = Layers().GetLayerContentRect(layer);
    if (content.right < content.left || content.top < content.bottom) return false;
    const int contentWidth = content.right - content.left + 1;
    const int contentHeight = content.top - content.bottom + 1;
    if (width == contentWidth && height == contentHeight) return false;
    const double sx = double(width) / contentWidth, sy = double(height) / contentHeight;
    // The area the scaled copy covers, clipped to the layer first: a thin content stretched
    // to the canvas would otherwise ask for width x layer width columns.
    const int areaWidth = static_cast<int>(std::clamp(sx * r.width + 0.5, 0.0, double(r.width)));
    const int areaHeight = static_cast<int>(std::clamp(sy * r.height + 0.5, 0.0, double(r.height)));
    LayerBuffers copy;
    copy.width = r.width;
    copy.height = r.height;
    copy.rowBytes = r.rowBytes;
    copy.colourBytes = r.colourBytes;
    copy.alphaBytes = r.alphaBytes;
    copy.colourRows = AllocateBytes(size_t(r.colourBytes));
    copy.alphaPlane = AllocateBytes(size_t(r.alphaBytes));
    if (!r.colourRows || !r.alphaPlane || !copy.colourRows || !copy.alphaPlane) return false;
    std::copy_n(r.colourRows.get(), r.colourBytes, copy.colourRows.get());
    std::copy_n(r.alphaPlane.get(), r.alphaBytes, copy.alphaPlane.get());
    if (BeginEdit(layer)) {
        if (m_state.workAlpha)
            std::fill_n(m_state.workAlpha.get(), m_state.workAlphaBytes, uint8_t(0));
        ResampleRows(areaWidth, areaHeight, 1 / sx, 1 / sy, layer, copy);
        EndEdit(layer, true);
    }
    if (IsTextKind(r.kind)) {
        r.textX = static_cast<int32_t>(std::clamp(r.textX * sx + 0.5, -2e9, 2e9));
        r.textY = static_cast<int32_t>(std::clamp(r.textY * sy + 0.5, -2e9, 2e9));
        r.fontHeight = static_cast<int32_t>(std::clamp(r.fontHeight * std::min(sx, sy), -2e9, 2e9));
    }
    r.posX = x;
    r.posY = static_cast<int32_t>(int64_t(yTop) - m_state.canvasHeight);
    if (layer == m_nCurLayer) {
        m_state.maskX = r.posX;
        m_state.maskY = r.posY;
    }
    UpdateAllViews(DocumentView::kHintCanvasChanged);
    return true;
}

namespace {

// A frame the warp cannot fill: the layer as committed, so that neither the canvas nor a
// later OK shows the preview of an earlier frame.
bool showCommittedLayer(CVemoDoc& doc) {
    doc.RestoreCommittedLayer(true, doc.CurLayer());
    doc.SavePreviewBase(doc.CurLayer());
    return false;
}

} // namespace

bool CVemoDoc::applyCornerTransform(bool commit, ZuGrim& engine, DocumentView* view,
                                    Prompter& prompter) {
    const int cur = CurLayer();
    if (!LayerStack::IsValidLayer(cur) || !ownsTransform(*this)) return false;
    RestoreCommittedLayer(false, cur);
    if (Zoom() != 1.0) {
        prompter.ShowMessage(kZoomMessage);
        actualSize(*this);
        return false;
    }
    WaitCursor wait(view);
    const std::array<Point, 4> saved = m_frameCorners;
    if (!frameBoxFits(saved) || !frameHasFourCorners(saved)) return showCommittedLayer(*this);
    // The frame's corners are the corner pixels; the warp takes the points where the
    // layer's outer edges meet, so that an untouched frame gives the layer back as it was.
    auto past = [](int32_t v) { return v == INT32_MAX ? v : v + 1; };
    Point box[4] = {saved[0], Point{past(saved[1].x), saved[1].y},
                    Point{past(saved[2].x), past(saved[2].y)}, Point{saved[3].x, past(saved[3].y)}};
    int minX = 0, minY = 0, boxWidth = 0, boxHeight = 0;
    ZuGrim::FreeTransformBounds(box, minX, minY, boxWidth, boxHeight);
    if (boxWidth <= 0 || boxHeight <= 0) return showCommittedLayer(*this);
    CommitLayer(cur);
    if (!rebuildLayer(*this, m_state, m_sparePlanes, boxWidth, boxHeight, minX, minY, kLayerRaster))
        return showCommittedLayer(*this);
    bool warped = BeginEdit(cur) && engine.FreeTransform(0, 0, boxWidth, boxHeight, box,
                                                         m_committed, m_state, cur, commit);
    warped = warped && EndEdit(cur, true);
    if (!warped) return showCommittedLayer(*this);
    SavePreviewBase(cur);
    growToFrame(saved);
    SavePreviewBase(cur);
    ResetSelection();
    redrawFrame(*this);
    return true;
}

void CVemoDoc::ApplyFreeTransformDistort(bool commit) {
    applyCornerTransform(commit, *m_pEngine, activeView(), m_frame.resources.GetPrompter());
}

void CVemoDoc::ApplyFreeTransformPerspective(bool commit) {
    applyCornerTransform(commit, *m_pEngine, activeView(), m_frame.resources.GetPrompter());
}

// ---- Free rotation

void CVemoDoc::PreviewRotation(double angle) {
    if (!(angle >= -359 && angle <= 359)) return;
    const int cur = m_nCurLayer;
    if (!LayerStack::IsValidLayer(cur) || !ownsTransform(*this)) return;
    // The committed layer's restore sets all that a restore of the preview base would, save
    // a palette or a kind that it keeps: without those the first restore is only a copy.
    const LayerRecord& base = m_previewBase.layers[cur];
    const LayerRecord& committed = m_committed.layers[cur];
    if (m_previewBase.paletteEntries > 0 || base.kind != committed.kind ||
        !(committed.colourRows || m_committedIsLive[size_t(cur)]))
        RestorePreviewBase(true, cur);
    RestoreCommittedLayer(true, cur);
    const LayerRecord& r = m_state.layers[cur];
    Point corners[4];
    int width = 0, height = 0;
    ZuGrim::CalcRotation(false, r.width, r.height, static_cast<float>(angle), corners, width,
                         height);
    m_frameCorners = {corners[0], corners[1], corners[2], corners[3]};
    DrawRotationFrame(width, height, m_frameCorners);
}

void CVemoDoc::DrawRotationFrame(int width, int height, const std::array<Point, 4>& corners) {
    ResetSelection();
    // The turned corners are picture points, not points of the view: converted at the
    // view's zoom they would land, and grow the layer, 1/zoom times too far out.
    struct ActualSize {
        double& zoom;
        const double was = zoom;
        ~ActualSize() { zoom = was; }
    } actualSize{m_dZoom};
    m_dZoom = 1.0;
    const int64_t shiftX = -((int64_t(width) - m_state.canvasWidth) / 2);
    const int64_t shiftY = -((int64_t(height) - m_state.canvasHeight) / 2);
    std::array<Point, 4> c;
    for (int k = 0; k < 4; ++k)
        c[k] = Point{
            static_cast<int32_t>(std::clamp<int64_t>(corners[k].x + shiftX, INT32_MIN, INT32_MAX)),
            static_cast<int32_t>(std::clamp<int64_t>(corners[k].y + shiftY, INT32_MIN, INT32_MAX))};
    // The first pass only grows the layer for the lines the second draws; growing for
    // all of them at once copies the layer once.
    FrameLine lines[4];
    int count = 0;
    for (; count < 4 && c[count].y != c[(count + 1) % 4].y; ++count)
        lines[count] = FrameLine{c[count], c[(count + 1) % 4], kUnset};
    growForLines(*this, lines, count);
    for (int pass = 0; pass < 2; ++pass)
        for (int k = 0; k < 4; ++k) {
            const Point a = c[k], b = c[(k + 1) % 4];
            // An edge of slope 0 (at 0 degrees, for one) ends the whole frame.
            if (a.y == b.y) return;
            DrawGuideLine(false, a, b, kUnset, pass == 1);
        }
}

struct CVemoDoc::RotationWarp {
    Point box[4]{};
    int width = 0;
    int height = 0;
    bool begun = false; // the edit bracket is open
};

bool CVemoDoc::beginFreeRotate(RotationWarp& warp) {
    const int cur = m_nCurLayer;
    if (!LayerStack::IsValidLayer(cur) || !ownsTransform(*this)) return false;
    RestoreCommittedLayer(false, cur);
    if (!frameBoxFits(m_frameCorners)) return false;
    std::copy(std::begin(m_frameCorners), std::end(m_frameCorners), warp.box);
    int minX = 0, minY = 0;
    ZuGrim::FreeTransformBounds(warp.box, minX, minY, warp.width, warp.height);
    if (warp.width <= 0 || warp.height <= 0) return false;
    const int left = -((warp.width - m_state.canvasWidth) / 2);
    const int top = -((warp.height - m_state.canvasHeight) / 2);
    const uint8_t kind = m_committed.layers[cur].kind;
    if (!rebuildLayer(*this, m_state, m_sparePlanes, warp.width, warp.height, left, top, kind)) {
        RestoreCommittedLayer(false, cur);
        return false;
    }
    LayerRecord& r = m_state.layers[cur];
    const LayerRecord& source = m_committed.layers[cur];
    r.textColour = source.textColour;
    if (IsTextKind(kind) && source.textBuffer && source.textLength > 0) {
        bool failed = false;
        auto text = CopyBuffer(source.textBuffer.get(), source.textLength, failed);
        if (!failed) {
            r.textBuffer = std::move(text);
            r.textLength = source.textLength;
        }
    }
    warp.begun = BeginEdit(cur);
    return true;
}

bool CVemoDoc::warpFreeRotate(RotationWarp& warp, bool commit) {
    return warp.begun &&
           m_pEngine->FreeTransform(0, 0, warp.width, warp.height, warp.box, m_committed, m_state,
                                    m_nCurLayer, commit, &m_warpGrid);
}

bool CVemoDoc::endFreeRotate(const RotationWarp& warp, bool warped, bool commit) {
    const int cur = m_nCurLayer;
    if (!warped || !EndEdit(cur, true)) {
        RestoreCommittedLayer(false, cur);
        return false;
    }
    SavePreviewBase(cur);
    if (!commit) DrawRotationFrame(warp.width + 1, warp.height + 1, m_frameCorners);
    return true;
}

void CVemoDoc::ApplyFreeRotate(bool commit) {
    // The turn runs as the frame's long work: the window shows the picture as it was until
    // the turned one is ready.
    auto warp = std::make_shared<RotationWarp>();
    if (!beginFreeRotate(*warp)) return;
    RunLongWork(
        m_frame.work, [this, warp, commit](ProgressSink*) { return warpFreeRotate(*warp, commit); },
        [this, warp, commit](bool warped) { endFreeRotate(*warp, warped, commit); });
}

// ---- The panels' OK

void CVemoDoc::CommitFreeRotate() {
    if (m_frame.tools.m_nCurTool != kToolRotate || !ownsTransform(*this)) return;
    RestoreCommittedLayer(true, m_nCurLayer);
    const auto end = [this] {
        PushUndo(kStepFreeRotation, kUndoLayerChanged, m_nCurLayer);
        m_nTransformLayer = kNoLayer;
        m_frame.tools.m_nCurTool = -1;
        m_frame.tools.ResetToolButtons();
    };
    // A turn that cannot start or fails leaves the layer as it was and the tool on, as the
    // distort's OK does: no step, and the person is told.
    const auto refuse = [this] {
        RestoreCommittedLayer(true, m_nCurLayer);
        TellRoutineFailure(kStepFreeRotation);
    };
    // The exact warp runs as the frame's long work; the step and the tool's end follow it.
    auto warp = std::make_shared<RotationWarp>();
    if (!beginFreeRotate(*warp)) return refuse();
    auto refused = std::make_shared<bool>(false);
    RunLongWork(
        m_frame.work,
        [this, warp, refused](ProgressSink*) {
            *refused = !warpFreeRotate(*warp, true);
            return !*refused;
        },
        [this, warp, end, refuse, refused](bool warped) {
            if (endFreeRotate(*warp, warped, true)) return end();
            // A turn that threw is told so by the frame.
            if (*refused || warped)
                refuse();
            else
                RestoreCommittedLayer(true, m_nCurLayer);
        });
}

bool CVemoDoc::CommitFreeTransform() {
    const int tool = m_frame.tools.m_nCurTool;
    if (!isTransformTool(tool) || !ownsTransform(*this)) return true;
    // The history position must keep the layers as they were before the transform.
    RestoreCommittedLayer(false, m_nCurLayer);
    SaveAllLayersToUndoStep();
    {
        WaitCursor wait(activeView());
        std::u16string_view step;
        bool applied = true;
        const bool atActualSize = m_dZoom == 1.0;
        if (tool == kToolSize) {
            ApplyFreeTransformScale(true);
            step = kStepFreeScale;
        } else {
            applied = applyCornerTransform(true, *m_pEngine, activeView(),
                                           m_frame.resources.GetPrompter());
            step = tool == kToolDistort ? kStepDistort : kStepPerspective;
        }
        // The layer shows as it was, under the frame, for the user to move a corner or
        // cancel; the zoom's own message has said why when it was not 1:1.
        if (!applied) {
            if (atActualSize) m_frame.resources.GetPrompter().ShowMessage(kFrameNotDrawnMessage);
            return false;
        }
        RestorePreviewBase(true, m_nCurLayer);
        PushUndo(step, kUndoImageResized, m_nCurLayer);
    }
    m_nTransformLayer = kNoLayer;
    m_zoomBeforeTransform = {};
    m_frame.tools.m_nCurTool = -1;
    m_frame.tools.ResetToolButtons();
    return true;
}

void CVemoDoc::CancelFreeTransform() {
    m_workHold->CheckWindowWrite("CancelFreeTransform");
    const int layer = m_nTransformLayer;
    if (layer == kNoLayer) return;
    m_nTransformLayer = kNoLayer;
    std::vector<Point>().swap(m_warpGrid);
    RestoreCommittedLayer(true, layer);
    // Another picture's window may be the active one: this one's own windows repaint.
    UpdateAllViews(0);
    RestoreZoomBeforeTransform();
}

void CVemoDoc::TransformFollowsCurrentLayer() {
    const int tool = m_frame.tools.m_nCurTool;
    const bool pending = m_nTransformLayer != kNoLayer && m_nTransformLayer != m_nCurLayer &&
                         (isTransformTool(tool) || tool == kToolRotate);
    if (pending) RestoreCommittedLayer(true, m_nTransformLayer);
    if (isTransformTool(tool)) {
        m_frame.tools.m_nCurTool = -1;
        if (pending) {
            // Cancel still goes back to the zoom the first layer's transform started from.
            const ZoomBeforeTransform zoom = m_zoomBeforeTransform;
            if (tool == kToolSize)
                OnFreeTransformSize();
            else if (tool == kToolDistort)
                OnFreeTransformDistort();
            else
                OnFreeTransformPerspective();
            if (zoom.zoom > 0) m_zoomBeforeTransform = zoom;
        }
    } else if (tool == kToolRotate && pending) {
        m_frame.tools.m_nCurTool = -1;
        m_frame.tools.ResetToolButtons();
    }
    if (m_frame.tools.m_nCurTool != tool) m_nTransformLayer = kNoLayer;
}
