#pragma once

#include "res/CommandIds.h"
#include "shell/CommandTarget.h"
#include "shell/PictureCommands.h"
#include "shell/qt/FrameParts.h"
#include "shell/qt/Profile.h"
#include "shell/qt/UpdateCheck.h"

#include <QObject>
#include <QStringList>

#include <functional>
#include <memory>

class CMainFrame;
class CVemoDoc;
class QDialog;
class QPrinter;

// What the application is made with; every part left empty gets its default.
struct AppParts {
    FrameParts frame;
    std::unique_ptr<UpdateHook> updateHook;           // default: go on at once
    std::unique_ptr<PictureCommands> pictureCommands; // default: refuses, changes nothing
    // The document's own link of the command route.
    std::function<std::unique_ptr<CommandTarget>(CVemoDoc&, CMainFrame&)> documentTargets;
    // Shows the splash for the delay, without waiting for it.
    std::function<void(CMainFrame&, int delayMilliseconds)> showSplash;
    // Runs a modal dialog: QDialog::exec by default.
    std::function<int(QDialog&)> runModal;
    int version = -2; // -2: the version of the build
    // Opens the web pages in the user's browser: the desktop's by default.
    std::unique_ptr<UrlOpener> urlOpener;
    // Cmd::kFileOpen runs the open dispatcher through this (the open guide in the program);
    // default: the dispatcher at once.
    std::function<void(std::function<void()> doFileOpen)> openGuide;
};

// The program: start-up in its fixed order, the commands that need no document, and the
// end. It owns the main frame.
class CVemoApp : public QObject, public CommandTarget {
    Q_OBJECT
public:
    enum class Start { Running, Waiting, Failed };

    // arguments as QCoreApplication::arguments (the program first).
    CVemoApp(QStringList arguments, AppParts parts);
    ~CVemoApp() override;

    // Runs the start-up. Waiting: the update hook has not answered yet; the rest follows
    // its answer, and a failure then ends the event loop with exit code 1.
    Start InitInstance();
    // Cleans up after the event loop; returns the exit code.
    int ExitInstance(int code);
    bool IsFailed() const { return m_bFailed; }

    CMainFrame* MainFrame() const { return m_pFrame.get(); }
    Profile& GetProfile() { return *m_pProfile; }
    QPrinter& Printer();
    void ShowSplash(int delayMilliseconds);

    // Number of the next picture made from a counter (scans, captures).
    int m_nImageCounter = 1;

    bool OnCommand(int id) override;
    bool OnUpdateCommand(int id, CommandUi& ui) override;
    bool RunUpdateHandler(int id, CommandUi& ui) override;
    bool HasCommandHandler(int id) override;

    void OnFileNew();
    void OnFileOpen();
    // The browser or the open dialog by m_nBrowserKind, then each chosen file opened.
    void DoFileOpen();
    void OnAppAbout();
    void OnGoWebSite();
    void OnCodecDownload();
    void OnAppExit();
    void OnFilePrintSetup();
    void OnWindowCloseAll();
    void OnForegroundColor();
    void OnBackgroundColor();
    void OnSwapColors();
    void OnImageResize();
    void OnBrightContrast();
    void OnColorAdjust();
    // Opens the recent file of entry 0..8 (Cmd::kRecentFileFirst on).
    void OnOpenRecentFile(int index);

    static constexpr int kFirstRecentFileId = Cmd::kRecentFileFirst;

private:
    // Start-up from the update hook's answer on.
    bool continueStartUp();
    void fail();

    QStringList m_arguments;
    AppParts m_parts;
    int m_nVersion;
    std::unique_ptr<Profile> m_pProfile;
    std::unique_ptr<CMainFrame> m_pFrame;
    std::unique_ptr<QPrinter> m_pPrinter;
    bool m_bFailed = false;
    bool m_bAnswered = false;
    bool m_bInsideCheck = false;
};
