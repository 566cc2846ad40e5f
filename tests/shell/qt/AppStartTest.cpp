/*
 * Starts the whole program inside the test, with its windows, dialogs, clipboard, scanner and
 * update query replaced by scripted fakes, and checks what the user would see. The base fixture
 * gives each test a home folder and a Start function that builds the fakes, hands them to the
 * application and waits for files named on the command line. Settings and answers must be in place
 * before Start, since it copies them. Long work and deferred deletion finish later, so tests wait
 * or flush before looking at results.
 */
#include "AppFakes.h"
#include "BmpFixture.h"
#include "EventWaits.h"
#include "FailingFileCalls.h"
#include "FailingRename.h"
#include "FrameStandIns.h"
#include "LongWorkWait.h"
#include "QtTestApp.h"

#include "platform/Locations.h"
#include "platform/qt/QtText.h"
#include "res/CommandIds.h"
#include "res/ResourceIds.h"
#include "shell/Settings.h"
#include "shell/qt/ChildFrame.h"
#include "shell/qt/DialogBar.h"
#include "shell/qt/DocManager.h"
#include "shell/qt/ShadeButton.h"
#include "shell/qt/StartWindows.h"

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QMdiArea>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPointingDevice>
#include <QProgressBar>
#include <QScreen>
#include <QSlider>
#include <QStatusBar>
#include <QTest>
#include <QToolBar>
#include <QUrl>
#include <QWindow>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// The settings shipped in the source tree. They serve both as the file put in the home folder and
// as the values expected when the person's own file is unusable.
std::string defaultSettingsFile() {
    return std::string(BRISCA_SOURCE_DIR) + "/res/DuvoZiv_380.ini";
}

// A left button event sent straight to target (a window or a widget). The event gets a
// mouse of its own: the application's shared one would outlive the test application.
void sendLeftButton(QObject* target, QEvent::Type type) {
    const QPointingDevice mouse(u"test mouse"_qs, 1, QInputDevice::DeviceType::Mouse,
                                QPointingDevice::PointerType::Generic,
                                QInputDevice::Capability::Position, 1, 3);
    // The button state is the one after the event: a press holds the left button, a release holds
    // none.
    QMouseEvent event(type, QPointF(5, 5), QPointF(5, 5), QPointF(5, 5), Qt::LeftButton,
                      type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton,
                      Qt::NoModifier, &mouse);
    QCoreApplication::sendEvent(target, &event);
}

