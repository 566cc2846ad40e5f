#pragma once

#include "AppFakes.h"

#include "dialogs/ProgramDialogs.h"
#include "dialogs/ProgramPanels.h"
#include "shell/qt/MainFrame.h"

#include <memory>

// The program's panels with fakes for the movie windows, which the layer above makes in the
// program: the frame shows the layer panel on opening a picture only beside a hidden maker.
inline std::unique_ptr<ProgramPanels> ProgramPanelsWithFakeMovieWindows() {
    auto panels = std::make_unique<ProgramPanels>();
    panels->SetFactory(PanelKind::MovieMaker, [](const PanelRoles& frame) -> QWidget* {
        return new TestMovieMaker(frame.ui.DialogOwner());
    });
    panels->SetFactory(PanelKind::MoviePlayer, [](const PanelRoles& frame) -> QWidget* {
        auto* player = new QWidget(frame.ui.DialogOwner(), Qt::Tool);
        player->resize(120, 90);
        return player;
    });
    return panels;
}

// The parts with the program's own panels (the movie windows faked), its dialogs and a
// prompter the test answers for, as a user's program has them.
inline AppParts WithProgramWindows(AppParts parts) {
    parts.frame.panels = ProgramPanelsWithFakeMovieWindows();
    parts.frame.dialogs = std::make_unique<ProgramDialogs>();
    parts.frame.prompter = std::make_unique<ScriptedPrompter>();
    return parts;
}
