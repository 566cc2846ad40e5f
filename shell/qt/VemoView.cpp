/*
 * Shows one document in a scrollable child window, feeds mouse, key and focus events to the canvas
 * tools, and prints the document's picture. Changes arrive through the Invalidate methods, which
 * mark layers or the whole state as changed and schedule a viewport update; paintEvent then fills
 * a buffer through PaintInto and paintPart and copies it to the screen. OnUpdate refits zoom,
 * scroll ranges and child frame, in that order, because each step uses the result of the one
 * before. While HoldPicture holds the view, paints come from a kept image, and scroll, resize and
 * focus changes wait until letGo. A layer dragged between views passes through a flag in the
 * shared frame, which the receiving view clears before it pastes.
 */
#include "shell/qt/VemoView.h"

#include "document/FrameServices.h"
#include "document/HistorySteps.h"
#include "document/LayerPanel.h"
#include "document/VemoDoc.h"
#include "image/ZuGrim.h"
#include "platform/ProgressSink.h"
#include "platform/Prompter.h"
#include "platform/Surface.h"
#include "platform/qt/QtColour.h"
#include "res/DocumentTexts.h"
#include "shell/FrameHelpers.h"
#include "shell/qt/LayerDrag.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QImage>
#include <QKeyEvent>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QScrollBar>
#include <QStyle>

#include <algorithm>
#include <climits>
#include <cmath>
#include <new>
#include <utility>

namespace {

bool isSet(Point p) {
    return CanvasTools::IsSet(p);
}

// A zoomed size as an int, safe for any zoom (the cast of an out-of-range double is undefined).
int toInt(double value) {
    // NaN fails every ordered comparison, so it lands in this branch too; the inequality with
    // itself tells it from a value that is too small and turns it into 0.
    if (!(value > INT_MIN)) return value != value ? 0 : INT_MIN;
    if (!(value < INT_MAX)) return INT_MAX;
    return static_cast<int>(value);
}

} // namespace

// Returns false for a pattern outside 0..5 and leaves style untouched, so a caller must not read
// style after a false.
bool HatchStyle(int pattern, Qt::BrushStyle& style) {
    static constexpr Qt::BrushStyle kStyles[6] = {Qt::HorPattern,   Qt::VerPattern,
                                                  Qt::FDiagPattern, Qt::BDiagPattern,
                                                  Qt::CrossPattern, Qt::DiagCrossPattern};
    if (pattern < 0 || pattern > 5) return false;
    style = kStyles[pattern];
    return true;
}

CVemoView::CVemoView(FrameServices& frame, CVemoDoc& document, CanvasTools* tools, Hooks hooks,
                     QWidget* parent)
    : QAbstractScrollArea(parent), m_frame(frame), m_doc(document), m_pTools(tools),
      m_hooks(std::move(hooks)) {
    setFocusPolicy(Qt::StrongFocus);
    setContextMenuPolicy(Qt::DefaultContextMenu);
    viewport()->setMouseTracking(true);
    // Both attributes promise Qt that paintEvent covers each exposed pixel itself. That is why
    // paintEvent starts from a white buffer even when nothing else gets drawn.
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    viewport()->setAttribute(Qt::WA_NoSystemBackground);
    viewport()->setAcceptDrops(true);
    if (m_frame.m_nNewWidth > 0 && m_frame.m_nNewHeight > 0)
        resize(m_frame.m_nNewWidth, m_frame.m_nNewHeight);
    connect(&m_blinkTimer, &QTimer::timeout, this, [this] { OnTimer(kBlinkTimer); });
    m_hoverTimer.setSingleShot(true);
    connect(&m_hoverTimer, &QTimer::timeout, this, [this] { onHoverTimeout(); });
    setScrollSizes(0, 0);
    // Comes last, when timers and scroll ranges are ready, since the document may call the view
    // from here on. The destructor takes the view off the document again.
    m_doc.AddView(this);
}

CVemoView::~CVemoView() {
    m_blinkTimer.stop();
    m_doc.RemoveView(this);
    // Qt stacks override cursors for the whole application, so one left on the stack would keep
    // the wait cursor showing after this view is gone.
    while (m_nWaitDepth > 0)
        EndWaitCursor();
}

// ---- DocumentView

void CVemoView::Invalidate(bool erase) {
    // The document repaints everything after it changed a layer as a whole.
    if (erase) m_stroke.Forget();
    // While whole repaints are held back, the request is only noted: the document is not marked as
    // changed and nothing is scheduled.
    if (m_bHoldWholeRepaint) {
        m_bWholeRepaintAsked = true;
        return;
    }
    // A repaint of everything may follow a change of any layer.
    m_doc.MarkStateChanged();
    viewport()->update();
}

// Maps an area of a layer to the viewport part that shows it. The whole viewport is the answer
// whenever the part can't be worked out, and callers compare with it to recognise that case.
// Example: zoom 2, canvas 100 x 50 in a 300 x 200 view, unscrolled, gives margins of 50 and 50;
// area 10..20 both ways in a layer at 0,0 becomes x 68..92 and y 108..132, including 2 pixels of
// slack on each side.
QRect CVemoView::LayerAreaRect(int layer, const Rect& area) const {
    const QRect all = viewport()->rect();
    const ImageState& s = m_doc.State();
    if (!LayerStack::IsValidLayer(layer) || area.IsEmpty() || s.canvasWidth <= 0 ||
        s.canvasHeight <= 0)
        return all;
    const LayerRecord& r = s.layers[layer];
    // A shadow is painted from the layer's planes, so it may show the change elsewhere.
    if (r.shadowSize != 0) return all;
    // A negative bottom marks the kept canvas rectangle as stale; the present client rectangle
    // then takes its place.
    const Rect rc = m_doc.Canvas().bottom < 0 ? clientRect() : m_doc.Canvas();
    const double viewW = double(rc.right) - rc.left, viewH = double(rc.bottom) - rc.top;
    const int cw = s.canvasWidth, ch = s.canvasHeight;
    double zoomX = m_doc.Zoom(), zoomY = m_doc.Zoom();
    if (m_doc.IsStretchView()) {
        zoomX = viewW / cw;
        zoomY = viewH / ch;
    }
    // Written as a negated comparison so that a NaN zoom also falls back to the whole viewport.
    if (!(zoomX > 0) || !(zoomY > 0)) return all;
    const double canvasLeft = std::max(0, static_cast<int>((viewW - zoomX * cw) * 0.5));
    const double canvasTop = std::max(0, static_cast<int>((viewH - zoomY * ch) * 0.5));
    // Canvas columns from the left, canvas rows from the bottom, as the compositor samples.
    const double c0 = double(area.left) + r.posX, c1 = double(area.right) + r.posX;
    // Rows count from the bottom while posY grows downwards, hence the minus sign here and the
    // plus for posX above.
    const double r0 = double(area.top) - r.posY, r1 = double(area.bottom) - r.posY;
    const QPoint scroll = ScrollPosition();
    const double left = canvasLeft + c0 * zoomX - 2 - scroll.x();
    const double right = canvasLeft + c1 * zoomX + 2 - scroll.x();
    const double top = canvasTop + (ch - r1) * zoomY - 2 - scroll.y();
    const double bottom = canvasTop + (ch - r0) * zoomY + 2 - scroll.y();
    // Limited before the cast, because converting a double beyond the int range is undefined. A
    // million pixels lies far outside a viewport, so the intersection below gives the same result.
    auto clamp = [](double v) { return static_cast<int>(std::clamp(v, -1e6, 1e6)); };
    return QRect(QPoint(clamp(std::floor(left)), clamp(std::floor(top))),
                 QPoint(clamp(std::ceil(right)), clamp(std::ceil(bottom))))
        .intersected(all);
}

