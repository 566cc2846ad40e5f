/*
 * Drives the adjustment commands of CVemoDoc (levels, auto colour, brightness, colour, shadow,
 * grid, red eye) on a small document wired to a fake frame and view, with no real dialogs. A
 * scripted callback stands in for the user while a dialog is open, and a flag decides between OK
 * and Cancel. Results are judged by comparing copies of the layer's bytes, the undo position and
 * step name, and what the fakes recorded. Where the pixels matter, several tests build a second
 * identical document, call the engine on it directly and expect the same bytes. The last tests
 * follow a drop shadow out to saved files and the clipboard.
 */
#include "DocumentFakes.h"
#include "TestSupport.h"

#include "image/LayerStack.h"
#include "platform/Utf.h"
#include "res/CommandIds.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

using Planes = std::vector<uint8_t>;

// Compared as a whole string with what the prompter received, so the spacing and the \n\r order
// are part of the expectation.
constexpr char16_t kRefusal[] =
    u"현재는 [글] 혹은 [말풍선] 레이어. \n\r레이어창에서 다른 레이어 선택";

// Returns a copy, so a later edit of the layer cannot change a snapshot already taken. Colour,
// alpha and effect bytes are joined in that order, and one comparison covers them all.
Planes planesOf(const CVemoDoc& doc, int layer) {
    const LayerRecord& r = doc.State().layers[layer];
    Planes bytes(r.colourRows.get(), r.colourRows.get() + r.colourBytes);
    bytes.insert(bytes.end(), r.alphaPlane.get(), r.alphaPlane.get() + r.alphaBytes);
    // The effect plane is optional and has the alpha plane's size. A layer that gains or loses the
    // plane gives a vector of another length, so it compares unequal even if the plane is all
    // zero.
    if (r.effectPlane)
        bytes.insert(bytes.end(), r.effectPlane.get(), r.effectPlane.get() + r.alphaBytes);
    return bytes;
}

// Complements planesOf: this compares the record's fields as Store writes them, where planesOf
// compares the pixels.
Planes storedRecord(const LayerRecord& r) {
    Planes bytes(LayerRecord::kStoredBytes);
    r.Store(bytes.data());
    return bytes;
}

// A 16 x 12 picture of a colour ramp, with a round opaque patch on a raster layer above it
// (for the shadow) and optionally a text layer on top.
struct AdjustDocument {
    AdjustDocument() : doc(frame.DocumentRoles()) {
        frame.activeView = &view;
        view.document = &doc;
        EXPECT_TRUE(MakeBlankDocument(doc, frame, 16, 12, 0x808080));
        LayerRecord& r = DocumentFixture::State(doc).layers[0];
        for (int y = 0; y < r.height; ++y)
            for (int x = 0; x < r.width; ++x) {
                // Rows are addressed through rowBytes, since a row's stride need not equal width *
                // 3.
                uint8_t* p = r.colourRows.get() + y * r.rowBytes + x * 3;
                // With x up to 15 and y up to 11 no channel wraps: the first reaches 225, the
                // second 220, and the third falls from 200 to 200 - 75 - 33 = 92.
                p[0] = uint8_t(x * 15);
                p[1] = uint8_t(y * 20);
                p[2] = uint8_t(200 - x * 5 - y * 3);
            }
        // Leaves the history at position 1 with the ramp as its content, which is why the tests
        // expect a command's own step at position 2.
        EXPECT_TRUE(doc.PushUndo(u"준비", 0, 0));
        // Drops tool selections noted during the set-up, so that a test sees those of its own
        // command.
        frame.selectedTools.clear();
    }
    // Adds one undo step of its own, so a command run after it records step 3 rather than 2.
    int addPatchLayer() {
        EXPECT_TRUE(doc.AddLayer(doc.CurLayer()));
        LayerRecord& r = DocumentFixture::State(doc).layers[doc.CurLayer()];
        for (int y = 0; y < r.height; ++y)
            for (int x = 0; x < r.width; ++x)
                if ((x - 8) * (x - 8) + (y - 6) * (y - 6) < 16) r.alphaPlane[y * r.width + x] = 255;
        // The colour is the same over the whole layer, so the patch gets its shape from alpha
        // alone.
        std::fill(r.colourRows.get(), r.colourRows.get() + r.colourBytes, uint8_t(90));
        EXPECT_TRUE(doc.PushUndo(u"준비", 0, -1));
        frame.selectedTools.clear();
        return doc.CurLayer();
    }
    int addTextLayer() {
        const int slot = AddTestTextLayer(doc);
        EXPECT_NE(slot, kNoLayer);
        EXPECT_TRUE(doc.PushUndo(u"준비", 0, -1));
        frame.selectedTools.clear();
        return slot;
    }

