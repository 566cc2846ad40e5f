/*
 * Runs the named effects on small noise pictures and compares the layers byte for byte, either
 * with their earlier state or with a twin document. The table from filterCases() drives the checks
 * that cover the effects one by one: its rows give the expected tool, slider defaults and, where
 * possible, the direct engine call that must give the same result. Other tests go through the
 * document's dialog commands to check cancel, OK, undo and the threshold over several layers. The
 * random generator is shared, so it is reset before each of two runs that are to be compared.
 */
#include "DocumentFakes.h"
#include "TestSupport.h"

#include "document/FilterTable.h"
#include "image/LayerStack.h"
#include "platform/Rand15.h"
#include "platform/Utf.h"
#include "res/CommandIds.h"

#include <gtest/gtest.h>

#include <cstring>

#include <functional>
#include <map>

namespace {

using FilterPlanes = std::vector<uint8_t>;

// Colour rows, alpha plane and effect plane of a layer, one after the other.
FilterPlanes filterPlanesOf(const CVemoDoc& doc, int layer) {
    const LayerRecord& r = doc.State().layers[layer];
    FilterPlanes bytes(r.colourRows.get(), r.colourRows.get() + r.colourBytes);
    bytes.insert(bytes.end(), r.alphaPlane.get(), r.alphaPlane.get() + r.alphaBytes);
    // The effect plane is optional and as long as the alpha plane. A layer that gains or loses it
    // gives a vector of another length, so the comparison notices that too.
    if (r.effectPlane)
        bytes.insert(bytes.end(), r.effectPlane.get(), r.effectPlane.get() + r.alphaBytes);
    return bytes;
}

// A 24 x 20 picture of noise with its opening step; more layers on request.
struct FilterDocument {
    // The noise is written straight into the layer's planes and then committed, which makes it the
    // state that cancelled or repeated runs must come back to. The fixed seed gives each such
    // document the same start, and the comparisons between twin documents depend on that.
    FilterDocument() : doc(frame.DocumentRoles()) {
        frame.activeView = &view;
        view.document = &doc;
        EXPECT_TRUE(MakeBlankDocument(doc, frame, 24, 20, 0x808080));
        PaintNoise(DocumentFixture::State(doc).layers[0], 7);
        doc.CommitLayer(0);
    }
    // A raster layer above the current one, painted with noise.
    int addNoiseLayer(uint32_t seed) {
        // The new layer becomes the current one, which is why the painting and the commit below
        // can address it through CurLayer(). EXPECT is used because ASSERT cannot return from a
        // function with a result.
        EXPECT_TRUE(doc.AddLayer(doc.CurLayer()));
        PaintNoise(DocumentFixture::State(doc).layers[doc.CurLayer()], seed);
        doc.CommitLayer(doc.CurLayer());
        return doc.CurLayer();
    }
    // A 10 x 8 text layer above the current one with coverage and alpha of every value.
    int addTextLayer() {
        const int slot = AddTestTextLayer(doc);
        EXPECT_NE(slot, kNoLayer);
        return slot;
    }
    // Follows the layer chain from the head, so an index in the result is a place in the stack,
    // bottom first, and not a slot number.
    std::vector<FilterPlanes> allLayers() {
        std::vector<FilterPlanes> layers;
        for (int l = doc.HeadLayer(); l != kNoLayer; l = doc.State().layers[l].NextLayer())
            layers.push_back(filterPlanesOf(doc, l));
        return layers;
    }

