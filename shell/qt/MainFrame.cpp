/*
 * Runs the application's main window, joining the menus, dialog bar, document workspace and tool
 * panels to whichever document is active. A command id goes along the route built from the active
 * view, its document, its child frame, this frame and the application, and the tool state is
 * refreshed afterwards. Choosing or dropping a tool yields a ToolChange, worked out from the
 * panels now visible and carried out in one place. Long work runs in m_pWork; code that must touch
 * a held document waits for its end. The constructor wires the parts, OnCreate then loads the
 * settings and makes the bar and menus, and closeEvent settles work, settings and documents in
 * that order.
 */
#include "shell/qt/MainFrame.h"

#include "document/DocumentView.h"
#include "document/LayerPanel.h"
#include "document/VemoDoc.h"
#include "platform/CheckedSize.h"
#include "platform/Clipboard.h"
#include "platform/Locations.h"
#include "platform/Prompter.h"
#include "platform/Surface.h"
#include "platform/Utf.h"
#include "platform/qt/GuardedApplication.h"
#include "platform/qt/QtText.h"
#include "res/CommandIds.h"
#include "res/DocumentTexts.h"
#include "shell/ScanReceiver.h"
#include "shell/ScanSource.h"
#include "shell/Settings.h"
#include "shell/qt/Artwork.h"
#include "shell/qt/CanvasHooks.h"
#include "shell/qt/ChildFrame.h"
#include "shell/qt/CommandActions.h"
#include "shell/qt/DefaultParts.h"
#include "shell/qt/DialogBar.h"
#include "shell/qt/DocManager.h"
#include "shell/qt/MovieMakerWindow.h"
#include "shell/qt/VemoApp.h"
#include "shell/qt/WindowWork.h"

#include <QApplication>
#include <QBrush>
#include <QCloseEvent>
#include <QColor>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QLabel>
#include <QMdiArea>
#include <QMenu>
#include <QMetaObject>
#include <QMimeData>
#include <QMouseEvent>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>
#include <QUrl>

#include <cstdlib>
#include <cstring>
#include <utility>

namespace {

constexpr int kRectSelectionTool = Cmd::kRectSelection;
constexpr int kSwatchForeground = Cmd::kForegroundColour;
constexpr int kSwatchBackground = Cmd::kBackgroundColour;
// The interval with which OnSettings starts the selection's blink timer again after its dialog has
// closed.
constexpr int kBlinkMilliseconds = 400;
constexpr std::u16string_view kNoPrintPicture = u"인쇄 미리 보기용 그림을 만들 수 없습니다.";

// The height is in pixels, not points, so the text does not grow with the screen's logical DPI.
// The style hint only matters when the named face is not installed: Qt then looks for a substitute
// of that style.
QFont frameFont(int pixelHeight, bool bold) {
    QFont font(u"굴림"_qs);
    font.setPixelSize(pixelHeight);
    font.setBold(bold);
    font.setStyleHint(QFont::TypeWriter); // fixed pitch
    return font;
}

// Holds the fixed-size dialog bar in the tool bar without making the main window at least
// as wide as the bar: on a narrower screen the bar's right end is cut off, as a docked
// dialog bar is on the platform the program was drawn for, and the window still fits.
class BarClip : public QWidget {
public:
    // The bar is a plain child at the origin, in no layout, so its own width never enters the
    // clip's size hints. The height is copied once, so the bar must already have its final height
    // here.
    explicit BarClip(QWidget* bar) {
        bar->setParent(this);
        bar->move(0, 0);
        setFixedHeight(bar->height());
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }
    // A hint of 1 pixel lets the window shrink below the bar's width; the Expanding policy then
    // stretches the clip over whatever width the tool bar offers.
    QSize sizeHint() const override { return {1, height()}; }
    QSize minimumSizeHint() const override { return {1, height()}; }
};

} // namespace

