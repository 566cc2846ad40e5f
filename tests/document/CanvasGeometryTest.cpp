/*
 * Exercises the commands that change a document's shape or colour as a whole: canvas and image
 * resizing, turns, flips, greyscale and inversion. Tests build a small document on a fake frame
 * and view, paint layers with a computed pattern, snapshot the planes, run a command and compare
 * pixels, step names and what undo and redo give back. A second group runs the row-based code and
 * a pixel-by-pixel reference on twin documents and demands identical bytes. The last tests look
 * past the layers, at the undo files on disk and at the thread count of the row pool. Planes are
 * stored bottom row first, so a larger y is higher in the picture.
 */
#include "DocumentFakes.h"
#include "TestSupport.h"

#include "image/Resample.h"
#include "image/RowPool.h"
#include "res/CommandIds.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include <sys/stat.h>

namespace {

// Member order matters: doc is built from frame's roles, so frame has to be declared before it,
// and on destruction doc goes first while the frame and view it was given still exist. The view is
// attached in both directions before the blank document is made, so commands that need an active
// view find one.
struct GeometryDocument {
    GeometryDocument(int width, int height) : doc(frame.DocumentRoles()) {
        frame.activeView = &view;
        view.document = &doc;
        doc.AddView(&view);
        MakeBlankDocument(doc, frame, width, height, 0xFFFFFF, u"그림");
    }
    FakeFrame frame;
    FakeView view;
    CVemoDoc doc;
};

// A pattern that tells every pixel apart; opaque or with alpha varying by pixel.
void paintPattern(CVemoDoc& doc, int layer, int seed, bool opaque) {
    // EXPECT rather than ASSERT, here and in the other helpers: a failure is reported but the
    // helper runs on to its end.
    EXPECT_TRUE(doc.MaterializeCommitted(layer)); // as every writer of a layer does
    LayerRecord& r = DocumentFixture::State(doc).layers[layer];
    for (int y = 0; y < r.height; ++y)
        for (int x = 0; x < r.width; ++x) {
            // Colour rows are stepped by rowBytes, which need not equal width * 3, while the alpha
            // plane is packed at one byte per pixel. The index is widened to 64 bits before it is
            // multiplied.
            uint8_t* p = r.colourRows.get() + int64_t(y) * r.rowBytes + x * 3;
            p[0] = uint8_t(x * 7 + seed);
            p[1] = uint8_t(y * 5 + 3 * seed);
            p[2] = uint8_t((x + y) * 3 + 11 * seed);
            // Varying alpha stays within 40 to 239, so a painted pixel is never mistaken for a
            // blank one with alpha 0 or a solid one with 255. With seed 1, pixel (2, 1) gets 40 +
            // (22 + 13 + 1) = 76.
            r.alphaPlane[int64_t(y) * r.width + x] = opaque ? 255 : uint8_t(40 + (x * 11 + y * 13 + seed) % 200);
        }
    doc.CommitLayer(layer);
}

// The new layer becomes the current one, so its slot is read back after the call. Callers keep
// that slot number, since a later addLayer moves the current layer on.
int addLayer(CVemoDoc& doc) {
    EXPECT_TRUE(doc.AddLayer(doc.CurLayer()));
    return doc.CurLayer();
}

// Rebuilds a slot at a new size and kind with blank planes, canvas unchanged.
bool rebuild(CVemoDoc& doc, int layer, int width, int height, uint8_t kind = kLayerRaster,
             int canvasWidth = -1, int canvasHeight = -1) {
    // The slot is materialised before InitLayer replaces its planes, the same rule paintPattern
    // follows. Anything the caller still wants from the old planes must be copied before this
    // call.
    if (!doc.MaterializeCommitted(layer)) return false;
    LayerStack::InitArgs a;
    a.slot = layer;
    a.width = width;
    a.height = height;
    a.bitsPerPixel = doc.State().bitsPerPixel;
    // A negative size means the document's present canvas. The resampling test passes explicit
    // sizes so that canvas and layer change together.
    a.canvasWidth = canvasWidth < 0 ? doc.State().canvasWidth : canvasWidth;
    a.canvasHeight = canvasHeight < 0 ? doc.State().canvasHeight : canvasHeight;
    a.kind = kind;
    return doc.Layers().InitLayer(a);
}

// A deep copy that owns its bytes, so it outlives a rebuild of the layer it came from. The strides
// and byte counts come along because the row code indexes through them.
LayerBuffers copyPlanes(const LayerRecord& r) {
    LayerBuffers b;
    b.colourRows = AllocateBytes(size_t(r.colourBytes));
    b.alphaPlane = AllocateBytes(size_t(r.alphaBytes));
    std::memcpy(b.colourRows.get(), r.colourRows.get(), size_t(r.colourBytes));
    std::memcpy(b.alphaPlane.get(), r.alphaPlane.get(), size_t(r.alphaBytes));
    b.width = r.width;
    b.height = r.height;
    b.rowBytes = r.rowBytes;
    b.colourBytes = r.colourBytes;
    b.alphaBytes = r.alphaBytes;
    return b;
}

// A layer's box and bytes held by value, unaffected by later edits of the document. The defaulted
// comparison covers size, position and both planes, so a layer that is merely shifted also counts
// as different.
struct Placement {
    int width = 0, height = 0, posX = 0, posY = 0;
    std::vector<uint8_t> colour, alpha;
    bool operator==(const Placement&) const = default;
};

// Reads the layer's own planes, not the work planes of an open edit; an edit has to be ended
// before its result shows up here.
Placement canvasPlanesOf(const CVemoDoc& doc, int layer) {
    const LayerRecord& r = doc.State().layers[layer];
    return {r.width, r.height, r.posX, r.posY,
            std::vector<uint8_t>(r.colourRows.get(), r.colourRows.get() + r.colourBytes),
            std::vector<uint8_t>(r.alphaPlane.get(), r.alphaPlane.get() + r.alphaBytes)};
}

std::vector<int> layerOrder(const CVemoDoc& doc) {
    std::vector<int> order;
    // Follows the links from the head layer, so the result is in stacking-list order rather than
    // slot order. The limit of 40 entries ends the walk even if a broken link formed a ring.
    for (int l = doc.HeadLayer(); l != kNoLayer && order.size() < 40; l = doc.State().layers[l].NextLayer())
        order.push_back(l);
    return order;
}

// Snapshots follow the list order, so two of them differ when layers were reordered, added or lost
// as well as when bytes changed.
std::vector<Placement> allPlanes(const CVemoDoc& doc) {
    std::vector<Placement> planes;
    for (int l : layerOrder(doc)) planes.push_back(canvasPlanesOf(doc, l));
    return planes;
}

// The flat picture, B G R A per pixel, bottom row first.
std::vector<uint8_t> composite(CVemoDoc& doc) {
    // The current layer is remembered and put back, so a command run after this helper still acts
    // on the layer the test had chosen. The buffer is returned by value, which lets a picture from
    // before a command be held beside one from after it.
    const int current = doc.CurLayer();
    EXPECT_TRUE(doc.RunViewComposite(CVemoDoc::kToolSaveComposite));
    doc.SetCurrentLayer(current);
    return doc.CompositeBuffer();
}

void setMaskPattern(CVemoDoc& doc) {
    ImageState& s = DocumentFixture::State(doc);
    // Clears every third mask byte and sets the others to 1 (0, 1, 1, 0, 1, 1, ...), so runs of
    // both kinds are short and code working on whole rows meets many edges.
    for (int i = 0; i < s.maskBytes; ++i) s.selectionMask[i] = uint8_t(i % 3 != 0);
}

// Looks at the step at the present history position, so after an undo it reports the step gone
// back to, not the one undone.
int stepKind(const CVemoDoc& doc) {
    return doc.History().Step(doc.History().Position()).kind;
}

std::u16string lastStep(const CVemoDoc& doc) {
    return doc.StepName(doc.History().Position());
}

// ---- Canvas size

TEST(CanvasSize, AnchorsKeepTheOldCanvasAtTheirSide) {
    struct Case {
        int oldWidth, oldHeight, width, height, anchor;
        // Column and row say where the old bottom-left pixel lands inside the resized layer; posX
        // and posY are the layer's own offset on the canvas. Growing moves pixels within a larger
        // layer, shrinking keeps the layer whole and moves the offset instead.
        int layerWidth, layerHeight, column, row, posX, posY;
    };
    // Anchors count 0 to 8 from top left, row by row. Because rows run upwards, a bottom anchor
    // leaves row 0 in place, while a top anchor with 100 growing to 130 lifts the old picture by
    // 30. Going from 101 to 200 in the centre leaves 99 to share, and 99 / 2 gives column 49. In
    // the centred shrink the layer hangs 50 over each edge, written as posX -50 and posY 50, so a
    // positive posY moves a layer down.
    const Case cases[] = {
        {100, 100, 200, 100, 1, 200, 100, 50, 0, 0, 0},     // top centre, growing
        {200, 200, 100, 100, 4, 200, 200, 0, 0, -50, 50},   // centre, shrinking: layer kept whole
        {100, 100, 150, 130, 8, 150, 130, 50, 0, 0, 0},     // bottom right: rows from the bottom
        {100, 100, 150, 130, 0, 150, 130, 0, 30, 0, 0},     // top left: rows pushed up
        {100, 100, 60, 40, 8, 100, 100, 0, 0, -40, 0},      // bottom right, shrinking
        {101, 100, 200, 100, 4, 200, 100, 49, 0, 0, 0},     // odd difference truncates
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.oldWidth << "x" << c.oldHeight << " -> " << c.width << "x"
                                        << c.height << " anchor " << c.anchor);
        GeometryDocument t(c.oldWidth, c.oldHeight);
        const int layer = t.doc.CurLayer();
        paintPattern(t.doc, layer, 1, false);
        const Placement before = canvasPlanesOf(t.doc, layer);
        ASSERT_TRUE(t.doc.ResizeCanvas(c.width, c.height, c.anchor));
        EXPECT_EQ(t.doc.State().canvasWidth, c.width);
        EXPECT_EQ(t.doc.State().canvasHeight, c.height);
        const Placement after = canvasPlanesOf(t.doc, layer);
        EXPECT_EQ(after.width, c.layerWidth);
        EXPECT_EQ(after.height, c.layerHeight);
        EXPECT_EQ(after.posX, c.posX);
        EXPECT_EQ(after.posY, c.posY);
        // Every old pixel at its new place, and nothing opaque elsewhere.
        std::vector<bool> placed(size_t(after.width) * after.height, false);
        // Placement keeps no stride, so it is recovered as bytes divided by rows. This stays right
        // when rows carry padding, which width * 3 would not.
        const size_t beforeRow = before.colour.size() / before.height;
        const size_t afterRow = after.colour.size() / after.height;
        for (int y = 0; y < before.height; ++y)
            for (int x = 0; x < before.width; ++x) {
                const size_t from = size_t(y) * before.width + x;
                // Both planes are addressed with the same shift of column and row. In the
                // shrinking cases both shifts are 0 and the layer keeps its size, so every target
                // pixel is marked and the blank check below has nothing left to look at.
                const size_t to = size_t(y + c.row) * after.width + x + c.column;
                placed[to] = true;
                ASSERT_EQ(after.alpha[to], before.alpha[from]) << x << "," << y;
                ASSERT_EQ(0, std::memcmp(&after.colour[size_t(y + c.row) * afterRow + (x + c.column) * 3],
                                         &before.colour[size_t(y) * beforeRow + x * 3], 3))
                    << x << "," << y;
            }
        for (size_t i = 0; i < placed.size(); ++i)
            if (!placed[i]) {
                ASSERT_EQ(after.alpha[i], 0) << i;
            }
        EXPECT_EQ(t.frame.m_nNewWidth, c.width);
        // An empty hint list is reported as -1, because calling back() on an empty vector is
        // undefined.
        EXPECT_EQ(t.view.hints.empty() ? -1 : t.view.hints.back(), DocumentView::kHintCanvasChanged);
    }
}