void CVemoView::InvalidateLayerArea(int layer, const Rect& area) {
    // Marked even when no part of the area is visible, so that a later scroll or paint does not
    // show the layer's old content.
    m_doc.MarkLayerChanged(layer);
    const QRect shown = LayerAreaRect(layer, area);
    if (!shown.isEmpty()) viewport()->update(shown);
}

void CVemoView::InvalidateLayerChange(int layer, const Rect& area) {
    m_stroke.Forget(); // the layer no longer holds what a stroke committed
    InvalidateLayerArea(layer, area);
}

// Finds the viewport part that holds the selection outline of the current layer. An empty result
// means that no band can be given, and InvalidateSelectionOutline then repaints everything.
QRect CVemoView::SelectionOutlineBand() const {
    const CVemoDoc& d = m_doc;
    const ImageState& s = d.State();
    const int layer = d.CurLayer();
    if (!d.SelectionActive() || d.PathPoints() > 0 || !LayerStack::IsValidLayer(layer)) return {};
    const LayerRecord& r = s.layers[layer];
    // The mask is read as one byte per layer pixel, so it must have the layer's size and enough
    // bytes before its bounds are searched.
    if (IsTextKind(r.kind) || !s.selectionMask || r.width <= 0 || r.height <= 0 ||
        s.maskWidth != r.width || s.maskHeight != r.height ||
        s.maskBytes < int64_t(r.width) * r.height)
        return {};
    // The outline lies around the mask's marked pixels, at most one pixel outside them.
    Rect box;
    ZuGrim::GetSelectionBounds(box, s);
    if (box.left < 0) return {};
    // The bounds are inclusive.
    return outlineBand(Rect{box.left - 1, box.top - 1, box.right + 2, box.bottom + 2});
}

QRect CVemoView::outlineBand(const Rect& area) const {
    const QRect band = LayerAreaRect(m_doc.CurLayer(), area);
    if (band.isEmpty() || band == viewport()->rect()) return band;
    return alignedToAnts(band);
}

// Lengthens a part downwards until its bottom lies a whole number of dash periods above the bottom
// a full paint would have, so that dashes drawn in the part join those around it. Were the period
// 8, a part ending 21 rows above that bottom would grow by 5 rows to end 16 above it.
QRect CVemoView::alignedToAnts(QRect part) const {
    const CVemoDoc& d = m_doc;
    const ImageState& s = d.State();
    if (part.isEmpty() || s.canvasHeight <= 0) return part;
    // The dashes' rows count from the bottom of the painted part of the canvas.
    const Rect rc = d.Canvas().bottom < 0 ? clientRect() : d.Canvas();
    const double viewH = double(rc.bottom) - rc.top;
    const double zoomY = d.IsStretchView() ? viewH / s.canvasHeight : d.Zoom();
    const int64_t canvasTop = std::max(0, static_cast<int>((viewH - zoomY * s.canvasHeight) * 0.5));
    const int64_t scaledH =
        d.IsStretchView() ? int64_t(viewH) : static_cast<int64_t>(s.canvasHeight * zoomY);
    // The lowest row a full paint reaches is the canvas's bottom edge or the viewport's, whichever
    // comes first.
    const int64_t wholeBottom =
        std::min<int64_t>(canvasTop + scaledH - ScrollPosition().y(), viewport()->height());
    int64_t bottom = int64_t(part.y()) + part.height();
    if (bottom < wholeBottom) bottom += (wholeBottom - bottom) % ZuGrim::kAntsRowPeriod;
    // QRect counts its bottom row as inside, while the local value is one past it.
    part.setBottom(static_cast<int>(bottom) - 1);
    return part;
}

// The current layer's full extent in the viewport, or an empty rectangle for an invalid, unused or
// zero-sized layer.
QRect CVemoView::currentLayerBox() const {
    const int layer = m_doc.CurLayer();
    if (!LayerStack::IsValidLayer(layer)) return {};
    const LayerRecord& r = m_doc.State().layers[layer];
    if (r.inUse == 0 || r.width <= 0 || r.height <= 0) return {};
    return LayerAreaRect(layer, Rect{0, 0, r.width, r.height});
}

// Repaints just the outline for a blink step where that is possible. With a redraw pending, or
// when the band is unknown or fills the viewport, everything is repainted instead.
void CVemoView::InvalidateSelectionOutline() {
    const QRect band = m_doc.Redraw() ? QRect() : SelectionOutlineBand();
    if (band.isEmpty() || band == viewport()->rect()) {
        Invalidate(false);
        return;
    }
    const QPoint scroll = ScrollPosition();
    QRect update = band;
    // The previous band is repainted as well, or an outline that has moved or shrunk would leave
    // its old dashes behind.
    if (!m_rcAntsBand.isEmpty())
        update = update.united(m_rcAntsBand.translated(-scroll).intersected(viewport()->rect()));
    // Kept in scrolled coordinates, so that the band still names the same part of the picture if
    // the view scrolls before the next step.
    m_rcAntsBand = band.translated(scroll);
    // Tells PaintInto that this partial paint is a blink step and may change the dash phase.
    m_bAntsStep = true;
    viewport()->update(update);
}

void CVemoView::SetTimer(int id, int milliseconds) {
    if (id == kBlinkTimer) m_blinkTimer.start(milliseconds);
}

void CVemoView::KillTimer(int id) {
    if (id == kBlinkTimer) m_blinkTimer.stop();
}

// Gives the screen rectangle of the nearest enclosing MDI child window, or of the top-level window
// when the view sits in none.
Rect CVemoView::GetFrameRect() const {
    const QWidget* frame = window();
    for (QWidget* w = parentWidget(); w; w = w->parentWidget())
        if (qobject_cast<QMdiSubWindow*>(w)) {
            frame = w;
            break;
        }
    // Qt gives this geometry in screen coordinates for a window but in the parent's coordinates
    // for a child widget, so the corner of a child must be mapped.
    const QRect r = frame->frameGeometry();
    const QPoint topLeft =
        frame->isWindow() ? r.topLeft() : frame->parentWidget()->mapToGlobal(r.topLeft());
    return Rect{topLeft.x(), topLeft.y(), topLeft.x() + r.width(), topLeft.y() + r.height()};
}

void CVemoView::SetFrameRect(const Rect& screenRect) {
    QWidget* frame = nullptr;
    for (QWidget* w = parentWidget(); w && !frame; w = w->parentWidget())
        if (qobject_cast<QMdiSubWindow*>(w)) frame = w;
    // Unlike GetFrameRect there is no fallback to the top-level window: without an MDI child
    // nothing moves. A minimized or maximized child keeps its state.
    if (!frame || frame->isMinimized() || frame->isMaximized()) return;
    const QPoint topLeft(screenRect.left, screenRect.top);
    const QSize size(screenRect.right - screenRect.left, screenRect.bottom - screenRect.top);
    if (size.width() <= 0 || size.height() <= 0) return;
    frame->move(frame->parentWidget() ? frame->parentWidget()->mapFromGlobal(topLeft) : topLeft);
    frame->resize(size);
}

