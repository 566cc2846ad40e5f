/*
 * Tests the commands that add decorations (photo frame, hatch pattern, calendar, balloon outline)
 * and the two local distortions, water drop and stretch. Dialogs are replaced by callbacks that
 * run while the dialog would be open and paint previews, and an accept flag then plays OK or
 * Cancel. After a cancel the tests expect the layers, the current layer and the history as they
 * were; after an acceptance they look at the kind of step recorded. Balloon tests read strokes
 * captured by a document subclass, and distortion tests compare colour bytes before and after.
 */
#include "DocumentFakes.h"
#include "TestSupport.h"
#include "res/CommandIds.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

constexpr std::u16string_view kTextLayerRefused =
    u"현재는 [글] 혹은 [말풍선] 레이어. \n\r레이어창에서 다른 레이어 선택";
constexpr std::u16string_view kTooManyLayers =
    u"레이어수 과다... 기존 레이어의 병합 혹은 제거하신 후에 다시 시도.";

// The document with its strokes recorded, so that the balloon outline can be read back.
class StrokeRecordingDoc : public CVemoDoc {
public:
    using CVemoDoc::CVemoDoc;
    // Only records: the base is not called, so strokes leave no pixels in the layer. The tool is
    // noted at the time of the stroke because the balloon layout switches to another tool when it
    // is done. Returning true tells the caller that the stroke succeeded.
    bool DrawStroke(int mode, Point from, Point to, bool) override {
        strokes.emplace_back(from, to);
        modes.push_back(mode);
        toolsDuring.push_back(Frame().tools.m_nCurTool);
        return true;
    }
    std::vector<std::pair<Point, Point>> strokes;
    std::vector<int> modes;
    std::vector<int> toolsDuring;
};

// Fixture whose dialogs paint one default preview each. A test replaces a callback to paint
// something else and sets accept to choose how the dialog ends. The document is declared after the
// fakes because it is built from the frame's roles.
struct DecoratedDocument {
    explicit DecoratedDocument(int width = 60, int height = 40) : doc(frame.DocumentRoles()) {
        frame.activeView = &view;
        frame.layerPanel = &panel;
        view.document = &doc;
        EXPECT_TRUE(MakeBlankDocument(doc, frame, width, height, 0xFFFFFF, u"그림"));
        frame.dialogs.onImageFrame = [](CVemoDoc& d) {
            d.PaintImageFrameLayer(0x0000FF, 0x00FF00, 0, 5);
        };
        frame.dialogs.onPatternLayer = [](CVemoDoc& d) { d.PaintLinePatternLayer(0xFF0000, 4, 3); };
    }
    LayerRecord& layer(int slot) { return DocumentFixture::State(doc).layers[slot]; }
    std::vector<uint8_t> alphaOf(int slot) {
        const LayerRecord& r = layer(slot);
        return std::vector<uint8_t>(r.alphaPlane.get(), r.alphaPlane.get() + r.alphaBytes);
    }
    std::vector<uint8_t> colourOf(int slot) {
        const LayerRecord& r = layer(slot);
        return std::vector<uint8_t>(r.colourRows.get(), r.colourRows.get() + r.colourBytes);
    }
    // Counts only layers reachable from the head, so a removed layer whose record still holds its
    // name is not included.
    int countNamed(std::u16string_view name) {
        int n = 0;
        for (int l = doc.HeadLayer(); l != kNoLayer; l = layer(l).NextLayer())
            if (std::u16string(layer(l).name) == name) ++n;
        return n;
    }
    std::u16string lastStep() { return doc.StepName(doc.History().Position()); }
    int lastKind() { return doc.History().Step(doc.History().Position()).kind; }
    void makeTextLayer() {
        const std::u16string text = u"글";
        doc.PlaceText(5, 20, nullptr, text.data(), 1, false, 0, 20, 1.0, 100, 0);
        ASSERT_EQ(layer(doc.CurLayer()).kind, kLayerText);
    }
    // A balloon layer of the canvas size whose alpha is 255 over columns x0..x1, rows y0..y1.
    void makeBalloonLayer(int x0, int x1, int y0, int y1) {
        ASSERT_TRUE(doc.AddLayer(doc.CurLayer()));
        LayerStack::InitArgs a;
        // The added layer is initialised again as a balloon of canvas size. The bounds of the
        // opaque block are inclusive, so passing 0 and -1 leaves the layer fully transparent.
        a.slot = doc.CurLayer();
        a.width = doc.State().canvasWidth;
        a.height = doc.State().canvasHeight;
        a.canvasWidth = a.width;
        a.canvasHeight = a.height;
        a.kind = kLayerBalloon;
        ASSERT_TRUE(doc.Layers().InitLayer(a));
        // Taken after InitLayer, so that the writes below go into the planes it set up.
        LayerRecord& r = layer(doc.CurLayer());
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x)
                r.alphaPlane[int64_t(y) * r.width + x] = 255;
    }
    void fillToFortyLayers() {
        // Fills up to the layer limit, after which a command that needs a new layer has nowhere to
        // put it.
        while (doc.GetLayerCount() < kMaxLayers)
            ASSERT_TRUE(doc.AddLayer(doc.CurLayer()));
    }
    FakeFrame frame;
    FakeView view;
    FakeLayerPanel panel;
    StrokeRecordingDoc doc;
};

