/*
 * Runs the brush window, which edits the frame's brush width and mode in place. The constructor
 * builds the controls and loads them from the settings. Slider, presets and typing all meet in the
 * width edit, whose change runs OnWidthEditChange and then ApplyBrush; the radio buttons call
 * ApplyBrush directly. ApplyBrush reads the edit and the brush radio, stores both values and tells
 * the bar. Showing or hiding the window reads the mode back from the settings.
 */
#include "dialogs/BrushWindow.h"

#include "dialogs/DialogControls.h"
#include "dialogs/ToolWindowParts.h"
#include "document/FrameRoles.h"
#include "document/FrameSettings.h"
#include "platform/IntegerText.h"
#include "platform/qt/QtText.h"
#include "res/DialogIds.h"
#include "res/DialogTexts.h"
#include "res/ResourceIds.h"
#include "shell/BarPlacement.h"
#include "shell/qt/ShadeButton.h"

#include <QGroupBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QSlider>

namespace Id = DialogId::Brush;

namespace {

constexpr int kWindowX = 99;
constexpr int kWindowWidth = 220;
constexpr int kWindowHeight = 170;
// These ends bind the slider alone; a width typed in the edit may lie outside them.
constexpr int kSliderMinimum = 1;
constexpr int kSliderMaximum = 30;

// The presets' left and top in client pixels, in the order of kPresetWidths; 32 x 16 each.
constexpr QPoint kPresetPlaces[] = {{30, 80},  {30, 100},  {30, 120},
                                    {140, 80}, {140, 100}, {140, 120}};

} // namespace

CDlg_SetBrush::CDlg_SetBrush(const Roles& roles, BarDisplay bar, const QFont& uiFont,
                             QWidget* owner)
    : CToolWindow(owner, true), m_settings(roles.settings), m_placement(roles.placement),
      m_windows(roles.windows), m_bar(std::move(bar)) {
    OnInitDialog(uiFont);
}

void CDlg_SetBrush::OnInitDialog(const QFont& uiFont) {
    // The units are measured from this font, so the same font has to be set on the window and its
    // labels for texts to fit their rectangles.
    const QFont templateFont = DialogUnits::TemplateFont(QStringLiteral("굴림체"), 9);
    const DialogUnits units(templateFont);
    setFont(templateFont);
    setWindowTitle(QStringLiteral("     붓 굵기"));
    move(kWindowX, m_placement.m_nToolWinY);
    KeepClearOfFrame(*this, m_windows);
    resize(kWindowWidth, kWindowHeight);

    // The boxes are lowered beneath their siblings, so they neither cover the controls inside them
    // nor take their clicks.
    auto group = [&](int x, int y, int w, int h) {
        auto* box = new QGroupBox(this);
        box->setGeometry(units.Rect(x, y, w, h));
        box->setAttribute(Qt::WA_TransparentForMouseEvents);
        box->lower();
    };
    group(5, 0, 135, 25);
    group(5, 43, 135, 53);
    auto label = [&](const QString& text, int x, int y, int w, int h) {
        MakeLabel(this, text, units.Rect(x, y, w, h), templateFont);
    };
    label(QStringLiteral("굵기"), 13, 32, 39, 10);
    // Captions beside the preset buttons: 1, 3 and 5 in the left column, 7, 9 and 11 in the right.
    // They are placed in dialog units, the buttons in pixels, so moving one means converting for
    // the other.
    const struct {
        const char* text;
        int x, y;
    } scale[] = {{"1", 14, 54}, {"3", 14, 66}, {"5", 14, 79},
                 {"7", 83, 54}, {"9", 83, 67}, {"11", 80, 80}};
    for (const auto& s : scale)
        label(QString::fromLatin1(s.text), s.x, s.y, 11, 11);

    m_radioBrush = new QRadioButton(QStringLiteral("붓"), this);
    m_radioBrush->setObjectName(QString::number(Id::kBrushMode));
    m_radioBrush->setGeometry(units.Rect(12, 10, 23, 10));
    m_radioPencil = new QRadioButton(QStringLiteral("연필"), this);
    m_radioPencil->setObjectName(QString::number(Id::kPencilMode));
    m_radioPencil->setGeometry(units.Rect(49, 10, 33, 10));
    // clicked comes from the user and not from setChecked, so OnShowWindow can set a radio without
    // writing the settings again.
    for (QRadioButton* radio : {m_radioBrush, m_radioPencil})
        connect(radio, &QRadioButton::clicked, this, [this] { ApplyBrush(); });

    m_editWidth = new QLineEdit(this);
    m_editWidth->setObjectName(QString::number(Id::kWidth));
    m_editWidth->setGeometry(units.Rect(33, 29, 23, 15));
    m_sliderWidth = new QSlider(Qt::Horizontal, this);
    m_sliderWidth->setObjectName(QString::number(Id::kWidthSlider));
    m_sliderWidth->setGeometry(units.Rect(64, 32, 73, 9));
    m_sliderWidth->setTickPosition(QSlider::NoTicks);
    m_widthPair = new SliderEditPair(m_sliderWidth, m_editWidth, this);
    // The explicit ApplyBrush also covers a release at the width already shown, where setText
    // changes nothing and no edit handler runs.
    m_widthPair->onReleased = [this](int value) {
        m_editWidth->setText(QString::number(value));
        ApplyBrush();
    };
    m_widthPair->onEdited = [this](const QString& text) { OnWidthEditChange(text); };

    m_btnOk = MakeTextButton(this, DialogId::kOk, EdgeRect(150, 12, 195, 32),
                             ToQString(DialogText::kOk), uiFont);
    ApplyShade(*m_btnOk, kDialogShade);
    connect(m_btnOk, &CShadeButton::clicked, this, [this] { OnOK(); });

    // Index i ties together the id, place, picture and width of a preset, so these four tables
    // must keep the same order: index 3 is width 7 at (140, 80).
    for (size_t i = 0; i < m_presets.size(); ++i) {
        const QPoint at = kPresetPlaces[i];
        CShadeButton* preset = MakeIconButton(this, Id::kPresets[i], QRect(at, QSize(32, 16)),
                                              Icon::kBrushPresets[i], QString());
        // Pushed stays pushed: a push-like check box keeps the look after the click.
        preset->SetButtonStyle(CShadeButton::kStyleAutoCheckBox | CShadeButton::kStylePushLike);
        ApplyShade(*preset, kFlatShade);
        const int width = kPresetWidths[i];
        connect(preset, &CShadeButton::clicked, this,
                [this, width, preset] { SelectPreset(width, preset); });
        m_presets[i] = preset;
    }

    // The radio must be set before the width: filling the edit runs ApplyBrush, which takes the
    // mode from this radio and would store 0 over a saved 1. For mode 0 both radios stay clear
    // until the window is shown.
    if (m_settings.m_nBrushMode == 1) m_radioBrush->setChecked(true);
    m_editWidth->setText(QString::number(m_settings.m_nBrushWidth));
    {
        // Setting the range can move the value, so the slider stays silent meanwhile. A stored
        // width of 45 puts the thumb at 30 while the edit and the settings keep 45.
        const QSignalBlocker quiet(m_sliderWidth);
        m_sliderWidth->setRange(kSliderMinimum, kSliderMaximum);
        m_sliderWidth->setValue(m_settings.m_nBrushWidth);
        m_sliderWidth->setPageStep(1);
        m_sliderWidth->setTickInterval(1);
    }
}

