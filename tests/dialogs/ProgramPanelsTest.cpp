/*
 * Starts the program with its own panels and checks how the frame hands them out. The fixture
 * registers a counting factory for the movie maker before the program takes the panels over. The
 * test then asks the frame for three kinds, expects hidden children of the frame, and expects a
 * second request to return the same window. Last it clears the factory and deletes the panel,
 * after which a request gives null.
 */
#include "dialogs/ProgramPanels.h"
#include "dialogs/LayerDialog.h"

#include "AppFakes.h"
#include "ProgramTest.h"
#include "QtTestApp.h"
#include "TestSupport.h"
#include "shell/Settings.h"
#include "shell/qt/MainFrame.h"
#include "shell/qt/ProgramParts.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

namespace {

// The program as a user starts it, with the program's panels and a movie maker from a
// factory, as a later layer would give it.
class ProgramPanelsTest : public ProgramTest {
protected:
    void SetUp() override {
        AppParts parts = QuietParts();
        auto panels = std::make_unique<ProgramPanels>();
        panels->SetFactory(PanelKind::MovieMaker, [this](const PanelRoles& frame) -> QWidget* {
            ++moviesMade;
            return new TestMovieMaker(frame.ui.DialogOwner());
        });
        // Taken before the move empties the local pointer. The program owns the panels from then
        // on, and this one only borrows them.
        m_panels = panels.get();
        parts.frame.panels = std::move(panels);
        parts.frame.prompter = std::make_unique<ScriptedPrompter>();
        ASSERT_NO_FATAL_FAILURE(StartProgram(std::move(parts)));
    }

    ProgramPanels* m_panels = nullptr;
    int moviesMade = 0;
};

TEST_F(ProgramPanelsTest, EachKindComesFromItsMakerOnceAndHidden) {
    QWidget* layers = frame->CreatePanel(PanelKind::Layer);
    ASSERT_NE(dynamic_cast<CDlg_Layer*>(layers), nullptr);
    EXPECT_EQ(frame->GetLayerPanel(), dynamic_cast<LayerPanel*>(layers));

    QWidget* movie = frame->CreatePanel(PanelKind::MovieMaker);
    ASSERT_NE(dynamic_cast<TestMovieMaker*>(movie), nullptr);
    EXPECT_EQ(frame->GetMovieMaker(), dynamic_cast<MovieMakerWindow*>(movie));
    EXPECT_EQ(frame->CreatePanel(PanelKind::MovieMaker), movie) << "made once";
    EXPECT_EQ(moviesMade, 1);

    QWidget* brush = frame->CreatePanel(PanelKind::Brush);
    ASSERT_NE(brush, nullptr);
    EXPECT_TRUE(brush->windowFlags() & Qt::Tool);
    for (QWidget* panel : {layers, movie, brush}) {
        EXPECT_FALSE(panel->isVisible());
        EXPECT_EQ(panel->parentWidget(), frame);
    }

    // Without its factory there is no movie maker, and no window stands in for it.
    m_panels->SetFactory(PanelKind::MovieMaker, nullptr);
    // The window already made has to go first, since CreatePanel hands an existing one back and
    // the missing factory would not show.
    frame->DeletePanel(PanelKind::MovieMaker);
    EXPECT_EQ(frame->CreatePanel(PanelKind::MovieMaker), nullptr);
    EXPECT_EQ(frame->GetMovieMaker(), nullptr);
    EXPECT_EQ(moviesMade, 1);
}

} // namespace
