/*
 * Drives an undo store through pushes, undos and redos on pictures of a few tiny layers, and
 * checks positions, step records, files and restored bytes. The fixture's Open builds a picture
 * with an editor on it and begins the history at position 0; Edit and Delete change the picture
 * and push a step; Undo and Redo hand the store references to that same picture, so a move
 * rewrites it in place. When a move adds or removes a layer through the editor, the store calls
 * back into FakeEditor, which works on that picture too. A single fill value per layer lets one
 * number tell which step a layer came from. The failure tests block, cut or remove a named file,
 * or make a rename fail, and check what is left of the history and the picture.
 */
#include "document/UndoStore.h"

#include "CraftedLinks.h"
#include "FailingRename.h"
#include "TestSupport.h"
#include "document/HistorySteps.h"
#include "image/LayerStack.h"
#include "platform/ByteOrder.h"
#include "platform/Files.h"
#include "res/CommandIds.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <random>
#include <set>
#include <string>

namespace {

// The list file test builds its offsets on this size: a row of 6 pixels is 18 colour bytes padded
// to 20, so a layer has 4 x 20 = 80 colour bytes and 24 alpha bytes. A change here has to be
// carried over there.
constexpr int kCanvasWidth = 6;
constexpr int kCanvasHeight = 4;

// A picture of `count` layers in slots 0..count-1, head 0, each slot's colour rows filled
// with its opening value 10 x (slot + 1).
struct Picture {
    ImageState state;
    // Slot of the bottom layer, where the order starts. The store gets it by reference through
    // Target, so an undo or redo can change it.
    int head = 0;
    int current = 0;

    // Slot 0 gets slot - 1 = -1 as its previous link, and FakeEditor compares that link with
    // kNoLayer to find the head, so the two have to be the same value. With a count of 3 the order
    // is 0, 1, 2 and the values are 10, 20 and 30.
    explicit Picture(int count) {
        for (int slot = 0; slot < count; ++slot) {
            EXPECT_TRUE(LayerStack(state, head)
                            .InitLayer(args(slot, kCanvasWidth, kCanvasHeight,
                                            slot == 0 ? kLayerPicture : kLayerRaster)));
            link(slot, slot - 1, slot + 1 < count ? slot + 1 : kNoLayer);
            Paint(slot, static_cast<uint8_t>(10 * (slot + 1)));
        }
    }

    // The layer size is a parameter while the canvas size stays fixed, so a test can make a layer
    // that is larger than its canvas, such as 40 x 30 on 6 x 4.
    static LayerStack::InitArgs args(int slot, int width, int height, uint8_t kind) {
        LayerStack::InitArgs a;
        a.slot = slot;
        a.width = width;
        a.height = height;
        a.canvasWidth = kCanvasWidth;
        a.canvasHeight = kCanvasHeight;
        a.kind = kind;
        a.alphaFill = 255;
        return a;
    }

    // Writes the links of this one record. The neighbours and the head are left alone, so a caller
    // that adds a layer to an existing order sets those itself, as Insert does.
    void link(int slot, int prev, int next) {
        LayerRecord& r = state.layers[slot];
        r.inUse = 1;
        r.visible = 1;
        SetPrevLink(r, static_cast<int16_t>(prev));
        SetNextLink(r, static_cast<int16_t>(next));
    }

    // Fills the row padding as well, since colourBytes counts it. Value compares the padding too
    // and would give -1 if it were left out.
    void Paint(int slot, uint8_t value) {
        LayerRecord& r = state.layers[slot];
        std::memset(r.colourRows.get(), value, static_cast<size_t>(r.colourBytes));
    }

    // The value every colour byte of slot holds, or -1 when they differ or there are none.
    int Value(int slot) const {
        const LayerRecord& r = state.layers[slot];
        // A freed layer has no rows, so -1 also stands for a layer whose planes are gone.
        if (!r.colourRows || r.colourBytes <= 0) return -1;
        for (int i = 1; i < r.colourBytes; ++i)
            if (r.colourRows[i] != r.colourRows[0]) return -1;
        return r.colourRows[0];
    }

    bool InOrder(int slot) { return LayerStack(state, head).IsLayerInList(slot); }
};

// The layer commands as the document would run them, on the picture alone.
class FakeEditor : public UndoLayerEditor {
public:
    // Keeps a reference, so the editor is good only as long as its picture. Open therefore makes a
    // new editor each time it makes a new picture.
    explicit FakeEditor(Picture& picture) : m_picture(picture) {}

    bool AddLayer(int slot, int prev, int next) override {
        ImageState& s = m_picture.state;
        // A failure here returns before any link is written, so the order stays as it was.
        if (!LayerStack(s, m_picture.head).InitBlankLayer(u"", slot, 0)) return false;
        Insert(slot, prev, next);
        return true;
    }

    bool DeleteLayer(int slot) override {
        // Has to come while the record still holds its links, because Unlink finds the neighbours
        // through them.
        Unlink(slot);
        LayerStack::FreeLayerBuffers(m_picture.state.layers[slot]);
        m_picture.state.layers[slot].inUse = 0;
        return true;
    }

    // prev and next must be neighbours in the present order, or kNoLayer at an end. In the order
    // 0, 1 a call of Insert(5, 0, 1) gives 0, 5, 1; Insert(2, kNoLayer, 0) puts slot 2 in front of
    // 0 and makes it the head.
    void Insert(int slot, int prev, int next) {
        ImageState& s = m_picture.state;
        m_picture.link(slot, prev, next);
        if (prev != kNoLayer)
            SetNextLink(s.layers[prev], static_cast<int16_t>(slot));
        else
            m_picture.head = slot;
        if (next != kNoLayer) SetPrevLink(s.layers[next], static_cast<int16_t>(slot));
    }

    // Takes slot out of the order but leaves its record's links naming its neighbours, as
    // a deletion does before it records its step.
    void Unlink(int slot) {
        ImageState& s = m_picture.state;
        // In the order 0, 1, 2, taking out slot 1 makes 2 the next of 0 and 0 the previous of 2,
        // while the record of 1 goes on naming 0 and 2. A step pushed after this can still learn
        // where the layer stood.
        const int prev = s.layers[slot].PrevLayer(), next = s.layers[slot].NextLayer();
        if (prev != kNoLayer)
            SetNextLink(s.layers[prev], static_cast<int16_t>(next));
        else
            m_picture.head = next;
        if (next != kNoLayer) SetPrevLink(s.layers[next], static_cast<int16_t>(prev));
    }

private:
    Picture& m_picture;
};

class UndoStoreTest : public ::testing::Test {
protected:
    // Can be called again within a test: the Start step takes the store back to position 0
    // whatever it held, so table tests call it once for each case. The assertion leaves only this
    // helper when it fails, not the test that called it.
    void Open(int layers) {
        picture = std::make_unique<Picture>(layers);
        editor = std::make_unique<FakeEditor>(*picture);
        ASSERT_EQ(store.Push(picture->state, picture->head, kStepOpening, kUndoLayerChanged, 0,
                             StepKind::Start),
                  0);
    }