void CVemoView::SetScrollState(int totalWidth, int totalHeight, int x, int y) {
    // The ranges must be set before the positions, because a scroll bar cuts a value to the range
    // it has at that moment.
    setScrollSizes(totalWidth, totalHeight);
    horizontalScrollBar()->setValue(x);
    verticalScrollBar()->setValue(y);
}

void CVemoView::BeginWaitCursor() {
    ++m_nWaitDepth;
    QApplication::setOverrideCursor(Qt::WaitCursor);
}

void CVemoView::EndWaitCursor() {
    // An End without its Begin is ignored; otherwise it would take away an override cursor that
    // other code had set.
    if (m_nWaitDepth <= 0) return;
    --m_nWaitDepth;
    QApplication::restoreOverrideCursor();
}

// Ends the selection in three places: the blink timer, the document and the tools' own state. The
// full repaint at the end also forgets the running stroke, since it passes erase as true.
void CVemoView::ReleaseSelection() {
    KillTimer(kBlinkTimer);
    m_doc.DropSelection(m_frame.m_nCurTool == Cmd::kMagicWand && m_doc.WandAddMode());
    CanvasTools& t = tools();
    t.SetSelectionClosed(false);
    t.ResetToolPoints();
    t.DropFloatingLayer();
    m_doc.UpdateLayerTitle();
    Invalidate(true);
}

// ---- Commands

bool CVemoView::OnCommand(int id) {
    // False lets the command route go on to its next target.
    if (id != kCommandPrint && id != kCommandPrintDirect) return false;
    OnFilePrint(id == kCommandPrintDirect);
    return true;
}

bool CVemoView::OnUpdateCommand(int id, CommandUi& ui) {
    if (id != kCommandPrint && id != kCommandPrintDirect) return false;
    ui.enabled = true;
    return true;
}

// ---- Scrolling and the refit

QPoint CVemoView::ScrollPosition() const {
    return QPoint(horizontalScrollBar()->value(), verticalScrollBar()->value());
}

// Sets range, page and step of both bars for a picture of the given size; negative sizes count as
// 0. The client size is computed here rather than read from the viewport, which may still have the
// size that the old bars left it.
void CVemoView::setScrollSizes(int width, int height) {
    m_nTotalWidth = std::max(0, width);
    m_nTotalHeight = std::max(0, height);
    // The client as it is without the bars: a picture that fits it needs none, and bars
    // shown earlier must not keep themselves alive by the room they take.
    const QSize whole = maximumViewportSize();
    const int bar = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
    const auto shown = [](Qt::ScrollBarPolicy policy, bool needed) {
        return policy == Qt::ScrollBarAlwaysOn || (policy == Qt::ScrollBarAsNeeded && needed);
    };
    const Qt::ScrollBarPolicy hp = horizontalScrollBarPolicy(), vp = verticalScrollBarPolicy();
    bool barH = shown(hp, m_nTotalWidth > whole.width());
    const bool barV = shown(vp, m_nTotalHeight > whole.height() - (barH ? bar : 0));
    // The horizontal bar is tested twice because the vertical one narrows the client. With room
    // for 500 x 400, bars of 16 and a picture of 490 x 410, the width fits at first, the height
    // does not, and the 484 columns left are then too few: both bars show, with ranges 0..6 and
    // 0..26. No third test is needed, as this one can only switch the bar on when the vertical bar
    // already shows.
    barH = shown(hp, m_nTotalWidth > whole.width() - (barV ? bar : 0));
    const QSize client(whole.width() - (barV ? bar : 0), whole.height() - (barH ? bar : 0));
    horizontalScrollBar()->setRange(0, std::max(0, m_nTotalWidth - client.width()));
    // At least 1, so that a client with no room still gives a valid page and step.
    horizontalScrollBar()->setPageStep(std::max(1, client.width()));
    horizontalScrollBar()->setSingleStep(std::max(1, client.width() / 10));
    verticalScrollBar()->setRange(0, std::max(0, m_nTotalHeight - client.height()));
    verticalScrollBar()->setPageStep(std::max(1, client.height()));
    verticalScrollBar()->setSingleStep(std::max(1, client.height() / 10));
}

void CVemoView::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    if (m_bHeld) return; // fitted when the work lets go
    setScrollSizes(m_nTotalWidth, m_nTotalHeight);
    m_doc.SetRedraw(true);
    // A client rectangle kept for the next paint is of the old size: that paint reads it anew.
    m_doc.MarkCanvasRectStale();
}

void CVemoView::scrollContentsBy(int, int) {
    // The held picture does not scroll, and the document may be in use by the work; letGo asks for
    // the redraw that is left out here.
    if (m_bHeld) return;
    m_doc.SetRedraw(true);
    // KeepScroll takes the vertical position first.
    m_doc.KeepScroll(verticalScrollBar()->value(), horizontalScrollBar()->value());
    viewport()->update();
}

Rect CVemoView::clientRect() const {
    return Rect{0, 0, viewport()->width(), viewport()->height()};
}

// Adapts the view to a changed document. A canvas change keeps the relative scroll position or the
// zoom centre and refits the child frame; other hints only set the scroll sizes anew, which are 0
// x 0 in a stretched view because the picture then always fits.
void CVemoView::OnUpdate(int hint) {
    m_stroke.Forget();
    const ImageState& s = m_doc.State();
    // Must run before the sizes below are computed, since it may lower the document's zoom. Scroll
    // sizes of 0 x 0 tell that no picture has been fitted yet.
    if (hint == kHintCanvasChanged && m_nTotalWidth == 0 && m_nTotalHeight == 0) fitNewPicture();
    const int w = toInt(s.canvasWidth * m_doc.Zoom()), h = toInt(s.canvasHeight * m_doc.Zoom());
    CanvasTools& t = tools();
    if (hint == kHintCanvasChanged) {
        const int sx = horizontalScrollBar()->value(), sy = verticalScrollBar()->value();
        const int tw = m_nTotalWidth, th = m_nTotalHeight;
        t.KeepViewScroll({tw, th, sx, sy});
        // The first refit comes with 0 x 0 sizes: no position to keep.
        const Point zoomCentre = t.ZoomCentre();
        const bool centre = zoomCentre.x != -1;
        double fx = 0, fy = 0;
        // The position is kept as a fraction of the old size. At 200 of 1000 the fraction is 0.2,
        // so a picture grown to 2000 scrolls to 400. The zero test avoids a division by the empty
        // first size.
        if (tw != 0) fx = double(centre ? zoomCentre.x : sx) / tw;
        if (th != 0) fy = double(centre ? zoomCentre.y : sy) / th;
        fx = std::max(fx, 0.0);
        fy = std::max(fy, 0.0);
        // The new ranges have to be in place before the positions are set, or the bars would cut
        // them to the old ranges.
        setScrollSizes(w, h);
        const int maxX = w - viewport()->width(), maxY = h - viewport()->height();
        const int nx = std::min(toInt(w * fx), maxX), ny = std::min(toInt(h * fy), maxY);
        if (tw > 0 && th > 0) {
            horizontalScrollBar()->setValue(nx);
            verticalScrollBar()->setValue(ny);
        }
        if (centre) {
            QScrollBar* bars[2] = {horizontalScrollBar(), verticalScrollBar()};
            const int halves[2] = {viewport()->width() / 2, viewport()->height() / 2};
            for (int i = 0; i < 2; ++i)
                if (bars[i]->value() < bars[i]->maximum())
                    bars[i]->setValue(std::max(0, bars[i]->value() - halves[i]));
        }
        QMdiSubWindow* child = nullptr;
        for (QWidget* p = parentWidget(); p && !child; p = p->parentWidget())
            child = qobject_cast<QMdiSubWindow*>(p);
        if (child && !child->isMinimized() && !child->isMaximized() && !m_doc.SkipFrameResize())
            fitChildFrame(*child, w, h);
        // The request to leave the frame alone holds for one canvas change and is used up here,
        // whether or not the frame could have been resized.
        m_doc.SetSkipFrameResize(false);
    } else if (m_doc.IsStretchView()) {
        setScrollSizes(0, 0);
    } else {
        setScrollSizes(w, h);
    }
    Invalidate(true);
    m_doc.UpdateLayerTitle();
    // Set after the frame has been fitted, because a resize marks the kept rectangle as stale and
    // changes the client size.
    m_doc.SetCanvasRect(clientRect());
    m_doc.KeepScroll(verticalScrollBar()->value(), horizontalScrollBar()->value());
}