    // The order of these members matters: doc is built from the frame's roles, so the frame must
    // be constructed before it and destroyed after it.
    FakeFrame frame;
    FakeView view;
    CVemoDoc doc;
};

using Routine = std::function<void(ZuGrim&, ImageState&, int)>;

// One row for each named filter. The name is the key, not the tool: 유리성에 and 부드럽게B share a tool id
// but run different routines.
struct FilterCase {
    std::u16string_view name;
    int toolId;
    std::array<int, 3> defaults; // -1: no slider
    // The library pass the name stands for at the default values; null where the routine
    // builds maps or masks first.
    Routine routine;
};

// The weights add up to 15 - 8 = 7, the divisor passed with them, so an even area keeps its value:
// at 100 the sum is 1500 - 800 = 700, and 700 / 7 = 100.
const int kSharpen[9] = {-1, -1, -1, -1, 15, -1, -1, -1, -1};
// The weights add up to 0, so even areas sum to nothing and only differences between neighbours
// remain.
const int kOutline[9] = {-1, -1, -1, -1, 8, -1, -1, -1, -1};
// Takes the difference between two diagonally opposite neighbours; the pixel itself has weight 0,
// and an even area again sums to 0.
const int kEmboss1[9] = {-1, 0, 0, 0, 0, 0, 0, 0, 1};

// Built on the first call and kept for the whole run, so the returned reference stays valid.
const std::vector<FilterCase>& filterCases() {
    static const std::vector<FilterCase> cases = {
        {u"흐리게",
         Cmd::kFilterBlur,
         {4, -1, -1},
         [](ZuGrim& e, ImageState& s, int l) { e.Blur(4, 1, s, l); }},
        {u"부드럽게",
         Cmd::kFilterSoften,
         {4, -1, -1},
         [](ZuGrim& e, ImageState& s, int l) { e.Blur(4, 16, s, l); }},
        {u"강조",
         Cmd::kFilterSharpen,
         {0, -1, -1},
         [](ZuGrim& e, ImageState& s, int l) {
             e.Convolve(kSharpen, 3, 7, 0, s, l, nullptr, false);
         }},
        // Divisor 0: the kernel without division.
        {u"윤곽선",
         Cmd::kFilterOutline,
         {0, 0, -1},
         [](ZuGrim& e, ImageState& s, int l) {
             e.Convolve(kOutline, 3, 0, 0, s, l, nullptr, true);
         }},
        {u"엠보스",
         Cmd::kFilterEmboss,
         {1, 0, -1},
         [](ZuGrim& e, ImageState& s, int l) {
             e.Convolve(kEmboss1, 3, 0, 0, s, l, nullptr, false);
         }},
        {u"물체축소",
         Cmd::kFilterShrink,
         {4, -1, -1},
         [](ZuGrim& e, ImageState& s, int l) { e.Erode(4, s, l); }},
        {u"물체확장",
         Cmd::kFilterGrow,
         {4, -1, -1},
         [](ZuGrim& e, ImageState& s, int l) { e.Dilate(4, s, l); }},
        {u"노이즈제거(A)",
         Cmd::kFilterDenoiseA,
         {2, -1, -1},
         [](ZuGrim& e, ImageState& s, int l) { e.NoiseRemovalA(2, s, l); }},
        {u"노이즈제거(B)",
         Cmd::kFilterDenoiseB,
         {3, 4, -1},
         [](ZuGrim& e, ImageState& s, int l) { e.NoiseRemovalB(s, l, 3, 4); }},
        {u"경계강조",
         Cmd::kFilterEdgeEnhance,
         {1, 1, -1},
         [](ZuGrim& e, ImageState& s, int l) { e.EdgeEmphasis(1, 1, s, l); }},
        {u"수채화",
         Cmd::kFilterWatercolour,
         {1, 1, -1},
         [](ZuGrim& e, ImageState& s, int l) { e.Watercolor(s, l); }},
        {u"한지효과",
         Cmd::kFilterHanji,
         {1, -1, -1},
         [](ZuGrim& e, ImageState& s, int l) { e.RicePaper(s, l); }},
        {u"빗방울",
         Cmd::kFilterRaindrops,
         {40, 100, -1},
         [](ZuGrim& e, ImageState& s, int l) { EXPECT_TRUE(e.Raindrops(40, 100, s, l)); }},
        {u"유리성에",
         Cmd::kFilterFrostedGlass,
         {1, -1, -1},
         [](ZuGrim& e, ImageState& s, int l) { e.FrostedGlass(1, s, l); }},
        {u"부드럽게B",
         Cmd::kFilterFrostedGlass,
         {-1, -1, -1},
         [](ZuGrim& e, ImageState& s, int l) { e.SoftenB(s, l); }},
        {u"달마시안",
         Cmd::kFilterDalmatian,
         {40, 50, -1},
         [](ZuGrim& e, ImageState& s, int l) { EXPECT_TRUE(e.Dalmatian(40, 50, s, l)); }},
        {u"욕실효과",
         Cmd::kFilterBathroom,
         {0, 0, -1},
         [](ZuGrim& e, ImageState& s, int l) { e.LensEffect(4, false, 0, 0, 0, 24, 0, 20, s, l); }},
        {u"선효과채색", Cmd::kFilterLineColour, {5, 1, -1}, nullptr},
        {u"찍어붙이기", Cmd::kFilterStamp, {8, 1, 1}, nullptr},
        {u"색종이뿌리기", Cmd::kFilterConfetti, {10, 1, 2}, nullptr},
        {u"방울채색",
         Cmd::kFilterBubbleColour,
         {7, 8, -1},
         [](ZuGrim& e, ImageState& s, int l) { e.DropletColoring(7, s, l); }},
        {u"유화", Cmd::kFilterOilPaint, {5, 50, -1}, nullptr},
        {u"영역확장",
         Cmd::kFilterAreaGrow,
         {30, -1, -1},
         [](ZuGrim& e, ImageState& s, int l) { e.AreaExpand(s, l, 30); }},
        {u"임계치변환",
         Cmd::kFloydSteinberg,
         {128, -1, -1},
         [](ZuGrim& e, ImageState& s, int l) { e.FloydSteinbergDither(128, s, s, l); }},
    };
    return cases;
}

// Test messages are narrow strings, so the UTF-16 names are converted before they can label a
// failure.
std::string nameOf(std::u16string_view name) {
    return Utf16ToUtf8(std::u16string(name));
}

// Runs each filter twice, once by name through the document and once as a direct engine call on a
// twin, and expects identical planes. This ties a name to its routine and its arguments, not
// merely to some visible change.
TEST(FilterCommands, EveryNameRunsItsRoutineWithItsToolAndDefaults) {
    // A filter added to the program without a row in the table stops the test here.
    ASSERT_EQ(filterCases().size(), size_t(kFilterCount));
    for (const FilterCase& c : filterCases()) {
        SCOPED_TRACE(nameOf(c.name));
        const FilterEntry* entry = FindFilter(c.name);
        ASSERT_NE(entry, nullptr);
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(entry->sliders[i].defaultValue, c.defaults[i]) << "slider " << i;
            // A slider that is switched off must still carry the placeholder label, besides the
            // default of -1 checked above.
            if (!entry->sliders[i].Enabled()) {
                EXPECT_EQ(entry->sliders[i].label, u"미지정");
            }
        }

        FilterDocument t;
        const FilterPlanes before = filterPlanesOf(t.doc, 0);
        Rand15::Reset();
        // The threshold's second value is its mode: 0, error diffusion, as the menu opens it.
        const int second = c.name == kThresholdFilter ? 0 : c.defaults[1];
        // Defaults of missing sliders are passed on as they are, so the blur is called with 4, -1,
        // -1.
        ASSERT_TRUE(ApplyNamedFilter(t.doc, c.name, c.defaults[0], second, c.defaults[2]));
        EXPECT_EQ(t.frame.m_nCurTool, c.toolId);
        const FilterPlanes after = filterPlanesOf(t.doc, 0);
        // Without this check, a filter that did nothing could agree with a direct routine that did
        // nothing either.
        EXPECT_NE(after, before);

        // Four rows have no routine: line colouring, stamping, confetti and oil paint. For these
        // the test ends with the tool and the fact that the layer changed.
        if (!c.routine) continue;
        FilterDocument direct;
        Rand15::Reset();
        // The dither carries its error through the layer's own rows.
        ASSERT_TRUE(direct.doc.MaterializeCommitted(0));
        // The engine writes into the layer's planes, so the direct call is put between BeginEdit
        // and EndEdit, and the result is read only after the edit is closed.
        ASSERT_TRUE(direct.doc.BeginEdit(0));
        c.routine(*direct.doc.Engine(), DocumentFixture::State(direct.doc), 0);
        ASSERT_TRUE(direct.doc.EndEdit(0, false));
        EXPECT_EQ(after, filterPlanesOf(direct.doc, 0));
    }
    FilterDocument t;
    // An unknown name is refused with false.
    EXPECT_FALSE(ApplyNamedFilter(t.doc, u"없는필터", 1, 1, 1));
}

