/*
 * Builds the image-size dialog's controls in code and keeps its related edits in step while the
 * user works. A change in a pixel, percent or resolution edit, or a step of a spin, runs a rule
 * that reads the edits' texts, derives the dependent values and writes them back through Write().
 * Besides those texts the working state is just the ratio lock. OnInitDialog has to run before a
 * rule can, since it creates the edits the rules index by Field; exec() sees to that. OnOK reads
 * the texts once more, and only a size and resolution that pass its checks reach the result
 * fields.
 */
#include "dialogs/ImageSizeDialog.h"

#include "dialogs/DialogControls.h"
#include "platform/CheckedSize.h"
#include "platform/Prompter.h"
#include "platform/qt/QtText.h"
#include "res/DialogIds.h"
#include "res/DialogTexts.h"
#include "shell/FrameHelpers.h"
#include "shell/qt/ShadeButton.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>

#include <climits>
#include <cmath>

namespace Id = DialogId::ImageSize;

namespace {

// Brings a 64-bit ratio product back to int: 3000000000 becomes 2147483647 where a plain cast
// would give a negative number.
int Saturate(int64_t value) {
    return int(std::clamp<int64_t>(value, INT_MIN, INT_MAX));
}

QString Number(int64_t value) {
    return QString::number(value);
}

constexpr int kEditWidth = 34; // dialog units
constexpr int kPercentWidth = 26;
constexpr int kRowHeight = 12;
constexpr int kSpinWidth = 9;

const QString kLocked = QStringLiteral("동일 비율로 조정중");
const QString kUnlocked = QStringLiteral("서로다른 비율로 조정중");

} // namespace

// The tests stand before the cast because converting a NaN or an out-of-range double to int is
// undefined. NaN goes first, as it would fail both comparisons and reach the cast. Otherwise the
// fraction is dropped: 400.5 gives 400, -0.5 gives 0.
int SaturatedTrunc(double value) {
    if (std::isnan(value)) return 0;
    if (value >= double(INT_MAX)) return INT_MAX;
    if (value <= double(INT_MIN)) return INT_MIN;
    return int(value);
}

// Makes no controls yet, so Edit() and Spin() return null until OnInitDialog has run. The units
// and the dialog's font come from the same template font, so that the unit-based places fit the
// text.
CDlg_ImageSize::CDlg_ImageSize(Prompter& prompter, const QFont& uiFont, QWidget* parent)
    : QDialog(parent), m_prompter(prompter), m_fontUI(uiFont),
      m_units(DialogUnits::TemplateFont(QStringLiteral("굴림체"), 9)) {
    setFont(DialogUnits::TemplateFont(QStringLiteral("굴림체"), 9));
    setFixedSize(400, 305);
}

CDlg_ImageSize::~CDlg_ImageSize() = default;

int CDlg_ImageSize::exec() {
    OnInitDialog();
    return QDialog::exec();
}

// Searches by type and by object name, which is the decimal id given in OnInitDialog; an id
// belonging to another kind of control gives null.
QLineEdit* CDlg_ImageSize::Edit(int id) const {
    return findChild<QLineEdit*>(QString::number(id));
}

CSpinArrows* CDlg_ImageSize::Spin(int id) const {
    return findChild<CSpinArrows*>(QString::number(id));
}

