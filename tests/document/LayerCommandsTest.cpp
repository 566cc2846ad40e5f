/*
 * Runs the layer commands of a document against a fake frame, view and layer panel, then checks
 * the layer order, the stored pixels, the undo history and the messages shown. A fixture starts
 * from a 6 by 4 white picture, and helpers write pixels or fields straight into the layer records
 * so that a test controls its input exactly. Layers are named by slot number, while their order
 * comes from the links between records. Tests that undo take a snapshot of the pixels first and
 * compare it afterwards, so painted pixels must be recorded as a step before the command runs.
 */
#include "DocumentFakes.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

namespace {

// Follows the links from the head layer to kNoLayer. The size limit ends the walk after 41 slots,
// so a chain that loops gives a wrong list instead of a test that hangs.
std::vector<int> layerSlots(CVemoDoc& doc) {
    std::vector<int> slots;
    for (int layer = doc.HeadLayer(); layer != kNoLayer && slots.size() <= 40;
         layer = doc.State().layers[layer].NextLayer())
        slots.push_back(layer);
    return slots;
}

// Members follow the stored byte order, blue first. The defaulted comparison lets whole vectors of
// pixels be compared at once.
struct PixelBgra {
    uint8_t b, g, r, a;
    friend bool operator==(const PixelBgra&, const PixelBgra&) = default;
};

// Colour rows are rowBytes apart and may carry padding, while the alpha plane has exactly width
// bytes a row, so the two offsets are worked out separately.
PixelBgra layerPixelOf(const CVemoDoc& doc, int layer, int x, int y) {
    const LayerRecord& r = doc.State().layers[layer];
    const uint8_t* p = r.colourRows.get() + int64_t(y) * r.rowBytes + x * 3;
    return {p[0], p[1], p[2], r.alphaPlane[int64_t(y) * r.width + x]};
}

// Paints a rectangle of stored rows straight into a layer and records it as a step.
void paint(CVemoDoc& doc, int layer, int left, int bottom, int right, int top, PixelBgra colour) {
    // The right and top bounds are exclusive: 1, 1, 4, 3 paints x 1 to 3 and y 1 to 2.
    LayerRecord& r = DocumentFixture::State(doc).layers[layer];
    for (int y = bottom; y < top; ++y)
        for (int x = left; x < right; ++x) {
            uint8_t* p = r.colourRows.get() + int64_t(y) * r.rowBytes + x * 3;
            p[0] = colour.b;
            p[1] = colour.g;
            p[2] = colour.r;
            r.alphaPlane[int64_t(y) * r.width + x] = colour.a;
        }
    // The step is pushed after the pixels are written, so a later undo can come back to them. A
    // failed ASSERT here leaves only this helper, not the calling test.
    ASSERT_TRUE(doc.PushUndo(u"칠하기", kUndoLayerChanged, layer));
}

// Every pixel of every layer in the order.
std::vector<std::vector<PixelBgra>> layerPixels(CVemoDoc& doc) {
    std::vector<std::vector<PixelBgra>> all;
    for (int layer : layerSlots(doc)) {
        const LayerRecord& r = doc.State().layers[layer];
        std::vector<PixelBgra> pixels;
        for (int y = 0; y < r.height; ++y)
            for (int x = 0; x < r.width; ++x) pixels.push_back(layerPixelOf(doc, layer, x, y));
        all.push_back(std::move(pixels));
    }
    return all;
}

// The fakes are declared before the document, which is built from the frame's roles and holds the
// view; they therefore exist first and are destroyed last.
struct LayerDocument : ::testing::Test {
    LayerDocument() : doc(frame.DocumentRoles()) {
        frame.activeView = &view;
        frame.layerPanel = &panel;
        view.document = &doc;
        doc.AddView(&view);
        MakeBlankDocument(doc, frame, 6, 4, 0xFFFFFF, u"그림");
    }
    // The history position serves both as a count to compare and as the index of the latest step.
    int steps() const { return doc.History().Position(); }
    std::u16string lastStep() const { return doc.StepName(doc.History().Position()); }
    int lastKind() const { return doc.History().Step(doc.History().Position()).kind; }

