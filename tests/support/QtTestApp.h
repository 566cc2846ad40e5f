#pragma once

#include "platform/qt/GuardedApplication.h"

#include <QApplication>

#include <gtest/gtest.h>

#include <memory>

// The one application object that widget tests need, made on first use. It goes when the
// test program's run ends, before exit() tears down Qt's own globals (a static one would
// outlive them and crash on the way out).
inline QApplication& TestApplication() {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance())) return *app;
    static int argc = 1;
    static char name[] = "test_shell_qt";
    static char* argv[] = {name, nullptr};
    struct Owner : ::testing::Environment {
        std::unique_ptr<GuardedApplication> app;
        void TearDown() override { app.reset(); }
    };
    auto* owner = new Owner; // gtest owns environments
    owner->app = std::make_unique<GuardedApplication>(argc, argv);
    ::testing::AddGlobalTestEnvironment(owner);
    return *owner->app;
}