TEST(CanvasSize, CommandRecordsOneStepAndUndoGivesTheOldCanvasBack) {
    GeometryDocument t(30, 20);
    const int head = t.doc.CurLayer();
    paintPattern(t.doc, head, 2, true);
    const int upper = addLayer(t.doc);
    paintPattern(t.doc, upper, 5, false);
    // The painting is recorded as a step of its own, so the resize lands on top of a known
    // position and a single undo must come back to it.
    ASSERT_TRUE(t.doc.PushUndo(u"붓칠", 0, upper));
    const std::vector<Placement> before = allPlanes(t.doc);

    // Cancel changes nothing.
    const int position = t.doc.History().Position();
    // No canvasSize has been set on the fake dialogs yet, which the command sees as a cancelled
    // dialog.
    t.doc.OnCanvasSize();
    EXPECT_EQ(t.doc.History().Position(), position);
    EXPECT_EQ(allPlanes(t.doc), before);

    t.frame.dialogs.canvasSize = DialogServices::CanvasSize{50, 25, 4};
    // A tool is chosen beforehand so that the later check for -1 proves the command dropped it,
    // rather than finding no tool from the start.
    t.frame.m_nCurTool = Cmd::kRectSelection;
    t.doc.OnCanvasSize();
    EXPECT_EQ(t.doc.State().canvasWidth, 50);
    EXPECT_EQ(t.doc.State().canvasHeight, 25);
    EXPECT_EQ(lastStep(t.doc), u"캔버스크기조정");
    EXPECT_EQ(stepKind(t.doc), kUndoImageResized);
    EXPECT_EQ(t.frame.m_nCurTool, -1);
    EXPECT_EQ(t.frame.toolResets, 1);
    EXPECT_GE(t.view.selectionReleases, 1);

    ASSERT_TRUE(t.doc.OnEditUndo());
    EXPECT_EQ(t.doc.State().canvasWidth, 30);
    EXPECT_EQ(t.doc.State().canvasHeight, 20);
    EXPECT_EQ(allPlanes(t.doc), before);
}