    // Gives the position of the new step, or kUnwritten when it was not recorded. The paint stays
    // in the picture in both cases.
    int Edit(int slot, uint8_t value, std::u16string_view name = u"edit") {
        picture->Paint(slot, value);
        return store.Push(picture->state, picture->head, name, kUndoLayerChanged, slot);
    }

    // The order of steps matters. The layer leaves the list first, then the step is pushed while
    // the record still names its old neighbours, and only then are the links cleared. Nothing here
    // frees the planes, yet the tests find them gone afterwards: the push releases them.
    void Delete(int slot) {
        editor->Unlink(slot);
        picture->state.layers[slot].inUse = 0;
        store.Push(picture->state, picture->head, u"delete", kUndoLayerDeleted, slot);
        LayerRecord& r = picture->state.layers[slot];
        LayerOrder::SetLinks(r, {});
    }

    // Made anew for each move, because it refers to the head and the current layer of the picture
    // that Open made last.
    UndoTarget Target() {
        return UndoTarget{picture->state, picture->head, picture->current, false, *editor};
    }
    bool Undo() {
        UndoTarget t = Target();
        return store.Undo(t);
    }
    bool Redo() {
        UndoTarget t = Target();
        return store.Redo(t);
    }
    std::u16string NameAt(int position) const { return store.Step(position).name; }

    // Declared ahead of the store so that it is destroyed after it: the store takes its path at
    // construction and removes its files when it goes. In the same way the editor is destroyed
    // ahead of the picture it refers to.
    ScratchDir dir;
    UndoStore store{dir.Path()};
    std::unique_ptr<Picture> picture;
    std::unique_ptr<FakeEditor> editor;
};

// A snapshot to compare before and after a call that must change nothing. It takes the stored
// header, the record of each slot, used or not, and the colour and alpha planes that exist. Effect
// planes, text buffers and the selection mask are not appended, so a test about those needs checks
// of its own.
std::vector<uint8_t> stateBytes(const ImageState& s) {
    std::vector<uint8_t> bytes(ImageState::kStoredBytes);
    s.Store(bytes.data());
    for (const LayerRecord& r : s.layers) {
        uint8_t record[LayerRecord::kStoredBytes];
        r.Store(record);
        bytes.insert(bytes.end(), record, record + sizeof record);
        if (r.colourRows)
            bytes.insert(bytes.end(), r.colourRows.get(), r.colourRows.get() + r.colourBytes);
        if (r.alphaPlane)
            bytes.insert(bytes.end(), r.alphaPlane.get(), r.alphaPlane.get() + r.alphaBytes);
    }
    return bytes;
}

} // namespace

// Sets the far elements of the arrays as well as single fields, so a wrong element size shows up
// as a wrong offset. An order entry takes 6 bytes: entry 39 starts at 822 + 6 x 39 = 1056, its
// inUse is at 1060, and headLayer follows at 1062.
TEST(UndoStepRecord, StoresEveryFieldAtItsOffsetAndReadsItBack) {
    UndoStep step;
    step.toolId = Cmd::kHistoryBrush;
    step.name[0] = u'가';
    step.kind = kUndoMerged;
    step.layer = 7;
    step.zoom = 0.5;
    step.headLayer = 3;
    step.order[39].inUse = 1;
    step.transparencies[39] = 200;
    step.textPositions[39] = Point{-5, 9};
    step.frameRect = Rect{1, 2, 3, 4};
    step.toolPoints[27] = -1;
    step.newHeight = 123;

    // Filled with 0xCD while the second buffer below starts as zeros. A byte that Store left
    // unwritten would be 0xCD in one and 0 in the other, so the final comparison also shows that
    // the whole record is written.
    std::vector<uint8_t> bytes(UndoStep::kStoredBytes, 0xCD);
    step.Store(bytes.data());
    EXPECT_EQ(LoadLE32(&bytes[0]), 4660u);
    EXPECT_EQ(LoadLE16(&bytes[4]), uint16_t(u'가'));
    EXPECT_EQ(bytes[596], 7);
    EXPECT_EQ(bytes[597], kUndoMerged);
    EXPECT_EQ(LoadLE32(&bytes[620 + 27 * 4]), 0xFFFFFFFFu);
    EXPECT_EQ(LoadLE32(&bytes[748]), 1u);
    // The double 0.5 is 0x3FE0000000000000. Stored low word first, its upper half falls at 772,
    // four bytes after the field begins at 768.
    EXPECT_EQ(LoadLE32(&bytes[772]), 0x3FE00000u); // 0.5, high word
    EXPECT_EQ(LoadLE16(&bytes[822 + 6 * 39 + 4]), 1);
    EXPECT_EQ(LoadLE16(&bytes[1062]), 3);
    EXPECT_EQ(LoadLE32(&bytes[1076]), 123u);
    // Entry 39 of 8-byte points is at 2560 + 312 = 2872, where x comes first. The points end at
    // 2880, which puts byte 39 of the transparencies at 2919.
    EXPECT_EQ(LoadLE32(&bytes[2560 + 8 * 39]), uint32_t(-5));
    EXPECT_EQ(bytes[2919], 200);
    EXPECT_EQ(LoadLE32(&bytes[2920]), 0u);

    UndoStep back;
    back.Load(bytes.data());
    std::vector<uint8_t> again(UndoStep::kStoredBytes);
    back.Store(again.data());
    EXPECT_EQ(again, bytes);
}

