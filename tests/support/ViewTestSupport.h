/*
 * Runs a real CVemoView over a fake frame, so that tests can check what the view asks of its tools
 * and what it paints. In ViewFixture the view's calls land in RecordingTools as lines of text,
 * which RecordDrag takes out after each step of a mouse gesture. DocumentToolView hands the view
 * its own document as the tools instead, so the document's code answers. Both set the frame's
 * fields first, then make the blank image, then the view, and destroy the view while the frame and
 * document still live.
 */
#pragma once

#include "QtTestApp.h"
#include "DocumentFakes.h"

#include "document/CanvasTools.h"
#include "platform/Surface.h"
#include "shell/qt/VemoView.h"

#include <QPaintEvent>
#include <QRegion>
#include <QScrollBar>
#include <QTest>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

// Records the tool operations the view calls, one line each, and keeps the move tool's
// total offset.
class RecordingTools : public CanvasTools {
public:
    // Point 3, 4 becomes "(3,4)", so a call with two points logs them as "(3,4)(5,6)". Tests
    // compare these lines as text, so a change of format here changes what they must expect.
    static std::string pt(Point p) { return "(" + std::to_string(p.x) + "," + std::to_string(p.y) + ")"; }
    void log(std::string line) { calls.push_back(std::move(line)); }

    // The call has no arguments; the line shows the anchor and drag end held in the tools' fields
    // at that moment, so it also tells whether the view had set them before calling.
    void TrackSelectionOutline() override { log("TrackSelectionOutline " + pt(m_ptAnchor) + pt(m_ptDragEnd)); }
    void SelectCircle(Point a, Point b) override { log("SelectCircle " + pt(a) + pt(b)); }
    void DrawFreeSelection(Point a, Point b) override { log("DrawFreeSelection " + pt(a) + pt(b)); }
    void DrawSelectionLine(Point a, Point b) override { log("DrawSelectionLine " + pt(a) + pt(b)); }
    void FillRectSelection() override { log("FillRectSelection"); }
    bool MagicWandAt(Point p) override {
        log("MagicWandAt " + pt(p));
        return !routinesFail;
    }
    void SelectColorRange(Point p) override { log("SelectColorRange " + pt(p)); }
    void ResetSelection() override { log("ResetSelection"); }
    void OnSelectionBlink(int x, int y, int build) override {
        log("OnSelectionBlink " + std::to_string(x) + " " + std::to_string(y) + " " + std::to_string(build));
    }
    // Counted without a line in the log, so a drop does not show up in what Take() returns.
    void DropFloatingLayer() override { ++floatingDrops; }
    void Spray(Point p) override { log("Spray " + pt(p)); }
    // Answers true even when routinesFail is set, and the last argument is left out of the line.
    bool DrawStroke(int mode, Point a, Point b, bool) override {
        log("DrawStroke " + std::to_string(mode) + " " + pt(a) + pt(b));
        return true;
    }
    bool FloodFill(Point p) override {
        log("FloodFill " + pt(p));
        return !routinesFail;
    }
    void WaterDrop(Point p) override { log("WaterDrop " + pt(p)); }
    // A commit is marked by a suffix: "DrawCircle (1,2)(3,4) commit" against "DrawCircle
    // (1,2)(3,4)" without it.
    void DrawCircle(Point c, Point p, bool commit) override {
        log("DrawCircle " + pt(c) + pt(p) + (commit ? " commit" : ""));
    }
    void ApplyGradient() override { log("ApplyGradient " + pt(m_ptGradientStart) + pt(m_ptGradientEnd)); }
    void PickColor(Point p) override { log("PickColor " + pt(p)); }
    void StretchShrinkAt(Point p) override { log("StretchShrinkAt " + pt(p)); }
    // The steps add up: moves of 3, 0 and 2, -1 log two lines and change offset by 5, -1 in all.
    // Take() empties the lines but leaves offset as it is.
    void MoveLayer(int dx, int dy, bool) override {
        offset.x += dx;
        offset.y += dy;
        log("MoveLayer " + std::to_string(dx) + " " + std::to_string(dy));
    }
    void OnEditCopy() override {
        ++copies;
        log("OnEditCopy");
    }
    void OnEditPaste() override {
        ++pastes;
        log("OnEditPaste");
    }
    void InputText(Point p, bool) override { log("InputText " + pt(p)); }
    void InputBalloonText(Point p, bool) override { log("InputBalloonText " + pt(p)); }
    void LayoutBalloon(Point p, bool) override { log("LayoutBalloon " + pt(p)); }
    void ZoomIn(Point p) override { log("ZoomIn " + pt(p)); }
    // The answer is 2 whatever the point, so a test reaches just the view's handling of that one
    // result.
    int HitTestTransformFrame(Point p) override {
        log("HitTestTransformFrame " + pt(p));
        return 2;
    }
    void DragTransformFrameSize(Point p) override { log("DragTransformFrameSize " + pt(p)); }
    void DragTransformFrameCorner(Point p) override { log("DragTransformFrameCorner " + pt(p)); }
    void DragTransformFramePerspective(Point p) override { log("DragTransformFramePerspective " + pt(p)); }
    void ApplyFreeTransformScale(bool c) override { log(std::string("ApplyFreeTransformScale") + (c ? " commit" : "")); }
    void ApplyFreeTransformDistort(bool c) override { log(std::string("ApplyFreeTransformDistort") + (c ? " commit" : "")); }
    void ApplyFreeTransformPerspective(bool c) override {
        log(std::string("ApplyFreeTransformPerspective") + (c ? " commit" : ""));
    }
    void DrawPath(bool) override { log("DrawPath"); }
    void InsertPathPoint(Point p) override { log("InsertPathPoint " + pt(p)); }
    void DeletePathPoint(Point p) override { log("DeletePathPoint " + pt(p)); }
    void MovePathPoint(Point p) override { log("MovePathPoint " + pt(p)); }

