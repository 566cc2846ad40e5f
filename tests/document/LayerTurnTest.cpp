// The turn commands write each turned layer's planes once, in place of a commit copy, a
// blank rebuild and an edit bracket. These tests hold them to that older path, kept here as
// the reference: the same layers, header, mask, committed copy and undo files, byte for byte.
#include "DocumentFakes.h"
#include "TestSupport.h"

#include "document/UndoStore.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

namespace {

// The defaulted comparison goes member by member, so two layers are equal only if stored fields,
// all three planes and text agree.
struct TurnedLayerBytes {
    std::vector<uint8_t> fields, colour, alpha, effect;
    std::u16string text;
    bool operator==(const TurnedLayerBytes&) const = default;
};

struct StateBytes {
    std::vector<int64_t> header;
    std::vector<uint8_t> palette, mask;
    std::vector<TurnedLayerBytes> layers;
    bool operator==(const StateBytes&) const = default;
};

// The count is in elements, not bytes: three elements of a four-byte type give 12 bytes. Null or a
// count of zero or less gives an empty vector.
template <class T> std::vector<uint8_t> bytesAt(const T* p, int64_t count) {
    if (!p || count <= 0) return {};
    const auto* b = reinterpret_cast<const uint8_t*>(p);
    return std::vector<uint8_t>(b, b + count * int64_t(sizeof(T)));
}

// Everything of a state a turn may touch, apart from the edit buffers between brackets.
StateBytes bytesOf(const ImageState& s) {
    StateBytes out;
    // Order matters here: the undo test compares only the first nine values, canvas to pixelCount,
    // and leaves out the five mask values at the end. Add new fields with that split in mind.
    out.header = {s.canvasWidth,    s.canvasHeight, s.originX,    s.originY,    s.sourceType,
                  s.paletteEntries, s.bitsPerPixel, s.imageBytes, s.pixelCount, s.maskWidth,
                  s.maskHeight,     s.maskBytes,    s.maskX,      s.maskY};
    out.palette = bytesAt(s.palette.get(), s.palette ? s.paletteEntries : 0);
    out.mask = bytesAt(s.selectionMask.get(), s.maskBytes);
    // Goes through every slot, in use or not, so a turn that disturbs a slot outside the stack is
    // noticed as well.
    for (const LayerRecord& r : s.layers) {
        TurnedLayerBytes l;
        // Store writes into the buffer it is given, so the vector needs its full size first.
        l.fields.resize(LayerRecord::kStoredBytes);
        r.Store(l.fields.data());
        l.colour = bytesAt(r.colourRows.get(), r.colourBytes);
        l.alpha = bytesAt(r.alphaPlane.get(), r.alphaBytes);
        l.effect = bytesAt(r.effectPlane.get(), r.alphaBytes);
        if (r.textBuffer && r.textLength > 0)
            l.text.assign(r.textBuffer.get(), size_t(r.textLength));
        out.layers.push_back(std::move(l));
    }
    return out;
}

// Stops at the first invalid slot number, or after kMaxLayers entries if the links should run in a
// circle.
std::vector<int> stackOrder(const CVemoDoc& doc) {
    std::vector<int> order;
    for (int l = doc.HeadLayer(); LayerStack::IsValidLayer(l) && order.size() < size_t(kMaxLayers);
         l = doc.State().layers[l].NextLayer())
        order.push_back(l);
    return order;
}

// Two documents built from one recipe draw the same random numbers and so start out equal, which
// is what lets one serve as the reference for the other.
struct Recipe {
    unsigned seed;
    bool staleCommit;     // some layers changed (and resized) since their last commit
    bool selectionActive; // a partial selection stands while the turn runs
};

// A document of one to four layers of random pixels (every byte, the row ends too), random
// sizes and places on an odd-sized canvas, some with a drop shadow.
struct TurnDocument {
    // Everything comes from one generator, so each draw depends on all those before it. Adding,
    // removing or reordering a pick changes every later size, place and pixel for a given seed.
    explicit TurnDocument(const Recipe& recipe) : doc(frame.DocumentRoles()) {
        frame.activeView = &view;
        view.document = &doc;
        doc.AddView(&view);
        std::mt19937 rng(recipe.seed);
        // Both ends are included: pick(0, 9) can give 0 as well as 9.
        auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
        // The height first: the order gcc drew the sizes in when these documents were first made.
        const int height = pick(3, 21);
        const int width = pick(3, 21);
        ok = MakeBlankDocument(doc, frame, width, height, 0xFFFFFF, u"그림");
        // Counts the layer the blank document already has, so the loop adds count - 1 and a count
        // of 1 adds none.
        const int count = pick(1, 4);
        for (int i = 1; ok && i < count; ++i)
            ok = doc.AddLayer(doc.CurLayer());
        const std::vector<int> order = stackOrder(doc);
        for (int layer : order) {
            ImageState& s = DocumentFixture::State(doc);
            LayerStack::InitArgs a = LayerStack::InitArgs::ForSlot(s, layer);
            // Layers are 0 to 9 pixels larger than the canvas each way and may start left of it or
            // above it, so their edges rarely line up with the canvas.
            a.width = s.canvasWidth + pick(0, 9);
            a.height = s.canvasHeight + pick(0, 9);
            a.x = pick(-6, 4);
            a.y = pick(-4, 6);
            a.hasPicture = 1;
            // The planes get their new size here, and fill below writes as many bytes as the
            // record then states.
            ok = ok && doc.Layers().InitLayer(a);
            fill(s.layers[layer], rng);
            s.layers[layer].shadowSize = uint8_t(pick(0, 1) * 4);
            // The second pick is drawn only for a stale recipe, so one seed gives different
            // documents with and without staleCommit. Twins have to share the whole recipe, not
            // just the seed.
            const bool stale = recipe.staleCommit && pick(0, 1) == 1;
            if (!stale) doc.CommitLayer(layer);
        }
        if (recipe.staleCommit) {
            // A committed copy of another size than the layer's.
            const int layer = order.back();
            // Commits the last layer of the stack at its present size, then rebuilds and refills
            // the live one without a commit, so the turn has to start from the live pixels and not
            // from the committed ones.
            doc.CommitLayer(layer);
            LayerStack::InitArgs a = LayerStack::InitArgs::ForSlot(doc.State(), layer);
            a.width = doc.State().canvasWidth + 3;
            a.hasPicture = 1;
            ok = ok && doc.Layers().InitLayer(a);
            fill(DocumentFixture::State(doc).layers[layer], rng);
        }
        doc.SetCurrentLayer(order[size_t(pick(0, int(order.size()) - 1))]);
        // Follows the choice of the current layer, whose size the mask takes; the loop below fills
        // exactly maskBytes entries.
        doc.ResizeSelectionMask(doc.CurLayer());
        if (recipe.selectionActive) {
            doc.SetSelectionActive(true);
            ImageState& s = DocumentFixture::State(doc);
            // Clears about one entry in four and sets the others to 1, which leaves a ragged
            // selection.
            for (int i = 0; i < s.maskBytes; ++i)
                s.selectionMask[i] = uint8_t(pick(0, 3) == 0 ? 0 : 1);
        }
    }
    // Runs over the byte counts and not over width and height, so the padding of each row is
    // random too. Alpha and effect share one count and take their draws in turn.
    static void fill(LayerRecord& r, std::mt19937& rng) {
        for (int64_t i = 0; i < r.colourBytes; ++i)
            r.colourRows[i] = uint8_t(rng());
        for (int64_t i = 0; i < r.alphaBytes; ++i) {
            r.alphaPlane[i] = uint8_t(rng());
            r.effectPlane[i] = uint8_t(rng());
        }
    }
    // The frame has to come before doc, whose initialiser uses it.
    FakeFrame frame;
    FakeView view;
    CVemoDoc doc;
    bool ok = false;
};

// The turn as it was made before: each layer committed by copy, rebuilt blank at its new
// size and place (taken from `turned`, the document under test after its turn), and turned
// through the edit bracket.
void referenceTurn(CVemoDoc& doc, const CVemoDoc& turned, double degrees, bool wholeCanvas) {
    // Call this after the document in turned has made its turn, because places and canvas size are
    // read from there. The ASSERTs leave only this function, so the caller still goes on to its
    // comparison.
    ImageState& s = DocumentFixture::State(doc);
    const std::vector<int> layers =
        wholeCanvas ? stackOrder(doc) : std::vector<int>{doc.CurLayer()};
    for (int layer : layers) {
        // RotateLayer reads its source from the committed copy. The commit therefore has to come
        // before InitLayer replaces the live planes, or the newest pixels would be lost.
        doc.CommitLayer(layer);
        ASSERT_TRUE(doc.MaterializeCommitted(layer));
        // A reference to the live record, which InitLayer changes. Everything needed from the old
        // layer is copied into the arguments before that call.
        const LayerRecord& r = s.layers[layer];
        int boxWidth = 0, boxHeight = 0;
        Point corners[4];
        ZuGrim::CalcRotation(true, r.width, r.height, float(degrees), corners, boxWidth, boxHeight);
        LayerStack::InitArgs a = LayerStack::InitArgs::ForSlot(s, layer);
        a.x = turned.State().layers[layer].posX;
        a.y = turned.State().layers[layer].posY;
        a.width = boxWidth;
        a.height = boxHeight;
        a.canvasWidth = turned.State().canvasWidth;
        a.canvasHeight = turned.State().canvasHeight;
        a.hasPicture = r.hasPicture;
        a.kind = r.kind;
        a.baseLayer = r.baseLayer;
        ASSERT_TRUE(doc.Layers().InitLayer(a));
        // The bracket stays open for the whole rotation: RotateLayer draws between BeginEdit and
        // EndEdit, and the layer counts as finished only after EndEdit.
        ASSERT_TRUE(doc.BeginEdit(layer));
        doc.Engine()->RotateLayer(doc.Committed(), s, layer, float(degrees));
        doc.EndEdit(layer, true);
    }
    // Only now does the current layer have its final size, so the mask is fitted after the loop.
    doc.ResizeSelectionMask(doc.CurLayer());
    doc.finishCanvasChange();
}

// A file that cannot be opened reads as empty, so slots for which neither history wrote a file
// compare equal.
std::vector<uint8_t> fileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

struct Turn {
    double degrees;
    bool wholeCanvas;
};

// Right angles and half turns come for the canvas and for a single layer; the last two rows add
// slanted angles, which the undo test skips.
const Turn kTurns[] = {{90, true},   {-90, true},  {180, true}, {90, false},
                       {-90, false}, {180, false}, {30, true},  {-25, false}};

TEST(LayerTurn, WritesWhatTheBlankRebuildAndEditBracketWrote) {
    for (const Turn& turn : kTurns)
        for (unsigned seed = 1; seed <= 12; ++seed) {
            // Of seeds 1 to 12, those divisible by 3 have stale commits, and 1, 5 and 9 have a
            // selection, so seed 9 covers both at once.
            const Recipe recipe{seed, seed % 3 == 0, seed % 4 == 1};
            SCOPED_TRACE(testing::Message()
                         << turn.degrees << (turn.wholeCanvas ? " canvas" : " layer") << " seed "
                         << seed);
            TurnDocument ours(recipe), reference(recipe);
            ASSERT_TRUE(ours.ok && reference.ok);
            ASSERT_TRUE(ours.doc.RotateLayers(turn.degrees, turn.wholeCanvas));
            // Has to follow the turn above, whose results supply the places and the canvas size.
            referenceTurn(reference.doc, ours.doc, turn.degrees, turn.wholeCanvas);
            EXPECT_TRUE(bytesOf(ours.doc.State()) == bytesOf(reference.doc.State()));
            EXPECT_TRUE(bytesOf(ours.doc.Committed()) == bytesOf(reference.doc.Committed()));
            EXPECT_EQ(ours.frame.m_nNewWidth, reference.frame.m_nNewWidth);
            EXPECT_GT(ours.view.invalidations, 0);
            // A later bracket of one area must not take stale edit buffers for the layer.
            const int layer = ours.doc.CurLayer();
            // The area is only 2 x 2, yet the work buffers are compared over the whole layer,
            // since the bracket has to hold current pixels outside the area too.
            ASSERT_TRUE(ours.doc.BeginEditArea(layer, Rect{0, 0, 2, 2}));
            const LayerRecord& r = ours.doc.State().layers[layer];
            EXPECT_EQ(0, std::memcmp(ours.doc.State().workColour.get(), r.colourRows.get(),
                                     size_t(r.colourBytes)));
            EXPECT_EQ(0, std::memcmp(ours.doc.State().workAlpha.get(), r.alphaPlane.get(),
                                     size_t(r.alphaBytes)));
        }
}

TEST(LayerTurn, RecordsTheSameStepAndUndoFilesAndUndoesByteEqual) {
    for (const Turn& turn : kTurns) {
        // Keeps the quarter and half turns, six of the eight rows.
        if (turn.degrees != 90 && turn.degrees != -90 && turn.degrees != 180) continue;
        for (unsigned seed = 20; seed < 24; ++seed) {
            SCOPED_TRACE(testing::Message()
                         << turn.degrees << (turn.wholeCanvas ? " canvas" : " layer") << " seed "
                         << seed);
            const Recipe recipe{seed, seed % 2 == 0, false};
            TurnDocument ours(recipe), reference(recipe);
            ASSERT_TRUE(ours.ok && reference.ok);
            // Both histories get the same step before the turn, so undo has a state to return to
            // and the positions can be compared.
            ASSERT_TRUE(ours.doc.PushUndo(u"붓칠", 0, kNoLayer));
            ASSERT_TRUE(reference.doc.PushUndo(u"붓칠", 0, kNoLayer));
            const StateBytes before = bytesOf(ours.doc.State());

            ASSERT_TRUE(ours.doc.RotateCommand(u"회전", turn.degrees, turn.wholeCanvas));
            CVemoDoc& ref = reference.doc;
            // The reference now does by hand what RotateCommand did in one call. The layers have
            // to be saved before referenceTurn changes them, and only a canvas turn saves them
            // all.
            if (turn.wholeCanvas) ref.SaveAllLayersToUndoStep();
            ref.dropSelectionForGeometry();
            referenceTurn(ref, ours.doc, turn.degrees, turn.wholeCanvas);
            // Set ahead of PushUndo, as the angle held by the new step is compared further down.
            DocumentFixture::LastAngle(ref) = turn.degrees;
            ASSERT_TRUE(ref.PushUndo(
                u"회전", turn.wholeCanvas ? kUndoCanvasRotated : kUndoLayerChanged, kNoLayer));
            ref.endGeometryTool();
            const StateBytes after = bytesOf(ours.doc.State());
            ASSERT_TRUE(after == bytesOf(ref.State()));

            const UndoStore& a = ours.doc.History();
            const UndoStore& b = ref.History();
            ASSERT_EQ(a.Position(), b.Position());
            // Covers every step up to the present one and every slot, so a file written for the
            // wrong slot or step shows up as well.
            for (int position = 0; position <= a.Position(); ++position)
                for (int slot = 0; slot < kMaxLayers; ++slot) {
                    SCOPED_TRACE(testing::Message() << "step " << position << " slot " << slot);
                    EXPECT_EQ(fileBytes(a.LayerUndoFileName(position, slot)),
                              fileBytes(b.LayerUndoFileName(position, slot)));
                }
            const UndoStep& stepA = a.Step(a.Position());
            const UndoStep& stepB = b.Step(b.Position());
            EXPECT_EQ(stepA.kind, stepB.kind);
            EXPECT_EQ(stepA.angle, stepB.angle);
            EXPECT_EQ(stepA.canvasWidth, stepB.canvasWidth);
            EXPECT_EQ(std::vector<int32_t>(std::begin(stepA.widths), std::end(stepA.widths)),
                      std::vector<int32_t>(std::begin(stepB.widths), std::end(stepB.widths)));

            // Reduces a state to what undo and redo are held to here: canvas and format values,
            // planes and text, without the mask or the stored fields.
            auto layersOf = [](const StateBytes& s) {
                std::vector<TurnedLayerBytes> layers = s.layers;
                for (TurnedLayerBytes& l : layers)
                    l.fields.clear(); // order and visibility come back separately
                return std::make_pair(std::vector<int64_t>(s.header.begin(), s.header.begin() + 9),
                                      layers);
            };
            ASSERT_TRUE(ours.doc.OnEditUndo());
            EXPECT_TRUE(layersOf(bytesOf(ours.doc.State())) == layersOf(before));
            ASSERT_TRUE(ours.doc.OnEditRedo());
            EXPECT_TRUE(layersOf(bytesOf(ours.doc.State())) == layersOf(after));
        }
    }
}

TEST(LayerTurn, ALayerTooLargeToTurnLeavesTheWholeDocumentAsItWas) {
    TurnDocument t(Recipe{7, false, false});
    ASSERT_TRUE(t.ok);
    ASSERT_TRUE(t.doc.AddLayer(t.doc.CurLayer()));
    const int wide = t.doc.CurLayer();
    LayerStack::InitArgs a = LayerStack::InitArgs::ForSlot(t.doc.State(), wide);
    // Turned by 45 degrees, a width of 30000 spans about 21213 pixels both ways, so the turned box
    // would need some 450 million pixels.
    a.width = 30000;
    ASSERT_TRUE(t.doc.Layers().InitLayer(a));
    t.doc.CommitLayer(wide);
    // Taken after the commit, so both copies already hold the wide layer and any later difference
    // comes from the refused turn.
    const StateBytes state = bytesOf(t.doc.State()), committed = bytesOf(t.doc.Committed());
    // The other layers are small enough to turn, so this also checks that none of them is left
    // turned when the wide one is refused.
    EXPECT_FALSE(t.doc.RotateLayers(45, true));
    EXPECT_TRUE(bytesOf(t.doc.State()) == state);
    EXPECT_TRUE(bytesOf(t.doc.Committed()) == committed);
}

} // namespace
