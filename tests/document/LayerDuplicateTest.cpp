/*
 * Builds pairs of identical small documents, duplicates a layer in one and copies and pastes it in
 * the other, then compares layers, committed copies, mask, history and tool. DuplicateDocument
 * wires the fakes to a real document and fills layer 1 from a case; its made flag has to be
 * checked before anything else is read. Two further tests use single documents: one compares a
 * shadowed layer's duplicate with pixels the effect code renders, the other compares a refused
 * duplicate with a snapshot taken before the command.
 */
#include "DocumentFakes.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

// The layer duplicate gives what a copy of the layer pasted back would give, without the
// clipboard: the twin of each document below runs that copy and paste.

namespace {

// fill() tests only for kText, kRaster and kShadowed by name, so kPartialAlpha is the raster
// picture with graded alpha and nothing more. kShadowed gets the same graded alpha plus a shadow.
enum class DuplicateSource { kRaster, kPartialAlpha, kShadowed, kText };

struct DuplicateCase {
    const char* name;
    DuplicateSource source;
    bool selection;
};

// The refusal test takes entry 0 by index and counts on a raster layer without a selection, so
// keep that entry first. The shadowed source is built by its own test.
const DuplicateCase kDuplicateCases[] = {
    {"raster", DuplicateSource::kRaster, false},
    {"raster, selection", DuplicateSource::kRaster, true},
    {"partial alpha", DuplicateSource::kPartialAlpha, false},
    {"partial alpha, selection", DuplicateSource::kPartialAlpha, true},
    {"text", DuplicateSource::kText, false},
};

// What the person had copied before: a block of another program.
std::vector<uint8_t> earlierCopy() {
    // A bitmap header of 40 bytes for a picture 2 wide and 1 high at 24 bits, followed by its
    // single row.
    ByteWriter w;
    w.U32(40).U32(2).U32(1).U16(1).U16(24).U32(0).U32(8).U32(2835).U32(2835).U32(0).U32(0);
    // Two pixels of three bytes make 6, and rows are padded to a multiple of four, hence the two
    // zeros and the image size of 8 in the header.
    w.U8(1).U8(2).U8(3).U8(4).U8(5).U8(6).U8(0).U8(0);
    return w.Data();
}

// A 12 x 9 white picture with layer 1 over it, current, and one history step.
struct DuplicateDocument {
    explicit DuplicateDocument(const DuplicateCase& c) : doc(frame.DocumentRoles()) {
        frame.activeView = &view;
        frame.layerPanel = &panel;
        view.document = &doc;
        doc.AddView(&view);
        // The && keeps fill() from touching layers of a document that could not be made; made is
        // true only when both steps succeed.
        made = MakeBlankDocument(doc, frame, 12, 9, 0xFFFFFF, u"그림") && fill(c);
        frame.clipboard.block = earlierCopy();
        // Two bytes for a 2 x 1 mask, with a value the tests can recognise: the duplicate has to
        // leave it as it is, just like the clipboard block.
        frame.m_pCopyMask.assign(2, 77);
        frame.m_nCopyMaskWidth = 2;
        frame.m_nCopyMaskHeight = 1;
        frame.m_nToolFeather = 2;
        // Starting from the brush makes the later check for the move tool meaningful, since the
        // command itself has to change the tool.
        frame.m_nCurTool = Cmd::kBrush;
    }

