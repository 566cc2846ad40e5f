/*
 * Drives the document's painting tools on small grey pictures and reads the results back from the
 * layer planes, the undo history and the fields of a fake frame. PaintDocument sets up the frame,
 * view and document for most tests, which then set tool options on the frame and call the
 * document's functions directly, without mouse events. Points handed to the tools count y down
 * from the top, while pixels are read back with y up from the bottom, so at zoom 1 view row v is
 * layer row height - 1 - v. The last test paints the same strokes in two documents by two routes
 * and demands equal bytes.
 */
#include "DocumentFakes.h"
#include "TestSupport.h"

#include "document/HistorySteps.h"
#include "image/LayerStack.h"
#include "platform/Files.h"
#include "platform/Rand15.h"
#include "res/CommandIds.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Tells the user that the current layer is a text or balloon layer and that another should be
// chosen in the layer window. The tests compare the whole string, so the line break has to stay in
// this order, \n before \r.
constexpr std::u16string_view kTextRefusal =
    u"현재는 [글] 혹은 [말풍선] 레이어. \n\r레이어창에서 다른 레이어 선택";
constexpr ColorRef kForeground = MakeColorRef(200, 100, 50);  // red 200, green 100, blue 50

struct BarFrame : FakeFrame {
    Rect GetDialogBarRect() override { return Rect{0, 30, 800, 90}; }
};

// A picture of width x height in one grey whose view shows it at zoom 1.
struct PaintDocument {
    PaintDocument(int width = 20, int height = 10) : doc(frame.DocumentRoles()) {
        frame.activeView = &view;
        view.document = &doc;
        // EXPECT and not ASSERT, because a fatal assertion returns from the function, which
        // GoogleTest cannot do in a constructor.
        EXPECT_TRUE(MakeBlankDocument(doc, frame, width, height, MakeColorRef(30, 30, 30)));
        doc.CommitLayer(doc.CurLayer());
        // Tests compare this list as a whole, so it starts empty whatever making the picture put
        // into it.
        frame.selectedTools.clear();
        frame.m_crForeground = kForeground;
        frame.m_nBrushWidth = 1;
        frame.m_nBrushMode = 0;
    }
    // Looked up anew at each call, because a stroke can grow the layer and change its width and
    // position.
    LayerRecord& layer() { return DocumentFixture::State(doc).layers[doc.CurLayer()]; }
    // Red, green, blue of layer pixel (x, y), y from the bottom.
    std::vector<int> rgb(int x, int y) {
        // The bytes are stored blue, green, red; they are turned round here so that expectations
        // read like MakeColorRef.
        const std::vector<uint8_t> p = LayerPixel(doc, doc.CurLayer(), x, y);
        return {p[2], p[1], p[0]};
    }
    // The alpha plane has one byte a pixel and no padding between rows, unlike the colour rows,
    // which are stepped by rowBytes.
    uint8_t alpha(int x, int y) { return layer().alphaPlane[int64_t(y) * layer().width + x]; }
    // A copy of the colour bytes followed by the alpha bytes, so one comparison covers both planes
    // of the current layer.
    std::vector<uint8_t> planes() {
        const LayerRecord& r = layer();
        std::vector<uint8_t> bytes(r.colourRows.get(), r.colourRows.get() + r.colourBytes);
        bytes.insert(bytes.end(), r.alphaPlane.get(), r.alphaPlane.get() + r.alphaBytes);
        return bytes;
    }
    // Writes the two ends of the baseline straight into the document, where ApplyGradient finds
    // them. Both are view points, y from the top.
    void gradient(Point from, Point to) {
        DocumentFixture::GradientStart(doc) = from;
        DocumentFixture::GradientEnd(doc) = to;
        doc.ApplyGradient();
    }
    // Stands before doc, which is built from its roles.
    BarFrame frame;
    FakeView view;
    CVemoDoc doc;
};

// ---- Gradients

TEST(PaintingTools, AVerticalGradientDraggedUpPutsTheForegroundAtTheBottomAndBlackAtTheTop) {
    PaintDocument t(6, 12);
    // The ramp spans the whole layer, not just the dragged part. Dragged up, row y of 12 gets
    // colour * (12 - y) / 12: full red 200 in row 0 and 200 / 12 = 16 in row 11.
    t.gradient(Point{3, 10}, Point{3, 1});
    EXPECT_EQ(t.rgb(0, 0), (std::vector<int>{200, 100, 50}));
    EXPECT_EQ(t.rgb(5, 11), (std::vector<int>{200 / 12, 100 / 12, 50 / 12}));
    // No channel may get brighter from one row to the next above it.
    for (int y = 1; y < 12; ++y) {
        const std::vector<int> lower = t.rgb(2, y - 1), upper = t.rgb(2, y);
        for (int c = 0; c < 3; ++c) EXPECT_LE(upper[c], lower[c]) << "row " << y;
    }
    // Dragged down, the other way round.
    t.gradient(Point{3, 1}, Point{3, 10});
    // Now row y gets colour * y / 12, so row 0 is black and row 11 has red 200 * 11 / 12 = 183;
    // the full foreground is not reached at the top.
    EXPECT_EQ(t.rgb(0, 0), (std::vector<int>{0, 0, 0}));
    EXPECT_EQ(t.rgb(0, 11), (std::vector<int>{200 * 11 / 12, 100 * 11 / 12, 50 * 11 / 12}));
}

