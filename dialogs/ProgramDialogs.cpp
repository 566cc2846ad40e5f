/*
 * Runs the modal dialogs and reaches the tool panels that the document's commands ask for. A Run
 * method builds its dialog on the stack, seeds it from the arguments and the document's frame
 * roles, blocks in exec, and copies the answers out only after acceptance; cancelling gives
 * nullopt or false. Panels are not owned here: the panel methods look theirs up through FindPanel
 * and fall back to a neutral result when there is none. Fonts, dialog owner and settings come from
 * the lent UiResources, and m_ui may still be null, so its users check it first. The placement's
 * m_nToolWinY is shared by the dialogs, so an opener that sets it must do so before the dialog is
 * built or moved.
 */
#include "dialogs/ProgramDialogs.h"

#include "dialogs/BrightContrastDialog.h"
#include "dialogs/CalendarDialog.h"
#include "dialogs/CanvasSizeDialog.h"
#include "dialogs/ChannelDialog.h"
#include "dialogs/ColourAdjustDialog.h"
#include "dialogs/ColourRangePanel.h"
#include "dialogs/DialogControls.h"
#include "dialogs/EffectStrip.h"
#include "dialogs/FreeTransformStrip.h"
#include "dialogs/HistogramDialog.h"
#include "dialogs/ImageFrameDialog.h"
#include "dialogs/ImageSizeDialog.h"
#include "dialogs/LayerDialogs.h"
#include "dialogs/LayerEffectDialog.h"
#include "dialogs/NewImageDialog.h"
#include "dialogs/PatternLayerDialog.h"
#include "dialogs/StretchPanel.h"
#include "dialogs/TextDialog.h"
#include "document/VemoDoc.h"
#include "platform/qt/QtText.h"
#include "res/CommandIds.h"

#include <QApplication>

namespace {

// Translates the document's panel names into the frame's window kinds. The names do not always
// match: the stretch panel is the FaceTrans window.
PanelKind panelKind(DialogServices::Panel panel) {
    switch (panel) {
    case DialogServices::kGradientPanel:
        return PanelKind::Gradient;
    case DialogServices::kPathPanel:
        return PanelKind::Path;
    case DialogServices::kRedEyePanel:
        return PanelKind::RedEye;
    case DialogServices::kStretchPanel:
        return PanelKind::FaceTrans;
    case DialogServices::kColourRangePanel:
        return PanelKind::ColourRange;
    }
    // Reached only by a value outside the cases above. Without a default label the compiler can
    // warn when a new enumerator has no case here.
    return PanelKind::Path;
}

// Parameter dialogs open at a fixed x and a top by the dialog bar: each opener below sets the
// frame's tool-window top by its own rule first (the tool panels took theirs when made).
constexpr int kDialogX = 463;

} // namespace

QFont ProgramDialogs::uiFont() const {
    return m_ui ? m_ui->NormalFont() : QApplication::font();
}

// Without a frame the small font is derived from the application's font at 80 percent of its size,
// so 10 points become 8.
QFont ProgramDialogs::smallFont() const {
    if (m_ui) return m_ui->SmallFont();
    QFont font = QApplication::font();
    font.setPointSizeF(font.pointSizeF() * 0.8);
    return font;
}

ColourChooser ProgramDialogs::colourChooser() const {
    return FrameColourChooser(m_ui);
}

// Seeds the text dialog from the caller's values and returns a full new TextInput. The two image
// sizes are not used. The dialog works with its own QString fields and numbers held as text, so
// the answer is converted back field by field.
std::optional<DialogServices::TextInput> ProgramDialogs::RunTextDialog(const TextInput& seed, int,
                                                                       int) {
    // Null without a main frame: firstShow then starts at 0 and nothing is written back after the
    // dialog.
    AppSettings* frameSettings = m_ui ? &m_ui->Settings() : nullptr;
    TextDialogFrame settings;
    settings.firstShow = frameSettings ? frameSettings->m_nFirstShow : 0;
    settings.fontHeight = seed.fontHeight;
    settings.face = seed.fontFace;
    settings.style = seed.fontStyle;
    settings.strikeOut = seed.strikeOut;
    settings.underline = seed.underline;
    settings.lineSpacing = seed.lineSpacing;
    settings.widthRatio = seed.widthPercent;
    settings.align = seed.alignment;

    CDlg_Text dialog(settings, uiFont(), m_ui ? m_ui->DialogOwner() : nullptr);
    dialog.m_crColor = seed.colour;
    dialog.SetText(seed.text);
    dialog.m_chooseColour = colourChooser();
    const int answer = dialog.exec();
    // These two are stored before the answer is checked, so they reach the frame's settings even
    // when the dialog is cancelled.
    if (frameSettings) {
        frameSettings->m_nFirstShow = settings.firstShow;
        frameSettings->m_nFontHeight = settings.fontHeight;
    }
    if (answer != QDialog::Accepted) return std::nullopt;

    TextInput result;
    result.text = dialog.Text();
    result.colour = dialog.m_crColor;
    // The swatch is passed through from the seed; it is never handed to the dialog.
    result.swatch = seed.swatch;
    // The height is asked from the dialog rather than taken from settings.fontHeight, which goes
    // to the frame's settings above.
    result.fontHeight = dialog.FontHeightFromSize();
    result.fontFace = ToU16String(dialog.m_strFace);
    result.fontStyle = ToU16String(dialog.m_strStyle);
    result.strikeOut = dialog.m_bStrikeOut;
    result.underline = dialog.m_bUnderline;
    // Line spacing keeps its fraction as a double, while the width ratio below is parsed as an
    // integer and narrowed to int.
    result.lineSpacing = CDlg_Text::ParseDouble(dialog.m_strLineSpacing);
    result.widthPercent = static_cast<int>(CDlg_Text::ParseInteger(dialog.m_strWidthRatio));
    result.alignment = dialog.m_nAlign;
    return result;
}