// The opening and 20 edits make 21 steps for 20 positions. The last push drops s2 from position 2,
// moves s3 to s19 down by one and puts s20 at 19, while the opening and s1 keep their places.
TEST_F(UndoStoreTest, TwentyFirstStepDropsStepTwoAndFilesFollowTheirSteps) {
    Open(1);
    for (int i = 1; i <= 20; ++i) {
        const std::string name = "s" + std::to_string(i);
        Edit(0, static_cast<uint8_t>(i), std::u16string(name.begin(), name.end()));
    }
    EXPECT_EQ(store.Position(), 19);
    EXPECT_EQ(store.Top(), 19);
    EXPECT_EQ(NameAt(0), u"Opening....");
    EXPECT_EQ(NameAt(1), u"s1");
    EXPECT_EQ(NameAt(2), u"s3");
    EXPECT_EQ(NameAt(18), u"s19");
    EXPECT_EQ(NameAt(19), u"s20");

    // The value painted by edit i is i, so position 2 must now hold 3 and position 17 must hold
    // 18. A step whose record moved without its file would show the value of its old neighbour.
    const struct {
        int position;
        int value;
    } files[] = {{0, 10}, {1, 1}, {2, 3}, {17, 18}, {19, 20}};
    const int32_t colourBytes = picture->state.layers[0].colourBytes;
    const int32_t alphaBytes = picture->state.layers[0].alphaBytes;
    for (const auto& f : files) {
        UndoStore::FiledPlanes planes;
        ASSERT_TRUE(store.ReadLayerUndoFile(f.position, 0, colourBytes, alphaBytes, false, planes))
            << f.position;
        EXPECT_EQ(planes.planes.colourRows[0], f.value) << f.position;
    }
    EXPECT_FALSE(FileExists(store.LayerUndoFileName(20, 0)));

    // Undo walks back through the shifted steps.
    ASSERT_TRUE(Undo());
    // From 19 the undo arrives at 18, which holds s19. Seventeen more lead to position 1, and s1
    // is still there with the value 1.
    EXPECT_EQ(picture->Value(0), 19);
    for (int i = 0; i < 17; ++i)
        ASSERT_TRUE(Undo());
    EXPECT_EQ(store.Position(), 1);
    EXPECT_EQ(picture->Value(0), 1);
}

// Only a start step begins the history again, whatever the names of the steps.
TEST_F(UndoStoreTest, AStartStepBeginsTheHistoryAgainWhateverItsName) {
    // Each case starts with steps at 0, 1 and 2. An Edit goes to 3 even when it bears the
    // opening's name, and a Start goes back to 0 even under another name.
    const struct {
        std::u16string_view name;
        StepKind kind;
        int position;
    } cases[] = {{kStepOpening, StepKind::Edit, 3},
                 {u"initial state", StepKind::Edit, 3},
                 {u"새 그림", StepKind::Start, 0},
                 {kStepOpening, StepKind::Start, 0}};
    for (const auto& c : cases) {
        // Only the length goes into the trace, since copying the name into a narrow string cuts
        // each 16-bit unit down to a char.
        SCOPED_TRACE(std::string(c.name.begin(), c.name.end()).size());
        Open(1);
        Edit(0, 1);
        Edit(0, 2);
        picture->Paint(0, 3);
        ASSERT_EQ(store.Push(picture->state, picture->head, c.name, kUndoLayerChanged, 0, c.kind),
                  c.position);
        EXPECT_EQ(store.Top(), c.position);
        EXPECT_EQ(store.Step(c.position).stepKind, c.kind);
        EXPECT_EQ(store.Step(0).stepKind, StepKind::Start);
        EXPECT_EQ(NameAt(c.position), c.name);
        // A start's undo goes back to the picture it started with, and no further.
        EXPECT_EQ(Undo(), c.position != 0);
        // Undoing the edit at 3 brings back the 2 filed at position 2. After a Start the undo is
        // refused, and the 3 painted just before the push stays.
        EXPECT_EQ(picture->Value(0), c.position != 0 ? 2 : 3);
    }
}

// The history list's icon is the one of the step's name, given at the push and kept with the
// step as it moves down; a record read back takes it from its name.
TEST_F(UndoStoreTest, AStepKeepsTheIconOfItsNameFromItsPush) {
    // The name has to match exactly: with a space added at the end, the name that gives 15 gives
    // 24 instead.
    const struct {
        std::u16string_view name;
        int icon;
    } cases[] = {{u"레이어 위치 이동", 0},   {u"채우기", 15}, {u"자르기", 21},
                 {u"Opening....", 19},       {u"흐리게", 24}, {u"90 우회전", 23},
                 {u"전체영상 위치이동", 22}, {u"채우기 ", 24}};
    Open(1);
    EXPECT_EQ(store.Step(0).icon, 19);
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name.begin(), c.name.end()).size());
        const int position = Edit(0, 1, c.name);
        ASSERT_GT(position, 0);
        EXPECT_EQ(store.Step(position).icon, c.icon);
        std::vector<uint8_t> bytes(UndoStep::kStoredBytes);
        store.Step(position).Store(bytes.data());
        UndoStep back;
        back.Load(bytes.data());
        EXPECT_EQ(back.icon, c.icon);
    }
    // A name as long as the record holds, cut there, gets the icon of what is kept.
    const std::u16string longName = std::u16string(UndoStep::kNameUnits + 5, u'가');
    EXPECT_EQ(store.Step(Edit(0, 1, longName)).icon, kOtherStepIcon);
    // The full history drops step 2: each step's icon goes down with it.
    for (int i = 0; i < UndoStore::kMaxSteps; ++i)
        Edit(0, 2, i % 2 ? u"채우기" : u"자르기");
    // Ten steps stood before the loop and it pushed twenty more, so ten were dropped, and from
    // position 2 up there are only steps of the loop. Their two names take turns, so an icon left
    // behind by one position would be the wrong one.
    for (int position = 2; position < UndoStore::kMaxSteps; ++position)
        EXPECT_EQ(store.Step(position).icon, NameAt(position) == u"채우기" ? 15 : 21) << position;
}