// Takes effect once per dialog object. A later call returns at once and leaves the texts and the
// lock as they are.
void CDlg_ImageSize::OnInitDialog() {
    if (m_initialised) return;
    m_initialised = true;
    setWindowTitle(QStringLiteral("      이미지 크기 지정"));

    auto group = [this](const QString& title, int x, int y, int w, int h) {
        auto* box = new QGroupBox(title, this);
        // The controls in this area are children of the dialog, not of the box, so the box is
        // lowered to stay beneath them.
        box->setGeometry(m_units.Rect(x, y, w, h));
        box->lower();
    };
    // Wide enough for "퍼센트" before the right bracket.
    group(QStringLiteral("픽셀 조정"), 8, 21, 186, 59);
    group(QStringLiteral("출력 문서"), 7, 111, 179, 76);

    auto label = [this](const QString& caption, int x, int y, int w) {
        auto* item = new QLabel(caption, this);
        // Labels made here share one id, so a search by name cannot tell them apart.
        item->setObjectName(QString::number(DialogId::kLabel));
        item->setGeometry(m_units.Rect(x, y, w, kRowHeight));
        return item;
    };
    // Each row: spin, edit, unit, and the row's name after the unit.
    struct Row {
        Field field;
        int editId, spinId, spinX, editX, editWidth, y;
        const char* unit;
        int unitWidth;
        const char* name;
    };
    const Row rows[] = {
        {kWidth, Id::kWidth, Id::kWidthSpin, 22, 31, kEditWidth, 38, "픽셀", 20, "너비"},
        {kHeight, Id::kHeight, Id::kHeightSpin, 22, 31, kEditWidth, 52, "픽셀", 20, "높이"},
        {kWidthPct, Id::kWidthPercent, Id::kWidthPercentSpin, 117, 126, kPercentWidth, 38, "퍼센트",
         30, nullptr},
        {kHeightPct, Id::kHeightPercent, Id::kHeightPercentSpin, 117, 126, kPercentWidth, 52,
         "퍼센트", 30, nullptr},
        {kWidthInch, Id::kWidthInch, Id::kWidthInchSpin, 22, 33, kEditWidth, 126, "inch", 20,
         "너비"},
        {kHeightInch, Id::kHeightInch, Id::kHeightInchSpin, 22, 33, kEditWidth, 140, "inch", 20,
         "높이"},
        {kDpi, Id::kResolution, Id::kResolutionSpin, 21, 31, kEditWidth, 166, "픽셀/inch", 44,
         "해상도 (DPI)"},
    };
    for (const Row& row : rows) {
        auto* spin = new CSpinArrows(this);
        spin->setObjectName(QString::number(row.spinId));
        spin->setGeometry(m_units.Rect(row.spinX, row.y, kSpinWidth, kRowHeight));
        auto* edit = new QLineEdit(this);
        edit->setObjectName(QString::number(row.editId));
        edit->setGeometry(m_units.Rect(row.editX, row.y, row.editWidth, kRowHeight));
        // The texts follow the edit, in dialog units: for the width row 31 + 34 + 3 = 68 places
        // the unit, and 68 + 20 + 2 = 90 the name.
        const int unitX = row.editX + row.editWidth + 3;
        label(QString::fromUtf8(row.unit), unitX, row.y + 2, row.unitWidth);
        if (row.name) label(QString::fromUtf8(row.name), unitX + row.unitWidth + 2, row.y + 2, 50);
        m_edit[row.field] = edit;
        m_spin[row.field] = spin;
    }

    // The rules; a text written by a rule runs under the exchange guard and sets off none.
    connect(m_edit[kWidth], &QLineEdit::textChanged, this, [this] { WidthRule(); });
    connect(m_edit[kHeight], &QLineEdit::textChanged, this, [this] { HeightRule(); });
    connect(m_edit[kWidthPct], &QLineEdit::textChanged, this, [this] { WidthPercentRule(); });
    connect(m_edit[kHeightPct], &QLineEdit::textChanged, this, [this] { HeightPercentRule(); });
    // The two inch edits have no rule of their own. A typed inch value takes effect when the
    // resolution edit changes or when an inch or resolution spin steps, as these run
    // ResolutionRule.
    connect(m_edit[kDpi], &QLineEdit::textChanged, this, [this] { ResolutionRule(); });

    // A spin step reads its own edit as it stands now and leaves the others as typed.
    connect(m_spin[kWidth], &CSpinArrows::deltaPos, this, [this](int d) {
        // The pixel spins have no lower bound here; a size below 1 stays in the edit until OnOK
        // refuses it.
        StepInteger(kWidth, d, INT_MIN);
        WidthRule();
    });
    connect(m_spin[kHeight], &CSpinArrows::deltaPos, this, [this](int d) {
        StepInteger(kHeight, d, INT_MIN);
        HeightRule();
    });
    connect(m_spin[kWidthPct], &CSpinArrows::deltaPos, this, [this](int d) {
        StepInteger(kWidthPct, d, 1);
        WidthPercentRule();
    });
    connect(m_spin[kHeightPct], &CSpinArrows::deltaPos, this, [this](int d) {
        StepInteger(kHeightPct, d, 1);
        HeightPercentRule();
    });
    connect(m_spin[kWidthInch], &CSpinArrows::deltaPos, this, [this](int d) {
        // The step writes whole inches. ResolutionRule must come before WidthRule: it turns the
        // inches into pixels, and WidthRule then reads that new width to derive a locked height
        // and the percents.
        StepInteger(kWidthInch, d, 1);
        ResolutionRule();
        WidthRule();
    });
    connect(m_spin[kHeightInch], &CSpinArrows::deltaPos, this, [this](int d) {
        StepInteger(kHeightInch, d, 1);
        // Here the height leads, so with the ratio locked HeightRule replaces the width that
        // ResolutionRule has just written.
        ResolutionRule();
        HeightRule();
    });
    connect(m_spin[kDpi], &CSpinArrows::deltaPos, this, [this](int d) {
        StepInteger(kDpi, d, 1);
        ResolutionRule();
        WidthRule();
    });

    m_pAllDocuments = new QCheckBox(ToQString(DialogText::kApplyToAllImages), this);
    m_pAllDocuments->setObjectName(QString::number(Id::kAllDocuments));
    m_pAllDocuments->setFont(m_fontUI);
    m_pAllDocuments->setGeometry(220, 5, 170, 20);

    auto* ok =
        MakeGreyButton(this, DialogId::kOk, ToQString(DialogText::kOk), QRect(300, 50, 80, 23));
    ok->SetDefaultButton(true);
    connect(ok, &QAbstractButton::clicked, this, &CDlg_ImageSize::OnOK);
    auto* cancel = MakeGreyButton(this, Id::kCancelButton, ToQString(DialogText::kCancel),
                                  QRect(300, 80, 80, 23));
    connect(cancel, &QAbstractButton::clicked, this, &QDialog::reject);

    const QRect lockRects[4] = {QRect(275, 66, 15, 21), QRect(13, 66, 15, 21),
                                QRect(13, 199, 15, 21), QRect(170, 135, 110, 20)};
    const char* lockCaptions[4] = {"]", "[", "[", "계산 방식 변경"};
    for (size_t i = 0; i < 4; ++i) {
        auto* button = new CShadeButton(QString::fromUtf8(lockCaptions[i]), this);
        button->setObjectName(QString::number(Id::kLockToggle));
        button->setGeometry(lockRects[i]);
        ApplyShade(*button, i < 3 ? kRoundShade : kDialogShade);
        // The brackets answer the mouse only; the captioned button also takes the keyboard and has
        // a place in the tab order.
        button->setFocusPolicy(i < 3 ? Qt::NoFocus : Qt::StrongFocus);
        connect(button, &QAbstractButton::clicked, this, &CDlg_ImageSize::ToggleLock);
        m_pLock[i] = button;
    }
    m_pLockLabel = new QLabel(kLocked, this);
    m_pLockLabel->setObjectName(QString::number(Id::kLockLabel));
    m_pLockLabel->setFont(m_fontUI);
    m_pLockLabel->setGeometry(10, 142, 150, 20);

    // Tab order: the pixel pair, the percent pair, the inches, the resolution, then the rest.
    QWidget* order[] = {m_edit[kWidth],
                        m_edit[kHeight],
                        m_edit[kWidthPct],
                        m_edit[kHeightPct],
                        m_pLock[3],
                        m_edit[kWidthInch],
                        m_edit[kHeightInch],
                        m_edit[kDpi],
                        m_pAllDocuments,
                        ok,
                        cancel};
    for (size_t i = 1; i < std::size(order); ++i)
        setTabOrder(order[i - 1], order[i]);

    // Overrides what the caller may have put in the field, so that the lock agrees with the
    // brackets and the kLocked text set above.
    m_bKeepRatio = true;
    m_pAllDocuments->setChecked(false);
    // Fills the edits before the width is selected, because setText clears a selection.
    Reset();
    m_edit[kWidth]->setFocus();
    m_edit[kWidth]->selectAll();
}

