/*
 * Drives the copy, paste, cut, duplicate and move commands of a document whose frame, view, layer
 * panel and clipboard are fakes, then reads the outcome from layer planes, layer order and undo
 * history. The fixture starts from a white 8 x 6 picture. A test either copies through the
 * document or puts a hand-built DIB straight into the fake clipboard, runs the command, and
 * compares pixels by stored row. Alpha reaches a paste by two routes: the fourth byte of a marked
 * 32-bit block, or the copy mask kept in the frame beside the block. Tests that expect a refusal
 * note the history position first and check that it did not move.
 */
#include "DocumentFakes.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

namespace {

// Fields follow the byte order of a stored colour pixel, with the alpha plane's value last. The
// defaulted comparison includes alpha, so a test that cares about colours alone has to set alpha
// equal on both sides.
struct Bgra {
    uint8_t b, g, r, a;
    friend bool operator==(const Bgra&, const Bgra&) = default;
};

// Found by GoogleTest when a comparison fails. The casts to int matter, because a uint8_t would be
// streamed as a character.
std::ostream& operator<<(std::ostream& out, const Bgra& p) {
    return out << '(' << int(p.b) << ',' << int(p.g) << ',' << int(p.r) << ',' << int(p.a) << ')';
}

// The two planes have different strides: colour rows advance by rowBytes with three bytes per
// pixel, the alpha plane by width with one. Here y counts stored rows, the same way the DIB
// builder does, and x and y must lie inside the layer since nothing checks them.
Bgra pixelOf(const CVemoDoc& doc, int layer, int x, int y) {
    const LayerRecord& r = doc.State().layers[layer];
    const uint8_t* p = r.colourRows.get() + int64_t(y) * r.rowBytes + x * 3;
    return {p[0], p[1], p[2], r.alphaPlane[int64_t(y) * r.width + x]};
}

// Follows the links from the head layer and returns slot numbers in stacking order, so one
// comparison checks both which layers exist and how they are linked.
std::vector<int> order(CVemoDoc& doc) {
    std::vector<int> slots;
    // The size check ends a chain that loops back on itself after 41 entries, so a broken link
    // shows up as a failed comparison instead of a test that never returns.
    for (int layer = doc.HeadLayer(); layer != kNoLayer && slots.size() <= 40;
         layer = doc.State().layers[layer].NextLayer())
        slots.push_back(layer);
    return slots;
}

// Stands for a resolution written by another program. The tests need it to differ from the
// program's own kDibMark values, or a foreign block would be taken for one of its copies.
constexpr int32_t kForeign = 2835;

// A packed DIB whose horizontal resolution is the mark; pixel (x, y) counts stored rows.
std::vector<uint8_t> dib(int width, int height, int bits, int32_t mark,
                         const std::function<Bgra(int, int)>& pixel) {
    // DIB rows are rounded up to whole 32-bit units. Seven pixels at 24 bits are 168 bits, (168 +
    // 31) / 32 gives 6 units, so the row takes 24 bytes for 21 bytes of colour.
    const int rowBytes = (width * bits + 31) / 32 * 4;
    // Only blocks of 8 bits or fewer carry a colour table, 256 entries at 8 bits. For 24 and 32
    // bits the count is 0 and the pixels follow the header directly.
    const int entries = bits <= 8 ? 1 << bits : 0;
    ByteWriter w;
    // The height is written as a positive number, which in a DIB means that the first stored row
    // is the bottom one.
    w.U32(40).U32(uint32_t(width)).U32(uint32_t(height)).U16(1).U16(uint32_t(bits)).U32(0);
    // The mark travels in the horizontal resolution field, the one the tests read back as
    // biXPelsPerMeter.
    w.U32(uint32_t(rowBytes * height)).U32(uint32_t(mark)).U32(2835).U32(uint32_t(entries)).U32(0);
    // A grey ramp in which entry i is grey level i, so an 8-bit pixel's index is also its
    // brightness.
    for (int i = 0; i < entries; ++i)
        w.U8(uint32_t(i)).U8(uint32_t(i)).U8(uint32_t(i)).U8(0);
    for (int y = 0; y < height; ++y) {
        const size_t start = w.Size();
        for (int x = 0; x < width; ++x) {
            const Bgra p = pixel(x, y);
            // An 8-bit pixel is a single palette index, so only the blue value of the callback is
            // used.
            if (bits == 8) {
                w.U8(p.b);
                continue;
            }
            w.U8(p.b).U8(p.g).U8(p.r);
            if (bits == 32) w.U8(p.a);
        }
        // Fills the row up to rowBytes. Without it, a row whose pixels end off a 4-byte boundary
        // would shift the rows after it.
        w.Zeros(size_t(rowBytes) - (w.Size() - start));
    }
    return w.Data();
}

// Gives each pixel a colour that tells its column and row, so a shifted or flipped paste is
// noticed. The fourth value is 9 because it is neither 0 nor 255: a result of 9 proves that the
// fourth byte was used, 255 that it was ignored.
Bgra gradient(int x, int y) {
    return {uint8_t(x), uint8_t(y), uint8_t(x + y), 9};
}

// The selection tools' part, as the floating selection needs it: the selected pixels go.
class SelectionDoc : public CVemoDoc {
public:
    using CVemoDoc::CVemoDoc;
    // Clears alpha under the mask and leaves the colours alone. Mask and alpha plane are walked
    // with one index, so the mask must have been sized for the current layer. The bound on both
    // lengths keeps the loop inside the shorter one. The call count lets a test tell one lift from
    // repeated ones.
    void EraseSelection() override {
        ++erases;
        LayerRecord& r = DocumentFixture::State(*this).layers[CurLayer()];
        for (int i = 0; i < r.alphaBytes && i < State().maskBytes; ++i)
            if (State().selectionMask[i]) r.alphaPlane[i] = 0;
    }
    int erases = 0;
};

// The document is declared last because its constructor takes the frame's roles. Members are
// destroyed in reverse order, so the fakes it points to also outlive it.
struct ClipboardDocument : ::testing::Test {
    ClipboardDocument() : doc(frame.DocumentRoles()) {
        frame.activeView = &view;
        frame.layerPanel = &panel;
        view.document = &doc;
        doc.AddView(&view);
        MakeBlankDocument(doc, frame, 8, 6, 0xFFFFFF, u"그림");
    }
    int steps() const { return doc.History().Position(); }
    // With back at 0 this is the newest step; 1 gives the one before it.
    std::u16string stepName(int back = 0) const {
        return doc.StepName(doc.History().Position() - back);
    }

