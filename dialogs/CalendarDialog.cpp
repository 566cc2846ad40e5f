/*
 * Composes a month calendar as text, previews it and draws it into the active document. The free
 * functions do the date arithmetic and layout; the dialog feeds them from its year and month
 * edits. UpdateData moves values between the controls and the string fields, Build turns year and
 * month into weekday, day count and text, and MakeCalendarFont turns face, size and style into the
 * font. OnOK checks the fields, draws with the results of the last Build and stores face and
 * colour in the settings. reject undoes the preview and resets the tool.
 */
#include "dialogs/CalendarDialog.h"

#include "dialogs/DialogControls.h"
#include "document/FrameRoles.h"
#include "document/FrameSettings.h"
#include "document/VemoDoc.h"
#include "platform/IntegerText.h"
#include "platform/Prompter.h"
#include "platform/qt/QtText.h"
#include "platform/qt/QtTextRasterizer.h"
#include "res/DialogIds.h"
#include "res/DialogTexts.h"
#include "res/ResourceIds.h"
#include "shell/qt/Artwork.h"
#include "shell/qt/ShadeButton.h"

#include <QComboBox>
#include <QDate>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>

#include <algorithm>
#include <climits>

namespace Id = DialogId::Calendar;

namespace {

constexpr int kMonthDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
constexpr int kFieldHeight = 12; // dialog units

// month must be 1 to 12, as it indexes the table directly; BuildCalendarMonth checks this before
// calling.
int DaysIn(int64_t year, int month) {
    return month == 2 && IsLeapYear(year) ? 29 : kMonthDays[month - 1];
}

// A drop list takes a text as the standard exchange does: the first entry it begins,
// ignoring case; the selection stays when none does.
void SelectByPrefix(QComboBox* box, const QString& value) {
    // An empty value is a prefix of any text and so selects the first entry.
    for (int i = 0; i < box->count(); ++i)
        if (box->itemText(i).startsWith(value, Qt::CaseInsensitive)) {
            box->setCurrentIndex(i);
            return;
        }
}

} // namespace

