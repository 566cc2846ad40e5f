/*
 * Brings the program up, routes its application-wide commands and takes it down again.
 * InitInstance first waits for the update hook's answer, at once or later from the event loop;
 * continueStartUp then builds the profile, the frame and its panels and opens the files named as
 * arguments. Commands reach the On... methods through OnCommand, and most of them work on
 * m_pFrame, so they need a start-up that has succeeded. Whatever the caller left out of AppParts
 * gets a default in the constructor, so later code calls those parts without testing them.
 * ExitInstance drops the frame before the temporary folder.
 */
#include "shell/qt/VemoApp.h"

#include "document/VemoDoc.h"
#include "platform/Locations.h"
#include "platform/MemoryRoom.h"
#include "platform/qt/QtText.h"
#include "res/CommandIds.h"
#include "shell/AppVersion.h"
#include "shell/DocumentCommands.h"
#include "shell/PictureCommands.h"
#include "shell/RecentFileText.h"
#include "shell/WholePictureCommands.h"
#include "shell/qt/DocManager.h"
#include "shell/qt/MainFrame.h"
#include "shell/qt/StartWindows.h"
#include "shell/qt/WebPageDialogs.h"

#include <QApplication>
#include <QDialog>
#include <QFileInfo>
#include <QPageSetupDialog>
#include <QPrinter>
#include <QScreen>

#include <algorithm>

namespace {

constexpr int kSplashMilliseconds = 500;

// Answers inside the call, so with this default InitInstance does not return Start::Waiting.
class GoOn : public UpdateHook {
public:
    void CheckAtStartup(int, std::function<void(bool)> answer) override { answer(true); }
};

// Stands in when no picture commands are supplied: each operation reports false and leaves the
// document as it was.
class NoPictureCommands : public PictureCommands {
public:
    bool ApplyImageSize(CVemoDoc&, int, int, int) override { return false; }
    bool DoBrightnessContrast(CVemoDoc&, int, int) override { return false; }
    bool DoColorAdjust(CVemoDoc&, int, int, int, int, int) override { return false; }
};

// The windows that start-up makes once and hidden, in their order.
constexpr PanelKind kToolWindows[] = {
    PanelKind::Gradient, PanelKind::FreeTransform, PanelKind::Rotate, PanelKind::FaceTrans,
    PanelKind::Path,     PanelKind::RedEye,        PanelKind::Brush,
};

// The inset is 3 more than the width, which leaves a 3 pixel gap: with the window's right edge at
// 1920 the panel spans 1657 to 1917.
constexpr int kLayerPanelInset = 263;
constexpr int kLayerPanelWidth = 260;
constexpr int kLayerPanelHeight = 280;
constexpr int kPlayerWidth = 400;
constexpr int kPlayerHeight = 350;

} // namespace

// m_nVersion is computed from m_parts, so the class must declare m_parts before it: members are
// initialised in the order of their declaration, not of this list. A version of -2 selects
// kProgramVersion; any other value, negative ones included, is kept.
CVemoApp::CVemoApp(QStringList arguments, AppParts parts)
    : m_arguments(std::move(arguments)), m_parts(std::move(parts)),
      m_nVersion(m_parts.version == -2 ? kProgramVersion : m_parts.version) {
    if (!m_parts.updateHook) m_parts.updateHook = std::make_unique<GoOn>();
    if (!m_parts.pictureCommands) m_parts.pictureCommands = std::make_unique<NoPictureCommands>();
    if (!m_parts.runModal) m_parts.runModal = [](QDialog& dialog) { return dialog.exec(); };
    if (!m_parts.urlOpener) m_parts.urlOpener = std::make_unique<DesktopUrlOpener>();
    if (!m_parts.openGuide)
        m_parts.openGuide = [](std::function<void()> doFileOpen) { doFileOpen(); };
    if (!m_parts.showSplash)
        m_parts.showSplash = [](CMainFrame& frame, int delay) {
            // Shown without a nested loop: start-up goes on while it counts down.
            auto* splash = new CInitDlg(delay, &frame);
            // The splash frees itself when it closes; if the frame goes first, it is deleted as
            // the frame's child.
            splash->setAttribute(Qt::WA_DeleteOnClose);
            splash->show();
        };
}

CVemoApp::~CVemoApp() {
    // The frame goes while the other members are still alive, because the callbacks given to its
    // document manager use m_parts and m_pProfile.
    m_pFrame.reset();
}