// Qt destroys windows marked for later deletion only when this event is delivered. Tests call it
// after a close, before they count documents or windows.
void flushDeletes() {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// One program per test, in a home folder of its own, with every window and device scripted.
class AppTest : public ::testing::Test {
protected:
    void SetUp() override {
        TestApplication();
        // The home folder must be set before anything looks up a path, or settings would be read
        // from the real one.
        setenv("BRISCA_HOME", home.Path().c_str(), 1);
        // All tests of one process share the same temporary folder name, so remains of the test
        // before are cleared.
        Locations::RemoveTempFolder();
    }
    void TearDown() override {
        // A test may have ended its program already, which leaves app empty here. Otherwise the
        // exit comes first, then the destruction, then the deletions that it posted.
        if (app) app->ExitInstance(0);
        app.reset();
        flushDeletes();
        unsetenv("BRISCA_HOME");
    }

    void InstallSettings(bool openAtStart = false) {
        auto bytes = ReadFileBytes(defaultSettingsFile());
        // Turns the second number of the WS entry from 0 to 1, which asks for the open dialog at
        // the start. Index 5 of the matched text is that digit, and replacing it in place keeps
        // the file's length.
        if (openAtStart) {
            const std::string ws = "WS 0 0 2 0";
            auto at = std::search(bytes.begin(), bytes.end(), ws.begin(), ws.end());
            ASSERT_NE(at, bytes.end());
            at[5] = '1';
        }
        WriteFileBytes(home.File(kSettingsFileName), bytes);
    }

    // Puts a picture in the home folder and returns its full path. The tests give different sizes
    // so that they can tell the pictures apart afterwards.
    std::string WriteBmp(const std::string& name, int width, int height) {
        WriteFileBytes(home.File(name), BmpFile(width, height));
        return home.File(name);
    }

    // Builds all fakes and runs the start as far as it gets. Plain pointers are noted before
    // ownership passes to the application, so they are valid only until app is replaced or reset;
    // a second Start makes new fakes with counters at zero.
    CVemoApp::Start Start(QStringList arguments = {}) {
        AppParts parts;
        auto panels = std::make_unique<FakePanels>();
        auto scanner = std::make_unique<FakeScanner>();
        auto files = std::make_unique<ScriptedFileDialogs>();
        auto prompts = std::make_unique<ScriptedPrompter>();
        auto board = std::make_unique<FakeAppClipboard>();
        auto update = std::make_unique<FakeUpdateHook>();
        this->panels = panels.get();
        this->scanner = scanner.get();
        this->files = files.get();
        this->prompter = prompts.get();
        // The log belongs to the fixture, so messages can be read even after a failed start.
        prompts->log = &messageLog;
        this->clipboard = board.get();
        this->hook = update.get();
        // The script is copied now: changing the fixture's flags after Start has no effect on this
        // hook.
        hook->goOn = hookGoesOn;
        hook->later = hookAnswersLater;
        files->toOpen = toOpen;
        parts.frame.panels = std::move(panels);
        parts.frame.scanner = std::move(scanner);
        parts.frame.fileDialogs = std::move(files);
        parts.frame.prompter = std::move(prompts);
        parts.frame.clipboard = std::move(board);
        parts.frame.viewFactory = [](CMainFrame&, CVemoDoc& doc, QWidget* parent) -> QWidget* {
            return new TestView(doc, parent);
        };
        parts.frame.dialogs = std::make_unique<CancelledDialogs>();
        parts.updateHook = std::move(update);
        parts.openGuide = openGuide;
        // Records the delay and opens no splash window.
        parts.showSplash = [this](CMainFrame&, int delay) { splashes.push_back(delay); };
        // Modal dialogs are noted by class name and answered as rejected at once; running one
        // would block the test.
        parts.runModal = [this](QDialog& dialog) {
            modalTitles.push_back(dialog.metaObject()->className());
            return int(QDialog::Rejected);
        };
        // The first argument is the program's own name, as in a normal argument list.
        arguments.prepend(u"brisca"_qs);
        app = std::make_unique<CVemoApp>(arguments, std::move(parts));
        const CVemoApp::Start start = app->InitInstance();
        // A file named on the command line is read as the frame's long work.
        if (start == CVemoApp::Start::Running && app->MainFrame()) {
            EXPECT_TRUE(WaitForLongWork(*app->MainFrame()));
        }
        return start;
    }

    CMainFrame& Frame() { return *app->MainFrame(); }
    std::vector<CVemoDoc*> Docs() { return Frame().Documents().Documents(); }

    // Declared before app and so destroyed after it; the folder is there while the program shuts
    // down.
    ScratchDir home;
    std::unique_ptr<CVemoApp> app;
    // What the update hook answers, and below, whether it answers at once or only when the test
    // calls its pending function.
    bool hookGoesOn = true;
    bool hookAnswersLater = false;
    std::function<void(std::function<void()>)> openGuide; // empty: the default
    std::vector<std::u16string> toOpen;
    // These fakes are owned by the running application; they dangle once app is reset.
    FakePanels* panels = nullptr;
    FakeScanner* scanner = nullptr;
    ScriptedFileDialogs* files = nullptr;
    ScriptedPrompter* prompter = nullptr;
    FakeAppClipboard* clipboard = nullptr;
    FakeUpdateHook* hook = nullptr;
    std::vector<int> splashes;
    std::vector<std::u16string> messageLog;
    std::vector<std::string> modalTitles;
};

TEST_F(AppTest, StartsMaximisedWithoutADocumentAndEveryPanelMadeOnceAndHidden) {
    InstallSettings();
    ASSERT_EQ(Start(), CVemoApp::Start::Running);
    CMainFrame& frame = Frame();
    // The hook is asked once, with the running version.
    EXPECT_EQ(hook->asked, std::vector<int>{48000});
    EXPECT_TRUE(frame.windowState() & Qt::WindowMaximized);
    EXPECT_EQ(frame.windowTitle(), u"Brisca 4.8"_qs);
    EXPECT_TRUE(Docs().empty());
    // With the shipped settings no open dialog appears at the start.
    EXPECT_EQ(files->openRuns, 0);
    ASSERT_FALSE(splashes.empty());
    EXPECT_EQ(splashes.front(), 500);
    EXPECT_EQ(frame.m_nVersion, 48000);
    EXPECT_EQ(frame.GetMdiArea().background().color().rgb() & 0xFFFFFF, 0xDCDCDCu);

    // The creation order is part of the check, and equality also shows that no panel was made
    // twice.
    const std::vector<PanelKind> order = {
        PanelKind::Layer,  PanelKind::OneClick,    PanelKind::Gradient,  PanelKind::FreeTransform,
        PanelKind::Rotate, PanelKind::FaceTrans,   PanelKind::Path,      PanelKind::RedEye,
        PanelKind::Brush,  PanelKind::MoviePlayer, PanelKind::MovieMaker};
    EXPECT_EQ(panels->made, order);
    for (PanelKind kind : order) {
        ASSERT_NE(frame.Panel(kind), nullptr);
        EXPECT_FALSE(frame.Panel(kind)->isVisible());
    }
    EXPECT_EQ(panels->movieSizes, 1);

    const Rect window = CMainFrame::WindowRect(&frame);
    const Rect layers = CMainFrame::WindowRect(frame.Panel(PanelKind::Layer));
    // The maximised window reaches the right of the screen's free room, even before the
    // window system has given it its new size.
    const QRect room = frame.screen()->availableGeometry();
    const int right = room.x() + room.width();
    // The layer panel is 260 x 280, placed 3 pixels in from the right edge and directly below the
    // dialog bar.
    EXPECT_EQ(layers, (Rect{right - 263, frame.DialogBarRect().bottom, right - 3,
                            frame.DialogBarRect().bottom + 280}));
    EXPECT_EQ(frame.m_rcLayerPanel, layers);
    const Rect player = CMainFrame::WindowRect(frame.Panel(PanelKind::MoviePlayer));
    // The movie player takes the bottom right corner of the window, 400 x 350.
    EXPECT_EQ(player, (Rect{window.right - 400, window.bottom - 350, window.right, window.bottom}));
    // The frame hides its grid and seeds the shadow dialog from the settings.
    EXPECT_LE(frame.m_nGridGap, 0);
    EXPECT_EQ(frame.m_nShadowParams[1], -1);
}

// Two programs run one after the other in the same home. The first has no argument and so runs the
// open dialog; the second names a file, which takes the dialog's place although the setting is the
// same.
TEST_F(AppTest, OpenAtStartRunsTheOpenCommandOnceOnlyWithoutAnArgument) {
    InstallSettings(true);
    const std::string picture = WriteBmp("named.bmp", 6, 4);
    toOpen = {ToU16String(QString::fromStdString(WriteBmp("chosen.bmp", 5, 5)))};
    ASSERT_EQ(Start(), CVemoApp::Start::Running);
    EXPECT_EQ(files->openRuns, 1);
    EXPECT_EQ(Docs().size(), 1u);
    app->ExitInstance(0);
    app.reset();
    flushDeletes();

    ASSERT_EQ(Start({QString::fromStdString(picture)}), CVemoApp::Start::Running);
    // This is the second program's own fake, so zero means that its dialog never ran.
    EXPECT_EQ(files->openRuns, 0);
    ASSERT_EQ(Docs().size(), 1u);
    // Width 6 is the named picture; the one for the dialog would be 5.
    EXPECT_EQ(Docs()[0]->State().canvasWidth, 6);
    EXPECT_EQ(ToQString(Docs()[0]->GetPathName()), QString::fromStdString(picture));
    EXPECT_EQ(app->GetProfile().RecentFiles().front(), QString::fromStdString(picture));
}

TEST_F(AppTest, AFileOnTheCommandLineThatCannotBeReadLeavesTheProgramRunning) {
    InstallSettings();
    // A missing file, and a real 12-bit JPEG that the 8-bit reader refuses.
    const std::string twelveBits = TestDataPath("jpeg") + "/monkey12.jpg";
    ASSERT_TRUE(FileExists(twelveBits)) << twelveBits;
    // A new program is started for each path, in the same home folder.
    for (const std::string& path : {home.File("missing.bmp"), twelveBits}) {
        SCOPED_TRACE(path);
        messageLog.clear();
        ASSERT_EQ(Start({QString::fromStdString(path)}), CVemoApp::Start::Running);
        EXPECT_FALSE(app->IsFailed());
        ASSERT_NE(app->MainFrame(), nullptr);
        EXPECT_TRUE(Frame().isVisible());
        EXPECT_TRUE(Docs().empty());
        // Exactly one message: the failure is told, and not told twice.
        EXPECT_EQ(messageLog.size(), 1u);
        // The empty workspace still takes the next file.
        ASSERT_NE(Frame().Documents().OpenDocumentFile(
                      ToU16String(QString::fromStdString(WriteBmp("next.bmp", 3, 2)))),
                  nullptr);
        app->ExitInstance(0);
        app.reset();
        flushDeletes();
    }
}

// A hook that says no ends the start before the frame or the splash is made. The loop over
// top-level windows also finds a frame that was built and then left behind.
TEST_F(AppTest, FailuresEndTheStartBeforeOrWithoutAWindow) {
    hookGoesOn = false;
    EXPECT_EQ(Start(), CVemoApp::Start::Failed);
    EXPECT_EQ(app->MainFrame(), nullptr);
    EXPECT_TRUE(splashes.empty());
    for (QWidget* window : QApplication::topLevelWidgets())
        EXPECT_EQ(qobject_cast<CMainFrame*>(window), nullptr);
}

// The home folder has no settings and none are installed, so one message is shown. Neither the
// settings nor the first-show file may be created on the way out.
TEST_F(AppTest, NoSettingsAnywhereShowsTheMessageAndWritesNothing) {
    EXPECT_EQ(Start(), CVemoApp::Start::Failed);
    EXPECT_EQ(messageLog, std::vector<std::u16string>{kMissingSettingsMessage});
    EXPECT_EQ(app->MainFrame(), nullptr);
    EXPECT_FALSE(FileExists(home.File(kSettingsFileName)));
    EXPECT_FALSE(FileExists(home.File(kFirstShowFileName)));
}

TEST_F(AppTest, AnUpdateHookThatAnswersLaterHoldsTheStartUntilItDoes) {
    InstallSettings();
    hookAnswersLater = true;
    EXPECT_EQ(Start(), CVemoApp::Start::Waiting);
    EXPECT_EQ(app->MainFrame(), nullptr);
    // Answering runs the rest of the start within this call, so the frame exists on the next line
    // without waiting.
    hook->pending(true);
    ASSERT_NE(app->MainFrame(), nullptr);
    EXPECT_EQ(Frame().windowTitle(), u"Brisca 4.8"_qs);
}

TEST_F(AppTest, StartRemovesOnlyTheTemporaryFoldersOfEndedProcesses) {
    InstallSettings();
    // A child that has ended and been waited for gives a process number that no longer runs. The
    // child leaves through _exit so that it doesn't run the test program's own cleanup.
    const pid_t child = fork();
    if (child == 0) _exit(0);
    waitpid(child, nullptr, 0);
    const std::string dead = home.File("brisca-" + std::to_string(child));
    // The parent process is surely alive and isn't this one, so its folder must be kept.
    const std::string live = home.File("brisca-" + std::to_string(getppid()));
    std::filesystem::create_directory(dead);
    std::filesystem::create_directory(live);
    WriteFileBytes(dead + "/UD_101_0_0.vqdtmp", {1, 2, 3});
    ASSERT_EQ(Start(), CVemoApp::Start::Running);
    EXPECT_FALSE(FileExists(dead));
    EXPECT_TRUE(FileExists(live));
    EXPECT_TRUE(FileExists(Locations::TempFolder()));
    // The program leaves this folder alone, so the test removes it.
    std::filesystem::remove_all(live);
}

// Three documents of widths 10, 20 and 30; the last one opened is active.
class CloseTest : public AppTest {
protected:
    // Runs the base setup first, then starts and opens. The widths identify the documents later,
    // when a saved file is read back.
    void SetUp() override {
        AppTest::SetUp();
        InstallSettings();
        ASSERT_EQ(Start(), CVemoApp::Start::Running);
        for (int i = 0; i < 3; ++i) {
            const std::string path = WriteBmp("doc" + std::to_string(i) + ".bmp", 10 * (i + 1), 5);
            ASSERT_NE(
                Frame().Documents().OpenDocumentFile(ToU16String(QString::fromStdString(path))),
                nullptr);
        }
        docs = Docs();
        ASSERT_EQ(docs.size(), 3u);
    }
    // The question expected for a document, built from its current image name in brackets.
    std::u16string Question(CVemoDoc* doc) {
        return u"[" + std::u16string(doc->State().imageName) + u"] 파일을 저장하시겠습니까?";
    }
    std::vector<CVemoDoc*> docs;
};

// All questions are asked before any window closes. That is why a cancel at the second question
// also keeps the first document, which had already been answered with No, and the unchanged one,
// which isn't asked about.
TEST_F(CloseTest, CancelOrASaveDialogLeftWithoutANameKeepsEveryPictureAndTheProgram) {
    docs[1]->MarkNotInAnyFile();
    docs[2]->MarkNotInAnyFile();
    // 취소 to the first changed one: nothing closes, the unchanged one neither.
    prompter->answers = {Prompter::kAnswerCancel};
    EXPECT_FALSE(Frame().close());
    EXPECT_EQ(prompter->messages, std::vector<std::u16string>{Question(docs[1])});
    EXPECT_EQ(Docs(), docs);
    // 아니오, then 예 and Cancel in the save dialog: the same.
    prompter->messages.clear();
    prompter->answers = {Prompter::kAnswerNo, Prompter::kAnswerYes};
    // An empty name is the save dialog left by Cancel; it stops the close just as Cancel in the
    // question does.
    files->saveNames = {u""};
    EXPECT_FALSE(Frame().close());
    EXPECT_EQ(prompter->messages,
              (std::vector<std::u16string>{Question(docs[1]), Question(docs[2])}));
    EXPECT_EQ(Docs(), docs);
    EXPECT_TRUE(Frame().isVisible());
    // The settings are written before the questions.
    EXPECT_TRUE(FileExists(home.File(kSettingsFileName)));
    // The scanner is still there after the cancelled close.
    EXPECT_TRUE(Frame().ExecuteCommand(Cmd::kAcquire));
    EXPECT_EQ(scanner->acquired, std::vector<int>{-1});
    // The scanner is released only by a close that goes through.
    EXPECT_EQ(scanner->releases, 0);
}

// Two of three documents are marked as unsaved and each gets its own question and save dialog. The
// third is in front but unchanged, so a save that took the active picture would write width 30 to
// both files.
TEST_F(CloseTest, YesSavesEachDocumentsOwnPictureAndTheFrameCloses) {
    docs[0]->MarkNotInAnyFile();
    docs[1]->MarkNotInAnyFile();
    const std::string saved0 = home.File("saved0.bmp"), saved1 = home.File("saved1.bmp");
    prompter->answers = {Prompter::kAnswerYes, Prompter::kAnswerYes};
    files->saveNames = {ToU16String(QString::fromStdString(saved0)),
                        ToU16String(QString::fromStdString(saved1))};
    // Each save runs as long work, the next question after it; then the frame closes.
    EXPECT_FALSE(Frame().close());
    ASSERT_TRUE(WaitUntil([&] { return !Frame().LongWorkRunning() && Docs().empty(); }));
    flushDeletes();
    EXPECT_EQ(files->saveRuns, 2);
    ZuGrim first(ToU16String(QString::fromStdString(saved0)), 1);
    ZuGrim second(ToU16String(QString::fromStdString(saved1)), 1);
    // Widths 10 and 20 show that each name received the picture its question was about.
    EXPECT_EQ(first.GetWidth(), 10);
    EXPECT_EQ(second.GetWidth(), 20);
    EXPECT_EQ(scanner->releases, 1);
    // The layer panel is destroyed with the close while the brush panel still exists at this
    // point.
    EXPECT_EQ(Frame().Panel(PanelKind::Layer), nullptr);
    EXPECT_NE(Frame().Panel(PanelKind::Brush), nullptr);
}

TEST_F(CloseTest, DocumentManagerReusesAnOpenPathAndAddsAndClosesWindows) {
    const std::u16string first = docs[0]->GetPathName();
    // Opening a path that is already open brings its window to the front and returns the same
    // document; the count stays at three.
    EXPECT_EQ(Frame().Documents().OpenDocumentFile(first), docs[0]);
    EXPECT_EQ(Docs().size(), 3u);
    EXPECT_EQ(Frame().GetActiveVemoDoc(), docs[0]);
    // A new window is a second view on the same document, not a second document.
    EXPECT_TRUE(Frame().ExecuteCommand(Cmd::kWindowNew));
    EXPECT_EQ(Frame().Documents().Children(*docs[0]).size(), 2u);
    EXPECT_EQ(Frame().GetActiveVemoDoc(), docs[0]);
    // Closing one of two windows keeps the document.
    Frame().Documents().ActiveChild()->close();
    flushDeletes();
    EXPECT_EQ(Docs().size(), 3u);
    EXPECT_EQ(Frame().Documents().Children(*docs[0]).size(), 1u);
    EXPECT_TRUE(Frame().ExecuteCommand(Cmd::kWindowCascade));
    EXPECT_TRUE(Frame().ExecuteCommand(Cmd::kWindowTile));
    // Close all asks about a changed document; Cancel keeps it and the others.
    docs[2]->MarkNotInAnyFile();
    prompter->answers = {Prompter::kAnswerCancel};
    // The command counts as handled even when the person cancels, so its result doesn't say
    // whether anything was closed.
    EXPECT_TRUE(Frame().ExecuteCommand(Cmd::kWindowCloseAll));
    flushDeletes();
    EXPECT_EQ(Docs(), docs);
    EXPECT_EQ(prompter->messages, std::vector<std::u16string>{Question(docs[2])});
    prompter->answers = {Prompter::kAnswerNo};
    EXPECT_TRUE(Frame().ExecuteCommand(Cmd::kWindowCloseAll));
    flushDeletes();
    EXPECT_TRUE(Docs().empty());
    EXPECT_FALSE(Frame().UpdateCommand(Cmd::kFileClose).enabled);
}

TEST_F(CloseTest, PrintPreviewWritesItsPictureInTheTemporaryFolderAndRemovesIt) {
    EXPECT_TRUE(Frame().ExecuteCommand(Cmd::kFilePrintPreview));
    // Written on the worker, the picture is shown once the window has let go of the work.
    ASSERT_TRUE(WaitForLongWork(Frame()));
    ASSERT_TRUE(WaitUntil([&] { return !panels->previews.empty(); }));
    ASSERT_EQ(panels->previews.size(), 1u);
    const std::string path = ToQString(panels->previews[0]).toStdString();
    EXPECT_EQ(path, Locations::TempFolder() + "/ttemp.bmp");
    // The fake checked the file while the preview was being opened; by now it has been removed
    // again.
    EXPECT_TRUE(panels->previewFileExisted);
    EXPECT_FALSE(FileExists(path));
    EXPECT_FALSE(FileExists(home.File("ttemp.bmp")));
}

// The panel command works as a switch and keeps the panel's place: hidden and shown again, it is
// back at the rectangle it was moved to. Opening the movie panels hides the layer panel, and
// closing them brings it back.
TEST_F(AppTest, LayerPanelAndMoviePanelsToggle) {
    InstallSettings();
    ASSERT_EQ(Start(), CVemoApp::Start::Running);
    CMainFrame& frame = Frame();
    QWidget* layers = frame.Panel(PanelKind::Layer);
    EXPECT_TRUE(frame.ExecuteCommand(Cmd::kViewLayerPanel));
    EXPECT_TRUE(layers->isVisible());
    CMainFrame::PlaceWindow(layers, Rect{30, 40, 290, 320});
    EXPECT_TRUE(frame.ExecuteCommand(Cmd::kViewLayerPanel));
    EXPECT_FALSE(layers->isVisible());
    EXPECT_TRUE(frame.ExecuteCommand(Cmd::kViewLayerPanel));
    EXPECT_TRUE(layers->isVisible());
    EXPECT_EQ(CMainFrame::WindowRect(layers), (Rect{30, 40, 290, 320}));

    EXPECT_TRUE(frame.ExecuteCommand(Cmd::kMoviePanels));
    EXPECT_TRUE(frame.Panel(PanelKind::MovieMaker)->isVisible());
    EXPECT_TRUE(frame.Panel(PanelKind::MoviePlayer)->isVisible());
    EXPECT_FALSE(layers->isVisible());
    // The command object behind the panel must agree with the widget about being visible.
    EXPECT_TRUE(frame.GetMovieMaker()->IsWindowVisible());
    EXPECT_TRUE(frame.ExecuteCommand(Cmd::kMoviePanels));
    EXPECT_FALSE(frame.Panel(PanelKind::MovieMaker)->isVisible());
    EXPECT_FALSE(frame.Panel(PanelKind::MoviePlayer)->isVisible());
    EXPECT_TRUE(layers->isVisible());

    // The one-click panel is refused while the path panel admits only its own tools.
    frame.Panel(PanelKind::Path)->show();
    // The result means that the command was handled; whether the panel opened must be checked
    // separately.
    EXPECT_TRUE(frame.ExecuteCommand(Cmd::kOneClickPanel));
    EXPECT_FALSE(frame.Panel(PanelKind::OneClick)->isVisible());
}

// A picture that comes into a new window brings the hidden layer panel up while the movie
// maker exists but is hidden too; a failed open leaves the panel as it was.
TEST_F(AppTest, ANewWindowShowsTheHiddenLayerPanelWhileTheMovieMakerIsHidden) {
    InstallSettings();
    ASSERT_EQ(Start(), CVemoApp::Start::Running);
    CMainFrame& frame = Frame();
    // A new picture takes its size and depth from these fields, so they are set once for all the
    // cases.
    frame.m_nNewWidth = 6;
    frame.m_nNewHeight = 4;
    frame.m_nNewImageBits = 24;
    frame.m_nNewImageMode = 0;
    QWidget* layers = frame.Panel(PanelKind::Layer);
    ASSERT_NE(layers, nullptr);
    // None means the panel doesn't exist, which is a different case from Hidden: only a movie
    // maker that exists and is out of sight lets the layer panel appear.
    enum class Maker { None, Hidden, Showing };
    enum class Opening { File, NewPicture, UnreadableFile };
    const struct {
        Maker maker;
        bool layersBefore;
        Opening opening;
        bool layersAfter;
    } cases[] = {
        // The first picture after the start, where every panel is made and hidden.
        {Maker::Hidden, false, Opening::File, true},
        {Maker::Hidden, false, Opening::NewPicture, true},
        // The panel command toggles: a panel in sight stays so.
        {Maker::Hidden, true, Opening::File, true},
        {Maker::Hidden, true, Opening::NewPicture, true},
        {Maker::Hidden, false, Opening::UnreadableFile, false},
        // Without a movie maker, or with one in sight, the panel stays hidden.
        {Maker::None, false, Opening::File, false},
        {Maker::None, false, Opening::NewPicture, false},
        {Maker::Showing, false, Opening::File, false},
        {Maker::Showing, false, Opening::NewPicture, false},
    };
    // The file has the bitmap signature but no complete header behind it, so opening it fails.
    WriteFileBytes(home.File("unreadable.bmp"), {'B', 'M', 0, 0});
    // The number goes into the trace and into each file name. With one shared name a later case
    // would only bring the open document back to the front and make no new window.
    int number = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "case " << number);
        if (c.maker == Maker::None) {
            frame.DeletePanel(PanelKind::MovieMaker);
        } else {
            // Earlier cases leave the panel in another state, so its existence and visibility are
            // set again for each case.
            QWidget* maker = frame.CreatePanel(PanelKind::MovieMaker);
            ASSERT_NE(maker, nullptr);
            maker->setVisible(c.maker == Maker::Showing);
        }
        layers->setVisible(c.layersBefore);
        CVemoDoc* doc = nullptr;
        if (c.opening == Opening::NewPicture)
            doc = frame.Documents().OpenNewDocument();
        else if (c.opening == Opening::File)
            doc = frame.Documents().OpenDocumentFile(ToU16String(
                QString::fromStdString(WriteBmp("open" + std::to_string(number) + ".bmp", 5, 3))));
        else
            doc = frame.Documents().OpenDocumentFile(
                ToU16String(QString::fromStdString(home.File("unreadable.bmp"))));
        EXPECT_EQ(doc != nullptr, c.opening != Opening::UnreadableFile);
        EXPECT_EQ(layers->isVisible(), c.layersAfter);
        ++number;
    }
}