// The child frame as large as the zoomed canvas and its edge need, but never beyond the
// workspace: a frame that runs under the workspace's edge hides its scroll bars and with
// them the picture's far side.
void CVemoView::fitChildFrame(QMdiSubWindow& child, int width, int height) {
    QWidget* area = child.mdiArea() ? child.mdiArea()->viewport() : child.parentWidget();
    // What the child window's border and title take beyond its contents, added to the picture's
    // size below.
    const QSize frameExtra = child.size() - child.contentsRect().size();
    // Added up as doubles and cut to the int range by toInt, so that a huge zoomed size cannot
    // overflow.
    const int needW = toInt(double(width) + frameExtra.width() + 4);
    const int needH = toInt(double(height) + frameExtra.height() + 4);
    if (!area) {
        child.resize(needW, needH);
        return;
    }
    // A frame pushed out past the workspace's top or left comes back to its edge.
    const QPoint place(std::max(child.x(), 0), std::max(child.y(), 0));
    if (place != child.pos()) child.move(place);
    const int roomW = std::max(area->width() - place.x(), 0);
    const int roomH = std::max(area->height() - place.y(), 0);
    // The bar one side needs takes its room from the other.
    const int bar = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
    const bool scrollsX = needW > roomW, scrollsY = needH > roomH;
    const auto outer = [bar](int room, int need, bool otherScrolls) {
        // Example with a bar of 16: in a room of 800 x 600 a need of 700 x 900 scrolls vertically,
        // so the width becomes 716 to make room for that bar and the height is cut to 600. The sum
        // is 64 bits wide because the need may already be the largest int.
        return static_cast<int>(std::min<int64_t>(room, int64_t(need) + (otherScrolls ? bar : 0)));
    };
    child.resize(outer(roomW, needW, scrollsY), outer(roomH, needH, scrollsX));
}

// A picture larger than the workspace opens at the largest zoom step (a power of two, down
// to 1/16) at which its window fits, as a person would set it; once, in the first window.
void CVemoView::fitNewPicture() {
    const ImageState& s = m_doc.State();
    // A zoom other than 1 has been chosen already and is left alone.
    if (m_doc.Zoom() != 1.0 || s.canvasWidth <= 0 || s.canvasHeight <= 0) return;
    QMdiSubWindow* child = nullptr;
    for (QWidget* p = parentWidget(); p && !child; p = p->parentWidget())
        child = qobject_cast<QMdiSubWindow*>(p);
    if (!child || !child->mdiArea() || child->isMaximized()) return;
    const QWidget* area = child->mdiArea()->viewport();
    const QSize frameExtra = child->size() - child->contentsRect().size();
    // The 16 pixels keep the fitted window a little smaller than the workspace.
    const int roomW = area->width() - frameExtra.width() - 16,
              roomH = area->height() - frameExtra.height() - 16;
    if (roomW <= 0 || roomH <= 0) return;
    double zoom = 1.0;
    // Halves until both sides fit. A canvas of 3000 x 2000 in a room of 1000 x 700 goes from 1
    // through 0.5 (1500 x 1000) to 0.25 (750 x 500). The loop ends at 1/16 even if the picture is
    // still too large there.
    while (zoom > 1.0 / 16 && (s.canvasWidth * zoom > roomW || s.canvasHeight * zoom > roomH))
        zoom /= 2;
    if (zoom == 1.0) return;
    m_doc.SetZoom(zoom);
    m_doc.SetRedraw(true);
}

// ---- Painting

bool CVemoView::PaintBackground(Surface& surface, Point origin, int left, int top, int right,
                                int bottom, double zoomX, double zoomY) {
    Qt::BrushStyle style;
    // An unknown pattern or an empty surface is reported before anything is drawn, so the surface
    // keeps what it held.
    if (!HatchStyle(m_frame.m_nTranspPattern, style) || surface.IsEmpty()) return false;
    // This QImage wraps the surface's own bytes without copying them: the painter writes straight
    // into the surface, which must outlive both.
    QImage image(surface.Bytes(), surface.Width(), surface.Height(), surface.StrideBytes(),
                 QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&image);
    painter.fillRect(image.rect(), ToQColor(kSurroundColour));
    const ImageState& s = m_doc.State();
    const int cx = std::max(0, toInt((right - left - zoomX * s.canvasWidth) * 0.5));
    const int cy = std::max(0, toInt((bottom - top - zoomY * s.canvasHeight) * 0.5));
    const int64_t cr = toInt(zoomX * s.canvasWidth + cx), cb = toInt(zoomY * s.canvasHeight + cy);
    // The canvas in surface coordinates, cut to the surface so that huge zooms stay in range.
    const int64_t l = std::max<int64_t>(int64_t(cx) - origin.x, -8),
                  t = std::max<int64_t>(int64_t(cy) - origin.y, -8);
    const int64_t r = std::min<int64_t>(cr - origin.x, surface.Width() + 8);
    const int64_t b = std::min<int64_t>(cb - origin.y, surface.Height() + 8);
    if (r > l && b > t) {
        // GDI draws a hatch brush's gaps in the background colour, white in a fresh buffer.
        painter.setBackgroundMode(Qt::OpaqueMode);
        painter.setBackground(Qt::white);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QBrush(ToQColor(kHatchColour), style));
        // The pattern keeps its place on the canvas as it scrolls.
        painter.setBrushOrigin(-(origin.x % 8), -(origin.y % 8));
        painter.drawRect(QRect(int(l), int(t), int(r - l), int(b - t)));
    }
    return true;
}