// Two identical documents take the same old planes, one through PlaceOldPlanes and one through
// single-pixel painting. The per-pixel result defines what is right, including at masked pixels,
// so any shortcut in the row copy must reproduce it byte for byte.
TEST(CanvasSize, RowCopyEqualsPaintingEachPixel) {
    GeometryDocument a(7, 5), b(7, 5);
    const int layer = a.doc.CurLayer();
    ZuGrim& engine = *b.doc.Engine();
    for (CVemoDoc* doc : {&a.doc, &b.doc}) paintPattern(*doc, layer, 3, false);
    // Taken before the rebuild below, which leaves the layer with blank planes.
    const LayerBuffers old = copyPlanes(a.doc.State().layers[layer]);
    for (CVemoDoc* doc : {&a.doc, &b.doc}) {
        // An 11 x 8 layer receives the 7 x 5 picture at (3, 2), which leaves blank margins of 3
        // and 1 columns and 2 and 1 rows. Writing outside the old picture's box would therefore
        // show in the comparison too.
        ASSERT_TRUE(rebuild(*doc, layer, 11, 8));
        setMaskPattern(*doc); // a selection the rows must honour
        ASSERT_TRUE(doc->BeginEdit(layer));
    }
    a.doc.PlaceOldPlanes(layer, old, 3, 2);
    ImageState& s = DocumentFixture::State(b.doc);
    for (int y = 0; y < old.height; ++y)
        for (int x = 0; x < old.width; ++x) {
            const uint8_t* p = old.colourRows.get() + y * old.rowBytes + x * 3;
            // Stored pixels are blue, green, red, while MakeColorRef takes red first, hence the
            // reversed indices. The size of 1 makes each dab a single pixel.
            engine.PaintDabColor(x + 3, y + 2, MakeColorRef(p[2], p[1], p[0]), 1, s, layer, 1, 0);
            ZuGrim::FillWorkAlphaSquare(x + 3, y + 2, old.alphaPlane[y * old.width + x], 1, s, layer);
        }
    const ImageState& r = a.doc.State();
    // The sizes must agree before memcmp runs, or it could read past the shorter buffer. The edit
    // is still open on both documents, so the work planes are what is compared.
    ASSERT_EQ(r.workSize, s.workSize);
    EXPECT_EQ(0, std::memcmp(r.workColour.get(), s.workColour.get(), size_t(s.workSize)));
    EXPECT_EQ(0, std::memcmp(r.workAlpha.get(), s.workAlpha.get(), size_t(s.workAlphaBytes)));
}

// ---- Image size

TEST(ImageSize, RowResamplerEqualsPaintingEachPixel) {
    struct Case {
        int width, height;
    };
    // One case shrinks both axes, one doubles both, and 6 x 11 from 9 x 7 shrinks across while it
    // grows upwards, so each axis must pick its own step.
    for (const Case& c : {Case{4, 3}, Case{18, 14}, Case{6, 11}}) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height);
        GeometryDocument a(9, 7), b(9, 7);
        const int layer = a.doc.CurLayer();
        for (CVemoDoc* doc : {&a.doc, &b.doc}) paintPattern(*doc, layer, 4, false);
        const LayerBuffers old = copyPlanes(a.doc.State().layers[layer]);
        for (CVemoDoc* doc : {&a.doc, &b.doc}) {
            ASSERT_TRUE(rebuild(*doc, layer, c.width, c.height, kLayerRaster, c.width, c.height));
            setMaskPattern(*doc);
            ASSERT_TRUE(doc->BeginEdit(layer));
        }
        // Source pixels per target pixel: 9 / 4 = 2.25 across for the first case, 0.5 for the
        // doubling one.
        const double xStep = 9.0 / c.width, yStep = 7.0 / c.height;
        a.doc.ResampleRows(c.width, c.height, xStep, yStep, layer, old);

        ImageState& s = DocumentFixture::State(b.doc);
        ZuGrim& engine = *b.doc.Engine();
        // Only borrows the planes of old, which has to stay alive while the reference loop samples
        // from it.
        PixelBuffer in;
        in.rows = old.colourRows.get();
        in.alpha = old.alphaPlane.get();
        in.width = old.width;
        in.height = old.height;
        in.rowBytes = old.rowBytes;
        // The reference computes positions in float. The comparison is exact, so doing this
        // arithmetic in another precision or order in the row code could change a byte and fail
        // the test.
        const float fx = float(xStep), fy = float(yStep);
        for (int y = 0; y < c.height; ++y) {
            // Maps pixel centres to pixel centres: half a pixel is added before scaling and taken
            // off after. With a step of 2.25, target 0 reads at 0.625 and target 3 at 7.375; with
            // a step of 0.5, target 0 reads at -0.25, just outside the picture.
            const float sy = fy * (float(y) + 0.5f) - 0.5f;
            for (int x = 0; x < c.width; ++x) {
                const float sx = fx * (float(x) + 0.5f) - 0.5f;
                RgbValue colour = 0;
                engine.GetAreaColor(colour, sx, sy, fx, fy, s, in);
                // Alpha is not averaged but taken from one source pixel, the sampling position
                // truncated and held inside the picture. Position 7.375 uses column 7, and -0.25
                // truncates to column 0.
                const int ax = std::clamp(int(sx), 0, old.width - 1), ay = std::clamp(int(sy), 0, old.height - 1);
                // The sampled value and the colour that PaintDabColor takes hold red and blue in
                // opposite places, so they are swapped between the two calls.
                engine.PaintDabColor(x, y, ZuGrim::SwapRedBlue(colour), 1, s, layer, 1, 0);
                ZuGrim::FillWorkAlphaSquare(x, y, old.alphaPlane[ay * old.width + ax], 1, s, layer);
            }
        }
        const ImageState& r = a.doc.State();
        EXPECT_EQ(0, std::memcmp(r.workColour.get(), s.workColour.get(), size_t(s.workSize)));
        EXPECT_EQ(0, std::memcmp(r.workAlpha.get(), s.workAlpha.get(), size_t(s.workAlphaBytes)));
    }
}