    // Layer 1 over the white picture: an opaque square, columns 2..4 of rows 1..3.
    void squareLayer() {
        // The new layer is expected in slot 1, and the tests use that number directly. Colours
        // encode the position: pixel (2, 1) becomes blue 20, green 10, red 200, alpha 255.
        doc.OnLayerAdd();
        LayerRecord& r = DocumentFixture::State(doc).layers[1];
        for (int y = 1; y <= 3; ++y)
            for (int x = 2; x <= 4; ++x) {
                uint8_t* p = r.colourRows.get() + y * r.rowBytes + x * 3;
                p[0] = uint8_t(10 * x);
                p[1] = uint8_t(10 * y);
                p[2] = 200;
                r.alphaPlane[y * r.width + x] = 255;
            }
        // The pixels were written straight into the planes, so the step has to be pushed by hand
        // for the history to hold the square.
        ASSERT_TRUE(doc.PushUndo(u"칠하기", kUndoLayerChanged, 1));
    }
    // The selection: columns left..right of rows bottom..top of the current layer.
    void select(int left, int bottom, int right, int top) {
        // The mask is sized to the current layer first, then filled with 1 inside the bounds and 0
        // outside, and only then made active. It is indexed by the layer's width, so a later
        // change of the current layer to one of another size would not fit it.
        ImageState& s = DocumentFixture::State(doc);
        const LayerRecord& r = s.layers[doc.CurLayer()];
        ASSERT_TRUE(doc.ResizeSelectionMask(doc.CurLayer()));
        for (int y = 0; y < r.height; ++y)
            for (int x = 0; x < r.width; ++x)
                s.selectionMask[y * r.width + x] =
                    x >= left && x <= right && y >= bottom && y <= top;
        doc.SetSelectionActive(true);
    }

