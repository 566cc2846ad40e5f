#include "dialogs/ProgramDialogs.h"

#include "dialogs/EffectStrip.h"
#include "document/FrameServices.h"
#include "document/VemoDoc.h"

bool ProgramDialogs::RunFilterDialog(CVemoDoc& doc, const std::u16string& filterName,
                                     const std::u16string& optionName) {
    FrameServices& frame = doc.Frame();
    DocumentFilterRunner runner(frame);
    CDlg_Thrs dialog(runner, frame.m_nToolWinY);
    dialog.m_strFilterName = QString::fromStdU16String(filterName);
    dialog.m_strMode = QString::fromStdU16String(optionName);
    return dialog.exec() == QDialog::Accepted;
}
