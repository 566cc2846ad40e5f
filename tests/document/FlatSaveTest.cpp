/*
 * Checks how saving a picture to a flat format affects its unsaved state and the question asked at
 * closing. Each test builds a fresh FlatSaveDocument and saves it by path with DoSave. It then
 * calls SaveModified directly or through close(), with the user's part scripted in the fake frame:
 * prompter.answers replies to the question and saveAnswer to the save dialog. Both must be set
 * before the call that consumes them. The results are read back from the recorded prompts, the
 * scratch directory, HasHistory() and GetPathName().
 */
#include "DocumentFakes.h"
#include "TestSupport.h"

#include "image/ZuGrim.h"
#include "platform/Utf.h"

#include <gtest/gtest.h>

#include <string>

namespace {

enum class Stack { OneLayer, TwoLayers, TextOverBackground };

const char* stackName(Stack stack) {
    switch (stack) {
    case Stack::OneLayer: return "one raster layer";
    case Stack::TwoLayers: return "two raster layers";
    case Stack::TextOverBackground: return "a text layer over the background";
    }
    return "";
}

// A picture of the given layers with a step after the opening one, so closing it asks.
struct FlatSaveDocument {
    explicit FlatSaveDocument(Stack stack) : doc(frame.DocumentRoles()) {
        EXPECT_TRUE(MakeBlankDocument(doc, frame, 8, 6, 0x336699, u"layered2"));
        if (stack == Stack::TwoLayers) {
            EXPECT_TRUE(doc.AddLayer(doc.CurLayer()));
        } else if (stack == Stack::TextOverBackground) {
            EXPECT_NE(AddTestTextLayer(doc), kNoLayer);
        }
        // Pushed for every stack, OneLayer included, so the single-layer cases also start with
        // something to save.
        doc.PushUndo(u"레이어추가", 2, -1);
    }
    std::u16string file(const std::string& name) const { return Utf8ToUtf16(dir.File(name)); }
    // The close question, answered; true when the picture may close.
    bool close(Prompter::Answer answer) {
        frame.prompter.answers = {answer};
        return doc.SaveModified();
    }
    // The name is fixed, so this matches only after the picture was saved as layered2.jpg in this
    // fixture's directory.
    std::u16string question() const { return u"[" + file("layered2.jpg") + u"] 파일을 저장하시겠습니까?"; }

