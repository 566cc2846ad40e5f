// The ways a person closes pictures and the program: a picture's own close during a long work
// waits for the work's end and then asks as a close does, and a quit that is cancelled, by
// 취소 or by a save dialog left without a name, closes nothing.

#include "AppFakes.h"
#include "BmpFixture.h"
#include "LongWorkWait.h"
#include "ProgramTest.h"

#include "document/VemoDoc.h"
#include "platform/ProgressSink.h"
#include "platform/qt/QtText.h"
#include "res/CommandIds.h"
#include "shell/qt/ChildFrame.h"
#include "shell/qt/DocManager.h"

#include <QAction>
#include <QKeySequence>
#include <QMdiSubWindow>
#include <QShortcutEvent>
#include <QStyle>
#include <QStyleOptionTitleBar>
#include <QTest>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

class ClosingPictures : public ProgramTest {
protected:
    void SetUp() override {
        AppParts parts = QuietParts();
        m_prompter = Install<ScriptedPrompter>(parts.frame.prompter);
        m_files = Install<ScriptedFileDialogs>(parts.frame.fileDialogs);
        StartProgram(std::move(parts));
        frame->show();
        frame->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(frame));
    }

    std::u16string path(const std::string& name) {
        return ToU16String(QString::fromStdString(m_home.File(name)));
    }
    // The picture name, opened; changed when asked, as a command changes it.
    CVemoDoc* open(const std::string& name, bool changed) {
        WriteFileBytes(m_home.File(name), BmpFile(40, 30));
        CVemoDoc* doc = frame->Documents().OpenDocumentFile(path(name));
        if (doc && changed) {
            EXPECT_TRUE(frame->ExecuteCommand(Cmd::kInvert));
        }
        return doc;
    }
    std::u16string question(const std::string& name) {
        return u"[" + path(name) + u"] 파일을 저장하시겠습니까?";
    }
    CChildFrame* windowOf(CVemoDoc& doc) { return frame->Documents().Children(doc).front(); }
    // A long work that runs until released is set.
    void holdWork(std::atomic<bool>& released) {
        frame->RunLongWork(
            [&released](ProgressSink*) {
                while (!released)
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                return true;
            },
            [](bool) {});
        ASSERT_TRUE(frame->LongWorkRunning());
    }

    ScriptedPrompter* m_prompter = nullptr;
    ScriptedFileDialogs* m_files = nullptr;
};

// The middle of a picture window's close box, in the main window's coordinates, as the
// window's style lays its title bar out.
QPoint closeBoxOf(QMdiSubWindow& window, QWidget& mainWindow) {
    QStyleOptionTitleBar bar;
    bar.initFrom(&window);
    bar.subControls = QStyle::SC_All;
    bar.titleBarFlags = window.windowFlags();
    bar.titleBarState = window.windowState();
    bar.rect = QRect(0, 0, window.width(),
                     window.style()->pixelMetric(QStyle::PM_TitleBarHeight, &bar, &window));
    const QRect box = window.style()->subControlRect(QStyle::CC_TitleBar, &bar,
                                                     QStyle::SC_TitleBarCloseButton, &window);
    return window.mapTo(&mainWindow, box.center());
}

// Ctrl+W as the shortcut map delivers it to the window's own close action.
void pressCloseKey(QMdiSubWindow& window) {
    const QKeySequence key(Qt::CTRL | Qt::Key_W);
    ASSERT_TRUE(QKeySequence::keyBindings(QKeySequence::Close).contains(key));
    for (QAction* action : window.findChildren<QAction*>())
        if (action->shortcuts().contains(key)) {
            QShortcutEvent press(key, 0);
            QCoreApplication::sendEvent(action, &press);
            return;
        }
    FAIL() << "the window has no close key";
}

} // namespace

// A picture's close during a work, by its close box as the window system delivers the click
// or by Ctrl+W: nothing closes or asks while the work runs; at its end the changed picture
// asks and goes with 아니오, the unchanged one goes without a word.
TEST_F(ClosingPictures, APicturesOwnCloseDuringAWorkWaitsAndThenAsks) {
    struct Case {
        const char* name;
        std::function<void(CChildFrame&)> close;
    };
    const Case cases[] = {
        {"its close box",
         [&](CChildFrame& window) {
             QTest::mouseClick(frame->windowHandle(), Qt::LeftButton, {},
                               closeBoxOf(window, *frame));
         }},
        {"Ctrl+W", [&](CChildFrame& window) { pressCloseKey(window); }},
    };
    // The close box is where the test clicks: without a work the click closes at once.
    CVemoDoc* spare = open("spare.bmp", false);
    ASSERT_NE(spare, nullptr);
    QTest::mouseClick(frame->windowHandle(), Qt::LeftButton, {},
                      closeBoxOf(*windowOf(*spare), *frame));
    ASSERT_TRUE(WaitUntil([&] { return frame->Documents().Documents().empty(); }));
    spare = open("spare.bmp", false);
    ASSERT_NE(spare, nullptr);
    pressCloseKey(*windowOf(*spare));
    ASSERT_TRUE(WaitUntil([&] { return frame->Documents().Documents().empty(); }));

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const bool changed : {true, false}) {
            SCOPED_TRACE(changed ? "changed" : "unchanged");
            CVemoDoc* doc = open("photo.bmp", changed);
            ASSERT_NE(doc, nullptr);
            CChildFrame* window = windowOf(*doc);
            m_prompter->messages.clear();
            m_prompter->answers = {Prompter::kAnswerNo};
            std::atomic<bool> released{false};
            holdWork(released);
            c.close(*window);
            QCoreApplication::processEvents();
            EXPECT_TRUE(m_prompter->messages.empty());
            EXPECT_EQ(frame->Documents().Documents(), std::vector<CVemoDoc*>{doc});
            released = true;
            ASSERT_TRUE(WaitForLongWork(*frame));
            ASSERT_TRUE(WaitUntil([&] { return frame->Documents().Documents().empty(); }));
            if (changed)
                EXPECT_EQ(m_prompter->messages, std::vector<std::u16string>{question("photo.bmp")});
            else
                EXPECT_TRUE(m_prompter->messages.empty());
            m_prompter->answers.clear();
        }
    }
}