TEST(PaintingTools, AHorizontalGradientHasTheForegroundLeftWhicheverWayItIsDragged) {
    for (const bool rightToLeft : {true, false}) {
        SCOPED_TRACE(rightToLeft);
        PaintDocument t(10, 4);
        if (rightToLeft) t.gradient(Point{9, 2}, Point{1, 2});
        else t.gradient(Point{1, 2}, Point{9, 2});
        // Both directions must give the same ramp: column 0 has the full colour and column 9 of 10
        // a tenth of it, 20, 10, 5.
        EXPECT_EQ(t.rgb(0, 1), (std::vector<int>{200, 100, 50}));
        EXPECT_EQ(t.rgb(9, 3), (std::vector<int>{20, 10, 5}));
    }
}

TEST(PaintingTools, AStraightGradientIsCommittedAndRecorded) {
    PaintDocument t(8, 8);
    t.gradient(Point{4, 7}, Point{4, 0});
    // Kept to compare after the restore below: had the gradient not been committed, the restore
    // would bring back the earlier pixels.
    const std::vector<uint8_t> painted = t.planes();
    EXPECT_EQ(t.doc.StepName(t.doc.History().Position()), u"그라디언트");
    // The next press of the tool restores the committed layer first.
    t.doc.RestoreCommittedLayer(true, t.doc.CurLayer());
    EXPECT_EQ(t.planes(), painted);
}

// A release hands over the stroke its press opened: one step under the stroke's name,
// and the stroke closed, so that a second release, or one whose press opened none, records
// nothing.
TEST(PaintingTools, AStrokeRecordsItsStepOnceAndAClosedOneNothing) {
    PaintDocument t(8, 8);
    ASSERT_TRUE(t.doc.DrawStroke(0, Point{1, 1}, Point{6, 1}));
    const int before = t.doc.History().Position();
    // Built without a step name, this stroke was never opened, so there is nothing to record.
    CanvasStroke none;
    EXPECT_FALSE(t.doc.RecordStroke(none));
    EXPECT_EQ(t.doc.History().Position(), before);
    // A stroke made with a step name is open. The first RecordStroke adds the step and closes it,
    // and that is why the second call with the same object returns false.
    CanvasStroke stroke(kStepBrush);
    EXPECT_TRUE(t.doc.RecordStroke(stroke));
    EXPECT_EQ(t.doc.History().Position(), before + 1);
    EXPECT_EQ(t.doc.StepName(before + 1), kStepBrush);
    EXPECT_FALSE(stroke.IsOpen());
    EXPECT_FALSE(t.doc.RecordStroke(stroke));
    EXPECT_EQ(t.doc.History().Position(), before + 1);
}

// What a stroke's step committed is known only on its layer, until a history step is taken
// or undone, or the stroke forgets it.
TEST(PaintingTools, AStrokesCommittedLayerIsKnownUntilTheHistoryMovesOrItIsForgotten) {
    PaintDocument t(8, 8);
    const int layer = t.doc.CurLayer();
    CanvasStroke stroke(kStepBrush);
    EXPECT_FALSE(stroke.HoldsCommitted(layer, t.doc.History()));
    stroke.NoteCommitted(layer, t.doc.History());
    EXPECT_TRUE(stroke.HoldsCommitted(layer, t.doc.History()));
    EXPECT_FALSE(stroke.HoldsCommitted(layer + 1, t.doc.History()));
    stroke.Forget();
    EXPECT_FALSE(stroke.HoldsCommitted(layer, t.doc.History()));
    // Noted again after Forget, so that the next false answer comes from the pushed step alone.
    stroke.NoteCommitted(layer, t.doc.History());
    ASSERT_TRUE(t.doc.PushUndo(kStepFill, 0, kNoLayer));
    EXPECT_FALSE(stroke.HoldsCommitted(layer, t.doc.History()));
    // Noted at the new position, so that this time the undo alone makes the answer false.
    stroke.NoteCommitted(layer, t.doc.History());
    ASSERT_TRUE(t.doc.OnEditUndo());
    EXPECT_FALSE(stroke.HoldsCommitted(layer, t.doc.History()));
}

TEST(PaintingTools, AGradientKeepsToTheSelection) {
    PaintDocument t(8, 8);
    ImageState& s = DocumentFixture::State(t.doc);
    std::fill_n(s.selectionMask.get(), s.maskBytes, uint8_t(0));
    // The mask has one byte for each pixel, zero meaning not selected. On a picture 8 wide, index
    // 3 * 8 + 3 is column 3 of row 3, the one pixel left selected.
    s.selectionMask[3 * 8 + 3] = 1;
    t.gradient(Point{4, 7}, Point{4, 0});
    // The ramp is still measured over the whole layer, not over the selection: row 3 of 8, dragged
    // up, gets 5/8 of the colour, which is 125, 62, 31.
    EXPECT_EQ(t.rgb(3, 3), (std::vector<int>{200 * 5 / 8, 100 * 5 / 8, 50 * 5 / 8}));
    EXPECT_EQ(t.rgb(4, 3), (std::vector<int>{30, 30, 30}));
}

