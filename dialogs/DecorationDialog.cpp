/*
 * Gives derived dialogs their swatches, one number field and a live preview, while they supply
 * CreateControls and PaintPreview. The first run calls CreateControls and then writes the number
 * into its edit. Spin steps, typed numbers and swatch clicks write straight into variables the
 * derived class registered by address, then ask the active document for a preview. The first
 * preview that fails turns off those that would follow.
 */
#include "dialogs/DecorationDialog.h"

#include "dialogs/DialogControls.h"
#include "document/FrameRoles.h"
#include "platform/Prompter.h"
#include "platform/qt/QtText.h"
#include "res/DialogIds.h"
#include "shell/qt/Artwork.h"
#include "shell/qt/ShadeButton.h"

#include <QFontMetrics>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

namespace {

constexpr int kFieldHeight = 12; // dialog units
constexpr int kSpinWidth = 9;
constexpr int kEditWidth = 24;

// A caption wider than its place goes on over more lines, broken between any two
// characters as the system's static controls break Korean; Qt's word wrap would keep a
// Korean word whole and cut it off.
QString BreakToWidth(const QString& text, const QFontMetrics& metrics, int width) {
    QString out, line;
    for (const QChar c : text) {
        // At a width of 30 with characters 12 wide, two fit (24) and a third (36) starts a new
        // line, so five characters become lines of 2, 2 and 1. The check for an empty line lets a
        // character wider than the place stand alone instead of adding blank lines.
        if (!line.isEmpty() && metrics.horizontalAdvance(line + c) > width) {
            out += line + u'\n';
            line.clear();
        }
        line += c;
    }
    return out + line;
}

} // namespace

CDecorationDialog::CDecorationDialog(const Roles& roles, const QFont& uiFont, QWidget* parent)
    : QDialog(parent), m_windows(roles.windows), m_resources(roles.resources), m_fontUI(uiFont),
      m_units(DialogUnits::TemplateFont(QStringLiteral("굴림체"), 9)) {
    // The same font that m_units is measured in, so places given in template units fit text drawn
    // in the dialog's own font.
    setFont(DialogUnits::TemplateFont(QStringLiteral("굴림체"), 9));
}

CDecorationDialog::~CDecorationDialog() = default;

int CDecorationDialog::exec() {
    OnInitDialog();
    return QDialog::exec();
}

// Controls can't be made in the constructor, because CreateControls is pure virtual there. The
// flag keeps a second exec from making them twice.
void CDecorationDialog::OnInitDialog() {
    if (m_initialised) return;
    m_initialised = true;
    CreateControls();
    WriteValue();
}

// The dialog has room for one such field. The value is kept by address, so it must outlive the
// dialog, and it changes while the dialog is open, not just on OK.
void CDecorationDialog::MakeValueField(int editId, int spinId, int spinX, int editX, int y,
                                       int& value, int floor, int typedMinimum, int typedMaximum) {
    m_value = &value;
    m_nFloor = floor;
    m_nTypedMinimum = typedMinimum;
    m_nTypedMaximum = typedMaximum;
    m_pSpin = new CSpinArrows(this);
    m_pSpin->setObjectName(QString::number(spinId));
    m_pSpin->setGeometry(m_units.Rect(spinX, y, kSpinWidth, kFieldHeight));
    m_pValue = new QLineEdit(this);
    m_pValue->setObjectName(QString::number(editId));
    m_pValue->setGeometry(m_units.Rect(editX, y, kEditWidth, kFieldHeight));
    connect(m_pSpin, &CSpinArrows::deltaPos, this, &CDecorationDialog::Step);
    // textEdited reports the user's typing but not setText, so WriteValue doesn't come back
    // through Typed.
    connect(m_pValue, &QLineEdit::textEdited, this, &CDecorationDialog::Typed);
}

// Both addresses are kept, so neither argument may be a temporary or go away before the dialog
// does.
void CDecorationDialog::AddSwatch(const Rect& rect, ColorRef& colour) {
    m_swatches.push_back({&rect, &colour});
}

CShadeButton* CDecorationDialog::MakeButton(int id, const QString& caption, const QRect& place) {
    auto* button = MakeGreyButton(this, id, caption, place);
    button->setFont(m_fontUI);
    return button;
}