// An open panel decides which tools may be chosen. The path panel refuses the brush, lets zooming
// pass and stays open, and is closed by the polygon selection.
TEST_F(AppTest, ToolSelectionFollowsTheOpenPanels) {
    InstallSettings();
    ASSERT_EQ(Start(), CVemoApp::Start::Running);
    CMainFrame& frame = Frame();
    QWidget* path = frame.Panel(PanelKind::Path);
    path->show();
    EXPECT_FALSE(frame.SelectTool(Cmd::kBrush));
    EXPECT_TRUE(frame.SelectTool(Cmd::kZoomIn));
    EXPECT_TRUE(path->isVisible());
    EXPECT_TRUE(frame.SelectTool(Cmd::kPolygonSelection));
    EXPECT_FALSE(path->isVisible());

    frame.Panel(PanelKind::FreeTransform)->show();
    // Handled but not carried out: the settings don't open while the free transform panel is
    // showing. Once a distort tool has closed the panel, the same command runs them.
    EXPECT_TRUE(frame.ExecuteCommand(Cmd::kSettings));
    EXPECT_EQ(panels->settingsRuns, 0);
    EXPECT_TRUE(frame.SelectTool(Cmd::kFreeTransformDistort));
    EXPECT_FALSE(frame.Panel(PanelKind::FreeTransform)->isVisible());
    EXPECT_TRUE(frame.ExecuteCommand(Cmd::kSettings));
    EXPECT_EQ(panels->settingsRuns, 1);
}

