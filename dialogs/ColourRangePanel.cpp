/*
 * Builds the colour-range panel in its constructor and turns its controls into tool state and
 * calls on the active document. The slider holds the tolerance and the value box mirrors it; a
 * slider release or Enter in the box rewrites the box and asks the document to select again. The
 * two pick buttons set the mode and the current tool. The swatch colours are read from the shared
 * settings and tool state at each paint, so a repaint is enough to show a change.
 */
#include "dialogs/ColourRangePanel.h"

#include "dialogs/DialogControls.h"
#include "dialogs/ToolWindowParts.h"

#include "document/FrameRoles.h"
#include "document/FrameSettings.h"
#include "document/VemoDoc.h"
#include "platform/qt/QtText.h"
#include "res/CommandIds.h"
#include "res/ControlIds.h"
#include "res/DialogTexts.h"
#include "res/ResourceIds.h"
#include "shell/qt/Artwork.h"
#include "shell/qt/ShadeButton.h"

#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QSlider>

#include <algorithm>

namespace Id = ColourRangePanelId;

namespace {

constexpr int kStartTolerance = 10;
// Both the slider's upper end and the limit a typed number is held to.
constexpr int kMaxTolerance = 255;

// The template's size in its dialog units, in "MS Shell Dlg" 8.
constexpr int kTemplateWidth = 206;
// With base units of 6 x 13 a dialog unit is 6/4 by 13/8 pixels, so the panel is at least 206 * 6
// / 4 = 309 pixels wide and 90 * 13 / 8 = 146 high.
constexpr int kTemplateHeight = 90;

} // namespace

// Settings, tools and windows are kept as references and must outlive the panel. The controls are
// made last, since they need the fonts and the references set before.
CDlg_Find_SimPixelArea::CDlg_Find_SimPixelArea(const Roles& roles, const QFont& uiFont,
                                               const QFont& smallFont, ColourChooser chooseColour,
                                               QWidget* owner)
    : CToolWindow(owner, true), m_settings(roles.settings), m_tools(roles.tools),
      m_windows(roles.windows), m_fontUI(uiFont), m_fontSmall(smallFont),
      m_chooseColour(std::move(chooseColour)) {
    // The units are measured in the template's font, while the controls are drawn in the interface
    // font.
    const DialogUnits units(DialogUnits::TemplateFont(QStringLiteral("MS Shell Dlg"), 8));
    setFont(m_fontUI);
    // Its template place: the top-left corner of the owner's client area.
    const QPoint origin = owner ? owner->mapToGlobal(QPoint(0, 0)) : QPoint(0, 0);
    move(origin);
    KeepClearOfFrame(*this, m_windows);
    // The controls sit at pixel places made for that font's own 6 x 13 base units; a
    // smaller stand-in font must not cut them off.
    resize(std::max(units.X(kTemplateWidth), kTemplateWidth * 6 / 4),
           std::max(units.Y(kTemplateHeight), kTemplateHeight * 13 / 8));
    OnInitDialog();
}

