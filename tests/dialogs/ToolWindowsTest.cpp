/*
 * Drives the brush, rotation, free-transform and path windows by clicks, keys and commands, and
 * checks what reaches the frame, its bar, the layer and the history. The base fixture starts the
 * program and fetches the windows. The derived ones open a document, note the history top and, for
 * rotation and free transform, the layer bytes, and only then run the command that shows the
 * window. Tests compare with that snapshot: OK adds one step, while cancelling brings the bytes
 * back and adds none. Turns run as long work, so tests wait for them before they read the result.
 */
#include "LongWorkWait.h"
#include "dialogs/BrushWindow.h"
#include "dialogs/FreeTransformStrip.h"
#include "dialogs/PathStrip.h"
#include "dialogs/ProgramDialogs.h"
#include "dialogs/ProgramPanels.h"
#include "dialogs/RotateWindow.h"

#include "AppFakes.h"
#include "DocumentFixture.h"
#include "ProgramPanelFakes.h"
#include "ProgramTest.h"
#include "QtTestApp.h"
#include "TestSupport.h"
#include "dialogs/DialogControls.h"
#include "document/VemoDoc.h"
#include "image/ZuGrim.h"
#include "res/CommandIds.h"
#include "res/DialogIds.h"
#include "res/ResourceIds.h"
#include "shell/Settings.h"
#include "shell/qt/DialogBar.h"
#include "shell/qt/DocManager.h"
#include "shell/qt/MainFrame.h"
#include "shell/qt/ProgramParts.h"
#include "shell/qt/ShadeButton.h"

#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QSlider>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

// The program as a user starts it, with its own tool windows and dialogs, a scripted
// prompter and no network.
class ToolWindowsTest : public ProgramTest {
protected:
    void SetUp() override {
        AppParts parts = QuietParts();
        parts.frame.panels = ProgramPanelsWithFakeMovieWindows();
        parts.frame.dialogs = std::make_unique<ProgramDialogs>();
        auto prompter = std::make_unique<ScriptedPrompter>();
        // The prompter writes its messages into the fixture's own vector, where a test can count,
        // read and clear them.
        prompter->log = &messages;
        // Taken before the move below gives the prompter away. Tests use this borrowed pointer to
        // queue answers and must not delete it.
        m_prompter = prompter.get();
        parts.frame.prompter = std::move(prompter);
        ASSERT_NO_FATAL_FAILURE(StartProgram(std::move(parts)));
        brush = qobject_cast<CDlg_SetBrush*>(frame->Panel(PanelKind::Brush));
        rotate = qobject_cast<DlgRotate*>(frame->Panel(PanelKind::Rotate));
        transform = qobject_cast<CDlg_FreeTransform*>(frame->Panel(PanelKind::FreeTransform));
        path = qobject_cast<CDlg_AnchorLine*>(frame->Panel(PanelKind::Path));
        // A window that was not made and one of another class both end up null here, and either
        // one stops the set-up.
        ASSERT_TRUE(brush && rotate && transform && path);
    }

    // Sets size and mode anew on each call, because the frame keeps these fields between
    // documents. The new document must be the active one on return, since the commands that follow
    // act on the active document.
    CVemoDoc* newDocument() {
        frame->m_nNewWidth = 640;
        frame->m_nNewHeight = 480;
        frame->m_nNewImageMode = 0;
        CVemoDoc* doc = frame->Documents().OpenNewDocument();
        QCoreApplication::processEvents();
        EXPECT_EQ(frame->GetActiveVemoDoc(), doc);
        return doc;
    }
    // A comparable snapshot of the current layer: colour rows, then the alpha plane, then the
    // size.
    static std::vector<uint8_t> layerBytes(const CVemoDoc& doc) {
        const LayerRecord& r = doc.State().layers[doc.CurLayer()];
        std::vector<uint8_t> bytes(r.colourRows.get(), r.colourRows.get() + r.colourBytes);
        bytes.insert(bytes.end(), r.alphaPlane.get(), r.alphaPlane.get() + r.alphaBytes);
        // Only the low byte of each goes in: 640 gives 128 and 480 gives 224. This tells a layer
        // from one with its sides swapped, whose planes could be equally long.
        bytes.push_back(uint8_t(r.width));
        bytes.push_back(uint8_t(r.height));
        return bytes;
    }
    // Paints a dark square into the middle of the current layer and commits it, so that
    // turns and resizes change pixels.
    static void markLayer(CVemoDoc& doc) {
        // Columns 100 to 299 and rows 200 to 279 become 20 in all three channels. The block lies
        // off the canvas centre sideways, so even a half turn moves it.
        LayerRecord& r = DocumentFixture::State(doc).layers[doc.CurLayer()];
        for (int y = 200; y < 280; ++y)
            for (int x = 100; x < 300; ++x)
                std::fill_n(r.colourRows.get() + int64_t(y) * r.rowBytes + x * 3, 3, uint8_t(20));
        // A dropped preview goes back to the committed layer, so without this the mark would be
        // lost at the first cancel.
        doc.CommitLayer(doc.CurLayer());
    }
    // The text arrives key by key, so a window that follows the edit also sees the stages between:
    // an empty field, then "4", then "45".
    void type(QLineEdit* edit, const QString& text) {
        edit->clear();
        QTest::keyClicks(edit, text);
    }
    QString barWidthText() const { return frame->GetDlgBar()->m_stcBrushWidth->text(); }
    int barBrushIcon() const { return frame->GetDlgBar()->IconNumber(Cmd::kBrushPanel); }