    ScratchDir dir;
    // Must be declared before doc: members are built in this order, and doc's constructor takes
    // its roles from frame. Destruction runs in reverse, so doc goes first.
    FakeFrame frame;
    CVemoDoc doc;
};

struct FlatSaveCase {
    Stack stack;
    const char* name;
    // The value HasHistory() must give after the save: true when several layers went into a flat
    // file.
    bool staysUnsaved;
};

TEST(FlatSave, APictureOfLayersInAFlatFileStaysUnsavedUnderItsNewName) {
    // A text layer over the background counts as layers just as two raster layers do. The
    // upper-case row shows that the native extension is recognised whatever its case.
    const FlatSaveCase cases[] = {
        {Stack::TwoLayers, "layered2.jpg", true},
        {Stack::TwoLayers, "layered2.gif", true},
        {Stack::TextOverBackground, "text.bmp", true},
        {Stack::TextOverBackground, "text.tif", true},
        {Stack::OneLayer, "flat.jpg", false},
        {Stack::OneLayer, "flat.bmp", false},
        {Stack::TwoLayers, "layered2.vqd", false},
        {Stack::TwoLayers, "LAYERED2.VQD", false},
        {Stack::TextOverBackground, "text.vqd", false},
    };
    for (const FlatSaveCase& c : cases) {
        SCOPED_TRACE(std::string(stackName(c.stack)) + " saved as " + c.name);
        FlatSaveDocument t(c.stack);
        const std::u16string path = t.file(c.name);
        ASSERT_TRUE(t.doc.DoSave(&path, true));
        // The save itself is as before: the file is written and the picture takes its name.
        EXPECT_TRUE(FileExists(t.dir.File(c.name)));
        EXPECT_EQ(t.doc.GetPathName(), path);
        EXPECT_EQ(t.doc.HasHistory(), c.staysUnsaved);
        EXPECT_TRUE(t.frame.prompter.messages.empty()) << "the save itself asks nothing";
    }
}

TEST(FlatSave, AnUnchangedPictureOfLayersIsMarkedOnceItBearsAFlatName) {
    FlatSaveDocument t(Stack::TwoLayers);
    const std::u16string native = t.file("layered2.vqd");
    ASSERT_TRUE(t.doc.DoSave(&native, true));
    // A clean start matters here: no step is pushed after this, so the unsaved state at the end
    // can come only from the flat save.
    ASSERT_FALSE(t.doc.HasHistory());

    // A flat copy leaves the picture what it was: the layered file, nothing unsaved.
    t.frame.saveAnswer = FrameServices::SaveChoice{t.file("copy.jpg"), kFormatJpeg};
    const std::u16string none;
    // With no path given, the target comes from saveAnswer. The false argument makes this a copy,
    // so the picture keeps its .vqd name, unlike the saves that pass true.
    ASSERT_TRUE(t.doc.DoSave(&none, false));
    EXPECT_TRUE(FileExists(t.dir.File("copy.jpg")));
    EXPECT_FALSE(t.doc.HasHistory());
    EXPECT_EQ(t.doc.GetPathName(), native);

    const std::u16string flat = t.file("layered2.jpg");
    ASSERT_TRUE(t.doc.DoSave(&flat, true));
    EXPECT_TRUE(t.doc.HasHistory());
}

TEST(FlatSave, YesAtTheCloseOffersTheLayeredNameAndSavingThereEndsTheQuestions) {
    FlatSaveDocument t(Stack::TwoLayers);
    const std::u16string flat = t.file("layered2.jpg");
    ASSERT_TRUE(t.doc.DoSave(&flat, true));

    t.frame.saveAnswer = FrameServices::SaveChoice{t.file("layered2.vqd"), kFormatNative};
    EXPECT_TRUE(t.close(Prompter::kAnswerYes));
    EXPECT_EQ(t.frame.prompter.messages, std::vector<std::u16string>{t.question()});
    // The dialog is asked, on the layered name, whatever the picture's path.
    ASSERT_EQ(t.frame.promptedNames.size(), 1u);
    // The offer is derived from the current name: layered2.jpg becomes layered2.vqd in the same
    // directory.
    EXPECT_EQ(t.frame.promptedNames[0], t.file("layered2.vqd"));
    EXPECT_TRUE(t.frame.promptReplace);
    EXPECT_FALSE(t.doc.HasHistory());
    EXPECT_EQ(t.doc.GetPathName(), t.file("layered2.vqd"));

    // A separate frame and document, so the layer count comes from the written file and not from
    // t's memory.
    FakeFrame reader;
    CVemoDoc reopened(reader.DocumentRoles());
    ASSERT_TRUE(reopened.OnOpenDocument(t.file("layered2.vqd")));
    EXPECT_EQ(reopened.GetLayerCount(), 2) << "the layers are kept";

    // No second question.
    EXPECT_TRUE(t.doc.SaveModified());
    // Both counts still stand at one from the first close.
    EXPECT_EQ(t.frame.prompter.messages.size(), 1u);
    EXPECT_EQ(t.frame.promptedNames.size(), 1u);
}

TEST(FlatSave, NoClosesCancelAndACancelledDialogKeepThePictureOpen) {
    struct {
        const char* what;
        Prompter::Answer answer;
        bool closes;
        // Save dialogs expected: only Yes opens one. No saveAnswer is set in this test, which the
        // fake dialog treats as Cancel.
        size_t dialogs;
    } const cases[] = {
        {"아니오", Prompter::kAnswerNo, true, 0},
        {"취소", Prompter::kAnswerCancel, false, 0},
        {"예, then Cancel in the save dialog", Prompter::kAnswerYes, false, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FlatSaveDocument t(Stack::TwoLayers);
        const std::u16string flat = t.file("layered2.jpg");
        ASSERT_TRUE(t.doc.DoSave(&flat, true));
        EXPECT_EQ(t.close(c.answer), c.closes);
        EXPECT_EQ(t.frame.prompter.messages, std::vector<std::u16string>{t.question()});
        EXPECT_EQ(t.frame.promptedNames.size(), c.dialogs);
        // Even No, which lets the picture close, does not clear the unsaved state.
        EXPECT_TRUE(t.doc.HasHistory());
        // Only the file from the first DoSave is there, so no answer wrote another.
        EXPECT_EQ(t.dir.Entries(), std::vector<std::string>{"layered2.jpg"});
    }
}

TEST(FlatSave, AFlatTypeChosenAgainAtTheCloseSavesAndKeepsThePictureOpen) {
    FlatSaveDocument t(Stack::TwoLayers);
    const std::u16string flat = t.file("layered2.jpg");
    ASSERT_TRUE(t.doc.DoSave(&flat, true));
    t.frame.saveAnswer = FrameServices::SaveChoice{t.file("again.bmp"), kFormatBmp};
    // The .bmp is written, but two layers in a flat file leave the picture unsaved again, so
    // SaveModified refuses the close despite the successful save.
    EXPECT_FALSE(t.close(Prompter::kAnswerYes));
    EXPECT_TRUE(FileExists(t.dir.File("again.bmp")));
    EXPECT_TRUE(t.doc.HasHistory());
    // Only the next close asks again: one question per close.
    EXPECT_EQ(t.frame.prompter.messages.size(), 1u);
    EXPECT_EQ(t.frame.promptedNames.size(), 1u);
}

TEST(FlatSave, AOneLayerPictureIsOfferedItsOwnName) {
    FlatSaveDocument t(Stack::OneLayer);
    const std::u16string flat = t.file("flat.jpg");
    ASSERT_TRUE(t.doc.DoSave(&flat, true));
    // Saving one layer as .jpg left nothing unsaved, so a new step is needed for the close to ask.
    t.doc.PushUndo(u"레이어추가", 2, -1);
    t.frame.saveAnswer = FrameServices::SaveChoice{flat, kFormatJpeg};
    EXPECT_TRUE(t.close(Prompter::kAnswerYes));
    ASSERT_EQ(t.frame.promptedNames.size(), 1u);
    // With a single layer the dialog offers flat.jpg itself, not a .vqd name, and saving there
    // ends the unsaved state.
    EXPECT_EQ(t.frame.promptedNames[0], flat);
    EXPECT_FALSE(t.doc.HasHistory());
}

} // namespace