// Runs one filter with its options dialog. The runner is declared before the dialog, which works
// with it, so that it is destroyed after it.
bool ProgramDialogs::RunFilterDialog(CVemoDoc& doc, const FilterEntry* filter,
                                     const std::u16string& optionName) {
    const DocumentFrame& frame = doc.Frame();
    // The new top must be in place before the constructor below reads it. It stays in the shared
    // placement after the dialog has closed.
    placement().m_nToolWinY = placement().BarMiddlePlus6();
    DocumentFilterRunner runner(
        {.bar = frame.bar, .windows = frame.windows, .program = frame.program});
    CDlg_Thrs dialog(runner, placement().m_nToolWinY, &frame.windows);
    dialog.SetFilter(filter);
    dialog.m_strMode = ToQString(optionName);
    // Without a frame the dialog keeps the font it was built with; uiFont() is not used as a
    // fallback here.
    if (m_ui) dialog.m_fontUI = m_ui->NormalFont();
    return dialog.exec() == QDialog::Accepted;
}

// The answer comes back by two ways: the new pixel size goes into frame.answers, the resolution
// and the all-documents flag into the return value. A caller has to read both, and should look at
// frame.answers only when the result is not nullopt, since a cancel leaves it untouched here.
std::optional<DialogServices::ImageSize> ProgramDialogs::RunImageSizeDialog(CVemoDoc& doc,
                                                                            double widthInch,
                                                                            double heightInch,
                                                                            int resolution) {
    const DocumentFrame& frame = doc.Frame();
    CDlg_ImageSize dialog(frame.resources.GetPrompter(), uiFont());
    dialog.m_nOrigWidth = doc.State().canvasWidth;
    dialog.m_nOrigHeight = doc.State().canvasHeight;
    dialog.m_dOrigWidthInch = widthInch;
    dialog.m_dOrigHeightInch = heightInch;
    dialog.m_nOrigDpi = resolution;
    // The position is set first and KeepClearOfFrame follows; a move after it would override any
    // place that call had settled on.
    dialog.move(kDialogX, placement().m_nToolWinY);
    KeepClearOfFrame(dialog, frame.windows);
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    frame.answers.m_nResultWidth = dialog.m_nResultWidth;
    frame.answers.m_nResultHeight = dialog.m_nResultHeight;
    return ImageSize{dialog.m_nNewDpi, dialog.m_bAllDocuments};
}

// The starting size comes from the arguments, not from the document's state. Unlike the image size
// dialog, the whole answer is in the return value and frame.answers is not written.
std::optional<DialogServices::CanvasSize>
ProgramDialogs::RunCanvasSizeDialog(CVemoDoc& doc, int width, int height) {
    const DocumentFrame& frame = doc.Frame();
    placement().m_nToolWinY = placement().BarMiddlePlus6();
    CDlg_CanvasSize dialog(frame.resources.GetPrompter(), uiFont());
    dialog.m_nOrigWidth = width;
    dialog.m_nOrigHeight = height;
    dialog.move(kDialogX, placement().m_nToolWinY);
    KeepClearOfFrame(dialog, frame.windows);
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    return CanvasSize{dialog.m_nResultWidth, dialog.m_nResultHeight, dialog.m_nAnchor};
}