    ScriptedPrompter* m_prompter = nullptr;
    std::vector<std::u16string> messages;
    CDlg_SetBrush* brush = nullptr;
    DlgRotate* rotate = nullptr;
    CDlg_FreeTransform* transform = nullptr;
    CDlg_AnchorLine* path = nullptr;
};

TEST_F(ToolWindowsTest, StartUpMakesEachWindowOnceHiddenAndOwnedByTheFrame) {
    for (PanelKind kind :
         {PanelKind::Brush, PanelKind::Rotate, PanelKind::FreeTransform, PanelKind::Path}) {
        QWidget* window = frame->Panel(kind);
        EXPECT_FALSE(window->isVisible());
        EXPECT_EQ(window->parentWidget(), frame);
        EXPECT_TRUE(window->windowFlags() & Qt::Tool);
        EXPECT_EQ(frame->CreatePanel(kind), window) << "never made again";
    }
    // Only the brush window has a close box.
    EXPECT_TRUE(brush->windowFlags() & Qt::WindowCloseButtonHint);
    for (QWidget* window : std::initializer_list<QWidget*>{rotate, transform, path})
        EXPECT_FALSE(window->windowFlags() & Qt::WindowCloseButtonHint);
    EXPECT_EQ(brush->windowTitle(), QStringLiteral("     붓 굵기"));
    EXPECT_EQ(rotate->windowTitle(), QStringLiteral("      자유 회전"));
    EXPECT_EQ(transform->windowTitle(), QStringLiteral("      자유변형"));
    EXPECT_EQ(path->size(), QSize(300, 55));
    EXPECT_EQ(brush->size(), QSize(220, 170));
    // The frame must hold the brush window's rectangle from start-up on, before the window has
    // ever been shown.
    EXPECT_EQ(frame->m_rcBrushPanel, CMainFrame::WindowRect(brush));
}

TEST_F(ToolWindowsTest, MakingTheRotationWindowLeavesAnOpenPictureAlone) {
    // As start-up does when a picture was named on the command line.
    CVemoDoc* doc = newDocument();
    markLayer(*doc);
    const std::vector<uint8_t> before = layerBytes(*doc);
    const int steps = doc->History().Top();
    // Made directly, with the frame in all three roles, because CreatePanel would only hand back
    // the window from start-up. Setting the first angle of 0.0 must not count as a preview on the
    // open picture.
    auto* window = new DlgRotate({.tools = *frame, .placement = *frame, .windows = *frame},
                                 frame->m_fontNormal, frame);
    EXPECT_EQ(window->AngleEdit()->text(), QStringLiteral("0.0"));
    EXPECT_EQ(layerBytes(*doc), before);
    EXPECT_EQ(doc->History().Top(), steps);
    // As a child of the frame it would otherwise live on beside the frame's own rotation window
    // until the frame goes.
    delete window;
}

// ---- Brush window

TEST_F(ToolWindowsTest, BrushPresetSetsEveryDisplayAndStaysPushed) {
    frame->OnBrushPanel();
    ASSERT_TRUE(brush->isVisible());
    // The presets are numbered from 0 and stand for widths: number 0 is width 1, number 1 is width
    // 3 and number 3 is width 7.
    QTest::mouseClick(brush->Preset(3), Qt::LeftButton);
    EXPECT_EQ(brush->WidthEdit()->text(), QStringLiteral("7"));
    EXPECT_EQ(brush->WidthSlider()->value(), 7);
    EXPECT_EQ(frame->m_nBrushWidth, 7);
    EXPECT_EQ(barWidthText(), QStringLiteral("7"));
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(brush->Preset(i)->GetCheck(), i == 3) << i;

    // Clicking the pushed preset again keeps it pushed; typing and sliding leave it.
    QTest::mouseClick(brush->Preset(3), Qt::LeftButton);
    EXPECT_TRUE(brush->Preset(3)->GetCheck());
    // The width is now 4 while the preset for 7 stays pushed: the pushed preset tells which one
    // was clicked last, not which width is set.
    type(brush->WidthEdit(), QStringLiteral("4"));
    EXPECT_EQ(frame->m_nBrushWidth, 4);
    EXPECT_TRUE(brush->Preset(3)->GetCheck());
    QTest::mouseClick(brush->Preset(0), Qt::LeftButton);
    EXPECT_EQ(frame->m_nBrushWidth, 1);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(brush->Preset(i)->GetCheck(), i == 0) << i;
}

TEST_F(ToolWindowsTest, BrushModeReachesTheBarAtOnce) {
    frame->OnBrushPanel();
    // The mode goes to the frame with the click itself, without OK, and the bar's icon must change
    // in the same step.
    QTest::mouseClick(brush->PencilRadio(), Qt::LeftButton);
    EXPECT_EQ(frame->m_nBrushMode, 0);
    EXPECT_EQ(barBrushIcon(), Icon::kPencilTip);
    QTest::mouseClick(brush->BrushRadio(), Qt::LeftButton);
    EXPECT_EQ(frame->m_nBrushMode, 1);
    EXPECT_EQ(barBrushIcon(), Icon::kBrushTip);
}

TEST_F(ToolWindowsTest, BrushSliderCountsOnlyOnRelease) {
    frame->OnBrushPanel();
    QTest::mouseClick(brush->Preset(1), Qt::LeftButton); // 3
    QSlider* slider = brush->WidthSlider();
    // setSliderDown plays the press and the release of a drag. While the slider is down its own
    // value moves to 12, but frame, edit and bar keep the 3 of the preset; letting go applies the
    // 12 to all of them.
    slider->setSliderDown(true);
    slider->setValue(12);
    EXPECT_EQ(frame->m_nBrushWidth, 3);
    EXPECT_EQ(brush->WidthEdit()->text(), QStringLiteral("3"));
    EXPECT_EQ(barWidthText(), QStringLiteral("3"));
    slider->setSliderDown(false);
    EXPECT_EQ(frame->m_nBrushWidth, 12);
    EXPECT_EQ(brush->WidthEdit()->text(), QStringLiteral("12"));
    EXPECT_EQ(barWidthText(), QStringLiteral("12"));
}