// Picks what the engine draws over the layers; later tests override earlier ones. An active
// selection gives 1, a selection or transform tool 2, path points 6, a text layer resets it to 0,
// and a request of 3 wins over all of these. It is more than a query: several cases also set the
// document's redraw flag.
int CVemoView::ChooseOverlayMode(int request) {
    const int tool = m_frame.m_nCurTool;
    const CanvasTools& t = tools();
    int mode = 0;
    if (m_doc.SelectionActive()) {
        mode = 1;
    } else if (tool == Cmd::kPolygonSelection || tool == Cmd::kFreeSelection ||
               tool == Cmd::kMakePath || tool == Cmd::kFreeRotation ||
               tool == Cmd::kFreeTransformSize || tool == Cmd::kFreeTransformDistort ||
               tool == Cmd::kFreeTransformPerspective ||
               ((tool == Cmd::kRectSelection || tool == Cmd::kEllipseSelection) &&
                isSet(t.Anchor()))) {
        mode = 2;
        m_doc.SetRedraw(true);
    }
    if (m_doc.PathPoints() > 0) {
        mode = 6;
        m_doc.SetRedraw(true);
    }
    if (LayerStack::IsValidLayer(m_doc.CurLayer()) &&
        IsTextKind(m_doc.State().layers[m_doc.CurLayer()].kind))
        mode = 0;
    if (request == 3) {
        mode = 3;
        m_doc.SetRedraw(true);
    }
    return mode;
}

// Widens an exposed part so that outline dashes painted in it match those of a full paint. Parts
// that already cover the viewport, and overlays other than modes 1 and 2, need no widening.
QRect CVemoView::grownForAnts(const QRect& exposed) {
    const QRect all = viewport()->rect();
    if (!m_doc.Engine() || exposed.contains(all)) return exposed;
    const int mode = ChooseOverlayMode(-1);
    if (mode != 1 && mode != 2) return exposed;
    // An outline pixel is told by its neighbours to the right and above, and a dash counts
    // from where its row of outline starts within the painted part and from the part's
    // bottom row: the part is painted from a pixel further up and right, along the
    // outline's whole width and with its bottom where a whole paint's rows put the dashes.
    QRect grown = exposed.adjusted(0, -1, 1, 0);
    // In mode 2 the extent of the outline is not known here, so the part takes the full width of
    // the viewport.
    const QRect band = mode == 1 ? SelectionOutlineBand() : all;
    if (!band.isEmpty() && band.intersects(grown)) {
        grown.setLeft(std::min(grown.left(), band.left()));
        grown.setRight(std::max(grown.right(), band.right()));
    }
    return alignedToAnts(grown.intersected(all));
}

// Paints the exposed part into the surface, by way of a larger buffer when the dashes need more
// context. The canvas rectangle and the dash phase are settled first, as both grownForAnts and
// paintPart depend on them.
void CVemoView::PaintInto(Surface& surface, const QRect& exposed) {
    if (m_doc.Canvas().bottom < 0) m_doc.SetCanvasRect(clientRect());
    if (m_doc.Engine()) {
        // Only a paint of the whole view or of a blink's band moves the ants on: another
        // repainted part keeps the phase of what is shown around it.
        if (m_bAntsStep || exposed.contains(viewport()->rect())) m_bAntsPhase = !m_bAntsPhase;
        m_bAntsStep = false;
    }
    const QRect grown = grownForAnts(exposed);
    Surface whole(grown.width(), grown.height());
    // Paints directly when nothing was widened, when the widened part misses some of the exposed
    // one, or when the larger buffer could not be made.
    if (grown == exposed || !grown.contains(exposed) || whole.IsEmpty()) {
        paintPart(surface, exposed);
        return;
    }
    whole.FillRect(Rect{0, 0, whole.Width(), whole.Height()}, 0xFFFFFFFFu);
    paintPart(whole, grown);
    // Offset of the exposed part within the larger buffer: exposed at 50,40 and widened to start
    // at 30,39 gives 20 and 1.
    const int dx = exposed.left() - grown.left(), dy = exposed.top() - grown.top();
    const int w = std::min(surface.Width(), exposed.width()),
              h = std::min(surface.Height(), exposed.height());
    for (int y = 0; y < h; ++y)
        std::copy_n(whole.Row(y + dy) + dx, w, surface.Row(y));
}

void CVemoView::paintPart(Surface& surface, const QRect& exposed) {
    const Rect rc = m_doc.Canvas();
    const QPoint scroll = ScrollPosition();
    // Place of the surface's first pixel in the scrolled picture, so that a partial paint samples
    // the same pixels as a full one.
    const Point origin{exposed.left() + scroll.x(), exposed.top() + scroll.y()};
    // The background goes in first; the layers are drawn over it, and it is all that shows without
    // an engine.
    PaintBackground(surface, origin, rc.left, rc.top, rc.right, rc.bottom, m_doc.Zoom(),
                    m_doc.Zoom());
    if (!m_doc.Engine()) return;
    ZuGrim::DrawLayersParams p;
    p.startLayer = m_doc.HeadLayer();
    p.currentLayer = m_doc.CurLayer();
    // Has to be chosen before the redraw flag is read below, because the choice can set that flag.
    p.overlayMode = ChooseOverlayMode(-1);
    p.antsPhase = m_bAntsPhase ? 1 : 0;
    p.layerCount = -1;
    p.gridColour = m_frame.m_crGrid;
    p.pathLineColour = m_frame.m_crPathLine;
    p.pathPointColour = m_frame.m_crPathPoint;
    p.gridGap = m_frame.m_nGridGap;
    p.selectionTone = m_frame.m_bSelectionTone != 0;
    p.view = rc;
    p.zoomX = p.zoomY = m_doc.Zoom();
    p.stretchToWindow = m_doc.IsStretchView();
    p.drawToScreen = true;
    p.requestType = -1;
    p.headLayer = m_doc.HeadLayer();
    p.redrawFlag = m_doc.Redraw() || (p.overlayMode != 0 && m_bOutlineMemoStale);
    // Cleared only by a paint that has an overlay, so the mark survives paints that draw no
    // outline.
    if (p.overlayMode != 0) m_bOutlineMemoStale = false;
    p.surfaceOrigin = origin;
    // Layer shadows are drawn from copies, and not while a selection is active.
    p.layerEffects = !m_doc.SelectionActive();
    // Built for the whole viewport, so that the next partial paint finds it.
    p.compositeCache = &m_compositeCache;
    p.cacheArea = Rect{scroll.x(), scroll.y(), scroll.x() + viewport()->width(),
                       scroll.y() + viewport()->height()};
    m_doc.PaintLayers(surface, p);
    // Reached only when the layers were painted: if memory ran out, the exception skips this line
    // and the redraw stays pending.
    m_doc.SetRedraw(false);
    // The next paint reads the client rectangle again.
    m_doc.MarkCanvasRectStale();
}

// Freezes or releases what the view shows during long work. Releasing a view that is not held does
// nothing.
void CVemoView::HoldPicture(bool hold) {
    if (!hold && !m_bHeld) return;
    // Held again for the next part of the same work: the view shows what the last part made.
    const bool again = m_bHeld;
    if (m_bHeld) letGo();
    if (hold) {
        // The grab is made for its side effect: it runs paintEvent at once, which brings
        // m_shownPicture up to date. It must follow letGo, or the paint would only show the old
        // held picture again.
        if (again) viewport()->grab();
        // QImage shares its pixels until one side is written to, so later paints into
        // m_shownPicture leave the held picture unchanged.
        m_heldPicture = m_shownPicture;
        m_bHeld = true;
    }
}

