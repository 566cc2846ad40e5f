// A work owns its document until it ends: what the window's thread would do to a held
// document (a window closed by the window system, the status bar's and the panel's reads)
// comes after the work, and the work's end reaches its own picture's view.
#include "dialogs/BrightContrastDialog.h"
#include "dialogs/ColourAdjustDialog.h"
#include "dialogs/EffectStrip.h"
#include "dialogs/LayerDialog.h"
#include "dialogs/RotateWindow.h"

#include "AppFakes.h"
#include "DocumentFixture.h"
#include "EventWaits.h"
#include "LongWorkWait.h"
#include "ProgramPanelFakes.h"
#include "ProgramTest.h"
#include "document/DocumentView.h"
#include "document/VemoDoc.h"
#include "platform/qt/QtText.h"
#include "res/CommandIds.h"
#include "shell/qt/ChildFrame.h"
#include "shell/qt/DocManager.h"
#include "shell/qt/MainFrame.h"
#include "shell/qt/VemoView.h"

#include <QCloseEvent>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QScreen>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

std::vector<uint8_t> heldLayerBytes(const CVemoDoc& doc) {
    const LayerRecord& r = doc.State().layers[doc.CurLayer()];
    std::vector<uint8_t> bytes(r.colourRows.get(), r.colourRows.get() + r.colourBytes);
    bytes.insert(bytes.end(), r.alphaPlane.get(), r.alphaPlane.get() + r.alphaBytes);
    return bytes;
}

// A work of the document's own, held at a latch: it reads the current layer when it starts
// and again when it is let go.
struct LatchedWork {
    void start(CVemoDoc& doc, LongWork& frame) {
        doc.RunLongWork(
            frame,
            [this, &doc](ProgressSink*) {
                first = heldLayerBytes(doc);
                started = true;
                while (!released)
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                last = heldLayerBytes(doc);
                return true;
            },
            [](bool) {});
    }
    std::atomic<bool> started{false}, released{false};
    std::vector<uint8_t> first, last;
};

class HeldDocument : public ProgramTest {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(StartProgram(WithProgramWindows(QuietParts())));
        const QRect screen = frame->screen()->availableGeometry();
        frame->setGeometry(screen.left(), screen.top() + 30, 1000, 700);
        frame->show();
        for (CVemoDoc*& doc : docs) {
            doc = NewPicture(60, 40);
            ASSERT_NE(doc, nullptr);
        }
        QCoreApplication::processEvents();
    }
    void activate(CVemoDoc& doc) {
        frame->GetMdiArea().setActiveSubWindow(frame->Documents().Children(doc).front());
        QCoreApplication::processEvents();
    }
    CVemoView* viewOf(CVemoDoc& doc) {
        return dynamic_cast<CVemoView*>(frame->Documents().Children(doc).front()->GetView());
    }
    QPoint onScreen(CVemoDoc& doc, Point canvas) {
        CVemoView* v = viewOf(doc);
        Rect client;
        v->UpdateCanvasRect(client);
        return QPoint(v->m_rcCanvasView.left + canvas.x - v->horizontalScrollBar()->value(),
                      v->m_rcCanvasView.top + canvas.y - v->verticalScrollBar()->value());
    }
    // A box drawn with the rectangle selection on the picture's canvas.
    void selectBox(CVemoDoc& doc, Point from, Point to) {
        ASSERT_TRUE(frame->ExecuteCommand(Cmd::kRectSelection));
        QWidget* canvas = viewOf(doc)->viewport();
        const QPoint end = onScreen(doc, to);
        QTest::mousePress(canvas, Qt::LeftButton, {}, onScreen(doc, from));
        QTest::mouseMove(canvas, end);
        QTest::mouseRelease(canvas, Qt::LeftButton, {}, end);
        QCoreApplication::processEvents();
    }
    // A preview on the current layer, as a dialog leaves it: black over the committed white.
    static void previewBlack(CVemoDoc& doc) {
        ASSERT_TRUE(doc.BeginEdit(-1));
        ImageState& s = DocumentFixture::State(doc);
        std::memset(s.workColour.get(), 0, size_t(s.workSize));
        ASSERT_TRUE(doc.EndEdit(-1, false));
    }

    CVemoDoc* docs[2] = {};
};