TEST_F(ToolWindowsTest, TypedBrushWidthsReachTheFrameAsTyped) {
    frame->OnBrushPanel();
    // The frame takes the number the text starts with, and 0 if there is none, without a limit:
    // "9x" gives 9 and "-3" gives -3. The slider is held to its range, so 45 stands at 30, and 0
    // and -3 stand at 1. The bar repeats the raw text, even "abc".
    const struct {
        const char* typed;
        int width;
        int slider;
    } cases[] = {{"45", 45, 30}, {"abc", 0, 1}, {"9x", 9, 9}, {"-3", -3, 1}};
    for (const auto& c : cases) {
        type(brush->WidthEdit(), QString::fromUtf8(c.typed));
        EXPECT_EQ(frame->m_nBrushWidth, c.width) << c.typed;
        EXPECT_EQ(brush->WidthSlider()->value(), c.slider) << c.typed;
        EXPECT_EQ(barWidthText(), QString::fromUtf8(c.typed)) << c.typed;
    }
}

TEST_F(ToolWindowsTest, BrushWindowComesBackWhereItWasWithTheModeShown) {
    frame->OnBrushPanel();
    brush->move(brush->pos() + QPoint(40, 25));
    QCoreApplication::processEvents();
    const QRect before = brush->geometry();
    // OnBrushPanel works as a switch: this call hides the window and the next shows it. On
    // showing, the radio buttons must be set from the frame again, or they would still show the
    // brush mode after the 0 written in between.
    frame->OnBrushPanel();
    EXPECT_FALSE(brush->isVisible());
    frame->m_nBrushMode = 0; // as a settings file might leave it
    frame->OnBrushPanel();
    ASSERT_TRUE(brush->isVisible());
    EXPECT_EQ(brush->geometry(), before);
    EXPECT_TRUE(brush->PencilRadio()->isChecked());
    EXPECT_FALSE(brush->BrushRadio()->isChecked());

    // OK and Escape hide, with the state already in the frame.
    type(brush->WidthEdit(), QStringLiteral("6"));
    QTest::mouseClick(brush->OkButton(), Qt::LeftButton);
    EXPECT_FALSE(brush->isVisible());
    EXPECT_EQ(frame->m_nBrushWidth, 6);
    frame->OnBrushPanel();
    QTest::keyClick(brush, Qt::Key_Escape);
    EXPECT_FALSE(brush->isVisible());
}

// ---- Rotation window