// ---- Photo frame and hatch pattern

TEST(Decorations, FrameCancelAfterPreviewsRemovesTheOneFrameLayerItMade) {
    DecoratedDocument t;
    const int start = t.doc.CurLayer();
    const std::vector<uint8_t> startAlpha = t.alphaOf(start);
    const int position = t.doc.History().Position();
    int layersDuring = 0, framesDuring = 0;
    // Two previews with different settings stand for a user who changes a value in the open
    // dialog. The second must repaint the first one's layer: two layers in all, one of them a
    // frame.
    t.frame.dialogs.onImageFrame = [&](CVemoDoc& d) {
        d.PaintImageFrameLayer(0x0000FF, 0x00FF00, 0, 5);
        d.PaintImageFrameLayer(0x00FFFF, 0x00FF00, 1, 7);
        layersDuring = d.GetLayerCount();
        framesDuring = t.countNamed(u"[ImgFrame]");
        EXPECT_EQ(d.CurLayer(), d.FindImageFrameLayer());
    };
    t.doc.OnInsertPhotoFrame();

    EXPECT_EQ(layersDuring, 2);
    EXPECT_EQ(framesDuring, 1);
    EXPECT_EQ(t.doc.GetLayerCount(), 1);
    EXPECT_EQ(t.doc.FindImageFrameLayer(), kNoLayer);
    EXPECT_EQ(t.doc.CurLayer(), start);
    EXPECT_EQ(t.alphaOf(start), startAlpha);
    EXPECT_EQ(t.doc.History().Position(), position);
    // Cancel also leaves no tool selected, through exactly one reset.
    EXPECT_EQ(t.frame.m_nCurTool, -1);
    EXPECT_EQ(t.frame.toolResets, 1);
}

TEST(Decorations, FrameCancelNamesTheLayerItGoesBackToInTheTitle) {
    // The frame layer sits above the upper layer, so taking it out first makes that
    // layer current; the title has to follow the layer the user started from.
    DecoratedDocument t;
    const int start = t.doc.CurLayer();
    ASSERT_TRUE(t.doc.AddLayer(start));
    const int upper = t.doc.CurLayer();
    ASSERT_TRUE(t.doc.SetCurrentLayer(start));
    t.frame.dialogs.onImageFrame = [](CVemoDoc& d) { d.PaintImageFrameLayer(0x0000FF, 0x00FF00, 0, 5); };
    t.doc.OnInsertPhotoFrame();

    ASSERT_EQ(t.doc.CurLayer(), start);
    const std::u16string startName(t.layer(start).name), upperName(t.layer(upper).name);
    // The names have to differ, or the title check below could not tell the two layers apart.
    ASSERT_NE(startName, upperName);
    const std::u16string& title = t.doc.GetTitle();
    // The layer name is the tail of the title, so the last characters are compared, as many as the
    // name has.
    EXPECT_EQ(title.substr(title.size() - startName.size()), startName);
    EXPECT_EQ(title.find(upperName), std::u16string::npos);
}