// Each way a move goes says beforehand whether it will re-insert or remove a layer, as the
// move itself then does.
TEST_F(UndoStoreTest, AMoveSaysBeforehandWhetherItEditsLayers) {
    // Passes the calls on to the fixture's editor and counts them, so that the store's forecast
    // can be held against what the move did.
    struct CountingEditor : UndoLayerEditor {
        explicit CountingEditor(FakeEditor& e) : inner(e) {}
        bool AddLayer(int slot, int prev, int next) override {
            ++calls;
            return inner.AddLayer(slot, prev, next);
        }
        bool DeleteLayer(int slot) override {
            ++calls;
            return inner.DeleteLayer(slot);
        }
        FakeEditor& inner;
        int calls = 0;
    };
    // Undoing an added layer deletes it and redoing adds it again, so both go through the editor.
    // A deletion needs the editor only to bring the layer back; its redo removes the layer without
    // a call. A change of order only sets links.
    const struct {
        uint8_t kind;
        bool undoEdits;
        bool redoEdits;
    } cases[] = {{kUndoLayerChanged, false, false}, {kUndoLayerDeleted, true, false},
                 {kUndoLayerAdded, true, true},     {kUndoLayerPasted, true, true},
                 {kUndoTextEntered, true, true},    {kUndoOrderChanged, false, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.kind));
        Open(3);
        Edit(0, 1);
        Edit(0, 2);
        if (c.kind == kUndoLayerDeleted) {
            Delete(1);
        } else if (c.kind == kUndoOrderChanged) {
            editor->Unlink(2);
            editor->Insert(2, kNoLayer, 0);
            store.Push(picture->state, picture->head, u"order", c.kind, 2);
        } else if (c.kind == kUndoLayerChanged) {
            Edit(0, 3);
        } else {
            ASSERT_TRUE(editor->AddLayer(5, 0, 1));
            picture->Paint(5, 55);
            store.Push(picture->state, picture->head, u"add", c.kind, 5);
        }
        // Open and two edits fill positions 0 to 2, so the step under test is at 3. With steps
        // below it, the undo ends at position 2, short of the opening.
        ASSERT_EQ(store.Position(), 3);
        CountingEditor counting(*editor);
        UndoTarget t{picture->state, picture->head, picture->current, false, counting};
        // Has to be asked before the move, since the answer belongs to the step at the present
        // position. False asks about an undo, true about a redo.
        EXPECT_EQ(store.MoveMayEditLayers(false), c.undoEdits);
        ASSERT_TRUE(store.Undo(t));
        EXPECT_EQ(counting.calls > 0, c.undoEdits);
        counting.calls = 0;
        EXPECT_EQ(store.MoveMayEditLayers(true), c.redoEdits);
        ASSERT_TRUE(store.Redo(t));
        EXPECT_EQ(counting.calls > 0, c.redoEdits);
    }
}

TEST_F(UndoStoreTest, UndoAndRedoAreEnabledByPositionAndTop) {
    Open(1);
    EXPECT_FALSE(store.CanUndo());
    EXPECT_FALSE(store.CanRedo());
    for (int i = 1; i <= 4; ++i)
        Edit(0, static_cast<uint8_t>(i));
    ASSERT_TRUE(Undo());
    ASSERT_TRUE(Undo());
    // Undo lowers the position and leaves the top, and the gap between them is what can be redone:
    // here steps 3 and 4.
    EXPECT_EQ(store.Position(), 2);
    EXPECT_EQ(store.Top(), 4);
    EXPECT_TRUE(store.CanUndo());
    EXPECT_TRUE(store.CanRedo());
    EXPECT_EQ(picture->Value(0), 2);

    // A new step throws away the two that could have been redone.
    EXPECT_EQ(Edit(0, 77), 3);
    EXPECT_EQ(store.Top(), 3);
    EXPECT_FALSE(store.CanRedo());
    EXPECT_FALSE(Redo());

    while (store.CanUndo())
        ASSERT_TRUE(Undo());
    EXPECT_EQ(store.Position(), 0);
    EXPECT_EQ(picture->Value(0), 10);
    // Position 0 is the floor: there is no step below the opening, so the undo is refused and the
    // redo steps remain.
    EXPECT_FALSE(Undo());
    EXPECT_TRUE(store.CanRedo());
    ASSERT_TRUE(Redo());
    EXPECT_EQ(picture->Value(0), 1);
}

TEST_F(UndoStoreTest, UndoToOpeningBringsBackADeletedLayer) {
    Open(3);
    Delete(1);
    EXPECT_FALSE(picture->InOrder(1));
    EXPECT_FALSE(picture->state.layers[1].colourRows);
    ASSERT_TRUE(Undo());
    EXPECT_TRUE(picture->InOrder(1));
    // No edit of slot 1 was recorded, so its 20 can only come from the opening list. The two
    // checks below make sure that both neighbours point at the layer again.
    EXPECT_EQ(picture->Value(1), 20);
    EXPECT_EQ(picture->state.layers[0].NextLayer(), 1);
    EXPECT_EQ(picture->state.layers[2].PrevLayer(), 1);
}

// A three-layer file opened, then edits and deletions undone: each layer comes back as it
// was at the position undone to, from the newest file of it or else the opening list.
TEST_F(UndoStoreTest, UndoRestoresALayerNoStepRecordedFromTheOpeningList) {
    Open(3);
    Edit(0, 50);
    Delete(2);
    // -1 means that no step at or below the given position has a file of the slot. The undo then
    // takes the layer from the opening list, which gives 30, the opening value of slot 2.
    EXPECT_EQ(store.SourceStepFor(2, 1), -1);
    ASSERT_TRUE(Undo());
    EXPECT_TRUE(picture->InOrder(2));
    EXPECT_EQ(picture->Value(2), 30);
    EXPECT_EQ(picture->Value(0), 50);
}

TEST_F(UndoStoreTest, UndoOfAnEditTakesTheLayerFromTheNewestFileAtOrBelow) {
    Open(3);
    Edit(1, 60);
    Edit(2, 70);
    Edit(1, 61);
    Edit(2, 71);
    // Slot 1 is filed at positions 1 and 3, slot 2 at 2 and 4. Looking down from 3 finds slot 2 at
    // 2 and slot 1 at 3 itself; looking down from 1 finds nothing for slot 2.
    EXPECT_EQ(store.SourceStepFor(2, 3), 2);
    EXPECT_EQ(store.SourceStepFor(1, 3), 3);
    EXPECT_EQ(store.SourceStepFor(2, 1), -1);

    // At position 2, for example, slot 1 comes from the file at 1 with 60 and slot 2 from the file
    // at 2 with 70. At position 1 slot 2 has no file left below it and falls back to 30.
    const int expected2[] = {70, 70, 30, 30}; // after undo to 3, 2, 1, 0
    const int expected1[] = {61, 60, 60, 20};
    for (int i = 0; i < 4; ++i) {
        ASSERT_TRUE(Undo()) << i;
        EXPECT_EQ(picture->Value(2), expected2[i]) << "undo " << i;
        EXPECT_EQ(picture->Value(1), expected1[i]) << "undo " << i;
    }
}

TEST_F(UndoStoreTest, UndoneMergeRestoresASlotThatWasRebuiltMeanwhile) {
    Open(3);
    Edit(0, 1);
    // Merge layer 2 down into 1: 1 changes, slot 2 leaves the order and is freed.
    picture->Paint(1, 99);
    editor->DeleteLayer(2);
    store.Push(picture->state, picture->head, u"merge", kUndoMerged, 1);
    // A new layer takes the free slot.
    ASSERT_TRUE(editor->AddLayer(2, 1, kNoLayer));
    picture->Paint(2, 5);
    store.Push(picture->state, picture->head, u"add", kUndoLayerAdded, 2);

    ASSERT_TRUE(Undo());
    EXPECT_FALSE(picture->InOrder(2));
    ASSERT_TRUE(Undo());
    EXPECT_EQ(store.Position(), 1);
    EXPECT_TRUE(picture->InOrder(2));
    // The file of slot 2 at position 3 holds the 5 of the newer layer, but it lies above position
    // 1 and must not be used. The merged layer comes from the opening list.
    EXPECT_EQ(picture->Value(2), 30);
    EXPECT_EQ(picture->Value(1), 20);
}