bool IsLeapYear(int64_t year) {
    // Century years count only when divisible by 400: 1900 has 365 days, 2000 has 366.
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int FirstWeekdayOfYear(int64_t year) {
    // 1 January of the year 1 was a Monday; every year moves the weekday on by its length.
    const int64_t y = year - 1;
    // Counts the days before 1 January of the year, with a leap day for every fourth year except
    // centuries not divisible by 400. For 2024, y is 2023 and days is 738395 + 505 - 20 + 5 =
    // 738885; adding 1 and taking the rest by 7 gives 1, a Monday, with 0 for Sunday. The 64-bit
    // type keeps 365 * y from overflowing for years up to INT_MAX.
    const int64_t days = 365 * y + y / 4 - y / 100 + y / 400;
    return int((days + 1) % 7);
}

std::optional<CalendarMonth> BuildCalendarMonth(int year, int month) {
    if (month < 1 || month > 12 || year < 1) return std::nullopt;
    // Starts at the weekday of 1 January and adds the lengths of the months before. For March 2024
    // that is 1 + 31 + 29 = 61, and 61 % 7 = 5, so the month begins on a Friday.
    int64_t day = FirstWeekdayOfYear(year);
    for (int m = 1; m < month; ++m)
        day += DaysIn(year, m);
    CalendarMonth result;
    result.firstWeekday = int(day % 7);
    result.days = DaysIn(year, month);
    QString& t = result.text;
    t = QString::asprintf("\r\n        %4d년 %2d월 \r\n", year, month);
    t += QStringLiteral("\r\n    일 월 화 수 목 금 토\r\n");
    t += QStringLiteral("  ");
    // A day cell is three characters wide, so each weekday before the first takes three blanks to
    // keep the columns under their headings.
    for (int i = 0; i < result.firstWeekday; ++i)
        t += QStringLiteral("   ");
    for (int n = 1; n <= result.days; ++n) {
        t += QString::asprintf("%3d", n);
        // The line breaks after Saturday: with firstWeekday 5 that is first after day 2, as 5 + 2
        // = 7. A month ending on a Saturday therefore closes with an empty, indented line.
        if ((result.firstWeekday + n) % 7 == 0) t += QStringLiteral("\r\n  ");
    }
    return result;
}

CDlg_PutCalendar::CDlg_PutCalendar(const Roles& roles, const QFont& uiFont, QWidget* parent)
    : QDialog(parent), m_settings(roles.settings), m_tools(roles.tools), m_windows(roles.windows),
      m_resources(roles.resources), m_fontUI(uiFont),
      m_units(DialogUnits::TemplateFont(QStringLiteral("굴림체"), 9)) {
    setFont(DialogUnits::TemplateFont(QStringLiteral("굴림체"), 9));
    setFixedSize(520, 210);
}

CDlg_PutCalendar::~CDlg_PutCalendar() = default;

int CDlg_PutCalendar::exec() {
    OnInitDialog();
    return QDialog::exec();
}

int CDlg_PutCalendar::FontHeightFromSize(const QString& size) {
    // The height is the size plus 8, but at least 10: "12" gives 20 and "1" gives 10. Adding in 64
    // bits and then capping at INT_MAX keeps a huge typed size from overflowing.
    const int64_t height = std::max<int64_t>(int64_t(ParseEditInt(size)) + 8, 10);
    return int(std::min<int64_t>(height, INT_MAX));
}

void CDlg_PutCalendar::OnInitDialog() {
    // Running exec again keeps the controls, their connections and the last entries.
    if (m_initialised) return;
    m_initialised = true;
    setWindowTitle(QStringLiteral("      달력 넣기"));
    m_strSize = QStringLiteral("12");
    m_crColor = m_settings.m_crText;
    m_strFace = ToQString(m_settings.m_strFontFace);
    m_strStyle = QStringLiteral("Regular");

    auto group = [this](int x, int y, int w, int h) {
        auto* box = new QGroupBox(this);
        box->setGeometry(m_units.Rect(x, y, w, h));
        box->lower();
        // A click on the frame belongs to the dialog (the swatch lies inside one).
        box->setAttribute(Qt::WA_TransparentForMouseEvents);
    };
    group(9, 17, 69, 42);
    group(195, 8, 134, 92);

    auto* ok =
        MakeGreyButton(this, DialogId::kOk, ToQString(DialogText::kOk), EdgeRect(10, 125, 60, 143));
    ok->setFont(m_fontUI);
    ok->SetDefaultButton(true);
    connect(ok, &QAbstractButton::clicked, this, &CDlg_PutCalendar::OnOK);
    auto* cancel = MakeGreyButton(this, Id::kCancelButton, ToQString(DialogText::kCancel),
                                  EdgeRect(65, 125, 115, 143));
    cancel->setFont(m_fontUI);
    connect(cancel, &QAbstractButton::clicked, this, &CDlg_PutCalendar::reject);

    auto label = [this](const QString& caption, const QRect& place, Qt::Alignment alignment) {
        auto* item = new QLabel(caption, this);
        item->setObjectName(QString::number(DialogId::kLabel));
        item->setFont(m_fontUI);
        item->setAlignment(alignment | Qt::AlignTop);
        item->setWordWrap(true);
        item->setGeometry(place);
    };
    label(QStringLiteral("달력 넣기"), EdgeRect(20, 11, 100, 24), Qt::AlignHCenter);
    label(QStringLiteral("[확인] 후, 툴바의 이동 도구로 달력의 위치를 조정함"),
          EdgeRect(20, 161, 310, 200), Qt::AlignHCenter);
    // A button used as a picture: it has no click handler and carries the labels' id.
    auto* moveIcon = new CShadeButton(this);
    moveIcon->setObjectName(QString::number(DialogId::kLabel));
    moveIcon->setGeometry(EdgeRect(312, 155, 335, 180));
    ApplyShade(*moveIcon, kFlatShade);
    moveIcon->SetIcon(ArtIcon(Icon::kMove), CShadeButton::kAlignCentre);
    const char* captions[4] = {"글꼴", "크기", "스타일", "글자색"};
    // Captions stand 30 pixels apart at 33, 63, 93 and 123; the first three line up with the drop
    // lists for face, size and style.
    for (int i = 0; i < 4; ++i)
        label(QString::fromUtf8(captions[i]), EdgeRect(307, 33 + 30 * i, 347, 53 + 30 * i),
              Qt::AlignRight);

    // spin and edit are references to the member pointers, so each call fills in one pair of
    // members.
    auto field = [this](int spinId, int editId, int y, const QString& unit, CSpinArrows*& spin,
                        QLineEdit*& edit) {
        spin = new CSpinArrows(this);
        spin->setObjectName(QString::number(spinId));
        spin->setGeometry(m_units.Rect(16, y, 9, kFieldHeight));
        edit = new QLineEdit(this);
        edit->setObjectName(QString::number(editId));
        edit->setGeometry(m_units.Rect(27, y, 26, kFieldHeight));
        auto* item = new QLabel(unit, this);
        item->setObjectName(QString::number(DialogId::kLabel));
        item->setGeometry(m_units.Rect(56, y + 2, 12, kFieldHeight - 2));
    };
    field(Id::kYearSpin, Id::kYear, 28, QStringLiteral("년"), m_pYearSpin, m_pYear);
    field(Id::kMonthSpin, Id::kMonth, 42, QStringLiteral("월"), m_pMonthSpin, m_pMonth);

    // The box is for display: nothing reads its text back, and the document gets m_strCalendar.
    m_pPreview = new QPlainTextEdit(this);
    m_pPreview->setObjectName(QString::number(Id::kPreview));
    m_pPreview->setGeometry(m_units.Rect(85, 11, 104, 89));
    m_pPreview->setLineWrapMode(QPlainTextEdit::NoWrap);

    auto combo = [this](int id, bool editable, int x, int y, int width) {
        auto* box = new QComboBox(this);
        box->setObjectName(QString::number(id));
        box->setEditable(editable);
        box->setMaxVisibleItems(12);
        // The height comes from the style's size hint, so only position and width are fixed here.
        box->setGeometry(x, y, width, box->sizeHint().height());
        return box;
    };
    m_pFace = combo(Id::kFace, false, 352, 33, 120);
    m_pSize = combo(Id::kSize, true, 352, 63, 50);
    m_pStyle = combo(Id::kStyle, false, 352, 93, 80);

    // The remembered face goes in first, so that index 0 selects it even if the system list lacks
    // it. Otherwise the first listed face is selected until UpdateData looks for the remembered
    // one.
    if (m_settings.m_nFirstShow == 0 && !m_strFace.isEmpty()) m_pFace->addItem(m_strFace);
    m_pFace->addItems(TrueTypeFaces());
    m_pFace->setCurrentIndex(0);
    // The default 12 heads the list, and so appears again among the even sizes from 2 to 120.
    m_pSize->addItem(m_strSize);
    for (int size = 2; size <= 120; size += 2)
        m_pSize->addItem(QString::asprintf("%d", size));
    m_pSize->setCurrentIndex(0);
    // "Bold" has to stay ahead of "Bold Italic", because the prefix search in UpdateData stops at
    // the first match.
    m_pStyle->addItems({m_strStyle, QStringLiteral("Regular"), QStringLiteral("Italic"),
                        QStringLiteral("Bold"), QStringLiteral("Bold Italic")});
    m_pStyle->setCurrentIndex(0);

    const QDate today = QDate::currentDate();
    // Without a valid clock date both fields become 0, which Build refuses, so the preview stays
    // empty until something is typed or stepped.
    m_strYear = QString::asprintf("%d", today.isValid() ? today.year() : 0);
    m_strMonth = QString::asprintf("%d", today.isValid() ? today.month() : 0);
    UpdateData(false);
    Build();
    // The box starts in the dialog's own face; the chosen one comes with the next build.
    TextFont boxFont;
    boxFont.face = u"굴림체";
    boxFont.height = 12;
    m_pPreview->setFont(QtTextRasterizer::MakeFont(boxFont));
    // The first paint reads the controls back and makes the chosen font.
    UpdateData(true);
    MakeCalendarFont();

    auto typed = [this] {
        UpdateData(true);
        Build();
    };
    // textEdited reports typing but not setText, so the spin handlers, which write the edits
    // themselves, have to call Build on their own.
    connect(m_pYear, &QLineEdit::textEdited, this, typed);
    connect(m_pMonth, &QLineEdit::textEdited, this, typed);
    connect(m_pYearSpin, &CSpinArrows::deltaPos, this, &CDlg_PutCalendar::StepYear);
    connect(m_pMonthSpin, &CSpinArrows::deltaPos, this, &CDlg_PutCalendar::StepMonth);
    // Renews m_fontCalendar but leaves the preview box alone; the box takes the font at the next
    // Build, the drawing at OK.
    auto fontChanged = [this] {
        UpdateData(true);
        MakeCalendarFont();
        update();
    };
    connect(m_pFace, &QComboBox::currentIndexChanged, this, fontChanged);
    // The size list is editable, so both a picked entry and typed text have to lead to a new font.
    connect(m_pSize, &QComboBox::currentIndexChanged, this, fontChanged);
    connect(m_pSize, &QComboBox::editTextChanged, this, fontChanged);
    connect(m_pStyle, &QComboBox::currentIndexChanged, this, fontChanged);
    m_pYear->setFocus();
}

void CDlg_PutCalendar::UpdateData(bool save) {
    // Before the lists exist there is nothing to exchange, so an early call does nothing.
    if (!m_pFace) return;
    if (save) {
        m_strYear = m_pYear->text();
        m_strMonth = m_pMonth->text();
        m_strFace = m_pFace->currentText();
        m_strSize = m_pSize->currentText();
        m_strStyle = m_pStyle->currentText();
        return;
    }
    // With the handlers connected, a change signal from the middle of these writes would run
    // fontChanged, which reads the controls back and would replace m_strStyle before it had
    // reached its list.
    const ExchangeGuard guard(this);
    m_pYear->setText(m_strYear);
    m_pMonth->setText(m_strMonth);
    SelectByPrefix(m_pFace, m_strFace);
    m_pSize->setEditText(m_strSize);
    SelectByPrefix(m_pStyle, m_strStyle);
}

void CDlg_PutCalendar::Build() {
    const std::optional<int> year = ParseWholeInt(m_strYear);
    const std::optional<int> month = ParseWholeInt(m_strMonth);
    // Incomplete or impossible input returns before any field changes, so weekday, day count and
    // text always belong to the same month and the preview keeps the last good one while the user
    // types.
    if (!year || !month) return;
    const std::optional<CalendarMonth> built = BuildCalendarMonth(*year, *month);
    if (!built) return;
    m_nFirstWeekday = built->firstWeekday;
    m_nDaysInMonth = built->days;
    m_strCalendar = built->text;
    m_pPreview->setFont(QtTextRasterizer::MakeFont(m_fontCalendar));
    // The box breaks lines at "\n" alone; the field keeps its "\r\n" for the layer.
    QString shown = m_strCalendar;
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    m_pPreview->setPlainText(shown);
}

void CDlg_PutCalendar::MakeCalendarFont() {
    TextFont font;
    font.face = ToU16String(m_strFace);
    font.height = FontHeightFromSize(m_strSize);
    // The style is matched by its exact text, so the strings in the style list and here must
    // change together; an unmatched style gives regular weight, upright.
    const bool bold = m_strStyle == u"Bold" || m_strStyle == u"Bold Italic";
    font.weight = bold ? 700 : 400;
    font.italic = m_strStyle == u"Italic" || m_strStyle == u"Bold Italic";
    m_fontCalendar = font;
}

void CDlg_PutCalendar::StepYear(int delta) {
    const int64_t stepped = int64_t(ParseEditInt(m_pYear->text())) + CSpinArrows::Step(delta);
    // The sum is made in 64 bits and clamped, so stepping up from INT_MAX or down from 1 stays at
    // that end.
    m_strYear = QString::number(std::clamp<int64_t>(stepped, 1, INT_MAX));
    {
        const ExchangeGuard guard{m_pYear};
        m_pYear->setText(m_strYear);
    }
    UpdateData(true);
    Build();
}

void CDlg_PutCalendar::StepMonth(int delta) {
    int64_t month = int64_t(ParseEditInt(m_pMonth->text())) + CSpinArrows::Step(delta);
    // The month wraps round without touching the year: 12 stepped up becomes 1, and 1 stepped down
    // becomes 12. A typed number far above 12 also goes to 1.
    if (month > 12) month = 1;
    if (month < 1) month = 12;
    m_strMonth = QString::number(month);
    {
        const ExchangeGuard guard{m_pMonth};
        m_pMonth->setText(m_strMonth);
    }
    UpdateData(true);
    Build();
}

// An empty message means the field is fine and gives false. Otherwise the message is shown, the
// field is selected for retyping and true tells OnOK to stop.
bool CDlg_PutCalendar::Refuse(QLineEdit* edit, const QString& message) {
    if (message.isEmpty()) return false;
    m_resources.GetPrompter().ShowMessage(ToU16View(message));
    edit->setFocus();
    edit->selectAll();
    return true;
}

void CDlg_PutCalendar::OnOK() {
    UpdateData(true);
    // The year is checked first and || stops there, so two bad fields bring up one message at a
    // time.
    if (Refuse(m_pYear, IntegerFieldRefusal(m_strYear, 1, INT_MAX)) ||
        Refuse(m_pMonth, IntegerFieldRefusal(m_strMonth, 1, 12)))
        return;
    const int size = FontHeightFromSize(m_strSize);
    if (CVemoDoc* doc = m_windows.GetActiveVemoDoc()) {
        const std::u16string measuring = ToU16String(m_strCalendar);
        // The dereferenced numbers rely on the two refusals above having turned away anything that
        // is not a whole number. Weekday, day count and text come from the last Build, which each
        // edit or step of year and month has run. The calendar is placed at the canvas centre.
        const bool drawn = doc->DrawCalendar(
            *ParseWholeInt(m_strYear), *ParseWholeInt(m_strMonth), m_nFirstWeekday, m_nDaysInMonth,
            doc->State().canvasWidth / 2, doc->State().canvasHeight / 2, &m_fontCalendar, measuring,
            false, m_crColor, size);
        // A calendar the document refused (too large, no room for a layer) is no OK.
        if (!drawn) {
            reject();
            return;
        }
    }
    // Reached only after a successful drawing or with no document open, so a cancelled or refused
    // calendar leaves the remembered face and colour as they were.
    m_settings.m_strFontFace = ToU16String(m_strFace);
    m_settings.m_crText = m_crColor;
    accept();
}

// Serves Cancel, Escape, closing the window and a failed drawing alike. The committed layer comes
// back first, then the current tool is cleared and its buttons are reset; accepting skips all this
// and keeps the tool.
void CDlg_PutCalendar::reject() {
    if (CVemoDoc* doc = m_windows.GetActiveVemoDoc())
        doc->RestoreCommittedLayer(true, doc->CurLayer());
    m_tools.m_nCurTool = -1;
    m_tools.ResetToolButtons();
    QDialog::reject();
}

void CDlg_PutCalendar::paintEvent(QPaintEvent* event) {
    QDialog::paintEvent(event);
    QPainter painter(this);
    // The swatch is no widget but painted on the dialog itself, which is why presses on it are
    // handled in mousePressEvent.
    PaintColourSwatch(painter, m_rcColor, m_crColor);
}

void CDlg_PutCalendar::mousePressEvent(QMouseEvent* event) {
    // A true result asks for a repaint with m_crColor. The colour stays in the dialog until OnOK
    // stores it.
    if (PressColourSwatch(*event, m_rcColor, m_crColor, m_chooseColour, this)) update();
    QDialog::mousePressEvent(event);
}

void CDlg_PutCalendar::keyPressEvent(QKeyEvent* event) {
    // Enter is offered to the helper first, with OnOK as its action; keys it does not take go to
    // QDialog, where Escape leads to reject.
    if (!HandleDialogEnter(*this, *event, [this] { OnOK(); })) QDialog::keyPressEvent(event);
}
