// Mouse events go through the windows, so Qt's own grabs decide who receives them.
#define QTEST_QPA_MOUSE_HANDLING

#include "EventWaits.h"
#include "TestSupport.h"
#include "ViewTestSupport.h"
#include "res/CommandIds.h"

#include <QElapsedTimer>

#include <gtest/gtest.h>

namespace {

// Runs the event loop until done() holds, waiting for events (timers) rather than sleeping.
template <typename Done> bool processUntil(Done done) {
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < kHangMilliseconds)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    return done();
}

struct TwoViews {
    TwoViews() : docA(frame.DocumentRoles()), docB(frame.DocumentRoles()) {
        TestApplication();
        frame.m_crBackground = 0x808080;
        frame.m_strChildTitle = u"A";
        EXPECT_TRUE(docA.CreateBlankImage(300, 200, 24, 2));
        frame.m_strChildTitle = u"B";
        EXPECT_TRUE(docB.CreateBlankImage(300, 200, 24, 2));
        a = std::make_unique<CVemoView>(frame, docA, &toolsA, CVemoView::Hooks{});
        b = std::make_unique<CVemoView>(frame, docB, &toolsB, CVemoView::Hooks{});
        a->setGeometry(0, 0, 400, 300);
        b->setGeometry(600, 0, 400, 300);
        frame.activeView = a.get();
        for (CVemoView* v : {a.get(), b.get()}) {
            v->show();
            (void)QTest::qWaitForWindowExposed(v);
            v->OnUpdate(DocumentView::kHintCanvasChanged);
        }
        a->activateWindow();
        a->setFocus();
    }
    ~TwoViews() {
        frame.activeView = nullptr;
        a.reset();
        b.reset();
    }
    // A point of B's viewport in A's viewport coordinates.
    QPoint inB(QPoint p) const {
        return a->viewport()->mapFromGlobal(b->viewport()->mapToGlobal(p));
    }

    FakeFrame frame;
    CVemoDoc docA, docB;
    RecordingTools toolsA, toolsB;
    std::unique_ptr<CVemoView> a, b;
};

TEST(VemoViewDrag, ALayerDraggedFromOneViewIntoAnotherIsPastedAndKeepsMoving) {
    TwoViews t;
    t.frame.m_nCurTool = Cmd::kMove;
    QWidget* portA = t.a->viewport();
    QTest::mousePress(portA, Qt::LeftButton, {}, QPoint(100, 100));
    QTest::mouseMove(portA, QPoint(130, 110));
    QTest::mouseMove(portA, QPoint(160, 120));
    EXPECT_EQ(t.toolsA.offset, (Point{60, 20}));

    // Out of A (Qt still sends the moves to A) and over B.
    QTest::mouseMove(portA, QPoint(420, 120));
    EXPECT_TRUE(t.frame.m_bDragCopyPending);
    EXPECT_TRUE(t.a->m_bDraggedOut);
    EXPECT_EQ(t.toolsA.offset, (Point{0, 0}));
    EXPECT_EQ(t.toolsA.copies, 1);
    QTest::mouseMove(portA, t.inB(QPoint(50, 60)));
    EXPECT_EQ(t.toolsA.offset, (Point{0, 0})) << "moves outside A no longer move A's layer";
    ASSERT_TRUE(processUntil([&] { return t.toolsB.pastes == 1; }))
        << "the hover timer did not paste into B";
    EXPECT_FALSE(t.frame.m_bDragCopyPending);
    EXPECT_TRUE(t.b->m_bMoveArmed);

    // The rest of the drag still arrives where Qt's implicit grab sends it, and goes to B.
    QTest::mouseMove(portA, t.inB(QPoint(60, 60)));
    QTest::mouseMove(portA, t.inB(QPoint(90, 75)));
    QTest::mouseMove(portA, t.inB(QPoint(100, 80)));
    EXPECT_EQ(t.toolsB.offset, (Point{40, 20}));
    EXPECT_EQ(t.toolsA.offset, (Point{0, 0}));
    QTest::mouseRelease(portA, Qt::LeftButton, {}, t.inB(QPoint(100, 80)));
    EXPECT_EQ(t.docB.StepName(t.docB.History().Position()), u"전체영상 위치이동");
    EXPECT_FALSE(t.b->m_bMoveArmed);
    EXPECT_FALSE(t.frame.m_bDragCopyPending);
    EXPECT_EQ(QWidget::mouseGrabber(), nullptr);
    EXPECT_TRUE(t.b->hasFocus() || QApplication::focusWidget() == t.b.get());
    EXPECT_EQ(t.toolsA.copies, 1);
    EXPECT_EQ(t.toolsB.pastes, 1);
}

TEST(VemoViewDrag, LeavingWithoutReachingAViewPastesNothingAndAPlainMoveClearsThePendingCopy) {
    TwoViews t;
    t.frame.m_nCurTool = Cmd::kMove;
    QWidget* portA = t.a->viewport();
    QTest::mousePress(portA, Qt::LeftButton, {}, QPoint(100, 100));
    QTest::mouseMove(portA, QPoint(120, 100));
    QTest::mouseMove(portA, QPoint(500, 100)); // between the two windows
    EXPECT_TRUE(t.frame.m_bDragCopyPending);
    QCoreApplication::processEvents();
    EXPECT_EQ(t.toolsB.pastes, 0);
    QTest::mouseRelease(portA, Qt::LeftButton, {}, QPoint(500, 100));
    EXPECT_FALSE(t.frame.m_bDragCopyPending);
    EXPECT_FALSE(t.a->m_bDraggedOut);
    // The layer panel's drag-out arrives the same way; only a pending copy is pasted.
    EXPECT_FALSE(t.b->ArriveFromDrag());
    t.frame.m_bDragCopyPending = true;
    QTest::mouseMove(t.b->viewport(), QPoint(20, 20));
    EXPECT_FALSE(t.frame.m_bDragCopyPending);
    t.frame.m_bDragCopyPending = true;
    EXPECT_TRUE(t.b->ArriveFromDrag());
    EXPECT_EQ(t.toolsB.pastes, 1);
    t.b->viewport()->releaseMouse();
}

} // namespace