// Runs once, from the constructor. The start values are set before the signals are connected, so
// opening the panel runs no selection.
void CDlg_Find_SimPixelArea::OnInitDialog() {
    setWindowTitle(QStringLiteral("      색상범위 영역지정"));

    m_btnOk = MakeTextButton(this, Id::kOk, EdgeRect(20, 110, 80, 130), ToQString(DialogText::kOk),
                             m_fontUI);
    m_btnCancel = MakeTextButton(this, Id::kCancel, EdgeRect(100, 110, 160, 130),
                                 ToQString(DialogText::kCancel), m_fontUI);
    for (CShadeButton* button : {m_btnOk, m_btnCancel})
        ApplyShade(*button, kDialogShade);

    m_stcCount = MakeLabel(this, QStringLiteral("픽셀수"), EdgeRect(150, 70, 350, 90), m_fontUI);
    MakeLabel(this, QStringLiteral("표시색상"), EdgeRect(50, 50, 100, 70), m_fontUI);
    MakeLabel(this, QStringLiteral("선택색상"), EdgeRect(50, 20, 100, 35), m_fontUI);
    MakeLabel(this, QStringLiteral("0     허용정도   255"), EdgeRect(145, 35, 250, 50), m_fontSmall,
              Qt::AlignHCenter | Qt::AlignTop);

    m_sliderTolerance = new QSlider(Qt::Horizontal, this);
    m_sliderTolerance->setObjectName(QString::number(Id::kTolerance));
    m_sliderTolerance->setGeometry(EdgeRect(145, 15, 250, 35));
    m_sliderTolerance->setRange(0, kMaxTolerance);
    m_sliderTolerance->setValue(0);
    m_sliderTolerance->setPageStep(5);
    m_sliderTolerance->setTickInterval(10);
    m_sliderTolerance->setTickPosition(QSlider::TicksBelow);
    m_sliderTolerance->setSingleStep(4);

    m_cbValue = new QComboBox(this);
    m_cbValue->setObjectName(QString::number(Id::kValueBox));
    m_cbValue->setEditable(true);
    // Enter in an editable combo box would by default add the typed text to its list.
    m_cbValue->setInsertPolicy(QComboBox::NoInsert);
    m_cbValue->setGeometry(EdgeRect(255, 15, 285, 35));
    m_cbValue->setFont(m_fontUI);
    // A tab stop that a click reaches as well, as a list box with an edit is.
    m_cbValue->setFocusPolicy(Qt::StrongFocus);
    // The box only shows the number, and it is narrow: no list arrow takes its room.
    // Nor does padding: the three digits of 255 fill its 30 pixels.
    m_cbValue->setStyleSheet(QStringLiteral(
        "QComboBox { padding: 0px; } QComboBox::drop-down { width: 0px; border: none; }"));
    m_cbValue->lineEdit()->setTextMargins(0, 0, 0, 0);
    m_cbValue->lineEdit()->setAlignment(Qt::AlignCenter);

    m_btnReset = MakeIconButton(this, Id::kReset, EdgeRect(198, 100, 222, 124),
                                Icon::kColourRangeReset, QString());
    ApplyShade(*m_btnReset, kDialogShade);
    m_btnPick = MakeIconButton(this, Id::kPick, EdgeRect(231, 100, 255, 124),
                               Icon::kColourPickSample, QStringLiteral("색상추출"));
    m_btnAddPick = MakeIconButton(this, Id::kAddPick, EdgeRect(264, 100, 288, 124),
                                  Icon::kColourAddSample, QStringLiteral("색상추출더하기"));

    // Slider and box are each set by hand here, because the pair that links them is made further
    // down.
    m_sliderTolerance->setValue(kStartTolerance);
    m_cbValue->setEditText(QString::number(kStartTolerance));

    // The mode is still 0 from its initialiser at this point, so the pick branch runs: making the
    // panel already shows the pick button pressed and makes the colour-range tool current.
    if (m_nMode == 0)
        OnPick();
    else
        OnAddPick();

    auto* pair = new SliderEditPair(m_sliderTolerance, m_cbValue->lineEdit(), this);
    pair->onReleased = [this](int) { OnToleranceReleased(); };
    connect(m_btnOk, &QAbstractButton::clicked, this, [this] { OnOK(); });
    connect(m_btnCancel, &QAbstractButton::clicked, this, [this] { OnBnClickedCancel(); });
    connect(m_btnReset, &QAbstractButton::clicked, this, [this] { OnBnClickedReset(); });
    connect(m_btnPick, &QAbstractButton::clicked, this, [this] { OnPick(); });
    connect(m_btnAddPick, &QAbstractButton::clicked, this, [this] { OnAddPick(); });
}

// Looks the button up by its object name, which holds the id as a number. The result is null for
// an id that no button carries.
CShadeButton* CDlg_Find_SimPixelArea::Button(int id) const {
    return findChild<CShadeButton*>(QString::number(id));
}

// Read from the slider and not from the box, so the answer lies in 0..255 whatever text the box
// holds.
int CDlg_Find_SimPixelArea::Tolerance() const {
    return m_sliderTolerance->value();
}

// The whole panel is repainted with the new count, which also brings the swatches up to date.
void CDlg_Find_SimPixelArea::SetCountText(const QString& text) {
    m_stcCount->setText(text);
    update();
}

// The mode is shown by the artwork alone: the caller passes the pressed picture for one button and
// the plain one for the other.
void CDlg_Find_SimPixelArea::ShowModeIcons(int pickIcon, int addIcon) {
    m_btnPick->SetIcon(ArtIcon(pickIcon), CShadeButton::kAlignCentre);
    m_btnAddPick->SetIcon(ArtIcon(addIcon), CShadeButton::kAlignCentre);
    m_btnPick->update();
    m_btnAddPick->update();
}