    // The calls since the last take, and none kept.
    std::vector<std::string> Take() {
        // Swapping with an empty vector hands over the lines and clears the log in one step, so
        // each line is returned by one Take() only.
        std::vector<std::string> out;
        out.swap(calls);
        return out;
    }

    std::vector<std::string> calls;
    Point offset;
    // The fill and the wand answer that they failed, as when memory runs out.
    bool routinesFail = false;
    // These counters run for the life of the object; Take() does not reset them, so compare them
    // with an earlier value when a test has several steps.
    int copies = 0;
    int pastes = 0;
    int floatingDrops = 0;
};

// The regions a widget paints, one a paint event, while it is installed as its event filter.
struct PaintRegions : QObject {
    bool eventFilter(QObject*, QEvent* event) override {
        // The watched object is not looked at, so one filter installed on two widgets mixes their
        // regions in the order of the events.
        if (event->type() == QEvent::Paint)
            regions.push_back(static_cast<QPaintEvent*>(event)->region());
        // False lets the event go on to the widget, which still paints as usual.
        return false;
    }
    std::vector<QRegion> regions;
};

// A shown view of a blank document with a viewport of exactly width x height.
struct ViewFixture {
    explicit ViewFixture(int canvasWidth, int canvasHeight, int viewportWidth = 800, int viewportHeight = 600,
                         int blankMode = 2)
        : doc(frame.DocumentRoles()) {
        // Qt needs an application object before the first widget is made, so this comes ahead of
        // the view.
        TestApplication();
        frame.m_crBackground = 0x203040;
        frame.m_strChildTitle = u"그림";
        // The result is kept in a field because gtest's ASSERT macros cannot be used in a
        // constructor; the test checks it.
        created = doc.CreateBlankImage(canvasWidth, canvasHeight, 24, blankMode);
        CVemoView::Hooks hooks;
        // Commands are only noted by their id and answered with true; nothing is carried out.
        hooks.executeCommand = [this](int id) {
            commands.push_back(id);
            return true;
        };
        // The menu is noted with its position and not opened, so no test waits for a choice.
        hooks.popupMenu = [this](int id, QPoint at) {
            menus.push_back(id);
            menuAt = at;
        };
        view = std::make_unique<CVemoView>(frame, doc, &tools, hooks);
        // The frame and scroll bars would take their width from the viewport. Without them
        // resize(800, 600) leaves a viewport of 800 x 600, so mouse positions and painted regions
        // can be worked out exactly.
        view->setFrameShape(QFrame::NoFrame);
        view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        view->resize(viewportWidth, viewportHeight);
        frame.activeView = view.get();
        view->show();
        (void)QTest::qWaitForWindowExposed(view.get());
        // Sent once the window has been waited for, so the view handles the canvas change at its
        // shown size.
        view->OnUpdate(DocumentView::kHintCanvasChanged);
    }
    ~ViewFixture() {
        // The frame's pointer is cleared first, so that it does not point to a destroyed view
        // while the view is being taken down.
        frame.activeView = nullptr;
        view.reset();
    }
    QWidget* port() const { return view->viewport(); }
    void scrollTo(int x, int y) {
        // The bars are hidden by policy but still hold the scroll position. Qt keeps a value
        // within the bar's range, so a canvas smaller than the viewport may not scroll as far as
        // asked.
        view->horizontalScrollBar()->setValue(x);
        view->verticalScrollBar()->setValue(y);
    }

