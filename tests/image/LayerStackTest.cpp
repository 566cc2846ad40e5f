/*
 * Checks the stored byte layout of LayerRecord and ImageState, the way InitLayer builds a layer
 * with its canvas, mask, palette and work buffers, and the searches that LayerStack makes along
 * the layer links. The ImageState owns all buffers and a LayerStack merely works on it, so a test
 * can make a new LayerStack for each call on the same state. InitLayer tests often build a layer
 * twice and compare raw pointers to tell kept buffers from new ones. Tests of the searches need no
 * planes and write the links by hand with link.
 */
#include "image/LayerStack.h"
#include "CraftedLinks.h"
#include "image/ZuGrim.h"
#include "platform/ByteOrder.h"
#include "platform/PlanePool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

namespace {

LayerStack::InitArgs rasterArgs(int slot, int width, int height, int canvasWidth = -1,
                                int canvasHeight = -1) {
    // A canvas size of -1 lets a new canvas take the layer's size: a 5 x 4 layer gives a canvas 5
    // wide.
    LayerStack::InitArgs a;
    a.imageName = u"picture";
    a.slot = slot;
    a.width = width;
    a.height = height;
    a.canvasWidth = canvasWidth;
    a.canvasHeight = canvasHeight;
    a.alphaFill = 255;
    return a;
}

// Links the slots in the given order, the first being the head.
void link(ImageState& s, const std::vector<int>& order) {
    for (size_t i = 0; i < order.size(); ++i) {
        LayerRecord& r = s.layers[order[i]];
        // Walks and searches need just these fields. Neither hasPicture nor kind is set here, so
        // tests that search by kind set them afterwards.
        r.inUse = 1;
        r.visible = 1;
        SetPrevLink(r, static_cast<int16_t>(i == 0 ? -1 : order[i - 1]));
        SetNextLink(r, static_cast<int16_t>(i + 1 == order.size() ? -1 : order[i + 1]));
    }
}

std::vector<uint8_t> randomBytes(size_t n, unsigned seed) {
    // The seed is fixed, so every run tests the same bytes and a failure can be repeated.
    std::mt19937 rng(seed);
    std::vector<uint8_t> bytes(n);
    for (auto& b : bytes)
        b = static_cast<uint8_t>(rng());
    return bytes;
}

} // namespace

TEST(LayerRecordLayout, EveryStoredByteSurvivesLoadAndStore) {
    const auto bytes = randomBytes(LayerRecord::kStoredBytes, 7);
    LayerRecord r;
    r.Load(bytes.data());
    // The 0xCD filling exposes bytes that Store skips: they would normally differ from the random
    // input.
    std::vector<uint8_t> out(LayerRecord::kStoredBytes, 0xCD);
    r.Store(out.data());
    EXPECT_EQ(out, bytes);
}

TEST(LayerRecordLayout, FieldsSitAtTheirOffsets) {
    LayerRecord r;
    r.inUse = 1;
    r.name[0] = u'배';
    r.kind = kLayerText;
    SetPrevLink(r, -1);
    SetNextLink(r, 12);
    r.shadowColour = 0x00123456;
    r.posX = -50;
    r.textLength = 14;
    r.fontFace[1] = u'Z';
    r.tailY = -1;
    r.reserved448[399] = 0x5A;
    std::vector<uint8_t> b(LayerRecord::kStoredBytes);
    r.Store(b.data());
    EXPECT_EQ(LoadLE32(&b[0]), 1u);
    // The character is U+BC30, stored low byte first, so the name begins at byte 8 with 0x30.
    EXPECT_EQ(LoadLE16(&b[8]), 0xBC30u);
    EXPECT_EQ(b[208], kLayerText);
    // Links are stored in 16 bits, which turns -1 into 0xFFFF.
    EXPECT_EQ(LoadLE16(&b[210]), 0xFFFFu);
    EXPECT_EQ(LoadLE16(&b[212]), 12u);
    EXPECT_EQ(LoadLE32(&b[218]), 0x00123456u);
    EXPECT_EQ(LoadLE32Signed(&b[240]), -50);
    EXPECT_EQ(LoadLE32(&b[268]), 14u);
    // Characters take two bytes each, so fontFace[1] at byte 286 puts the start of the field at
    // 284.
    EXPECT_EQ(LoadLE16(&b[286]), u'Z');
    EXPECT_EQ(LoadLE32Signed(&b[444]), -1);
    // The reserved block starts at 448, and its element 399 is byte 847, the last of an 848-byte
    // record.
    EXPECT_EQ(b[847], 0x5A);
}

