#include "dialogs/ProgramPanels.h"

#include "dialogs/ColourRangePanel.h"
#include "dialogs/GradientStrip.h"
#include "dialogs/LayerDialog.h"
#include "dialogs/RedEyeStrip.h"
#include "dialogs/StretchPanel.h"
#include "dialogs/ToolWindow.h"
#include "shell/qt/DefaultParts.h"
#include "shell/qt/MainFrame.h"

#include <optional>

namespace {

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

ProgramPanels::ProgramPanels() : m_standIns(MakeStandInPanels()) {}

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
        panel = it->second(frame);
    else if (kind == PanelKind::Layer)
        panel = new CDlg_Layer(frame);
    else if (kind == PanelKind::Gradient)
        panel = new CDlg_GradientBucket(frame, frame.m_fontNormal, &frame);
    else if (kind == PanelKind::ColourRange)
        panel = new CDlg_Find_SimPixelArea(frame, frame.m_fontNormal, frame.m_fontSmall,
                                           FrameColourChooser(&frame), &frame);
    else if (kind == PanelKind::FaceTrans)
        panel = new CDlg_FaceTrans(
            frame, frame.m_fontNormal, [&frame](int id) { frame.ExecuteCommand(id); }, &frame);
    else if (kind == PanelKind::RedEye)
        panel = new Dlg_RedEyes(frame, frame.m_fontNormal, &frame);
    else
        panel = m_standIns->CreatePanel(kind, frame);
    m_made[kind] = panel;
    return panel;
}

void ProgramPanels::SetPanelButtonIcon(ToolButtonGroup group, int button, int icon) {
    const std::optional<PanelKind> kind = panelOfGroup(group);
    auto it = kind ? m_made.find(*kind) : m_made.end();
    if (auto* window = it != m_made.end() ? qobject_cast<CToolWindow*>(it->second.data()) : nullptr)
        window->SetToolButtonIcon(button, icon);
    else
        m_standIns->SetPanelButtonIcon(group, button, icon);
}

void ProgramPanels::ApplyMovieFrameSize(CMainFrame& frame) {
    m_standIns->ApplyMovieFrameSize(frame);
}

bool ProgramPanels::RunSettingsDialog(CMainFrame& frame) {
    return m_standIns->RunSettingsDialog(frame);
}

void ProgramPanels::RunPrintPreview(CMainFrame& frame, const std::u16string& bitmapPath) {
    m_standIns->RunPrintPreview(frame, bitmapPath);
}

QImage ProgramPanels::RunScreenCapture(CMainFrame& frame) {
    return m_standIns->RunScreenCapture(frame);
}
