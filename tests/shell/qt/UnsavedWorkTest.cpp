// Work the program would lose without a word: the program's close asks about every picture
// whose window shows something its file does not hold.

#include "AppFakes.h"
#include "BmpFixture.h"
#include "LongWorkWait.h"
#include "ProgramTest.h"

#include "document/VemoDoc.h"
#include "image/ZuGrim.h"
#include "platform/qt/QtText.h"
#include "res/CommandIds.h"
#include "shell/qt/DocManager.h"

#include <QImage>

namespace {

class UnsavedWork : public ProgramTest {
protected:
    void SetUp() override {
        AppParts parts = QuietParts();
        auto prompter = std::make_unique<ScriptedPrompter>();
        auto files = std::make_unique<ScriptedFileDialogs>();
        auto scanner = std::make_unique<FakeScanner>();
        auto panels = std::make_unique<FakePanels>();
        m_prompter = prompter.get();
        m_files = files.get();
        m_scanner = scanner.get();
        m_panels = panels.get();
        parts.frame.prompter = std::move(prompter);
        parts.frame.fileDialogs = std::move(files);
        parts.frame.scanner = std::move(scanner);
        parts.frame.panels = std::move(panels);
        StartProgram(std::move(parts));
    }

    // Closes the program as Alt+F4 does, answering the questions it asks with answer; the
    // questions asked.
    std::vector<std::u16string> closeProgram(Prompter::Answer answer, bool& closed) {
        m_prompter->messages.clear();
        m_prompter->answers.assign(4, answer);
        closed = frame->close();
        m_prompter->answers.clear();
        return m_prompter->messages;
    }

    static std::u16string question(const std::u16string& name) {
        return u"[" + name + u"] 파일을 저장하시겠습니까?";
    }

    ScriptedPrompter* m_prompter = nullptr;
    ScriptedFileDialogs* m_files = nullptr;
    FakeScanner* m_scanner = nullptr;
    FakePanels* m_panels = nullptr;
};

// 반전변환, Ctrl+Z, save as r.bmp, Ctrl+Y: the window shows the inverted picture, which r.bmp
// does not hold, so the close asks; Ctrl+Z back to what r.bmp holds closes without a word.
TEST_F(UnsavedWork, ARedoAfterASaveAsksOnCloseAndAnUndoBackDoesNot) {
    WriteFileBytes(m_home.File("photo.bmp"), BmpFile(12, 9));
    CVemoDoc* doc = frame->Documents().OpenDocumentFile(
        ToU16String(QString::fromStdString(m_home.File("photo.bmp"))));
    ASSERT_NE(doc, nullptr);
    EXPECT_TRUE(frame->ExecuteCommand(Cmd::kInvert));
    EXPECT_TRUE(frame->ExecuteCommand(Cmd::kEditUndo));
    EXPECT_TRUE(WaitForLongWork(*frame));
    const std::u16string saved = ToU16String(QString::fromStdString(m_home.File("r.bmp")));
    m_files->saveNames = {saved};
    EXPECT_TRUE(frame->ExecuteCommand(Cmd::kFileSaveAs));
    EXPECT_TRUE(WaitForLongWork(*frame));
    ASSERT_TRUE(FileExists(m_home.File("r.bmp")));
    EXPECT_TRUE(frame->ExecuteCommand(Cmd::kEditRedo));
    EXPECT_TRUE(WaitForLongWork(*frame));
    ASSERT_EQ(doc->History().Position(), 1);

    bool closed = true;
    EXPECT_EQ(closeProgram(Prompter::kAnswerCancel, closed),
              std::vector<std::u16string>{question(saved)});
    EXPECT_FALSE(closed);
    EXPECT_TRUE(frame->ExecuteCommand(Cmd::kEditUndo));
    EXPECT_TRUE(WaitForLongWork(*frame));
    EXPECT_TRUE(closeProgram(Prompter::kAnswerCancel, closed).empty());
    EXPECT_TRUE(closed);
}

// A scan and a screen capture exist in no file: the close asks about them at once.
TEST_F(UnsavedWork, AScanAndAScreenCaptureAskOnClose) {
    const std::vector<uint8_t> file = BmpFile(7, 3);
    const std::vector<uint8_t> dib(file.begin() + 14, file.end());
    m_scanner->onAcquire = [&] { frame->OnTwainImage(dib.data(), dib.size(), 7, 3); };
    EXPECT_TRUE(frame->ExecuteCommand(Cmd::kAcquire));
    m_panels->captured = QImage(8, 6, QImage::Format_RGB32);
    m_panels->captured.fill(Qt::red);
    EXPECT_TRUE(frame->ExecuteCommand(Cmd::kScreenCapture));
    ASSERT_EQ(frame->Documents().Documents().size(), 2u);

    // 취소 ends the close at the first question; 아니오 to it asks about the second.
    bool closed = true;
    EXPECT_EQ(closeProgram(Prompter::kAnswerCancel, closed),
              std::vector<std::u16string>{question(u"스캔영상_1")});
    EXPECT_FALSE(closed);
    m_prompter->messages.clear();
    m_prompter->answers = {Prompter::kAnswerNo, Prompter::kAnswerCancel};
    EXPECT_FALSE(frame->close());
    const std::vector<std::u16string> asked = m_prompter->messages;
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[0], question(u"스캔영상_1"));
    EXPECT_EQ(asked[1].rfind(u"[Captured Image ", 0), 0u);
    EXPECT_EQ(frame->Documents().Documents().size(), 2u);
    EXPECT_TRUE(closeProgram(Prompter::kAnswerNo, closed).size() == 2u);
    EXPECT_TRUE(closed);
}

} // namespace