// Asks the frame for the state of commands while no picture is open. Program commands are enabled
// and document commands are not; pasting depends on the clipboard alone, because a single byte of
// picture data is enough to enable it.
TEST_F(AppTest, RoutingWithoutADocumentAndThePasteUpdate) {
    InstallSettings();
    ASSERT_EQ(Start(), CVemoApp::Start::Running);
    CMainFrame& frame = Frame();
    EXPECT_TRUE(frame.UpdateCommand(Cmd::kAppAbout).enabled);
    EXPECT_TRUE(frame.UpdateCommand(Cmd::kFileOpen).enabled);
    EXPECT_TRUE(frame.UpdateCommand(Cmd::kViewLayerPanel).enabled);
    EXPECT_FALSE(
        frame.UpdateCommand(Cmd::kRectSelection).enabled); // a document command, no document
    EXPECT_FALSE(frame.UpdateCommand(Cmd::kFileClose).enabled);
    EXPECT_FALSE(frame.UpdateCommand(Cmd::kBrushWidthLabel).enabled);
    EXPECT_FALSE(frame.UpdateCommand(Cmd::kEditPaste).enabled);
    clipboard->dib = {1};
    EXPECT_TRUE(frame.UpdateCommand(Cmd::kEditPaste).enabled);
    // No route takes a document command here, so the result is false, unlike a command that was
    // handled and refused.
    EXPECT_FALSE(frame.ExecuteCommand(Cmd::kRectSelection));

    EXPECT_TRUE(frame.ExecuteCommand(Cmd::kAppAbout));
    EXPECT_TRUE(frame.ExecuteCommand(Cmd::kFilePrintSetup));
    // The modal fake has noted both dialogs in the order of the commands.
    EXPECT_EQ(modalTitles, (std::vector<std::string>{"CDlg_AboutTIRO", "QPageSetupDialog"}));
    EXPECT_TRUE(frame.ExecuteCommand(Cmd::kFileOpen));
    EXPECT_EQ(files->openRuns, 1);

    // The frame carries the main menu, whose items run through the same route.
    const QList<QAction*> menus = frame.menuBar()->actions();
    ASSERT_FALSE(menus.isEmpty());
    EXPECT_EQ(menus.front()->text(), u"파일(&F)"_qs);
}

TEST_F(AppTest, OpenRunsTheDispatcherThroughTheGuideOncePerCommand) {
    int guides = 0;
    // The guide receives the rest of the open command as a function. Calling it at once opens the
    // dialog; a guide that didn't call it would leave the dialog closed.
    openGuide = [&guides](std::function<void()> doFileOpen) {
        ++guides;
        doFileOpen();
    };
    InstallSettings();
    ASSERT_EQ(Start(), CVemoApp::Start::Running);
    for (int kind : {1, 2, 7}) {
        Frame().m_nBrowserKind = kind;
        EXPECT_TRUE(Frame().ExecuteCommand(Cmd::kFileOpen));
        EXPECT_TRUE(WaitForLongWork(Frame()));
    }
    EXPECT_EQ(guides, 3);
    // Each run passes on the browser kind set just before it.
    EXPECT_EQ(files->browserKinds, (std::vector<int>{1, 2, 7}));
}

