/*
 * Creates QApplication before CVemoApp, runs the event loop unless start-up failed, and ends
 * through ExitInstance either way.
 */
#include "shell/qt/VemoApp.h"

#include <QApplication>

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    CVemoApp app(QApplication::arguments(), AppParts{});
    const CVemoApp::Start start = app.InitInstance();
    if (start == CVemoApp::Start::Failed) return app.ExitInstance(1);
    const int code = QApplication::exec();
    return app.ExitInstance(code);
}
