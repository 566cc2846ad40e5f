/*
 * Two small modal dialogs: one edits a single name, the other picks one of two edit modes and one
 * of two line weights. The constructors only set the font and a fixed size. The controls are built
 * by OnInitDialog, which exec runs before it enters the modal loop, so the click handlers must not
 * be called earlier. The outcome stays in members, and exec's return value tells an accepted
 * dialog from a dismissed one.
 */
#include "dialogs/LayerDialogs.h"

#include "dialogs/DialogControls.h"
#include "platform/qt/QtText.h"
#include "res/DialogIds.h"
#include "res/DialogTexts.h"
#include "shell/qt/Artwork.h"
#include "shell/qt/ShadeButton.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>

namespace {

// Both the widgets and the DialogUnits conversions take this one font, so that positions given in
// dialog units scale with the text drawn in them.
QFont ShellDlgFont() {
    return DialogUnits::TemplateFont(QStringLiteral("MS Shell Dlg"), 8);
}

} // namespace

// ---- CDlg_Change_LayerName

CDlg_Change_LayerName::CDlg_Change_LayerName(QWidget* parent) : QDialog(parent) {
    setFont(ShellDlgFont());
    const DialogUnits units(ShellDlgFont());
    // The template's width, and room for the close button under a taller font.
    setFixedSize(std::max(units.X(204), 290), std::max(units.Y(27), 44));
}

CDlg_Change_LayerName::~CDlg_Change_LayerName() = default;

int CDlg_Change_LayerName::exec() {
    OnInitDialog();
    return QDialog::exec();
}

void CDlg_Change_LayerName::OnInitDialog() {
    // A second exec on the same object keeps the controls and the text last typed. A starting name
    // therefore has to be in m_strName before the first call, since it is copied to the edit only
    // here.
    if (m_initialised) return;
    m_initialised = true;
    setWindowTitle(QStringLiteral("      레이어 이름 조정"));
    const DialogUnits units(ShellDlgFont());
    m_pEdit = new QLineEdit(this);
    m_pEdit->setObjectName(QString::number(DialogId::LayerName::kName));
    m_pEdit->setGeometry(units.Rect(5, 8, 138, 12));
    m_pEdit->setMaxLength(kMaxName); // UTF-16 units, as the layer stores them
    m_pEdit->setText(m_strName);
    // The present name, chosen whole: typing replaces it, an arrow key edits it.
    m_pEdit->selectAll();

    // Placed in pixels, not dialog units: it ends at x 280 and y 32, inside the 290 by 44 minimum
    // the constructor sets.
    m_pClose =
        MakeGreyButton(this, DialogId::kOk, ToQString(DialogText::kClose), QRect(230, 12, 50, 20));
    m_pClose->SetDefaultButton(true);
    // The only place here that writes the name back. Escape goes through reject, so m_strName then
    // keeps its old value.
    connect(m_pClose, &QAbstractButton::clicked, this, [this] {
        m_strName = m_pEdit->text().left(kMaxName);
        accept();
    });
    // Return goes through the button's click, so both ways of closing store the name.
    connect(m_pEdit, &QLineEdit::returnPressed, m_pClose, &QAbstractButton::click);
    m_pEdit->setFocus();
}

// ---- CDlg_Edit_BallonTextBox

CDlg_Edit_BallonTextBox::CDlg_Edit_BallonTextBox(int& balloonLine, const QFont& uiFont,
                                                 QWidget* parent)
    : QDialog(parent), m_nBalloonLine(balloonLine), m_fontUI(uiFont) {
    setFont(ShellDlgFont());
    const DialogUnits units(ShellDlgFont());
    // The pixel minimum leaves room for the controls placed in pixels below: the line weight boxes
    // reach y 127 and their outline at least y 132, within 145.
    setFixedSize(std::max(units.X(218), 320), std::max(units.Y(87), 145));
}

CDlg_Edit_BallonTextBox::~CDlg_Edit_BallonTextBox() = default;

int CDlg_Edit_BallonTextBox::exec() {
    OnInitDialog();
    return QDialog::exec();
}

