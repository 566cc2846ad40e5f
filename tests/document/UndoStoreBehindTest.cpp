#include "document/UndoStore.h"

#include "CraftedLinks.h"
#include "TestSupport.h"
#include "image/LayerStack.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <thread>

namespace {

// Layers big enough that each step is written behind: 800 x 600 is 2.4 MB of planes.
constexpr int kBehindWidth = 800;
constexpr int kBehindHeight = 600;
static_assert(int64_t(kBehindWidth) * kBehindHeight * 3 > UndoStore::kLeastWrittenBehind);

// Slots 0..count-1 in order, each slot's colour rows all 10 x (slot + 1), with a selection
// mask so that the layer files carry one.
struct BehindPicture {
    ImageState state;
    int head = 0;
    int current = 0;

    explicit BehindPicture(int count, int width = kBehindWidth, int height = kBehindHeight) {
        for (int slot = 0; slot < count; ++slot) {
            LayerStack::InitArgs a;
            a.slot = slot;
            a.width = width;
            a.height = height;
            a.canvasWidth = width;
            a.canvasHeight = height;
            a.kind = slot == 0 ? kLayerPicture : kLayerRaster;
            a.alphaFill = 255;
            EXPECT_TRUE(LayerStack(state, head).InitLayer(a));
            LayerRecord& r = state.layers[slot];
            r.inUse = 1;
            r.visible = 1;
            SetPrevLink(r, static_cast<int16_t>(slot - 1));
            SetNextLink(r, static_cast<int16_t>(slot + 1 < count ? slot + 1 : kNoLayer));
            Paint(slot, static_cast<uint8_t>(10 * (slot + 1)));
        }
        const size_t maskBytes = size_t(width) * height;
        state.selectionMask = AllocateBytes(maskBytes);
        for (size_t i = 0; i < maskBytes; ++i)
            state.selectionMask[i] = static_cast<uint8_t>(i % 7 == 0);
        state.maskWidth = width;
        state.maskHeight = height;
        state.maskBytes = int32_t(maskBytes);
    }

    void Paint(int slot, uint8_t value) {
        LayerRecord& r = state.layers[slot];
        std::memset(r.colourRows.get(), value, static_cast<size_t>(r.colourBytes));
    }

    int Value(int slot) const {
        const LayerRecord& r = state.layers[slot];
        if (!r.colourRows || r.colourBytes <= 0) return -1;
        for (int i = 1; i < r.colourBytes; ++i)
            if (r.colourRows[i] != r.colourRows[0]) return -1;
        return r.colourRows[0];
    }
};

// No step here adds or removes a layer.
class NoLayerChanges : public UndoLayerEditor {
public:
    bool AddLayer(int, int, int) override { return false; }
    bool DeleteLayer(int) override { return false; }
};

} // namespace

// Push returns before the files are written; whatever reads them next gets the bytes the
// step had when it was pushed, also when the layer changed again meanwhile. The layer is
// big enough (15 MB a step) that its file is still being written when the undo comes.
TEST(UndoStoreBehind, AnUndoRightAfterAPushGivesBackThePushedBytes) {
    ScratchDir folder;
    UndoStore s(folder.Path());
    BehindPicture p(1, 2000, 1500);
    NoLayerChanges none;
    UndoTarget t{p.state, p.head, p.current, true, none};
    const auto edit = [&](uint8_t value) {
        p.Paint(0, value);
        return s.Push(p.state, p.head, u"edit", kUndoLayerChanged, 0);
    };
    ASSERT_EQ(s.Push(p.state, p.head, u"Opening....", kUndoLayerChanged, 0), 0);
    ASSERT_EQ(edit(1), 1);
    ASSERT_EQ(edit(2), 2);
    EXPECT_TRUE(s.WritePending());
    ASSERT_TRUE(s.Undo(t));
    EXPECT_EQ(p.Value(0), 1);
    ASSERT_TRUE(s.Redo(t));
    EXPECT_EQ(p.Value(0), 2);
    ASSERT_EQ(edit(3), 3);
    // Painted after the push, recorded by no step.
    p.Paint(0, 99);
    ASSERT_TRUE(s.Undo(t));
    EXPECT_EQ(p.Value(0), 2);
    ASSERT_TRUE(s.Redo(t));
    EXPECT_EQ(p.Value(0), 3);
    ASSERT_EQ(edit(4), 4);
    LayerBuffers brush;
    ASSERT_TRUE(s.ReadBrushSource(0, p.state.layers[0].colourBytes, p.state.layers[0].alphaBytes,
                                  brush));
    EXPECT_EQ(brush.colourRows[0], 3);
    for (int value = 3; value >= 0; --value) {
        ASSERT_TRUE(s.Undo(t));
        EXPECT_EQ(p.Value(0), value == 0 ? 10 : value);
    }
    EXPECT_TRUE(s.FinishWriting());
    EXPECT_FALSE(s.WritePending());
}

