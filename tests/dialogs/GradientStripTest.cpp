/*
 * Drives the gradient strip through the document's tool command and through mouse and key input,
 * then checks the strip against the frame's fields for kind, colours and current tool. The command
 * works as a toggle on the current tool, so how often it is called matters. Hiding the strip keeps
 * the choices made in it. Escape hides it but leaves the tool current, while the close button and
 * Enter also end the tool.
 */
#include "ToolPanelFrame.h"

#include "dialogs/GradientStrip.h"
#include "shell/qt/ShadeButton.h"

#include <QCheckBox>
#include <QTest>

#include <gtest/gtest.h>

namespace {

struct GradientStripBox {
    GradientStripBox() {
        // One frame object serves as all three services, so the tests can read what the strip did
        // from docs.frame.
        strip = docs.Keep(PanelKind::Gradient,
                          new CDlg_GradientBucket(
                              {.tools = docs.frame, .placement = docs.frame, .windows = docs.frame},
                              QFont(), nullptr));
    }
    void openByCommand() { docs.Doc().OnToolGradient(); }
    PanelDocuments docs;
    CDlg_GradientBucket* strip;
};

TEST(GradientStrip, StartsLinearWithBothColoursAndKeepsTheChoicesAcrossHiding) {
    GradientStripBox s;
    FrameServices& frame = s.docs.frame;
    // Kind 1 goes with the linear button and 2 with the mirrored one; colours 2 goes with the both
    // box and 1 with the foreground box.
    EXPECT_EQ(frame.m_nGradientKind, 1);
    EXPECT_EQ(frame.m_nGradientColors, 2);
    EXPECT_TRUE(s.strip->LinearButton()->isDown());
    EXPECT_FALSE(s.strip->MirroredButton()->isDown());
    EXPECT_TRUE(s.strip->BothBox()->isChecked());
    EXPECT_FALSE(s.strip->ForegroundBox()->isChecked());
    EXPECT_EQ(s.strip->windowTitle(), QStringLiteral("      그라디언트 채우기"));
    EXPECT_FALSE(s.strip->isVisible());
    EXPECT_FALSE(s.strip->windowFlags() & Qt::WindowCloseButtonHint);
    EXPECT_EQ(s.strip->pos(), QPoint(0, 90));

    s.openByCommand();
    ASSERT_TRUE(s.strip->isVisible());
    EXPECT_EQ(frame.m_nCurTool, Cmd::kGradient);

    // The checked box clicked again stays checked; the boxes act as a radio pair.
    QTest::mouseClick(s.strip->ForegroundBox(), Qt::LeftButton);
    QTest::mouseClick(s.strip->ForegroundBox(), Qt::LeftButton);
    EXPECT_TRUE(s.strip->ForegroundBox()->isChecked());
    EXPECT_FALSE(s.strip->BothBox()->isChecked());
    EXPECT_EQ(frame.m_nGradientColors, 1);

    QTest::mouseClick(s.strip->MirroredButton(), Qt::LeftButton);
    EXPECT_EQ(frame.m_nGradientKind, 2);
    EXPECT_TRUE(s.strip->MirroredButton()->isDown());
    EXPECT_FALSE(s.strip->LinearButton()->isDown());

    s.openByCommand(); // the gradient tool is current: the command hides the strip
    EXPECT_FALSE(s.strip->isVisible());
    s.openByCommand();
    EXPECT_TRUE(s.strip->isVisible());
    // The buttons and boxes must still agree with the frame's values after being hidden and shown.
    EXPECT_TRUE(s.strip->MirroredButton()->isDown());
    EXPECT_TRUE(s.strip->ForegroundBox()->isChecked());
    EXPECT_EQ(frame.m_nGradientKind, 2);
}

TEST(GradientStrip, CloseEndsTheToolWhileEscapeOnlyHides) {
    GradientStripBox s;
    FrameServices& frame = s.docs.frame;
    s.openByCommand();
    QTest::keyClick(s.strip, Qt::Key_Escape);
    EXPECT_FALSE(s.strip->isVisible());
    EXPECT_EQ(frame.m_nCurTool, Cmd::kGradient) << "a drag on the canvas still fills";

    s.openByCommand(); // the tool is still current: this ends it
    s.openByCommand();
    ASSERT_TRUE(s.strip->isVisible());
    // Counted just before the click, so resets from the earlier commands don't affect the
    // comparison.
    const int resets = s.docs.frame.toolResets;
    QTest::mouseClick(s.strip->CloseButton(), Qt::LeftButton);
    EXPECT_FALSE(s.strip->isVisible());
    EXPECT_EQ(frame.m_nCurTool, -1) << "no tool: a drag fills nothing";
    EXPECT_EQ(s.docs.frame.toolResets, resets + 1);

    // Enter is command 1, the close button.
    s.openByCommand();
    ASSERT_TRUE(s.strip->isVisible());
    QTest::keyClick(s.strip, Qt::Key_Return);
    EXPECT_FALSE(s.strip->isVisible());
    EXPECT_EQ(frame.m_nCurTool, -1);
}

} // namespace