TEST(PaintingTools, AClickWithoutADragOnlyAsksForADrag) {
    PaintDocument t;
    const std::vector<uint8_t> before = t.planes();
    const int position = t.doc.History().Position();
    // Both ends are the same point, so the baseline has no direction. The message asks for a
    // baseline made by dragging, and neither the pixels nor the history may change.
    t.gradient(Point{5, 5}, Point{5, 5});
    ASSERT_EQ(t.frame.prompter.messages.size(), size_t(1));
    EXPECT_EQ(t.frame.prompter.messages[0], u"클릭이 아닌 드래깅으로 기준선을 먼저 잡으세요");
    EXPECT_EQ(t.planes(), before);
    EXPECT_EQ(t.doc.History().Position(), position);
}

TEST(PaintingTools, ANearlyHorizontalSlantedGradientPaintsEverySelectedPixel) {
    PaintDocument t(240, 20);
    t.frame.m_crBackground = MakeColorRef(0, 0, 255);
    t.frame.m_nGradientColors = 2;
    t.gradient(Point{10, 5}, Point{210, 6});  // dx 200, dy 1: the lines are steep
    EXPECT_EQ(t.doc.StepName(t.doc.History().Position()), u"그라디언트");
    int opaque = 0;
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 240; ++x) opaque += t.alpha(x, y) == 255;
    // All 240 * 20 = 4800 pixels must be opaque after the gradient; each comparison above adds 1
    // or 0.
    EXPECT_EQ(opaque, 240 * 20);
    // Two pixels far apart in one row must differ, so the fade does run along the long axis.
    EXPECT_NE(t.rgb(5, 10), t.rgb(230, 10));
}

// "전경" fades the foreground to black, "전경+배경" to the background colour, along every
// kind of baseline; "정규변화" mirrors the fade about the middle.
TEST(PaintingTools, AGradientFadesToBlackOrToTheBackgroundAsItsColoursChoiceSays) {
    struct Case {
        const char* baseline;
        Point from, to;
        Point start, middle, end; // layer pixels, y from the bottom
    };
    // The drag is given in view points and the samples in layer pixels. In a picture 10 high the
    // slanted drag from view (0, 9) to (19, 0) runs from layer (0, 0) to (19, 9), and the
    // horizontal one at view row 5 is sampled in layer row 4.
    const Case cases[] = {
        {"horizontal", {1, 5}, {18, 5}, {0, 4}, {10, 4}, {19, 4}},
        {"vertical, dragged up", {10, 9}, {10, 0}, {5, 0}, {5, 5}, {5, 9}},
        {"slanted", {0, 9}, {19, 0}, {0, 0}, {10, 5}, {19, 9}},
    };
    const ColorRef background = MakeColorRef(0, 0, 250);
    for (const Case& c : cases)
        for (const int colours : {1, 2})
            for (const int kind : {1, 2}) {
                SCOPED_TRACE(std::string(c.baseline) + " colours " + std::to_string(colours) +
                             " kind " + std::to_string(kind));
                // A new picture for each combination, so no sample can pass on paint left by the
                // one before.
                PaintDocument t(20, 10);
                t.frame.m_crBackground = background;
                t.frame.m_nGradientColors = colours;
                t.frame.m_nGradientKind = kind;
                t.gradient(c.from, c.to);
                // Near the foreground: strong red, little blue.
                auto isForeground = [](const std::vector<int>& p) {
                    return p[0] >= 150 && p[1] >= 70 && p[2] <= 100;
                };
                // Near black, or near the background's blue.
                auto isFar = [colours](const std::vector<int>& p) {
                    // The unpainted grey 30, 30, 30 fails both tests, its red being under 150 and
                    // its green over 20, so a pixel the gradient missed is noticed.
                    return p[0] <= 40 && p[1] <= 20 && (colours == 1 ? p[2] <= 15 : p[2] >= 200);
                };
                const std::vector<int> start = t.rgb(c.start.x, c.start.y),
                                       middle = t.rgb(c.middle.x, c.middle.y),
                                       end = t.rgb(c.end.x, c.end.y);
                EXPECT_TRUE(isForeground(start)) << start[0] << "," << start[1] << "," << start[2];
                // Kind 1 ends far from the foreground. Kind 2 comes back to it at the end, so the
                // far colour has to be found in the middle.
                if (kind == 1) {
                    EXPECT_TRUE(isFar(end)) << end[0] << "," << end[1] << "," << end[2];
                } else {
                    EXPECT_TRUE(isForeground(end)) << end[0] << "," << end[1] << "," << end[2];
                    EXPECT_TRUE(isFar(middle)) << middle[0] << "," << middle[1] << "," << middle[2];
                }
            }
}