int CDlg_ImageSize::ReadInt(Field field) const {
    return ParseEditInt(m_edit[field]->text());
}

double CDlg_ImageSize::ReadDouble(Field field) const {
    return DialogTextToDouble(ToU16View(m_edit[field]->text()));
}

// Without the guard, WidthRule's write of the height would start HeightRule, which would rewrite
// the width under the user's typing.
void CDlg_ImageSize::Write(Field field, const QString& value) {
    const ExchangeGuard guard(this);
    m_edit[field]->setText(value);
}

void CDlg_ImageSize::Reset() {
    Write(kWidth, Number(m_nOrigWidth));
    Write(kHeight, Number(m_nOrigHeight));
    Write(kWidthPct, QStringLiteral("100"));
    Write(kHeightPct, QStringLiteral("100"));
    Write(kWidthInch, QString::asprintf("%.3f", m_dOrigWidthInch));
    Write(kHeightInch, QString::asprintf("%.3f", m_dOrigHeightInch));
    Write(kDpi, Number(m_nOrigDpi));
}

// Starting again from the present size and 100 percent keeps unequal percents from being carried
// into the locked state.
void CDlg_ImageSize::ToggleLock() {
    Reset();
    m_bKeepRatio = !m_bKeepRatio;
    // Empty brackets mark the unlocked state; the inch bracket, m_pLock[2], keeps its text in
    // both.
    m_pLock[0]->setText(m_bKeepRatio ? QStringLiteral("]") : QString());
    m_pLock[1]->setText(m_bKeepRatio ? QStringLiteral("[") : QString());
    m_pLockLabel->setText(m_bKeepRatio ? kLocked : kUnlocked);
}

