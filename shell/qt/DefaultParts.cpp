/*
 * Provides Qt dialogs, message boxes and the system clipboard for the parts a caller left empty.
 * The dialog methods take their owner window, and the file dialogs their folders, from the
 * PanelRoles given with each call, so the class keeps no state.
 */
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

std::vector<std::u16string> QtFileDialogs::ChooseFilesToOpen(const PanelRoles& frame,
                                                             int browserKind) {
    const DocumentFrame& roles = frame.roles;
    // Kind 1 opens the program's own browser, which also needs a prompter and a font; other values
    // get the file dialog.
    if (browserKind == 1)
        return OpenWithBrowser(frame.ui.DialogOwner(), roles.settings.m_strLastFolder,
                               roles.program.m_szStartFolder, roles.resources.GetPrompter(),
                               frame.ui.NormalFont());
    return OpenWithFileDialog(frame.ui.DialogOwner(), roles.settings.m_strLastFolder,
                              roles.program.m_szStartFolder);
}

std::optional<FrameResources::SaveChoice>
QtFileDialogs::ChooseSaveName(const PanelRoles& frame, const std::u16string& defaultName, int,
                              bool) {
    std::u16string name = defaultName;
    // JPEG is the type the prompt starts from; name and type are passed so that the prompt can
    // replace them.
    int type = kFormatJpeg;
    if (!PromptSaveFileName(frame.ui.DialogOwner(), name, false, &type,
                            frame.roles.settings.m_strLastFolder,
                            frame.roles.program.m_szStartFolder))
        return std::nullopt;
    return FrameResources::SaveChoice{name, type};
}

std::optional<ColorRef> QtFileDialogs::ChooseColour(const PanelRoles& frame, ColorRef colour) {
    const QColor chosen = QColorDialog::getColor(ToQColor(colour), frame.ui.DialogOwner());
    // QColorDialog reports Cancel as an invalid colour, which must not be converted.
    if (!chosen.isValid()) return std::nullopt;
    return ToColorRef(chosen);
}

// Parts already set are kept, so a second call changes nothing.
void FillMissingParts(FrameParts& parts) {
    if (!parts.fileDialogs) parts.fileDialogs = std::make_unique<QtFileDialogs>();
    if (!parts.prompter) parts.prompter = std::make_unique<QtPrompter>();
    if (!parts.clipboard) parts.clipboard = std::make_unique<QtClipboard>();
}