// Wires the collaborators to each other and to the frame. Nothing here makes the tool bar, the
// menus or a panel: those need the settings and fonts that OnCreate brings.
CMainFrame::CMainFrame(FrameParts parts) : m_parts(std::move(parts)) {
    if (!m_parts.dialogBar) {
        // The frame itself plays all three of the bar's roles. m_pDlgBar only points at the bar
        // that m_parts owns, and stays null when the parts brought another one, so later uses of
        // it are tested first.
        auto bar = std::make_unique<DlgBar_Thrs>(
            DlgBar_Thrs::Roles{.settings = *this, .tools = *this, .windows = *this}, m_router);
        m_pDlgBar = bar.get();
        m_parts.dialogBar = std::move(bar);
    }
    // The lines below and the command handlers use the parts without a null check, so the missing
    // ones must be filled in before anything else touches them.
    FillMissingParts(m_parts);
    m_parts.dialogs->LendUiResources(*this);
    m_parts.dialogs->LendPlacement(*this);
    m_parts.scanner->SetReceiver(
        [this](const uint8_t* block, size_t length, int width, int height) {
            OnTwainImage(block, length, width, height);
        });
    m_parts.scanner->SetProgressSink(GetProgressSink());
    const FrameFolders folders = FrameFolders::AtLaunch();
    m_folders = folders;
    m_szStartFolder = folders.m_szStartFolder;
    m_szProgramFolder = folders.m_szProgramFolder;
    m_pMdiArea = new QMdiArea(this);
    setCentralWidget(m_pMdiArea);
    // The empty workspace behind the document windows: flat light grey.
    m_pMdiArea->setBackground(QBrush(QColor::fromRgb(0xDCDCDC)));
    m_pDocs = std::make_unique<CDocManager>(*this, *m_pMdiArea, m_parts.viewFactory);
    m_pDocs->m_onLastDocumentClosed = [this] { onLastDocumentClosed(); };
    // The number is used before it is raised: with the counter at 4 a document gets 4 and the next
    // one 5. Without an application object each document gets 1.
    m_pDocs->m_takeImageNumber = [this] { return m_pApp ? m_pApp->m_nImageCounter++ : 1; };
    connect(m_pMdiArea, &QMdiArea::subWindowActivated, this, [this] { onWindowSwitched(); });
    // A document that closes during its own free transform or rotation has that ended while it
    // still exists. Afterwards no owner could be found for it and the transform's panel would stay
    // open.
    m_pDocs->AddClosingListener([this](CVemoDoc& doc) {
        if (transformOwner() == &doc) endTransformOf(doc);
        // A menu left open across a close that followed a work offers what is left open.
        QTimer::singleShot(0, this, [this] { refreshOpenMenu(); });
    });
    // Without tracking, Qt reports mouse moves only while a button is held, and mouseMoveEvent
    // could not follow the bare pointer.
    setMouseTracking(true);
    // The route is given as a function rather than a list, so that it can be built from the window
    // that is active when a command comes.
    m_router.SetRoute([this] { return CommandRoute(); });
    m_router.SetAfterCommand([this] { refreshToolState(); });
    m_router.SetOutOfMemory([this] { TellOutOfMemory(); });
    m_pWork = std::make_unique<WindowWork>();
    m_pWork->SetOutOfMemory([this] { TellOutOfMemory(); });
    m_pWork->SetFailed([this](const std::string& why) { TellWorkFailed(why); });
    m_router.SetHeld([this] { return m_pWork->Running(); });
    // The layer panel lays out its waiting rows first, before the documents' pictures are put on
    // hold for the work.
    connect(m_pWork.get(), &WindowWork::Started, this, [this] {
        if (LayerPanel* panel = GetLayerPanel()) panel->LayOutPendingRows();
        m_pDocs->HoldPictures(true);
        m_parts.dialogBar->ShowWorking(true);
    });
    // Undoes the start in reverse. The pictures must be released before refreshToolState, because
    // that may reset the tool and write options into the active document.
    connect(m_pWork.get(), &WindowWork::Ended, this, [this] {
        m_parts.dialogBar->ShowWorking(false);
        m_pDocs->HoldPictures(false);
        refreshToolState();
        // A menu opened during the work shows its commands as they are now.
        refreshOpenMenu();
    });
    if (GuardedApplication* app = GuardedApplication::Instance())
        app->SetOutOfMemory([this] { TellOutOfMemory(); });
    // Installed on the application, not on the frame, so that eventFilter also sees mouse releases
    // that go to other windows of the program.
    qApp->installEventFilter(this);
}

// The event filter and the out-of-memory callback go first, since both lead back into this frame.
// Each reset() empties its pointer before deleting the object, so callbacks that come while the
// documents go find m_pDocs and m_pWork null; refreshTitle, transformOwner and LongWorkRunning
// test for that.
CMainFrame::~CMainFrame() {
    qApp->removeEventFilter(this);
    if (GuardedApplication* app = GuardedApplication::Instance()) app->SetOutOfMemory(nullptr);
    // A work still running has its documents: it ends first.
    m_pWork.reset();
    // Documents first: they reach the panels and the frame while they go.
    m_pDocs.reset();
    m_pActions.reset();
}

// Returns false, after telling the user, when the settings cannot be loaded; the tool bar, the
// menus and the size label are then not made. The settings come first because the swatches and
// grid below start from the fields they fill.
bool CMainFrame::OnCreate() {
    m_fontNormal = frameFont(12, false);
    m_fontBold = frameFont(12, true);
    m_fontLarge = frameFont(16, true);
    m_fontSmall = frameFont(11, false);

    m_nTranspPattern = 3;
    auto load = std::make_unique<SettingsLoad>();
    if (!LoadSettings(*this, m_szStartFolder, load.get())) {
        GetPrompter().ShowMessage(kMissingSettingsMessage);
        return false;
    }
    std::vector<std::string> profileAside;
    if (m_pApp && !m_pApp->GetProfile().KeptAside().isEmpty())
        profileAside.push_back(m_pApp->GetProfile().KeptAside().toStdString());
    if (const std::u16string note = SettingsLoadMessage(*load, profileAside); !note.empty())
        GetPrompter().ShowMessage(note);
    // An unwritable folder found at loading counts as already told, so closeEvent stays silent
    // when writing the settings fails later.
    m_bSettingsLossTold = !load->unwritableFolder.empty();
    // Kept for closeEvent, which hands it to SaveSettings and writes no settings while it is null,
    // as after a failed start.
    m_pSettingsLoad = std::move(load);

    // Besides holding the bar, this pointer marks that the bar is in the window: DialogBarRect and
    // the two colour setters leave the bar alone while it is null.
    m_pBarHolder = new QToolBar(this);
    m_pBarHolder->setObjectName(u"DialogBar"_qs);
    m_pBarHolder->setMovable(false);
    m_pBarHolder->setFloatable(false);
    m_pBarHolder->setAllowedAreas(Qt::TopToolBarArea);
    // The frame's own bar must be created before the next line, where BarClip copies the height of
    // its widget.
    if (m_pDlgBar) m_pDlgBar->Create(m_fontNormal, m_fontSmall);
    m_pBarHolder->addWidget(new BarClip(m_parts.dialogBar->Widget()));
    addToolBar(Qt::TopToolBarArea, m_pBarHolder);
    // Storing each colour over itself looks idle, but the setters paint the swatches only once
    // m_pBarHolder is set, so this is what brings the loaded colours onto the bar.
    SetForegroundColor(m_crForeground);
    SetBackgroundColor(m_crBackground);

    m_bShowGrid = false;
    m_nNewImageMode = -1;
    m_nToolFeather = 0;
    // The sign is forced negative whatever was stored before: 20 and -20 both become -20. It goes
    // with the grid being switched off above.
    m_nGridGap = -std::abs(m_nGridGap);
    // Measured from the bar's rectangle, so it has to come after the bar was added to the window.
    m_nToolWinY = DialogBarMiddleTop();
    m_nShadowParams[0] = 0;
    m_nShadowParams[1] = -1;
    m_nShadowParams[2] = m_nFgSwatchX;
    m_nShadowParams[3] = m_nFgSwatchY;
    m_pActions = std::make_unique<CommandActions>(m_router, this);
    m_pActions->BuildMainMenu(menuBar());
    ImportMenuPictures(*menuBar());
    // The size stays while menus show their tips in the bar's message area.
    m_pSizeStatus = new QLabel(this);
    statusBar()->addPermanentWidget(m_pSizeStatus);
    setAcceptDrops(true);
    return true;
}

