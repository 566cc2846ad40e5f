/*
 * Writes layered pictures to VQD bytes and reads them back, pinning the byte layout, the limits on
 * fields and the status that each kind of failure gives. makeState links a small stack from
 * LayerPlan entries, writeToBytes saves it to a scratch file and returns the bytes, and Target
 * reads bytes into a state whose preset values show whether a failed read changed it. The damage
 * tests share twoLayerFile and alter its copy with patch at fixed offsets, while buildOldFile lays
 * out the older versions by hand. Larger stacks from randomSaveStack are rendered and written by
 * savedBytes and compared by hash, so a change in the rendering moves those numbers as much as a
 * change in the writer.
 */
#include "document/VqdFormat.h"

#include "CraftedLinks.h"
#include "FailingRename.h"
#include "NativeFixtures.h"
#include "TestSupport.h"
#include "image/LayerStack.h"
#include "image/ZuGrim.h"
#include "platform/ByteOrder.h"
#include "platform/Files.h"
#include "platform/Utf.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

// The defaults let a test name just what matters: {2} is a raster layer in slot 2, as large as the
// canvas and without text. A zero width or height is replaced on its own, so one of the two can be
// set alone.
struct LayerPlan {
    LayerPlan(int slot, uint8_t kind = kLayerRaster, int width = 0, int height = 0,
              std::u16string text = {})
        : slot(slot), kind(kind), width(width), height(height), text(std::move(text)) {}
    int slot;
    uint8_t kind;
    int width;   // 0: the canvas
    int height;
    std::u16string text;
};

// Neighbouring bytes differ by 7 modulo 256, so a plane read a few bytes too early or too late
// does not compare equal. The pattern repeats after 256 bytes. With seed 1 it starts 1, 8, 15.
void fillPlane(uint8_t* plane, int32_t bytes, int seed) {
    for (int32_t i = 0; i < bytes; ++i) plane[i] = static_cast<uint8_t>(seed + i * 7);
}

// A 24-bit picture whose layers lie in the given slots, linked in the given order, each with
// its own plane contents and text stored by the text buffer rule.
std::unique_ptr<ImageState> makeState(int width, int height, const std::vector<LayerPlan>& plans) {
    auto state = std::make_unique<ImageState>();
    for (size_t i = 0; i < plans.size(); ++i) {
        const LayerPlan& s = plans[i];
        LayerStack::InitArgs a;
        // The slot is where the layer lives in state->layers, while the place in plans is its
        // place in the stack; the two are independent.
        a.slot = s.slot;
        a.width = s.width ? s.width : width;
        a.height = s.height ? s.height : height;
        a.canvasWidth = width;
        a.canvasHeight = height;
        a.kind = s.kind;
        a.hasPicture = s.kind == kLayerPicture;
        EXPECT_TRUE(LayerStack(*state, plans[0].slot).InitLayer(a));
        LayerRecord& r = state->layers[s.slot];
        r.inUse = 1;
        r.visible = 1;
        // Links follow the order of plans, not the slot numbers. For plans with slots 3, 0, 2,
        // slot 0 gets previous 3 and next 2, slot 3 has no previous and slot 2 has no next.
        SetPrevLink(r, static_cast<int16_t>(i == 0 ? kNoLayer : plans[i - 1].slot));
        SetNextLink(r, static_cast<int16_t>(i + 1 == plans.size() ? kNoLayer : plans[i + 1].slot));
        std::u16string name = u"레이어 " + Utf8ToUtf16(std::to_string(s.slot));
        std::copy(name.begin(), name.end(), r.name);
        // The three seeds differ within a layer and from slot to slot, so swapped planes or layers
        // show up. Slot 1 starts its colour rows at 32, its alpha plane at 19 and its effect plane
        // at 16.
        fillPlane(r.colourRows.get(), r.colourBytes, s.slot * 31 + 1);
        fillPlane(r.alphaPlane.get(), r.alphaBytes, s.slot * 17 + 2);
        fillPlane(r.effectPlane.get(), r.alphaBytes, s.slot * 13 + 3);
        if (IsTextKind(s.kind)) {
            // The length counts twice the characters and stops at 700. "hi" gives 4, and 400
            // characters give 700, not 800.
            r.textLength = std::min<int>(2 * static_cast<int>(s.text.size()), 700);
            // make_unique zeroes the buffer, so the units after the text are zeros: "hi" is held
            // as h, i, 0, 0. There is no unit beyond textLength, so a text that fills the buffer
            // has no terminator.
            r.textBuffer = std::make_unique<char16_t[]>(size_t(r.textLength));
            std::copy_n(s.text.begin(), std::min<size_t>(s.text.size(), size_t(r.textLength)),
                        r.textBuffer.get());
        }
    }
    // The name starts with a digit on purpose for the tests: stored directly after the version
    // line it would lengthen that line's last number. The writer test and buildOldFile both depend
    // on this.
    std::copy_n(u"2024 가족", 7, state->imageName);
    return state;
}

// Saves to the same file name in the directory each time, so a second call with the same directory
// replaces the first file. An empty composite stands for no composite, which the writer turns into
// a white flat picture.
std::vector<uint8_t> writeToBytes(const ScratchDir& dir, const ImageState& state, int head,
                                  int current, std::span<const uint8_t> composite = {}) {
    const std::string path = dir.File("w.vqd");
    EXPECT_EQ(WriteVqdAt(Utf8ToUtf16(path), state, head, current, composite), VqdStatus::kOk);
    return ReadFileBytes(path);
}

// The caller's state, head and current layer, which a failed read must leave alone.
struct Target {
    ImageState state;
    // 5 and 6, like the width 77 below, differ from the values in the damaged files read into a
    // Target, so a read that stores its results before it has failed is noticed.
    int head = 5;
    int current = 6;
    Target() {
        state.canvasWidth = 77;
        std::copy_n(u"keep", 4, state.imageName);
    }
    // The path is not opened here: the bytes come from the memory stream, and the path becomes the
    // picture name of a state that was read successfully.
    VqdStatus read(const std::vector<uint8_t>& bytes) {
        MemoryStream stream(bytes);
        return ReadVqdStream(stream.Get(), u"/pictures/read.vqd", state, head, current);
    }
    // Samples the state instead of comparing all of it. Slot 0 is the one to look at because the
    // damaged files put their first layer there, so a layer kept from a half-finished read would
    // leave colour rows in it.
    bool untouched() const {
        return state.canvasWidth == 77 && std::u16string(state.imageName) == u"keep" &&
               head == 5 && current == 6 && !state.layers[0].colourRows;
    }
};

// The range must lie inside bytes; nothing checks it here.
std::string textAt(const std::vector<uint8_t>& bytes, size_t offset, size_t length) {
    return std::string(bytes.begin() + offset, bytes.begin() + offset + length);
}

// Writes the low width bytes of value, lowest first, over what is there, so the file keeps its
// length and later offsets stay valid. A value of -2 with width 4 gives FE FF FF FF. Digits in the
// text lines are patched the same way, as character codes.
void patch(std::vector<uint8_t>& bytes, size_t offset, int64_t value, int width) {
    for (int i = 0; i < width; ++i) bytes[offset + i] = static_cast<uint8_t>(value >> (8 * i));
}

