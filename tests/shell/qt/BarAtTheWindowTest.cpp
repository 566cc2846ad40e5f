// The dialog bar in the running program: its progress shows from a long work's start to its
// end, whichever window started the work, and with nothing in progress its timers rest.

#include "AppFakes.h"
#include "BmpFixture.h"
#include "LongWorkWait.h"
#include "ProgramTest.h"

#include "document/VemoDoc.h"
#include "platform/ProgressSink.h"
#include "platform/qt/QtText.h"
#include "shell/qt/DialogBar.h"
#include "shell/qt/DocManager.h"

#include <QAbstractAnimation>
#include <QProgressBar>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace {

class BarAtTheWindow : public ProgramTest {
protected:
    void SetUp() override {
        AppParts parts = QuietParts();
        m_prompter = Install<ScriptedPrompter>(parts.frame.prompter);
        StartProgram(std::move(parts));
        frame->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(frame));
        m_bar = frame->GetDlgBar();
        ASSERT_NE(m_bar, nullptr);
    }

    std::u16string path(const std::string& name) {
        return ToU16String(QString::fromStdString(m_home.File(name)));
    }
    // The animations of the bar's controls that run now (the style's moving bar).
    int runningAnimations() const {
        int running = 0;
        for (const QAbstractAnimation* animation : m_bar->findChildren<QAbstractAnimation*>())
            if (animation->state() == QAbstractAnimation::Running) ++running;
        return running;
    }
    // The intervals of the bar's timers that run now, shortest first.
    std::vector<int> runningTimers() const {
        std::vector<int> intervals;
        for (const QTimer* timer : m_bar->findChildren<QTimer*>())
            if (timer->isActive()) intervals.push_back(timer->interval());
        std::sort(intervals.begin(), intervals.end());
        return intervals;
    }

    ScriptedPrompter* m_prompter = nullptr;
    DlgBar_Thrs* m_bar = nullptr;
};

// The command update's 200 ms is the bar's one timer at rest, before a picture opens, after
// an open's work and after any other work; a work's percents are painted only meanwhile.
TEST_F(BarAtTheWindow, TheBarsTimersRestWhileNothingIsInProgress) {
    const std::vector<int> atRest{200};
    EXPECT_EQ(runningTimers(), atRest);
    WriteFileBytes(m_home.File("photo.bmp"), BmpFile(40, 30));
    frame->Documents().OpenDocumentFileAsLongWork(path("photo.bmp"));
    ASSERT_TRUE(frame->LongWorkRunning());
    EXPECT_GT(runningTimers().size(), atRest.size());
    ASSERT_TRUE(WaitUntil([&] { return runningAnimations() > 0; })); // the bar moves
    ASSERT_TRUE(WaitForLongWork(*frame));
    ASSERT_EQ(frame->Documents().Documents().size(), 1u);
    EXPECT_EQ(runningTimers(), atRest);
    EXPECT_TRUE(WaitUntil([&] { return runningAnimations() == 0; }));

    std::atomic<bool> released{false};
    frame->RunLongWork(
        [&released](ProgressSink* sink) {
            sink->SetProgress(40);
            while (!released)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            return true;
        },
        [](bool) {});
    ASSERT_TRUE(WaitUntil([&] { return m_bar->m_wndProgress->value() == 40; }));
    EXPECT_GT(runningTimers().size(), atRest.size());
    released = true;
    ASSERT_TRUE(WaitForLongWork(*frame));
    EXPECT_EQ(runningTimers(), atRest);
    EXPECT_TRUE(WaitUntil([&] { return runningAnimations() == 0; }));
    EXPECT_EQ(m_bar->m_wndProgress->value(), 0);
    EXPECT_TRUE(m_prompter->messages.empty());
}

} // namespace
