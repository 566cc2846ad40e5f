// The settings dialog, the print preview, the one-click panel and the screen capture as
// the program's frame reaches them through its commands.
#include "dialogs/CaptureDialog.h"
#include "dialogs/OneClickPanel.h"
#include "dialogs/PrintPreviewDialog.h"
#include "dialogs/ProgramPanels.h"
#include "dialogs/SettingsDialog.h"

#include "AppFakes.h"
#include "EventWaits.h"
#include "ProgramPanelFakes.h"
#include "ProgramFrame.h"
#include "ProgramTest.h"
#include "QtTestApp.h"
#include "LongWorkWait.h"
#include "TestSupport.h"
#include "image/ZuGrim.h"
#include "platform/Locations.h"
#include "platform/qt/QtText.h"
#include "res/CommandIds.h"
#include "res/DialogIds.h"
#include "res/ResourceIds.h"
#include "shell/Settings.h"
#include "shell/qt/Artwork.h"
#include "shell/qt/ChildFrame.h"
#include "shell/qt/DocManager.h"
#include "shell/qt/MainFrame.h"
#include "shell/qt/ProgramParts.h"
#include "shell/qt/ShadeButton.h"
#include "shell/qt/VemoView.h"

#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QPrinter>
#include <QProcess>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>

namespace {

// A screen of 320 x 200 whose pixel at column x, row y is 0xFF000000 | x << 8 | y.
class ScreenOfNumbers : public WindowSource {
public:
    std::vector<TopLevelWindow> ListWindows() override { return {}; }
    std::optional<Rect> WindowRect(WindowId) override { return std::nullopt; }
    Rect ScreenRect() override { return Rect{0, 0, 320, 200}; }
    void Raise(WindowId) override {}
    // The surface counts from its own corner, but the values count from the screen's, so a grab of
    // a part still tells where it came from. Column 17, row 9 gives 0xFF001109. Rows stay below
    // 200 and fit the low byte; columns above 255 run over into bit 16.
    bool Grab(const Rect& rect, Surface& pixels) override {
        pixels = Surface(rect.Width(), rect.Height());
        for (int y = 0; y < rect.Height(); ++y)
            for (int x = 0; x < rect.Width(); ++x)
                pixels.Row(y)[x] =
                    0xFF000000u | uint32_t(rect.left + x) << 8 | uint32_t(rect.top + y);
        return true;
    }
};

class ProgramWindowsTest : public ProgramTest {
protected:
    void SetUp() override {
        AppParts parts = QuietParts();
        parts.runModal = nullptr; // these tests answer the program's dialogs themselves
        auto panels = ProgramPanelsWithFakeMovieWindows();
        panels->SetWindowSource(std::make_unique<ScreenOfNumbers>());
        // Borrowed before the move hands the panels to the program, so that a test can still
        // change the window source after the start.
        m_panels = panels.get();
        parts.frame.panels = std::move(panels);
        m_prompter = Install<ScriptedPrompter>(parts.frame.prompter);
        ASSERT_NO_FATAL_FAILURE(StartProgram(std::move(parts)));
        frame->show();
    }
    // Passes the size through the frame's new-picture fields, which keep it afterwards. The result
    // can be null, so a test that uses the document checks it first.
    CVemoDoc* openDocument(int width, int height) {
        frame->m_nNewWidth = width;
        frame->m_nNewHeight = height;
        return frame->Documents().OpenNewDocument();
    }
    CDlg_OneClickDica* panel() {
        return dynamic_cast<CDlg_OneClickDica*>(frame->Panel(PanelKind::OneClick));
    }
    // A failed ASSERT leaves only this helper: the failure is recorded, but the calling test runs
    // on. The visibility check means that a button of another page needs its tab made current
    // before the click.
    void click(int commandId) {
        CShadeButton* button = panel()->CommandButton(commandId);
        ASSERT_NE(button, nullptr) << commandId;
        ASSERT_TRUE(button->isVisible()) << commandId;
        QTest::mouseClick(button, Qt::LeftButton);
    }