    FakeFrame frame;
    FakeView view;
    FakeLayerPanel panel;
    SelectionDoc doc;
};

// Copies a whole layer with no selection, which marks the block as carrying layer alpha.
TEST_F(ClipboardDocument, CopyAndPasteGiveANewTopLayerEqualToTheCurrentOne) {
    squareLayer();
    doc.SetCurrentLayer(1);
    doc.OnEditCopy();
    ASSERT_EQ(frame.clipboard.sets, 1);
    EXPECT_EQ(BitmapInfoHeader::Load(frame.clipboard.block.data()).biXPelsPerMeter,
              ZuGrim::kDibMarkLayerAlpha);

    // Making the bottom layer current before the paste shows that the copy goes to the top of the
    // stack and not directly above the current layer.
    doc.SetCurrentLayer(0);
    doc.OnEditPaste();
    ASSERT_EQ(order(doc), (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(doc.CurLayer(), 2);
    EXPECT_EQ(stepName(), u"복사물 붙이기");
    EXPECT_EQ(doc.History().Step(steps()).kind, kUndoLayerPasted);
    const LayerRecord& r = doc.State().layers[2];
    EXPECT_EQ(r.kind, kLayerRaster);
    ASSERT_EQ(r.width, 8);
    ASSERT_EQ(r.height, 6);
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 8; ++x) {
            const Bgra want = pixelOf(doc, 1, x, y);
            // Where the source is fully transparent only alpha is compared, because the colour
            // under it is not part of what a paste must preserve.
            if (want.a)
                EXPECT_EQ(pixelOf(doc, 2, x, y), want) << x << "," << y;
            else
                EXPECT_EQ(pixelOf(doc, 2, x, y).a, 0);
        }
}

TEST_F(ClipboardDocument, ForeignPicturesSmallerAreCentredLargerGiveALayerOfTheirSize) {
    frame.clipboard.block = dib(4, 2, 24, kForeign, gradient);
    doc.OnEditPaste();
    ASSERT_EQ(doc.CurLayer(), 1);
    const LayerRecord& small = doc.State().layers[1];
    EXPECT_EQ(small.width, 8);
    EXPECT_EQ(small.height, 6);
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 8; ++x) {
            // The 4 x 2 block is centred in 8 x 6: (8 - 4) / 2 = 2 and (6 - 2) / 2 = 2, so it
            // covers columns 2 to 5 of rows 2 and 3. The layer itself keeps the canvas size and is
            // transparent around the block.
            const bool inside = x >= 2 && x < 6 && y >= 2 && y < 4;
            if (inside) {
                const Bgra g = gradient(x - 2, y - 2);
                EXPECT_EQ(pixelOf(doc, 1, x, y), (Bgra{g.b, g.g, g.r, 255})) << x << "," << y;
            } else {
                EXPECT_EQ(pixelOf(doc, 1, x, y).a, 0) << x << "," << y;
            }
        }

    // A block larger than the canvas is neither cropped nor centred: the layer takes 12 x 9 at
    // offset 0, and its last pixel (11, 8) still holds 11, 8 and 19.
    frame.clipboard.block = dib(12, 9, 24, kForeign, gradient);
    doc.OnEditPaste();
    const LayerRecord& large = doc.State().layers[doc.CurLayer()];
    EXPECT_EQ(large.width, 12);
    EXPECT_EQ(large.height, 9);
    EXPECT_EQ(large.posX, 0);
    EXPECT_EQ(large.posY, 0);
    EXPECT_EQ(pixelOf(doc, doc.CurLayer(), 11, 8), (Bgra{11, 8, 19, 255}));
}

// The fourth byte is alpha only in the program's own 32-bit whole-layer copies.
TEST_F(ClipboardDocument, MarksGiveAlphaOnlyWhereTheBlockCanCarryIt) {
    struct Case {
        int bits;
        int32_t mark;
        uint8_t alpha;
    };
    const Case cases[] = {
        {32, ZuGrim::kDibMarkLayerAlpha, 9},
        {32, kForeign, 255},
        {32, ZuGrim::kDibMarkPlain, 255},
        {24, ZuGrim::kDibMarkLayerAlpha, 255},
        {24, kForeign, 255},
    };
    for (const Case& c : cases) {
        frame.clipboard.block = dib(2, 2, c.bits, c.mark, gradient);
        const int before = doc.CurLayer();
        doc.OnEditPaste();
        ASSERT_NE(doc.CurLayer(), before) << c.bits << " " << c.mark;
        // A 2 x 2 block centred in 8 x 6 starts at column 3 of row 2, so pixel (4, 3) is source
        // pixel (1, 1) with colour 1, 1, 2. Alpha is then the one value that differs between the
        // cases.
        EXPECT_EQ(pixelOf(doc, doc.CurLayer(), 4, 3), (Bgra{1, 1, 2, c.alpha}))
            << c.bits << " " << c.mark;
    }
}

TEST_F(ClipboardDocument, ACopiedSelectionPastesWithItsFeatheredMaskAsAlpha) {
    squareLayer();
    doc.SetCurrentLayer(1);
    select(2, 1, 4, 3);
    frame.m_nToolFeather = 2;
    std::vector<uint8_t> feathered(9);
    // The expected mask comes from the same routine with the selection's size, its corner and a
    // feather of 2, so the test checks that copy and paste carry the mask, not how feathering is
    // computed.
    ZuGrim::CopySelectionMask(doc.State(), 1, feathered.data(), 3, 3, 2, 1, 2);
    // At least one value must lie strictly between 0 and 255. A hard-edged mask would let the test
    // pass without showing that partial alpha survives.
    ASSERT_TRUE(std::any_of(feathered.begin(), feathered.end(),
                            [](uint8_t v) { return v > 0 && v < 255; }));

    doc.OnEditCopy();
    EXPECT_EQ(BitmapInfoHeader::Load(frame.clipboard.block.data()).biXPelsPerMeter,
              ZuGrim::kDibMarkPlain);
    // The block is marked plain and has no alpha of its own; the shape is kept in the frame and
    // joined to the block again at paste time.
    EXPECT_EQ(frame.m_pCopyMask, feathered);
    doc.SetSelectionActive(false);
    doc.OnEditPaste();
    const int pasted = doc.CurLayer();
    ASSERT_EQ(pasted, 2);
    // 3 x 3 centred in 8 x 6: from column 2 of row 1, where it was.
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 3; ++x) {
            EXPECT_EQ(pixelOf(doc, pasted, 2 + x, 1 + y).a, feathered[y * 3 + x]) << x << "," << y;
            const Bgra own = pixelOf(doc, 1, 2 + x, 1 + y),
                       copy = pixelOf(doc, pasted, 2 + x, 1 + y);
            // Alpha is set to 0 on both sides because only the colours should match here: the
            // source is opaque while the copy has the feathered mask.
            EXPECT_EQ((Bgra{copy.b, copy.g, copy.r, 0}), (Bgra{own.b, own.g, own.r, 0}));
        }
}

