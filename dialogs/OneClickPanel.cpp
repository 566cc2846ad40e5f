/*
 * Shows a tool panel whose three tab pages gather common photo commands, built from the tables of
 * labels, groups and buttons. The controls are children of the dialog laid over an empty tab
 * widget, and OnTabChange shows those of the chosen page. A click goes through OnCommandButton,
 * which looks up the button's handling and passes the command to the host, in some cases after
 * setting the shared current tool. While the panel is visible, a timer keeps four buttons pushed
 * or released to match that tool. Moves, resizes and hiding report the window's place to the host.
 */
#include "dialogs/OneClickPanel.h"

#include "dialogs/DialogControls.h"
#include "platform/qt/QtText.h"
#include "res/CommandIds.h"
#include "res/DialogIds.h"
#include "res/DialogTexts.h"
#include "res/PanelDialogIds.h"
#include "res/ResourceIds.h"
#include "shell/qt/Artwork.h"
#include "shell/qt/ChildFrame.h"
#include "shell/qt/DocManager.h"
#include "shell/qt/ShadeButton.h"

#include <QApplication>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QTabWidget>

namespace Id = DialogId::OneClick;

namespace {

using H = CDlg_OneClickDica::Handling;

// A caption's page, with -1 for every page, and its box given by four edges, not by width and
// height.
struct Label {
    int page;
    const char* text;
    int left, top, right, bottom;
};

// Where a label names two buttons, its words stand over them in turn.
const Label kLabels[] = {
    {-1, "되돌리기", 50, 10, 110, 30},
    {-1, "다시실행", 180, 10, 250, 30},
    {0, "이미지열기", 30, 85, 90, 105},
    {0, "크기조정", 130, 85, 180, 105},
    {0, "영역선택", 30, 145, 80, 165},
    {0, "옮겨담기", 30, 175, 80, 195},
    {0, "선택해제", 30, 205, 80, 225},
    {0, "자유회전", 140, 185, 190, 205},
    {1, "자동분포       명도·대비", 40, 105, 200, 125},
    {1, "RGB 조정      분포조정", 40, 160, 250, 180},
    {1, "흑백사진", 185, 105, 240, 125},
    {1, "물방울", 190, 160, 230, 180},
    {2, "글자", 30, 95, 80, 115},
    {2, "액자틀", 90, 95, 130, 115},
    {2, "달력", 165, 95, 195, 115},
    {2, "글자,달력,이미지 위치조정", 40, 140, 200, 160},
    {2, "이미지 저장", 30, 180, 130, 200},
};

// A frame round related controls; its id becomes the object name. Frames are created before the
// buttons and so lie under them.
struct Group {
    int page;
    int id;
    const char* text;
    int left, top, right, bottom;
};

const Group kGroups[] = {
    {0, Id::kSelectionGroup, "새창에 담기", 20, 125, 120, 215},
    {0, Id::kRotationGroup, "이미지 회전", 130, 125, 230, 215},
    {1, Id::kColourGroup, "", 25, 80, 175, 210},
    {2, Id::kFinishGroup, "", 25, 80, 225, 170},
};

// The buttons whose pushed look follows the current tool.
constexpr int kFollowTool[] = {Cmd::kMove, Cmd::kText, Cmd::kWaterDrop, Cmd::kRectSelection};

// The panel is not told when the tool changes elsewhere; it looks five times a second.
constexpr int kPressedLookMs = 200;

} // namespace