CShadeButton* CDecorationDialog::MakeIconButton(int id, int icon, const QString& tip,
                                                const QRect& place) {
    auto* button = new CShadeButton(this);
    button->setObjectName(QString::number(id));
    button->setGeometry(place);
    button->SetIcon(ArtIcon(icon), CShadeButton::kAlignCentre);
    button->SetToolTipText(tip);
    return button;
}

void CDecorationDialog::MakeLabel(const QString& caption, const QRect& place,
                                  Qt::Alignment alignment) {
    // The line breaks are measured in m_fontUI, so the label must be given that same font below or
    // the lines would no longer fit.
    auto* label = new QLabel(BreakToWidth(caption, QFontMetrics(m_fontUI), place.width()), this);
    label->setObjectName(QString::number(DialogId::kLabel));
    label->setFont(m_fontUI);
    label->setAlignment(alignment | Qt::AlignTop);
    label->setGeometry(place);
}

void CDecorationDialog::MakeTemplateLabel(const QString& caption, int x, int y, int width) {
    auto* label = new QLabel(caption, this);
    label->setObjectName(QString::number(DialogId::kLabel));
    label->setGeometry(m_units.Rect(x, y, width, kFieldHeight - 2));
}

void CDecorationDialog::WriteValue() {
    // A derived dialog may do without the number field; then there is nothing to write.
    if (!m_pValue || !m_value) return;
    const ExchangeGuard guard{m_pValue};
    m_pValue->setText(QString::number(*m_value));
}

void CDecorationDialog::Step(int delta) {
    // Added in 64 bits because a step up from INT_MAX would overflow an int. With a floor of 1, a
    // step of -1 from 1 gives 0 and is held at 1.
    const int64_t stepped = int64_t(*m_value) + CSpinArrows::Step(delta);
    *m_value = int(std::clamp<int64_t>(stepped, m_nFloor, INT_MAX));
    WriteValue();
    Preview();
}

void CDecorationDialog::Typed(const QString& text) {
    const std::optional<int> value = ParseWholeInt(text);
    // Half-typed or out-of-range text is passed over in silence: the last good value and its
    // preview stay, and OnOK does the complaining.
    if (!value || *value < m_nTypedMinimum || *value > m_nTypedMaximum) return;
    *m_value = *value;
    Preview();
}

void CDecorationDialog::Preview() {
    if (m_bPreviewStopped) return;
    CVemoDoc* doc = m_windows.GetActiveVemoDoc();
    if (!doc) return;
    // Once set, the flag is not cleared again in this class, so it also holds for a later run of
    // the same dialog object.
    m_bPreviewStopped = !PaintPreview(*doc);
}

void CDecorationDialog::OnOK() {
    if (m_pValue && m_value) {
        // An empty refusal means the text is a whole number within the typed limits, which is why
        // the parse further down is dereferenced without a check.
        const QString refusal =
            IntegerFieldRefusal(m_pValue->text(), m_nTypedMinimum, m_nTypedMaximum);
        if (!refusal.isEmpty()) {
            m_resources.GetPrompter().ShowMessage(ToU16View(refusal));
            m_pValue->setFocus();
            m_pValue->selectAll();
            return;
        }
        *m_value = *ParseWholeInt(m_pValue->text());
    }
    accept();
}

void CDecorationDialog::paintEvent(QPaintEvent* event) {
    QDialog::paintEvent(event);
    QPainter painter(this);
    for (const Swatch& swatch : m_swatches)
        PaintColourSwatch(painter, *swatch.rect, *swatch.colour);
}

void CDecorationDialog::mousePressEvent(QMouseEvent* event) {
    // The first swatch that takes the press ends the search, so one click can't open the colour
    // chooser twice.
    for (const Swatch& swatch : m_swatches)
        if (PressColourSwatch(*event, *swatch.rect, *swatch.colour, m_chooseColour, this)) {
            update();
            break;
        }
    // Placed after the loop so that it paints with a newly chosen colour, and runs as well when no
    // swatch was hit.
    Preview();
    QDialog::mousePressEvent(event);
}

void CDecorationDialog::keyPressEvent(QKeyEvent* event) {
    // Keys that the Enter handling doesn't take go on to QDialog, which is how Escape still closes
    // the dialog.
    if (!HandleDialogEnter(*this, *event, [this] { OnOK(); })) QDialog::keyPressEvent(event);
}