// ---- Strokes, circles, fills, picks

TEST(PaintingTools, ABrushStrokePaintsTheForegroundAndTheEraserClearsAlpha) {
    PaintDocument t;
    t.frame.m_nCurTool = Cmd::kBrush;
    // The first argument selects painting (0) or clearing alpha (1). View row 5 of 10 is layer row
    // 10 - 1 - 5 = 4; with width 1, row 0 stays untouched.
    EXPECT_TRUE(t.doc.DrawStroke(0, Point{2, 5}, Point{12, 5}));
    EXPECT_EQ(t.rgb(7, 4), (std::vector<int>{200, 100, 50}));
    EXPECT_EQ(t.rgb(7, 0), (std::vector<int>{30, 30, 30}));
    t.frame.m_nCurTool = Cmd::kEraser;
    EXPECT_TRUE(t.doc.DrawStroke(1, Point{2, 5}, Point{12, 5}));
    // Any loss of alpha counts here; how much is cleared is measured in the next test.
    EXPECT_LT(t.alpha(7, 4), 255);
    EXPECT_EQ(t.alpha(7, 0), 255);
}

// The eraser clears a band as wide as its width wherever the stroke passed: a later stamp
// of the same line never gives back what an earlier one took.
TEST(PaintingTools, TheEraserClearsABandAsWideAsItsWidth) {
    for (const int mode : {0, 1}) {
        for (const int width : {3, 5, 9}) {
            SCOPED_TRACE("soft " + std::to_string(mode) + " width " + std::to_string(width));
            PaintDocument t(60, 40);
            t.frame.m_nCurTool = Cmd::kEraser;
            t.frame.m_nBrushWidth = width;
            t.frame.m_nBrushMode = mode;
            ASSERT_TRUE(t.doc.DrawStroke(1, Point{5, 20}, Point{50, 20}));
            // Columns well inside the stroke from x 5 to x 50, so that its ends do not affect the
            // counts.
            for (const int x : {15, 27, 40}) {
                int cleared = 0, touched = 0;
                for (int y = 0; y < 40; ++y) {
                    cleared += t.alpha(x, y) < 128;
                    touched += t.alpha(x, y) < 255;
                }
                // At least the full width must lose more than half its alpha, and at most twice
                // the width may be touched at all: for width 5, five or more rows cleared and ten
                // or fewer touched.
                EXPECT_GE(cleared, width) << "column " << x;
                EXPECT_LE(touched, 2 * width) << "column " << x;
            }
        }
    }
}

TEST(PaintingTools, ACircleWithPressAndPointEqualIsADotOfRadiusZero) {
    PaintDocument t;
    t.doc.DrawCircle(Point{6, 5}, Point{6, 5}, false);
    EXPECT_EQ(t.rgb(6, 4), (std::vector<int>{200, 100, 50}));
    EXPECT_EQ(t.rgb(12, 4), (std::vector<int>{30, 30, 30}));
}

TEST(PaintingTools, TheCircleCentresOnTheCurrentPoint) {
    PaintDocument t(30, 30);
    t.doc.DrawCircle(Point{15, 10}, Point{15, 15}, true);  // radius 5 around view (15, 15)
    // View row 15 of 30 is layer row 14, so radius 5 meets column 15 in rows 19 and 9. Centred on
    // the press point instead, in row 19, the circle would pass through row 14, which must stay
    // grey.
    EXPECT_EQ(t.rgb(15, 14 + 5), (std::vector<int>{200, 100, 50}));
    EXPECT_EQ(t.rgb(15, 14 - 5), (std::vector<int>{200, 100, 50}));
    EXPECT_EQ(t.rgb(15, 14), (std::vector<int>{30, 30, 30}));
}

TEST(PaintingTools, AFillClickOutsideTheSelectionDoesNothing) {
    PaintDocument t;
    t.frame.m_nToolOption1 = 10;
    ImageState& s = DocumentFixture::State(t.doc);
    // An all-zero mask leaves every pixel outside the selection, so the click has no place to
    // start from.
    std::fill_n(s.selectionMask.get(), s.maskBytes, uint8_t(0));
    const std::vector<uint8_t> before = t.planes();
    t.doc.FloodFill(Point{5, 5});
    EXPECT_EQ(t.planes(), before);
    // With everything selected the same click fills the evenly grey picture as far as its corner.
    std::fill_n(s.selectionMask.get(), s.maskBytes, uint8_t(1));
    t.doc.FloodFill(Point{5, 5});
    EXPECT_EQ(t.rgb(0, 0), (std::vector<int>{200, 100, 50}));
    // A point one past the layer is no seed.
    t.frame.m_crForeground = 0;
    t.doc.FloodFill(Point{20, 5});
    EXPECT_EQ(t.rgb(0, 0), (std::vector<int>{200, 100, 50}));
}

