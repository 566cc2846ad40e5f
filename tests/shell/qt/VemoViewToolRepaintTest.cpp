#include "TestSupport.h"
#include "ViewTestSupport.h"
#include "platform/Rand15.h"
#include "platform/Surface.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

// A shown view over three layers of noise, the middle one current, painted on with the
// document's own tools.
struct StackView : DocumentToolView {
    explicit StackView(int tool) : DocumentToolView(tool, 5) {
        frame.m_crBackground = MakeColorRef(20, 90, 160);
        EXPECT_TRUE(created);
        uint32_t seed = 7;
        auto noise = [&seed](int layer, int alphaFrom) {
            return [&seed, layer, alphaFrom](LayerRecord& r) {
                for (int64_t i = 0; i < r.colourBytes; ++i)
                    r.colourRows[i] = uint8_t((seed = seed * 1103515245u + 12345u) >> 16);
                for (int64_t i = 0; i < r.alphaBytes; ++i)
                    r.alphaPlane[i] = uint8_t(alphaFrom + (i * (layer + 3)) % (256 - alphaFrom));
            };
        };
        noise(0, 255)(DocumentFixture::State(doc).layers[doc.CurLayer()]);
        const int base = doc.CurLayer();
        EXPECT_TRUE(doc.AddLayer(base));
        middle = doc.CurLayer();
        noise(1, 60)(DocumentFixture::State(doc).layers[middle]);
        EXPECT_TRUE(doc.AddLayer(middle));
        noise(2, 0)(DocumentFixture::State(doc).layers[doc.CurLayer()]);
        doc.SetCurrentLayer(middle);
        for (int layer : {base, middle, doc.State().layers[middle].NextLayer() + 0}) {
            DocumentFixture::State(doc).MarkLayerChanged(layer);
            doc.CommitLayer(layer);
        }
        Show(); // an undo of a step gives the noise back
        QCoreApplication::processEvents();
    }
    QWidget* port() const { return view->viewport(); }
    QRect layerBox() const {
        const LayerRecord& r = doc.State().layers[doc.CurLayer()];
        return view->LayerAreaRect(doc.CurLayer(), Rect{0, 0, r.width, r.height});
    }
    std::vector<uint8_t> pixels() const {
        const LayerRecord& r = doc.State().layers[middle];
        std::vector<uint8_t> out(r.colourRows.get(), r.colourRows.get() + r.colourBytes);
        out.insert(out.end(), r.alphaPlane.get(), r.alphaPlane.get() + r.alphaBytes);
        return out;
    }

    int middle = kNoLayer;
};

Surface paintPart(StackView& t, const QRect& rect) {
    Surface s(rect.width(), rect.height());
    s.FillRect(Rect{0, 0, s.Width(), s.Height()}, 0xFFFFFFFFu);
    t.view->PaintInto(s, rect);
    return s;
}

// The whole view composited from every layer again, nothing kept from earlier paints, at the
// ants' phase the view shows.
Surface recomposite(StackView& t) {
    const bool phase = t.view->m_bAntsPhase;
    t.view->m_bAntsPhase = !phase; // a whole paint moves the ants on
    DocumentFixture::State(t.doc).MarkChanged();
    t.doc.SetRedraw(true);
    Surface whole = paintPart(t, t.port()->rect());
    t.view->m_bAntsPhase = phase;
    return whole;
}

// What the screen shows once the region is painted over what it showed before.
Surface shownAfter(StackView& t, const Surface& before, const QRegion& region) {
    Surface shown = before;
    const QRect painted = region.boundingRect();
    const Surface part = paintPart(t, painted);
    for (int y = 0; y < part.Height(); ++y)
        for (int x = 0; x < part.Width(); ++x)
            shown.Row(painted.top() + y)[painted.left() + x] = part.Pixel(x, y);
    return shown;
}

void expectSamePixels(const Surface& shown, const Surface& whole) {
    ASSERT_EQ(shown.Width(), whole.Width());
    ASSERT_EQ(shown.Height(), whole.Height());
    int count = 0;
    QRect differ;
    for (int y = 0; y < whole.Height(); ++y)
        for (int x = 0; x < whole.Width(); ++x)
            if (shown.Pixel(x, y) != whole.Pixel(x, y)) {
                ++count;
                differ = differ.united(QRect(x, y, 1, 1));
            }
    EXPECT_EQ(count, 0) << "differ in " << differ.x() << "," << differ.y() << " " << differ.width()
                        << "x" << differ.height();
}

// A paint of the whole view, then the recomposite at its phase of the ants.
void expectWholePaintIsRecomposite(StackView& t) {
    const Surface painted = paintPart(t, t.port()->rect());
    expectSamePixels(painted, recomposite(t));
}

struct CacheKeys {
    std::vector<uint64_t> common, below, above;
    bool valid = false;
    explicit CacheKeys(const ZuGrim::CompositeCache& c)
        : common(c.commonKey), below(c.belowKey), above(c.aboveKey),
          valid(c.belowValid && c.aboveValid) {}
    friend bool operator==(const CacheKeys&, const CacheKeys&) = default;
};

