#pragma once

#include "document/CanvasStroke.h"
#include "document/CanvasTools.h"
#include "document/DocumentView.h"
#include "image/ImageState.h"
#include "image/ZuGrim.h"
#include "platform/Colour.h"
#include "res/CommandIds.h"
#include "shell/CommandTarget.h"

#include <QAbstractScrollArea>
#include <QPixmap>
#include <QPointer>
#include <QRect>
#include <QTimer>

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string_view>
#include <utility>

class CVemoDoc;
class FrameServices;

// The canvas background's hatch for the transparency pattern 0..5 (GDI's hatch styles, in
// CVemoView::kHatchColour on white); false for another pattern.
bool HatchStyle(int pattern, Qt::BrushStyle& style);

class QMdiSubWindow;
class QPainter;
class QPrinter;
class Surface;
class ZuGrim;

// The canvas of a document window: paints the document's layers over a hatched canvas in
// a grey surround at the document's zoom, animates the selection outline, prints the work
// image, and turns mouse and keys into the document's tool operations.
class CVemoView : public QAbstractScrollArea, public DocumentView, public CommandTarget {
    Q_OBJECT

public:
    // What the view asks of the frame without knowing its menus: run a command through the
    // router, and open a context menu at a global position.
    struct Hooks {
        std::function<bool(int commandId)> executeCommand;
        std::function<void(int menuId, QPoint globalPos)> popupMenu;
    };

    static constexpr int kContextMenu = MenuId::kViewPopup;
    static constexpr int kCommandZoomInKey = Cmd::kZoomInKey;
    static constexpr int kCommandZoomOutKey = Cmd::kZoomOutKey;
    static constexpr int kCommandPrint = Cmd::kFilePrint;
    static constexpr int kCommandPrintDirect = Cmd::kFilePrintDirect;
    static constexpr ColorRef kSurroundColour = 0x787878;
    static constexpr ColorRef kHatchColour = 0xBFBFBF;
    static constexpr int kBlinkMilliseconds = 400;
    static constexpr int kHoverMilliseconds = 10;

    // tools null: the tool operations do nothing.
    CVemoView(FrameServices& frame, CVemoDoc& document, CanvasTools* tools, Hooks hooks,
              QWidget* parent = nullptr);
    ~CVemoView() override;

    // ---- DocumentView
    CVemoDoc* GetDocument() const override { return &m_doc; }
    void Invalidate(bool erase) override;
    void InvalidateLayerArea(int layer, const Rect& area) override;
    void InvalidateLayerChange(int layer, const Rect& area) override;
    // The viewport rectangle that shows the area of the layer, with a pixel to spare; the
    // whole viewport when it cannot tell.
    QRect LayerAreaRect(int layer, const Rect& area) const;
    // Only the band of the outline when the layers and the mask are as last painted.
    void InvalidateSelectionOutline() override;
    // The viewport rectangle the current selection's outline shows in, its bottom placed
    // so that the dashes come out as in a paint of the whole view; empty when it cannot
    // tell.
    QRect SelectionOutlineBand() const;
    void OnUpdate(int hint) override;
    void SetTimer(int id, int milliseconds) override;
    void KillTimer(int id) override;
    Rect GetFrameRect() const override;
    void SetFrameRect(const Rect& screenRect) override;
    void SetScrollState(int totalWidth, int totalHeight, int x, int y) override;
    void BeginWaitCursor() override;
    void EndWaitCursor() override;
    void ReleaseSelection() override;
    void SetFocus() override { setFocus(Qt::OtherFocusReason); }

    // ---- CommandTarget: the two print commands
    bool OnCommand(int id) override;
    bool OnUpdateCommand(int id, CommandUi& ui) override;

    // ---- Painting
    // One paint of the exposed viewport rectangle into a surface of its size (origin at
    // its top-left), as paintEvent does before showing it.
    void PaintInto(Surface& surface, const QRect& exposed);
    // Surround and canvas hatch; false when the hatch style cannot be made (nothing drawn).
    // origin: the view point at the surface's top-left.
    bool PaintBackground(Surface& surface, Point origin, int left, int top, int right, int bottom,
                         double zoomX, double zoomY);
    // The compositor's overlay mode for a paint (request -1) or the save picture (3).
    int ChooseOverlayMode(int request);
    bool IsBlinkTimerRunning() const { return m_blinkTimer.isActive(); }
    // The ants timer's tick.
    void OnTimer(int id);
    void OnSetFocus();
    void OnKillFocus();
    // Scroll sizes (the zoomed canvas) and positions.
    QSize ScrollSizes() const { return QSize(m_nTotalWidth, m_nTotalHeight); }
    QPoint ScrollPosition() const;