// Adding 0.005 before truncation rounds positive sizes to the nearest percent: 336 of 1000 gives
// 0.341 * 100, so 34, while 333 gives 33. An original side of zero or less reads 0 instead of
// dividing by it. When locked, the height repeats the width's percent, so that the truncated pixel
// height cannot show a different one.
void CDlg_ImageSize::PercentsFrom(int64_t w, int64_t h) {
    const int pw = m_nOrigWidth > 0 ? SaturatedTrunc((double(w) / m_nOrigWidth + 0.005) * 100) : 0;
    int ph = m_nOrigHeight > 0 ? SaturatedTrunc((double(h) / m_nOrigHeight + 0.005) * 100) : 0;
    if (m_bKeepRatio) ph = pw;
    Write(kWidthPct, Number(pw));
    Write(kHeightPct, Number(ph));
}

// With an 800 x 600 original and the lock on, a width of 401 gives 600 * 401 / 800 = 300.75,
// written as 300. The product is formed in 64 bits, since two ints can overflow one. Unlocked, the
// height stays and only the percents follow.
void CDlg_ImageSize::WidthRule() {
    const int64_t w = ReadInt(kWidth);
    int64_t h = ReadInt(kHeight);
    if (m_bKeepRatio && m_nOrigWidth > 0) {
        h = Saturate(int64_t(m_nOrigHeight) * w / m_nOrigWidth);
        Write(kHeight, Number(h));
    }
    PercentsFrom(w, h);
}

// WidthRule with the sides exchanged: the height leads. PercentsFrom still takes the common
// percent from the width derived here.
void CDlg_ImageSize::HeightRule() {
    int64_t w = ReadInt(kWidth);
    const int64_t h = ReadInt(kHeight);
    if (m_bKeepRatio && m_nOrigHeight > 0) {
        w = Saturate(int64_t(m_nOrigWidth) * h / m_nOrigHeight);
        Write(kWidth, Number(w));
    }
    PercentsFrom(w, h);
}