// A strip, a dialog or a tool window closed by the window system while a work holds the
// picture: the worker ends with the layer it started with, and the close, with its Cancel,
// comes after the work.
TEST_F(HeldDocument, AWindowClosedDuringAWorkClosesAfterIt) {
    CVemoDoc& doc = *docs[0];
    activate(doc);
    DocumentFilterRunner runner({*frame, *frame, *frame});
    CDlg_Thrs strip(runner, 100, frame, frame);
    strip.OnInitDialog();
    CDlg_BrigCont brightness(*frame, *frame, frame->NormalFont(), frame->SmallFont(), frame);
    brightness.OnInitDialog();
    CDlg_RGBColor colour(*frame, *frame, frame->GetPrompter(), frame->NormalFont(),
                         frame->SmallFont(), frame);
    colour.OnInitDialog();
    struct Case {
        const char* name;
        QWidget* window;
        bool byEvent; // a close event as the window manager sends it, or QWidget::close
    };
    const Case cases[] = {
        {"effect strip", &strip, false},
        {"brightness and contrast", &brightness, true},
        {"colour balance", &colour, false},
        {"rotate window", frame->CreatePanel(PanelKind::Rotate), true},
    };
    const std::vector<uint8_t> committed = heldLayerBytes(doc);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NE(c.window, nullptr);
        ASSERT_NO_FATAL_FAILURE(previewBlack(doc));
        const std::vector<uint8_t> previewed = heldLayerBytes(doc);
        ASSERT_NE(previewed, committed);
        c.window->show();
        QCoreApplication::processEvents();
        LatchedWork work;
        work.start(doc, *frame);
        ASSERT_TRUE(WaitUntil([&] { return work.started.load(); }));
        if (c.byEvent) {
            QCloseEvent close;
            QCoreApplication::sendEvent(c.window, &close);
        } else {
            c.window->close();
        }
        EXPECT_TRUE(c.window->isVisible()) << "the close waits for the work";
        work.released = true;
        ASSERT_TRUE(WaitForLongWork(*frame));
        QCoreApplication::processEvents();
        EXPECT_TRUE(work.last == work.first) << "nothing wrote the layer under the worker";
        EXPECT_TRUE(work.first == previewed);
        EXPECT_FALSE(c.window->isVisible()) << "the close came after the work";
        EXPECT_TRUE(heldLayerBytes(doc) == committed) << "with its Cancel";
    }
}