    // Order 0, 1, 2: white, a half-transparent red square, an opaque blue bar.
    void threeLayers() {
        // Painting slots 1 and 2 relies on each added layer taking the next free slot above the
        // current one. The square and the bar overlap at x 3, y 1 and 2, which later tests sample.
        doc.OnLayerAdd();
        paint(doc, 1, 1, 1, 4, 3, {0, 0, 255, 128});
        doc.OnLayerAdd();
        paint(doc, 2, 3, 0, 5, 4, {255, 0, 0, 255});
        ASSERT_EQ(layerSlots(doc), (std::vector<int>{0, 1, 2}));
    }

    FakeFrame frame;
    FakeView view;
    FakeLayerPanel panel;
    CVemoDoc doc;
};

TEST_F(LayerDocument, AddRecordsItsStepAndTheFortyFirstChangesNothing) {
    doc.OnLayerAdd();
    EXPECT_EQ(layerSlots(doc), (std::vector<int>{0, 1}));
    EXPECT_EQ(doc.CurLayer(), 1);
    EXPECT_EQ(lastStep(), u"레이어추가");
    EXPECT_EQ(lastKind(), kUndoLayerAdded);

    // Two layers exist by now, so counting from 2 fills the document up to kMaxLayers. The
    // position is read only afterwards, so steps made by the filling do not matter.
    for (int i = 2; i < kMaxLayers; ++i) ASSERT_TRUE(doc.InsertLayer(doc.CurLayer()));
    const int position = steps();
    const std::vector<int> before = layerSlots(doc);
    doc.OnLayerAdd();
    EXPECT_EQ(layerSlots(doc), before);
    EXPECT_EQ(steps(), position);
    EXPECT_EQ(frame.prompter.messages.back(), u"레이어수 과다... 기존 레이어의 병합 혹은 제거하신 후에 다시 시도.");
}

TEST_F(LayerDocument, FlattenGivesTheCompositeInOneLayerAndUndoBringsTheLayersBack) {
    threeLayers();
    const std::vector<std::vector<PixelBgra>> before = layerPixels(doc);
    // The expected composite is rendered before the flatten, while the three layers are still in
    // the order.
    ZuGrim compositor(kFormatBmp);
    const PlaneBytes flat = compositor.RenderLayersToDib(doc.State(), 0, -1, 0);
    ASSERT_TRUE(flat);
    const int position = steps();

    doc.OnFlattenImage();
    EXPECT_EQ(layerSlots(doc), std::vector<int>{0});
    EXPECT_EQ(doc.CurLayer(), 0);
    EXPECT_EQ(steps(), position + 1);
    EXPECT_EQ(lastStep(), u"떡이미지");
    EXPECT_EQ(lastKind(), kUndoFlattened);
    EXPECT_EQ(frame.m_nCurTool, -1);
    // The dropped slots keep their planes for the undo.
    EXPECT_EQ(doc.State().layers[2].inUse, 1);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 6; ++x) {
            // The composite has four bytes a pixel with colour multiplied by alpha, and the layer
            // stores straight colour. Dividing by alpha rounds to nearest: at alpha 255 a value of
            // 200 gives (51000 + 127) / 255 = 200. Alpha 0 gives 0 and avoids the division.
            const uint8_t* p = flat.get() + (y * 6 + x) * 4;
            const unsigned a = p[3];
            const auto straight = [&](int k) { return uint8_t(a ? (p[k] * 255u + a / 2) / a : 0); };
            EXPECT_EQ(layerPixelOf(doc, 0, x, y), (PixelBgra{straight(0), straight(1), straight(2), p[3]}))
                << x << "," << y;
        }