// A rectangle selection on the current layer, as the rectangle tool leaves it.
void selectRectangle(CVemoDoc& doc, int left, int top, int right, int bottom) {
    // The mask is first brought to the layer's size, because the loops below take their limits
    // from maskWidth and maskHeight.
    ASSERT_TRUE(doc.ResizeSelectionMask(doc.CurLayer()));
    ImageState& s = DocumentFixture::State(doc);
    // All four edges belong to the selection. The rectangle 5, 4 to 14, 11 used below thus covers
    // 10 x 8 = 80 of the 480 pixels.
    for (int y = 0; y < s.maskHeight; ++y)
        for (int x = 0; x < s.maskWidth; ++x)
            s.selectionMask[size_t(y) * size_t(s.maskWidth) + size_t(x)] =
                x >= left && x <= right && y >= top && y <= bottom;
    doc.SetSelectionActive(true);
    doc.SetSelectionFilled(true);
}

// Colour bytes and alpha of every pixel of the layer outside the rectangle.
FilterPlanes outside(const CVemoDoc& doc, int layer, int left, int top, int right, int bottom) {
    // Uses the same inclusive edges as selectRectangle, so the two split the layer without
    // overlap: 400 pixels remain here, at four bytes each 1600 bytes. Row padding and the effect
    // plane are not included.
    const LayerRecord& r = doc.State().layers[layer];
    FilterPlanes bytes;
    for (int y = 0; y < r.height; ++y)
        for (int x = 0; x < r.width; ++x) {
            if (x >= left && x <= right && y >= top && y <= bottom) continue;
            const uint8_t* p = r.colourRows.get() + size_t(y) * size_t(r.rowBytes) + size_t(x) * 3;
            bytes.insert(bytes.end(), {p[0], p[1], p[2], r.alphaPlane[size_t(y) * size_t(r.width) + size_t(x)]});
        }
    return bytes;
}

