/*
 * Checks how pixel edits, committed snapshots and preview snapshots move data between a layer and
 * the document's work buffers. An edit is a bracket: BeginEdit fills the work colour and alpha
 * from a layer, the test writes there, and EndEdit copies them back and may redraw. Restores go
 * the other way, from a snapshot into the live layer, and need an active view. Further tests cover
 * the record copy by itself and the revision marks that tell the views' caches which layer
 * changed. Nearly all of it runs on one fixture whose two layers differ in size, so a buffer sized
 * for the wrong layer shows up.
 */
#include "CraftedLinks.h"
#include "DocumentFakes.h"
#include "TestSupport.h"

#include "document/StateCopy.h"
#include "image/LayerStack.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <numeric>

namespace {

// A null plane gives an empty vector, so two layers that both lack a plane compare equal. For a
// non-null plane the count must not exceed its size.
std::vector<uint8_t> copiedBytes(const uint8_t* data, int count) {
    return data ? std::vector<uint8_t>(data, data + count) : std::vector<uint8_t>{};
}

// Covers the record's stored fields only. Planes live outside these bytes, as copies with buffers
// at other addresses are expected to match here, so the tests compare the planes separately.
std::vector<uint8_t> storedRecordBytes(const LayerRecord& r) {
    std::vector<uint8_t> bytes(LayerRecord::kStoredBytes);
    r.Store(bytes.data());
    return bytes;
}

// A 4 x 3 picture (colour rows 12 x 3 = 36 bytes, alpha 12) with a 6 x 6 text layer in
// slot 1 above it, whose alpha plane is 36 bytes.
struct TwoLayerDocument {
    TwoLayerDocument() : doc(frame.DocumentRoles()) {
        frame.activeView = &view;
        view.document = &doc;
        MakeBlankDocument(doc, frame, 4, 3, 0x102030);
        LayerStack::InitArgs text;
        text.slot = 1;
        text.width = 6;
        text.height = 6;
        text.canvasWidth = 4;
        text.canvasHeight = 3;
        text.kind = kLayerText;
        text.alphaFill = 0;
        EXPECT_TRUE(doc.Layers().InitLayer(text));
        LayerRecord& r = DocumentFixture::State(doc).layers[1];
        r.inUse = 1;
        r.visible = 1;
        // The order is a doubly linked list, so both ends are set: layer 1 points back to 0 and
        // layer 0 points on to 1.
        SetPrevLink(r, 0);
        SetNextLink(DocumentFixture::State(doc).layers[0], 1);
        // With 36 bytes the largest value is 35 * 7 = 245, so nothing wraps and every byte is
        // different; a shifted or shortened copy cannot pass as equal.
        for (int i = 0; i < r.alphaBytes; ++i) r.alphaPlane[i] = uint8_t(i * 7);
        // The length counts the whole buffer, two characters and two zeros, not just the visible
        // text.
        r.textLength = 4;
        r.textBuffer.reset(new char16_t[4]{u'글', u'자', 0, 0});
    }
    FakeFrame frame;
    FakeView view;
    CVemoDoc doc;
};

TEST(VemoDocEdit, BracketOnALayerOfOtherAlphaSizeReallocatesTheWorkAlpha) {
    TwoLayerDocument t;
    // Layer 0's colour size and layer 1's alpha size are both 36. A size check that mixed up the
    // two would see no change and leave a work alpha of 12 bytes to receive 36.
    ASSERT_EQ(t.doc.State().layers[0].colourBytes, 36);
    ASSERT_EQ(t.doc.State().layers[1].alphaBytes, 36);
    ASSERT_TRUE(t.doc.BeginEdit(0));
    ASSERT_TRUE(t.doc.EndEdit(0, false));
    EXPECT_EQ(t.doc.State().workAlphaBytes, 12);

    ASSERT_TRUE(t.doc.BeginEdit(1));
    EXPECT_EQ(t.doc.State().workSize, 36);
    EXPECT_EQ(t.doc.State().workAlphaBytes, 36);
    const LayerRecord& text = t.doc.State().layers[1];
    EXPECT_EQ(copiedBytes(t.doc.State().workAlpha.get(), 36), copiedBytes(text.alphaPlane.get(), 36));
}

TEST(VemoDocEdit, EndEditForALayerOfOtherSizesChangesNothing) {
    TwoLayerDocument t;
    const std::vector<uint8_t> before = copiedBytes(t.doc.State().layers[1].alphaPlane.get(), 36);
    ASSERT_TRUE(t.doc.BeginEdit(0));
    t.doc.State().workAlpha[0] = 99;
    // The work alpha still has layer 0's 12 bytes while layer 1 needs 36, so the copy is refused
    // as a whole, and the requested redraw does not happen either.
    EXPECT_FALSE(t.doc.EndEdit(1, true));
    EXPECT_EQ(copiedBytes(t.doc.State().layers[1].alphaPlane.get(), 36), before);
    EXPECT_EQ(t.view.invalidations, 0);
    // Slots outside the layer table are refused. The -2 matters because -1 is accepted as a slot
    // argument, as the next test shows, and other negative values are not.
    EXPECT_FALSE(t.doc.BeginEdit(40));
    EXPECT_FALSE(t.doc.EndEdit(-2, false));
}

TEST(VemoDocEdit, EndEditCopiesBackResetsProgressAndRedrawsOnlyWithAView) {
    TwoLayerDocument t;
    // Here -1 stands for slot 0, which is where the edited bytes are looked for below.
    ASSERT_TRUE(t.doc.BeginEdit(-1));
    t.doc.State().workColour[5] = 1;
    t.doc.State().workAlpha[2] = 2;
    // Drops whatever was recorded so far, so the single 0 expected below can only come from
    // EndEdit.
    t.frame.progress.values.clear();
    EXPECT_TRUE(t.doc.EndEdit(-1, true));
    EXPECT_EQ(t.view.invalidations, 1);
    EXPECT_EQ(t.frame.progress.values, std::vector<int>{0});
    EXPECT_EQ(t.doc.State().layers[0].colourRows[5], 1);
    EXPECT_EQ(t.doc.State().layers[0].alphaPlane[2], 2);

    t.frame.activeView = nullptr;
    ASSERT_TRUE(t.doc.BeginEdit(-1));
    t.doc.State().workColour[5] = 3;
    // The copy is made; only the redraw is missing.
    EXPECT_FALSE(t.doc.EndEdit(-1, true));
    EXPECT_EQ(t.doc.State().layers[0].colourRows[5], 3);
}

TEST(VemoDocEdit, CommittedRestoreKeepsLiveSettingsAndTakesTheRest) {
    TwoLayerDocument t;
    LayerRecord& r = DocumentFixture::State(t.doc).layers[1];
    std::u16string_view committedName = u"글 레이어";
    // Copies five characters without a terminator. The later comparison reads the name up to the
    // first zero, so it relies on the rest of the array being zero.
    std::copy(committedName.begin(), committedName.end(), r.name);
    r.blendMode = 3;
    r.shadowSize = 5;
    r.shadowColour = 0x112233;
    r.fontHeight = 40;
    r.textColour = 0x00FF00;
    t.doc.CommitLayer(1);
    ASSERT_TRUE(t.doc.MaterializeCommitted(1));
    // Taken while the live layer still equals the commit; after the changes below it could no
    // longer serve as the reference.
    const std::vector<uint8_t> committedAlpha = copiedBytes(r.alphaPlane.get(), r.alphaBytes);

    // The user hides the layer, fades it, and a preview changes everything else.
    r.visible = 0;
    r.transparency = 120;
    r.kind = kLayerBalloon;
    r.blendMode = 6;
    r.shadowSize = 0;
    r.fontHeight = 12;
    r.textColour = 0;
    r.name[0] = u'X';
    r.alphaPlane[7] = 0;
    r.textBuffer[0] = u'x';
    t.doc.RestoreCommittedLayer(true, 1);

    // Visibility, transparency, kind and both links keep their live values. The name, blend mode,
    // shadow, font and text settings, alpha plane and text come back from the commit.
    EXPECT_EQ(r.visible, 0);
    EXPECT_EQ(r.transparency, 120);
    EXPECT_EQ(r.kind, kLayerBalloon);
    EXPECT_EQ(r.PrevLayer(), 0);
    EXPECT_EQ(r.NextLayer(), kNoLayer);
    EXPECT_EQ(std::u16string(r.name), committedName);
    EXPECT_EQ(r.blendMode, 3);
    EXPECT_EQ(r.shadowSize, 5);
    EXPECT_EQ(r.shadowColour, 0x112233u);
    EXPECT_EQ(r.fontHeight, 40);
    EXPECT_EQ(r.textColour, 0x00FF00u);
    EXPECT_EQ(copiedBytes(r.alphaPlane.get(), r.alphaBytes), committedAlpha);
    EXPECT_EQ(std::u16string(r.textBuffer.get(), 2), u"글자");
    EXPECT_EQ(t.view.invalidations, 1);
    // The restored layer is in the work buffers for the next preview.
    EXPECT_EQ(copiedBytes(t.doc.State().workAlpha.get(), r.alphaBytes), committedAlpha);
}

TEST(VemoDocEdit, CancelledPreviewLeavesTheLayerByteIdentical) {
    TwoLayerDocument t;
    t.doc.PushUndo(u"레이어추가", 2, 1);  // a step commits every layer
    const LayerRecord& r = t.doc.State().layers[0];
    // These are copies, while r refers to the live record, so the comparisons at the end read the
    // layer as the last restore left it.
    const std::vector<uint8_t> record = storedRecordBytes(r);
    const std::vector<uint8_t> colour = copiedBytes(r.colourRows.get(), r.colourBytes);
    const std::vector<uint8_t> alpha = copiedBytes(r.alphaPlane.get(), r.alphaBytes);
    const std::vector<uint8_t> effect = copiedBytes(r.effectPlane.get(), r.alphaBytes);

    // Each run starts from the committed pixels, as a preview does when a setting changes. The
    // fills differ (0, 1, 2), and the last run leaves the layer changed, so the final restore has
    // real work to do.
    for (int run = 0; run < 3; ++run) {
        t.doc.RestoreCommittedLayer(false, 0);
        ASSERT_TRUE(t.doc.BeginEdit(0));
        std::memset(t.doc.State().workColour.get(), run, 36);
        std::memset(t.doc.State().workAlpha.get(), 9, 12);
        ASSERT_TRUE(t.doc.EndEdit(0, true));
    }
    // Written straight into the layer, because the runs above fill only the work colour and alpha
    // and would leave the effect plane unproven.
    t.doc.State().layers[0].effectPlane[3] = 50;
    t.doc.RestoreCommittedLayer(true, 0);
    EXPECT_EQ(storedRecordBytes(r), record);
    EXPECT_EQ(copiedBytes(r.colourRows.get(), r.colourBytes), colour);
    EXPECT_EQ(copiedBytes(r.alphaPlane.get(), r.alphaBytes), alpha);
    EXPECT_EQ(copiedBytes(r.effectPlane.get(), r.alphaBytes), effect);
}

// A restore into planes of the snapshot's sizes writes into the layer's own buffers; a
// layer that grew since gets new ones. Either way the planes equal the snapshot's.
TEST(VemoDocEdit, RestoreWritesIntoTheLayersOwnPlanesOfTheSameSize) {
    TwoLayerDocument t;
    t.doc.PushUndo(u"레이어추가", 2, 1);
    ASSERT_TRUE(t.doc.MaterializeCommitted(0));
    LayerRecord& r = DocumentFixture::State(t.doc).layers[0];
    const std::vector<uint8_t> colour = copiedBytes(r.colourRows.get(), r.colourBytes);
    const std::vector<uint8_t> alpha = copiedBytes(r.alphaPlane.get(), r.alphaBytes);
    // Kept only to compare addresses. If the restore replaced the buffers these would dangle, so
    // they must not be read through.
    const uint8_t* ownColour = r.colourRows.get();
    const uint8_t* ownAlpha = r.alphaPlane.get();
    // Flipping bits with a non-zero mask changes the byte whatever it held, so the restore cannot
    // pass by coincidence.
    r.colourRows[5] ^= 0xFF;
    r.alphaPlane[7] ^= 0x0F;
    r.effectPlane[2] = 9;
    t.doc.RestoreCommittedLayer(true, 0);
    EXPECT_EQ(r.colourRows.get(), ownColour);
    EXPECT_EQ(r.alphaPlane.get(), ownAlpha);
    EXPECT_EQ(copiedBytes(r.colourRows.get(), r.colourBytes), colour);
    EXPECT_EQ(copiedBytes(r.alphaPlane.get(), r.alphaBytes), alpha);
    EXPECT_EQ(r.effectPlane[2], 0);

    // The layer grown to 5 x 3 comes back at 4 x 3 with planes of that size.
    LayerStack::InitArgs grown;
    grown.slot = 0;
    // The alpha grows from 4 x 3 = 12 to 5 x 3 = 15 bytes, so the sizes no longer match the
    // snapshot's.
    grown.width = 5;
    grown.height = 3;
    grown.canvasWidth = 4;
    grown.canvasHeight = 3;
    grown.alphaFill = 7;
    ASSERT_TRUE(t.doc.Layers().InitLayer(grown));
    DocumentFixture::State(t.doc).layers[0].inUse = 1;
    t.doc.RestoreCommittedLayer(true, 0);
    EXPECT_EQ(r.width, 4);
    EXPECT_EQ(copiedBytes(r.colourRows.get(), r.colourBytes), colour);
    EXPECT_EQ(copiedBytes(r.alphaPlane.get(), r.alphaBytes), alpha);
}

TEST(VemoDocEdit, PreviewBaseIsASnapshotOfItsOwn) {
    TwoLayerDocument t;
    t.doc.CommitLayer(0);
    ASSERT_TRUE(t.doc.MaterializeCommitted(0));
    // Three values tell the states apart: the commit has the blank picture's colour, whose bytes
    // are 16, 32 and 48, the preview base has 77, and the live layer then gets 1.
    t.doc.State().layers[0].colourRows[0] = 77;
    t.doc.SavePreviewBase(0);
    t.doc.State().layers[0].colourRows[0] = 1;
    t.doc.RestorePreviewBase(false, 0);
    EXPECT_EQ(t.doc.State().layers[0].colourRows[0], 77);
    t.doc.CancelToolPreview();
    // Cancelling must not stop at the preview base, so 77 has to be gone.
    EXPECT_NE(t.doc.State().layers[0].colourRows[0], 77);
    EXPECT_EQ(t.doc.PathPoints(), 0);
}

TEST(VemoDocEdit, RestoresDoNothingWithoutAViewOrOutsideTheOrder) {
    TwoLayerDocument t;
    t.doc.CommitLayer(0);
    t.doc.State().layers[0].colourRows[0] = 5;
    t.frame.activeView = nullptr;
    t.doc.RestoreCommittedLayer(true, 0);
    EXPECT_EQ(t.doc.State().layers[0].colourRows[0], 5);

    t.frame.activeView = &t.view;
    // Slot 7 is in no order and was never committed.
    t.doc.RestoreCommittedLayer(true, 7);
    // Now the slot is in use and linked after layer 1, which leaves the absent commit as the only
    // reason to do nothing. No planes may appear and no redraw may be asked for.
    DocumentFixture::State(t.doc).layers[7].inUse = 1;
    SetNextLink(DocumentFixture::State(t.doc).layers[1], 7);
    t.doc.RestoreCommittedLayer(true, 7);
    EXPECT_EQ(t.doc.State().layers[7].colourRows, nullptr);
    EXPECT_EQ(t.view.invalidations, 0);
}

TEST(StateCopy, CopiesEveryBufferOfALayerIntoItsOwn) {
    TwoLayerDocument t;
    const ImageState& s = t.doc.State();
    // Slot 0 is the picture, slot 1 the text layer and slot 2 an empty record without planes.
    for (int slot : {0, 1, 2}) {
        SCOPED_TRACE(slot);
        LayerRecord a;
        const LayerRecord& b = s.layers[slot];
        ASSERT_TRUE(CopyLayerRecord(a, b));
        EXPECT_EQ(storedRecordBytes(a), storedRecordBytes(b));
        // For the empty slot both pointers are null and therefore equal, so the check for separate
        // buffers applies only where there is a plane.
        if (b.alphaPlane) {
            EXPECT_NE(a.alphaPlane.get(), b.alphaPlane.get());
        }
        EXPECT_EQ(copiedBytes(a.colourRows.get(), a.colourBytes), copiedBytes(b.colourRows.get(), b.colourBytes));
        EXPECT_EQ(copiedBytes(a.alphaPlane.get(), a.alphaBytes), copiedBytes(b.alphaPlane.get(), b.alphaBytes));
        EXPECT_EQ(copiedBytes(a.effectPlane.get(), a.alphaBytes), copiedBytes(b.effectPlane.get(), b.alphaBytes));
    }
    LayerRecord text;
    ASSERT_TRUE(CopyLayerRecord(text, s.layers[1]));
    EXPECT_NE(text.textBuffer.get(), s.layers[1].textBuffer.get());
    EXPECT_EQ(std::u16string(text.textBuffer.get(), 2), u"글자");
    LayerRecord empty;
    ASSERT_TRUE(CopyLayerRecord(empty, s.layers[2]));
    EXPECT_EQ(empty.colourRows, nullptr);
}

TEST(StateCopy, UpdatingAnEarlierCopyEqualsAFreshOne) {
    // A snapshot copy reuses the buffers it has when the sizes still match; the result
    // must be the same as a copy into an empty record, whatever changed in between.
    TwoLayerDocument t;
    LayerRecord earlier;
    ASSERT_TRUE(CopyLayerRecord(earlier, t.doc.State().layers[1]));
    // Remembered to prove that the second copy writes into the same buffer instead of allocating
    // one.
    const uint8_t* reused = earlier.colourRows.get();
    LayerRecord& live = DocumentFixture::State(t.doc).layers[1];
    live.colourRows[5] ^= 0xFF;
    live.alphaPlane[35] = 17;
    live.textBuffer[0] = u'말';
    live.posX = 3;
    ASSERT_TRUE(CopyLayerRecord(earlier, live));
    LayerRecord fresh;
    ASSERT_TRUE(CopyLayerRecord(fresh, live));
    EXPECT_EQ(earlier.colourRows.get(), reused);
    EXPECT_EQ(storedRecordBytes(earlier), storedRecordBytes(fresh));
    EXPECT_EQ(copiedBytes(earlier.colourRows.get(), earlier.colourBytes), copiedBytes(fresh.colourRows.get(), fresh.colourBytes));
    EXPECT_EQ(copiedBytes(earlier.alphaPlane.get(), earlier.alphaBytes), copiedBytes(fresh.alphaPlane.get(), fresh.alphaBytes));
    EXPECT_EQ(copiedBytes(earlier.effectPlane.get(), earlier.alphaBytes), copiedBytes(fresh.effectPlane.get(), fresh.alphaBytes));
    EXPECT_EQ(std::u16string(earlier.textBuffer.get(), 2), u"말자");

    // Other sizes get new buffers of the new sizes.
    LayerRecord other;
    // The record first holds the picture's 12 alpha bytes and then has to take the text layer's
    // 36, so keeping the old buffer would overrun it.
    ASSERT_TRUE(CopyLayerRecord(other, t.doc.State().layers[0]));
    ASSERT_TRUE(CopyLayerRecord(other, live));
    EXPECT_EQ(copiedBytes(other.alphaPlane.get(), other.alphaBytes), copiedBytes(fresh.alphaPlane.get(), fresh.alphaBytes));
    EXPECT_NE(other.textBuffer, nullptr);
}

} // namespace

