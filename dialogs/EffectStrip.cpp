/*
 * Runs a filter on the active document from a narrow strip with up to three sliders, each paired
 * with an edit. DocumentFilterRunner is the strip's way to the document, and CDlg_Thrs handles the
 * controls. SetFilter has to come before the first exec, which builds the controls once and sets
 * their ranges from the filter. Edits and sliders both write m_nValue, which ApplyFilter clamps
 * and passes to the runner. Each run starts from the committed state; Cancel returns to that
 * state, while Close leaves the last result standing.
 */
#include "dialogs/EffectStrip.h"

#include "dialogs/DialogControls.h"
#include "document/DocumentView.h"
#include "document/FilterTable.h"
#include "document/FrameRoles.h"
#include "document/VemoDoc.h"
#include "platform/Colour.h"
#include "platform/ProgressSink.h"
#include "platform/qt/QtText.h"
#include "res/ControlIds.h"
#include "res/DialogTexts.h"
#include "shell/qt/Artwork.h"
#include "shell/qt/ShadeButton.h"

#include <QComboBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QSlider>

#include <algorithm>
#include <climits>

namespace {

// Pixel geometry shared by the three layouts, which change the frame's width but not its origin or
// height.
constexpr int kFrameX = 145;
constexpr int kFrameY = 5;
constexpr int kFrameHeight = 32;
constexpr int kEditWidth = 30;
constexpr int kSliderWidth = 100;

void place(QWidget* w, int left, int top, int right, int bottom) {
    w->setGeometry(EdgeRect(left, top, right, bottom));
}

// U+2025 is a two-dot leader, so a range of -49 to 49 reads as the label followed by (-49‥49).
QString sliderLabel(const QString& label, int minimum, int maximum) {
    return QStringLiteral("%1(%2\u2025%3)").arg(label).arg(minimum).arg(maximum);
}

// The wait cursor for as long as a run takes, gone on every way out.
struct BusyCursor {
    BusyCursor() { QGuiApplication::setOverrideCursor(Qt::BusyCursor); }
    ~BusyCursor() { QGuiApplication::restoreOverrideCursor(); }
    BusyCursor(const BusyCursor&) = delete;
    BusyCursor& operator=(const BusyCursor&) = delete;
};

// Leaves the position to the caller. The control number becomes the object name, by which the
// button can be looked up.
CShadeButton* makeButton(QWidget* parent, int id, const QString& text) {
    auto* button = new CShadeButton(text, parent);
    button->setObjectName(QString::number(id));
    ApplyShade(*button, kDialogShade);
    return button;
}

} // namespace

// ---- DocumentFilterRunner

CVemoDoc* DocumentFilterRunner::document() {
    return HasActiveView() ? m_windows.GetActiveVemoDoc() : nullptr;
}

bool DocumentFilterRunner::HasActiveView() {
    return m_windows.HasActiveChildWindow() && m_windows.GetActiveView() != nullptr;
}

bool DocumentFilterRunner::CanRun() {
    return m_program.m_bDocOpened && document() != nullptr;
}

// everyLayer selects between bringing back all committed layers and refreshing just the preview;
// the strip passes true for the threshold filter.
void DocumentFilterRunner::RestoreCommitted(bool everyLayer) {
    CVemoDoc* doc = document();
    if (!doc) return;
    if (everyLayer)
        doc->RestoreCommittedLayers(true);
    else
        doc->RestorePreviewFromCommitted();
}

void DocumentFilterRunner::SetProgress(int percent) {
    if (ProgressSink* sink = m_bar.GetProgressSink()) sink->SetProgress(percent);
}

// Returns false both without a document and when ApplyFilter reports failure, so callers cannot
// tell the two apart.
bool DocumentFilterRunner::Run(const FilterEntry& filter, int value1, int value2, int value3) {
    CVemoDoc* doc = document();
    return doc && doc->ApplyFilter(filter, value1, value2, value3);
}

// ---- CDlg_Thrs

CDlg_Thrs::CDlg_Thrs(FilterRunner& runner, int toolWinY, FrameWindows* windows, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint), m_runner(runner),
      m_nToolWinY(toolWinY), m_windows(windows) {
    setModal(true);
}

// Keeps the pointer, not a copy, so the entry must live as long as the strip uses it. Nothing on
// screen changes here: the controls read the filter when they are set up.
void CDlg_Thrs::SetFilter(const FilterEntry* filter) {
    m_pFilter = filter;
    m_strFilterName = filter ? ToQString(filter->name) : QString();
}

int CDlg_Thrs::exec() {
    // A second exec reuses the existing controls and their values; building again would lay a
    // second set over the first.
    if (!m_bInitialised) OnInitDialog();
    return QDialog::exec();
}

