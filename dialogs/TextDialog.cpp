/*
 * Collects a text with its font, alignment and spacing, and draws a preview of it on the dialog's
 * own surface. OnInitDialog builds the controls once and fills them from the TextDialogFrame.
 * After that most changes run the same way: UpdateData(true) copies the controls into the members,
 * update asks for a repaint, and paintEvent makes the preview font from those members and draws
 * m_szText. The members follow the user before OK is pressed, so a caller must go by the result of
 * exec to tell OK from Cancel.
 */
#include "dialogs/TextDialog.h"

#include "dialogs/DialogControls.h"
#include "platform/qt/QtText.h"
#include "platform/qt/QtTextRasterizer.h"
#include "res/ControlIds.h"
#include "res/DialogTexts.h"
#include "shell/FrameHelpers.h"
#include "shell/qt/Artwork.h"
#include "shell/qt/ShadeButton.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QTextEdit>

#include <algorithm>
#include <limits>

namespace {

// Indexed by the alignment number, 0 left, 1 centre, 2 right. alignIds, kAlignments and m_pAlign
// keep the same order.
constexpr int kNormalAlignIcons[3] = {Icon::kAlignLeft, Icon::kAlignCentre, Icon::kAlignRight};
constexpr int kPressedAlignIcons[3] = {Icon::kAlignLeftDown, Icon::kAlignCentreDown,
                                       Icon::kAlignRightDown};
constexpr int kMoveToolIcon = Icon::kMove;
// A font height is twice the size shown, so this limit corresponds to size 500.
constexpr int kMaxFontHeight = 1000;

QString IdName(int id) {
    return QString::number(id);
}

QColor SystemColour(QPalette::ColorRole role) {
    return QPalette().color(role);
}

} // namespace

// Makes no controls yet; they come with the first exec, so a text given to SetText before that
// appears in the box. The size is fixed because the controls sit at absolute positions.
CDlg_Text::CDlg_Text(TextDialogFrame& frame, const QFont& uiFont, QWidget* parent)
    : QDialog(parent), m_frame(frame), m_fontUI(uiFont),
      m_units(DialogUnits::TemplateFont(QStringLiteral("굴림체"), 9)) {
    setFont(DialogUnits::TemplateFont(QStringLiteral("굴림체"), 9));
    setFixedSize(m_units.Rect(0, 0, 389, 193).size());
}

CDlg_Text::~CDlg_Text() = default;

int64_t CDlg_Text::ParseInteger(const QString& text) {
    return ParseEditInt(text);
}

double CDlg_Text::ParseDouble(const QString& text) {
    return DialogTextToDouble(ToU16View(text));
}

// Reverses the halving in OnInitDialog: size 12 gives height 24. The doubling is done in 64 bits
// and then clamped, so a parsed 2000000000 gives the largest int and does not wrap to a negative
// height.
int CDlg_Text::FontHeightFromSize() const {
    const int64_t height = 2 * ParseInteger(m_strSize);
    return static_cast<int>(std::clamp<int64_t>(height, std::numeric_limits<int32_t>::min(),
                                                std::numeric_limits<int32_t>::max()));
}

void CDlg_Text::SetText(std::u16string_view text) {
    // The text ends at its first null character, if it has one.
    text = text.substr(0, std::min(text.find(u'\0'), text.size()));
    size_t held = std::min<size_t>(text.size(), kMaxTextLength);
    // Keep a surrogate pair whole.
    if (held > 0 && held < text.size() && QChar::isHighSurrogate(text[held - 1])) --held;
    // Clearing the whole buffer leaves no tail of a longer earlier text. It also means the
    // argument must not be a view of m_szText, which would be erased before it is copied.
    std::fill(m_szText.begin(), m_szText.end(), u'\0');
    std::copy_n(text.begin(), held, m_szText.begin());
    m_nTextLength = static_cast<int32_t>(held);
}

CShadeButton* CDlg_Text::AlignButton(int align) const {
    return align >= 0 && align < 3 ? m_pAlign[size_t(align)] : nullptr;
}