void CMainFrame::SetFrameTitle(const QString& title) {
    m_strFrameTitle = title;
    refreshTitle();
}

// A frame title A and a child window title B give "A - B". Without an active child, or while that
// child has no title, the frame title stands alone.
void CMainFrame::refreshTitle() {
    QString title = m_strFrameTitle;
    if (CChildFrame* child = m_pDocs ? m_pDocs->ActiveChild() : nullptr;
        child && !child->windowTitle().isEmpty())
        title += u" - "_qs + child->windowTitle();
    setWindowTitle(title);
}

// ---- Geometry

Rect PanelHost::WindowRect(const QWidget* window) {
    // The right and bottom edges lie just outside the window, so they are computed from the size:
    // left 10 and width 100 give 110, where QRect::right() would say 109.
    const QRect r = window->geometry();
    return Rect{r.left(), r.top(), r.left() + r.width(), r.top() + r.height()};
}

void PanelHost::PlaceWindow(QWidget* window, const Rect& rect) {
    // The exact inverse of WindowRect: both use the geometry without the window's frame, so a
    // panel that is hidden and shown again does not creep across the screen.
    window->setGeometry(rect.left, rect.top, rect.Width(), rect.Height());
}

// The bar sits inside the clip and the tool bar, so its own position is relative to them;
// mapToGlobal turns its corner into screen coordinates. The edges are exclusive, as in WindowRect.
Rect CMainFrame::DialogBarRect() const {
    const QWidget* bar = m_pBarHolder ? m_parts.dialogBar->Widget() : nullptr;
    if (!bar) return Rect{};
    const QPoint topLeft = bar->mapToGlobal(QPoint(0, 0));
    return Rect{topLeft.x(), topLeft.y(), topLeft.x() + bar->width(), topLeft.y() + bar->height()};
}

// Six pixels below the bar's middle, in screen coordinates: a bar from 100 to 160 gives 160 - 30 +
// 6 = 136.
int CMainFrame::DialogBarMiddleTop() const {
    const Rect bar = DialogBarRect();
    return bar.bottom - (bar.bottom - bar.top) / 2 + 6;
}

// ---- Active document

DocumentView* CMainFrame::GetActiveView() {
    CChildFrame* child = m_pDocs ? m_pDocs->ActiveChild() : nullptr;
    return child ? child->GetView() : nullptr;
}

bool CMainFrame::HasActiveChildWindow() {
    return m_pDocs && m_pDocs->ActiveChild();
}

// The command that ran out of memory may not have reached the point where it clears the busy
// state, so the active document is released before the message is shown.
void CMainFrame::TellOutOfMemory() {
    if (CVemoDoc* doc = GetActiveVemoDoc()) doc->SetBusy(false);
    GetPrompter().ShowMessage(DocumentText::kOutOfMemory);
}

// Releases the active document like TellOutOfMemory. The reason, when there is one, is UTF-8 and
// goes on a second line behind its mark.
void CMainFrame::TellWorkFailed(const std::string& why) {
    if (CVemoDoc* doc = GetActiveVemoDoc()) doc->SetBusy(false);
    std::u16string message(DocumentText::kWorkFailed);
    if (!why.empty())
        message.append(1, u'\n').append(DocumentText::kLibraryTextMark).append(Utf8ToUtf16(why));
    GetPrompter().ShowMessage(message);
}

CVemoDoc* CMainFrame::GetActiveVemoDoc() {
    DocumentView* view = GetActiveView();
    return view ? view->GetDocument() : nullptr;
}

ProgressSink* CMainFrame::GetProgressSink() {
    return m_parts.dialogBar->Progress();
}

// Only a QMenu counts: the open list of a combo box is a popup too, but shows no commands. Before
// OnCreate there are no actions to update.
void CMainFrame::refreshOpenMenu() {
    if (qobject_cast<QMenu*>(QApplication::activePopupWidget()) && m_pActions)
        m_pActions->UpdateAll();
}

// When the worker refuses the start, the user is told and the request is not queued here.
// Something that has to happen after the running work belongs in AfterLongWork.
void CMainFrame::RunLongWork(Work work, Done done) {
    if (!m_pWork->Start(std::move(work), std::move(done), GetProgressSink()))
        GetPrompter().ShowMessage(DocumentText::kWorkStillRunning);
}