    // ---- Printing
    // Where the picture lands on the page, in printer pixels.
    static QRect PrintedRect(int64_t width, int64_t height, int64_t xDpi, int64_t yDpi,
                             int64_t printerXDpi, int64_t printerYDpi);
    static bool PrintImage(QPainter& painter, int printerXDpi, int printerYDpi,
                           const ZuGrim& engine);
    // Prints doc's work image on printer, from any thread; false without a picture or a
    // printer that fails.
    static bool PrintWorkImage(QPrinter& printer, CVemoDoc& doc);
    // Prints the work image on printer as the frame's long work: the window keeps painting
    // and the documents' commands wait for the end.
    void PrintTo(QPrinter& printer);
    // The application's printer, shared with the print setup; the view makes its own
    // when none is given.
    void SetPrinter(QPrinter* printer) { m_pPrinter = printer; }
    void OnFilePrint(bool direct);

    // ---- Input
    void UpdateCanvasRect(Rect& client);
    // A client point into a canvas point; true when it had to be clamped onto the canvas.
    bool ClientToCanvas(Point& point);
    void ClosePolygon(Point p);
    // flags: Qt's buttons and keyboard modifiers as the event had them.
    void OnMouseMove(Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers, QPoint point);
    void OnLButtonDown(Qt::KeyboardModifiers modifiers, QPoint point);
    void OnLButtonUp(QPoint point);
    void OnLButtonDblClk(Qt::KeyboardModifiers modifiers, QPoint point, bool right);
    // The frame forwards every left release anywhere while the rectangle selection is the
    // tool; running twice must do nothing the second time.
    void OnLButtonUpForward() { OnLButtonUp(QPoint(0, 0)); }
    // A drag of a layer arrives over this view (from another view or the layer panel):
    // pastes it and goes on moving it. False when nothing was waiting to be pasted.
    bool ArriveFromDrag();
    // A layer dragged out of the layer panel is dropped here: pastes it; the button is up,
    // so nothing goes on moving. False when nothing was waiting to be pasted.
    bool ArriveFromDrop();
    // The resource ID of the cursor that the last move chose, 0 for a standard shape.
    int CursorResource() const { return m_nCursorResource; }

    // ---- The tool table
    // What a tool changes on the canvas, so that the repaint after its steps is cut to that.
    // Whatever the kind, a step that changed the layer stack's order, the current layer or
    // the canvas repaints everything.
    enum class ToolRepaint : uint8_t {
        None,    // nothing on the canvas (the tool changes the frame's state)
        Trail,   // along the pointer's path since the last event, as wide as the brush
        Outline, // the selection outline being drawn, as it was and as it is; no layer
        Shape,   // the current layer, redrawn from its committed state on every move
        Layer,   // the current layer's box, as it was and as it is
        Canvas,  // the whole canvas
    };
    // One tool as the mouse handlers run it; a null step does nothing. Points are canvas
    // points, read once per event.
    struct ToolRow {
        using Step = void (*)(CVemoView&, Point);
        int tool = 0;
        // The cursor resource shown while the pointer moves; 0: the frame's cursor kind.
        int cursor = 0;
        // Chooses the cursor itself instead; false ends the move there.
        bool (*pickCursor)(CVemoView&, Point) = nullptr;
        // Runs before the press point is read: clears what an earlier press left.
        void (*prepare)(CVemoView&) = nullptr;
        Step press = nullptr;
        Step drag = nullptr;                 // a move with the left button alone
        void (*hover)(CVemoView&) = nullptr; // a move with no button, Shift or Ctrl
        Step release = nullptr;
        void (*doubleClick)(CVemoView&, Point, bool right) = nullptr;
        ToolRepaint repaint = ToolRepaint::Canvas;
        // An outline row's outline now, in layer coordinates; empty or null: anywhere.
        Rect (*outline)(const CVemoView&) = nullptr;
    };
    static std::span<const ToolRow> ToolTable();
    // The row of tool; a tool without one gets a row without steps.
    static const ToolRow& FindToolRow(int tool);