// 이미지 크기 on the worker: the status bar and the layer panel show the old size until the
// work ends, also when the picture's window is activated meanwhile, and then the new one.
TEST_F(HeldDocument, TheSizeShownChangesWhenTheResizeEnds) {
    CVemoDoc& doc = *docs[0];
    activate(doc);
    if (!frame->GetLayerPanel() || !frame->GetLayerPanel()->IsVisible()) frame->OnViewLayerPanel();
    auto* panel = dynamic_cast<CDlg_Layer*>(frame->GetLayerPanel());
    ASSERT_NE(panel, nullptr);
    panel->RefreshPanel();
    QCoreApplication::processEvents();
    const auto panelSize = [&] { return panel->SizeText()->text(); };
    EXPECT_EQ(frame->ImageSizeStatusText(), u"60 x 40"_qs);
    EXPECT_EQ(panelSize(), u"(60 x 40)"_qs);
    // The end of the resize's part: the worker has written the new size, and the command
    // has not ended yet.
    QString statusAtPartEnd, panelAtPartEnd;
    doc.ResizeImageAsLongWork(120, 80, [&](bool) {
        frame->RefreshImageSizeStatus();
        panel->RefreshPanel();
        statusAtPartEnd = frame->ImageSizeStatusText();
        panelAtPartEnd = panelSize();
    });
    ASSERT_TRUE(doc.HeldByWork());
    // The other picture's window and back, as a press on each does during the work.
    frame->GetMdiArea().setActiveSubWindow(frame->Documents().Children(*docs[1]).front());
    frame->GetMdiArea().setActiveSubWindow(frame->Documents().Children(doc).front());
    frame->RefreshImageSizeStatus();
    panel->RefreshPanel();
    EXPECT_EQ(frame->ImageSizeStatusText(), u"60 x 40"_qs);
    EXPECT_EQ(panelSize(), u"(60 x 40)"_qs);
    ASSERT_TRUE(WaitForLongWork(*frame));
    QCoreApplication::processEvents();
    EXPECT_EQ(statusAtPartEnd, u"60 x 40"_qs);
    EXPECT_EQ(panelAtPartEnd, u"(60 x 40)"_qs);
    EXPECT_EQ(doc.State().canvasWidth, 120);
    EXPECT_EQ(frame->ImageSizeStatusText(), u"120 x 80"_qs);
    EXPECT_EQ(panelSize(), u"(120 x 80)"_qs);
}

// An undo whose work ends after another picture's window became the active one: the step's
// frame, the scroll and the blink of the selection are its own picture's view's.
TEST_F(HeldDocument, AWorksEndReachesItsOwnView) {
    CVemoDoc& doc = *docs[0];
    CVemoDoc& other = *docs[1];
    frame->Documents().Children(doc).front()->setGeometry(10, 10, 400, 320);
    frame->Documents().Children(other).front()->setGeometry(430, 10, 300, 200);
    activate(doc);
    CVemoView* mine = viewOf(doc);
    CVemoView* theirs = viewOf(other);
    ASSERT_TRUE(mine && theirs);
    ASSERT_NO_FATAL_FAILURE(selectBox(doc, Point{10, 10}, Point{40, 30}));
    ASSERT_TRUE(doc.SelectionActive());
    ASSERT_TRUE(frame->ExecuteCommand(Cmd::kInvert));
    ASSERT_TRUE(WaitForLongWork(*frame));
    QCoreApplication::processEvents();
    const int position = doc.History().Position();
    EXPECT_EQ(doc.History().Step(position).frameRect, mine->GetFrameRect())
        << "the step keeps its own view's frame";
    mine->KillTimer(DocumentView::kBlinkTimer);
    theirs->KillTimer(DocumentView::kBlinkTimer);

    // A second step, recorded while the other picture's window is the active one.
    ASSERT_TRUE(frame->ExecuteCommand(Cmd::kInvert));
    frame->GetMdiArea().setActiveSubWindow(frame->Documents().Children(other).front());
    ASSERT_TRUE(WaitForLongWork(*frame));
    QCoreApplication::processEvents();
    ASSERT_EQ(doc.History().Position(), position + 1);
    EXPECT_EQ(doc.History().Step(position + 1).frameRect, mine->GetFrameRect());
    EXPECT_NE(mine->GetFrameRect(), theirs->GetFrameRect());

    // The undo's end, after the other picture's window became the active one.
    activate(doc);
    mine->KillTimer(DocumentView::kBlinkTimer);
    ASSERT_TRUE(frame->ExecuteCommand(Cmd::kEditUndo));
    const bool held = doc.HeldByWork();
    frame->GetMdiArea().setActiveSubWindow(frame->Documents().Children(other).front());
    ASSERT_TRUE(WaitForLongWork(*frame));
    QCoreApplication::processEvents();
    EXPECT_TRUE(held) << "the undo ran on the worker";
    EXPECT_EQ(doc.History().Position(), position);
    EXPECT_TRUE(mine->IsBlinkTimerRunning()) << "its own view blinks";
    EXPECT_FALSE(theirs->IsBlinkTimerRunning());
}

} // namespace