// A drag step of a tool that draws its shape on the current layer again from the committed
// state repaints the layer's box, keeps the layers below and above as the cache holds them,
// and shows what a whole recomposite shows; the release and an undo show it too.
TEST(VemoViewToolRepaint, AShapeDragStepRepaintsTheLayerThroughTheCache) {
    for (const int tool : {int(Cmd::kLine), int(Cmd::kCircle), int(Cmd::kGradient),
                           int(Cmd::kBrush), int(Cmd::kEraser), int(Cmd::kFill)}) {
        SCOPED_TRACE(tool);
        StackView t(tool);
        const std::vector<uint8_t> start = t.pixels();
        QTest::mousePress(t.port(), Qt::LeftButton, {}, QPoint(90, 70));
        QTest::mouseMove(t.port(), QPoint(110, 80));
        QCoreApplication::processEvents();
        for (const QPoint to : {QPoint(150, 120), QPoint(130, 60)}) {
            SCOPED_TRACE(to.x());
            const Surface before = paintPart(t, t.port()->rect());
            const CacheKeys kept(t.view->m_compositeCache);
            ASSERT_TRUE(kept.valid);
            PaintRegions log;
            t.port()->installEventFilter(&log);
            QTest::mouseMove(t.port(), to);
            QCoreApplication::processEvents();
            t.port()->removeEventFilter(&log);
            ASSERT_EQ(log.regions.size(), 1u);
            const QRect painted = log.regions[0].boundingRect();
            EXPECT_TRUE(t.layerBox().contains(painted));
            EXPECT_NE(painted, t.port()->rect());
            EXPECT_TRUE(CacheKeys(t.view->m_compositeCache) == kept) << "the cache was built again";
            const Surface shown = shownAfter(t, before, log.regions[0]);
            expectSamePixels(shown, recomposite(t));
        }
        QTest::mouseRelease(t.port(), Qt::LeftButton, {}, QPoint(130, 60));
        QCoreApplication::processEvents();
        EXPECT_NE(t.pixels(), start) << "nothing painted";
        expectWholePaintIsRecomposite(t);
        t.doc.OnEditUndo();
        QCoreApplication::processEvents();
        EXPECT_EQ(t.pixels(), start);
        expectWholePaintIsRecomposite(t);
    }
}

// With no outline shown a step of the current layer goes by the cache, past the
// compositor's memo of the picture under an outline: the next paint with an outline must
// not show that memo.
TEST(VemoViewToolRepaint, AnOutlineShownAfterAStepShowsTheStepsPixels) {
    StackView t(Cmd::kLine);
    ImageState& s = DocumentFixture::State(t.doc);
    ASSERT_TRUE(t.doc.ResizeSelectionMask(t.middle));
    std::fill_n(s.selectionMask.get(), s.maskBytes, uint8_t(0));
    for (int y = 40; y < 90; ++y)
        std::fill_n(s.selectionMask.get() + int64_t(y) * s.maskWidth + 50, 70, uint8_t(1));
    t.doc.SetSelectionFilled(true);
    t.doc.SetSelectionActive(true);
    (void)paintPart(t, t.port()->rect()); // the memo of the whole view
    t.doc.SetSelectionActive(false);
    t.doc.SetRedraw(false);
    QTest::mousePress(t.port(), Qt::LeftButton, {}, QPoint(60, 60));
    QTest::mouseMove(t.port(), QPoint(200, 150));
    QCoreApplication::processEvents();
    t.doc.SetSelectionActive(true);
    expectWholePaintIsRecomposite(t);
    QTest::mouseRelease(t.port(), Qt::LeftButton, {}, QPoint(200, 150));
}

