#include "DocumentFakes.h"
#include "FailingAllocations.h"
#include "TestSupport.h"

#include "image/LayerStack.h"

#include <gtest/gtest.h>
#include <tiffio.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

// A command whose library routine runs out of memory leaves the picture, the selection and
// the history as they were, and says which command failed and why.

namespace {

std::u16string failureMessage(std::u16string_view command) {
    return u"[" + std::u16string(command) +
           u"] 작업을 마치지 못해 그림을 그대로 두었습니다.\n라이브러리 원문: can't allocate "
           u"memory";
}

// Colour rows, alpha and effect planes, and the shadow fields of a layer.
std::vector<uint8_t> failureLayerBytes(const CVemoDoc& doc, int layer) {
    const LayerRecord& r = doc.State().layers[layer];
    std::vector<uint8_t> bytes(r.colourRows.get(), r.colourRows.get() + r.colourBytes);
    bytes.insert(bytes.end(), r.alphaPlane.get(), r.alphaPlane.get() + r.alphaBytes);
    if (r.effectPlane)
        bytes.insert(bytes.end(), r.effectPlane.get(), r.effectPlane.get() + r.alphaBytes);
    const int32_t fields[] = {r.shadowSize, r.shadowStrength, r.shadowSoftness, r.shadowAngle,
                              int32_t(r.shadowColour)};
    const auto* raw = reinterpret_cast<const uint8_t*>(fields);
    bytes.insert(bytes.end(), raw, raw + sizeof fields);
    return bytes;
}

// A picture of noise at zoom 1 whose work buffers are made already, so that the commands
// below allocate only what their routines need.
struct FailureDocument {
    FailureDocument(int width, int height) : doc(frame.DocumentRoles()) {
        frame.activeView = &view;
        view.document = &doc;
        EXPECT_TRUE(MakeBlankDocument(doc, frame, width, height, 0x808080));
        PaintNoise(layer(), 11);
        doc.CommitLayer(0);
        EXPECT_TRUE(doc.BeginEdit(0));
        EXPECT_TRUE(doc.EndEdit(0, false));
        EXPECT_TRUE(doc.ResizeSelectionMask(0));
    }
    LayerRecord& layer() { return DocumentFixture::State(doc).layers[doc.CurLayer()]; }
    std::vector<uint8_t> mask() const {
        const ImageState& s = doc.State();
        return std::vector<uint8_t>(s.selectionMask.get(), s.selectionMask.get() + s.maskBytes);
    }
    FakeFrame frame;
    FakeView view;
    CVemoDoc doc;
};

} // namespace

TEST(RoutineFailure, AFillWithoutMemoryPaintsNothingAndSaysSo) {
    FailureDocument t(200, 150);
    t.frame.m_nToolOption1 = 700;
    const std::vector<uint8_t> before = failureLayerBytes(t.doc, 0);
    bool filled = true;
    {
        // The fill's plane of one byte a pixel.
        const FailingAllocations fail(200 * 150);
        filled = t.doc.FloodFill(Point{20, 20});
        EXPECT_GT(fail.Refused(), 0);
    }
    EXPECT_FALSE(filled);
    EXPECT_EQ(failureLayerBytes(t.doc, 0), before);
    EXPECT_EQ(t.frame.prompter.messages, std::vector<std::u16string>{failureMessage(u"채우기")});
    ASSERT_FALSE(t.frame.progress.values.empty());
    EXPECT_EQ(t.frame.progress.values.back(), 0);
}

TEST(RoutineFailure, AWandWithoutMemoryKeepsTheSelectionThatWas) {
    // A comb: the bottom row and every even column are one colour, the odd columns another,
    // so that the wand's growth holds a run for every tooth at once.
    constexpr int kWidth = 4000, kHeight = 3;
    struct Case {
        const char* what;
        size_t refusedFrom;
    } cases[] = {
        {"the copy of the selection", kWidth * kHeight},
        {"the growth", 20000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FailureDocument t(kWidth, kHeight);
        LayerRecord& r = t.layer();
        std::fill_n(r.alphaPlane.get(), r.alphaBytes, uint8_t(255));
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x)
                std::memset(r.colourRows.get() + int64_t(y) * r.rowBytes + x * 3,
                            y == 0 || x % 2 == 0 ? 40 : 200, 3);
        t.doc.CommitLayer(0);
        t.frame.m_nToolOption1 = 10;
        ImageState& s = DocumentFixture::State(t.doc);
        std::fill_n(s.selectionMask.get(), s.maskBytes, uint8_t(0));
        s.selectionMask[5] = 1;
        s.selectionMask[kWidth + 9] = 2;
        const std::vector<uint8_t> mask = t.mask();
        const std::vector<uint8_t> before = failureLayerBytes(t.doc, 0);
        bool selected = true;
        {
            const FailingAllocations fail(c.refusedFrom);
            // Canvas row 2 is the bottom layer row.
            selected = t.doc.MagicWandAt(Point{0, 2});
            EXPECT_GT(fail.Refused(), 0);
        }
        EXPECT_FALSE(selected);
        EXPECT_EQ(t.mask(), mask);
        EXPECT_EQ(failureLayerBytes(t.doc, 0), before);
        EXPECT_EQ(t.frame.prompter.messages,
                  std::vector<std::u16string>{failureMessage(u"자동선택")});
    }
}