TEST(LayerRecordLayout, ShortRecordsLeaveLaterFieldsAlone) {
    LayerRecord r;
    // These two fields lie past the end of a version 36 record. They are given values first, to
    // show that Load neither reads nor clears them.
    r.boxX = 77;
    r.shadowAngle = 45;
    std::vector<uint8_t> bytes(LayerStack::GetLayerRecordSize(36), 0);
    StoreLE32(&bytes[252], 300);
    r.Load(bytes.data(), static_cast<int>(bytes.size()));
    EXPECT_EQ(r.width, 300);
    EXPECT_EQ(r.shadowAngle, 45);
    EXPECT_EQ(r.boxX, 77);
}

TEST(ImageStateLayout, AddressesAreWrittenAsZeroAndReservedBytesKept) {
    auto bytes = randomBytes(ImageState::kStoredBytes, 3);
    bytes[217] = bytes[218] = bytes[219] = 0; // the source type's unused bytes
    ImageState s;
    s.Load(bytes.data());
    // Set by hand so that Store writes these four bytes back as they were, whatever Load does with
    // the size.
    s.workSize = LoadLE32Signed(&bytes[236]);
    std::vector<uint8_t> out(ImageState::kStoredBytes, 0xCD);
    s.Store(out.data());
    auto expected = bytes;
    // Eight bytes from 240 on are stored as zero, since an address means nothing once the state is
    // loaded again.
    std::memset(&expected[240], 0, 8);
    EXPECT_EQ(out, expected);
    EXPECT_EQ(s.canvasWidth, LoadLE32Signed(&bytes[204]));
    EXPECT_EQ(s.imageName[3], char16_t(LoadLE16(&bytes[6])));
}

// Version numbers do not follow the order of the sizes: 362 gives 396 bytes, between the 384 of 36
// and the 848 of 41. A plain "at least 41" test would give 362 the wrong size. A version of -1
// gives the same size as 41.
TEST(LayerRecordSize, DependsOnTheFileVersion) {
    EXPECT_EQ(LayerStack::GetLayerRecordSize(36), 384);
    EXPECT_EQ(LayerStack::GetLayerRecordSize(362), 396);
    EXPECT_EQ(LayerStack::GetLayerRecordSize(41), 848);
    EXPECT_EQ(LayerStack::GetLayerRecordSize(-1), 848);
}

TEST(InitLayer, CentresALargerLayerAndTheCanvasShowsItsMiddle) {
    ImageState s;
    LayerStack stack(s, 0);
    auto a = rasterArgs(0, 200, 200, 100, 100);
    a.centre = true;
    ASSERT_TRUE(stack.InitLayer(a));
    const LayerRecord& r = s.layers[0];
    // Half the difference in size is (100 - 200) / 2 = -50. posY has the opposite sign because a
    // canvas row is the layer row minus posY, so canvas row 0 shows layer row 50.
    EXPECT_EQ(r.posX, -50);
    EXPECT_EQ(r.posY, 50);
    // The | 1 keeps every alpha value above 0, so a view pixel that was left empty cannot match.
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 200; ++x)
            r.alphaPlane[y * 200 + x] = static_cast<uint8_t>((x * 7 + y * 13) | 1);

    ZuGrim view(kFormatBmp);
    ASSERT_TRUE(view.CopyLayerToViewBuffers(s, 0));
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 100; ++x)
            ASSERT_EQ(view.m_pViewAlpha[y * 100 + x], r.alphaPlane[(y + 50) * 200 + (x + 50)])
                << x << "," << y;
}

