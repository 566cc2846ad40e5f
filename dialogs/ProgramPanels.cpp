#include "dialogs/ProgramPanels.h"

#include "dialogs/CaptureDialog.h"
#include "dialogs/LayerDialog.h"
#include "dialogs/OneClickPanel.h"
#include "dialogs/PrintPreviewDialog.h"
#include "dialogs/SettingsDialog.h"
#include "platform/qt/XcbWindowSource.h"
#include "res/CommandIds.h"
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
    if (kind == PanelKind::OneClick) return new CDlg_OneClickDica(frame);
    return m_standIns->CreatePanel(kind, frame);
}

void ProgramPanels::SetPanelButtonIcon(ToolButtonGroup group, int button, int icon) {
    m_standIns->SetPanelButtonIcon(group, button, icon);
}

void ProgramPanels::ApplyMovieFrameSize(CMainFrame& frame) {
    m_standIns->ApplyMovieFrameSize(frame);
}

bool ProgramPanels::RunSettingsDialog(CMainFrame& frame) {
    CDlg_SetEnvironment dialog(frame, &frame);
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