class RotateWindowTest : public ToolWindowsTest {
protected:
    // The mark is committed before the snapshot is taken, so original is the marked layer and
    // steps is the history top just before the tool starts.
    void SetUp() override {
        ToolWindowsTest::SetUp();
        doc = newDocument();
        markLayer(*doc);
        original = layerBytes(*doc);
        steps = doc->History().Top();
        // The command does two things that tests rely on: it shows the window and makes free
        // rotation the current tool. OK and Cancel set the tool back to -1.
        frame->ExecuteCommand(Cmd::kFreeRotation);
        ASSERT_TRUE(rotate->isVisible());
        ASSERT_EQ(frame->m_nCurTool, Cmd::kFreeRotation);
    }
    // The document previews exactly angle when its frame has the corners of that turn.
    bool previews(double angle) const {
        Point corners[4];
        int width = 0, height = 0;
        // The corners are compared in order and without tolerance, against a turn of a 640 x 480
        // layer. The helper is therefore only good for the fixture's own document, not for others
        // a test opens.
        ZuGrim::CalcRotation(false, 640, 480, float(angle), corners, width, height);
        for (int k = 0; k < 4; ++k)
            if (!(doc->FrameCorners()[size_t(k)] == corners[k])) return false;
        return true;
    }
    // A turn runs as the frame's long work: the window takes input again at its end.
    void waitForTurn() { EXPECT_TRUE(WaitForLongWork(*frame)); }
    // Presses at a fixed point, moves to the target and lets go there. The move is built by hand
    // so that it reports the left button as held while no button changes, which is how Qt
    // describes a drag.
    void drag(QPoint to) {
        QTest::mousePress(rotate, Qt::LeftButton, Qt::NoModifier, QPoint(30, 110));
        QMouseEvent move(QEvent::MouseMove, QPointF(to), rotate->mapToGlobal(QPointF(to)),
                         Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(rotate, &move);
        QTest::mouseRelease(rotate, Qt::LeftButton, Qt::NoModifier, to);
    }

    // Enter in the angle edit ends with OK: the window hides and one turn is recorded.
    void okTurnsOnce() {
        QTest::keyClick(rotate->AngleEdit(), Qt::Key_Return);
        waitForTurn();
        EXPECT_FALSE(rotate->isVisible());
        // The exact turn runs as the frame's long work; its step comes at its end.
        EXPECT_TRUE(WaitForLongWork(*frame));
        // Counted from the steps member, so a test that keeps a turn and goes on must set steps
        // and original anew before it calls this again.
        EXPECT_EQ(doc->History().Top(), steps + 1);
        EXPECT_EQ(doc->StepName(doc->History().Position()), u"자유회전");
        EXPECT_EQ(frame->m_nCurTool, -1);
        EXPECT_NE(layerBytes(*doc), original);
    }

    CVemoDoc* doc = nullptr;
    std::vector<uint8_t> original;
    int steps = 0;
};

TEST_F(RotateWindowTest, EachWayOfSettingTheAngle) {
    QLineEdit* edit = rotate->AngleEdit();
    // Typed text stays as it is unless it is above the limit: "400" and the overflowing "1e400"
    // become 359. A negative angle previews from the other side, -90 as 360 - 90 = 270, and text
    // that gives no finite number previews 0. The arrows step by one degree and write one decimal:
    // from 0.0 the lower one wraps to 359.0, from -45.0 the upper one gives 315 + 1 = 316.0. At
    // 359 the upper one stays, shown without a decimal.
    const struct {
        const char* typed; // typed and previewed first
        int spin;          // then 0 none, -1 the upper arrow, +1 the lower
        const char* shown;
        double previewed;
    } cases[] = {
        {"400", 0, "359", 359},   {"-90", 0, "-90", 270},      {"359.0", -1, "359", 359},
        {"0.0", 1, "359.0", 359}, {"-45.0", -1, "316.0", 316}, {"nan", 0, "nan", 0},
        {"120", 0, "120", 120},   {"inf", 0, "inf", 0},        {"1e400", 0, "359", 359},
        {"0x10", 0, "0x10", 0},   {" 12.5", 0, " 12.5", 12.5},
    };
    for (const auto& c : cases) {
        type(edit, QString::fromUtf8(c.typed));
        QTest::mouseClick(rotate->PreviewButton(), Qt::LeftButton);
        waitForTurn();
        // Arrow(true) is the upper arrow, so the table's -1 is turned into true here.
        if (c.spin) QTest::mouseClick(rotate->AngleSpin()->Arrow(c.spin < 0), Qt::LeftButton);
        waitForTurn();
        EXPECT_EQ(edit->text(), QString::fromUtf8(c.shown)) << c.typed;
        EXPECT_TRUE(previews(c.previewed)) << c.typed;
    }

    // The targets lie 25 pixels from the dial's centre at (50, 40), and angles grow anticlockwise
    // from the right. The window works in whole degrees: straight up reads 89, straight left 179
    // and straight down 270.
    const struct {
        QPoint to;
        const char* shown;
        double angle;
    } drags[] = {{{75, 40}, "0.0", 0},
                 {{50, 15}, "89.0", 89},
                 {{25, 40}, "179.0", 179},
                 {{50, 65}, "270.0", 270}};
    for (const auto& d : drags) {
        drag(d.to);
        waitForTurn();
        EXPECT_EQ(edit->text(), QString::fromUtf8(d.shown)) << d.shown;
        EXPECT_TRUE(previews(d.angle)) << d.shown;
        EXPECT_FALSE(rotate->m_bDragging);
    }
}

TEST_F(RotateWindowTest, SpinReadsTheLastAppliedTextNotTheTypedOne) {
    type(rotate->AngleEdit(), QStringLiteral("10"));
    QTest::mouseClick(rotate->PreviewButton(), Qt::LeftButton);
    waitForTurn();
    // Typed but not previewed: the arrow goes on from the 10 applied before, so the result is 11.0
    // and not 201.0, and it replaces the 200 in the edit.
    type(rotate->AngleEdit(), QStringLiteral("200"));
    QTest::mouseClick(rotate->AngleSpin()->Arrow(true), Qt::LeftButton);
    waitForTurn();
    EXPECT_EQ(rotate->AngleEdit()->text(), QStringLiteral("11.0"));
    EXPECT_TRUE(previews(11));
}

TEST_F(RotateWindowTest, PreviewButtonShowsWhileTypedTextWaits) {
    EXPECT_FALSE(rotate->PreviewButton()->isVisible());
    type(rotate->AngleEdit(), QStringLiteral("30"));
    EXPECT_TRUE(rotate->PreviewButton()->isVisible());
    QTest::mouseClick(rotate->PreviewButton(), Qt::LeftButton);
    waitForTurn();
    EXPECT_FALSE(rotate->PreviewButton()->isVisible());
    // Besides the button itself, an arrow click and a needle drag also settle the waiting text,
    // and both must hide the button.
    type(rotate->AngleEdit(), QStringLiteral("31"));
    QTest::mouseClick(rotate->AngleSpin()->Arrow(false), Qt::LeftButton);
    waitForTurn();
    EXPECT_FALSE(rotate->PreviewButton()->isVisible());
    type(rotate->AngleEdit(), QStringLiteral("32"));
    drag(QPoint(25, 40));
    waitForTurn();
    EXPECT_FALSE(rotate->PreviewButton()->isVisible());
}

TEST_F(RotateWindowTest, CancelLeavesTheLayerAsItWas) {
    type(rotate->AngleEdit(), QStringLiteral("33"));
    QTest::mouseClick(rotate->PreviewButton(), Qt::LeftButton);
    waitForTurn();
    // Without a visible preview the comparison after Escape would hold even if cancelling did
    // nothing.
    ASSERT_NE(layerBytes(*doc), original) << "the preview shows on the layer";
    QTest::keyClick(rotate, Qt::Key_Escape);
    waitForTurn();
    EXPECT_FALSE(rotate->isVisible());
    EXPECT_EQ(layerBytes(*doc), original);
    EXPECT_EQ(rotate->AngleEdit()->text(), QStringLiteral("0.0"));
    EXPECT_EQ(doc->History().Top(), steps);
    EXPECT_EQ(frame->m_nCurTool, -1);
}

TEST_F(RotateWindowTest, EveryWayBackGivesTheLayerBackExactly) {
    // Noise in colour and alpha, which any resampling would change.
    LayerRecord& r = DocumentFixture::State(*doc).layers[doc->CurLayer()];
    // The low byte of i * 7919 / 8: indices 0, 1 and 2 give 0, 221 and 187, so neighbours differ
    // widely.
    for (int64_t i = 0; i < r.colourBytes; ++i)
        r.colourRows[i] = uint8_t((i * 7919) >> 3);
    for (int64_t i = 0; i < r.alphaBytes; ++i)
        r.alphaPlane[i] = uint8_t(i * 31);
    // Makes the noise the committed layer, so that each way back has to return to it and not to
    // the block painted in SetUp.
    doc->CommitLayer(doc->CurLayer());
    const std::vector<uint8_t> noise = layerBytes(*doc);
    const struct {
        const char* how;
        int ending; // 0 the start image, 1 Escape, 2 the Cancel button
    } cases[] = {{"start image", 0}, {"Escape", 1}, {"Cancel", 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.how);
        // The start image leaves the window up, so the Escape round goes on with the same window.
        // Only the Cancel round, after Escape has hidden it, needs the command again.
        if (!rotate->isVisible()) frame->ExecuteCommand(Cmd::kFreeRotation);
        ASSERT_TRUE(rotate->isVisible());
        type(rotate->AngleEdit(), QStringLiteral("25"));
        QTest::mouseClick(rotate->PreviewButton(), Qt::LeftButton);
        waitForTurn();
        ASSERT_NE(layerBytes(*doc), noise);
        if (c.ending == 0)
            QTest::mouseClick(rotate->StartImageButton(), Qt::LeftButton);
        else if (c.ending == 1)
            QTest::keyClick(rotate, Qt::Key_Escape);
        else
            QTest::mouseClick(rotate->findChild<CShadeButton*>(QString::number(DialogId::kCancel)),
                              Qt::LeftButton);
        // There is no wait before this: the layer must be back by the time the click or key
        // returns.
        EXPECT_EQ(layerBytes(*doc), noise);
        EXPECT_EQ(rotate->AngleEdit()->text(), QStringLiteral("0.0"));
        // The number from SetUp still holds, since the commit of the noise adds no step to the
        // history.
        EXPECT_EQ(doc->History().Top(), steps);
        EXPECT_EQ(rotate->isVisible(), c.ending == 0);
    }
}

TEST_F(RotateWindowTest, ANeedleDragOfManyMovesEndsInTheLayerOrInOneTurn) {
    // Each move previews on the layer grown past the canvas; the first drag is cancelled,
    // the second kept.
    const QPoint path[] = {{50, 15}, {30, 30}, {25, 40}, {40, 62}, {70, 30}, {60, 20}};
    for (const QPoint& to : path) {
        drag(to);
        waitForTurn();
        // Fetched anew for each drag, as a turn may give the layer other planes and another size.
        // More than 307200 pixels shows that it has grown past the canvas.
        const LayerRecord& r = doc->State().layers[doc->CurLayer()];
        ASSERT_GT(int64_t(r.width) * r.height, 640 * 480);
    }
    QTest::keyClick(rotate, Qt::Key_Escape);
    waitForTurn();
    EXPECT_EQ(layerBytes(*doc), original);
    EXPECT_EQ(doc->History().Top(), steps);

    frame->ExecuteCommand(Cmd::kFreeRotation);
    ASSERT_TRUE(rotate->isVisible());
    // These drags follow each other without a wait, so moves can arrive while an earlier turn is
    // still running. Together they must still end in a single step.
    for (const QPoint& to : path)
        drag(to);
    waitForTurn();
    okTurnsOnce();
}

TEST_F(RotateWindowTest, OkRecordsOneStep) {
    type(rotate->AngleEdit(), QStringLiteral("-30"));
    // Nothing was previewed before this, so Enter has to apply the typed text by itself.
    okTurnsOnce();
}

TEST_F(RotateWindowTest, OkLeavesWhatTurningThePreviewBeforeTheCommitLeft) {
    // Ends the turn begun in SetUp, as each case below opens documents of its own.
    QTest::keyClick(rotate, Qt::Key_Escape);
    waitForTurn();
    // Everything of the document a later command may read after the turn.
    auto state = [](const CVemoDoc& d) {
        std::vector<uint8_t> bytes = layerBytes(d);
        const LayerRecord& r = d.State().layers[d.CurLayer()];
        const LayerRecord& c = d.Committed().layers[d.CurLayer()];
        // Sizes and positions go in whole, as four bytes each with the lowest first: 640 gives
        // 128, 2, 0, 0. A difference in the higher bytes, which layerBytes leaves out, shows up
        // here.
        for (const int32_t v :
             {r.width, r.height, r.posX, r.posY, d.State().maskWidth, d.State().maskHeight,
              d.State().maskX, d.State().maskY, c.width, c.height, c.posX, c.posY})
            for (int shift = 0; shift < 32; shift += 8)
                bytes.push_back(uint8_t(v >> shift));
        auto append = [&](const uint8_t* from, int64_t n) {
            // A plane or mask that is not there adds nothing, so having one on one side only makes
            // the two results differ in length.
            if (from) bytes.insert(bytes.end(), from, from + n);
        };
        append(r.effectPlane.get(), r.alphaBytes);
        append(d.State().selectionMask.get(), d.State().maskBytes);
        append(c.colourRows.get(), c.colourBytes);
        append(c.alphaPlane.get(), c.alphaBytes);
        return bytes;
    };
    // The angle is what the hand-driven turn is given directly. It goes past the window's reading
    // of the text, so -30 has to be written as 330 here.
    const struct {
        const char* typed;
        double angle;
    } cases[] = {{"-30", 330}, {"45", 45}, {"0", 0}, {"90", 90}, {"359", 359}, {"12.5", 12.5}};
    for (const auto& c : cases) {
        CVemoDoc* byWindow = newDocument();
        markLayer(*byWindow);
        frame->ExecuteCommand(Cmd::kFreeRotation);
        ASSERT_TRUE(rotate->isVisible());
        type(rotate->AngleEdit(), QString::fromUtf8(c.typed));
        QTest::mouseClick(rotate->findChild<CShadeButton*>(QString::number(DialogId::kOk)),
                          Qt::LeftButton);
        ASSERT_TRUE(WaitForLongWork(*frame));

        // The turn previewed on the layer first, then committed.
        CVemoDoc* byHand = newDocument();
        markLayer(*byHand);
        frame->ExecuteCommand(Cmd::kFreeRotation);
        ASSERT_EQ(frame->m_nCurTool, Cmd::kFreeRotation);
        // Three steps in a fixed order: set the angle, turn the layer as a preview, commit. The
        // turn and the commit may each run as long work, so the commit must not start before the
        // turn has ended.
        byHand->PreviewRotation(c.angle);
        byHand->ApplyFreeRotate(false);
        ASSERT_TRUE(WaitForLongWork(*frame));
        byHand->CommitFreeRotate();
        ASSERT_TRUE(WaitForLongWork(*frame));
        // The hand-driven turn does not pass through the window's OK, so the window is put away
        // here before the next case asks for it.
        rotate->hide();

        EXPECT_EQ(state(*byWindow), state(*byHand)) << c.typed;
        EXPECT_EQ(byWindow->History().Top(), byHand->History().Top()) << c.typed;
        EXPECT_EQ(byWindow->StepName(byWindow->History().Position()), u"자유회전") << c.typed;
        EXPECT_EQ(frame->m_nCurTool, -1);
    }
}

TEST_F(RotateWindowTest, AnotherToolHidesTheWindowAndDropsThePreview) {
    type(rotate->AngleEdit(), QStringLiteral("45"));
    QTest::mouseClick(rotate->PreviewButton(), Qt::LeftButton);
    waitForTurn();
    // Free transform refuses the brush while its strip is up. The rotation window gives way
    // instead, and its preview must go with it, without a step in the history.
    ASSERT_TRUE(frame->SelectTool(Cmd::kBrush));
    EXPECT_FALSE(rotate->isVisible());
    EXPECT_EQ(layerBytes(*doc), original);
    EXPECT_EQ(doc->History().Top(), steps);
}

TEST_F(RotateWindowTest, EnterReachesOkAfterTheWindowWasHiddenAndShownAgain) {
    // Each way the window goes away without its own ending, then comes back for a turn.
    const struct {
        const char* how;
        bool byTool; // another tool chosen, else the window hidden directly
    } cases[] = {{"another tool", true}, {"hidden", false}};
    for (const auto& c : cases) {
        type(rotate->AngleEdit(), QStringLiteral("20"));
        QTest::mouseClick(rotate->PreviewButton(), Qt::LeftButton);
        waitForTurn();
        if (c.byTool)
            ASSERT_TRUE(frame->SelectTool(Cmd::kBrush)) << c.how;
        else
            rotate->hide();
        ASSERT_FALSE(rotate->isVisible()) << c.how;
        // Brings frame and document back to where they were before the tool: buttons raised, no
        // rotation tool, and the committed layer in place of the preview. Hiding the window
        // directly does none of this, and a preview left behind would be turned a second time.
        frame->ResetToolButtons();
        frame->m_nCurTool = -1;
        doc->RestoreCommittedLayer(true, doc->CurLayer());
        frame->ExecuteCommand(Cmd::kFreeRotation);
        ASSERT_TRUE(rotate->isVisible()) << c.how;
        type(rotate->AngleEdit(), QStringLiteral("-30"));
        SCOPED_TRACE(c.how);
        okTurnsOnce();
        // The kept turn is the new starting point. Without this the next round would count two
        // steps and compare with a layer from before the first turn.
        steps = doc->History().Top();
        original = layerBytes(*doc);
    }
}

TEST_F(RotateWindowTest, DialShowsTheNeedleAndTheWedge) {
    type(rotate->AngleEdit(), QStringLiteral("90"));
    QTest::mouseClick(rotate->PreviewButton(), Qt::LeftButton);
    waitForTurn();
    // At 90 degrees the needle's tip is straight above the dial's centre at (50, 40), 25 pixels
    // away.
    EXPECT_EQ(rotate->m_ptNeedle.x, 50);
    EXPECT_EQ(rotate->m_ptNeedle.y, 15);
    const QImage dial = rotate->grab(QRect(0, 0, 100, 80)).toImage();
    auto at = [&](int x, int y) { return QColor(dial.pixel(x, y)); };
    EXPECT_EQ(at(50, 20), QColor(200, 200, 200)) << "needle past the dial";
    EXPECT_EQ(at(75, 38), QColor(10, 10, 10)) << "right tick";
    // The pixel at (10, 70) lies away from the dial and lends its colour as the plain background.
    EXPECT_EQ(at(75, 45), at(10, 70)) << "the tick stops before its end point";
    EXPECT_EQ(at(30, 40), QColor(100, 150, 100)) << "left axis";
    EXPECT_EQ(at(70, 40), QColor(100, 150, 100)) << "right axis";
    // With the angle at 90 the wedge covers the quarter from the right to the top. (57, 33) is 7
    // pixels right of and 7 above the centre, so well inside it, while (50, 47) is below the
    // centre and keeps the colour of the axis. (60, 29) is about 14.9 pixels from the centre, on
    // the arc.
    EXPECT_EQ(at(57, 33), QColor(Qt::white)) << "inside the wedge";
    EXPECT_EQ(at(50, 47), QColor(100, 150, 100)) << "bottom axis, outside the wedge";
    // The wedge's arc runs through the upper right quarter only.
    EXPECT_EQ(at(60, 29), QColor(10, 10, 10));
}

// ---- Free-transform strip

class FreeTransformTest : public ToolWindowsTest {
protected:
    void SetUp() override {
        ToolWindowsTest::SetUp();
        doc = newDocument();
        markLayer(*doc);
        original = layerBytes(*doc);
        steps = doc->History().Top();
        frame->ExecuteCommand(Cmd::kFreeTransformSize);
        ASSERT_TRUE(transform->isVisible());
    }
    void dragCorner() {
        // Plays a corner drag on the document without mouse events. The hit test picks the handle
        // that lies on frame corner 2, and the drag takes it to the middle of the canvas. Setting
        // the corner back to -1 stands for letting go.
        DocumentFixture::ActiveCorner(*doc) = doc->HitTestTransformFrame(doc->FrameCorners()[2]);
        doc->DragTransformFrameSize(Point{320, 240});
        doc->ApplyFreeTransformScale(false); // the release shows the new size
        DocumentFixture::ActiveCorner(*doc) = -1;
    }
    CVemoDoc* doc = nullptr;
    std::vector<uint8_t> original;
    int steps = 0;
};

TEST_F(FreeTransformTest, OnlyItsOwnToolsWhileUp) {
    EXPECT_EQ(transform->ModeLabel()->text(), QStringLiteral("자유변형(크기조정)"));
    // The refusal shows only in the return value: the strip stays up and the transform goes on.
    EXPECT_FALSE(frame->SelectTool(Cmd::kBrush));
    EXPECT_FALSE(frame->SelectTool(Cmd::kRectSelection));
    EXPECT_TRUE(transform->isVisible());
    // Both modes share one strip, so the command changes its label and the current tool and leaves
    // the window where it is.
    frame->ExecuteCommand(Cmd::kFreeTransformDistort);
    EXPECT_TRUE(transform->isVisible());
    EXPECT_EQ(transform->ModeLabel()->text(), QStringLiteral("자유변형(왜곡)"));
    EXPECT_EQ(frame->m_nCurTool, Cmd::kFreeTransformDistort);
}

TEST_F(FreeTransformTest, OkRecordsOneSizeStep) {
    dragCorner();
    QTest::mouseClick(transform->OkButton(), Qt::LeftButton);
    EXPECT_FALSE(transform->isVisible());
    EXPECT_EQ(doc->History().Top(), steps + 1);
    EXPECT_EQ(doc->StepName(doc->History().Position()), u"자유변형_크기");
    EXPECT_EQ(frame->m_nCurTool, -1);
    // The refusal lasts only as long as the strip is up: the brush is accepted again once OK has
    // ended the transform.
    EXPECT_TRUE(frame->SelectTool(Cmd::kBrush));
}

// Escape is the Cancel button: a preview left without its tool could be neither finished
// nor dropped, and a later step would record it under another name.
TEST_F(FreeTransformTest, CancelAndEscapeDropTheTransform) {
    for (bool escape : {false, true}) {
        // The first round ends with the strip hidden and the brush chosen, so the transform has to
        // be started again for Escape.
        if (escape) {
            frame->ExecuteCommand(Cmd::kFreeTransformSize);
            ASSERT_TRUE(transform->isVisible());
        }
        dragCorner();
        // Proves that the drag changed the layer, without which the check after the ending would
        // say nothing.
        ASSERT_NE(layerBytes(*doc), original);
        if (escape)
            QTest::keyClick(transform, Qt::Key_Escape);
        else
            QTest::mouseClick(transform->CancelButton(), Qt::LeftButton);
        EXPECT_FALSE(transform->isVisible()) << escape;
        EXPECT_EQ(layerBytes(*doc), original) << escape;
        EXPECT_EQ(doc->History().Top(), steps) << escape;
        EXPECT_EQ(frame->m_nCurTool, -1) << escape;
        EXPECT_TRUE(frame->SelectTool(Cmd::kBrush)) << escape;
    }
}

// ---- Path strip

class PathStripTest : public ToolWindowsTest {
protected:
    void SetUp() override {
        ToolWindowsTest::SetUp();
        doc = newDocument();
        steps = doc->History().Top();
        frame->ExecuteCommand(Cmd::kPath);
        ASSERT_TRUE(path->isVisible());
        // The command that opens the strip is not the tool it leaves chosen: kPath shows the strip
        // and kMakePath becomes current.
        ASSERT_EQ(frame->m_nCurTool, Cmd::kMakePath);
    }
    // Writes over the path that is there, point by point, and then sets the count. The count alone
    // decides the length: four points followed by a call with two leave a path of two.
    void setPath(std::vector<Point> points, bool closed) {
        for (size_t i = 0; i < points.size(); ++i)
            doc->SetPathPoint(int(i), points[i]);
        doc->SetPathPoints(int(points.size()));
        doc->SetPathClosed(closed);
    }
    // The strip finds a button by its id, which is a command id for the tools and a dialog id for
    // the other actions.
    void click(int id) { QTest::mouseClick(path->Button(id), Qt::LeftButton); }
    CVemoDoc* doc = nullptr;
    int steps = 0;
};

TEST_F(PathStripTest, OnlyPathToolsPolygonAndZoomWhileUp) {
    for (int refused : {Cmd::kRectSelection, Cmd::kBrush}) {
        EXPECT_FALSE(frame->SelectTool(refused)) << refused;
        EXPECT_TRUE(path->isVisible()) << refused;
    }
    // The polygon tool is accepted too but left for last, because it hides the strip that the
    // tools of this loop must leave up.
    for (int accepted : {Cmd::kZoomIn, Cmd::kMakePath, Cmd::kMovePathPoint, Cmd::kAddPathPoint,
                         Cmd::kRemovePathPoint, Cmd::kPathNoMouse}) {
        EXPECT_TRUE(frame->SelectTool(accepted)) << accepted;
        EXPECT_TRUE(path->isVisible()) << accepted;
    }
    EXPECT_TRUE(frame->SelectTool(Cmd::kPolygonSelection));
    EXPECT_FALSE(path->isVisible()) << "polygon selection closes the strip";
}

TEST_F(PathStripTest, ToolButtonsShowTheIconsTheFrameGives) {
    // The strip opens with the button of the tool that the opening command has chosen already
    // pushed.
    EXPECT_EQ(path->IconNumber(Cmd::kMakePath), Icon::kMakePathDown);
    click(Cmd::kMovePathPoint);
    EXPECT_EQ(frame->m_nCurTool, Cmd::kMovePathPoint);
    EXPECT_EQ(path->IconNumber(Cmd::kMovePathPoint), Icon::kMovePathPointDown);
    // Choosing one tool has to raise the button of the one before, so that a single button looks
    // pushed.
    EXPECT_EQ(path->IconNumber(Cmd::kMakePath), Icon::kMakePath);
    // Raises the button of the current tool as well, without another tool being chosen.
    frame->ResetToolButtons();
    EXPECT_EQ(path->IconNumber(Cmd::kMovePathPoint), Icon::kMovePathPoint);
    click(Cmd::kAddPathPoint);
    EXPECT_EQ(path->IconNumber(Cmd::kAddPathPoint), Icon::kAddPathPointDown);
    click(Cmd::kRemovePathPoint);
    EXPECT_EQ(frame->m_nCurTool, Cmd::kRemovePathPoint);
    EXPECT_EQ(path->IconNumber(Cmd::kRemovePathPoint), Icon::kRemovePathPointDown);
}

TEST_F(PathStripTest, StrokeRecordsOneStepAndClearsThePath) {
    setPath({{100, 100}, {300, 100}, {300, 300}, {100, 300}}, true);
    click(DialogId::PathStrip::kStroke);
    // Stroking the path finishes the work: the strip closes and the path is used up, so no
    // question about removing it is needed.
    EXPECT_FALSE(path->isVisible());
    EXPECT_EQ(doc->History().Top(), steps + 1);
    EXPECT_EQ(doc->StepName(doc->History().Position()), u"경로따라 선긋기");
    EXPECT_EQ(doc->PathPoints(), 0);
}

TEST_F(PathStripTest, PathToSelectionNeedsAClosedPath) {
    // Each entry fails one condition alone: the first has enough points but is open, the second is
    // closed but has only two points. The message must name the condition that failed.
    const struct {
        std::vector<Point> points;
        bool closed;
        const char16_t* message;
    } refused[] = {
        {{{100, 100}, {300, 100}, {300, 300}, {100, 300}}, false, u"경로가 닫혀 있지 않습니다."},
        {{{100, 100}, {300, 100}}, true, u"안내 점이 더 필요합니다."},
    };
    for (const auto& c : refused) {
        // The list is shared by the whole test, so it is emptied before each click to make the
        // count below stand for that click.
        messages.clear();
        setPath(c.points, c.closed);
        click(DialogId::PathStrip::kToSelection);
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0], c.message);
        // A refusal changes nothing: strip and points stay, so the path can be finished and tried
        // again.
        EXPECT_TRUE(path->isVisible());
        EXPECT_EQ(doc->PathPoints(), int(c.points.size()));
    }
    setPath({{100, 100}, {300, 100}, {300, 300}, {100, 300}}, true);
    click(DialogId::PathStrip::kToSelection);
    EXPECT_FALSE(path->isVisible());
    EXPECT_EQ(frame->m_nCurTool, Cmd::kPolygonSelection);
    EXPECT_TRUE(doc->SelectionActive());
    EXPECT_EQ(doc->PathPoints(), 0);
}

