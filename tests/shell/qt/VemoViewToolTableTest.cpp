#include "ViewTestSupport.h"

#include "res/CommandIds.h"
#include "res/ResourceIds.h"
#include "shell/ToolRules.h"
#include "shell/qt/ViewCursors.h"

#include <QApplication>
#include <QMouseEvent>

#include <gtest/gtest.h>

#include <set>

namespace {

using ToolCalls = std::vector<std::string>;

// Client points of a 500 x 400 canvas centred in 800 x 600: canvas = client - (150, 100).
constexpr QPoint kToolPress(160, 110); // canvas (10, 10)
constexpr QPoint kToolDrag(170, 115);  // canvas (20, 15)

bool hasSteps(const CVemoView::ToolRow& row) {
    return row.prepare || row.press || row.drag || row.hover || row.release || row.doubleClick;
}

TEST(VemoViewToolTable, EveryToolOfTheFramesButtonsHasOneRow) {
    std::set<int> seen;
    for (const CVemoView::ToolRow& row : CVemoView::ToolTable()) {
        EXPECT_NE(row.tool, 0);
        EXPECT_TRUE(seen.insert(row.tool).second) << "two rows for tool " << row.tool;
        EXPECT_EQ(&CVemoView::FindToolRow(row.tool), &row) << row.tool;
    }
    for (ToolButtonGroup group : {ToolButtonGroup::DialogBar, ToolButtonGroup::PathPanel,
                                  ToolButtonGroup::StretchPanel, ToolButtonGroup::RedEyePanel})
        for (const ToolButton& button : ToolButtons(group)) {
            if (button.commandId != 0) {
                EXPECT_TRUE(seen.count(button.commandId)) << "no row for " << button.commandId;
            }
        }
    // The tools the document and the panels choose without a button of the rules.
    for (int tool : {Cmd::kSpray, Cmd::kGradient, Cmd::kPolyline, Cmd::kCircle, Cmd::kFreeSelection,
                     Cmd::kColourRangeTool, Cmd::kStretchPanelButton2, Cmd::kBalloon,
                     Cmd::kBalloonEdit, Cmd::kFreeTransformSize, Cmd::kFreeTransformPerspective})
        EXPECT_TRUE(seen.count(tool)) << "no row for " << tool;

    const CVemoView::ToolRow& none = CVemoView::FindToolRow(Cmd::kFileOpen);
    EXPECT_EQ(none.tool, 0);
    EXPECT_FALSE(hasSteps(none));
}

// A cursor number without a drawing falls back to the cross: every row's cursor must be one
// the view can show, and a move with the tool must show it.
TEST(VemoViewToolTable, EveryRowsCursorIsDrawnAndShownOnAMove) {
    ViewFixture t(500, 400);
    int x = 200;
    for (const CVemoView::ToolRow& row : CVemoView::ToolTable()) {
        if (row.cursor == 0 || row.pickCursor) continue;
        EXPECT_EQ(ViewCursor(row.cursor).shape(), Qt::BitmapCursor) << row.tool;
        t.frame.m_nCurTool = row.tool;
        QTest::mouseMove(t.port(), QPoint(x++, 200));
        EXPECT_EQ(t.view->CursorResource(), row.cursor) << row.tool;
        EXPECT_EQ(t.port()->cursor().shape(), Qt::BitmapCursor) << row.tool;
    }
    EXPECT_EQ(ViewCursor(CursorId::kProgram).shape(), Qt::BitmapCursor);
}

TEST(VemoViewToolTable, RowsWithoutStepsLeaveTheDocumentAlone) {
    for (const CVemoView::ToolRow& row : CVemoView::ToolTable()) {
        if (hasSteps(row)) continue;
        ViewFixture t(500, 400);
        t.frame.m_nCurTool = row.tool;
        const int steps = t.doc.History().Position();
        QTest::mousePress(t.port(), Qt::LeftButton, {}, kToolPress);
        QTest::mouseMove(t.port(), kToolDrag);
        QTest::mouseRelease(t.port(), Qt::LeftButton, {}, kToolDrag);
        QTest::mouseDClick(t.port(), Qt::LeftButton, {}, kToolDrag);
        EXPECT_EQ(t.tools.Take(), ToolCalls{}) << row.tool;
        EXPECT_EQ(t.doc.History().Position(), steps) << row.tool;
        EXPECT_FALSE(t.doc.SelectionActive()) << row.tool;
    }
}

// The rows the broader input test leaves out: each step reaches its tool operation with
// the event's point (layer points equal canvas points in the recording tools).
TEST(VemoViewToolTable, PathAndBalloonRowsReachTheirOperations) {
    struct Case {
        int tool;
        ToolCalls press, drag, release;
    };
    const Case cases[] = {
        {Cmd::kAddPathPoint, {"InsertPathPoint (10,10)"}, {}, {}},
        {Cmd::kRemovePathPoint, {"DeletePathPoint (10,10)"}, {}, {}},
        {Cmd::kMovePathPoint, {}, {"MovePathPoint (20,15)"}, {}},
        {Cmd::kMakePath, {"DrawPath"}, {}, {}},
        {Cmd::kBalloonEdit, {}, {"LayoutBalloon (20,15)"}, {}},
    };
    for (const Case& c : cases) {
        ViewFixture t(500, 400);
        t.frame.m_nCurTool = c.tool;
        // A path point beside the drag, so that moving a path point has one to take.
        t.tools.SetPathPoint(0, Point{21, 15});
        t.doc.SetPathPoints(c.tool == Cmd::kMakePath ? 0 : 1);
        const DragCalls calls = RecordDrag(t, kToolPress, kToolDrag);
        EXPECT_EQ(calls.press, c.press) << "press, tool " << c.tool;
        EXPECT_EQ(calls.drag, c.drag) << "drag, tool " << c.tool;
        EXPECT_EQ(calls.release, c.release) << "release, tool " << c.tool;
    }
}

// A double click means something to the selection tools only, and only the polygon
// closes on it; the wand keeps an added-to selection.
TEST(VemoViewToolTable, DoubleClicksReleaseOrCloseAsTheRowSays) {
    struct Case {
        int tool;
        bool selectionActive;
        bool released;
    };
    const Case cases[] = {
        {Cmd::kRectSelection, true, true},   {Cmd::kEllipseSelection, true, true},
        {Cmd::kFreeSelection, true, true},   {Cmd::kPolygonSelection, true, true},
        {Cmd::kMagicWand, true, false},      {Cmd::kMagicWand, false, true},
        {Cmd::kRectSelection, false, false}, {Cmd::kBrush, true, false},
        {Cmd::kMove, true, false},
    };
    for (const Case& c : cases) {
        ViewFixture t(500, 400);
        t.frame.m_nCurTool = c.tool;
        t.doc.SetSelectionActive(c.selectionActive);
        t.tools.SetAnchor(Point{4, 4});
        t.view->OnLButtonDblClk({}, kToolPress, false);
        EXPECT_EQ(t.tools.Anchor() == CanvasTools::kUnset, c.released)
            << c.tool << " " << c.selectionActive;
        EXPECT_EQ(t.tools.floatingDrops, c.released ? 1 : 0) << c.tool;
    }
}

// A plain move over the canvas runs the row's hover step: the gradient takes its line's
// preview away and shows the cross, whatever cursor the frame's kind names.
TEST(VemoViewToolTable, APlainMoveRunsTheGradientsHoverStepOnlyWhileItsLineShows) {
    ViewFixture t(500, 400);
    t.frame.m_nCurTool = Cmd::kGradient;
    t.frame.m_nCursorKind = 1; // the arrow
    QTest::mouseMove(t.port(), QPoint(200, 200));
    EXPECT_EQ(t.port()->cursor().shape(), Qt::ArrowCursor);
    DocumentFixture::GradientLine(t.tools) = 1;
    QTest::mouseMove(t.port(), QPoint(201, 200));
    EXPECT_EQ(t.port()->cursor().shape(), Qt::CrossCursor);
    // With Shift held the move is not a plain one.
    QTest::mouseMove(t.port(), QPoint(202, 200));
    QMouseEvent shifted(QEvent::MouseMove, QPointF(203, 200),
                        t.port()->mapToGlobal(QPointF(203, 200)), Qt::NoButton, Qt::NoButton,
                        Qt::ShiftModifier);
    QApplication::sendEvent(t.port(), &shifted);
    EXPECT_EQ(t.port()->cursor().shape(), Qt::ArrowCursor);
    EXPECT_EQ(t.tools.Take(), ToolCalls{});
}

} // namespace
