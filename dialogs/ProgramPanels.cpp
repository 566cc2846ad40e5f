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
#include "shell/qt/MainFrame.h"

#include <optional>

namespace {

// The brush window shows its state on the frame's own dialog bar, when it has one.
CDlg_SetBrush::BarDisplay brushBar(CMainFrame& frame) {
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

void ProgramPanels::SetFactory(PanelKind kind, Factory factory) {
    if (factory)
        m_factories[kind] = std::move(factory);
    else
        m_factories.erase(kind);
}

QWidget* ProgramPanels::CreatePanel(PanelKind kind, CMainFrame& frame) {
    QWidget* panel = nullptr;
    if (auto it = m_factories.find(kind); it != m_factories.end())
        panel = it->second(PanelRoles{frame, frame, frame});
    else if (kind == PanelKind::Layer)
        panel = new CDlg_Layer(frame);
    else if (kind == PanelKind::OneClick)
        panel = new CDlg_OneClickDica(frame);
    else if (kind == PanelKind::Brush)
        panel = new CDlg_SetBrush({.settings = frame, .placement = frame, .windows = frame},
                                  brushBar(frame), frame.m_fontNormal, &frame);
    else if (kind == PanelKind::Rotate)
        panel = new DlgRotate({.tools = frame, .placement = frame, .windows = frame},
                              frame.m_fontNormal, &frame);
    else if (kind == PanelKind::FreeTransform)
        panel = new CDlg_FreeTransform({.tools = frame, .placement = frame, .windows = frame},
                                       frame.m_fontNormal, &frame);
    else if (kind == PanelKind::Path)
        panel = new CDlg_AnchorLine(frame, frame, frame.m_fontNormal, &frame);
    else if (kind == PanelKind::Gradient)
        panel = new CDlg_GradientBucket({.tools = frame, .placement = frame, .windows = frame},
                                        frame.m_fontNormal, &frame);
    else if (kind == PanelKind::ColourRange)
        panel = new CDlg_Find_SimPixelArea({.settings = frame, .tools = frame, .windows = frame},
                                           frame.m_fontNormal, frame.m_fontSmall,
                                           FrameColourChooser(&frame), &frame);
    else if (kind == PanelKind::FaceTrans)
        panel = new CDlg_FaceTrans(
            {.tools = frame, .placement = frame, .windows = frame, .resources = frame},
            frame.m_fontNormal, [&frame](int id) { frame.ExecuteCommand(id); }, &frame);
    else if (kind == PanelKind::RedEye)
        panel = new Dlg_RedEyes(
            {.placement = frame, .longWork = frame, .windows = frame, .resources = frame},
            frame.m_fontNormal, &frame);
    if (panel) m_made[kind] = panel;
    return panel;
}

void ProgramPanels::SetPanelButtonIcon(ToolButtonGroup group, int button, int icon) {
    const std::optional<PanelKind> kind = panelOfGroup(group);
    auto it = kind ? m_made.find(*kind) : m_made.end();
    if (auto* window = it != m_made.end() ? qobject_cast<CToolWindow*>(it->second.data()) : nullptr)
        window->SetToolButtonIcon(button, icon);
}

void ProgramPanels::ApplyMovieFrameSize(CMainFrame& frame) {
    if (m_movieFrameSize) m_movieFrameSize(PanelRoles{frame, frame, frame});
}

bool ProgramPanels::RunSettingsDialog(CMainFrame& frame) {
    CDlg_SetEnvironment dialog({.settings = frame,
                                .tools = frame,
                                .placement = frame,
                                .windows = frame,
                                .resources = frame},
                               &frame);
    return dialog.exec() == QDialog::Accepted;
}

void ProgramPanels::RunPrintPreview(CMainFrame& frame, const std::u16string& bitmapPath) {
    CDlg_Print_Preview dialog(frame, frame.m_fontNormal, bitmapPath, &frame);
    dialog.m_print = [&frame] { frame.ExecuteCommand(Cmd::kFilePrint); };
    dialog.exec();
}

void ProgramPanels::SetWindowSource(std::unique_ptr<WindowSource> source) {
    m_windowSource = std::move(source);
    m_windowSourceChosen = true;
}

QImage ProgramPanels::RunScreenCapture(CMainFrame& frame) {
    if (!m_windowSourceChosen) SetWindowSource(MakeProgramWindowSource());
    if (!m_windowSource) {
        frame.GetPrompter().ShowMessage(u"이 화면 환경에서는 화면 캡처를 할 수 없습니다.");
        return {};
    }
    DlgCapture dialog(*m_windowSource, &frame);
    if (dialog.exec() != QDialog::Accepted) return {};
    return CaptureChosen(*m_windowSource, dialog.m_hWndChosen);
}