void CDlg_Find_SimPixelArea::OnPick() {
    ShowModeIcons(Icon::kColourPickSampleDown, Icon::kColourAddSample);
    m_nMode = 0;
    // Set on each click, even when the mode stays the same, so a click on the button also brings
    // the tool back after another one was chosen.
    m_tools.m_nCurTool = Cmd::kColourRangeTool;
}

// The counterpart of OnPick: the same tool, but with the mode in which runs add to the selection.
void CDlg_Find_SimPixelArea::OnAddPick() {
    ShowModeIcons(Icon::kColourPickSample, Icon::kColourAddSampleDown);
    m_nMode = 1;
    m_tools.m_nCurTool = Cmd::kColourRangeTool;
}

void CDlg_Find_SimPixelArea::OnToleranceReleased() {
    {
        // The box and its inner edit are both held silent, since the pair listens to the edit and
        // would take this text for typing.
        const ExchangeGuard guard({m_cbValue, m_cbValue->lineEdit()});
        m_cbValue->setEditText(QString::number(m_sliderTolerance->value()));
    }
    // No pixel was clicked for this run, so a point outside the image goes along. Without an
    // active document just the box is updated.
    if (CVemoDoc* doc = m_windows.GetActiveVemoDoc()) doc->SelectColorRange(Point{-1, -1});
}

// Typing 300 moves the slider to 255, and the box is then rewritten as 255; -5 gives 0 in the same
// way. A text that doesn't parse leaves the slider alone.
void CDlg_Find_SimPixelArea::TakeTypedTolerance() {
    if (const std::optional<int> typed = ParseWholeInt(m_cbValue->currentText())) {
        const ExchangeGuard guard({m_sliderTolerance});
        m_sliderTolerance->setValue(std::clamp(*typed, 0, kMaxTolerance));
    }
    // Takes the same path as a slider release, which corrects the box's text and runs the
    // selection with the new tolerance.
    OnToleranceReleased();
}

void CDlg_Find_SimPixelArea::keyPressEvent(QKeyEvent* event) {
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    // The box's edit hands its focus to the box.
    QWidget* focus = focusWidget();
    // Either the box or its inner edit may be reported as the focus, so both are accepted.
    // Returning here keeps Enter from reaching the base class.
    if (enter && (focus == m_cbValue || m_cbValue->isAncestorOf(focus))) {
        TakeTypedTolerance();
        return;
    }
    CToolWindow::keyPressEvent(event);
}

void CDlg_Find_SimPixelArea::OnBnClickedReset() {
    if (CVemoDoc* doc = m_windows.GetActiveVemoDoc()) doc->ResetColourRange();
}

// The document gives up its colour range first, and then the panel ends. The panel ends even when
// no document is active.
void CDlg_Find_SimPixelArea::OnBnClickedCancel() {
    if (CVemoDoc* doc = m_windows.GetActiveVemoDoc()) doc->CancelColourRange();
    EndCancel();
}

void CDlg_Find_SimPixelArea::paintEvent(QPaintEvent* event) {
    CToolWindow::paintEvent(event);
    QPainter painter(this);
    // GDI's rectangles leave out their right and bottom edges.
    painter.setPen(palette().color(QPalette::Dark));
    for (auto [rect, colour] : {std::pair{m_rcSample, m_tools.m_crRangeSample},
                                std::pair{m_rcDisplay, m_settings.m_crForeground}}) {
        painter.setBrush(ToQColor(colour));
        // With a one-pixel pen drawRect covers one pixel more than the size it is given. The
        // sample swatch, 20 to 40, is therefore drawn 19 wide and covers pixels 20 to 39.
        painter.drawRect(QRect(rect.left, rect.top, rect.Width() - 1, rect.Height() - 1));
    }
}

void CDlg_Find_SimPixelArea::mousePressEvent(QMouseEvent* event) {
    // The sample swatch alone takes a click; the foreground swatch is display only. The chosen
    // colour goes straight into the shared tool state.
    PressColourSwatch(*event, m_rcSample, m_tools.m_crRangeSample, m_chooseColour, this);
    update();
    CToolWindow::mousePressEvent(event);
}
