/*
 * Checks the zoom and window size a view takes when it first hears kHintCanvasChanged.
 * WorkspaceView puts a CVemoView in a child window of a shown 1000 x 700 QMdiArea and sends the
 * hint before the child is shown. The tests then compare the document's zoom and title with the
 * geometry that came out.
 */
#include "ViewTestSupport.h"

#include <QMdiArea>
#include <QMdiSubWindow>

#include <gtest/gtest.h>

namespace {

// A view in a child window of a shown workspace, refitted as a freshly opened picture is.
struct WorkspaceView {
    WorkspaceView(int canvasWidth, int canvasHeight) : doc(frame.DocumentRoles()) {
        area.resize(1000, 700);
        area.show();
        (void)QTest::qWaitForWindowExposed(&area);
        EXPECT_TRUE(doc.CreateBlankImage(canvasWidth, canvasHeight, 24, 0));
        child = new QMdiSubWindow;
        view = new CVemoView(frame, doc, &tools, {});
        child->setWidget(view);
        area.addSubWindow(child);
        child->resize(400, 300);
        frame.activeView = view;
        view->OnUpdate(DocumentView::kHintCanvasChanged);
        child->show();
        QCoreApplication::processEvents();
    }
    // The members are destroyed after this body, so the frame forgets the view before area deletes
    // it.
    ~WorkspaceView() { frame.activeView = nullptr; }

    QApplication& application = TestApplication(); // before any widget
    FakeFrame frame;
    CVemoDoc doc;
    RecordingTools tools;
    // Declared after frame, doc and tools so that it is destroyed before them: it owns child,
    // child owns view, and view refers to those three.
    QMdiArea area;
    QMdiSubWindow* child = nullptr;
    CVemoView* view = nullptr;
};

TEST(VemoViewFit, APictureSmallerThanTheWorkspaceOpensWithoutScrollBarsAtFullSize) {
    WorkspaceView t(227, 149);
    EXPECT_EQ(t.doc.Zoom(), 1.0);
    EXPECT_FALSE(t.view->horizontalScrollBar()->isVisible());
    EXPECT_FALSE(t.view->verticalScrollBar()->isVisible());
    EXPECT_GE(t.view->viewport()->width(), 227);
    EXPECT_GE(t.view->viewport()->height(), 149);
    EXPECT_LE(t.view->viewport()->width(), 227 + 4);
    EXPECT_LE(t.view->viewport()->height(), 149 + 4);
    EXPECT_EQ(t.doc.GetTitle().find(u" 100 %"), t.doc.DisplayTitle().size());
}

TEST(VemoViewFit, ALargePictureOpensAtTheZoomStepThatFitsInAWindowOfUsefulSize) {
    WorkspaceView t(7795, 3122);
    // 7795 / 8 is about 974 and fits into 1000; a quarter would be about 1949.
    EXPECT_EQ(t.doc.Zoom(), 0.125);
    // 12.5 percent appears in the title without its fraction.
    EXPECT_EQ(t.doc.GetTitle().find(u" 12 %"), t.doc.DisplayTitle().size());
    const QRect inside = t.area.viewport()->rect();
    EXPECT_TRUE(inside.contains(t.child->geometry()))
        << t.child->width() << " x " << t.child->height();
    EXPECT_GE(t.view->viewport()->width(), 7795 / 8);
    EXPECT_FALSE(t.view->horizontalScrollBar()->isVisible());

    // A picture a bit too large for the workspace halves once.
    WorkspaceView wide(1200, 300);
    EXPECT_EQ(wide.doc.Zoom(), 0.5);
    // A later window of the same document keeps the zoom the user set.
    t.doc.SetZoom(1.0);
    CVemoView second(t.frame, t.doc, &t.tools, {});
    second.OnUpdate(DocumentView::kHintCanvasChanged);
    EXPECT_EQ(t.doc.Zoom(), 1.0);
}

} // namespace
