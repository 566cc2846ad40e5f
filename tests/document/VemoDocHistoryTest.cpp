#include "DocumentFakes.h"
#include "TestSupport.h"

#include "platform/Utf.h"
#include "res/CommandIds.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <functional>
#include <mutex>
#include <vector>

namespace {

// Plays the window's thread for what other threads hand it: kept until the test runs it.
class PostingFrame : public FakeFrame {
public:
    void PostToWindow(std::function<void()> told) override {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_posted.push_back(std::move(told));
    }
    // Runs what was handed over so far.
    void RunPosted() {
        std::vector<std::function<void()>> posted;
        {
            const std::lock_guard<std::mutex> lock(m_mutex);
            posted.swap(m_posted);
        }
        for (const auto& told : posted)
            told();
    }

private:
    std::mutex m_mutex;
    std::vector<std::function<void()>> m_posted;
};

// Lists the document's steps at each refresh, as the history page does.
class ListingPanel : public FakeLayerPanel {
public:
    void RefreshPanel() override {
        FakeLayerPanel::RefreshPanel();
        rows.clear();
        for (int s = 0; document && s <= document->History().Position(); ++s)
            rows.push_back(document->StepName(s));
    }
    const CVemoDoc* document = nullptr;
    std::vector<std::u16string> rows;
};

struct HistoryDocument {
    HistoryDocument() : doc(frame.DocumentRoles()) {
        frame.activeView = &view;
        frame.layerPanel = &panel;
        view.document = &doc;
        panel.document = &doc;
    }
    PostingFrame frame;
    FakeView view;
    ListingPanel panel;
    CVemoDoc doc;
};

// Paints every pixel of a layer in one colour and records the step, as a command does.
void paintLayer(CVemoDoc& doc, int layer, uint8_t value) {
    LayerRecord& r = DocumentFixture::State(doc).layers[layer];
    std::fill(r.colourRows.get(), r.colourRows.get() + r.colourBytes, value);
    std::fill(r.alphaPlane.get(), r.alphaPlane.get() + r.alphaBytes, uint8_t(255));
    ASSERT_TRUE(doc.SetCurrentLayer(layer));
    ASSERT_TRUE(doc.PushUndo(u"붓칠", 0, layer));
}

// A three-layer .vqd file of 4 x 3 whose layers are 10, 20 and 30 grey.
std::u16string threeLayerFile(const ScratchDir& dir) {
    HistoryDocument t;
    EXPECT_TRUE(MakeBlankDocument(t.doc, t.frame, 4, 3, 0x0A0A0A));
    EXPECT_TRUE(t.doc.AddLayer(0));
    EXPECT_TRUE(t.doc.AddLayer(1));
    paintLayer(t.doc, 1, 20);
    paintLayer(t.doc, 2, 30);
    const std::u16string path = Utf8ToUtf16(dir.File("three.vqd"));
    EXPECT_TRUE(t.doc.SaveToFile(path));
    return path;
}

TEST(VemoDocHistory, AVqdFileOpensWithItsLayersAndAFreshHistory) {
    ScratchDir dir;
    const std::u16string path = threeLayerFile(dir);
    HistoryDocument t;
    ASSERT_TRUE(t.doc.OnOpenDocument(path));
    EXPECT_EQ(t.doc.GetLayerCount(), 3);
    EXPECT_EQ(t.doc.CurLayer(), t.doc.HeadLayer());
    EXPECT_EQ(t.doc.State().layers[t.doc.HeadLayer()].kind, kLayerPicture);
    EXPECT_EQ(t.doc.History().Position(), 0);
    EXPECT_EQ(t.doc.StepName(0), u"Opening....");
    EXPECT_EQ(LayerPixel(t.doc, 2, 3, 2), (std::vector<uint8_t>{30, 30, 30}));
    EXPECT_FALSE(t.doc.OnUpdateEditUndo());
    EXPECT_FALSE(t.doc.OnUpdateEditRedo());

    HistoryDocument bad;
    WriteFileBytes(dir.File("bad.vqd"), {'\n', '4', '0', ' ', '0', ' ', '0'});
    EXPECT_FALSE(bad.doc.OnOpenDocument(Utf8ToUtf16(dir.File("bad.vqd"))));
    EXPECT_EQ(bad.frame.prompter.messages, std::vector<std::u16string>{u"VQD 형식의 버전이 상이함"});
}

TEST(VemoDocHistory, UndoBringsBackADeletedLayerAndAnEditsPixels) {
    ScratchDir dir;
    const std::u16string path = threeLayerFile(dir);
    HistoryDocument t;
    ASSERT_TRUE(t.doc.OnOpenDocument(path));
    paintLayer(t.doc, 0, 99);
    ASSERT_TRUE(t.doc.SetCurrentLayer(2));
    ASSERT_TRUE(t.doc.DeleteLayer(2, true));
    ASSERT_EQ(t.doc.GetLayerCount(), 2);
    EXPECT_TRUE(t.doc.OnUpdateEditUndo());

    ASSERT_TRUE(t.doc.OnEditUndo());
    ASSERT_EQ(t.doc.GetLayerCount(), 3);
    EXPECT_EQ(LayerPixel(t.doc, 2, 0, 0), (std::vector<uint8_t>{30, 30, 30}));
    EXPECT_EQ(LayerPixel(t.doc, 0, 0, 0), (std::vector<uint8_t>{99, 99, 99}));
    EXPECT_TRUE(t.doc.OnUpdateEditRedo());

    ASSERT_TRUE(t.doc.OnEditUndo());
    EXPECT_EQ(LayerPixel(t.doc, 0, 0, 0), (std::vector<uint8_t>{10, 10, 10}));
    EXPECT_EQ(t.doc.History().Position(), 0);
    EXPECT_FALSE(t.doc.OnEditUndo());
    // Each move brings the committed snapshot along, so a cancelled preview finds it.
    ASSERT_TRUE(t.doc.MaterializeCommitted(0));
    t.doc.State().layers[0].colourRows[0] = 1;
    t.doc.RestoreCommittedLayer(false, 0);
    EXPECT_EQ(LayerPixel(t.doc, 0, 0, 0), (std::vector<uint8_t>{10, 10, 10}));

    ASSERT_TRUE(t.doc.OnEditRedo());
    EXPECT_EQ(LayerPixel(t.doc, 0, 0, 0), (std::vector<uint8_t>{99, 99, 99}));
    EXPECT_NE(t.doc.GetTitle().find(u"REDO : 언두리스트(Top 1) (0) Opening.... (1) 붓칠"), std::u16string::npos)
        << Utf16ToUtf8(t.doc.GetTitle());
    ASSERT_TRUE(t.doc.OnEditRedo());
    EXPECT_EQ(t.doc.GetLayerCount(), 2);
    // A redone deletion rebuilds no layer, so the title gains no history text.
    EXPECT_EQ(t.doc.GetTitle().find(u"(Top 2)"), std::u16string::npos)
        << Utf16ToUtf8(t.doc.GetTitle());
    EXPECT_FALSE(t.doc.OnUpdateEditRedo());
    EXPECT_TRUE(t.panel.undoEnabled);
    EXPECT_FALSE(t.panel.redoEnabled);
}

// A view that records how the document puts its frame and scroll state back.
class FrameRecordingView : public FakeView {
public:
    void SetFrameRect(const Rect& r) override { frames.push_back(r); }
    void SetScrollState(int w, int h, int x, int y) override { scrolls.push_back({w, h, x, y}); }
    std::vector<Rect> frames;
    std::vector<std::array<int, 4>> scrolls;
};

TEST(VemoDocHistory, UndoPutsBackTheToolPointsZoomFrameAndScrollOfTheStep) {
    FakeFrame frame;
    FrameRecordingView view;
    FakeLayerPanel panel;
    CVemoDoc doc(frame.DocumentRoles());
    frame.activeView = &view;
    frame.layerPanel = &panel;
    view.document = &doc;
    ASSERT_TRUE(MakeBlankDocument(doc, frame, 4, 3, 0x0A0A0A));

    // The state when the first stroke is recorded.
    doc.NotePress(Point{5, 6});
    doc.SetMoveLast(Point{7, 8});
    DocumentFixture::PolygonSegments(doc) = 3;
    DocumentFixture::ZoomCentre(doc) = Point{9, 10};
    doc.KeepViewScroll({400, 300, 11, 12});
    DocumentFixture::GradientEnd(doc) = Point{13, 14};
    doc.SetSelectionClosed(true);
    doc.SetZoom(2);
    doc.SetCanvasRect(Rect{0, 0, 200, -150});
    paintLayer(doc, 0, 50);
    const UndoStep& recorded = doc.History().Step(1);
    EXPECT_EQ(recorded.toolPoints[0], 5);
    EXPECT_EQ(recorded.toolPoints[1], 6);
    EXPECT_EQ(recorded.toolPoints[14], 7);
    EXPECT_EQ(recorded.toolPoints[16], 3);
    EXPECT_EQ(recorded.toolPoints[17], 9);
    // Scroll width, height, vertical and horizontal position.
    EXPECT_EQ((std::array<int32_t, 4>{recorded.toolPoints[19], recorded.toolPoints[20],
                                      recorded.toolPoints[21], recorded.toolPoints[22]}),
              (std::array<int32_t, 4>{400, 300, 12, 11}));
    EXPECT_EQ(recorded.frameRect, (Rect{0, 0, 800, 600}));

    // Everything moves on before the second stroke.
    doc.ResetToolPoints();
    DocumentFixture::PolygonSegments(doc) = 0;
    doc.KeepViewScroll({800, 600, 1, 2});
    doc.SetSelectionClosed(false);
    doc.SetZoom(4);
    doc.SetCanvasRect(Rect{0, 0, 300, -250});
    paintLayer(doc, 0, 60);

    ASSERT_TRUE(doc.OnEditUndo());
    EXPECT_EQ(doc.Press(), (Point{5, 6}));
    EXPECT_EQ(doc.MoveLast(), (Point{7, 8}));
    EXPECT_EQ(doc.PolygonSegments(), 3);
    EXPECT_EQ(doc.ZoomCentre(), (Point{9, 10}));
    EXPECT_EQ(doc.GradientEnd(), (Point{13, 14}));
    EXPECT_TRUE(doc.SelectionClosed());
    EXPECT_EQ(doc.Zoom(), 2);
    EXPECT_EQ(doc.Canvas(), (Rect{0, 0, 200, 150}));
    // The view had another size then: its frame goes back, and the refit keeps it.
    EXPECT_EQ(view.frames, std::vector<Rect>{(Rect{0, 0, 800, 600})});
    EXPECT_TRUE(doc.SkipFrameResize());
    EXPECT_EQ(view.scrolls, (std::vector<std::array<int, 4>>{{400, 300, 11, 12}}));

    // Redo to a step of the same view size moves the scroll only.
    doc.SetSkipFrameResize(false);
    doc.SetCanvasRect(Rect{0, 0, 300, -250});
    ASSERT_TRUE(doc.OnEditRedo());
    EXPECT_EQ(view.frames.size(), 1u);
    EXPECT_FALSE(doc.SkipFrameResize());
    EXPECT_EQ(view.scrolls.back(), (std::array<int, 4>{800, 600, 1, 2}));
    EXPECT_EQ(doc.Press(), CanvasTools::kUnset);
    EXPECT_EQ(doc.Zoom(), 4);
}

TEST(VemoDocHistory, NothingMovesWithoutAnActiveView) {
    HistoryDocument t;
    ASSERT_TRUE(MakeBlankDocument(t.doc, t.frame, 4, 3, 0x0A0A0A));
    paintLayer(t.doc, 0, 50);
    t.frame.activeView = nullptr;
    EXPECT_FALSE(t.doc.OnEditUndo());
    EXPECT_EQ(t.doc.History().Position(), 1);
    EXPECT_EQ(LayerPixel(t.doc, 0, 0, 0), (std::vector<uint8_t>{50, 50, 50}));
}

TEST(VemoDocHistory, TheRestoreBrushPaintsFromTheLayerOneStepBack) {
    HistoryDocument t;
    ASSERT_TRUE(MakeBlankDocument(t.doc, t.frame, 4, 3, 0x0A0A0A));
    EXPECT_FALSE(t.doc.OnRestoreBrush());
    paintLayer(t.doc, 0, 50);
    // Whatever the tool before had set up goes: both option rows and the first point.
    t.doc.SetToolOption1(true, u"크기", 5, 1, 10);
    t.doc.SetToolOption2(true, u"농도", 7);
    t.doc.NotePress(Point{3, 4});
    ASSERT_TRUE(t.doc.OnRestoreBrush());
    EXPECT_EQ(t.frame.m_nCurTool, Cmd::kHistoryBrush);
    EXPECT_FALSE(t.frame.m_toolOptionRows[0].enabled);
    EXPECT_FALSE(t.frame.m_toolOptionRows[1].enabled);
    EXPECT_EQ(t.doc.Press(), CanvasTools::kUnset);
    ASSERT_NE(t.doc.BrushSourceRows().rows, nullptr);
    EXPECT_EQ(t.doc.BrushSourceRows().width, 4);
    EXPECT_EQ(t.doc.BrushSourceRows().rowBytes, 12);
    EXPECT_EQ(t.doc.BrushSourceRows().rows[0], 10);

    // A layer that one step back had another size (none at all) cannot paint from it.
    ASSERT_TRUE(t.doc.AddLayer(0));
    EXPECT_FALSE(t.doc.OnRestoreBrush());
    EXPECT_EQ(t.frame.prompter.messages.back(), u"바로 전과 현재 이미지의 크기가 상이하여 적용 불가");
}

} // namespace