// Copies each painted part into an image of the whole viewport, from which HoldPicture takes its
// frozen view. A new viewport size starts a fresh white image; if that cannot be allocated,
// nothing is kept.
void CVemoView::keepShown(const QRect& area, const QImage& image) {
    const QSize size = viewport()->size();
    if (m_shownPicture.size() != size) {
        m_shownPicture = QImage(size, QImage::Format_ARGB32_Premultiplied);
        if (m_shownPicture.isNull()) return;
        m_shownPicture.fill(Qt::white);
    }
    QPainter painter(&m_shownPicture);
    // Replaces the old pixels, alpha included, instead of blending the new ones over them.
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.drawImage(area.topLeft(), image);
}

void CVemoView::letGo() {
    // Cleared first, because scrollContentsBy ignores scrolling while the flag is set and the new
    // ranges below may move the bars.
    m_bHeld = false;
    m_heldPicture = QImage();
    setScrollSizes(m_nTotalWidth, m_nTotalHeight);
    m_doc.SetRedraw(true);
    viewport()->update();
    // Of the focus changes during the hold only the last one is acted on. It is reset before the
    // handler runs, so that it cannot be handled twice.
    const HeldFocus focus = std::exchange(m_heldFocus, HeldFocus::kNone);
    if (focus == HeldFocus::kGained) OnSetFocus();
    if (focus == HeldFocus::kLost) OnKillFocus();
}

void CVemoView::paintEvent(QPaintEvent* event) {
    const QRect exposed = event->rect().intersected(viewport()->rect());
    if (exposed.isEmpty()) return;
    if (m_bHeld) {
        QPainter painter(viewport());
        // White covers whatever the held picture does not reach, such as the new area of an
        // enlarged viewport.
        painter.fillRect(exposed, Qt::white);
        painter.drawImage(exposed.topLeft(), m_heldPicture, exposed);
        return;
    }
    Surface surface(exposed.width(), exposed.height());
    if (surface.IsEmpty()) return;
    surface.FillRect(Rect{0, 0, surface.Width(), surface.Height()}, 0xFFFFFFFFu);
    // A paint that runs out of memory shows the blank surface; a message here would paint
    // again under it.
    try {
        PaintInto(surface, exposed);
    } catch (const std::bad_alloc&) {
        surface.FillRect(Rect{0, 0, surface.Width(), surface.Height()}, 0xFFFFFFFFu);
    }
    const QImage image(surface.Bytes(), surface.Width(), surface.Height(), surface.StrideBytes(),
                       QImage::Format_ARGB32_Premultiplied);
    QPainter painter(viewport());
    painter.drawImage(exposed.topLeft(), image);
    keepShown(exposed, image);
}

// ---- The ants

void CVemoView::OnTimer(int id) {
    // A tick during held or busy work is dropped without being counted, and the timer keeps
    // running.
    if (id != kBlinkTimer || m_bHeld || m_doc.Busy()) return;
    const int t = m_nBlinkTicks++;
    CanvasTools& tl = tools();
    // Counts 0 to 5 are blink steps; the next tick stops the timer and resets the count.
    if (t < 6) {
        const bool restart = !m_doc.SelectionFilled() && tl.SelectionClosed();
        // Stopped during the outline work and started again after it, so that the next interval is
        // counted from the end of that work.
        if (restart) KillTimer(kBlinkTimer);
        const int mode = m_frame.m_nSelectMode;
        if (m_doc.SelectionActive() && mode >= 0 && mode <= 4) {
            // Select modes 2 and 3 ask for a build only once the selection is closed; modes 0, 1
            // and 4 always do.
            const int build = (mode == 2 || mode == 3) ? int(tl.SelectionClosed()) : 1;
            if (mode == 0) tl.SetOutlineEnabled(true);
            tl.OnSelectionBlink(0, 1, build);
        }
        if (restart) SetTimer(kBlinkTimer, kBlinkMilliseconds);
    } else {
        KillTimer(kBlinkTimer);
        m_nBlinkTicks = 0;
        // The pause mark is what makes OnSetFocus start the blink again when the view next gets
        // the focus.
        if (m_doc.SelectionActive()) m_doc.SetBlinkPaused(true);
    }
    InvalidateSelectionOutline();
}

void CVemoView::OnSetFocus() {
    m_frame.RefreshImageSizeStatus();
    if (LayerPanel* panel = m_frame.GetLayerPanel(); panel && panel->IsVisible())
        panel->RefreshPanel();
    // Takes back what OnKillFocus did: the selection becomes active again and its blink starts
    // from the first tick.
    if (m_doc.BlinkPaused()) {
        m_doc.SetSelectionActive(true);
        m_doc.SetRedraw(true);
        m_nBlinkTicks = 0;
        SetTimer(kBlinkTimer, kBlinkMilliseconds);
    }
    Invalidate(false);
}

void CVemoView::OnKillFocus() {
    KillTimer(kBlinkTimer);
    // Cleared before the test, so that the mark is left set only if there was an active selection
    // to bring back.
    m_doc.SetBlinkPaused(false);
    if (m_doc.SelectionActive()) {
        m_doc.SetSelectionActive(false);
        m_doc.SetBlinkPaused(true);
    }
    Invalidate(false);
}

void CVemoView::focusInEvent(QFocusEvent* event) {
    QAbstractScrollArea::focusInEvent(event);
    // The work may be reading the selection and the layers that the panel would show.
    if (m_bHeld)
        m_heldFocus = HeldFocus::kGained;
    else
        OnSetFocus();
}

void CVemoView::focusOutEvent(QFocusEvent* event) {
    QAbstractScrollArea::focusOutEvent(event);
    if (m_bHeld)
        m_heldFocus = HeldFocus::kLost;
    else
        OnKillFocus();
}

// ---- Printing

QRect CVemoView::PrintedRect(int64_t width, int64_t height, int64_t xDpi, int64_t yDpi,
                             int64_t printerXDpi, int64_t printerYDpi) {
    // The engine keeps 0 for a file without a resolution; that is the screen's 72 dpi.
    if (xDpi <= 0) xDpi = 72;
    if (yDpi <= 0) yDpi = 72;
    auto clampInt = [](int64_t v) { return static_cast<int>(std::clamp<int64_t>(v, 0, INT_MAX)); };
    // Scales by the ratio of the resolutions, multiplying first in 64 bits to keep precision. At
    // 72 dpi on a 600 dpi printer, 300 x 150 pixels become 2500 x 1250, and the rectangle returned
    // is 2400 x 1150 at 100,100.
    const int64_t w = width * printerXDpi / xDpi, h = height * printerYDpi / yDpi;
    // The printed size is 100 pixels short of the scaled one, except for pictures too small
    // to lose 100.
    if (w <= 100 || h <= 100) return QRect(100, 100, clampInt(w), clampInt(h));
    return QRect(100, 100, clampInt(w - 100), clampInt(h - 100));
}