// An older version's file, laid out as the program that wrote it did.
std::vector<uint8_t> buildOldFile(int version, const ImageState& state, int head) {
    // The head is written for the current layer too, so version 36 with head 2 starts "\n36 2 2".
    // Text and binary parts follow each other with no separator, which makes each length below
    // matter to whatever comes after it.
    ByteWriter w;
    auto text = [&](const std::string& s) { w.Bytes(std::vector<uint8_t>(s.begin(), s.end())); };
    text("\n" + std::to_string(version) + " " + std::to_string(head) + " " + std::to_string(head));
    uint8_t header[256];
    state.Store(header);
    // Overwrites the first byte of the picture name. makeState's name begins with '2', which after
    // a head of 2 would be read as 22.
    header[0] = '/';
    w.Bytes(std::vector<uint8_t>(header, header + 256));
    // The flat picture is blank but must have its full length, since the first layer line is found
    // right behind it.
    w.Zeros(size_t(state.imageBytes));
    // Follows the links from the head and not the slot numbers, which gives the line order the
    // reader demands. It ends at kNoLayer, so the state must hold a chain without a cycle.
    for (int layer = head; layer != kNoLayer; layer = state.layers[layer].NextLayer()) {
        const LayerRecord& r = state.layers[layer];
        text("\n " + std::to_string(layer) + " " + std::to_string(r.textLength));
        uint8_t record[848];
        r.Store(record);
        // An older record is the front part of the current 848 bytes: Store fills the whole record
        // and just the size for this version is copied. Fields beyond the cut are lost, whatever
        // the state holds.
        w.Bytes(std::vector<uint8_t>(record, record + LayerStack::GetLayerRecordSize(version)));
        w.Bytes(std::vector<uint8_t>(r.colourRows.get(), r.colourRows.get() + r.colourBytes));
        w.Bytes(std::vector<uint8_t>(r.alphaPlane.get(), r.alphaPlane.get() + r.alphaBytes));
        w.Bytes(std::vector<uint8_t>(r.effectPlane.get(), r.effectPlane.get() + r.alphaBytes));
        if (IsTextKind(r.kind))
            for (int i = 0; i < r.textLength; ++i) w.U16(r.textBuffer[i]);
    }
    return w.Data();
}

} // namespace

// The size adds up as 7 bytes of version line, 256 of header, 24 of flat picture, 5 of layer line,
// 848 of record, 24 of colour rows and 6 each for the alpha and effect planes: 1176. The offsets
// used below are the running sums 7, 263, 287, 292, 1140, 1164 and 1170.
TEST(VqdWriter, OneLayerThreeByTwoHasTheFixedLayout) {
    ScratchDir dir;
    auto state = makeState(3, 2, {{0, kLayerPicture}});
    std::vector<uint8_t> composite(3 * 2 * 4);
    // Numbering the bytes from 1 shows which are dropped: the fourth byte of each pixel, here 4, 8
    // and 12, must be missing from the first stored row.
    for (size_t i = 0; i < composite.size(); ++i) composite[i] = static_cast<uint8_t>(i + 1);
    const std::vector<uint8_t> file = writeToBytes(dir, *state, 0, 0, composite);

    ASSERT_EQ(file.size(), 1176u);
    EXPECT_EQ(textAt(file, 0, 7), "\n41 0 0");
    EXPECT_EQ(LoadLE32(&file[7 + 204]), 3u);
    EXPECT_EQ(LoadLE32(&file[7 + 228]), 24u);
    EXPECT_EQ(LoadLE32(&file[7 + 240]), 0u);
    EXPECT_EQ(LoadLE32(&file[7 + 244]), 0u);
    // Flat rows: B, G, R of each composite pixel, the padding 0xFF.
    const std::vector<uint8_t> firstRow(file.begin() + 263, file.begin() + 275);
    EXPECT_EQ(firstRow, (std::vector<uint8_t>{1, 2, 3, 5, 6, 7, 9, 10, 11, 0xFF, 0xFF, 0xFF}));
    EXPECT_EQ(textAt(file, 287, 5), "\n 0 0");
    uint8_t record[848];
    state->layers[0].Store(record);
    EXPECT_EQ(0, std::memcmp(record, &file[292], 848));
    EXPECT_EQ(0, std::memcmp(state->layers[0].colourRows.get(), &file[1140], 24));
    EXPECT_EQ(0, std::memcmp(state->layers[0].alphaPlane.get(), &file[1164], 6));
    EXPECT_EQ(0, std::memcmp(state->layers[0].effectPlane.get(), &file[1170], 6));
}

TEST(VqdWriter, WithoutACompositeTheFlatPictureIsWhite) {
    ScratchDir dir;
    auto state = makeState(3, 2, {{0, kLayerPicture}});
    const std::vector<uint8_t> file = writeToBytes(dir, *state, 0, 0);
    ASSERT_EQ(file.size(), 1176u);
    // All 24 bytes are compared, so the 3 padding bytes of each row are covered as well as the 9
    // of colour.
    EXPECT_EQ(std::vector<uint8_t>(file.begin() + 263, file.begin() + 287),
              std::vector<uint8_t>(24, 0xFF));
}

TEST(VqdWriter, StoresTheAbsoluteTargetPathAsThePictureName) {
    // A name starting with a digit would run into the version line's last number.
    ScratchDir dir;
    auto state = makeState(3, 2, {{0, kLayerPicture}});
    const std::vector<uint8_t> file = writeToBytes(dir, *state, 0, 0);
    std::u16string stored;
    // The name begins at offset 7, directly behind the version line, and is read up to its first
    // zero unit. This loop relies on the writer ending the name with one.
    for (size_t i = 7; LoadLE16(&file[i]) != 0; i += 2) stored += char16_t(LoadLE16(&file[i]));
    // The name field is 200 bytes, up to the canvas height at header offset 200. That is 100
    // units, so a long scratch path is cut to 99 and a zero.
    EXPECT_EQ(stored, Utf8ToUtf16(dir.File("w.vqd")).substr(0, 99));
    EXPECT_EQ(stored[0], u'/');
    // Saving takes the state as const and leaves its own name alone; the path goes into the file
    // alone.
    EXPECT_EQ(std::u16string(state->imageName), u"2024 가족");

    // Reading the bytes back shows that the version line still parses with the name behind it. The
    // stored path is then replaced by the one given to the reader.
    Target target;
    EXPECT_EQ(target.read(file), VqdStatus::kOk);
    EXPECT_EQ(target.state.canvasWidth, 3);
    EXPECT_EQ(std::u16string(target.state.imageName), u"/pictures/read.vqd");
}