TEST(ImageSize, HalfSizeScalesLayersAndTextAndUndoes) {
    GeometryDocument t(100, 60);
    const int head = t.doc.CurLayer();
    paintPattern(t.doc, head, 1, true);
    const int text = addLayer(t.doc);
    ASSERT_TRUE(rebuild(t.doc, text, 100, 60, kLayerText));
    LayerRecord& r = DocumentFixture::State(t.doc).layers[text];
    r.textX = 40;
    // An odd number on purpose: 21 halves to 10.5 and is expected as 11, just as posY goes from 7
    // through 3.5 to 4. Both agree with adding a half and truncating.
    r.textY = 21;
    r.fontHeight = 30;
    r.textColour = 0x123456;
    r.textLength = 2;
    // The record takes ownership of the array. It has no terminator, so textLength alone says how
    // many characters there are.
    r.textBuffer.reset(new char16_t[2]{u'가', u'나'});
    r.posX = -10;
    r.posY = 7;
    // The text fields and the offset are written straight into the record, so they are committed
    // and then recorded as a step before the resize; undo is later expected to bring textX 40 and
    // height 30 back.
    t.doc.CommitLayer(text);
    ASSERT_TRUE(t.doc.PushUndo(u"글자입력", 0, text));

    ASSERT_TRUE(t.doc.ApplyImageSize(150, 50, 30));
    EXPECT_EQ(t.doc.Engine()->m_nXDpi, 150);
    EXPECT_EQ(t.doc.State().canvasWidth, 50);
    EXPECT_EQ(t.doc.State().canvasHeight, 30);
    EXPECT_EQ(t.doc.State().layers[head].width, 50);
    // The layer must still be text after the resize, with its characters and colour untouched and
    // only its measures halved. Turning it into pixels would give a similar picture but fail here.
    const LayerRecord& after = t.doc.State().layers[text];
    EXPECT_EQ(after.kind, kLayerText);
    EXPECT_EQ(after.fontHeight, 15);
    EXPECT_EQ(after.textX, 20);
    EXPECT_EQ(after.textY, 11);
    EXPECT_EQ(after.posX, -4); // trunc(-5 + 0.5)
    EXPECT_EQ(after.posY, 4);
    EXPECT_EQ(after.textColour, 0x123456u);
    ASSERT_EQ(after.textLength, 2);
    EXPECT_EQ(after.textBuffer[1], u'나');
    EXPECT_EQ(lastStep(t.doc), u"이미지크기");
    EXPECT_EQ(stepKind(t.doc), kUndoImageResized);
    EXPECT_EQ(t.frame.m_nNewWidth, 50);

    ASSERT_TRUE(t.doc.OnEditUndo());
    EXPECT_EQ(t.doc.State().canvasWidth, 100);
    EXPECT_EQ(t.doc.State().layers[head].width, 100);
    EXPECT_EQ(t.doc.State().layers[text].textX, 40);
    // The text comes back at the size it was set in, and goes small again on redo.
    EXPECT_EQ(t.doc.State().layers[text].fontHeight, 30);
    ASSERT_TRUE(t.doc.OnEditRedo());
    EXPECT_EQ(t.doc.State().layers[text].fontHeight, 15);
    EXPECT_EQ(t.doc.State().layers[text].textX, 20);
}

TEST(ImageSize, WithoutAChildWindowOnlyTheResolutionChanges) {
    GeometryDocument t(20, 10);
    t.frame.activeView = nullptr;
    // A false result does not mean that nothing happened: the resolution is already set by the
    // time the missing view stops the resize.
    EXPECT_FALSE(t.doc.ApplyImageSize(300, 10, 5));
    EXPECT_EQ(t.doc.Engine()->m_nXDpi, 300);
    EXPECT_EQ(t.doc.State().canvasWidth, 20);
}

// A new resolution at the same size is a step of its own, which undo and redo take back
// and bring again; the same size at the same resolution changes nothing and records nothing.
TEST(ImageSize, ANewResolutionAloneIsAStepThatUndoTakesBack) {
    GeometryDocument t(20, 10);
    // Both axes start from a known resolution, so the first call asks for exactly what the
    // document already has.
    t.doc.Engine()->SetXDpi(72);
    t.doc.Engine()->SetYDpi(72);
    const int position = t.doc.History().Position();
    EXPECT_FALSE(t.doc.ApplyImageSize(72, 20, 10));
    EXPECT_EQ(t.doc.History().Position(), position);

    ASSERT_TRUE(t.doc.ApplyImageSize(300, 20, 10));
    EXPECT_EQ(t.doc.History().Position(), position + 1);
    EXPECT_EQ(lastStep(t.doc), u"이미지크기");
    EXPECT_EQ(t.doc.Engine()->m_nXDpi, 300);
    EXPECT_EQ(t.doc.State().canvasWidth, 20);

    ASSERT_TRUE(t.doc.OnEditUndo());
    EXPECT_EQ(t.doc.History().Position(), position);
    EXPECT_EQ(t.doc.Engine()->m_nXDpi, 72);
    EXPECT_EQ(t.doc.Engine()->m_nYDpi, 72);
    EXPECT_EQ(t.doc.State().canvasWidth, 20);
    ASSERT_TRUE(t.doc.OnEditRedo());
    EXPECT_EQ(t.doc.Engine()->m_nXDpi, 300);
    EXPECT_EQ(t.doc.Engine()->m_nYDpi, 300);

    // A resize that keeps the resolution leaves it alone on undo.
    ASSERT_TRUE(t.doc.ApplyImageSize(300, 10, 5));
    // The resolution is changed by hand after the resize. If that step had stored a resolution,
    // undo would overwrite 96; the value surviving shows that only steps which change the
    // resolution restore it.
    t.doc.Engine()->SetXDpi(96);
    ASSERT_TRUE(t.doc.OnEditUndo());
    EXPECT_EQ(t.doc.State().canvasWidth, 20);
    EXPECT_EQ(t.doc.Engine()->m_nXDpi, 96);
}