TEST_F(ClipboardDocument, ASelectionCopiedInAnotherRunningProgramPastesOpaque) {
    // The other program's shape stays with it: this one has only the shape of its own older
    // copy, of the same size or of the whole layer.
    struct Case {
        const char* name;
        bool ownCopyOfTheSameSize;
    };
    squareLayer();
    for (const Case c :
         {Case{"an older copy of the same size", true}, Case{"no copy of this size", false}}) {
        SCOPED_TRACE(c.name);
        doc.SetCurrentLayer(1);
        if (c.ownCopyOfTheSameSize) {
            // Leaves a feathered 3 x 3 mask in the frame, exactly the size of the block that
            // follows. A matching size alone must therefore not be enough to apply the mask.
            select(2, 1, 4, 3);
            frame.m_nToolFeather = 2;
            doc.OnEditCopy();
            ASSERT_EQ(frame.m_nCopyMaskWidth, 3);
            ASSERT_EQ(frame.m_nCopyMaskHeight, 3);
            doc.SetSelectionActive(false);
        } else {
            doc.OnEditCopyImage();
        }
        // Replaces the block with one that bears the program's plain mark but is flagged as coming
        // from another program. If the older mask were applied, feathered values would appear
        // where 255 is expected.
        frame.clipboard.block = dib(3, 3, 24, ZuGrim::kDibMarkPlain, gradient);
        frame.clipboard.fromOtherProgram = true;
        // Read inside the loop because both cases run on one document and the first paste has
        // already added a step.
        const int position = steps();
        doc.OnEditPaste();
        const int pasted = doc.CurLayer();
        ASSERT_EQ(steps(), position + 1);
        EXPECT_EQ(stepName(), u"복사물 붙이기");
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 3; ++x)
                EXPECT_EQ(pixelOf(doc, pasted, 2 + x, 1 + y),
                          (Bgra{uint8_t(x), uint8_t(y), uint8_t(x + y), 255}))
                    << x << "," << y;
    }
}

