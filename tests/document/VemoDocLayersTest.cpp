/*
 * Exercises the layer list of a document: adding, deleting, exchanging and writing layers, and
 * flattening the visible ones into one picture. Layers live in numbered slots and are strung into
 * an order by previous and next links, so the checks compare the slots met along the links with
 * the expected order. LayeredDocument wires a small document to a fake frame, view and panel, and
 * slotOrder reads the order back. Messages to the user collect in the frame's prompter and undo
 * steps in the document's history, where the checks look for them.
 */
#include "DocumentFakes.h"
#include "TestSupport.h"

#include <functional>
#include <gtest/gtest.h>

namespace {

// Follows the next links from the head, so the result is link order, not slot order. The size test
// lets in at most 41 entries, one more than the 40 layers a document can hold, so links that form
// a ring end the walk and fail the comparison instead of hanging the test.
std::vector<int> slotOrder(CVemoDoc& doc) {
    std::vector<int> slots;
    for (int layer = doc.HeadLayer(); layer != kNoLayer && slots.size() <= 40;
         layer = doc.State().layers[layer].NextLayer())
        slots.push_back(layer);
    return slots;
}

// The frame stands before doc because doc is built from frame.DocumentRoles(). Members are built
// in declaration order and destroyed in reverse, so doc also goes before the fakes it is wired to.
struct LayeredDocument {
    LayeredDocument() : doc(frame.DocumentRoles()) {
        frame.activeView = &view;
        frame.layerPanel = &panel;
        view.document = &doc;
        MakeBlankDocument(doc, frame, 5, 4, 0xFFFFFF, u"그림");
    }
    FakeFrame frame;
    FakeView view;
    FakeLayerPanel panel;
    CVemoDoc doc;
};

TEST(VemoDocLayers, AddedLayerGoesAfterTheGivenOneNamedAfterItsSlot) {
    LayeredDocument t;
    // Order 0, 3, 5 made through explicit slots, as history restores do.
    ASSERT_TRUE(t.doc.AddLayer(0, 3, 0, kNoLayer));
    // Slot 5 is linked behind slot 3, which leaves slots 1, 2 and 4 free for the automatic choice
    // below.
    ASSERT_TRUE(t.doc.AddLayer(3, 5, 3, kNoLayer));
    ASSERT_EQ(slotOrder(t.doc), (std::vector<int>{0, 3, 5}));

    // Given just the layer to follow, the call takes slot 1, the lowest free one, and links it
    // between 3 and 5. The name comes from that slot, not from the number of layers, which is four
    // by now.
    ASSERT_TRUE(t.doc.AddLayer(3));
    EXPECT_EQ(slotOrder(t.doc), (std::vector<int>{0, 3, 1, 5}));
    const LayerRecord& added = t.doc.State().layers[1];
    EXPECT_EQ(std::u16string(added.name), u"레이어 1");
    EXPECT_EQ(t.doc.CurLayer(), 1);
    EXPECT_EQ(t.doc.GetTitle(), u"그림 100 %  레이어 1");
    EXPECT_EQ(added.PrevLayer(), 3);
    EXPECT_EQ(added.NextLayer(), 5);
    EXPECT_EQ(t.doc.State().layers[5].PrevLayer(), 1);
    EXPECT_EQ(added.width, 5);
    // Index 19 is the last of the 5 x 4 = 20 pixels: a new layer starts out transparent.
    EXPECT_EQ(added.alphaPlane[19], 0);
    EXPECT_EQ(added.visible, 1);
    EXPECT_EQ(added.lineSpacing, 10);
    EXPECT_EQ(added.widthPercent, 100);
    EXPECT_EQ(added.boxX, -1);
}

TEST(VemoDocLayers, FortyFirstLayerIsRefusedAndChangesNothing) {
    LayeredDocument t;
    // Starts at 1 because the blank document already has a layer in slot 0; 39 additions make 40.
    for (int i = 1; i < kMaxLayers; ++i)
        ASSERT_TRUE(t.doc.AddLayer(t.doc.CurLayer())) << i;
    ASSERT_EQ(t.doc.GetLayerCount(), 40);
    const std::vector<int> before = slotOrder(t.doc);
    EXPECT_FALSE(t.doc.AddLayer(t.doc.CurLayer()));
    EXPECT_EQ(slotOrder(t.doc), before);
    EXPECT_EQ(t.frame.prompter.messages,
              std::vector<std::u16string>{
                  u"레이어수 과다... 기존 레이어의 병합 혹은 제거하신 후에 다시 시도."});
}

TEST(VemoDocLayers, DeletingMakesANeighbourCurrentAndKeepsOtherNames) {
    LayeredDocument t;
    ASSERT_TRUE(t.doc.AddLayer(0));
    ASSERT_TRUE(t.doc.AddLayer(1));
    ASSERT_EQ(slotOrder(t.doc), (std::vector<int>{0, 1, 2}));

    // The last layer: the previous one becomes current.
    ASSERT_TRUE(t.doc.DeleteLayer(2, true));
    EXPECT_EQ(slotOrder(t.doc), (std::vector<int>{0, 1}));
    EXPECT_EQ(t.doc.CurLayer(), 1);
    EXPECT_EQ(t.doc.GetTitle(), u"그림 100 %  레이어 1");
    EXPECT_EQ(t.doc.StepName(t.doc.History().Position()), u"레이어삭제");
    EXPECT_EQ(t.panel.currentRowHides, 1);

    // The head: its next becomes the head and current.
    ASSERT_TRUE(t.doc.DeleteLayer(0, false));
    EXPECT_EQ(t.doc.HeadLayer(), 1);
    EXPECT_EQ(t.doc.State().layers[1].PrevLayer(), kNoLayer);
    EXPECT_EQ(t.doc.CurLayer(), 1);
    EXPECT_EQ(std::u16string(t.doc.State().layers[1].name), u"레이어 1");

    // The refusal keeps slot 1 linked as the head, so deleting cannot empty the order of a
    // document that has a picture.
    EXPECT_FALSE(t.doc.DeleteLayer(1, true));
    EXPECT_EQ(t.frame.prompter.messages,
              std::vector<std::u16string>{u"레이어가 1개 밖에 없습니다"});
    EXPECT_EQ(slotOrder(t.doc), std::vector<int>{1});
}

TEST(VemoDocLayers, SaveCompositeIsTheVisibleStackOfThisDocument) {
    LayeredDocument t;
    ASSERT_TRUE(t.doc.AddLayer(0));
    LayerRecord& top = DocumentFixture::State(t.doc).layers[1];
    // An opaque black pixel at canvas (2, 1) of the top layer.
    const int row = t.doc.State().canvasHeight - 1 - 1;
    // Rows are stored from the bottom up, so canvas y = 1 of 4 is row 2. The alpha index is 2 * 5
    // + 2 = 12; the colour offset steps by rowBytes and then by 2 * 3 = 6 bytes for the two pixels
    // to the left.
    top.alphaPlane[row * top.width + 2] = 255;
    std::fill_n(top.colourRows.get() + row * top.rowBytes + 6, 3, uint8_t(0));

    t.frame.activeView = nullptr; // no view serves it
    ASSERT_TRUE(t.doc.RunViewComposite(CVemoDoc::kToolSaveComposite));
    // AddLayer had made slot 1 current; the composite run leaves the head current instead.
    EXPECT_EQ(t.doc.CurLayer(), 0);
    ASSERT_EQ(t.doc.CompositeBuffer().size(), size_t(5 * 4 * 4));
    // The composite has four bytes a pixel and no row padding, so the black pixel starts at (2 * 5
    // + 2) * 4 = 48 and its white neighbour at 52.
    const uint8_t* black = t.doc.CompositeBuffer().data() + (row * 5 + 2) * 4;
    const uint8_t* white = t.doc.CompositeBuffer().data() + (row * 5 + 3) * 4;
    EXPECT_EQ(std::vector<uint8_t>(black, black + 4), (std::vector<uint8_t>{0, 0, 0, 255}));
    EXPECT_EQ(std::vector<uint8_t>(white, white + 4), (std::vector<uint8_t>{255, 255, 255, 255}));

    ASSERT_TRUE(t.doc.BuildFlatImage());
    EXPECT_EQ(t.doc.Engine()->GetWidth(), 5);
    EXPECT_EQ(t.doc.Engine()->GetPixelColor(2, row), 0u);
    EXPECT_EQ(t.doc.Engine()->GetPixelColor(3, row), 0xFFFFFFu);
    // Hidden layers stay out of it.
    top.visible = 0;
    ASSERT_TRUE(t.doc.RunViewComposite(CVemoDoc::kToolSaveComposite));
    EXPECT_EQ(t.doc.CompositeBuffer()[(row * 5 + 2) * 4], 255);
}

TEST(VemoDocLayers, FlatPictureNeedsAHead) {
    // A document whose picture was never made has no head.
    FakeFrame frame;
    CVemoDoc doc(frame.DocumentRoles());
    EXPECT_FALSE(doc.RunViewComposite(CVemoDoc::kToolSaveComposite));
    EXPECT_FALSE(doc.BuildFlatImage());
}

} // namespace