TEST(VqdWriter, TextLayerStoresTwiceItsCharactersAndReadsBackWithZeros) {
    ScratchDir dir;
    auto state = makeState(3, 2, {{0, kLayerPicture}, {1, kLayerText, 0, 0, u"안녕하세요 text"}});
    ASSERT_EQ(state->layers[1].textLength, 20);
    const std::vector<uint8_t> file = writeToBytes(dir, *state, 0, 1);
    // The second layer adds a 6-byte line, the record, 18 bytes of planes and 40 of text. A text
    // layer has one colour byte per pixel, so its planes are three times 6, against 24 + 6 + 6 for
    // a 24-bit layer of this size.
    ASSERT_EQ(file.size(), 1176u + 6 + 848 + 18 + 40);
    EXPECT_EQ(textAt(file, 1176, 6), "\n 1 20");
    EXPECT_EQ(LoadLE16(&file[file.size() - 40]), u'안');
    // The text takes 10 of the 20 stored units, so the zeros start 20 bytes before the end of the
    // file.
    EXPECT_EQ(LoadLE16(&file[file.size() - 20]), 0u);

    Target target;
    ASSERT_EQ(target.read(file), VqdStatus::kOk);
    const LayerRecord& r = target.state.layers[1];
    ASSERT_EQ(r.textLength, 20);
    EXPECT_EQ(std::u16string(r.textBuffer.get()), u"안녕하세요 text");
    // Index 20 is one past textLength: the reader's buffer must hold a zero there too, so that
    // even a text that fills its length ends.
    for (int i = 10; i <= 20; ++i) EXPECT_EQ(r.textBuffer[i], u'\0') << i;
}

TEST(VqdWriter, LayersFollowTheOrderFromTheHead) {
    ScratchDir dir;
    auto state = makeState(3, 2, {{3, kLayerPicture}, {0}, {2}});
    // The slots 3, 0, 2 are in neither rising nor falling order, so a writer that went through the
    // slots by number would fail here.
    const std::vector<uint8_t> file = writeToBytes(dir, *state, 3, 2);
    EXPECT_EQ(textAt(file, 0, 7), "\n41 3 2");
    EXPECT_EQ(textAt(file, 287, 4), "\n 3 ");
    EXPECT_EQ(textAt(file, 1176, 4), "\n 0 ");
    // One 24-bit layer of this size with a text length of 0 takes 5 + 848 + 24 + 6 + 6 = 889
    // bytes, so the third layer line starts that far behind the second.
    EXPECT_EQ(textAt(file, 1176 + 889, 4), "\n 2 ");
}

TEST(VqdFormat, RoundTripKeepsEveryFieldAndPlane) {
    ScratchDir dir;
    // The first layer is larger than the 5 x 4 canvas, two layers carry text, and 39 is the last
    // slot, so the sizes have to come from each record and not from the canvas.
    auto state = makeState(5, 4, {{3, kLayerPicture, 7, 6},
                                  {7, kLayerText, 0, 0, u"글자"},
                                  {1, kLayerBalloon, 0, 0, u"풍선 말"},
                                  {39}});
    state->originX = -3;
    state->originY = 4;
    state->sourceType = kFormatJpeg;
    state->reserved248[3] = 9;
    LayerRecord& r = state->layers[7];
    r.blendMode = 9;
    r.shadowSize = 20;
    r.shadowStrength = 100;
    r.shadowColour = 0x123456;
    r.shadowSoftness = 99;
    r.shadowAngle = 135;
    r.textColour = 0xABCDEF;
    r.transparency = 128;
    r.visible = 0;
    // These are the outermost positions the reader takes; -32768 and 32768 are refused.
    r.posX = -32767;
    r.posY = 32767;
    r.textX = 4;
    r.textY = -2;
    r.fontHeight = 24;
    std::copy_n(u"나눔고딕", 4, r.fontFace);
    r.lineSpacing = 15;
    r.widthPercent = 80;
    r.textFormat = 1;
    state->layers[1].boxX = 1;
    state->layers[1].boxY = 2;
    state->layers[1].boxWidth = 30;
    state->layers[1].boxHeight = 20;
    state->layers[1].tailX = -5;
    state->layers[1].tailY = 9;
    state->layers[1].reserved448[10] = 7;
    state->layers[39].hasPicture = 1;

    const std::string path = dir.File("round.vqd");
    ASSERT_EQ(WriteVqdAt(Utf8ToUtf16(path), *state, 3, 7, std::span<const uint8_t>()),
              VqdStatus::kOk);
    ImageState back;
    int head = -1, current = -1;
    ASSERT_EQ(ReadVqdFile(Utf8ToUtf16(path), back, head, current), VqdStatus::kOk);
    EXPECT_EQ(head, 3);
    EXPECT_EQ(current, 7);
    EXPECT_EQ(std::u16string(back.imageName), Utf8ToUtf16(path));
    uint8_t expected[256], actual[256];
    state->Store(expected);
    back.Store(actual);
    // The first 200 bytes hold the picture name, which reading replaces by the path, so the
    // comparison starts behind it. Bytes 236 to 247 are not compared.
    EXPECT_EQ(0, std::memcmp(expected + 200, actual + 200, 36)) << "canvas fields";
    EXPECT_EQ(0, std::memcmp(expected + 248, actual + 248, 8)) << "reserved";
    for (int slot : {3, 7, 1, 39}) {
        SCOPED_TRACE(slot);
        const LayerRecord& a = state->layers[slot];
        const LayerRecord& b = back.layers[slot];
        uint8_t ra[848], rb[848];
        a.Store(ra);
        b.Store(rb);
        // Comparing stored records covers the fields that Store writes, including the links,
        // without naming them one by one. The planes are owned apart from the record and need
        // their own checks.
        EXPECT_EQ(0, std::memcmp(ra, rb, 848));
        EXPECT_EQ(0, std::memcmp(a.colourRows.get(), b.colourRows.get(), size_t(a.colourBytes)));
        EXPECT_EQ(0, std::memcmp(a.alphaPlane.get(), b.alphaPlane.get(), size_t(a.alphaBytes)));
        EXPECT_EQ(0, std::memcmp(a.effectPlane.get(), b.effectPlane.get(), size_t(a.alphaBytes)));
        if (IsTextKind(a.kind)) {
            EXPECT_EQ(0, std::memcmp(a.textBuffer.get(), b.textBuffer.get(), 2 * size_t(a.textLength)));
        } else {
            EXPECT_FALSE(b.textBuffer);
        }
    }
    // Slots that the file does not name must stay unused in a state that was new before the read.
    for (int slot = 0; slot < kMaxLayers; ++slot) {
        if (slot != 3 && slot != 7 && slot != 1 && slot != 39) {
            EXPECT_EQ(back.layers[slot].inUse, 0) << slot;
        }
    }
}