bool CVemoView::PrintImage(QPainter& painter, int printerXDpi, int printerYDpi,
                           const ZuGrim& engine) {
    if (!engine.HasPicture()) return false;
    // The engine's height may be negative, while a surface needs its size as a positive number.
    const int w = engine.GetWidth(), h = std::abs(engine.GetHeight());
    Surface picture(w, h);
    if (picture.IsEmpty()) return false;
    engine.Draw(&picture, 0, 0, w, h);
    const QImage image(picture.Bytes(), w, h, picture.StrideBytes(),
                       QImage::Format_ARGB32_Premultiplied);
    const QRect target =
        PrintedRect(w, h, engine.m_nXDpi, engine.m_nYDpi, printerXDpi, printerYDpi);
    // Pixels are enlarged without interpolation and keep their hard edges on paper.
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    painter.drawImage(target, image);
    return true;
}

bool CVemoView::PrintWorkImage(QPrinter& printer, CVemoDoc& doc) {
    const ZuGrim* engine = doc.WorkImage();
    if (!engine || !engine->HasPicture()) return false;
    QPainter painter;
    if (!painter.begin(&printer)) return false;
    const bool printed = PrintImage(painter, printer.resolution(), printer.resolution(), *engine);
    // end() stands first so that the print job is closed even when PrintImage failed; success
    // needs both.
    return painter.end() && printed;
}

void CVemoView::PrintTo(QPrinter& printer) {
    // Qt paints on a printer from another thread; the work touches nothing else of the window.
    m_frame.RunLongWork(
        [&printer, &doc = m_doc](ProgressSink*) { return PrintWorkImage(printer, doc); }, nullptr);
}

void CVemoView::OnFilePrint(bool direct) {
    QPrinter* printer = m_pPrinter;
    if (!printer) {
        // Made at the first print and then kept, so that the choices from one print dialog are
        // still there for the next.
        if (!m_pOwnPrinter) m_pOwnPrinter = std::make_unique<QPrinter>(QPrinter::HighResolution);
        printer = m_pOwnPrinter.get();
    }
    if (!direct) {
        QPrintDialog dialog(printer, this);
        // The document prints on a single page, so the dialog offers the range 1 to 1.
        dialog.setMinMax(1, 1);
        if (dialog.exec() != QDialog::Accepted) return;
    }
    PrintTo(*printer);
}

// ---- Coordinates

void CVemoView::UpdateCanvasRect(Rect& client) {
    client = clientRect();
    const ImageState& s = m_doc.State();
    const int cw = client.right - client.left + 1, ch = client.bottom - client.top + 1;
    const int zw = toInt(m_doc.Zoom() * s.canvasWidth), zh = toInt(m_doc.Zoom() * s.canvasHeight);
    const int ox = static_cast<int>((int64_t(cw) - zw) / 2),
              oy = static_cast<int>((int64_t(ch) - zh) / 2);
    // A side on which the canvas fits has no scroll position to keep; the vertical side comes
    // first here too.
    m_doc.ForgetScroll(oy >= 0, ox >= 0);
    m_rcCanvasView.left = std::max(ox, 0);
    m_rcCanvasView.top = std::max(oy, 0);
    m_rcCanvasView.right = m_rcCanvasView.left + (ox < 0 ? cw : zw) - 1;
    m_rcCanvasView.bottom = m_rcCanvasView.top + (oy < 0 ? ch : zh) - 1;
    m_doc.SetCanvasRect(client);
}

// Turns a client point into scrolled picture coordinates, still at the zoomed scale, and returns
// true if it had to be pulled to the canvas. With the canvas at left 50, x 70 becomes 20; with a
// large canvas scrolled by 120, it becomes 190.
bool CVemoView::ClientToCanvas(Point& point) {
    Rect client;
    UpdateCanvasRect(client);
    const Rect& r = m_rcCanvasView;
    bool clamped = false;
    if (point.x < r.left || point.x >= r.right || point.y < r.top || point.y >= r.bottom) {
        // An empty canvas has its right one below its left, and std::clamp is undefined when its
        // bounds are reversed; the inner max keeps them in order.
        point.y = std::clamp(point.y, r.top, std::max(r.top, r.bottom));
        point.x = std::clamp(point.x, r.left, std::max(r.left, r.right));
        clamped = true;
    }
    m_doc.KeepScroll(verticalScrollBar()->value(), horizontalScrollBar()->value());
    point.x = point.x + horizontalScrollBar()->value() - r.left;
    point.y = point.y + verticalScrollBar()->value() - r.top;
    return clamped;
}

// ---- Dragging a layer into another view

void CVemoView::leaveDuringDrag() {
    if (!m_bLeftDrag) return;
    // The flag lives in the shared frame, where any other view can find it; m_bDraggedOut keeps
    // this view from taking back its own layer on a hover.
    m_frame.m_bDragCopyPending = true;
    m_bDraggedOut = true;
    CanvasTools& t = tools();
    // Puts the layer back where the drag began, as the drag now means a copy. From 10,10 to a last
    // point of 60,40 the layer moves by -50,-30.
    if (const Point last = t.MoveLast(); m_ptMoveStart.x != -1 && isSet(last))
        t.MoveLayer(m_ptMoveStart.x - last.x, m_ptMoveStart.y - last.y, true);
    t.OnEditCopy();
    Invalidate(false);
}

CVemoView* CVemoView::viewAt(QPoint globalPos) const {
    // The widget under the pointer is usually a view's viewport, so the search goes up through its
    // parents.
    for (QWidget* w = QApplication::widgetAt(globalPos); w; w = w->parentWidget())
        if (auto* view = qobject_cast<CVemoView*>(w)) return view;
    // Platforms without a window stack to ask (offscreen) answer null: look at the views.
    for (QWidget* w : QApplication::allWidgets()) {
        auto* view = qobject_cast<CVemoView*>(w);
        if (view && view->isVisible() &&
            view->viewport()->rect().contains(view->viewport()->mapFromGlobal(globalPos)))
            return view;
    }
    return nullptr;
}

void CVemoView::trackHover(QPoint globalPos) {
    CVemoView* target = viewAt(globalPos);
    if (!target || target == this) {
        m_hoverTimer.stop();
        m_hoverTarget = nullptr;
        return;
    }
    m_hoverTarget = target;
    m_hoverGlobalPos = globalPos;
    // Each move restarts the timer, so it fires only after the pointer has rested over the other
    // view for the full time.
    m_hoverTimer.start(kHoverMilliseconds);
}

void CVemoView::onHoverTimeout() {
    CVemoView* target = m_hoverTarget;
    m_hoverTarget = nullptr;
    // The view is looked up again, because another window may have come between since the last
    // move.
    if (target && viewAt(m_hoverGlobalPos) == target) target->ArriveFromDrag();
}

// Takes over a layer drag from another view while the button is still down: pastes the copy, arms
// the move and grabs the mouse so that the drag continues here. Returns false if no copy is
// waiting or the drag started in this view.
bool CVemoView::ArriveFromDrag() {
    if (m_bDraggedOut || !m_frame.m_bDragCopyPending) return false;
    m_frame.m_bDragCopyPending = false;
    m_bDraggedOut = false;
    tools().OnEditPaste();
    m_bMoveArmed = true;
    // The move goes on here, and its release here records it.
    m_stroke = CanvasStroke(kStepMoveCanvas);
    if (QWidget* top = window()) top->activateWindow();
    setFocus(Qt::MouseFocusReason);
    // The button is still held over another view; the rest of the drag comes here.
    viewport()->grabMouse();
    m_bGrabbing = true;
    Invalidate(false);
    return true;
}

