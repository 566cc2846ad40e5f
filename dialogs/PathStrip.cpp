/*
 * Builds a small tool window of six icon buttons and a Close button and hands each click to the
 * active document. The constructor makes the controls, then a table at its end ties each ID to one
 * handler; Button() is the lookup between the two, so a control has to exist before its row is
 * connected. No document is kept: a handler asks for the active one at the click and does nothing
 * without one. Only the selection and stroke handlers end the strip themselves.
 */
#include "dialogs/PathStrip.h"

#include "dialogs/DialogControls.h"
#include "dialogs/ToolWindowParts.h"
#include "document/FrameRoles.h"
#include "document/VemoDoc.h"
#include "platform/qt/QtText.h"
#include "res/CommandIds.h"
#include "res/DialogIds.h"
#include "res/DialogTexts.h"
#include "res/ResourceIds.h"
#include "shell/BarPlacement.h"
#include "shell/ToolRules.h"
#include "shell/qt/ShadeButton.h"

namespace Id = DialogId::PathStrip;

namespace {

constexpr int kStripX = 366;
constexpr int kStripWidth = 300;
constexpr int kStripHeight = 55;

// The constructor makes each button 28 wide from its left edge, so the one at 30 has its right
// edge at 58, two short of the next at 60.
struct StripButton {
    int id;
    int left;
    int icon;
    const char16_t* tip;
};

// The first four are the frame's path tools, in the order of its list.
const StripButton kButtons[] = {
    {Cmd::kMakePath, 1, Icon::kMakePath, u"경로 만들기"},
    {Cmd::kMovePathPoint, 30, Icon::kMovePathPoint, u"안내점 수정"},
    {Cmd::kAddPathPoint, 60, Icon::kAddPathPoint, u"안내점 추가"},
    {Cmd::kRemovePathPoint, 90, Icon::kRemovePathPoint, u"안내점 제거"},
    {Id::kToSelection, 120, Icon::kPath, u"영역선택"},
    {Id::kStroke, 150, Icon::kStrokePath, u"선긋기"},
};

} // namespace

CDlg_AnchorLine::CDlg_AnchorLine(const BarPlacement& placement, FrameWindows& windows,
                                 const QFont& uiFont, QWidget* owner)
    : CToolWindow(owner, false), m_placement(placement), m_windows(windows) {
    // The caption stays blank; an empty one would let the window manager show the
    // program's name instead.
    setWindowTitle(QStringLiteral(" "));
    move(kStripX, m_placement.m_nToolWinY - 10);
    KeepClearOfFrame(*this, m_windows);
    resize(kStripWidth, kStripHeight);

    for (const StripButton& button : kButtons) {
        CShadeButton* b =
            MakeIconButton(this, button.id, EdgeRect(button.left, 0, button.left + 28, 27),
                           button.icon, ToQString(button.tip));
        ApplyShade(*b, kFlatShade);
    }
    // The icon record is keyed by the position in the frame's list, the same number
    // SetToolButtonIcon receives, so both must walk the same group.
    const auto tools = ToolButtons(ToolButtonGroup::PathPanel);
    for (size_t i = 0; i < tools.size(); ++i)
        if (CShadeButton* b = Button(tools[i].commandId))
            m_icons.Set(b, int(i), tools[i].normalIcon);
    // Close carries the path command's own ID, so its click goes to the document's path command.
    CShadeButton* close = MakeTextButton(this, Cmd::kPath, EdgeRect(200, 0, 235, 25),
                                         ToQString(DialogText::kClose), uiFont);
    ApplyShade(*close, kDialogShade);
    close->SetToolTipText(ToQString(DialogText::kClose), QString());

    const std::pair<int, void (CDlg_AnchorLine::*)()> handlers[] = {
        {Cmd::kMakePath, &CDlg_AnchorLine::OnMakePath},
        {Cmd::kMovePathPoint, &CDlg_AnchorLine::OnEditPoint},
        {Cmd::kAddPathPoint, &CDlg_AnchorLine::OnAddPoint},
        {Cmd::kRemovePathPoint, &CDlg_AnchorLine::OnRemovePoint},
        {Id::kToSelection, &CDlg_AnchorLine::OnPathToSelection},
        {Id::kStroke, &CDlg_AnchorLine::OnStrokePath},
        {Cmd::kPath, &CDlg_AnchorLine::OnClosePath},
    };
    // Each ID in the table needs a button made above; connecting a null sender would leave that
    // row without effect.
    for (const auto& [id, handler] : handlers)
        connect(Button(id), &CShadeButton::clicked, this, handler);
}

// The object name is the ID in decimal text.
CShadeButton* CDlg_AnchorLine::Button(int id) const {
    return findChild<CShadeButton*>(QString::number(id), Qt::FindDirectChildrenOnly);
}

int CDlg_AnchorLine::IconNumber(int id) const {
    return m_icons.Get(FindToolButton(ToolButtonGroup::PathPanel, id));
}

void CDlg_AnchorLine::SetToolButtonIcon(int button, int icon) {
    const auto tools = ToolButtons(ToolButtonGroup::PathPanel);
    // A negative or too large position is dropped before it can index the list.
    if (button < 0 || size_t(button) >= tools.size()) return;
    m_icons.Set(Button(tools[size_t(button)].commandId), button, icon);
}

void CDlg_AnchorLine::OnMakePath() {
    if (CVemoDoc* doc = m_windows.GetActiveVemoDoc()) doc->OnToolPathCreate();
}

void CDlg_AnchorLine::OnEditPoint() {
    if (CVemoDoc* doc = m_windows.GetActiveVemoDoc()) doc->OnToolPathEditPoint();
}

void CDlg_AnchorLine::OnAddPoint() {
    if (CVemoDoc* doc = m_windows.GetActiveVemoDoc()) doc->OnToolPathAddPoint();
}

void CDlg_AnchorLine::OnRemovePoint() {
    if (CVemoDoc* doc = m_windows.GetActiveVemoDoc()) doc->OnToolPathRemovePoint();
}

void CDlg_AnchorLine::OnPathToSelection() {
    CVemoDoc* doc = m_windows.GetActiveVemoDoc();
    // When no selection comes of the path, the strip stays up and the path is not cancelled here.
    if (!doc || !doc->PathToSelection()) return;
    // The selection stays; the path and its marks go.
    doc->CancelToolPreview();
    EndOK();
}

void CDlg_AnchorLine::OnStrokePath() {
    CVemoDoc* doc = m_windows.GetActiveVemoDoc();
    if (!doc) return;
    // The stroke is made first, while the path is still there. Its result is not tested, so with a
    // document the strip ends in any case.
    doc->StrokePath();
    doc->ResetSelection();
    doc->CancelToolPreview();
    EndOK();
}

void CDlg_AnchorLine::OnClosePath() {
    if (CVemoDoc* doc = m_windows.GetActiveVemoDoc()) doc->OnToolPath();
}