    // ---- View state
    bool m_bLeftDrag = false;
    Point m_ptMoveStart{-1, 0};
    Point m_ptLastMove{-1, -1};
    int m_nBlinkTicks = 0;
    bool m_bCtrlDown = false;
    bool m_bDraggedOut = false;
    bool m_bAntsPhase = false;
    // A blink asked for the outline's band: the next paint moves the ants on, whole or not.
    bool m_bAntsStep = false;
    // The band last asked for, in scrolled canvas coordinates (viewport plus scroll).
    QRect m_rcAntsBand;
    // The layers below and above the current one as this view last showed them.
    ZuGrim::CompositeCache m_compositeCache;
    // A paint of the current layer alone has gone by the compositor's memo of the picture
    // under the outline, which no longer matches: the next paint with an outline builds it.
    bool m_bOutlineMemoStale = false;
    bool m_bMoveArmed = false;
    Rect m_rcCanvasView{};

    // While a long work changes the document, the view shows the picture it showed when the
    // work began and reads nothing of the document; let go, it shows the document again.
    // Held again while held (the next part of a command's work), it shows the document as
    // the last part left it.
    void HoldPicture(bool hold);
    bool HoldsPicture() const { return m_bHeld; }

protected:
    bool event(QEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    // After an event ran out of memory: the document takes input again, and the person is
    // told.
    void tellOutOfMemory();
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void letGo();
    // What the canvas shows, kept as each paint draws it: a command may change the picture
    // before its work holds the view, which then shows what the person saw, not a new
    // rendering of what is half made.
    void keepShown(const QRect& area, const QImage& image);
    QImage m_shownPicture;
    bool m_bHeld = false;
    QImage m_heldPicture;
    // A focus change while held reaches the document when the work lets go: its last one.
    enum class HeldFocus { kNone, kGained, kLost } m_heldFocus = HeldFocus::kNone;
    struct ToolSteps;
    friend struct ToolSteps;
    // The canvas tool's stroke since its press; what a brush, eraser or spray stroke has
    // committed (a water drop's: but for its last step's area) is forgotten whenever
    // anything may have changed the layer.
    CanvasStroke m_stroke;

    CanvasTools& tools() { return m_pTools ? *m_pTools : m_noTools; }
    void setScrollSizes(int width, int height);
    void setCursorFor(int resource);
    void setStandardCursor(Qt::CursorShape shape);
    void setFrameCursor(); // the one the frame's cursor kind names
    void pause();
    void resume();
    void restore();
    void commit();
    // Moves the current layer (or the floating selection) and repaints what that changed.
    // record: the move is no step of its own, so the current step takes the new place too.
    void moveCurrentLayer(int dx, int dy, bool record = true);
    Point layerPoint(Point p) { return tools().ViewToLayer(p); }
    // The viewport rectangle of the current layer's whole box; empty without one.
    QRect currentLayerBox() const;
    // The band of the viewport that shows the layer area of the current layer, its bottom
    // placed so that the dashes of an outline come out as in a paint of the whole view;
    // the whole viewport when it cannot tell.
    QRect outlineBand(const Rect& area) const;
    // Grows a part to paint so that its bottom keeps the ants' rows of the whole view.
    QRect alignedToAnts(QRect part) const;
    // The part of the viewport to composite so that an outline comes out in the exposed
    // part as in a paint of the whole view.
    QRect grownForAnts(const QRect& exposed);
    // PaintInto without the ants' step.
    void paintPart(Surface& surface, const QRect& exposed);
    void leaveDuringDrag();
    void trackHover(QPoint globalPos);
    void onHoverTimeout();
    CVemoView* viewAt(QPoint globalPos) const;
    Rect clientRect() const;

    FrameServices& m_frame;
    CVemoDoc& m_doc;
    CanvasTools* m_pTools;
    CanvasTools m_noTools;
    Hooks m_hooks;
    QTimer m_blinkTimer;
    QTimer m_hoverTimer;
    QPointer<CVemoView> m_hoverTarget;
    QPoint m_hoverGlobalPos;
    bool m_bPointerOutside = false;
    bool m_bGrabbing = false;
    void fitNewPicture();
    void fitChildFrame(QMdiSubWindow& child, int width, int height);
    int m_nTotalWidth = 0;
    int m_nTotalHeight = 0;
    int m_nCursorResource = 0;
    int m_nWaitDepth = 0;
    // While a tool's steps run, their calls for a repaint of everything wait here for the
    // tool row to say what they changed.
    bool m_bHoldWholeRepaint = false;
    bool m_bWholeRepaintAsked = false;
    // The outline a selection tool has drawn since its press, in layer coordinates.
    Rect m_rcOutlineDrawn{};
    QPrinter* m_pPrinter = nullptr;
    std::unique_ptr<QPrinter> m_pOwnPrinter;
};