// Pixels are computed from the original size, not from the pixel edits, so repeated changes do not
// add up rounding losses: 50 percent of 801 is 400.5, written as 400.
void CDlg_ImageSize::WidthPercentRule() {
    const int pw = ReadInt(kWidthPct);
    int ph = ReadInt(kHeightPct);
    if (m_bKeepRatio) {
        ph = pw;
        Write(kHeightPct, Number(ph));
    }
    Write(kWidth, Number(SaturatedTrunc(pw / 100.0 * m_nOrigWidth)));
    Write(kHeight, Number(SaturatedTrunc(ph / 100.0 * m_nOrigHeight)));
}

void CDlg_ImageSize::HeightPercentRule() {
    int pw = ReadInt(kWidthPct);
    const int ph = ReadInt(kHeightPct);
    if (m_bKeepRatio) {
        pw = ph;
        Write(kWidthPct, Number(pw));
    }
    Write(kWidth, Number(SaturatedTrunc(pw / 100.0 * m_nOrigWidth)));
    Write(kHeight, Number(SaturatedTrunc(ph / 100.0 * m_nOrigHeight)));
}

// Pixels are inches times resolution, truncated: 8.5 inches at 72 give 612. Neither the lock nor
// the percents are considered here; the spin handlers run WidthRule or HeightRule afterwards for
// that.
void CDlg_ImageSize::ResolutionRule() {
    const double widthInch = ReadDouble(kWidthInch);
    const double heightInch = ReadDouble(kHeightInch);
    const int dpi = ReadInt(kDpi);
    Write(kWidth, Number(SaturatedTrunc(widthInch * dpi)));
    Write(kHeight, Number(SaturatedTrunc(heightInch * dpi)));
}

// The sum is formed in 64 bits, so a step up from INT_MAX stays there. The minimum applies last:
// with a minimum of 1, a step down from 1 gives 0 and is written as 1.
void CDlg_ImageSize::StepInteger(Field field, int delta, int minimum) {
    const int64_t stepped = int64_t(ReadInt(field)) + CSpinArrows::Step(delta);
    Write(field, Number(std::max<int64_t>(minimum, Saturate(stepped))));
}

// Focus and selection follow the message, so the user can type straight over the refused value.
bool CDlg_ImageSize::Refuse(Field field, const QString& message) {
    m_prompter.ShowMessage(ToU16String(message));
    m_edit[field]->setFocus();
    m_edit[field]->selectAll();
    return false;
}

// The first failing check ends the call with the dialog still open and the result fields
// untouched.
void CDlg_ImageSize::OnOK() {
    const int width = ReadInt(kWidth);
    const int height = ReadInt(kHeight);
    const int dpi = ReadInt(kDpi);
    const QString sideText = IntegerBetweenText(1, int(kMaxPictureSide));
    if (width < 1 || width > kMaxPictureSide) {
        Refuse(kWidth, sideText);
        return;
    }
    if (height < 1 || height > kMaxPictureSide) {
        Refuse(kHeight, sideText);
        return;
    }
    // Judges the two sides together, after each has passed its own limit; the refusal puts the
    // user in the width edit.
    if (PictureSizeError(width, height)) {
        Refuse(kWidth, ToQString(DialogText::kImageTooLarge));
        return;
    }
    if (dpi < 1) {
        Refuse(kDpi, IntegerAtLeastText(1));
        return;
    }
    // Stored before accept(), so the caller finds them filled when exec() returns.
    m_nResultWidth = width;
    m_nResultHeight = height;
    m_nNewDpi = dpi;
    m_bAllDocuments = m_pAllDocuments->isChecked();
    accept();
}

void CDlg_ImageSize::keyPressEvent(QKeyEvent* event) {
    if (!HandleDialogEnter(*this, *event, [this] { OnOK(); })) QDialog::keyPressEvent(event);
}