    ASSERT_TRUE(doc.OnEditUndo());
    EXPECT_EQ(layerSlots(doc), (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(layerPixels(doc), before);
}

TEST_F(LayerDocument, MergeDownCompositesTheTwoLayersOnly) {
    threeLayers();
    // Merging down joins the current layer with the next one in the order, here slot 2, and the
    // result stays in slot 1.
    doc.SetCurrentLayer(1);
    doc.OnLayerMergeDown();
    EXPECT_EQ(layerSlots(doc), (std::vector<int>{0, 1}));
    EXPECT_EQ(doc.CurLayer(), 1);
    EXPECT_EQ(lastStep(), u"레이어병합");
    EXPECT_EQ(lastKind(), kUndoMerged);
    // Unlike a flatten, a merge gives up the slot of the absorbed layer, so the next added layer
    // can take it.
    EXPECT_EQ(doc.State().layers[2].inUse, 0);
    // The white layer below stays out of the merged one.
    EXPECT_EQ(layerPixelOf(doc, 1, 0, 0).a, 0);
    // Only the red square covers this pixel, so it keeps its alpha of 128; at the next one the
    // opaque blue bar hides the red.
    EXPECT_EQ(layerPixelOf(doc, 1, 2, 1), (PixelBgra{0, 0, 255, 128}));
    EXPECT_EQ(layerPixelOf(doc, 1, 3, 1), (PixelBgra{255, 0, 0, 255}));
}

// The hidden lower layer stays out of the composite, and the merged layer shows what the
// upper one showed.
TEST_F(LayerDocument, MergingIntoAHiddenLayerLeavesTheMergedLayerVisible) {
    threeLayers();
    DocumentFixture::State(doc).layers[1].visible = 0;
    doc.SetCurrentLayer(1);
    doc.OnLayerMergeDown();
    EXPECT_EQ(doc.State().layers[1].visible, 1);
    // Only the hidden red square covered this pixel, so nothing is left there.
    EXPECT_EQ(layerPixelOf(doc, 1, 1, 1).a, 0);
    EXPECT_EQ(layerPixelOf(doc, 1, 3, 1), (PixelBgra{255, 0, 0, 255}));
}

TEST_F(LayerDocument, MergeDownOfTheLastLayerAndMergesWithTextDoNothing) {
    threeLayers();
    const int position = steps();
    // Slot 2 has no layer after it and slot 0 none before it, so both commands end without a step
    // or a message.
    doc.SetCurrentLayer(2);
    doc.OnLayerMergeDown();
    doc.SetCurrentLayer(0);
    doc.OnLayerMergeUp();
    EXPECT_EQ(layerSlots(doc), (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(steps(), position);
    EXPECT_TRUE(frame.prompter.messages.empty());

    // One text layer of the pair is enough to refuse the merge, this time with a message.
    DocumentFixture::State(doc).layers[2].kind = kLayerText;
    doc.SetCurrentLayer(1);
    doc.OnLayerMergeDown();
    EXPECT_EQ(layerSlots(doc), (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(steps(), position);
    EXPECT_EQ(frame.prompter.messages,
              std::vector<std::u16string>{
                  u"두 레이어 중 적어도 하나가 글자레이어입니다.\r\n레스터 변환 후에 병합하십시요."});
}

// A merge takes place at once: a layer added straight after it is not merged in, and two
// undos give the upper layer back as it was.
TEST_F(LayerDocument, MergeDownAddLayerUndoUndoGivesTheUpperLayerBack) {
    threeLayers();
    const std::vector<std::vector<PixelBgra>> before = layerPixels(doc);
    doc.SetCurrentLayer(1);
    doc.OnLayerMergeDown();
    doc.OnLayerAdd();
    EXPECT_EQ(layerSlots(doc), (std::vector<int>{0, 1, 2}));
    // The new layer reuses slot 2, and this pixel lay in the old blue bar: alpha 0 shows that none
    // of the bar is left in it.
    EXPECT_EQ(layerPixelOf(doc, 2, 3, 0).a, 0);

    // The first undo takes away the added layer, the second the merge.
    ASSERT_TRUE(doc.OnEditUndo());
    EXPECT_EQ(layerSlots(doc), (std::vector<int>{0, 1}));
    ASSERT_TRUE(doc.OnEditUndo());
    EXPECT_EQ(layerSlots(doc), (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(layerPixels(doc), before);
}

// A text layer of a diamond shape in the text colour 0x00RRGGBB = 0x102030.
int makeTextLayer(CVemoDoc& doc) {
    // EXPECT is used because ASSERT cannot stand in a function that returns a value.
    EXPECT_TRUE(doc.InsertLayer(doc.CurLayer()));
    const int layer = doc.CurLayer();
    LayerStack::InitArgs a;
    a.slot = layer;
    a.width = 6;
    a.height = 4;
    a.canvasWidth = 6;
    a.canvasHeight = 4;
    a.kind = kLayerText;
    a.hasPicture = 1;
    EXPECT_TRUE(doc.Layers().InitLayer(a));
    LayerRecord& r = DocumentFixture::State(doc).layers[layer];
    // Alpha is 200 at (2, 2) and its four direct neighbours, and 0 elsewhere.
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 6; ++x) r.alphaPlane[y * 6 + x] = uint8_t(std::abs(x - 2) + std::abs(y - 2) <= 1 ? 200 : 0);
    r.textColour = 0x102030;
    // The length counts the characters; the buffer has no terminator.
    r.textLength = 2;
    r.textBuffer.reset(new char16_t[2]{u'a', u'b'});
    r.fontHeight = 24;
    std::copy_n(u"나눔고딕", 4, r.fontFace);
    return layer;
}

TEST_F(LayerDocument, RasterizeKeepsShapeAndColourDropsTextAndRecordsNoStep) {
    const int layer = makeTextLayer(doc);
    std::vector<uint8_t> shape(doc.State().layers[layer].alphaPlane.get(),
                               doc.State().layers[layer].alphaPlane.get() + 24);
    const int position = steps();

    // The same layer painted pixel by pixel, for the row loop to equal.
    CVemoDoc expected(frame.DocumentRoles());
    MakeBlankDocument(expected, frame, 6, 4, 0xFFFFFF);
    LayerRecord& e = DocumentFixture::State(expected).layers[0];
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 6; ++x) expected.Engine()->PaintLayerPixel(x, y, ZuGrim::SwapRedBlue(0x102030), DocumentFixture::State(expected), 0);

    doc.OnLayerRasterize();
    const LayerRecord& r = doc.State().layers[layer];
    EXPECT_EQ(r.kind, kLayerRaster);
    EXPECT_EQ(r.textLength, 0);
    EXPECT_FALSE(r.textBuffer);
    EXPECT_EQ(std::vector<uint8_t>(r.alphaPlane.get(), r.alphaPlane.get() + 24), shape);
    // 18 bytes are the six pixels of a row; any padding after them is not compared.
    for (int y = 0; y < 4; ++y)
        EXPECT_EQ(0, std::memcmp(r.colourRows.get() + y * r.rowBytes, e.colourRows.get() + y * e.rowBytes, 18)) << y;
    EXPECT_EQ(layerPixelOf(doc, layer, 2, 2), (PixelBgra{0x30, 0x20, 0x10, 200}));
    EXPECT_EQ(steps(), position);
    EXPECT_EQ(frame.m_nCurTool, -1);

    // A raster layer is left alone.
    const std::vector<std::vector<PixelBgra>> now = layerPixels(doc);
    doc.RasterizeLayer(0);
    EXPECT_EQ(layerPixels(doc), now);
}

TEST_F(LayerDocument, RenameTakesTheDialogsTextCutToTheFieldAndRecordsNoStep) {
    const int position = steps();
    // The name is longer than the field, and 99 of its 120 characters are kept.
    frame.dialogs.layerName = std::u16string(120, u'가');
    doc.OnLayerRename();
    EXPECT_EQ(std::u16string(doc.State().layers[0].name), std::u16string(99, u'가'));
    EXPECT_EQ(steps(), position);
    EXPECT_GT(panel.rowHides, 0);

    // An empty optional stands for a dialog that gives no name, and the old one must stay.
    frame.dialogs.layerName.reset();
    doc.OnLayerRename();
    EXPECT_EQ(std::u16string(doc.State().layers[0].name), std::u16string(99, u'가'));
}

TEST_F(LayerDocument, DuplicateOfAPalettePictureIsRefused) {
    DocumentFixture::State(doc).paletteEntries = 2;
    doc.OnLayerDuplicate();
    EXPECT_EQ(frame.prompter.messages, std::vector<std::u16string>{u"RGB영상만 지원합니다."});
    EXPECT_EQ(layerSlots(doc), std::vector<int>{0});
    // The refusal comes before anything is put on the clipboard.
    EXPECT_EQ(frame.clipboard.sets, 0);
}

} // namespace