CVemoApp::Start CVemoApp::InitInstance() {
    ReturnFreedPlanesToTheSystem();
    // Tells the two ways of answering apart. An answer given during the call shows in the return
    // value; one given later finds this flag false, and a failure must then end the event loop
    // itself with exit code 1.
    m_bInsideCheck = true;
    m_parts.updateHook->CheckAtStartup(m_nVersion, [this](bool goOn) {
        // Only the first answer counts. A second one would run start-up again, although the
        // frame's parts have been moved away by then.
        if (m_bAnswered) return;
        m_bAnswered = true;
        if (!goOn || !continueStartUp()) {
            fail();
            if (!m_bInsideCheck) QCoreApplication::exit(1);
        }
    });
    m_bInsideCheck = false;
    if (!m_bAnswered) return Start::Waiting;
    return m_bFailed ? Start::Failed : Start::Running;
}

void CVemoApp::fail() {
    m_bFailed = true;
    m_pFrame.reset();
}

bool CVemoApp::continueStartUp() {
    m_pProfile = std::make_unique<Profile>();
    m_pFrame = std::make_unique<CMainFrame>(std::move(m_parts.frame));
    CMainFrame& frame = *m_pFrame;
    frame.SetApp(this);
    if (!m_parts.documentTargets)
        m_parts.documentTargets = [](CVemoDoc& doc, CMainFrame&) -> std::unique_ptr<CommandTarget> {
            return std::make_unique<DocumentCommands>(doc);
        };
    // Both callbacks are in place before any file is opened below, so the first document already
    // gets its command target and its entry in the recent list.
    frame.Documents().SetDocumentTargetFactory(
        [this](CVemoDoc& doc) { return m_parts.documentTargets(doc, *m_pFrame); });
    frame.Documents().m_onFileOpened = [this](const std::u16string& path) {
        m_pProfile->AddRecentFile(ToQString(path));
        if (m_pFrame) m_pFrame->SetRecentFiles(m_pProfile->RecentFiles());
    };
    if (!frame.OnCreate()) return false;
    frame.SetRecentFiles(m_pProfile->RecentFiles());

    ShowSplash(kSplashMilliseconds);
    frame.SetFrameTitle(u"[인터넷] 연결하여 업데이트 여부 확인..."_qs);

    frame.showMaximized();
    frame.setAcceptDrops(true);

    // Undo files of this run go to its own folder; crashed runs' folders go.
    Locations::RemoveStaleTempFolders();
    Locations::TempFolder();

    frame.m_nVersion = m_nVersion;
    frame.OnViewLayerPanel();
    if (QWidget* layers = frame.Panel(PanelKind::Layer)) {
        Rect window = CMainFrame::WindowRect(&frame);
        // The window manager may not have answered the maximise yet: a maximised window
        // reaches the right of the screen's free room.
        if (frame.isMaximized() && frame.screen()) {
            const QRect room = frame.screen()->availableGeometry();
            // For example, a frame still reported as ending at 1200 on a screen whose free room
            // starts at 0 and is 1920 wide gives 1920. x() + width() is used because
            // QRect::right() is one less than that edge.
            window.right = std::max(window.right, room.x() + room.width());
        }
        const int top = frame.DialogBarRect().bottom;
        const Rect place{window.right - kLayerPanelInset, top,
                         window.right - kLayerPanelInset + kLayerPanelWidth,
                         top + kLayerPanelHeight};
        CMainFrame::PlaceWindow(layers, place);
        layers->hide();
        // Keeps the rectangle the window really has, read back after placing, rather than the one
        // asked for.
        frame.m_rcLayerPanel = CMainFrame::WindowRect(layers);
    }
    frame.OnOneClickPanel();
    frame.SetFrameTitle(u"Brisca 4.8"_qs);

    for (PanelKind kind : kToolWindows)
        frame.CreatePanel(kind);
    if (QWidget* brush = frame.Panel(PanelKind::Brush))
        frame.m_rcBrushPanel = CMainFrame::WindowRect(brush);

    frame.m_nMovieWidth = 320;
    frame.m_nMovieHeight = 240;
    QWidget* player = frame.CreatePanel(PanelKind::MoviePlayer);
    QWidget* maker = frame.CreatePanel(PanelKind::MovieMaker);
    if (player) {
        const Rect window = CMainFrame::WindowRect(&frame);
        // Puts the player in the frame's bottom right corner: for a frame ending at 1920, 1080 it
        // covers 1520, 730 to 1920, 1080.
        CMainFrame::PlaceWindow(player,
                                Rect{window.right - kPlayerWidth, window.bottom - kPlayerHeight,
                                     window.right, window.bottom});
        player->hide();
    }
    frame.GetPanels().ApplyMovieFrameSize(frame.Roles());
    if (maker) maker->hide();

    // Each argument names a file to open, in their order; nothing else is made at start.
    // They open in the shown frame with its panels made, so their windows fit the workspace
    // and the layer panel comes up as for any open; a file that cannot be opened says so
    // with its name and leaves the program running.
    bool named = false;
    // Entry 0 is the program itself. Empty arguments are skipped without setting named, so a start
    // with only "" can still bring up the open dialog below.
    for (qsizetype i = 1; i < m_arguments.size(); ++i) {
        const QString& argument = m_arguments.at(i);
        if (argument.isEmpty()) continue;
        named = true;
        // Relative names are resolved against the frame's start folder, not the current directory:
        // "a.bmp" with start folder /home/u becomes /home/u/a.bmp.
        const QString path =
            QFileInfo(argument).isAbsolute()
                ? argument
                : QFileInfo(ToQString(frame.m_szStartFolder) + u'/' + argument).absoluteFilePath();
        frame.Documents().OpenDocumentFileAsLongWork(ToU16String(path));
    }
    if (!named && frame.m_bOpenAtStart) OnFileOpen();
    return true;
}

