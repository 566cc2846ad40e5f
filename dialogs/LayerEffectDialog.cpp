/*
 * Runs the modal shadow dialog for the current layer and lets the user try a shadow before keeping
 * it. exec builds the controls once, and each show then fills them from the layer. Sliders, the
 * dial and the preview button lead to OnPreview, which puts the committed layer back before it
 * writes the fields and rebuilds the shadow. The direction lives in the edit's text, m_strAngle,
 * m_dAngle and m_ptNeedle, and ApplyAngleText brings these into step from the text. OK leaves the
 * fields in the document, while reject undoes the previews.
 */
#include "dialogs/LayerEffectDialog.h"

#include "dialogs/AdjustControls.h"
#include "dialogs/DialogControls.h"
#include "document/DocumentView.h"
#include "document/FrameRoles.h"
#include "document/VemoDoc.h"
#include "image/ZuGrim.h"
#include "platform/IntegerText.h"
#include "platform/qt/QtText.h"
#include "res/DialogIds.h"
#include "res/DialogTexts.h"
#include "shell/BarPlacement.h"
#include "shell/FrameHelpers.h"
#include "shell/qt/ShadeButton.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QSlider>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>

namespace Id = DialogId::LayerEffect;

namespace {

// The interval given to the view's blink timer when it is started again after the colour choice.
constexpr int kSwatchBlinkMilliseconds = 100;
// A layer without a shadow opens on these: a small shadow that shows, not an invisible one
// of the layer's unset opacity.
constexpr int kDefaultSize = 3, kDefaultOpacity = 70, kDefaultSpread = 50;
constexpr double kPi = 3.14159265358979323846;

// One decimal is kept, so 45 reads 45.0 and a dragged 45.26 reads 45.3.
QString AngleText(double degrees) {
    return QString::asprintf("%.1f", degrees);
}

// Both radii are kNeedle, so the tip stays on a circle round the dial's centre.
QPoint NeedleEnd(double degrees) {
    const Point p = PointOnEllipse(degrees, CDlg_LayerEffect::kDialX, CDlg_LayerEffect::kDialY,
                                   CDlg_LayerEffect::kNeedle, CDlg_LayerEffect::kNeedle);
    return QPoint(p.x, p.y);
}

} // namespace

// Placement, windows and answers are kept as references, so all three must outlive the dialog.
// m_units is made from the same font the dialog gets, which keeps the control places in step with
// the text size.
CDlg_LayerEffect::CDlg_LayerEffect(const Roles& roles, const QFont& uiFont, QWidget* parent)
    : QDialog(parent), m_placement(roles.placement), m_windows(roles.windows),
      m_answers(roles.answers), m_fontUI(uiFont),
      m_units(DialogUnits::TemplateFont(QStringLiteral("MS Shell Dlg"), 8)) {
    setObjectName(QString::number(Id::kTemplate));
    setFont(DialogUnits::TemplateFont(QStringLiteral("MS Shell Dlg"), 8));
    setFixedSize(280, 275);
}

int CDlg_LayerEffect::exec() {
    OnInitDialog();
    return QDialog::exec();
}

// Looks the control up by its object name, the id in decimal. The result is null before
// OnInitDialog has run, or for an id that belongs to no line edit.
QLineEdit* CDlg_LayerEffect::Edit(int id) const {
    return findChild<QLineEdit*>(QString::number(id));
}

QSlider* CDlg_LayerEffect::Slider(int id) const {
    return findChild<QSlider*>(QString::number(id));
}