// A second exec on the same object shows the controls as they were left, without reading the frame
// again.
int CDlg_Text::exec() {
    if (!m_initialised) OnInitDialog();
    return QDialog::exec();
}

void CDlg_Text::OnInitDialog() {
    if (m_initialised) return;
    // Set before the controls exist because the OnTextChanged call further down needs UpdateData
    // to work; until m_pFace is made, UpdateData turns back by itself.
    m_initialised = true;
    setWindowTitle(QStringLiteral("      글자 입력"));

    // While the frame's firstShow is set, m_strFace keeps the face it already holds. Clearing the
    // flag in the frame makes later dialogs start from the frame's face.
    if (m_frame.firstShow == 0) m_strFace = ToQString(m_frame.face);
    m_frame.firstShow = 0;
    m_strStyle = ToQString(m_frame.style);
    m_bStrikeOut = m_frame.strikeOut;
    m_bUnderline = m_frame.underline;

    auto* frameTop = new QGroupBox(this);
    frameTop->setGeometry(m_units.Rect(3, 0, 383, 27));
    auto* frameBottom = new QGroupBox(this);
    frameBottom->setGeometry(m_units.Rect(3, 22, 383, 28));

    auto* ok = new CShadeButton(ToQString(DialogText::kOk), this);
    ok->setObjectName(IdName(TextDialogId::kOk));
    ok->setGeometry(EdgeRect(523, 160, 573, 182));
    ApplyShade(*ok, kDialogShade);
    ok->SetDefaultButton(true);
    // The width ratio and line spacing boxes have no signal connected, so this exchange is what
    // surely brings their last values into the members before the dialog closes.
    connect(ok, &QAbstractButton::clicked, this, [this] {
        UpdateData(true);
        accept();
    });
    auto* cancel = new CShadeButton(ToQString(DialogText::kCancel), this);
    cancel->setObjectName(IdName(TextDialogId::kCancel));
    cancel->setGeometry(EdgeRect(523, 187, 573, 209));
    ApplyShade(*cancel, kDialogShade);
    connect(cancel, &QAbstractButton::clicked, this, &QDialog::reject);

    auto label = [this](const QString& text, int l, int t, int r, int b) {
        auto* item = new QLabel(text, this);
        item->setObjectName(IdName(TextDialogId::kLabel));
        item->setFont(m_fontUI);
        item->setGeometry(EdgeRect(l, t, r, b));
        return item;
    };
    label(QStringLiteral("장평(%)"), 15, 53, 75, 73);
    label(QStringLiteral("줄간격"), 300, 53, 340, 73);
    label(QStringLiteral("정렬"), 420, 53, 460, 73);
    label(QStringLiteral("※ 줄간격,장평의 적용 결과는 [확인]클릭 후 볼 수 있음"), 15, 80, 315, 100);

    // The editable boxes accept values outside their lists, and only they have the line edit that
    // the size box's connection below needs.
    auto combo = [this](int id, bool editable, int x, int y, int width) {
        auto* box = new QComboBox(this);
        box->setObjectName(IdName(id));
        box->setEditable(editable);
        box->setMaxVisibleItems(12);
        box->setGeometry(x, y, width, box->sizeHint().height());
        return box;
    };
    m_pFace = combo(TextDialogId::kFace, false, 46, 15, 150);
    m_pSize = combo(TextDialogId::kSize, true, 243, 15, 50);
    m_pStyle = combo(TextDialogId::kStyle, false, 336, 15, 80);
    m_pWidthRatio = combo(TextDialogId::kWidthRatio, true, 65, 48, 60);
    m_pLineSpacing = combo(TextDialogId::kLineSpacing, true, 340, 48, 70);

    // The face to start with goes first, because index 0 is selected below.
    if (!m_strFace.isEmpty()) m_pFace->addItem(m_strFace);
    m_pFace->addItem(ToQString(m_frame.face));
    m_pFace->addItems(TrueTypeFaces());
    m_pFace->setCurrentIndex(0);

    // The limits are written back to the frame itself, so they hold even if the dialog is
    // cancelled. They allow sizes 2 to 500; an odd height loses its half, so 25 shows as 12 and
    // comes back as 24.
    m_frame.fontHeight = std::clamp(m_frame.fontHeight, 4, kMaxFontHeight);
    m_strSize = QString::asprintf("%d", m_frame.fontHeight / 2);
    m_strLineSpacing = QString::asprintf("%.1f", m_frame.lineSpacing);
    m_strWidthRatio = QString::asprintf("%d", m_frame.widthRatio);

    // Each list opens with the current value and selects it, so a size such as 13, which the even
    // steps skip, is still shown. The same number may appear again further down.
    m_pSize->addItem(m_strSize);
    for (int size = 4; size <= 120; size += 2)
        m_pSize->addItem(QString::asprintf("%d", size));
    m_pSize->setCurrentIndex(0);
    m_pLineSpacing->addItem(m_strLineSpacing);
    // Counts whole tenths, 0.4 to 2.0, so no rounding error builds up and the last entry is not
    // missed.
    for (int tenths = 4; tenths <= 20; ++tenths)
        m_pLineSpacing->addItem(QString::asprintf("%.1f", tenths / 10.0));
    m_pLineSpacing->setCurrentIndex(0);
    m_pWidthRatio->addItem(m_strWidthRatio);
    // The ratios below 100 carry a leading space, as in " 90", and reach m_strWidthRatio with it.
    for (int ratio = 100; ratio >= 50; ratio -= 10)
        m_pWidthRatio->addItem(QString::asprintf("%3d", ratio));
    m_pWidthRatio->setCurrentIndex(0);
    m_pStyle->addItem(m_strStyle);
    // MakePreviewFont compares these words exactly, so a change here must be made there too.
    m_pStyle->addItems({QStringLiteral("Regular"), QStringLiteral("Italic"), QStringLiteral("Bold"),
                        QStringLiteral("Bold Italic")});
    m_pStyle->setCurrentIndex(0);

    m_pStrikeOut = new QCheckBox(QStringLiteral("Strikeout"), this);
    m_pStrikeOut->setObjectName(IdName(TextDialogId::kStrikeOut));
    m_pStrikeOut->setGeometry(466, 10, 80, 18);
    m_pStrikeOut->setChecked(m_bStrikeOut);
    m_pUnderline = new QCheckBox(QStringLiteral("Underline"), this);
    m_pUnderline->setObjectName(IdName(TextDialogId::kUnderline));
    m_pUnderline->setGeometry(466, 25, 80, 18);
    m_pUnderline->setChecked(m_bUnderline);

    m_pText = new QTextEdit(this);
    m_pText->setObjectName(IdName(TextDialogId::kText));
    // Pasted text loses its formatting, since only plain characters are kept in m_szText.
    m_pText->setAcceptRichText(false);
    m_pText->setFont(m_fontUI);
    m_pText->setGeometry(10, 105, 360, 165);
    m_pText->setPlainText(ToQString(std::u16string_view(m_szText.data(), size_t(m_nTextLength))));
    m_pText->installEventFilter(this);

    label(QStringLiteral("[확인]후,이동도구["), 380, 240, 498, 270);
    // Shows the move tool's picture between the two halves of the sentence; no slot is connected
    // to it.
    auto* moveIcon = new CShadeButton(this);
    moveIcon->setGeometry(EdgeRect(485, 235, 510, 255));
    ApplyShade(*moveIcon, kFlatShade);
    moveIcon->SetIcon(ArtIcon(kMoveToolIcon), CShadeButton::kAlignCentre);
    label(QStringLiteral("]로 위치조정"), 508, 240, 630, 260);
    // Called by hand because textChanged is not connected yet. Its exchange reads the combo boxes
    // and both check boxes, so all of them must have been made above.
    OnTextChanged();

    label(QStringLiteral("글꼴"), 16, 20, 56, 35);
    label(QStringLiteral("크기"), 206, 20, 246, 35);
    label(QStringLiteral("스타일"), 296, 20, 336, 35);
    label(QStringLiteral("효과"), 431, 20, 471, 35);
    const int alignIds[3] = {TextDialogId::kAlignLeft, TextDialogId::kAlignCentre,
                             TextDialogId::kAlignRight};
    for (int i = 0; i < 3; ++i) {
        auto* button = new CShadeButton(this);
        button->setObjectName(IdName(alignIds[i]));
        button->setGeometry(EdgeRect(450 + 25 * i, 45, 475 + 25 * i, 70));
        button->SetButtonStyle(CShadeButton::kStyleAutoCheckBox | CShadeButton::kStylePushLike);
        ApplyShade(*button, kFlatShade);
        button->SetIcon(ArtIcon(kNormalAlignIcons[i]), CShadeButton::kAlignCentre);
        connect(button, &QAbstractButton::clicked, this, [this, i] { OnAlign(i); });
        m_pAlign[size_t(i)] = button;
    }
    // A value from a file outside 0..2 presses no button but still leaves a defined one.
    m_nAlign = 0;
    // OnAlign uses the number as an index without checking it, so the range is tested here. It
    // also needs the text box and all three buttons.
    if (m_frame.align >= 0 && m_frame.align <= 2) OnAlign(m_frame.align);

    connect(m_pText, &QTextEdit::textChanged, this, &CDlg_Text::OnTextChanged);
    auto repaint = [this] {
        UpdateData(true);
        update();
    };
    connect(m_pFace, &QComboBox::currentIndexChanged, this, repaint);
    connect(m_pStyle, &QComboBox::currentIndexChanged, this, repaint);
    connect(m_pSize, &QComboBox::currentIndexChanged, this, repaint);
    // Picking the entry that is already current does not change the index, yet it replaces a size
    // typed over it. activated catches that case.
    connect(m_pSize, &QComboBox::activated, this, repaint);
    // textEdited comes from typing alone, so the limit that OnSizeEdited writes back does not call
    // it again.
    connect(m_pSize->lineEdit(), &QLineEdit::textEdited, this, &CDlg_Text::OnSizeEdited);
    connect(m_pStrikeOut, &QCheckBox::clicked, this, repaint);
    connect(m_pUnderline, &QCheckBox::clicked, this, repaint);
    MakePreviewFont();
    // Typing starts at once; the first button of the tab order would take a space as a press.
    m_pText->setFocus(Qt::OtherFocusReason);
}

