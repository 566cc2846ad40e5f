#include "TestSupport.h"
#include "ToolDocument.h"
#include "res/CommandIds.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <functional>

namespace {

constexpr int kWidth = 40, kHeight = 30;

// A white background, a raster layer with a grey block (current) and another above it,
// each step recorded.
struct TransformDocument : ToolDocument {
    TransformDocument() {
        EXPECT_TRUE(MakeBlankDocument(doc, frame, kWidth, kHeight, 0xFFFFFF));
        EXPECT_TRUE(doc.AddLayer(0));
        const int block = doc.CurLayer();
        PaintBlock(doc, block, 5, 5, 25, 20, 90);
        EXPECT_TRUE(doc.PushUndo(u"붓칠", 0, block));
        EXPECT_TRUE(doc.AddLayer(block));
        PaintBlock(doc, doc.CurLayer(), 20, 10, 35, 28, 160);
        EXPECT_TRUE(doc.PushUndo(u"붓칠", 0, doc.CurLayer()));
        EXPECT_TRUE(doc.SetCurrentLayer(block));
        layer = block;
    }
    // Makes the current layer a text layer with a covered block in textColour.
    void MakeTextLayer(RgbValue colour) {
        LayerStack::InitArgs args;
        args.slot = layer;
        args.width = kWidth;
        args.height = kHeight;
        args.canvasWidth = kWidth;
        args.canvasHeight = kHeight;
        args.kind = kLayerText;
        ASSERT_TRUE(doc.Layers().InitLayer(args));
        LayerRecord& r = DocumentFixture::State(doc).layers[layer];
        r.textColour = colour;
        for (int y = 5; y <= 20; ++y)
            for (int x = 5; x <= 25; ++x)
                r.alphaPlane[y * r.width + x] = 255;
        ASSERT_TRUE(doc.PushUndo(u"글입력", 0, layer));
    }
    int MaskCount(uint8_t value) const {
        const ImageState& s = doc.State();
        if (!s.selectionMask) return 0;
        return static_cast<int>(
            std::count(s.selectionMask.get(), s.selectionMask.get() + s.maskBytes, value));
    }
    int layer = -1;
};

TEST(FreeTransform, SizeOrDistortOrPerspectiveOkIsOneStepThatOneUndoTakesBackForEveryLayer) {
    struct Case {
        int tool;
        std::function<void(CVemoDoc&)> start;
        int corner;
        Point to;
        std::u16string step;
    };
    const std::vector<Case> cases = {
        {Cmd::kFreeTransformSize,
         [](CVemoDoc& d) { d.OnFreeTransformSize(); },
         1,
         {20, 12},
         u"자유변형_크기"},
        {Cmd::kFreeTransformDistort,
         [](CVemoDoc& d) { d.OnFreeTransformDistort(); },
         2,
         {30, 25},
         u"자유변형_왜곡"},
        {Cmd::kFreeTransformPerspective,
         [](CVemoDoc& d) { d.OnFreeTransformPerspective(); },
         0,
         {10, 0},
         u"자유변형_원근"},
    };
    for (const Case& c : cases) {
        TransformDocument t;
        const std::vector<LayerBytes> before = AllLayerBytes(t.doc);
        const int position = t.doc.History().Position();
        c.start(t.doc);
        EXPECT_EQ(t.frame.m_nCurTool, c.tool);
        // Two drags, each released as the view does.
        for (int i = 0; i < 2; ++i) {
            DocumentFixture::ActiveCorner(t.doc) = c.corner;
            if (c.tool == Cmd::kFreeTransformSize) t.doc.DragTransformFrameSize(c.to);
            if (c.tool == Cmd::kFreeTransformDistort) t.doc.DragTransformFrameCorner(c.to);
            if (c.tool == Cmd::kFreeTransformPerspective) t.doc.DragTransformFramePerspective(c.to);
            if (c.tool == Cmd::kFreeTransformSize) t.doc.ApplyFreeTransformScale(false);
            if (c.tool == Cmd::kFreeTransformDistort) t.doc.ApplyFreeTransformDistort(false);
            if (c.tool == Cmd::kFreeTransformPerspective)
                t.doc.ApplyFreeTransformPerspective(false);
        }
        t.doc.CommitFreeTransform();
        EXPECT_EQ(t.frame.m_nCurTool, -1) << c.tool;
        EXPECT_EQ(t.frame.toolResets, 1) << c.tool;
        ASSERT_EQ(t.doc.History().Position(), position + 1) << c.tool;
        EXPECT_EQ(t.doc.StepName(position + 1), c.step);
        EXPECT_EQ(t.doc.History().Step(position + 1).kind, kUndoImageResized);
        EXPECT_NE(AllLayerBytes(t.doc), before) << c.tool;

        ASSERT_TRUE(t.doc.OnEditUndo());
        EXPECT_TRUE(AllLayerBytes(t.doc) == before) << c.tool;
        EXPECT_EQ(t.doc.History().Position(), position);
    }
}

TEST(FreeTransform, ResizingToARectangleScalesTheContentInsideTheLayer) {
    TransformDocument t;
    // The block covers columns 5..25 and rows 5..20 (21 x 16); half of it is 10 x 8 (the
    // size rounds: 10.5 x 8), starting at the scaled column and row.
    ASSERT_TRUE(t.doc.ResizeLayerToRect(t.layer, 10, 8, 7, kHeight));
    const Rect content = t.doc.Layers().GetLayerContentRect(t.layer);
    EXPECT_NEAR(content.left, 2, 1);
    EXPECT_NEAR(content.bottom, 2, 1);
    EXPECT_NEAR(content.right - content.left + 1, 10, 1);
    EXPECT_NEAR(content.top - content.bottom + 1, 8, 1);
    EXPECT_EQ(t.doc.State().layers[t.layer].posX, 7);
    EXPECT_EQ(t.doc.State().layers[t.layer].posY, 0);
    // A one-pixel content stretched far beyond the layer paints only the layer.
    PaintBlock(t.doc, t.layer, 3, 3, 3, 3, 200);
    t.doc.CommitLayer(t.layer);
    ASSERT_TRUE(t.doc.ResizeLayerToRect(t.layer, 30000, 30000, 0, kHeight));
    EXPECT_EQ(t.doc.State().layers[t.layer].width, kWidth);
}

TEST(FreeTransform, TheToolsStartAtZoomOneWithTheirFrameAndPanel) {
    TransformDocument t;
    t.doc.AddView(&t.view);
    t.doc.SetZoom(2.0);
    t.doc.OnFreeTransformSize();
    EXPECT_EQ(t.doc.Zoom(), 1.0);
    EXPECT_EQ(t.view.hints, std::vector<int>{DocumentView::kHintCanvasChanged});
    EXPECT_EQ(t.frame.dialogs.freeTransformCaption, u"자유변형(크기조정)");
    // The block's columns 5..25 and bottom-up rows 5..20 on the canvas: the content's
    // lowest row gives corners 0 and 1.
    EXPECT_EQ(t.doc.FrameCorners(),
              (std::array<Point, 4>{Point{5, 24}, Point{25, 24}, Point{25, 9}, Point{5, 9}}));
    EXPECT_GT(t.MaskCount(2), 0);
    t.doc.OnFreeTransformSize();
    EXPECT_EQ(std::count(t.frame.selectedTools.begin(), t.frame.selectedTools.end(),
                         Cmd::kFreeTransformSize),
              1);

    TransformDocument p;
    p.doc.OnFreeTransformPerspective();
    const std::array<Point, 4> canvas{Point{0, 0}, Point{39, 0}, Point{39, 29}, Point{0, 29}};
    EXPECT_EQ(p.doc.FrameCorners(), canvas);
    EXPECT_EQ(p.doc.PrevFrameCorners(), canvas);
    EXPECT_EQ(p.frame.dialogs.freeTransformCaption, u"자유변형(원근)");
}

TEST(FreeTransform, FrameDragsAndHitsFollowTheirCornerRules) {
    TransformDocument t;
    t.doc.OnFreeTransformSize();
    // Corners share x and y in pairs; ties go to the lower index.
    EXPECT_EQ(t.doc.HitTestTransformFrame({15, 24}), 0);
    EXPECT_EQ(t.doc.HitTestTransformFrame({24, 10}), 2);
    DocumentFixture::ActiveCorner(t.doc) = 0;
    t.doc.DragTransformFrameSize({12, 24});
    EXPECT_EQ(t.doc.FrameCorners(),
              (std::array<Point, 4>{Point{12, 24}, Point{25, 24}, Point{25, 9}, Point{12, 9}}));

    TransformDocument d;
    d.doc.OnFreeTransformDistort();
    DocumentFixture::ActiveCorner(d.doc) = 2;
    d.doc.DragTransformFrameCorner({30, 20});
    EXPECT_EQ(d.doc.FrameCorners(),
              (std::array<Point, 4>{Point{0, 0}, Point{39, 0}, Point{30, 20}, Point{0, 29}}));

    TransformDocument p;
    p.doc.OnFreeTransformPerspective();
    DocumentFixture::ActiveCorner(p.doc) = 0;
    p.doc.DragTransformFramePerspective({10, 3});
    EXPECT_EQ(p.doc.FrameCorners(),
              (std::array<Point, 4>{Point{10, 0}, Point{29, 0}, Point{39, 29}, Point{0, 29}}));
    // A second step starts again from the reference corners.
    p.doc.DragTransformFramePerspective({4, 1});
    EXPECT_EQ(p.doc.FrameCorners(),
              (std::array<Point, 4>{Point{4, 0}, Point{35, 0}, Point{39, 29}, Point{0, 29}}));
    DocumentFixture::ActiveCorner(p.doc) = 3;
    p.doc.DragTransformFramePerspective({1, 20});
    EXPECT_EQ(p.doc.FrameCorners()[3], (Point{0, 20}));
    EXPECT_EQ(p.doc.FrameCorners()[2], (Point{39, 29}));
    EXPECT_EQ(p.doc.FrameCorners()[0], (Point{4, 9}));
}

TEST(FreeTransform, DistortAtAnotherZoomOnlyWarnsAndGoesToZoomOne) {
    TransformDocument t;
    t.doc.OnFreeTransformDistort();
    const std::vector<LayerBytes> before = AllLayerBytes(t.doc);
    t.doc.SetZoom(2.0);
    DocumentFixture::ActiveCorner(t.doc) = 2;
    DocumentFixture::FrameCorners(t.doc)[2] = Point{30, 25};
    t.doc.ApplyFreeTransformDistort(false);
    EXPECT_EQ(t.frame.prompter.messages,
              std::vector<std::u16string>{u"자유변형은 줌 100% 상태에서 동작함"});
    EXPECT_EQ(t.doc.Zoom(), 1.0);
    EXPECT_TRUE(AllLayerBytes(t.doc) == before);
    t.doc.ApplyFreeTransformDistort(false);
    EXPECT_EQ(t.frame.prompter.messages.size(), 1u);
    EXPECT_NE(AllLayerBytes(t.doc), before);
}

TEST(FreeTransform, DegenerateFramesAndOutOfRangeAnglesChangeNothing) {
    TransformDocument t;
    t.doc.OnFreeTransformDistort();
    const std::vector<LayerBytes> before = AllLayerBytes(t.doc);
    DocumentFixture::FrameCorners(t.doc) = {Point{5, 5}, Point{5, 5}, Point{5, 5}, Point{5, 5}};
    t.doc.ApplyFreeTransformDistort(false);
    DocumentFixture::FrameCorners(t.doc) = {Point{0, 0}, Point{10, 10}, Point{20, 20},
                                            Point{30, 30}};
    t.doc.ApplyFreeTransformPerspective(false);
    EXPECT_TRUE(AllLayerBytes(t.doc) == before);
    DocumentFixture::FrameCorners(t.doc) = {Point{-2000000000, 0}, Point{2000000000, 0},
                                            Point{5, 9}, Point{0, 1}};
    t.doc.ApplyFreeTransformDistort(false);
    EXPECT_TRUE(AllLayerBytes(t.doc) == before);

    TransformDocument r;
    r.doc.OnFreeRotate();
    const std::vector<LayerBytes> start = AllLayerBytes(r.doc);
    for (const double angle : {360.0, -400.0, 1e300})
        r.doc.PreviewRotation(angle);
    EXPECT_TRUE(AllLayerBytes(r.doc) == start);
    EXPECT_EQ(r.MaskCount(2), 0);
}

TEST(FreeTransform, ARotationPreviewAtZeroDegreesShowsNoFrameButTheRotationStillApplies) {
    TransformDocument t;
    t.doc.OnFreeRotate();
    EXPECT_EQ(t.frame.m_nCurTool, Cmd::kFreeRotation);
    EXPECT_EQ(t.frame.dialogs.rotatePanelShows, 1);
    EXPECT_EQ(t.doc.FrameCorners(),
              (std::array<Point, 4>{Point{0, 0}, Point{39, 0}, Point{39, 29}, Point{0, 29}}));
    t.doc.PreviewRotation(0);
    EXPECT_EQ(t.MaskCount(2), 0);

    t.doc.PreviewRotation(90);
    t.doc.ApplyFreeRotate(false);
    const LayerRecord& r = t.doc.State().layers[t.layer];
    EXPECT_EQ(r.height, 39);
    const int position = t.doc.History().Position();
    t.doc.CommitFreeRotate();
    EXPECT_EQ(t.doc.History().Position(), position + 1);
    EXPECT_EQ(t.doc.StepName(position + 1), u"자유회전");
    EXPECT_EQ(t.frame.m_nCurTool, -1);
    // The 21 x 16 block stands 16 wide and 21 high.
    int minX = 1000, maxX = -1, minY = 1000, maxY = -1;
    for (int y = 0; y < r.height; ++y)
        for (int x = 0; x < r.width; ++x)
            if (r.alphaPlane[y * r.width + x] == 255) {
                minX = std::min(minX, x), maxX = std::max(maxX, x);
                minY = std::min(minY, y), maxY = std::max(maxY, y);
                EXPECT_EQ(LayerPixel(t.doc, t.layer, x, y), (std::vector<uint8_t>{90, 90, 90}));
            }
    EXPECT_NEAR(maxX - minX + 1, 16, 1);
    EXPECT_NEAR(maxY - minY + 1, 21, 1);

    ASSERT_TRUE(t.doc.OnEditUndo());
    TransformDocument fresh;
    EXPECT_TRUE(AllLayerBytes(t.doc) == AllLayerBytes(fresh.doc));
}

TEST(FreeTransform, ARotationFrameIsDrawnRoundTheTurnedLayerWhateverTheViewsZoom) {
    // The layer's place and size and its frame lines, after the needle's preview and after
    // the release's turn.
    struct Shown {
        int width, height, posX, posY, frameMarks;
        bool operator==(const Shown&) const = default;
    };
    auto shown = [](TransformDocument& t) {
        const LayerRecord& r = t.doc.State().layers[t.layer];
        return Shown{r.width, r.height, r.posX, r.posY, t.MaskCount(2)};
    };
    auto turn = [&](double zoom) {
        TransformDocument t;
        t.doc.SetZoom(zoom);
        t.doc.OnFreeRotate();
        t.doc.PreviewRotation(30);
        const Shown preview = shown(t);
        t.doc.ApplyFreeRotate(false);
        EXPECT_EQ(t.doc.Zoom(), zoom);
        return std::array<Shown, 2>{preview, shown(t)};
    };
    const std::array<Shown, 2> actual = turn(1.0);
    EXPECT_GT(actual[0].frameMarks, 0);
    EXPECT_GT(actual[1].frameMarks, 0);
    for (const double zoom : {0.25, 0.06, 3.0}) {
        SCOPED_TRACE(zoom);
        const std::array<Shown, 2> atZoom = turn(zoom);
        EXPECT_TRUE(atZoom[0] == actual[0]);
        EXPECT_TRUE(atZoom[1] == actual[1]);
    }
}

TEST(FreeTransform, TextLayersAreWarpedInTheirColourAndRotatedAsTextLayers) {
    TransformDocument t;
    t.MakeTextLayer(0x00112233);
    t.doc.OnFreeTransformDistort();
    DocumentFixture::ActiveCorner(t.doc) = 2;
    DocumentFixture::FrameCorners(t.doc)[2] = Point{30, 25};
    t.doc.ApplyFreeTransformDistort(false);
    const LayerRecord& r = t.doc.State().layers[t.layer];
    ASSERT_EQ(r.kind, kLayerRaster);
    int opaque = 0;
    for (int y = 0; y < r.height; ++y)
        for (int x = 0; x < r.width; ++x)
            if (r.alphaPlane[y * r.width + x] == 255) {
                ++opaque;
                ASSERT_EQ(LayerPixel(t.doc, t.layer, x, y),
                          (std::vector<uint8_t>{0x33, 0x22, 0x11}));
            }
    EXPECT_GT(opaque, 100);
    // Cancel brings back the text layer with its one-byte planes.
    t.doc.RestoreCommittedLayer(true, t.layer);
    EXPECT_EQ(r.kind, kLayerText);
    EXPECT_EQ(r.colourBytes, r.alphaBytes);

    TransformDocument s;
    s.MakeTextLayer(0x00445566);
    s.doc.OnFreeRotate();
    s.doc.PreviewRotation(30);
    s.doc.ApplyFreeRotate(false);
    s.doc.CommitFreeRotate();
    const LayerRecord& q = s.doc.State().layers[s.layer];
    EXPECT_EQ(q.kind, kLayerText);
    EXPECT_EQ(q.colourBytes, q.alphaBytes);
    EXPECT_EQ(q.textColour, 0x00445566u);
    EXPECT_GT(std::count(q.alphaPlane.get(), q.alphaPlane.get() + q.alphaBytes, uint8_t(255)), 200);
}

} // namespace