    // Returns false at the first step that fails, which leaves made false. Both branches write
    // straight into the live state of slot 1, and the undo step is pushed only after that.
    bool fill(const DuplicateCase& c) {
        if (c.source == DuplicateSource::kText) {
            // The lines below edit slot 1 directly, so any other slot number counts as a failure.
            if (AddTestTextLayer(doc) != 1) return false;
            LayerRecord& t = DocumentFixture::State(doc).layers[1];
            t.textLength = 3;
            // Three characters and no terminator, so the text can only be read together with
            // textLength; expectSameLayer does it that way.
            t.textBuffer.reset(new char16_t[3]{u'글', u'자', u'!'});
            t.fontHeight = 30;
            t.textX = 2;
            t.textY = 1;
            t.lineSpacing = 15;
            t.widthPercent = 80;
            t.boxX = 1;
            std::copy_n(u"나눔고딕", 4, t.fontFace);
        } else {
            doc.OnLayerAdd();
            LayerRecord& r = DocumentFixture::State(doc).layers[1];
            for (int y = 0; y < r.height; ++y)
                for (int x = 0; x < r.width; ++x) {
                    // Colour rows are rowBytes apart, which may be more than width * 3, while the
                    // alpha plane is packed at width bytes a row.
                    uint8_t* p = r.colourRows.get() + y * r.rowBytes + x * 3;
                    // The three channels follow different formulas so that swapped channels or
                    // shifted pixels show up: x = 3, y = 2 gives 62, 63 and 42.
                    p[0] = uint8_t(20 * x + y);
                    p[1] = uint8_t(30 * y + x);
                    p[2] = uint8_t(7 * x * y);
                    // An opaque block of 6 x 5 pixels on a clear ground, set off from the layer's
                    // left and top edges.
                    const bool square = x >= 1 && x <= 6 && y >= 1 && y <= 5;
                    uint8_t alpha = square ? 255 : 0;
                    // Replaces the block by a gradient that wraps at 256: x = 3, y = 2 gives 69 +
                    // 58 = 127, and x = 11, y = 8 gives 485 - 256 = 229.
                    if (c.source != DuplicateSource::kRaster)
                        alpha = uint8_t((x * 23 + y * 29) % 256);
                    r.alphaPlane[y * r.width + x] = alpha;
                }
            if (c.source == DuplicateSource::kShadowed) {
                r.shadowSize = 3;
                r.shadowStrength = 80;
                r.shadowColour = 0x102030;
                for (int i = 0; i < r.alphaBytes; ++i)
                    r.effectPlane[i] = uint8_t(i * 5 % 256);
            }
            // Values other than zero, so that a duplicate treating them differently from the paste
            // fails in expectSameLayer.
            r.transparency = 40;
            r.blendMode = 3;
        }
        // The step that undoing the duplicate returns to. It comes after the pixels are written
        // and before the selection is made.
        if (!doc.PushUndo(u"칠하기", kUndoLayerChanged, 1)) return false;
        if (c.selection) {
            ImageState& s = DocumentFixture::State(doc);
            const LayerRecord& r = s.layers[1];
            // The mask has to be sized for layer 1 first, because the loop below indexes it with
            // that layer's width and height.
            if (!doc.ResizeSelectionMask(1)) return false;
            // Away from the centre, where a paste puts it.
            for (int y = 0; y < r.height; ++y)
                for (int x = 0; x < r.width; ++x)
                    s.selectionMask[y * r.width + x] = x >= 1 && x <= 5 && y >= 1 && y <= 4;
            doc.SetSelectionActive(true);
        }
        return true;
    }

    // The copy and the paste that duplicated a layer, with the duplicate's tool.
    void copyAndPaste() {
        // The tool is switched for the length of both commands, so that they run under the
        // duplicate's tool number, and the old one is kept for the end.
        const int tool = frame.m_nCurTool;
        frame.m_nCurTool = Cmd::kLayerDuplicate;
        doc.OnEditCopy();
        doc.OnEditPaste();
        // Puts the old tool back only if the paste left the number alone; a tool chosen by the
        // paste stays.
        if (frame.m_nCurTool == Cmd::kLayerDuplicate) frame.m_nCurTool = tool;
    }