TEST(InitLayer, BuildsPlanesHeaderMaskAndWorkBuffers) {
    ImageState s;
    LayerStack stack(s, 0);
    // A 10 x 6 layer is asked for on a 30 x 20 canvas, and the layer grows to cover the canvas.
    ASSERT_TRUE(stack.InitLayer(rasterArgs(3, 10, 6, 30, 20)));
    const LayerRecord& r = s.layers[3];
    // Never smaller than the canvas.
    EXPECT_EQ(r.width, 30);
    EXPECT_EQ(r.height, 20);
    // 30 pixels of 24 bits take 90 bytes, padded to 92. Alpha, effect and mask use one byte per
    // pixel without padding, hence 600.
    EXPECT_EQ(r.rowBytes, 92);
    EXPECT_EQ(r.colourBytes, 92 * 20);
    EXPECT_EQ(r.alphaBytes, 600);
    // Checking the last byte of a plane shows that the filling reached its end: 0xFF for colour,
    // alphaFill for alpha.
    EXPECT_EQ(r.colourRows[r.colourBytes - 1], 0xFF);
    EXPECT_EQ(r.alphaPlane[599], 255);
    EXPECT_EQ(r.effectPlane[0], 0);
    EXPECT_EQ(s.imageBytes, 20 * 92);
    EXPECT_EQ(s.pixelCount, 600);
    EXPECT_EQ(s.workSize, r.colourBytes);
    EXPECT_TRUE(s.workColour && s.workAlpha);
    EXPECT_EQ(s.maskWidth, 30);
    EXPECT_EQ(s.maskBytes, 600);
    EXPECT_EQ(s.selectionMask[599], 1);
    EXPECT_EQ(std::u16string(s.imageName), u"picture");
}

TEST(InitLayer, TextLayersHoldOneBytePerPixel) {
    ImageState s;
    LayerStack stack(s, 0);
    auto a = rasterArgs(1, 33, 7);
    a.kind = kLayerText;
    ASSERT_TRUE(stack.InitLayer(a));
    // Text rows are not padded. Rows of 33 bytes would otherwise become 36, and the colour size
    // could not equal the alpha size.
    EXPECT_EQ(s.layers[1].rowBytes, 33);
    EXPECT_EQ(s.layers[1].colourBytes, s.layers[1].alphaBytes);
}

TEST(InitLayer, AnActiveSelectionKeepsTheMaskUnlessANewOneIsAsked) {
    ImageState s;
    ASSERT_TRUE(LayerStack(s, 0).InitLayer(rasterArgs(0, 8, 8)));
    s.selectionMask[5] = 0;
    // A plain pointer for comparison; the state keeps ownership of the mask.
    uint8_t* mask = s.selectionMask.get();

    // The last constructor argument says that a selection is active. The mask then stays as it is,
    // 8 wide with pixel 5 cleared, even though the layer is now 16 x 16.
    ASSERT_TRUE(LayerStack(s, 0, 0, true).InitLayer(rasterArgs(1, 16, 16, 8, 8)));
    EXPECT_EQ(s.selectionMask.get(), mask);
    EXPECT_EQ(s.maskWidth, 8);

    // newMask overrides the active selection. The new mask takes the layer's size, 16 x 16 = 256
    // bytes, not the canvas's 8 x 8, and selects every pixel.
    auto a = rasterArgs(1, 16, 16, 8, 8);
    a.newMask = true;
    ASSERT_TRUE(LayerStack(s, 0, 0, true).InitLayer(a));
    EXPECT_EQ(s.maskWidth, 16);
    EXPECT_EQ(s.maskBytes, 256);
    EXPECT_EQ(s.selectionMask[5], 1);
}