TEST_F(ClipboardDocument, MovingASelectionFloatsItAndReleasingMergesItBack) {
    squareLayer();
    doc.SetCurrentLayer(1);
    select(2, 1, 4, 3);
    const Bgra corner = pixelOf(doc, 1, 2, 1);
    const int position = steps();

    // The first move only lifts the selection into a floating layer above its base. The history
    // does not advance yet, and the selection is no longer active because the floating layer now
    // stands for it.
    doc.MoveLayer(1, 0, true);
    EXPECT_EQ(doc.erases, 1);
    EXPECT_EQ(steps(), position);
    EXPECT_TRUE(doc.FloatingPaste());
    EXPECT_FALSE(doc.SelectionActive());
    ASSERT_EQ(order(doc), (std::vector<int>{0, 1, 2}));
    const LayerRecord& floating = doc.State().layers[2];
    EXPECT_EQ(floating.kind, kLayerFloating);
    EXPECT_EQ(floating.baseLayer, 1);
    EXPECT_EQ(doc.CurLayer(), 2);
    EXPECT_EQ(pixelOf(doc, 2, 2, 1), corner);
    EXPECT_EQ(pixelOf(doc, 1, 2, 1).a, 0);

    // Two calls of 1 end at offset 1, as the first one was spent on lifting. The committed copy
    // has to follow the offset as well.
    doc.MoveLayer(1, 0, true);
    EXPECT_EQ(floating.posX, 1);
    EXPECT_EQ(doc.Committed().layers[2].posX, 1);

    doc.DropFloatingLayer();
    EXPECT_EQ(order(doc), (std::vector<int>{0, 1}));
    EXPECT_EQ(doc.CurLayer(), 1);
    EXPECT_FALSE(doc.FloatingPaste());
    // Releasing adds two steps, the move and then the merge. Both record an inactive selection.
    EXPECT_EQ(steps(), position + 2);
    EXPECT_EQ(stepName(1), u"선택영역 위치이동");
    EXPECT_EQ(stepName(), u"레이어병합");
    EXPECT_EQ(doc.History().Step(steps()).selectionActive, 0);
    EXPECT_EQ(doc.History().Step(steps() - 1).selectionActive, 0);
    // The lifted corner was at column 2 and lands at column 3 after the offset of 1, while its old
    // place stays empty.
    EXPECT_EQ(pixelOf(doc, 1, 3, 1), corner);
    EXPECT_EQ(pixelOf(doc, 1, 2, 1).a, 0);
}

