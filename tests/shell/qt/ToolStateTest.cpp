// What the window shows of the tool follows every step that drops it, whichever command
// that was.

#include "AppFakes.h"
#include "BmpFixture.h"
#include "ProgramTest.h"

#include "document/VemoDoc.h"
#include "platform/qt/QtText.h"
#include "res/CommandIds.h"
#include "shell/qt/DialogBar.h"
#include "shell/qt/DocManager.h"

#include <QSlider>

namespace {

// Starts the program with scripted prompts and a fake clipboard, then opens a 40 by 30 bitmap so
// that tool commands have a document to work on.
class ToolState : public ProgramTest {
protected:
    void SetUp() override {
        AppParts parts = QuietParts();
        parts.frame.prompter = std::make_unique<ScriptedPrompter>();
        parts.frame.clipboard = std::make_unique<FakeAppClipboard>();
        // A fatal failure inside StartProgram only leaves that function; the wrapper makes SetUp
        // stop as well, before it uses the frame.
        ASSERT_NO_FATAL_FAILURE(StartProgram(std::move(parts)));
        const std::string path = m_home.File("photo.bmp");
        WriteFileBytes(path, BmpFile(40, 30));
        doc = frame->Documents().OpenDocumentFile(ToU16String(QString::fromStdString(path)));
        ASSERT_NE(doc, nullptr);
    }
    // Asks both the frame's record of the row and the slider itself, so a state where only one of
    // them was updated does not count as shown.
    bool rowsShown() {
        DlgBar_Thrs* bar = frame->GetDlgBar();
        return frame->m_toolOptionRows[0].enabled && bar->m_sliderOption1->isEnabled();
    }
    void chooseWand() {
        ASSERT_TRUE(frame->ExecuteCommand(Cmd::kMagicWand));
        ASSERT_EQ(frame->m_nCurTool, Cmd::kMagicWand);
        ASSERT_TRUE(rowsShown());
    }
    CVemoDoc* doc = nullptr;
};

TEST_F(ToolState, CtrlDTakesTheToolsOptionRowsWithIt) {
    chooseWand();
    ASSERT_TRUE(frame->ExecuteCommand(Cmd::kSelectNone));
    // No tool is current now; both rows and both sliders must have followed.
    EXPECT_EQ(frame->m_nCurTool, -1);
    EXPECT_FALSE(frame->m_toolOptionRows[0].enabled);
    EXPECT_FALSE(frame->m_toolOptionRows[1].enabled);
    EXPECT_FALSE(frame->GetDlgBar()->m_sliderOption1->isEnabled());
    EXPECT_FALSE(frame->GetDlgBar()->m_sliderOption2->isEnabled());
    // The tool comes back with its rows.
    chooseWand();
}

} // namespace
