/*
 * Checks the commands that change whole pictures, and the path that turns a scanned block into a
 * document. A command gets a context of frame, dialogs, open documents and a command object; it
 * asks the frame for the tool change, runs the dialog, then applies the answer to the active
 * document or to all of them. The fakes record what was reached, and undo history shows which
 * documents really took a step. The scan tests cover numbering, sizes, the save question and
 * refused input.
 */
#include "shell/PictureCommands.h"
#include "shell/ScanReceiver.h"
#include "shell/WholePictureCommands.h"

#include "DocumentFakes.h"
#include "TestSupport.h"
#include "document/HistorySteps.h"
#include "platform/Utf.h"
#include "res/CommandIds.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// Records every document a command reached; text layers refuse as the document does.
class FakePictureCommands : public PictureCommands {
public:
    // Keeps the resolution and pixel size that arrived, so a test can compare them with the
    // dialog's answer and the frame's result fields.
    bool ApplyImageSize(CVemoDoc& doc, int dpi, int width, int height) override {
        sizes.push_back({dpi, width, height});
        return record(doc, u"이미지크기");
    }
    bool DoBrightnessContrast(CVemoDoc& doc, int, int) override {
        return record(doc, u"명도·대비 조절");
    }
    bool DoColorAdjust(CVemoDoc& doc, int, int, int, int, int) override {
        return record(doc, u"색상조정");
    }
    // Notes the document before deciding, so refused documents count as reached too. An accepted
    // one only gets an undo step and no pixel changes; HasHistory then tells the two apart.
    bool record(CVemoDoc& doc, const char16_t* name) {
        reached.push_back(&doc);
        if (IsTextKind(doc.State().layers[doc.CurLayer()].kind)) return false;
        return doc.PushUndo(name, 0, -1);
    }
    std::vector<CVemoDoc*> reached;
    std::vector<std::array<int, 3>> sizes;
};

class SeedRecordingDialogs : public FakeDialogs {
public:
    // Stores the inches and resolution the dialog was opened with, then gives the prepared answer;
    // an empty one stands for Cancel.
    std::optional<ImageSize> RunImageSizeDialog(CVemoDoc&, double width, double height,
                                                int resolution) override {
        seeds.push_back({width, height, double(resolution)});
        return imageSize;
    }
    std::vector<std::array<double, 3>> seeds;
};

class WholePictureFrame : public FakeFrame {
public:
    DialogServices& GetDialogs() override { return seedDialogs; }
    // Notes the request even when it is refused, and leaves the current tool untouched.
    bool SelectTool(int id) override {
        selectedTools.push_back(id);
        return !refuse;
    }
    SeedRecordingDialogs seedDialogs;
    bool refuse = false;
};

// Three open documents, the second active.
struct ThreeDocuments {
    ThreeDocuments() {
        // The widths are 20, 30 and 40, all 10 high, so the active document is 30 x 10.
        for (int i = 0; i < 3; ++i) {
            docs.push_back(std::make_unique<CVemoDoc>(frame.DocumentRoles()));
            EXPECT_TRUE(MakeBlankDocument(*docs.back(), frame, 20 + 10 * i, 10, 0xFFFFFF));
            views.push_back(std::make_unique<FakeView>(docs.back().get()));
            docs.back()->AddView(views.back().get());
            // The opening step is the start of the history and doesn't count as a change, so
            // HasHistory stays false until a command adds a step of its own.
            docs.back()->PushUndo(kStepOpening, kUndoLayerChanged, -1, StepKind::Start);
        }
        frame.activeView = views[1].get();
        frame.m_nCurTool = Cmd::kBrush;
    }
    // The frame is passed twice, for two roles. The context holds plain pointers and references
    // into this object and must not outlive it.
    WholePictureContext Context() {
        return WholePictureContext{frame, frame, {docs[0].get(), docs[1].get(), docs[2].get()}, commands, 77};
    }
    // Declared first and so destroyed last: the documents are built on roles that come from the
    // frame. For the same reason the views, which point at documents, come after them.
    WholePictureFrame frame;
    FakePictureCommands commands;
    std::vector<std::unique_ptr<CVemoDoc>> docs;
    std::vector<std::unique_ptr<FakeView>> views;
};