TEST_F(ClipboardDocument, DuplicatedTextLayerStaysEditableText) {
    // The text layer is assembled by hand: a slot is linked in, initialised as text, and its
    // fields are filled directly.
    ASSERT_TRUE(doc.InsertLayer(0));
    LayerStack::InitArgs a;
    a.slot = 1;
    a.width = 8;
    a.height = 6;
    a.kind = kLayerText;
    a.hasPicture = 1;
    ASSERT_TRUE(doc.Layers().InitLayer(a));
    LayerRecord& text = DocumentFixture::State(doc).layers[1];
    // A single alpha value at column 4 of row 3 (index 28) shows that the rendered plane is copied
    // along with the text fields.
    text.alphaPlane[3 * 8 + 4] = 180;
    text.textColour = 0x123456;
    text.textLength = 3;
    // The buffer has no terminator, so its length has to be passed whenever it is read, as the
    // check on the copy does.
    text.textBuffer.reset(new char16_t[3]{u'글', u'자', u'!'});
    text.fontHeight = 30;
    text.textX = 2;
    text.textY = 1;
    text.lineSpacing = 15;
    std::copy_n(u"나눔고딕", 4, text.fontFace);

    doc.OnLayerDuplicate();
    ASSERT_EQ(order(doc), (std::vector<int>{0, 1, 2}));
    const LayerRecord& copy = doc.State().layers[2];
    EXPECT_EQ(copy.kind, kLayerText);
    ASSERT_EQ(copy.textLength, 3);
    EXPECT_EQ(std::u16string(copy.textBuffer.get(), 3), u"글자!");
    EXPECT_EQ(copy.textColour, 0x123456u);
    EXPECT_EQ(copy.fontHeight, 30);
    EXPECT_EQ(copy.textX, 2);
    EXPECT_EQ(copy.lineSpacing, 15);
    EXPECT_EQ(std::u16string(copy.fontFace), u"나눔고딕");
    EXPECT_EQ(copy.alphaPlane[3 * 8 + 4], 180);
    EXPECT_EQ(stepName(), u"복사물 붙이기");
    EXPECT_GT(panel.rowHides, 0);

    // The duplicate's tool does not outlive it: a later paste is a plain one.
    frame.clipboard.block = dib(2, 2, 24, kForeign, gradient);
    doc.OnEditPaste();
    ASSERT_EQ(doc.CurLayer(), 3);
    EXPECT_EQ(doc.State().layers[doc.CurLayer()].kind, kLayerRaster);
}

TEST_F(ClipboardDocument, CutToNewMakesAPictureOneRowShorterThanTheSelection) {
    // With no selection the command gives one message and never asks for a window.
    doc.OnEditCutToNew();
    EXPECT_EQ(frame.prompter.messages, std::vector<std::u16string>{u"영역선택 후에 시도하십시요"});
    EXPECT_EQ(frame.documents.requests, 0);

    // The second half uses its own frame and a 320 x 240 source, so the message and window counts
    // start from zero.
    FakeFrame big;
    FakeView bigView;
    SelectionDoc source(big.DocumentRoles());
    big.activeView = &bigView;
    bigView.document = &source;
    MakeBlankDocument(source, big, 320, 240, 0x00FF00);
    ImageState& s = DocumentFixture::State(source);
    ASSERT_TRUE(source.ResizeSelectionMask(0));
    // Selects columns 10 to 309 and rows 20 to 219, which is 300 x 200. The new picture is
    // expected to be 300 x 199.
    for (int y = 0; y < 240; ++y)
        for (int x = 0; x < 320; ++x)
            s.selectionMask[y * 320 + x] = x >= 10 && x < 310 && y >= 20 && y < 220;
    source.SetSelectionActive(true);

    source.OnEditCutToNew();
    ASSERT_EQ(big.documents.windows.size(), 1u);
    CVemoDoc& made = *big.documents.windows[0].doc;
    EXPECT_EQ(made.State().canvasWidth, 300);
    EXPECT_EQ(made.State().canvasHeight, 199);
    EXPECT_EQ(std::vector<int>{made.HeadLayer()}, order(made));
    EXPECT_EQ(made.State().layers[0].kind, kLayerPicture);
    EXPECT_EQ(std::u16string(made.State().imageName), u"이름없음");
    EXPECT_EQ(made.DisplayTitle(), u"이름없음");
    EXPECT_EQ(pixelOf(made, 0, 150, 100), (Bgra{0, 255, 0, 255}));

    // The picture is in no file: it asks to be saved, also undone to its blank start.
    while (made.OnEditUndo()) {
    }
    // SaveModified is answered No, so nothing is written; the extra message is the proof that the
    // picture counted as unsaved.
    big.prompter.answers = {Prompter::kAnswerNo};
    const size_t told = big.prompter.messages.size();
    EXPECT_TRUE(made.SaveModified());
    EXPECT_EQ(big.prompter.messages.size(), told + 1);
}