void CMainFrame::RunLongWorkOf(const std::shared_ptr<WorkHold>& hold, Work work, Done done) {
    if (!m_pWork->Start(std::move(work), std::move(done), GetProgressSink(), hold))
        GetPrompter().ShowMessage(DocumentText::kWorkStillRunning);
}

bool CMainFrame::LongWorkRunning() const {
    // Panels made while the frame is built ask before the worker exists.
    return m_pWork && m_pWork->Holding();
}

void CMainFrame::AfterLongWork(std::function<void()> after) {
    m_pWork->AfterWork(std::move(after));
}

void CMainFrame::PostToWindow(std::function<void()> told) {
    // Dropped with the frame when it goes before the event comes.
    QMetaObject::invokeMethod(this, std::move(told), Qt::QueuedConnection);
}

DocumentManager& CMainFrame::GetDocumentManager() {
    return *m_pDocs;
}

void CMainFrame::RefreshImageSizeStatus() {
    CVemoDoc* doc = GetActiveVemoDoc();
    if (!m_pSizeStatus) return;
    // The worker writes the size of the picture it holds: the bar keeps what it showed
    // until the work has ended.
    if (doc && doc->HeldByWork()) {
        // However often the size is asked for during one work, one refresh is queued: exchange
        // returns the old flag, so only the first call sees false. The flag is cleared before the
        // repeated call, so that it can queue again if another work holds the document by then.
        if (!std::exchange(m_bSizeStatusAfterWork, true))
            AfterLongWork([this] {
                m_bSizeStatusAfterWork = false;
                RefreshImageSizeStatus();
            });
        return;
    }
    // No size of a document that is no longer shown.
    // A window whose picture is still being read has no size yet.
    if (doc && doc->State().canvasWidth <= 0) doc = nullptr;
    m_pSizeStatus->setText(doc ? QString::number(doc->State().canvasWidth) + u" x "_qs +
                                     QString::number(doc->State().canvasHeight)
                               : QString());
}

QString CMainFrame::ImageSizeStatusText() const {
    return m_pSizeStatus ? m_pSizeStatus->text() : QString();
}

void CMainFrame::DocumentTitleChanged(CVemoDoc& doc) {
    if (!m_pDocs) return;
    m_pDocs->RefreshTitles(doc);
    refreshTitle();
}

std::optional<FrameServices::SaveChoice>
CMainFrame::PromptSaveFileName(const std::u16string& defaultName, int formatType, bool replace) {
    return m_parts.fileDialogs->ChooseSaveName(Roles(), defaultName, formatType, replace);
}

// ---- Tool selection

ToolPanels CMainFrame::toolPanels() const {
    // A panel that was not made yet counts as closed, so the tool rules can be asked at any time
    // after the frame exists.
    auto shown = [this](PanelKind kind) {
        QWidget* panel = Panel(kind);
        return panel && panel->isVisible();
    };
    ToolPanels panels;
    panels.path = shown(PanelKind::Path);
    panels.freeTransform = shown(PanelKind::FreeTransform);
    panels.gradient = shown(PanelKind::Gradient);
    panels.rotation = shown(PanelKind::Rotate);
    panels.stretch = shown(PanelKind::FaceTrans);
    panels.redEye = shown(PanelKind::RedEye);
    return panels;
}

// A layer marked in a document is not enough: the free transform or the rotation panel must be
// visible as well. Callers that are about to hide those panels must therefore ask for the owner
// first.
CVemoDoc* CMainFrame::transformOwner() const {
    const ToolPanels panels = toolPanels();
    if (!m_pDocs || !(panels.freeTransform || panels.rotation)) return nullptr;
    for (CVemoDoc* doc : m_pDocs->Documents())
        if (doc->TransformLayer() != kNoLayer) return doc;
    return nullptr;
}

void CMainFrame::onWindowSwitched() {
    CVemoDoc* active = GetActiveVemoDoc();
    // Only a switch to another picture ends the transform. When no document window is active,
    // active is null and the transform stays open.
    if (CVemoDoc* owner = transformOwner(); owner && active && owner != active) {
        // A document held by a work must not be changed yet, so the cancel waits for the work's
        // end and then checks the owner again.
        if (!owner->HeldByWork())
            endTransformOf(*owner);
        else
            AfterLongWork([this, owner] {
                // Compared, not followed: a picture closed meanwhile is no longer the owner.
                if (transformOwner() == owner) endTransformOf(*owner);
            });
    }
    refreshTitle();
    RefreshImageSizeStatus();
}

// Cancels the transform in its own document, then resets the tool as usual, but without the two
// restore steps of that reset.
void CMainFrame::endTransformOf(CVemoDoc& doc) {
    doc.CancelFreeTransform();
    ToolChange change = ::ResetToolButtons(m_nCurTool, toolPanels());
    // The layer to put back was the owner's, and is back: the active picture keeps its own.
    change.restoreForFreeTransform = change.restoreForRotation = false;
    apply(change);
    // m_nShownTool is left as it was. If it still names a tool, the next refreshToolState notices
    // the difference and clears the active document's tool options as well.
    m_nCurTool = -1;
}

