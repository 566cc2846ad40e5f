/*
 * Builds the red-eye tool strip and passes its buttons on to the active document. The document is
 * looked up at each click, so the strip follows whichever one is active and does nothing when
 * there is none. The usual path is to select an ellipse, set the strength and convert; the
 * conversion runs as long work, and the selection is cleared after it. The strength lives only as
 * text in the edit, and it is parsed and clamped whenever it is used.
 */
#include "dialogs/RedEyeStrip.h"

#include "dialogs/DialogControls.h"
#include "dialogs/ToolWindowParts.h"

#include "document/DocumentView.h"
#include "document/FrameRoles.h"
#include "document/VemoDoc.h"
#include "platform/IntegerText.h"
#include "platform/Prompter.h"
#include "platform/qt/QtText.h"
#include "res/ControlIds.h"
#include "res/DialogTexts.h"
#include "res/ResourceIds.h"
#include "shell/BarPlacement.h"
#include "shell/qt/ShadeButton.h"

#include <QLabel>
#include <QLineEdit>

#include <algorithm>

namespace Id = RedEyeStripId;

namespace {

constexpr std::u16string_view kNoSelection = u"눈동자 영역을 원형 선택하시오";
constexpr int kMaxStrength = 10;
constexpr int kStartStrength = 8;
constexpr int kWidth = 350;
constexpr int kHeight = 80;

} // namespace

// OnInitDialog comes last because it uses the font, the placement and the windows stored by the
// initialisers.
Dlg_RedEyes::Dlg_RedEyes(const Roles& roles, const QFont& uiFont, QWidget* owner)
    : CToolWindow(owner, false), m_placement(roles.placement), m_longWork(roles.longWork),
      m_windows(roles.windows), m_resources(roles.resources), m_fontUI(uiFont) {
    OnInitDialog();
}

void Dlg_RedEyes::OnInitDialog() {
    // The template's edit and arrows; both are moved into place below.
    setFont(DialogUnits::TemplateFont(QStringLiteral("Microsoft Sans Serif"), 4));
    m_editStrength = new QLineEdit(this);
    m_editStrength->setObjectName(QString::number(Id::kStrength));
    m_spinStrength = new CSpinArrows(this);
    m_spinStrength->setObjectName(QString::number(Id::kStrengthSpin));

    setWindowTitle(QStringLiteral("      적안 제거"));
    move(0, m_placement.m_nToolWinY);
    KeepClearOfFrame(*this, m_windows);
    resize(kWidth, kHeight);
    setFont(m_fontUI);

    MakeLabel(this, QStringLiteral(" 선택   →   변환 "), QRect(20, 38, 100, 25), m_fontUI);

    m_btnCircle = MakeIconButton(this, Id::kCircleSelect, QRect(20, 10, 30, 25),
                                 Icon::kEllipseSelection, QStringLiteral("눈동자 선택"));
    ApplyShade(*m_btnCircle, kSlopeShade);
    SetToolButtonIcon(0, Icon::kEllipseSelection);
    m_btnConvert =
        MakeIconButton(this, Id::kConvert, QRect(80, 10, 30, 25), Icon::kRedEye, QString());
    ApplyShade(*m_btnConvert, kSlopeShade);
    m_btnStartImage = MakeIconButton(this, Id::kStartImage, QRect(150, 10, 23, 25),
                                     Icon::kStartImage, QStringLiteral("시작 이미지"));
    ApplyShade(*m_btnStartImage, kDialogShade);

    m_editStrength->setGeometry(190, 15, 20, 20);
    m_editStrength->setFont(m_fontUI);
    m_editStrength->setText(QString::number(kStartStrength));
    m_spinStrength->setGeometry(210, 15, 10, 20);

    MakeLabel(this, QStringLiteral("강도 1..10"), QRect(190, 40, 70, 20), m_fontUI);

    m_btnClose = MakeTextButton(this, Id::kClose, QRect(285, 12, 40, 25),
                                ToQString(DialogText::kClose), m_fontUI);
    ApplyShade(*m_btnClose, kDialogShade);

    // The strip is the context object of these connections, so they end when it is destroyed.
    connect(m_btnClose, &QAbstractButton::clicked, this, [this] { OnOK(); });
    connect(m_btnCircle, &QAbstractButton::clicked, this, [this] { OnCircleSelect(); });
    connect(m_btnConvert, &QAbstractButton::clicked, this, [this] { OnConvert(); });
    connect(m_btnStartImage, &QAbstractButton::clicked, this, [this] { OnStartImage(); });
    connect(m_spinStrength, &CSpinArrows::deltaPos, this, [this](int d) { OnStrengthSpin(d); });
}

// Finds a button by its object name, the control id in decimal, and gives null when no button has
// that name.
CShadeButton* Dlg_RedEyes::Button(int id) const {
    return findChild<CShadeButton*>(QString::number(id));
}

// The view gets the focus first, so that keys go to the picture and not to the strip while the
// ellipse is drawn.
void Dlg_RedEyes::OnCircleSelect() {
    CVemoDoc* doc = m_windows.GetActiveVemoDoc();
    if (!doc) return;
    if (DocumentView* view = m_windows.GetActiveView()) view->SetFocus();
    doc->OnSelectEllipse();
}

// The sum is made in 64 bits because the edit may hold the largest int, and adding 1 to that would
// overflow. The result is clamped to 0..10, so a step of 1 up from 10 stays at 10.
void Dlg_RedEyes::OnStrengthSpin(int delta) {
    const int64_t value =
        int64_t(ParseEditInt(ToU16View(m_editStrength->text()))) + CSpinArrows::Step(delta);
    m_editStrength->setText(QString::number(std::clamp<int64_t>(value, 0, kMaxStrength)));
}

// Writes the clamped value back, so the edit shows the strength really used: 25 becomes 10.
int Dlg_RedEyes::readStrength() {
    const int level = std::clamp(ParseEditInt(ToU16View(m_editStrength->text())), 0, kMaxStrength);
    m_editStrength->setText(QString::number(level));
    return level;
}

void Dlg_RedEyes::OnConvert() {
    CVemoDoc* doc = m_windows.GetActiveVemoDoc();
    if (!doc) return;
    // Only the left edge tells whether a selection was drawn.
    if (doc->Selection().left < 0) {
        m_resources.GetPrompter().ShowMessage(kNoSelection);
        return;
    }
    // The strength is read only once a selection is known to exist, so a refused click leaves the
    // edit's text alone.
    doc->ApplyRedEyeRemoval(readStrength());
    // The removal runs as the frame's long work; the selection goes once it has ended.
    m_longWork.AfterLongWork([doc] { doc->OnSelectNone(); });
}

// Goes back through the document's undo; the strip keeps no copy of the picture itself.
void Dlg_RedEyes::OnStartImage() {
    if (CVemoDoc* doc = m_windows.GetActiveVemoDoc()) doc->OnEditUndoAsLongWork();
}