TEST(WholePicture, ApplyToAllReachesEveryDocumentAndATextLayerRefusesAlone) {
    ThreeDocuments t;
    // Only the third document's current layer is text, so it is the one the fake refuses.
    DocumentFixture::State(*t.docs[2]).layers[t.docs[2]->CurLayer()].kind = kLayerText;
    t.frame.seedDialogs.brightnessContrast = DialogServices::BrightnessContrast{10, 20, true};
    auto context = t.Context();
    RunBrightnessContrast(context);
    // The refusal of one document must not stop the loop: all three are reached and two of them
    // change.
    ASSERT_EQ(t.commands.reached.size(), 3u);
    EXPECT_TRUE(t.docs[0]->HasHistory());
    EXPECT_TRUE(t.docs[1]->HasHistory());
    EXPECT_FALSE(t.docs[2]->HasHistory());
    // Every view is told to redraw, including that of the document that refused.
    for (auto& view : t.views) EXPECT_FALSE(view->hints.empty());
    EXPECT_EQ(t.frame.m_nCurTool, -1);
    EXPECT_EQ(t.frame.toolResets, 1);
    // The last value of the context, 77, ends up as the tool window's vertical position.
    EXPECT_EQ(t.frame.m_nToolWinY, 77);
}

TEST(WholePicture, WithoutApplyToAllOnlyTheActiveDocumentChanges) {
    ThreeDocuments t;
    // The final false is the apply-to-all choice.
    t.frame.seedDialogs.colourBalance = DialogServices::ColourBalance{0, 5, 6, 7, 0, false};
    auto context = t.Context();
    RunColourAdjust(context);
    EXPECT_EQ(t.commands.reached, std::vector<CVemoDoc*>{t.docs[1].get()});
}

TEST(WholePicture, CancelRefusalOrNoDocumentDoNothing) {
    {
        ThreeDocuments t; // the dialog answers Cancel
        auto context = t.Context();
        RunBrightnessContrast(context);
        EXPECT_TRUE(t.commands.reached.empty());
        EXPECT_EQ(t.frame.m_nCurTool, Cmd::kBrush);
    }
    {
        ThreeDocuments t;
        t.frame.refuse = true; // a panel that admits only its own tools
        t.frame.seedDialogs.brightnessContrast = DialogServices::BrightnessContrast{1, 1, true};
        auto context = t.Context();
        RunBrightnessContrast(context);
        // The frame's refusal to change the tool ends the command, although the dialog had an
        // answer ready.
        EXPECT_TRUE(t.commands.reached.empty());
    }
    {
        ThreeDocuments t;
        t.frame.activeView = nullptr;
        t.frame.seedDialogs.imageSize = DialogServices::ImageSize{72, true};
        auto context = t.Context();
        RunImageResize(context);
        // Without an active view the size dialog isn't even opened.
        EXPECT_TRUE(t.frame.seedDialogs.seeds.empty());
    }
}

// The blink timer is stopped once for the dialog and started again at 400 ms after OK. A second
// entry in either list would mean an unbalanced stop or start.
TEST(WholePicture, BlinkingSelectionStopsForTheDialogAndRestartsAfterOk) {
    ThreeDocuments t;
    t.docs[1]->SetSelectionActive(true);
    t.frame.seedDialogs.brightnessContrast = DialogServices::BrightnessContrast{1, 1, false};
    auto context = t.Context();
    RunBrightnessContrast(context);
    EXPECT_EQ(t.views[1]->killedTimers, std::vector<int>{DocumentView::kBlinkTimer});
    ASSERT_EQ(t.views[1]->timers.size(), 1u);
    EXPECT_EQ(t.views[1]->timers[0], (std::pair<int, int>{DocumentView::kBlinkTimer, 400}));
}