TEST(Decorations, AcceptedFrameRecordsAnAddedLayerStep) {
    DecoratedDocument t;
    t.frame.dialogs.accept = true;
    t.doc.OnInsertPhotoFrame();
    const int frame = t.doc.FindImageFrameLayer();
    ASSERT_NE(frame, kNoLayer);
    EXPECT_EQ(t.doc.CurLayer(), frame);
    EXPECT_EQ(t.lastStep(), u"사진틀 넣기");
    EXPECT_EQ(t.lastKind(), kUndoLayerAdded);
    const std::vector<uint8_t> alpha = t.alphaOf(frame);
    EXPECT_EQ(alpha.front(), 255);
    // The 60 x 40 plane has 2400 bytes, and 2400 / 2 + 30 = 1230 is column 30 of row 20, the
    // middle of the picture. It must stay open while the corner, the first byte, is opaque.
    EXPECT_EQ(alpha[alpha.size() / 2 + 30], 0);
}

TEST(Decorations, CancelKeepsAFrameAcceptedEarlierAsItWas) {
    // Cancelled from the frame layer itself and from another layer.
    for (const bool fromFrame : {true, false}) {
        DecoratedDocument t;
        t.frame.dialogs.accept = true;
        t.doc.OnInsertPhotoFrame();
        const int frame = t.doc.FindImageFrameLayer();
        ASSERT_NE(frame, kNoLayer);
        const std::vector<uint8_t> accepted = t.alphaOf(frame);
        if (!fromFrame) t.doc.SetCurrentLayer(t.doc.HeadLayer());
        const int start = t.doc.CurLayer();
        const int position = t.doc.History().Position();

        t.frame.dialogs.accept = false;
        // Previews with another style and a larger size, so the accepted frame's alpha would
        // differ if the cancel did not restore it.
        t.frame.dialogs.onImageFrame = [](CVemoDoc& d) {
            d.PaintImageFrameLayer(0x0000FF, 0x00FF00, 2, 12);
        };
        t.doc.OnInsertPhotoFrame();

        EXPECT_EQ(t.doc.FindImageFrameLayer(), frame) << fromFrame;
        EXPECT_EQ(t.doc.GetLayerCount(), 2) << fromFrame;
        EXPECT_EQ(t.alphaOf(frame), accepted) << fromFrame;
        EXPECT_EQ(t.doc.CurLayer(), start) << fromFrame;
        EXPECT_EQ(t.doc.History().Position(), position) << fromFrame;
    }
}

TEST(Decorations, AcceptingAReusedFrameRecordsAChangeNotAnAddition) {
    DecoratedDocument t;
    t.frame.dialogs.accept = true;
    t.doc.OnInsertPhotoFrame();
    // Starts the second run from another layer, so the existing frame must be found by search and
    // not because it is current.
    t.doc.SetCurrentLayer(t.doc.HeadLayer());
    t.doc.OnInsertPhotoFrame();
    EXPECT_EQ(t.countNamed(u"[ImgFrame]"), 1);
    EXPECT_EQ(t.lastStep(), u"사진틀 넣기");
    // The second run reuses the layer. Recorded as an addition, the step would take away the frame
    // accepted earlier when undone.
    EXPECT_EQ(t.lastKind(), kUndoLayerChanged);
}

