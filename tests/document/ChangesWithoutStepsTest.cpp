#include "DocumentFakes.h"
#include "TestSupport.h"

#include "platform/Utf.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>

namespace {

// A saved picture of two layers, the upper one with a shadow, and a text layer over them.
struct SavedLayeredDocument {
    SavedLayeredDocument() : doc(frame.DocumentRoles()) {
        frame.activeView = &view;
        frame.layerPanel = &panel;
        view.document = &doc;
        EXPECT_TRUE(MakeBlankDocument(doc, frame, 8, 6, 0x336699, u"layers"));
        EXPECT_TRUE(doc.AddLayer(doc.CurLayer()));
        upper = doc.CurLayer();
        DocumentFixture::State(doc).layers[upper].shadowSize = 4;
        doc.CommitLayer(upper);
        text = AddTestTextLayer(doc);
        EXPECT_NE(text, kNoLayer);
        EXPECT_TRUE(doc.PushUndo(u"레이어추가", 2, -1));
        save();
        EXPECT_FALSE(asksOnClose());
    }
    void save() {
        const std::u16string path = Utf8ToUtf16(dir.File("layers.vqd"));
        EXPECT_TRUE(doc.DoSave(&path, true));
    }
    // Whether closing asks to save; the question is answered No.
    bool asksOnClose() {
        const size_t before = frame.prompter.messages.size();
        frame.prompter.answers = {Prompter::kAnswerNo};
        EXPECT_TRUE(doc.SaveModified());
        frame.prompter.answers.clear();
        return frame.prompter.messages.size() > before;
    }

    ScratchDir dir;
    FakeFrame frame;
    FakeView view;
    FakeLayerPanel panel;
    CVemoDoc doc;
    int upper = kNoLayer;
    int text = kNoLayer;
};

struct UnsteppedChange {
    const char* name;
    std::function<void(SavedLayeredDocument&)> change;
    bool asks;
};

const UnsteppedChange kUnsteppedChanges[] = {
    {"transparency", [](SavedLayeredDocument& t) { t.doc.SetLayerTransparency(t.upper, 128); },
     true},
    {"the same transparency", [](SavedLayeredDocument& t) { t.doc.SetLayerTransparency(t.upper, 0); },
     false},
    {"blend mode 화면혼합", [](SavedLayeredDocument& t) { t.doc.SetLayerBlendMode(t.upper, 3); },
     true},
    {"the same blend mode", [](SavedLayeredDocument& t) { t.doc.SetLayerBlendMode(t.upper, 0); },
     false},
    {"the eye", [](SavedLayeredDocument& t) { t.doc.ToggleLayerVisibility(t.upper); }, true},
    {"the eye twice",
     [](SavedLayeredDocument& t) {
         t.doc.ToggleLayerVisibility(t.upper);
         t.doc.ToggleLayerVisibility(t.upper);
     },
     true},
    {"a new name",
     [](SavedLayeredDocument& t) {
         t.doc.SetCurrentLayer(t.upper);
         t.frame.dialogs.layerName = u"하늘";
         t.doc.OnLayerRename();
     },
     true},
    {"the same name",
     [](SavedLayeredDocument& t) {
         t.doc.SetCurrentLayer(t.upper);
         t.frame.dialogs.layerName = u"레이어 1";
         t.doc.OnLayerRename();
     },
     false},
    {"the shadow cleared",
     [](SavedLayeredDocument& t) {
         t.doc.SetCurrentLayer(t.upper);
         t.doc.OnClearLayerEffect();
     },
     true},
    {"no shadow to clear",
     [](SavedLayeredDocument& t) {
         t.doc.SetCurrentLayer(t.doc.HeadLayer());
         t.doc.OnClearLayerEffect();
     },
     false},
    {"the text rasterized",
     [](SavedLayeredDocument& t) {
         t.doc.SetCurrentLayer(t.text);
         t.doc.OnLayerRasterize();
     },
     true},
    {"a raster layer rasterized",
     [](SavedLayeredDocument& t) {
         t.doc.SetCurrentLayer(t.upper);
         t.doc.OnLayerRasterize();
     },
     false},
    {"a new resolution", [](SavedLayeredDocument& t) { t.doc.SetResolution(300); }, true},
    {"the same resolution", [](SavedLayeredDocument& t) { t.doc.SetResolution(72); }, false},
};

// The fields a save writes but no step records: a change of one leaves the picture unsaved,
// with the history as it was.
TEST(ChangesWithoutSteps, EachLeavesThePictureUnsavedWithoutAStep) {
    for (const UnsteppedChange& c : kUnsteppedChanges) {
        SCOPED_TRACE(c.name);
        SavedLayeredDocument t;
        const int position = t.doc.History().Position();
        c.change(t);
        EXPECT_EQ(t.doc.History().Position(), position);
        EXPECT_EQ(t.doc.History().Top(), position);
        EXPECT_EQ(t.asksOnClose(), c.asks);
    }
}

// No step holds the change, so an undo and a redo never come back to a state a file holds:
// not to the one saved before it, nor to the one saved with it. The next step holds the
// picture as it stands, and the saved state is a position again.
TEST(ChangesWithoutSteps, UndoAndRedoAfterAChangeKeepThePictureUnsaved) {
    const struct {
        char move; // u undo, r redo, s save, p a new step
        bool asks;
    } moves[] = {
        {'u', true}, {'r', true}, {'s', false}, {'u', true},  {'r', true},
        {'p', true}, {'s', false}, {'u', true}, {'r', false},
    };
    for (const UnsteppedChange& c : kUnsteppedChanges) {
        if (!c.asks) continue;
        SCOPED_TRACE(c.name);
        SavedLayeredDocument t;
        c.change(t);
        for (size_t i = 0; i < std::size(moves); ++i) {
            SCOPED_TRACE(testing::Message() << "move " << i << " " << moves[i].move);
            switch (moves[i].move) {
            case 'u': ASSERT_TRUE(t.doc.OnEditUndo()); break;
            case 'r': ASSERT_TRUE(t.doc.OnEditRedo()); break;
            case 's': t.save(); break;
            default: {
                LayerRecord& r = DocumentFixture::State(t.doc).layers[t.doc.HeadLayer()];
                std::fill(r.colourRows.get(), r.colourRows.get() + r.colourBytes, uint8_t(i));
                ASSERT_TRUE(t.doc.PushUndo(u"붓칠", 0, t.doc.HeadLayer()));
            }
            }
            EXPECT_EQ(t.asksOnClose(), moves[i].asks);
        }
    }
}

} // namespace