TEST(WholePicture, ImageSizeSeedsInchesFromTheResolutionOr72Dpi) {
    struct Case {
        int dpi;
        double expectedDpi;
    } cases[] = {{0, 72}, {-5, 72}, {300, 300}};
    // A resolution of zero or below can't divide pixels into inches, so 72 is used. The active
    // document is 30 x 10: at 72 it seeds 30 / 72, about 0.417 inches, and at 300 it seeds 0.1.
    for (const Case& c : cases) {
        ThreeDocuments t;
        t.docs[1]->Engine()->m_nXDpi = c.dpi;
        // The new pixel size travels through the frame's result fields; the dialog's answer
        // carries only the resolution and the apply-to-all choice.
        t.frame.m_nResultWidth = 60;
        t.frame.m_nResultHeight = 20;
        t.frame.seedDialogs.imageSize = DialogServices::ImageSize{150, true};
        auto context = t.Context();
        RunImageResize(context);
        ASSERT_EQ(t.frame.seedDialogs.seeds.size(), 1u) << c.dpi;
        const auto seed = t.frame.seedDialogs.seeds[0];
        EXPECT_DOUBLE_EQ(seed[2], c.expectedDpi) << c.dpi;
        EXPECT_DOUBLE_EQ(seed[0], 30.0 / c.expectedDpi) << c.dpi;
        EXPECT_DOUBLE_EQ(seed[1], 10.0 / c.expectedDpi) << c.dpi;
        ASSERT_EQ(t.commands.sizes.size(), 3u);
        EXPECT_EQ(t.commands.sizes[0], (std::array<int, 3>{150, 60, 20}));
        for (auto& doc : t.docs) EXPECT_TRUE(doc->HasHistory()) << c.dpi;
    }
}

TEST(WholePicture, SwapTwiceRestoresColoursAndSwatches) {
    AppSettings s;
    s.m_crForeground = 0x0000FF;
    s.m_crBackground = 0xFF0000;
    s.m_nFgSwatchIndex = 1, s.m_nFgSwatchX = 2, s.m_nFgSwatchY = 3;
    s.m_nBgSwatchIndex = 4, s.m_nBgSwatchX = 5, s.m_nBgSwatchY = 6;
    const AppSettings start = s;
    // Each colour moves together with its swatch index and position, so the highlighted swatches
    // keep matching the colours.
    SwapColours(s);
    EXPECT_EQ(s.m_crForeground, 0xFF0000u);
    EXPECT_EQ(s.m_nFgSwatchX, 5);
    EXPECT_EQ(s.m_nBgSwatchY, 3);
    SwapColours(s);
    EXPECT_EQ(s, start);
}

// A packed 24-bit DIB of width x height, every pixel blue, green, red = 1, 2, 3.
std::vector<uint8_t> Dib24(int width, int height) {
    ByteWriter w;
    w.U32(40).U32(uint32_t(width)).U32(uint32_t(height)).U16(1).U16(24).U32(0).U32(0);
    w.U32(2835).U32(2835).U32(0).U32(0);
    // Rows are padded to a multiple of four bytes: three pixels take 9 bytes and are stored as 12.
    const int rowBytes = (width * 3 + 3) / 4 * 4;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) w.U8(1).U8(2).U8(3);
        w.Zeros(size_t(rowBytes - width * 3));
    }
    return w.Data();
}

struct ScanFixture {
    // Creates the document on request and keeps ownership; the count shows whether the receiver
    // asked at all.
    CVemoDoc* NewDocument() {
        ++requests;
        docs.push_back(std::make_unique<CVemoDoc>(frame.DocumentRoles()));
        if (!docs.back()->OnNewDocument()) return nullptr;
        return docs.back().get();
    }
    FakeFrame frame;
    std::vector<std::unique_ptr<CVemoDoc>> docs;
    int requests = 0;
    int counter = 1;
};

