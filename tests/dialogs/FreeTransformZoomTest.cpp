/*
 * Checks what the three free transform commands do to a picture far larger than its window. The
 * zoom must go to 1:1, the MDI window and both its scroll bars must lie inside the workspace, and
 * each corner of the transform frame must be reachable by scrolling. The fixture opens the
 * picture, shrinks and scrolls its window, and records the zoom and scroll position. The tests
 * then run a command through the main frame, let the events settle and read the document, view and
 * strip. Cancel and Escape must bring the recorded state back, while OK leaves the zoom at 1:1.
 */
#include "dialogs/FreeTransformStrip.h"
#include "dialogs/ProgramDialogs.h"
#include "dialogs/ProgramPanels.h"

#include "AppFakes.h"
#include "ProgramPanelFakes.h"
#include "ProgramTest.h"
#include "QtTestApp.h"
#include "document/VemoDoc.h"
#include "res/CommandIds.h"
#include "shell/qt/DocManager.h"
#include "shell/qt/MainFrame.h"
#include "shell/qt/ProgramParts.h"
#include "shell/qt/ShadeButton.h"
#include "shell/qt/VemoView.h"

#include <QMdiArea>
#include <QMdiSubWindow>
#include <QScreen>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

// The program with a 4000 x 3000 picture in a small window of a workspace much smaller
// than the picture, at the zoom it opened at and scrolled away from its origin.
class FreeTransformOnABigPicture : public ProgramTest {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(StartProgram(WithProgramWindows(QuietParts())));
        const QRect screen = frame->screen()->availableGeometry();
        frame->setGeometry(screen.left(), screen.top() + 30, 1000, 760);
        frame->show();
        doc = NewPicture(4000, 3000);
        ASSERT_NE(doc, nullptr);
        QCoreApplication::processEvents();
        view = dynamic_cast<CVemoView*>(frame->GetActiveView());
        ASSERT_NE(view, nullptr);
        // Climbs the parents from the view to the first QMdiSubWindow; the loop relies on child
        // still being null here.
        for (QWidget* p = view->parentWidget(); p && !child; p = p->parentWidget())
            child = qobject_cast<QMdiSubWindow*>(p);
        ASSERT_TRUE(child && child->mdiArea());
        strip = qobject_cast<CDlg_FreeTransform*>(frame->Panel(PanelKind::FreeTransform));
        ASSERT_NE(strip, nullptr);
        child->move(20, 10);
        child->resize(300, 240);
        // The new size has to be laid out before the bars are set, because QScrollBar clamps a
        // value to its current range.
        QCoreApplication::processEvents();
        zoomBefore = doc->Zoom();
        // A picture already opened at 1:1 would let the later zoom checks pass without any change.
        ASSERT_LT(zoomBefore, 1.0) << "the picture opens smaller than 1:1";
        view->horizontalScrollBar()->setValue(60);
        view->verticalScrollBar()->setValue(40);
        scrollBefore = view->ScrollPosition();
        ASSERT_EQ(scrollBefore, QPoint(60, 40)) << "the small window scrolls";
    }

    // In the coordinates of the MDI viewport, which is the sub-window's parent, so
    // child->geometry() can be compared with it directly.
    QRect workspace() const { return child->mdiArea()->viewport()->rect(); }
    // Where a widget's rectangle lies in the workspace.
    QRect inWorkspace(const QWidget* w, const QRect& r) const {
        // mapTo needs the MDI viewport to be an ancestor of w. The mapping only shifts the
        // rectangle, so its size is kept.
        const QPoint topLeft = w->mapTo(child->mdiArea()->viewport(), r.topLeft());
        return QRect(topLeft, r.size());
    }

    CVemoDoc* doc = nullptr;
    CVemoView* view = nullptr;
    QMdiSubWindow* child = nullptr;
    CDlg_FreeTransform* strip = nullptr;
    double zoomBefore = 0;
    QPoint scrollBefore;
};

struct TransformTool {
    int command;
    const char* name;
};

constexpr TransformTool kTransformTools[] = {
    {Cmd::kFreeTransformSize, "size"},
    {Cmd::kFreeTransformDistort, "distort"},
    {Cmd::kFreeTransformPerspective, "perspective"},
};

