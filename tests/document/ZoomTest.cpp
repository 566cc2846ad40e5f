/*
 * Checks the document's zoom commands and the tool state around them, working on a small blank
 * document wired to a fake frame and a fake view. The tests send commands to the document as keys,
 * menu items or the view would, then read back the zoom factor, the title, the stored tool points
 * and the hints the view recorded. Zoom moves by doubling and halving, so the expected factors are
 * exact powers of two and can be compared with EXPECT_EQ. A new fixture per test keeps tool,
 * selection and hint history from leaking between them.
 */
#include "DocumentFakes.h"
#include "TestSupport.h"

#include "res/CommandIds.h"

#include <gtest/gtest.h>

namespace {

// Member order matters: doc is built from frame.DocumentRoles(), so frame must be constructed
// before it and destroyed after it. The view is hooked up before the blank 5 by 4 document is
// made.
struct ZoomDocument {
    ZoomDocument() : doc(frame.DocumentRoles()) {
        frame.activeView = &view;
        view.document = &doc;
        doc.AddView(&view);
        MakeBlankDocument(doc, frame, 5, 4, 0xFFFFFF, u"그림");
    }
    FakeFrame frame;
    FakeView view;
    CVemoDoc doc;
};

TEST(Zoom, ZoomInStopsAtSixteenAndTheMenuItemTurnsOff) {
    ZoomDocument t;
    t.doc.OnZoomInKey();
    EXPECT_EQ(t.doc.Zoom(), 2.0);
    EXPECT_EQ(t.doc.GetTitle(), u"그림 200 %  배경영상");
    // An empty hint list gives -1 here, because back() on an empty vector is undefined.
    EXPECT_EQ(t.view.hints.empty() ? -1 : t.view.hints.back(), DocumentView::kHintCanvasChanged);
    // Three more doublings go from 2 through 4 and 8 to 16, the upper limit.
    for (int i = 0; i < 3; ++i) t.doc.OnZoomInKey();
    EXPECT_EQ(t.doc.Zoom(), 16.0);
    EXPECT_FALSE(t.doc.OnUpdateZoomIn());
    const size_t hints = t.view.hints.size();
    // A refused zoom must have no side effects: the factor, the number of hints and the stored
    // centre all stay as they were.
    t.doc.ZoomIn(Point{3, 3});
    EXPECT_EQ(t.doc.Zoom(), 16.0);
    EXPECT_EQ(t.view.hints.size(), hints);
    EXPECT_EQ(t.doc.ZoomCentre(), (Point{0, 0})); // the key's point, not the refused one
}

TEST(Zoom, MenuZoomOutStopsAtAnEighthTheKeyGoesOneStepFurther) {
    ZoomDocument t;
    int steps = 0;
    // The update handler is asked before every command, as a menu would do: 1 to 0.5, 0.25 and
    // 0.125, where it answers false. The bound of 10 only keeps a broken limit from looping
    // forever.
    while (t.doc.OnUpdateZoomOut() && steps < 10) {
        t.doc.OnToolZoomOut();
        ++steps;
    }
    EXPECT_EQ(steps, 3);
    EXPECT_EQ(t.doc.Zoom(), 0.125);
    // The key handler is not held by the menu's limit. It halves once more to 0.0625, and a
    // further press changes nothing.
    t.doc.OnZoomOutKey();
    EXPECT_EQ(t.doc.Zoom(), 0.0625);
    t.doc.OnZoomOutKey();
    EXPECT_EQ(t.doc.Zoom(), 0.0625);
}

TEST(Zoom, AnchorsFollowTheZoomAndComeBackExactly) {
    ZoomDocument t;
    t.doc.NotePress(Point{3, 5});
    t.doc.AddPolygonCorner(Point{11, 13}); // the first corner: the start
    t.doc.SetAnchor(Point{7, 1});
    t.doc.DragBoxTo(Point{-1, 4}); // unset: left alone
    t.doc.SetEraseLast(Point{9, 9}); // not a zoom-following point
    // Stored points are in zoomed coordinates, so doubling the zoom doubles them: (3, 5) becomes
    // (6, 10). A point with -1 in it counts as unset and must not be scaled to (-2, 8). The centre
    // is taken as passed, without scaling.
    t.doc.ZoomIn(Point{20, 30});
    EXPECT_EQ(t.doc.Press(), (Point{6, 10}));
    EXPECT_EQ(t.doc.Anchor(), (Point{14, 2}));
    EXPECT_EQ(t.doc.DragEnd(), (Point{-1, 4}));
    EXPECT_EQ(t.doc.PolygonStart(), (Point{22, 26}));
    EXPECT_EQ(t.doc.EraseLast(), (Point{9, 9}));
    EXPECT_EQ(t.doc.ZoomCentre(), (Point{20, 30}));
    // Halving undoes the doubling without rounding loss, since every scaled coordinate is even by
    // now; the odd originals such as (11, 13) come back whole.
    t.doc.ZoomOut(Point{1, 2});
    EXPECT_EQ(t.doc.Press(), (Point{3, 5}));
    EXPECT_EQ(t.doc.Anchor(), (Point{7, 1}));
    EXPECT_EQ(t.doc.DragEnd(), (Point{-1, 4}));
    EXPECT_EQ(t.doc.PolygonStart(), (Point{11, 13}));
    EXPECT_EQ(t.doc.ZoomCentre(), (Point{1, 2}));
    EXPECT_EQ(t.doc.Zoom(), 1.0);
}

TEST(Zoom, StretchViewTurnsOffTheThreeZoomItems) {
    ZoomDocument t;
    EXPECT_TRUE(t.doc.OnUpdateZoomIn());
    EXPECT_TRUE(t.doc.OnUpdateZoomOut());
    EXPECT_FALSE(t.doc.OnUpdateViewActualSize()); // already 1:1
    t.doc.ZoomIn(Point{0, 0});
    EXPECT_TRUE(t.doc.OnUpdateViewActualSize());

    // Stretch view is a toggle: the second call below turns it off and the zoom items become
    // available again. The factor of 2 set above is still there, which gives the actual size
    // command something to reset.
    t.doc.OnViewStretch();
    EXPECT_TRUE(t.doc.IsStretchView());
    EXPECT_EQ(t.view.hints.empty() ? -1 : t.view.hints.back(), 0);
    EXPECT_FALSE(t.doc.OnUpdateZoomIn());
    EXPECT_FALSE(t.doc.OnUpdateZoomOut());
    EXPECT_FALSE(t.doc.OnUpdateViewActualSize());
    t.doc.OnViewStretch();
    EXPECT_TRUE(t.doc.OnUpdateZoomIn());

    t.doc.OnViewActualSize();
    EXPECT_EQ(t.doc.Zoom(), 1.0);
    EXPECT_EQ(t.doc.GetTitle(), u"그림 100 %  배경영상");
    EXPECT_EQ(t.view.hints.empty() ? -1 : t.view.hints.back(), DocumentView::kHintCanvasChanged);
}

TEST(Zoom, ZoomToolCommandDependsOnTheCurrentTool) {
    struct Case {
        int tool;
        bool selectionActive;
        double zoomAfter;
        int toolAfter;
    };
    const Case cases[] = {
        {-1, false, 1.0, Cmd::kZoomIn},                                 // takes the zoom tool
        {Cmd::kZoomIn, false, 1.0, Cmd::kZoomIn},                       // already the tool
        {Cmd::kFreeTransformSize, false, 1.0, Cmd::kFreeTransformSize}, // free transform
        {Cmd::kFreeSelection, false, 2.0, Cmd::kFreeSelection},         // zooms at once
        {Cmd::kPolygonSelection, false, 2.0, Cmd::kPolygonSelection},   // polygon being drawn
        {Cmd::kPolygonSelection, true, 1.0, Cmd::kZoomIn},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "tool " << c.tool << " selection " << c.selectionActive);
        // A new document per case, because the command may change the zoom, the current tool, the
        // option rows and the focus count at once.
        ZoomDocument t;
        t.frame.m_nCurTool = c.tool;
        t.doc.SetSelectionActive(c.selectionActive);
        t.frame.m_toolOptionRows[0].enabled = t.frame.m_toolOptionRows[1].enabled = true;
        t.doc.OnToolZoomIn();
        EXPECT_EQ(t.doc.Zoom(), c.zoomAfter);
        EXPECT_EQ(t.frame.m_nCurTool, c.toolAfter);
        // With the zoom tool already chosen, or during free transform, the command returns without
        // touching anything. In the other cases it turns off both option rows and focuses the view
        // once, whether it zoomed or switched tools.
        const bool ran = c.tool != Cmd::kZoomIn && c.tool != Cmd::kFreeTransformSize;
        EXPECT_EQ(t.frame.m_toolOptionRows[0].enabled, !ran);
        EXPECT_EQ(t.frame.m_toolOptionRows[1].enabled, !ran);
        EXPECT_EQ(t.view.focuses, ran ? 1 : 0);
    }

