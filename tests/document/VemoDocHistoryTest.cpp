#include "DocumentFakes.h"
#include "TestSupport.h"

#include "platform/Utf.h"

#include <gtest/gtest.h>

namespace {

struct HistoryDocument {
    HistoryDocument() : doc(frame) {
        frame.activeView = &view;
        frame.layerPanel = &panel;
        view.document = &doc;
    }
    FakeFrame frame;
    FakeView view;
    FakeLayerPanel panel;
    CVemoDoc doc;
};

// Paints every pixel of a layer in one colour and records the step, as a command does.
void paintLayer(CVemoDoc& doc, int layer, uint8_t value) {
    LayerRecord& r = doc.m_state.layers[layer];
    std::fill(r.colourRows.get(), r.colourRows.get() + r.colourBytes, value);
    std::fill(r.alphaPlane.get(), r.alphaPlane.get() + r.alphaBytes, uint8_t(255));
    ASSERT_TRUE(doc.SetCurrentLayer(layer));
    ASSERT_TRUE(doc.PushUndo(u"붓칠", 0, layer));
}

// A three-layer .vqd file of 4 x 3 whose layers are 10, 20 and 30 grey.
std::u16string threeLayerFile(const ScratchDir& dir) {
    HistoryDocument t;
    EXPECT_TRUE(MakeBlankDocument(t.doc, t.frame, 4, 3, 0x0A0A0A));
    EXPECT_TRUE(t.doc.AddLayer(0));
    EXPECT_TRUE(t.doc.AddLayer(1));
    paintLayer(t.doc, 1, 20);
    paintLayer(t.doc, 2, 30);
    const std::u16string path = Utf8ToUtf16(dir.File("three.vqd"));
    EXPECT_TRUE(t.doc.SaveToFile(path));
    return path;
}

TEST(VemoDocHistory, AVqdFileOpensWithItsLayersAndAFreshHistory) {
    ScratchDir dir;
    const std::u16string path = threeLayerFile(dir);
    HistoryDocument t;
    ASSERT_TRUE(t.doc.OnOpenDocument(path));
    EXPECT_EQ(t.doc.GetLayerCount(), 3);
    EXPECT_EQ(t.doc.m_nCurLayer, t.doc.m_nHeadLayer);
    EXPECT_EQ(t.doc.m_state.layers[t.doc.m_nHeadLayer].kind, kLayerPicture);
    EXPECT_EQ(t.doc.History().Position(), 0);
    EXPECT_EQ(t.doc.StepName(0), u"Opening....");
    EXPECT_EQ(LayerPixel(t.doc, 2, 3, 2), (std::vector<uint8_t>{30, 30, 30}));
    EXPECT_FALSE(t.doc.OnUpdateEditUndo());
    EXPECT_FALSE(t.doc.OnUpdateEditRedo());

    HistoryDocument bad;
    WriteFileBytes(dir.File("bad.vqd"), {'\n', '4', '0', ' ', '0', ' ', '0'});
    EXPECT_FALSE(bad.doc.OnOpenDocument(Utf8ToUtf16(dir.File("bad.vqd"))));
    EXPECT_EQ(bad.frame.prompter.messages, std::vector<std::u16string>{u"VQD 형식의 버전이 상이함"});
}

TEST(VemoDocHistory, UndoBringsBackADeletedLayerAndAnEditsPixels) {
    ScratchDir dir;
    const std::u16string path = threeLayerFile(dir);
    HistoryDocument t;
    ASSERT_TRUE(t.doc.OnOpenDocument(path));
    paintLayer(t.doc, 0, 99);
    ASSERT_TRUE(t.doc.SetCurrentLayer(2));
    ASSERT_TRUE(t.doc.DeleteLayer(2, true));
    ASSERT_EQ(t.doc.GetLayerCount(), 2);
    EXPECT_TRUE(t.doc.OnUpdateEditUndo());

    ASSERT_TRUE(t.doc.OnEditUndo());
    ASSERT_EQ(t.doc.GetLayerCount(), 3);
    EXPECT_EQ(LayerPixel(t.doc, 2, 0, 0), (std::vector<uint8_t>{30, 30, 30}));
    EXPECT_EQ(LayerPixel(t.doc, 0, 0, 0), (std::vector<uint8_t>{99, 99, 99}));
    EXPECT_TRUE(t.doc.OnUpdateEditRedo());

    ASSERT_TRUE(t.doc.OnEditUndo());
    EXPECT_EQ(LayerPixel(t.doc, 0, 0, 0), (std::vector<uint8_t>{10, 10, 10}));
    EXPECT_EQ(t.doc.History().Position(), 0);
    EXPECT_FALSE(t.doc.OnEditUndo());
    // Each move brings the committed snapshot along, so a cancelled preview finds it.
    t.doc.m_state.layers[0].colourRows[0] = 1;
    t.doc.RestoreCommittedLayer(false, 0);
    EXPECT_EQ(LayerPixel(t.doc, 0, 0, 0), (std::vector<uint8_t>{10, 10, 10}));

    ASSERT_TRUE(t.doc.OnEditRedo());
    EXPECT_EQ(LayerPixel(t.doc, 0, 0, 0), (std::vector<uint8_t>{99, 99, 99}));
    EXPECT_NE(t.doc.GetTitle().find(u"REDO : 언두리스트(Top 1) (0) Opening.... (1) 붓칠"), std::u16string::npos)
        << Utf16ToUtf8(t.doc.GetTitle());
    ASSERT_TRUE(t.doc.OnEditRedo());
    EXPECT_EQ(t.doc.GetLayerCount(), 2);
    EXPECT_FALSE(t.doc.OnUpdateEditRedo());
    EXPECT_TRUE(t.panel.undoEnabled);
    EXPECT_FALSE(t.panel.redoEnabled);
}

TEST(VemoDocHistory, NothingMovesWithoutAnActiveView) {
    HistoryDocument t;
    ASSERT_TRUE(MakeBlankDocument(t.doc, t.frame, 4, 3, 0x0A0A0A));
    paintLayer(t.doc, 0, 50);
    t.frame.activeView = nullptr;
    EXPECT_FALSE(t.doc.OnEditUndo());
    EXPECT_EQ(t.doc.History().Position(), 1);
    EXPECT_EQ(LayerPixel(t.doc, 0, 0, 0), (std::vector<uint8_t>{50, 50, 50}));
}

TEST(VemoDocHistory, TheRestoreBrushPaintsFromTheLayerOneStepBack) {
    HistoryDocument t;
    ASSERT_TRUE(MakeBlankDocument(t.doc, t.frame, 4, 3, 0x0A0A0A));
    EXPECT_FALSE(t.doc.OnRestoreBrush());
    paintLayer(t.doc, 0, 50);
    ASSERT_TRUE(t.doc.OnRestoreBrush());
    EXPECT_EQ(t.frame.m_nCurTool, 4660);
    ASSERT_NE(t.doc.m_pBrushSource.rows, nullptr);
    EXPECT_EQ(t.doc.m_pBrushSource.width, 4);
    EXPECT_EQ(t.doc.m_pBrushSource.rowBytes, 12);
    EXPECT_EQ(t.doc.m_pBrushSource.rows[0], 10);

    // A layer that one step back had another size (none at all) cannot paint from it.
    ASSERT_TRUE(t.doc.AddLayer(0));
    EXPECT_FALSE(t.doc.OnRestoreBrush());
    EXPECT_EQ(t.frame.prompter.messages.back(), u"바로 전과 현재 이미지의 크기가 상이하여 적용 불가");
}

} // namespace
