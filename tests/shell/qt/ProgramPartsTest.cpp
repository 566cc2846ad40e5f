/*
 * Starts the whole program object with the parts MakeProgramParts builds, gives it a picture on
 * its command line, and checks that a canvas view shows it and that two web commands ask for their
 * windows. BRISCA_HOME names a scratch folder, filled with the settings file and the web folder
 * before the parts are made. A dialog sent to runModal is noted by class name and answered as
 * rejected, so the commands return at once and the names show what was asked for, in order.
 */
#include "shell/qt/ProgramParts.h"
#include "LongWorkWait.h"

#include "FrameStandIns.h"
#include "QtTestApp.h"
#include "TestSupport.h"
#include "document/VemoDoc.h"
#include "platform/Locations.h"
#include "res/CommandIds.h"
#include "shell/Settings.h"
#include "shell/qt/DocManager.h"
#include "shell/qt/MainFrame.h"
#include "shell/qt/VemoView.h"

#include <QDialog>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// The program as it starts for a user, with the update check and the modal windows
// scripted.
TEST(ProgramParts, APictureOpensInACanvasViewAndTheWebCommandsShowTheirWindows) {
    const std::string file = TestDataPath("jpeg/vgl_6434_0018a.bmp");
    ASSERT_TEST_DATA(file);
    TestApplication();
    ScratchDir home;
    setenv("BRISCA_HOME", home.Path().c_str(), 1);
    Locations::RemoveTempFolder();
    std::filesystem::copy_file(std::string(BRISCA_SOURCE_DIR) + "/res/" + kSettingsFileName,
                               home.File(kSettingsFileName));
    std::filesystem::copy(std::string(BRISCA_SOURCE_DIR) + "/res/web", home.File("web"));

    AppParts parts = MakeProgramParts();
    FillLeftOutParts(parts.frame);
    parts.updateHook.reset(); // no network in tests
    std::vector<std::string> modal;
    // Holds a reference to modal, which is declared before app and so outlives it.
    parts.runModal = [&](QDialog& dialog) {
        modal.push_back(dialog.metaObject()->className());
        return int(QDialog::Rejected);
    };
    parts.showSplash = [](CMainFrame&, int) {};
    const QString picture = QString::fromStdString(file);
    auto app = std::make_unique<CVemoApp>(QStringList{QStringLiteral("brisca"), picture},
                                          std::move(parts));
    ASSERT_EQ(app->InitInstance(), CVemoApp::Start::Running);
    CMainFrame& frame = *app->MainFrame();
    // Long work begun at the start has to end before the documents are counted.
    ASSERT_TRUE(WaitForLongWork(frame));

    ASSERT_EQ(frame.Documents().Documents().size(), 1u);
    auto* view = dynamic_cast<CVemoView*>(frame.GetActiveView());
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->GetDocument(), frame.Documents().Documents().front());

    EXPECT_TRUE(frame.UpdateCommand(Cmd::kGoWebSite).enabled);
    EXPECT_TRUE(frame.ExecuteCommand(Cmd::kGoWebSite));
    EXPECT_TRUE(frame.ExecuteCommand(Cmd::kCodecDownload));
    EXPECT_EQ(modal, (std::vector<std::string>{"CDlg_GoWeb", "CDlg_URL_2"}));

    // The program goes down while BRISCA_HOME is still set and its folder still exists; home is
    // destroyed at the end of the test.
    app->ExitInstance(0);
    app.reset();
    unsetenv("BRISCA_HOME");
}

} // namespace