// Every effect of the strip, of every family (window filters, convolutions, painterly
// strokes, spots and lenses, the two-level conversion), changes the selected pixels only,
// whether its routine paints the whole layer or only the selection; with the selection's
// outline paused (the strip has the focus) as well.
TEST(FilterCommands, WithARectangleSelectedEveryEffectLeavesThePixelsOutsideAsTheyWere) {
    for (const FilterCase& c : filterCases()) {
        for (bool paused : {false, true}) {
            SCOPED_TRACE(nameOf(c.name) + (paused ? " paused" : ""));
            FilterDocument t;
            selectRectangle(t.doc, 5, 4, 14, 11);
            if (paused) {
                // This clears only the active flag; the mask and the filled flag stay as they
                // were. An effect that looked at the active flag alone would spill over the whole
                // layer here.
                t.doc.SetSelectionActive(false);
                t.doc.SetBlinkPaused(true);
            }
            const FilterPlanes before = filterPlanesOf(t.doc, 0);
            const FilterPlanes outsideBefore = outside(t.doc, 0, 5, 4, 14, 11);
            Rand15::Reset();
            const int second = c.name == kThresholdFilter ? 0 : c.defaults[1];
            ASSERT_TRUE(ApplyNamedFilter(t.doc, c.name, c.defaults[0], second, c.defaults[2]));
            // Comparing inside EXPECT_TRUE keeps a failure from printing two long byte vectors.
            EXPECT_TRUE(outside(t.doc, 0, 5, 4, 14, 11) == outsideBefore) << "changed outside";
            // Two effects act only on patterns that a small patch of noise does not hold.
            if (c.name != u"노이즈제거(B)" && c.name != u"영역확장") {
                // Guards against an effect that keeps the outside intact simply by doing nothing.
                EXPECT_TRUE(filterPlanesOf(t.doc, 0) != before) << "nothing changed inside";
            }
        }
    }
}