// Saving copies every control into the members; the other direction writes only the size, the one
// value the dialog corrects while the user types.
void CDlg_Text::UpdateData(bool save) {
    if (!m_initialised || !m_pFace) return;
    if (save) {
        m_strFace = m_pFace->currentText();
        m_strSize = m_pSize->currentText();
        m_strStyle = m_pStyle->currentText();
        m_strWidthRatio = m_pWidthRatio->currentText();
        m_strLineSpacing = m_pLineSpacing->currentText();
        m_bStrikeOut = m_pStrikeOut->isChecked();
        m_bUnderline = m_pUnderline->isChecked();
        return;
    }
    const ExchangeGuard guard{m_pSize};
    m_pSize->setEditText(m_strSize);
}

void CDlg_Text::OnAlign(int align) {
    // The buttons toggle by themselves when clicked, so all are released first and the chosen one
    // pressed again. A click on the pressed button therefore leaves it pressed.
    for (int i = 0; i < 3; ++i) {
        m_pAlign[size_t(i)]->SetIcon(ArtIcon(kNormalAlignIcons[i]), CShadeButton::kAlignCentre);
        m_pAlign[size_t(i)]->SetCheck(false);
    }
    m_pAlign[size_t(align)]->SetCheck(true);
    m_pAlign[size_t(align)]->SetIcon(ArtIcon(kPressedAlignIcons[align]),
                                     CShadeButton::kAlignCentre);
    static constexpr Qt::Alignment kAlignments[3] = {Qt::AlignLeft, Qt::AlignHCenter,
                                                     Qt::AlignRight};
    // Changes a copy of the current option and sets it back, which keeps its other settings, such
    // as wrapping. The alignment applies to the whole text.
    QTextOption option = m_pText->document()->defaultTextOption();
    option.setAlignment(kAlignments[align]);
    m_pText->document()->setDefaultTextOption(option);
    m_pText->viewport()->update();
    m_nAlign = align;
}