TEST_F(AppTest, TheDialogBarSitsInAFixedTopBarShowsProgressAndSendsItsCommands) {
    InstallSettings();
    ASSERT_EQ(Start(), CVemoApp::Start::Running);
    CMainFrame& frame = Frame();
    DlgBar_Thrs* bar = frame.GetDlgBar();
    ASSERT_NE(bar, nullptr);
    // The bar lies in a clipping widget inside the tool bar. That lets it keep its full width
    // while the frame can be narrower.
    QWidget* clip = bar->parentWidget();
    ASSERT_NE(clip, nullptr);
    auto* holder = qobject_cast<QToolBar*>(clip->parentWidget());
    ASSERT_NE(holder, nullptr);
    // The bar keeps its size but does not make the main window wider than a narrow screen.
    EXPECT_EQ(bar->size(), QSize(kDialogBarWidth, kDialogBarHeight));
    EXPECT_LT(frame.minimumSizeHint().width(), kDialogBarWidth);
    EXPECT_FALSE(holder->isMovable());
    EXPECT_EQ(holder->allowedAreas(), Qt::TopToolBarArea);
    EXPECT_EQ(frame.toolBarArea(holder), Qt::TopToolBarArea);
    EXPECT_EQ(bar->Controls().size(), 68u);

    // Progress reported to the frame must arrive at the bar's own indicator.
    EXPECT_EQ(frame.GetProgressSink(), bar->Progress());
    frame.GetProgressSink()->SetProgress(55);
    EXPECT_EQ(bar->m_wndProgress->value(), 55);

    const QPoint origin = bar->mapToGlobal(QPoint(0, 0));
    EXPECT_EQ(frame.DialogBarRect(), (Rect{origin.x(), origin.y(), origin.x() + kDialogBarWidth,
                                           origin.y() + kDialogBarHeight}));
    // The icon on the brush panel button depends on the brush mode, so the expected number is
    // chosen from the frame's current mode.
    EXPECT_EQ(bar->IconNumber(Cmd::kBrushPanel), frame.m_nBrushMode == 1 ? 4843 : 4846);
    const ColorRef fg = frame.m_crForeground;
    // A ColorRef has red in its lowest byte while the button's palette has it in the third, so the
    // outer bytes are swapped: 0x0000FF becomes 0xFF0000.
    const uint32_t fgValue = ((fg & 0xFF) << 16) | (fg & 0xFF00) | ((fg >> 16) & 0xFF);
    EXPECT_EQ(bar->Button(Cmd::kForegroundColour)->Faces().normal.palette[0] & 0xFFFFFF, fgValue);

    // Brings the buttons' enabled states up to date at once instead of waiting for the program to
    // do it.
    bar->OnUpdateCmdUI();
    EXPECT_FALSE(bar->Button(Cmd::kRectSelection)->isEnabled()); // a document command, no document
    QTest::mouseClick(bar->Button(Cmd::kFileOpen), Qt::LeftButton);
    EXPECT_EQ(files->openRuns, 1);
    EXPECT_TRUE(frame.SelectTool(Cmd::kZoomIn));
    // The chosen tool's button shows the pressed icon and the other one its normal icon.
    EXPECT_EQ(bar->IconNumber(Cmd::kZoomIn), Icon::kZoomInDown);
    EXPECT_EQ(bar->IconNumber(Cmd::kRectSelection), Icon::kRectSelection);

    // What a tool writes into the option rows and asks of the filter list shows in the bar.
    frame.m_toolOptionRows[1] = FrameServices::ToolOptionRow{true, u"경계퍼짐", 12, 0, 40};
    // Writing the row isn't enough; this call makes the bar read it. Row index 1 belongs to the
    // second slider and label, with value 12 in a range of 0 to 40.
    frame.ToolOptionRowChanged(1);
    EXPECT_TRUE(bar->m_sliderOption2->isEnabled());
    EXPECT_EQ(bar->m_sliderOption2->maximum(), 40);
    EXPECT_EQ(bar->m_sliderOption2->value(), 12);
    EXPECT_EQ(bar->m_labelOption2->text(), ToQString(u"경계퍼짐"));
    EXPECT_EQ(frame.GetFilterListText(), ToU16String(bar->SelectedFilterName()));
    frame.EnableFilterList(false);
    EXPECT_FALSE(bar->m_cbFilter->isEnabled());
}

// The newest file comes first, so the list is b, a after both have been opened. Command 57617
// opens the second entry, which is a with width 4, and 57618 is disabled because there is no
// third.
TEST_F(AppTest, OpenedFilesBecomeRecentFilesThatReopen) {
    InstallSettings();
    const std::string a = WriteBmp("a.bmp", 4, 4), b = WriteBmp("b.bmp", 5, 5);
    ASSERT_EQ(Start({QString::fromStdString(a)}), CVemoApp::Start::Running);
    ASSERT_NE(Frame().Documents().OpenDocumentFile(ToU16String(QString::fromStdString(b))),
              nullptr);
    EXPECT_EQ(app->GetProfile().RecentFiles(),
              (std::vector<QString>{QString::fromStdString(b), QString::fromStdString(a)}));
    EXPECT_TRUE(Frame().UpdateCommand(57617).enabled);
    EXPECT_FALSE(Frame().UpdateCommand(57618).enabled);
    EXPECT_TRUE(Frame().ExecuteCommand(Cmd::kWindowCloseAll));
    flushDeletes();
    EXPECT_TRUE(Frame().ExecuteCommand(57617));
    EXPECT_TRUE(WaitForLongWork(Frame()));
    ASSERT_EQ(Docs().size(), 1u);
    EXPECT_EQ(Docs()[0]->State().canvasWidth, 4);
}

TEST_F(AppTest, ScannedPictureOpensAsANumberedDocumentAtItsSize) {
    InstallSettings();
    ASSERT_EQ(Start(), CVemoApp::Start::Running);
    const std::vector<uint8_t> file = BmpFile(7, 3);
    // The first 14 bytes are the bitmap file header; a scanner delivers only the block behind it.
    const std::vector<uint8_t> dib(file.begin() + 14, file.end());
    // The fake scanner calls this while acquiring. The first call has width 0 and must leave no
    // document and use no number.
    scanner->onAcquire = [&] {
        Frame().OnTwainImage(dib.data(), dib.size(), 0, 3); // width 0: nothing
        Frame().OnTwainImage(dib.data(), dib.size(), 7, 3);
    };
    EXPECT_TRUE(Frame().ExecuteCommand(Cmd::kAcquire));
    EXPECT_EQ(scanner->selections, 1);
    ASSERT_EQ(Docs().size(), 1u);
    EXPECT_EQ(Docs()[0]->DisplayTitle(), u"스캔영상_1");
    EXPECT_EQ(Docs()[0]->State().canvasWidth, 7);
    EXPECT_EQ(Frame().m_nNewWidth, 7);
    // Only the picture that arrived moved the counter from 1 to 2.
    EXPECT_EQ(app->m_nImageCounter, 2);
    EXPECT_TRUE(Frame().UpdateCommand(Cmd::kBrushWidthLabel).enabled);
}

TEST_F(AppTest, RectangleDragReleasedAnywhereReachesTheView) {
    InstallSettings();
    ASSERT_EQ(Start({QString::fromStdString(WriteBmp("a.bmp", 4, 4))}), CVemoApp::Start::Running);
    auto* view = dynamic_cast<TestView*>(Frame().Documents().ActiveChild()->GetViewWidget());
    ASSERT_NE(view, nullptr);
    // The event goes to the native window and not to the view, like a release outside the picture.
    // It is passed on only while the rectangle selection tool is in use, so the first one changes
    // nothing.
    sendLeftButton(Frame().windowHandle(), QEvent::MouseButtonRelease);
    EXPECT_EQ(view->releases, 0);
    Frame().m_nCurTool = Cmd::kRectSelection;
    sendLeftButton(Frame().windowHandle(), QEvent::MouseButtonRelease);
    EXPECT_EQ(view->releases, 1);
}