TEST(VqdFormat, EveryFieldAUserCanSetReopensAtItsExtremes) {
    // Each field at the far ends its type can hold: what the reader takes comes back as it
    // was, what it would refuse is written at the reader's nearest limit.
    constexpr int32_t kMax = INT32_MAX, kMin = INT32_MIN;
    // One field's trial: set changes the layer before saving, check looks at the same slot after
    // reopening.
    struct Case {
        std::function<void(LayerRecord&)> set;
        std::function<void(const LayerRecord&)> check;
    };
    // Takes a pointer to member so that one lambda serves all the int32 fields. value is what the
    // state holds when saved and expected is what the reopened file must give: posX set to
    // INT32_MAX must come back as 32767.
    auto same32 = [](int32_t LayerRecord::*field, int32_t value, int32_t expected) {
        return Case{[=](LayerRecord& r) { r.*field = value; },
                    [=](const LayerRecord& r) { EXPECT_EQ(r.*field, expected); }};
    };
    // Two groups are mixed here. Positions, font height, box and tail are brought to -32767 or
    // 32767 and shadow softness to 0 or 255, because the reader refuses a file with values outside
    // these. Fields such as shadowAngle, visible and lineSpacing have no such limit and must come
    // back unchanged, even INT32_MIN.
    std::vector<std::pair<const char*, Case>> named = {
        {"posX high", same32(&LayerRecord::posX, kMax, 32767)},
        {"posX low", same32(&LayerRecord::posX, kMin, -32767)},
        {"posY high", same32(&LayerRecord::posY, kMax, 32767)},
        {"posY low", same32(&LayerRecord::posY, kMin, -32767)},
        {"textX", same32(&LayerRecord::textX, kMax, 32767)},
        {"textY", same32(&LayerRecord::textY, kMin, -32767)},
        {"fontHeight high", same32(&LayerRecord::fontHeight, kMax, 32767)},
        {"fontHeight low", same32(&LayerRecord::fontHeight, kMin, -32767)},
        {"boxWidth", same32(&LayerRecord::boxWidth, kMax, 32767)},
        {"boxHeight", same32(&LayerRecord::boxHeight, kMax, 32767)},
        {"boxX", same32(&LayerRecord::boxX, kMin, -32767)},
        {"boxY", same32(&LayerRecord::boxY, kMax, 32767)},
        {"tailX", same32(&LayerRecord::tailX, kMax, 32767)},
        {"tailY", same32(&LayerRecord::tailY, kMin, -32767)},
        {"shadowSoftness high", same32(&LayerRecord::shadowSoftness, kMax, 255)},
        {"shadowSoftness low", same32(&LayerRecord::shadowSoftness, kMin, 0)},
        {"shadowSoftness 255", same32(&LayerRecord::shadowSoftness, 255, 255)},
        {"shadowAngle high", same32(&LayerRecord::shadowAngle, kMax, kMax)},
        {"shadowAngle low", same32(&LayerRecord::shadowAngle, kMin, kMin)},
        {"visible", same32(&LayerRecord::visible, kMin, kMin)},
        {"lineSpacing", same32(&LayerRecord::lineSpacing, kMax, kMax)},
        {"widthPercent", same32(&LayerRecord::widthPercent, kMin, kMin)},
        {"textFormat", same32(&LayerRecord::textFormat, kMax, kMax)},
        {"shadowSize",
         {[](LayerRecord& r) { r.shadowSize = 255; },
          [](const LayerRecord& r) { EXPECT_EQ(r.shadowSize, 255); }}},
        {"shadowStrength",
         {[](LayerRecord& r) { r.shadowStrength = 255; },
          [](const LayerRecord& r) { EXPECT_EQ(r.shadowStrength, 255); }}},
        {"shadowColour",
         {[](LayerRecord& r) { r.shadowColour = 0xFFFFFFFF; },
          [](const LayerRecord& r) { EXPECT_EQ(r.shadowColour, 0xFFFFFFFFu); }}},
        {"textColour",
         {[](LayerRecord& r) { r.textColour = 0xFFFFFFFF; },
          [](const LayerRecord& r) { EXPECT_EQ(r.textColour, 0xFFFFFFFFu); }}},
        {"transparency",
         {[](LayerRecord& r) { r.transparency = 255; },
          [](const LayerRecord& r) { EXPECT_EQ(r.transparency, 255); }}},
        {"blendMode",
         {[](LayerRecord& r) { r.blendMode = 255; },
          [](const LayerRecord& r) { EXPECT_EQ(r.blendMode, 255); }}},
        {"name",
         {[](LayerRecord& r) { std::fill_n(r.name, LayerRecord::kNameUnits - 1, u'\uFFFF'); },
          [](const LayerRecord& r) {
              // The fill leaves the last unit of the array alone, so the longest name that still
              // has a terminator must survive whole.
              EXPECT_EQ(std::u16string(r.name),
                        std::u16string(LayerRecord::kNameUnits - 1, u'\uFFFF'));
          }}},
        {"fontFace",
         {[](LayerRecord& r) { std::fill_n(r.fontFace, LayerRecord::kFontFaceUnits - 1, u'가'); },
          [](const LayerRecord& r) {
              EXPECT_EQ(std::u16string(r.fontFace),
                        std::u16string(LayerRecord::kFontFaceUnits - 1, u'가'));
          }}},
    };
    ScratchDir dir;
    const std::u16string path = Utf8ToUtf16(dir.File("extreme.vqd"));
    for (const auto& [field, c] : named) {
        // Tried on a raster layer and on a text layer, since the limits must hold for text fields
        // even where the layer has no text. The chosen slot is also the current layer.
        for (const int slot : {2, 5}) {
            SCOPED_TRACE(testing::Message() << field << " on slot " << slot);
            // 350 characters give exactly the 700 limit, so each trial also saves a full text
            // behind the changed record.
            auto state = makeState(4, 3, {{2}, {5, kLayerText, 0, 0, std::u16string(350, u'말')}});
            c.set(state->layers[slot]);
            ASSERT_EQ(WriteVqdAt(path, *state, 2, slot, std::span<const uint8_t>()),
                      VqdStatus::kOk);
            ImageState back;
            int head = -1, current = -1;
            ASSERT_EQ(ReadVqdFile(path, back, head, current), VqdStatus::kOk);
            c.check(back.layers[slot]);
            EXPECT_EQ(back.layers[5].textLength, 700);
        }
    }
}

TEST(VqdReader, OldVersionsReadWithTheirShorterRecords) {
    auto state = makeState(3, 2, {{2, kLayerPicture}, {5, kLayerText, 0, 0, u"abc"}});
    // Values unlike the defaults, so the checks can tell a field that was read from one that was
    // filled in.
    for (int slot : {2, 5}) {
        LayerRecord& r = state->layers[slot];
        r.lineSpacing = 25;
        r.widthPercent = 60;
        r.textFormat = 4;
        r.shadowAngle = 45;
        r.boxX = 8;
    }
    // 36 has the shorter record of the two: its layers get a line spacing of 10, a width of 100
    // percent and text format 0, whereas 362 still brings the 25, 60 and 4 set above.
    for (int version : {36, 362}) {
        SCOPED_TRACE(version);
        Target target;
        ASSERT_EQ(target.read(buildOldFile(version, *state, 2)), VqdStatus::kOk);
        EXPECT_EQ(target.head, 2);
        for (int slot : {2, 5}) {
            const LayerRecord& r = target.state.layers[slot];
            EXPECT_EQ(r.lineSpacing, version == 36 ? 10 : 25);
            EXPECT_EQ(r.widthPercent, version == 36 ? 100 : 60);
            EXPECT_EQ(r.textFormat, version == 36 ? 0 : 4);
            EXPECT_EQ(r.shadowAngle, 0);
            // Box x lies at record offset 432, behind the 396 bytes of a version 362 record, so
            // the 8 set above does not get into the file.
            EXPECT_EQ(r.boxX, 0);
            // The planes follow the record directly, so they match only if the reader took the
            // right record length for the version.
            EXPECT_EQ(0, std::memcmp(r.alphaPlane.get(), state->layers[slot].alphaPlane.get(), 6));
        }
        EXPECT_EQ(std::u16string(target.state.layers[5].textBuffer.get()), u"abc");
    }
}