void CDlg_Text::OnTextChanged() {
    QString text = m_pText->toPlainText();
    if (text.size() > kMaxTextLength) {
        // The box holds no more than the buffer, so the length never exceeds what it holds.
        qsizetype keep = kMaxTextLength;
        if (text[keep - 1].isHighSurrogate()) --keep;
        text.truncate(keep);
        const ExchangeGuard guard{m_pText};
        // setPlainText emits textChanged again, hence the guard, and puts the cursor at the start,
        // hence the move to the end where the user was most likely typing.
        m_pText->setPlainText(text);
        m_pText->moveCursor(QTextCursor::End);
    }
    SetText(ToU16View(text));
    UpdateData(true);
    update();
}

void CDlg_Text::OnSizeEdited(const QString& text) {
    // Brings the typed text into m_strSize first; a number over the limit then replaces it there
    // and in the box. Small or unfinished numbers are left alone so that typing can go on.
    UpdateData(true);
    // Compared before doubling, so a huge number cannot overflow.
    if (ParseInteger(text) > kMaxSize) {
        m_strSize = QString::number(kMaxSize);
        UpdateData(false);
    }
    update();
}

void CDlg_Text::MakePreviewFont() {
    UpdateData(true);
    TextFont font;
    font.face = ToU16String(m_strFace);
    // A style other than the four listed, which the frame may supply, gives weight 400 without
    // italics.
    font.weight = m_strStyle == u"Bold" || m_strStyle == u"Bold Italic" ? 700 : 400;
    font.italic = m_strStyle == u"Italic" || m_strStyle == u"Bold Italic";
    font.strikeOut = m_bStrikeOut;
    font.underline = m_bUnderline;
    // Limits the preview alone; m_strSize keeps the size as entered.
    font.height = std::min(FontHeightFromSize(), kMaxFontHeight);
    m_fontPreview = font;
}