// Only the acceptance is returned; the dialog is handed the frame's answers role for the rest. The
// callback runs the Cut command through the host, which it holds by reference, so the host must
// last as long as the dialog.
bool ProgramFileDialogs::RunNewImageDialog(const PanelRoles& frame) {
    const DocumentFrame& roles = frame.roles;
    CDlg_NewImage dialog(
        {.windows = roles.windows, .resources = roles.resources, .answers = roles.answers},
        frame.ui.NormalFont(), [&host = frame.host] { host.ExecuteCommand(Cmd::kEditCut); });
    return dialog.exec() == QDialog::Accepted;
}

// A cancel is nullopt and not an empty string, so an empty name would still count as an answer.
std::optional<std::u16string> ProgramDialogs::RunRenameLayerDialog(const std::u16string& name) {
    CDlg_Change_LayerName dialog;
    dialog.m_strName = ToQString(name);
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    return ToU16String(dialog.m_strName);
}

// The optional keeps a cancel apart from a choice of 0.
std::optional<int> ProgramDialogs::RunBalloonEditDialog(CVemoDoc& doc) {
    CDlg_Edit_BallonTextBox dialog(doc.Frame().tools.m_nBalloonLine, uiFont());
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    return dialog.m_nChoice;
}

// ---- Tool panels

QWidget* ProgramDialogs::FindPanel(PanelKind kind, bool make) {
    // With no main frame there are no panels at all, so the methods below take their no-window
    // path.
    return m_ui ? m_ui->FindPanel(kind, make) : nullptr;
}

// Asking must not create the window, hence make is false. The cast gives null both for a missing
// panel and for a window of another class, and the mode is then 0.
int ProgramDialogs::GetColourRangeMode() {
    auto* panel = qobject_cast<CDlg_Find_SimPixelArea*>(FindPanel(PanelKind::ColourRange, false));
    return panel ? panel->m_nMode : 0;
}

// A result of 0 can mean a tolerance of 0 or no panel; callers that care have to ask HasPanel.
int ProgramDialogs::GetColourRangeTolerance() {
    auto* panel = qobject_cast<CDlg_Find_SimPixelArea*>(FindPanel(PanelKind::ColourRange, false));
    return panel ? panel->Tolerance() : 0;
}

// The caption is dropped when the panel has not been made yet; it is not kept for a later one.
void ProgramDialogs::SetColourRangeCaption(const std::u16string& caption) {
    if (auto* panel =
            qobject_cast<CDlg_Find_SimPixelArea*>(FindPanel(PanelKind::ColourRange, false)))
        panel->SetCountText(ToQString(caption));
}

// Returns nullopt rather than default values, so the caller can tell a missing panel from one left
// at its starting settings.
std::optional<DialogServices::StretchPanelValues> ProgramDialogs::GetStretchPanelValues() {
    auto* panel = qobject_cast<CDlg_FaceTrans*>(FindPanel(PanelKind::FaceTrans, false));
    if (!panel) return std::nullopt;
    return panel->Values();
}

// Goes through Open and not a plain show, because the panel needs the layer it is to work on.
void ProgramDialogs::ShowStretchPanel(int layer) {
    if (auto* panel = qobject_cast<CDlg_FaceTrans*>(FindPanel(PanelKind::FaceTrans, false)))
        panel->Open(layer);
}

// Tells whether the window exists, shown or hidden.
bool ProgramDialogs::HasPanel(Panel panel) {
    return FindPanel(panelKind(panel), false) != nullptr;
}

// A panel that was never made counts as hidden, which TogglePanel relies on.
bool ProgramDialogs::IsPanelVisible(Panel panel) {
    QWidget* window = FindPanel(panelKind(panel), false);
    return window && window->isVisible();
}

// Only showing the colour-range panel may create a window. Hiding it passes make as false, so none
// is built just to be hidden, and showing any other panel that does not exist does nothing.
void ProgramDialogs::ShowPanel(Panel panel, bool show) {
    QWidget* window = FindPanel(panelKind(panel), show && panel == kColourRangePanel);
    if (!window) return;
    window->setVisible(show);
}

// For a colour-range panel not yet made, the first call sees it as hidden and so makes and shows
// it; the second call hides it.
void ProgramDialogs::TogglePanel(Panel panel) {
    ShowPanel(panel, !IsPanelVisible(panel));
}

// The mode is set before the strip is shown, so it does not appear with the caption of its last
// use.
void ProgramDialogs::ShowFreeTransformPanel(const std::u16string& caption) {
    auto* strip = qobject_cast<CDlg_FreeTransform*>(FindPanel(PanelKind::FreeTransform, false));
    if (!strip) return;
    strip->SetMode(ToQString(caption));
    strip->show();
}

