/*
 * Checks which pixels a CVemoView paints, how it maps client points to the canvas, how it refits
 * after a zoom, and how the selection outline is animated. The pixel tests call PaintInto on a
 * Surface, through paintAll for the whole viewport or directly for a part, and compare colours.
 * paintCoordinates gives each canvas pixel a colour of its own, so an offset by one pixel already
 * fails. The animation tests call OnTimer by hand and use a PaintRegions event filter to see which
 * area Qt was asked to repaint.
 */
#include "TestSupport.h"
#include "ViewTestSupport.h"

#include "image/ZuGrim.h"
#include "platform/Surface.h"
#include "res/CommandIds.h"

#include <algorithm>

#include <gtest/gtest.h>

namespace {

// Colours are read as 0xAARRGGBB. The surround lies outside the canvas; the hatch is drawn on
// white and shows through transparent pixels.
constexpr uint32_t kSurround = 0xFF787878;
constexpr uint32_t kHatch = 0xFFBFBFBF;
constexpr uint32_t kWhite = 0xFFFFFFFF;

// What paintEvent shows for the whole viewport.
Surface paintAll(ViewFixture& t) {
    const QRect all = t.port()->rect();
    Surface s(all.width(), all.height());
    // The buffer starts white because PaintInto may leave it alone: the test of bad hatch styles
    // relies on white meaning not painted.
    s.FillRect(Rect{0, 0, s.Width(), s.Height()}, kWhite);
    t.view->PaintInto(s, all);
    return s;
}

// Layer colour that tells every canvas pixel apart: blue = x, green = y (mod 256), red = x / 256.
void paintCoordinates(CVemoDoc& doc) {
    LayerRecord& r = DocumentFixture::State(doc).layers[doc.HeadLayer()];
    for (int row = 0; row < r.height; ++row) {
        const int y = r.height - 1 - row;
        uint8_t* p = r.colourRows.get() + int64_t(row) * r.rowBytes;
        for (int x = 0; x < r.width; ++x, p += 3) {
            // The bytes lie in the order blue, green, red. Canvas point (300, 200) becomes blue
            // 300 - 256 = 44, green 200, red 1.
            p[0] = static_cast<uint8_t>(x);
            p[1] = static_cast<uint8_t>(y);
            // The code also packs y / 256 into the upper half of red. Each colour stays unique
            // while x / 256 is below 16, so the canvas may be up to 4096 wide.
            p[2] = static_cast<uint8_t>(x / 256 + 16 * (y / 256));
        }
    }
}

// The colour paintCoordinates writes, as an opaque Surface pixel. Both formulas must be changed
// together.
uint32_t coordinatePixel(int x, int y) {
    return 0xFF000000u | uint32_t((x / 256 + 16 * (y / 256)) & 0xFF) << 16 |
           uint32_t(y & 0xFF) << 8 | uint32_t(x & 0xFF);
}

TEST(VemoViewCoordinates, ClientPointsBecomeClampedCanvasPoints) {
    struct Case {
        int canvasW, canvasH, scrollX, scrollY;
        Point client, canvas;
        bool clamped;
    };
    // A 500 x 400 canvas in the 800 x 600 view starts at (150, 100). Client (10, 10) lies before
    // it and becomes (0, 0); client (700, 550) would be (550, 450) and becomes the last pixel
    // (499, 399). A canvas larger than the view starts at minus the scroll position: 10 + 300 =
    // 310 and 10 + 200 = 210.
    const Case cases[] = {
        {500, 400, 0, 0, {150, 100}, {0, 0}, false},
        {500, 400, 0, 0, {10, 10}, {0, 0}, true},
        {500, 400, 0, 0, {700, 550}, {499, 399}, true},
        {2000, 1500, 300, 200, {10, 10}, {310, 210}, false},
    };
    for (const Case& c : cases) {
        ViewFixture t(c.canvasW, c.canvasH);
        ASSERT_TRUE(t.created);
        t.scrollTo(c.scrollX, c.scrollY);
        ASSERT_EQ(t.view->ScrollPosition(), QPoint(c.scrollX, c.scrollY));
        // ClientToCanvas changes its argument in place, so the row's own point is copied first.
        // The result tells whether the point had to be clamped.
        Point p = c.client;
        EXPECT_EQ(t.view->ClientToCanvas(p), c.clamped) << c.canvasW << " at " << c.client.x;
        EXPECT_EQ(p, c.canvas) << c.canvasW << " at " << c.client.x << "," << c.client.y;
        // The cached pair holds the vertical position first, then the horizontal one.
        EXPECT_EQ(t.doc.CachedScroll()[0], c.scrollY);
        EXPECT_EQ(t.doc.CachedScroll()[1], c.scrollX);
    }
}

TEST(VemoViewCoordinates, TheCanvasRectangleUsesTheClientSizePlusOne) {
    ViewFixture t(500, 400);
    Rect client;
    t.view->UpdateCanvasRect(client);
    EXPECT_EQ(client, (Rect{0, 0, 800, 600}));
    // (801 - 500) / 2 and (601 - 400) / 2, truncated.
    EXPECT_EQ(t.view->m_rcCanvasView, (Rect{150, 100, 649, 499}));
    t.doc.SetZoom(2.0);
    t.view->UpdateCanvasRect(client);
    // At zoom 2 the canvas is 1000 x 800 and covers the view, so the rectangle is the client area
    // itself and is not centred.
    EXPECT_EQ(t.view->m_rcCanvasView, (Rect{0, 0, 800, 600}));
}

TEST(VemoViewPaint, SurroundAndCentredHatchForATransparentCanvas) {
    ViewFixture t(500, 400, 800, 600, 1);
    const Surface s = paintAll(t);
    // The canvas covers x 150 to 649 and y 100 to 499. The probes at 149, 99, 650 and 500 lie
    // right outside each edge, so a canvas placed one pixel off fails.
    EXPECT_EQ(s.Pixel(0, 0), kSurround);
    EXPECT_EQ(s.Pixel(149, 100), kSurround);
    EXPECT_EQ(s.Pixel(150, 99), kSurround);
    EXPECT_EQ(s.Pixel(650, 300), kSurround);
    EXPECT_EQ(s.Pixel(300, 500), kSurround);
    // Inside, only the hatch's two colours show through the transparent layer.
    int hatch = 0, white = 0;
    for (int y = 100; y < 500; ++y)
        for (int x = 150; x < 650; ++x) {
            const uint32_t v = s.Pixel(x, y);
            ASSERT_TRUE(v == kHatch || v == kWhite) << x << "," << y << " " << std::hex << v;
            (v == kHatch ? hatch : white)++;
        }
    EXPECT_GT(hatch, 0);
    // The hatch consists of thin lines, so white must prevail; a solid fill would fail here.
    EXPECT_GT(white, hatch);
}

TEST(VemoViewPaint, EachHatchStyleDrawsItsLinesAndABadOneLeavesTheBufferWhite) {
    struct Case {
        int pattern;
        bool fullRows, fullColumns; // lines of 8 hatch pixels in an 8 x 8 block
    };
    // Style 0 has horizontal lines, 1 vertical ones, 4 both. Styles 2, 3 and 5 fill no whole row
    // or column of the block.
    const Case cases[] = {{0, true, false},  {1, false, true}, {2, false, false},
                          {3, false, false}, {4, true, true},  {5, false, false}};
    for (const Case& c : cases) {
        ViewFixture t(64, 64, 200, 200, 1);
        t.frame.m_nTranspPattern = c.pattern;
        const Surface s = paintAll(t);
        int rows = 0, columns = 0, hatch = 0;
        // The block at (100, 100) lies inside the 64 x 64 canvas, which starts at 68 in the 200 x
        // 200 view. Rows and columns are counted in one pass, and hatch adds up the rows alone, so
        // each pixel counts once.
        for (int i = 0; i < 8; ++i) {
            int inRow = 0, inColumn = 0;
            for (int j = 0; j < 8; ++j) {
                inRow += s.Pixel(100 + j, 100 + i) == kHatch;
                inColumn += s.Pixel(100 + i, 100 + j) == kHatch;
            }
            rows += inRow == 8;
            columns += inColumn == 8;
            hatch += inRow;
        }
        EXPECT_EQ(rows > 0, c.fullRows) << c.pattern;
        EXPECT_EQ(columns > 0, c.fullColumns) << c.pattern;
        // These two limits also test the styles without full lines: something must be drawn, but
        // not a solid block.
        EXPECT_GT(hatch, 0) << c.pattern;
        EXPECT_LT(hatch, 64) << c.pattern;
    }
    for (int bad : {-1, 6, 1000}) {
        ViewFixture t(64, 64, 200, 200, 1);
        t.frame.m_nTranspPattern = bad;
        const Surface s = paintAll(t);
        // Even the surround is missing: a style out of range ends the paint before anything is
        // written.
        EXPECT_EQ(s.Pixel(0, 0), kWhite) << bad;
        EXPECT_EQ(s.Pixel(100, 100), kWhite) << bad;
    }
}

TEST(VemoViewPaint, TheHatchScrollsWithTheCanvas) {
    ViewFixture t(600, 600, 200, 200, 1);
    const Surface before = paintAll(t);
    // The pattern is tied to the canvas: after scrolling by (5, 3), view pixel (0, 0) must show
    // what (5, 3) showed before. A pattern tied to the view would break at the seam when a scroll
    // moves old pixels and paints just the new strip.
    t.scrollTo(5, 3);
    const Surface after = paintAll(t);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            ASSERT_EQ(after.Pixel(x, y), before.Pixel(x + 5, y + 3)) << x << "," << y;
}

TEST(VemoViewPaint, AScrolledPaintOfPartOfTheViewShowsTheRightCanvasPixels) {
    ViewFixture t(2000, 1500);
    paintCoordinates(t.doc);
    t.scrollTo(300, 200);
    // The Surface is as large as the exposed part, so its pixel (0, 0) is view point (40, 30) and,
    // with the scroll position, canvas (340, 230).
    const QRect exposed(40, 30, 100, 50);
    Surface s(exposed.width(), exposed.height());
    s.FillRect(Rect{0, 0, s.Width(), s.Height()}, kWhite);
    t.view->PaintInto(s, exposed);
    // Two opposite corners and a point inside; a wrong origin or row length would miss at least
    // one.
    for (Point q : {Point{0, 0}, Point{99, 49}, Point{57, 13}})
        EXPECT_EQ(s.Pixel(q.x, q.y), coordinatePixel(300 + 40 + q.x, 200 + 30 + q.y))
            << q.x << "," << q.y;
    // The same pixels as a paint of the whole view.
    const Surface whole = paintAll(t);
    EXPECT_EQ(whole.Pixel(40 + 57, 30 + 13), s.Pixel(57, 13));
}

TEST(VemoViewPaint, AnOpaqueCanvasIsCompositedAtItsCentredPlace) {
    ViewFixture t(500, 400);
    paintCoordinates(t.doc);
    const Surface s = paintAll(t);
    EXPECT_EQ(s.Pixel(150, 100), coordinatePixel(0, 0));
    // The last canvas pixel: 150 + 499 and 100 + 399. One column further right the surround
    // begins.
    EXPECT_EQ(s.Pixel(649, 499), coordinatePixel(499, 399));
    EXPECT_EQ(s.Pixel(650, 499), kSurround);
}

TEST(VemoViewRefit, ZoomSetsScrollSizesAndTheFirstHintWithNoSizesIsSafe) {
    ViewFixture t(500, 400);
    EXPECT_EQ(t.view->ScrollSizes(), QSize(500, 400));
    t.doc.SetZoom(2.0);
    t.doc.UpdateAllViews(DocumentView::kHintCanvasChanged);
    EXPECT_EQ(t.view->ScrollSizes(), QSize(1000, 800));
    // 1000 - 800 and 800 - 600 both leave 200 to scroll.
    EXPECT_EQ(t.view->horizontalScrollBar()->maximum(), 200);
    EXPECT_EQ(t.view->verticalScrollBar()->maximum(), 200);

    // A new view has 0 x 0 sizes: its first refit must not divide by them, with or
    // without a zoom centre (UBSan's float-cast-overflow watches the casts).
    for (Point centre : {CanvasTools::kUnset, Point{250, 200}}) {
        // The fixture's own view has already been refitted, so a first refit needs a frame,
        // document and view of its own.
        FakeFrame frame;
        CVemoDoc doc(frame.DocumentRoles());
        ASSERT_TRUE(MakeBlankDocument(doc, frame, 500, 400, 0));
        RecordingTools tools;
        DocumentFixture::ZoomCentre(tools) = centre;
        CVemoView view(frame, doc, &tools, {});
        view.resize(300, 200);
        view.OnUpdate(DocumentView::kHintCanvasChanged);
        EXPECT_EQ(view.ScrollSizes(), QSize(500, 400));
        EXPECT_EQ(view.ScrollPosition(), QPoint(0, 0));
        // The refit hands the tools the scroll state from before it, and for a new view that is 0
        // wide.
        EXPECT_EQ(tools.ScrollBeforeRefit().totalWidth, 0);
    }
}

TEST(VemoViewRefit, ScrollPositionKeepsItsPlaceAndAZoomCentreComesTowardsTheMiddle) {
    ViewFixture t(1000, 1000, 400, 400);
    t.scrollTo(300, 150);
    t.doc.SetZoom(2.0);
    t.doc.UpdateAllViews(DocumentView::kHintCanvasChanged);
    // The position keeps its share of the canvas: 300 of 1000 becomes 600 of 2000, and 150 becomes
    // 300.
    EXPECT_EQ(t.view->ScrollPosition(), QPoint(600, 300));
    // The tools see the values from before the refit, not the doubled ones.
    EXPECT_EQ(t.tools.ScrollBeforeRefit().x, 300);
    EXPECT_EQ(t.tools.ScrollBeforeRefit().totalWidth, 1000);

    // Zooming back around (1000, 1000) of the 2000 canvas: fx = 0.5, then half the view back.
    DocumentFixture::ZoomCentre(t.tools) = Point{1000, 1000};
    t.doc.SetZoom(1.0);
    t.doc.UpdateAllViews(DocumentView::kHintCanvasChanged);
    EXPECT_EQ(t.view->ScrollPosition(), QPoint(500 - 200, 500 - 200));
    // At the end of the range the position stays there.
    DocumentFixture::ZoomCentre(t.tools) = Point{1000, 1000};
    t.doc.SetZoom(1.0);
    t.doc.UpdateAllViews(DocumentView::kHintCanvasChanged);
    // The centre (1000, 1000) is now the far corner of a 1000 canvas: 1000 - 200 = 800 lies beyond
    // the range, which ends at 1000 - 400 = 600.
    EXPECT_EQ(t.view->ScrollPosition(), QPoint(600, 600));
}

TEST(VemoViewPaint, OverlayModeFollowsTheSelectionTheToolAndTheLayer) {
    // The state ChooseOverlayMode looks at, and the mode it must return. A request of -1 leaves
    // the choice to the view.
    struct Case {
        int tool;
        bool selection, anchor;
        int pathPoints;
        int request;
        uint8_t layerKind;
        int mode;
    };
    // The rows fix the order of precedence. An explicit request wins even on a text layer.
    // Otherwise a text or balloon layer gives 0 whatever the tool, selection or path. On a picture
    // layer path points give 6 even with a selection, and rectangle and ellipse tools give 2 only
    // once an anchor is set.
    const Case cases[] = {
        {Cmd::kBrush, true, false, 0, -1, kLayerPicture, 1},
        {Cmd::kBrush, false, false, 0, -1, kLayerPicture, 0},
        {Cmd::kPolygonSelection, false, false, 0, -1, kLayerPicture, 2},
        {Cmd::kFreeSelection, false, false, 0, -1, kLayerPicture, 2},
        {Cmd::kMakePath, false, false, 0, -1, kLayerPicture, 2},
        {Cmd::kFreeRotation, false, false, 0, -1, kLayerPicture, 2},
        {Cmd::kFreeTransformSize, false, false, 0, -1, kLayerPicture, 2},
        {Cmd::kFreeTransformDistort, false, false, 0, -1, kLayerPicture, 2},
        {Cmd::kFreeTransformPerspective, false, false, 0, -1, kLayerPicture, 2},
        {Cmd::kRectSelection, false, true, 0, -1, kLayerPicture, 2},
        {Cmd::kRectSelection, false, false, 0, -1, kLayerPicture, 0},
        {Cmd::kEllipseSelection, false, true, 0, -1, kLayerPicture, 2},
        {Cmd::kEllipseSelection, false, false, 0, -1, kLayerPicture, 0},
        {Cmd::kBrush, false, false, 3, -1, kLayerPicture, 6},
        {Cmd::kBrush, true, false, 3, -1, kLayerPicture, 6},
        {Cmd::kBrush, true, false, 0, -1, kLayerText, 0},
        {Cmd::kPolygonSelection, false, false, 2, -1, kLayerBalloon, 0},
        {Cmd::kBrush, true, false, 0, 3, kLayerText, 3},
    };
    for (const Case& c : cases) {
        ViewFixture t(50, 40, 100, 100);
        t.frame.m_nCurTool = c.tool;
        t.doc.SetSelectionActive(c.selection);
        t.tools.SetAnchor(c.anchor ? Point{3, 3} : CanvasTools::kUnset);
        t.doc.SetPathPoints(c.pathPoints);
        DocumentFixture::State(t.doc).layers[t.doc.CurLayer()].kind = c.layerKind;
        // Cleared first, so that a set flag afterwards comes from ChooseOverlayMode.
        t.doc.SetRedraw(false);
        EXPECT_EQ(t.view->ChooseOverlayMode(c.request), c.mode)
            << "tool " << c.tool << " selection " << c.selection << " path " << c.pathPoints;
        // Modes 2, 3 and 6 must also ask for a full redraw; the other rows do not check the flag.
        if (c.mode == 2 || c.mode == 6 || c.mode == 3) {
            EXPECT_TRUE(t.doc.Redraw()) << c.tool;
        }
        // The layer still holds picture data, so its kind is put back before the fixture is torn
        // down.
        DocumentFixture::State(t.doc).layers[t.doc.CurLayer()].kind = kLayerPicture;
    }
}

TEST(VemoViewAnts, SixTicksPauseAMoveOrTheFocusRestartsAndABusyDocumentSkips) {
    ViewFixture t(50, 40, 100, 100);
    t.doc.SetSelectionActive(true);
    // The timer just has to be running; the ticks themselves come from the direct OnTimer calls,
    // so the test does not wait for the clock.
    t.view->SetTimer(DocumentView::kBlinkTimer, 400);
    for (int i = 0; i < 6; ++i) {
        t.view->OnTimer(DocumentView::kBlinkTimer);
        EXPECT_TRUE(t.view->IsBlinkTimerRunning()) << i;
    }
    EXPECT_EQ(t.tools.calls.size(), 6u);
    EXPECT_EQ(t.tools.calls[0], "OnSelectionBlink 0 1 1");
    EXPECT_FALSE(t.doc.BlinkPaused());
    // The seventh tick draws nothing new: it stops the timer, marks the pause and sets the counter
    // back to 0, while the selection itself stays active.
    t.view->OnTimer(DocumentView::kBlinkTimer);
    EXPECT_FALSE(t.view->IsBlinkTimerRunning());
    EXPECT_TRUE(t.doc.BlinkPaused());
    EXPECT_TRUE(t.doc.SelectionActive());
    EXPECT_EQ(t.view->m_nBlinkTicks, 0);

    // A mouse move ends the pause, and the redraw flag makes the next paint a full one.
    QTest::mouseMove(t.port(), QPoint(60, 60));
    EXPECT_TRUE(t.view->IsBlinkTimerRunning());
    EXPECT_TRUE(t.doc.Redraw());

    // Losing the focus pauses and hides the outline; the busy document is left alone.
    t.view->OnKillFocus();
    EXPECT_FALSE(t.view->IsBlinkTimerRunning());
    EXPECT_FALSE(t.doc.SelectionActive());
    EXPECT_TRUE(t.doc.BlinkPaused());
    // The focus brings back the selection that OnKillFocus had hidden; the pause flag is what
    // tells it apart from no selection at all.
    t.view->OnSetFocus();
    EXPECT_TRUE(t.view->IsBlinkTimerRunning());
    EXPECT_TRUE(t.doc.SelectionActive());
    t.doc.SetBusy(true);
    // Counter and log are read before the tick, since a busy document must change neither.
    const int ticks = t.view->m_nBlinkTicks;
    const size_t calls = t.tools.calls.size();
    t.view->OnTimer(DocumentView::kBlinkTimer);
    EXPECT_EQ(t.view->m_nBlinkTicks, ticks);
    EXPECT_EQ(t.tools.calls.size(), calls);
}

TEST(VemoViewAnts, AnUnfilledClosedSelectionRestartsTheTimerAndModesChooseTheBuild) {
    ViewFixture t(50, 40, 100, 100);
    t.doc.SetSelectionActive(true);
    // The outline is marked not closed, and the tick must still reach the tools.
    t.tools.SetSelectionClosed(false);
    t.frame.m_nSelectMode = 2;
    t.view->OnTimer(DocumentView::kBlinkTimer);
    EXPECT_EQ(t.tools.calls.back(), "OnSelectionBlink 0 1 0");
    t.frame.m_nSelectMode = 0;
    t.view->OnTimer(DocumentView::kBlinkTimer);
    // In select mode 0 a tick switches the outline on.
    EXPECT_TRUE(t.tools.OutlineEnabled());
    t.frame.m_nSelectMode = 5;
    const size_t calls = t.tools.calls.size();
    // Mode 5 matches none of the builds, so the tick must pass without a call to the tools.
    t.view->OnTimer(DocumentView::kBlinkTimer);
    EXPECT_EQ(t.tools.calls.size(), calls);
}

TEST(VemoViewAnts, OnlyTheFocusedViewAnimates) {
    ViewFixture a(50, 40, 100, 100), b(50, 40, 100, 100);
    a.doc.SetSelectionActive(true);
    b.doc.SetSelectionActive(true);
    a.view->activateWindow();
    a.view->setFocus();
    QApplication::processEvents();
    b.view->activateWindow();
    b.view->setFocus();
    QApplication::processEvents();
    // Some platform plugins give a window no focus. The checks below would then fail for a reason
    // outside the view, so the test is skipped.
    if (!b.view->hasFocus()) GTEST_SKIP() << "the platform gives no focus";
    // The first view lost the focus when the second took it: its outline is hidden and paused, not
    // released.
    EXPECT_FALSE(a.doc.SelectionActive());
    EXPECT_TRUE(a.doc.BlinkPaused());
    EXPECT_FALSE(a.view->IsBlinkTimerRunning());
    EXPECT_TRUE(b.doc.SelectionActive());
}

// A blink repaints only the band of the outline, and the view then shows what a paint of
// the whole view at the new phase shows: the band's rows of dashes line up with it.
TEST(VemoViewAnts, ABlinkRepaintsTheOutlinesBandAsAWholePaintWouldShowIt) {
    struct Case {
        double zoom;
        bool stretch;
        int scrollX, scrollY;
        Rect selected; // stored rows, as in the mask
        bool diamond;
    } cases[] = {
        {1.0, false, 0, 0, {40, 30, 120, 90}, false},
        {1.0, false, 0, 0, {60, 20, 130, 95}, true},
        {0.5, false, 0, 0, {41, 33, 163, 101}, false},
        {2.0, false, 130, 300, {90, 60, 140, 110}, false},
        {3.0, false, 260, 300, {110, 130, 150, 171}, true},
        {1.0, true, 0, 0, {200, 100, 260, 140}, false},
        {1.0, false, 0, 60, {10, 0, 70, 13}, false},
        {0.33, false, 0, 0, {150, 100, 300, 250}, true},
    };
    for (const Case& c : cases) {
        // Names the zoom in each failure of the row, also where a check has no message of its own.
        SCOPED_TRACE(c.zoom);
        ViewFixture t(400, 300, 320, 240);
        paintCoordinates(t.doc);
        ImageState& s = DocumentFixture::State(t.doc);
        const int layer = t.doc.CurLayer();
        ASSERT_TRUE(t.doc.ResizeSelectionMask(layer));
        std::fill_n(s.selectionMask.get(), s.maskBytes, uint8_t(0));
        const Rect& a = c.selected;
        // The diamond is tested in whole numbers: |dx| * height + |dy| * width <= width * height /
        // 2. For the 70 x 75 selection the limit is 2625, so on the centre row |dx| may reach 2625
        // / 75 = 35. Its slanted edges give the band outlines that are not straight.
        const int cx = (a.left + a.right) / 2, cy = (a.top + a.bottom) / 2;
        for (int y = a.top; y < a.bottom; ++y)
            for (int x = a.left; x < a.right; ++x)
                if (!c.diamond ||
                    std::abs(x - cx) * (a.bottom - a.top) + std::abs(y - cy) * (a.right - a.left) <=
                        (a.right - a.left) * (a.bottom - a.top) / 2)
                    s.selectionMask[int64_t(y) * s.maskWidth + x] = 1;
        t.doc.SetSelectionFilled(true);
        t.doc.SetSelectionActive(true);
        t.tools.SetSelectionClosed(true);
        t.doc.SetZoom(c.zoom);
        if (c.stretch) t.doc.OnViewStretch();
        t.doc.UpdateAllViews(DocumentView::kHintCanvasChanged);
        t.scrollTo(c.scrollX, c.scrollY);
        // Delivers paints that are still waiting, so that the filter installed later logs the
        // blink's paint alone.
        QApplication::processEvents();

        // With the flag set a blink would repaint the whole view, and there would be no band to
        // test.
        t.doc.SetRedraw(false);
        // A paint turns the phase over before it draws, so it is set to the opposite of the phase
        // wanted.
        t.view->m_bAntsPhase = false;
        const Surface before = paintAll(t); // at phase true
        Surface shown = before;
        t.view->m_bAntsPhase = true;
        PaintRegions log;
        t.port()->installEventFilter(&log);
        t.view->OnTimer(DocumentView::kBlinkTimer);
        QApplication::processEvents();
        t.port()->removeEventFilter(&log);
        // Exactly one paint event: the blink must not ask for the band in several pieces or add a
        // full repaint.
        ASSERT_EQ(log.regions.size(), 1u);
        const QRect band = log.regions[0].boundingRect();
        EXPECT_EQ(band, t.view->SelectionOutlineBand());
        // The band must cover the place where the selection shows, less a margin of 2 pixels on
        // each side.
        EXPECT_TRUE(band.contains(t.view->LayerAreaRect(layer, a).adjusted(2, 2, -2, -2)));
        // The band has to stay below half the view; a repaint of everything would pass the other
        // checks.
        EXPECT_LT(int64_t(band.width()) * band.height(),
                  int64_t(shown.Width()) * shown.Height() / 2);

        // What the view shows now: the paint before with the band painted again.
        t.view->m_bAntsPhase = true;
        // Phase and step are set by hand because the blink's own paint has already used them up.
        t.view->m_bAntsStep = true;
        RepaintPart(*t.view, shown, band);
        // The band's paint turned the phase over, so it is set back to give the whole paint the
        // same phase.
        t.view->m_bAntsPhase = true;
        const Surface whole = paintAll(t); // at phase false, as the band
        int moved = 0;
        for (int y = 0; y < whole.Height(); ++y)
            for (int x = 0; x < whole.Width(); ++x) {
                ASSERT_EQ(shown.Pixel(x, y), whole.Pixel(x, y)) << "at " << x << "," << y;
                // Counts pixels that differ from the earlier phase; without it the test would pass
                // if no outline were drawn at all.
                moved += shown.Pixel(x, y) != before.Pixel(x, y);
            }
        EXPECT_GT(moved, 0) << "the ants did not move";
    }
}

// A blink after the layers or the mask changed, or without a selection, repaints the view.
TEST(VemoViewAnts, ABlinkAfterAChangeRepaintsTheWholeView) {
    for (const bool redraw : {true, false}) {
        ViewFixture t(100, 80, 200, 150);
        ASSERT_TRUE(t.doc.ResizeSelectionMask(t.doc.CurLayer()));
        ImageState& s = DocumentFixture::State(t.doc);
        std::fill_n(s.selectionMask.get(), s.maskBytes, uint8_t(0));
        // A single selected pixel: a band around it would be tiny, so a repaint of the whole view
        // cannot be mistaken for one.
        s.selectionMask[40 * s.maskWidth + 50] = 1;
        // One variable makes both cases: with true there is a selection and the redraw flag is
        // set, with false there is neither.
        t.doc.SetSelectionActive(redraw);
        QApplication::processEvents();
        t.doc.SetRedraw(redraw);
        PaintRegions log;
        t.port()->installEventFilter(&log);
        t.view->OnTimer(DocumentView::kBlinkTimer);
        QApplication::processEvents();
        t.port()->removeEventFilter(&log);
        ASSERT_EQ(log.regions.size(), 1u) << redraw;
        EXPECT_EQ(log.regions[0].boundingRect(), t.port()->rect()) << redraw;
    }
}

} // namespace

