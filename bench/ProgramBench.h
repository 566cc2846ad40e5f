#pragma once

#include "dialogs/ProgramDialogs.h"
#include "dialogs/ProgramPanels.h"
#include "movie/MovieMaker.h"
#include "platform/qt/FontAliases.h"
#include "shell/qt/MainFrame.h"
#include "shell/qt/ProgramParts.h"

#include <QDialog>

#include <memory>

// The program's parts as main() composes them, quiet for a benchmark: no update check, no
// splash, every modal window answered 취소, the program's dialogs, file dialogs and panels
// with the movie maker. A benchmark puts in what it scripts in their place. The program
// reads its home (BRISCA_HOME) when it starts, so the caller sets that first.
inline AppParts QuietProgramParts() {
    LoadFontAliases();
    AppParts parts = MakeProgramParts();
    parts.updateHook.reset();
    parts.showSplash = [](CMainFrame&, int) {};
    parts.runModal = [](QDialog&) { return int(QDialog::Rejected); };
    parts.frame.dialogs = std::make_unique<ProgramDialogs>();
    parts.frame.fileDialogs = std::make_unique<ProgramFileDialogs>();
    auto panels = std::make_unique<ProgramPanels>();
    InstallMovieMaker(*panels);
    parts.frame.panels = std::move(panels);
    return parts;
}