namespace {

std::u16string layerNameOf(const CVemoDoc& doc, int layer) {
    return doc.State().layers[layer].name;
}

void rename(HistoryDocument& t, int layer, std::u16string name) {
    ASSERT_TRUE(t.doc.SetCurrentLayer(layer));
    t.frame.dialogs.layerName = std::move(name);
    t.doc.OnLayerRename();
}

// A name is not a step of the history: once given, it stays through every later edit, every
// undo and redo of the layer, and the layer's removal and return.
TEST(VemoDocHistory, ALayersNewNameStaysThroughLaterEditsUndoRedoAndAVqdRoundTrip) {
    ScratchDir dir;
    HistoryDocument t;
    ASSERT_TRUE(MakeBlankDocument(t.doc, t.frame, 4, 3, 0x0A0A0A));
    rename(t, 0, u"하늘");
    t.doc.OnLayerAdd();
    ASSERT_EQ(t.doc.GetLayerCount(), 2);
    EXPECT_EQ(layerNameOf(t.doc, 0), u"하늘");
    rename(t, 1, u"구름");
    paintLayer(t.doc, 1, 40);
    paintLayer(t.doc, 0, 50);
    EXPECT_EQ(layerNameOf(t.doc, 0), u"하늘");
    EXPECT_EQ(layerNameOf(t.doc, 1), u"구름");

    // Down to the opening state and up again.
    while (t.doc.OnEditUndo()) EXPECT_EQ(layerNameOf(t.doc, 0), u"하늘");
    ASSERT_EQ(t.doc.History().Position(), 0);
    ASSERT_EQ(t.doc.GetLayerCount(), 1);
    while (t.doc.OnEditRedo()) EXPECT_EQ(layerNameOf(t.doc, 0), u"하늘");
    ASSERT_EQ(t.doc.GetLayerCount(), 2);
    EXPECT_EQ(layerNameOf(t.doc, 1), u"구름");

    // A deleted layer comes back with its name.
    ASSERT_TRUE(t.doc.DeleteLayer(1, true));
    ASSERT_TRUE(t.doc.OnEditUndo());
    ASSERT_EQ(t.doc.GetLayerCount(), 2);
    EXPECT_EQ(layerNameOf(t.doc, 1), u"구름");
    // A cancelled preview restores the committed layer, and its name with it.
    t.doc.RestoreCommittedLayer(false, 1);
    EXPECT_EQ(layerNameOf(t.doc, 1), u"구름");

    const std::u16string path = Utf8ToUtf16(dir.File("named.vqd"));
    ASSERT_TRUE(t.doc.SaveToFile(path));
    HistoryDocument opened;
    ASSERT_TRUE(opened.doc.OnOpenDocument(path));
    ASSERT_EQ(opened.doc.GetLayerCount(), 2);
    EXPECT_EQ(layerNameOf(opened.doc, opened.doc.HeadLayer()), u"하늘");
    EXPECT_EQ(layerNameOf(opened.doc, opened.doc.State().layers[opened.doc.HeadLayer()].NextLayer()),
              u"구름");
}

} // namespace