TEST_F(UndoStoreTest, AddedLayerUndoneAndRedoneInItsSlotThroughTheRedoList) {
    Open(2);
    Edit(0, 40);
    ASSERT_TRUE(editor->AddLayer(5, 0, 1));
    picture->Paint(5, 55);
    store.Push(picture->state, picture->head, u"add", kUndoLayerAdded, 5);

    ASSERT_TRUE(Undo()); // 2 -> 1 writes the redo list
    // The list is written during the undo, while slot 5 is still in the order. The redo needs it
    // to learn that 5 goes between 0 and 1.
    EXPECT_TRUE(FileExists(store.LayerListFileName(LayerList::Redo)));
    EXPECT_FALSE(picture->InOrder(5));
    ASSERT_TRUE(Redo()); // 1 -> 2 reads it
    EXPECT_TRUE(picture->InOrder(5));
    EXPECT_EQ(picture->state.layers[0].NextLayer(), 5);
    EXPECT_EQ(picture->state.layers[5].NextLayer(), 1);
    EXPECT_EQ(picture->Value(5), 55);
    EXPECT_EQ(picture->Value(0), 40);
    EXPECT_EQ(picture->current, 5);
}

TEST_F(UndoStoreTest, MissingOrShortUndoFileLeavesTheLayerAsItWas) {
    // A cut of -1 removes the file, and other values are the length it is shortened to. The header
    // takes 24 bytes, so 10 ends inside it, 24 leaves no plane bytes and 40 leaves 16 of the 80
    // colour bytes.
    const struct {
        const char* name;
        int cut;
    } cases[] = {
        {"missing", -1}, {"cut in the planes", 40}, {"cut in the header", 10}, {"header only", 24}};
    for (const auto& c : cases) {
        Open(1);
        Edit(0, 1);
        Edit(0, 2);
        // The undo goes from position 2 to 1, so the file at 1 is the one it must read.
        const std::string file = store.LayerUndoFileName(1, 0);
        if (c.cut < 0) {
            std::filesystem::remove(file);
        } else {
            std::filesystem::resize_file(file, static_cast<uintmax_t>(c.cut));
        }
        const std::vector<uint8_t> before = stateBytes(picture->state);
        EXPECT_FALSE(Undo()) << c.name;
        EXPECT_EQ(stateBytes(picture->state), before) << c.name;
    }
}

TEST_F(UndoStoreTest, ListFilesThatFailAnyCheckChangeNothing) {
    // Offsets in a list of three 6 x 4 layers and no palette.
    const int colourBytes = 4 * 20, alphaBytes = 24;
    // Each layer starts with this line in 16-bit units, 18 bytes in all, that gives the record,
    // colour and alpha sizes. A layer then takes 18 + 848 + 80 + 2 x 24 = 994 bytes, and the three
    // records start at 274, 1268 and 2262.
    const std::string line = "848 80 24";
    const size_t lineBytes = 2 * line.size();
    const size_t layerBytes = lineBytes + 848 + colourBytes + 2 * alphaBytes;
    const size_t first = 256;
    auto record = [&](int index) { return first + index * layerBytes + lineBytes; };

    using Patch = void (*)(std::vector<uint8_t>&, size_t firstRecord, size_t secondRecord,
                           size_t thirdRecord);
    // Each patch breaks one value in a list that is otherwise whole. Offset 212 of a record holds
    // the next link, so writing 0 into the last layer leads back to the first. Offset 256 holds
    // the alpha size, 23 where 24 is right, and 268 the text length: 700 units are restored in
    // another test, while 701 must be refused.
    const struct {
        const char* name;
        Patch patch;
    } cases[] = {
        {"slot 45",
         [](std::vector<uint8_t>& b, size_t r0, size_t, size_t) { StoreLE16(&b[r0 + 212], 45); }},
        {"a cycle",
         [](std::vector<uint8_t>& b, size_t, size_t, size_t r2) { StoreLE16(&b[r2 + 212], 0); }},
        {"a cut", [](std::vector<uint8_t>& b, size_t, size_t, size_t r2) { b.resize(r2 + 100); }},
        {"record size",
         [](std::vector<uint8_t>& b, size_t r0, size_t, size_t) {
             // Nine units before the record is the start of the size line, and this byte is the
             // low half of its first digit.
             b[r0 - 2 * 9] = '7'; // "748 80 24"
         }},
        {"plane size",
         [](std::vector<uint8_t>& b, size_t, size_t r1, size_t) { StoreLE32(&b[r1 + 256], 23); }},
        {"text length",
         [](std::vector<uint8_t>& b, size_t r0, size_t, size_t) { StoreLE32(&b[r0 + 268], 701); }},
        {"negative text", [](std::vector<uint8_t>& b, size_t r0, size_t,
                             size_t) { StoreLE32(&b[r0 + 268], uint32_t(-1)); }},
        {"canvas",
         [](std::vector<uint8_t>& b, size_t, size_t, size_t) { StoreLE32(&b[204], 40000); }},
    };
    ASSERT_EQ(colourBytes, 80);
    for (const auto& c : cases) {
        Open(3);
        ASSERT_EQ(picture->state.layers[0].colourBytes, colourBytes);
        const std::string file = store.LayerListFileName(LayerList::Initial);
        std::vector<uint8_t> bytes = ReadFileBytes(file);
        // Checked before the patch, so a change in the file's layout fails here with 256 + 3 x 994
        // = 3238 bytes instead of letting a patch land on the wrong field.
        ASSERT_EQ(bytes.size(), first + 3 * layerBytes);
        c.patch(bytes, record(0), record(1), record(2));
        WriteFileBytes(file, bytes);

        // Makes the picture differ from the list: slot 1 holds 44 where the list has 20. If a
        // refused read had already copied a layer, the comparison would show it.
        Edit(1, 44);
        const std::vector<uint8_t> before = stateBytes(picture->state);
        int head = picture->head;
        EXPECT_FALSE(store.ReadLayerList(LayerList::Initial, picture->state, head, false))
            << c.name;
        EXPECT_EQ(stateBytes(picture->state), before) << c.name;
        EXPECT_EQ(head, 0) << c.name;
        // Asking for slot 2 alone fails too, even when the damage is in the record of slot 0 or 1
        // or in the header, so one good layer is not taken out of a bad list.
        EXPECT_FALSE(store.ReadLayerFromList(LayerList::Initial, picture->state, 2)) << c.name;
        EXPECT_EQ(stateBytes(picture->state), before) << c.name;
    }
}