// Without a selection the whole layer is the effect's, as before.
TEST(FilterCommands, WithoutASelectionTheBlurReachesEveryPixel) {
    FilterDocument t;
    // The mask gets its size but neither selection flag is set, so a mask that merely exists must
    // not confine the effect.
    ASSERT_TRUE(t.doc.ResizeSelectionMask(0));
    const FilterPlanes outsideBefore = outside(t.doc, 0, 5, 4, 14, 11);
    ASSERT_TRUE(ApplyNamedFilter(t.doc, u"흐리게", 4, 0, 0));
    EXPECT_TRUE(outside(t.doc, 0, 5, 4, 14, 11) != outsideBefore);
}

// The lens of the effect strip: the bath-glass distortion as type 0 under the lens tool.
TEST(FilterCommands, TheLensEffectIsTheRadialLensOverTheWholeLayer) {
    // 렌즈효과 has no row in filterCases(), so its tool and its routine are checked here by the same
    // twin method.
    FilterDocument t;
    const FilterPlanes before = filterPlanesOf(t.doc, 0);
    ASSERT_TRUE(ApplyNamedFilter(t.doc, u"렌즈효과", 0, 0, 0));
    EXPECT_EQ(t.frame.m_nCurTool, Cmd::kLensEffect);
    const FilterPlanes after = filterPlanesOf(t.doc, 0);
    EXPECT_NE(after, before);

    FilterDocument direct;
    ASSERT_TRUE(direct.doc.BeginEdit(0));
    const LayerRecord& r = direct.doc.State().layers[0];
    // The box runs from 0 to the full width and height. The first argument is 0, where the 욕실효과
    // row passes 4 with the same box.
    direct.doc.Engine()->LensEffect(0, false, 0.0f, 0.0f, 0, r.width, 0, r.height,
                                     DocumentFixture::State(direct.doc), 0);
    ASSERT_TRUE(direct.doc.EndEdit(0, false));
    EXPECT_EQ(after, filterPlanesOf(direct.doc, 0));
}

TEST(FilterCommands, TheListHoldsEveryFilterButTheThresholdAndItsSliderFollowsTheMode) {
    // A set drops duplicates, so the size check also proves that no name is listed twice.
    std::set<std::u16string_view> listed(FilterListNames().begin(), FilterListNames().end());
    EXPECT_EQ(listed.size(), size_t(kFilterListCount));
    for (std::u16string_view name : FilterListNames())
        EXPECT_NE(FindFilter(name), nullptr) << nameOf(name);
    EXPECT_EQ(listed.count(kThresholdFilter), 0u);
    // Fixes two positions in the list, the first and the twenty-third, so a changed order is
    // noticed.
    EXPECT_EQ(FilterListNames()[0], u"노이즈제거(A)");
    EXPECT_EQ(FilterListNames()[22], u"부드럽게B");

    // An empty option must give the same slider as FS 디더링: the density label with 128. Only OR 디더링
    // starts at 75, and only 절대변환 has the threshold label.
    const struct {
        std::u16string_view option;
        std::u16string_view label;
        int defaultValue;
    } modes[] = {{u"절대변환", u"이진임계치", 128},
                 {u"OR 디더링", u"농도조절", 75},
                 {u"FS 디더링", u"농도조절", 128},
                 {u"", u"농도조절", 128}};
    for (const auto& m : modes) {
        const FilterSlider s = ThresholdSlider(m.option);
        EXPECT_EQ(s.label, m.label) << nameOf(m.option);
        EXPECT_EQ(s.defaultValue, m.defaultValue) << nameOf(m.option);
        EXPECT_EQ(s.maximum, 255);
    }
    EXPECT_EQ(ThresholdModes()[2], u"절대변환");
}