TEST(PaintingTools, PickingATransparentPixelTakesItsStoredColour) {
    PaintDocument t;
    // The first byte of column 3 in row 4, the pixel seen at view (3, 5). Three different channel
    // values would show up a swap of red and blue.
    uint8_t* p = t.layer().colourRows.get() + 4 * t.layer().rowBytes + 3 * 3;
    p[0] = 3;  // blue
    p[1] = 2;
    p[2] = 1;
    t.layer().alphaPlane[4 * 20 + 3] = 0;
    t.doc.PickColor(Point{3, 5});
    EXPECT_EQ(t.frame.m_crForeground, MakeColorRef(1, 2, 3));
}

TEST(PaintingTools, OnATextLayerTheToolFunctionsShowTheMessageAndPaintNothing) {
    PaintDocument t;
    ASSERT_NE(AddTestTextLayer(t.doc), kNoLayer);
    // Taken once the text layer is there, because planes() reads whichever layer is current.
    const std::vector<uint8_t> before = t.planes();
    t.frame.m_nCurTool = Cmd::kBrush;
    EXPECT_FALSE(t.doc.DrawStroke(0, Point{1, 1}, Point{5, 5}));
    t.doc.Spray(Point{3, 3});
    t.doc.DrawCircle(Point{3, 3}, Point{5, 5}, true);
    t.doc.FloodFill(Point{3, 3});
    t.doc.PickColor(Point{3, 3});
    t.gradient(Point{3, 1}, Point{3, 8});
    // One message for each of the six calls above.
    ASSERT_EQ(t.frame.prompter.messages.size(), size_t(6));
    for (const auto& message : t.frame.prompter.messages) EXPECT_EQ(message, kTextRefusal);
    EXPECT_EQ(t.planes(), before);
    // PickColor must not change the foreground either when it is refused.
    EXPECT_EQ(t.frame.m_crForeground, kForeground);
}

// ---- The restore brush

TEST(PaintingTools, ARestoreBrushStrokeThatGrowsTheLayerPaintsFromTheSourceByCanvasPosition) {
    PaintDocument t;
    LayerRecord& r = t.layer();
    // The layer is moved ten columns right on the canvas, and the mask's origin with it, so that
    // the two stay aligned.
    r.posX = 10;
    DocumentFixture::State(t.doc).maskX = 10;
    // The source: every pixel's bytes say its column (100 + column).
    auto& src = DocumentFixture::BrushSource(t.doc);
    src.width = r.width;
    src.height = r.height;
    src.rowBytes = r.rowBytes;
    src.rows.reset(new uint8_t[size_t(r.colourBytes)]);
    // The three bytes of a pixel are alike, so source column 2 reads back as 102, 102, 102 and a
    // read from the wrong column shows at once.
    for (int y = 0; y < r.height; ++y)
        for (int x = 0; x < r.width; ++x) std::memset(src.rows.get() + y * r.rowBytes + x * 3, 100 + x, 3);
    t.frame.m_nCurTool = Cmd::kHistoryBrush;

    // From view x 2 (8 left of the layer) to view x 14.
    ASSERT_TRUE(t.doc.DrawStroke(0, Point{2, 5}, Point{14, 5}));
    const LayerRecord& g = t.layer();
    // The left edge moves from canvas column 10 to 2, where the stroke begins, which adds 8
    // columns. The other 15 lie on the right, where the edge goes from 30 to 45.
    ASSERT_EQ(g.posX, 2);
    ASSERT_EQ(g.width, 20 + 8 + 15);
    // Canvas column 12 is source column 2, now layer column 10.
    EXPECT_EQ(t.rgb(10, 4), (std::vector<int>{102, 102, 102}));
    // Layer column 12 is now canvas column 14, the end of the stroke, and source column 4, hence
    // 104.
    EXPECT_EQ(t.rgb(12, 4), (std::vector<int>{104, 104, 104}));
    EXPECT_EQ(t.alpha(10, 4), 255);
    // Covered pixels the source does not reach stay as they were.
    EXPECT_EQ(t.rgb(3, 4), (std::vector<int>{0, 0, 0}));
    EXPECT_EQ(t.alpha(3, 4), 0);
    // Uncovered pixels too.
    EXPECT_EQ(t.rgb(12, 0), (std::vector<int>{30, 30, 30}));
    // The next stroke on the grown layer keeps to the source's canvas place.
    ASSERT_TRUE(t.doc.DrawStroke(0, Point{12, 7}, Point{16, 7}));
    EXPECT_EQ(t.layer().width, 43);
    EXPECT_EQ(t.rgb(10, 2), (std::vector<int>{102, 102, 102}));
}

// ---- The tool commands