TEST_F(UndoStoreTest, WholeStackRestoreKeepsALargeTextLayersText) {
    Open(1);
    // A text layer larger than the canvas; the selection mask is the background's size.
    ASSERT_TRUE(
        LayerStack(picture->state, picture->head).InitLayer(Picture::args(1, 40, 30, kLayerText)));
    picture->link(1, 0, kNoLayer);
    SetNextLink(picture->state.layers[0], 1);
    std::u16string text(700, u'글');
    text[0] = u'A';
    LayerRecord& t = picture->state.layers[1];
    t.textBuffer.reset(new char16_t[text.size()]);
    std::copy(text.begin(), text.end(), t.textBuffer.get());
    t.textLength = static_cast<int32_t>(text.size());
    std::memset(t.alphaPlane.get(), 7, static_cast<size_t>(t.alphaBytes));
    ASSERT_TRUE(LayerStack(picture->state, picture->head).InitBlankLayer(u"", 0, 255));
    picture->Paint(0, 10);
    store.Push(picture->state, picture->head, u"text", kUndoTextEntered, 1);

    // A resize: every layer filed before and after.
    store.SaveAllLayers(picture->state, picture->head);
    picture->Paint(0, 11);
    t.textBuffer[0] = u'B';
    // The text shrinks from 700 units to 3. The undo must therefore bring back a longer text than
    // the record holds at that moment, and the redo must shorten it again.
    t.textLength = 3;
    std::memset(t.alphaPlane.get(), 9, static_cast<size_t>(t.alphaBytes));
    store.Push(picture->state, picture->head, u"resize", kUndoImageResized, 0);

    ASSERT_TRUE(Undo());
    const LayerRecord& back = picture->state.layers[1];
    ASSERT_EQ(back.textLength, 700);
    ASSERT_TRUE(back.textBuffer);
    EXPECT_EQ(std::u16string(back.textBuffer.get(), 700), text);
    EXPECT_EQ(back.alphaPlane[back.alphaBytes - 1], 7);
    EXPECT_EQ(picture->Value(0), 10);
    // The mask has to follow the 6 x 4 background and have 24 bytes. Had it taken the size of the
    // 40 x 30 text layer, it would have 1200.
    EXPECT_EQ(picture->state.maskWidth, kCanvasWidth);
    EXPECT_EQ(picture->state.maskBytes, kCanvasWidth * kCanvasHeight);

    ASSERT_TRUE(Redo());
    EXPECT_EQ(picture->state.layers[1].textLength, 3);
    EXPECT_EQ(picture->state.layers[1].textBuffer[0], u'B');
    EXPECT_EQ(picture->Value(0), 11);
}

// The store opens and closes files of its own with every push. If it also closed a stream that
// belongs to its caller, the second write would fail or be lost. The 25 edits go past the 20
// positions, so dropping steps and renaming their files is covered as well.
TEST_F(UndoStoreTest, CallersStreamSurvivesTwentyFiveSteps) {
    FileStream owned = OpenFile(dir.File("mine.txt"), "w");
    FILE* mine = owned.Get();
    ASSERT_NE(mine, nullptr);
    ASSERT_EQ(std::fputs("before ", mine), 1);
    Open(2);
    for (int i = 0; i < 25; ++i)
        Edit(i % 2, static_cast<uint8_t>(i));
    EXPECT_GE(std::fputs("after", mine), 0);
    EXPECT_EQ(std::fflush(mine), 0);
    EXPECT_TRUE(owned.Close());
    const std::vector<uint8_t> bytes = ReadFileBytes(dir.File("mine.txt"));
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "before after");
}

// Each store is gone before the next one is made, so a key may not be used again even after its
// store has ended. Every store adds two names, one for a layer file and one for the list, which
// makes 2000.
TEST(UndoStoreKeys, AreUniqueOverAThousandStoresAndFilesGoWithTheirStore) {
    ScratchDir dir;
    std::set<int> keys;
    std::set<std::string> names;
    Picture picture(1);
    for (int i = 0; i < 1000; ++i) {
        UndoStore store(dir.Path());
        keys.insert(store.Key());
        names.insert(store.LayerUndoFileName(0, 0));
        names.insert(store.LayerListFileName(LayerList::Initial));
        // Ten of the thousand stores, at 0, 100 and so on, really write files. The check after the
        // loop then shows that a store takes its files away when it is destroyed.
        if (i % 100 == 0) {
            store.Push(picture.state, 0, u"Opening....", kUndoLayerChanged, 0);
            EXPECT_FALSE(dir.Entries().empty());
        }
    }
    EXPECT_EQ(keys.size(), 1000u);
    EXPECT_EQ(names.size(), 2000u);
    EXPECT_TRUE(dir.Entries().empty());
}

TEST_F(UndoStoreTest, BrushSourceIsTheLayerOneStepBack) {
    Open(2);
    Edit(1, 33);
    Edit(1, 34);
    const LayerRecord& r = picture->state.layers[1];
    LayerBuffers source;
    ASSERT_TRUE(store.ReadBrushSource(1, r.colourBytes, r.alphaBytes, source));
    EXPECT_EQ(source.colourRows[0], 33);
    // The sizes asked for must match those in the file; one byte more and the read is refused.
    EXPECT_FALSE(store.ReadBrushSource(1, r.colourBytes + 1, r.alphaBytes, source));
    // A step on another layer goes to position 3. The two undos lead back to 1, below which slot 1
    // has no file, so its source is the 20 of the opening list.
    Edit(0, 1);
    ASSERT_TRUE(Undo());
    ASSERT_TRUE(Undo()); // at 1: layer 1 one step back is the opening list's
    ASSERT_TRUE(store.ReadBrushSource(1, r.colourBytes, r.alphaBytes, source));
    EXPECT_EQ(source.colourRows[0], 20);
}

