#include "TestSupport.h"
#include "ViewTestSupport.h"
#include "platform/Rand15.h"
#include "platform/Surface.h"

#include <QPaintEvent>

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

namespace {

std::vector<uint8_t> bytesOf(const uint8_t* data, int64_t size) {
    return data ? std::vector<uint8_t>(data, data + size) : std::vector<uint8_t>{};
}

// A shown view over a document of noise, painted on with the document's own tools.
struct PaintedView : DocumentToolView {
    explicit PaintedView(int tool) : DocumentToolView(tool, 9) {
        EXPECT_TRUE(created);
        LayerRecord& r = DocumentFixture::State(doc).layers[doc.CurLayer()];
        uint32_t seed = 7;
        for (int64_t i = 0; i < r.colourBytes; ++i)
            r.colourRows[i] = uint8_t((seed = seed * 1103515245u + 12345u) >> 16);
        for (int64_t i = 0; i < r.alphaBytes; ++i)
            r.alphaPlane[i] = uint8_t(128 + i % 128);
        Show(); // an undo of the stroke gives the noise back
    }
    const LayerRecord& layer() const { return doc.State().layers[doc.CurLayer()]; }
    std::vector<uint8_t> pixels() const {
        std::vector<uint8_t> out = bytesOf(layer().colourRows.get(), layer().colourBytes);
        const std::vector<uint8_t> alpha = bytesOf(layer().alphaPlane.get(), layer().alphaBytes);
        out.insert(out.end(), alpha.begin(), alpha.end());
        return out;
    }
    const LayerRecord& committed() const { return doc.Committed().layers[doc.CurLayer()]; }
};

// A zig-zag stroke; wholeSteps repaints the whole canvas before every move, which makes
// each step restore and commit the whole layer as a stroke always did.
void stroke(PaintedView& t, bool wholeSteps) {
    QWidget* port = t.view->viewport();
    Rand15::Reset(); // the spray's dots come from the shared sequence
    QTest::mousePress(port, Qt::LeftButton, {}, QPoint(60, 50));
    for (int i = 1; i <= 24; ++i) {
        if (wholeSteps) t.view->Invalidate(true);
        QTest::mouseMove(port, QPoint(60 + i * 6, 50 + (i % 2 ? 17 : 0) + i));
    }
    QTest::mouseRelease(port, Qt::LeftButton, {}, QPoint(204, 74));
}

TEST(VemoViewStroke, AreaStepsLeaveLayerCommittedStateAndUndoFilesAsWholeSteps) {
    for (int tool : {int(Cmd::kBrush), int(Cmd::kEraser), int(Cmd::kHistoryBrush), int(Cmd::kSpray),
                     int(Cmd::kWaterDrop)}) {
        SCOPED_TRACE(tool);
        PaintedView area(tool), whole(tool);
        const std::vector<uint8_t> before = area.pixels();
        stroke(area, false);
        stroke(whole, true);
        ASSERT_EQ(area.doc.History().Position(), whole.doc.History().Position());
        EXPECT_EQ(area.doc.StepName(area.doc.History().Position()),
                  whole.doc.StepName(whole.doc.History().Position()));
        EXPECT_EQ(bytesOf(area.layer().colourRows.get(), area.layer().colourBytes),
                  bytesOf(whole.layer().colourRows.get(), whole.layer().colourBytes));
        EXPECT_EQ(bytesOf(area.layer().alphaPlane.get(), area.layer().alphaBytes),
                  bytesOf(whole.layer().alphaPlane.get(), whole.layer().alphaBytes));
        EXPECT_EQ(bytesOf(area.committed().colourRows.get(), area.committed().colourBytes),
                  bytesOf(whole.committed().colourRows.get(), whole.committed().colourBytes));
        EXPECT_EQ(bytesOf(area.committed().alphaPlane.get(), area.committed().alphaBytes),
                  bytesOf(whole.committed().alphaPlane.get(), whole.committed().alphaBytes));
        const int position = area.doc.History().Position(), slot = area.doc.CurLayer();
        EXPECT_EQ(ReadFileBytes(area.doc.History().LayerUndoFileName(position, slot)),
                  ReadFileBytes(whole.doc.History().LayerUndoFileName(position, slot)));
        if (tool != Cmd::kHistoryBrush) {
            EXPECT_NE(area.pixels(), before) << "nothing painted";
            area.doc.OnEditUndo();
            EXPECT_EQ(area.pixels(), before);
        }
    }
}

// The rectangles the viewport paints.
struct PaintLog : QObject {
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint)
            rects.push_back(static_cast<QPaintEvent*>(event)->rect());
        return false;
    }
    std::vector<QRect> rects;
};