    ZoomDocument t;
    t.frame.m_nCurTool = Cmd::kZoomOut;
    t.doc.OnToolZoomOut();
    EXPECT_EQ(t.doc.Zoom(), 1.0);
    // Zooming out is not symmetrical with zooming in: with no tool chosen it halves the zoom at
    // once, where OnToolZoomIn only takes the tool.
    t.frame.m_nCurTool = -1;
    t.doc.OnToolZoomOut();
    EXPECT_EQ(t.doc.Zoom(), 0.5);
}

TEST(Zoom, SquaredDistancesRefuseNegativeCoordinates) {
    struct Case {
        int x1, y1, x2, y2, squared;
    };
    // The result is squared, so 3 and 4 give 25 and no root is taken. A negative coordinate in
    // either point yields -1, which no real squared distance can be.
    const Case cases[] = {
        {0, 0, 3, 4, 25},
        {1, 1, 2, 2, 2},
        {10, 0, 0, 0, 100},
        {-1, 0, 3, 4, -1},
        {0, 0, 3, -4, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x1 << "," << c.y1 << " " << c.x2 << "," << c.y2);
        EXPECT_EQ(CVemoDoc::DistanceSquared(c.x1, c.y1, c.x2, c.y2), c.squared);
    }
}

TEST(Zoom, UpdateRulesFollowTheWorkImageTheShadowAndTheSelection) {
    ZoomDocument t;
    EXPECT_TRUE(t.doc.HasWorkImage());
    EXPECT_FALSE(t.doc.OnUpdateClearLayerEffect());
    DocumentFixture::State(t.doc).layers[t.doc.CurLayer()].shadowSize = 4;
    EXPECT_TRUE(t.doc.OnUpdateClearLayerEffect());
    EXPECT_FALSE(t.doc.OnUpdateSelectInvert());
    t.doc.SetSelectionActive(true);
    EXPECT_TRUE(t.doc.OnUpdateSelectInvert());

    FakeFrame frame;
    // A document without a work image refuses both commands, even when its selection flag is set.
    CVemoDoc empty(frame.DocumentRoles());
    EXPECT_FALSE(empty.HasWorkImage());
    EXPECT_FALSE(empty.OnUpdateClearLayerEffect());
    empty.SetSelectionActive(true);
    EXPECT_FALSE(empty.OnUpdateSelectInvert());
}