TEST_F(PathStripTest, CloseAsksForAPathAndCancelKeepsIt) {
    setPath({{100, 100}, {300, 100}, {300, 300}}, false);
    // The answer has to be queued before the click, because the question is asked and answered
    // while the click is being handled.
    m_prompter->answers.push_back(Prompter::kAnswerNo);
    click(Cmd::kPath);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], u"작업한 경로를 제거하시겠습니까?");
    EXPECT_TRUE(path->isVisible());
    EXPECT_EQ(doc->PathPoints(), 3);

    // The path kept by the first answer is still there, so the same click asks again, and this
    // time the answer lets it be removed.
    m_prompter->answers.push_back(Prompter::kAnswerYes);
    click(Cmd::kPath);
    EXPECT_FALSE(path->isVisible());
    EXPECT_EQ(doc->PathPoints(), 0);
    // Closing the strip leaves its tool chosen, where OK and Cancel of the rotation and
    // free-transform windows set the tool to -1.
    EXPECT_EQ(frame->m_nCurTool, Cmd::kMakePath);
}

TEST_F(PathStripTest, EscapeHidesAndKeepsTheTool) {
    QTest::keyClick(path, Qt::Key_Escape);
    EXPECT_FALSE(path->isVisible());
    EXPECT_EQ(frame->m_nCurTool, Cmd::kMakePath);
    // The path tool is still current, yet the brush is accepted: the frame refuses other tools
    // because the strip is up, not because of the tool chosen.
    EXPECT_TRUE(frame->SelectTool(Cmd::kBrush));
}

} // namespace
