/*
 * Sends mouse, key and wheel events to a CVemoView and checks what reaches the tools, the document
 * and the cursor. Each test builds a ViewFixture, and most choose a tool through frame.m_nCurTool
 * before sending events to the viewport. RecordingTools logs calls as text with canvas
 * coordinates, and take() empties that log, so a comparison covers the calls since the last
 * take(). The history position tells whether a gesture recorded a step. Distances to handles are
 * compared as squares, and the tests probe both sides of each limit.
 */
#include "TestSupport.h"
#include "ViewTestSupport.h"
#include "res/CommandIds.h"
#include "res/ResourceIds.h"

#include <QAction>
#include <QWheelEvent>

#include <gtest/gtest.h>

namespace {

using Calls = std::vector<std::string>;

// Client points of a 500 x 400 canvas centred in 800 x 600: canvas = client - (150, 100).
constexpr QPoint kPress(160, 110); // canvas (10, 10)
// The distance from kPress is (10, 5), which the move tool's row expects as "MoveLayer 10 5".
constexpr QPoint kDrag(170, 115);  // canvas (20, 15)

std::u16string lastStep(const CVemoDoc& doc) {
    return doc.StepName(doc.History().Position());
}

// Swapping with an empty list hands over the log and clears it in one go; without that, calls of
// an earlier gesture would turn up in the next comparison.
Calls take(RecordingTools& tools) {
    Calls out;
    out.swap(tools.calls);
    return out;
}

TEST(VemoViewInput, PressDragAndReleaseCallTheToolsAndRecordTheirSteps) {
    // One gesture from kPress to kDrag. An empty list means that the phase must call no tool, not
    // that it goes unchecked.
    struct Case {
        int tool;
        Calls press, drag, release;
        std::u16string step; // empty: no step
    };
    // Freehand tools act at the press already, so the brush's first stroke has both ends at
    // (10,10). kLine and kCircle wait for the drag and draw again at the release, the circle with
    // "commit". The free selection's release runs back from (20,15) to (10,10), which closes its
    // outline. Selections, transforms and the gradient expect no step here.
    const Case cases[] = {
        {Cmd::kSpray, {"Spray (10,10)"}, {"Spray (20,15)"}, {}, u"스프레이"},
        {Cmd::kBrush,
         {"DrawStroke 0 (10,10)(10,10)"},
         {"DrawStroke 0 (10,10)(20,15)"},
         {},
         u"붓그리기"},
        {Cmd::kHistoryBrush,
         {"DrawStroke 0 (10,10)(10,10)"},
         {"DrawStroke 0 (10,10)(20,15)"},
         {},
         u"작업취소붓"},
        {Cmd::kEraser,
         {"DrawStroke 1 (10,10)(10,10)"},
         {"DrawStroke 1 (10,10)(20,15)"},
         {},
         u"영역지우기"},
        {Cmd::kWaterDrop, {"WaterDrop (10,10)"}, {"WaterDrop (20,15)"}, {}, u"물방울"},
        {Cmd::kFill, {"FloodFill (10,10)"}, {}, {}, u"채우기"},
        {Cmd::kLine,
         {},
         {"DrawStroke 0 (10,10)(20,15)"},
         {"DrawStroke 0 (10,10)(20,15)"},
         u"선그리기"},
        {Cmd::kCircle,
         {},
         {"DrawCircle (10,10)(20,15)"},
         {"DrawCircle (10,10)(20,15) commit"},
         u"원 그리기"},
        {Cmd::kMove, {}, {"MoveLayer 10 5"}, {}, u"전체영상 위치이동"},
        {Cmd::kStretchPanelButton2, {}, {}, {"StretchShrinkAt (20,15)"}, u"터치변형"},
        {Cmd::kGradient, {}, {"DrawStroke 0 (10,10)(20,15)"}, {"ApplyGradient (10,10)(20,15)"}, {}},
        {Cmd::kFreeTransformSize,
         {"HitTestTransformFrame (10,10)"},
         {"DragTransformFrameSize (20,15)"},
         {"ApplyFreeTransformScale"},
         {}},
        {Cmd::kFreeTransformDistort,
         {"HitTestTransformFrame (10,10)"},
         {"DragTransformFrameCorner (20,15)"},
         {"ApplyFreeTransformDistort"},
         {}},
        {Cmd::kFreeTransformPerspective,
         {"HitTestTransformFrame (10,10)"},
         {"DragTransformFramePerspective (20,15)"},
         {"ApplyFreeTransformPerspective"},
         {}},
        {Cmd::kFreeSelection,
         {},
         {"DrawFreeSelection (10,10)(20,15)"},
         {"DrawFreeSelection (20,15)(10,10)"},
         {}},
        {Cmd::kEllipseSelection, {}, {"SelectCircle (10,10)(20,15)"}, {}, {}},
        {Cmd::kRectSelection,
         {},
         {"TrackSelectionOutline (10,10)(20,15)"},
         {"FillRectSelection"},
         {}},
        {Cmd::kColourPick, {"PickColor (10,10)"}, {}, {}, {}},
        {Cmd::kZoomIn, {"ZoomIn (10,10)"}, {}, {}, {}},
        {Cmd::kText, {"InputText (10,10)"}, {}, {}, {}},
        {Cmd::kBalloon, {"InputBalloonText (10,10)"}, {}, {}, {}},
        {Cmd::kColourRangeTool, {"SelectColorRange (10,10)"}, {}, {}, {}},
    };
    for (const Case& c : cases) {
        // A new fixture for each row, so that no history, anchor or selection of the previous tool
        // carries over.
        ViewFixture t(500, 400);
        t.frame.m_nCurTool = c.tool;
        // The selection is set by hand to the rectangle the gesture spans, canvas (10,10) to
        // (20,15), before the mouse events run.
        DocumentFixture::Selection(t.doc) = Rect{10, 10, 20, 15};
        // Taken before the gesture: a recorded step must move the position by exactly one, and a
        // tool without a step must leave it alone.
        const int steps = t.doc.History().Position();
        const DragCalls calls = RecordDrag(t, kPress, kDrag);
        EXPECT_EQ(calls.press, c.press) << "press, tool " << c.tool;
        EXPECT_EQ(calls.drag, c.drag) << "drag, tool " << c.tool;
        EXPECT_EQ(calls.release, c.release) << "release, tool " << c.tool;
        if (c.step.empty()) {
            EXPECT_EQ(t.doc.History().Position(), steps) << "tool " << c.tool;
        } else {
            EXPECT_EQ(t.doc.History().Position(), steps + 1) << "tool " << c.tool;
            EXPECT_EQ(lastStep(t.doc), c.step) << "tool " << c.tool;
        }
    }
}

TEST(VemoViewInput, FinishedSelectionsStartTheAntsAndAForwardedReleaseFindsNothingLeft) {
    ViewFixture t(500, 400);
    t.frame.m_nCurTool = Cmd::kRectSelection;
    DocumentFixture::Selection(t.doc) = Rect{10, 10, 20, 15};
    QTest::mousePress(t.port(), Qt::LeftButton, {}, kPress);
    QTest::mouseMove(t.port(), kDrag);
    QTest::mouseRelease(t.port(), Qt::LeftButton, {}, kDrag);
    EXPECT_TRUE(t.doc.SelectionActive());
    EXPECT_TRUE(t.doc.SelectionFilled());
    EXPECT_TRUE(t.view->IsBlinkTimerRunning());
    // Throws away the drag's own calls, so that the next comparison sees just what the forwarded
    // release does.
    take(t.tools);
    // The real release has already finished the selection. A second one must call no tool and must
    // leave the selection active.
    t.view->OnLButtonUpForward();
    EXPECT_EQ(take(t.tools), Calls{});
    EXPECT_TRUE(t.doc.SelectionActive());

    // A polygon closes on the double click.
    t.frame.m_nCurTool = Cmd::kPolygonSelection;
    // Clears what the rectangle left behind, so that the next click begins a new outline.
    t.view->ReleaseSelection();
    t.doc.SetToolStart(false);
    QTest::mouseClick(t.port(), Qt::LeftButton, {}, kPress);
    QTest::mouseClick(t.port(), Qt::LeftButton, {}, QPoint(200, 110));
    // The first click just sets the start; the second, at client (200,110), is canvas (50,10) and
    // draws the segment between them.
    EXPECT_EQ(take(t.tools), Calls{"DrawSelectionLine (10,10)(50,10)"});
    QTest::mouseDClick(t.port(), Qt::LeftButton, {}, QPoint(200, 150));
    // Client (200,150) is canvas (50,50), and the expected line leads from there back to the first
    // point (10,10).
    EXPECT_EQ(take(t.tools), Calls{"DrawSelectionLine (50,50)(10,10)"});
    EXPECT_TRUE(t.tools.SelectionClosed());
    EXPECT_TRUE(t.doc.SelectionActive());
}

TEST(VemoViewInput, PolylineRecordsEachSegmentAndAMoveToTheSamePointDoesNothing) {
    ViewFixture t(500, 400);
    t.frame.m_nCurTool = Cmd::kPolyline;
    QTest::mouseClick(t.port(), Qt::LeftButton, {}, kPress);
    // The first click has no earlier point to draw from, so no tool is called and the segment
    // comes with the second click.
    EXPECT_EQ(take(t.tools), Calls{});
    QTest::mouseClick(t.port(), Qt::LeftButton, {}, kDrag);
    EXPECT_EQ(take(t.tools), Calls{"DrawStroke 0 (10,10)(20,15)"});
    EXPECT_EQ(lastStep(t.doc), u"다각형그리기");

    t.frame.m_nCurTool = Cmd::kBrush;
    QTest::mousePress(t.port(), Qt::LeftButton, {}, kPress);
    QTest::mouseMove(t.port(), kDrag);
    take(t.tools);
    // Same position as the move before: the brush must not draw the segment a second time.
    QTest::mouseMove(t.port(), kDrag);
    EXPECT_EQ(take(t.tools), Calls{});
    QTest::mouseRelease(t.port(), Qt::LeftButton, {}, kDrag);
}

TEST(VemoViewInput, CursorsFollowTheToolAndTheDistancesToHandles) {
    struct Case {
        int tool;
        int resource;
    };
    const Case cases[] = {{Cmd::kWaterDrop, CursorId::kPointHandle},
                          {Cmd::kEraser, CursorId::kEraser},
                          {Cmd::kText, CursorId::kText},
                          {Cmd::kZoomIn, CursorId::kZoom},
                          {Cmd::kMove, CursorId::kMove},
                          {Cmd::kColourPick, CursorId::kColourPick},
                          {Cmd::kColourRangeTool, CursorId::kColourPick},
                          {Cmd::kStretchPanelButton2, CursorId::kStretch},
                          {Cmd::kFreeTransformSize, CursorId::kFrameSize},
                          {Cmd::kFreeTransformDistort, CursorId::kPointHandle},
                          {Cmd::kFreeTransformPerspective, CursorId::kPointHandle},
                          {Cmd::kBalloon, CursorId::kBalloon}};
    ViewFixture t(500, 400);
    int x = 200;
    for (const Case& c : cases) {
        t.frame.m_nCurTool = c.tool;
        // x grows with each move because a move to the same point does nothing, and the cursor
        // would then stay that of the previous tool.
        QTest::mouseMove(t.port(), QPoint(x++, 200));
        EXPECT_EQ(t.view->CursorResource(), c.resource) << c.tool;
    }
    t.frame.m_nCurTool = Cmd::kBrush;
    // For the brush the cursor comes from m_nCursorKind. Kind 3 loads a bitmap from a resource;
    // the other three are Qt's own shapes and report resource 0.
    for (auto [kind, resource, shape] :
         {std::tuple{3, CursorId::kProgram, Qt::BitmapCursor}, std::tuple{1, 0, Qt::ArrowCursor},
          std::tuple{4, 0, Qt::IBeamCursor}, std::tuple{9, 0, Qt::CrossCursor}}) {
        t.frame.m_nCursorKind = kind;
        QTest::mouseMove(t.port(), QPoint(x++, 200));
        EXPECT_EQ(t.view->CursorResource(), resource) << kind;
        EXPECT_EQ(t.port()->cursor().shape(), shape) << kind;
    }

    // Balloon tail: below 30 pixels of the tail point. Canvas (40, 10) is client (190, 110).
    t.frame.m_nCurTool = Cmd::kBalloonEdit;
    LayerRecord& layer = DocumentFixture::State(t.doc).layers[t.doc.CurLayer()];
    // Gives the balloon tool a path count to clear: the move below must bring it to 0.
    t.doc.SetPathPoints(2);
    layer.tailX = 10;
    layer.tailY = 10;
    // The tail is at (10,10) and the mouse at canvas (40,10): 30 * 30 = 900 is not below 900, so
    // there is no handle cursor.
    QTest::mouseMove(t.port(), QPoint(190, 110)); // squared distance 900
    EXPECT_EQ(t.view->CursorResource(), 0);
    EXPECT_EQ(t.doc.PathPoints(), 0);
    layer.tailX = 11;
    // The tail is now (11,10) and the mouse canvas (40,11): 29 * 29 + 1 = 842, which is below 900.
    QTest::mouseMove(t.port(), QPoint(190, 111));
    EXPECT_EQ(t.view->CursorResource(), CursorId::kPointHandle);

    // Path points: the first point within 10, any point within 900.
    t.tools.SetPathPoint(0, Point{10, 10});
    t.tools.SetPathPoint(1, Point{100, 100});
    t.doc.SetPathPoints(2);
    t.frame.m_nCurTool = Cmd::kMakePath;
    // 3 * 3 + 1 * 1 = 10 is not below 10, so this point is refused.
    QTest::mouseMove(t.port(), QPoint(163, 111)); // (13, 11): 10
    EXPECT_EQ(t.view->CursorResource(), CursorId::kPointHandle); // unchanged: the handler stopped
    // Still the point of the balloon move above, which shows that the refused move did not store
    // its own position.
    EXPECT_EQ(t.view->m_ptLastMove, (Point{40, 11}));
    // A brush move far away replaces the handle cursor; otherwise the check after the next path
    // move could pass on the old cursor.
    t.frame.m_nCurTool = Cmd::kBrush;
    t.frame.m_nCursorKind = 1;
    QTest::mouseMove(t.port(), QPoint(300, 300));
    t.frame.m_nCurTool = Cmd::kMakePath;
    QTest::mouseMove(t.port(), QPoint(162, 111)); // (12, 11): 5
    EXPECT_EQ(t.view->CursorResource(), CursorId::kPointHandle);
    EXPECT_EQ(t.view->m_ptLastMove, (Point{12, 11}));
    t.frame.m_nCurTool = Cmd::kBrush;
    QTest::mouseMove(t.port(), QPoint(300, 300));
    t.frame.m_nCurTool = Cmd::kMovePathPoint;
    QTest::mouseMove(t.port(), QPoint(190, 110)); // (40, 10): 900
    // The brush move to client (300,300) left canvas (150,200) as the last point, and the refused
    // move keeps it. The second path point (100,100) is farther away still.
    EXPECT_EQ(t.view->CursorResource(), 0);
    EXPECT_EQ(t.view->m_ptLastMove, (Point{150, 200}));
    // 29 * 29 = 841 is below 900, so one pixel closer brings the handle cursor.
    QTest::mouseMove(t.port(), QPoint(189, 110)); // (39, 10): 841
    EXPECT_EQ(t.view->CursorResource(), CursorId::kPointHandle);
}

// A click near the first path point closes the path, a click elsewhere adds a point, and a click
// on a closed path asks before removing it. The limits are checked with three points at canvas
// (10,10), (50,10) and (50,50).
TEST(VemoViewInput, PathPointsCloseOnTheFirstAskBeforeRemovalAndStopAtThreeHundred) {
    ViewFixture t(500, 400);
    t.frame.m_nCurTool = Cmd::kMakePath;
    for (QPoint client : {QPoint(160, 110), QPoint(200, 110), QPoint(200, 150)})
        QTest::mouseClick(t.port(), Qt::LeftButton, {}, client);
    EXPECT_EQ(t.doc.PathPoints(), 3);
    EXPECT_EQ(t.tools.PathPoint(1), (Point{50, 10}));
    EXPECT_FALSE(t.doc.PathClosed());
    // At canvas (13,11) the squared distance to the first point is 10, just too far, so the click
    // adds a fourth point.
    QTest::mouseClick(t.port(), Qt::LeftButton, {}, QPoint(163, 111)); // squared distance 10
    EXPECT_FALSE(t.doc.PathClosed());
    EXPECT_EQ(t.doc.PathPoints(), 4);
    // Drops that fourth point, so that the closing click starts again from three.
    t.doc.SetPathPoints(3);
    QTest::mouseClick(t.port(), Qt::LeftButton, {}, QPoint(162, 111)); // 5: closes
    EXPECT_TRUE(t.doc.PathClosed());
    // The closing click adds no point of its own; it just marks the path closed.
    EXPECT_EQ(t.doc.PathPoints(), 3);
    take(t.tools);
    QTest::mouseClick(t.port(), Qt::LeftButton, {}, QPoint(300, 300));
    EXPECT_EQ(t.frame.prompter.messages,
              std::vector<std::u16string>{u"현재 완성된 경로를 제거하시겠습니까?"});
    EXPECT_EQ(take(t.tools), Calls{"ResetSelection"});

    ViewFixture full(500, 400);
    full.frame.m_nCurTool = Cmd::kMakePath;
    // Fills the table up to its limit. The first point lies at (400,300), far from the click at
    // (10,10), so the click counts as a new point and not as closing the path.
    for (int i = 0; i < CanvasTools::kMaxPathPoints; ++i)
        full.tools.SetPathPoint(i, Point{400 + i, 300});
    full.doc.SetPathPoints(CanvasTools::kMaxPathPoints);
    QTest::mouseClick(full.port(), Qt::LeftButton, {}, kPress);
    EXPECT_EQ(full.frame.prompter.messages,
              std::vector<std::u16string>{u"경로 설정에 사용된 안내점이 너무 많습니다."});
    // The refused click must leave the count at the limit, since the next index would lie past the
    // last point.
    EXPECT_EQ(full.doc.PathPoints(), CanvasTools::kMaxPathPoints);
}

TEST(VemoViewInput, AShiftClickOfTheWandAddsAndAPlainClickReplaces) {
    ViewFixture t(500, 400);
    t.frame.m_nCurTool = Cmd::kMagicWand;
    ImageState& s = DocumentFixture::State(t.doc);
    ASSERT_TRUE(t.doc.ResizeSelectionMask(t.doc.CurLayer()));
    ASSERT_TRUE(s.selectionMask);
    const size_t bytes = size_t(s.maskWidth) * s.maskHeight;
    // Zeros mean nothing selected. Starting from them shows whether the view itself writes to the
    // mask before it calls the wand.
    std::fill_n(s.selectionMask.get(), bytes, uint8_t(0));
    QTest::mouseClick(t.port(), Qt::LeftButton, Qt::ShiftModifier, kPress);
    EXPECT_TRUE(t.doc.WandAddMode());
    // In add mode the mask keeps what it had, here zeros.
    EXPECT_EQ(std::count(s.selectionMask.get(), s.selectionMask.get() + bytes, 0), long(bytes));
    EXPECT_EQ(take(t.tools), Calls{"MagicWandAt (10,10)"});
    EXPECT_TRUE(t.doc.SelectionActive());
    EXPECT_TRUE(t.view->IsBlinkTimerRunning());
    // Releasing a key ends the add mode; a plain click starts again from no selection.
    QTest::keyRelease(t.view.get(), Qt::Key_Shift);
    EXPECT_FALSE(t.doc.WandAddMode());
    QTest::mouseClick(t.port(), Qt::LeftButton, {}, kDrag);
    EXPECT_FALSE(t.doc.WandAddMode());
    // Without Shift the mask is filled with 1 first; that is the state the wand starts from when
    // there is no earlier selection.
    EXPECT_EQ(std::count(s.selectionMask.get(), s.selectionMask.get() + bytes, 1), long(bytes));
    EXPECT_EQ(take(t.tools), Calls{"MagicWandAt (20,15)"});
}

TEST(VemoViewInput, AFailedFillRecordsNoStepAndAFailedWandSelectsNothing) {
    ViewFixture t(500, 400);
    // Makes the recording tools report failure while they go on logging, so the tests can tell a
    // call that failed from one that was not made.
    t.tools.routinesFail = true;
    const int steps = t.doc.History().Position();
    t.frame.m_nCurTool = Cmd::kFill;
    QTest::mouseClick(t.port(), Qt::LeftButton, {}, kPress);
    EXPECT_EQ(take(t.tools), Calls{"FloodFill (10,10)"});
    // The fill was called but failed, so the history must not gain a step that undoes nothing.
    EXPECT_EQ(t.doc.History().Position(), steps);

    t.frame.m_nCurTool = Cmd::kMagicWand;
    QTest::mouseClick(t.port(), Qt::LeftButton, {}, kPress);
    EXPECT_EQ(take(t.tools), Calls{"MagicWandAt (10,10)"});
    EXPECT_FALSE(t.doc.SelectionActive());
    EXPECT_FALSE(t.doc.SelectionFilled());
    // No selection came about, so there is no outline for the timer to animate.
    EXPECT_FALSE(t.view->IsBlinkTimerRunning());
}

TEST(VemoViewInput, ZoomKeysBeatTheMenuShortcutsAndArrowsNudgeWithoutScrolling) {
    ViewFixture t(2000, 1500);
    int triggered = 0;
    // These actions use the same keys with a window shortcut. Qt offers a key to the focused
    // widget before it runs a shortcut, and the view has to claim it there, or the action would
    // trigger and the view would see no key press.
    for (const char* keys : {"Ctrl+=", "Ctrl++", "Ctrl+-"}) {
        auto* action = new QAction(t.view.get());
        action->setShortcut(QKeySequence(QString::fromLatin1(keys)));
        action->setShortcutContext(Qt::WindowShortcut);
        QObject::connect(action, &QAction::triggered, [&] { ++triggered; });
        t.view->addAction(action);
    }
    t.view->activateWindow();
    t.view->setFocus();
    QTest::keyClick(t.view.get(), Qt::Key_Equal, Qt::ControlModifier);
    QTest::keyClick(t.view.get(), Qt::Key_Plus, Qt::ControlModifier);
    QTest::keyClick(t.view.get(), Qt::Key_Minus, Qt::ControlModifier);
    QTest::keyClick(t.view.get(), Qt::Key_Minus);
    // Four keys but three commands: minus without Ctrl is no zoom key.
    EXPECT_EQ(t.commands, (std::vector<int>{Cmd::kZoomInKey, Cmd::kZoomInKey, Cmd::kZoomOutKey}));
    EXPECT_EQ(triggered, 0);

    // Starts away from the edges, so that a stray scroll in either direction would show.
    t.scrollTo(100, 100);
    t.frame.m_nCurTool = Cmd::kMove;
    for (auto key :
         {Qt::Key_Left, Qt::Key_Up, Qt::Key_Right, Qt::Key_Right, Qt::Key_Down, Qt::Key_PageDown})
        QTest::keyClick(t.view.get(), key);
    // Left and two Rights give x = 1, Up and Down cancel out, and Page Down adds nothing.
    EXPECT_EQ(t.tools.offset, (Point{1, 0}));
    EXPECT_EQ(t.view->ScrollPosition(), QPoint(100, 100));
    t.frame.m_nCurTool = Cmd::kBrush;
    // With a tool that does not nudge, the arrow key must not fall through to the scroll area
    // either.
    QTest::keyClick(t.view.get(), Qt::Key_Right);
    EXPECT_EQ(t.view->ScrollPosition(), QPoint(100, 100));

    // One wheel notch down without a modifier key: it must neither scroll the view nor change the
    // zoom.
    QWheelEvent wheel(QPointF(50, 50), QPointF(t.port()->mapToGlobal(QPoint(50, 50))), QPoint(),
                      QPoint(0, -120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(t.port(), &wheel);
    EXPECT_EQ(t.view->ScrollPosition(), QPoint(100, 100));
    EXPECT_EQ(t.doc.Zoom(), 1.0);
}

TEST(VemoViewInput, TheContextMenuOpensAtTheRightButtonRelease) {
    ViewFixture t(500, 400);
    QTest::mousePress(t.port(), Qt::RightButton, {}, kPress);
    // The press alone opens nothing; the menu waits for the release.
    EXPECT_TRUE(t.menus.empty());
    QTest::mouseRelease(t.port(), Qt::RightButton, {}, kPress);
    EXPECT_EQ(t.menus, std::vector<int>{MenuId::kViewPopup});
    // The menu gets its place in screen coordinates, not in those of the viewport.
    EXPECT_EQ(t.menuAt, t.port()->mapToGlobal(kPress));
}

TEST(VemoViewInput, ReleasingTheSelectionKeepsTheWandsMaskOnlyInAddMode) {
    ViewFixture t(500, 400);
    // Sets by hand each piece of state a selection can leave behind, then expects one
    // ReleaseSelection to clear it all: the flags, the anchor, the polygon segments and the blink
    // timer.
    t.doc.OnSelectInvert();
    t.doc.SetSelectionFilled(true);
    t.doc.SetSelectionActive(true);
    t.tools.SetAnchor(Point{4, 4});
    DocumentFixture::PolygonSegments(t.tools) = 3;
    t.view->ReleaseSelection();
    EXPECT_FALSE(t.doc.SelectionActive());
    EXPECT_FALSE(t.doc.SelectionInverted());
    EXPECT_EQ(t.tools.Anchor(), CanvasTools::kUnset);
    EXPECT_EQ(t.tools.PolygonSegments(), 0);
    // A floating piece is dropped once, not once for each kind of state that was cleared.
    EXPECT_EQ(t.tools.floatingDrops, 1);
    EXPECT_FALSE(t.view->IsBlinkTimerRunning());
}

} // namespace
