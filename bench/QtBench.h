#pragma once

#include <QApplication>
#include <benchmark/benchmark.h>

// The benchmarks of real windows run inside an application, offscreen unless a platform is
// asked for. `after` runs once they are done, while the application still stands, to drop
// their windows and print the comparisons; `app` learns the application for the runs.
template <typename After>
int RunQtBenchmarks(int argc, char** argv, After after, QApplication** app = nullptr) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    int qtArgc = 1;
    char* qtArgv[] = {argv[0], nullptr};
    QApplication application(qtArgc, qtArgv);
    if (app) *app = &application;
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    after();
    return 0;
}