TEST(VemoViewStroke, ADragStepRepaintsOnlyTheSegmentsArea) {
    PaintedView t(Cmd::kBrush);
    QWidget* port = t.view->viewport();
    QTest::mousePress(port, Qt::LeftButton, {}, QPoint(60, 50));
    QTest::mouseMove(port, QPoint(70, 55));
    QCoreApplication::processEvents();
    PaintLog log;
    port->installEventFilter(&log);
    QTest::mouseMove(port, QPoint(80, 58));
    QCoreApplication::processEvents();
    port->removeEventFilter(&log);
    QTest::mouseRelease(port, Qt::LeftButton, {}, QPoint(80, 58));
    ASSERT_EQ(log.rects.size(), 1u);
    const QRect r = log.rects[0];
    // The segment with the reach of the brush (width 9) around both ends.
    EXPECT_TRUE(r.contains(QPoint(66, 51)) && r.contains(QPoint(84, 62)))
        << r.x() << "," << r.y() << " " << r.width() << "x" << r.height();
    EXPECT_LT(r.width() * r.height(), port->width() * port->height() / 10);
}

// A whole view painted as paintEvent paints it.
Surface paintWholeView(PaintedView& t, const QRect& rect) {
    Surface s(rect.width(), rect.height());
    s.FillRect(Rect{0, 0, s.Width(), s.Height()}, 0xFFFFFFFFu);
    t.view->PaintInto(s, rect);
    return s;
}

// The view after the paint of region over what it showed before equals a whole paint.
void expectPartialPaintShowsTheWhole(PaintedView& t, const Surface& before, const QRegion& region) {
    const QRect all = t.view->viewport()->rect();
    const QRect painted = region.boundingRect();
    Surface shown = before;
    const Surface part = paintWholeView(t, painted);
    for (int y = 0; y < part.Height(); ++y)
        for (int x = 0; x < part.Width(); ++x)
            shown.Row(painted.top() + y)[painted.left() + x] = part.Pixel(x, y);
    const Surface whole = paintWholeView(t, all);
    for (int y = 0; y < whole.Height(); ++y)
        for (int x = 0; x < whole.Width(); ++x)
            ASSERT_EQ(shown.Pixel(x, y), whole.Pixel(x, y)) << x << "," << y;
}

// Once the move tool has lifted the selection, each move repaints the floating layer's box
// where it was and where it is, and the view then shows what a whole paint shows.
TEST(VemoViewStroke, MovingALiftedSelectionRepaintsItsOldAndNewBox) {
    PaintedView t(Cmd::kMove);
    ImageState& s = DocumentFixture::State(t.doc);
    ASSERT_TRUE(t.doc.ResizeSelectionMask(t.doc.CurLayer()));
    std::fill_n(s.selectionMask.get(), s.maskBytes, uint8_t(0));
    for (int y = 60; y < 100; ++y)
        for (int x = 50; x < 110; ++x)
            s.selectionMask[int64_t(y) * s.maskWidth + x] = 1;
    t.doc.SetSelectionFilled(true);
    t.doc.SetSelectionActive(true);
    QWidget* port = t.view->viewport();
    QTest::mousePress(port, Qt::LeftButton, {}, QPoint(100, 90));
    QTest::mouseMove(port, QPoint(104, 92)); // lifts the selection
    QTest::mouseMove(port, QPoint(107, 95));
    QCoreApplication::processEvents();
    ASSERT_TRUE(t.doc.FloatingPaste());
    // The outline's blink repaints on its own clock; on a slow run it would fall between a
    // move and its paint and widen what the move is seen to repaint.
    t.view->KillTimer(DocumentView::kBlinkTimer);
    const int floating = t.doc.CurLayer();
    const LayerRecord& r = t.doc.State().layers[floating];
    const Rect box{0, 0, r.width, r.height};
    const QRect all = port->rect();
    for (const QPoint to : {QPoint(121, 84), QPoint(60, 120)}) {
        SCOPED_TRACE(to.x());
        const Surface before = paintWholeView(t, all);
        const QRect from = t.view->LayerAreaRect(floating, box);
        PaintRegions log;
        port->installEventFilter(&log);
        QTest::mouseMove(port, to);
        QCoreApplication::processEvents();
        port->removeEventFilter(&log);
        const QRect now = t.view->LayerAreaRect(floating, box);
        ASSERT_EQ(log.regions.size(), 1u);
        EXPECT_EQ(log.regions[0], QRegion(from).united(now));
        EXPECT_NE(from, now);
        expectPartialPaintShowsTheWhole(t, before, log.regions[0]);
    }
    QTest::mouseRelease(port, Qt::LeftButton, {}, QPoint(60, 120));
}

