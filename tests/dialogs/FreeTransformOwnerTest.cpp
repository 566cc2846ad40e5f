/*
 * Starts the program with two pictures and checks which picture and layer a transform belongs to.
 * Going to another picture or closing its own ends the transform without a trace; choosing another
 * layer ends a rotation, but carries the other three tools over to that layer. The tests copy
 * layers and history positions, work the tools by commands and mouse events, and compare
 * afterwards. Events have to be processed between the steps, and a turn has to be waited for,
 * because it runs as the frame's long work.
 */
#include "LongWorkWait.h"
#include "dialogs/FreeTransformStrip.h"
#include "dialogs/LayerDialog.h"
#include "dialogs/ProgramPanels.h"
#include "dialogs/RotateWindow.h"

#include "AppFakes.h"
#include "ProgramPanelFakes.h"
#include "ProgramTest.h"
#include "QtTestApp.h"
#include "document/HistorySteps.h"
#include "document/VemoDoc.h"
#include "res/CommandIds.h"
#include "shell/LayerPanelRows.h"
#include "shell/qt/ChildFrame.h"
#include "shell/qt/DocManager.h"
#include "shell/qt/MainFrame.h"
#include "shell/qt/ShadeButton.h"
#include "shell/qt/VemoView.h"

#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QScreen>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// What tells a layer's picture from what it was: place, size, alpha and visible colour. (A distort
// or perspective preview makes a background layer a raster one, and a restore keeps the kind.)
struct OwnerTestLayer {
    int32_t posX, posY, width, height;
    std::vector<uint8_t> colour, alpha;
    // Compares each member. The colour vectors can only be compared because layerOf has blackened
    // the pixels that don't show.
    friend bool operator==(const OwnerTestLayer&, const OwnerTestLayer&) = default;
};

// Copies, so the result stays valid while a preview changes the layer. The number is an index into
// the layer records, not a place in the stack.
OwnerTestLayer layerOf(const CVemoDoc& doc, int layer) {
    const LayerRecord& r = doc.State().layers[layer];
    OwnerTestLayer out{r.posX, r.posY, r.width, r.height, {}, {}};
    out.alpha.assign(r.alphaPlane.get(), r.alphaPlane.get() + r.alphaBytes);
    out.colour.assign(r.colourRows.get(), r.colourRows.get() + r.colourBytes);
    // Colour under a transparent pixel shows nowhere.
    for (int y = 0; y < r.height; ++y)
        for (int x = 0; x < r.width; ++x)
            if (out.alpha[size_t(y) * r.width + x] == 0)
                std::fill_n(out.colour.begin() + int64_t(y) * r.rowBytes + x * 3, 3, uint8_t(0));
    return out;
}

// Goes through the stack by position and turns each into a record index, so a changed order or
// number of layers also makes two results differ.
std::vector<OwnerTestLayer> layersOf(CVemoDoc& doc) {
    std::vector<OwnerTestLayer> all;
    for (int i = 0; i < doc.GetLayerCount(); ++i)
        all.push_back(layerOf(doc, doc.Layers().GetLayerAt(i)));
    return all;
}

// A free-transform or rotation tool and how a user previews something with it: a corner
// dragged on the canvas, or an angle typed into the rotate window.
struct OwnerTestTool {
    const char* name;
    int command;
};

// The test that switches windows during a turn takes entry 3 as the rotation, so that entry has to
// keep its place.
constexpr OwnerTestTool kOwnerTestTools[] = {
    {"size", Cmd::kFreeTransformSize},
    {"distort", Cmd::kFreeTransformDistort},
    {"perspective", Cmd::kFreeTransformPerspective},
    {"rotation", Cmd::kFreeRotation},
};