namespace {

// Converts as the tools do and, as a grown layer would be, commits the layer each time,
// marked so that the commit shows.
class CommittingDoc : public ToolDoc {
public:
    using ToolDoc::ToolDoc;
    Point ViewToLayer(Point p, bool = true, bool = true) override {
        const Point q = ToolDoc::ViewToLayer(p);
        LayerRecord& r = DocumentFixture::State(*this).layers[CurLayer()];
        const uint8_t keep = r.alphaPlane[0];
        r.alphaPlane[0] = 77;
        CommitLayer(CurLayer());
        r.alphaPlane[0] = keep;
        ++conversions;
        return q;
    }
    int conversions = 0;
};

TEST(FreeTransform, PreviewsLeaveTheCommittedLayerAsItWas) {
    FakeFrame frame;
    FakeView view;
    CommittingDoc doc(frame.DocumentRoles());
    frame.activeView = &view;
    view.document = &doc;
    ASSERT_TRUE(MakeBlankDocument(doc, frame, kWidth, kHeight, 0xFFFFFF));
    ASSERT_TRUE(doc.AddLayer(0));
    const int layer = doc.CurLayer();
    PaintBlock(doc, layer, 5, 5, 25, 20, 90);
    ASSERT_TRUE(doc.PushUndo(u"붓칠", 0, layer));
    ASSERT_TRUE(doc.MaterializeCommitted(layer));
    const std::vector<uint8_t> alpha(doc.Committed().layers[layer].alphaPlane.get(),
                                     doc.Committed().layers[layer].alphaPlane.get() +
                                         kWidth * kHeight);
    auto committedAlpha = [&] {
        const LayerRecord& c = doc.Committed().layers[layer];
        return std::vector<uint8_t>(c.alphaPlane.get(), c.alphaPlane.get() + c.alphaBytes);
    };

    doc.OnFreeTransformDistort();
    DocumentFixture::FrameCorners(doc)[2] = Point{30, 25};
    DocumentFixture::ActiveCorner(doc) = 2;
    doc.ApplyFreeTransformDistort(false);
    doc.DragTransformFrameCorner({28, 22});
    doc.ApplyFreeTransformDistort(false);
    EXPECT_GT(doc.conversions, 0);
    EXPECT_EQ(committedAlpha(), alpha);

    frame.m_nCurTool = -1;
    doc.RestoreCommittedLayer(true, layer);
    doc.OnFreeTransformSize();
    DocumentFixture::ActiveCorner(doc) = 1;
    doc.DragTransformFrameSize({20, 12});
    doc.ApplyFreeTransformScale(false);
    EXPECT_EQ(committedAlpha(), alpha);
}

} // namespace

