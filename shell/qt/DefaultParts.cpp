#include "shell/qt/DefaultParts.h"

#include "image/ZuGrim.h"
#include "platform/qt/QtClipboard.h"
#include "platform/qt/QtColour.h"
#include "platform/qt/QtPrompter.h"
#include "shell/qt/FileBrowser.h"
#include "shell/qt/MainFrame.h"
#include "shell/qt/OpenDialog.h"
#include "shell/qt/SaveDialog.h"

#include <QColorDialog>

std::vector<std::u16string> QtFileDialogs::ChooseFilesToOpen(CMainFrame& frame, int browserKind) {
    if (browserKind == 1)
        return OpenWithBrowser(&frame, frame.m_strLastFolder, frame.m_szStartFolder,
                               frame.GetPrompter(), frame.m_fontNormal);
    return OpenWithFileDialog(&frame, frame.m_strLastFolder, frame.m_szStartFolder);
}

std::optional<FrameServices::SaveChoice>
QtFileDialogs::ChooseSaveName(CMainFrame& frame, const std::u16string& defaultName, int, bool) {
    std::u16string name = defaultName;
    int type = kFormatJpeg;
    if (!PromptSaveFileName(&frame, name, false, &type, frame.m_strLastFolder,
                            frame.m_szStartFolder))
        return std::nullopt;
    return FrameServices::SaveChoice{name, type};
}

std::optional<ColorRef> QtFileDialogs::ChooseColour(CMainFrame& frame, ColorRef colour) {
    const QColor chosen = QColorDialog::getColor(ToQColor(colour), &frame);
    if (!chosen.isValid()) return std::nullopt;
    return ToColorRef(chosen);
}

void FillMissingParts(FrameParts& parts) {
    if (!parts.fileDialogs) parts.fileDialogs = std::make_unique<QtFileDialogs>();
    if (!parts.prompter) parts.prompter = std::make_unique<QtPrompter>();
    if (!parts.clipboard) parts.clipboard = std::make_unique<QtClipboard>();
}