TEST(GeometrySizes, SizesBeyondThePictureLimitAreRefusedWithNothingChanged) {
    GeometryDocument t(30, 20);
    paintPattern(t.doc, t.doc.CurLayer(), 1, false);
    const std::vector<Placement> before = allPlanes(t.doc);
    struct Case {
        const char* what;
        std::function<bool(CVemoDoc&)> run;
    };
    // The two limits are separate: 40000 x 10 is only 400,000 pixels and fails on its side, while
    // 20000 x 20000 has shorter sides and fails on its 400 million pixels. Anchors end at 8, so 9
    // is the first one outside.
    const Case cases[] = {
        {"canvas too wide", [](CVemoDoc& d) { return d.ResizeCanvas(40000, 10, 0); }},
        {"canvas too many pixels", [](CVemoDoc& d) { return d.ResizeCanvas(20000, 20000, 4); }},
        {"canvas empty", [](CVemoDoc& d) { return d.ResizeCanvas(0, 10, 0); }},
        {"anchor outside the grid", [](CVemoDoc& d) { return d.ResizeCanvas(40, 30, 9); }},
        {"image too many pixels", [](CVemoDoc& d) { return d.ResizeImage(20000, 20000); }},
        {"image negative", [](CVemoDoc& d) { return d.ResizeImage(-5, 10); }},
        {"same size", [](CVemoDoc& d) { return d.ResizeImage(30, 20); }},
    };
    // One document goes through all the cases in turn, so damage left by one refused call would
    // also show up in the next.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_FALSE(c.run(t.doc));
        EXPECT_EQ(t.doc.State().canvasWidth, 30);
        EXPECT_EQ(t.doc.State().canvasHeight, 20);
        EXPECT_EQ(allPlanes(t.doc), before);
    }
}

TEST(GeometrySizes, ATurnWhoseBoxExceedsTheLimitChangesNothing) {
    GeometryDocument t(30000, 100);
    const std::vector<Placement> before = allPlanes(t.doc);
    // Each side of the turned box is (30000 + 100) * 0.7071, about 21,284, which is shorter than
    // the canvas already is. The area of some 453 million pixels is what rules it out.
    EXPECT_FALSE(t.doc.RotateLayers(45, true)); // about 21,300 x 21,300
    EXPECT_EQ(t.doc.State().canvasWidth, 30000);
    EXPECT_EQ(allPlanes(t.doc), before);
}

// ---- Rotation

TEST(CanvasRotation, CompositeIsTheTurnedCompositeAndLayersKeepTheirPlaces) {
    struct Case {
        const char* name;
        void (CVemoDoc::*command)();
        // Where a bottom-up (x, y) of the W x H composite goes.
        Point (*to)(int x, int y, int w, int h);
    };
    const Case cases[] = {
        {"right", &CVemoDoc::OnCanvasRotateRight, [](int x, int y, int w, int) { return Point{y, w - 1 - x}; }},
        {"left", &CVemoDoc::OnCanvasRotateLeft, [](int x, int y, int, int h) { return Point{h - 1 - y, x}; }},
        {"180", &CVemoDoc::OnCanvasRotate180, [](int x, int y, int w, int h) { return Point{w - 1 - x, h - 1 - y}; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int w = 9, h = 5;
        GeometryDocument t(w, h);
        paintPattern(t.doc, t.doc.CurLayer(), 1, true);
        const int moved = addLayer(t.doc);
        paintPattern(t.doc, moved, 2, false);
        // Offsets are set directly on the record, so the turn has to carry them into the new
        // canvas; an offset left unturned would show in the composite. The PushUndo below comes
        // after these writes, so the recorded step includes them.
        DocumentFixture::State(t.doc).layers[moved].posX = 3; // partly off the canvas
        DocumentFixture::State(t.doc).layers[moved].posY = -1;
        // Mostly transparent: the margins must neither shrink the canvas nor move the block.
        const int sparse = addLayer(t.doc);
        LayerRecord& s = DocumentFixture::State(t.doc).layers[sparse];
        // Only a 2 x 2 block becomes opaque, at columns 5 and 6 of rows 1 and 2, well away from
        // the centre, so cropping to the block or recentring it would move it visibly.
        for (int y = 1; y < 3; ++y)
            for (int x = 5; x < 7; ++x) {
                s.alphaPlane[y * s.width + x] = 255;
                s.colourRows[y * s.rowBytes + x * 3] = 9;
            }
        t.doc.CommitLayer(sparse);
        ASSERT_TRUE(t.doc.PushUndo(u"붓칠", 0, sparse));
        const std::vector<Placement> planesBefore = allPlanes(t.doc);
        const std::vector<uint8_t> before = composite(t.doc);

        (t.doc.*c.command)();
        // Tells quarter turns from the half turn by probing a 2 x 1 picture: the half turn sends
        // (0, 0) to x = 1, both quarter turns send it to x = 0. Only quarter turns swap width and
        // height.
        const bool quarter = c.to(0, 0, 2, 1).x != 1;
        const int nw = quarter ? h : w, nh = quarter ? w : h;
        ASSERT_EQ(t.doc.State().canvasWidth, nw);
        ASSERT_EQ(t.doc.State().canvasHeight, nh);
        for (int l : layerOrder(t.doc)) {
            EXPECT_EQ(t.doc.State().layers[l].width, nw) << l; // not cropped to content
            EXPECT_EQ(t.doc.State().layers[l].height, nh) << l;
        }
        const std::vector<uint8_t> after = composite(t.doc);
        ASSERT_EQ(after.size(), before.size());
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const Point p = c.to(x, y, w, h);
                // Compares all four bytes of the flat picture, whose rows are indexed as packed,
                // with the new width as the stride on one side and the old width on the other.
                ASSERT_EQ(0, std::memcmp(&after[(size_t(p.y) * nw + p.x) * 4], &before[(size_t(y) * w + x) * 4], 4))
                    << x << "," << y;
            }
        EXPECT_EQ(t.frame.m_nNewWidth, nw);

        ASSERT_TRUE(t.doc.OnEditUndo());
        EXPECT_EQ(t.doc.State().canvasWidth, w);
        EXPECT_EQ(allPlanes(t.doc), planesBefore);
    }
}

TEST(CanvasRotation, TextOrBalloonLayersAreRefusedWithTheirMessages) {
    struct Case {
        bool wholeCanvas;
        uint8_t kind;
        const char16_t* message;
    };
    // The whole-canvas command has one message for both kinds, since any layer may be the cause.
    // The single-layer command names the kind it met.
    const Case cases[] = {
        {true, kLayerText, u"[글] 또는 [말풍선] 레이어가 포함되어 있습니다. [레스터 형식 변환] 후 다시 실행하십시요."},
        {true, kLayerBalloon, u"[글] 또는 [말풍선] 레이어가 포함되어 있습니다. [레스터 형식 변환] 후 다시 실행하십시요."},
        {false, kLayerText, u"[글]레이어 입니다. [레스터 형식 변환] 후 다시 실행하십시요."},
        {false, kLayerBalloon, u"[말풍선]레이어 입니다. [레스터 형식 변환] 후 다시 실행하십시요."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.wholeCanvas << " " << int(c.kind));
        GeometryDocument t(8, 6);
        const int layer = addLayer(t.doc);
        ASSERT_TRUE(rebuild(t.doc, layer, 8, 6, c.kind));
        const std::vector<Placement> before = allPlanes(t.doc);
        const int position = t.doc.History().Position();
        if (c.wholeCanvas) t.doc.OnCanvasRotateRight();
        else t.doc.OnLayerRotateRight();
        // Comparing the whole list also proves that the message appeared exactly once.
        EXPECT_EQ(t.frame.prompter.messages, std::vector<std::u16string>{c.message});
        EXPECT_EQ(t.doc.State().canvasWidth, 8);
        EXPECT_EQ(allPlanes(t.doc), before);
        EXPECT_EQ(t.doc.History().Position(), position);
        // Whatever wait state the command enters must be left again on the refusal path too; a
        // depth above 0 would mean one was left open.
        EXPECT_EQ(t.view.waitDepth, 0);
    }
}

TEST(LayerRotation, TurnsTheCurrentLayerInPlaceAndKeepsTheCanvas) {
    GeometryDocument t(6, 4);
    const int layer = t.doc.CurLayer();
    paintPattern(t.doc, layer, 1, true);
    const Placement before = canvasPlanesOf(t.doc, layer);
    t.doc.OnLayerRotateRight();
    EXPECT_EQ(t.doc.State().canvasWidth, 6);
    EXPECT_EQ(t.doc.State().canvasHeight, 4);
    const LayerRecord& r = t.doc.State().layers[layer];
    EXPECT_EQ(r.width, 6); // the 4 x 6 turn, widened to the canvas
    EXPECT_EQ(r.height, 6);
    // Clockwise: the top-left pixel (0, 3) becomes the top-right of the 4 x 6 turn.
    const size_t topLeft = 3 * (before.colour.size() / 4);
    EXPECT_EQ(LayerPixel(t.doc, layer, 3, 5),
              (std::vector<uint8_t>(before.colour.begin() + topLeft, before.colour.begin() + topLeft + 3)));
}

// ---- Flips

TEST(CanvasFlip, EveryLayerMirrorsInPlaceAndUndoRestoresAll) {
    GeometryDocument t(5, 3);
    const int head = t.doc.CurLayer();
    paintPattern(t.doc, head, 1, true);
    const int upper = addLayer(t.doc);
    paintPattern(t.doc, upper, 2, false);
    DocumentFixture::State(t.doc).layers[upper].posX = 1;
    ASSERT_TRUE(t.doc.PushUndo(u"붓칠", 0, upper));
    const std::vector<Placement> before = allPlanes(t.doc);
    t.doc.OnCanvasFlipHorizontal();
    for (int l : {head, upper}) {
        // Each layer is mirrored inside its own box, not about the middle of the canvas, so an
        // offset of 1 remains 1.
        EXPECT_EQ(t.doc.State().layers[l].posX, l == upper ? 1 : 0);
        // The pattern's first byte is x * 7 + seed, so after the mirror column 0 must hold what
        // column 4 had: 4 * 7 + 1 = 29 for the lower layer.
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 5; ++x)
                ASSERT_EQ(LayerPixel(t.doc, l, x, y)[0], uint8_t((4 - x) * 7 + (l == upper ? 2 : 1))) << l;
    }
    ASSERT_TRUE(t.doc.OnEditUndo());
    EXPECT_EQ(allPlanes(t.doc), before);
}