namespace {

// Everything a preview leaves in the current layer: geometry, planes, the marked mask, and
// the committed copy the next preview starts from.
struct PreviewBytes {
    int32_t posX, posY, width, height, maskX, maskY;
    std::vector<uint8_t> colour, alpha, effect, mask, committedColour, committedAlpha;
    friend bool operator==(const PreviewBytes&, const PreviewBytes&) = default;
};

PreviewBytes previewBytes(const CVemoDoc& doc) {
    const ImageState& s = doc.State();
    const LayerRecord& r = s.layers[doc.CurLayer()];
    const LayerRecord& c = doc.Committed().layers[doc.CurLayer()];
    auto bytes = [](const PlaneBytes& p, int64_t n) {
        return p ? std::vector<uint8_t>(p.get(), p.get() + n) : std::vector<uint8_t>{};
    };
    return PreviewBytes{r.posX,
                        r.posY,
                        r.width,
                        r.height,
                        s.maskX,
                        s.maskY,
                        bytes(r.colourRows, r.colourBytes),
                        bytes(r.alphaPlane, r.alphaBytes),
                        bytes(r.effectPlane, r.alphaBytes),
                        bytes(s.selectionMask, s.maskBytes),
                        bytes(c.colourRows, c.colourBytes),
                        bytes(c.alphaPlane, c.alphaBytes)};
}

// A real document (its conversions grow the layer) with a white background and a grey
// block on the current layer, the block's step recorded.
struct GrowingDocument {
    GrowingDocument() : doc(frame.DocumentRoles()) {
        frame.activeView = &view;
        frame.layerPanel = &panel;
        view.document = &doc;
        EXPECT_TRUE(MakeBlankDocument(doc, frame, kWidth, kHeight, 0xFFFFFF));
        EXPECT_TRUE(doc.AddLayer(0));
        layer = doc.CurLayer();
        PaintBlock(doc, layer, 5, 5, 25, 20, 90);
        LayerRecord& r = DocumentFixture::State(doc).layers[layer];
        for (int64_t i = 0; i < r.alphaBytes; ++i)
            r.effectPlane[i] = uint8_t(i % 7);
        EXPECT_TRUE(doc.PushUndo(u"붓칠", 0, layer));
    }
    // The layer grown as each point's conversion grows it, one point after another.
    void Convert(Point p) { doc.ViewToLayer(p, true, false); }
    FakeFrame frame;
    FakeView view;
    FakeLayerPanel panel;
    CVemoDoc doc;
    int layer = -1;
};

// The rotation preview as a user sees it, built the long way: both restores, then every
// frame point converted in turn (each growing the layer as far as it needs), then the
// lines drawn.
void stepwiseRotationPreview(GrowingDocument& g, double angle) {
    CVemoDoc& doc = g.doc;
    doc.RestorePreviewBase(true, g.layer);
    doc.RestoreCommittedLayer(true, g.layer);
    const LayerRecord& r = doc.State().layers[g.layer];
    Point turned[4];
    int width = 0, height = 0;
    ZuGrim::CalcRotation(false, r.width, r.height, static_cast<float>(angle), turned, width,
                         height);
    DocumentFixture::FrameCorners(doc) = {turned[0], turned[1], turned[2], turned[3]};
    doc.ResetSelection();
    std::array<Point, 4> c;
    for (int k = 0; k < 4; ++k)
        c[k] = Point{turned[k].x - (width - kWidth) / 2, turned[k].y - (height - kHeight) / 2};
    // The corners are picture points: they convert as at actual size whatever the zoom.
    const double zoom = doc.Zoom();
    doc.SetZoom(1.0);
    for (int k = 0; k < 4; ++k) {
        const Point a = c[k], b = c[(k + 1) % 4];
        if (a.y == b.y) {
            doc.SetZoom(zoom);
            return;
        }
        for (const Point p : {a, b, a, b})
            g.Convert(p);
    }
    for (int k = 0; k < 4; ++k)
        doc.DrawGuideLine(false, c[k], c[(k + 1) % 4], CanvasTools::kUnset, true);
    doc.SetZoom(zoom);
}

TEST(FramePreview, ANeedleMoveShowsWhatGrowingForEachPointInTurnShows) {
    // From the canvas-sized layer, and from a layer already turned once (larger than the
    // canvas and off its origin); at zoom 1 and zoomed out.
    struct Case {
        double firstTurn;
        double zoom;
        std::vector<double> moves;
    };
    const Case cases[] = {
        {0, 1.0, {1.5, 3.0, 30, 90, 135, -45, 200, 359, 0, 47.5}},
        {30, 1.0, {10, -100, 179, 270.5}},
        {0, 0.5, {15, 60, -120}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.firstTurn);
        SCOPED_TRACE(c.zoom);
        GrowingDocument once, stepwise;
        for (GrowingDocument* g : {&once, &stepwise}) {
            if (c.firstTurn != 0) {
                g->doc.OnFreeRotate();
                g->doc.PreviewRotation(c.firstTurn);
                g->doc.CommitFreeRotate();
            }
            g->doc.SetZoom(c.zoom);
            g->doc.OnFreeRotate();
        }
        const std::vector<LayerBytes> opened = AllLayerBytes(once.doc);
        const int position = once.doc.History().Position();
        for (size_t i = 0; i < c.moves.size(); ++i) {
            const double angle = c.moves[i];
            SCOPED_TRACE(angle);
            once.doc.PreviewRotation(angle);
            stepwiseRotationPreview(stepwise, angle);
            ASSERT_TRUE(previewBytes(once.doc) == previewBytes(stepwise.doc));
            // The needle let go after the second move: the turned layer becomes the preview
            // base, which the next move starts from before the committed layer.
            if (i == 1) {
                once.doc.ApplyFreeRotate(false);
                stepwise.doc.ApplyFreeRotate(false);
                ASSERT_TRUE(previewBytes(once.doc) == previewBytes(stepwise.doc));
            }
        }
        // The preview grows the layer past the canvas but commits none of it.
        EXPECT_GT(once.doc.State().layers[once.layer].width, kWidth);
        EXPECT_TRUE(AllLayerBytes(once.doc) != opened);

        // OK turns the committed layer once, as one step; Cancel gives the layer back.
        GrowingDocument cancelled;
        cancelled.doc.OnFreeRotate();
        for (const double angle : c.moves)
            cancelled.doc.PreviewRotation(angle);
        cancelled.doc.RestoreCommittedLayer(true, cancelled.layer);
        EXPECT_TRUE(AllLayerBytes(cancelled.doc) == AllLayerBytes(GrowingDocument().doc));

        once.doc.CommitFreeRotate();
        stepwise.doc.CommitFreeRotate();
        EXPECT_TRUE(AllLayerBytes(once.doc) == AllLayerBytes(stepwise.doc));
        EXPECT_EQ(once.doc.History().Position(), position + 1);
        EXPECT_EQ(once.doc.StepName(position + 1), u"자유회전");
        ASSERT_TRUE(once.doc.OnEditUndo());
        EXPECT_TRUE(AllLayerBytes(once.doc) == opened);
    }
}

TEST(FramePreview, ANeedleMoveShowsTheSameInPlanesTheMoveBeforeLetGo) {
    // The planes one move lets go of are written into by the next: small, large, small
    // again and back, each compared with the same moves made in fresh planes.
    const double moves[] = {2, 45, 3, 44, 0.5, 89, 45, 46, 1};
    GrowingDocument reused, fresh;
    reused.doc.OnFreeRotate();
    fresh.doc.OnFreeRotate();
    for (const double angle : moves) {
        SCOPED_TRACE(angle);
        reused.doc.PreviewRotation(angle);
        DocumentFixture::SpareOnes(fresh.doc).Clear();
        fresh.doc.PreviewRotation(angle);
        ASSERT_TRUE(previewBytes(reused.doc) == previewBytes(fresh.doc));
    }
    EXPECT_GT(DocumentFixture::SpareOnes(reused.doc).Count(), 0u);
    // The committed step drops what the moves kept.
    reused.doc.CommitFreeRotate();
    EXPECT_EQ(DocumentFixture::SpareOnes(reused.doc).Count(), 0u);
}

TEST(FramePreview, OkTurnsIntoKeptPlanesWhatATurnIntoANewLayerGives) {
    // OK rebuilds the layer in planes the preview let go of, here planes of its size full of
    // other bytes. The turn into a new layer, filled as new layers are, is the rule: where no
    // cell lands (past the turned box when the canvas is wider) the new layer's bytes show.
    for (const double angle : {30.0, 89.0, 91.0, 180.0, 300.5}) {
        SCOPED_TRACE(angle);
        GrowingDocument kept, plain;
        for (GrowingDocument* g : {&kept, &plain}) {
            g->doc.OnFreeRotate();
            g->doc.PreviewRotation(angle);
            g->doc.ApplyFreeRotate(false);
        }
        Point box[4] = {kept.doc.FrameCorners()[0], kept.doc.FrameCorners()[1],
                        kept.doc.FrameCorners()[2], kept.doc.FrameCorners()[3]};
        int minX = 0, minY = 0, boxWidth = 0, boxHeight = 0;
        ZuGrim::FreeTransformBounds(box, minX, minY, boxWidth, boxHeight);
        LayerRecord geometry;
        ZuGrim::SetLayerGeometry(geometry, 24, std::max(boxWidth, kWidth),
                                 std::max(boxHeight, kHeight));
        for (const int32_t bytes :
             {geometry.colourBytes, geometry.alphaBytes, geometry.alphaBytes}) {
            auto plane = AllocateBytes(size_t(bytes));
            std::memset(plane.get(), 0x5A, size_t(bytes));
            DocumentFixture::SpareOnes(kept.doc).Keep(std::move(plane), bytes);
        }
        kept.doc.CommitFreeRotate();

        CVemoDoc& doc = plain.doc;
        doc.RestoreCommittedLayer(false, plain.layer);
        LayerStack::InitArgs args = LayerStack::InitArgs::ForSlot(doc.State(), plain.layer);
        args.width = boxWidth;
        args.height = boxHeight;
        args.hasPicture = 1;
        ASSERT_TRUE(doc.Layers().InitLayer(args));
        ASSERT_TRUE(doc.BeginEdit(plain.layer));
        ASSERT_TRUE(doc.Engine()->FreeTransform(0, 0, boxWidth, boxHeight, box, doc.Committed(),
                                                DocumentFixture::State(doc), plain.layer, true));
        ASSERT_TRUE(doc.EndEdit(plain.layer, true));

        const LayerRecord& got = kept.doc.State().layers[kept.layer];
        const LayerRecord& want = doc.State().layers[plain.layer];
        ASSERT_EQ(got.width, want.width);
        ASSERT_EQ(got.height, want.height);
        auto same = [](const PlaneBytes& x, const PlaneBytes& y, int64_t n) {
            return std::equal(x.get(), x.get() + n, y.get());
        };
        EXPECT_TRUE(same(got.colourRows, want.colourRows, want.colourBytes));
        EXPECT_TRUE(same(got.alphaPlane, want.alphaPlane, want.alphaBytes));
        EXPECT_TRUE(same(got.effectPlane, want.effectPlane, want.alphaBytes));
    }
}

TEST(FramePreview, ANeedleMoveToALargerFrameWritesIntoThePlanesOfTheMoveBefore) {
    // Each pair of moves grows the layer further the second time; the second growth must
    // not ask for fresh memory, whose first touch costs more than the copy itself.
    const std::pair<double, double> moves[] = {{10, 30}, {20, 45}, {100, 120}, {-30, -50}};
    for (const auto& [first, second] : moves) {
        SCOPED_TRACE(first);
        GrowingDocument g;
        g.doc.OnFreeRotate();
        const LayerRecord& r = g.doc.State().layers[g.layer];
        // The planes in use, in no order: the growth may give a plane another role.
        auto planes = [&] {
            std::vector<const uint8_t*> p = {r.colourRows.get(), r.alphaPlane.get(),
                                             r.effectPlane.get(),
                                             g.doc.State().selectionMask.get()};
            std::sort(p.begin(), p.end());
            return p;
        };
        g.doc.PreviewRotation(first);
        const int64_t pixels = int64_t(r.width) * r.height;
        ASSERT_GT(pixels, int64_t(kWidth) * kHeight);
        const std::vector<const uint8_t*> before = planes();
        g.doc.PreviewRotation(second);
        ASSERT_GT(int64_t(r.width) * r.height, pixels);
        EXPECT_EQ(planes(), before);
    }
}

TEST(FramePreview, AFrameDragShowsWhatGrowingForEachLineInTurnShows) {
    // The corners dragged off the canvas on every side, one after another.
    const std::pair<int, Point> drags[] = {{2, {55, 41}},  {0, {-12, -7}}, {1, {60, -20}},
                                           {3, {-30, 50}}, {2, {20, 15}},  {0, {-3, 2}}};
    GrowingDocument once, stepwise;
    once.doc.OnFreeTransformDistort();
    stepwise.doc.OnFreeTransformDistort();
    ASSERT_TRUE(previewBytes(once.doc) == previewBytes(stepwise.doc));
    for (const auto& [corner, to] : drags) {
        SCOPED_TRACE(corner);
        DocumentFixture::ActiveCorner(once.doc) = corner;
        once.doc.DragTransformFrameCorner(to);

        // The drag the long way: each line's points converted, then the line drawn.
        CVemoDoc& doc = stepwise.doc;
        doc.RestorePreviewBase(true, stepwise.layer);
        doc.ResetSelection();
        DocumentFixture::FrameCorners(doc)[corner] = to;
        const std::array<Point, 4> c = doc.FrameCorners();
        for (int k = 0; k < 4; ++k) {
            for (const Point p : {c[k], c[(k + 1) % 4], to})
                stepwise.Convert(p);
            doc.DrawGuideLine(false, c[k], c[(k + 1) % 4], to, true);
        }
        ASSERT_TRUE(previewBytes(once.doc) == previewBytes(stepwise.doc));
    }
    EXPECT_GT(once.doc.State().layers[once.layer].width, kWidth + 60);
}

} // namespace