TEST_F(ClipboardDocument, DuplicateWindowCopiesTheLayerIntoANumberedPicture) {
    squareLayer();
    doc.SetCurrentLayer(1);
    // The name field is cleared before two characters are copied in, which also leaves it
    // terminated.
    std::fill(std::begin(DocumentFixture::State(doc).imageName),
              std::end(DocumentFixture::State(doc).imageName), u'\0');
    std::copy_n(u"사진", 2, DocumentFixture::State(doc).imageName);
    frame.m_nNewImageMode = 0;
    // The counter's current value goes into the title and the counter then advances, hence 7 in
    // the name and 8 afterwards.
    frame.documents.imageCounter = 7;
    doc.OnLayerDuplicateWindow();
    ASSERT_EQ(frame.documents.windows.size(), 1u);
    CVemoDoc& made = *frame.documents.windows[0].doc;
    EXPECT_EQ(made.State().canvasWidth, 8);
    EXPECT_EQ(made.State().canvasHeight, 6);
    EXPECT_EQ(std::u16string(made.State().imageName), u"복사7_사진");
    EXPECT_EQ(made.DisplayTitle(), u"복사7_사진");
    EXPECT_EQ(frame.documents.imageCounter, 8);
    EXPECT_EQ(order(made).size(), 1u);
    EXPECT_EQ(pixelOf(made, made.HeadLayer(), 3, 2), pixelOf(doc, 1, 3, 2));
    // This pixel is transparent in the source layer and comes out as opaque white in the new
    // picture.
    EXPECT_EQ(pixelOf(made, made.HeadLayer(), 0, 0), (Bgra{255, 255, 255, 255}));
    while (made.OnEditUndo()) {
    }
    frame.prompter.answers = {Prompter::kAnswerNo};
    const size_t told = frame.prompter.messages.size();
    EXPECT_TRUE(made.SaveModified());
    EXPECT_EQ(frame.prompter.messages.size(), told + 1);

    // When no window can be had, the command must cope without one; the count stays at the earlier
    // window.
    frame.documents.refuse = true;
    doc.OnLayerDuplicateWindow();
    EXPECT_EQ(frame.documents.windows.size(), 1u);
}

// ---- Paste faults

// Deleting a just-lifted floating layer leaves the floating flag set, so the next paste
// is a new floating one into a layer smaller than the picture.
TEST_F(ClipboardDocument, LargeBlockAsNewFloatingPasteWritesOnlyTheOverlap) {
    frame.clipboard.block = dib(500, 500, 32, kForeign, [](int x, int y) {
        return Bgra{uint8_t(x), uint8_t(y), 1, 0};
    });
    // Sets the floating flag and the paste point directly, with no lift before the paste.
    DocumentFixture::FloatingPaste(doc) = 1;
    DocumentFixture::PastePoint(doc) = Point{3, 2};
    doc.OnEditPaste();
    ASSERT_EQ(doc.CurLayer(), 1);
    const LayerRecord& r = doc.State().layers[1];
    EXPECT_EQ(r.kind, kLayerFloating);
    ASSERT_EQ(r.width, 8);
    ASSERT_EQ(r.height, 6);
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 8; ++x) {
            // The block's origin lands at (3, 2), so only columns 3 to 7 and rows 2 to 5 receive
            // pixels. The fourth byte of the foreign block is 0 and is ignored, hence alpha 255.
            // The rest keeps the new layer's white with alpha 0.
            const Bgra want = x >= 3 && y >= 2 ? Bgra{uint8_t(x - 3), uint8_t(y - 2), 1, 255}
                                               : Bgra{255, 255, 255, 0};
            EXPECT_EQ(pixelOf(doc, 1, x, y), want) << x << "," << y;
        }
}