    ProgramPanels* m_panels = nullptr;
    ScriptedPrompter* m_prompter = nullptr;
};

TEST_F(ProgramWindowsTest, SettingsRunThroughTheFrameAndOkWritesThem) {
    frame->m_nGridGap = -12;
    frame->m_bShowGrid = false;
    // Queued before the command runs, because the modal dialog holds ExecuteCommand until it
    // closes. The steps inside run from the dialog's own event loop.
    OnNextDialog([](QWidget* modal) {
        auto* dialog = dynamic_cast<CDlg_SetEnvironment*>(modal);
        ASSERT_NE(dialog, nullptr);
        dialog->TabBar()->setCurrentIndex(3);
        // One click on this arrow takes the gap from -12 to -13. Return then accepts the dialog,
        // and the frame's field is read only after the command has come back.
        QTest::mouseClick(dialog->GapSpin()->Arrow(true), Qt::LeftButton);
        QTest::keyClick(dialog, Qt::Key_Return);
    });
    ASSERT_TRUE(frame->ExecuteCommand(Cmd::kSettings));
    EXPECT_EQ(frame->m_nGridGap, -13);

    // While the free-transform strip is up the command opens nothing.
    frame->CreatePanel(PanelKind::FreeTransform)->show();
    bool opened = false;
    // Watches for a dialog that must not come. Should one open, the timer fires in its loop and
    // closes it, so the test fails on the flag and does not hang.
    QTimer::singleShot(0, [&opened] {
        if (QWidget* modal = QApplication::activeModalWidget()) {
            opened = true;
            modal->close();
        }
    });
    frame->ExecuteCommand(Cmd::kSettings);
    // With no modal loop to run it, the queued timer gets its turn here, before the flag is read.
    QCoreApplication::processEvents();
    EXPECT_FALSE(opened);
}

TEST_F(ProgramWindowsTest, PrintFromThePreviewGoesToOnePageAtTheChosenResolution) {
    CVemoDoc* doc = openDocument(300, 150);
    ASSERT_NE(doc, nullptr);
    auto* view = dynamic_cast<CVemoView*>(frame->Documents().ActiveChild()->GetViewWidget());
    ASSERT_NE(view, nullptr);
    // The printer the print setup sets up is the one the view prints on.
    const QString pdf = QString::fromStdString(m_home.File("out.pdf"));
    QPrinter& printer = m_app->Printer();
    // Output to a PDF file needs no real printer and leaves something whose pages can be counted.
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(pdf);

    // The bitmap is written on the worker; the dialog opens once the work has ended, and
    // the bitmap goes when it closes.
    const auto previewOnceWritten = [this](std::function<void(QWidget*)> answer) {
        ASSERT_TRUE(frame->LongWorkRunning());
        // The answer is queued only once the work has ended. A zero timer set now would fire
        // during the wait below, find no modal dialog and fail its own check.
        frame->AfterLongWork([answer] { OnNextDialog(answer); });
        ASSERT_TRUE(WaitForLongWork(*frame));
        // The missing bitmap is the sign that the dialog has closed, so the checks after this
        // helper see what the dialog left behind.
        ASSERT_TRUE(WaitUntil([] { return !FileExists(Locations::TempFilePath("ttemp.bmp")); }))
            << "the bitmap is gone";
    };
    ASSERT_TRUE(frame->ExecuteCommand(Cmd::kFilePrintPreview));
    previewOnceWritten([this](QWidget* modal) {
        auto* dialog = dynamic_cast<CDlg_Print_Preview*>(modal);
        ASSERT_NE(dialog, nullptr);
        EXPECT_FALSE(dialog->Preview()->Picture().isNull()) << "the bitmap was read";
        // The printer dialog stays out of the test: the same print without it.
        dialog->m_print = [this] { frame->ExecuteCommand(Cmd::kFilePrintDirect); };
        dialog->DpiEdit()->setText(QStringLiteral("150"));
        QTest::mouseClick(dialog->PrintButton(), Qt::LeftButton);
        EXPECT_TRUE(dialog->isVisible());
        // The page is painted as the window's long work: the dialog's buttons wait for it.
        ASSERT_TRUE(frame->LongWorkRunning());
        // This click comes while the page is still being painted and must do nothing. The same
        // click after the wait closes the dialog, which shows that the work alone held it back.
        QTest::mouseClick(dialog->CloseButton(), Qt::LeftButton);
        EXPECT_TRUE(dialog->isVisible());
        ASSERT_TRUE(WaitForLongWork(*frame));
        QTest::mouseClick(dialog->CloseButton(), Qt::LeftButton);
    });
    // The 150 typed into the dialog has reached both axes of the document, not just the print job.
    EXPECT_EQ(doc->Engine()->m_nXDpi, 150);
    EXPECT_EQ(doc->Engine()->m_nYDpi, 150);
    QProcess info;
    info.start("pdfinfo", {pdf});
    // False as well when the tool cannot be started, so a machine without it fails here with the
    // hint and not at the page count.
    ASSERT_TRUE(info.waitForFinished(30000)) << "pdfinfo (poppler-utils) is needed";
    // The line break straight after the 1 matters: without it, 10 or 12 pages would match too.
    EXPECT_TRUE(QString::fromUtf8(info.readAllStandardOutput())
                    .contains(QRegularExpression("Pages:\\s+1\\n")));

    // Closing without printing changes nothing.
    frame->ExecuteCommand(Cmd::kFilePrintPreview);
    previewOnceWritten([](QWidget* modal) {
        auto* dialog = dynamic_cast<CDlg_Print_Preview*>(modal);
        ASSERT_NE(dialog, nullptr);
        // A value other than the stored 150, so that the check below can tell a dropped edit from
        // a kept one.
        dialog->DpiEdit()->setText(QStringLiteral("600"));
        QTest::keyClick(dialog, Qt::Key_Escape);
    });
    EXPECT_EQ(doc->Engine()->m_nXDpi, 150);
}

TEST_F(ProgramWindowsTest, PrintPreviewWithoutADocumentWritesNoFile) {
    bool opened = false;
    QTimer::singleShot(0, [&opened] { opened = QApplication::activeModalWidget() != nullptr; });
    // Called directly, not through ExecuteCommand, so that the handler itself meets the missing
    // document.
    frame->OnFilePrintPreview();
    QCoreApplication::processEvents();
    EXPECT_FALSE(opened);
    EXPECT_FALSE(FileExists(Locations::TempFilePath("ttemp.bmp")));
}

TEST_F(ProgramWindowsTest, PrintPreviewWhosePictureCannotBeWrittenSaysWhy) {
    ASSERT_NE(openDocument(120, 80), nullptr);
    // A folder where the picture would go: the write cannot take its name.
    const std::string path = Locations::TempFilePath("ttemp.bmp");
    ASSERT_FALSE(path.empty());
    // Returns false when the folder is already there, so this also makes sure that no earlier run
    // left one behind.
    ASSERT_TRUE(std::filesystem::create_directory(path));
    bool opened = false;
    frame->OnFilePrintPreview();
    // Looked at once what follows the failed write has run: a preview would be open then.
    frame->AfterLongWork([&opened] {
        // One more turn of the event loop lies between the end of the work and the look, which
        // gives a wrongly opened preview the time to become the active modal window. It is closed
        // so that the test can end.
        QTimer::singleShot(0, [&opened] {
            opened = QApplication::activeModalWidget() != nullptr;
            if (QWidget* modal = QApplication::activeModalWidget()) modal->close();
        });
    });
    ASSERT_TRUE(WaitForLongWork(*frame));
    ASSERT_TRUE(WaitUntil([&] { return !m_prompter->messages.empty(); }));
    QCoreApplication::processEvents();
    // Removed ahead of the checks, so that a failed one does not leave a folder under the name the
    // preview bitmap needs.
    std::filesystem::remove(path);
    EXPECT_FALSE(opened);
    ASSERT_EQ(m_prompter->messages.size(), 1u);
    // rfind with position 0 can only match at the start, so this tests the opening words and
    // leaves the rest of the message free.
    EXPECT_EQ(m_prompter->messages[0].rfind(u"인쇄 미리 보기용 그림을 만들 수 없습니다.", 0), 0u)
        << ToQString(m_prompter->messages[0]).toStdString();
}

TEST_F(ProgramWindowsTest, ASmallPicturesWindowIsWideEnoughForItsTitle) {
    // As a small piece cut to a new picture opens.
    ASSERT_NE(openDocument(30, 20), nullptr);
    QCoreApplication::processEvents();
    CChildFrame* child = frame->Documents().ActiveChild();
    ASSERT_NE(child, nullptr);
    ASSERT_FALSE(child->windowTitle().isEmpty());
    const int text = QFontMetrics(child->font()).horizontalAdvance(child->windowTitle());
    // The title's own width plus a margin: a title 100 pixels wide needs a window of at least 161.
    // The 30 pixel picture alone would not give that.
    EXPECT_GT(child->width(), text + 60) << child->windowTitle().toStdString();
}

TEST_F(ProgramWindowsTest, OneClickPanelHasItsButtonsOnTheirPages) {
    ASSERT_NE(panel(), nullptr) << "made at start";
    EXPECT_FALSE(panel()->isVisible());
    EXPECT_TRUE(panel()->windowFlags() & Qt::Tool);
    EXPECT_EQ(panel()->parentWidget(), frame);
    ASSERT_EQ(CDlg_OneClickDica::Buttons().size(), 21u);
    frame->OnOneClickPanel();
    ASSERT_TRUE(panel()->isVisible());
    EXPECT_EQ(panel()->windowTitle(), QStringLiteral("포토 간편 편집"));
    for (int page = 0; page < 3; ++page) {
        panel()->Tabs()->setCurrentIndex(page);
        for (const auto& b : CDlg_OneClickDica::Buttons()) {
            CShadeButton* button = panel()->CommandButton(b.commandId);
            ASSERT_NE(button, nullptr);
            // A negative page marks a button that shows on all three pages; the others show on
            // their own page alone.
            EXPECT_EQ(button->isVisible(), b.page < 0 || b.page == page) << b.commandId;
            // The table holds edges while QRect takes a size, hence the differences: left 10 and
            // right 50 would give a width of 40.
            EXPECT_EQ(button->geometry(), QRect(b.left, b.top, b.right - b.left, b.bottom - b.top));
            EXPECT_TRUE(
                QFile::exists(QStringLiteral(BRISCA_SOURCE_DIR "/res/icons/%1.svg").arg(b.icon)))
                << "icon " << b.icon;
            // An entry may have a null tooltip, which must come out as an empty one.
            EXPECT_EQ(button->toolTip(), b.tooltip ? ToQString(b.tooltip) : QString())
                << b.commandId;
        }
    }
    // The colour page's labels name its four buttons and, once shown, let clicks through.
    panel()->Tabs()->setCurrentIndex(1);
    panel()->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(panel()));
    QStringList labels;
    for (QWidget* w : panel()->PageWidgets(1))
        if (auto* label = qobject_cast<QLabel*>(w)) {
            labels << label->text();
            EXPECT_TRUE(label->testAttribute(Qt::WA_TransparentForMouseEvents));
        }
    EXPECT_TRUE(labels.contains(QStringLiteral("자동분포       명도·대비")));
    EXPECT_TRUE(labels.contains(QStringLiteral("RGB 조정      분포조정")));
    for (int id : {Cmd::kAutoColor, Cmd::kBrightContrast, Cmd::kColorAdjust, Cmd::kHistogram}) {
        CShadeButton* button = panel()->CommandButton(id);
        // The point is in the panel's coordinates, as a child's geometry is. childAt passes over
        // widgets that are transparent for mouse events, so a label lying across a button gives
        // way to it only with that attribute set.
        EXPECT_EQ(panel()->childAt(button->geometry().center()), button) << id;
    }
}