TEST(VqdReader, AnUnknownVersionGivesTheVersionMessage) {
    auto state = makeState(3, 2, {{0, kLayerPicture}});
    Target target;
    // The line itself parses; just the number is unknown. A line that cannot be parsed gives
    // kBadFile instead, and the two have different messages.
    EXPECT_EQ(target.read(buildOldFile(40, *state, 0)), VqdStatus::kBadVersion);
    EXPECT_TRUE(target.untouched());
    EXPECT_EQ(VqdStatusMessage(VqdStatus::kBadVersion), u"VQD 형식의 버전이 상이함");
    EXPECT_EQ(VqdStatusMessage(VqdStatus::kBadFile), u"해당 파일을 열 수 없습니다.");
    EXPECT_TRUE(VqdStatusMessage(VqdStatus::kCannotOpen).empty());
}

TEST(VqdReader, AMissingFileFailsWithoutAMessage) {
    ImageState state;
    int head = 5, current = 6;
    EXPECT_EQ(ReadVqdFile(u"/nonexistent/x.vqd", state, head, current), VqdStatus::kCannotOpen);
    EXPECT_EQ(head, 5);
}

namespace {

// Two layers on a 3 x 2 canvas, head 0, current 1: the version line "\n41 0 1" (7 bytes),
// the header at 7, the flat picture at 263, slot 0's line at 287 and record at 292, slot 1's
// line "\n 1 4" at 1176 and record at 1181, its planes and 8 text bytes; 2,055 bytes.
std::vector<uint8_t> twoLayerFile() {
    // The directory need only last until the bytes are in memory, and writeToBytes has read them
    // by the time it returns.
    ScratchDir dir;
    auto state = makeState(3, 2, {{0, kLayerPicture}, {1, kLayerText, 0, 0, u"hi"}});
    return writeToBytes(dir, *state, 0, 1);
}

// These offsets hold for twoLayerFile alone. A second digit in the head, the current layer, a slot
// or a text length moves what lies behind it, and so does a different canvas or layer size.
constexpr size_t kHeader = 7;
constexpr size_t kRecord0 = 292;
constexpr size_t kRecord1 = 1181;

// One change to a good file: width bytes of value at offset, lowest byte first, and the status the
// read must then give.
struct Patch {
    const char* what;
    size_t offset;
    int64_t value;
    int width;
    VqdStatus expected;
};

} // namespace

// Each case breaks one rule and leaves the rest of the file valid, so the failure comes from that
// field. The size fields must agree with the layer's width, height and kind. The links must agree
// with the order of the layer lines: slot 0 has to name slot 1 as its next, and slot 1 has to name
// none.
TEST(VqdReader, EachBadFieldFailsTheOpenAndKeepsTheCallersState) {
    const std::vector<uint8_t> good = twoLayerFile();
    // The table's offsets depend on this size, so the test stops here if the layout has moved.
    ASSERT_EQ(good.size(), 2055u);
    // The text cases work on single characters. Changing "41" to "40" gives a number that parses
    // but is unknown, hence the one kBadVersion. A '-' over the blank at 1179 turns "\n 1 4" into
    // "\n 1-4", which reads as slot 1 and length -4. A head of '1' disagrees with the first layer
    // line, which names slot 0.
    const Patch cases[] = {
        {"version 40", 1, '4' | ('0' << 8), 2, VqdStatus::kBadVersion},
        {"version not a number", 2, 'x', 1, VqdStatus::kBadFile},
        {"head is not the first layer", 4, '1', 1, VqdStatus::kBadFile},
        {"canvas width 0", kHeader + 204, 0, 4, VqdStatus::kBadFile},
        {"canvas width 32768", kHeader + 204, 32768, 4, VqdStatus::kBadFile},
        {"canvas height negative", kHeader + 200, -2, 4, VqdStatus::kBadFile},
        {"8 bits per pixel", kHeader + 224, 8, 4, VqdStatus::kBadFile},
        {"palette without entries stored", kHeader + 220, 2, 4, VqdStatus::kBadFile},
        {"flat picture size", kHeader + 228, 23, 4, VqdStatus::kBadFile},
        {"first layer line names slot 1", 289, '1', 1, VqdStatus::kBadFile},
        {"negative text length", 1179, '-', 1, VqdStatus::kBadFile},
        {"layer width 0", kRecord0 + 252, 0, 4, VqdStatus::kBadFile},
        {"layer narrower than the canvas", kRecord0 + 252, 2, 4, VqdStatus::kBadFile},
        {"layer height 40000", kRecord0 + 248, 40000, 4, VqdStatus::kBadFile},
        {"colour size", kRecord0 + 260, 25, 4, VqdStatus::kBadFile},
        {"alpha size", kRecord0 + 256, 7, 4, VqdStatus::kBadFile},
        {"row bytes", kRecord0 + 264, 13, 4, VqdStatus::kBadFile},
        {"text colour plane of 24-bit rows", kRecord1 + 260, 24, 4, VqdStatus::kBadFile},
        {"kind 5", kRecord0 + 208, 5, 1, VqdStatus::kBadFile},
        {"x beyond 32767", kRecord0 + 240, 32768, 4, VqdStatus::kBadFile},
        {"y beyond -32767", kRecord0 + 244, -32768, 4, VqdStatus::kBadFile},
        {"text x", kRecord1 + 272, 1 << 20, 4, VqdStatus::kBadFile},
        {"font height", kRecord1 + 280, -(1 << 20), 4, VqdStatus::kBadFile},
        {"box width", kRecord1 + 400, 1 << 30, 4, VqdStatus::kBadFile},
        {"box x", kRecord1 + 432, 99999, 4, VqdStatus::kBadFile},
        {"tail y", kRecord1 + 444, -99999, 4, VqdStatus::kBadFile},
        {"shadow softness 256", kRecord0 + 224, 256, 4, VqdStatus::kBadFile},
        {"shadow softness negative", kRecord0 + 224, -1, 4, VqdStatus::kBadFile},
        {"has-picture 2", kRecord0 + 4, 2, 4, VqdStatus::kBadFile},
        {"next slot 45", kRecord0 + 212, 45, 2, VqdStatus::kBadFile},
        {"next slot -2", kRecord0 + 212, -2, 2, VqdStatus::kBadFile},
        {"layer links to itself", kRecord0 + 212, 0, 2, VqdStatus::kBadFile},
        {"cycle back to the head", kRecord1 + 212, 0, 2, VqdStatus::kBadFile},
        {"next slot not the following line", kRecord0 + 212, 2, 2, VqdStatus::kBadFile},
    };
    for (const Patch& c : cases) {
        SCOPED_TRACE(c.what);
        // A new copy and a new Target for each case keep one damage from adding to the next.
        std::vector<uint8_t> bad = good;
        patch(bad, c.offset, c.value, c.width);
        Target target;
        EXPECT_EQ(target.read(bad), c.expected);
        EXPECT_TRUE(target.untouched());
    }
}