void CDlg_Edit_BallonTextBox::OnInitDialog() {
    if (m_initialised) return;
    m_initialised = true;
    namespace Id = DialogId::BalloonEdit;
    setWindowTitle(QStringLiteral("  말풍선 수정"));
    const DialogUnits units(ShellDlgFont());

    auto* outline = new QGroupBox(this);
    // The union keeps the frame around the two line weight boxes at any font size: they span x 50
    // to 180 and y 100 to 127, inside the fixed 40 to 190 and 95 to 132.
    outline->setGeometry(units.Rect(25, 58, 101, 20).united(QRect(40, 95, 150, 37)));
    outline->lower();

    auto* ok = new QPushButton(ToQString(DialogText::kOk), this);
    ok->setObjectName(QString::number(DialogId::kOk));
    ok->setGeometry(units.Rect(158, 19, 50, 14));
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    auto* cancel = new QPushButton(ToQString(DialogText::kCancel), this);
    cancel->setObjectName(QString::number(DialogId::kCancel));
    cancel->setGeometry(units.Rect(158, 39, 50, 14));
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

    // The check boxes start left of their template places so that "풍선 꼬리 수정" is not
    // cut off before the icon buttons.
    auto check = [this](int id, const QString& caption, const QRect& place) {
        auto* box = new QCheckBox(caption, this);
        box->setObjectName(QString::number(id));
        box->setFont(m_fontUI);
        box->setGeometry(place);
        return box;
    };
    auto iconButton = [this](int id, int icon, const QRect& place) {
        auto* button = new CShadeButton(this);
        button->setObjectName(QString::number(id));
        button->setGeometry(place);
        ApplyShade(*button, kFlatShade);
        button->SetIcon(ArtIcon(icon), CShadeButton::kAlignCentre);
        return button;
    };
    m_chkEditText = check(Id::kEditText, QStringLiteral("문구 수정"), QRect(14, 25, 104, 27));
    // Carries the same object name as its check box, so a lookup by name must also give the widget
    // type.
    m_btnEditText = iconButton(Id::kEditText, Id::kTextIcon, QRect(120, 25, 30, 27));
    m_btnEditText->SetToolTipText(QStringLiteral("문구 수정"));
    m_chkEditTail = check(Id::kEditTail, QStringLiteral("풍선 꼬리 수정"), QRect(14, 55, 104, 25));
    m_btnEditTail = iconButton(Id::kEditTail, Id::kTailIcon, QRect(120, 55, 30, 25));
    m_btnEditTail->SetToolTipText(QStringLiteral("풍선 꼬리 수정"));
    // Connected to clicked, which setChecked does not emit, so the handlers can set both boxes
    // without calling each other.
    connect(m_chkEditText, &QCheckBox::clicked, this, &CDlg_Edit_BallonTextBox::OnEditText);
    connect(m_btnEditText, &QAbstractButton::clicked, this, &CDlg_Edit_BallonTextBox::OnEditText);
    connect(m_chkEditTail, &QCheckBox::clicked, this, &CDlg_Edit_BallonTextBox::OnEditTail);
    connect(m_btnEditTail, &QAbstractButton::clicked, this, &CDlg_Edit_BallonTextBox::OnEditTail);
    // Starts with text editing chosen. It needs both check boxes of the pair to exist already.
    OnEditText();

    m_chkThin = check(Id::kThin, QStringLiteral("가는선"), QRect(50, 100, 60, 27));
    m_chkThick = check(Id::kThick, QStringLiteral("굵은선"), QRect(120, 100, 60, 27));
    connect(m_chkThin, &QCheckBox::clicked, this, &CDlg_Edit_BallonTextBox::OnThin);
    connect(m_chkThick, &QCheckBox::clicked, this, &CDlg_Edit_BallonTextBox::OnThick);
    // Any value other than 1 counts as thick, and OnThick then stores 3: a 2 passed in becomes 3
    // before the user touches anything.
    if (m_nBalloonLine == 1)
        OnThin();
    else
        OnThick();

    QWidget* order[] = {m_chkEditText, m_chkEditTail, m_chkThin, m_chkThick, ok, cancel};
    for (size_t i = 1; i < std::size(order); ++i)
        setTabOrder(order[i - 1], order[i]);
    ok->setFocus();
}

// The two pairs act as radio buttons but keep the look of check boxes.
void CDlg_Edit_BallonTextBox::OnEditText() {
    // A click on the box already checked has just cleared it; setting it again keeps exactly one
    // of the pair checked.
    m_chkEditText->setChecked(true);
    m_chkEditTail->setChecked(false);
    m_nChoice = 1;
}

// The choice changes at the click, not at OK, and Cancel does not put it back.
void CDlg_Edit_BallonTextBox::OnEditTail() {
    m_chkEditText->setChecked(false);
    m_chkEditTail->setChecked(true);
    m_nChoice = 2;
}

void CDlg_Edit_BallonTextBox::OnThin() {
    m_chkThin->setChecked(true);
    m_chkThick->setChecked(false);
    m_nBalloonLine = 1;
}

void CDlg_Edit_BallonTextBox::OnThick() {
    m_chkThin->setChecked(false);
    m_chkThick->setChecked(true);
    m_nBalloonLine = 3;
}
