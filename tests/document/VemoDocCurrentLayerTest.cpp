/*
 * Drives a document through a fake frame and view to pin down two operations: changing the current
 * layer and saving in the native format. The layer tests share one fixture and read the outcome
 * from the document's state and from what the fakes recorded. The save test swaps in a writer
 * whose success can be switched, then looks at the directory, the file's bytes and the undo
 * history.
 */
#include "DocumentFakes.h"
#include "TestSupport.h"

#include "platform/Utf.h"
#include "res/CommandIds.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

namespace {

// The frame has to be declared before the document: members are built in declaration order, and
// the document's constructor takes the roles the frame hands out.
struct Document {
    Document() : doc(frame.DocumentRoles()) {
        frame.activeView = &view;
        view.document = &doc;
        MakeBlankDocument(doc, frame, 4, 4, 0xFFFFFF);
        doc.AddLayer(0);
        doc.SetCurrentLayer(0);
    }
    FakeFrame frame;
    FakeView view;
    CVemoDoc doc;
};

TEST(VemoDocCurrentLayer, TextLayersCannotBecomeCurrentDuringASelection) {
    Document t;
    DocumentFixture::State(t.doc).layers[1].kind = kLayerText;
    t.doc.SetSelectionActive(true);
    EXPECT_FALSE(t.doc.SetCurrentLayer(1));
    EXPECT_EQ(t.doc.CurLayer(), 0);
    EXPECT_EQ(t.frame.prompter.messages, std::vector<std::u16string>{
                                             u"현재는 [글] 혹은 [말풍선] 레이어. \n\r레이어창에서 다른 레이어 선택"});
    t.doc.SetSelectionActive(false);
    EXPECT_TRUE(t.doc.SetCurrentLayer(1));
    EXPECT_EQ(t.doc.CurLayer(), 1);
    EXPECT_FALSE(t.doc.SetCurrentLayer(-1));
}

TEST(VemoDocCurrentLayer, ChangesEvenWithoutAChildWindowButSaysSo) {
    Document t;
    t.frame.activeView = nullptr;
    // False here does not mean unchanged: the current layer still moves to 1, and only the missing
    // view is reported.
    EXPECT_FALSE(t.doc.SetCurrentLayer(1));
    EXPECT_EQ(t.doc.CurLayer(), 1);
}

TEST(VemoDocCurrentLayer, FitsTheMaskRestartsTheBlinkAndDropsAFreeTransformTool) {
    Document t;
    LayerRecord& big = DocumentFixture::State(t.doc).layers[1];
    big.width = 6;
    big.height = 5;
    // One byte per pixel, 6 x 5 = 30, so index 29 below is the last byte of the refitted mask and
    // lies beyond the 16 pixels of the 4 x 4 picture.
    big.alphaBytes = 30;
    big.posX = -1;
    t.doc.SetSelectionActive(true);
    t.frame.m_nCurTool = Cmd::kFreeTransformDistort;
    ASSERT_TRUE(t.doc.SetCurrentLayer(1));
    EXPECT_EQ(t.doc.State().maskWidth, 6);
    EXPECT_EQ(t.doc.State().maskBytes, 30);
    EXPECT_EQ(t.doc.State().maskX, -1);
    EXPECT_EQ(t.doc.State().selectionMask[29], 1);
    EXPECT_EQ(t.frame.m_nCurTool, -1);
    EXPECT_EQ(t.view.killedTimers, std::vector<int>{DocumentView::kBlinkTimer});
    ASSERT_FALSE(t.view.timers.empty());
    EXPECT_EQ(t.view.timers.back(), (std::pair<int, int>{DocumentView::kBlinkTimer, 100}));
}

// A native writer that writes part of a file and then fails or succeeds, as the real one
// may on a full disk.
class NativeWriterDoc : public CVemoDoc {
public:
    using CVemoDoc::CVemoDoc;
    bool WriteNativeFile(FILE* stream, std::u16string_view) override {
        ++writes;
        // Sampled before the first write, so the expected 3 * 2 * 4 = 24 bytes must be ready on
        // entry.
        compositeBytes = CompositeBuffer().size();
        std::fputs("\n41 0 0", stream);
        return succeed;
    }
    bool succeed = false;
    int writes = 0;
    size_t compositeBytes = 0;
};

TEST(VemoDocNativeSave, WritesAtomicallyWithTheCompositeInHand) {
    ScratchDir dir;
    const std::vector<uint8_t> old{'o', 'l', 'd'};
    WriteFileBytes(dir.File("a.vqd"), old);
    FakeFrame frame;
    NativeWriterDoc doc(frame.DocumentRoles());
    ASSERT_TRUE(MakeBlankDocument(doc, frame, 3, 2, 0));
    doc.PushUndo(u"레이어추가", 2, -1);
    DocumentFixture::State(doc).layers[0].posX = 0;
    const std::u16string path = Utf8ToUtf16(dir.File("a.vqd"));

    EXPECT_FALSE(doc.DoSave(&path, true));
    EXPECT_EQ(doc.writes, 1);
    EXPECT_EQ(doc.compositeBytes, size_t(3 * 2 * 4));
    // The old bytes and the single directory entry show that the partial output neither reached
    // the target nor stayed behind under another name.
    EXPECT_EQ(ReadFileBytes(dir.File("a.vqd")), old);
    EXPECT_EQ(dir.Entries().size(), 1u);
    EXPECT_TRUE(doc.HasHistory());

    doc.succeed = true;
    ASSERT_TRUE(doc.DoSave(&path, true));
    const std::vector<uint8_t> written = ReadFileBytes(dir.File("a.vqd"));
    EXPECT_EQ(std::string(written.begin(), written.end()), "\n41 0 0");
    EXPECT_FALSE(doc.HasHistory());
    EXPECT_EQ(dir.Entries().size(), 1u);
}

} // namespace