// 종료 and the main window's close with three pictures, the middle one changed: 취소 ends
// the quit with all three open, and so does 아니오 to one and 취소 to the next.
TEST_F(ClosingPictures, ACancelledQuitClosesNothing) {
    struct Case {
        const char* name;
        std::function<void()> quit;
        std::vector<Prompter::Answer> answers;
        std::vector<std::string> asked;
    };
    const Case cases[] = {
        {"종료, 취소", [&] { EXPECT_TRUE(frame->ExecuteCommand(Cmd::kAppExit)); },
         {Prompter::kAnswerCancel},
         {"middle.bmp"}},
        {"the main window's close, 취소", [&] { EXPECT_FALSE(frame->close()); },
         {Prompter::kAnswerCancel},
         {"middle.bmp"}},
        {"종료, 아니오 then 취소", [&] { EXPECT_TRUE(frame->ExecuteCommand(Cmd::kAppExit)); },
         {Prompter::kAnswerNo, Prompter::kAnswerCancel},
         {"middle.bmp", "last.bmp"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (CVemoDoc* left : frame->Documents().Documents())
            frame->Documents().CloseDocument(*left);
        CVemoDoc* first = open("first.bmp", false);
        CVemoDoc* middle = open("middle.bmp", true);
        CVemoDoc* last = open("last.bmp", c.asked.size() > 1);
        ASSERT_TRUE(first && middle && last);
        m_prompter->messages.clear();
        m_prompter->answers.assign(c.answers.begin(), c.answers.end());
        c.quit();
        QCoreApplication::processEvents();
        std::vector<std::u16string> asked;
        for (const std::string& name : c.asked)
            asked.push_back(question(name));
        EXPECT_EQ(m_prompter->messages, asked);
        EXPECT_EQ(frame->Documents().Documents(), (std::vector<CVemoDoc*>{first, middle, last}));
        for (CVemoDoc* doc : {first, middle, last})
            EXPECT_FALSE(frame->Documents().Children(*doc).empty());
        EXPECT_TRUE(middle->HasHistory());
        EXPECT_TRUE(frame->isVisible());
    }
    m_prompter->answers.clear();
}

// The main window's close with two changed pictures, 예 and then Escape in the save dialog:
// the quit ends there, both open and unsaved, the second never asked.
TEST_F(ClosingPictures, ASaveDialogLeftWithoutANameEndsTheQuit) {
    CVemoDoc* first = open("first.bmp", true);
    CVemoDoc* second = open("second.bmp", true);
    ASSERT_TRUE(first && second);
    m_prompter->answers = {Prompter::kAnswerYes, Prompter::kAnswerNo};
    m_files->saveNames = {u""};
    EXPECT_FALSE(frame->close());
    QCoreApplication::processEvents();
    EXPECT_FALSE(frame->LongWorkRunning());
    EXPECT_EQ(m_prompter->messages, std::vector<std::u16string>{question("first.bmp")});
    EXPECT_EQ(m_files->saveRuns, 1);
    EXPECT_EQ(frame->Documents().Documents(), (std::vector<CVemoDoc*>{first, second}));
    EXPECT_TRUE(first->HasHistory());
    EXPECT_TRUE(second->HasHistory());
    EXPECT_TRUE(frame->isVisible());
    m_prompter->answers.clear();
}

// 예 saves the first on the worker before the second is asked; 취소 to the second then keeps
// both open, the first saved under its new name.
TEST_F(ClosingPictures, ACancelAfterASaveKeepsTheSavedPictureOpen) {
    CVemoDoc* first = open("first.bmp", true);
    CVemoDoc* second = open("second.bmp", true);
    ASSERT_TRUE(first && second);
    m_prompter->answers = {Prompter::kAnswerYes, Prompter::kAnswerCancel};
    m_files->saveNames = {path("saved.bmp")};
    EXPECT_FALSE(frame->close());
    ASSERT_TRUE(frame->LongWorkRunning());
    ASSERT_TRUE(WaitForLongWork(*frame));
    ASSERT_TRUE(WaitUntil([&] { return m_prompter->messages.size() == 2; }));
    QCoreApplication::processEvents();
    EXPECT_EQ(m_prompter->messages,
              (std::vector<std::u16string>{question("first.bmp"), question("second.bmp")}));
    EXPECT_TRUE(FileExists(m_home.File("saved.bmp")));
    EXPECT_EQ(frame->Documents().Documents(), (std::vector<CVemoDoc*>{first, second}));
    EXPECT_FALSE(first->HasHistory());
    EXPECT_TRUE(frame->isVisible());
    m_prompter->answers.clear();
}