TEST_F(ProgramWindowsTest, OneClickPanelComesBackOnItsPageAndPlace) {
    frame->OnOneClickPanel();
    panel()->Tabs()->setCurrentIndex(2);
    panel()->setGeometry(QRect(140, 160, 360, 330));
    // Read back, not taken from the rectangle asked for, as the window may have settled on a
    // slightly different one.
    const QRect placed = panel()->geometry();
    // The command toggles: this call hides the panel, and the next one must bring it back with its
    // page and place.
    frame->ExecuteCommand(Cmd::kOneClickPanel);
    EXPECT_FALSE(panel()->isVisible());
    frame->ExecuteCommand(Cmd::kOneClickPanel);
    ASSERT_TRUE(panel()->isVisible());
    EXPECT_EQ(panel()->m_nCurPage, 2);
    EXPECT_EQ(panel()->Tabs()->currentIndex(), 2);
    EXPECT_EQ(panel()->geometry(), placed);
    QTest::keyClick(panel(), Qt::Key_Escape);
    EXPECT_FALSE(panel()->isVisible());

    // With the path strip up the panel stays hidden.
    frame->CreatePanel(PanelKind::Path)->show();
    frame->ExecuteCommand(Cmd::kOneClickPanel);
    EXPECT_FALSE(panel()->isVisible());
}