namespace {

TEST(VemoViewComposite, ThePictureForSavingNeedsNoPaintAndComesFromItsOwnDocument) {
    ViewFixture shown(40, 30, 100, 100);
    ViewFixture hidden(50, 40, 100, 100);
    ASSERT_TRUE(hidden.doc.AddLayer(hidden.doc.CurLayer()));
    LayerRecord& top = DocumentFixture::State(hidden.doc).layers[hidden.doc.CurLayer()];
    // Alpha runs from 0 to 199 over and over, so the two layers really blend and a picture of
    // either one alone would not match.
    for (int i = 0; i < top.alphaBytes; ++i)
        top.alphaPlane[i] = uint8_t(i % 200);
    std::fill_n(top.colourRows.get(), top.colourBytes, uint8_t(90));
    // A hidden window gets no paint events, so the composite has to come from the request itself.
    hidden.view->hide();
    // Another document's view is the active one.
    hidden.frame.activeView = shown.view.get();
    ZuGrim compositor(kFormatBmp);
    // The reference is rendered straight from the hidden document, without any view.
    const auto expected = compositor.RenderLayersToDib(hidden.doc.State(), hidden.doc.HeadLayer(),
                                                       -1, hidden.doc.HeadLayer());
    ASSERT_TRUE(expected);
    ASSERT_TRUE(hidden.doc.RunViewComposite(CVemoDoc::kToolSaveComposite));
    // Four bytes for each of the 50 x 40 pixels, 8000 in all; the shown document's 40 x 30 would
    // give 4800.
    ASSERT_EQ(hidden.doc.CompositeBuffer().size(), size_t(50) * 40 * 4);
    EXPECT_TRUE(std::equal(hidden.doc.CompositeBuffer().begin(),
                           hidden.doc.CompositeBuffer().end(), expected.get()));
    hidden.frame.activeView = hidden.view.get();
}

} // namespace

