/*
 * Asks for the size, name and background of a new picture and hands them over through the shared
 * answers. OnInitDialog builds the controls once and seeds the size from a clipboard picture if
 * there is one. Typed sizes stay as plain text until OnOK, which checks both sides before it
 * stores anything, so a refused entry leaves the dialog open and the answers' size and name
 * untouched. An event filter on the dialog and its children handles Enter and Ctrl+X wherever the
 * focus is.
 */
#include "dialogs/NewImageDialog.h"

#include "dialogs/DialogControls.h"
#include "document/FrameRoles.h"
#include "platform/Clipboard.h"
#include "platform/Prompter.h"
#include "platform/qt/QtText.h"
#include "res/DialogIds.h"
#include "res/DialogTexts.h"
#include "shell/ClipboardPicture.h"
#include "shell/qt/ShadeButton.h"

#include <QComboBox>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>

#include <algorithm>
#include <climits>

namespace Id = DialogId::NewImage;

namespace {

// The height of the edits and spins; labels are 2 units lower.
constexpr int kRowHeight = 12; // dialog units

} // namespace

// The roles are kept as references and must outlive the dialog. cutInDocument may be empty;
// eventFilter tests it before the call.
CDlg_NewImage::CDlg_NewImage(const Roles& roles, const QFont& uiFont,
                             std::function<void()> cutInDocument, QWidget* parent)
    : QDialog(parent), m_windows(roles.windows), m_resources(roles.resources),
      m_answers(roles.answers), m_fontUI(uiFont), m_cut(std::move(cutInDocument)),
      m_units(DialogUnits::TemplateFont(QStringLiteral("굴림체"), 9)) {
    setFont(DialogUnits::TemplateFont(QStringLiteral("굴림체"), 9));
    setFixedSize(270, 215);
}

CDlg_NewImage::~CDlg_NewImage() = default;

int CDlg_NewImage::exec() {
    OnInitDialog();
    return QDialog::exec();
}

void CDlg_NewImage::OnInitDialog() {
    if (m_initialised) return;
    m_initialised = true;
    setWindowTitle(QStringLiteral("      새 창 열기"));

    auto* frame = new QGroupBox(this);
    frame->setGeometry(m_units.Rect(7, 3, 169, 67));
    // Returns the label so that the caller can align it. Without ui it keeps the font inherited
    // from the dialog.
    auto label = [this](const QString& caption, const QRect& place, bool ui) {
        auto* item = new QLabel(caption, this);
        item->setObjectName(QString::number(DialogId::kLabel));
        if (ui) item->setFont(m_fontUI);
        item->setGeometry(place);
        return item;
    };
    label(QStringLiteral("너비"), m_units.Rect(20, 15, 40, kRowHeight - 2), false);
    label(QStringLiteral("높이"), m_units.Rect(20, 32, 40, kRowHeight - 2), false);
    label(QStringLiteral("새창 이름"), m_units.Rect(20, 52, 46, kRowHeight - 2), false);
    label(QStringLiteral("픽셀"), m_units.Rect(112, 15, 24, kRowHeight - 2), false);
    label(QStringLiteral("픽셀"), m_units.Rect(112, 32, 24, kRowHeight - 2), false);

    auto edit = [this](int id, int x, int y, int w) {
        auto* item = new QLineEdit(this);
        item->setObjectName(QString::number(id));
        item->setGeometry(m_units.Rect(x, y, w, kRowHeight));
        return item;
    };
    m_pWidth = edit(Id::kWidth, 68, 13, 32);
    m_pHeight = edit(Id::kHeight, 68, 30, 32);
    m_pName = edit(Id::kName, 68, 50, 100);
    auto spin = [this](int id, int y) {
        auto* item = new CSpinArrows(this);
        item->setObjectName(QString::number(id));
        item->setGeometry(m_units.Rect(101, y, 9, kRowHeight));
        return item;
    };
    m_pWidthSpin = spin(Id::kWidthSpin, 13);
    m_pHeightSpin = spin(Id::kHeightSpin, 30);
    connect(m_pWidthSpin, &CSpinArrows::deltaPos, this, [this](int d) { Step(m_pWidth, d); });
    connect(m_pHeightSpin, &CSpinArrows::deltaPos, this, [this](int d) { Step(m_pHeight, d); });

    auto* background = label(QStringLiteral("초기내용"), QRect(20, 125, 75, 15), true);
    background->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_pBackground = new QComboBox(this);
    m_pBackground->setObjectName(QString::number(Id::kBackground));
    m_pBackground->setFont(m_fontUI);
    // The order matters: OnOK stores the index as the image mode, so 0 is the white background, 1
    // the transparent one and 2 the chosen colour.
    m_pBackground->addItems({QStringLiteral("흰색배경창"), QStringLiteral("투명배경창"),
                             QStringLiteral("배경색지정창")});
    m_pBackground->setCurrentIndex(0);
    m_pBackground->setGeometry(102, 120, 138, m_pBackground->sizeHint().height());
    auto* format = label(QStringLiteral("영상형식"), QRect(20, 150, 75, 15), true);
    format->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_pFormat = new QComboBox(this);
    m_pFormat->setObjectName(QString::number(Id::kFormat));
    m_pFormat->setFont(m_fontUI);
    m_pFormat->addItem(QStringLiteral("RGB칼라"));
    m_pFormat->setCurrentIndex(0);
    m_pFormat->setGeometry(102, 145, 138, m_pFormat->sizeHint().height());
    // The format box has a single entry, so the depth is fixed; OnOK writes the same 24 again.
    m_answers.m_nNewImageBits = 24;

    auto* ok =
        MakeGreyButton(this, DialogId::kOk, ToQString(DialogText::kOk), QRect(115, 185, 40, 18));
    ok->SetDefaultButton(true);
    ok->setFocusPolicy(Qt::StrongFocus);
    connect(ok, &QAbstractButton::clicked, this, &CDlg_NewImage::OnOK);
    m_pCancel = MakeGreyButton(this, Id::kCancelButton, ToQString(DialogText::kCancel),
                               QRect(158, 185, 40, 18));
    m_pCancel->setFocusPolicy(Qt::StrongFocus);
    connect(m_pCancel, &QAbstractButton::clicked, this, &QDialog::reject);

    // The focus chain, linked pair by pair. The spins are left out of it.
    QWidget* order[] = {m_pWidth, m_pHeight, m_pName, m_pBackground, m_pFormat, ok, m_pCancel};
    for (size_t i = 1; i < std::size(order); ++i)
        setTabOrder(order[i - 1], order[i]);

    // The clipboard block comes from any program; its size is only shown, OK checks it.
    const std::vector<uint8_t> dib = m_resources.GetClipboard().GetDib();
    if (const auto size = ReadDibPictureSize(dib.data(), dib.size())) {
        // Each side is capped by itself, so a 6000 x 300 picture gives 4000 x 300. Without a
        // clipboard picture the members keep their 450 x 450.
        m_nWidth = std::min(size->width, kMaxStepped);
        m_nHeight = std::min(size->height, kMaxStepped);
    }
    WriteSize();
    {
        const ExchangeGuard guard(this);
        m_pName->setText(m_strName);
    }

    // This has to come after the last control is made: findChildren sees only what exists now, and
    // a later child would miss the Enter and Ctrl+X handling.
    installEventFilter(this);
    for (QWidget* child : findChildren<QWidget*>())
        child->installEventFilter(this);
    m_pWidth->setFocus();
    // With the width selected, the first digit typed replaces the proposed number.
    m_pWidth->selectAll();
}