// The dialog's accept flag is left false, so each filter is tried and then cancelled. The planes,
// the history and the busy state must all look as if the dialog had never opened.
TEST(FilterCommands, CancelAfterThreeRunsLeavesTheLayerAsCommitted) {
    for (std::u16string_view name : FilterListNames()) {
        SCOPED_TRACE(nameOf(name));
        FilterDocument t;
        const FilterPlanes before = filterPlanesOf(t.doc, 0);
        t.frame.filterListText = std::u16string(name);
        t.frame.dialogs.filterRuns = {{2, 1, 3}, {5, 3, 10}, {3, 2, 5}};
        t.frame.m_nCurTool = Cmd::kFill;
        t.doc.OnFilterDialog();
        // The dialog opens once for the chosen name; the text ends in a bar because these filters
        // are opened without an option.
        EXPECT_EQ(t.frame.dialogs.runs, std::vector<std::u16string>{std::u16string(name) + u"|"});
        EXPECT_EQ(filterPlanesOf(t.doc, 0), before);
        // Position 0 is the opening step made with the picture, so the cancelled runs have added
        // nothing to the history.
        EXPECT_EQ(t.doc.History().Position(), 0);
        EXPECT_EQ(t.frame.toolResets, 1);
        EXPECT_FALSE(t.doc.Busy());
    }
}

TEST(FilterCommands, OkRecordsOneStepOfTheLastRunAlone) {
    // The three runs use 9, 2 and 3. The result must equal a single blur of 3 on a fresh twin; if
    // a run began from the output of the one before, the blurs would add up and the planes would
    // differ.
    FilterDocument t;
    t.frame.filterListText = u"흐리게";
    t.frame.dialogs.filterRuns = {{9, 0, 0}, {2, 0, 0}, {3, 0, 0}};
    t.frame.dialogs.accept = true;
    t.doc.OnFilterDialog();
    ASSERT_EQ(t.doc.History().Position(), 1);
    EXPECT_EQ(t.doc.StepName(1), u"흐리게");

    FilterDocument once;
    once.doc.ApplyBlur(3);
    EXPECT_EQ(filterPlanesOf(t.doc, 0), filterPlanesOf(once.doc, 0));
}

// The refusal has to come before the dialog: a run is prepared and accept is true, yet no dialog
// is recorded and the text layer keeps its planes.
TEST(FilterCommands, TheFilterDialogRefusesTextLayers) {
    FilterDocument t;
    const int text = t.addTextLayer();
    const FilterPlanes before = filterPlanesOf(t.doc, text);
    t.frame.filterListText = u"흐리게";
    t.frame.dialogs.filterRuns = {{4, 0, 0}};
    t.frame.dialogs.accept = true;
    t.doc.OnFilterDialog();
    EXPECT_EQ(t.frame.prompter.messages,
              std::vector<std::u16string>{
                  u"현재는 [글] 혹은 [말풍선] 레이어. \n\r레이어창에서 다른 레이어 선택"});
    EXPECT_TRUE(t.frame.dialogs.runs.empty());
    EXPECT_EQ(filterPlanesOf(t.doc, text), before);
}