namespace {

// A repaint of the part a change of the layer shows in holds every pixel that differs from
// the paint before the change, and gives the same pixels as a paint of the whole view.
TEST(VemoViewPaint, AChangedAreaRepaintsOnlyWhereItShowsAndMatchesAWholePaint) {
    struct Case {
        double zoom;
        bool stretch;
        int scrollX, scrollY, posX, posY;
        Rect area;
    } cases[] = {
        {1.0, false, 0, 0, 0, 0, {10, 20, 60, 45}},
        {0.5, false, 0, 0, 0, 0, {3, 7, 90, 31}},
        {2.0, false, 150, 90, 0, 0, {100, 150, 130, 171}},
        {0.33, false, 0, 0, 0, 0, {0, 0, 5, 5}},
        {1.0, false, 0, 0, 0, 0, {450, 350, 500, 400}},
        {3.0, false, 310, 200, 0, 0, {150, 200, 151, 201}},
        {1.0, true, 0, 0, 0, 0, {200, 100, 260, 140}},
        {1.0, false, 0, 0, 30, -20, {10, 10, 40, 30}},
    };
    for (const Case& c : cases) {
        ViewFixture t(500, 400);
        paintCoordinates(t.doc);
        t.doc.SetZoom(c.zoom);
        if (c.stretch) t.doc.OnViewStretch();
        LayerRecord& r = DocumentFixture::State(t.doc).layers[t.doc.HeadLayer()];
        // The layer's offset is set before the refit and the first paint, so both paints see the
        // layer in the same place.
        r.posX = c.posX;
        r.posY = c.posY;
        t.doc.UpdateAllViews(DocumentView::kHintCanvasChanged);
        t.scrollTo(c.scrollX, c.scrollY);
        const Surface before = paintAll(t);
        for (int y = c.area.top; y < c.area.bottom; ++y)
            for (int x = c.area.left; x < c.area.right; ++x) {
                uint8_t* p = r.colourRows.get() + int64_t(y) * r.rowBytes + x * 3;
                // Both operations change a byte whatever it held: 10 ^ 0x5A is 80, and 0 + 77 is
                // 77. So each pixel of the area gets a new colour.
                p[0] = uint8_t(p[0] ^ 0x5A);
                p[2] = uint8_t(p[2] + 77);
            }
        const QRect shown = t.view->LayerAreaRect(t.doc.HeadLayer(), c.area);
        const Surface after = paintAll(t);
        int changed = 0;
        for (int y = 0; y < after.Height(); ++y)
            for (int x = 0; x < after.Width(); ++x)
                if (after.Pixel(x, y) != before.Pixel(x, y)) {
                    ++changed;
                    // The rectangle may be too large but not too small: a changed pixel outside it
                    // would stay stale on the screen.
                    ASSERT_TRUE(shown.contains(x, y)) << c.zoom << " at " << x << "," << y;
                }
        EXPECT_GT(changed, 0) << c.zoom;
        // Less than a quarter of the view, so that LayerAreaRect cannot pass by returning
        // everything.
        EXPECT_LT(int64_t(shown.width()) * shown.height(),
                  int64_t(after.Width()) * after.Height() / 4)
            << c.zoom;
        Surface part(shown.width(), shown.height());
        // Same white start as in paintAll, so that the two paints can differ only through
        // PaintInto.
        part.FillRect(Rect{0, 0, part.Width(), part.Height()}, kWhite);
        t.view->PaintInto(part, shown);
        // Pixel (0, 0) of the part is the upper left corner of shown, hence the offset into the
        // whole paint.
        for (int y = 0; y < part.Height(); ++y)
            for (int x = 0; x < part.Width(); ++x)
                ASSERT_EQ(part.Pixel(x, y), after.Pixel(shown.left() + x, shown.top() + y))
                    << c.zoom;
    }
}

} // namespace
