/*
 * Builds the canvas-size dialog and turns what is typed in it into a size that passes
 * PictureSizeRefusal. The caller sets the original size before exec, since OnInitDialog copies it
 * into the edits and the present-size label once, when it creates the controls. The spins rewrite
 * the edit texts and the anchor buttons write m_nAnchor at each click, while the result size is
 * stored by OnOK alone. A refused size shows a message and keeps the dialog open, so the result
 * fields change only together with accept.
 */
#include "dialogs/CanvasSizeDialog.h"

#include "dialogs/DialogControls.h"
#include "platform/CheckedSize.h"
#include "platform/Prompter.h"
#include "platform/qt/QtText.h"
#include "res/DialogIds.h"
#include "res/DialogTexts.h"
#include "shell/qt/ShadeButton.h"

#include <QButtonGroup>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>

#include <climits>

namespace Id = DialogId::CanvasSize;

namespace {

constexpr ColorRef kAnchorGreen = 0x96E696;
constexpr int kEditWidth = 40; // dialog units
constexpr int kRowHeight = 12;
constexpr int kSpinWidth = 9;

// Indexed by anchor in reading order: 0 is the top left, 4 the centre, 8 the bottom right. The
// strings are UTF-8 and are decoded when the buttons are made.
const char* const kAnchorCaptions[9] = {"↖", "↑", "↗", "←", "↔", "→", "↙", "↓", "↘"};

} // namespace

// The sides are tested first, so 0 x 100 gives the range text. Only a pair with both sides in
// range reaches PictureSizeError, which judges the two together and can still refuse it.
std::optional<QString> PictureSizeRefusal(int width, int height) {
    if (width < 1 || width > kMaxPictureSide || height < 1 || height > kMaxPictureSide)
        return IntegerBetweenText(1, int(kMaxPictureSide));
    if (PictureSizeError(width, height)) return ToQString(DialogText::kImageTooLarge);
    return std::nullopt;
}

// The dialog font and m_units come from the same face and size, so the places given in dialog
// units fit the text drawn in them. The prompter is kept by reference and must outlive the dialog.
CDlg_CanvasSize::CDlg_CanvasSize(Prompter& prompter, const QFont& uiFont, QWidget* parent)
    : QDialog(parent), m_prompter(prompter), m_fontUI(uiFont),
      m_units(DialogUnits::TemplateFont(QStringLiteral("굴림체"), 9)) {
    setFont(DialogUnits::TemplateFont(QStringLiteral("굴림체"), 9));
    setFixedSize(274, 180);
}

CDlg_CanvasSize::~CDlg_CanvasSize() = default;

int CDlg_CanvasSize::exec() {
    OnInitDialog();
    return QDialog::exec();
}