int CVemoApp::ExitInstance(int code) {
    // The frame and its documents go first, since undo files live in the temporary folder removed
    // next. A failed start gives 1 whatever code says.
    m_pFrame.reset();
    Locations::RemoveTempFolder();
    return m_bFailed ? 1 : code;
}

QPrinter& CVemoApp::Printer() {
    // Made on first use and then kept, so choices from the page setup dialog last for the rest of
    // the run.
    if (!m_pPrinter) m_pPrinter = std::make_unique<QPrinter>(QPrinter::HighResolution);
    return *m_pPrinter;
}

void CVemoApp::ShowSplash(int delayMilliseconds) {
    if (m_pFrame) m_parts.showSplash(*m_pFrame, delayMilliseconds);
}

// ---- Commands

bool CVemoApp::OnCommand(int id) {
    // The recent files occupy a block of consecutive ids, and the offset into it is the list
    // index: kFirstRecentFileId + 2 opens the third entry.
    if (id >= kFirstRecentFileId && id < kFirstRecentFileId + Profile::kRecentFiles) {
        OnOpenRecentFile(id - kFirstRecentFileId);
        return true;
    }
    switch (id) {
    case Cmd::kFileNew:
        OnFileNew();
        return true;
    case Cmd::kFileOpen:
        OnFileOpen();
        return true;
    case Cmd::kAppAbout:
        OnAppAbout();
        return true;
    case Cmd::kGoWebSite:
        OnGoWebSite();
        return true;
    case Cmd::kCodecDownload:
        OnCodecDownload();
        return true;
    case Cmd::kAppExit:
        OnAppExit();
        return true;
    case Cmd::kFilePrintSetup:
        OnFilePrintSetup();
        return true;
    case Cmd::kWindowCloseAll:
        OnWindowCloseAll();
        return true;
    case Cmd::kForegroundColour:
        OnForegroundColor();
        return true;
    case Cmd::kBackgroundColour:
        OnBackgroundColor();
        return true;
    case Cmd::kSwapColours:
        OnSwapColors();
        return true;
    case Cmd::kImageResize:
        OnImageResize();
        return true;
    case Cmd::kBrightContrast:
        OnBrightContrast();
        return true;
    case Cmd::kColorAdjust:
        OnColorAdjust();
        return true;
    default:
        return false;
    }
}

bool CVemoApp::RunUpdateHandler(int id, CommandUi& ui) {
    if (id >= kFirstRecentFileId && id < kFirstRecentFileId + Profile::kRecentFiles) {
        // With three recent files, offsets 0 to 2 are enabled and the rest of the block is
        // disabled. Before start-up has made the profile, the whole block is disabled.
        ui.enabled =
            m_pProfile && size_t(id - kFirstRecentFileId) < m_pProfile->RecentFiles().size();
        return true;
    }
    return false;
}

// Must name the same ids as the switch in OnCommand; a command added to only one of them is either
// run but not reported here, or reported but not run. The recent file ids are left to
// RunUpdateHandler.
bool CVemoApp::HasCommandHandler(int id) {
    static constexpr int kOwn[] = {
        Cmd::kFileNew,        Cmd::kFileOpen,       Cmd::kAppAbout,         Cmd::kAppExit,
        Cmd::kFilePrintSetup, Cmd::kWindowCloseAll, Cmd::kForegroundColour, Cmd::kBackgroundColour,
        Cmd::kSwapColours,    Cmd::kImageResize,    Cmd::kBrightContrast,   Cmd::kColorAdjust,
        Cmd::kGoWebSite,      Cmd::kCodecDownload};
    for (int own : kOwn)
        if (own == id) return true;
    return false;
}

// For the ids in HasCommandHandler, ui is left as the caller set it; only recent file ids have
// their state changed here.
bool CVemoApp::OnUpdateCommand(int id, CommandUi& ui) {
    return RunUpdateHandler(id, ui) || HasCommandHandler(id);
}

void CVemoApp::OnFileNew() {
    CMainFrame& frame = *m_pFrame;
    // Clears what an earlier use left behind, so that each new-image dialog starts from the same
    // values.
    frame.m_nNewWidth = 0;
    frame.m_nNewHeight = 0;
    frame.m_nNewImageMode = -1;
    frame.m_nNewImageBits = 32;
    if (frame.GetFileDialogs().RunNewImageDialog(frame.Roles()))
        frame.Documents().OpenNewDocument();
}