void CDlg_Thrs::reject() {
    // The strip's runs are previews: Cancel shows the committed state again.
    m_runner.RestoreCommitted(isThreshold());
    QDialog::reject();
}

// The order matters: createControls makes the sliders, edits and labels that SetupFilterParams
// then writes to through stored pointers.
void CDlg_Thrs::OnInitDialog() {
    m_bInitialised = true;
    m_btnClose = makeButton(this, EffectStripId::kClose, ToQString(DialogText::kClose));
    place(m_btnClose, 5, 2, 39, 19);
    connect(m_btnClose, &QAbstractButton::clicked, this, &CDlg_Thrs::OnCloseButton);
    m_btnRun = makeButton(this, EffectStripId::kRun, ToQString(DialogText::kRun));
    place(m_btnRun, 50, 2, 110, 19);
    connect(m_btnRun, &QAbstractButton::clicked, this, &CDlg_Thrs::OnRun);
    createControls();
    SetupFilterParams();
    m_btnRun->setFocus();
}

// The filter that asks through a dialog is the threshold one here; without a filter the answer is
// false.
bool CDlg_Thrs::isThreshold() const {
    return m_pFilter && m_pFilter->ask == FilterAsk::Dialog;
}

void CDlg_Thrs::createControls() {
    // Made first, so that the controls created after it lie above it.
    m_stFrame = new QLabel(this);
    m_stFrame->setObjectName(QString::number(EffectStripId::kFrame));
    m_stFrame->setStyleSheet(QStringLiteral("background-color: rgb(192, 192, 192);"));
    place(m_stFrame, kFrameX, kFrameY, 620, 37);

    m_cbMode = new QComboBox(this);
    m_cbMode->setObjectName(QString::number(EffectStripId::kMode));
    m_cbMode->setGeometry(5, 20, 95, 20);
    m_cbMode->setEnabled(false);
    if (m_fontUI) m_cbMode->setFont(*m_fontUI);
    // The mode list is filled for the threshold filter alone; for others the box stays visible,
    // empty and disabled.
    if (isThreshold()) {
        m_cbMode->setEnabled(true);
        for (std::u16string_view mode : ThresholdModes())
            m_cbMode->addItem(ToQString(mode));
        m_cbMode->setCurrentIndex(0);
    }
    // activated fires for the user's choice and not for setCurrentIndex, so filling the list does
    // not start a setup.
    connect(m_cbMode, &QComboBox::activated, this, [this](int) { OnSelchangeMode(); });

    m_btnStartImage = makeButton(this, EffectStripId::kStartImage, QString());
    m_btnStartImage->SetIcon(ArtIcon(Icon::kStartImage));
    m_btnStartImage->SetToolTipText(ToQString(DialogText::kStartImage));
    place(m_btnStartImage, 115, 10, 138, 40);
    connect(m_btnStartImage, &QAbstractButton::clicked, this, &CDlg_Thrs::OnStartImage);

    for (int group = 0; group < 3; ++group)
        createSliderTriple(group);
}

void CDlg_Thrs::createSliderTriple(int group) {
    static constexpr int kEditIds[3] = {EffectStripId::kEdit1, EffectStripId::kEdit2,
                                        EffectStripId::kEdit3};
    static constexpr int kSliderIds[3] = {EffectStripId::kSlider1, EffectStripId::kSlider2,
                                          EffectStripId::kSlider3};
    static constexpr int kLabelIds[3] = {EffectStripId::kLabel1, EffectStripId::kLabel2,
                                         EffectStripId::kLabel3};
    auto* edit = new QLineEdit(this);
    edit->setObjectName(QString::number(kEditIds[group]));
    auto* slider = new QSlider(Qt::Horizontal, this);
    slider->setObjectName(QString::number(kSliderIds[group]));
    // A starting range, which remains when SetupFilterParams finds no active view and returns
    // early.
    slider->setRange(0, 99);
    slider->setTickPosition(QSlider::TicksBelow);
    slider->setTickInterval(10);
    slider->setPageStep(10);
    auto* pair = new SliderEditPair(slider, edit, this);
    // The group number is captured so that one pair of handlers serves all three groups; it also
    // indexes the control arrays and must stay within 0 to 2.
    pair->onEdited = [this, group](const QString&) { OnChangeValue(group); };
    pair->onReleased = [this, group](int) { OnReleasedSlider(group); };
    auto* label = new QLabel(QStringLiteral("조정값"), this);
    label->setObjectName(QString::number(kLabelIds[group]));
    label->setAlignment(Qt::AlignCenter);
    if (m_fontUI) {
        edit->setFont(*m_fontUI);
        label->setFont(*m_fontUI);
    }
    m_editValue[size_t(group)] = edit;
    m_slider[size_t(group)] = slider;
    m_stLabel[size_t(group)] = label;
}