// Carries out a ToolChange in a fixed order: layers are restored, panels hidden, icons set,
// command buttons updated and the focus moved. The restore has to come before the hiding, because
// transformOwner finds no owner once the transform panels are gone.
void CMainFrame::apply(const ToolChange& change) {
    // The preview to drop is that of the picture and layer the transform started on.
    CVemoDoc* owner = transformOwner();
    if (CVemoDoc* doc = owner ? owner : GetActiveVemoDoc()) {
        // Without an owner the active document is used and the layer is given as -1.
        const int layer = owner ? owner->TransformLayer() : -1;
        if (change.restoreForFreeTransform) doc->RestoreCommittedLayer(true, layer);
        if (change.restoreForRotation) doc->RestoreCommittedLayer(true, layer);
    }
    // Closing either transform panel makes all open documents forget a pending transform, not only
    // the owner, so none is left waiting for a panel that is gone.
    if ((change.hide.freeTransform || change.hide.rotation) && m_pDocs)
        for (CVemoDoc* doc : m_pDocs->Documents())
            doc->ForgetPendingTransform();
    const std::pair<bool, PanelKind> hides[] = {
        {change.hide.path, PanelKind::Path},
        {change.hide.freeTransform, PanelKind::FreeTransform},
        {change.hide.gradient, PanelKind::Gradient},
        {change.hide.rotation, PanelKind::Rotate},
        {change.hide.stretch, PanelKind::FaceTrans},
        {change.hide.redEye, PanelKind::RedEye},
    };
    for (const auto& [hide, kind] : hides)
        if (QWidget* panel = Panel(kind); hide && panel) panel->hide();
    for (const ButtonIcon& icon : change.icons) {
        if (icon.group == ToolButtonGroup::DialogBar)
            m_parts.dialogBar->SetToolButtonIcon(icon.button, icon.icon);
        else
            m_parts.panels->SetPanelButtonIcon(icon.group, icon.button, icon.icon);
    }
    if (auto* buttons = dynamic_cast<CommandButtonPanel*>(Panel(PanelKind::OneClick))) {
        // Released before one is pushed, so that a change asking for both ends with just the new
        // button down. The push is skipped while the panel is hidden.
        if (change.releaseCommandButtons) buttons->ReleaseCommandButtons();
        if (change.pushCommand != 0 && Panel(PanelKind::OneClick)->isVisible())
            buttons->ShowCommandPushed(change.pushCommand);
    }
    if (change.focusActiveView)
        if (CChildFrame* child = m_pDocs->ActiveChild(); child && child->GetViewWidget())
            child->GetViewWidget()->setFocus();
}

// A refused tool leaves panels and icons untouched. m_nCurTool is not set here: recording the new
// tool is left to the caller.
bool CMainFrame::SelectTool(int commandId) {
    const ToolChange change = ::SelectTool(commandId, toolPanels());
    if (!change.accepted) return false;
    apply(change);
    return true;
}

bool CMainFrame::WouldAcceptTool(int commandId) const {
    return ::SelectTool(commandId, toolPanels()).accepted;
}

void CMainFrame::ResetToolButtons() {
    apply(::ResetToolButtons(m_nCurTool, toolPanels()));
}

// Runs after commands and after long work, and acts only when m_nCurTool has changed since the
// last run. Going from a tool to -1 resets the buttons and the active document's tool options
// once; the next run finds -1 on both sides and returns at once. A change to another tool is only
// recorded.
void CMainFrame::refreshToolState() {
    if (m_nCurTool == m_nShownTool) return;
    m_nShownTool = m_nCurTool;
    if (m_nCurTool != -1) return;
    ResetToolButtons();
    if (CVemoDoc* doc = GetActiveVemoDoc()) {
        doc->SetToolOption1(false, {}, 0, 0, 0);
        doc->SetToolOption2(false, {}, 0);
    }
}

// ---- Panels

QWidget* CMainFrame::Panel(PanelKind kind) const {
    auto it = m_panels.find(kind);
    return it == m_panels.end() ? nullptr : it->second;
}

// Makes each kind once: a second call returns the same widget. A null from the factory is not
// remembered, so a later call tries again.
QWidget* CMainFrame::CreatePanel(PanelKind kind) {
    if (QWidget* panel = Panel(kind)) return panel;
    QWidget* panel = m_parts.panels->CreatePanel(kind, Roles());
    if (!panel) return nullptr;
    panel->hide();
    m_panels[kind] = panel;
    return panel;
}

QWidget* CMainFrame::FindPanel(PanelKind kind, bool make) {
    return make ? CreatePanel(kind) : Panel(kind);
}

std::optional<ColorRef> CMainFrame::ChooseColour(ColorRef colour) {
    return m_parts.fileDialogs->ChooseColour(Roles(), colour);
}

// Removes the entry with the widget, so Panel returns null from then on and CreatePanel would make
// a new one.
void CMainFrame::DeletePanel(PanelKind kind) {
    auto it = m_panels.find(kind);
    if (it == m_panels.end()) return;
    delete it->second;
    m_panels.erase(it);
}

LayerPanel* CMainFrame::GetLayerPanel() {
    return dynamic_cast<LayerPanel*>(Panel(PanelKind::Layer));
}

MovieMakerWindow* CMainFrame::GetMovieMaker() {
    return dynamic_cast<MovieMakerWindow*>(Panel(PanelKind::MovieMaker));
}

// The first call for a kind makes the panel and notes its place; later calls hide and show it in
// turn. The place is read just before hiding and set just before showing, so the panel comes back
// where the user left it. With askSelectTool, showing depends on the tool rules accepting the
// one-click command; hiding does not.
void CMainFrame::togglePanel(PanelKind kind, Rect& remembered, bool askSelectTool) {
    QWidget* panel = Panel(kind);
    if (!panel) {
        m_nToolWinY = DialogBarRect().bottom;
        if ((panel = CreatePanel(kind))) remembered = WindowRect(panel);
    } else if (panel->isVisible()) {
        remembered = WindowRect(panel);
        panel->hide();
    } else if (!askSelectTool || SelectTool(Cmd::kOneClickPanel)) {
        PlaceWindow(panel, remembered);
        panel->show();
    }
}