TEST_F(UndoStoreTest, OrderChangeAndDeletionGoBackAndForth) {
    Open(3);
    Edit(0, 1);
    // Move layer 2 to the bottom: 2, 0, 1.
    editor->Unlink(2);
    editor->Insert(2, kNoLayer, 0);
    store.Push(picture->state, picture->head, u"order", kUndoOrderChanged, 2);
    Delete(0);
    EXPECT_EQ(picture->head, 2);
    EXPECT_EQ(picture->state.layers[2].NextLayer(), 1);

    ASSERT_TRUE(Undo());  // the deletion
    EXPECT_EQ(picture->head, 2);
    // The deletion is undone into the changed order 2, 0, 1, not into the opening order, so slot 0
    // comes back between 2 and 1.
    EXPECT_EQ(picture->state.layers[2].NextLayer(), 0);
    EXPECT_EQ(picture->Value(0), 1);
    ASSERT_TRUE(Undo());  // the move
    EXPECT_EQ(picture->head, 0);
    EXPECT_EQ(picture->state.layers[1].NextLayer(), 2);
    EXPECT_EQ(picture->Value(2), 30);

    ASSERT_TRUE(Redo());
    EXPECT_EQ(picture->head, 2);
    ASSERT_TRUE(Redo());
    EXPECT_FALSE(picture->InOrder(0));
    EXPECT_FALSE(picture->state.layers[0].colourRows);
    EXPECT_EQ(picture->current, 1);  // the deleted layer's upper neighbour
}

// Restores write into planes and masks the store kept from earlier restores; every
// position must still come back exactly as it was filed, planes, effect plane and mask,
// also when layers of different sizes take turns.
TEST_F(UndoStoreTest, EveryPositionComesBackByteForByteThroughReusedPlanes) {
    Open(2);
    // Slot 1 larger than the canvas, so its planes differ in size from slot 0's.
    ASSERT_TRUE(LayerStack(picture->state, picture->head)
                    .InitLayer(Picture::args(1, kCanvasWidth + 5, kCanvasHeight + 3, kLayerRaster)));
    picture->link(1, 0, kNoLayer);
    // A fixed seed, so a failing run can be repeated with the same bytes.
    std::mt19937 rng(41);
    const auto scramble = [&](int slot) {
        LayerRecord& r = picture->state.layers[slot];
        for (int i = 0; i < r.colourBytes; ++i) r.colourRows[i] = uint8_t(rng());
        for (int i = 0; i < r.alphaBytes; ++i) {
            r.alphaPlane[i] = uint8_t(rng());
            r.effectPlane[i] = uint8_t(rng());
        }
    };
    // One mask throughout: which file's mask an undo takes is the store's own rule.
    ImageState& s = picture->state;
    for (int i = 0; i < s.maskBytes; ++i) s.selectionMask[i] = uint8_t(rng() & 1);
    // The planes and the mask; the header's bookkeeping (the work buffers' size) follows
    // the last slot rebuilt and is no part of what comes back.
    const auto everything = [&] {
        std::vector<uint8_t> bytes;
        const auto add = [&](const uint8_t* p, int32_t n) {
            // The low three bytes of each size go ahead of the data. Bytes that moved from one
            // plane to the next could otherwise give the same total sequence, and a missing plane
            // adds just its size.
            bytes.insert(bytes.end(), {uint8_t(n), uint8_t(n >> 8), uint8_t(n >> 16)});
            if (p) bytes.insert(bytes.end(), p, p + n);
        };
        for (const LayerRecord& r : s.layers) {
            add(r.colourRows.get(), r.colourBytes);
            add(r.alphaPlane.get(), r.alphaBytes);
            add(r.effectPlane.get(), r.alphaBytes);
        }
        add(s.selectionMask.get(), s.maskBytes);
        return bytes;
    };
    // Each slot is filed once first, so no walk below that takes one from the opening list.
    const int slots[] = {0, 1, 1, 0, 1, 1, 0};
    std::vector<std::vector<uint8_t>> filed;
    for (int slot : slots) {
        picture->current = slot;
        scramble(slot);
        // The seven edits take positions 1 to 7, and filed[i] is the picture at position i + 1,
        // with both layers in it and not just the one pushed.
        ASSERT_GT(store.Push(picture->state, picture->head, u"edit", kUndoLayerChanged, slot), 0);
        filed.push_back(everything());
    }
    // Down to the second edit, up to the last, and down again.
    const int walk[] = {-1, -1, -1, -1, -1, +1, +1, +1, +1, +1, -1, -1, -1};
    size_t at = filed.size() - 1;
    for (size_t i = 0; i < std::size(walk); ++i) {
        ASSERT_TRUE(walk[i] < 0 ? Undo() : Redo()) << "move " << i;
        at = size_t(int(at) + walk[i]);
        EXPECT_TRUE(everything() == filed[at]) << "move " << i << " to edit " << at;
    }
}

// A step whose file cannot be written is not recorded: the history ends below it, the
// picture keeps the edit, and the steps there are still undo and redo.
TEST_F(UndoStoreTest, AStepThatCannotBeWrittenIsNotRecordedAndTheStepsBelowStayUsable) {
    Open(1);
    ASSERT_EQ(Edit(0, 1), 1);
    ASSERT_EQ(Edit(0, 2), 2);
    ASSERT_TRUE(MakeFullFile(store.LayerUndoFileName(3, 0)));
    EXPECT_EQ(Edit(0, 3), UndoStore::kUnwritten);
    EXPECT_EQ(store.Position(), 2);
    EXPECT_EQ(store.Top(), 2);
    EXPECT_FALSE(FileExists(store.LayerUndoFileName(3, 0)));
    EXPECT_EQ(picture->Value(0), 3);
    // The undo starts from position 2, not from the edit that was not recorded, so it arrives at
    // 1. The redo then gives 2, and the 3 is in no step.
    ASSERT_TRUE(Undo());
    EXPECT_EQ(picture->Value(0), 1);
    ASSERT_TRUE(Redo());
    EXPECT_EQ(picture->Value(0), 2);
    EXPECT_FALSE(store.CanRedo());
    // Once the folder takes files again, steps are recorded again.
    EXPECT_EQ(Edit(0, 4), 3);
    ASSERT_TRUE(Undo());
    EXPECT_EQ(picture->Value(0), 2);
}

TEST_F(UndoStoreTest, AnOpeningWhoseListCannotBeWrittenStartsNoHistory) {
    // Builds the picture by hand, since Open asserts that its push gives position 0 and this one
    // has to fail.
    picture = std::make_unique<Picture>(1);
    editor = std::make_unique<FakeEditor>(*picture);
    ASSERT_TRUE(MakeFullFile(store.LayerListFileName(LayerList::Initial)));
    EXPECT_EQ(store.Push(picture->state, picture->head, u"Opening....", kUndoLayerChanged, 0),
              UndoStore::kUnwritten);
    // -1 is the position of a store with no history, one below the opening's 0.
    EXPECT_EQ(store.Position(), -1);
    EXPECT_FALSE(store.CanUndo());
    EXPECT_FALSE(store.CanRedo());
}