// Chooses between four cases: the threshold filter with one slider whose range depends on the
// mode, a filter that asks nothing, no filter at all with two sliders of -49 to 49, and otherwise
// the filter's own table. A default of -1 marks a slider as disabled, so no usable slider may
// start at -1.
void CDlg_Thrs::SetupFilterParams() {
    if (!m_runner.HasActiveView()) return;
    const QString none = QStringLiteral("미지정");
    if (isThreshold()) {
        const FilterSlider s = ThresholdSlider(ToU16String(m_strMode));
        SetSliders(1, s.minimum, s.maximum, s.defaultValue, ToQString(s.label), 0, 0, -1, none, 0,
                   0, -1, none);
        return;
    }
    const FilterEntry* entry = m_pFilter;
    if (entry && entry->ask == FilterAsk::None) {
        SetSliders(0, 0, 0, -1, none, 0, 0, -1, none, 0, 0, -1, none);
        return;
    }
    if (!entry) {
        SetSliders(2, -49, 49, 0, QStringLiteral("조정 1"), -49, 49, 0, QStringLiteral("조정 2"), 0,
                   0, -1, none);
        return;
    }
    // The count picks the layout and the defaults decide which sliders are enabled. The layouts
    // show groups from the front, so a filter's enabled sliders must come first in its table.
    const auto& s = entry->sliders;
    const int count =
        int(std::count_if(s.begin(), s.end(), [](const FilterSlider& f) { return f.Enabled(); }));
    SetSliders(count, s[0].minimum, s[0].maximum, s[0].defaultValue, ToQString(s[0].label),
               s[1].minimum, s[1].maximum, s[1].defaultValue, ToQString(s[1].label), s[2].minimum,
               s[2].maximum, s[2].defaultValue, ToQString(s[2].label));
}

void CDlg_Thrs::SetSliders(int count, int min1, int max1, int init1, const QString& label1,
                           int min2, int max2, int init2, const QString& label2, int min3, int max3,
                           int init3, const QString& label3) {
    // A count of 0 falls through to the three-slider layout below, but the strip is then 150 wide
    // and the groups start at x 155, so they lie beyond its edge.
    const int width = count == 3 ? 610 : count == 2 ? 510 : count == 1 ? 330 : 150;
    setGeometry(kStripX, m_nToolWinY, width, kStripHeight);
    // Once the size is fixed, setGeometry alone cannot change it; fixing it again lets the strip
    // take a new width.
    setFixedSize(width, kStripHeight);
    // Every mode change sizes the strip anew, so it is placed anew from its rule's place.
    if (m_windows) PlaceClearOfFrame(*this, QPoint(kStripX, m_nToolWinY), *m_windows);
    const int mins[3] = {min1, min2, min3};
    const int maxs[3] = {max1, max2, max3};
    const int inits[3] = {init1, init2, init3};
    const QString* labels[3] = {&label1, &label2, &label3};
    for (size_t k = 0; k < 3; ++k) {
        const bool enabled = inits[k] != -1;
        const int value = enabled ? inits[k] : 0;
        m_editValue[k]->setEnabled(enabled);
        m_nValue[k] = value;
        // A disabled edit keeps its earlier text, although its value is set to 0.
        if (enabled) m_editValue[k]->setText(QString::number(value));
        QSlider* slider = m_slider[k];
        slider->setEnabled(enabled);
        // A range of -49 to 49 gives 98 / 20 = 4 between ticks and, for the first slider, 98 / 10
        // + 1 = 10 as page step. An empty range still gets a tick interval of 1.
        const int step = std::max(1, (maxs[k] - mins[k]) / 20);
        // The range goes in before the value, because setValue holds the value within whatever
        // range is in force.
        slider->setRange(mins[k], maxs[k]);
        slider->setTickInterval(step);
        slider->setValue(value);
        if (k == 0) slider->setPageStep((maxs[k] - mins[k]) / 10 + 1);
        m_stLabel[k]->setEnabled(enabled);
        m_stLabel[k]->setText(sliderLabel(*labels[k], mins[k], maxs[k]));
    }
    if (count == 1)
        layoutOneSlider();
    else if (count == 2)
        layoutTwoSliders();
    else
        layoutThreeSliders();
}