void CMainFrame::OnViewLayerPanel() {
    togglePanel(PanelKind::Layer, m_rcLayerPanel, false);
}

void CMainFrame::OnBrushPanel() {
    togglePanel(PanelKind::Brush, m_rcBrushPanel, false);
}

void CMainFrame::OnOneClickPanel() {
    togglePanel(PanelKind::OneClick, m_rcOneClickPanel, true);
}

// The layer panel and the movie windows take turns: showing the movie maker hides the layers, and
// hiding it brings them back. The maker's visibility alone decides the direction.
void CMainFrame::OnToggleMoviePanels() {
    QWidget* maker = Panel(PanelKind::MovieMaker);
    QWidget* player = Panel(PanelKind::MoviePlayer);
    QWidget* layers = Panel(PanelKind::Layer);
    if (maker && maker->isVisible()) {
        maker->hide();
        if (player) player->hide();
        if (layers) layers->show();
    } else {
        // The maker comes last, above the player: on a screen narrower than both side by
        // side the player would otherwise cover the maker's mode buttons.
        if (player) player->show();
        if (maker) {
            maker->show();
            maker->raise();
        }
        if (layers) layers->hide();
    }
}

void CMainFrame::onLastDocumentClosed() {
    // With no document left the document's panels have nothing to show.
    for (PanelKind kind : {PanelKind::FaceTrans, PanelKind::Layer, PanelKind::Path})
        if (QWidget* panel = Panel(kind); panel && panel->isVisible()) panel->hide();
    refreshTitle();
}

// ---- Colours

void CMainFrame::SetForegroundColor(ColorRef colour) {
    m_crForeground = colour;
    if (m_pBarHolder) m_parts.dialogBar->SetSwatchColour(kSwatchForeground, colour);
}

void CMainFrame::SetBackgroundColor(ColorRef colour) {
    m_crBackground = colour;
    if (m_pBarHolder) m_parts.dialogBar->SetSwatchColour(kSwatchBackground, colour);
}

// ---- Frame commands

void CMainFrame::OnSettings() {
    if (!SelectTool(Cmd::kSettings)) return;
    m_nToolWinY = DialogBarMiddleTop();
    CVemoDoc* doc = GetActiveVemoDoc();
    DocumentView* view = GetActiveView();
    // Decided once, before the dialog, so that the timer is stopped and started as a pair. It
    // starts again after Cancel as well as after OK; only OK repaints the view.
    const bool blinking = doc && doc->SelectionActive() && view;
    if (blinking) view->KillTimer(DocumentView::kBlinkTimer);
    if (m_parts.panels->RunSettingsDialog(Roles()) && view) view->Invalidate(true);
    if (blinking) view->SetTimer(DocumentView::kBlinkTimer, kBlinkMilliseconds);
}

void CMainFrame::OnSelectSource() {
    m_parts.scanner->SelectSource();
}

void CMainFrame::OnAcquire() {
    if (!m_parts.scanner->HasSource()) OnSelectSource();
    m_parts.scanner->Acquire(-1);
}

CVemoDoc* CMainFrame::OnTwainImage(const uint8_t* block, size_t length, int width, int height) {
    // Stands in when there is no application to keep the image counter. What the receiver adds to
    // it is lost on return, so the numbering then begins at 1 each time.
    int unused = 1;
    int& counter = m_pApp ? m_pApp->m_nImageCounter : unused;
    return ReceiveScannedPicture(
        block, length, width, height, *this, [this] { return m_pDocs->OpenNewDocument(); },
        counter);
}

void CMainFrame::OnFilePrintPreview() {
    CVemoDoc* doc = GetActiveVemoDoc();
    if (!doc) return;
    // The picture for the preview lives in this process's own folder, never beside the
    // user's files.
    const std::string path = Locations::TempFilePath("ttemp.bmp");
    const std::u16string name = ToU16String(QString::fromStdString(path));
    if (path.empty()) return GetPrompter().ShowMessage(kNoPrintPicture), void();
    // The picture is written on the worker; the dialog opens once the window has let go of
    // the work, so that it is not shown over a window still held.
    doc->SaveToFileAsLongWork(name, [this, doc, path, name](bool saved) {
        // The error text is copied now because the inner callback runs later, when the document
        // may have been closed; it therefore captures the text and not the document.
        const std::u16string error = saved ? std::u16string() : doc->GetSaveError();
        QTimer::singleShot(0, this, [this, saved, error, path, name] {
            if (!saved) {
                std::u16string message(kNoPrintPicture);
                if (!error.empty()) message += u"\n" + error;
                GetPrompter().ShowMessage(message);
            } else {
                m_parts.panels->RunPrintPreview(Roles(), name);
            }
            // Removed on both branches, after the preview has returned or the message was shown.
            // RunPrintPreview must be finished with the file when it returns.
            QFile::remove(QString::fromStdString(path));
        });
    });
}

