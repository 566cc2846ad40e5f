#pragma once

#include <QApplication>

// The one application object that widget tests need, made on first use.
inline QApplication& TestApplication() {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "test_shell_qt";
    static char* argv[] = {name, nullptr};
    if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance())) return *app;
    // Never destroyed: at exit Qt's own globals may already be gone, and the application's
    // destructor would crash in them.
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}