// A whole-stack step is undone from the files of every layer one position down: when one
// of them cannot be written, the step is not recorded, and a file that position had stays.
TEST_F(UndoStoreTest, AWholeStackStepAfterLayersThatCouldNotAllBeFiledIsNotRecorded) {
    Open(2);
    ASSERT_EQ(Edit(0, 1), 1);
    // Slot 1 has no file at position 1 yet; slot 0's is replaced.
    for (const std::string& failing :
         {store.LayerUndoFileName(1, 1), store.LayerUndoFileName(1, 0) + ".new"}) {
        SCOPED_TRACE(failing);
        ASSERT_TRUE(MakeFullFile(failing));
        EXPECT_FALSE(store.SaveAllLayers(picture->state, picture->head));
        EXPECT_FALSE(FileExists(failing));
        // The files of this step itself could be written. It is refused because the save before it
        // failed, and without that layer's file its undo could not restore the whole stack.
        EXPECT_EQ(store.Push(picture->state, picture->head, u"resize", kUndoImageResized, 0),
                  UndoStore::kUnwritten);
        EXPECT_EQ(store.Position(), 1);
        UndoStore::FiledPlanes filed;
        // Slot 0 was filed at position 1 by the edit. A failed replacement goes wrong in the file
        // ending in .new, so the old one must still be readable and hold 1.
        ASSERT_TRUE(store.ReadLayerUndoFile(1, 0, picture->state.layers[0].colourBytes,
                                            picture->state.layers[0].alphaBytes, false, filed));
        EXPECT_EQ(filed.planes.colourRows[0], 1);
    }
    // A save that succeeds lifts the refusal, and the same push is then recorded at 2.
    ASSERT_TRUE(store.SaveAllLayers(picture->state, picture->head));
    EXPECT_EQ(store.Push(picture->state, picture->head, u"resize", kUndoImageResized, 0), 2);
    ASSERT_TRUE(Undo());
    ASSERT_TRUE(Undo());
    EXPECT_EQ(picture->Value(0), 10);
}

// The full history moves its steps down by renaming their files; a rename that fails
// ends the history at the last step moved whole rather than leave a step without its file.
TEST_F(UndoStoreTest, AFailedRenumberingEndsTheHistoryAtTheLastWholeStep) {
    Open(1);
    for (int i = 1; i < UndoStore::kMaxSteps; ++i)
        ASSERT_EQ(Edit(0, static_cast<uint8_t>(i)), i);
    // The history is full, so the next push has to drop step 2 and rename the file of step 3 into
    // its place. That first rename fails, and the last step still whole is at position 1.
    FailNextRename();
    EXPECT_EQ(Edit(0, 20), UndoStore::kUnwritten);
    EXPECT_EQ(store.Position(), 1);
    EXPECT_EQ(store.Top(), 1);
    EXPECT_EQ(picture->Value(0), 20);
    for (int p = 0; p < UndoStore::kMaxSteps; ++p) {
        // Both the files and the record of which slots are filed must end at position 1; a step
        // that claimed a file it no longer has would break a later undo.
        EXPECT_EQ(FileExists(store.LayerUndoFileName(p, 0)), p <= 1) << p;
        EXPECT_EQ(store.Step(p).HasFile(0), p <= 1) << p;
    }
    ASSERT_TRUE(Undo());
    EXPECT_EQ(picture->Value(0), 10);
    ASSERT_TRUE(Redo());
    EXPECT_EQ(picture->Value(0), 1);
    EXPECT_EQ(Edit(0, 21), 2);
    ASSERT_TRUE(Undo());
    EXPECT_EQ(picture->Value(0), 1);
}

// An undo or redo that needs a file which is missing is refused before anything changes:
// the picture, the current layer and the position stay as they were.
TEST_F(UndoStoreTest, AMoveWhoseFileCannotBeReadChangesNothing) {
    // Each makes a history and breaks it; true when the move to try is a redo.
    const struct {
        const char* name;
        std::function<bool()> setup;
    } cases[] = {
        {"an edit's file",
         [this] {
             Open(1);
             Edit(0, 1);
             Edit(0, 2);
             std::filesystem::remove(store.LayerUndoFileName(1, 0));
             return false;
         }},
        {"a deleted layer's file",
         [this] {
             Open(3);
             Edit(1, 5);
             Delete(1);
             // The deletion is at position 2 and the layer's last file at 1. The refusal must come
             // before the editor is asked to insert the layer again.
             std::filesystem::remove(store.LayerUndoFileName(1, 1));
             return false;
         }},
        {"the opening list",
         [this] {
             Open(1);
             Edit(0, 1);
             // An undo to position 0 needs the opening list, even though slot 0 also has a layer
             // file there.
             std::filesystem::remove(store.LayerListFileName(LayerList::Initial));
             return false;
         }},
        {"a file of a layer an undone resize brings back",
         [this] {
             Open(2);
             Edit(0, 1);
             store.SaveAllLayers(picture->state, picture->head);
             store.Push(picture->state, picture->head, u"resize", kUndoImageResized, 0);
             // Slot 1 has a file at position 1 only through SaveAllLayers. Slot 0 could still be
             // read, but a whole-stack undo must not restore one layer without the other.
             std::filesystem::remove(store.LayerUndoFileName(1, 1));
             return false;
         }},
        {"a redone edit's file",
         [this] {
             Open(1);
             Edit(0, 1);
             Edit(0, 2);
             Undo();
             std::filesystem::remove(store.LayerUndoFileName(2, 0));
             return true;
         }},
        {"the history folder",
         [this] {
             Open(2);
             Edit(1, 1);
             Edit(0, 2);
             std::filesystem::remove_all(dir.Path());
             return false;
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const bool redo = c.setup();
        const std::vector<uint8_t> before = stateBytes(picture->state);
        const int position = store.Position(), head = picture->head, current = picture->current;
        EXPECT_FALSE(redo ? Redo() : Undo());
        // Each case leaves a step to move to, so the refusal is due to the files and not to the
        // end of the history, and the store has to say so.
        EXPECT_TRUE(store.FilesUnreadable());
        EXPECT_EQ(store.Position(), position);
        EXPECT_EQ(picture->head, head);
        EXPECT_EQ(picture->current, current);
        EXPECT_TRUE(stateBytes(picture->state) == before);
        // Puts the folder back after the case that removed it; where it still exists, the call
        // does nothing.
        std::filesystem::create_directories(dir.Path());
    }
}