// An effect's preview, restored and run again as the effect strip does, repaints where the
// layer's pixels changed: inside a selection only its box.
TEST(VemoViewStroke, AnEffectPreviewRepaintsOnlyWhereTheLayerChanged) {
    for (const bool selection : {true, false}) {
        SCOPED_TRACE(selection);
        PaintedView t(Cmd::kBrush);
        const int layer = t.doc.CurLayer();
        const Rect selected{60, 40, 140, 100};
        if (selection) {
            ImageState& s = DocumentFixture::State(t.doc);
            ASSERT_TRUE(t.doc.ResizeSelectionMask(layer));
            std::fill_n(s.selectionMask.get(), s.maskBytes, uint8_t(0));
            for (int y = selected.top; y < selected.bottom; ++y)
                std::fill_n(s.selectionMask.get() + int64_t(y) * s.maskWidth + selected.left,
                            selected.right - selected.left, uint8_t(1));
            t.doc.SetBlinkPaused(true); // the outline hidden, its selection kept
        }
        const Rect whole{0, 0, t.layer().width, t.layer().height};
        const QRect limit = t.view->LayerAreaRect(layer, selection ? selected : whole);
        QCoreApplication::processEvents();
        for (const int strength : {4, 9, 1}) {
            SCOPED_TRACE(strength);
            const Surface before = paintWholeView(t, t.view->viewport()->rect());
            PaintRegions log;
            t.view->viewport()->installEventFilter(&log);
            t.doc.RestoreCommittedLayerShowingChanges(layer);
            ASSERT_TRUE(ApplyNamedFilter(t.doc, u"흐리게", strength, 0, 0));
            QCoreApplication::processEvents();
            t.view->viewport()->removeEventFilter(&log);
            ASSERT_EQ(log.regions.size(), 1u);
            const QRect painted = log.regions[0].boundingRect();
            EXPECT_TRUE(limit.contains(painted))
                << painted.x() << "," << painted.y() << " " << painted.width();
            if (!selection) {
                EXPECT_EQ(painted, limit);
            }
            expectPartialPaintShowsTheWhole(t, before, log.regions[0]);
        }
    }
}

// A spray step repaints its dots' reach; a drop step also the area of the drop before it,
// which it takes back.
TEST(VemoViewStroke, SprayAndDropStepsRepaintOnlyWhatTheyChanged) {
    struct Case {
        int tool;
        int reach;         // from the pointer, in pixels at zoom 1
        bool previousArea; // the step before's area comes back too
    };
    for (const Case c : {Case{Cmd::kSpray, 22, false}, Case{Cmd::kWaterDrop, 19, true}}) {
        SCOPED_TRACE(c.tool);
        PaintedView t(c.tool);
        QWidget* port = t.view->viewport();
        const QPoint previous(70, 55), now(80, 58);
        QTest::mousePress(port, Qt::LeftButton, {}, QPoint(60, 50));
        QTest::mouseMove(port, previous);
        QCoreApplication::processEvents();
        PaintLog log;
        port->installEventFilter(&log);
        QTest::mouseMove(port, now);
        QCoreApplication::processEvents();
        port->removeEventFilter(&log);
        QTest::mouseRelease(port, Qt::LeftButton, {}, now);
        ASSERT_EQ(log.rects.size(), 1u);
        const QRect r = log.rects[0];
        const QPoint reach(c.reach - 1, c.reach - 1);
        EXPECT_TRUE(r.contains(now - reach) && r.contains(now + reach))
            << r.x() << "," << r.y() << " " << r.width() << "x" << r.height();
        if (c.previousArea) {
            EXPECT_TRUE(r.contains(previous - reach) && r.contains(previous + reach));
        }
        EXPECT_LT(r.width() * r.height(), port->width() * port->height() / 10);
    }
}

} // namespace

namespace {

// Where the current layer is and what it holds.
struct LayerState {
    Point position;
    std::vector<uint8_t> pixels;
    friend bool operator==(const LayerState&, const LayerState&) = default;
};

LayerState layerState(const PaintedView& t) {
    return {Point{t.layer().posX, t.layer().posY}, t.pixels()};
}

// One press of undo takes back exactly the one step a tool's drag recorded, whatever the tool.
TEST(VemoViewStroke, OneUndoTakesBackTheStepOfEachToolsDrag) {
    for (int tool : {int(Cmd::kMove), int(Cmd::kBrush), int(Cmd::kEraser), int(Cmd::kSpray),
                     int(Cmd::kLine), int(Cmd::kCircle), int(Cmd::kGradient), int(Cmd::kFill),
                     int(Cmd::kWaterDrop), int(Cmd::kStretchPanelButton2)}) {
        SCOPED_TRACE(tool);
        PaintedView t(tool);
        const LayerState before = layerState(t);
        const int position = t.doc.History().Position();
        QWidget* port = t.view->viewport();
        QTest::mousePress(port, Qt::LeftButton, {}, QPoint(60, 50));
        for (int i = 1; i <= 6; ++i)
            QTest::mouseMove(port, QPoint(60 + i * 10, 50 + i * 5));
        QTest::mouseRelease(port, Qt::LeftButton, {}, QPoint(120, 80));
        QCoreApplication::processEvents();
        ASSERT_EQ(t.doc.History().Position(), position + 1);
        const LayerState after = layerState(t);
        ASSERT_NE(after, before) << "the drag changed nothing";

        ASSERT_TRUE(t.doc.OnEditUndo());
        EXPECT_EQ(t.doc.History().Position(), position);
        EXPECT_EQ(layerState(t).position, before.position);
        EXPECT_TRUE(layerState(t) == before) << "one undo left the step's change";
        ASSERT_TRUE(t.doc.OnEditRedo());
        EXPECT_TRUE(layerState(t) == after) << "the redo did not bring the step back";
    }
}

} // namespace
