// Where a document window opens: wholly inside the workspace and in front, whatever its
// picture and whatever was opened before, so that the window a person sees in front is the
// one the commands go to.

#include "AppFakes.h"
#include "BmpFixture.h"
#include "LongWorkWait.h"
#include "ProgramTest.h"

#include "document/VemoDoc.h"
#include "platform/qt/QtText.h"
#include "res/CommandIds.h"
#include "shell/qt/ChildFrame.h"
#include "shell/qt/DocManager.h"

#include <QAbstractScrollArea>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QScrollBar>

#include <string>

namespace {

// The new-picture dialog answers with the size a step asks for; the open dialog with a file.
class SizedNewDialogs : public ScriptedFileDialogs {
public:
    bool RunNewImageDialog(const PanelRoles& roles) override {
        DialogAnswers& frame = roles.roles.answers;
        frame.m_nNewWidth = width;
        frame.m_nNewHeight = height;
        frame.m_nNewImageMode = 0;
        frame.m_nNewImageBits = 24;
        return true;
    }
    int width = 450;
    int height = 450;
};

enum class Making { NewPicture, OpenFile, NewWindow };

struct PlacementStep {
    const char* what;
    Making making;
    int newWidth = 0;
    int newHeight = 0;
};

class ChildPlacement : public ProgramTest {
protected:
    void SetUp() override {
        AppParts parts = QuietParts();
        auto dialogs = std::make_unique<SizedNewDialogs>();
        m_dialogs = dialogs.get();
        parts.frame.fileDialogs = std::move(dialogs);
        parts.frame.prompter = std::make_unique<ScriptedPrompter>();
        parts.frame.clipboard = std::make_unique<FakeAppClipboard>();
        ASSERT_NO_FATAL_FAILURE(StartProgram(std::move(parts)));
        m_small = m_home.File("small.bmp");
        WriteFileBytes(m_small, BmpFile(64, 48));
    }

    void Run(const PlacementStep& step) {
        switch (step.making) {
        case Making::NewPicture:
            m_dialogs->width = step.newWidth;
            m_dialogs->height = step.newHeight;
            ASSERT_TRUE(frame->ExecuteCommand(Cmd::kFileNew));
            break;
        case Making::OpenFile:
            m_dialogs->toOpen = {ToU16String(QString::fromStdString(m_small))};
            ASSERT_TRUE(frame->ExecuteCommand(Cmd::kFileOpen));
            EXPECT_TRUE(WaitForLongWork(*frame));
            break;
        case Making::NewWindow:
            ASSERT_TRUE(frame->ExecuteCommand(Cmd::kWindowNew));
            break;
        }
        QCoreApplication::processEvents();
    }

    // The window in front is whole in the workspace, takes the commands and shows the
    // document that was made last, or the one it is another window of.
    void ExpectInFrontAndInside(const PlacementStep& step, size_t documents, CVemoDoc* shown) {
        SCOPED_TRACE(step.what);
        QMdiArea& area = frame->GetMdiArea();
        CChildFrame* active = frame->Documents().ActiveChild();
        ASSERT_NE(active, nullptr);
        ASSERT_EQ(frame->Documents().Documents().size(), documents);
        EXPECT_EQ(&active->GetDocument(), shown);
        EXPECT_EQ(frame->GetActiveVemoDoc(), &active->GetDocument());
        EXPECT_TRUE(active->isVisible());
        const QRect inside = area.viewport()->rect();
        EXPECT_TRUE(inside.contains(active->frameGeometry()))
            << "window " << active->frameGeometry().x() << ", " << active->frameGeometry().y()
            << " " << active->frameGeometry().width() << " x " << active->frameGeometry().height()
            << " in " << inside.width() << " x " << inside.height();
        const QList<QMdiSubWindow*> stack = area.subWindowList(QMdiArea::StackingOrder);
        ASSERT_FALSE(stack.isEmpty());
        EXPECT_EQ(stack.back(), active) << "the active window is the top one";
        // Fitted in the whole workspace, the window shows all of the zoomed picture.
        auto* view = qobject_cast<QAbstractScrollArea*>(active->GetViewWidget());
        ASSERT_NE(view, nullptr);
        EXPECT_FALSE(view->horizontalScrollBar()->isVisible());
        EXPECT_FALSE(view->verticalScrollBar()->isVisible());
    }

    SizedNewDialogs* m_dialogs = nullptr;
    std::string m_small;
};

TEST_F(ChildPlacement, EveryNewOrOpenedWindowOpensInsideTheWorkspaceInFront) {
    const PlacementStep steps[] = {
        {"new 4000 x 4000", Making::NewPicture, 4000, 4000},
        {"open a small file", Making::OpenFile},
        {"new 450 x 450", Making::NewPicture, 450, 450},
        {"new 2000 x 1500", Making::NewPicture, 2000, 1500},
        {"new 1000 x 800", Making::NewPicture, 1000, 800},
        {"new 3000 x 3000", Making::NewPicture, 3000, 3000},
        {"another window of the 3000 x 3000 picture", Making::NewWindow},
        {"new 700 x 600", Making::NewPicture, 700, 600},
    };
    size_t documents = 0;
    for (const PlacementStep& step : steps) {
        CVemoDoc* before = frame->GetActiveVemoDoc();
        ASSERT_NO_FATAL_FAILURE(Run(step));
        if (step.making != Making::NewWindow) ++documents;
        CVemoDoc* shown =
            step.making == Making::NewWindow ? before : frame->Documents().Documents().back();
        ExpectInFrontAndInside(step, documents, shown);
    }
}

} // namespace