void ProgramDialogs::ShowRotatePanel() {
    // The window keeps the angle it was hidden with; nothing previews until it changes.
    if (QWidget* window = FindPanel(PanelKind::Rotate, false)) window->show();
}

// Opens at the left edge, x 0, instead of kDialogX. The colour chooser has to be set before exec,
// as the dialog runs entirely inside that call.
bool ProgramDialogs::RunCalendarDialog(CVemoDoc& doc) {
    const DocumentFrame& frame = doc.Frame();
    placement().m_nToolWinY = placement().BarMiddlePlus6();
    CDlg_PutCalendar dialog({.settings = frame.settings,
                             .tools = frame.tools,
                             .windows = frame.windows,
                             .resources = frame.resources},
                            uiFont());
    dialog.m_chooseColour = colourChooser();
    dialog.move(0, placement().m_nToolWinY);
    KeepClearOfFrame(dialog, frame.windows);
    return dialog.exec() == QDialog::Accepted;
}

// Placed like the calendar, but its top follows another rule, BarBottomLessThird.
bool ProgramDialogs::RunImageFrameDialog(CVemoDoc& doc) {
    const DocumentFrame& frame = doc.Frame();
    placement().m_nToolWinY = placement().BarBottomLessThird();
    CDlg_ImgFrame dialog(
        {.settings = frame.settings, .windows = frame.windows, .resources = frame.resources},
        uiFont());
    dialog.m_chooseColour = colourChooser();
    dialog.move(0, placement().m_nToolWinY);
    KeepClearOfFrame(dialog, frame.windows);
    return dialog.exec() == QDialog::Accepted;
}

bool ProgramDialogs::RunPatternLayerDialog(CVemoDoc& doc) {
    // The hatch dialog keeps Qt's own placement.
    const DocumentFrame& frame = doc.Frame();
    CDlg_Pattern_Layer dialog(
        {.settings = frame.settings, .windows = frame.windows, .resources = frame.resources},
        uiFont());
    dialog.m_chooseColour = colourChooser();
    return dialog.exec() == QDialog::Accepted;
}

// No move here: the dialog gets the placement itself, so the top has to be set before it is built.
bool ProgramDialogs::RunLayerEffectDialog(CVemoDoc& doc) {
    const DocumentFrame& frame = doc.Frame();
    placement().m_nToolWinY = placement().BarMiddlePlus6();
    CDlg_LayerEffect dialog(
        {.placement = placement(), .windows = frame.windows, .answers = frame.answers}, uiFont());
    dialog.m_chooseColour = colourChooser();
    return dialog.exec() == QDialog::Accepted;
}

// The dialog is given the placement and the windows and is not moved here. The all-documents
// choice is returned with the two values for the caller to act on.
std::optional<DialogServices::BrightnessContrast>
ProgramDialogs::RunBrightnessContrastDialog(CVemoDoc& doc) {
    const DocumentFrame& frame = doc.Frame();
    CDlg_BrigCont dialog(placement(), frame.windows, uiFont(), smallFont());
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    return BrightnessContrast{dialog.m_nBrightness, dialog.m_nContrast, dialog.m_bApplyAll};
}

std::optional<DialogServices::ColourBalance> ProgramDialogs::RunColourBalanceDialog(CVemoDoc& doc) {
    const DocumentFrame& frame = doc.Frame();
    CDlg_RGBColor dialog(placement(), frame.windows, frame.resources.GetPrompter(), uiFont(),
                         smallFont());
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    ColourBalance answer;
    // Tells the caller which kind of adjustment was used last in the dialog.
    answer.mode = dialog.m_nLastKind;
    answer.red = dialog.m_nRed;
    answer.green = dialog.m_nGreen;
    answer.blue = dialog.m_nBlue;
    // The dialog's saturation travels in the field called contrast, so a caller has to read it
    // from there.
    answer.contrast = dialog.m_nSaturation;
    answer.applyToAll = dialog.m_bApplyAll;
    return answer;
}

// The dialog receives the placement in its constructor, so the top is set first. Nothing but the
// acceptance is returned.
bool ProgramDialogs::RunHistogramDialog(CVemoDoc& doc) {
    const DocumentFrame& frame = doc.Frame();
    placement().m_nToolWinY = placement().BarMiddlePlus6();
    CDlg_Histogram dialog(placement(), frame.windows, uiFont(), smallFont());
    return dialog.exec() == QDialog::Accepted;
}

// The pictures belong to the caller and are lent by reference; they must stay alive until this
// returns.
bool ProgramDialogs::RunChannelDialog(CVemoDoc& doc, ChannelPictures& pictures) {
    CDlg_CHANNEL dialog(doc.Frame().windows, pictures, uiFont());
    return dialog.exec() == QDialog::Accepted;
}
