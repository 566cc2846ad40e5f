/*
 * Makes the frame's panels and runs the settings, print preview and screen capture dialogs.
 * CreatePanel picks a registered factory before the built-in class and remembers the window in
 * m_made, where SetPanelButtonIcon later finds it. The map holds QPointers and so does not own the
 * windows: one that has been deleted reads as null. Factories, the movie frame rule and the window
 * source can be replaced at run time and take effect at the next call that uses them.
 */
#include "dialogs/ProgramPanels.h"

#include "dialogs/BrushWindow.h"
#include "dialogs/CaptureDialog.h"
#include "dialogs/ColourRangePanel.h"
#include "dialogs/DialogControls.h"
#include "dialogs/FreeTransformStrip.h"
#include "dialogs/GradientStrip.h"
#include "dialogs/LayerDialog.h"
#include "dialogs/OneClickPanel.h"
#include "dialogs/PathStrip.h"
#include "dialogs/PrintPreviewDialog.h"
#include "dialogs/RedEyeStrip.h"
#include "dialogs/RotateWindow.h"
#include "dialogs/SettingsDialog.h"
#include "dialogs/StretchPanel.h"
#include "dialogs/ToolWindow.h"
#include "platform/qt/XcbWindowSource.h"
#include "res/CommandIds.h"
#include "shell/qt/DialogBar.h"

#include <optional>

namespace {

// The brush window shows its state on the frame's own dialog bar, when it has one.
CDlg_SetBrush::BarDisplay brushBar(PanelHost& frame) {
    // Both callbacks ask the host for its bar on each call, so a bar that is missing at one time
    // and present at another is handled. They hold the host by reference, so it must outlive the
    // brush window.
    CDlg_SetBrush::BarDisplay bar;
    bar.showMode = [&frame](int mode) {
        if (DlgBar_Thrs* dialogBar = frame.GetDlgBar()) dialogBar->ShowBrushMode(mode);
    };
    bar.showWidth = [&frame](const QString& width) {
        if (DlgBar_Thrs* dialogBar = frame.GetDlgBar()) dialogBar->ShowBrushWidthText(width);
    };
    return bar;
}

// The panel whose tool buttons a group names.
std::optional<PanelKind> panelOfGroup(ToolButtonGroup group) {
    // The dialog bar's buttons belong to no panel, so that group gives nullopt and
    // SetPanelButtonIcon does nothing for it.
    switch (group) {
    case ToolButtonGroup::PathPanel:
        return PanelKind::Path;
    case ToolButtonGroup::StretchPanel:
        return PanelKind::FaceTrans;
    case ToolButtonGroup::RedEyePanel:
        return PanelKind::RedEye;
    case ToolButtonGroup::DialogBar:
        break;
    }
    return std::nullopt;
}

} // namespace

ProgramPanels::ProgramPanels() {
    LetClicksThroughStaticLabels();
}

ProgramPanels::~ProgramPanels() = default;

// Affects only windows made afterwards; one already made stays as it is. An empty function is
// erased rather than stored, since CreatePanel calls whatever it finds in the map.
void ProgramPanels::SetFactory(PanelKind kind, Factory factory) {
    if (factory)
        m_factories[kind] = std::move(factory);
    else
        m_factories.erase(kind);
}