// Builds the controls on the first call only; a second run would add a duplicate set with the same
// object names.
void CDlg_LayerEffect::OnInitDialog() {
    if (m_initialised) return;
    m_initialised = true;

    auto group = [this](int x, int y, int w, int h) {
        auto* box = new QGroupBox(this);
        box->setGeometry(m_units.Rect(x, y, w, h));
        // Mouse events pass through the box to the dialog, whose own handlers serve the dial and
        // the swatch drawn there.
        box->setAttribute(Qt::WA_TransparentForMouseEvents);
        box->lower();
    };
    group(7, 0, 169, 116);
    group(7, 121, 169, 20);
    auto label = [this](const char* caption, int x, int y, int w) {
        MakeStatic(this, DialogId::kLabel, QString::fromUtf8(caption), m_units.Rect(x, y, w, 8),
                   font());
    };
    label("크   기", 15, 9, 26);
    label("불투명", 14, 25, 27);
    label("퍼   짐", 15, 41, 26);
    label("색   상", 15, 59, 26);
    label("그림자방향", 76, 79, 50);

    struct Row {
        QLineEdit** edit;
        QSlider** slider;
        int editId, sliderId, editY, sliderX, sliderY, sliderWidth, minimum, maximum, page;
    };
    // Each row holds the addresses of two member pointers, so the loop below creates the controls
    // and fills the members in one pass. The limits are the same constants that ClampedEdit is
    // given.
    const Row rows[] = {
        {&m_editSize, &m_sliderSize, Id::kSize, Id::kSizeSlider, 7, 73, 9, 90, kMinSize, kMaxSize,
         1},
        {&m_editOpacity, &m_sliderOpacity, Id::kOpacity, Id::kOpacitySlider, 23, 73, 24, 89,
         kMinOpacity, kMaxOpacity, 5},
        {&m_editSpread, &m_sliderSpread, Id::kSpread, Id::kSpreadSlider, 38, 74, 40, 88, kMinSpread,
         kMaxSpread, 5},
    };
    for (const Row& row : rows) {
        QLineEdit* edit =
            MakeValueEdit(this, row.editId, m_units.Rect(43, row.editY, 24, 12), font());
        // Taller than its template row, so the ticks show under the groove.
        QRect place = m_units.Rect(row.sliderX, row.sliderY, row.sliderWidth, 8);
        // setTop moves the top edge and keeps the bottom, so the height grows by 4 here and by 6
        // more on the next line, with 20 as the least.
        place.setTop(place.top() - 4);
        place.setHeight(std::max(place.height() + 6, 20));
        QSlider* slider =
            MakeTickSlider(this, row.sliderId, place, row.minimum, row.maximum, row.page, 1, 4);
        *row.edit = edit;
        *row.slider = slider;
        auto* pair = new SliderEditPair(slider, edit, this);
        // Typing only moves the slider. The text is left as typed, even out of range, until
        // ClampedEdit reads it for a preview or OK.
        pair->onEdited = [slider](const QString& t) {
            const ExchangeGuard guard({slider});
            slider->setValue(ParseEditInt(t));
        };
        // The preview waits for the slider's release, so the shadow is not rebuilt at each step of
        // a drag.
        pair->onReleased = [this, pair](int value) {
            pair->ShowValue(value);
            OnPreview();
        };
    }

    m_editAngle = MakeValueEdit(this, Id::kAngle, m_units.Rect(77, 89, 26, 14), font());
    m_spinAngle = new CSpinArrows(this);
    m_spinAngle->setObjectName(QString::number(Id::kAngleSpin));
    m_spinAngle->setGeometry(m_units.Rect(106, 88, 11, 15));
    connect(m_spinAngle, &CSpinArrows::deltaPos, this, &CDlg_LayerEffect::OnSpinAngle);
    // What is typed is read when the direction is applied.
    connect(m_editAngle, &QLineEdit::textEdited, this,
            [this](const QString& t) { m_strAngle = t; });

    m_chkRemove = new QCheckBox(QStringLiteral("레이어 효과 제거"), this);
    m_chkRemove->setObjectName(QString::number(Id::kRemove));
    m_chkRemove->setGeometry(m_units.Rect(15, 128, 79, 8).adjusted(0, -3, 30, 3));
    connect(m_chkRemove, &QAbstractButton::clicked, this,
            [this] { m_bRemove = m_chkRemove->isChecked(); });

    m_btnPreview =
        MakeGreyButton(this, Id::kPreview, ToQString(DialogText::kPreview), QRect(20, 246, 70, 20));
    connect(m_btnPreview, &QAbstractButton::clicked, this, &CDlg_LayerEffect::OnPreview);
    m_btnOK =
        MakeGreyButton(this, DialogId::kOk, ToQString(DialogText::kOk), QRect(140, 246, 50, 20));
    m_btnOK->SetDefaultButton(true);
    connect(m_btnOK, &QAbstractButton::clicked, this, &CDlg_LayerEffect::OnButtonOK);
    m_btnCancel = MakeGreyButton(this, DialogId::kCancel, ToQString(DialogText::kCancel),
                                 QRect(210, 246, 50, 20));
    connect(m_btnCancel, &QAbstractButton::clicked, this, &CDlg_LayerEffect::reject);

    // A resting state for the dial; FillFromLayer replaces it with the layer's direction at the
    // first show.
    m_dAngle = 0.0;
    WriteAngleText(AngleText(0.0));
    ApplyAngleText();
    m_ptNeedle = NeedleEnd(0.0);
    // The colour comes from the answers, where OK stores the last accepted one. FillFromLayer does
    // not touch it.
    m_crShadow = m_answers.m_crShadow;
    m_bDialDrag = false;
    move(768, m_placement.m_nToolWinY);
    KeepClearOfFrame(*this, m_windows);
    setWindowTitle(QStringLiteral("  레이어에 그림자 효과 주기"));
}