// A layer rebuilt at the size it had (a preview's each move) takes no fresh memory for its
// work planes and mask: the work planes serve again, and the mask is filled anew, every
// pixel selected whatever it held; at another size the old work planes go first.
TEST(InitLayer, WorkPlanesAndAMaskOfTheSizeServeAgain) {
    // Planes of a megabyte and more come from the pool, which counts fresh takes.
    constexpr int kSide = 1200;
    // Even a plane of one byte per pixel takes 1200 x 1200 = 1,440,000 bytes, so each plane is
    // large enough to be counted by the pool.
    ImageState s;
    ASSERT_TRUE(LayerStack(s, 0).InitLayer(rasterArgs(0, kSide, kSide)));
    // Clears one pixel, so that the count of ones below proves that the kept mask was filled
    // again.
    s.selectionMask[7] = 0;
    const uint8_t* work = s.workColour.get();
    const uint8_t* mask = s.selectionMask.get();
    const PlanePoolCounts before = CountPlanePool();
    ASSERT_TRUE(LayerStack(s, 0).InitLayer(rasterArgs(0, kSide, kSide)));
    // Fresh and reused takes are added together below, as a new plane may come from either source.
    // The count is read at once, before anything else can take a plane.
    const PlanePoolCounts after = CountPlanePool();
    EXPECT_EQ(s.workColour.get(), work);
    EXPECT_EQ(s.selectionMask.get(), mask);
    // The colour, alpha and effect planes are new; nothing else is.
    EXPECT_EQ(after.freshTakes + after.reusedTakes - before.freshTakes - before.reusedTakes, 3u);
    const size_t pixels = size_t(kSide) * kSide;
    EXPECT_EQ(size_t(std::count(s.selectionMask.get(), s.selectionMask.get() + pixels, 1)), pixels);
    EXPECT_EQ(s.workSize, s.layers[0].colourBytes);

    // Larger: new work planes and a new mask of the size.
    ASSERT_TRUE(LayerStack(s, 0).InitLayer(rasterArgs(0, kSide + 8, kSide)));
    EXPECT_EQ(s.workSize, s.layers[0].colourBytes);
    EXPECT_EQ(s.workAlphaBytes, s.layers[0].alphaBytes);
    EXPECT_EQ(s.maskBytes, s.layers[0].alphaBytes);
    EXPECT_EQ(s.selectionMask[size_t(s.maskBytes) - 1], 1);
}

TEST(InitLayer, RefusesBadRequestsWithTheSlotUnchanged) {
    // Each case breaks one limit. 20000 x 20000 passes the limit on each side and is refused for
    // its 400 million pixels alone.
    struct Case {
        const char* what;
        int slot, width, height, canvasWidth, canvasHeight, bits;
    };
    const Case cases[] = {
        {"width 0", 2, 0, 10, -1, -1, 24},
        {"width 32768", 2, 32768, 10, -1, -1, 24},
        {"height 32768", 2, 10, 32768, -1, -1, 24},
        {"too many pixels", 2, 20000, 20000, -1, -1, 24},
        {"canvas too wide", 2, 10, 10, 40000, 10, 24},
        {"negative canvas", 2, 10, 10, -5, 10, 24},
        {"slot -1", -1, 10, 10, -1, -1, 24},
        {"slot 40", 40, 10, 10, -1, -1, 24},
        {"depth 16", 2, 10, 10, -1, -1, 16},
    };
    for (const Case& c : cases) {
        ImageState s;
        // Gives slot 2 a valid 5 x 4 layer first. A refused call must leave its size, its colour
        // plane, the canvas and the mask as they were, so InitLayer has to check its arguments
        // before it changes anything.
        ASSERT_TRUE(LayerStack(s, 2).InitLayer(rasterArgs(2, 5, 4)));
        const uint8_t* colour = s.layers[2].colourRows.get();
        auto a = rasterArgs(c.slot, c.width, c.height, c.canvasWidth, c.canvasHeight);
        a.bitsPerPixel = c.bits;
        EXPECT_FALSE(LayerStack(s, 2).InitLayer(a)) << c.what;
        EXPECT_EQ(s.layers[2].width, 5) << c.what;
        EXPECT_EQ(s.layers[2].colourRows.get(), colour) << c.what;
        EXPECT_EQ(s.canvasWidth, 5) << c.what;
        EXPECT_EQ(s.maskWidth, 5) << c.what;
    }
}