TEST(Zoom, ResetToolPointsStartsTheToolAfresh) {
    ZoomDocument t;
    t.doc.SetToolStart(false);
    // The fields are set to values other than the reset ones first, so that a reset that skips one
    // of them shows up.
    DocumentFixture::ZoomCentre(t.doc) = Point{4, 4};
    t.doc.SetAnchor(Point{2, 2});
    DocumentFixture::Selection(t.doc) = Rect{1, 2, 3, 4};
    CanvasTools& tools = t.doc; // as the view calls it
    tools.ResetToolPoints();
    EXPECT_TRUE(t.doc.ToolStart());
    EXPECT_EQ(t.doc.ZoomCentre(), CanvasTools::kUnset);
    EXPECT_EQ(t.doc.Anchor(), CanvasTools::kUnset);
    EXPECT_EQ(t.doc.Selection(), (Rect{-1, -1, -1, -1}));
}

TEST(Zoom, EngineFillPaintsEveryPixel) {
    ZoomDocument t;
    t.doc.FillEngineImage(MakeColorRef(10, 20, 30));
    ZuGrim& image = *t.doc.Engine();
    // The mask drops the top byte; the rest reads red, green, blue from high to low, so 10, 20, 30
    // is 0x0A141E.
    for (int y = 0; y < image.GetHeight(); ++y)
        for (int x = 0; x < image.GetWidth(); ++x)
            ASSERT_EQ(image.GetPixelColor(x, y) & 0xFFFFFF, 0x0A141Eu) << x << "," << y;
}

} // namespace