// A file written behind holds the bytes the store writes at once, for a layer file with a
// mask and for the opening list with its layer file, which hold the same planes (copied
// once for both).
TEST(UndoStoreBehind, FilesWrittenBehindEqualTheFilesWrittenAtOnce) {
    ScratchDir folder;
    UndoStore s(folder.Path());
    BehindPicture p(2);
    ASSERT_EQ(s.Push(p.state, p.head, u"Opening....", kUndoLayerChanged, 0), 0);
    // Painted after the push: neither file may see it.
    p.Paint(0, 77);
    ASSERT_TRUE(s.FinishWriting());
    p.Paint(0, 10);
    const std::string list = s.LayerListFileName(LayerList::Initial);
    const std::vector<uint8_t> listBehind = ReadFileBytes(list);
    ASSERT_TRUE(s.WriteLayerList(LayerList::Initial, p.state, p.head));
    EXPECT_TRUE(ReadFileBytes(list) == listBehind);
    const std::string first = s.LayerUndoFileName(0, 0);
    const std::vector<uint8_t> firstBehind = ReadFileBytes(first);
    ASSERT_FALSE(firstBehind.empty());
    ASSERT_TRUE(s.WriteLayerUndoFile(0, p.state, 0));
    EXPECT_TRUE(ReadFileBytes(first) == firstBehind);

    p.Paint(1, 5);
    ASSERT_EQ(s.Push(p.state, p.head, u"edit", kUndoLayerChanged, 1), 1);
    ASSERT_TRUE(s.FinishWriting());
    const std::string file = s.LayerUndoFileName(1, 1);
    const std::vector<uint8_t> fileBehind = ReadFileBytes(file);
    const LayerRecord& r = p.state.layers[1];
    EXPECT_EQ(int64_t(fileBehind.size()),
              24 + int64_t(r.colourBytes) + 2 * int64_t(r.alphaBytes) + p.state.maskBytes);
    ASSERT_TRUE(s.WriteLayerUndoFile(1, p.state, 1));
    EXPECT_TRUE(ReadFileBytes(file) == fileBehind);
}

