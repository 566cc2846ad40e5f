/*
 * Runs a modal settings dialog whose tab pages share one window and edit working copies of the
 * frame's settings. The constructor and the first exec take the copies and build the controls as
 * children of the dialog, each listed under the pages it appears on. A tab change hides all listed
 * controls and shows the new page's list, and the current page then decides what a palette click
 * colours. The handlers change only the dialog's members and controls. The settings are written
 * together by the OK handler once the grid gap has been read successfully, so closing in another
 * way leaves them untouched.
 */
#include "dialogs/SettingsDialog.h"

#include "dialogs/DialogControls.h"
#include "document/FrameRoles.h"
#include "document/FrameSettings.h"
#include "platform/Prompter.h"
#include "platform/qt/QtText.h"
#include "res/DialogIds.h"
#include "res/DialogTexts.h"
#include "res/PanelDialogIds.h"
#include "res/ResourceIds.h"
#include "shell/BarPlacement.h"
#include "shell/FrameHelpers.h"
#include "shell/qt/ShadeButton.h"
#include "shell/qt/VemoView.h"
#include "shell/qt/ViewCursors.h"

#include <QCheckBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QTabBar>
#include <QTimer>

#include <algorithm>
#include <cstdlib>

namespace Id = DialogId::Settings;

namespace {

// The range starts at 0 because ReadGap accepts 0; the OK handler raises a gap below kMinGap only
// when it stores it.
QString GapMessage() {
    return IntegerBetweenText(0, int(CDlg_SetEnvironment::kMaxGap));
}

} // namespace

// The order is that of the palette buttons, which fill one column of four after another: entry 5
// is the second button of the second column.
const std::array<ColorRef, CDlg_SetEnvironment::kPaletteSize> CDlg_SetEnvironment::m_Palette = {
    0xFFFFFF, 0xC0C0C0, 0x808080, 0x000000, 0x000080, 0x0000FF, 0x008080, 0x00FFFF,
    0x008000, 0x00FF00, 0x808000, 0xFFFF00, 0x800000, 0xFF0000, 0x800080, 0xFF00FF,
};