namespace {

TEST(FramePreview, APreviewBaseOfANewSizeInKeptPlanesHoldsTheLayer) {
    // A release saves the turned layer as the base, then its frame grows the layer: saved
    // again, the base of the new size goes into kept planes of other bytes, and must hold
    // the layer, fields and planes, as a copy into new planes does.
    for (const double angle : {30.0, 120.0}) {
        SCOPED_TRACE(angle);
        GrowingDocument g;
        g.doc.OnFreeRotate();
        g.doc.PreviewRotation(angle);
        g.doc.ApplyFreeRotate(false);
        const LayerRecord& r = g.doc.State().layers[g.layer];
        const LayerRecord& base = g.doc.PreviewBase().layers[g.layer];
        ASSERT_NE(base.colourBytes, r.colourBytes);
        for (const int64_t bytes : {int64_t(r.colourBytes), int64_t(r.alphaBytes)}) {
            auto plane = AllocateBytes(size_t(bytes));
            std::memset(plane.get(), 0x5A, size_t(bytes));
            DocumentFixture::SpareOnes(g.doc).Keep(std::move(plane), bytes);
        }
        g.doc.SavePreviewBase(g.layer);
        uint8_t fields[LayerRecord::kStoredBytes], baseFields[LayerRecord::kStoredBytes];
        r.Store(fields);
        base.Store(baseFields);
        EXPECT_TRUE(std::equal(fields, fields + LayerRecord::kStoredBytes, baseFields));
        ASSERT_EQ(base.colourBytes, r.colourBytes);
        ASSERT_EQ(base.alphaBytes, r.alphaBytes);
        EXPECT_TRUE(std::equal(r.colourRows.get(), r.colourRows.get() + r.colourBytes,
                               base.colourRows.get()));
        EXPECT_TRUE(std::equal(r.alphaPlane.get(), r.alphaPlane.get() + r.alphaBytes,
                               base.alphaPlane.get()));
        EXPECT_TRUE(std::equal(r.effectPlane.get(), r.effectPlane.get() + r.alphaBytes,
                               base.effectPlane.get()));
    }
}

} // namespace