TEST(Decorations, HatchCancelRemovesThePatternAndKeepsAFrameLayer) {
    DecoratedDocument t;
    // Begins with an accepted frame, which the cancelled pattern must neither remove nor repaint.
    t.frame.dialogs.accept = true;
    t.doc.OnInsertPhotoFrame();
    const int frame = t.doc.FindImageFrameLayer();
    const std::vector<uint8_t> frameAlpha = t.alphaOf(frame);

    t.frame.dialogs.accept = false;
    bool patternDuring = false;
    t.frame.dialogs.onPatternLayer = [&](CVemoDoc& d) {
        d.PaintLinePatternLayer(0xFF0000, 4, 3);
        patternDuring = d.FindLinePatternLayer() == d.CurLayer();
    };
    t.doc.OnPatternLayer();

    EXPECT_TRUE(patternDuring);
    EXPECT_EQ(t.doc.FindLinePatternLayer(), kNoLayer);
    EXPECT_EQ(t.doc.FindImageFrameLayer(), frame);
    EXPECT_EQ(t.alphaOf(frame), frameAlpha);
    EXPECT_EQ(t.doc.GetLayerCount(), 2);

    // The same command, now accepted, keeps its layer and records it as added, which shows that
    // the earlier cancel left nothing behind to be reused.
    t.frame.dialogs.accept = true;
    t.doc.OnPatternLayer();
    EXPECT_NE(t.doc.FindLinePatternLayer(), kNoLayer);
    EXPECT_EQ(t.lastStep(), u"패턴 레이어 넣기");
    EXPECT_EQ(t.lastKind(), kUndoLayerAdded);
}

TEST(Decorations, PreviewsSayWhetherTheyHadALayerToPaint) {
    DecoratedDocument t;
    EXPECT_TRUE(t.doc.PaintImageFrameLayer(0x0000FF, 0x00FF00, 0, 5));
    EXPECT_TRUE(t.doc.PaintLinePatternLayer(0xFF0000, 4, 3));
    // At the layer limit no decoration layer can be created, so both previews return false; the
    // caller learns from this that nothing was painted.
    DecoratedDocument full;
    full.fillToFortyLayers();
    full.doc.SavePreviewBase(full.doc.CurLayer());
    EXPECT_FALSE(full.doc.PaintImageFrameLayer(0x0000FF, 0x00FF00, 0, 5));
    EXPECT_FALSE(full.doc.PaintLinePatternLayer(0xFF0000, 4, 3));
}

TEST(Decorations, AtFortyLayersPreviewsLeaveTheCurrentLayerAlone) {
    for (const bool frame : {true, false}) {
        DecoratedDocument t;
        t.fillToFortyLayers();
        const int current = t.doc.CurLayer();
        const std::vector<uint8_t> alpha = t.alphaOf(current);
        const int position = t.doc.History().Position();
        // The dialog is accepted, yet there is no layer to record: an OK must not turn the user's
        // current layer into the decoration.
        t.frame.dialogs.accept = true;
        if (frame)
            t.doc.OnInsertPhotoFrame();
        else
            t.doc.OnPatternLayer();

        EXPECT_EQ(t.frame.prompter.messages.back(), kTooManyLayers) << frame;
        EXPECT_EQ(t.doc.CurLayer(), current) << frame;
        EXPECT_EQ(t.alphaOf(current), alpha) << frame;
        // Decoration layers have bracketed names such as [ImgFrame], so a bracket here would mean
        // that the current layer had been taken over and renamed.
        EXPECT_EQ(std::u16string(t.layer(current).name).find(u"["), std::u16string::npos) << frame;
        EXPECT_EQ(t.doc.History().Position(), position) << frame;
    }
}

// ---- Calendar

TEST(Decorations, CalendarCancelLeavesTheUsersTextLayerAlone) {
    DecoratedDocument t;
    t.makeTextLayer();
    const int text = t.doc.CurLayer();
    const int32_t length = t.layer(text).textLength;
    const int position = t.doc.History().Position();
    // No calendar callback is set, so the dialog closes without having drawn and the text layer
    // stays current with its kind and length.
    t.doc.OnInsertCalendar();
    EXPECT_EQ(t.layer(text).kind, kLayerText);
    EXPECT_EQ(t.layer(text).textLength, length);
    EXPECT_EQ(t.doc.CurLayer(), text);
    EXPECT_EQ(t.doc.History().Position(), position);
    // Cancel leaves no tool: the move tool only follows a calendar that was drawn.
    EXPECT_NE(t.frame.m_nCurTool, Cmd::kMove);
}