// Each call makes a new window, so keeping to one per kind is up to the caller. Returns null for a
// kind that has neither a factory nor a branch below.
QWidget* ProgramPanels::CreatePanel(PanelKind kind, const PanelRoles& roles) {
    const DocumentFrame& frame = roles.roles;
    const QFont& uiFont = roles.ui.NormalFont();
    QWidget* owner = roles.ui.DialogOwner();
    QWidget* panel = nullptr;
    // A factory takes precedence even over a kind built in below. If it returns null the result is
    // null; the built-in window is not tried instead.
    if (auto it = m_factories.find(kind); it != m_factories.end())
        panel = it->second(roles);
    else if (kind == PanelKind::Layer)
        panel = new CDlg_Layer(roles);
    else if (kind == PanelKind::OneClick)
        panel = new CDlg_OneClickDica(roles);
    else if (kind == PanelKind::Brush)
        panel = new CDlg_SetBrush(
            {.settings = frame.settings, .placement = roles.placement, .windows = frame.windows},
            brushBar(roles.host), uiFont, owner);
    else if (kind == PanelKind::Rotate)
        panel = new DlgRotate(
            {.tools = frame.tools, .placement = roles.placement, .windows = frame.windows}, uiFont,
            owner);
    else if (kind == PanelKind::FreeTransform)
        panel = new CDlg_FreeTransform(
            {.tools = frame.tools, .placement = roles.placement, .windows = frame.windows}, uiFont,
            owner);
    else if (kind == PanelKind::Path)
        panel = new CDlg_AnchorLine(roles.placement, frame.windows, uiFont, owner);
    else if (kind == PanelKind::Gradient)
        panel = new CDlg_GradientBucket(
            {.tools = frame.tools, .placement = roles.placement, .windows = frame.windows}, uiFont,
            owner);
    else if (kind == PanelKind::ColourRange)
        panel = new CDlg_Find_SimPixelArea(
            {.settings = frame.settings, .tools = frame.tools, .windows = frame.windows}, uiFont,
            roles.ui.SmallFont(), FrameColourChooser(&roles.ui), owner);
    else if (kind == PanelKind::FaceTrans)
        panel = new CDlg_FaceTrans(
            {.tools = frame.tools,
             .placement = roles.placement,
             .windows = frame.windows,
             .resources = frame.resources},
            uiFont, [&host = roles.host](int id) { host.ExecuteCommand(id); }, owner);
    else if (kind == PanelKind::RedEye)
        panel = new Dlg_RedEyes({.placement = roles.placement,
                                 .longWork = frame.work,
                                 .windows = frame.windows,
                                 .resources = frame.resources},
                                uiFont, owner);
    // Making a kind again replaces its entry, so button pictures go to the newest window. A failed
    // attempt leaves the earlier entry alone.
    if (panel) m_made[kind] = panel;
    return panel;
}

// The picture is dropped silently when the group has no panel, the panel was never made, its
// window has been deleted, or it is not a CToolWindow. The picture is not stored for a later
// window.
void ProgramPanels::SetPanelButtonIcon(ToolButtonGroup group, int button, int icon) {
    const std::optional<PanelKind> kind = panelOfGroup(group);
    auto it = kind ? m_made.find(*kind) : m_made.end();
    if (auto* window = it != m_made.end() ? qobject_cast<CToolWindow*>(it->second.data()) : nullptr)
        window->SetToolButtonIcon(button, icon);
}

// With no rule set this does nothing; calling an empty std::function would throw.
void ProgramPanels::ApplyMovieFrameSize(const PanelRoles& frame) {
    if (m_movieFrameSize) m_movieFrameSize(frame);
}

bool ProgramPanels::RunSettingsDialog(const PanelRoles& roles) {
    const DocumentFrame& frame = roles.roles;
    CDlg_SetEnvironment dialog({.settings = frame.settings,
                                .tools = frame.tools,
                                .placement = roles.placement,
                                .windows = frame.windows,
                                .resources = frame.resources},
                               roles.ui.DialogOwner());
    return dialog.exec() == QDialog::Accepted;
}

// The print callback must be set before exec, since the dialog uses it while it runs. The dialog's
// result is ignored because printing goes through the host's command.
void ProgramPanels::RunPrintPreview(const PanelRoles& frame, const std::u16string& bitmapPath) {
    CDlg_Print_Preview dialog(frame.roles.windows, frame.ui.NormalFont(), bitmapPath,
                              frame.ui.DialogOwner());
    dialog.m_print = [&host = frame.host] { host.ExecuteCommand(Cmd::kFilePrint); };
    dialog.exec();
}

// The flag is set for a null source too. That way null means that no capture is possible, and
// RunScreenCapture does not replace it with the default.
void ProgramPanels::SetWindowSource(std::unique_ptr<WindowSource> source) {
    m_windowSource = std::move(source);
    m_windowSourceChosen = true;
}

// The default source is made at the first capture and kept. A null image comes back both when
// there is no source, after a message, and when the user cancels.
QImage ProgramPanels::RunScreenCapture(const PanelRoles& frame) {
    if (!m_windowSourceChosen) SetWindowSource(MakeProgramWindowSource());
    if (!m_windowSource) {
        frame.roles.resources.GetPrompter().ShowMessage(
            u"이 화면 환경에서는 화면 캡처를 할 수 없습니다.");
        return {};
    }
    DlgCapture dialog(*m_windowSource, frame.ui.DialogOwner());
    if (dialog.exec() != QDialog::Accepted) return {};
    // The chosen handle came from m_windowSource, so the same source is used to take the picture.
    return CaptureChosen(*m_windowSource, dialog.m_hWndChosen);
}