// The program with two pictures in windows side by side, each a white background and a
// grey block on a layer of its own, the layer panel up.
class TransformOwner : public ProgramTest {
protected:
    void SetUp() override {
        // A failed ASSERT leaves only the function it stands in, so calls to helpers are wrapped
        // to stop the caller too.
        ASSERT_NO_FATAL_FAILURE(StartProgram(WithProgramWindows(QuietParts())));
        const QRect screen = frame->screen()->availableGeometry();
        frame->setGeometry(screen.left(), screen.top() + 30, 1000, 700);
        frame->show();
        // The cast fails unless the program was started with the scripted prompter; without it no
        // test could read the messages.
        prompter = dynamic_cast<ScriptedPrompter*>(&frame->GetPrompter());
        ASSERT_NE(prompter, nullptr);
        strip = qobject_cast<CDlg_FreeTransform*>(frame->Panel(PanelKind::FreeTransform));
        rotate = qobject_cast<DlgRotate*>(frame->Panel(PanelKind::Rotate));
        ASSERT_TRUE(strip && rotate);
        for (int k = 0; k < 2; ++k) {
            docs[k] = NewPicture(kWidth, kHeight);
            ASSERT_NE(docs[k], nullptr);
            CVemoDoc& doc = *docs[k];
            ASSERT_TRUE(doc.AddLayer(doc.CurLayer()));
            LayerRecord& r = DocumentFixture::State(doc).layers[doc.CurLayer()];
            // Everything is made transparent first, so that only the block below, 60 by 40 pixels,
            // shows on the new layer.
            std::fill_n(r.alphaPlane.get(), r.alphaBytes, uint8_t(0));
            for (int y = 20; y < 60; ++y)
                for (int x = 30; x < 90; ++x) {
                    uint8_t* p = r.colourRows.get() + int64_t(y) * r.rowBytes + x * 3;
                    // The two pictures get different greys, 60 and 140, so that a layer ending up
                    // in the wrong picture would be noticed.
                    p[0] = p[1] = p[2] = uint8_t(60 + 80 * k);
                    r.alphaPlane[int64_t(y) * r.width + x] = 255;
                }
            // Makes the block a history step of its own; the positions the tests read are counted
            // from after it.
            ASSERT_TRUE(doc.PushUndo(u"붓칠", 0, doc.CurLayer()));
            QMdiSubWindow* child = frame->Documents().Children(doc).front();
            // The windows stand at 10 and 430 and are 400 wide, so neither covers the other and a
            // click reaches the one it is meant for.
            child->setGeometry(10 + 420 * k, 10, 400, 320);
        }
        if (!frame->GetLayerPanel() || !frame->GetLayerPanel()->IsVisible())
            frame->OnViewLayerPanel();
        QCoreApplication::processEvents();
    }