TEST(Decorations, CalendarOkRecordsTheLayerItDrew) {
    DecoratedDocument t(200, 200);
    t.frame.dialogs.accept = true;
    t.frame.dialogs.onCalendar = [](CVemoDoc& d) {
        d.DrawCalendar(2026, 12, 2, 31, 100, 150, nullptr, u"calendar", false, 0, 12);
    };
    t.doc.OnInsertCalendar();
    EXPECT_EQ(t.doc.GetLayerCount(), 2);
    EXPECT_EQ(std::u16string(t.layer(t.doc.CurLayer()).name), u" [달력]12월");
    EXPECT_EQ(t.lastStep(), u"[달력]");
    EXPECT_EQ(t.lastKind(), kUndoLayerAdded);
    // Once accepted, the layer is no longer tracked as the calendar being edited, so later
    // commands treat it as an ordinary one.
    EXPECT_EQ(t.doc.CalendarLayer(), kNoLayer);
    // The calendar it made becomes a raster layer that keeps its pixels.
    EXPECT_EQ(t.layer(t.doc.CurLayer()).kind, kLayerRaster);
    EXPECT_EQ(t.frame.m_nCurTool, Cmd::kMove);
}

TEST(Decorations, CalendarOkThatDrewNothingRecordsNothing) {
    DecoratedDocument t(200, 200);
    // With no free slot the drawing inside the dialog cannot get a layer, although the dialog
    // itself ends with OK.
    t.fillToFortyLayers();
    const int current = t.doc.CurLayer();
    const int position = t.doc.History().Position();
    t.frame.dialogs.accept = true;
    t.frame.dialogs.onCalendar = [](CVemoDoc& d) {
        d.DrawCalendar(2026, 12, 2, 31, 100, 150, nullptr, u"calendar", false, 0, 12);
    };
    t.doc.OnInsertCalendar();
    // A step of an added layer here would delete the user's layer on undo.
    EXPECT_EQ(t.doc.History().Position(), position);
    EXPECT_EQ(t.doc.CurLayer(), current);
}

// ---- Balloon outline

TEST(Decorations, BalloonOutlineSurroundsTheTextWithItsTail) {
    struct Case {
        Point tail;
        Point expectedTail;
    };
    // The first tail asks for a default and becomes (150, 6), centred between the outline's sides
    // and 32 rows beyond its edge at 38. The second lies at row 300 and is held to that edge,
    // giving (120, 38). The third is already beyond the edge and stays as given.
    for (const Case c :
         {Case{{-1, -1}, {150, 6}}, Case{{120, 300}, {120, 38}}, Case{{40, 2}, {40, 2}}}) {
        DecoratedDocument t(300, 150);
        t.makeBalloonLayer(100, 200, 50, 90);
        LayerRecord& r = t.layer(t.doc.CurLayer());
        t.doc.LayoutBalloon(c.tail, true);

        EXPECT_EQ(r.boxX, 100);
        EXPECT_EQ(r.boxY, 50);
        // The size is the difference of the outer columns, 200 - 100 = 100, not the count of 101
        // opaque columns. The height follows the same rule: 90 - 50 = 40.
        EXPECT_EQ(r.boxWidth, 100);
        EXPECT_EQ(r.boxHeight, 40);
        EXPECT_EQ((Point{r.tailX, r.tailY}), c.expectedTail);
        const Point tip = c.expectedTail;
        // The outline stands 30 columns and 12 rows off the box: 100 - 30 = 70, 200 + 30 = 230, 50
        // - 12 = 38 and 90 + 12 = 102. The edge at 38 is open from column 150 to 176, where two
        // strokes run to the tip and back. Seven strokes in this order close the shape.
        const std::vector<std::pair<Point, Point>> expected = {
            {{70, 38}, {150, 38}},  {{150, 38}, tip},        {tip, {176, 38}},
            {{176, 38}, {230, 38}}, {{230, 38}, {230, 102}}, {{230, 102}, {70, 102}},
            {{70, 102}, {70, 38}}};
        ASSERT_EQ(t.doc.strokes.size(), expected.size());
        for (size_t i = 0; i < expected.size(); ++i) {
            EXPECT_EQ(t.doc.strokes[i].first, expected[i].first) << i;
            EXPECT_EQ(t.doc.strokes[i].second, expected[i].second) << i;
        }
        // All seven strokes must run under the balloon tool in mode 0; only after them does the
        // tool become balloon editing.
        EXPECT_EQ(t.doc.toolsDuring, std::vector<int>(7, Cmd::kBalloon));
        EXPECT_EQ(t.doc.modes, std::vector<int>(7, 0));
        EXPECT_EQ(t.frame.m_nCurTool, Cmd::kBalloonEdit);
        EXPECT_EQ(t.doc.PathPoints(), 0);
        // The text's own pixels, such as column 150 of row 60, must survive the layout.
        EXPECT_EQ(r.alphaPlane[60 * r.width + 150], 255);
    }
}