TEST(LayerFlip, ATextLayerMirrorsItsCoverage) {
    GeometryDocument t(5, 3);
    const int text = addLayer(t.doc);
    ASSERT_TRUE(rebuild(t.doc, text, 5, 3, kLayerText));
    LayerRecord& r = DocumentFixture::State(t.doc).layers[text];
    // In a text layer the colour plane holds one byte per pixel, like the alpha plane, so a flip
    // has to move single bytes and not groups of three. The 15 values run from 0 to 140 and all
    // differ.
    for (int i = 0; i < r.alphaBytes; ++i) {
        r.colourRows[i] = uint8_t(i * 10);
        r.alphaPlane[i] = uint8_t(i * 10);
    }
    t.doc.CommitLayer(text);
    t.doc.OnLayerFlipHorizontal();
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x) {
            // In row 1, column 0 must now hold what column 4 had, (5 + 4) * 10 = 90. The reference
            // r was taken before the flip, so this also relies on the record staying where it is.
            ASSERT_EQ(r.alphaPlane[y * 5 + x], uint8_t((y * 5 + 4 - x) * 10)) << x << "," << y;
            ASSERT_EQ(r.colourRows[y * r.rowBytes + x], uint8_t((y * 5 + 4 - x) * 10)) << x << "," << y;
        }
}

// ---- Greyscale

TEST(Greyscale, EveryLayerTurnsGreyAndOneUndoBringsThemAllBack) {
    GeometryDocument t(6, 4);
    const int head = t.doc.CurLayer();
    paintPattern(t.doc, head, 1, true);
    const int second = addLayer(t.doc);
    paintPattern(t.doc, second, 2, false);
    const int third = addLayer(t.doc);
    paintPattern(t.doc, third, 3, false);
    ASSERT_TRUE(t.doc.PushUndo(u"붓칠", 0, third));
    const std::vector<Placement> before = allPlanes(t.doc);

    t.doc.OnGrayscale();
    EXPECT_EQ(lastStep(t.doc), u"그레이스케일 변환");
    // The kind is the one that turns and flips of the whole canvas use, although nothing turns
    // here: the step covers all layers, which is why a single undo brings all three back.
    EXPECT_EQ(stepKind(t.doc), kUndoCanvasRotated);
    const std::vector<Placement> grey = allPlanes(t.doc);
    for (size_t l = 0; l < grey.size(); ++l) {
        const size_t row = grey[l].colour.size() / grey[l].height;
        for (int y = 0; y < grey[l].height; ++y)
            for (int x = 0; x < grey[l].width; ++x) {
                const size_t i = y * row + x * 3;
                const uint8_t* was = &before[l].colour[i];
                // The bytes are added as int, so a sum up to 765 does not wrap, and the division
                // drops the remainder. Pixel (1, 0) of the first layer is 8, 3, 14, which makes 25
                // / 3 = 8.
                const uint8_t expected = uint8_t((was[0] + was[1] + was[2]) / 3);
                ASSERT_EQ(grey[l].colour[i], expected) << l << " " << x << "," << y;
                ASSERT_EQ(grey[l].colour[i + 1], expected);
                ASSERT_EQ(grey[l].colour[i + 2], expected);
            }
    }

    ASSERT_TRUE(t.doc.OnEditUndo());
    EXPECT_EQ(allPlanes(t.doc), before);
}