// Filling here and not in OnInitDialog means that a later show reads the layer that is current
// then.
void CDlg_LayerEffect::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    FillFromLayer();
}

void CDlg_LayerEffect::FillFromLayer() {
    CVemoDoc* doc = ActiveDocument(m_windows);
    // The edits are null if the dialog is shown without OnInitDialog, so there is nothing to fill.
    if (!doc || !m_editSize) return;
    const LayerRecord& r = doc->State().layers[doc->CurLayer()];
    int size = r.shadowSize, opacity = r.shadowStrength, spread = r.shadowSoftness;
    double angle = r.shadowAngle;
    // Size 0 stands for no shadow; it lies below kMinSize, so a shadow written by this dialog
    // cannot have it. All four values are then replaced, not just the size.
    if (size == 0) {
        size = kDefaultSize;
        opacity = kDefaultOpacity;
        spread = kDefaultSpread;
        angle = 0.0;
    }
    {
        const ExchangeGuard guard(this);
        m_editSize->setText(QString::number(size));
        m_editOpacity->setText(QString::number(opacity));
        m_editSpread->setText(QString::number(spread));
        m_sliderSize->setValue(size);
        m_sliderOpacity->setValue(opacity);
        m_sliderSpread->setValue(spread);
    }
    WriteAngleText(AngleText(angle));
    ApplyAngleText();
}

// Sets the text and m_strAngle only. m_dAngle and the needle keep their old values until the
// caller sets them or calls ApplyAngleText.
void CDlg_LayerEffect::WriteAngleText(const QString& text) {
    m_strAngle = text;
    const ExchangeGuard guard({m_editAngle});
    m_editAngle->setText(text);
}

// Makes the edit's text the source for the number, the needle and the repaint. The limits are 359
// either way: 400 becomes 359 and -400 becomes -359, in the text as well.
void CDlg_LayerEffect::ApplyAngleText() {
    m_strAngle = m_editAngle->text();
    m_dAngle = DialogTextToDouble(ToU16View(m_strAngle));
    if (m_dAngle > 359.0) {
        m_dAngle = 359.0;
        WriteAngleText(QStringLiteral("359"));
    } else if (m_dAngle < -359.0) {
        m_dAngle = -359.0;
        WriteAngleText(QStringLiteral("-359"));
    }
    m_ptNeedle = NeedleEnd(m_dAngle);
    update();
}

void CDlg_LayerEffect::OnSpinAngle(int delta) {
    m_strAngle = m_editAngle->text();
    // In 64 bits, so a step from a saturated text cannot overflow.
    int64_t value = ParseEditInt(m_strAngle);
    // A delta of 1 counts down and any other counts up. A step down from 0 gives -1, which wraps
    // to 359.
    value += delta == 1 ? -1 : 1;
    if (value > 360) value -= 360;
    if (value < 0) value += 360;
    m_dAngle = double(value);
    WriteAngleText(AngleText(m_dAngle));
    ApplyAngleText();
}