// Takes a layer that was dropped. Unlike ArriveFromDrag it also accepts one from this same view,
// and it arms no move and grabs no mouse because the drag has ended.
bool CVemoView::ArriveFromDrop() {
    if (!m_frame.m_bDragCopyPending) return false;
    m_frame.m_bDragCopyPending = false;
    m_bDraggedOut = false;
    tools().OnEditPaste();
    if (QWidget* top = window()) top->activateWindow();
    setFocus(Qt::MouseFocusReason);
    Invalidate(false);
    return true;
}

void CVemoView::dragEnterEvent(QDragEnterEvent* event) {
    if (event->mimeData()->hasFormat(QString::fromLatin1(kLayerDragMime)))
        event->acceptProposedAction();
    else
        QAbstractScrollArea::dragEnterEvent(event);
}

void CVemoView::dragMoveEvent(QDragMoveEvent* event) {
    if (event->mimeData()->hasFormat(QString::fromLatin1(kLayerDragMime)))
        event->acceptProposedAction();
    else
        QAbstractScrollArea::dragMoveEvent(event);
}

void CVemoView::dropEvent(QDropEvent* event) {
    if (!event->mimeData()->hasFormat(QString::fromLatin1(kLayerDragMime))) {
        QAbstractScrollArea::dropEvent(event);
        return;
    }
    ArriveFromDrop();
    event->acceptProposedAction();
}

// ---- Qt events

bool CVemoView::event(QEvent* event) {
    // Accepting this event makes Qt send the combination as an ordinary key press instead of
    // firing a shortcut; keyPressEvent then runs the zoom command.
    if (event->type() == QEvent::ShortcutOverride) {
        auto* key = static_cast<QKeyEvent*>(event);
        const int k = key->key();
        if ((key->modifiers() & Qt::ControlModifier) &&
            (k == Qt::Key_Equal || k == Qt::Key_Plus || k == Qt::Key_Minus)) {
            event->accept();
            return true;
        }
    }
    // Qt does not support exceptions thrown through its event loop, so running out of memory has
    // to be handled before control returns to it.
    try {
        return QAbstractScrollArea::event(event);
    } catch (const std::bad_alloc&) {
        tellOutOfMemory();
        return true;
    }
}

bool CVemoView::viewportEvent(QEvent* event) {
    // Wheel and context-menu events stop here: the scroll area would scroll or pass them on.
    if (event->type() == QEvent::Wheel) {
        event->accept();
        return true;
    }
    // A tool's press, move or release does the document's work: running out of memory there
    // ends that work, not the program.
    try {
        return QAbstractScrollArea::viewportEvent(event);
    } catch (const std::bad_alloc&) {
        // A message over a paint would paint again under it.
        if (event->type() != QEvent::Paint) tellOutOfMemory();
        return true;
    }
}

// Tidies up after work that an exception cut short: the busy mark would otherwise block the blink,
// and a remaining mouse grab would keep clicks from the message box.
void CVemoView::tellOutOfMemory() {
    m_doc.SetBusy(false);
    if (m_bGrabbing) {
        viewport()->releaseMouse();
        m_bGrabbing = false;
    }
    m_frame.GetPrompter().ShowMessage(DocumentText::kOutOfMemory);
}

void CVemoView::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        m_bPointerOutside = false;
        OnLButtonDown(event->modifiers(), event->position().toPoint());
    }
    event->accept();
}

void CVemoView::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        // The grab comes from ArriveFromDrag and ends before the tool handles the release, so that
        // anything the tool opens can receive the mouse.
        if (m_bGrabbing) {
            viewport()->releaseMouse();
            m_bGrabbing = false;
        }
        m_hoverTimer.stop();
        OnLButtonUp(event->position().toPoint());
    } else if (event->button() == Qt::RightButton) {
        // The menu opens at the release, as Windows shows it; X11 asks at the press.
        if (m_hooks.popupMenu) m_hooks.popupMenu(kContextMenu, event->globalPosition().toPoint());
    }
    event->accept();
}

void CVemoView::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton || event->button() == Qt::RightButton)
        OnLButtonDblClk(event->modifiers(), event->position().toPoint(),
                        event->button() == Qt::RightButton);
    event->accept();
}

void CVemoView::mouseMoveEvent(QMouseEvent* event) {
    const QPoint local = event->position().toPoint();
    const bool inside = viewport()->rect().contains(local);
    const bool leftOnly = event->buttons() == Qt::LeftButton &&
                          !(event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier));
    // Qt keeps sending a held button's moves here after the pointer has left; they belong
    // to the view under the pointer.
    if (!inside && leftOnly && m_frame.m_nCurTool == Cmd::kMove && m_bLeftDrag && !m_bGrabbing) {
        // The copy is made once each time the pointer leaves; the moves after that only update the
        // hover target.
        if (!m_bPointerOutside) {
            m_bPointerOutside = true;
            leaveDuringDrag();
        }
        trackHover(event->globalPosition().toPoint());
        event->accept();
        return;
    }
    if (inside) {
        m_bPointerOutside = false;
        m_hoverTimer.stop();
    }
    OnMouseMove(event->buttons(), event->modifiers(), local);
    event->accept();
}

void CVemoView::keyPressEvent(QKeyEvent* event) {
    const int key = event->key();
    const bool ctrl = event->modifiers() & Qt::ControlModifier;
    if (ctrl && m_hooks.executeCommand) {
        if (key == Qt::Key_Equal || key == Qt::Key_Plus)
            m_hooks.executeCommand(kCommandZoomInKey);
        else if (key == Qt::Key_Minus)
            m_hooks.executeCommand(kCommandZoomOutKey);
    }
    if (m_frame.m_nCurTool == Cmd::kMove) {
        switch (key) {
        case Qt::Key_Left:
            // Arrow keys move the layer by one pixel, with negative y going up.
            moveCurrentLayer(-1, 0);
            break;
        case Qt::Key_Up:
            moveCurrentLayer(0, -1);
            break;
        case Qt::Key_Right:
            moveCurrentLayer(1, 0);
            break;
        case Qt::Key_Down:
            moveCurrentLayer(0, 1);
            break;
        default:
            Invalidate(false);
            break;
        }
        commit();
    }
    // Shift is read again at each key press, so the wand's add mode follows the state the last
    // press reported.
    m_doc.SetWandAddMode(event->modifiers() & Qt::ShiftModifier);
    if (key == Qt::Key_Control) m_bCtrlDown = true;
    event->accept();
}

void CVemoView::keyReleaseEvent(QKeyEvent* event) {
    m_doc.SetWandAddMode(false);
    if (event->key() == Qt::Key_Control) m_bCtrlDown = false;
    event->accept();
}

void CVemoView::wheelEvent(QWheelEvent* event) {
    // Accepted without scrolling, so that a wheel event sent to the scroll area itself does not
    // travel on to the parent window.
    event->accept();
}

void CVemoView::contextMenuEvent(QContextMenuEvent* event) {
    // The popup menu is opened by mouseReleaseEvent; accepting here keeps the parent from showing
    // one of its own.
    event->accept();
}