// Three raster layers around a text layer, the second raster layer current.
struct ThresholdDocument : FilterDocument {
    // Each layer goes in above the current one, so the order of the calls sets the stack:
    // background, second, text, third, at indexes 0 to 3 of allLayers(). The step is pushed after
    // all of them are painted, and only then are the starting planes and position taken, so they
    // describe what undo must return to.
    ThresholdDocument() {
        second = addNoiseLayer(11);
        text = addTextLayer();
        third = addNoiseLayer(23);
        EXPECT_TRUE(doc.SetCurrentLayer(second));
        EXPECT_TRUE(doc.PushUndo(u"준비", 0, -1));
        start = allLayers();
        startPosition = doc.History().Position();
    }
    // These are layer slots for use with the document; start is indexed by place in the stack.
    int second = 0, text = 0, third = 0;
    std::vector<FilterPlanes> start;
    int startPosition = 0;
};

// Two accepted runs with equal values must give the same layers as one direct call. A second run
// that worked on the first one's output could carry its changes further.
TEST(FilterCommands, EachThresholdRunStartsEveryLayerFromItsCommittedState) {
    for (int mode : {0, 1, 2}) {
        SCOPED_TRACE(mode);
        ThresholdDocument once;
        once.doc.ApplyThreshold(128, mode);
        const std::vector<FilterPlanes> oneRun = once.allLayers();
        // The bottom and top layers are checked although the second is current, which shows that
        // the threshold is not limited to the current layer.
        EXPECT_NE(oneRun[0], once.start[0]);
        EXPECT_NE(oneRun[3], once.start[3]);
        EXPECT_EQ(once.frame.m_nCurTool, mode == 0 ? 1435 : mode == 1 ? 1436 : 1440);

        ThresholdDocument twice;
        // The second value of a run is the mode and the first is the threshold.
        twice.frame.dialogs.filterRuns = {{128, mode, 0}, {128, mode, 0}};
        twice.frame.dialogs.accept = true;
        twice.doc.OnBinaryImage();
        EXPECT_EQ(twice.allLayers(), oneRun);
    }
}

// Uses one document for both halves: first cancel, then OK. The cancel must restore everything,
// because the second half measures against the same starting planes and position.
TEST(FilterCommands, ThresholdCancelAndOneUndoBringEveryLayerBackAndLeaveTextAlone) {
    ThresholdDocument t;
    t.frame.dialogs.filterRuns = {{128, 2, 0}, {100, 0, 0}, {128, 2, 0}};
    t.doc.OnBinaryImage();
    EXPECT_EQ(t.frame.dialogs.runs, std::vector<std::u16string>{u"임계치변환|FS 디더링"});
    // The filter list is disabled once and then enabled once, also when the dialog is cancelled.
    EXPECT_EQ(t.frame.filterListEnables, (std::vector<bool>{false, true}));
    EXPECT_EQ(t.allLayers(), t.start);
    EXPECT_EQ(t.doc.History().Position(), t.startPosition);

    t.frame.dialogs.accept = true;
    t.doc.OnBinaryImage();
    ASSERT_EQ(t.doc.History().Position(), t.startPosition + 1);
    EXPECT_EQ(t.doc.StepName(t.startPosition + 1), u"임계치변환");
    const std::vector<FilterPlanes> after = t.allLayers();
    // Indexes 0, 1 and 3 are the raster layers; index 2 is the text layer, which must stay the
    // same.
    for (size_t i : {size_t(0), size_t(1), size_t(3)})
        EXPECT_NE(after[i], t.start[i]) << i;
    EXPECT_EQ(after[2], t.start[2]);
    // Three layers changed in a single history step, so one undo has to restore them all, and one
    // redo has to bring them all back.
    ASSERT_TRUE(t.doc.OnEditUndo());
    EXPECT_EQ(t.allLayers(), t.start);
    ASSERT_TRUE(t.doc.OnEditRedo());
    EXPECT_EQ(t.allLayers(), after);
}