// The views' composite caches learn of a change from the marks: every way the document
// writes a layer's pixels marks that layer, and a repaint of all views marks everything.
TEST(VemoDocEdit, EveryWriteOfALayerMarksItForTheViewsCaches) {
    TwoLayerDocument t;
    ImageState& s = DocumentFixture::State(t.doc);
    struct Case {
        const char* name;
        // ASSERT_TRUE returns from the enclosing function, which here is the lambda. A failed step
        // therefore ends that write alone, and the loop still checks the marks and goes on to the
        // next case.
        std::function<void()> write;
        int layer;  // kNoLayer: the whole state
    };
    const Case cases[] = {
        {"whole bracket", [&] { ASSERT_TRUE(t.doc.BeginEdit(1)); ASSERT_TRUE(t.doc.EndEdit(1, false)); }, 1},
        {"area bracket",
         [&] {
             // The bracket is opened and closed with the same layer and the same rectangle, which
             // lies inside the 6 x 6 layer.
             ASSERT_TRUE(t.doc.BeginEditArea(1, Rect{1, 1, 3, 3}));
             ASSERT_TRUE(t.doc.EndEditArea(1, Rect{1, 1, 3, 3}, false));
         },
         1},
        {"committed restore", [&] { t.doc.CommitLayer(0); t.doc.RestoreCommittedLayer(false, 0); }, 0},
        {"repaint of all views", [&] { t.doc.UpdateAllViews(0); }, kNoLayer},
    };
    for (const Case& c : cases) {
        // Noted afresh for each case, since the cases run one after another on the same document
        // and earlier marks remain.
        const uint64_t generation = s.generation;
        const auto revisions = s.layerRevision;
        c.write();
        if (c.layer == kNoLayer) {
            EXPECT_NE(s.generation, generation) << c.name;
        } else {
            EXPECT_NE(s.layerRevision[size_t(c.layer)], revisions[size_t(c.layer)]) << c.name;
            // With two layers, 1 - layer is the other one: 0 for 1 and 1 for 0. Its mark must stay
            // put, or a view would rebuild more than the edit touched.
            EXPECT_EQ(s.layerRevision[size_t(1 - c.layer)], revisions[size_t(1 - c.layer)]) << c.name;
        }
    }
}
