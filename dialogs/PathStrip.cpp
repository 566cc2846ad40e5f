#include "dialogs/PathStrip.h"

#include "document/FrameServices.h"
#include "document/VemoDoc.h"
#include "platform/qt/QtText.h"
#include "res/CommandIds.h"
#include "res/DialogIds.h"
#include "res/DialogTexts.h"
#include "res/ResourceIds.h"
#include "shell/ToolRules.h"
#include "shell/qt/Artwork.h"
#include "shell/qt/ShadeButton.h"

namespace Id = DialogId::PathStrip;

namespace {

constexpr int kStripX = 366;
constexpr int kStripWidth = 300;
constexpr int kStripHeight = 55;
constexpr ColorRef kButtonGrey = 0xC8C8C8;
const char* const kIconProperty = "iconNumber";

struct StripButton {
    int id;
    QRect rect;
    int icon;
    const char16_t* tip;
};

const StripButton kButtons[] = {
    {Cmd::kMakePath, QRect(QPoint(1, 0), QPoint(28, 26)), Icon::kMakePath, u"경로 만들기"},
    {Cmd::kMovePathPoint, QRect(QPoint(30, 0), QPoint(57, 26)), Icon::kMovePathPoint,
     u"안내점 수정"},
    {Cmd::kAddPathPoint, QRect(QPoint(60, 0), QPoint(87, 26)), Icon::kAddPathPoint, u"안내점 추가"},
    {Cmd::kRemovePathPoint, QRect(QPoint(90, 0), QPoint(117, 26)), Icon::kRemovePathPoint,
     u"안내점 제거"},
    {Id::kToSelection, QRect(QPoint(120, 0), QPoint(147, 26)), Icon::kPath, u"영역선택"},
    {Id::kStroke, QRect(QPoint(150, 0), QPoint(177, 26)), Icon::kStrokePath, u"선긋기"},
};

} // namespace

CDlg_AnchorLine::CDlg_AnchorLine(FrameServices& frame, const QFont& uiFont, QWidget* owner)
    : CToolWindow(owner, false), m_frame(frame) {
    // The caption stays blank; an empty one would let the window manager show the
    // program's name instead.
    setWindowTitle(QStringLiteral(" "));
    move(kStripX, m_frame.m_nToolWinY - 10);
    resize(kStripWidth, kStripHeight);

    for (const StripButton& spec : kButtons) {
        auto* b = new CShadeButton(this);
        b->setObjectName(QString::number(spec.id));
        b->setGeometry(spec.rect);
        b->SetShade(0, 0, 0, 0, 0);
        b->SetIcon(ArtIcon(spec.icon), CShadeButton::kAlignCentre);
        b->setProperty(kIconProperty, spec.icon);
        b->SetToolTipText(ToQString(spec.tip), QString());
    }
    auto* close = new CShadeButton(ToQString(DialogText::kClose), this);
    close->setObjectName(QString::number(Cmd::kPath));
    close->setFont(uiFont);
    close->setGeometry(QRect(QPoint(200, 0), QPoint(234, 24)));
    close->SetShade(4, 1, 1, 0, kButtonGrey);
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
    for (const auto& [id, handler] : handlers)
        connect(Button(id), &CShadeButton::clicked, this, handler);
}

CShadeButton* CDlg_AnchorLine::Button(int id) const {
    return findChild<CShadeButton*>(QString::number(id), Qt::FindDirectChildrenOnly);
}

int CDlg_AnchorLine::IconNumber(int id) const {
    const CShadeButton* b = Button(id);
    return b ? b->property(kIconProperty).toInt() : 0;
}

void CDlg_AnchorLine::SetToolButtonIcon(int button, int icon) {
    const auto tools = ToolButtons(ToolButtonGroup::PathPanel);
    if (button < 0 || size_t(button) >= tools.size()) return;
    CShadeButton* b = Button(tools[size_t(button)].commandId);
    if (!b) return;
    b->SetIcon(ArtIcon(icon), CShadeButton::kAlignCentre);
    b->setProperty(kIconProperty, icon);
    b->repaint();
}

void CDlg_AnchorLine::OnMakePath() {
    if (CVemoDoc* doc = m_frame.GetActiveVemoDoc()) doc->OnToolPathCreate();
}

void CDlg_AnchorLine::OnEditPoint() {
    if (CVemoDoc* doc = m_frame.GetActiveVemoDoc()) doc->OnToolPathEditPoint();
}

void CDlg_AnchorLine::OnAddPoint() {
    if (CVemoDoc* doc = m_frame.GetActiveVemoDoc()) doc->OnToolPathAddPoint();
}

void CDlg_AnchorLine::OnRemovePoint() {
    if (CVemoDoc* doc = m_frame.GetActiveVemoDoc()) doc->OnToolPathRemovePoint();
}

void CDlg_AnchorLine::OnPathToSelection() {
    CVemoDoc* doc = m_frame.GetActiveVemoDoc();
    if (!doc || !doc->PathToSelection()) return;
    // The selection stays; the path and its marks go.
    doc->CancelToolPreview();
    EndOK();
}

void CDlg_AnchorLine::OnStrokePath() {
    CVemoDoc* doc = m_frame.GetActiveVemoDoc();
    if (!doc) return;
    doc->StrokePath();
    doc->ResetSelection();
    doc->CancelToolPreview();
    EndOK();
}

void CDlg_AnchorLine::OnClosePath() {
    if (CVemoDoc* doc = m_frame.GetActiveVemoDoc()) doc->OnToolPath();
}