void CDlg_Text::paintEvent(QPaintEvent* event) {
    QDialog::paintEvent(event);
    QPainter painter(this);
    PaintColourSwatch(painter, m_rcColor, m_crColor);
    if (!m_initialised) return;

    // Made anew at each paint, so a handler that changes a setting has only to call update.
    MakePreviewFont();
    painter.setPen(SystemColour(QPalette::Mid));
    const QColor scrollbar = SystemColour(QPalette::Button);
    painter.setBrush(scrollbar);
    painter.drawRect(EdgeRect(380, 105, 509, 224));
    painter.setFont(QtTextRasterizer::MakeFont(m_fontPreview));
    // The preview is black and aligned left whatever colour and alignment are chosen, and it shows
    // neither line spacing nor width ratio.
    painter.setPen(Qt::black);
    // The clip starts one pixel inside the box, so large glyphs cannot cover its left and top
    // outline.
    painter.setClipRect(EdgeRect(381, 106, 509, 224));
    painter.drawText(EdgeRect(381, 106, 509, 224), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap,
                     ToQString(std::u16string_view(m_szText.data(), size_t(m_nTextLength))));
}

void CDlg_Text::mousePressEvent(QMouseEvent* event) {
    // The swatch handler gets m_crColor to change, and the repaint after it shows the result.
    PressColourSwatch(*event, m_rcColor, m_crColor, m_chooseColour, this);
    update();
    QDialog::mousePressEvent(event);
}

bool CDlg_Text::eventFilter(QObject* watched, QEvent* event) {
    // Repaints when the text box loses the focus. The event is only watched: the base class's
    // answer is returned, so the box still handles it.
    if (watched == m_pText && event->type() == QEvent::FocusOut) update();
    return QDialog::eventFilter(watched, event);
}