TEST(RoutineFailure, AnOutlineFillWithoutMemoryKeepsTheOutlineAndSaysSoOnce) {
    FailureDocument t(200, 150);
    ImageState& s = DocumentFixture::State(t.doc);
    std::fill_n(s.selectionMask.get(), s.maskBytes, uint8_t(0));
    for (int x = 10; x <= 150; ++x)
        s.selectionMask[10 * 200 + x] = s.selectionMask[120 * 200 + x] = 2;
    for (int y = 10; y <= 120; ++y)
        s.selectionMask[y * 200 + 10] = s.selectionMask[y * 200 + 150] = 2;
    s.selectionMask[3] = 1;
    const std::vector<uint8_t> mask = t.mask();
    t.doc.SetSelectionFilled(false);
    {
        // The mask's copy, which the fill makes before it changes anything.
        const FailingAllocations fail(200 * 150);
        t.doc.OnSelectionBlink(0, 1, 1);
        t.doc.OnSelectionBlink(0, 1, 1);
        EXPECT_GT(fail.Refused(), 0);
    }
    EXPECT_EQ(t.mask(), mask);
    EXPECT_TRUE(t.doc.SelectionFilled());
    EXPECT_EQ(t.frame.prompter.messages, std::vector<std::u16string>{failureMessage(u"선택영역")});
}

TEST(RoutineFailure, AShadowWithoutMemoryLeavesTheLayerAndTheHistoryAsTheyWere) {
    // Wide and low, so that the shadow's row sums are larger than any plane made meanwhile
    // is not: the colour rows are made already.
    FailureDocument t(3000, 4);
    const std::vector<uint8_t> before = failureLayerBytes(t.doc, 0);
    const int position = t.doc.History().Position();
    t.frame.dialogs.accept = true;
    t.frame.dialogs.whileOpen = [](CVemoDoc& d) {
        LayerRecord& l = DocumentFixture::State(d).layers[d.CurLayer()];
        l.shadowSize = 4;
        l.shadowStrength = 70;
        l.shadowSoftness = 20;
        l.shadowAngle = 135;
        l.shadowColour = 0x102030;
    };
    {
        const FailingAllocations fail(20000);
        t.doc.OnLayerShadow();
        EXPECT_GT(fail.Refused(), 0);
    }
    EXPECT_EQ(failureLayerBytes(t.doc, 0), before);
    EXPECT_EQ(t.doc.History().Position(), position);
    EXPECT_EQ(t.frame.prompter.messages,
              std::vector<std::u16string>{failureMessage(u"레이어효과(그림자)")});
}

TEST(RoutineFailure, SpotsAndDropsWithoutTheirGridRecordNoStepOnTheDialogsOk) {
    const std::u16string_view filters[] = {u"빗방울", u"달마시안"};
    for (size_t i = 0; i < std::size(filters); ++i) {
        const std::u16string_view filter = filters[i];
        SCOPED_TRACE(i == 0 ? "raindrops" : "dalmatian");
        FailureDocument t(200, 150);
        const std::vector<uint8_t> before = failureLayerBytes(t.doc, 0);
        const int position = t.doc.History().Position();
        t.frame.filterListText = std::u16string(filter);
        t.frame.dialogs.accept = true;
        t.frame.dialogs.filterRuns = {{40, 100, 0}};
        {
            // The grid of one byte a pixel.
            const FailingAllocations fail(200 * 150);
            t.doc.OnFilterDialog();
            EXPECT_GT(fail.Refused(), 0);
        }
        EXPECT_EQ(failureLayerBytes(t.doc, 0), before);
        EXPECT_EQ(t.doc.History().Position(), position);
        EXPECT_EQ(t.frame.prompter.messages, std::vector<std::u16string>{failureMessage(filter)});
    }
}

TEST(RoutineFailure, ATiffThatCannotBeTurnedUprightIsNotOpenedAndTheReasonIsShown) {
    ScratchDir dir;
    const std::string path = dir.File("turned.tif");
    TIFF* tif = TIFFOpen(path.c_str(), "w");
    ASSERT_NE(tif, nullptr);
    constexpr uint32_t kWidth = 300, kHeight = 200;
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, kWidth);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, kHeight);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 3);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, 1);
    TIFFSetField(tif, TIFFTAG_ORIENTATION, ORIENTATION_RIGHTTOP);
    std::vector<uint8_t> line(kWidth * 3, 90);
    for (uint32_t y = 0; y < kHeight; ++y)
        ASSERT_GE(TIFFWriteScanline(tif, line.data(), y, 0), 0);
    TIFFClose(tif);

    FakeFrame frame;
    CVemoDoc doc(frame.DocumentRoles());
    bool opened = true;
    {
        // The page is granted, its turned copy of the same size is not, nor anything as
        // large after it.
        const FailingAllocations fail(150000, 1);
        opened = doc.OnOpenDocument(std::u16string(path.begin(), path.end()));
    }
    EXPECT_FALSE(opened);
    EXPECT_EQ(frame.prompter.messages,
              std::vector<std::u16string>{u"해당 파일을 열 수 없습니다.\n라이브러리 원문: " +
                                          std::u16string(path.begin(), path.end()) +
                                          u": can't allocate memory"});
}
