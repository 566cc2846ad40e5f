/*
 * Puts the program's parts together, hands them to the application object and runs the Qt event
 * loop if the start succeeds.
 */
#include "dialogs/OpenGuide.h"
#include "dialogs/ProgramDialogs.h"
#include "dialogs/ProgramPanels.h"
#include "movie/MovieMaker.h"
#include "platform/qt/FontAliases.h"
#include "platform/qt/GuardedApplication.h"
#include "platform/qt/QtMessageLog.h"
#include "platform/qt/QtTranslations.h"
#include "shell/qt/ProgramParts.h"
#include "shell/qt/VemoApp.h"

#include <QApplication>

int main(int argc, char** argv) {
    LoadFontAliases(); // before the first font is looked up
    GuardedApplication application(argc, argv);
    RouteQtMessagesToDebugLog();
    InstallKoreanQtTranslations();
    AppParts parts = MakeProgramParts();
    parts.frame.dialogs = std::make_unique<ProgramDialogs>();
    parts.frame.fileDialogs = std::make_unique<ProgramFileDialogs>();
    auto panels = std::make_unique<ProgramPanels>();
    // Must come before the move below, which leaves this pointer null.
    InstallMovieMaker(*panels);
    parts.frame.panels = std::move(panels);
    parts.openGuide = RunOpenGuide;
    // Declared after application, so it is destroyed first, while the Qt application still exists.
    CVemoApp app(QApplication::arguments(), std::move(parts));
    const CVemoApp::Start start = app.InitInstance();
    // Both ways out pass through ExitInstance, whose result becomes the process's exit code.
    if (start == CVemoApp::Start::Failed) return app.ExitInstance(1);
    const int code = QApplication::exec();
    return app.ExitInstance(code);
}
