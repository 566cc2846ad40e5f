#pragma once

#include <QApplication>

#include <functional>

// The program's application object. An allocation that fails in any window's event handler
// (a dialog's slider, a panel's paint, a timer) ends that one event, not the program with
// every open picture; the frame is told so it can say so.
class GuardedApplication : public QApplication {
public:
    GuardedApplication(int& argc, char** argv);
    ~GuardedApplication() override;

    // Called once per failed event, outside a paint; no one is told while a message shows.
    void SetOutOfMemory(std::function<void()> tell) { m_outOfMemory = std::move(tell); }
    bool notify(QObject* receiver, QEvent* event) override;

    // The running program's, or null when the application object is a plain one.
    static GuardedApplication* Instance();

private:
    std::function<void()> m_outOfMemory;
    bool m_telling = false;
};
