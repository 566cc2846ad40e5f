#include "ViewTestSupport.h"
#include "TestSupport.h"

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
struct PaintedView {
    explicit PaintedView(int tool) : doc(frame) {
        TestApplication();
        frame.m_strChildTitle = u"그림";
        frame.m_nCurTool = tool;
        frame.m_nBrushWidth = 9;
        frame.m_nBrushMode = 1;
        frame.m_crForeground = MakeColorRef(200, 40, 30);
        EXPECT_TRUE(doc.CreateBlankImage(240, 160, 24, 2));
        LayerRecord& r = doc.m_state.layers[doc.m_nCurLayer];
        uint32_t seed = 7;
        for (int64_t i = 0; i < r.colourBytes; ++i) r.colourRows[i] = uint8_t((seed = seed * 1103515245u + 12345u) >> 16);
        for (int64_t i = 0; i < r.alphaBytes; ++i) r.alphaPlane[i] = uint8_t(128 + i % 128);
        doc.CommitLayer(doc.m_nCurLayer);
        doc.BeginEdit(doc.m_nCurLayer);
        doc.PushUndo(u"채우기", 0, -1); // so that an undo of the stroke gives the noise back
        view = std::make_unique<CVemoView>(frame, doc, &doc, CVemoView::Hooks{});
        view->setFrameShape(QFrame::NoFrame);
        view->resize(300, 220);
        frame.activeView = view.get();
        view->show();
        (void)QTest::qWaitForWindowExposed(view.get());
        view->OnUpdate(DocumentView::kHintCanvasChanged);
    }
    ~PaintedView() {
        frame.activeView = nullptr;
        view.reset();
    }
    const LayerRecord& layer() const { return doc.m_state.layers[doc.m_nCurLayer]; }
    std::vector<uint8_t> pixels() const {
        std::vector<uint8_t> out = bytesOf(layer().colourRows.get(), layer().colourBytes);
        const std::vector<uint8_t> alpha = bytesOf(layer().alphaPlane.get(), layer().alphaBytes);
        out.insert(out.end(), alpha.begin(), alpha.end());
        return out;
    }
    const LayerRecord& committed() const { return doc.m_committed.layers[doc.m_nCurLayer]; }

    FakeFrame frame;
    CVemoDoc doc;
    std::unique_ptr<CVemoView> view;
};

// A zig-zag stroke; wholeSteps repaints the whole canvas before every move, which makes
// each step restore and commit the whole layer as a stroke always did.
void stroke(PaintedView& t, bool wholeSteps) {
    QWidget* port = t.view->viewport();
    QTest::mousePress(port, Qt::LeftButton, {}, QPoint(60, 50));
    for (int i = 1; i <= 24; ++i) {
        if (wholeSteps) t.view->Invalidate(true);
        QTest::mouseMove(port, QPoint(60 + i * 6, 50 + (i % 2 ? 17 : 0) + i));
    }
    QTest::mouseRelease(port, Qt::LeftButton, {}, QPoint(204, 74));
}

TEST(VemoViewStroke, AreaStepsLeaveLayerCommittedStateAndUndoFilesAsWholeSteps) {
    for (int tool : {int(Cmd::kBrush), int(Cmd::kEraser), int(Cmd::kHistoryBrush)}) {
        SCOPED_TRACE(tool);
        PaintedView area(tool), whole(tool);
        const std::vector<uint8_t> before = area.pixels();
        stroke(area, false);
        stroke(whole, true);
        ASSERT_EQ(area.doc.History().Position(), whole.doc.History().Position());
        EXPECT_EQ(area.doc.StepName(area.doc.History().Position()), whole.doc.StepName(whole.doc.History().Position()));
        EXPECT_EQ(bytesOf(area.layer().colourRows.get(), area.layer().colourBytes),
                  bytesOf(whole.layer().colourRows.get(), whole.layer().colourBytes));
        EXPECT_EQ(bytesOf(area.layer().alphaPlane.get(), area.layer().alphaBytes),
                  bytesOf(whole.layer().alphaPlane.get(), whole.layer().alphaBytes));
        EXPECT_EQ(bytesOf(area.committed().colourRows.get(), area.committed().colourBytes),
                  bytesOf(whole.committed().colourRows.get(), whole.committed().colourBytes));
        EXPECT_EQ(bytesOf(area.committed().alphaPlane.get(), area.committed().alphaBytes),
                  bytesOf(whole.committed().alphaPlane.get(), whole.committed().alphaBytes));
        const int position = area.doc.History().Position(), slot = area.doc.m_nCurLayer;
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
        if (event->type() == QEvent::Paint) rects.push_back(static_cast<QPaintEvent*>(event)->rect());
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

} // namespace
