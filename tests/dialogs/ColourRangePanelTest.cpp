/*
 * Tests the panel that selects pixels by their distance from a sample colour, first against fakes
 * and at the end inside the program's own frame. A canvas click or the colour chooser sets the
 * sample, the slider or the value box sets the tolerance, and a click, a slider release or Enter
 * runs the selection through the document. The sample and the current tool live in the frame,
 * which is why the tests look there as well as at the mask. A mask entry is 1 for a selected pixel
 * and 0 for an unselected one.
 */
#include "AppFakes.h"
#include "ProgramPanelFakes.h"
#include "ProgramTest.h"
#include "ToolPanelFrame.h"

#include "dialogs/ColourRangePanel.h"
#include "dialogs/ProgramDialogs.h"
#include "res/ControlIds.h"
#include "shell/qt/DocManager.h"
#include "shell/qt/MainFrame.h"
#include "shell/qt/ShadeButton.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QSlider>
#include <QTest>

#include <gtest/gtest.h>

namespace {

namespace ColourRangeId = ColourRangePanelId;

// The three channels are equal, so the distance of a test pixel is easy to add up by hand.
constexpr ColorRef kGrey = MakeColorRef(128, 128, 128);

// One document filled with colour, and the panel attached to it as its colour-range panel. The
// colour chooser passed to the panel captures this, so a Panel has to stay where it was built. The
// chooser notes the seed it was given and answers with chosen.
struct Panel {
    explicit Panel(ColorRef colour = kGrey) : docs(1, colour) {
        panel = docs.Keep(PanelKind::ColourRange,
                          new CDlg_Find_SimPixelArea(
                              {.settings = docs.frame, .tools = docs.frame, .windows = docs.frame},
                              QFont(), QFont(),
                              [this](ColorRef seed) {
                                  seeds.push_back(seed);
                                  return chosen;
                              },
                              nullptr));
    }
    CVemoDoc& doc() { return docs.Doc(); }
    // A click of the colour-range tool on the canvas, in canvas pixels from the top.
    void clickCanvas(int x, int y) { doc().SelectColorRange(Point{x, y}); }
    // Setting the value only moves the thumb; the mouse release is what makes the panel take the
    // tolerance and run the selection.
    void releaseSliderAt(int value) {
        panel->ToleranceSlider()->setValue(value);
        QTest::mouseRelease(panel->ToleranceSlider(), Qt::LeftButton);
    }
    QString count() const { return panel->CountLabel()->text(); }