int CDlg_LayerEffect::ClampedEdit(QLineEdit* edit, int minimum, int maximum) {
    const int typed = ParseEditInt(edit->text());
    const int value = std::clamp(typed, minimum, maximum);
    // Texts are compared, not numbers, so an edit that already shows the value is left alone. With
    // 50 typed for the size, the value is 20, and both the edit and its slider are set to 20.
    if (QString::number(value) != edit->text()) {
        const ExchangeGuard guard(this);
        edit->setText(QString::number(value));
        if (edit == m_editSize) m_sliderSize->setValue(value);
        if (edit == m_editOpacity) m_sliderOpacity->setValue(value);
        if (edit == m_editSpread) m_sliderSpread->setValue(value);
    }
    return value;
}

// Pulls the three edits into range first, so the document never gets a value the controls do not
// show. The caller passes the direction, since a preview takes it from m_dAngle and OK from the
// text. False means no document was open.
bool CDlg_LayerEffect::WriteLayerFields(int angle) {
    CVemoDoc* doc = ActiveDocument(m_windows);
    if (!doc) return false;
    const int size = ClampedEdit(m_editSize, kMinSize, kMaxSize);
    const int strength = ClampedEdit(m_editOpacity, kMinOpacity, kMaxOpacity);
    const int softness = ClampedEdit(m_editSpread, kMinSpread, kMaxSpread);
    doc->SetLayerShadow(size, strength, softness, angle, ZuGrim::RGBToRGBQuad(m_crShadow));
    return true;
}

void CDlg_LayerEffect::OnPreview() {
    CVemoDoc* doc = ActiveDocument(m_windows);
    if (!doc) return;
    // Starting from the committed layer keeps one preview's shadow from building on the last
    // one's.
    doc->RestorePreviewFromCommitted();
    // The preview shows the shadow even while the remove box is checked.
    const double angle = std::clamp(m_dAngle, double(INT_MIN), double(INT_MAX));
    WriteLayerFields(int(angle));
    // A shadow that cannot be built shows the layer as it was, not new fields over an old plane.
    if (!doc->ApplyLayerEffect()) doc->RestorePreviewFromCommitted();
}

// Without a document nothing happens and the dialog stays open. Otherwise the result is left in
// the document, with no rebuild of the shadow here.
void CDlg_LayerEffect::OnButtonOK() {
    CVemoDoc* doc = ActiveDocument(m_windows);
    if (!doc) return;
    m_bRemove = m_chkRemove->isChecked();
    m_strAngle = m_editAngle->text();
    // Read from the edit itself, so a typed direction counts even if it was never applied to the
    // dial.
    const int angle = ParseEditInt(m_strAngle);
    if (m_bRemove) {
        doc->RemoveLayerShadow();
    } else {
        WriteLayerFields(angle);
        // Remembered only when a shadow is kept; removal leaves the stored colour as it was.
        m_answers.m_crShadow = m_crShadow;
    }
    m_dAngle = angle;
    accept();
}

// Cancel, Esc and the window's close button all end here in Qt, so each of them takes the previews
// back before the dialog closes.
void CDlg_LayerEffect::reject() {
    RestoreActiveLayer(m_windows);
    QDialog::reject();
}

void CDlg_LayerEffect::keyPressEvent(QKeyEvent* event) {
    if (HandleDialogEnter(*this, *event, [this] { OnButtonOK(); })) return;
    QDialog::keyPressEvent(event);
}

