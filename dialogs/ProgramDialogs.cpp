#include "dialogs/ProgramDialogs.h"

#include "dialogs/EffectStrip.h"
#include "document/FrameServices.h"
#include "document/VemoDoc.h"
#include "shell/qt/MainFrame.h"

bool ProgramDialogs::RunFilterDialog(CVemoDoc& doc, const std::u16string& filterName,
                                     const std::u16string& optionName) {
    FrameServices& frame = doc.Frame();
    DocumentFilterRunner runner(frame);
    CDlg_Thrs dialog(runner, frame.m_nToolWinY);
    dialog.m_strFilterName = QString::fromStdU16String(filterName);
    dialog.m_strMode = QString::fromStdU16String(optionName);
    if (auto* main = dynamic_cast<CMainFrame*>(&frame)) dialog.m_fontUI = main->m_fontNormal;
    return dialog.exec() == QDialog::Accepted;
}