TEST(Greyscale, TextLayersGetAGreyColourAndTheirCoverageStays) {
    GeometryDocument t(6, 4);
    const int text = addLayer(t.doc);
    ASSERT_TRUE(rebuild(t.doc, text, 6, 4, kLayerBalloon));
    // A third of 300 is 100, or 0x64, in each channel. The colour of such a layer lives in this
    // one field and its planes hold only coverage, so the planes must come through unchanged.
    DocumentFixture::State(t.doc).layers[text].textColour = 0x0030609C; // 0x30 + 0x60 + 0x9C = 300
    const Placement coverage = canvasPlanesOf(t.doc, text);
    t.doc.GrayscaleLayer(text);
    EXPECT_EQ(t.doc.State().layers[text].textColour, 0x00646464u);
    EXPECT_EQ(canvasPlanesOf(t.doc, text), coverage);
}

TEST(Greyscale, RowFormEqualsPaintingEachPixel) {
    GeometryDocument a(7, 5), b(7, 5);
    const int layer = a.doc.CurLayer();
    for (CVemoDoc* doc : {&a.doc, &b.doc}) {
        // Both documents get the same pattern and the same mask before any edit begins, so the row
        // form has to treat masked pixels exactly as the engine's painting does.
        paintPattern(*doc, layer, 6, false);
        setMaskPattern(*doc);
    }
    a.doc.GrayscaleLayer(layer);
    ImageState& s = DocumentFixture::State(b.doc);
    ZuGrim& engine = *b.doc.Engine();
    ASSERT_TRUE(b.doc.BeginEdit(layer));
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 7; ++x) {
            const RgbValue c = engine.GetLayerPixelColor(s, layer, x, y);
            // The mean is the same whichever end of the value holds red, so no channel swap is
            // needed here.
            const uint8_t g = uint8_t((((c >> 16) & 0xFF) + ((c >> 8) & 0xFF) + (c & 0xFF)) / 3);
            engine.PaintDabColor(x, y, MakeColorRef(g, g, g), 1, s, layer, 1, 0);
        }
    // The edit has to be ended before the comparison, because canvasPlanesOf reads the layer's own
    // planes and not the work planes.
    ASSERT_TRUE(b.doc.EndEdit(layer, true));
    EXPECT_EQ(canvasPlanesOf(a.doc, layer), canvasPlanesOf(b.doc, layer));
}

// ---- Names and kinds

TEST(GeometryCommands, EachRecordsItsStepNameAndKindAndLeavesNoTool) {
    struct Case {
        void (CVemoDoc::*command)();
        const char16_t* name;
        int kind;
    };
    // Commands on the whole canvas record kUndoCanvasRotated and those on one layer
    // kUndoLayerChanged. The names are compared literally, so a changed wording has to be changed
    // here as well.
    const Case cases[] = {
        {&CVemoDoc::OnCanvasFlipHorizontal, u"수평제비회전", kUndoCanvasRotated},
        {&CVemoDoc::OnCanvasFlipVertical, u"수직제비회전", kUndoCanvasRotated},
        {&CVemoDoc::OnLayerFlipHorizontal, u"레이어 수평제비회전", kUndoLayerChanged},
        {&CVemoDoc::OnLayerFlipVertical, u"레이어 수직제비회전", kUndoLayerChanged},
        {&CVemoDoc::OnCanvasRotateRight, u"캔버스 90 우회전", kUndoCanvasRotated},
        {&CVemoDoc::OnCanvasRotateLeft, u"캔버스 90 좌회전", kUndoCanvasRotated},
        {&CVemoDoc::OnCanvasRotate180, u"캔버스 180 회전", kUndoCanvasRotated},
        {&CVemoDoc::OnLayerRotateRight, u"레이어 90 우회전", kUndoLayerChanged},
        {&CVemoDoc::OnLayerRotateLeft, u"레이어 90 좌회전", kUndoLayerChanged},
        {&CVemoDoc::OnLayerRotate180, u"레이어 180 회전", kUndoLayerChanged},
        {&CVemoDoc::OnGrayscale, u"그레이스케일 변환", kUndoCanvasRotated},
        {&CVemoDoc::OnInvertColors, u"반전변환", kUndoLayerChanged},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "case " << (&c - cases));
        GeometryDocument t(6, 4);
        paintPattern(t.doc, t.doc.CurLayer(), 1, true);
        addLayer(t.doc);
        // Set so that the check for -1 afterwards shows the command cleared the tool. The position
        // is checked for exactly one more step, which also catches a command that records twice.
        t.frame.m_nCurTool = Cmd::kRectSelection;
        const int position = t.doc.History().Position();
        (t.doc.*c.command)();
        EXPECT_EQ(t.doc.History().Position(), position + 1);
        EXPECT_EQ(lastStep(t.doc), c.name);
        EXPECT_EQ(stepKind(t.doc), c.kind);
        EXPECT_EQ(t.frame.m_nCurTool, -1);
        EXPECT_EQ(t.view.waitDepth, 0);
    }
    GeometryDocument t(6, 4);
    t.doc.OnCanvasRotateLeft();
    // A left turn is stored as a negative angle in the step.
    EXPECT_EQ(t.doc.History().Step(t.doc.History().Position()).angle, -90.0);
}

TEST(GeometryCommands, InvertIgnoresTheSelection) {
    GeometryDocument t(4, 3);
    const int layer = t.doc.CurLayer();
    paintPattern(t.doc, layer, 1, true);
    const Placement before = canvasPlanesOf(t.doc, layer);
    // Every third mask byte is clear and the selection is active, so an inversion that honoured
    // the mask would leave some pixels as they were. All 36 colour bytes, 4 pixels of 3 bytes in 3
    // rows, must still be inverted.
    setMaskPattern(t.doc);
    t.doc.SetSelectionActive(true);
    t.doc.OnInvertColors();
    const Placement after = canvasPlanesOf(t.doc, layer);
    for (size_t i = 0; i < 4 * 3 * 3; ++i)
        ASSERT_EQ(after.colour[i], uint8_t(~before.colour[i])) << i;
}

} // namespace

namespace {

// A layer's planes, text aside.
std::vector<uint8_t> layerBytes(const LayerRecord& r) {
    // Colour bytes first, then alpha, in one vector that can be compared as a whole; size and
    // offset are not included.
    std::vector<uint8_t> bytes(r.colourRows.get(), r.colourRows.get() + r.colourBytes);
    bytes.insert(bytes.end(), r.alphaPlane.get(), r.alphaPlane.get() + r.alphaBytes);
    return bytes;
}

// The inode number tells a file that was left alone from one replaced by a new file, even when the
// bytes are equal. A file that cannot be found gives 0.
uint64_t fileIdentity(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 ? uint64_t(st.st_ino) : 0;
}

} // namespace