void CDlg_LayerEffect::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QDialog::mousePressEvent(event);
    const QPoint at = event->position().toPoint();
    const Rect& s = m_rcSwatch;
    // Right and bottom edges are outside, so the swatch takes x 65 to 94 and y 95 to 114.
    if (at.x() >= s.left && at.x() < s.right && at.y() >= s.top && at.y() < s.bottom) {
        // A press on the swatch only asks for the colour; it starts no direction drag.
        CVemoDoc* doc = ActiveDocument(m_windows);
        DocumentView* view = m_windows.GetActiveView();
        // Noted before the colour choice, so the timer is started again only if it was stopped
        // here.
        const bool blinking = doc && view && doc->SelectionActive();
        if (blinking) view->KillTimer(DocumentView::kBlinkTimer);
        PressColourSwatch(*event, m_rcSwatch, m_crShadow, m_chooseColour, this);
        if (blinking) view->SetTimer(DocumentView::kBlinkTimer, kSwatchBlinkMilliseconds);
        update();
        return;
    }
    update();
    // A left press anywhere else on the dialog's own surface starts a drag, not just one on the
    // dial. The direction changes with the first move.
    m_bDialDrag = true;
    QDialog::mousePressEvent(event);
}

void CDlg_LayerEffect::mouseMoveEvent(QMouseEvent* event) {
    if (m_bDialDrag) {
        const QPoint at = event->position().toPoint();
        m_dAngle = AngleFromPoint(kDialX, kDialY, at.x(), at.y());
        // The number goes through the text and back, so m_dAngle ends up rounded to the one
        // decimal shown.
        WriteAngleText(AngleText(m_dAngle));
        ApplyAngleText();
    }
    QDialog::mouseMoveEvent(event);
}

// The drag flag is not tested, so a plain click also applies a typed direction and previews it.
void CDlg_LayerEffect::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        m_bDialDrag = false;
        ApplyAngleText();
        OnPreview();
    }
    QDialog::mouseReleaseEvent(event);
}

// Draws the swatch, the dial's rings, marks and spokes, then the needle and last the coloured
// wedge, which covers the inner part of what lies beneath it.
void CDlg_LayerEffect::paintEvent(QPaintEvent* event) {
    QDialog::paintEvent(event);
    QPainter painter(this);
    PaintColourSwatch(painter, m_rcSwatch, m_crShadow);
    const QColor dial(100, 100, 100), mark(10, 10, 10), spoke(100, 150, 100);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(dial, 1));
    painter.drawEllipse(QRect(45, 145, 10, 10));
    painter.drawEllipse(QRect(35, 135, 30, 30));
    painter.setPen(QPen(mark, 1));
    painter.drawLine(75, 145, 75, 155);
    painter.drawLine(25, 147, 25, 153);
    painter.drawLine(47, 175, 53, 175);
    painter.drawLine(47, 125, 53, 125);
    painter.setPen(QPen(spoke, 1));
    painter.drawLine(52, 150, 73, 150);
    painter.drawLine(47, 150, 27, 150);
    painter.drawLine(50, 153, 50, 173);
    painter.drawLine(50, 147, 50, 127);
    painter.setPen(QPen(QColor(200, 200, 200), 2));
    painter.drawLine(QPoint(kDialX, kDialY), m_ptNeedle);

    // The wedge from the right-hand radius (through 95, 151) counter-clockwise to the
    // needle shows the shadow colour.
    auto direction = [](QPoint p) {
        // Screen y grows downwards, hence the minus; the result is in degrees, counter-clockwise
        // from the right, as drawPie counts.
        return std::atan2(-(double(p.y()) - kDialY), double(p.x()) - kDialX) * 180.0 / kPi;
    };
    // This point lies one pixel below the centre, so the start is about -1.27 degrees.
    const double start = direction(QPoint(95, 151));
    // A needle pointing straight up has direction 90, so the span is about 91.27. The loops bring
    // it above 0 and up to 360, so a needle exactly on the start gives a full disc, not an empty
    // one.
    double span = direction(m_ptNeedle) - start;
    while (span <= 0.0)
        span += 360.0;
    while (span > 360.0)
        span -= 360.0;
    painter.setPen(QPen(mark, 1));
    painter.setBrush(ToQColor(m_crShadow));
    // drawPie takes sixteenths of a degree: the upright needle gives a start of -20 and a span of
    // 1460.
    painter.drawPie(QRect(35, 135, 30, 30), int(std::lround(start * 16)),
                    int(std::lround(span * 16)));
}