// Swaps the 7-byte version line for another and keeps the rest of the file. With two numbers only,
// the next character is the '/' of the stored path, so no third number is found. Heads of 40 and
// -1 lie outside the slots 0 to 39, and 99999999999 does not fit a 32-bit int.
TEST(VqdReader, BadVersionLinesFail) {
    const std::vector<uint8_t> good = twoLayerFile();
    const struct {
        const char* line;
        VqdStatus expected;
    } cases[] = {
        {"\n41 40 1", VqdStatus::kBadFile},
        {"\n41 -1 1", VqdStatus::kBadFile},
        {"\n41 0", VqdStatus::kBadFile},
        {"\n99999999999 0 1", VqdStatus::kBadFile},
        {"\n362 0 1", VqdStatus::kBadFile},   // a 396-byte record leaves the rest misread
        {"", VqdStatus::kBadFile},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        // strlen leaves out the terminating zero, which would otherwise stand between the line and
        // the header.
        std::vector<uint8_t> bad(c.line, c.line + std::strlen(c.line));
        bad.insert(bad.end(), good.begin() + 7, good.end());
        Target target;
        EXPECT_EQ(target.read(bad), c.expected);
        EXPECT_TRUE(target.untouched());
    }
}

// Cuts the file at each length from 0 to 2054, so the end falls once inside each part: version
// line, header, flat picture, layer lines, records, planes and text. Losing just the last text
// byte must fail as well.
TEST(VqdReader, EveryShortFileFails) {
    const std::vector<uint8_t> good = twoLayerFile();
    for (size_t length = 0; length < good.size(); ++length) {
        Target target;
        const std::vector<uint8_t> cut(good.begin(), good.begin() + length);
        // ASSERT stops at the first bad length, which the message gives, instead of reporting
        // thousands of them.
        ASSERT_EQ(target.read(cut), VqdStatus::kBadFile) << length;
        ASSERT_TRUE(target.untouched()) << length;
    }
}

TEST(VqdReader, HugeSizesInASmallFileFailBeforeAllocating) {
    std::vector<uint8_t> bad = twoLayerFile();
    // A canvas of 32767 x 8192 is allowed, but its flat picture is not in the file.
    patch(bad, kHeader + 204, 32767, 4);
    patch(bad, kHeader + 200, 8192, 4);
    // The size field has to fit the new canvas, or the read would fail on the mismatch and not on
    // the absent data. A row is 32767 * 3 = 98301 bytes, padded to 98304, and 8192 rows make
    // 805,306,368 bytes, which still fits an int32.
    patch(bad, kHeader + 228, int64_t(98304) * 8192, 4);
    Target target;
    EXPECT_EQ(target.read(bad), VqdStatus::kBadFile);
}

// These fields do not fail the open, because the reader has a value to put in their place: the
// native source type, the raster kind for a floating layer, links and in-use flags from the layer
// order, and a terminator for the name.
TEST(VqdReader, ValuesItCanMendAreMended) {
    const std::vector<uint8_t> good = twoLayerFile();
    std::vector<uint8_t> file = good;
    patch(file, kHeader + 216, 9, 1);              // unknown source type
    patch(file, kRecord0 + 208, kLayerFloating, 1);
    patch(file, kRecord0 + 210, 7, 2);             // previous slot comes from the order
    patch(file, kRecord1 + 210, 9, 2);
    patch(file, kRecord0 + 0, 0, 4);               // in use
    // Fills the 100 units of the name, from record offset 8 up to the kind at 208, and leaves no
    // terminator. The reader keeps 99 of them and makes the last one zero.
    for (int i = 0; i < 100; ++i) patch(file, kRecord0 + 8 + 2 * i, u'가', 2);
    patch(file, 1180, '9', 1);                     // text length 9: 18 bytes that are not there
    // The same target serves both reads: the first one fails and must leave nothing behind that
    // disturbs the second.
    Target target;
    EXPECT_EQ(target.read(file), VqdStatus::kBadFile);
    patch(file, 1180, '4', 1);
    ASSERT_EQ(target.read(file), VqdStatus::kOk);
    EXPECT_EQ(target.state.sourceType, kFormatNative);
    const LayerRecord& r = target.state.layers[0];
    EXPECT_EQ(r.kind, kLayerRaster);
    EXPECT_EQ(r.baseLayer, kNoLayer);
    EXPECT_EQ(r.PrevLayer(), kNoLayer);
    // Slot 1 stored 9 as its previous slot, but its line follows slot 0's, so the order decides.
    EXPECT_EQ(target.state.layers[1].PrevLayer(), 0);
    EXPECT_EQ(r.inUse, 1);
    EXPECT_EQ(r.name[98], u'가');
    EXPECT_EQ(r.name[99], u'\0');
}

TEST(VqdReader, TextLengthsOf700OrMoreCountAs700) {
    ScratchDir dir;
    // 400 characters would give a length of 800, which the 700 limit cuts. The 400 characters
    // still fit the 700 units, with 300 zeros behind them.
    auto state = makeState(3, 2, {{0, kLayerText, 0, 0, std::u16string(400, u'ㄱ')}});
    ASSERT_EQ(state->layers[0].textLength, 700);
    std::vector<uint8_t> file = writeToBytes(dir, *state, 0, 0);
    ASSERT_EQ(textAt(file, 287, 7), "\n 0 700");
    // Replaces the '7' of "700". The line keeps its three digits, so the record and the planes
    // stay where they were.
    file[291] = '9';   // "\n 0 900": 1,400 text bytes are still read
    Target target;
    ASSERT_EQ(target.read(file), VqdStatus::kOk);
    EXPECT_EQ(target.state.layers[0].textLength, 700);
    EXPECT_EQ(target.state.layers[0].textBuffer[399], u'ㄱ');
    EXPECT_EQ(target.state.layers[0].textBuffer[400], u'\0');
}