TEST_F(ProgramWindowsTest, OneClickButtonsShowTheCurrentToolPushed) {
    openDocument(60, 40);
    frame->OnOneClickPanel();
    panel()->Tabs()->setCurrentIndex(2);
    // Set on the field directly, so no call tells the panel about it. Only the panel's own regular
    // look at the frame can push the button, which is why the checks wait.
    frame->m_nCurTool = Cmd::kText; // as the document sets it
    CShadeButton* text = panel()->CommandButton(Cmd::kText);
    CShadeButton* move = panel()->CommandButton(Cmd::kMove);
    // The look follows at the panel's next 200 ms pass, later on a loaded machine.
    EXPECT_TRUE(WaitUntil([text] { return text->isDown(); }));
    frame->m_nCurTool = Cmd::kMove;
    EXPECT_TRUE(WaitUntil([move] { return move->isDown(); }));
    EXPECT_FALSE(text->isDown());

    // The frame's tool choice pushes the chosen command's button; its reset releases all.
    ASSERT_TRUE(frame->SelectTool(Cmd::kCalendar));
    // No wait here, unlike above: the frame pushes and releases the button within the call itself.
    EXPECT_TRUE(panel()->CommandButton(Cmd::kCalendar)->isDown());
    frame->ResetToolButtons();
    EXPECT_FALSE(panel()->CommandButton(Cmd::kCalendar)->isDown());

    // The text button starts the text tool.
    frame->m_nCurTool = -1;
    click(Cmd::kText);
    EXPECT_EQ(frame->m_nCurTool, Cmd::kText);
}

