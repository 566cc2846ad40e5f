/*
 * Starts the whole program and checks how commands and tool choices show, hide, mark and place its
 * tool panels. The fixture opens one 640 x 480 picture, and each panel is fetched through the
 * frame's Panel lookup and cast to its window class. The placement tests resize the frame, open a
 * picture of another size and let pending events run, because the rectangles from FrameRoom are
 * only worth comparing once the windows are laid out.
 */
#include "dialogs/ColourRangePanel.h"
#include "dialogs/DialogControls.h"
#include "dialogs/GradientStrip.h"
#include "dialogs/ProgramDialogs.h"
#include "dialogs/ProgramPanels.h"
#include "dialogs/RedEyeStrip.h"
#include "dialogs/StretchPanel.h"

#include "AppFakes.h"
#include "ProgramPanelFakes.h"
#include "ProgramTest.h"
#include "QtTestApp.h"
#include "TestSupport.h"
#include "res/CommandIds.h"
#include "res/ResourceIds.h"
#include "shell/Settings.h"
#include "shell/qt/DocManager.h"
#include "shell/qt/MainFrame.h"
#include "shell/qt/ProgramParts.h"

#include <QFontMetrics>
#include <QLabel>
#include <QScreen>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

namespace {

// The program as a user starts it, with the program's panels and dialogs, and one new
// 640 x 480 picture.
class ToolPanelsInFrame : public ProgramTest {
protected:
    void SetUp() override {
        // A fatal failure inside a helper returns from that helper alone. The wrapper makes it end
        // SetUp too, before NewPicture needs a running program.
        ASSERT_NO_FATAL_FAILURE(StartProgram(WithProgramWindows(QuietParts())));
        doc = NewPicture(640, 480);
        ASSERT_NE(doc, nullptr);
    }
    // Gives null both when the frame has no such panel and when the panel is of another class, so
    // one null check in a test covers both.
    template <class Window> Window* panel(PanelKind kind) {
        return qobject_cast<Window*>(frame->Panel(kind));
    }