void CMainFrame::OnScreenCapture() {
    const QImage captured = m_parts.panels->RunScreenCapture(Roles());
    // A cancelled capture and a size that the check rejects end here, before an empty document has
    // been opened for them.
    if (captured.isNull() || PictureSizeError(captured.width(), captured.height())) return;
    // Written before OpenNewDocument, so that the frame's new-image size is that of the capture
    // when the document is made.
    m_nNewWidth = captured.width();
    m_nNewHeight = captured.height();
    CVemoDoc* doc = m_pDocs->OpenNewDocument();
    if (!doc) return;
    const QImage pixels = captured.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    Surface surface(pixels.width(), pixels.height());
    // Copied row by row, since the two pictures keep their own row lengths. The converted image
    // has 4 bytes a pixel, so 100 pixels make a row of 400 bytes; the surface's stride must not be
    // longer than that, or memcpy would read past the row.
    for (int y = 0; y < pixels.height(); ++y)
        std::memcpy(surface.Row(y), pixels.constScanLine(y), size_t(surface.StrideBytes()));
    auto engine = std::make_unique<ZuGrim>(0);
    if (!engine->CreateFromBitmap(&surface, false)) return;
    doc->TakePicture(std::move(engine));
    int unused = 1;
    int& counter = m_pApp ? m_pApp->m_nImageCounter : unused;
    // Shares the counter with new and scanned pictures: at 3 the title is "Captured Image 3" and
    // the next picture gets 4.
    const std::u16string title = u"Captured Image " + ToU16String(QString::number(counter++));
    doc->SetDisplayTitle(title);
    if (doc->InitBackgroundLayer(title, 1, 255)) doc->MarkNotInAnyFile();
    doc->UpdateAllViews(DocumentView::kHintCanvasChanged);
    RefreshImageSizeStatus();
}

// ---- Routing

std::vector<CommandTarget*> CMainFrame::CommandRoute() {
    // Ordered from the most particular target to the most general: view, document, child frame,
    // main frame, application. A view that is no CommandTarget is left out, and without an open
    // document only the last two remain.
    std::vector<CommandTarget*> route;
    if (CChildFrame* child = m_pDocs->ActiveChild()) {
        if (auto* view = dynamic_cast<CommandTarget*>(child->GetViewWidget()))
            route.push_back(view);
        if (CommandTarget* doc = m_pDocs->DocumentTarget(child->GetDocument()))
            route.push_back(doc);
        route.push_back(child);
    }
    route.push_back(this);
    if (m_pApp) route.push_back(m_pApp);
    return route;
}

CommandUi CMainFrame::UpdateCommand(int id) {
    return m_router.Update(id);
}

bool CMainFrame::ExecuteCommand(int id) {
    return m_router.Execute(id);
}

void CMainFrame::SetRecentFiles(const std::vector<QString>& paths) {
    if (m_pActions) m_pActions->SetRecentFiles(paths);
}

// True means that the id belongs to the frame, not that something was done: closing with no
// document open also returns true. An id added here must also be added to HasCommandHandler.
bool CMainFrame::OnCommand(int id) {
    switch (id) {
    case Cmd::kSelectSource:
        OnSelectSource();
        return true;
    case Cmd::kAcquire:
        OnAcquire();
        return true;
    case Cmd::kFilePrintPreview:
        OnFilePrintPreview();
        return true;
    case Cmd::kSettings:
        OnSettings();
        return true;
    case Cmd::kViewLayerPanel:
        OnViewLayerPanel();
        return true;
    case Cmd::kBrushPanel:
        OnBrushPanel();
        return true;
    case Cmd::kMoviePanels:
        OnToggleMoviePanels();
        return true;
    case Cmd::kOneClickPanel:
        OnOneClickPanel();
        return true;
    case Cmd::kScreenCapture:
        OnScreenCapture();
        return true;
    case Cmd::kWindowNew:
        if (CVemoDoc* doc = GetActiveVemoDoc()) m_pDocs->NewWindow(*doc);
        return true;
    case Cmd::kFileClose:
        if (CChildFrame* child = m_pDocs->ActiveChild()) {
            CVemoDoc& doc = child->GetDocument();
            const auto close = [this, &doc](bool mayClose) {
                if (mayClose) m_pDocs->CloseDocument(doc);
            };
            // On kMayClose the document is closed right here. With any other answer the closing is
            // left to the callback, which closes only when told that it may.
            if (m_pDocs->SaveModifiedAsLongWork(doc, close) == CVemoDoc::SaveAnswer::kMayClose)
                close(true);
        }
        return true;
    case Cmd::kWindowCascade:
        m_pMdiArea->cascadeSubWindows();
        return true;
    case Cmd::kWindowTile:
        m_pMdiArea->tileSubWindows();
        return true;
    default:
        return false;
    }
}

// Holds the rules for commands whose state depends on something. It also covers ids that OnCommand
// does not run, such as kEditPaste, which is enabled only while the clipboard holds a bitmap.
bool CMainFrame::RunUpdateHandler(int id, CommandUi& ui) {
    switch (id) {
    case Cmd::kEditPaste:
        ui.enabled = m_parts.clipboard->HasDib();
        return true;
    case Cmd::kBrushWidthLabel:
        ui.enabled = GetActiveView() != nullptr;
        return true;
    // Claimed without a change, so ui keeps the state it came with.
    case Cmd::kFilterList:
        return true;
    case Cmd::kWindowNew:
    case Cmd::kFileClose:
    case Cmd::kWindowCascade:
    case Cmd::kWindowTile:
        ui.enabled = m_pDocs->ActiveChild() != nullptr;
        return true;
    default:
        return false;
    }
}

// Must list the same ids as the switch in OnCommand. One that is missing here and has no rule in
// RunUpdateHandler would be reported as unhandled by OnUpdateCommand although OnCommand could run
// it.
bool CMainFrame::HasCommandHandler(int id) {
    static constexpr int kOwn[] = {Cmd::kSelectSource, Cmd::kAcquire,        Cmd::kFilePrintPreview,
                                   Cmd::kSettings,     Cmd::kViewLayerPanel, Cmd::kBrushPanel,
                                   Cmd::kMoviePanels,  Cmd::kOneClickPanel,  Cmd::kScreenCapture,
                                   Cmd::kWindowNew,    Cmd::kFileClose,      Cmd::kWindowCascade,
                                   Cmd::kWindowTile};
    for (int own : kOwn)
        if (own == id) return true;
    return false;
}

