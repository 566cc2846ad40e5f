#include "QtTestApp.h"

#include "dialogs/OpenGuide.h"

#include <QApplication>
#include <QFocusEvent>
#include <QTimer>
#include <QWindow>

#include <gtest/gtest.h>

namespace {

int guideWindows() {
    int count = 0;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (qobject_cast<CDlg_PositionGuide*>(w)) ++count;
    return count;
}

TEST(OpenGuide, RunsTheDispatcherOnceThoughShownAndFocusedAgain) {
    TestApplication();
    int calls = 0;
    CDlg_PositionGuide guide([&] {
        ++calls;
        // As when the browser closes and the guide comes back to the front.
        QWidget* self = QApplication::activeModalWidget();
        ASSERT_TRUE(qobject_cast<CDlg_PositionGuide*>(self));
        self->hide();
        self->show();
        QFocusEvent focus(QEvent::FocusIn);
        QApplication::sendEvent(self, &focus);
        QApplication::processEvents();
    });
    EXPECT_EQ(guide.windowTitle(), "Guide");
    EXPECT_FALSE(guide.m_bOpened);
    EXPECT_EQ(guide.exec(), QDialog::Accepted);
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(guide.m_bOpened);
    EXPECT_FALSE(guide.isVisible());
}

TEST(OpenGuide, TheCommandReturnsWithNoGuideLeftAlsoWhenCancelled) {
    TestApplication();
    for (bool cancelled : {false, true}) {
        int calls = 0;
        RunOpenGuide([&] {
            ++calls;
            EXPECT_EQ(guideWindows(), 1);
            if (cancelled) return; // the browser or open dialog closed without a choice
            QApplication::processEvents();
        });
        EXPECT_EQ(calls, 1);
        QApplication::processEvents();
        EXPECT_EQ(guideWindows(), 0);
    }
}

// Behind the browser and behind a message that a chosen file would not open, an empty
// guide on the screen would peek out; it holds the modal loop without being seen.
TEST(OpenGuide, HoldsTheDispatcherWithoutShowingOnTheScreen) {
    TestApplication();
    bool ran = false;
    RunOpenGuide([&] {
        ran = true;
        QWidget* self = QApplication::activeModalWidget();
        ASSERT_TRUE(qobject_cast<CDlg_PositionGuide*>(self));
        EXPECT_TRUE(self->isVisible());
        const QWindow* window = self->windowHandle();
        EXPECT_FALSE(window && window->isVisible());
    });
    EXPECT_TRUE(ran);
}

} // namespace
