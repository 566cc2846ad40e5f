#pragma once

#include "shell/qt/FrameParts.h"

// The system's collaborators for the parts not given: the file dialogs below, message boxes
// for the prompter and the system clipboard. The panels, the dialogs, the scanner and the
// view factory are the program's own to give (app/main.cpp, MakeProgramParts).
void FillMissingParts(FrameParts& parts);

// The system's file, save and colour dialogs. The new-image dialog is the dialogs layer's
// (ProgramFileDialogs); here it answers Cancel.
class QtFileDialogs : public FileDialogs {
public:
    std::vector<std::u16string> ChooseFilesToOpen(const PanelRoles& frame,
                                                  int browserKind) override;
    std::optional<FrameResources::SaveChoice> ChooseSaveName(const PanelRoles& frame,
                                                             const std::u16string& defaultName,
                                                             int formatType, bool replace) override;
    bool RunNewImageDialog(const PanelRoles&) override { return false; }
    std::optional<ColorRef> ChooseColour(const PanelRoles& frame, ColorRef colour) override;
};