TEST(InitLayer, PaletteModes) {
    ImageState s;
    const RgbQuad work[4] = {{1, 2, 3, 0}, {4, 5, 6, 0}, {7, 8, 9, 0}, {10, 11, 12, 0}};
    auto a = rasterArgs(0, 4, 4);
    a.bitsPerPixel = 8;
    a.paletteEntries = 4;
    // Mode 0 fills the state's palette from workPalette. The state holds its own copy, as the
    // array here is local to the test.
    a.paletteMode = 0;
    a.workPalette = work;
    ASSERT_TRUE(LayerStack(s, 0).InitLayer(a));
    ASSERT_TRUE(s.palette);
    EXPECT_EQ(s.palette[3].rgbRed, 12);
    EXPECT_EQ(s.layers[0].rowBytes, 4);
    const RgbQuad* kept = s.palette.get();
    // Mode 2 keeps the palette the state already has, even though workPalette is still set: the
    // pointer stays the same.
    a.paletteMode = 2;
    ASSERT_TRUE(LayerStack(s, 0).InitLayer(a));
    EXPECT_EQ(s.palette.get(), kept);
    // With no entries at 24 bits the palette is dropped.
    a.paletteEntries = 0;
    a.bitsPerPixel = 24;
    ASSERT_TRUE(LayerStack(s, 0).InitLayer(a));
    EXPECT_FALSE(s.palette);
}

TEST(LayerOrder, WalksFollowTheLinks) {
    ImageState s;
    link(s, {4, 0, 9});
    s.layers[9].visible = 0;
    // The second argument is the head and the third the current layer.
    LayerStack stack(s, 4, 0);
    EXPECT_EQ(stack.GetLayerCount(), 3);
    // A negative position counts as the head, while a position past the end gives -1.
    EXPECT_EQ(stack.GetLayerAt(-5), 4);
    EXPECT_EQ(stack.GetLayerAt(2), 9);
    EXPECT_EQ(stack.GetLayerAt(3), -1);
    EXPECT_EQ(stack.GetLastLayer(), 9);
    // Slot 9 is hidden, so the last visible layer is the one before it.
    EXPECT_EQ(stack.GetLastVisibleLayer(), 0);
    // Distances are counted along the next links alone, so 4 to 9 is 2 steps and 9 to 4 cannot be
    // reached.
    EXPECT_EQ(stack.GetLayerDistance(4, 9), 2);
    EXPECT_EQ(stack.GetLayerDistance(9, 4), -1);
    EXPECT_EQ(stack.GetLayerDistance(-1, 4), -1);
    // Slot 5 is not in the order, so even its distance to itself is -1. In the same way
    // GetLayerAfter refuses slot 7 with 0 steps.
    EXPECT_EQ(stack.GetLayerDistance(5, 5), -1);
    EXPECT_EQ(stack.GetLayerAfter(4, 1), 0);
    EXPECT_EQ(stack.GetLayerAfter(4, 3), -1);
    EXPECT_EQ(stack.GetLayerAfter(7, 0), -1);
    EXPECT_TRUE(stack.IsLayerInList(9));
    EXPECT_FALSE(stack.IsLayerInList(5));
    EXPECT_FALSE(LayerStack::IsValidLayer(-1));
    EXPECT_FALSE(LayerStack::IsValidLayer(40));
    EXPECT_TRUE(LayerStack::IsValidLayer(39));
}

TEST(LayerOrder, ALinkCycleEndsEveryWalk) {
    ImageState s;
    link(s, {1, 2, 3});
    // The last layer now leads back to the head, 1, 2, 3, 1 and so on, and no walk meets an end.
    // Every loop over the links needs a limit on its steps, and searches for something absent must
    // still return -1.
    SetNextLink(s.layers[3], 1);
    LayerStack stack(s, 1, 2);
    EXPECT_LE(stack.GetLayerCount(), LayerStack::kMaxWalk);
    EXPECT_NE(stack.GetLastLayer(), -1);
    EXPECT_EQ(stack.GetLayerAt(1000), -1);
    EXPECT_EQ(stack.GetLayerDistance(1, 7), -1);
    EXPECT_EQ(stack.GetLayerAfter(1, 1000), -1);
    EXPECT_EQ(stack.FindImageLayer(), -1);
    EXPECT_FALSE(stack.IsLayerInList(8));
    EXPECT_EQ(stack.FindNearestTextLayer(), 2);
}