void CDlg_SetBrush::ApplyBrush() {
    const QString text = m_editWidth->text();
    m_settings.m_nBrushWidth = ParseEditInt(ToU16View(text));
    m_settings.m_nBrushMode = m_radioBrush->isChecked() ? 1 : 0;
    // Either callback may be left empty by the owner; calling an empty std::function would throw.
    if (m_bar.showMode) m_bar.showMode(m_settings.m_nBrushMode);
    if (m_bar.showWidth) m_bar.showWidth(text);
}

void CDlg_SetBrush::OnWidthEditChange(const QString& text) {
    // Past the slider's ends the slider stands at the nearer end; the width keeps the text.
    m_sliderWidth->setValue(ParseEditInt(ToU16View(text)));
    ApplyBrush();
}

// Filling the edit is what applies the width, through the edit's handler. If it already shows this
// width nothing runs, and nothing needs to, as the settings hold it already.
void CDlg_SetBrush::SelectPreset(int width, CShadeButton* button) {
    m_editWidth->setText(QString::number(width));
    // Clearing all six before checking the clicked one leaves a single button pushed, even when
    // that button was pushed before.
    for (CShadeButton* preset : m_presets)
        preset->SetCheck(false);
    button->SetCheck(true);
    button->repaint();
}

void CDlg_SetBrush::OnOK() {
    // The edit and radio are taken over once more before the window closes, so the settings match
    // what it shows.
    ApplyBrush();
    EndOK();
}

void CDlg_SetBrush::showEvent(QShowEvent* event) {
    CToolWindow::showEvent(event);
    OnShowWindow();
}

void CDlg_SetBrush::hideEvent(QHideEvent* event) {
    CToolWindow::hideEvent(event);
    OnShowWindow();
}

// Checking one radio clears the other, because sibling radio buttons are exclusive by default.
void CDlg_SetBrush::OnShowWindow() {
    // The mode may have come from the settings or the bar since the window last showed.
    const bool brush = m_settings.m_nBrushMode == 1;
    (brush ? m_radioBrush : m_radioPencil)->setChecked(true);
}
