#pragma once

#include <QApplication>
#include <QTimer>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>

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

// How long the window's thread could not answer: a timer ticking every 10 ms on it, whose
// longest gap from Start to an end is the longest freeze.
class FreezeWatch {
public:
    using Clock = std::chrono::steady_clock;
    FreezeWatch() {
        m_ticks.setTimerType(Qt::PreciseTimer);
        m_ticks.setInterval(10);
        QObject::connect(&m_ticks, &QTimer::timeout, [this] {
            const Clock::time_point now = Clock::now();
            m_longest = std::max(m_longest, now - m_lastTick);
            m_lastTick = now;
        });
    }
    // Starts ticking, and answers the start's time.
    Clock::time_point Start() {
        m_ticks.start();
        m_lastTick = Clock::now();
        return m_lastTick;
    }
    // The longest freeze, in seconds, from the start up to end.
    double LongestUntil(Clock::time_point end) const {
        return std::chrono::duration<double>(std::max(m_longest, end - m_lastTick)).count();
    }

private:
    QTimer m_ticks;
    Clock::time_point m_lastTick;
    Clock::duration m_longest{};
};