    // Keep frame ahead of doc: members are initialised in this order and doc's initialiser calls
    // frame. Destruction runs backwards, so doc goes while the frame, view and panel it was given
    // still exist.
    FakeFrame frame;
    FakeView view;
    FakeLayerPanel panel;
    CVemoDoc doc;
    bool made = false;
};

// Follows the links from the head layer. The size limit ends the walk at 41 slots, so a chain that
// loops gives a wrong list instead of a test that hangs.
std::vector<int> duplicateOrder(const CVemoDoc& doc) {
    std::vector<int> slots;
    for (int layer = doc.HeadLayer(); layer != kNoLayer && slots.size() <= 40;
         layer = doc.State().layers[layer].NextLayer())
        slots.push_back(layer);
    return slots;
}

// A null plane gives an empty vector, so a plane present on one side only is reported as a
// difference and not read through null.
std::vector<uint8_t> planeBytes(const uint8_t* plane, int32_t bytes) {
    return plane ? std::vector<uint8_t>(plane, plane + bytes) : std::vector<uint8_t>{};
}

// Sizes are asserted before the planes because they set how many bytes are read. A failed ASSERT
// leaves only this function; the calling test goes on with its next check.
void expectSameLayer(const LayerRecord& got, const LayerRecord& want) {
    EXPECT_EQ(got.inUse, want.inUse);
    EXPECT_EQ(got.hasPicture, want.hasPicture);
    EXPECT_EQ(std::u16string(got.name), std::u16string(want.name));
    EXPECT_EQ(got.kind, want.kind);
    EXPECT_EQ(got.blendMode, want.blendMode);
    // The links are slot numbers, so both ways must put the new layer in the same slot as well as
    // at the same height in the stack.
    EXPECT_EQ(got.PrevLayer(), want.PrevLayer());
    EXPECT_EQ(got.NextLayer(), want.NextLayer());
    EXPECT_EQ(got.baseLayer, want.baseLayer);
    EXPECT_EQ(got.shadowSize, want.shadowSize);
    EXPECT_EQ(got.transparency, want.transparency);
    EXPECT_EQ(got.visible, want.visible);
    EXPECT_EQ(got.posX, want.posX);
    EXPECT_EQ(got.posY, want.posY);
    ASSERT_EQ(got.width, want.width);
    ASSERT_EQ(got.height, want.height);
    ASSERT_EQ(got.alphaBytes, want.alphaBytes);
    ASSERT_EQ(got.colourBytes, want.colourBytes);
    EXPECT_EQ(got.rowBytes, want.rowBytes);
    EXPECT_EQ(planeBytes(got.colourRows.get(), got.colourBytes),
              planeBytes(want.colourRows.get(), want.colourBytes));
    EXPECT_EQ(planeBytes(got.alphaPlane.get(), got.alphaBytes),
              planeBytes(want.alphaPlane.get(), want.alphaBytes));
    // The effect plane has no byte count of its own; it is as long as the alpha plane.
    EXPECT_EQ(planeBytes(got.effectPlane.get(), got.alphaBytes),
              planeBytes(want.effectPlane.get(), want.alphaBytes));
    ASSERT_EQ(got.textLength, want.textLength);
    ASSERT_EQ(bool(got.textBuffer), bool(want.textBuffer));
    if (got.textBuffer) {
        EXPECT_EQ(std::u16string(got.textBuffer.get(), size_t(got.textLength)),
                  std::u16string(want.textBuffer.get(), size_t(want.textLength)));
    }
    EXPECT_EQ(got.textColour, want.textColour);
    EXPECT_EQ(got.fontHeight, want.fontHeight);
    EXPECT_EQ(got.textX, want.textX);
    EXPECT_EQ(got.textY, want.textY);
    EXPECT_EQ(std::u16string(got.fontFace), std::u16string(want.fontFace));
    EXPECT_EQ(got.lineSpacing, want.lineSpacing);
    EXPECT_EQ(got.widthPercent, want.widthPercent);
    EXPECT_EQ(got.boxX, want.boxX);
}

TEST(LayerDuplicate, GivesTheLayerACopyAndPasteGaveAndLeavesTheClipboardAlone) {
    for (const DuplicateCase& c : kDuplicateCases) {
        SCOPED_TRACE(c.name);
        DuplicateDocument duplicated(c), pasted(c);
        ASSERT_TRUE(duplicated.made && pasted.made);
        // Taken before the command runs, since the checks at the end compare the frame with these
        // copies.
        const std::vector<uint8_t> clipboard = duplicated.frame.clipboard.block;
        const std::vector<uint8_t> copyMask = duplicated.frame.m_pCopyMask;

        duplicated.doc.OnLayerDuplicate();
        pasted.copyAndPaste();

        CVemoDoc& got = duplicated.doc;
        const CVemoDoc& want = pasted.doc;
        // Blank layer, filled layer and new layer. Asserting it on the pasted side shows that the
        // reference really gained a layer before anything is compared with it.
        ASSERT_EQ(duplicateOrder(want).size(), 3u);
        EXPECT_EQ(duplicateOrder(got), duplicateOrder(want));
        ASSERT_EQ(got.CurLayer(), want.CurLayer());
        EXPECT_NE(got.CurLayer(), 1);
        for (int layer : duplicateOrder(want)) {
            SCOPED_TRACE(layer);
            expectSameLayer(got.State().layers[layer], want.State().layers[layer]);
            // The committed copies must agree too, as a later edit or turn may read its pixels
            // from them.
            expectSameLayer(got.Committed().layers[layer], want.Committed().layers[layer]);
        }
        EXPECT_EQ(got.State().maskWidth, want.State().maskWidth);
        EXPECT_EQ(got.State().maskX, want.State().maskX);
        EXPECT_EQ(planeBytes(got.State().selectionMask.get(), got.State().maskBytes),
                  planeBytes(want.State().selectionMask.get(), want.State().maskBytes));
        EXPECT_EQ(got.SelectionActive(), want.SelectionActive());

        // Asserted, because the same position is used below to look up steps in both histories.
        ASSERT_EQ(got.History().Position(), want.History().Position());
        const int position = got.History().Position();
        EXPECT_EQ(got.StepName(position), u"복사물 붙이기");
        EXPECT_EQ(got.History().Step(position).kind, kUndoLayerPasted);
        EXPECT_EQ(got.History().Step(position).layer, want.History().Step(position).layer);
        EXPECT_EQ(duplicated.frame.m_nCurTool, pasted.frame.m_nCurTool);
        // Equality with the twin would also hold if both kept the brush, so the expected tool is
        // named outright.
        EXPECT_EQ(duplicated.frame.m_nCurTool, Cmd::kMove);
        EXPECT_GT(duplicated.panel.rowHides, 0);
        EXPECT_FALSE(got.Busy());

        EXPECT_EQ(duplicated.frame.clipboard.sets, 0);
        EXPECT_EQ(duplicated.frame.clipboard.block, clipboard);
        EXPECT_EQ(duplicated.frame.m_pCopyMask, copyMask);
        EXPECT_EQ(duplicated.frame.m_nCopyMaskWidth, 2);

        // Undo takes the duplicate away, as it took the pasted layer.
        ASSERT_TRUE(got.OnEditUndo());
        EXPECT_EQ(duplicateOrder(got), (std::vector<int>{0, 1}));
    }
}

// The duplicate shows what the canvas shows of the layer: its shadow lies in its pixels,
// so it starts without a shadow of its own, which would fall twice.
TEST(LayerDuplicate, OfAShadowedLayerHoldsTheShadowInItsPixels) {
    DuplicateDocument d({"shadowed", DuplicateSource::kShadowed, false});
    ASSERT_TRUE(d.made);
    const LayerRecord& source = d.doc.State().layers[1];
    std::vector<uint8_t> colour = planeBytes(source.colourRows.get(), source.colourBytes);
    std::vector<uint8_t> alpha = planeBytes(source.alphaPlane.get(), source.alphaBytes);
    // Renders the shadow into the two copies over all rows, 0 to height; the source layer keeps
    // its own planes.
    ASSERT_TRUE(ZuGrim::ApplyLayerEffectMaskRows(d.doc.State(), 1, colour.data(), alpha.data(), 0,
                                                 source.height));
    // If the effect changed no alpha, the comparison below would hold for a duplicate that ignored
    // the shadow.
    ASSERT_NE(alpha, planeBytes(source.alphaPlane.get(), source.alphaBytes));

    d.doc.OnLayerDuplicate();
    ASSERT_EQ(d.doc.CurLayer(), 2);
    const LayerRecord& copy = d.doc.State().layers[2];
    EXPECT_EQ(copy.shadowSize, 0);
    ASSERT_EQ(copy.rowBytes, source.rowBytes);
    ASSERT_EQ(copy.alphaBytes, source.alphaBytes);
    EXPECT_EQ(planeBytes(copy.alphaPlane.get(), copy.alphaBytes), alpha);
    // Compares width * 3 bytes a row, so whatever fills the rest of a row does not matter.
    for (int y = 0; y < copy.height; ++y)
        EXPECT_EQ(0, std::memcmp(copy.colourRows.get() + y * copy.rowBytes,
                                 colour.data() + y * source.rowBytes, size_t(copy.width) * 3))
            << y;
    EXPECT_EQ(planeBytes(copy.effectPlane.get(), copy.alphaBytes),
              std::vector<uint8_t>(size_t(copy.alphaBytes), 0));
}

TEST(LayerDuplicate, RefusesPalettePicturesAndTheFortyFirstLayerWithTheirMessages) {
    struct Refusal {
        const char* name;
        std::u16string message;
        bool palette;
    };
    const Refusal refusals[] = {
        {"palette", u"RGB영상만 지원합니다.", true},
        {"forty layers", u"레이어수 과다... 기존 레이어의 병합 혹은 제거하신 후에 다시 시도.",
         false},
    };
    for (const Refusal& refusal : refusals) {
        SCOPED_TRACE(refusal.name);
        DuplicateDocument d(kDuplicateCases[0]);
        ASSERT_TRUE(d.made);
        if (refusal.palette) DocumentFixture::State(d.doc).paletteEntries = 2;
        // Inserts until the stack is full; the document starts with two layers. The palette case
        // skips the loop.
        while (!refusal.palette && duplicateOrder(d.doc).size() < size_t(kMaxLayers))
            ASSERT_TRUE(d.doc.InsertLayer(d.doc.CurLayer()));
        // Each insert may move the current layer, so layer 1 is chosen again before the snapshots.
        d.doc.SetCurrentLayer(1);
        const std::vector<int> before = duplicateOrder(d.doc);
        const int position = d.doc.History().Position();
        const std::vector<uint8_t> clipboard = d.frame.clipboard.block;
        // Drops messages from the set-up, so the list compared below holds just what the duplicate
        // said.
        d.frame.prompter.messages.clear();

        d.doc.OnLayerDuplicate();
        EXPECT_EQ(d.frame.prompter.messages, std::vector<std::u16string>{refusal.message});
        EXPECT_EQ(duplicateOrder(d.doc), before);
        EXPECT_EQ(d.doc.History().Position(), position);
        EXPECT_EQ(d.doc.CurLayer(), 1);
        EXPECT_EQ(d.frame.clipboard.sets, 0);
        EXPECT_EQ(d.frame.clipboard.block, clipboard);
        EXPECT_FALSE(d.doc.Busy());
        // A refusal must not leave the duplicate command behind as the current tool.
        EXPECT_NE(d.frame.m_nCurTool, Cmd::kLayerDuplicate);
    }
}

} // namespace