void CVemoApp::OnFileOpen() {
    // The guide decides whether and when files are chosen: DoFileOpen runs only if it calls back,
    // which the default does at once.
    m_parts.openGuide([this] { DoFileOpen(); });
}

void CVemoApp::DoFileOpen() {
    CMainFrame& frame = *m_pFrame;
    for (const std::u16string& path :
         frame.GetFileDialogs().ChooseFilesToOpen(frame.Roles(), frame.m_nBrowserKind))
        frame.Documents().OpenDocumentFileAsLongWork(path);
}

void CVemoApp::OnOpenRecentFile(int index) {
    const auto recent = m_pProfile->RecentFiles();
    if (index < 0 || size_t(index) >= recent.size()) return;
    const QString path = recent[size_t(index)];
    m_pFrame->Documents().OpenDocumentFileAsLongWork(
        ToU16String(path), [this, path](CVemoDoc* doc) {
            // The entry stays when the file opened or when RecentFileLeavesList says to keep it.
            // Removal goes by the captured path, not the index, because the list may have changed
            // by the time this runs.
            if (doc || !RecentFileLeavesList(ToU16String(path))) return;
            m_pProfile->RemoveRecentFile(path);
            m_pFrame->SetRecentFiles(m_pProfile->RecentFiles());
        });
}

void CVemoApp::OnGoWebSite() {
    CDlg_GoWeb dialog(MainFrame(), *m_parts.urlOpener);
    // Loaded at each use, so a changed profile takes effect without a restart.
    dialog.m_strUrl = WebSettings::Load().homePage;
    m_parts.runModal(dialog);
}

void CVemoApp::OnCodecDownload() {
    CDlg_URL_2 dialog(MainFrame(), *m_parts.urlOpener);
    dialog.m_strUrl = WebSettings::Load().codecPage;
    m_parts.runModal(dialog);
}

void CVemoApp::OnAppAbout() {
    CDlg_AboutTIRO about(m_pFrame->m_nVersion, m_pFrame.get());
    m_parts.runModal(about);
}

void CVemoApp::OnAppExit() {
    m_pFrame->close();
}

void CVemoApp::OnFilePrintSetup() {
    QPageSetupDialog dialog(&Printer(), m_pFrame.get());
    m_parts.runModal(dialog);
}

// Each changed document is asked about as the frame's close asks; Cancel keeps that one
// and goes on with the next, after any save asked for.
void CVemoApp::OnWindowCloseAll() {
    m_pFrame->Documents().CloseAllAsLongWork({});
}

void CVemoApp::OnForegroundColor() {
    CMainFrame& frame = *m_pFrame;
    frame.m_nToolWinY = frame.DialogBarMiddleTop();
    // Cancel yields no colour and leaves the foreground as it is.
    if (auto colour = frame.GetFileDialogs().ChooseColour(frame.Roles(), frame.m_crForeground))
        frame.SetForegroundColor(*colour);
}

void CVemoApp::OnBackgroundColor() {
    CMainFrame& frame = *m_pFrame;
    frame.m_nToolWinY = frame.DialogBarMiddleTop();
    if (auto colour = frame.GetFileDialogs().ChooseColour(frame.Roles(), frame.m_crBackground))
        frame.SetBackgroundColor(*colour);
}

void CVemoApp::OnSwapColors() {
    CMainFrame& frame = *m_pFrame;
    SwapColours(frame);
    // After the swap the frame's own values go back through the setters that the colour dialogs
    // use, so a swap takes the same path as a choice.
    frame.SetBackgroundColor(frame.m_crBackground);
    frame.SetForegroundColor(frame.m_crForeground);
}

void CVemoApp::OnImageResize() {
    // Built anew for each command, so the documents and the bar position are current. The context
    // borrows the frame and the picture commands, which must outlive the call.
    WholePictureContext context{*m_pFrame, *m_pFrame, m_pFrame->Documents().Documents(),
                                *m_parts.pictureCommands, m_pFrame->DialogBarMiddleTop()};
    RunImageResize(context);
}

void CVemoApp::OnBrightContrast() {
    WholePictureContext context{*m_pFrame, *m_pFrame, m_pFrame->Documents().Documents(),
                                *m_parts.pictureCommands, m_pFrame->DialogBarMiddleTop()};
    RunBrightnessContrast(context);
}

void CVemoApp::OnColorAdjust() {
    WholePictureContext context{*m_pFrame, *m_pFrame, m_pFrame->Documents().Documents(),
                                *m_parts.pictureCommands, m_pFrame->DialogBarMiddleTop()};
    RunColourAdjust(context);
}