TEST(VqdWriter, TheFlatPictureHoldsTheCompositesColours) {
    ScratchDir dir;
    auto state = makeState(3, 2, {{0, kLayerPicture}, {1}});
    std::vector<uint8_t> composite(24);
    // The values run from 100 to 123, all different and none equal to the 0xFF of the padding, so
    // a misplaced byte cannot match by chance.
    for (size_t i = 0; i < composite.size(); ++i) composite[i] = static_cast<uint8_t>(100 + i);
    const std::vector<uint8_t> file = writeToBytes(dir, *state, 0, 0, composite);
    ASSERT_GE(file.size(), size_t(263 + 24));
    // Rows of 12 bytes (9 of colour, 3 of padding), bottom row first, the alpha left out.
    for (int y = 0; y < 2; ++y) {
        // Row y of the file is row y of the composite, so the writer does not flip the picture.
        // Pixel (1, 1) starts at composite byte (1 * 3 + 1) * 4 = 16 and at file byte 263 + 12 + 3
        // = 278.
        for (int x = 0; x < 3; ++x)
            for (int c = 0; c < 3; ++c)
                EXPECT_EQ(file[263 + y * 12 + x * 3 + c], composite[(y * 3 + x) * 4 + c])
                    << x << "," << y << " byte " << c;
        for (int pad = 9; pad < 12; ++pad) EXPECT_EQ(file[263 + y * 12 + pad], 0xFF);
    }
}

// Goes through the ways a save can fail on one existing file and checks at the end that its three
// bytes are unchanged. The order runs from states refused by their links or head, through a
// composite of the wrong size, to a failure at the final rename.
TEST(VqdWriter, AFailedSaveKeepsTheOldFile) {
    ScratchDir dir;
    const std::string path = dir.File("old.vqd");
    const std::vector<uint8_t> old = {'o', 'l', 'd'};
    WriteFileBytes(path, old);

    auto broken = makeState(3, 2, {{0, kLayerPicture}, {1}});
    // 45 is outside the slots. The link to 0 further down is a valid slot but leads back to the
    // head, a cycle that a writer following the links could not finish.
    SetNextLink(broken->layers[1], 45);
    EXPECT_EQ(WriteVqdAt(Utf8ToUtf16(path), *broken, 0, 0, std::span<const uint8_t>()),
              VqdStatus::kBadState);
    SetNextLink(broken->layers[1], 0);
    EXPECT_EQ(WriteVqdAt(Utf8ToUtf16(path), *broken, 0, 0, std::span<const uint8_t>()),
              VqdStatus::kBadState);
    EXPECT_EQ(WriteVqdAt(Utf8ToUtf16(path), *broken, 41, 0, std::span<const uint8_t>()),
              VqdStatus::kBadState);

    auto good = makeState(3, 2, {{0, kLayerPicture}});
    // A 3 x 2 composite takes 3 * 2 * 4 = 24 bytes, and 7 is neither that nor the empty span that
    // means no composite.
    const std::vector<uint8_t> wrongSize(7);
    EXPECT_EQ(WriteVqdAt(Utf8ToUtf16(path), *good, 0, 0, wrongSize), VqdStatus::kBadState);
    // Must come directly before the save that is to fail, since it concerns the next rename.
    FailNextRename();
    EXPECT_EQ(WriteVqdAt(Utf8ToUtf16(path), *good, 0, 0, std::span<const uint8_t>()),
              VqdStatus::kWriteFailed);
    EXPECT_EQ(ReadFileBytes(path), old);
    // A single entry shows that the failed saves left no temporary file beside the old one.
    EXPECT_EQ(dir.Entries(), std::vector<std::string>{"old.vqd"});
    EXPECT_EQ(WriteVqdAt(u"/nonexistent/x.vqd", *good, 0, 0, std::span<const uint8_t>()),
              VqdStatus::kCannotOpen);
}

namespace {

// A ten-layer 24-bit stack drawn from a seed: a picture at the bottom, then raster, text and
// balloon layers of the canvas's size or larger at random places, with every blend mode,
// random transparency, hidden layers and shadows.
std::unique_ptr<ImageState> randomSaveStack(unsigned seed, int width, int height) {
    // The hashes in the test below depend on the exact sequence of draws. mt19937 gives the same
    // numbers for a seed on each platform, which the standard distributions do not promise, hence
    // the plain remainder in pick. Adding, dropping or moving a draw changes all later ones and so
    // the expected hashes.
    std::mt19937 rng(seed);
    auto pick = [&rng](int n) { return int(rng() % unsigned(n)); };
    auto state = std::make_unique<ImageState>();
    ZuGrim engine(kFormatBmp);
    // The stack order, bottom first. The slots are mixed so that order and number disagree; the
    // first, 4, is the head that callers must pass.
    const int slots[10] = {4, 0, 9, 17, 1, 33, 2, 39, 12, 6};
    for (int k = 0; k < 10; ++k) {
        const int slot = slots[k];
        LayerStack::InitArgs a;
        a.slot = slot;
        a.canvasWidth = width;
        a.canvasHeight = height;
        a.width = k == 0 ? width : width + pick(9);
        a.height = k == 0 ? height : height + pick(7);
        // x runs from -6 to 6 and y from -5 to 5, while a layer is at most 8 wider and 6 taller
        // than the canvas. Some layers therefore hang over an edge and some leave part of the
        // canvas uncovered.
        a.x = k == 0 ? 0 : pick(13) - 6;
        a.y = k == 0 ? 0 : pick(11) - 5;
        // Layers 1, 5 and 9 are text, 3 and 7 are balloons, and 2, 4, 6 and 8 are raster.
        a.kind = k == 0 ? kLayerPicture
                        : (k % 4 == 1   ? kLayerText
                           : k % 4 == 3 ? kLayerBalloon
                                        : kLayerRaster);
        a.hasPicture = k == 0;
        EXPECT_TRUE(LayerStack(*state, slots[0]).InitLayer(a));
        LayerRecord& r = state->layers[slot];
        r.inUse = 1;
        // && skips the draw for the picture, so the bottom layer is visible and uses up no number.
        r.visible = (k > 0 && pick(5) == 0) ? 0 : 1;
        SetPrevLink(r, static_cast<int16_t>(k == 0 ? kNoLayer : slots[k - 1]));
        SetNextLink(r, static_cast<int16_t>(k == 9 ? kNoLayer : slots[k + 1]));
        // Each of the modes 1 to 9 appears on exactly one layer, and the picture has mode 0.
        r.blendMode = static_cast<uint8_t>(k == 0 ? 0 : k);
        // About a third of the upper layers get 0 outright and the others a value from 0 to 255.
        // The second draw happens only in the latter case.
        r.transparency = static_cast<uint8_t>(k == 0 ? 0 : pick(3) == 0 ? 0 : pick(256));
        for (int32_t i = 0; i < r.colourBytes; ++i)
            r.colourRows[i] = uint8_t(rng());
        // About a quarter of the bytes are 0, a quarter 255 and the rest arbitrary, so both ends
        // of the alpha range are common and not left to chance.
        for (int32_t i = 0; i < r.alphaBytes; ++i) {
            const int p = pick(4);
            r.alphaPlane[i] = p == 0 ? 0 : p == 1 ? 255 : uint8_t(rng());
        }
        if (IsTextKind(r.kind)) {
            r.textColour = rng() & 0xFFFFFF;
            const std::u16string text =
                u"가을 하늘 " + Utf8ToUtf16(std::to_string(seed + unsigned(k)));
            // Unlike in makeState, the length is the plain character count, so these texts are
            // stored without zeros behind them.
            r.textLength = int(text.size());
            r.textBuffer = std::make_unique<char16_t[]>(text.size());
            std::copy(text.begin(), text.end(), r.textBuffer.get());
        }
        // About a third of the upper layers get a shadow. The effect mask is built after the alpha
        // plane has been filled and with the size and angle just stored in the record, so the
        // saved plane and fields belong together.
        if (k > 0 && pick(3) == 0) {
            r.shadowSize = uint8_t(1 + pick(6));
            r.shadowStrength = uint8_t(pick(101));
            r.shadowSoftness = pick(256);
            r.shadowAngle = pick(360);
            r.shadowColour = rng() & 0xFFFFFF;
            EXPECT_TRUE(engine.BuildLayerEffectMask(*state, slot, r.shadowSize, r.shadowAngle));
        }
    }
    return state;
}

// 64-bit FNV-1a: the byte is mixed in before the multiplication, and the unsigned product wraps
// modulo 2^64 by design. Order matters, so two swapped bytes change the result as a rule.
uint64_t fnv1a(const std::vector<uint8_t>& bytes) {
    uint64_t h = 14695981039346656037ull;
    for (uint8_t b : bytes)
        h = (h ^ b) * 1099511628211ull;
    return h;
}

// The file of a stack as the document saves it: its composite made, then every layer.
std::vector<uint8_t> savedBytes(const ImageState& state, int head, int current) {
    // Renders the composite first because the writer takes it as input for the flat picture.
    ZuGrim engine(kFormatBmp);
    std::vector<uint8_t> composite;
    EXPECT_TRUE(engine.RenderSavePicture(state, head, -1, head, composite));
    const FileStream scratch(std::tmpfile());
    FILE* stream = scratch.Get();
    EXPECT_NE(stream, nullptr);
    if (!stream) return {};
    // Writes to a stream under a fixed path. The writer stores the path in the header, so a
    // scratch directory's name would make the hash differ from run to run.
    EXPECT_EQ(WriteVqdStream(stream, u"/pictures/saved.vqd", state, head, current, composite),
              VqdStatus::kOk);
    // The writer leaves the position at the end of what it wrote, so ftell gives the file's size.
    std::vector<uint8_t> bytes(size_t(std::ftell(stream)));
    // Goes back to the start, which C also demands between writing and reading on the same stream.
    std::rewind(stream);
    EXPECT_EQ(std::fread(bytes.data(), 1, bytes.size(), stream), bytes.size());
    return bytes;
}

} // namespace