TEST(PaintingTools, EachToolCommandSetsItsToolAndOptionRows) {
    using Command = void (CVemoDoc::*)();
    struct Row {
        bool enabled;
        std::u16string_view label;
        int value;
    };
    struct Case {
        Command command;
        int tool;
        // True where repeating the command while its tool is current returns before the frame is
        // asked to select the tool again.
        bool returnsWhenCurrent;
        Row row1;
        Row row2;
    };
    // The value -7 is put into rows and options before each command, so finding it afterwards
    // shows that the command left the value alone. The off rows are disabled and relabelled but
    // keep their value; untouched is the row exactly as prepared.
    const Row off1{false, u"임계치0", -7}, off2{false, u"임계치1", -7}, untouched{true, u"앞", -7};
    const Case cases[] = {
        {&CVemoDoc::OnToolBrush, Cmd::kBrush, false, off1, off2},
        {&CVemoDoc::OnToolLine, Cmd::kLine, true, off1, off2},
        {&CVemoDoc::OnToolPolyline, Cmd::kPolyline, false, off1, off2},
        {&CVemoDoc::OnToolCircle, Cmd::kCircle, true, off1, off2},
        {&CVemoDoc::OnToolSpray, Cmd::kSpray, false, off1, off2},
        {&CVemoDoc::OnToolEraser, Cmd::kEraser, false, off1, off2},
        {&CVemoDoc::OnToolWaterDrop, Cmd::kWaterDrop, true, {true, u"퍼짐정도", 10}, untouched},
        {&CVemoDoc::OnToolPickColor, Cmd::kColourPick, false, untouched, untouched},
        {&CVemoDoc::OnToolText, Cmd::kText, true, off1, off2},
        {&CVemoDoc::OnToolMove, Cmd::kMove, true, off1, off2},
        {&CVemoDoc::OnToolFill,
         Cmd::kFill,
         true,
         {true, u"포함한계치", 10},
         {true, u"경계퍼짐", 6}},
        {&CVemoDoc::OnToolBalloon, Cmd::kBalloon, true, {false, u"", -7}, {false, u"", -7}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tool);
        PaintDocument t;
        // Shows up again as the value of the fill tool's second row, which takes the feather
        // setting.
        t.frame.m_nToolFeather = 6;
        for (auto& row : t.frame.m_toolOptionRows) row = {true, u"앞", -7, 0, 0};
        t.frame.m_nToolOption1 = t.frame.m_nToolOption2 = -7;
        (t.doc.*c.command)();
        EXPECT_EQ(t.frame.m_nCurTool, c.tool);
        EXPECT_EQ(t.frame.selectedTools, std::vector<int>{c.tool});
        const Row* expected[2] = {&c.row1, &c.row2};
        for (int i = 0; i < 2; ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(t.frame.m_toolOptionRows[i].enabled, expected[i]->enabled);
            EXPECT_EQ(t.frame.m_toolOptionRows[i].label, expected[i]->label);
            EXPECT_EQ(t.frame.m_toolOptionRows[i].value, expected[i]->value);
        }
        // The two option fields must agree with the values in the rows, including -7 where the
        // command set none.
        EXPECT_EQ(t.frame.m_nToolOption1, c.row1.value);
        EXPECT_EQ(t.frame.m_nToolOption2, c.row2.value);
        (t.doc.*c.command)();
        // The list still has one entry if the repeated command returned early, and two if it
        // selected the tool again.
        EXPECT_EQ(t.frame.selectedTools.size(), c.returnsWhenCurrent ? size_t(1) : size_t(2));
    }
}

TEST(PaintingTools, TheRowRangesOfWaterDropAndFill) {
    PaintDocument t;
    t.doc.OnToolWaterDrop();
    EXPECT_EQ(t.frame.m_toolOptionRows[0].minimum, 5);
    EXPECT_EQ(t.frame.m_toolOptionRows[0].maximum, 30);
    // Both tools use row 0, so the fill command has to replace the limits 5 and 30 left there by
    // the water drop.
    t.doc.OnToolFill();
    EXPECT_EQ(t.frame.m_toolOptionRows[0].minimum, 0);
    EXPECT_EQ(t.frame.m_toolOptionRows[0].maximum, 60);
}

TEST(PaintingTools, TheTextAndBalloonCommandsDropTheSelection) {
    PaintDocument t;
    t.doc.OnToolText();
    EXPECT_EQ(t.view.selectionReleases, 1);
    t.doc.OnToolBalloon();
    EXPECT_EQ(t.view.selectionReleases, 2);
}

TEST(PaintingTools, TheGradientCommandTogglesItsToolAndPanel) {
    PaintDocument t;
    t.frame.m_nCurTool = Cmd::kBrush;
    // Leftovers of an earlier drag; the command must clear both, or the next gradient would begin
    // from an old point.
    DocumentFixture::GradientLine(t.doc) = 1;
    DocumentFixture::GradientStart(t.doc) = Point{1, 1};
    t.doc.OnToolGradient();
    // Unlike the commands in the table above, this one changes m_nCurTool without an entry in
    // selectedTools.
    EXPECT_TRUE(t.frame.selectedTools.empty());
    EXPECT_EQ(t.frame.m_nCurTool, Cmd::kGradient);
    EXPECT_EQ(t.frame.m_nPrevTool, Cmd::kBrush);
    EXPECT_EQ(t.frame.toolResets, 1);
    EXPECT_FALSE(t.doc.GradientLine());
    EXPECT_EQ(t.doc.GradientStart(), CanvasTools::kUnset);
    using Shown = std::vector<std::pair<DialogServices::Panel, bool>>;
    EXPECT_EQ(t.frame.dialogs.shown, (Shown{{DialogServices::kGradientPanel, true}}));
    t.doc.OnToolGradient();
    // Switching off leaves the tool at -1 and does not go back to the brush remembered in
    // m_nPrevTool.
    EXPECT_EQ(t.frame.m_nCurTool, -1);
    EXPECT_EQ(t.frame.toolResets, 2);
    EXPECT_EQ(t.frame.dialogs.shown.back(), (std::pair{DialogServices::kGradientPanel, false}));
}