TEST(FilterCommands, ThresholdSkipsATextLayerEvenWhenItIsCurrent) {
    for (int mode : {0, 1, 2}) {
        ThresholdDocument t;
        ASSERT_TRUE(t.doc.SetCurrentLayer(t.text));
        // 300 becomes 300 - 256 = 44. The command still works with a text layer current: that
        // layer is passed over and the raster layers are converted.
        t.doc.ApplyThreshold(300, mode); // taken modulo 256
        EXPECT_EQ(filterPlanesOf(t.doc, t.text), t.start[2]) << mode;
        EXPECT_NE(filterPlanesOf(t.doc, t.second), t.start[1]) << mode;
    }
}

// Each pair runs one filter with values outside its sliders' ranges and with the limits they
// should be held to, and expects equal planes. For 찍어붙이기, for example, 8, 0, 500 must act like 8,
// 1, 99: the second value is raised and the third lowered.
TEST(FilterCommands, SliderValuesBeyondTheDialogsRangesAreHeldToThem) {
    const struct {
        std::u16string_view name;
        std::array<int, 3> given, held;
    } cases[] = {
        {u"흐리게", {100000, 0, 0}, {9, 0, 0}},         {u"물체축소", {-5, 0, 0}, {2, 0, 0}},
        {u"빗방울", {100000, 100000, 0}, {99, 150, 0}}, {u"윤곽선", {-3, 99, 0}, {0, 30, 0}},
        {u"찍어붙이기", {8, 0, 500}, {8, 1, 99}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(nameOf(c.name));
        FilterDocument given, held;
        Rand15::Reset();
        ApplyNamedFilter(given.doc, c.name, c.given[0], c.given[1], c.given[2]);
        // The first run has used up random numbers; without a second reset, an effect that draws
        // from the generator would differ for that reason alone.
        Rand15::Reset();
        ApplyNamedFilter(held.doc, c.name, c.held[0], c.held[1], c.held[2]);
        EXPECT_EQ(filterPlanesOf(given.doc, 0), filterPlanesOf(held.doc, 0));
    }
}

TEST(FilterCommands, OutOfRangeSliderValuesLeaveTheLayerWhole) {
    for (const FilterCase& c : filterCases()) {
        SCOPED_TRACE(nameOf(c.name));
        // The same value goes to all three sliders. Even 0 can lie below a range: 물체축소 starts at
        // 2.
        for (int v : {-1000, 0, 100000}) {
            SCOPED_TRACE(v);
            FilterDocument t;
            uint8_t before[LayerRecord::kStoredBytes];
            t.doc.State().layers[0].Store(before);
            // The result is not checked, since the pixels may change or stay; what counts is that
            // the layer's structure survives.
            ApplyNamedFilter(t.doc, c.name, v, v, v);
            // The layer keeps its record, sizes and planes; nothing is recorded or left busy.
            const LayerRecord& r = t.doc.State().layers[0];
            uint8_t after[LayerRecord::kStoredBytes];
            r.Store(after);
            // Compares the stored form of the layer's record, not its pixels, so a changed field
            // that goes into that form shows up here.
            EXPECT_EQ(0, std::memcmp(before, after, sizeof before));
            EXPECT_EQ(r.width, 24);
            EXPECT_EQ(r.height, 20);
            // Stops the test if a plane is gone, because the next line reads through these
            // pointers.
            ASSERT_TRUE(r.colourRows && r.alphaPlane && r.effectPlane);
            // The effect plane counts as a second alpha plane. For 24 x 20 without row padding
            // this is 1440 + 2 x 480 = 2400 bytes.
            EXPECT_EQ(filterPlanesOf(t.doc, 0).size(), size_t(r.colourBytes) + 2 * size_t(r.alphaBytes));
            EXPECT_EQ(t.doc.GetLayerCount(), 1);
            // Applying a filter by name records no step; in the tests above a step appears only
            // when the dialog is accepted.
            EXPECT_EQ(t.doc.History().Position(), 0);
            EXPECT_EQ(t.doc.History().Top(), 0);
            EXPECT_FALSE(t.doc.Busy());
        }
    }
}

} // namespace