void CDlg_NewImage::WriteSize() {
    const ExchangeGuard guard(this);
    m_pWidth->setText(QString::number(m_nWidth));
    m_pHeight->setText(QString::number(m_nHeight));
}

// Counts from the text, not the member, so a typed number is stepped from where it stands. The sum
// is made in 64 bits and then held to 1..kMaxStepped: a typed 5000, which OK would take, falls to
// 4000 at a step of one.
void CDlg_NewImage::Step(QLineEdit* edit, int delta) {
    // Only the stepped edit is written: what was typed in the others stays.
    const int64_t stepped = int64_t(ParseEditInt(edit->text())) + CSpinArrows::Step(delta);
    const int value = int(std::clamp<int64_t>(stepped, 1, kMaxStepped));
    (edit == m_pWidth ? m_nWidth : m_nHeight) = value;
    const ExchangeGuard guard(this);
    edit->setText(QString::number(value));
}

// Refuses text that is no whole number, or one outside 1..kMaxTyped, so 5000 passes while 0 and
// 5001 do not. A refusal shows a message, selects the edit for retyping and leaves value
// unchanged.
bool CDlg_NewImage::ReadSide(QLineEdit* edit, int& value) {
    const std::optional<int> typed = ParseWholeInt(edit->text());
    QString refusal;
    if (!typed)
        refusal = ToQString(DialogText::kEnterInteger);
    else if (*typed < 1 || *typed > kMaxTyped)
        refusal = IntegerBetweenText(1, kMaxTyped);
    if (!refusal.isEmpty()) {
        m_resources.GetPrompter().ShowMessage(ToU16String(refusal));
        edit->setFocus();
        edit->selectAll();
        return false;
    }
    value = *typed;
    return true;
}

void CDlg_NewImage::OnOK() {
    int width = 0;
    int height = 0;
    // The width is read first and a refusal stops there, so one press of OK shows one message at
    // most. The locals keep a good width from being stored beside a bad height.
    if (!ReadSide(m_pWidth, width) || !ReadSide(m_pHeight, height)) return;
    m_nWidth = width;
    m_nHeight = height;
    // The name is taken as it is, an empty one included.
    m_strName = m_pName->text();
    m_answers.m_nNewWidth = width;
    m_answers.m_nNewHeight = height;
    m_answers.m_strChildTitle = ToU16String(m_strName);
    m_answers.m_nNewImageMode = m_pBackground->currentIndex();
    m_answers.m_nNewImageBits = 24;
    accept();
}

bool CDlg_NewImage::eventFilter(QObject* watched, QEvent* event) {
    // A key that a child leaves goes on to its parents; act on it once, where it arrives.
    QWidget* first = focusWidget() ? focusWidget() : this;
    // The widget with the focus gets the key first; the same key passed on to a parent arrives
    // with another watched object and is skipped.
    if (event->type() == QEvent::KeyPress && watched == first) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            // Enter on the cancel button cancels; anywhere else it means OK. Returning true ends
            // the event there, so no button or combo box acts on it again.
            if (focusWidget() == m_pCancel)
                reject();
            else
                OnOK();
            return true;
        }
        // Needs both a cut function and an open document. The event is not consumed, so the
        // focused child still gets its Ctrl+X.
        if (key->key() == Qt::Key_X && (key->modifiers() & Qt::ControlModifier) && m_cut &&
            m_windows.GetActiveVemoDoc())
            m_cut();
    }
    return QDialog::eventFilter(watched, event);
}
