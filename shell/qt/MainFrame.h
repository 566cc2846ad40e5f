#pragma once

#include "document/FrameServices.h"
#include "platform/qt/QtTextRasterizer.h"
#include "shell/BarPlacement.h"
#include "shell/CommandRouter.h"
#include "shell/CommandTarget.h"
#include "shell/FrameHelpers.h"
#include "shell/ToolRules.h"
#include "shell/qt/FrameParts.h"

#include <QFont>
#include <QList>
#include <QMainWindow>
#include <QUrl>

#include <map>
#include <memory>
#include <string>
#include <vector>

class CChildFrame;
class CommandActions;
class CDocManager;
class CVemoApp;
class DlgBar_Thrs;
class MovieMakerWindow;
class QLabel;
class QMdiArea;
class QToolBar;
class WindowWork;
struct SettingsLoad;

// The main window: the frame of the document windows over the light grey workspace, the
// store of the tool state and the settings that the rest of the program reads and writes,
// the owner of the panels, which it makes once and then only shows and hides, and the
// host of the dialog bar.
class CMainFrame : public QMainWindow,
                   public FrameServices,
                   public BarPlacement,
                   public UiResources,
                   public PanelHost,
                   public CommandTarget {
    Q_OBJECT
public:
    explicit CMainFrame(FrameParts parts);
    ~CMainFrame() override;

    // Settings, dialog bar and workspace; false (after the missing-settings message) when
    // no settings file exists anywhere.
    bool OnCreate();
    void SetApp(CVemoApp* app) { m_pApp = app; }
    CVemoApp* App() const { return m_pApp; }
    CDocManager& Documents() override { return *m_pDocs; }
    // The frame's own dialog bar; null when the parts brought another.
    DlgBar_Thrs* GetDlgBar() const override { return m_pDlgBar; }
    FileDialogs& GetFileDialogs() { return *m_parts.fileDialogs; }
    FramePanels& GetPanels() { return *m_parts.panels; }
    // Itself in the roles it lends the panels and dialogs it makes.
    PanelRoles Roles() { return PanelRoles{DocumentRoles(), *this, *this, *this}; }
    Clipboard& GetClipboard() override { return *m_parts.clipboard; }
    QMdiArea& GetMdiArea() override { return *m_pMdiArea; }
    // The window title without the active document's.
    void SetFrameTitle(const QString& title) override;
    QString FrameTitle() const override { return m_strFrameTitle; }
    // The image-size field of the status bar.
    QString ImageSizeStatusText() const;

    // ---- FrameServices
    bool SelectTool(int commandId) override;
    void ResetToolButtons() override;
    // Whether SelectTool would accept commandId now; changes nothing.
    bool WouldAcceptTool(int commandId) const override;
    int NextDocumentSerial() override { return m_serials.NextDocumentSerial(); }
    DocumentView* GetActiveView() override;
    bool HasActiveChildWindow() override;
    CVemoDoc* GetActiveVemoDoc() override;
    LayerPanel* GetLayerPanel() override;
    // Null when the window does not exist.
    MovieMakerWindow* GetMovieMaker();
    // After a command ran out of memory: the document takes commands again, and the person
    // is told.
    void TellOutOfMemory();
    // The same after a long work that failed otherwise, with the reason the system or the
    // library gave.
    void TellWorkFailed(const std::string& why);
    void OnViewLayerPanel() override;
    Prompter& GetPrompter() override { return *m_parts.prompter; }
    DialogServices& GetDialogs() override { return *m_parts.dialogs; }
    ProgressSink* GetProgressSink() override;
    void RunLongWork(Work work, Done done) override;
    void RunLongWorkOf(const std::shared_ptr<WorkHold>& hold, Work work, Done done) override;
    bool LongWorkRunning() const override;
    void AfterLongWork(std::function<void()> after) override;
    void PostToWindow(std::function<void()> told) override;
    TextRasterizer* GetTextRasterizer() override { return &m_textRasterizer; }
    DocumentManager& GetDocumentManager() override;
    void RefreshImageSizeStatus() override;
    void DocumentTitleChanged(CVemoDoc& doc) override;
    std::optional<SaveChoice> PromptSaveFileName(const std::u16string& defaultName, int formatType,
                                                 bool replace) override;

    // ---- UiResources
    const QFont& NormalFont() const override { return m_fontNormal; }
    const QFont& SmallFont() const override { return m_fontSmall; }
    std::optional<ColorRef> ChooseColour(ColorRef colour) override;
    QWidget* FindPanel(PanelKind kind, bool make) override;
    QWidget* DialogOwner() override { return this; }
    AppSettings& Settings() override { return *this; }

    // ---- Panels
    // Null until made.
    QWidget* Panel(PanelKind kind) const;
    // Makes the panel when it is missing; hidden.
    QWidget* CreatePanel(PanelKind kind);
    void DeletePanel(PanelKind kind);
    void OnBrushPanel();
    void OnToggleMoviePanels() override;
    void OnOneClickPanel();
    Rect m_rcOneClickPanel{};
    void RememberOneClickPlace(const Rect& place) override { m_rcOneClickPanel = place; }
    // The dialog bar's window rectangle in screen coordinates.
    Rect DialogBarRect() const override;
    // Where tool windows and parameter dialogs place themselves: the bar's middle + 6.
    int DialogBarMiddleTop() const;

    // ---- Commands of the frame
    void OnSettings();
    void OnSelectSource();
    void OnAcquire();
    void OnFilePrintPreview();
    void OnScreenCapture();
    // The scanner's picture (a packed DIB, null for none) at the announced size.
    CVemoDoc* OnTwainImage(const uint8_t* block, size_t length, int width, int height);
    void SetForegroundColor(ColorRef colour) override;
    Rect GetDialogBarRect() override { return DialogBarRect(); }
    // The dialog bar shows what the tools write into the shared fields.
    void ToolOptionRowChanged(int row) override;
    std::u16string GetFilterListText() override;
    void EnableFilterList(bool enable) override;
    void SetBackgroundColor(ColorRef colour);

    // The command route: active view, its document, the child frame, this frame, the
    // application.
    std::vector<CommandTarget*> CommandRoute();
    // The actions made from the menu tables (null before the frame's window exists).
    CommandActions* Actions() const override { return m_pActions.get(); }
    // Runs id through the route; false when nobody handles it or it is disabled.
    bool ExecuteCommand(int id) override;
    // The update pass for id: the first link that knows it decides; nobody: disabled.
    CommandUi UpdateCommand(int id);

    bool OnCommand(int id) override;
    bool OnUpdateCommand(int id, CommandUi& ui) override;
    bool RunUpdateHandler(int id, CommandUi& ui) override;
    bool HasCommandHandler(int id) override;
    // Files dropped on the frame open, each in its own window.
    void OpenDroppedFiles(const QList<QUrl>& urls);
    // The recent files the file menu shows, most recent first.
    void SetRecentFiles(const std::vector<QString>& paths);

    // The four fonts of the frame's own windows.
    QFont m_fontNormal, m_fontBold, m_fontLarge, m_fontSmall;
    FrameFolders m_folders;
    // The settings as read at the start; empty until they were.
    std::unique_ptr<SettingsLoad> m_pSettingsLoad;
    // Whether the person knows that this run's settings will not reach their file: a close
    // that cannot write them says so once, unless the start has said it already.
    bool m_bSettingsLossTold = false;

protected:
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    ToolPanels toolPanels() const;
    void apply(const ToolChange& change);
    // The document whose free transform or rotation the shown panel works on, or null.
    CVemoDoc* transformOwner() const;
    // Ends that document's transform as the panel's Cancel does, whatever window is active.
    void endTransformOf(CVemoDoc& doc);
    // Another picture's window became the active one: a transform stays with its own picture,
    // so the owner's ends, after the work that holds the owner when one does.
    void onWindowSwitched();
    // After every command: a tool that a step dropped (Ctrl+D, a new picture, an undo)
    // takes its buttons and the bar's option rows with it.
    void refreshToolState();
    // Brings a menu open on screen up to what its commands allow now.
    void refreshOpenMenu();
    int m_nShownTool = -1;
    void onLastDocumentClosed();
    void refreshTitle();
    void togglePanel(PanelKind kind, Rect& remembered, bool askSelectTool);

    FrameParts m_parts;
    CVemoApp* m_pApp = nullptr;
    QMdiArea* m_pMdiArea = nullptr;
    QToolBar* m_pBarHolder = nullptr;
    DlgBar_Thrs* m_pDlgBar = nullptr; // in m_parts.dialogBar
    std::unique_ptr<CDocManager> m_pDocs;
    CommandRouter m_router;
    std::unique_ptr<WindowWork> m_pWork;
    std::unique_ptr<CommandActions> m_pActions;
    std::map<PanelKind, QWidget*> m_panels;
    DocumentSerialCounter m_serials;
    QString m_strFrameTitle;
    QLabel* m_pSizeStatus = nullptr;
    bool m_bSizeStatusAfterWork = false;
    QtTextRasterizer m_textRasterizer;
};