TEST_F(ProgramWindowsTest, OneClickUndoReachesTheDocumentAndGreyscaleRunsOnce) {
    frame->OnOneClickPanel();
    click(Cmd::kEditUndo); // no document: nothing
    CVemoDoc* doc = openDocument(60, 40);
    ASSERT_NE(doc, nullptr);
    // Positions are compared with this one, since a new document's history need not start at zero.
    const int start = doc->History().Position();
    panel()->Tabs()->setCurrentIndex(1);
    click(Cmd::kGreyscale);
    const int afterOne = doc->History().Position();
    EXPECT_EQ(afterOne, start + 1);
    click(Cmd::kGreyscale);
    EXPECT_EQ(doc->History().Position(), afterOne) << "the second click finds the tool current";
    // Another tool in between lets it run again.
    frame->m_nCurTool = Cmd::kBrush;
    click(Cmd::kGreyscale);
    EXPECT_EQ(doc->History().Position(), afterOne + 1);
    // Two steps were made, so two undos lead from start + 2 back to start. Each runs as long work
    // and has to end before the next click or the position is read.
    click(Cmd::kEditUndo);
    ASSERT_TRUE(WaitForLongWork(*frame));
    click(Cmd::kEditUndo);
    ASSERT_TRUE(WaitForLongWork(*frame));
    EXPECT_EQ(doc->History().Position(), start);
}