TEST(PaintingTools, ARefusedToolCommandLeavesTheTool) {
    struct RefusingFrame : FakeFrame {
        bool SelectTool(int) override { return false; }
    };
    RefusingFrame frame;
    CVemoDoc doc(frame.DocumentRoles());
    // A tool other than the four tried below, so that none of them can return early merely because
    // its tool is current.
    frame.m_nCurTool = Cmd::kBrush;
    for (auto command : {&CVemoDoc::OnToolFill, &CVemoDoc::OnToolBalloon, &CVemoDoc::OnToolLine,
                         &CVemoDoc::OnToolSpray})
        (doc.*command)();
    EXPECT_EQ(frame.m_nCurTool, Cmd::kBrush);
}

} // namespace

namespace {

TEST(PaintingTools, SettingsOutsideTheirRangesNeitherCrashNorRunAway) {
    struct Case {
        int brushWidth;
        int tolerance;
        int feather;
        int balloonLine;
        double zoom;
    };
    // The settings in turn: all zero, negative, far too large, and then ordinary ones with a zoom
    // of zero and a negative zoom.
    const Case cases[] = {
        {0, 0, 0, 0, 1.0}, {-5, -1, -30, -4, 1.0}, {1000, 100000, 1000, 99, 1.0}, {3, 10, 2, 2, 0.0},
        {3, 10, 2, 2, -2.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.brushWidth);
        PaintDocument t;
        t.frame.m_nBrushWidth = c.brushWidth;
        t.frame.m_nToolOption1 = c.tolerance;
        t.frame.m_nToolFeather = c.feather;
        t.frame.m_nBalloonLine = c.balloonLine;
        t.doc.SetZoom(c.zoom);
        // The checks on pixels are left to other tests; here the calls have to return, and the
        // layer must stay within the bounds below.
        for (const int tool : {Cmd::kBrush, Cmd::kEraser, Cmd::kBalloon}) {
            t.frame.m_nCurTool = tool;
            t.doc.DrawStroke(tool == Cmd::kEraser, Point{2, 2}, Point{18, 8});
        }
        t.doc.Spray(Point{5, 5});
        t.doc.DrawCircle(Point{5, 5}, Point{9, 9}, true);
        t.doc.FloodFill(Point{5, 5});
        t.doc.MagicWandAt(Point{5, 5});
        t.doc.SetSelectionActive(true);
        t.doc.EraseSelection();
        // Points off the layer grow it by their distance and a margin, nothing more.
        EXPECT_LE(t.layer().width, 100);
        EXPECT_LE(t.layer().height, 100);
    }
}

} // namespace

namespace {

// Reads the file in blocks of up to 4096 bytes. A file that cannot be opened gives an empty
// result, just like an empty file, so callers have to check for that before comparing two results.
std::vector<uint8_t> readFileBytes(const std::string& path) {
    std::vector<uint8_t> bytes;
    if (const FileStream f = OpenFile(path, "rb")) {
        uint8_t block[4096];
        size_t n;
        while ((n = std::fread(block, 1, sizeof block, f.Get())) > 0)
            bytes.insert(bytes.end(), block, block + n);
    }
    return bytes;
}

// Noise with transparent patches and a partial selection, the same in every copy.
void prepareStrokeLayer(PaintDocument& t) {
    LayerRecord& r = t.layer();
    // The fixed seed gives both documents the same noise.
    PaintNoise(r, 99);
    // Changes every seventh alpha byte: to 0 if its index divides by 3, else to the low byte of
    // index * 13. Index 7 gives 91, index 21 gives 0, and index 28 gives 364 - 256 = 108.
    for (int i = 0; i < r.alphaBytes; i += 7) r.alphaPlane[i] = uint8_t(i % 3 == 0 ? 0 : i * 13);
    // Files the noise as a history step, so that the undo at the end of the test has this state to
    // return to. A failed ASSERT here leaves only this helper, not the test that called it.
    ASSERT_TRUE(t.doc.PushUndo(u"잡음", 0, -1));
    ImageState& s = DocumentFixture::State(t.doc);
    // Every eleventh mask byte is 0. A row of 70 is no multiple of 11, so the holes shift from row
    // to row.
    for (int64_t i = 0; i < s.maskBytes; ++i) s.selectionMask[i] = uint8_t(i % 11 != 0);
}

} // namespace

