#pragma once

#include "DocumentFakes.h"
#include "QtTestApp.h"

#include "dialogs/ProgramDialogs.h"

#include <QApplication>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

// A fake frame whose commands open the program's real dialogs.
class ProgramFrame : public FakeFrame {
public:
    DialogServices& GetDialogs() override { return program; }
    ProgramDialogs program;
};

// Runs action on the modal dialog that opens next, once its event loop runs.
inline void OnNextDialog(std::function<void(QWidget*)> action) {
    QTimer::singleShot(0, [action] {
        QWidget* modal = QApplication::activeModalWidget();
        ASSERT_NE(modal, nullptr);
        action(modal);
    });
}

template <class Control> Control* ControlById(QWidget* dialog, int id) {
    return dialog->findChild<Control*>(QString::number(id));
}

// Open documents of the given sizes in one colour, each with a view, the first active.
struct OpenDocuments {
    explicit OpenDocuments(std::vector<std::pair<int, int>> sizes) {
        TestApplication();
        for (auto [w, h] : sizes) {
            docs.push_back(std::make_unique<CVemoDoc>(frame.DocumentRoles()));
            EXPECT_TRUE(MakeBlankDocument(*docs.back(), frame, w, h, 0x3366CC));
            views.push_back(std::make_unique<FakeView>(docs.back().get()));
            docs.back()->AddView(views.back().get());
        }
        frame.activeView = views[0].get();
    }
    ~OpenDocuments() { frame.activeView = nullptr; }
    ProgramFrame frame;
    std::vector<std::unique_ptr<CVemoDoc>> docs;
    std::vector<std::unique_ptr<FakeView>> views;
};