    PanelDocuments docs;
    CDlg_Find_SimPixelArea* panel;
    // Empty by default, which the panel sees as a colour dialog that was cancelled.
    std::optional<ColorRef> chosen;
    std::vector<ColorRef> seeds;
};

TEST(ColourRangePanel, ALayerAllInTheSampleIsSelectedWholeAndCounted) {
    Panel p;
    EXPECT_EQ(p.count(), QStringLiteral("픽셀수"));
    EXPECT_EQ(p.panel->windowTitle(), QStringLiteral("      색상범위 영역지정"));
    EXPECT_TRUE(p.panel->windowFlags() & Qt::WindowCloseButtonHint);
    EXPECT_EQ(p.panel->Tolerance(), 10);
    EXPECT_EQ(p.panel->ValueBox()->currentText(), QStringLiteral("10"));

    p.doc().OnSelectColorRange();
    ASSERT_TRUE(p.panel->isVisible());
    EXPECT_EQ(p.docs.frame.m_nCurTool, Cmd::kColourRangeTool);
    EXPECT_EQ(CountMask(p.doc(), 1), 0) << "the command starts from nothing selected";

    p.clickCanvas(100, 100);
    EXPECT_EQ(p.docs.frame.m_crRangeSample, kGrey);
    // The layer is one flat grey, so the sample matches all 640 * 480 = 307200 pixels, the figure
    // that the label shows as 100.00 percent.
    EXPECT_EQ(CountMask(p.doc(), 1), 640 * 480);
    // The count text as the document writes it, eleven blanks included.
    EXPECT_EQ(p.count(), QStringLiteral("픽셀수 307200   (100.00)%           "));
    EXPECT_TRUE(p.doc().SelectionActive());
}

TEST(ColourRangePanel, TheToleranceBoundsTheSumOfTheThreeDifferences) {
    Panel p;
    LayerRecord& layer = p.docs.Layer();
    // The distance is the sum over the three channels: 1 + 0 + 0 = 1 here, 3 * 100 = 300 and 3 *
    // 85 = 255 for the next two pixels.
    SetLayerPixel(layer, 1, 0, 129, 128, 128); // distance 1
    SetLayerPixel(layer, 2, 0, 228, 228, 228); // distance 300
    SetLayerPixel(layer, 3, 0, 213, 213, 213); // distance 255
    p.doc().CommitLayer(p.doc().CurLayer());
    p.doc().OnSelectColorRange();

    p.releaseSliderAt(0);
    // Layer rows are stored from the bottom up while canvas rows count from the top, so layer row
    // 0 is canvas row 479.
    p.clickCanvas(0, 479); // the bottom row's first pixel: the grey itself
    EXPECT_EQ(CountMask(p.doc(), 1), 640 * 480 - 3) << "tolerance 0: the exact colour only";

    p.releaseSliderAt(255);
    EXPECT_EQ(p.panel->ValueBox()->currentText(), QStringLiteral("255"));
    const ImageState& s = p.doc().State();
    // At 255 the pixels at distance 1 and 255 join the grey, because the limit itself is included.
    // Only the one at 300 stays out.
    EXPECT_EQ(CountMask(p.doc(), 1), 640 * 480 - 1);
    // The mask has the row order of the layer, so in the bottom row the index is simply x.
    EXPECT_EQ(s.selectionMask[2], 0) << "300 is past the limit";
    EXPECT_EQ(s.selectionMask[3], 1);
}

TEST(ColourRangePanel, AddPickKeepsTheFirstRegionAndTheSliderRerunsOnTheSample) {
    Panel p;
    LayerRecord& layer = p.docs.Layer();
    // Three bars of ten pixels lie side by side in the bottom row: full red, blue, and a red that
    // is 20 darker. Everything else stays grey.
    for (int x = 0; x < 10; ++x)
        SetLayerPixel(layer, x, 0, 255, 0, 0); // red, bottom row
    for (int x = 10; x < 20; ++x)
        SetLayerPixel(layer, x, 0, 0, 0, 250); // blue
    for (int x = 20; x < 30; ++x)
        SetLayerPixel(layer, x, 0, 235, 0, 0); // red, 20 off
    p.doc().CommitLayer(p.doc().CurLayer());
    p.doc().OnSelectColorRange();

    p.clickCanvas(0, 479);
    // With the starting tolerance of 10 the darker red, 255 - 235 = 20 away, is not taken.
    EXPECT_EQ(CountMask(p.doc(), 1), 10);
    QTest::mouseClick(p.panel->Button(ColourRangeId::kAddPick), Qt::LeftButton);
    // Mode 1 adds each run to the mask that is already there; mode 0 replaces it.
    EXPECT_EQ(p.panel->m_nMode, 1);
    p.clickCanvas(10, 479);
    EXPECT_EQ(CountMask(p.doc(), 1), 20) << "the red stays beside the blue";

    // Releasing the slider at 40 runs again on the stored blue sample with the new
    // tolerance, still adding: the far red does not join.
    QTest::mouseClick(p.panel->Button(ColourRangeId::kPick), Qt::LeftButton);
    EXPECT_EQ(p.panel->m_nMode, 0);
    p.releaseSliderAt(40);
    EXPECT_EQ(p.panel->ValueBox()->currentText(), QStringLiteral("40"));
    // Full red is 255 + 250 = 505 away from the blue sample, far beyond 40, so neither red bar can
    // come in by distance.
    EXPECT_EQ(CountMask(p.doc(), 1), 10) << "pick replaces: only the blue";
    EXPECT_EQ(p.doc().State().selectionMask[10], 1);

    // Pure red chosen in the colour dialog: the next release selects around red, not
    // around the clicked blue.
    p.chosen = MakeColorRef(255, 0, 0);
    // This spot on the panel's own area is the colour swatch. The click calls the chooser, which
    // the single entry in seeds confirms.
    QTest::mouseClick(p.panel, Qt::LeftButton, {}, QPoint(25, 20));
    ASSERT_EQ(p.seeds.size(), 1u);
    EXPECT_EQ(p.docs.frame.m_crRangeSample, MakeColorRef(255, 0, 0));
    p.releaseSliderAt(40);
    // The full red is at distance 0 and the darker one at 20, which gives 10 + 10 pixels.
    EXPECT_EQ(CountMask(p.doc(), 1), 20) << "both reds, within 40";
    EXPECT_EQ(p.doc().State().selectionMask[25], 1);
    EXPECT_EQ(p.doc().State().selectionMask[15], 0);

    // A drag of the thumb that is not let go changes nothing.
    p.panel->ToleranceSlider()->setValue(3);
    EXPECT_EQ(CountMask(p.doc(), 1), 20);
    // The box still shows the last released value, so thumb position and tolerance can differ
    // during a drag.
    EXPECT_EQ(p.panel->ValueBox()->currentText(), QStringLiteral("40"));
}

TEST(ColourRangePanel, CancelDropsWhatThePanelSelectedAndResetDropsItAndTheTool) {
    Panel p;
    p.doc().OnSelectColorRange();
    p.clickCanvas(0, 0);
    ASSERT_EQ(CountMask(p.doc(), 1), 640 * 480);

    // Opening the panel and clicking have already moved both counters, so the checks compare
    // against the values read just before the button is pressed.
    const int releases = p.docs.views[0]->selectionReleases;
    const int resets = p.docs.frame.toolResets;
    QTest::mouseClick(p.panel->Button(ColourRangeId::kCancel), Qt::LeftButton);
    EXPECT_FALSE(p.panel->isVisible());
    EXPECT_EQ(p.docs.views[0]->selectionReleases, releases + 1);
    EXPECT_EQ(p.docs.frame.toolResets, resets + 1);
    // -1 means that no tool is current.
    EXPECT_EQ(p.docs.frame.m_nCurTool, -1);

    // The command shows the hidden panel again and makes its tool current, so reset starts from
    // the same state as cancel did.
    p.doc().OnSelectColorRange();
    p.clickCanvas(0, 0);
    QTest::mouseClick(p.panel->Button(ColourRangeId::kReset), Qt::LeftButton);
    EXPECT_EQ(CountMask(p.doc(), 1), 0);
    EXPECT_EQ(p.docs.frame.m_nCurTool, -1);
    // Unlike cancel, reset leaves the panel open.
    EXPECT_TRUE(p.panel->isVisible());

    // Escape only hides; the close box the same.
    QTest::keyClick(p.panel, Qt::Key_Escape);
    EXPECT_FALSE(p.panel->isVisible());
}

TEST(ColourRangePanel, APickRunStartsWithThePanelsReset) {
    Panel p;
    p.doc().OnSelectColorRange();
    // Read after the command and before the click, so that the differences below come from the
    // pick run alone.
    const int releases = p.docs.views[0]->selectionReleases;
    const int resets = p.docs.frame.toolResets;
    p.clickCanvas(0, 0);
    // The view's selection goes and the tool buttons are reset before the new one is made.
    EXPECT_EQ(p.docs.views[0]->selectionReleases, releases + 1);
    EXPECT_EQ(p.docs.frame.toolResets, resets + 1);
    // The reset takes the current tool away, so the run has to set it again afterwards. With the
    // two steps swapped, the next canvas click would no longer belong to this tool.
    EXPECT_EQ(p.docs.frame.m_nCurTool, Cmd::kColourRangeTool) << "the tool is current again";
    EXPECT_EQ(CountMask(p.doc(), 1), 640 * 480);

    // Adding keeps what is there: no reset.
    QTest::mouseClick(p.panel->Button(ColourRangeId::kAddPick), Qt::LeftButton);
    p.clickCanvas(0, 0);
    // Still one more than at the start: the second click, in add mode, released nothing.
    EXPECT_EQ(p.docs.views[0]->selectionReleases, releases + 1);
}

TEST(ColourRangePanel, EnterInTheValueBoxTakesTheTypedTolerance) {
    Panel p;
    p.doc().OnSelectColorRange();
    p.clickCanvas(0, 0);
    QComboBox* box = p.panel->ValueBox();
    const struct {
        const char* typed;
        int tolerance;
        const char* shown;
    } cases[] = {{"40", 40, "40"}, {"999", 255, "255"}, {"-3", 0, "0"}, {"abc", 0, "0"}};
    for (const auto& c : cases) {
        box->setFocus();
        // Selecting the old text first makes the keys replace it; otherwise "40" would be added to
        // what the box already shows.
        box->lineEdit()->selectAll();
        QTest::keyClicks(box, c.typed);
        QTest::keyClick(box, Qt::Key_Return);
        EXPECT_TRUE(p.panel->isVisible()) << c.typed << ": Enter there does not end the panel";
        EXPECT_EQ(p.panel->Tolerance(), c.tolerance) << c.typed;
        EXPECT_EQ(p.panel->ValueBox()->currentText(), QString::fromUtf8(c.shown)) << c.typed;
    }
    // An editable QComboBox adds the text as an entry on Enter unless told otherwise.
    EXPECT_EQ(p.panel->ValueBox()->count(), 0) << "typed values are not kept as entries";
    // The layer is all grey, so even the last tolerance, 0, selects the whole of it.
    EXPECT_EQ(CountMask(p.doc(), 1), 640 * 480) << "the run was made again";
}

TEST(ColourRangePanel, ATextLayerIsRefusedWithTheSelectionKept) {
    Panel p;
    p.doc().OnSelectColorRange();
    p.clickCanvas(0, 0);
    ASSERT_EQ(CountMask(p.doc(), 1), 640 * 480);
    const int text = AddTestTextLayer(p.doc());
    ASSERT_NE(text, kNoLayer);
    p.docs.frame.prompter.messages.clear();
    // Counted again after the text layer is added, so the comparison covers the slider release and
    // nothing earlier.
    const int64_t before = CountMask(p.doc(), 1);
    p.releaseSliderAt(20);
    EXPECT_EQ(CountMask(p.doc(), 1), before);
    ASSERT_EQ(p.docs.frame.prompter.messages.size(), 1u);
    EXPECT_EQ(p.docs.frame.prompter.messages[0],
              u"현재는 [글] 혹은 [말풍선] 레이어. \n\r레이어창에서 다른 레이어 선택");
}

// The colour-range command in the program's own frame, with real views and menus, on a
// new 640 x 480 picture.
class ColourRangeInFrame : public ProgramTest {
protected:
    void SetUp() override {
        // A fatal failure inside StartProgram would only leave that function. The wrapper ends
        // SetUp too, before a picture is asked of a frame that did not start.
        ASSERT_NO_FATAL_FAILURE(StartProgram(WithProgramWindows(QuietParts())));
        doc = NewPicture(640, 480);
        ASSERT_NE(doc, nullptr);
    }
    bool enabled(int id) { return frame->UpdateCommand(id).enabled; }
    // What the user sees of the selection: the title, 선택반전 and the selection tools.
    void expectNoSelectionShown(const std::u16string& title) {
        // Comparing with a title taken earlier catches a leftover of any kind; the next check
        // names the selection mark in particular.
        EXPECT_EQ(doc->GetTitle(), title);
        EXPECT_EQ(doc->GetTitle().find(u"영역선택중"), std::u16string::npos);
        EXPECT_FALSE(doc->SelectionActive());
        EXPECT_FALSE(enabled(Cmd::kSelectInvert));
        // Counts through the command ids, so it relies on the selection tools being numbered
        // without gaps from rectangle to polygon.
        for (int tool = Cmd::kRectSelection; tool <= Cmd::kPolygonSelection; ++tool)
            EXPECT_TRUE(enabled(tool)) << tool;
    }

