/*
 * Runs a CVemoDoc's selection commands against a fake frame, view and dialogs and reads the
 * selection mask back byte by byte. A test builds its own document, sends it view points or
 * commands, then checks the mask, the layer's size, the undo history or what the fakes recorded.
 * View rows count from the top, mask and layer rows from the bottom, so in the 10-row picture view
 * row v is layer row 9 - v. A mask byte is 0 when unselected, 1 when selected and 2 on a
 * provisional outline. A new picture starts with its whole mask at 1.
 */
#include "DocumentFakes.h"
#include "TestSupport.h"

#include "image/LayerStack.h"
#include "res/CommandIds.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <numeric>

namespace {

constexpr std::u16string_view kTextLayerRefusal =
    u"현재는 [글] 혹은 [말풍선] 레이어. \n\r레이어창에서 다른 레이어 선택";

// A 20 x 10 picture in one colour whose view shows it at zoom 1.
struct SelectionDocument {
    // doc takes its roles from frame, so frame must stay declared, and thus built, before doc. The
    // tool list is emptied last so that tests comparing selectedTools see only the commands they
    // send themselves.
    explicit SelectionDocument(int width = 20, int height = 10) : doc(frame.DocumentRoles()) {
        frame.activeView = &view;
        view.document = &doc;
        EXPECT_TRUE(MakeBlankDocument(doc, frame, width, height, 0x00406080));
        doc.CommitLayer(doc.CurLayer());
        frame.selectedTools.clear();
    }
    LayerRecord& layer() { return DocumentFixture::State(doc).layers[doc.CurLayer()]; }
    std::vector<uint8_t> mask() const {
        const ImageState& s = doc.State();
        return std::vector<uint8_t>(s.selectionMask.get(), s.selectionMask.get() + s.maskBytes);
    }
    // Uses the mask's current width, so it still fits after growth: (10, 3) is byte 70 at width 20
    // and byte 145 at width 45. The caller keeps x and y inside the mask.
    uint8_t maskAt(int x, int y) const {
        const ImageState& s = doc.State();
        return s.selectionMask[int64_t(y) * s.maskWidth + x];
    }
    void setMask(uint8_t value) {
        ImageState& s = DocumentFixture::State(doc);
        std::fill_n(s.selectionMask.get(), s.maskBytes, value);
    }
    // Blue, green, red bytes of layer pixel (x, y), y from the bottom.
    void paint(int x, int y, uint8_t b, uint8_t g, uint8_t r) {
        EXPECT_TRUE(doc.MaterializeCommitted(doc.CurLayer())); // as every writer of a layer does
        LayerRecord& l = layer();
        uint8_t* p = l.colourRows.get() + int64_t(y) * l.rowBytes + x * 3;
        p[0] = b;
        p[1] = g;
        p[2] = r;
    }
    // Alpha 200 tells a marked pixel from both the 255 of a blank layer and the 0 of columns added
    // by growth.
    void marker(int x, int y, uint8_t value) {
        paint(x, y, value, value, value);
        layer().alphaPlane[int64_t(y) * layer().width + x] = 200;
    }
    size_t count(uint8_t value) const {
        const std::vector<uint8_t> m = mask();
        return size_t(std::count(m.begin(), m.end(), value));
    }
    FakeFrame frame;
    FakeView view;
    CVemoDoc doc;
};

// ---- Layer growth under view points

TEST(SelectionTools, APointLeftOfTheLayerGrowsItThereAndKeepsTheContentOnTheCanvas) {
    // With posX 10, view column 0 is layer column -10. Ten columns are added on the left and 15 on
    // the right, 10 + 20 + 15 = 45, so old column 0 becomes 10 and old column 19 becomes 29. The
    // mask grows along to 45 x 10 = 450 bytes, the added ones selected.
    SelectionDocument t;
    t.layer().posX = 10;
    DocumentFixture::State(t.doc).maskX = 10;
    t.marker(0, 3, 77);
    t.marker(19, 9, 99);
    const Point q = t.doc.ViewToLayer(Point{0, 5});
    const LayerRecord& r = t.layer();
    EXPECT_EQ(r.width, 45); // 10 on the left, 15 beyond
    EXPECT_EQ(r.height, 10);
    EXPECT_EQ(r.posX, 0);
    EXPECT_EQ(q.x, 0);
    EXPECT_EQ(q.y, 4);
    EXPECT_EQ(LayerPixel(t.doc, 0, 10, 3), (std::vector<uint8_t>{77, 77, 77}));
    EXPECT_EQ(LayerPixel(t.doc, 0, 29, 9), (std::vector<uint8_t>{99, 99, 99}));
    EXPECT_EQ(r.alphaPlane[3 * 45 + 10], 200);
    EXPECT_EQ(r.alphaPlane[3 * 45 + 9], 0);
    EXPECT_EQ(LayerPixel(t.doc, 0, 0, 3), (std::vector<uint8_t>{0, 0, 0}));
    EXPECT_EQ(t.doc.State().maskWidth, 45);
    EXPECT_EQ(t.doc.State().maskX, 0);
    EXPECT_EQ(t.count(1), size_t(450));
    // The grown layer is the committed one.
    EXPECT_EQ(t.doc.Committed().layers[0].width, 45);
}

TEST(SelectionTools, APointBelowTheLayerGrowsItDownwardsAndRaisesItsRows) {
    SelectionDocument t;
    t.layer().posY = -10; // bottom row at canvas row 10 from the bottom
    t.layer().height = 10;
    t.marker(4, 0, 55);
    // Added rows arrive as 1, so the old rows are cleared except for one byte; otherwise old and
    // new could not be told apart.
    t.setMask(0);
    t.doc.State().selectionMask[0 * 20 + 4] = 1;
    // The canvas's bottom view row is layer row -10.
    const Point q = t.doc.ViewToLayer(Point{4, 9});
    // Ten rows are added below and 15 above, 10 + 10 + 15 = 35, which makes old row 0 the new row
    // 10.
    const LayerRecord& r = t.layer();
    EXPECT_EQ(r.height, 35);
    EXPECT_EQ(r.posY, 0);
    EXPECT_EQ(q.y, 0);
    EXPECT_EQ(LayerPixel(t.doc, 0, 4, 10), (std::vector<uint8_t>{55, 55, 55}));
    // The old mask rows move with the content; the new rows are selectable.
    EXPECT_EQ(t.maskAt(4, 10), 1);
    EXPECT_EQ(t.maskAt(5, 10), 0);
    EXPECT_EQ(t.maskAt(4, 0), 1);
}

// Column 20 comes back unchanged although the last pixel column is 19. Code that writes the mask
// from such a point has to clip it, which the drag to the canvas corner checks.
TEST(SelectionTools, APointOnePastTheLastColumnOrRowDoesNotGrowTheLayer) {
    SelectionDocument t;
    const Point q = t.doc.ViewToLayer(Point{20, 0});
    EXPECT_EQ(q.x, 20);
    EXPECT_EQ(q.y, 9);
    EXPECT_EQ(t.layer().width, 20);
    EXPECT_EQ(t.layer().height, 10);
}

TEST(SelectionTools, GrowthBeyondThePictureLimitIsRefusedAndLeavesTheLayer) {
    struct Case {
        const char* name;
        int32_t posX;
        int32_t posY;
        Point view;
    };
    // A layer column is the view column minus posX. At posX -40000 view column 5 is layer column
    // 40005, far beyond the 20 that exist, and INT32_MAX leaves no room for one more column in 32
    // bits.
    const Case cases[] = {
        {"far right of a layer placed far left", -40000, 0, Point{5, 5}},
        {"far left of a layer placed far right", 2000000000, 0, Point{5, 5}},
        {"far below a layer placed far up", 0, -2000000000, Point{5, 5}},
        {"a point at the int limit", 0, 0, Point{INT32_MAX, 5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SelectionDocument t;
        t.layer().posX = c.posX;
        t.layer().posY = c.posY;
        t.doc.ViewToLayer(c.view);
        EXPECT_EQ(t.layer().width, 20);
        EXPECT_EQ(t.layer().height, 10);
        EXPECT_EQ(t.layer().posX, c.posX);
        EXPECT_EQ(t.doc.State().maskBytes, 200);
    }
}

// ---- Rectangle, ellipse, polygon

std::vector<uint8_t> rectangleMask(SelectionDocument& t, Point anchor, Point end) {
    // The steps of one mouse drag in their order: anchor, moving end, outline in the mask, fill.
    // The fill works on the box that the drag has left, so it comes last.
    t.doc.SetAnchor(anchor);
    t.doc.DragBoxTo(end);
    t.doc.TrackSelectionOutline();
    t.doc.FillRectSelection();
    return t.mask();
}

TEST(SelectionTools, AReversedRectangleDragSelectsTheSamePixelsBoundsIncluded) {
    SelectionDocument t;
    const std::vector<uint8_t> forward = rectangleMask(t, Point{2, 1}, Point{8, 5});
    const std::vector<uint8_t> backward = rectangleMask(t, Point{8, 5}, Point{2, 1});
    EXPECT_EQ(forward, backward);
    EXPECT_EQ(t.count(1), size_t(7 * 5));
    // View rows 1..5 are layer rows 8..4.
    EXPECT_EQ(t.maskAt(2, 8), 1);
    EXPECT_EQ(t.maskAt(8, 4), 1);
    EXPECT_EQ(t.maskAt(9, 4), 0);
    EXPECT_EQ(t.maskAt(2, 3), 0);
    EXPECT_TRUE(t.doc.SelectionFilled());
}

TEST(SelectionTools, ADragToTheCanvasCornerStaysInsideTheMask) {
    SelectionDocument t;
    // (20, 0) is one past the last column: no growth, and nothing written beyond the mask.
    rectangleMask(t, Point{15, 5}, Point{20, 0});
    EXPECT_EQ(t.layer().width, 20);
    // Column 20 is clipped, leaving columns 15 to 19, and view rows 0 to 5 are layer rows 9 to 4:
    // 5 x 6 = 30 bytes.
    EXPECT_EQ(t.count(1), size_t(5 * 6));
    EXPECT_EQ(t.maskAt(19, 9), 1);
    EXPECT_EQ(t.maskAt(14, 9), 0);
}

TEST(SelectionTools, TheRectangleOutlineIsMarkedWhileDragging) {
    SelectionDocument t;
    t.doc.SetAnchor(Point{2, 1});
    t.doc.DragBoxTo(Point{8, 5});
    t.doc.TrackSelectionOutline();
    EXPECT_EQ(t.maskAt(2, 6), 2);
    EXPECT_EQ(t.maskAt(5, 8), 2);
    EXPECT_EQ(t.maskAt(5, 6), 1);
    // Two rows of 7, then two columns of 3 without the corners already counted, make 20 outline
    // bytes.
    EXPECT_EQ(t.count(2), size_t(2 * 7 + 2 * 3));
}

TEST(SelectionTools, AnEllipseOfZeroLengthChangesNothing) {
    SelectionDocument t;
    const std::vector<uint8_t> before = t.mask();
    t.doc.SelectCircle(Point{5, 5}, Point{5, 5});
    EXPECT_EQ(t.mask(), before);
    EXPECT_EQ(t.doc.Selection().left, -1);
}

TEST(SelectionTools, TheEllipseCentresOnTheCurrentPoint) {
    SelectionDocument t;
    t.doc.SelectCircle(Point{10, 2}, Point{10, 5}); // radius 3 around layer (10, 4)
    // The radius is the distance between the two points, 5 - 2 = 3, and the second point is the
    // centre. Rows 1 and 7 and columns 7 and 13 lie 3 away from it; the centre is 0 because no
    // fill has run.
    EXPECT_EQ(t.maskAt(10, 7), 2);
    EXPECT_EQ(t.maskAt(10, 1), 2);
    EXPECT_EQ(t.maskAt(10, 4), 0);
    EXPECT_EQ(t.doc.Selection().left, 7);
    EXPECT_EQ(t.doc.Selection().right, 13);
}

TEST(SelectionTools, AClosedPolygonIsFilledOnTheFirstBlinkOnly) {
    SelectionDocument t;
    const Point corners[] = {{2, 1}, {12, 1}, {12, 8}, {2, 8}};
    for (int i = 0; i < 4; ++i)
        t.doc.DrawSelectionLine(corners[i], corners[(i + 1) % 4]);
    t.doc.SetSelectionClosed(true);
    // With the closed flag set, the blink tick does the fill: inside turns to 1 and outside to 0,
    // while the drawn edge keeps its 2.
    t.doc.OnSelectionBlink(0, 1, 1);
    EXPECT_TRUE(t.doc.SelectionFilled());
    EXPECT_EQ(t.maskAt(6, 5), 1);
    EXPECT_EQ(t.maskAt(0, 0), 0);
    EXPECT_EQ(t.maskAt(2, 5), 2);
    // A later tick leaves a changed mask alone.
    t.doc.State().selectionMask[0] = 7;
    // A second fill would overwrite the 7 with a normal mask value, so finding it again shows that
    // the tick did not fill.
    t.doc.OnSelectionBlink(0, 1, 1);
    EXPECT_EQ(t.maskAt(0, 0), 7);
}

TEST(SelectionTools, TheBlinkDoesNothingWhileTheLayerPanelDragsARow) {
    SelectionDocument t;
    DocumentFixture::TrackSelection(t.doc) = 0;
    const int invalidations = t.view.invalidations;
    t.doc.OnSelectionBlink(0, 1, 1);
    EXPECT_FALSE(t.doc.SelectionFilled());
    EXPECT_EQ(t.view.invalidations, invalidations);
}

TEST(SelectionTools, AFreeSelectionTrailStaysProvisionalUntilFilled) {
    SelectionDocument t;
    t.doc.DrawFreeSelection(Point{3, 2}, Point{15, 2});
    t.doc.DrawFreeSelection(Point{15, 2}, Point{9, 8});
    t.doc.DrawFreeSelection(Point{9, 8}, Point{3, 2});
    EXPECT_EQ(t.maskAt(3, 7), 2);
    EXPECT_EQ(t.maskAt(9, 1), 2);
    // Unlike the polygon, the trail is filled without SetSelectionClosed. Its corners are layer
    // points (3, 7), (15, 7) and (9, 1), so (9, 5) is inside and (1, 1) outside.
    t.doc.OnSelectionBlink(0, 1, 1);
    EXPECT_EQ(t.maskAt(9, 5), 1);
    EXPECT_EQ(t.maskAt(1, 1), 0);
}

// ---- Magic wand and colour range

TEST(SelectionTools, TheWandInAddModeKeepsThePreviousRegion) {
    SelectionDocument t;
    for (int y = 0; y < 10; ++y)
        for (int x = 10; x < 20; ++x)
            t.paint(x, y, 200, 10, 10);
    // The allowed colour difference. Green is 10 in the painted half and 0x60, or 96, in the
    // other, so 25 cannot join the two halves of 100 pixels.
    t.frame.m_nToolOption1 = 25;
    t.doc.MagicWandAt(Point{2, 2});
    EXPECT_EQ(t.maskAt(0, 0), 1);
    EXPECT_EQ(t.maskAt(15, 0), 0);
    t.doc.State().selectionMask[0] = 2; // a provisional byte of the old selection
    t.doc.SetWandAddMode(true);
    t.doc.MagicWandAt(Point{15, 2});
    // 99 old bytes kept, the provisional 2 taken over as 1 and 100 new ones make 200.
    EXPECT_EQ(t.count(1), size_t(200));
    // Without add mode the click starts afresh.
    t.doc.SetWandAddMode(false);
    t.doc.MagicWandAt(Point{15, 2});
    EXPECT_EQ(t.count(1), size_t(100));
    EXPECT_EQ(t.maskAt(0, 0), 0);
}

TEST(SelectionTools, ColourRangeSelectsTheSampleColourCaptionsThePanelAndKeepsItsTool) {
    SelectionDocument t;
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 5; ++x)
            t.paint(x, y, 1, 2, 250);
    t.doc.CommitLayer(0);
    t.frame.m_nCurTool = Cmd::kBrush;
    t.doc.OnSelectColorRange();
    EXPECT_EQ(t.frame.m_nCurTool, Cmd::kColourRangeTool);
    EXPECT_EQ(t.frame.m_nPrevTool, Cmd::kColourRangeTool);
    ASSERT_EQ(t.frame.dialogs.shown.size(), size_t(1));
    EXPECT_EQ(t.frame.dialogs.shown[0].first, DialogServices::kColourRangePanel);
    EXPECT_EQ(t.count(0), size_t(200));

    t.frame.dialogs.colourRangeTolerance = 10;
    t.doc.SelectColorRange(Point{1, 1});
    // MakeColorRef takes red first and paint() blue first, so the pixel painted as 1, 2, 250 is
    // the sample 250, 2, 1.
    EXPECT_EQ(t.frame.m_crRangeSample, MakeColorRef(250, 2, 1));
    EXPECT_EQ(t.frame.dialogs.colourRangeCaption, u"픽셀수 50   (25.00)%           ");
    EXPECT_EQ(t.count(1), size_t(50));
    EXPECT_EQ(t.frame.m_nCurTool, Cmd::kColourRangeTool);
    EXPECT_TRUE(t.doc.SelectionActive());
    ASSERT_FALSE(t.view.timers.empty());
    EXPECT_EQ(t.view.timers.back(), (std::pair<int, int>{1, 400}));

    // Again from the panel, with the sample kept.
    t.frame.dialogs.colourRangeTolerance = 255 * 3;
    t.doc.SelectColorRange(Point{-1, -1});
    EXPECT_EQ(t.frame.dialogs.colourRangeCaption, u"픽셀수 200   (100.00)%           ");
}

// ---- Invert, deselect, cut

TEST(SelectionTools, InvertTurnsSelectedAndMarkedBytesToZeroAndZeroToOne) {
    SelectionDocument t;
    t.doc.OnSelectInvert();
    EXPECT_EQ(t.count(0), size_t(200));
    EXPECT_TRUE(t.doc.SelectionInverted());
    t.doc.State().selectionMask[0] = 2;
    t.doc.State().selectionMask[1] = 5;
    // A byte other than 0 counts as selected: the 2 and the 5 become 0, and the other 198 bytes go
    // from 0 to 1.
    t.doc.OnSelectInvert();
    EXPECT_EQ(t.count(1), size_t(198));
    EXPECT_EQ(t.maskAt(0, 0), 0);
    EXPECT_EQ(t.maskAt(1, 0), 0);
    EXPECT_FALSE(t.doc.SelectionInverted());
}

TEST(SelectionTools, DeselectReleasesTheViewsSelectionAndEndsTheTool) {
    SelectionDocument t;
    t.frame.m_nCurTool = Cmd::kRectSelection;
    t.doc.OnSelectNone();
    EXPECT_EQ(t.view.selectionReleases, 1);
    EXPECT_EQ(t.frame.toolResets, 1);
    EXPECT_EQ(t.frame.m_nCurTool, -1);
}

TEST(SelectionTools, CutErasesTheSelectionAndRecordsAStepEvenWithoutOne) {
    SelectionDocument t;
    const size_t steps = size_t(t.doc.History().Top() + 1);
    t.doc.OnEditCut();
    EXPECT_EQ(size_t(t.doc.History().Top() + 1), steps + 1);
    EXPECT_EQ(t.doc.StepName(t.doc.History().Position()), u"자르기");
    // The fresh mask is 1 here, yet the alpha stays: what counts is the active flag, which is set
    // by hand before the second cut.
    EXPECT_EQ(t.layer().alphaPlane[0], 255);

    rectangleMask(t, Point{0, 0}, Point{9, 9});
    t.doc.SetSelectionActive(true);
    t.doc.OnEditCut();
    EXPECT_LT(t.layer().alphaPlane[5 * 20 + 5], 255);
    EXPECT_EQ(t.layer().alphaPlane[5 * 20 + 15], 255);
}

// ---- The tool commands

TEST(SelectionTools, EachToolCommandSetsItsToolModeAndOptionRows) {
    using Command = void (CVemoDoc::*)();
    // label1 to max1 describe the first option row, and row2 says whether the second is enabled.
    // With keepsPrevious the command writes m_nPrevTool; without it the 1 set beforehand stays.
    struct Case {
        Command command;
        int tool;
        int mode;
        bool keepsPrevious;
        std::u16string_view label1;
        int value1, min1, max1;
        bool row2;
    };
    const Case cases[] = {
        {&CVemoDoc::OnSelectRect, Cmd::kRectSelection, 0, false, u"경계퍼짐", 7, 0, 30, false},
        {&CVemoDoc::OnSelectEllipse, Cmd::kEllipseSelection, 1, false, u"경계퍼짐", 7, 0, 30,
         false},
        {&CVemoDoc::OnSelectFree, Cmd::kFreeSelection, 2, true, u"경계퍼짐", 7, 0, 30, false},
        {&CVemoDoc::OnSelectMagicWand, Cmd::kMagicWand, 3, true, u"포함한계치", 25, 0, 60, true},
        {&CVemoDoc::OnSelectPolygon, Cmd::kPolygonSelection, 4, true, u"경계퍼짐", 7, 0, 30, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tool);
        SelectionDocument t;
        // This feather has to reappear as the value of the first row. For the wand it moves to the
        // second, because there the first holds the tolerance of 25.
        t.frame.m_nToolFeather = 7;
        t.frame.m_nCurTool = Cmd::kBrush;
        t.frame.m_nPrevTool = 1;
        (t.doc.*c.command)();
        EXPECT_EQ(t.frame.selectedTools, std::vector<int>{c.tool});
        EXPECT_EQ(t.frame.m_nCurTool, c.tool);
        EXPECT_EQ(t.frame.m_nSelectMode, c.mode);
        EXPECT_EQ(t.frame.m_nPrevTool, c.keepsPrevious ? 1347 : 1);
        EXPECT_EQ(t.view.selectionReleases, 1);
        const auto& row1 = t.frame.m_toolOptionRows[0];
        EXPECT_TRUE(row1.enabled);
        EXPECT_EQ(row1.label, c.label1);
        EXPECT_EQ(row1.value, c.value1);
        EXPECT_EQ(t.frame.m_nToolOption1, c.value1);
        EXPECT_EQ(row1.minimum, c.min1);
        EXPECT_EQ(row1.maximum, c.max1);
        const auto& row2 = t.frame.m_toolOptionRows[1];
        EXPECT_EQ(row2.enabled, c.row2);
        EXPECT_EQ(row2.label, c.row2 ? u"경계퍼짐" : u"임계치1");
        if (c.row2) {
            EXPECT_EQ(t.frame.m_nToolOption2, 7);
        }
        // The same command again changes nothing.
        (t.doc.*c.command)();
        // Still one entry: a command for the tool that is already current does not ask the frame
        // to select it again.
        EXPECT_EQ(t.frame.selectedTools.size(), size_t(1));
    }
}

TEST(SelectionTools, TheWandCommandClearsTheMaskAndThePolygonCommandTheToolStart) {
    SelectionDocument t;
    t.doc.OnSelectMagicWand();
    EXPECT_EQ(t.count(0), size_t(200));
    t.doc.SetToolStart(true);
    t.doc.OnSelectPolygon();
    EXPECT_FALSE(t.doc.ToolStart());
}

TEST(SelectionTools, ARefusedToolCommandChangesNothing) {
    // SelectionDocument owns a plain FakeFrame, so a frame that refuses SelectTool needs a
    // document wired by hand, again with the frame declared first.
    struct RefusingFrame : FakeFrame {
        bool SelectTool(int) override { return false; }
    };
    RefusingFrame frame;
    FakeView view;
    CVemoDoc doc(frame.DocumentRoles());
    frame.activeView = &view;
    view.document = &doc;
    ASSERT_TRUE(MakeBlankDocument(doc, frame, 8, 8, 0));
    frame.m_nCurTool = Cmd::kBrush;
    doc.OnSelectRect();
    doc.OnSelectColorRange();
    EXPECT_EQ(frame.m_nCurTool, Cmd::kBrush);
    // The view's selection may be released only once the frame has accepted the tool.
    EXPECT_EQ(view.selectionReleases, 0);
}

TEST(SelectionTools, OnATextLayerTheToolsShowTheMessageAndKeepTheTool) {
    SelectionDocument t;
    ASSERT_NE(AddTestTextLayer(t.doc), kNoLayer);
    t.frame.m_nCurTool = Cmd::kBrush;
    for (auto command :
         {&CVemoDoc::OnSelectRect, &CVemoDoc::OnSelectEllipse, &CVemoDoc::OnSelectFree,
          &CVemoDoc::OnSelectMagicWand, &CVemoDoc::OnSelectPolygon})
        (t.doc.*command)();
    t.doc.SelectColorRange(Point{1, 1});
    // One message from each of the five commands and one from SelectColorRange.
    ASSERT_EQ(t.frame.prompter.messages.size(), size_t(6));
    for (const auto& message : t.frame.prompter.messages)
        EXPECT_EQ(message, kTextLayerRefusal);
    EXPECT_EQ(t.frame.m_nCurTool, Cmd::kBrush);
    EXPECT_TRUE(t.frame.selectedTools.empty());
    EXPECT_TRUE(t.frame.dialogs.colourRangeCaption.empty());
}

} // namespace