// A file that fails behind (the cache folder full) drops its step once the failure is
// learned: the history ends below it, its files are gone, and the steps below still work.
TEST(UndoStoreBehind, AStepWhoseFilesFailBehindIsDroppedWhenLearned) {
    const struct {
        const char* what;
        int position;     // of the failing step
        int kind;         // of the failing step
        const char* file; // which fails: "list", "layer" or "other layer"
    } cases[] = {
        {"the opening list", 0, kUndoLayerChanged, "list"},
        {"an edit's layer file", 2, kUndoLayerChanged, "layer"},
        {"a whole-stack step's other layer", 2, kUndoImageResized, "other layer"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchDir folder;
        UndoStore s(folder.Path());
        BehindPicture p(2);
        const auto push = [&](std::u16string_view name, int kind) {
            return s.Push(p.state, p.head, name, static_cast<uint8_t>(kind), 0);
        };
        const std::string failing = std::string(c.file) == "list"
                                        ? s.LayerListFileName(LayerList::Initial)
                                        : s.LayerUndoFileName(c.position, c.file[0] == 'o');
        if (c.position > 0) {
            ASSERT_EQ(push(u"Opening....", kUndoLayerChanged), 0);
            p.Paint(0, 1);
            ASSERT_EQ(push(u"edit", kUndoLayerChanged), 1);
            if (IsWholeStackKind(uint8_t(c.kind))) {
                ASSERT_TRUE(s.SaveAllLayers(p.state, p.head));
            }
        }
        ASSERT_TRUE(MakeFullFile(failing));
        p.Paint(0, 2);
        ASSERT_EQ(push(c.position == 0 ? u"Opening...." : u"edit", c.kind), c.position);
        EXPECT_FALSE(s.FinishWriting());
        EXPECT_TRUE(s.FinishWriting()) << "told once";
        EXPECT_EQ(s.Position(), c.position - 1);
        EXPECT_EQ(s.Top(), c.position - 1);
        EXPECT_EQ(s.Step(c.position).filedSlots, 0u);
        EXPECT_FALSE(FileExists(failing));
        for (int slot = 0; slot < 2; ++slot)
            EXPECT_FALSE(FileExists(s.LayerUndoFileName(c.position, slot))) << slot;
        EXPECT_EQ(p.Value(0), 2);
        if (c.position == 0) continue;
        NoLayerChanges none;
        UndoTarget t{p.state, p.head, p.current, true, none};
        ASSERT_TRUE(s.Undo(t));
        EXPECT_EQ(p.Value(0), 10);
        ASSERT_TRUE(s.Redo(t));
        EXPECT_EQ(p.Value(0), 1);
        EXPECT_FALSE(s.CanRedo());
    }
}

// The call that waits for a failed step works on the history below it, and the drop is
// still given once by FinishWriting.
TEST(UndoStoreBehind, ACallThatMeetsAFailedStepWorksBelowIt) {
    const struct {
        const char* call;
        int position; // after it
        int value;    // of layer 0 after it
    } cases[] = {{"undo", 0, 10}, {"push", 2, 3}, {"redo", 1, 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.call);
        ScratchDir folder;
        UndoStore s(folder.Path());
        BehindPicture p(1);
        ASSERT_EQ(s.Push(p.state, p.head, u"Opening....", kUndoLayerChanged, 0), 0);
        p.Paint(0, 1);
        ASSERT_EQ(s.Push(p.state, p.head, u"edit", kUndoLayerChanged, 0), 1);
        ASSERT_TRUE(MakeFullFile(s.LayerUndoFileName(2, 0)));
        p.Paint(0, 2);
        ASSERT_EQ(s.Push(p.state, p.head, u"edit", kUndoLayerChanged, 0), 2);
        NoLayerChanges none;
        UndoTarget t{p.state, p.head, p.current, true, none};
        const std::string call = c.call;
        if (call == "undo") {
            EXPECT_TRUE(s.Undo(t));
        } else if (call == "redo") {
            // Nothing above the step that stands once the failed one is gone.
            EXPECT_FALSE(s.Redo(t));
        } else {
            p.Paint(0, 3);
            EXPECT_EQ(s.Push(p.state, p.head, u"edit", kUndoLayerChanged, 0), 2);
        }
        EXPECT_EQ(s.Position(), c.position);
        EXPECT_EQ(p.Value(0), c.value);
        EXPECT_FALSE(s.FinishWriting());
        EXPECT_TRUE(s.FinishWriting());
    }
}

// A store that goes while its step is being written waits for it and leaves no file, also
// when the write fails.
TEST(UndoStoreBehind, AStoreThatGoesWithAWritePendingLeavesNoFile) {
    for (const bool failing : {false, true}) {
        SCOPED_TRACE(failing ? "failing" : "written");
        ScratchDir folder;
        {
            UndoStore s(folder.Path());
            BehindPicture p(1);
            ASSERT_EQ(s.Push(p.state, p.head, u"Opening....", kUndoLayerChanged, 0), 0);
            ASSERT_TRUE(s.FinishWriting());
            if (failing) {
                ASSERT_TRUE(MakeFullFile(s.LayerUndoFileName(1, 0)));
            }
            p.Paint(0, 1);
            ASSERT_EQ(s.Push(p.state, p.head, u"edit", kUndoLayerChanged, 0), 1);
            EXPECT_TRUE(s.WritePending());
        }
        EXPECT_TRUE(folder.Entries().empty());
    }
}

// The writer tells each step's end, written or not, on its own thread, once; after that it
// is no longer at work, and its outcome is still given by the next call.
TEST(UndoStoreBehind, TheWriterTellsItsEndOnItsOwnThread) {
    for (const bool failing : {false, true}) {
        SCOPED_TRACE(failing ? "failing" : "written");
        ScratchDir folder;
        UndoStore s(folder.Path());
        std::atomic<int> ends{0};
        std::atomic<bool> elsewhere{false};
        const std::thread::id caller = std::this_thread::get_id();
        s.SetWriterEnded([&] {
            elsewhere = std::this_thread::get_id() != caller;
            ++ends;
        });
        BehindPicture p(1);
        ASSERT_EQ(s.Push(p.state, p.head, u"Opening....", kUndoLayerChanged, 0), 0);
        s.WaitForWriter();
        EXPECT_EQ(ends, 1);
        EXPECT_TRUE(elsewhere);
        ASSERT_TRUE(s.FinishWriting());
        if (failing) {
            ASSERT_TRUE(MakeFullFile(s.LayerUndoFileName(1, 0)));
        }
        p.Paint(0, 1);
        ASSERT_EQ(s.Push(p.state, p.head, u"edit", kUndoLayerChanged, 0), 1);
        s.WaitForWriter();
        EXPECT_EQ(ends, 2);
        EXPECT_FALSE(s.WriterAtWork());
        EXPECT_TRUE(s.WritePending());
        EXPECT_EQ(s.FinishWriting(), !failing);
    }
}

// A start whose files failed leaves no history: an edit after it is not recorded in its
// place, as if the edited picture were the one opened, until a start is recorded again.
TEST(UndoStoreBehind, NoEditIsRecordedWhereAFailedStartStood) {
    for (const bool behind : {true, false}) {
        SCOPED_TRACE(behind ? "behind" : "at once");
        ScratchDir folder;
        UndoStore s(folder.Path());
        BehindPicture p(1, behind ? kBehindWidth : 40, behind ? kBehindHeight : 30);
        ASSERT_TRUE(MakeFullFile(s.LayerListFileName(LayerList::Initial)));
        const auto start = [&] {
            return s.Push(p.state, p.head, u"Opening....", kUndoLayerChanged, 0, StepKind::Start);
        };
        ASSERT_EQ(start(), behind ? 0 : UndoStore::kUnwritten);
        EXPECT_EQ(s.FinishWriting(), !behind);
        EXPECT_EQ(s.Position(), -1);
        p.Paint(0, 1);
        EXPECT_EQ(s.Push(p.state, p.head, u"흐리게", kUndoLayerChanged, 0), UndoStore::kUnwritten);
        EXPECT_EQ(s.Position(), -1);
        EXPECT_EQ(s.Top(), -1);
        EXPECT_TRUE(s.FinishWriting());
        EXPECT_FALSE(FileExists(s.LayerUndoFileName(0, 0)));
        std::remove(s.LayerListFileName(LayerList::Initial).c_str());
        EXPECT_EQ(start(), 0);
        EXPECT_TRUE(s.FinishWriting());
        p.Paint(0, 2);
        EXPECT_EQ(s.Push(p.state, p.head, u"흐리게", kUndoLayerChanged, 0), 1);
        EXPECT_TRUE(s.FinishWriting());
    }
}