// Before the resize every layer is filed at the current step. A file that already holds the
// layer's bytes stays as it is; one that does not is written anew. Either way the step files,
// the resized layers and what undo and redo give back equal those of a history whose files
// all had to be written again (scrambled first, so that none could stay).
TEST(ImageSize, StepFilesKeptOrWrittenEqualThoseWrittenAgain) {
    const struct {
        const char* what;
        bool paintedSince; // the upper layer painted after its step, recorded by none
    } cases[] = {{"both layers as their steps left them", false},
                 {"the upper layer painted since its step", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        struct Outcome {
            std::vector<std::vector<uint8_t>> files, resized, undone, redone;
            std::vector<bool> stayed;
        } outcomes[2];
        // The flag doubles as the index: outcome 0 is the ordinary run and outcome 1 the one with
        // scrambled files. Both build the same document from the start, so their results can be
        // compared directly.
        for (const bool scrambled : {false, true}) {
            Outcome& o = outcomes[scrambled];
            // Layer files of 2 MB: big enough to be read back rather than written again.
            GeometryDocument d(701, 501);
            const int lower = d.doc.CurLayer();
            paintPattern(d.doc, lower, 3, false);
            ASSERT_TRUE(d.doc.PushUndo(u"칠하기", kUndoLayerChanged, lower));
            const int upper = addLayer(d.doc);
            paintPattern(d.doc, upper, 9, false);
            ASSERT_TRUE(d.doc.PushUndo(u"칠하기", kUndoLayerChanged, upper));
            if (c.paintedSince) paintPattern(d.doc, upper, 20, true);
            // Waits for pending writes, so the files are complete before they are identified and
            // scrambled. The same wait after the resize comes before they are read back.
            d.doc.FinishHistoryWrites();
            const UndoStore& history = d.doc.History();
            const int position = history.Position();
            // The history now stands at the upper layer's step. The lower layer was recorded one
            // step earlier and has no file at this position yet, so its identity is 0 and there is
            // nothing to scramble.
            const int slots[] = {lower, upper};
            std::vector<uint64_t> identities;
            std::vector<std::vector<uint8_t>> before;
            for (int slot : slots) {
                const std::string file = history.LayerUndoFileName(position, slot);
                identities.push_back(fileIdentity(file));
                if (scrambled && FileExists(file)) {
                    std::vector<uint8_t> bytes = ReadFileBytes(file);
                    // Inverting each byte guarantees a difference at every position, so a
                    // comparison of the file with the layer cannot succeed.
                    for (uint8_t& b : bytes)
                        b = uint8_t(~b);
                    WriteFileBytes(file, bytes);
                }
                // Taken from the layer in memory, not from the file, so it is the true content in
                // both runs and the measure for undo below.
                before.push_back(layerBytes(d.doc.State().layers[slot]));
            }
            ASSERT_TRUE(d.doc.ApplyImageSize(72, 350, 250));
            d.doc.FinishHistoryWrites();
            for (size_t i = 0; i < 2; ++i) {
                const std::string file = history.LayerUndoFileName(position, slots[i]);
                o.files.push_back(ReadFileBytes(file));
                // A file that did not exist before cannot have stayed, hence the test for 0.
                o.stayed.push_back(identities[i] != 0 && fileIdentity(file) == identities[i]);
                o.resized.push_back(layerBytes(d.doc.State().layers[slots[i]]));
            }
            ASSERT_TRUE(d.doc.OnEditUndo());
            for (size_t i = 0; i < 2; ++i) {
                o.undone.push_back(layerBytes(d.doc.State().layers[slots[i]]));
                // In the scrambled run this succeeds only if the resize wrote the layer's true
                // bytes again, because a file left as it was would bring the inverted ones back.
                EXPECT_TRUE(o.undone.back() == before[i]) << "slot " << slots[i];
            }
            ASSERT_TRUE(d.doc.OnEditRedo());
            for (size_t i = 0; i < 2; ++i)
                o.redone.push_back(layerBytes(d.doc.State().layers[slots[i]]));
            EXPECT_TRUE(o.redone == o.resized);
        }
        // Keeping a file must be invisible in the results: the ordinary run, which may keep one,
        // has to match the run in which none can be kept.
        EXPECT_TRUE(outcomes[0].files == outcomes[1].files);
        EXPECT_TRUE(outcomes[0].resized == outcomes[1].resized);
        EXPECT_TRUE(outcomes[0].undone == outcomes[1].undone);
        // The lower layer was filed at an earlier step, so its file at this one is new; the
        // upper one's stays where the layer is as its step filed it.
        EXPECT_FALSE(outcomes[0].stayed[0]);
        EXPECT_EQ(outcomes[0].stayed[1], !c.paintedSince);
        // The upper layer's file existed but had been scrambled, so it must have been replaced,
        // whichever case is running.
        EXPECT_FALSE(outcomes[1].stayed[1]);
    }
}

// The resize runs its rows in bands on the shared pool: any thread count gives the bytes
// of one thread, shrinking (the area sums) and enlarging (the bilinear samples) alike.
TEST(ResizeImage, BandsOnAnyThreadCountEqualOneThread) {
    struct Case {
        int width, height, toWidth, toHeight;
    };
    // Covers shrinking and enlarging on both axes, a width that changes by a single pixel while
    // the height halves, and a result of one row, where 3 or 8 threads have more hands than rows.
    const Case cases[] = {{97, 61, 48, 30}, {33, 70, 70, 151}, {5, 3, 2, 1}, {120, 90, 119, 45}};
    for (const Case& c : cases) {
        std::vector<std::vector<uint8_t>> results;
        // The single-thread run comes first, so results[0] is the reference for the others.
        for (int threads : {1, 3, 8}) {
            // The thread count holds for the lifetime of this object, so it is declared ahead of
            // the document and covers the whole iteration.
            const RowPool::ThreadCountForScope pool(threads);
            GeometryDocument d(c.width, c.height);
            paintPattern(d.doc, d.doc.CurLayer(), 5, false);
            EXPECT_TRUE(d.doc.ResizeImage(c.toWidth, c.toHeight));
            const LayerRecord& r = d.doc.State().layers[d.doc.CurLayer()];
            ASSERT_EQ(r.width, c.toWidth);
            std::vector<uint8_t> bytes(r.colourRows.get(), r.colourRows.get() + r.colourBytes);
            bytes.insert(bytes.end(), r.alphaPlane.get(), r.alphaPlane.get() + r.alphaBytes);
            results.push_back(bytes);
        }
        for (size_t k = 1; k < results.size(); ++k)
            EXPECT_TRUE(results[k] == results[0])
                << c.width << " x " << c.height << " to " << c.toWidth << " x " << c.toHeight
                << ", run " << k;
    }
}