    CVemoView* viewOf(CVemoDoc& doc) {
        return dynamic_cast<CVemoView*>(frame->Documents().Children(doc).front()->GetView());
    }
    // Turns a canvas point into viewport coordinates: the canvas's left edge plus x, less the
    // scroll. With the edge at 100 and a scroll of 20, x = 60 lands on 140. The canvas rectangle
    // is brought up to date first; the client rectangle it also fills is not needed.
    QPoint onScreen(CVemoDoc& doc, Point canvas) {
        CVemoView* v = viewOf(doc);
        Rect client;
        v->UpdateCanvasRect(client);
        return QPoint(v->m_rcCanvasView.left + canvas.x - v->horizontalScrollBar()->value(),
                      v->m_rcCanvasView.top + canvas.y - v->verticalScrollBar()->value());
    }
    // A press on a picture's canvas, as a user's first click on its window.
    void clickOn(CVemoDoc& doc, Point canvas) {
        // The window manager brings the frame up under the click, away from a tool window.
        frame->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(frame));
        QTest::mouseClick(viewOf(doc)->viewport(), Qt::LeftButton, {}, onScreen(doc, canvas));
        QCoreApplication::processEvents();
    }
    // Changes the active picture without a mouse press, so no tool gets a click on the canvas.
    void activate(CVemoDoc& doc) {
        frame->GetMdiArea().setActiveSubWindow(frame->Documents().Children(doc).front());
        QCoreApplication::processEvents();
    }
    // Starts the tool on the active picture and makes a preview as a user would.
    void startAndPreview(const OwnerTestTool& tool, CVemoDoc& doc) {
        ASSERT_TRUE(frame->ExecuteCommand(tool.command));
        QCoreApplication::processEvents();
        preview(tool, doc);
    }
    // Expects the tool to be running already. That lets a test make a second preview after the
    // transform has moved to another layer.
    void preview(const OwnerTestTool& tool, CVemoDoc& doc) {
        if (tool.command == Cmd::kFreeRotation) {
            ASSERT_TRUE(rotate->isVisible());
            rotate->AngleEdit()->setText(QStringLiteral("30"));
            QTest::mouseClick(rotate->PreviewButton(), Qt::LeftButton);
            // The turn runs as the frame's long work.
            ASSERT_TRUE(WaitForLongWork(*frame));
        } else {
            ASSERT_TRUE(strip->isVisible());
            // The view takes no drag to the point its last move ended on.
            const Point from = doc.FrameCorners()[2];
            // The count runs on through the whole test, so the first drag goes 21 pixels left, the
            // next 22, up to 26, then 20, and no two drags in a row cover the same distance.
            ++m_nPreviews;
            drag(doc, from, Point{from.x - 20 - m_nPreviews % 7, from.y - 10});
        }
        QCoreApplication::processEvents();
    }
    // A press at one canvas point, a move and the release at another.
    void drag(CVemoDoc& doc, Point from, Point to) {
        CVemoView* v = viewOf(doc);
        // The move and the release share this point, so the release adds no further shift to the
        // preview.
        const QPoint end = onScreen(doc, to);
        QTest::mousePress(v->viewport(), Qt::LeftButton, {}, onScreen(doc, from));
        QTest::mouseMove(v->viewport(), end);
        QTest::mouseRelease(v->viewport(), Qt::LeftButton, {}, end);
        QCoreApplication::processEvents();
    }
    bool panelUp() const { return strip->isVisible() || rotate->isVisible(); }
    // The layer panel's row that shows layer, pressed and released.
    void chooseInPanel(int layer) {
        auto* panel = dynamic_cast<CDlg_Layer*>(frame->GetLayerPanel());
        ASSERT_TRUE(panel && panel->isVisible());
        // Brings the rows up to date first; otherwise a row could still stand for a layer that has
        // since changed its place.
        panel->LayOutRows();
        for (int i = 0; i < panel->VisibleRows(); ++i) {
            if (panel->RowAt(i).layer != layer) continue;
            const QPoint at(150, LayerRows::RowTop(i) + 30);
            QTest::mousePress(panel, Qt::LeftButton, {}, at);
            QTest::mouseRelease(panel, Qt::LeftButton, {}, at);
            QCoreApplication::processEvents();
            return;
        }
        // Only the visible rows are searched, so a layer scrolled out of the panel fails here too.
        FAIL() << "no row shows layer " << layer;
    }

    // The drags in the test of frames that can't be filled are given for this size: (118, 78) lies
    // 3 pixels in from 121 by 81.
    static constexpr int kWidth = 121, kHeight = 81;
    // Used by the tests for their whole length, so a picture that a test closes must not be one of
    // these.
    CVemoDoc* docs[2] = {};
    int m_nPreviews = 0;
    ScriptedPrompter* prompter = nullptr;
    CDlg_FreeTransform* strip = nullptr;
    DlgRotate* rotate = nullptr;
};

TEST_F(TransformOwner, AnotherPicturesWindowEndsTheTransformAsCancelDoes) {
    for (const OwnerTestTool& tool : kOwnerTestTools)
        for (int owner = 0; owner < 2; ++owner) {
            SCOPED_TRACE(std::string(tool.name) + (owner == 0 ? ", first" : ", second"));
            CVemoDoc& mine = *docs[owner];
            CVemoDoc& other = *docs[1 - owner];
            // The eight rounds share the same two pictures, so each has to leave them as it found
            // them for the next to start right.
            activate(mine);
            const std::vector<OwnerTestLayer> mineBefore = layersOf(mine);
            const std::vector<OwnerTestLayer> otherBefore = layersOf(other);
            const int mineSteps = mine.History().Position();
            const int otherSteps = other.History().Position();
            const double otherZoom = other.Zoom();
            ASSERT_NO_FATAL_FAILURE(startAndPreview(tool, mine));
            // Without a visible preview, finding the layers unchanged later would prove nothing.
            ASSERT_NE(layersOf(mine), mineBefore) << "the preview shows";

            // The point lies in the middle of the picture and on the block, so the press really
            // falls on the canvas and not beside it.
            ASSERT_NO_FATAL_FAILURE(clickOn(other, Point{60, 40}));
            EXPECT_EQ(frame->GetActiveVemoDoc(), &other);
            EXPECT_FALSE(panelUp());
            EXPECT_EQ(frame->m_nCurTool, -1);
            EXPECT_TRUE(frame->WouldAcceptTool(Cmd::kBrush)) << "no lockout is left";
            EXPECT_TRUE(layersOf(mine) == mineBefore) << "the preview is gone";
            EXPECT_EQ(mine.History().Position(), mineSteps);
            EXPECT_TRUE(layersOf(other) == otherBefore);
            EXPECT_EQ(other.History().Position(), otherSteps);
            // The zoom is compared as well, because the first click on the other window must only
            // activate it and not act as a tool.
            EXPECT_EQ(other.Zoom(), otherZoom);

            // Back on the first picture nothing of the transform comes back to be recorded.
            ASSERT_NO_FATAL_FAILURE(clickOn(mine, Point{60, 40}));
            EXPECT_TRUE(layersOf(mine) == mineBefore);
            EXPECT_EQ(mine.History().Position(), mineSteps);
        }
}