// A drag step of a selection tool changes only the outline: it marks no layer of the
// cache, repaints the outline's band, and the view shows what a whole paint shows.
TEST(VemoViewToolRepaint, ASelectionDragStepRepaintsTheOutlinesBandAndMarksNoLayer) {
    struct Case {
        int tool;
        QPoint press, first, to;
    };
    for (const Case c : {Case{Cmd::kRectSelection, {80, 60}, {120, 90}, {140, 110}},
                         Case{Cmd::kEllipseSelection, {140, 110}, {150, 120}, {160, 125}},
                         Case{Cmd::kFreeSelection, {80, 60}, {120, 90}, {125, 130}}}) {
        SCOPED_TRACE(c.tool);
        StackView t(c.tool);
        QTest::mousePress(t.port(), Qt::LeftButton, {}, c.press);
        QTest::mouseMove(t.port(), c.first);
        QCoreApplication::processEvents();
        const Surface before = paintPart(t, t.port()->rect());
        const ImageState& s = t.doc.State();
        const uint64_t generation = s.generation;
        auto others = [&] {
            std::vector<uint64_t> marks(s.layerRevision.begin(), s.layerRevision.end());
            marks[size_t(t.doc.CurLayer())] = 0;
            return marks;
        };
        const std::vector<uint64_t> marks = others();
        PaintRegions log;
        t.port()->installEventFilter(&log);
        QTest::mouseMove(t.port(), c.to);
        EXPECT_EQ(s.generation, generation);
        EXPECT_EQ(others(), marks);
        QCoreApplication::processEvents();
        t.port()->removeEventFilter(&log);
        ASSERT_EQ(log.regions.size(), 1u);
        const QRect painted = log.regions[0].boundingRect();
        const QRect box =
            QRect(c.press, c.to).normalized().united(QRect(c.press, c.first).normalized());
        EXPECT_TRUE(painted.contains(box))
            << painted.x() << "," << painted.y() << " " << painted.width();
        // The ellipse's box is the circle around the pointer; the others' are their points',
        // the bottom moved down to where the ants' rows fall.
        if (c.tool != Cmd::kEllipseSelection) {
            EXPECT_TRUE(box.adjusted(-8, -8, 8, 8 + ZuGrim::kAntsRowPeriod).contains(painted))
                << painted.x() << "," << painted.y() << " " << painted.width() << "x"
                << painted.height();
        }
        EXPECT_LT(painted.width() * painted.height(), t.port()->width() * t.port()->height() / 2);
        const Surface shown = shownAfter(t, before, log.regions[0]);
        expectSamePixels(shown, recomposite(t));
        QTest::mouseRelease(t.port(), Qt::LeftButton, {}, c.to);
    }
}

// What the viewport shows: paints each paint event's rectangle into its own surface
// instead of the widget, as the view's paintEvent would.
struct Screen : QObject {
    explicit Screen(StackView& t) : view(*t.view), shown(t.port()->width(), t.port()->height()) {
        shown.FillRect(Rect{0, 0, shown.Width(), shown.Height()}, 0xFFFFFFFFu);
        t.port()->installEventFilter(this);
    }
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() != QEvent::Paint) return false;
        const QRect rect =
            static_cast<QPaintEvent*>(event)->rect().intersected(view.viewport()->rect());
        if (rect.isEmpty()) return true;
        RepaintPart(view, shown, rect);
        ++paints;
        return true;
    }
    CVemoView& view;
    Surface shown;
    int paints = 0;
};

void dragBy(StackView& t, QPoint from, QPoint to, int steps, bool blink) {
    QTest::mousePress(t.port(), Qt::LeftButton, {}, from);
    QCoreApplication::processEvents();
    for (int i = 1; i <= steps; ++i) {
        QTest::mouseMove(t.port(), from + (to - from) * i / steps);
        QCoreApplication::processEvents();
        if (blink) {
            t.view->OnTimer(DocumentView::kBlinkTimer);
            QCoreApplication::processEvents();
        }
    }
    QTest::mouseRelease(t.port(), Qt::LeftButton, {}, to);
    QCoreApplication::processEvents();
}

// A selection lifted and moved by the move tool, then the water drop dragged across where
// the selection was: the view shows what a whole paint shows, no ants left behind.
TEST(VemoViewToolRepaint, ADropAfterMovingALiftedSelectionLeavesNoAntsBehind) {
    for (const bool blink : {false, true}) {
        SCOPED_TRACE(blink);
        StackView t(Cmd::kRectSelection);
        Screen screen(t);
        t.view->update();
        QCoreApplication::processEvents();
        dragBy(t, QPoint(80, 60), QPoint(140, 110), 4, blink);
        ASSERT_EQ(t.doc.SelectionActive(), 1);
        t.frame.m_nCurTool = Cmd::kMove;
        dragBy(t, QPoint(100, 80), QPoint(130, 100), 5, blink);
        ASSERT_TRUE(t.doc.FloatingPaste());
        t.frame.m_nCurTool = Cmd::kWaterDrop;
        // From outside the lifted layer, below, above and across it.
        dragBy(t, QPoint(40, 185), QPoint(120, 200), 8, blink);
        dragBy(t, QPoint(40, 40), QPoint(240, 90), 12, blink);
        dragBy(t, QPoint(200, 120), QPoint(90, 50), 12, blink);
        expectSamePixels(screen.shown, recomposite(t));
        // The drop began outside the lifted selection and grew its layer: the outline stays
        // round the selection, which the four moves after the lift took by (24, 16).
        const QRect outline = QRect(QPoint(104, 76), QPoint(164, 126))
                                  .adjusted(-4, -4, 4, 4 + ZuGrim::kAntsRowPeriod);
        t.doc.SetSelectionActive(false);
        const Surface plain = recomposite(t);
        t.doc.SetSelectionActive(true);
        const Surface shown = recomposite(t);
        for (int y = 0; y < shown.Height(); ++y)
            for (int x = 0; x < shown.Width(); ++x) {
                if (outline.contains(x, y)) continue;
                ASSERT_EQ(shown.Pixel(x, y), plain.Pixel(x, y)) << x << "," << y;
            }
    }
}

} // namespace
