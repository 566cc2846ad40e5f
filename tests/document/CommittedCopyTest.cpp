/*
 * Checks that a cancel can restore a layer after it was written in different ways. Each case
 * builds a fresh document with one committed noisy layer, saves its bytes, lets one writer change
 * the layer, and then restores it. The saved bytes must differ after the write and match after the
 * restore.
 */
#include "DocumentFakes.h"

#include "document/VemoDoc.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <vector>

namespace {

// Some cases index the planes with this width: 3 * 40 + 4 is column 4 of row 3, inside the area
// bracket they open.
constexpr int kCopyWidth = 40;
constexpr int kCopyHeight = 30;

// What a restore must give back: the layer's size and the bytes of its three planes.
struct CommittedBytes {
    int32_t width = 0, height = 0;
    std::vector<uint8_t> colour, alpha, effect;
    friend bool operator==(const CommittedBytes&, const CommittedBytes&) = default;
};

// A null plane becomes an empty vector, so a layer without an effect plane differs from one whose
// effect plane exists. The effect plane has no length of its own here and is read with the alpha
// plane's.
CommittedBytes committedBytesOf(const LayerRecord& r) {
    auto bytes = [](const PlaneBytes& p, int64_t n) {
        return p ? std::vector<uint8_t>(p.get(), p.get() + n) : std::vector<uint8_t>{};
    };
    return {r.width, r.height, bytes(r.colourRows, r.colourBytes), bytes(r.alphaPlane, r.alphaBytes),
            bytes(r.effectPlane, r.alphaBytes)};
}

// A half-transparent noisy layer, committed by a step of the history.
struct CommittedDocument {
    CommittedDocument() : doc(frame.DocumentRoles()) {
        frame.activeView = &view;
        view.document = &doc;
        EXPECT_TRUE(MakeBlankDocument(doc, frame, kCopyWidth, kCopyHeight, 0xFFFFFF));
        LayerRecord& r = DocumentFixture::State(doc).layers[doc.CurLayer()];
        PaintNoise(r, 5);
        // Alpha of 128 lets a writer that sets full opacity, or clears it, show up in the
        // comparison.
        std::fill(r.alphaPlane.get(), r.alphaPlane.get() + r.alphaBytes, uint8_t(128));
        // Commits the bytes written above. Without this step a restore would go back to the blank
        // white layer.
        EXPECT_TRUE(doc.PushUndo(u"붓칠", 0, doc.CurLayer()));
    }
    FakeFrame frame;
    FakeView view;
    CVemoDoc doc;
};

// The committed copy shares the layer's planes until something writes them; every writer,
// the bracket's and the routines that write the layer's own planes beside it, leaves the
// copy as it was committed, so that a cancel gives the layer back.
TEST(CommittedCopy, EveryWriterOfTheLayerLeavesTheCommittedLayerForTheRestore) {
    const struct {
        const char* what;
        std::function<void(CVemoDoc&, FakeFrame&)> write;
    } cases[] = {
        {"an edit bracket",
         [](CVemoDoc& d, FakeFrame&) {
             ASSERT_TRUE(d.BeginEdit(0));
             // Flipping the bits with XOR changes the byte whatever the noise put there.
             d.State().workColour[7] ^= 0xFF;
             ASSERT_TRUE(d.EndEdit(0, false));
         }},
        {"an area bracket",
         [](CVemoDoc& d, FakeFrame&) {
             const Rect area{2, 2, 9, 9};
             ASSERT_TRUE(d.BeginEditArea(0, area));
             d.State().workAlpha[3 * kCopyWidth + 4] = 9;
             ASSERT_TRUE(d.EndEditArea(0, area, false));
         }},
        {"the fill, which sets the layer's alpha",
         [](CVemoDoc& d, FakeFrame& f) {
             f.m_crForeground = 0x00336699;
             f.m_nToolOption1 = 255;
             f.m_nToolFeather = 0;
             EXPECT_TRUE(d.FloodFill(Point{5, 5}));
         }},
        {"the erase of a selection",
         [](CVemoDoc& d, FakeFrame&) {
             d.SetSelectionActive(true);
             d.EraseSelection();
         }},
        {"the threshold, which carries its error through the layer's rows",
         [](CVemoDoc& d, FakeFrame&) { d.ApplyThreshold(128, 0); }},
        {"a shadow, drawn into the effect plane",
         [](CVemoDoc& d, FakeFrame&) {
             LayerRecord& r = DocumentFixture::State(d).layers[0];
             r.shadowSize = 4;
             r.shadowStrength = 200;
             EXPECT_TRUE(d.ApplyLayerEffect());
         }},
        {"a preview's growth of the layer",
         [](CVemoDoc& d, FakeFrame&) { ASSERT_TRUE(d.GrowCurrentLayer(12, -7, false)); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CommittedDocument t;
        ASSERT_EQ(t.doc.CurLayer(), 0);
        const CommittedBytes committed = committedBytesOf(t.doc.State().layers[0]);
        c.write(t.doc, t.frame);
        // A failed ASSERT inside a case returns only from its lambda, so the loop has to stop the
        // test itself.
        if (HasFatalFailure()) return;
        // Guards against a case that wrote nothing, for which the restore check would pass without
        // proving a thing.
        ASSERT_NE(committedBytesOf(t.doc.State().layers[0]), committed);
        t.doc.RestoreCommittedLayer(false, 0);
        EXPECT_EQ(committedBytesOf(t.doc.State().layers[0]), committed);
    }
}

} // namespace
