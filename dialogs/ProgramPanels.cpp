#include "dialogs/ProgramPanels.h"

#include "dialogs/LayerDialog.h"
#include "shell/qt/DefaultParts.h"
#include "shell/qt/MainFrame.h"

ProgramPanels::ProgramPanels() : m_standIns(MakeStandInPanels()) {}

ProgramPanels::~ProgramPanels() = default;

void ProgramPanels::SetFactory(PanelKind kind, Factory factory) {
    if (factory)
        m_factories[kind] = std::move(factory);
    else
        m_factories.erase(kind);
}

QWidget* ProgramPanels::CreatePanel(PanelKind kind, CMainFrame& frame) {
    if (auto it = m_factories.find(kind); it != m_factories.end()) return it->second(frame);
    if (kind == PanelKind::Layer) return new CDlg_Layer(frame);
    return m_standIns->CreatePanel(kind, frame);
}

void ProgramPanels::SetPanelButtonIcon(ToolButtonGroup group, int button, int icon) {
    m_standIns->SetPanelButtonIcon(group, button, icon);
}

void ProgramPanels::ApplyMovieFrameSize(CMainFrame& frame) {
    if (m_movieFrameSize) return m_movieFrameSize(frame);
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