// The table is built on the first call and lives as long as the program, so the returned reference
// stays valid. Each row gives the page, command, four edges, icon, shade, tooltip and handling; a
// new button needs only a new row. Tooltips are bare pointers, so their text must live as long,
// and null means no tooltip.
const std::vector<CDlg_OneClickDica::Button>& CDlg_OneClickDica::Buttons() {
    static const std::vector<Button> buttons = {
        {-1, Cmd::kEditUndo, 100, 5, 120, 23, Icon::kEditUndo, kSlopeShade, u"(Undo) 뒤로 회복",
         H::Routed},
        {-1, Cmd::kEditRedo, 150, 5, 170, 23, Icon::kEditRedo, kSlopeShade, u"(Redo) 앞으로 회복",
         H::Routed},
        {0, Cmd::kFileOpen, 80, 85, 107, 112, Icon::kOneClickOpen, kSlopeShade, u"이미지오픈",
         H::Routed},
        {0, Cmd::kImageResize, 180, 85, 207, 112, Icon::kOneClickImageSize, kSlopeShade,
         u"이미지크기", H::Tool},
        {0, Cmd::kRectSelection, 80, 145, 107, 172, Icon::kRectSelectionDown, kSlopeShade,
         DialogText::kRectSelectionTip.data(), H::Focus},
        {0, Cmd::kEditCutToNew, 80, 175, 107, 202, Icon::kOneClickCutToNew, kSlopeShade,
         DialogText::kCutToNewTip.data(), H::ToolFocus},
        {0, Cmd::kSelectNone, 80, 200, 107, 223, Icon::kSelectNone, kFlatShade,
         u"영역선택을 해제함", H::ToolFocus},
        {0, Cmd::kCanvasRotate90Ccw, 140, 145, 167, 172, Icon::kOneClickRotateLeft, kSlopeShade,
         nullptr, H::Plain},
        {0, Cmd::kCanvasRotate90Cw, 170, 145, 197, 172, Icon::kOneClickRotateRight, kSlopeShade,
         nullptr, H::Plain},
        {0, Cmd::kFreeRotation, 195, 185, 222, 212, Icon::kFreeRotationDown, kSlopeShade,
         u"자유회전", H::Plain},
        {1, Cmd::kAutoColor, 50, 120, 77, 147, Icon::kOneClickAutoColor, kSlopeShade, u"자동색분포",
         H::Tool},
        {1, Cmd::kBrightContrast, 130, 120, 157, 147, Icon::kBrightContrast, kSlopeShade,
         u"명도·대비", H::Tool},
        {1, Cmd::kColorAdjust, 50, 175, 77, 202, Icon::kColorAdjust, kSlopeShade, u"RGB 조정",
         H::Tool},
        {1, Cmd::kHistogram, 130, 175, 157, 202, Icon::kOneClickHistogram, kSlopeShade, u"분포조정",
         H::Tool},
        {1, Cmd::kGreyscale, 200, 120, 227, 147, Icon::kOneClickGreyscale, kSlopeShade,
         u"흑백 사진", H::Tool},
        {1, Cmd::kWaterDrop, 200, 175, 227, 202, Icon::kWaterDropDown, kSlopeShade,
         u"잡티 및 얼룩 등을 제거 ", H::Tool},
        {2, Cmd::kText, 55, 95, 82, 122, Icon::kTextDown, kSlopeShade, u"글자입력", H::Plain},
        {2, Cmd::kPhotoFrame, 125, 95, 152, 122, Icon::kOneClickPhotoFrame, kSlopeShade,
         u"사진액자만들기", H::Tool},
        {2, Cmd::kCalendar, 190, 95, 217, 122, Icon::kOneClickCalendar, kSlopeShade, u"달력넣기",
         H::Tool},
        {2, Cmd::kMove, 185, 135, 212, 162, Icon::kMove, kFlatShade, u"글자, 달력, 이미지를 이동함",
         H::Tool},
        {2, Cmd::kFileSaveAs, 100, 180, 127, 207, Icon::kFileSaveAs, kFlatShade, u"이미지 저장",
         H::Routed},
    };
    return buttons;
}

// The owner must exist, as its client area gives the panel's place. The dialog's font is set
// before the controls are made, so that they inherit it, and the units are taken from the same
// font. The timer is only prepared here; showEvent starts it.
CDlg_OneClickDica::CDlg_OneClickDica(const PanelRoles& frame)
    : QDialog(frame.ui.DialogOwner(), Qt::Tool), m_windows(frame.roles.windows),
      m_tools(frame.roles.tools), m_ui(frame.ui), m_host(frame.host) {
    const QFont templateFont = DialogUnits::TemplateFont(QStringLiteral("굴림체"), 9);
    setFont(templateFont);
    const DialogUnits units(templateFont);
    // The template's place: the top left of the main window's client area.
    const QPoint origin = m_ui.DialogOwner()->mapToGlobal(QPoint(0, 0));
    setGeometry(origin.x(), origin.y(), units.X(165), units.Y(156));
    m_pressedTimer.setInterval(kPressedLookMs);
    connect(&m_pressedTimer, &QTimer::timeout, this, &CDlg_OneClickDica::RenewPressedLook);
    OnInitDialog();
}

CDlg_OneClickDica::~CDlg_OneClickDica() = default;