TEST_F(TransformOwner, ClosingThePictureEndsItsTransform) {
    for (const OwnerTestTool& tool : kOwnerTestTools) {
        SCOPED_TRACE(tool.name);
        // A third picture for each tool, since it gets closed. After that its pointer is dead, and
        // only the first picture is compared.
        CVemoDoc* mine = NewPicture(kWidth, kHeight);
        ASSERT_NE(mine, nullptr);
        QCoreApplication::processEvents();
        const std::vector<OwnerTestLayer> otherBefore = layersOf(*docs[0]);
        ASSERT_NO_FATAL_FAILURE(startAndPreview(tool, *mine));
        frame->Documents().CloseDocument(*mine);
        QCoreApplication::processEvents();
        EXPECT_FALSE(panelUp());
        EXPECT_EQ(frame->m_nCurTool, -1);
        EXPECT_TRUE(frame->WouldAcceptTool(Cmd::kBrush));
        EXPECT_TRUE(layersOf(*docs[0]) == otherBefore);
    }
}

TEST_F(TransformOwner, AnotherLayerInThePanelTakesTheFrameAlongAndLeavesTheFirstAsItWas) {
    struct Ending {
        const char* name;
        bool ok;
    };
    for (const OwnerTestTool& tool : kOwnerTestTools)
        for (const Ending ending : {Ending{"OK", true}, Ending{"Cancel", false}}) {
            SCOPED_TRACE(std::string(tool.name) + ", " + ending.name);
            CVemoDoc& doc = *docs[0];
            activate(doc);
            const int first = doc.CurLayer();
            // Takes whichever of the two lowest layers isn't the current one, so it doesn't matter
            // which of them the test starts on.
            const int second = doc.Layers().GetLayerAt(0) == first ? doc.Layers().GetLayerAt(1)
                                                                   : doc.Layers().GetLayerAt(0);
            const OwnerTestLayer firstBefore = layerOf(doc, first);
            const OwnerTestLayer secondBefore = layerOf(doc, second);
            const int steps = doc.History().Position();
            ASSERT_NO_FATAL_FAILURE(startAndPreview(tool, doc));
            ASSERT_NE(layerOf(doc, first), firstBefore);
            // Read once the tool has started; the label must be the same after the transform has
            // moved to the second layer.
            const QString mode = strip->ModeLabel()->text();

            ASSERT_NO_FATAL_FAILURE(chooseInPanel(second));
            ASSERT_EQ(doc.CurLayer(), second);
            EXPECT_TRUE(layerOf(doc, first) == firstBefore) << "the first layer keeps no preview";
            EXPECT_EQ(doc.History().Position(), steps);
            if (tool.command == Cmd::kFreeRotation) {
                // The rotation ends as its Cancel does.
                EXPECT_FALSE(panelUp());
                EXPECT_EQ(frame->m_nCurTool, -1);
                EXPECT_TRUE(layerOf(doc, second) == secondBefore);
                // Goes back to the first layer before the next round, which takes the current
                // layer as its first. Both endings are the same for the rotation, since it has
                // ended already.
                ASSERT_NO_FATAL_FAILURE(chooseInPanel(first));
                continue;
            }
            // The same transform starts again on the new layer, and ends there.
            EXPECT_TRUE(strip->isVisible());
            EXPECT_EQ(strip->ModeLabel()->text(), mode);
            EXPECT_EQ(frame->m_nCurTool, tool.command);
            // Only a preview, with no command: the transform must still be running, now on the
            // second layer.
            ASSERT_NO_FATAL_FAILURE(preview(tool, doc));
            EXPECT_NE(layerOf(doc, second), secondBefore);
            QTest::mouseClick(ending.ok ? strip->OkButton() : strip->CancelButton(),
                              Qt::LeftButton);
            QCoreApplication::processEvents();
            EXPECT_FALSE(strip->isVisible());
            EXPECT_TRUE(layerOf(doc, first) == firstBefore);
            if (ending.ok) {
                EXPECT_EQ(doc.History().Position(), steps + 1);
                EXPECT_NE(layerOf(doc, second), secondBefore);
                // Takes the recorded step back, so that the comparison below holds for both
                // endings and the next round finds the same picture and the same history position.
                ASSERT_TRUE(doc.OnEditUndo());
            } else {
                EXPECT_EQ(doc.History().Position(), steps);
            }
            EXPECT_TRUE(layerOf(doc, second) == secondBefore);
            ASSERT_NO_FATAL_FAILURE(chooseInPanel(first));
        }
}