// Each step of a brush, eraser, spray or water-drop stroke loads and commits only the part
// of the layer it can reach; the layer, its undo file and an undo come out as with the
// whole-layer bracket.
TEST(PaintingTools, StrokeStepsBracketedByTheirAreaEqualTheWholeLayerBracket) {
    PaintDocument area(70, 50), whole(70, 50);
    prepareStrokeLayer(area);
    prepareStrokeLayer(whole);
    const std::vector<uint8_t> before = area.planes();
    struct Step {
        int tool, width, mode;
        Point from, to;
    };
    // The steps build on one another in the same layer. Some run over its edges, such as the
    // stroke from x -5 to y 55 in a layer of 70 x 50, where the area to load has to be cut to the
    // layer.
    const Step steps[] = {
        {Cmd::kBrush, 1, 0, {3, 4}, {40, 9}},         {Cmd::kBrush, 8, 0, {40, 9}, {66, 45}},
        {Cmd::kBrush, 30, 1, {-5, 30}, {20, 55}},     {Cmd::kEraser, 6, 0, {10, 10}, {12, 40}},
        {Cmd::kEraser, 25, 1, {60, 2}, {75, 2}},      {Cmd::kSpray, 1, 0, {30, 20}, {30, 20}},
        {Cmd::kSpray, 1, 0, {68, 1}, {68, 1}},        {Cmd::kWaterDrop, 7, 0, {20, 20}, {24, 26}},
        {Cmd::kWaterDrop, 40, 0, {24, 26}, {50, 30}}, {Cmd::kBrush, 3, 0, {35, 25}, {35, 25}},
    };
    for (const Step& step : steps) {
        for (PaintDocument* t : {&area, &whole}) {
            t->frame.m_nCurTool = step.tool;
            t->frame.m_nBrushWidth = step.width;
            t->frame.m_nBrushMode = step.mode;
        }
        const int alphaMode = step.tool == Cmd::kEraser ? 1 : 0;
        CVemoDoc& w = whole.doc;
        const int layer = w.CurLayer();
        // Both routes must draw the same random numbers, so the generator is reset before each;
        // otherwise the spray would scatter its dots differently in the two documents.
        Rand15::Reset();
        if (step.tool == Cmd::kSpray) {
            area.doc.Spray(step.from);
        } else if (step.tool == Cmd::kWaterDrop) {
            // WaterDrop takes just the new point as an argument, so the starting point is set as
            // the anchor first.
            area.doc.SetAnchor(step.from);
            area.doc.WaterDrop(step.to);
        } else {
            ASSERT_TRUE(area.doc.DrawStroke(alphaMode, step.from, step.to, true));
        }
        Rand15::Reset();
        // The reference route: the whole layer is opened, the engine is called directly, and the
        // whole layer is committed.
        ASSERT_TRUE(w.BeginEdit(layer));
        if (step.tool == Cmd::kSpray) {
            // The engine's Spray and WaterDrop are given layer coordinates, so the points are
            // converted here; DrawLine below gets the view points as they are, with the zoom as
            // its last argument.
            const Point q = w.ViewToLayer(step.from);
            w.Engine()->Spray(q.x, q.y, kForeground, 20, DocumentFixture::State(w), layer);
        } else if (step.tool == Cmd::kWaterDrop) {
            w.Engine()->WaterDrop(0, 0, w.ViewToLayer(step.to).x, w.ViewToLayer(step.to).y,
                                   step.width, DocumentFixture::State(w), layer);
        } else {
            w.Engine()->DrawLine(uint8_t(alphaMode), 0, step.from.x, step.from.y, step.to.x,
                                  step.to.y, kForeground, step.width, DocumentFixture::State(w), layer, true,
                                  step.mode != 0, 1.0);
        }
        ASSERT_TRUE(w.EndEdit(layer, true));
        // Compared after every step, so the failure names the tool and width of the first one that
        // differs.
        ASSERT_EQ(area.planes(), whole.planes()) << step.tool << " " << step.width;
    }
    // Two documents in which nothing was painted would also be equal, so the strokes must have
    // changed something.
    EXPECT_NE(area.planes(), before);

    ASSERT_TRUE(area.doc.PushUndo(u"붓", 0, -1));
    ASSERT_TRUE(whole.doc.PushUndo(u"붓", 0, -1));
    const int position = area.doc.History().Position();
    ASSERT_EQ(position, whole.doc.History().Position());
    const int slot = area.doc.CurLayer();
    const std::vector<uint8_t> filed =
        readFileBytes(area.doc.History().LayerUndoFileName(position, slot));
    // Guards the comparison below, which two unreadable files would pass as two empty results.
    EXPECT_FALSE(filed.empty());
    EXPECT_EQ(filed, readFileBytes(whole.doc.History().LayerUndoFileName(position, slot)));

    ASSERT_TRUE(area.doc.OnEditUndo());
    // The undo must return to the noise as it was filed, although the strokes since then committed
    // only parts of the layer.
    EXPECT_EQ(area.planes(), before);
}