// Shows the group as well as moving it, since an earlier layout may have hidden it, and raises it
// above the frame label, a sibling that would otherwise be able to cover it.
void CDlg_Thrs::placeSliderTriple(int group, int editX, int sliderX) {
    const size_t k = size_t(group);
    m_editValue[k]->setGeometry(editX, 11, kEditWidth, 20);
    m_slider[k]->setGeometry(sliderX, 9, kSliderWidth, 8);
    m_stLabel[k]->setGeometry(sliderX, 22, kSliderWidth, 12);
    for (QWidget* w : {static_cast<QWidget*>(m_editValue[k]), static_cast<QWidget*>(m_slider[k]),
                       static_cast<QWidget*>(m_stLabel[k])}) {
        w->show();
        w->raise();
    }
}

// The controls live as long as the strip, so a layout with fewer sliders hides the rest instead of
// deleting them.
static void hideGroup(QWidget* a, QWidget* b, QWidget* c) {
    a->hide();
    b->hide();
    c->hide();
}

// The frame runs from x 145 to 295 around a group that ends at 285, inside a strip 330 wide.
void CDlg_Thrs::layoutOneSlider() {
    m_stFrame->hide();
    m_stFrame->setGeometry(kFrameX, kFrameY, 150, kFrameHeight);
    m_stFrame->show();
    placeSliderTriple(0, 155, 185);
    hideGroup(m_editValue[1], m_slider[1], m_stLabel[1]);
    hideGroup(m_editValue[2], m_slider[2], m_stLabel[2]);
}

void CDlg_Thrs::layoutTwoSliders() {
    m_stFrame->hide();
    m_stFrame->setGeometry(kFrameX, kFrameY, 310, kFrameHeight);
    m_stFrame->show();
    placeSliderTriple(0, 155, 185);
    placeSliderTriple(1, 305, 335);
    hideGroup(m_editValue[2], m_slider[2], m_stLabel[2]);
}

// Groups begin at 155, 305 and 450, and the last slider ends at 580, within the frame's end at
// 597.
void CDlg_Thrs::layoutThreeSliders() {
    m_stFrame->setGeometry(kFrameX, kFrameY, 452, kFrameHeight);
    m_stFrame->show();
    placeSliderTriple(0, 155, 185);
    placeSliderTriple(1, 305, 335);
    placeSliderTriple(2, 450, 480);
    update();
}

void CDlg_Thrs::ApplyFilter() {
    if (!m_runner.CanRun()) return;
    // Typed values stay within their slider's range: the window filters grow with the square
    // of the value, and the routines are built for that range only.
    for (size_t k = 0; k < 3; ++k) {
        m_nValue[k] = std::clamp(m_nValue[k], m_slider[k]->minimum(), m_slider[k]->maximum());
        m_editValue[k]->setText(QString::number(m_nValue[k]));
    }
    // Each run replaces the previous preview; without this step a second run would filter the
    // already filtered picture.
    m_runner.RestoreCommitted(isThreshold());
    m_runner.SetProgress(0);
    BusyCursor wait;
    // For the threshold filter the second value is the chosen mode's index, not a slider. An empty
    // list reports -1, which is raised to 0.
    const int v2 = isThreshold() ? std::max(0, m_cbMode->currentIndex()) : m_nValue[1];
    if (m_pFilter) m_runner.Run(*m_pFilter, m_nValue[0], v2, m_nValue[2]);
}

// Nothing is restored here, unlike in reject, so the last run's result remains when exec returns
// Accepted.
void CDlg_Thrs::OnCloseButton() {
    m_runner.SetProgress(0);
    accept();
}

void CDlg_Thrs::OnRun() {
    ApplyFilter();
}

// Shows the picture before the runs and keeps the strip open with its slider values unchanged.
void CDlg_Thrs::OnStartImage() {
    m_runner.RestoreCommitted(isThreshold());
}

void CDlg_Thrs::OnSelchangeMode() {
    // Stored first, because SetupFilterParams looks up the slider by this text. The slider then
    // returns to the new mode's default and the earlier value is lost.
    m_strMode = m_cbMode->currentText();
    SetupFilterParams();
}

void CDlg_Thrs::OnReleasedSlider(int group) {
    const size_t k = size_t(group);
    m_nValue[k] = m_slider[k]->value();
    m_editValue[k]->setText(QString::number(m_nValue[k]));
    // repaint draws the number at once instead of waiting for the event loop.
    m_editValue[k]->repaint();
}

// The edit is not rewritten, so half-typed numbers survive. Typing 150 with a range of 0 to 99
// stores 150 while the slider stops at 99; ApplyFilter later brings the stored value down to 99 as
// well.
void CDlg_Thrs::OnChangeValue(int group) {
    const size_t k = size_t(group);
    m_nValue[k] = ParseEditInt(m_editValue[k]->text());
    m_slider[k]->setValue(m_nValue[k]);
    m_slider[k]->repaint();
}