TEST_F(AppTest, DroppedFilesOpenAndAStateChangeFlashesTheSplash) {
    InstallSettings();
    ASSERT_EQ(Start(), CVemoApp::Start::Running);
    const std::string a = WriteBmp("drop.bmp", 3, 3);
    // The web address in the list is passed over, and the local file opens as long work.
    Frame().OpenDroppedFiles(
        {QUrl::fromLocalFile(QString::fromStdString(a)), QUrl(u"http://x/y.bmp"_qs)});
    EXPECT_TRUE(WaitForLongWork(Frame()));
    ASSERT_EQ(Docs().size(), 1u);
    EXPECT_EQ(Docs()[0]->State().canvasWidth, 3);

    splashes.clear();
    // Leaving the maximised state is the change here; it shows the splash with a delay of 1, where
    // the start used 500.
    Frame().showNormal();
    EXPECT_EQ(splashes, std::vector<int>{1});
}

TEST(AboutBox, VersionTextTakesTheFirstFourCharacters) {
    TestApplication();
    // The characters of the decimal number are joined with dots: 48000 gives 4, 8, 0 and 0. For -1
    // there are only two characters, so the last two places stay empty.
    EXPECT_EQ(CDlg_AboutTIRO(48000).VersionText(), u" 4.8.0.0"_qs);
    EXPECT_EQ(CDlg_AboutTIRO(-1).VersionText(), u" -.1.."_qs);
}

TEST(Splash, ClosesAtItsTimerOrAClick) {
    TestApplication();
    CInitDlg timed(500);
    timed.show();
    EXPECT_TRUE(timed.IsTimerRunning());
    // The timer's function is called directly, which saves the wait of 500 ms.
    timed.OnTimer();
    EXPECT_EQ(timed.result(), QDialog::Accepted);
    EXPECT_FALSE(timed.isVisible());

    CInitDlg clicked(500);
    clicked.show();
    sendLeftButton(&clicked, QEvent::MouseButtonPress);
    EXPECT_FALSE(clicked.isVisible());
    // A click must stop the timer as well, or it would still fire on a closed dialog.
    EXPECT_FALSE(clicked.IsTimerRunning());
}

} // namespace

namespace {

std::u16string u16(const std::string& text) {
    return ToU16String(QString::fromStdString(text));
}

// The title of the window in front, or an empty text when no window is open.
QString childTitle(CMainFrame& frame) {
    CChildFrame* child = frame.Documents().ActiveChild();
    return child ? child->windowTitle() : QString();
}

} // namespace

TEST_F(AppTest, WindowTitlesFollowTheZoomTheSavedNameAndEveryWindowOfTheDocument) {
    InstallSettings();
    ASSERT_EQ(Start({QString::fromStdString(WriteBmp("cat.bmp", 8, 6))}), CVemoApp::Start::Running);
    CVemoDoc* doc = Frame().GetActiveVemoDoc();
    ASSERT_NE(doc, nullptr);
    // The title of a freshly opened picture has no layer name; it appears after the zoom key.
    EXPECT_EQ(childTitle(Frame()), u"cat.bmp 100 % "_qs);
    doc->OnZoomInKey();
    EXPECT_EQ(childTitle(Frame()), u"cat.bmp 200 %  배경영상"_qs);
    // The frame repeats the active window's title behind its own name.
    EXPECT_EQ(Frame().windowTitle(), u"Brisca 4.8 - cat.bmp 200 %  배경영상"_qs);

    files->saveNames = {u16(home.File("dog.bmp"))};
    EXPECT_TRUE(Frame().ExecuteCommand(Cmd::kFileSaveAs));
    EXPECT_TRUE(WaitForLongWork(Frame()));
    EXPECT_TRUE(FileExists(home.File("dog.bmp")));
    EXPECT_EQ(childTitle(Frame()), u"dog.bmp 200 %  배경영상"_qs);
    // The close question names the file the picture now is.
    EXPECT_EQ(std::u16string(doc->State().imageName), u16(home.File("dog.bmp")));

    // A window copy carries the document's title; each window shows its number.
    EXPECT_TRUE(Frame().ExecuteCommand(Cmd::kWindowNew));
    const auto children = Frame().Documents().Children(*doc);
    ASSERT_EQ(children.size(), 2u);
    EXPECT_EQ(children[0]->windowTitle(), u"dog.bmp 200 %  배경영상:1"_qs);
    EXPECT_EQ(children[1]->windowTitle(), u"dog.bmp 200 %  배경영상:2"_qs);
    // One zoom step changes the titles of both windows, since both belong to the same document,
    // and each keeps its own number.
    doc->OnZoomOutKey();
    EXPECT_EQ(children[0]->windowTitle(), u"dog.bmp 100 %  배경영상:1"_qs);
    EXPECT_EQ(children[1]->windowTitle(), u"dog.bmp 100 %  배경영상:2"_qs);
}

// The layer's copy window is named after the file the picture now is, by its name alone.
TEST_F(AppTest, TheLayerCopyWindowIsNamedAfterTheSavedFilesName) {
    InstallSettings();
    ASSERT_EQ(Start({QString::fromStdString(WriteBmp("cat.bmp", 8, 6))}), CVemoApp::Start::Running);
    CVemoDoc* doc = Frame().GetActiveVemoDoc();
    ASSERT_NE(doc, nullptr);
    files->saveNames = {u16(home.File("dog.bmp"))};
    ASSERT_TRUE(Frame().ExecuteCommand(Cmd::kFileSaveAs));
    EXPECT_TRUE(WaitForLongWork(Frame()));
    // The counter is set so that the number in the copy's title is known: 3 gives the title that
    // ends in 3_dog.bmp.
    app->m_nImageCounter = 3;
    ASSERT_TRUE(Frame().ExecuteCommand(Cmd::kLayerWindow));
    CVemoDoc* copy = Frame().GetActiveVemoDoc();
    ASSERT_NE(copy, doc);
    // The title has only the file's name, without the folder of the path it was saved to.
    EXPECT_EQ(copy->DisplayTitle(), u"복사3_dog.bmp");
    EXPECT_EQ(childTitle(Frame()), u"복사3_dog.bmp 100 % "_qs);
}

// The text must follow the window in front through opening, switching, pasting and resizing. The
// paste is the delicate step: the clipboard holds a 7 x 3 picture, but the document it goes into
// remains 40 x 30.
TEST_F(AppTest, StatusBarShowsTheSizeOfTheDocumentInFront) {
    InstallSettings();
    ASSERT_EQ(Start(), CVemoApp::Start::Running);
    CVemoDoc* small = Frame().Documents().OpenDocumentFile(u16(WriteBmp("small.bmp", 7, 3)));
    ASSERT_NE(small, nullptr);
    EXPECT_EQ(Frame().ImageSizeStatusText(), u"7 x 3"_qs);
    CVemoDoc* large = Frame().Documents().OpenDocumentFile(u16(WriteBmp("large.bmp", 40, 30)));
    ASSERT_NE(large, nullptr);
    EXPECT_EQ(Frame().ImageSizeStatusText(), u"40 x 30"_qs);
    // Copied in the small picture, pasted into the large one.
    Frame().GetMdiArea().setActiveSubWindow(Frame().Documents().Children(*small).front());
    EXPECT_EQ(Frame().ImageSizeStatusText(), u"7 x 3"_qs);
    EXPECT_TRUE(Frame().ExecuteCommand(Cmd::kEditCopy));
    Frame().GetMdiArea().setActiveSubWindow(Frame().Documents().Children(*large).front());
    EXPECT_TRUE(Frame().ExecuteCommand(Cmd::kEditPaste));
    EXPECT_TRUE(WaitForLongWork(Frame()));
    EXPECT_EQ(Frame().GetActiveVemoDoc(), large);
    EXPECT_EQ(Frame().ImageSizeStatusText(), u"40 x 30"_qs);
    // A new size of the picture in front shows at once, when the work that made it ends.
    EXPECT_TRUE(large->ApplyImageSize(72, 80, 60));
    EXPECT_TRUE(WaitForLongWork(Frame()));
    EXPECT_EQ(Frame().ImageSizeStatusText(), u"80 x 60"_qs);
    // Nothing open, nothing shown.
    for (CVemoDoc* doc : Frame().Documents().Documents())
        Frame().Documents().CloseDocument(*doc);
    flushDeletes();
    EXPECT_TRUE(Frame().ImageSizeStatusText().isEmpty());
}

// A folder the program cannot write into, also for a test run by root (who may write into
// any folder of mode 0555): the kernel's own.
std::string unwritableFolder(ScratchDir& home) {
    if (geteuid() == 0) return "/sys";
    const std::string folder = home.File("locked");
    std::filesystem::create_directory(folder);
    std::filesystem::permissions(folder, std::filesystem::perms::owner_read |
                                             std::filesystem::perms::owner_exec);
    return folder;
}