TEST(Decorations, BalloonDraggedTailUsesTheStoredBox) {
    DecoratedDocument t(300, 150);
    t.makeBalloonLayer(100, 200, 50, 90);
    // The call with true measures the opaque pixels and stores the box, and the later call with
    // false works from that box.
    t.doc.LayoutBalloon(Point{-1, -1}, true);
    LayerRecord& r = t.layer(t.doc.CurLayer());
    // Pixels outside the box no longer count: only the stored box does.
    r.alphaPlane[5 * r.width + 5] = 255;
    t.doc.strokes.clear();
    t.doc.LayoutBalloon(Point{260, 20}, false);
    ASSERT_EQ(t.doc.strokes.size(), 7u);
    // A fresh measurement would have included the stray pixel at (5, 5) and moved this corner. It
    // stays at (70, 38), and only the tail's tip follows the drag.
    EXPECT_EQ(t.doc.strokes[0].first, (Point{70, 38}));
    EXPECT_EQ(t.doc.strokes[1].second, (Point{260, 20}));
    // The layout also wipes what lies outside the stored box, the stray pixel included.
    EXPECT_EQ(r.alphaPlane[5 * r.width + 5], 0);
}

TEST(Decorations, BalloonLayoutSkipsEmptyAndOtherLayers) {
    DecoratedDocument t(300, 150);
    t.doc.LayoutBalloon(Point{-1, -1}, true); // the picture layer
    // Both ranges are empty, so the balloon layer has no opaque pixel to measure. It then gets no
    // strokes, and its box keeps the unset value -1.
    t.makeBalloonLayer(0, -1, 0, -1);
    t.doc.LayoutBalloon(Point{-1, -1}, true);
    EXPECT_TRUE(t.doc.strokes.empty());
    EXPECT_EQ(t.layer(t.doc.CurLayer()).boxX, -1);
}

// ---- Water drop and stretch and squeeze