// A command with a rule gets its state from it; the frame's other commands are claimed with ui
// unchanged.
bool CMainFrame::OnUpdateCommand(int id, CommandUi& ui) {
    return RunUpdateHandler(id, ui) || HasCommandHandler(id);
}

// ---- Events

void CMainFrame::closeEvent(QCloseEvent* event) {
    // The documents are the work's until it ends; then the close asks as before.
    if (m_pWork->Running()) {
        event->ignore();
        m_pWork->AfterWork([this] { close(); });
        return;
    }
    // The settings are written before the questions, so a cancelled close has them too; a
    // file that takes none is named once.
    SettingsFileFailure failure;
    // The exchange is reached only when writing failed. It sets the flag and returns the old
    // value, so the first failure shows a message and repeated closes do not.
    if (m_pSettingsLoad && !SaveSettings(*this, m_pSettingsLoad.get(), &failure) &&
        !std::exchange(m_bSettingsLossTold, true))
        GetPrompter().ShowMessage(SettingsWriteMessage(failure));
    if (m_pApp) m_pApp->GetProfile().SaveBarState(u"General"_qs, saveState());
    // A save asked for runs as long work; the close comes again once every document has gone.
    const bool answered = m_pDocs->CloseAllAsLongWork([this](bool allClosed) {
        if (allClosed) close();
    });
    // While a save still runs as long work the documents are open, so this close is refused and
    // the callback calls close() again. That second pass finds no documents left and goes through
    // to the end.
    if (!answered || !m_pDocs->Documents().empty()) {
        event->ignore();
        return;
    }
    // Only now is the program really ending: after a cancelled close the scanner still works.
    m_parts.scanner->Release();
    // These panels are deleted while the frame and its parts are still whole; the others go with
    // the frame's window, which owns them.
    DeletePanel(PanelKind::Layer);
    DeletePanel(PanelKind::FreeTransform);
    DeletePanel(PanelKind::ColourRange);
    QMainWindow::closeEvent(event);
}

void CMainFrame::changeEvent(QEvent* event) {
    QMainWindow::changeEvent(event);
    if (event->type() == QEvent::WindowStateChange && m_pApp && isVisible()) m_pApp->ShowSplash(1);
}

void CMainFrame::mouseMoveEvent(QMouseEvent* event) {
    if (CVemoDoc* doc = GetActiveVemoDoc()) {
        const QPoint p = event->position().toPoint();
        // With the pointer at 120, 45 the document's title is given the extra text "mainframe (120
        // 45)".
        const std::u16string extra = u"mainframe (" + ToU16String(QString::number(p.x())) + u" " +
                                     ToU16String(QString::number(p.y())) + u")";
        doc->UpdateTitle(extra.c_str());
    }
    QMainWindow::mouseMoveEvent(event);
}

void CMainFrame::dragEnterEvent(QDragEnterEvent* event) {
    if (event->mimeData()->hasUrls()) event->acceptProposedAction();
}

void CMainFrame::dropEvent(QDropEvent* event) {
    OpenDroppedFiles(event->mimeData()->urls());
    event->acceptProposedAction();
}

void CMainFrame::OpenDroppedFiles(const QList<QUrl>& urls) {
    // Addresses that are not local files are passed over, so a mixed drop still opens the files in
    // it.
    for (const QUrl& url : urls)
        if (url.isLocalFile()) m_pDocs->OpenDocumentFileAsLongWork(ToU16String(url.toLocalFile()));
}

// As a filter on the application this sees one release several times, at the native window and at
// the widgets it is passed to. isWindowType is true only for a QWindow, so the selection is
// finished once per release. The event is not consumed and goes on to its receiver.
bool CMainFrame::eventFilter(QObject* watched, QEvent* event) {
    // A rectangle drag that ends outside the view still finishes the selection.
    if (event->type() == QEvent::MouseButtonRelease && m_nCurTool == kRectSelectionTool &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton && watched->isWindowType()) {
        // A view that does not take canvas mouse calls is skipped, as is the case of no open
        // document.
        if (CChildFrame* child = m_pDocs->ActiveChild())
            if (auto* canvas = dynamic_cast<CanvasMouseTarget*>(child->GetViewWidget()))
                canvas->OnLButtonUp(0, QPoint(0, 0));
    }
    return QMainWindow::eventFilter(watched, event);
}

void CMainFrame::ToolOptionRowChanged(int row) {
    // Only rows 0 and 1 exist, and only the frame's own bar can show them.
    if (!m_pDlgBar || row < 0 || row > 1) return;
    const ToolOptionRow& r = m_toolOptionRows[row];
    // A row the tool gives no range keeps the slider's own 0..99.
    const bool ranged = r.maximum > r.minimum;
    // The bar counts its rows from 1, the frame from 0. A row with limits 1 and 50 is passed on as
    // it is, while one with equal limits, such as 0 and 0, gets 0 to 99.
    m_pDlgBar->ShowOptionRow(row + 1, r.enabled, ToQString(r.label), r.value,
                             ranged ? r.minimum : 0, ranged ? r.maximum : 99);
}

std::u16string CMainFrame::GetFilterListText() {
    // The filter list lives on the frame's own bar; with another bar the name is empty.
    return m_pDlgBar ? ToU16String(m_pDlgBar->SelectedFilterName()) : std::u16string();
}

void CMainFrame::EnableFilterList(bool enable) {
    if (m_pDlgBar) m_pDlgBar->SetFilterListEnabled(enable);
}