// Only notes which page the widget belongs to. It is shown or hidden at the next OnTabChange, so
// all widgets are added before the first one. The list does not own them; the dialog does, as
// their parent.
void CDlg_OneClickDica::AddToPage(int page, QWidget* widget) {
    m_pageWidgets.emplace_back(page, widget);
}

void CDlg_OneClickDica::OnInitDialog() {
    setWindowTitle(QStringLiteral("포토 간편 편집"));

    m_pTabs = new QTabWidget(this);
    m_pTabs->setObjectName(QString::number(Id::kTab));
    // The pages are empty widgets that provide the tabs and the pane; nothing is placed inside
    // them.
    for (const char* caption : {" 크기조정", " 색상보정", " 후처리.저장"})
        m_pTabs->addTab(new QWidget, QString::fromUtf8(caption));
    m_pTabs->setGeometry(EdgeRect(5, 35, 245, 232));

    for (const Group& g : kGroups) {
        auto* box = new QGroupBox(QString::fromUtf8(g.text), this);
        box->setObjectName(QString::number(g.id));
        box->setFont(m_ui.NormalFont());
        box->setGeometry(EdgeRect(g.left, g.top, g.right, g.bottom));
        // Mouse events pass through the frame to what lies behind it.
        box->setAttribute(Qt::WA_TransparentForMouseEvents);
        AddToPage(g.page, box);
    }
    for (const Button& b : Buttons()) {
        auto* button = new CShadeButton(this);
        button->setObjectName(QString::number(b.commandId));
        button->setGeometry(EdgeRect(b.left, b.top, b.right, b.bottom));
        ApplyShade(*button, b.shade);
        button->SetIcon(ArtIcon(b.icon), CShadeButton::kAlignCentre);
        // The two quarter-turn buttons have no tooltip in the table.
        if (b.tooltip) button->SetToolTipText(ToQString(b.tooltip), QString());
        // The id is captured by value, so the click handler does not depend on the loop's
        // variable.
        const int id = b.commandId;
        connect(button, &QAbstractButton::clicked, this, [this, id] { OnCommandButton(id); });
        m_buttons.emplace_back(id, button);
        AddToPage(b.page, button);
    }
    for (const Label& l : kLabels) {
        auto* label = new QLabel(QString::fromUtf8(l.text), this);
        label->setObjectName(QString::number(DialogId::kLabel));
        label->setFont(m_ui.NormalFont());
        label->setGeometry(EdgeRect(l.left, l.top, l.right, l.bottom));
        label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        AddToPage(l.page, label);
    }
    // The tab's pane lies under the page's controls.
    m_pTabs->lower();
    connect(m_pTabs, &QTabWidget::currentChanged, this, &CDlg_OneClickDica::OnTabChange);
    m_nCurPage = 0;
    m_pTabs->setCurrentIndex(0);
    // Called directly, because the first tab is already current and setting the same index emits
    // no signal; without this the controls of all pages would be shown together.
    OnTabChange(0);
}

// Null for a command that has no button on the panel; the callers here test for it.
CShadeButton* CDlg_OneClickDica::CommandButton(int commandId) const {
    for (const auto& [id, button] : m_buttons)
        if (id == commandId) return button;
    return nullptr;
}

// The page must match exactly: the controls common to all pages come only with -1 and not with
// page 0, 1 or 2.
std::vector<QWidget*> CDlg_OneClickDica::PageWidgets(int page) const {
    std::vector<QWidget*> widgets;
    for (const auto& [p, widget] : m_pageWidgets)
        if (p == page) widgets.push_back(widget);
    return widgets;
}

// Qt reports index -1 when a tab widget has no current tab, and the range test drops that. Widgets
// with a negative page, undo and redo with their labels, stay visible on each page.
void CDlg_OneClickDica::OnTabChange(int page) {
    if (page < 0 || page >= kPages) return;
    m_nCurPage = page;
    for (const auto& [p, widget] : m_pageWidgets)
        widget->setVisible(p < 0 || p == page);
}

void CDlg_OneClickDica::OnBnClickedClose() {
    accept();
}