    // The order of these members matters: doc is constructed from frame.DocumentRoles(), so frame
    // has to be declared before it. Being destroyed in reverse order, doc also goes before the
    // frame and view it works with.
    FakeFrame frame;
    FakeView view;
    CVemoDoc doc;
};

// Each command or entry point on a text layer: the ones that refuse say so; none changes
// the layer or records a step.
TEST(AdjustCommands, TextLayersAreRefusedOrLeftAlone) {
    const struct {
        const char* what;
        // True when the command must show kRefusal exactly once. The previews marked false must
        // stay silent, yet they are held to the same unchanged bytes and history.
        bool refuses;
        std::function<void(CVemoDoc&)> run;
    } cases[] = {
        {"histogram", true, [](CVemoDoc& d) { d.OnHistogram(); }},
        {"auto colour", true, [](CVemoDoc& d) { d.OnAutoColor(); }},
        {"shadow", true, [](CVemoDoc& d) { d.OnLayerShadow(); }},
        {"brightness OK", true, [](CVemoDoc& d) { EXPECT_FALSE(d.DoBrightnessContrast(30, 40)); }},
        {"colour OK", true, [](CVemoDoc& d) { EXPECT_FALSE(d.DoColorAdjust(0, 30, 0, 0, 0)); }},
        {"saturation OK", true, [](CVemoDoc& d) { EXPECT_FALSE(d.DoColorAdjust(1, 0, 0, 0, 60)); }},
        {"colour balance", true, [](CVemoDoc& d) { d.ApplyColorBalance(30, -20, 10); }},
        {"colour preview", true, [](CVemoDoc& d) { d.PreviewColorBalance(30, -20, 10); }},
        {"saturation preview", false, [](CVemoDoc& d) { d.ApplySaturation(80); }},
        {"contrast preview", false, [](CVemoDoc& d) { d.ApplySaturation(-80); }},
        {"brightness preview", false, [](CVemoDoc& d) { d.ApplyBrightnessContrast(60, 90); }},
        {"brightness from committed", false, [](CVemoDoc& d) { d.PreviewBrightnessContrast(60, 90); }},
        {"saturation from committed", false, [](CVemoDoc& d) { d.PreviewSaturation(80); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh document for each case keeps messages, history and tool selections from carrying
        // over to the next.
        AdjustDocument t;
        const int text = t.addTextLayer();
        const Planes before = planesOf(t.doc, text);
        const int position = t.doc.History().Position();
        // With OK preset, a command that went on to its dialog would be accepted, and the checks
        // below would notice the change.
        t.frame.dialogs.accept = true;
        c.run(t.doc);
        EXPECT_EQ(planesOf(t.doc, text), before);
        EXPECT_EQ(t.doc.History().Position(), position);
        EXPECT_EQ(t.frame.prompter.messages, c.refuses ? std::vector<std::u16string>{kRefusal}
                                                       : std::vector<std::u16string>{});
        EXPECT_TRUE(t.frame.selectedTools.empty());
    }
}

TEST(AdjustCommands, TheHistogramRecordsThePreviewBaseAndStopsTheBlinkAroundSnapshots) {
    AdjustDocument t;
    const Planes before = planesOf(t.doc, 0);
    // The selection is active so that the blink timer comes into play for the timer checks below.
    t.doc.SetSelectionActive(true);
    // As the dialog does on a release in its level bar.
    t.frame.dialogs.whileOpen = [](CVemoDoc& d) {
        // Going back to the committed pixels first makes the levels apply to the original ramp and
        // not on top of an earlier preview.
        d.RestoreCommittedLayer(true, d.CurLayer());
        ASSERT_TRUE(d.BeginEdit(-1));
        d.Engine()->AutoLevels(DocumentFixture::State(d), d.CurLayer(), 0, 40, 120, 0);
        d.EndEdit(-1, true);
        d.SavePreviewBase(d.CurLayer());
        // Something the preview base does not hold.
        d.State().layers[d.CurLayer()].colourRows[0] ^= 0xFF;
    };
    t.frame.dialogs.accept = true;
    // A current tool other than -1 makes the reset after the command visible.
    t.frame.m_nCurTool = Cmd::kFill;
    t.doc.OnHistogram();
    EXPECT_EQ(t.frame.selectedTools, std::vector<int>{Cmd::kHistogram});
    ASSERT_EQ(t.doc.History().Position(), 2);
    EXPECT_EQ(t.doc.StepName(2), u"색상조정");
    const Planes levelled = planesOf(t.doc, 0);
    EXPECT_NE(levelled, before);

    // The reference: the same levels applied once to an untouched ramp. Equality shows that the
    // byte flipped after SavePreviewBase did not reach the recorded step.
    AdjustDocument direct;
    ASSERT_TRUE(direct.doc.BeginEdit(-1));
    direct.doc.Engine()->AutoLevels(DocumentFixture::State(direct.doc), 0, 0, 40, 120, 0);
    direct.doc.EndEdit(-1, false);
    EXPECT_EQ(levelled, planesOf(direct.doc, 0));
    // Timer 1 is stopped and restarted twice in one accepted histogram command, while the
    // brightness and colour commands below do so once.
    EXPECT_EQ(t.view.killedTimers, (std::vector<int>{1, 1}));
    EXPECT_EQ(t.view.timers, (std::vector<std::pair<int, int>>{{1, 400}, {1, 400}}));
    EXPECT_EQ(t.frame.m_nCurTool, -1);
    EXPECT_EQ(t.frame.toolResets, 1);

    // The callback is still set, so the second run changes the pixels again before it is
    // cancelled. The layer must return to the levelled state, not to the original ramp.
    t.frame.dialogs.accept = false;
    t.doc.OnHistogram();
    EXPECT_EQ(planesOf(t.doc, 0), levelled);
    EXPECT_EQ(t.doc.History().Position(), 2);
}

TEST(AdjustCommands, AutoColourRecordsItsStepEvenOnAFlatLayer) {
    AdjustDocument t;
    LayerRecord& r = DocumentFixture::State(t.doc).layers[0];
    std::fill(r.colourRows.get(), r.colourRows.get() + r.colourBytes, uint8_t(77));
    // The fill wrote straight into the live rows; committing it makes the flat colour the state
    // the command starts from.
    t.doc.CommitLayer(0);
    const Planes before = planesOf(t.doc, 0);
    t.doc.OnAutoColor();
    ASSERT_EQ(t.doc.History().Position(), 2);
    EXPECT_EQ(t.doc.StepName(2), u"자동 색상 조정");
    EXPECT_EQ(planesOf(t.doc, 0), before);
}

// Brightness-contrast and colour adjustment as the application's OK applies them: one
// step, the committed layer as the start, and one undo back.
TEST(AdjustCommands, TheDialogResultsRecordOneStepThatUndoTakesBack) {
    // The first argument of DoColorAdjust picks the values that count. With 0 the three balance
    // values apply and the 99 has no effect; with 1 the 60 applies as saturation and 30, -20, 10
    // have none. The direct calls leave the unused values out, so equal bytes prove it.
    const struct {
        const char* what;
        std::function<bool(CVemoDoc&)> run;
        std::u16string_view step;
        std::function<void(ZuGrim&, ImageState&)> direct;
    } cases[] = {
        {"brightness", [](CVemoDoc& d) { return d.DoBrightnessContrast(20, 30); },
         u"명도·대비 조절",
         [](ZuGrim& e, ImageState& s) { e.BrightnessContrast(s, 0, 20, 30, 255); }},
        {"balance", [](CVemoDoc& d) { return d.DoColorAdjust(0, 30, -20, 10, 99); }, u"색상조정",
         [](ZuGrim& e, ImageState& s) { e.ColorBalance(30, -20, 10, s, 0); }},
        {"saturation", [](CVemoDoc& d) { return d.DoColorAdjust(1, 30, -20, 10, 60); }, u"색상조정",
         [](ZuGrim& e, ImageState& s) { e.AdjustSaturation(s, 0, 60); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        AdjustDocument t;
        const Planes before = planesOf(t.doc, 0);
        // Has to come before the live byte is altered, so that the committed pixels still hold the
        // plain ramp.
        ASSERT_TRUE(t.doc.MaterializeCommitted(0));
        // Byte 5 is the third channel of pixel (1, 0): 195 becomes 150, a difference the final
        // comparison would show if it survived.
        t.doc.State().layers[0].colourRows[5] ^= 0x55; // a preview the command starts over
        t.doc.SetSelectionActive(true);
        t.frame.m_nCurTool = Cmd::kBrightContrast;
        ASSERT_TRUE(c.run(t.doc));
        ASSERT_EQ(t.doc.History().Position(), 2);
        EXPECT_EQ(t.doc.StepName(2), c.step);
        EXPECT_EQ(t.frame.m_nCurTool, -1);
        EXPECT_EQ(t.view.killedTimers, std::vector<int>{1});
        EXPECT_EQ(t.view.timers, (std::vector<std::pair<int, int>>{{1, 400}}));
        // A depth of 0 means each wait cursor begun was also ended; the count below says there was
        // one.
        EXPECT_EQ(t.view.waitDepth, 0);
        EXPECT_EQ(t.view.waitCursors, 1);

        // A second document gives the expected pixels from the engine alone, without the flipped
        // byte.
        AdjustDocument direct;
        ASSERT_TRUE(direct.doc.BeginEdit(0));
        c.direct(*direct.doc.Engine(), DocumentFixture::State(direct.doc));
        direct.doc.EndEdit(0, false);
        EXPECT_EQ(planesOf(t.doc, 0), planesOf(direct.doc, 0));

        ASSERT_TRUE(t.doc.OnEditUndo());
        EXPECT_EQ(planesOf(t.doc, 0), before);
    }
}

TEST(AdjustCommands, ShadowCancelBringsBackTheRecordAndOkKeepsTheDialogsFields) {
    AdjustDocument t;
    const int patch = t.addPatchLayer();
    const Planes record = storedRecord(t.doc.State().layers[patch]);
    const Planes planes = planesOf(t.doc, patch);
    // Starts at -1, a value the test does not expect from the record, so a callback that was not
    // run cannot pass for a size of 0.
    int presetSeen = -1;
    t.frame.dialogs.whileOpen = [&presetSeen](CVemoDoc& d) {
        LayerRecord& r = DocumentFixture::State(d).layers[d.CurLayer()];
        presetSeen = r.shadowSize;
        d.RestoreCommittedLayer(true, d.CurLayer());
        // The record is looked up again after the restore instead of reusing the reference taken
        // before it.
        LayerRecord& l = DocumentFixture::State(d).layers[d.CurLayer()];
        l.shadowSize = 4;
        l.shadowStrength = 70;
        l.shadowSoftness = 20;
        l.shadowAngle = 135;
        l.shadowColour = 0x102030;
        d.ApplyLayerEffect();
    };
    t.doc.OnLayerShadow();
    // The preset size is taken back by the restore before the dialog opens.
    EXPECT_EQ(presetSeen, 0);
    // Cancel must undo both halves of the preview: the shadow fields in the record and the planes
    // that ApplyLayerEffect changed.
    EXPECT_EQ(storedRecord(t.doc.State().layers[patch]), record);
    EXPECT_EQ(planesOf(t.doc, patch), planes);
    EXPECT_EQ(t.doc.History().Position(), 2);

    t.frame.dialogs.accept = true;
    t.doc.OnLayerShadow();
    EXPECT_EQ(t.frame.selectedTools, (std::vector<int>{Cmd::kDropShadow, Cmd::kDropShadow}));
    ASSERT_EQ(t.doc.History().Position(), 3);
    EXPECT_EQ(t.doc.StepName(3), u"레이어효과(그림자)");
    const LayerRecord& r = t.doc.State().layers[patch];
    EXPECT_EQ(r.shadowSize, 4);
    EXPECT_EQ(r.shadowStrength, 70);
    EXPECT_EQ(r.shadowSoftness, 20);
    EXPECT_EQ(r.shadowAngle, 135);
    EXPECT_EQ(r.shadowColour, 0x102030u);
    const Planes shadowed = planesOf(t.doc, patch);
    EXPECT_NE(shadowed, planes);

    // The layer panel's refresh rebuilds the same plane; clearing records nothing.
    t.doc.RefreshLayerEffect();
    EXPECT_EQ(planesOf(t.doc, patch), shadowed);
    // Earlier commands have already invalidated the view, so the clearing is measured against the
    // count at this point.
    const int invalidations = t.view.invalidations;
    t.doc.OnClearLayerEffect();
    EXPECT_EQ(t.doc.State().layers[patch].shadowSize, 0);
    EXPECT_EQ(t.doc.History().Position(), 3);
    EXPECT_EQ(t.view.invalidations, invalidations + 1);
    // Clearing sets the size to 0; applying the effect with that size must then leave a plane of
    // zeros.
    t.doc.ApplyLayerEffect();
    const LayerRecord& cleared = t.doc.State().layers[patch];
    EXPECT_TRUE(std::all_of(cleared.effectPlane.get(),
                            cleared.effectPlane.get() + cleared.alphaBytes,
                            [](uint8_t v) { return v == 0; }));
}

// The sign of the gap follows the flag: 16 while the grid is shown, -16 while it is hidden.
// Switching flips both and keeps the spacing, and each switch redraws the view once.
TEST(AdjustCommands, TheGridSwitchedTwiceIsAsBefore) {
    for (bool shown : {false, true}) {
        AdjustDocument t;
        t.frame.m_bShowGrid = shown;
        t.frame.m_nGridGap = shown ? 16 : -16;
        t.doc.OnViewGrid();
        EXPECT_EQ(t.frame.m_bShowGrid, !shown);
        EXPECT_EQ(t.frame.m_nGridGap, shown ? -16 : 16);
        t.doc.OnViewGrid();
        EXPECT_EQ(t.frame.m_bShowGrid, shown);
        EXPECT_EQ(t.frame.m_nGridGap, shown ? 16 : -16);
        EXPECT_EQ(t.view.invalidations, 2);
    }
}

// Covers a panel that does not exist (nothing happens), one that is hidden (it is shown and tool
// -1 is selected) and one that is visible (it is hidden).
TEST(AdjustCommands, TheRedEyeCommandTogglesItsPanel) {
    AdjustDocument t;
    t.doc.OnRedEyeTool();
    EXPECT_TRUE(t.frame.dialogs.visiblePanels.empty());
    EXPECT_TRUE(t.frame.selectedTools.empty());

    t.frame.dialogs.existingPanels = {DialogServices::kRedEyePanel};
    t.doc.OnRedEyeTool();
    EXPECT_EQ(t.frame.dialogs.visiblePanels.count(DialogServices::kRedEyePanel), 1u);
    EXPECT_EQ(t.frame.selectedTools, std::vector<int>{-1});
    t.doc.OnRedEyeTool();
    EXPECT_TRUE(t.frame.dialogs.visiblePanels.empty());

    // Here the panel is open with its tool in use, so hiding it must also give up the tool.
    // toolResets counts over the whole test: the four calls together make one reset.
    t.frame.dialogs.visiblePanels = {DialogServices::kRedEyePanel};
    t.frame.m_nCurTool = Cmd::kRedEye;
    t.doc.OnRedEyeTool();
    EXPECT_TRUE(t.frame.dialogs.visiblePanels.empty());
    EXPECT_EQ(t.frame.m_nCurTool, -1);
    EXPECT_EQ(t.frame.toolResets, 1);
}

TEST(AdjustCommands, RedEyeRemovalLowersTheRedInsideTheSelectionRectangleAndRecordsIt) {
    AdjustDocument t;
    LayerRecord& r = DocumentFixture::State(t.doc).layers[0];
    std::fill(r.colourRows.get(), r.colourRows.get() + r.colourBytes, uint8_t(40));
    for (int y = 0; y < r.height; ++y)
        for (int x = 0; x < r.width; ++x)
            r.colourRows[y * r.rowBytes + x * 3 + 2] = 250;
    t.doc.CommitLayer(0);
    // The corners are given in reverse, (10, 9) before (4, 3), so the command has to put them in
    // order; taken literally, the rectangle would be empty.
    DocumentFixture::Selection(t.doc) = Rect{10, 9, 4, 3}; // as dragged from the far corner
    t.doc.ApplyRedEyeRemoval(10);
    ASSERT_EQ(t.doc.History().Position(), 2);
    EXPECT_EQ(t.doc.StepName(2), u"적안 제거");
    // Pixel (7, 6) is the middle of the rectangle. Pixel (1, 1) lies before both edges and (12, 6)
    // is on the same row but past the right edge, so both keep their 250.
    EXPECT_LT(LayerPixel(t.doc, 0, 7, 6)[2], 250);
    EXPECT_EQ(LayerPixel(t.doc, 0, 1, 1)[2], 250);
    EXPECT_EQ(LayerPixel(t.doc, 0, 12, 6)[2], 250);
}

} // namespace

namespace {

// A patch layer with a drop shadow set through the dialog, as the user makes one.
int addShadowedPatch(AdjustDocument& t) {
    const int patch = t.addPatchLayer();
    t.frame.dialogs.whileOpen = [](CVemoDoc& d) {
        // Discards the preset the command put on the layer before the dialog's own values are set.
        d.RestoreCommittedLayer(true, d.CurLayer());
        LayerRecord& l = DocumentFixture::State(d).layers[d.CurLayer()];
        l.shadowSize = 3;
        l.shadowStrength = 100;
        l.shadowSoftness = 1;
        l.shadowAngle = 135;
        l.shadowColour = 0x000000;
        d.ApplyLayerEffect();
    };
    t.frame.dialogs.accept = true;
    t.doc.OnLayerShadow();
    // The callback is dropped so that a later dialog in the same test does not cast this shadow
    // again. The accept flag stays true.
    t.frame.dialogs.whileOpen = nullptr;
    return patch;
}

// The pixels outside the patch's own alpha that its shadow covers, with the shadow's alpha.
std::vector<std::pair<Point, uint8_t>> shadowPixels(const CVemoDoc& doc, int layer) {
    const LayerRecord& r = doc.State().layers[layer];
    // The effect is painted into these copies, so the layer keeps its own alpha, and the two can
    // be compared pixel by pixel below.
    std::vector<uint8_t> colour(r.colourRows.get(), r.colourRows.get() + r.colourBytes);
    std::vector<uint8_t> alpha(r.alphaPlane.get(), r.alphaPlane.get() + r.alphaBytes);
    EXPECT_TRUE(ZuGrim::ApplyLayerEffectMaskRows(doc.State(), layer, colour.data(), alpha.data(), 0,
        doc.State().layers[layer].height));
    std::vector<std::pair<Point, uint8_t>> out;
    for (int y = 0; y < r.height; ++y)
        for (int x = 0; x < r.width; ++x)
            if (r.alphaPlane[y * r.width + x] == 0 && alpha[size_t(y) * r.width + x] > 128)
                out.push_back({Point{x, y}, alpha[size_t(y) * r.width + x]});
    return out;
}

// The current layer copied to the clipboard holds the black shadow at those pixels.
void expectCopyHoldsShadow(AdjustDocument& t, const std::vector<std::pair<Point, uint8_t>>& shadow) {
    t.doc.OnEditCopy();
    const std::vector<uint8_t> block = t.frame.clipboard.GetDib();
    ZuGrim copied(kFormatBmp);
    int32_t mark = 0;
    ASSERT_TRUE(copied.CreateFromDibHandle(nullptr, block.data(), block.size(), &mark, false));
    // The reads below step 4 bytes per pixel and take alpha from the fourth, which holds for 32
    // bits per pixel.
    ASSERT_EQ(copied.GetBpp(), 32);
    for (const auto& [p, a] : shadow) {
        const uint8_t* px = copied.GetPixelBits() + int64_t(p.y) * copied.m_nRowBytes + p.x * 4;
        ASSERT_NEAR(px[3], a, 1) << "alpha at " << p.x << "," << p.y;
        // The channels are unsigned bytes, so a sum of 0 means that each of them is 0.
        ASSERT_EQ(px[0] + px[1] + px[2], 0) << "colour at " << p.x << "," << p.y;
    }
}

} // namespace

TEST(AdjustCommands, SavedPicturesAndTheClipboardHoldTheDropShadow) {
    AdjustDocument t;
    const int patch = addShadowedPatch(t);
    ASSERT_GT(t.doc.State().layers[patch].shadowSize, 0);
    const auto shadow = shadowPixels(t.doc, patch);
    // Without this check an empty list would let the loops below pass without comparing a pixel.
    ASSERT_FALSE(shadow.empty());
    const LayerRecord& background = t.doc.State().layers[0];

    ScratchDir dir;
    struct Format {
        const char* name;
        int tolerance; // JPEG and the 256 colours of GIF shift colours a little
    } formats[] = {{"x.bmp", 1}, {"x.tif", 12}, {"x.jpg", 24}, {"x.gif", 24}};
    for (const Format& f : formats) {
        SCOPED_TRACE(f.name);
        const std::u16string path = Utf8ToUtf16(dir.File(f.name));
        ASSERT_TRUE(t.doc.SaveToFile(path));
        // A new image for each format, loaded with detection, so the file must be recognisable
        // without being told its format.
        ZuGrim back(kFormatBmp);
        ASSERT_TRUE(back.Load(path, kFormatDetect));
        ASSERT_EQ(back.GetHeight(), background.height);
        for (const auto& [p, a] : shadow) {
            // A black shadow of alpha a over the ramp: the ramp darkened by a / 255.
            const uint8_t* under =
                background.colourRows.get() + p.y * background.rowBytes + p.x * 3;
            const RgbValue got = back.GetPixelColor(p.x, p.y);
            // The lowest byte of the packed colour lines up with the first byte of a layer pixel,
            // so have and under share one channel order.
            const int have[3] = {int(got & 0xFF), int((got >> 8) & 0xFF), int((got >> 16) & 0xFF)};
            // For example, a ramp value of 200 under a shadow of alpha 200 should come back near
            // 200 * 55 / 255 = 43.
            for (int c = 0; c < 3; ++c)
                EXPECT_NEAR(have[c], under[c] * (255 - a) / 255, f.tolerance)
                    << "at " << p.x << "," << p.y << " channel " << c;
        }
    }

    // A copy of the whole layer carries the shadow too, as pasting it back shows it. (A
    // save leaves the head layer current.)
    ASSERT_TRUE(t.doc.SetCurrentLayer(patch));
    expectCopyHoldsShadow(t, shadow);
}

// A copy paints the shadow itself: it holds the shadow as it stands now, not what the
// last composite left in the shadow's buffers.
TEST(AdjustCommands, ACopyHoldsTheShadowItStandsWithNotTheLastOneDrawn) {
    AdjustDocument t;
    const int patch = addShadowedPatch(t);
    ScratchDir dir;
    // The save draws the shadow as it was first cast.
    ASSERT_TRUE(t.doc.SaveToFile(Utf8ToUtf16(dir.File("x.bmp"))));
    ASSERT_TRUE(t.doc.SetCurrentLayer(patch));
    // The shadow was cast at 135, so 315 is a half turn away and moves it to the opposite side of
    // the patch.
    DocumentFixture::State(t.doc).layers[patch].shadowAngle = 315; // cast to the other side
    // Rebuilds the effect for the new angle without a save in between, so the last composite still
    // belongs to the old one.
    t.doc.ApplyLayerEffect();
    // Taken after the change, so the expected pixels lie on the new side. A copy that reused the
    // saved shadow would be transparent at some of them.
    const auto shadow = shadowPixels(t.doc, patch);
    ASSERT_FALSE(shadow.empty());

    expectCopyHoldsShadow(t, shadow);
}