    // The order of the members matters: doc is built from frame, and the view refers to frame, doc
    // and tools, so it is declared last and would be destroyed first.
    FakeFrame frame;
    CVemoDoc doc;
    RecordingTools tools;
    std::vector<int> commands;
    std::vector<int> menus;
    QPoint menuAt;
    bool created = false;
    std::unique_ptr<CVemoView> view;
};

// A view whose tools are its own document's, over a 240 x 160 canvas in a 300 x 220
// viewport, painting in red with the brush width given. Show() makes the view once the
// test has filled the layers.
struct DocumentToolView {
    DocumentToolView(int tool, int brushWidth) : doc(frame.DocumentRoles()) {
        TestApplication();
        frame.m_strChildTitle = u"그림";
        frame.m_nCurTool = tool;
        frame.m_nBrushWidth = brushWidth;
        frame.m_nBrushMode = 1;
        frame.m_crForeground = MakeColorRef(200, 40, 30);
        created = doc.CreateBlankImage(240, 160, 24, 2);
    }
    ~DocumentToolView() {
        frame.activeView = nullptr;
        view.reset();
    }
    // Commits the current layer as it stands, as a history step an undo gives back, and
    // shows the view.
    void Show() {
        doc.CommitLayer(doc.CurLayer());
        doc.BeginEdit(doc.CurLayer());
        doc.PushUndo(u"채우기", 0, -1);
        // The document is passed a second time as the tools. The hooks are left empty, so commands
        // and menus are not recorded as they are in ViewFixture.
        view = std::make_unique<CVemoView>(frame, doc, &doc, CVemoView::Hooks{});
        view->setFrameShape(QFrame::NoFrame);
        view->resize(300, 220);
        frame.activeView = view.get();
        view->show();
        (void)QTest::qWaitForWindowExposed(view.get());
        view->OnUpdate(DocumentView::kHintCanvasChanged);
    }

    FakeFrame frame;
    CVemoDoc doc;
    bool created = false;
    std::unique_ptr<CVemoView> view;
};

// What a partial repaint puts on screen: the view paints rect afresh over shown.
inline void RepaintPart(CVemoView& view, Surface& shown, const QRect& rect) {
    // The part has its own origin: for a rect at left 10 and top 20, its pixel 3, 4 goes to column
    // 13 of row 24 in shown. Nothing is clipped here, so rect must lie within shown.
    Surface part(rect.width(), rect.height());
    // The part starts filled with one value, so a pixel that the view leaves unpainted shows as
    // that and not as the old content of shown.
    part.FillRect(Rect{0, 0, part.Width(), part.Height()}, 0xFFFFFFFFu);
    view.PaintInto(part, rect);
    for (int y = 0; y < part.Height(); ++y)
        for (int x = 0; x < part.Width(); ++x)
            shown.Row(rect.top() + y)[rect.left() + x] = part.Pixel(x, y);
}

// The tool calls of a left press at from, a move to to and the release there, each apart.
struct DragCalls {
    std::vector<std::string> press, drag, release;
};

// Positions are in viewport coordinates. Calls logged before the press are still in the log and
// would be counted to it, so empty the log with Take() first when the setup or an earlier gesture
// has left lines there.
inline DragCalls RecordDrag(ViewFixture& t, QPoint from, QPoint to) {
    DragCalls out;
    QTest::mousePress(t.port(), Qt::LeftButton, {}, from);
    out.press = t.tools.Take();
    QTest::mouseMove(t.port(), to);
    out.drag = t.tools.Take();
    QTest::mouseRelease(t.port(), Qt::LeftButton, {}, to);
    out.release = t.tools.Take();
    return out;
}