// Finds the button's row and acts by its handling. Routed commands go to the host even without a
// document, as opening a file must. Plain and Focus need a document. Tool and ToolFocus make the
// command the current tool first and run it only if a document is open.
void CDlg_OneClickDica::OnCommandButton(int commandId) {
    const Button* entry = nullptr;
    for (const Button& b : Buttons())
        if (b.commandId == commandId) entry = &b;
    if (!entry) return;
    const bool hasDocument = m_windows.GetActiveVemoDoc() != nullptr;
    auto focusView = [this] {
        // Either the active child or its view may be missing; the focus then stays where it is.
        if (CChildFrame* child = m_host.Documents().ActiveChild(); child && child->GetViewWidget())
            child->GetViewWidget()->setFocus();
    };
    switch (entry->handling) {
    case Handling::Routed:
        m_host.ExecuteCommand(commandId);
        return;
    case Handling::Plain:
    case Handling::Focus:
        if (!hasDocument) return;
        // The focus moves before the command runs, so the view already has it when the command
        // starts.
        if (entry->handling == Handling::Focus) focusView();
        m_host.ExecuteCommand(commandId);
        return;
    case Handling::Tool:
    case Handling::ToolFocus:
        // The command just run from here is still the last word on the tool: a second
        // click does nothing, even where the command itself ended its tool.
        if (m_tools.m_nCurTool == commandId ||
            (m_nLastToolCommand == commandId && m_tools.m_nCurTool == m_nToolAfterRun))
            return;
        // While a strip holds the tool (the free transform waiting for its OK), the button
        // leaves the tool alone, so the strip's own tool still commits.
        if (!m_host.WouldAcceptTool(commandId)) return;
        // Set only after every refusal above, so a refused click changes nothing, and before the
        // command runs, so that it finds its own tool current.
        m_tools.m_nCurTool = commandId;
        m_nLastToolCommand = commandId;
        if (hasDocument) {
            if (entry->handling == Handling::ToolFocus) focusView();
            m_host.ExecuteCommand(commandId);
        }
        // Read after the run, because the command may have changed the tool. If command A ends
        // with tool T current, another click on A is ignored while T stays current, and A runs
        // again once some other tool has been chosen.
        m_nToolAfterRun = m_tools.m_nCurTool;
        return;
    }
}

// Does nothing for a command without a button. On a button listed in kFollowTool the look lasts
// only until the next timer tick, which sets it by the current tool again.
void CDlg_OneClickDica::ShowCommandPushed(int commandId) {
    if (CShadeButton* button = CommandButton(commandId)) button->setDown(true);
}

void CDlg_OneClickDica::ReleaseCommandButtons() {
    for (const auto& [id, button] : m_buttons)
        button->setDown(false);
}

// setDown changes the look without a clicked signal, so following the tool never runs a command.
void CDlg_OneClickDica::RenewPressedLook() {
    for (int id : kFollowTool)
        if (CShadeButton* button = CommandButton(id)) {
            // A button held down by the mouse stays so until its release.
            if (button->underMouse() && QApplication::mouseButtons() != Qt::NoButton) continue;
            const bool pushed = m_tools.m_nCurTool == id;
            // Only a real change is passed on, so a tick with the same tool leaves the buttons
            // alone.
            if (button->isDown() != pushed) button->setDown(pushed);
        }
}

// The visibility test keeps out the geometry set while the panel is still hidden, such as the
// constructor's starting place.
void CDlg_OneClickDica::RememberPlace() {
    if (isVisible()) m_host.RememberOneClickPlace(PanelHost::WindowRect(this));
}

void CDlg_OneClickDica::keyPressEvent(QKeyEvent* event) {
    // Both the main and the keypad Enter close the panel, whichever button has the focus, provided
    // that the button leaves the key to its parent. Other keys keep QDialog's handling, where Esc
    // rejects.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        OnBnClickedClose();
        return;
    }
    QDialog::keyPressEvent(event);
}

void CDlg_OneClickDica::moveEvent(QMoveEvent* event) {
    QDialog::moveEvent(event);
    RememberPlace();
}

void CDlg_OneClickDica::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    RememberPlace();
}

void CDlg_OneClickDica::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Renewed at once, so the buttons do not show an old tool until the first tick 200 ms later.
    RenewPressedLook();
    m_pressedTimer.start();
}

void CDlg_OneClickDica::hideEvent(QHideEvent* event) {
    // Calls the host directly: RememberPlace tests isVisible, which may already be false while the
    // window is being hidden.
    m_host.RememberOneClickPlace(PanelHost::WindowRect(this));
    // A hidden panel has no look to renew, so the timer rests until the next showEvent.
    m_pressedTimer.stop();
    QDialog::hideEvent(event);
}