    CVemoDoc* doc = nullptr;
};

TEST_F(ColourRangeInFrame, EnterThenCancelLeavesTheTitleAndTheMenusAsBeforeThePanel) {
    ASSERT_TRUE(frame->ExecuteCommand(Cmd::kColourRangeSelection));
    auto* panel = qobject_cast<CDlg_Find_SimPixelArea*>(frame->Panel(PanelKind::ColourRange));
    ASSERT_NE(panel, nullptr);
    ASSERT_TRUE(panel->isVisible());
    // Taken with the panel open but before a run, so it is the title that cancel has to bring
    // back.
    const std::u16string title = doc->GetTitle();
    expectNoSelectionShown(title);

    // Enter in the value box runs the selection on the stored sample.
    panel->ValueBox()->setFocus();
    // No canvas click comes first, so this run depends on a sample already being stored in the
    // frame.
    QTest::keyClick(panel->ValueBox(), Qt::Key_Return);
    ASSERT_TRUE(doc->SelectionActive());
    EXPECT_NE(doc->GetTitle().find(u"영역선택중"), std::u16string::npos);
    EXPECT_TRUE(enabled(Cmd::kSelectInvert));

    QTest::mouseClick(panel->Button(ColourRangeId::kCancel), Qt::LeftButton);
    EXPECT_FALSE(panel->isVisible());
    expectNoSelectionShown(title);
    EXPECT_EQ(frame->m_nCurTool, -1);

    // Selecting nothing when nothing is selected must be harmless to the title and the menu
    // states.
    ASSERT_TRUE(frame->ExecuteCommand(Cmd::kSelectNone));
    expectNoSelectionShown(title);
    // A selection tool is then chosen as ever.
    ASSERT_TRUE(frame->ExecuteCommand(Cmd::kRectSelection));
    EXPECT_EQ(frame->m_nCurTool, Cmd::kRectSelection);
}

} // namespace