namespace {

// Paints layer 0 in one value and records the step; whether it was recorded.
bool paintAndRecord(HistoryDocument& t, uint8_t value) {
    LayerRecord& r = DocumentFixture::State(t.doc).layers[0];
    std::fill(r.colourRows.get(), r.colourRows.get() + r.colourBytes, value);
    return t.doc.PushUndo(u"붓칠", 0, 0);
}

// Whether closing the picture asks to save it; the question is answered No.
bool asksOnClose(HistoryDocument& t) {
    const size_t before = t.frame.prompter.messages.size();
    t.frame.prompter.answers = {Prompter::kAnswerNo};
    EXPECT_TRUE(t.doc.SaveModified());
    t.frame.prompter.answers.clear();
    return t.frame.prompter.messages.size() > before;
}

void saveAs(HistoryDocument& t, const ScratchDir& dir, const char* name) {
    const std::u16string path = Utf8ToUtf16(dir.File(name));
    ASSERT_TRUE(t.doc.DoSave(&path, true));
}

// The picture counts as unsaved whenever the state shown is not the one last saved: an
// undo or redo away from it marks it, one back to it clears the mark, and a new step that
// replaces the saved state keeps it marked until the next save.
TEST(VemoDocSavedMark, FollowsTheStateShownThroughUndoAndRedo) {
    ScratchDir dir;
    HistoryDocument t;
    ASSERT_TRUE(MakeBlankDocument(t.doc, t.frame, 4, 3, 0x0A0A0A));
    ASSERT_TRUE(paintAndRecord(t, 1));
    ASSERT_TRUE(paintAndRecord(t, 2));
    ASSERT_TRUE(t.doc.OnEditUndo());
    saveAs(t, dir, "r.bmp");
    EXPECT_FALSE(asksOnClose(t));
    const struct {
        char move; // u undo, r redo, p a new step, s save
        int position;
        bool asks;
    } moves[] = {
        {'r', 2, true},  {'u', 1, false}, {'u', 0, true},  {'r', 1, false}, {'u', 0, true},
        {'p', 1, true},  {'u', 0, true},  {'r', 1, true},  {'s', 1, false}, {'p', 2, true},
        {'u', 1, false},
    };
    for (size_t i = 0; i < std::size(moves); ++i) {
        const auto& m = moves[i];
        SCOPED_TRACE(testing::Message() << "move " << i << " " << m.move);
        switch (m.move) {
        case 'u': ASSERT_TRUE(t.doc.OnEditUndo()); break;
        case 'r': ASSERT_TRUE(t.doc.OnEditRedo()); break;
        case 'p': ASSERT_TRUE(paintAndRecord(t, uint8_t(10 + i))); break;
        default: saveAs(t, dir, "s.bmp"); break;
        }
        EXPECT_EQ(t.doc.History().Position(), m.position);
        EXPECT_EQ(asksOnClose(t), m.asks);
    }
}

// A full history drops step 2 and moves the later ones down: the saved state moves with
// its step, and a saved state the drop took (or changed) is never found again.
TEST(VemoDocSavedMark, MovesWithItsStepWhenTheFullHistoryDropsOne) {
    const struct {
        int savedAt;
        int foundAt; // after the drop; -1: nowhere
    } cases[] = {{12, 11}, {2, -1}, {1, -1}, {0, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.savedAt);
        ScratchDir dir;
        HistoryDocument t;
        ASSERT_TRUE(MakeBlankDocument(t.doc, t.frame, 4, 3, 0x0A0A0A));
        for (int i = 1; i <= c.savedAt; ++i)
            ASSERT_TRUE(paintAndRecord(t, uint8_t(i)));
        saveAs(t, dir, "saved.bmp");
        for (int i = c.savedAt + 1; i <= UndoStore::kMaxSteps; ++i)
            ASSERT_TRUE(paintAndRecord(t, uint8_t(i)));
        ASSERT_EQ(t.doc.History().Position(), UndoStore::kMaxSteps - 1);
        for (int p = UndoStore::kMaxSteps - 1;; --p) {
            EXPECT_EQ(asksOnClose(t), p != c.foundAt) << p;
            if (p == 0) break;
            ASSERT_TRUE(t.doc.OnEditUndo());
        }
    }
}

// A step whose file the full cache folder refuses is not recorded: the edit stays in the
// picture, the person hears it once while steps keep failing, and the picture asks to be
// saved even back at the saved position.
TEST(VemoDocHistory, AStepTheFolderRefusesIsToldOnceAndKeepsThePictureUnsaved) {
    ScratchDir dir;
    HistoryDocument t;
    ASSERT_TRUE(MakeBlankDocument(t.doc, t.frame, 4, 3, 0x0A0A0A));
    ASSERT_TRUE(paintAndRecord(t, 1));
    saveAs(t, dir, "a.bmp");
    const std::string next = t.doc.History().LayerUndoFileName(2, 0);
    ASSERT_TRUE(MakeFullFile(next));
    EXPECT_FALSE(paintAndRecord(t, 2));
    ASSERT_EQ(t.frame.prompter.messages.size(), 1u);
    EXPECT_EQ(t.frame.prompter.messages[0].rfind(u"작업 내역을 기록할 수 없어", 0), 0u);
    EXPECT_NE(t.frame.prompter.messages[0].find(Utf8ToUtf16(t.doc.History().Folder())),
              std::u16string::npos);
    EXPECT_EQ(t.doc.History().Position(), 1);
    EXPECT_FALSE(t.doc.OnUpdateEditRedo());
    // The edit is committed: a cancelled preview comes back to it, not to the step before.
    t.doc.RestoreCommittedLayer(false, 0);
    EXPECT_EQ(LayerPixel(t.doc, 0, 0, 0), (std::vector<uint8_t>{2, 2, 2}));
    ASSERT_TRUE(MakeFullFile(next));
    EXPECT_FALSE(paintAndRecord(t, 3));
    EXPECT_EQ(t.frame.prompter.messages.size(), 1u);
    EXPECT_TRUE(asksOnClose(t));

    // A step recorded again, then one refused again: told again.
    ASSERT_TRUE(paintAndRecord(t, 4));
    ASSERT_TRUE(MakeFullFile(t.doc.History().LayerUndoFileName(3, 0)));
    const size_t told = t.frame.prompter.messages.size();
    EXPECT_FALSE(paintAndRecord(t, 5));
    EXPECT_EQ(t.frame.prompter.messages.size(), told + 1);
    ASSERT_TRUE(t.doc.OnEditUndo());
    EXPECT_EQ(t.doc.History().Position(), 1);
    EXPECT_EQ(LayerPixel(t.doc, 0, 0, 0), (std::vector<uint8_t>{1, 1, 1}));
    EXPECT_TRUE(asksOnClose(t));
}

// A big step is written behind: when its file fails there, the window's thread hears it as
// the writer ends, with no key: the person is told once while steps keep failing, the step
// is dropped as a refused one, and the panel lists the steps that stand. One undo then moves
// one step, to the picture that step held, and a redo comes back.
TEST(VemoDocHistory, AStepThatFailsBehindIsToldWhenItsWriterEnds) {
    ScratchDir dir;
    HistoryDocument t;
    ASSERT_TRUE(MakeBlankDocument(t.doc, t.frame, 800, 600, 0x0A0A0A));
    ASSERT_GT(int64_t(t.doc.State().layers[0].colourBytes), UndoStore::kLeastWrittenBehind);
    ASSERT_TRUE(paintAndRecord(t, 1));
    saveAs(t, dir, "a.bmp");
    const auto writerEnds = [&] {
        t.doc.History().WaitForWriter();
        t.frame.RunPosted();
    };
    writerEnds();
    const std::string next = t.doc.History().LayerUndoFileName(2, 0);
    const auto told = [&] { return t.frame.prompter.messages.size(); };

    ASSERT_TRUE(MakeFullFile(next));
    EXPECT_TRUE(paintAndRecord(t, 2));
    EXPECT_EQ(t.panel.rows.size(), 3u);
    const int refreshes = t.panel.refreshes;
    writerEnds();
    ASSERT_EQ(told(), 1u);
    EXPECT_EQ(t.frame.prompter.messages[0].rfind(u"작업 내역을 기록할 수 없어", 0), 0u);
    EXPECT_NE(t.frame.prompter.messages[0].find(Utf8ToUtf16(t.doc.History().Folder())),
              std::u16string::npos);
    EXPECT_GT(t.panel.refreshes, refreshes);
    EXPECT_EQ(t.panel.rows, (std::vector<std::u16string>{u"Opening....", u"붓칠"}));
    EXPECT_EQ(t.doc.History().Position(), 1);
    EXPECT_FALSE(t.doc.OnUpdateEditRedo());
    EXPECT_FALSE(FileExists(next));
    EXPECT_EQ(LayerPixel(t.doc, 0, 0, 0), (std::vector<uint8_t>{2, 2, 2}));
    ASSERT_TRUE(t.doc.OnEditUndo());
    EXPECT_EQ(t.doc.History().Position(), 0);
    EXPECT_EQ(LayerPixel(t.doc, 0, 0, 0), (std::vector<uint8_t>{10, 10, 10}));
    ASSERT_TRUE(t.doc.OnEditRedo());
    EXPECT_EQ(t.doc.History().Position(), 1);
    EXPECT_EQ(LayerPixel(t.doc, 0, 0, 0), (std::vector<uint8_t>{1, 1, 1}));
    EXPECT_EQ(told(), 1u);

    // Failing again: not told again.
    ASSERT_TRUE(MakeFullFile(next));
    EXPECT_TRUE(paintAndRecord(t, 3));
    writerEnds();
    EXPECT_EQ(told(), 1u);
    EXPECT_EQ(t.doc.History().Position(), 1);

    // A step written, then one failing: told again.
    ASSERT_TRUE(paintAndRecord(t, 4));
    writerEnds();
    ASSERT_TRUE(MakeFullFile(t.doc.History().LayerUndoFileName(3, 0)));
    EXPECT_TRUE(paintAndRecord(t, 5));
    writerEnds();
    EXPECT_EQ(told(), 2u);
    EXPECT_EQ(t.panel.rows.size(), 3u);
    EXPECT_EQ(t.doc.History().Position(), 2);
    ASSERT_TRUE(t.doc.OnEditUndo());
    EXPECT_EQ(t.doc.History().Position(), 1);
    EXPECT_EQ(LayerPixel(t.doc, 0, 0, 0), (std::vector<uint8_t>{1, 1, 1}));
    ASSERT_TRUE(t.doc.OnEditRedo());
    EXPECT_EQ(LayerPixel(t.doc, 0, 0, 0), (std::vector<uint8_t>{4, 4, 4}));
    EXPECT_TRUE(asksOnClose(t));
}

// An undo that comes before the window's thread heard the failure learns it itself: it is
// told and moves nothing, since the step it would have undone is gone; the next undo moves
// one step. A redo that learns it likewise stays where it is.
TEST(VemoDocHistory, AMoveThatLearnsAFailedStepIsToldAndMovesNothing) {
    for (const bool redo : {false, true}) {
        SCOPED_TRACE(redo ? "redo" : "undo");
        HistoryDocument t;
        ASSERT_TRUE(MakeBlankDocument(t.doc, t.frame, 800, 600, 0x0A0A0A));
        ASSERT_TRUE(paintAndRecord(t, 1));
        ASSERT_TRUE(MakeFullFile(t.doc.History().LayerUndoFileName(2, 0)));
        EXPECT_TRUE(paintAndRecord(t, 2));
        EXPECT_FALSE(redo ? t.doc.OnEditRedo() : t.doc.OnEditUndo());
        EXPECT_EQ(t.frame.prompter.messages.size(), 1u);
        EXPECT_EQ(t.doc.History().Position(), 1);
        EXPECT_EQ(t.panel.rows.size(), 2u);
        EXPECT_EQ(LayerPixel(t.doc, 0, 0, 0), (std::vector<uint8_t>{2, 2, 2}));
        // Heard late on the window's thread: nothing more to tell.
        t.frame.RunPosted();
        EXPECT_EQ(t.frame.prompter.messages.size(), 1u);
        ASSERT_TRUE(t.doc.OnEditUndo());
        EXPECT_EQ(t.doc.History().Position(), 0);
        EXPECT_EQ(LayerPixel(t.doc, 0, 0, 0), (std::vector<uint8_t>{10, 10, 10}));
    }
}

// After a failure behind, every position shows the picture its step held, back and forth;
// and when the opening's own files fail, no later edit stands in for the opened picture.
TEST(VemoDocHistory, EveryPositionShowsItsStepsPictureAfterAFailureBehind) {
    HistoryDocument t;
    ASSERT_TRUE(MakeBlankDocument(t.doc, t.frame, 800, 600, 0x0A0A0A));
    for (uint8_t value = 1; value <= 3; ++value)
        ASSERT_TRUE(paintAndRecord(t, value));
    t.doc.History().WaitForWriter();
    ASSERT_TRUE(MakeFullFile(t.doc.History().LayerUndoFileName(4, 0)));
    EXPECT_TRUE(paintAndRecord(t, 4));
    t.doc.History().WaitForWriter();
    t.frame.RunPosted();
    ASSERT_EQ(t.doc.History().Position(), 3);
    EXPECT_EQ(t.panel.rows.size(), 4u);
    const uint8_t held[] = {10, 1, 2, 3};
    for (int position = 2; position >= 0; --position) {
        ASSERT_TRUE(t.doc.OnEditUndo());
        EXPECT_EQ(LayerPixel(t.doc, 0, 0, 0), std::vector<uint8_t>(3, held[position]))
            << position;
    }
    for (int position = 1; position <= 3; ++position) {
        ASSERT_TRUE(t.doc.OnEditRedo());
        EXPECT_EQ(LayerPixel(t.doc, 0, 0, 0), std::vector<uint8_t>(3, held[position]))
            << position;
    }
    EXPECT_FALSE(t.doc.OnUpdateEditRedo());

    HistoryDocument opened;
    ASSERT_TRUE(MakeFullFile(opened.doc.History().LayerListFileName(LayerList::Initial)));
    ASSERT_TRUE(MakeBlankDocument(opened.doc, opened.frame, 800, 600, 0x0A0A0A));
    opened.doc.History().WaitForWriter();
    opened.frame.RunPosted();
    EXPECT_EQ(opened.frame.prompter.messages.size(), 1u);
    EXPECT_EQ(opened.doc.History().Position(), -1);
    EXPECT_TRUE(opened.panel.rows.empty());
    EXPECT_FALSE(paintAndRecord(opened, 1));
    EXPECT_EQ(opened.doc.History().Position(), -1);
    EXPECT_TRUE(opened.panel.rows.empty());
    EXPECT_EQ(opened.frame.prompter.messages.size(), 1u);
    EXPECT_FALSE(opened.doc.OnEditUndo());
    EXPECT_EQ(LayerPixel(opened.doc, 0, 0, 0), (std::vector<uint8_t>{1, 1, 1}));
}

// An undo or redo whose file is gone says so and leaves the picture and the position.
TEST(VemoDocHistory, AMoveWhoseFileIsGoneSaysSoAndChangesNothing) {
    const struct {
        bool redo;
        int removedPosition;
        const char16_t* message;
    } cases[] = {
        {false, 1, u"작업 내역 파일을 읽을 수 없어 되돌리지 못했습니다."},
        {true, 2, u"작업 내역 파일을 읽을 수 없어 다시 실행하지 못했습니다."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.redo ? "redo" : "undo");
        HistoryDocument t;
        ASSERT_TRUE(MakeBlankDocument(t.doc, t.frame, 4, 3, 0x0A0A0A));
        ASSERT_TRUE(paintAndRecord(t, 1));
        ASSERT_TRUE(paintAndRecord(t, 2));
        if (c.redo) {
            ASSERT_TRUE(t.doc.OnEditUndo());
        }
        const int position = t.doc.History().Position();
        const std::vector<uint8_t> pixel = LayerPixel(t.doc, 0, 0, 0);
        std::remove(t.doc.History().LayerUndoFileName(c.removedPosition, 0).c_str());
        EXPECT_FALSE(c.redo ? t.doc.OnEditRedo() : t.doc.OnEditUndo());
        EXPECT_EQ(t.frame.prompter.messages, std::vector<std::u16string>{c.message});
        EXPECT_EQ(t.doc.History().Position(), position);
        EXPECT_EQ(LayerPixel(t.doc, 0, 0, 0), pixel);
    }
}

} // namespace