TEST(LayerOrder, FindsLayersByKindAndName) {
    ImageState s;
    link(s, {0, 1, 2, 3, 4});
    // Each layer counts as having a picture, so the searches have to tell the layers apart by kind
    // and name.
    for (int i = 0; i < 5; ++i)
        s.layers[i].hasPicture = 1;
    s.layers[1].kind = kLayerPicture;
    s.layers[3].kind = kLayerFloating;
    std::u16string_view frame = u"[ImgFrame]";
    std::copy(frame.begin(), frame.end(), s.layers[2].name);
    // The extra x shows that the whole name must match and not just its beginning.
    std::u16string_view pattern = u"[LinePattern]x";
    std::copy(pattern.begin(), pattern.end(), s.layers[4].name);
    LayerStack stack(s, 0, 2);
    EXPECT_EQ(stack.FindImageLayer(), 1);
    EXPECT_EQ(stack.FindFloatingLayer(), 3);
    EXPECT_EQ(stack.FindImageFrameLayer(), 2);
    EXPECT_EQ(stack.FindLinePatternLayer(), -1);
}

TEST(LayerOrder, NearestTextLayerCountsLaterLayersAsNearest) {
    ImageState s;
    link(s, {0, 1, 2, 3});
    // A layer without a picture can also be chosen, so all of them get one first and just the text
    // and balloon layers remain candidates.
    for (int i = 0; i < 4; ++i)
        s.layers[i].hasPicture = 1;
    s.layers[0].kind = kLayerText;    // distance 2 from the current layer 2
    s.layers[1].kind = kLayerBalloon; // distance 1
    EXPECT_EQ(LayerStack(s, 0, 2).FindNearestTextLayer(), 1);
    // Slot 3 has no text kind; clearing hasPicture is enough to make it a candidate. Its distance
    // of -1 is less than the 1 of slot 1, so it wins.
    s.layers[3].hasPicture = 0; // after the current layer: distance -1
    EXPECT_EQ(LayerStack(s, 0, 2).FindNearestTextLayer(), 3);
}

TEST(LayerContent, BoundsOfTheOpaquePixels) {
    ImageState s;
    ASSERT_TRUE(LayerStack(s, 0).InitLayer(rasterArgs(0, 12, 9)));
    LayerStack stack(s, 0);
    ASSERT_TRUE(stack.FillLayerAlpha(0, 0));
    // With nothing opaque the result keeps the starting values of the search: the left edge at the
    // last column, 11, the right edge at 0, and the rows likewise at opposite ends, 0 and 8.
    // Callers can tell an empty layer by left being greater than right.
    EXPECT_EQ(stack.GetLayerContentRect(0), (Rect{11, 0, 0, 8}));
    s.layers[0].alphaPlane[2 * 12 + 3] = 9;
    s.layers[0].alphaPlane[6 * 12 + 10] = 1;
    // The opaque pixels are (3, 2) and (10, 6), and an alpha of 1 is enough to count. The second
    // field holds the larger row, 6, and the fourth the smaller, 2.
    EXPECT_EQ(stack.GetLayerContentRect(0), (Rect{3, 6, 10, 2}));
    EXPECT_FALSE(stack.FillLayerAlpha(40, 0));
}