TEST(VemoDocLayers, ExchangingPlacesIsOneOrderStepTheUndoTakesBack) {
    LayeredDocument t;
    ASSERT_TRUE(t.doc.AddLayer(0));
    ASSERT_TRUE(t.doc.AddLayer(1));
    ASSERT_EQ(slotOrder(t.doc), (std::vector<int>{0, 1, 2}));
    // This step holds the order 0, 1, 2, and the top read after it is the base from which the
    // first exchange is counted.
    t.doc.PushUndo(u"레이어추가", kUndoLayerAdded, kNoLayer);
    const int top = t.doc.History().Top();
    t.doc.SetPanelFirstRow(1);

    // Not the head: the panel's first row stays where it is.
    ASSERT_TRUE(t.doc.ExchangeLayers(2, 1));
    EXPECT_EQ(slotOrder(t.doc), (std::vector<int>{0, 2, 1}));
    EXPECT_EQ(t.doc.PanelFirstRow(), 1);
    EXPECT_EQ(t.doc.History().Top(), top + 1);
    EXPECT_EQ(t.doc.StepName(t.doc.History().Position()), u"레이어 위치 이동");
    EXPECT_EQ(t.doc.History().Step(t.doc.History().Position()).kind, kUndoOrderChanged);

    // The head moves: the first row follows it.
    t.doc.SetPanelFirstRow(2);
    // Exchanging the two ends turns 0, 2, 1 into 1, 2, 0. The first row is set to 2 beforehand,
    // which is not the new head, so finding 1 afterwards shows that the exchange wrote it.
    ASSERT_TRUE(t.doc.ExchangeLayers(0, 1));
    EXPECT_EQ(slotOrder(t.doc), (std::vector<int>{1, 2, 0}));
    EXPECT_EQ(t.doc.HeadLayer(), 1);
    EXPECT_EQ(t.doc.PanelFirstRow(), 1);
    t.doc.SetPanelFirstRow(0);
    ASSERT_TRUE(t.doc.ExchangeLayers(1, 2));
    EXPECT_EQ(slotOrder(t.doc), (std::vector<int>{2, 1, 0}));
    EXPECT_EQ(t.doc.PanelFirstRow(), 2);
    t.doc.SetPanelFirstRow(1);
    ASSERT_TRUE(t.doc.ExchangeLayers(0, 2));
    EXPECT_EQ(slotOrder(t.doc), (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(t.doc.PanelFirstRow(), 0);

    // A layer with itself or one outside the order: no change and no step.
    const int steps = t.doc.History().Top();
    t.doc.SetPanelFirstRow(1);
    EXPECT_FALSE(t.doc.ExchangeLayers(1, 1));
    // Slot 7 was never added, so it has no place in the order to exchange.
    EXPECT_FALSE(t.doc.ExchangeLayers(1, 7));
    EXPECT_EQ(slotOrder(t.doc), (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(t.doc.PanelFirstRow(), 1);
    EXPECT_EQ(t.doc.History().Top(), steps);

    // Takes back the last exchange alone, from 0, 1, 2 to 2, 1, 0, which shows that each refused
    // call above left nothing to undo.
    ASSERT_TRUE(t.doc.OnEditUndo());
    EXPECT_EQ(slotOrder(t.doc), (std::vector<int>{2, 1, 0}));
}

TEST(VemoDocLayers, PanelWritesChangeALayerInTheOrderAloneWithoutAStep) {
    struct Case {
        const char* name;
        std::function<void(CVemoDoc&, int)> write;
        std::function<int(const LayerRecord&)> read;
        // The value a new layer has, which layer 0 must still show after layer 1 was written, and
        // the value layer 1 must then show.
        int before, after;
    };
    const Case cases[] = {
        {"blend mode", [](CVemoDoc& d, int layer) { d.SetLayerBlendMode(layer, 7); },
         [](const LayerRecord& r) { return int(r.blendMode); }, 0, 7},
        {"transparency", [](CVemoDoc& d, int layer) { d.SetLayerTransparency(layer, 200); },
         [](const LayerRecord& r) { return int(r.transparency); }, 0, 200},
        {"visibility", [](CVemoDoc& d, int layer) { d.ToggleLayerVisibility(layer); },
         [](const LayerRecord& r) { return int(r.visible); }, 1, 0},
    };
    for (const Case& c : cases) {
        LayeredDocument t;
        ASSERT_TRUE(t.doc.AddLayer(0));
        ASSERT_TRUE(t.doc.AddLayer(1));
        // Slot 2 leaves the order, but its record can still be read, so a stray write to it would
        // show.
        ASSERT_TRUE(t.doc.DeleteLayer(2, false));
        ASSERT_EQ(slotOrder(t.doc), (std::vector<int>{0, 1})) << c.name;
        const int top = t.doc.History().Top();
        const int before = c.read(t.doc.State().layers[2]);
        c.write(t.doc, 2);
        c.write(t.doc, kNoLayer);
        EXPECT_EQ(c.read(t.doc.State().layers[2]), before) << c.name;
        c.write(t.doc, 1);
        EXPECT_EQ(c.read(t.doc.State().layers[1]), c.after) << c.name;
        EXPECT_EQ(c.read(t.doc.State().layers[0]), c.before) << c.name;
        EXPECT_EQ(t.doc.History().Top(), top) << c.name;
    }
    // The snapshots take the blend mode too, so restoring the layer from them keeps it.
    LayeredDocument t;
    ASSERT_TRUE(t.doc.AddLayer(0));
    t.doc.SetLayerBlendMode(1, 4);
    // The blend mode is held in three places: the live state and two snapshots. If a snapshot
    // still had the 0 of a new layer, the restore below would bring that back over the 4.
    EXPECT_EQ(t.doc.Committed().layers[1].blendMode, 4);
    EXPECT_EQ(t.doc.PreviewBase().layers[1].blendMode, 4);
    t.doc.RestoreCommittedLayer(false, 1);
    EXPECT_EQ(t.doc.State().layers[1].blendMode, 4);
}