// The program's own cursor is taken from the view's cursors; the other shapes are drawn here as 32
// by 32 pictures on a transparent ground.
QPixmap CursorKindPicture(int kind) {
    const ToolCursor shape = LoadToolCursor(kind);
    if (shape == ToolCursor::Program) return ViewCursor(CursorId::kProgram).pixmap();
    QPixmap picture(32, 32);
    picture.fill(Qt::transparent);
    QPainter p(&picture);
    p.setRenderHint(QPainter::Antialiasing);
    // Strokes the path twice: the white pen, 3 wide, lies under the black one, 1 wide, and leaves
    // a white rim of one pixel on either side, so the shape shows on light and dark grounds. The
    // order matters, as the white stroke would cover the black one.
    auto rimmed = [&p](const QPainterPath& path, const QColor& fill) {
        p.setPen(QPen(Qt::white, 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(Qt::NoBrush);
        p.drawPath(path);
        p.setPen(QPen(Qt::black, 1, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(fill);
        p.drawPath(path);
    };
    QPainterPath path;
    switch (shape) {
    case ToolCursor::Arrow:
        // The half coordinates are pixel centres: with antialiasing on, a pen 1 wide at x = 8.5
        // fills just the pixel column 8 instead of greying two.
        path.moveTo(8.5, 3.5);
        path.lineTo(8.5, 23.5);
        path.lineTo(13.5, 18.5);
        path.lineTo(17.5, 27.5);
        path.lineTo(20.5, 26);
        path.lineTo(16.5, 17.5);
        path.lineTo(23.5, 17.5);
        path.closeSubpath();
        rimmed(path, Qt::white);
        break;
    case ToolCursor::UpArrow:
        path.moveTo(16.5, 3.5);
        path.lineTo(24.5, 12.5);
        path.lineTo(19.5, 12.5);
        path.lineTo(19.5, 28.5);
        path.lineTo(13.5, 28.5);
        path.lineTo(13.5, 12.5);
        path.lineTo(8.5, 12.5);
        path.closeSubpath();
        rimmed(path, Qt::white);
        break;
    case ToolCursor::IBeam:
        path.moveTo(12.5, 4.5);
        path.lineTo(20.5, 4.5);
        path.moveTo(16.5, 4.5);
        path.lineTo(16.5, 27.5);
        path.moveTo(12.5, 27.5);
        path.lineTo(20.5, 27.5);
        // The strokes enclose no area, so there is nothing to fill.
        rimmed(path, Qt::transparent);
        break;
    // A shape without a case of its own is shown as a cross.
    default:
        path.moveTo(16.5, 3.5);
        path.lineTo(16.5, 29.5);
        path.moveTo(3.5, 16.5);
        path.lineTo(29.5, 16.5);
        rimmed(path, Qt::transparent);
        break;
    }
    return picture;
}

QPixmap HatchPicture(int pattern, QSize size) {
    Qt::BrushStyle style;
    // A pattern without a hatch style, or an empty size, gives a null pixmap, which leaves the
    // label blank.
    if (!HatchStyle(pattern, style) || size.isEmpty()) return {};
    QPixmap picture(size);
    picture.fill(Qt::white);
    QPainter p(&picture);
    const ColorRef grey = CVemoView::kHatchColour;
    p.fillRect(picture.rect(), QBrush(ToQColor(grey), style));
    return picture;
}

CDlg_SetEnvironment::CDlg_SetEnvironment(const Roles& roles, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint), m_settings(roles.settings),
      m_tools(roles.tools), m_placement(roles.placement), m_windows(roles.windows),
      m_resources(roles.resources) {
    m_font = QFont(QStringLiteral("굴림"));
    m_font.setPixelSize(12);
    m_font.setFixedPitch(true);
    m_crGrid = roles.settings.m_crGrid;
    m_crPathPoint = roles.settings.m_crPathPoint;
    m_crPathLine = roles.settings.m_crPathLine;
    m_nCursorKind = roles.settings.m_nCursorKind;
    // A negative stored gap carries the hidden state of the grid (see OnBnClickedOk), so the
    // dialog works with the amount alone: -10 is edited as 10. Widening to 64 bits first lets even
    // the lowest 32-bit value be negated without overflow.
    m_nGridGap = std::llabs(int64_t(roles.settings.m_nGridGap));
}

CDlg_SetEnvironment::~CDlg_SetEnvironment() = default;

// The controls must exist before the modal loop shows the window, so callers need not build them
// first.
int CDlg_SetEnvironment::exec() {
    OnInitDialog();
    return QDialog::exec();
}

// The dialog owns the label as its parent. The caller must still pass it to AddTo, or it would
// stay visible on every page.
QLabel* CDlg_SetEnvironment::Label(const QString& caption, const QRect& rect) {
    auto* label = new QLabel(caption, this);
    label->setObjectName(QString::number(DialogId::kLabel));
    label->setFont(m_font);
    label->setGeometry(rect);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    label->setWordWrap(true);
    return label;
}

// A control may belong to several pages, as the palette does. The page numbers index m_page
// unchecked, so they must be valid pages.
void CDlg_SetEnvironment::AddTo(std::initializer_list<int> pages, QWidget* control) {
    for (int page : pages)
        m_page[size_t(page)].push_back(control);
}

void CDlg_SetEnvironment::OnInitDialog() {
    // A second exec keeps the controls and the values edited so far; building again would double
    // every control and page entry.
    if (m_initialised) return;
    m_initialised = true;
    setWindowTitle(QStringLiteral("      환경 설정"));
    setGeometry(9, m_placement.m_nToolWinY, 450, 250);
    KeepClearOfFrame(*this, m_windows);
    setFixedSize(450, 250);
    m_nTranspPattern = m_settings.m_nTranspPattern;

    auto* ok =
        MakeGreyButton(this, DialogId::kOk, ToQString(DialogText::kOk), EdgeRect(355, 10, 420, 35));
    ok->setFont(m_font);
    ok->SetDefaultButton(true);
    connect(ok, &QAbstractButton::clicked, this, &CDlg_SetEnvironment::OnBnClickedOk);

    m_pTab = new QTabBar(this);
    m_pTab->setObjectName(QString::number(Id::kTab));
    m_pTab->setFont(m_font);
    m_pTab->setExpanding(false);
    // Five captions in 340 pixels: narrow tabs, so none hides behind scroll arrows.
    m_pTab->setUsesScrollButtons(false);
    m_pTab->setStyleSheet(
        QStringLiteral("QTabBar::tab { padding: 3px 4px; border: 1px solid #a0a0a0; }"
                       "QTabBar::tab:selected { background: #ffffff; border-bottom: none; }"));
    for (const char* caption : {"커서/선택", "투명표시", "선택/경로", "격자표시", "파일보기창"})
        m_pTab->addTab(QString::fromUtf8(caption));
    m_pTab->setGeometry(10, 10, 340, 25);

    m_pGapEdit = new QLineEdit(this);
    m_pGapEdit->setObjectName(QString::number(Id::kGapEdit));
    m_pGapEdit->setFont(m_font);
    m_pGapEdit->setGeometry(193, 167, 20, 20);
    m_pGapEdit->setText(QString::number(m_nGridGap));
    m_pGapSpin = new CSpinArrows(this);
    m_pGapSpin->setObjectName(QString::number(Id::kGapSpin));
    m_pGapSpin->setGeometry(220, 165, 15, 24);

    // Page 0: the cursor kinds and the selection tone.
    for (int i = 0; i < kCursorKinds; ++i) {
        auto* picture = new QLabel(this);
        picture->setObjectName(QString::number(Id::kFirstCursorPicture + i));
        picture->setGeometry(EdgeRect(60 + 50 * i, 85, 90 + 50 * i, 120));
        picture->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        picture->setPixmap(CursorKindPicture(i));
        AddTo({0}, picture);
    }
    for (int i = 0; i < kCursorKinds; ++i) {
        auto* box = new QCheckBox(this);
        box->setObjectName(QString::number(Id::kFirstCursorBox + i));
        box->setGeometry(EdgeRect(65 + 50 * i, 130, 90 + 50 * i, 160));
        // The clicked signal comes from the user's click and not from setChecked, so CheckOnly
        // starts no further round. It also checks the clicked box again if the click had just
        // cleared it, which makes the boxes act like radio buttons.
        connect(box, &QAbstractButton::clicked, this, [this, i] {
            m_nCursorKind = i;
            CheckOnly(m_cursorBoxes, i);
        });
        m_cursorBoxes.push_back(box);
        AddTo({0}, box);
    }
    m_pSelectionTone =
        new QCheckBox(QStringLiteral("선택영역을 다른 톤으로 구별하여 나타내기"), this);
    m_pSelectionTone->setObjectName(QString::number(Id::kSelectionTone));
    m_pSelectionTone->setFont(m_font);
    m_pSelectionTone->setGeometry(EdgeRect(60, 170, 350, 190));
    m_pSelectionTone->setChecked(m_settings.m_bSelectionTone != 0);
    AddTo({0}, m_pSelectionTone);

    // Page 1: the transparency patterns.
    for (int i = 0; i < kPatterns; ++i) {
        // Three pictures to a row: index 4 gives column 1 and row 1, so its left edge is 60 + 90 =
        // 150 and its top 145. The boxes below use the same split to stay under their pictures.
        const int col = i % 3, row = i / 3;
        auto* picture = new QLabel(this);
        picture->setObjectName(QString::number(Id::kFirstPatternPicture + i));
        const QRect rect = EdgeRect(60 + 90 * col, row ? 145 : 60, 105 + 90 * col, row ? 195 : 110);
        picture->setGeometry(rect);
        picture->setFrameShape(QFrame::Box);
        // The box frame takes one pixel on each side, so the picture is two smaller both ways.
        picture->setPixmap(HatchPicture(i, rect.size() - QSize(2, 2)));
        AddTo({1}, picture);
    }
    for (int i = 0; i < kPatterns; ++i) {
        const int col = i % 3, row = i / 3;
        auto* box = new QCheckBox(this);
        box->setObjectName(QString::number(Id::kFirstPatternBox + i));
        box->setGeometry(EdgeRect(75 + 90 * col, row ? 198 : 113, 95 + 90 * col, row ? 218 : 133));
        connect(box, &QAbstractButton::clicked, this, [this, i] {
            m_nTranspPattern = i;
            CheckOnly(m_patternBoxes, i);
        });
        m_patternBoxes.push_back(box);
        AddTo({1}, box);
    }

    // Pages 2 and 3: the palette.
    AddTo({2, 3}, Label(QStringLiteral("컬러지정"), EdgeRect(60, 90, 160, 130)));
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r) {
            // Counts down the columns to match m_Palette: column 1, row 2 is index 6, placed at x
            // 90, y 150.
            const int index = 4 * c + r;
            auto* button = new CShadeButton(this);
            button->setObjectName(QString::number(Id::kFirstPaletteButton + index));
            button->setGeometry(EdgeRect(60 + 30 * c, 110 + 20 * r, 88 + 30 * c, 128 + 20 * r));
            ApplyShade(*button, kSwatchShade, m_Palette[size_t(index)]);
            connect(button, &QAbstractButton::clicked, this,
                    [this, index] { OnPaletteColor(index); });
            // Both pages share these buttons; OnPaletteColor tells from m_nCurPage which colour a
            // click sets.
            AddTo({2, 3}, button);
        }

    // Makes a button that only displays a colour: it takes no focus and lets the mouse through, so
    // it can't be pressed. All swatches get the same object name, so the name does not tell them
    // apart.
    auto swatch = [this](const QRect& rect, ColorRef colour) {
        auto* button = new CShadeButton(this);
        button->setObjectName(QString::number(Id::kSwatch));
        button->setGeometry(rect);
        button->setFocusPolicy(Qt::NoFocus);
        button->setAttribute(Qt::WA_TransparentForMouseEvents);
        ShowSwatch(button, colour);
        return button;
    };
    // Page 2: the path colours.
    AddTo({2}, Label(QStringLiteral("경로선분"), EdgeRect(220, 85, 270, 100)));
    m_pLineSwatch = swatch(EdgeRect(220, 100, 270, 130), m_crPathLine);
    AddTo({2}, m_pLineSwatch);
    m_pLineTarget = new QCheckBox(this);
    m_pLineTarget->setObjectName(QString::number(Id::kPathLineTarget));
    m_pLineTarget->setGeometry(EdgeRect(280, 106, 300, 126));
    AddTo({2}, m_pLineTarget);
    AddTo({2}, Label(QStringLiteral("경로점"), EdgeRect(220, 155, 270, 170)));
    m_pPointSwatch = swatch(EdgeRect(220, 170, 270, 200), m_crPathPoint);
    AddTo({2}, m_pPointSwatch);
    m_pPointTarget = new QCheckBox(this);
    m_pPointTarget->setObjectName(QString::number(Id::kPathPointTarget));
    m_pPointTarget->setGeometry(EdgeRect(280, 176, 300, 196));
    AddTo({2}, m_pPointTarget);
    // Target 0 sends palette clicks to the path points, target 1 to the path lines. Both boxes are
    // set outright because a click on the checked box has just cleared it, and one of them must
    // stay checked.
    connect(m_pPointTarget, &QAbstractButton::clicked, this, [this] {
        m_nPathTarget = 0;
        m_pPointTarget->setChecked(true);
        m_pLineTarget->setChecked(false);
    });
    connect(m_pLineTarget, &QAbstractButton::clicked, this, [this] {
        m_nPathTarget = 1;
        m_pLineTarget->setChecked(true);
        m_pPointTarget->setChecked(false);
    });

    // Page 3: the grid.
    AddTo({3}, Label(QStringLiteral("격자간격  "), EdgeRect(190, 150, 290, 350)));
    AddTo({3}, m_pGapEdit);
    AddTo({3}, m_pGapSpin);
    m_pGridSwatch = swatch(EdgeRect(190, 110, 240, 140), m_crGrid);
    AddTo({3}, m_pGridSwatch);
    // The label is made after the edit yet must not hide it.
    m_pGapEdit->raise();
    m_pGapSpin->raise();

    // Page 4: the file browser.
    m_pOpenAtStart = new QCheckBox(QStringLiteral("프로그램 시작시 이미지 열기 창 보임"), this);
    m_pOpenAtStart->setObjectName(QString::number(Id::kOpenAtStart));
    m_pOpenAtStart->setGeometry(EdgeRect(30, 80, 350, 100));
    m_pOpenAtStart->setChecked(m_settings.m_bOpenAtStart != 0);
    m_pThumbnail = new QCheckBox(QStringLiteral("Brisca 파일 보기창"), this);
    m_pThumbnail->setObjectName(QString::number(Id::kThumbnailBrowser));
    m_pThumbnail->setGeometry(EdgeRect(30, 140, 170, 160));
    // Kind 1 is the thumbnail browser; any other stored kind checks the standard one, so exactly
    // one box starts checked.
    m_pThumbnail->setChecked(m_settings.m_nBrowserKind == 1);
    m_pStandard = new QCheckBox(QStringLiteral("전통 파일 보기창"), this);
    m_pStandard->setObjectName(QString::number(Id::kStandardDialog));
    m_pStandard->setGeometry(EdgeRect(170, 140, 320, 160));
    m_pStandard->setChecked(m_settings.m_nBrowserKind != 1);
    for (QCheckBox* box : {m_pOpenAtStart, m_pThumbnail, m_pStandard}) {
        box->setFont(m_font);
        AddTo({4}, box);
    }
    // Each box sets the other to its opposite, so clicking either one swaps the choice. setChecked
    // emits no clicked signal, so the two do not call each other in turn.
    connect(m_pThumbnail, &QAbstractButton::clicked, this,
            [this] { m_pStandard->setChecked(!m_pThumbnail->isChecked()); });
    connect(m_pStandard, &QAbstractButton::clicked, this,
            [this] { m_pThumbnail->setChecked(!m_pStandard->isChecked()); });

    // Connected after the edit got its first text, so a stored gap outside the range brings no
    // message while the dialog is being built.
    connect(m_pGapEdit, &QLineEdit::textChanged, this, &CDlg_SetEnvironment::OnGapEdit);
    connect(m_pGapSpin, &CSpinArrows::deltaPos, this, &CDlg_SetEnvironment::OnGapSpin);

    m_nPathTarget = 0;
    m_pPointTarget->setChecked(true);
    m_pLineTarget->setChecked(false);
    for (auto& controls : m_page)
        for (QWidget* control : controls)
            control->hide();
    m_pTab->setCurrentIndex(0);
    // A stored kind outside 0..4 checks no box.
    CheckOnly(m_cursorBoxes, m_nCursorKind);
    // Tab 0 has been current since it was added, so no change signal would show the first page; it
    // is shown by a direct call, and the signal is connected afterwards.
    OnTabChange(0);
    connect(m_pTab, &QTabBar::currentChanged, this, &CDlg_SetEnvironment::OnTabChange);
}

// An index that matches no box clears them all.
void CDlg_SetEnvironment::CheckOnly(const std::vector<QCheckBox*>& boxes, int index) {
    for (size_t i = 0; i < boxes.size(); ++i)
        boxes[i]->setChecked(int(i) == index);
}

// The property keeps the plain colour number beside the painted shade, for SwatchColour to read
// back.
void CDlg_SetEnvironment::ShowSwatch(CShadeButton* swatch, ColorRef colour) {
    swatch->setProperty("colour", uint(colour));
    ApplyShade(*swatch, kSwatchShade, colour);
    swatch->update();
}

// A button that never went through ShowSwatch has no such property and reads as 0.
ColorRef CDlg_SetEnvironment::SwatchColour(const CShadeButton* swatch) const {
    return ColorRef(swatch->property("colour").toUInt());
}

// QTabBar reports -1 when it has no current tab, which the range check drops.
void CDlg_SetEnvironment::OnTabChange(int page) {
    if (page < 0 || page >= kPages) return;
    m_nCurPage = page;
    // All pages are hidden before the new one is shown: hiding the old page afterwards would take
    // away the palette that pages 2 and 3 share.
    for (auto& controls : m_page)
        for (QWidget* control : controls)
            control->hide();
    // The pattern boxes get their check mark here, not when they are built, so this call is what
    // shows the stored pattern.
    if (page == 1) CheckOnly(m_patternBoxes, m_nTranspPattern);
    if (page == 2) {
        ShowSwatch(m_pPointSwatch, m_crPathPoint);
        ShowSwatch(m_pLineSwatch, m_crPathLine);
    }
    for (QWidget* control : m_page[size_t(page)])
        control->show();
    if (page == 3) {
        ShowSwatch(m_pGridSwatch, m_crGrid);
        update();
    }
}

// Changes the working colour of the current page and its swatch; on pages other than 2 and 3 a
// call has no effect.
void CDlg_SetEnvironment::OnPaletteColor(int index) {
    if (index < 0 || index >= kPaletteSize) return;
    const ColorRef colour = m_Palette[size_t(index)];
    if (m_nCurPage == 3) {
        m_crGrid = colour;
        ShowSwatch(m_pGridSwatch, colour);
    } else if (m_nCurPage == 2) {
        (m_nPathTarget == 0 ? m_crPathPoint : m_crPathLine) = colour;
        ShowSwatch(m_pPointSwatch, m_crPathPoint);
        ShowSwatch(m_pLineSwatch, m_crPathLine);
    }
}

// Returns the edit's number, or -1 for text that is no whole number from 0 to kMaxGap. A minus
// sign is refused like any other non-digit, so -1 can't be a typed value.
int64_t CDlg_SetEnvironment::ReadGap() const {
    const QString text = m_pGapEdit->text().trimmed();
    // The length limit keeps the value below 1,000,000,000. It counts leading zeros too, so ten
    // digits are refused even if they spell 5.
    if (text.isEmpty() || text.size() > 9) return -1;
    int64_t value = 0;
    for (QChar c : text) {
        if (c < u'0' || c > u'9') return -1;
        // Builds the number digit by digit: "42" gives 4, then 4 * 10 + 2 = 42.
        value = value * 10 + (c.unicode() - u'0');
    }
    return value <= kMaxGap ? value : -1;
}

void CDlg_SetEnvironment::AskForValidGap() {
    // The message comes after the change that caused it, and never two at a time.
    if (m_messageQueued) return;
    m_messageQueued = true;
    // A zero timer runs once control is back in the event loop, after the edit has finished its
    // change. With the dialog as context, the call is dropped if the dialog is destroyed first.
    QTimer::singleShot(0, this, [this] {
        m_resources.GetPrompter().ShowMessage(ToU16String(GapMessage()));
        // Cleared only after ShowMessage returns, so changes that arrive during the call queue no
        // second message.
        m_messageQueued = false;
    });
}

void CDlg_SetEnvironment::OnGapEdit() {
    const int64_t gap = ReadGap();
    // Bad text, an emptied edit included, leaves m_nGridGap at the last good number.
    if (gap < 0) {
        AskForValidGap();
        return;
    }
    m_nGridGap = gap;
}

void CDlg_SetEnvironment::OnGapSpin(int delta) {
    // Steps from the last good gap, not from the text: after "12" is changed to "12x", the arrows
    // go on from 12. The clamp also brings a stored gap outside the range back into it.
    m_nGridGap = std::clamp<int64_t>(m_nGridGap + CSpinArrows::Step(delta), kMinGap, kMaxGap);
    const ExchangeGuard guard({m_pGapEdit});
    m_pGapEdit->setText(QString::number(m_nGridGap));
}

void CDlg_SetEnvironment::OnBnClickedOk() {
    // The text is read again because m_nGridGap may still hold an older number when the edit shows
    // bad text. Nothing is stored before this check passes, and on failure the dialog stays open
    // with the text selected for retyping.
    const int64_t gap = ReadGap();
    if (gap < 0) {
        m_resources.GetPrompter().ShowMessage(ToU16String(GapMessage()));
        m_pGapEdit->setFocus();
        m_pGapEdit->selectAll();
        return;
    }
    m_nGridGap = gap;
    // The value fits 32 bits, as ReadGap allows nine digits at most.
    m_settings.m_nGridGap = int32_t(std::max(gap, kMinGap));
    m_settings.m_crGrid = m_crGrid;
    m_settings.m_crPathPoint = m_crPathPoint;
    m_settings.m_crPathLine = m_crPathLine;
    m_settings.m_nTranspPattern = m_nTranspPattern;
    // A kind the settings file brought from outside 0..4 stays as it was.
    if (m_nCursorKind >= 0 && m_nCursorKind < kCursorKinds)
        m_settings.m_nCursorKind = m_nCursorKind;
    m_settings.m_bSelectionTone = m_pSelectionTone->isChecked() ? 1 : 0;
    m_settings.m_bOpenAtStart = m_pOpenAtStart->isChecked() ? 1 : 0;
    // A stored kind other than 1 is normalised to 2 here, even if the boxes were not touched.
    m_settings.m_nBrowserKind = m_pThumbnail->isChecked() ? 1 : 2;
    // No control shows this setting; OK sets it to 0 each time.
    m_settings.m_bUpdateCheck = 0;
    // The sign records whether the grid is shown: a gap of 10 is stored as -10 while it is hidden.
    // This must follow the store of the positive gap above, and the constructor drops the sign
    // again.
    if (!m_tools.m_bShowGrid) m_settings.m_nGridGap = -m_settings.m_nGridGap;
    accept();
}

// Keys that HandleDialogEnter does not take go on to QDialog, where Escape rejects the dialog and
// nothing is stored.
void CDlg_SetEnvironment::keyPressEvent(QKeyEvent* event) {
    if (!HandleDialogEnter(*this, *event, [this] { OnBnClickedOk(); }))
        QDialog::keyPressEvent(event);
}