TEST_F(AppTest, AFailedSaveSaysWhyAndKeepsTheOldFileAndTheChanges) {
    InstallSettings();
    const std::string own = WriteBmp("own.bmp", 6, 4);
    const std::vector<uint8_t> before = ReadFileBytes(own);
    ASSERT_EQ(Start({QString::fromStdString(own)}), CVemoApp::Start::Running);
    CVemoDoc* doc = Frame().GetActiveVemoDoc();
    ASSERT_NE(doc, nullptr);
    // Gives the picture something unsaved, so that the test can see a failed save keep it.
    doc->MarkNotInAnyFile();
    // Kept to show that a failed save doesn't rename the window.
    const QString title = childTitle(Frame());

    const std::string locked = unwritableFolder(home) + "/copy.bmp";
    files->saveNames = {u16(locked)};
    messageLog.clear();
    EXPECT_TRUE(Frame().ExecuteCommand(Cmd::kFileSaveAs));
    EXPECT_TRUE(WaitForLongWork(Frame()));
    ASSERT_EQ(messageLog.size(), 1u);
    // Searching backwards from position 0 can match only at the start, so this is a test for a
    // prefix. The system's reason behind it differs between the two kinds of folder and isn't
    // compared.
    EXPECT_EQ(messageLog[0].rfind(u"[copy.bmp] 파일을 저장할 수 없습니다.\n", 0), 0u)
        << ToQString(messageLog[0]).toStdString();
    // The folder's own reason follows, in the system's words.
    EXPECT_GT(messageLog[0].size(),
              std::u16string(u"[copy.bmp] 파일을 저장할 수 없습니다.\n").size());
    EXPECT_FALSE(FileExists(locked));
    EXPECT_EQ(ReadFileBytes(own), before);
    // The document still counts as changed and still belongs to its old path, so nothing is lost
    // by trying again.
    EXPECT_TRUE(doc->HasHistory());
    EXPECT_EQ(doc->GetPathName(), u16(own));
    EXPECT_EQ(childTitle(Frame()), title);

    // A name whose extension no writer knows takes the chosen type's extension once the
    // user agrees to the name the question gives.
    files->saveNames = {u16(home.File("photo.png"))};
    messageLog.clear();
    prompter->answers = {Prompter::kAnswerYes};
    EXPECT_TRUE(Frame().ExecuteCommand(Cmd::kFileSaveAs));
    EXPECT_TRUE(WaitForLongWork(Frame()));
    EXPECT_EQ(messageLog,
              std::vector<std::u16string>{
                  u"png 형식으로는 저장할 수 없습니다.\n[photo.bmp] 파일로 저장하시겠습니까?"});
    EXPECT_FALSE(FileExists(home.File("photo.png")));
    ASSERT_TRUE(FileExists(home.File("photo.bmp")));
    EXPECT_EQ(ZuGrim(u16(home.File("photo.bmp")), 1).GetWidth(), 6);
    EXPECT_EQ(doc->GetPathName(), u16(home.File("photo.bmp")));
    // A save that worked clears the changed state, in contrast to the failed one above.
    EXPECT_FALSE(doc->HasHistory());
}

// Two damaged files, the settings and the profile, are found in one start. The program runs on the
// shipped values, moves both aside under a new ending and names them in a single message.
TEST_F(AppTest, DamagedSettingsStartWithTheShippedValuesKeptAsideWithOneWord) {
    std::vector<uint8_t> garbage(600);
    // Fixed arithmetic gives the same bytes on every run: index 0 gives 13 >> 3 = 1, and index 1
    // gives 7932 >> 3 = 991, cut to 223.
    for (size_t i = 0; i < garbage.size(); ++i)
        garbage[i] = static_cast<uint8_t>((i * 7919u + 13u) >> 3);
    WriteFileBytes(home.File(kSettingsFileName), garbage);
    const std::string profile = home.File("Quorvel Applications.ini");
    WriteFileBytes(profile, garbage);
    ASSERT_EQ(Start(), CVemoApp::Start::Running);
    AppSettings shipped;
    ASSERT_TRUE(ReadSettingsFile(defaultSettingsFile(), shipped));
    EXPECT_EQ(Frame().m_crBackground, shipped.m_crBackground);
    EXPECT_EQ(Frame().m_nBrushWidth, shipped.m_nBrushWidth);
    EXPECT_EQ(Frame().m_nFontHeight, shipped.m_nFontHeight);
    ASSERT_EQ(messageLog.size(), 1u);
    const std::u16string& note = messageLog[0];
    EXPECT_EQ(note.rfind(kSettingsResetMessage, 0), 0u);
    EXPECT_NE(note.find(ToU16String(QString::fromStdString(home.File(kSettingsFileName)))),
              std::u16string::npos);
    EXPECT_NE(note.find(ToU16String(QString::fromStdString(profile + ".damaged"))),
              std::u16string::npos);
    // The files set aside must be byte for byte what was found, so that the person can still
    // recover something from them.
    EXPECT_EQ(ReadFileBytes(home.File(kSettingsFileName) + ".damaged"), garbage);
    EXPECT_EQ(ReadFileBytes(profile + ".damaged"), garbage);

    // The close writes the shipped values back, and the next start has nothing to say.
    Frame().close();
    app->ExitInstance(0);
    app.reset();
    flushDeletes();
    messageLog.clear();
    ASSERT_EQ(Start(), CVemoApp::Start::Running);
    EXPECT_TRUE(messageLog.empty());
    EXPECT_EQ(Frame().m_nBrushWidth, shipped.m_nBrushWidth);
}

// Two profiles stand for two running programs that share one file. The second must take in what
// the first wrote before it adds its own entry, and a removal by the first must not drop an entry
// it never added.
TEST_F(AppTest, TwoProgramsKeepEachOthersRecentFiles) {
    InstallSettings();
    Profile first, second;
    const QString a = QString::fromStdString(WriteBmp("a.bmp", 2, 2));
    const QString b = QString::fromStdString(WriteBmp("b.bmp", 2, 2));
    first.AddRecentFile(a);
    second.AddRecentFile(b);
    EXPECT_EQ(second.RecentFiles(), (std::vector<QString>{b, a}));
    // A new Profile reads from the disk, so this shows what was really stored and not what one
    // object remembers.
    EXPECT_EQ(Profile().RecentFiles(), (std::vector<QString>{b, a}));
    first.RemoveRecentFile(a);
    EXPECT_EQ(Profile().RecentFiles(), std::vector<QString>{b});
}

// The second line of an open that failed: the file and why.
std::u16string cannotOpen(const std::string& path, const std::u16string& reason) {
    return u"해당 파일을 열 수 없습니다.\n라이브러리 원문: " + ToU16String(QString::fromStdString(path)) +
           u": " + reason;
}

// The three arguments are a full path, a path in a folder that doesn't exist, and a relative path.
// The failure in the middle must not stop the last one, and only files that opened enter the
// recent list, newest first.
TEST_F(AppTest, EveryFileOnTheCommandLineOpensOrIsNamed) {
    InstallSettings();
    const std::string a = WriteBmp("a.bmp", 4, 3), b = WriteBmp("b.bmp", 5, 2);
    const std::string missing = home.File("gone/c.bmp");
    // A name relative to the start folder, as a shell gives it.
    const QString relative =
        QDir::current().relativeFilePath(QString::fromStdString(b));
    ASSERT_EQ(Start({QString::fromStdString(a), QString::fromStdString(missing), relative}),
              CVemoApp::Start::Running);
    ASSERT_EQ(Docs().size(), 2u);
    EXPECT_EQ(ToQString(Docs()[0]->GetPathName()), QString::fromStdString(a));
    // The relative name has been turned into a full path by the time the document holds it.
    EXPECT_EQ(ToQString(Docs()[1]->GetPathName()), QString::fromStdString(b));
    EXPECT_EQ(messageLog, std::vector<std::u16string>{
                              cannotOpen(missing, u"No such file or directory")});
    EXPECT_EQ(app->GetProfile().RecentFiles(),
              (std::vector<QString>{QString::fromStdString(b), QString::fromStdString(a)}));
    EXPECT_EQ(files->openRuns, 0);
}