    CVemoDoc* doc = nullptr;
};

TEST_F(ToolPanelsInFrame, StartUpMakesTheStripsHiddenAndTheColourRangePanelWaits) {
    auto* gradient = panel<CDlg_GradientBucket>(PanelKind::Gradient);
    auto* stretch = panel<CDlg_FaceTrans>(PanelKind::FaceTrans);
    auto* redEye = panel<Dlg_RedEyes>(PanelKind::RedEye);
    ASSERT_NE(gradient, nullptr);
    ASSERT_NE(stretch, nullptr);
    ASSERT_NE(redEye, nullptr);
    for (QWidget* window : {static_cast<QWidget*>(gradient), static_cast<QWidget*>(stretch),
                            static_cast<QWidget*>(redEye)}) {
        EXPECT_FALSE(window->isVisible());
        EXPECT_EQ(window->parentWidget(), frame);
        EXPECT_TRUE(window->windowFlags() & Qt::Tool);
    }

    // Panel only looks a window up: the result stays null until the document's command has made
    // the panel.
    EXPECT_EQ(frame->Panel(PanelKind::ColourRange), nullptr);
    doc->OnSelectColorRange();
    auto* range = panel<CDlg_Find_SimPixelArea>(PanelKind::ColourRange);
    ASSERT_NE(range, nullptr);
    EXPECT_TRUE(range->isVisible());
    EXPECT_EQ(range->parentWidget(), frame);
    // Hidden, not destroyed, so the second command has to find this window and show it again.
    range->hide();
    doc->OnSelectColorRange();
    EXPECT_EQ(frame->Panel(PanelKind::ColourRange), range) << "a second command makes none";
    EXPECT_TRUE(range->isVisible());

    // The document's count text reaches the panel's label, not a window caption.
    doc->SelectColorRange(Point{5, 5});
    // 640 x 480 is 307200, so the pixel at (5, 5) of the blank picture matches the whole picture.
    // The check leaves open what follows the count in the label.
    EXPECT_TRUE(range->CountLabel()->text().startsWith(QStringLiteral("픽셀수 307200")));
    EXPECT_EQ(range->windowTitle(), QStringLiteral("      색상범위 영역지정"));
}

TEST_F(ToolPanelsInFrame, TheToolChoiceSetsThePanelsIconsAndHidesTheGradientStrip) {
    auto* stretch = panel<CDlg_FaceTrans>(PanelKind::FaceTrans);
    auto* redEye = panel<Dlg_RedEyes>(PanelKind::RedEye);
    auto* gradient = panel<CDlg_GradientBucket>(PanelKind::Gradient);
    ASSERT_TRUE(stretch && redEye && gradient);

    frame->ExecuteCommand(Cmd::kStretchSqueeze);
    ASSERT_TRUE(stretch->isVisible());
    EXPECT_EQ(frame->m_nCurTool, Cmd::kStretchSqueeze);
    EXPECT_EQ(stretch->ToolButtonIcon(0), Icon::kRectSelection);
    // The choice comes as a command and not as a click on the panel, yet the panel's first button
    // must turn to its pushed icon.
    frame->ExecuteCommand(Cmd::kRectSelection);
    EXPECT_EQ(stretch->ToolButtonIcon(0), Icon::kRectSelectionDown);
    frame->ResetToolButtons();
    EXPECT_EQ(stretch->ToolButtonIcon(0), Icon::kRectSelection);
    EXPECT_EQ(stretch->ToolButtonIcon(1), Icon::kStretchSqueeze);
    EXPECT_EQ(stretch->ToolButtonIcon(2), Icon::kStretchPanelButton3);
    EXPECT_TRUE(stretch->isVisible()) << "tool choices leave the stretch panel up";

    // The red-eye command works as a switch: it shows the strip without becoming the current tool,
    // and the second call below hides the strip. The stretch and gradient commands do become the
    // current tool.
    frame->ExecuteCommand(Cmd::kRedEye);
    ASSERT_TRUE(redEye->isVisible());
    EXPECT_NE(frame->m_nCurTool, Cmd::kRedEye);
    frame->ExecuteCommand(Cmd::kEllipseSelection);
    EXPECT_EQ(redEye->ToolButtonIcon(0), Icon::kEllipseSelectionDown);
    frame->ResetToolButtons();
    EXPECT_EQ(redEye->ToolButtonIcon(0), Icon::kEllipseSelection);
    frame->ExecuteCommand(Cmd::kRedEye);
    EXPECT_FALSE(redEye->isVisible());

    frame->ExecuteCommand(Cmd::kGradient);
    ASSERT_TRUE(gradient->isVisible());
    EXPECT_EQ(frame->m_nCurTool, Cmd::kGradient);
    frame->ExecuteCommand(Cmd::kRectSelection);
    EXPECT_FALSE(gradient->isVisible()) << "any tool choice hides the gradient strip";
}

TEST_F(ToolPanelsInFrame, TheBarsOptionCaptionShowsAllItsLetters) {
    doc->OnSelectMagicWand();
    // Found by its text among the frame's labels, so a changed caption text fails at the null
    // check and not at the size checks.
    QLabel* caption = nullptr;
    for (QLabel* label : frame->findChildren<QLabel*>())
        if (label->text() == QStringLiteral("포함한계치")) caption = label;
    ASSERT_NE(caption, nullptr);
    const QFontMetrics metrics(caption->font());
    // Measured in the label's own font: a label narrower than the text's advance or lower than the
    // line height would cut letters off.
    EXPECT_GE(caption->width(), metrics.horizontalAdvance(caption->text()));
    EXPECT_GE(caption->height(), metrics.height());
}

// Where a shown window stands on the screen, its frame at least its client.
QRect placeOf(const QWidget* window) {
    // For a window, pos() is the corner of its frame while size() leaves the frame out. The
    // rectangle therefore starts at the frame and is as large as the client.
    return QRect(window->pos(), window->size());
}

TEST_F(ToolPanelsInFrame, ToolWindowsStayOnTheScreenOffTheMenuBarAndOffASmallPicture) {
    const QRect screen = frame->screen()->availableGeometry();
    frame->setGeometry(screen.left(), screen.top() + 30, 420, 420);
    frame->show();
    // OpenNewDocument takes the size of the new picture from these frame fields, so they are set
    // before the call.
    frame->m_nNewWidth = 100;
    frame->m_nNewHeight = 80;
    CVemoDoc* small = frame->Documents().OpenNewDocument();
    ASSERT_NE(small, nullptr);
    QCoreApplication::processEvents();
    const WindowRoom room = FrameRoom(*frame);
    ASSERT_FALSE(room.menuBar.isEmpty());
    ASSERT_FALSE(room.picture.isEmpty());
    // Holds the test to its case: the picture is 100 wide in a frame of 420, so the panels have
    // somewhere to go beside it.
    ASSERT_LT(room.picture.width(), 150);

    small->OnSelectColorRange();
    auto* range = panel<CDlg_Find_SimPixelArea>(PanelKind::ColourRange);
    ASSERT_TRUE(range && range->isVisible());
    frame->ExecuteCommand(Cmd::kStretchSqueeze);
    auto* stretch = panel<CDlg_FaceTrans>(PanelKind::FaceTrans);
    ASSERT_TRUE(stretch && stretch->isVisible());
    for (QWidget* window : {static_cast<QWidget*>(range), static_cast<QWidget*>(stretch)}) {
        const QRect place = placeOf(window);
        EXPECT_TRUE(screen.contains(place)) << window->windowTitle().toStdString();
        EXPECT_FALSE(place.intersects(room.menuBar)) << window->windowTitle().toStdString();
        EXPECT_FALSE(place.intersects(room.picture)) << window->windowTitle().toStdString();
    }
}

TEST_F(ToolPanelsInFrame, TheFreeTransformStripLeavesThePicturesCornersFree) {
    const QRect screen = frame->screen()->availableGeometry();
    frame->setGeometry(screen);
    frame->show();
    frame->m_nNewWidth = 3000;
    frame->m_nNewHeight = 2000;
    CVemoDoc* big = frame->Documents().OpenNewDocument();
    ASSERT_NE(big, nullptr);
    QCoreApplication::processEvents();
    QWidget* strip = frame->Panel(PanelKind::FreeTransform);
    ASSERT_NE(strip, nullptr);
    // Where the rule would put it with a taller bar: on the picture's top-left corner.
    strip->move(FrameRoom(*frame).picture.topLeft());
    // The command has to move the strip away again, since the point it was just put on lies inside
    // one of the corner squares checked below.
    big->OnFreeTransformDistort();
    QCoreApplication::processEvents();
    ASSERT_TRUE(strip->isVisible());
    // Measured again with the strip up, so that the checks use the layout as it stands now and not
    // the one the strip was placed by.
    const WindowRoom room = FrameRoom(*frame);
    ASSERT_FALSE(room.picture.isEmpty());
    // Each corner of p gets a square of 24 x 24 around it that the strip must not touch: a corner
    // at (100, 50) gives the square from (88, 38) to (111, 61).
    const QRect& p = room.picture;
    const QRect place = placeOf(strip);
    EXPECT_TRUE(screen.contains(place));
    EXPECT_FALSE(place.intersects(room.menuBar));
    // At 1:1 the big picture fills the view; its visible corners are where the frame's
    // corners are gripped, scrolled to one after the other.
    for (const QPoint& corner : {p.topLeft(), p.topRight(), p.bottomLeft(), p.bottomRight()})
        EXPECT_FALSE(place.intersects(QRect(corner - QPoint(12, 12), QSize(24, 24))))
            << corner.x() << "," << corner.y();
}

} // namespace
