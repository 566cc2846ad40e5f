/*
 * Drives the red-eye strip with simulated clicks and keys and checks what reaches the document:
 * the undo position, the current tool, messages and one pixel. RedEyeStripBox builds a single
 * document in a reddish colour and a strip wired to the same frame, so a click on the strip and a
 * call on the document act on shared state. Tests write the selection straight into the document,
 * where convert finds it.
 */
#include "ToolPanelFrame.h"

#include "dialogs/RedEyeStrip.h"
#include "res/ControlIds.h"
#include "shell/qt/ShadeButton.h"

#include <QLineEdit>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

namespace RedEyeId = RedEyeStripId;

struct RedEyeStripBox {
    RedEyeStripBox() : docs(1, MakeColorRef(220, 40, 40)) {
        strip = docs.Keep(PanelKind::RedEye, new Dlg_RedEyes({.placement = docs.frame,
                                                              .longWork = docs.frame,
                                                              .windows = docs.frame,
                                                              .resources = docs.frame},
                                                             QFont(), nullptr));
    }
    CVemoDoc& doc() { return docs.Doc(); }
    void click(int id) { QTest::mouseClick(strip->Button(id), Qt::LeftButton); }
    void type(const QString& text) {
        strip->StrengthEdit()->selectAll();
        QTest::keyClicks(strip->StrengthEdit(), text);
    }
    int steps() { return doc().History().Position(); }
    // The red byte at the middle of the canvas.
    int redAtMiddle() {
        // A pixel takes three bytes with red last, so 320 * 3 + 2 is the red byte of column 320;
        // the row offset is widened to 64 bits before it is multiplied by the row size.
        const LayerRecord& r = docs.Layer();
        return r.colourRows[size_t(int64_t(240) * r.rowBytes + 320 * 3 + 2)];
    }
    // The circle selection as the canvas leaves it: its rectangle set.
    void selectCircle() { DocumentFixture::Selection(doc()) = Rect{300, 220, 340, 260}; }

    PanelDocuments docs;
    Dlg_RedEyes* strip;
};

TEST(RedEyeStrip, TheCommandShowsAndHidesItButNeverMakesItTheTool) {
    RedEyeStripBox s;
    EXPECT_EQ(s.strip->windowTitle(), QStringLiteral("      적안 제거"));
    EXPECT_EQ(s.strip->StrengthEdit()->text(), QStringLiteral("8"));
    // Emptied so that the comparison below sees only what the command itself selects, which is -1.
    s.docs.frame.selectedTools.clear();
    s.doc().OnRedEyeTool();
    EXPECT_TRUE(s.strip->isVisible());
    EXPECT_EQ(s.docs.frame.selectedTools, std::vector<int>{-1});
    EXPECT_NE(s.docs.frame.m_nCurTool, Cmd::kRedEye);
    s.doc().OnRedEyeTool();
    EXPECT_FALSE(s.strip->isVisible());

    s.doc().OnRedEyeTool();
    s.click(RedEyeId::kCircleSelect);
    EXPECT_EQ(s.docs.frame.m_nCurTool, Cmd::kEllipseSelection);
    EXPECT_EQ(s.docs.views[0]->focuses, 1);
    s.click(RedEyeId::kClose);
    EXPECT_FALSE(s.strip->isVisible());
}

// With nothing selected, convert only asks for a circle and records no step. With a selection, at
// strength 8, a red of 220 over green and blue of 40 becomes 32 + 44 = 76.
TEST(RedEyeStrip, ConvertRecordsTheRemovalAndEndsTheSelection) {
    RedEyeStripBox s;
    s.doc().OnRedEyeTool();
    const int start = s.steps();
    s.click(RedEyeId::kConvert);
    ASSERT_EQ(s.docs.frame.prompter.messages.size(), 1u);
    EXPECT_EQ(s.docs.frame.prompter.messages[0], u"눈동자 영역을 원형 선택하시오");
    EXPECT_EQ(s.steps(), start);

    s.selectCircle();
    const int releases = s.docs.views[0]->selectionReleases;
    s.click(RedEyeId::kConvert);
    EXPECT_EQ(s.steps(), start + 1);
    EXPECT_EQ(s.doc().StepName(s.steps()), u"적안 제거");
    EXPECT_EQ(s.docs.frame.m_nCurTool, -1);
    EXPECT_EQ(s.docs.views[0]->selectionReleases, releases + 1);
    // Strength 8 at the centre: red becomes 0.8 of min(green, blue) and 0.2 of itself.
    EXPECT_NEAR(s.redAtMiddle(), 0.8 * 40 + 0.2 * 220, 1.5);
}

TEST(RedEyeStrip, TheStrengthIsHeldToZeroToTen) {
    RedEyeStripBox s;
    s.type(QStringLiteral("15"));
    DocumentFixture::Selection(s.doc()) = Rect{300, 220, 340, 260}; // a rectangle passes as well
    s.click(RedEyeId::kConvert);
    EXPECT_EQ(s.strip->StrengthEdit()->text(), QStringLiteral("10"));
    EXPECT_NEAR(s.redAtMiddle(), 40, 1.5) << "strength 1.0";

    struct Case {
        const char* typed;
        bool up;
        const char* shown;
    };
    // The step comes before the limit: -4 goes up to -3 and is then held to 0, and the huge number
    // is still held to 10 after one step down. Text without a number counts as 0, so one step up
    // shows 1.
    for (const Case& c : {Case{"10", true, "10"}, Case{"0", false, "0"}, Case{"abc", true, "1"},
                          Case{"-4", true, "0"}, Case{"99999999999", false, "10"}}) {
        SCOPED_TRACE(c.typed);
        s.type(QString::fromUtf8(c.typed));
        QTest::mouseClick(s.strip->StrengthSpin()->Arrow(c.up), Qt::LeftButton);
        EXPECT_EQ(s.strip->StrengthEdit()->text(), QString::fromUtf8(c.shown));
    }
}

TEST(RedEyeStrip, StartImageUndoesTheNewestStepWhateverItIs) {
    RedEyeStripBox s;
    const int start = s.steps();
    // A step foreign to the strip, below the one convert adds, so the second click on start image
    // has something else to take back.
    ASSERT_TRUE(s.doc().PushUndo(u"다른 단계", 0, -1));
    s.selectCircle();
    s.click(RedEyeId::kConvert);
    ASSERT_EQ(s.steps(), start + 2);
    s.click(RedEyeId::kStartImage);
    EXPECT_EQ(s.steps(), start + 1);
    s.click(RedEyeId::kStartImage);
    EXPECT_EQ(s.steps(), start);
}

} // namespace