TEST(ScanReceiver, FirstScanIsNumberedOneAtTheScansSize) {
    ScanFixture s;
    const auto dib = Dib24(3, 2);
    CVemoDoc* doc = ReceiveScannedPicture(dib.data(), dib.size(), 3, 2, s.frame,
                                          [&] { return s.NewDocument(); }, s.counter);
    ASSERT_NE(doc, nullptr);
    EXPECT_EQ(doc->DisplayTitle(), u"스캔영상_1");
    EXPECT_EQ(s.counter, 2);
    EXPECT_EQ(s.frame.m_nNewWidth, 3);
    EXPECT_EQ(s.frame.m_nNewHeight, 2);
    EXPECT_EQ(doc->State().canvasWidth, 3);
    EXPECT_EQ(doc->State().canvasHeight, 2);
    // The last pixel of the last row comes out right only if the row padding was skipped.
    EXPECT_EQ(LayerPixel(*doc, doc->HeadLayer(), 2, 1), (std::vector<uint8_t>{1, 2, 3}));
    EXPECT_EQ(s.frame.sizeRefreshes, 1);

    const auto second = Dib24(4, 4);
    CVemoDoc* next = ReceiveScannedPicture(second.data(), second.size(), 4, 4, s.frame,
                                           [&] { return s.NewDocument(); }, s.counter);
    ASSERT_NE(next, nullptr);
    EXPECT_EQ(next->DisplayTitle(), u"스캔영상_2");
}

// A scan is in no file: closing it asks to save it, until it is saved.
TEST(ScanReceiver, AScannedPictureAsksToBeSavedUntilItIs) {
    ScanFixture s;
    const auto dib = Dib24(3, 2);
    CVemoDoc* doc = ReceiveScannedPicture(dib.data(), dib.size(), 3, 2, s.frame,
                                          [&] { return s.NewDocument(); }, s.counter);
    ASSERT_NE(doc, nullptr);
    s.frame.prompter.answers = {Prompter::kAnswerNo};
    // The answer No still lets the close go on, so the result is true although a question was
    // asked.
    EXPECT_TRUE(doc->SaveModified());
    EXPECT_EQ(s.frame.prompter.messages,
              std::vector<std::u16string>{u"[스캔영상_1] 파일을 저장하시겠습니까?"});
    ScratchDir dir;
    const std::u16string path = Utf8ToUtf16(dir.File("scan.bmp"));
    ASSERT_TRUE(doc->DoSave(&path, true));
    s.frame.prompter.messages.clear();
    EXPECT_TRUE(doc->SaveModified());
    EXPECT_TRUE(s.frame.prompter.messages.empty());
}

// Sizes are refused before the block is looked at, which is why a null block of length 0 will do.
// 20000 x 20000 has moderate sides but 400 million pixels. No document is requested and the
// counter stays.
TEST(ScanReceiver, UnusableSizesMakeNoDocument) {
    const std::pair<int, int> sizes[] = {{0, 10}, {10, 0}, {-1, 5}, {40000, 10}, {20000, 20000}};
    for (auto [width, height] : sizes) {
        ScanFixture s;
        EXPECT_EQ(ReceiveScannedPicture(nullptr, 0, width, height, s.frame,
                                        [&] { return s.NewDocument(); }, s.counter),
                  nullptr)
            << width << " x " << height;
        EXPECT_EQ(s.requests, 0);
        EXPECT_EQ(s.counter, 1);
    }
}

TEST(ScanReceiver, ABlockThatIsNoPictureLeavesTheEmptyDocument) {
    ScanFixture s;
    auto dib = Dib24(3, 2);
    dib.resize(30); // the header is cut off
    CVemoDoc* doc = ReceiveScannedPicture(dib.data(), dib.size(), 3, 2, s.frame,
                                          [&] { return s.NewDocument(); }, s.counter);
    ASSERT_NE(doc, nullptr);
    // The number is used up only by a scan that arrives, so the next good one is still the first.
    EXPECT_EQ(s.counter, 1);
    EXPECT_TRUE(doc->DisplayTitle().empty());
}

} // namespace