TEST_F(ProgramWindowsTest, OneClickToolButtonLeavesTheFreeTransformItsCommit) {
    CVemoDoc* doc = openDocument(60, 40);
    ASSERT_NE(doc, nullptr);
    frame->OnOneClickPanel();
    // Made before the tool starts, so that the panel is there for it; the later call with the same
    // kind returns this window to show it.
    frame->CreatePanel(PanelKind::FreeTransform);
    doc->OnFreeTransformSize();
    frame->CreatePanel(PanelKind::FreeTransform)->show();
    ASSERT_EQ(frame->m_nCurTool, Cmd::kFreeTransformSize);
    bool dialogOpened = false;
    QTimer::singleShot(0, [&dialogOpened] {
        if (QWidget* modal = QApplication::activeModalWidget()) {
            dialogOpened = true;
            modal->close();
        }
    });
    // With the free transform strip up, the resize button must neither open its dialog nor replace
    // the current tool.
    click(Cmd::kImageResize);
    QCoreApplication::processEvents();
    EXPECT_FALSE(dialogOpened);
    EXPECT_EQ(frame->m_nCurTool, Cmd::kFreeTransformSize);
    // Taken after the refused click, so the one step added next is the commit's alone. Its name
    // shows that the commit still belonged to the free transform.
    const int position = doc->History().Position();
    doc->CommitFreeTransform();
    ASSERT_EQ(doc->History().Position(), position + 1);
    EXPECT_EQ(doc->StepName(position + 1), u"자유변형_크기");
}

TEST_F(ProgramWindowsTest, ACaptureBecomesANewDocumentsBackground) {
    // The new-picture fields hold 100 and then 0, yet both rounds expect a canvas of 320 x 200:
    // the size comes from the capture and not from the fields.
    for (int newSize : {100, 0}) {
        frame->m_nNewWidth = newSize;
        frame->m_nNewHeight = newSize;
        // Read before the command, since the title carries the old value and the counter then goes
        // up by one.
        const int counter = m_app->m_nImageCounter;
        const size_t before = frame->Documents().Documents().size();
        OnNextDialog([](QWidget* modal) {
            auto* dialog = dynamic_cast<DlgCapture*>(modal);
            ASSERT_NE(dialog, nullptr);
            QTest::mouseClick(dialog->OkButton(), Qt::LeftButton);
        });
        ASSERT_TRUE(frame->ExecuteCommand(Cmd::kScreenCapture));
        ASSERT_EQ(frame->Documents().Documents().size(), before + 1) << newSize;
        CVemoDoc* doc = frame->GetActiveVemoDoc();
        ASSERT_NE(doc, nullptr);
        EXPECT_EQ(doc->State().canvasWidth, 320);
        EXPECT_EQ(doc->State().canvasHeight, 200);
        EXPECT_EQ(doc->DisplayTitle(),
                  u"Captured Image " + ToU16String(QString::number(counter)));
        EXPECT_EQ(m_app->m_nImageCounter, counter + 1);
        const LayerRecord& layer = doc->State().layers[size_t(doc->CurLayer())];
        EXPECT_EQ(layer.kind, kLayerPicture);
        ASSERT_EQ(layer.width, 320);
        // Rows are stored bottom-up, blue first.
        const int step = layer.rowBytes >= layer.width * 4 ? 4 : 3;
        auto pixel = [&layer, step](int x, int yFromTop) {
            // With 200 rows, row 9 from the top is stored row 190. Row padding is covered by
            // stepping in rowBytes and not in pixels.
            const uint8_t* p = layer.colourRows.get() +
                               size_t(layer.height - 1 - yFromTop) * layer.rowBytes + x * step;
            return uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
        };
        EXPECT_EQ(pixel(0, 0), 0u);
        // The screen's 0xFF001109 comes back as 0x1109, because the lambda reads three colour
        // bytes and leaves the top one out.
        EXPECT_EQ(pixel(17, 9), uint32_t(17) << 8 | 9u);
        // The last row, and the last column whose number still fits the green byte: 0xFFC7.
        // Together with the corner above, it would catch rows stored upside down.
        EXPECT_EQ(pixel(255, 199), uint32_t(255) << 8 | 199u);
    }
}

TEST_F(ProgramWindowsTest, WithoutAWindowSystemToReadTheCaptureIsRefused) {
    // Takes away the source given in SetUp. The command must then answer with a single message and
    // leave the number of documents as it was.
    m_panels->SetWindowSource(nullptr);
    const size_t before = frame->Documents().Documents().size();
    frame->ExecuteCommand(Cmd::kScreenCapture);
    ASSERT_EQ(m_prompter->messages.size(), 1u);
    EXPECT_EQ(m_prompter->messages[0], u"이 화면 환경에서는 화면 캡처를 할 수 없습니다.");
    EXPECT_EQ(frame->Documents().Documents().size(), before);
}

} // namespace