TEST_F(ClipboardDocument, OwnRowsCopiedIntoARowNeverSpillIntoTheNext) {
    frame.clipboard.block = dib(7, 2, 24, ZuGrim::kDibMarkPlain, [](int x, int) {
        return Bgra{uint8_t(x), 5, 5, 0};
    });
    // The mask matches the 7 x 2 block, so the paste takes its alpha of 200 from here.
    frame.m_pCopyMask.assign(14, 200);
    frame.m_nCopyMaskWidth = 7;
    frame.m_nCopyMaskHeight = 2;
    DocumentFixture::FloatingPaste(doc) = 1;
    DocumentFixture::PastePoint(doc) = Point{3, 1};
    doc.OnEditPaste();
    ASSERT_EQ(doc.CurLayer(), 1);
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 8; ++x) {
            // From column 3 only five of the seven pixels fit. The last two would land in columns
            // 0 and 1 of the next row if the row copy were not cut, and those must still be
            // transparent white.
            const bool written = x >= 3 && y >= 1 && y <= 2;
            const Bgra want = written ? Bgra{uint8_t(x - 3), 5, 5, 200} : Bgra{255, 255, 255, 0};
            EXPECT_EQ(pixelOf(doc, 1, x, y), want) << x << "," << y;
        }
}

TEST_F(ClipboardDocument, AnEightBitBlockUnderTheProgramsMarkIsRefused) {
    const int position = steps();
    frame.clipboard.block = dib(4, 4, 8, ZuGrim::kDibMarkPlain, gradient);
    doc.OnEditPaste();
    EXPECT_EQ(order(doc), std::vector<int>{0});
    EXPECT_EQ(steps(), position);
    // A refused paste must also release the busy state, or the document would stay blocked.
    EXPECT_FALSE(doc.Busy());
}

TEST_F(ClipboardDocument, MovingASelectionAtFortyLayersSaysSoAndChangesNothing) {
    squareLayer();
    doc.SetCurrentLayer(1);
    // Slots 0 and 1 are taken, so the loop starts at 2 to bring the count to kMaxLayers.
    for (int i = 2; i < kMaxLayers; ++i)
        ASSERT_TRUE(doc.InsertLayer(doc.CurLayer()));
    // The square is made current again so that the selection and the move act on it, whatever the
    // insertions left current.
    doc.SetCurrentLayer(1);
    select(2, 1, 4, 3);
    const std::vector<int> before = order(doc);
    const int position = steps();
    const Bgra corner = pixelOf(doc, 1, 2, 1);

    doc.MoveLayer(1, 0, true);
    EXPECT_EQ(frame.prompter.messages.back(),
              u"레이어수 과다... 기존 레이어의 병합 혹은 제거하신 후에 다시 시도.");
    // The limit has to be noticed before the lift erases anything; otherwise the selected pixels
    // would be lost with no floating layer to hold them.
    EXPECT_EQ(doc.erases, 0);
    EXPECT_EQ(pixelOf(doc, 1, 2, 1), corner);
    EXPECT_EQ(order(doc), before);
    EXPECT_EQ(steps(), position);
    EXPECT_FALSE(doc.FloatingPaste());
    EXPECT_TRUE(doc.SelectionActive());
    EXPECT_EQ(doc.State().layers[1].posX, 0);
}

} // namespace