TEST_F(AppTest, ARecentFileOnADiskThatIsNotThereStaysAndOneThatIsGoneLeaves) {
    InstallSettings();
    // A folder of its own plays the removable disk; renaming it takes the disk away without
    // touching the file in it.
    ASSERT_EQ(::mkdir(home.File("stick").c_str(), 0700), 0);
    const std::string onStick = home.File("stick/photo.bmp");
    WriteFileBytes(onStick, BmpFile(6, 2));
    const std::string damaged = home.File("damaged.bmp");
    WriteFileBytes(damaged, {'B', 'M', 1, 2, 3});
    ASSERT_EQ(Start({QString::fromStdString(onStick)}), CVemoApp::Start::Running);
    ASSERT_EQ(Docs().size(), 1u);
    EXPECT_TRUE(Frame().ExecuteCommand(Cmd::kWindowCloseAll));
    flushDeletes();
    const QString entry = QString::fromStdString(onStick);
    ASSERT_EQ(app->GetProfile().RecentFiles(), std::vector<QString>{entry});

    // The disk taken out: its folder is gone with it.
    ASSERT_EQ(std::rename(home.File("stick").c_str(), home.File("away").c_str()), 0);
    messageLog.clear();
    EXPECT_TRUE(Frame().ExecuteCommand(Cmd::kRecentFileFirst));
    EXPECT_TRUE(WaitForLongWork(Frame()));
    EXPECT_TRUE(Docs().empty());
    // The failed open is told to the person, but the entry stays, in memory and on the disk,
    // because its folder is gone too.
    EXPECT_EQ(messageLog,
              std::vector<std::u16string>{cannotOpen(onStick, u"No such file or directory")});
    EXPECT_EQ(app->GetProfile().RecentFiles(), std::vector<QString>{entry});
    EXPECT_EQ(Profile().RecentFiles(), std::vector<QString>{entry});

    // Back again, it opens from the list.
    ASSERT_EQ(std::rename(home.File("away").c_str(), home.File("stick").c_str()), 0);
    EXPECT_TRUE(Frame().ExecuteCommand(Cmd::kRecentFileFirst));
    EXPECT_TRUE(WaitForLongWork(Frame()));
    ASSERT_EQ(Docs().size(), 1u);
    EXPECT_EQ(Docs()[0]->State().canvasWidth, 6);
    EXPECT_TRUE(Frame().ExecuteCommand(Cmd::kWindowCloseAll));
    flushDeletes();

    // Removed from a folder that is there: it leaves the list, as does a file that is there
    // but no picture.
    ASSERT_NE(Frame().Documents().OpenDocumentFile(ToU16String(QString::fromStdString(
                  WriteBmp("other.bmp", 2, 2)))),
              nullptr);
    EXPECT_TRUE(Frame().ExecuteCommand(Cmd::kWindowCloseAll));
    flushDeletes();
    // Opening this file wouldn't put it on the list, so it is added by hand.
    app->GetProfile().AddRecentFile(QString::fromStdString(damaged));
    // Now only the file is removed while its folder stays, which is the case that drops the entry.
    ASSERT_EQ(std::remove(onStick.c_str()), 0);
    for (const std::string& path : {onStick, damaged}) {
        SCOPED_TRACE(path);
        const std::vector<QString> before = app->GetProfile().RecentFiles();
        // The list is damaged, other, photo at first, so the photo is at index 2 and runs the
        // first recent command plus 2. After it is dropped the damaged file is found at index 0.
        // The position has to be looked up each time because the list shrinks.
        const auto at = std::find(before.begin(), before.end(), QString::fromStdString(path));
        ASSERT_NE(at, before.end());
        messageLog.clear();
        EXPECT_TRUE(Frame().ExecuteCommand(Cmd::kRecentFileFirst + int(at - before.begin())));
        EXPECT_TRUE(WaitForLongWork(Frame()));
        EXPECT_TRUE(Docs().empty());
        ASSERT_EQ(messageLog.size(), 1u);
        EXPECT_NE(messageLog[0].find(ToU16String(QString::fromStdString(path))),
                  std::u16string::npos);
        const std::vector<QString> after = app->GetProfile().RecentFiles();
        EXPECT_EQ(std::count(after.begin(), after.end(), QString::fromStdString(path)), 0);
        // Just the one entry may leave the list.
        EXPECT_EQ(after.size(), before.size() - 1);
    }
}

TEST_F(AppTest, SettingsTheCloseCannotWriteAreNamedOnceWithTheSystemsReason) {
    InstallSettings();
    const std::vector<uint8_t> before = ReadFileBytes(home.File(kSettingsFileName));
    ASSERT_EQ(Start({QString::fromStdString(WriteBmp("own.bmp", 4, 4))}),
              CVemoApp::Start::Running);
    EXPECT_TRUE(messageLog.empty());
    // Makes the settings differ from the file, so the unchanged file afterwards shows that the
    // write didn't happen.
    Frame().m_nBrushWidth += 7;
    Docs()[0]->MarkNotInAnyFile();
    // A folder that is full or read-only refuses the last step (root writes any folder).
    FailNextRename();
    prompter->answers = {Prompter::kAnswerCancel};
    EXPECT_FALSE(Frame().close());
    // The settings message comes first and the question about the picture second, and the cancel
    // keeps the program open for another try.
    ASSERT_EQ(messageLog.size(), 2u);
    EXPECT_EQ(messageLog[0], std::u16string(kSettingsNotWrittenMessage) + u"\n" +
                                 ToU16String(QString::fromStdString(home.File(kSettingsFileName))) +
                                 u" (Permission denied)");
    EXPECT_EQ(ReadFileBytes(home.File(kSettingsFileName)), before);

    // The next close that fails again asks about the picture alone.
    FailNextRename();
    messageLog.clear();
    prompter->answers = {Prompter::kAnswerNo};
    // The answer No lets the close go through although the settings can't be written again; a
    // refused write must not lock the person into the program.
    EXPECT_TRUE(Frame().close());
    ASSERT_EQ(messageLog.size(), 1u);
    EXPECT_EQ(messageLog[0].find(kSettingsNotWrittenMessage), std::u16string::npos);
    EXPECT_EQ(ReadFileBytes(home.File(kSettingsFileName)), before);
}

// A file that can't be read may still be perfectly good, unlike a damaged one. It is therefore
// neither moved aside nor written over: the program runs on the shipped values and leaves the file
// for the next start.
TEST_F(AppTest, ASettingsFileThatCannotBeReadIsNamedAndLeftAsItIs) {
    InstallSettings();
    std::vector<uint8_t> own = ReadFileBytes(defaultSettingsFile());
    own[2] = '7'; // a foreground colour of the person's own
    const std::string path = home.File(kSettingsFileName);
    WriteFileBytes(path, own);
    AppSettings shipped;
    ASSERT_TRUE(ReadSettingsFile(defaultSettingsFile(), shipped));
    {
        // Root reads any file whatever its mode: the refusal is planted.
        const FailingOpen refused(path, EACCES);
        ASSERT_EQ(Start(), CVemoApp::Start::Running);
        EXPECT_EQ(Frame().m_crForeground, shipped.m_crForeground);
        EXPECT_EQ(Frame().m_nBrushWidth, shipped.m_nBrushWidth);
        ASSERT_EQ(messageLog.size(), 1u);
        EXPECT_EQ(messageLog[0], std::u16string(kSettingsUnreadableMessage) + u"\n" +
                                     ToU16String(QString::fromStdString(path)) +
                                     u" (Permission denied)");
        // A changed setting would normally be written by the close. Here the close must keep quiet
        // and skip it, or the person's own file would be replaced by shipped values.
        Frame().m_nBrushWidth += 7;
        messageLog.clear();
        EXPECT_TRUE(Frame().close());
        EXPECT_TRUE(messageLog.empty());
        // The first program must be gone before the second Start, which replaces app and all the
        // fakes.
        app->ExitInstance(0);
        app.reset();
        flushDeletes();
    }
    EXPECT_EQ(ReadFileBytes(path), own);
    EXPECT_FALSE(FileExists(path + ".damaged"));

    // Readable again, it serves as before.
    messageLog.clear();
    ASSERT_EQ(Start(), CVemoApp::Start::Running);
    EXPECT_TRUE(messageLog.empty());
    AppSettings mine;
    ASSERT_TRUE(ReadSettingsFile(path, mine));
    // The colour comes from the person's own file again, which proves that the earlier run changed
    // nothing in it.
    EXPECT_EQ(Frame().m_crForeground, mine.m_crForeground);
}