// Saving stays byte for byte what it has always written: the composite of every blend mode,
// transparency, shadow, hidden and text layer, the records and the planes.
TEST(VqdWriter, RandomStacksSaveTheBytesTheyAlwaysHave) {
    // Each hash covers the whole file. A mismatch can come from the drawing of the stack, the
    // rendering or the writer, and the byte count in the message helps tell a changed layout from
    // changed contents.
    const struct {
        unsigned seed;
        int width, height;
        uint64_t bytes;
    } cases[] = {
        {1, 97, 61, 17589102431115362303ull},
        {2, 40, 33, 5771869940515289584ull},
        {3, 131, 17, 3587523486878897494ull},
        {4, 67, 1100, 10914451989968634437ull},
    };
    for (const auto& c : cases) {
        const auto state = randomSaveStack(c.seed, c.width, c.height);
        // 4 is the bottom layer of randomSaveStack, and 17 is a balloon layer in fourth place.
        const std::vector<uint8_t> bytes = savedBytes(*state, 4, 17);
        EXPECT_EQ(fnv1a(bytes), c.bytes) << "seed " << c.seed << ", " << bytes.size() << " bytes";
        Target back;
        EXPECT_EQ(back.read(bytes), VqdStatus::kOk) << "seed " << c.seed;
    }
}

// The reader takes its planes unfilled and makes one mask at the end: what it gives must
// be what building each layer in turn gives, the planes the file's and the mask the last
// layer's, all ones.
TEST(VqdReader, ReadsThePlanesWholeAndLeavesTheLastLayersMask) {
    ScratchDir dir;
    // In the second case the last layer is larger than the canvas, 9 x 7 against 5 x 4, and in the
    // third an earlier layer is the larger one. A mask sized by the canvas or by the largest layer
    // would fail one of them.
    const struct {
        const char* name;
        std::vector<LayerPlan> plans;
    } cases[] = {{"one layer", {{0, kLayerPicture}}},
                 {"larger last", {{2, kLayerPicture}, {5, kLayerRaster, 9, 7}}},
                 {"text last", {{4, kLayerPicture, 8, 6}, {1}, {6, kLayerText, 0, 0, u"글"}}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto state = makeState(5, 4, c.plans);
        const std::string path = dir.File("planes.vqd");
        const int head = c.plans.front().slot;
        ASSERT_EQ(WriteVqdAt(Utf8ToUtf16(path), *state, head, head, std::span<const uint8_t>()),
                  VqdStatus::kOk);
        ImageState back;
        int backHead = -1, current = -1;
        ASSERT_EQ(ReadVqdFile(Utf8ToUtf16(path), back, backHead, current), VqdStatus::kOk);
        for (const LayerPlan& p : c.plans) {
            const LayerRecord& a = state->layers[p.slot];
            const LayerRecord& b = back.layers[p.slot];
            // Equal sizes are asserted first, so the comparisons below stay inside both planes.
            ASSERT_EQ(b.colourBytes, a.colourBytes);
            ASSERT_EQ(b.alphaBytes, a.alphaBytes);
            EXPECT_EQ(0, std::memcmp(b.colourRows.get(), a.colourRows.get(), size_t(a.colourBytes)));
            EXPECT_EQ(0, std::memcmp(b.alphaPlane.get(), a.alphaPlane.get(), size_t(a.alphaBytes)));
            EXPECT_EQ(0, std::memcmp(b.effectPlane.get(), a.effectPlane.get(), size_t(a.alphaBytes)));
        }
        // makeState built its layers in file order, so its mask is the one to expect.
        const LayerRecord& last = state->layers[c.plans.back().slot];
        ASSERT_EQ(back.maskBytes, last.alphaBytes);
        EXPECT_EQ(back.maskWidth, state->maskWidth);
        EXPECT_EQ(back.maskHeight, state->maskHeight);
        EXPECT_EQ(back.maskX, state->maskX);
        EXPECT_EQ(back.maskY, state->maskY);
        ASSERT_TRUE(back.selectionMask);
        // Compares the contents too, since a mask allocated at the right size but left unfilled
        // would pass the checks above.
        EXPECT_EQ(std::vector<uint8_t>(back.selectionMask.get(), back.selectionMask.get() + back.maskBytes),
                  std::vector<uint8_t>(size_t(back.maskBytes), 1));
        EXPECT_EQ(back.workSize, state->workSize);
    }
}