TEST(InitLayer, BlankLayerTakesTheCanvasAndKeepsThePalette) {
    ImageState s;
    auto a = rasterArgs(0, 9, 4);
    a.bitsPerPixel = 8;
    a.paletteEntries = 256;
    a.paletteMode = 1;
    ASSERT_TRUE(LayerStack(s, 0).InitLayer(a));
    const RgbQuad* palette = s.palette.get();
    // Gives the slot old text, to show that InitBlankLayer frees the buffer and sets the length to
    // 0 together.
    s.layers[5].textBuffer.reset(new char16_t[4]());
    s.layers[5].textLength = 4;
    ASSERT_TRUE(LayerStack(s, 0).InitBlankLayer(u"", 5, 0));
    const LayerRecord& r = s.layers[5];
    EXPECT_EQ(r.width, 9);
    EXPECT_EQ(r.height, 4);
    // The new layer follows the canvas in size and depth: 9 pixels of 8 bits, padded to 12 bytes.
    EXPECT_EQ(r.rowBytes, 12);
    EXPECT_EQ(r.alphaPlane[35], 0);
    EXPECT_EQ(r.posX, 0);
    EXPECT_EQ(r.hasPicture, 0);
    EXPECT_EQ(r.textLength, 0);
    EXPECT_FALSE(r.textBuffer);
    EXPECT_EQ(s.palette.get(), palette);
    EXPECT_EQ(std::u16string(s.imageName), u"picture");
}

TEST(InitLayer, TakesGivenPlanesOfItsSizesAndHandsBackThePreviousOnes) {
    // The slot is 30 x 20 on its canvas: 92-byte rows, 600 alpha bytes.
    const struct {
        const char* name;
        int32_t colourBytes;
        int32_t alphaBytes;
        bool taken;
    } cases[] = {{"its sizes", 92 * 20, 600, true},
                 {"colour too small", 92 * 20 - 1, 600, false},
                 {"alpha too large", 92 * 20, 601, false}};
    for (const auto& c : cases) {
        ImageState s;
        ASSERT_TRUE(LayerStack(s, 0).InitLayer(rasterArgs(3, 8, 5)));
        // The old plane's address is noted before the call, to find out afterwards who owns it.
        uint8_t* oldColour = s.layers[3].colourRows.get();
        const int32_t oldColourBytes = s.layers[3].colourBytes;
        LayerBuffers given;
        given.colourRows = AllocateBytes(size_t(c.colourBytes));
        given.alphaPlane = AllocateBytes(size_t(c.alphaBytes));
        given.effectPlane = AllocateBytes(size_t(c.alphaBytes));
        given.colourBytes = c.colourBytes;
        given.alphaBytes = c.alphaBytes;
        uint8_t* colour = given.colourRows.get();
        uint8_t* effect = given.effectPlane.get();
        auto a = rasterArgs(3, 10, 6, 30, 20);
        // InitLayer exchanges planes with this object. On success the slot owns the given planes
        // and the object holds the slot's previous ones with their sizes. On refusal both sides
        // keep what they had, so the caller still owns its planes.
        a.planes = &given;
        EXPECT_EQ(LayerStack(s, 0).InitLayer(a), c.taken) << c.name;
        const LayerRecord& r = s.layers[3];
        if (c.taken) {
            EXPECT_EQ(r.colourRows.get(), colour) << c.name;
            EXPECT_EQ(r.effectPlane.get(), effect) << c.name;
            EXPECT_EQ(r.width, 30) << c.name;
            EXPECT_EQ(given.colourRows.get(), oldColour) << c.name;
            EXPECT_EQ(given.colourBytes, oldColourBytes) << c.name;
            EXPECT_TRUE(given.alphaPlane && given.effectPlane) << c.name;
        } else {
            EXPECT_EQ(r.colourRows.get(), oldColour) << c.name;
            EXPECT_EQ(r.width, 8) << c.name;
            EXPECT_EQ(given.colourRows.get(), colour) << c.name;
            EXPECT_EQ(given.effectPlane.get(), effect) << c.name;
        }
    }
}

TEST(InitLayer, KeepMaskLeavesTheMaskToTheCaller) {
    ImageState s;
    ASSERT_TRUE(LayerStack(s, 0).InitLayer(rasterArgs(0, 8, 8)));
    uint8_t* mask = s.selectionMask.get();
    auto a = rasterArgs(0, 16, 16);
    // The layer grows to 16 x 16 while the mask stays 8 wide, so the caller has to supply a mask
    // that fits. Without keepMask or an active selection, InitLayer would size the mask itself.
    a.keepMask = true;
    ASSERT_TRUE(LayerStack(s, 0).InitLayer(a));
    EXPECT_EQ(s.selectionMask.get(), mask);
    EXPECT_EQ(s.maskWidth, 8);
}