TEST_F(TransformOwner, AFrameTheWarpCannotFillKeepsTheLayerRecordsNothingAndSaysSo) {
    struct Drag {
        Point from, to;
    };
    struct Case {
        const char* name;
        int width;
        int command;
        std::vector<Drag> drags; // the last gives the frame of the OK
    };
    // A perspective pull of half the width meets the opposite corner on an odd-wide picture
    // and passes it by one pixel on an even-wide one.
    const Case cases[] = {
        {"perspective pulled to a point", 121, Cmd::kFreeTransformPerspective, {{{2, 2}, {60, 2}}}},
        {"perspective pulled to a point after a preview",
         121,
         Cmd::kFreeTransformPerspective,
         {{{2, 2}, {20, 2}}, {{20, 2}, {60, 2}}}},
        {"perspective pulled past the point",
         120,
         Cmd::kFreeTransformPerspective,
         {{{2, 2}, {20, 2}}, {{20, 2}, {60, 2}}}},
        {"distort corner dropped on another",
         121,
         Cmd::kFreeTransformDistort,
         {{{118, 78}, {100, 60}}, {{118, 2}, {0, 0}}}},
        {"distort corner dropped on a line",
         121,
         Cmd::kFreeTransformDistort,
         {{{118, 78}, {100, 60}}, {{2, 78}, {50, 30}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The width belongs to the case: mirrored in 121 columns, 60 falls on 120 - 60 = 60, but
        // in 120 columns on 119 - 60 = 59, one pixel past it.
        CVemoDoc* picture = NewPicture(c.width, kHeight);
        ASSERT_NE(picture, nullptr);
        CVemoDoc& doc = *picture;
        frame->Documents().Children(doc).front()->setGeometry(10, 10, 400, 320);
        QCoreApplication::processEvents();
        const int layer = doc.CurLayer();
        const OwnerTestLayer before = layerOf(doc, layer);
        const int steps = doc.History().Position();
        ASSERT_TRUE(frame->ExecuteCommand(c.command));
        QCoreApplication::processEvents();
        // The order matters, as each drag starts from the frame the one before it left. In the
        // last case a corner goes to (100, 60) and another to (50, 30), which is halfway from (0,
        // 0), so three corners lie on one line.
        for (const Drag& d : c.drags)
            drag(doc, d.from, d.to);
        // Leaves out anything said while dragging, so that the single message counted below comes
        // from OK.
        prompter->messages.clear();
        QTest::mouseClick(strip->OkButton(), Qt::LeftButton);
        QCoreApplication::processEvents();
        ASSERT_EQ(prompter->messages.size(), 1u);
        // Looks for the telling part only, so the wording around it may change.
        EXPECT_NE(prompter->messages[0].find(u"그릴 수 없습니다"), std::u16string::npos);
        EXPECT_EQ(doc.History().Position(), steps);
        // The frame stays for the user to mend or cancel.
        EXPECT_TRUE(strip->isVisible());
        EXPECT_EQ(frame->m_nCurTool, c.command);
        // Cancel has to work even after a refused OK, and must bring back the layer although a
        // preview may have been drawn before.
        QTest::mouseClick(strip->CancelButton(), Qt::LeftButton);
        QCoreApplication::processEvents();
        EXPECT_FALSE(strip->isVisible());
        EXPECT_TRUE(layerOf(doc, layer) == before);
        EXPECT_EQ(doc.History().Position(), steps);
    }
}

TEST_F(TransformOwner, OkOnAnUntouchedFrameGivesTheLayerBackUnmoved) {
    CVemoDoc& doc = *docs[0];
    activate(doc);
    for (const int command :
         {Cmd::kFreeTransformSize, Cmd::kFreeTransformDistort, Cmd::kFreeTransformPerspective}) {
        SCOPED_TRACE(command);
        const int layer = doc.CurLayer();
        const OwnerTestLayer before = layerOf(doc, layer);
        ASSERT_TRUE(frame->ExecuteCommand(command));
        QCoreApplication::processEvents();
        QTest::mouseClick(strip->OkButton(), Qt::LeftButton);
        QCoreApplication::processEvents();
        EXPECT_FALSE(strip->isVisible());
        const OwnerTestLayer after = layerOf(doc, layer);
        // Compared one by one before the whole, so that a failure tells whether the place, the
        // size, the alpha or only the colour has changed.
        EXPECT_EQ(after.posX, before.posX);
        EXPECT_EQ(after.posY, before.posY);
        EXPECT_EQ(after.width, before.width);
        EXPECT_EQ(after.height, before.height);
        EXPECT_TRUE(after.alpha == before.alpha) << "no column or row gained or lost";
        EXPECT_TRUE(after == before);
    }
}

// Another picture's window while the turn runs on the worker: the owner's transform ends
// after the turn, not under it; and a turn that 확인 started is recorded on its own picture.
TEST_F(TransformOwner, AnotherPicturesWindowDuringTheTurnWaitsForItsEnd) {
    CVemoDoc& mine = *docs[0];
    CVemoDoc& other = *docs[1];
    QMdiSubWindow* otherWindow = frame->Documents().Children(other).front();
    activate(mine);
    const std::vector<OwnerTestLayer> mineBefore = layersOf(mine);
    const std::vector<OwnerTestLayer> otherBefore = layersOf(other);
    const int mineSteps = mine.History().Position();
    const int otherSteps = other.History().Position();

    ASSERT_TRUE(frame->ExecuteCommand(Cmd::kFreeRotation));
    QCoreApplication::processEvents();
    rotate->AngleEdit()->setText(QStringLiteral("30"));
    QTest::mouseClick(rotate->PreviewButton(), Qt::LeftButton);
    // No events are processed between the click and this check, so the turn can't have been
    // finished by the event loop yet.
    ASSERT_TRUE(mine.HeldByWork());
    // Switches the window directly and not through activate, which processes events and could let
    // the turn end too early.
    frame->GetMdiArea().setActiveSubWindow(otherWindow);
    EXPECT_EQ(frame->GetActiveVemoDoc(), &other);
    EXPECT_NE(mine.TransformLayer(), kNoLayer) << "the transform waits for the turn";
    ASSERT_TRUE(WaitForLongWork(*frame));
    // The transform ends only after the turn does, and what is still queued for that has to run
    // before the checks.
    QCoreApplication::processEvents();
    EXPECT_EQ(mine.TransformLayer(), kNoLayer);
    EXPECT_FALSE(panelUp());
    EXPECT_TRUE(layersOf(mine) == mineBefore) << "the preview is gone";
    EXPECT_EQ(mine.History().Position(), mineSteps);
    EXPECT_TRUE(layersOf(other) == otherBefore);

    activate(mine);
    ASSERT_NO_FATAL_FAILURE(startAndPreview(kOwnerTestTools[3], mine));
    // The preview above has been waited for, so the work that holds the picture next is the turn
    // that OK starts.
    rotate->OnOK();
    ASSERT_TRUE(mine.HeldByWork());
    frame->GetMdiArea().setActiveSubWindow(otherWindow);
    ASSERT_TRUE(WaitForLongWork(*frame));
    QCoreApplication::processEvents();
    // The step goes to the picture the turn was started on, although the other one is active by
    // now. Just one is added, since the first half of the test recorded nothing.
    ASSERT_EQ(mine.History().Position(), mineSteps + 1);
    EXPECT_EQ(mine.StepName(mineSteps + 1), std::u16string(kStepFreeRotation));
    EXPECT_FALSE(layersOf(mine) == mineBefore) << "the picture under work turned";
    EXPECT_EQ(mine.TransformLayer(), kNoLayer);
    EXPECT_FALSE(panelUp());
    EXPECT_TRUE(layersOf(other) == otherBefore);
    EXPECT_EQ(other.History().Position(), otherSteps);
}

} // namespace