struct PatternedDocument : DecoratedDocument {
    // A 400 x 300 picture, large enough to hold a stretch box of 160 x 120 around the tested
    // points.
    PatternedDocument() : DecoratedDocument(400, 300) {
        // The committed copy shares the layer's planes until something writes them, so it gets its
        // own bytes before the direct writes below; otherwise they would change the committed
        // layer too.
        EXPECT_TRUE(doc.MaterializeCommitted(doc.CurLayer()));
        LayerRecord& r = layer(doc.CurLayer());
        // Fills the layer with values that vary along both columns and rows, so that moving pixels
        // a short way changes bytes. A plain white layer would hide the distortion.
        for (int y = 0; y < r.height; ++y)
            for (int x = 0; x < r.width * 3; ++x)
                r.colourRows[int64_t(y) * r.rowBytes + x] = uint8_t((x * 7 + y * 13) ^ (x * y));
    }
    // Columns and rows (inclusive) of the pixels that differ from before; left -1 when none.
    Rect changedBox(const std::vector<uint8_t>& before) {
        // Needs the colour bytes of the same layer at the same size. Rows are in stored order, so
        // top is the lowest row number that changed. The first differing pixel starts the box and
        // later ones widen it.
        const LayerRecord& r = layer(doc.CurLayer());
        Rect box{-1, -1, -1, -1};
        for (int y = 0; y < r.height; ++y)
            for (int x = 0; x < r.width; ++x) {
                const int64_t at = int64_t(y) * r.rowBytes + x * 3;
                if (std::equal(before.begin() + at, before.begin() + at + 3,
                               r.colourRows.get() + at))
                    continue;
                if (box.left < 0) box = Rect{x, y, x, y};
                box.left = std::min(box.left, x);
                box.right = std::max(box.right, x);
                box.top = std::min(box.top, y);
                box.bottom = std::max(box.bottom, y);
            }
        return box;
    }
};

TEST(Decorations, StretchWorksOnTheBoxUnderTheClick) {
    struct Case {
        double zoom;
        int posX;
        Point click;
        Point centre; // layer column, bottom-up row
    };
    // A click is divided by the zoom, shifted by the layer's offset and turned over, because rows
    // are stored bottom-up. In the last case 300 / 2 - 20 = 130 and 299 - 400 / 2 = 99; in the
    // first, 299 - 150 = 149.
    const Case cases[] = {
        {1.0, 0, {200, 150}, {200, 149}},
        {2.0, 0, {300, 200}, {150, 199}},
        {2.0, 20, {300, 400}, {130, 99}},
    };
    for (const Case& c : cases) {
        PatternedDocument t;
        t.doc.SetZoom(c.zoom);
        t.layer(t.doc.CurLayer()).posX = c.posX;
        const std::vector<uint8_t> before = t.colourOf(t.doc.CurLayer());
        t.doc.StretchShrinkAt(c.click);
        const Rect changed = t.changedBox(before);
        // A left of -1 means that nothing changed, and the bounds below would then have no
        // meaning.
        ASSERT_GE(changed.left, 0) << c.zoom << " " << c.posX;
        // Without panel values the box is 160 x 120, reaching 80 columns and 60 rows each way from
        // the centre, with the far limits excluded.
        EXPECT_GE(changed.left, c.centre.x - 80) << c.zoom << " " << c.posX;
        EXPECT_LT(changed.right, c.centre.x + 80) << c.zoom << " " << c.posX;
        EXPECT_GE(changed.top, c.centre.y - 60) << c.zoom << " " << c.posX;
        EXPECT_LT(changed.bottom, c.centre.y + 60) << c.zoom << " " << c.posX;
        // The change is centred on the click, not somewhere inside the box.
        EXPECT_LE(std::abs((changed.left + changed.right) / 2 - c.centre.x), 2) << c.zoom;
        EXPECT_LE(std::abs((changed.top + changed.bottom) / 2 - c.centre.y), 2) << c.zoom;
        // The wait cursor was shown once and taken away again.
        EXPECT_EQ(t.view.waitDepth, 0);
        EXPECT_EQ(t.view.waitCursors, 1);
    }
}