void CDlg_CanvasSize::OnInitDialog() {
    // A second call leaves the controls, the typed texts and the chosen anchor as they are, and a
    // later change of m_nOrigWidth or m_nOrigHeight no longer reaches the edits.
    if (m_initialised) return;
    m_initialised = true;
    setWindowTitle(QStringLiteral("      캔버스 크기 조정"));

    // The groups, labels, edits and spins are placed in dialog units through m_units. The OK,
    // Cancel and anchor buttons and the present-size label below use plain pixels, so the two
    // kinds of numbers can't be compared directly.
    auto group = [this](int x, int y, int w, int h) {
        auto* box = new QGroupBox(this);
        box->setGeometry(m_units.Rect(x, y, w, h));
    };
    group(4, 4, 80, 28);
    group(4, 44, 176, 64);
    auto label = [this](const QString& caption, int x, int y, int w) {
        auto* item = new QLabel(caption, this);
        // All labels share this one object name, so a lookup by name can't tell them apart.
        item->setObjectName(QString::number(DialogId::kLabel));
        item->setGeometry(m_units.Rect(x, y, w, kRowHeight));
        return item;
    };
    label(QStringLiteral("현재크기"), 8, 9, 40);
    label(QStringLiteral("크기 축소/늘림"), 22, 49, 70);
    label(QStringLiteral("확장방향"), 122, 50, 40);
    label(QStringLiteral("너비"), 12, 70, 22);
    label(QStringLiteral("높이"), 12, 84, 22);
    label(QStringLiteral("픽셀"), 46 + kEditWidth + 3, 70, 20);
    label(QStringLiteral("픽셀"), 46 + kEditWidth + 3, 84, 20);

    m_pWidthSpin = new CSpinArrows(this);
    m_pWidthSpin->setObjectName(QString::number(Id::kWidthSpin));
    m_pWidthSpin->setGeometry(m_units.Rect(36, 68, kSpinWidth, kRowHeight));
    m_pHeightSpin = new CSpinArrows(this);
    m_pHeightSpin->setObjectName(QString::number(Id::kHeightSpin));
    m_pHeightSpin->setGeometry(m_units.Rect(35, 82, kSpinWidth + 1, kRowHeight));
    m_pWidth = new QLineEdit(this);
    m_pWidth->setObjectName(QString::number(Id::kWidth));
    m_pWidth->setGeometry(m_units.Rect(46, 68, kEditWidth, kRowHeight));
    m_pHeight = new QLineEdit(this);
    m_pHeight->setObjectName(QString::number(Id::kHeight));
    m_pHeight->setGeometry(m_units.Rect(46, 82, kEditWidth, kRowHeight));
    connect(m_pWidthSpin, &CSpinArrows::deltaPos, this, [this](int d) { Step(m_pWidth, d); });
    connect(m_pHeightSpin, &CSpinArrows::deltaPos, this, [this](int d) { Step(m_pHeight, d); });

    auto* ok =
        MakeGreyButton(this, DialogId::kOk, ToQString(DialogText::kOk), QRect(140, 5, 50, 20));
    ok->SetDefaultButton(true);
    connect(ok, &QAbstractButton::clicked, this, &CDlg_CanvasSize::OnOK);
    auto* cancel = MakeGreyButton(this, Id::kCancelButton, ToQString(DialogText::kCancel),
                                  QRect(200, 5, 50, 20));
    connect(cancel, &QAbstractButton::clicked, this, &QDialog::reject);

    // Checkable buttons in an exclusive group: the chosen one stays pushed whatever the
    // mouse does over the others.
    m_pAnchors = new QButtonGroup(this);
    m_pAnchors->setExclusive(true);
    for (int anchor = 0; anchor < 9; ++anchor) {
        auto* button = new CShadeButton(QString::fromUtf8(kAnchorCaptions[anchor]), this);
        button->setObjectName(QString::number(Id::kFirstAnchor + anchor));
        // Column is anchor % 3 and row is anchor / 3, in steps of 25 and 22 pixels. Anchor 5 is
        // column 2, row 1, so it lies at x = 170 + 50 = 220, y = 92 + 22 = 114.
        button->setGeometry(170 + 25 * (anchor % 3), 92 + 22 * (anchor / 3), 23, 20);
        button->SetButtonStyle(CShadeButton::kStyleAutoRadioButton | CShadeButton::kStylePushLike);
        ApplyShade(*button, kDialogShade, kAnchorGreen);
        m_pAnchors->addButton(button, anchor);
        m_pAnchor[size_t(anchor)] = button;
        // The anchor is captured by value because the loop variable is gone by the time of a
        // click.
        connect(button, &QAbstractButton::clicked, this, [this, anchor] {
            m_nAnchor = anchor;
            m_pAnchor[size_t(anchor)]->SetCheck(true);
            for (int other = 0; other < 9; ++other)
                if (other != anchor) m_pAnchor[size_t(other)]->SetCheck(false);
        });
    }
    // The centre is the start choice and replaces an anchor the caller set before the first exec.
    // The field and the pushed button are set together so that they agree before any click.
    m_nAnchor = 4;
    m_pAnchor[4]->SetCheck(true);

    m_pPresent = new QLabel(this);
    m_pPresent->setObjectName(QString::number(Id::kPresentSize));
    m_pPresent->setFont(m_fontUI);
    m_pPresent->setGeometry(10, 30, 100, 15);
    m_pPresent->setText(QString::asprintf("(%d x %d)", m_nOrigWidth, m_nOrigHeight));
    {
        const ExchangeGuard guard(this);
        m_pWidth->setText(QString::number(m_nOrigWidth));
        m_pHeight->setText(QString::number(m_nOrigHeight));
    }

    QWidget* order[] = {m_pWidth, m_pHeight, ok, cancel};
    for (size_t i = 1; i < std::size(order); ++i)
        setTabOrder(order[i - 1], order[i]);
    // With the whole width selected, the first typed digit replaces the old number instead of
    // being added to it.
    m_pWidth->setFocus();
    m_pWidth->selectAll();
}

// The sum is made in 64 bits and clamped, so a step up from INT_MAX stays at INT_MAX instead of
// overflowing. The picture range isn't applied here: stepping can reach 0 or below, and OnOK
// refuses that.
void CDlg_CanvasSize::Step(QLineEdit* edit, int delta) {
    // Only the stepped edit is written, so a size typed in the other one stays.
    const int64_t stepped = int64_t(ParseEditInt(edit->text())) + CSpinArrows::Step(delta);
    const ExchangeGuard guard(this);
    edit->setText(QString::number(std::clamp<int64_t>(stepped, INT_MIN, INT_MAX)));
}

void CDlg_CanvasSize::OnOK() {
    const int width = ParseEditInt(m_pWidth->text());
    const int height = ParseEditInt(m_pHeight->text());
    if (const std::optional<QString> refusal = PictureSizeRefusal(width, height)) {
        m_prompter.ShowMessage(ToU16String(*refusal));
        // The focus goes to the width if it is out of range, even when the height is wrong too. In
        // every other case it goes to the height: 500 x 0 selects the height, and so does a pair
        // refused only for its total size.
        QLineEdit* wrong = width < 1 || width > kMaxPictureSide ? m_pWidth : m_pHeight;
        wrong->setFocus();
        wrong->selectAll();
        return;
    }
    m_nResultWidth = width;
    m_nResultHeight = height;
    accept();
}

void CDlg_CanvasSize::keyPressEvent(QKeyEvent* event) {
    // Keys the helper doesn't take go on to QDialog, which keeps Escape working as a cancel.
    if (!HandleDialogEnter(*this, *event, [this] { OnOK(); })) QDialog::keyPressEvent(event);
}