TEST_F(FreeTransformOnABigPicture, GoesTo1To1WithEveryCornerOfTheFrameWithinReach) {
    // The tools run in turn on one document, so each pass cancels its transform before the next
    // begins.
    for (const TransformTool& tool : kTransformTools) {
        SCOPED_TRACE(tool.name);
        frame->ExecuteCommand(tool.command);
        QCoreApplication::processEvents();
        ASSERT_TRUE(strip->isVisible());
        EXPECT_EQ(doc->Zoom(), 1.0);

        // The window stays inside the workspace, and so do both its bars.
        EXPECT_TRUE(workspace().contains(child->geometry()))
            << child->geometry().width() << " x " << child->geometry().height();
        QScrollBar* bars[2] = {view->horizontalScrollBar(), view->verticalScrollBar()};
        for (QScrollBar* bar : bars) {
            EXPECT_TRUE(bar->isVisible());
            EXPECT_TRUE(workspace().contains(inWorkspace(bar, bar->rect())));
        }
        // The part of the canvas widget that the workspace doesn't cut off, in the widget's own
        // coordinates. A corner outside it could not be pressed with the mouse.
        const QRect shown = view->viewport()->rect().intersected(
            QRect(view->viewport()->mapFrom(child->mdiArea()->viewport(), workspace().topLeft()),
                  workspace().size()));

        for (int k = 0; k < 4; ++k) {
            // The picture's middle is at 2000, 1500, so a corner at x = 4000 sends the horizontal
            // bar to its maximum and one at x = 0 to its minimum.
            const Point corner = doc->FrameCorners()[k];
            SCOPED_TRACE("corner " + std::to_string(k));
            // Scrolled to the end of each bar the corner lies nearest.
            bars[0]->setValue(corner.x < 2000 ? bars[0]->minimum() : bars[0]->maximum());
            bars[1]->setValue(corner.y < 1500 ? bars[1]->minimum() : bars[1]->maximum());
            Rect client;
            view->UpdateCanvasRect(client);
            // At 1:1 a canvas pixel is one widget pixel, so no scaling is needed: with the canvas
            // at left 0 and the bar at 3720, a corner at x = 4000 lies at 280.
            const QPoint at(view->m_rcCanvasView.left + corner.x - bars[0]->value(),
                            view->m_rcCanvasView.top + corner.y - bars[1]->value());
            EXPECT_TRUE(shown.contains(at)) << at.x() << "," << at.y();
            // A press there grips that corner.
            Point p{at.x(), at.y()};
            // Converts p in place, since the hit test takes canvas coordinates. Its result must be
            // the corner's index in FrameCorners().
            view->ClientToCanvas(p);
            EXPECT_EQ(doc->HitTestTransformFrame(p), k);
        }
        strip->OnCancel();
        QCoreApplication::processEvents();
    }
}

TEST_F(FreeTransformOnABigPicture,
       AWindowPushedPastTheWorkspacesLeftComesBackToShowTheLeftCorners) {
    // Puts half of the 300 pixel wide window beyond the left edge.
    child->move(-150, 10);
    frame->ExecuteCommand(Cmd::kFreeTransformDistort);
    QCoreApplication::processEvents();
    ASSERT_EQ(doc->Zoom(), 1.0);
    EXPECT_TRUE(workspace().contains(child->geometry())) << child->x() << "," << child->y();
    // The window already fitted vertically, so only its x may change.
    EXPECT_EQ(child->y(), 10);
}

TEST_F(FreeTransformOnABigPicture, CancelPutsTheZoomAndThePlaceBackAndOkKeeps1To1) {
    struct Ending {
        const char* name;
        // The lambdas below capture nothing, which lets them convert to this plain function
        // pointer.
        void (*end)(CDlg_FreeTransform&);
        bool keeps1To1;
    };
    const Ending endings[] = {
        {"the Cancel button",
         [](CDlg_FreeTransform& s) { QTest::mouseClick(s.CancelButton(), Qt::LeftButton); }, false},
        {"Escape", [](CDlg_FreeTransform& s) { QTest::keyClick(&s, Qt::Key_Escape); }, false},
        {"OK", [](CDlg_FreeTransform& s) { QTest::mouseClick(s.OkButton(), Qt::LeftButton); },
         true},
    };
    for (const Ending& ending : endings) {
        SCOPED_TRACE(ending.name);
        // The endings share one document, so each pass sets the starting zoom, window and scroll
        // itself instead of relying on what the previous ending left.
        doc->SetZoom(zoomBefore);
        doc->UpdateAllViews(DocumentView::kHintCanvasChanged);
        child->setGeometry(20, 10, 300, 240);
        // Read back after the call, so the comparison uses the geometry the window really took.
        const QRect windowBefore = child->geometry();
        view->horizontalScrollBar()->setValue(scrollBefore.x());
        view->verticalScrollBar()->setValue(scrollBefore.y());
        ASSERT_EQ(view->ScrollPosition(), scrollBefore);
        frame->ExecuteCommand(Cmd::kFreeTransformSize);
        // Another of the three tools on the way keeps the zoom the transform started at.
        frame->ExecuteCommand(Cmd::kFreeTransformDistort);
        QCoreApplication::processEvents();
        ASSERT_TRUE(strip->isVisible());
        ASSERT_EQ(doc->Zoom(), 1.0);
        ending.end(*strip);
        QCoreApplication::processEvents();
        EXPECT_FALSE(strip->isVisible());
        EXPECT_EQ(frame->m_nCurTool, -1);
        if (ending.keeps1To1) {
            EXPECT_EQ(doc->Zoom(), 1.0);
            // The remaining checks are about restoring the old state, which OK doesn't do.
            continue;
        }
        EXPECT_EQ(doc->Zoom(), zoomBefore);
        EXPECT_EQ(child->geometry(), windowBefore);
        // The scroll area is the picture at the old zoom, cut to whole pixels: a zoom of 0.1 would
        // give 400 x 300.
        EXPECT_EQ(view->ScrollSizes(), QSize(int(4000 * zoomBefore), int(3000 * zoomBefore)));
        EXPECT_EQ(view->ScrollPosition(), scrollBefore);
        // The percentage is cut, not rounded, so 0.125 would read 12. The leading space keeps it
        // from matching the end of a longer number such as 112.
        const std::string percent = " " + std::to_string(int(zoomBefore * 100)) + " %";
        EXPECT_NE(doc->GetTitle().find(std::u16string(percent.begin(), percent.end())),
                  std::u16string::npos);
    }
}

} // namespace
