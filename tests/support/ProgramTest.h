#pragma once

#include "FrameStandIns.h"
#include "QtTestApp.h"
#include "TestSupport.h"

#include "platform/Locations.h"
#include "shell/Settings.h"
#include "shell/qt/DocManager.h"
#include "shell/qt/MainFrame.h"
#include "shell/qt/ProgramParts.h"
#include "shell/qt/VemoApp.h"

#include <QDialog>
#include <QStringList>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>

// The program as a user starts it, in a private home that holds a settings file from the
// checkout's resources: a test picks the parts, starts it, and it ends with the test.
class ProgramTest : public ::testing::Test {
protected:
    // The application comes first, as in the program, so the parts a test makes find it.
    ProgramTest() { TestApplication(); }

    // The parts a test starts from, made quiet: no update check on the network, no splash,
    // and every modal dialog cancelled unless the test says otherwise.
    static AppParts QuietParts(AppParts parts = MakeProgramParts()) {
        parts.updateHook.reset();
        parts.runModal = [](QDialog&) { return int(QDialog::Rejected); };
        parts.showSplash = [](CMainFrame&, int) {};
        return parts;
    }

    // Puts a new T into a part's slot and hands back where it is, for the test to script.
    template <class T, class Slot> static T* Install(Slot& slot) {
        auto made = std::make_unique<T>();
        T* kept = made.get();
        slot = std::move(made);
        return kept;
    }

    void StartProgram(AppParts parts, const std::string& settingsFile = kSettingsFileName,
                      const QStringList& arguments = {QStringLiteral("brisca")}) {
        TestApplication();
        setenv("BRISCA_HOME", m_home.Path().c_str(), 1);
        Locations::RemoveTempFolder();
        std::filesystem::copy_file(std::string(BRISCA_SOURCE_DIR) + "/res/" + settingsFile,
                                   m_home.File(kSettingsFileName));
        FillLeftOutParts(parts.frame);
        m_app = std::make_unique<CVemoApp>(arguments, std::move(parts));
        ASSERT_EQ(m_app->InitInstance(), CVemoApp::Start::Running);
        frame = m_app->MainFrame();
    }

    // A new picture of width x height in white at 24 bits, as the new-image dialog makes it;
    // null when the frame refuses.
    CVemoDoc* NewPicture(int width, int height) {
        frame->m_nNewWidth = width;
        frame->m_nNewHeight = height;
        frame->m_nNewImageBits = 24;
        frame->m_nNewImageMode = 0;
        return frame->Documents().OpenNewDocument();
    }

    void TearDown() override {
        if (m_app) m_app->ExitInstance(0);
        m_app.reset();
        unsetenv("BRISCA_HOME");
    }

    ScratchDir m_home;
    std::unique_ptr<CVemoApp> m_app;
    CMainFrame* frame = nullptr;
};