TEST(Decorations, StretchBoxTakesThePanelsSizeAndStaysOnTheLayer) {
    PatternedDocument t;
    // A 40 x 20 box around column 200 and row 299 - 150 = 149 covers columns 180 to 219 and rows
    // 139 to 158, which gives the bounds checked below.
    t.frame.dialogs.stretchPanel = DialogServices::StretchPanelValues{40, 20, 2.0};
    std::vector<uint8_t> before = t.colourOf(t.doc.CurLayer());
    t.doc.StretchShrinkAt(Point{200, 150});
    Rect changed = t.changedBox(before);
    ASSERT_GE(changed.left, 0);
    EXPECT_GE(changed.left, 180);
    EXPECT_LT(changed.right, 220);
    EXPECT_GE(changed.top, 139);
    EXPECT_LT(changed.bottom, 159);

    // A click at the corner and one far off the picture.
    t.frame.dialogs.stretchPanel.reset();
    for (const auto& [click, reachesTheLayer] :
         {std::pair{Point{2, 298}, true}, std::pair{Point{5000, -4000}, false}}) {
        // Read again for each click, since the previous stretch has already changed the pixels.
        before = t.colourOf(t.doc.CurLayer());
        t.doc.StretchShrinkAt(click);
        changed = t.changedBox(before);
        // The corner's box is cut to the layer, not dropped.
        if (reachesTheLayer) {
            EXPECT_GE(changed.left, 0);
        }
        // The corner click is column 2 of row 1, so its box ends before column 2 + 80 = 82 and row
        // 1 + 60 = 61. The far click may change nothing, in which case there is no box to check.
        if (changed.left >= 0) {
            EXPECT_LT(changed.right, 82);
            EXPECT_LT(changed.bottom, 62);
        }
    }
}

TEST(Decorations, StretchWithoutAPointOrSelectionChangesNothing) {
    PatternedDocument t;
    const std::vector<uint8_t> before = t.colourOf(t.doc.CurLayer());
    // A negative coordinate stands for no clicked point, and there is no selection to use in its
    // place.
    t.doc.StretchShrinkAt(Point{-1, 0});
    EXPECT_EQ(t.colourOf(t.doc.CurLayer()), before);
}

TEST(Decorations, WaterDropAndStretchRefuseTextLayers) {
    DecoratedDocument t;
    t.makeTextLayer();
    const int text = t.doc.CurLayer();
    const std::vector<uint8_t> alpha = t.alphaOf(text);
    const std::vector<uint8_t> colour = t.colourOf(text);
    t.doc.WaterDrop(Point{10, 10});
    t.doc.StretchShrinkAt(Point{10, 10});
    // One message per command, so each of the two refuses for itself.
    EXPECT_EQ(t.frame.prompter.messages,
              (std::vector<std::u16string>{std::u16string(kTextLayerRefused),
                                           std::u16string(kTextLayerRefused)}));
    EXPECT_EQ(t.alphaOf(text), alpha);
    EXPECT_EQ(t.colourOf(text), colour);
    // The water drop must refuse before it stores its point, or the next drop on another layer
    // would start from here.
    EXPECT_EQ(t.doc.Anchor(), CanvasTools::kUnset);
}

TEST(Decorations, WaterDropSmearsAndRemembersThePoint) {
    PatternedDocument t;
    t.frame.m_nBrushWidth = 9;
    const std::vector<uint8_t> before = t.colourOf(t.doc.CurLayer());
    // The colours are compared after both drops, and the anchor must then be the second point,
    // from which a following drop continues.
    t.doc.WaterDrop(Point{100, 100});
    t.doc.WaterDrop(Point{110, 104});
    EXPECT_NE(t.colourOf(t.doc.CurLayer()), before);
    EXPECT_EQ(t.doc.Anchor(), (Point{110, 104}));
}

TEST(Decorations, StretchPanelCommandShowsThePanelForTheCurrentLayer) {
    DecoratedDocument t;
    t.doc.OnStretchShrinkPanel();
    EXPECT_EQ(t.frame.m_nCurTool, Cmd::kStretchSqueeze);
    EXPECT_EQ(t.frame.selectedTools.back(), Cmd::kStretchSqueeze);
    // The panel is opened exactly once and is given the current layer's slot.
    EXPECT_EQ(t.frame.dialogs.stretchPanelLayers, std::vector<int>{t.doc.CurLayer()});
}

} // namespace
