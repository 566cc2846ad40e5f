/*
 * Checks how a layer becomes a packed DIB block (header, optional masks and palette, then pixel
 * rows) and how such a block becomes a picture again. One helper fills slot 0 with bytes that tell
 * their place, another writes DIBs field by field, so copied bytes can be compared with a formula.
 * The horizontal resolution field doubles as a mark: blocks made from a layer carry -2 (32-bit
 * with alpha) or -3 (no alpha in the pixels), and the reader hands the value back. A refused block
 * must leave the picture and the outputs as they were.
 */
#include "TestSupport.h"
#include "image/LayerStack.h"
#include "image/ZuGrim.h"
#include "platform/ByteOrder.h"
#include "platform/Prompter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Takes the place of a message box: it stores each text and answers OK at once, so a test can
// count the messages and compare their wording.
class ScriptedPrompter : public Prompter {
public:
    Answer ShowMessage(std::u16string_view text, Buttons) override {
        // Builds an owning string from the view, so the text can still be read after the caller's
        // buffer is gone.
        messages.emplace_back(text);
        return kAnswerOk;
    }
    std::vector<std::u16string> messages;
};

// A layer of width x height at the canvas size whose pixels and alpha tell their place.
void makeLayer(ImageState& s, int width, int height, int bits = 24, uint8_t kind = kLayerRaster) {
    LayerStack::InitArgs a;
    a.slot = 0;
    a.width = width;
    a.height = height;
    a.bitsPerPixel = bits;
    // Depths up to 8 bits get a full palette, 16 entries at 4 bits; deeper layers get none.
    a.paletteEntries = bits <= 8 ? 1 << bits : 0;
    a.paletteMode = 1;
    a.kind = kind;
    // A fatal assertion in a helper returns from the helper only, so the calling test runs on
    // after a failure here.
    ASSERT_TRUE(LayerStack(s, 0).InitLayer(a));
    LayerRecord& r = s.layers[0];
    for (int y = 0; y < height; ++y) {
        // Covers the padding bytes of the row too. Values wrap at 256: row 41 starts with 41 x 31
        // = 1271, stored as 247.
        for (int i = 0; i < r.rowBytes; ++i)
            r.colourRows[y * r.rowBytes + i] = static_cast<uint8_t>(y * 31 + i);
        for (int x = 0; x < width; ++x)
            r.alphaPlane[y * width + x] = static_cast<uint8_t>(x * 3 + y);
    }
    // Green runs against blue, so swapped channels show up: entry 7 is blue 7, green 248, red 3.
    for (int i = 0; i < a.paletteEntries; ++i)
        s.palette[i] = RgbQuad{uint8_t(i), uint8_t(255 - i), uint8_t(i / 2), 0};
}

// A packed DIB as another program would write it.
ByteWriter foreignDib(int width, int height, int bits, uint32_t headerBytes = 40,
                      uint32_t compression = 0, int32_t xPels = 3780, uint32_t clrUsed = 0) {
    // The tests patch these fields by offset: size 0, width 4, height 8, planes 12, bit count 14,
    // compression 16, horizontal resolution 24, colours used 32.
    ByteWriter w;
    w.U32(headerBytes).U32(static_cast<uint32_t>(width)).U32(static_cast<uint32_t>(height));
    w.U16(1).U16(static_cast<uint32_t>(bits)).U32(compression).U32(0);
    w.U32(static_cast<uint32_t>(xPels)).U32(3780).U32(clrUsed).U32(0);
    // The three masks start at offset 40 either way: behind a 40-byte header with bit fields, or
    // inside a longer header, which has room for them even when uncompressed.
    if (headerBytes > 40 || compression == kBiBitfields)
        w.U32(0x00FF0000).U32(0x0000FF00).U32(0x000000FF);
    if (headerBytes > 52) w.U32(0xFF000000);
    // 40 bytes of fields, 12 of colour masks and 4 of alpha mask make 56; a 108-byte header needs
    // 52 more.
    if (headerBytes > 56) w.Zeros(headerBytes - 56);
    // A count of 0 means the full palette up to 8 bits and none above. Any other count is written
    // at every depth, so a 24-bit block can carry a palette its pixels don't use.
    const uint32_t entries = clrUsed ? clrUsed : (bits <= 8 ? 1u << bits : 0);
    for (uint32_t i = 0; i < entries; ++i)
        w.U8(i).U8(i).U8(i).U8(0);
    const int rowBytes = ZuGrim::CalcRowBytes(bits, width);
    for (int y = 0; y < height; ++y)
        for (int i = 0; i < rowBytes; ++i)
            w.U8(static_cast<uint32_t>(y * 7 + i));
    return w;
}

} // namespace

// The size is 40 + 120 x 80 x 4 = 38440 with no palette. First, middle and last rows and columns
// are sampled, which catches a wrong stride as well as a wrong start.
TEST(LayerToClipboard, WholeLayerIsThirtyTwoBitWithAlpha) {
    ImageState s;
    makeLayer(s, 120, 80);
    const auto block = ZuGrim::LayerToClipboardAll(s, 0, nullptr);
    ASSERT_EQ(block.size(), 38440u);
    const auto head = BitmapInfoHeader::Load(block.data());
    EXPECT_EQ(head.biBitCount, 32);
    EXPECT_EQ(head.biXPelsPerMeter, -2);
    EXPECT_EQ(head.biYPelsPerMeter, 2835);
    const LayerRecord& r = s.layers[0];
    for (int y : {0, 41, 79})
        for (int x : {0, 60, 119}) {
            const uint8_t* p = &block[40 + (y * 120 + x) * 4];
            EXPECT_EQ(p[0], r.colourRows[y * r.rowBytes + x * 3]);
            EXPECT_EQ(p[2], r.colourRows[y * r.rowBytes + x * 3 + 2]);
            EXPECT_EQ(p[3], r.alphaPlane[y * 120 + x]);
        }
}

// Both corners are inclusive, so {0, 0, 0, 0} is a single pixel and {0, 0, 39, 29} the whole
// layer.
TEST(LayerToClipboard, RectangleIsExactlyItsPixels) {
    ImageState s;
    makeLayer(s, 40, 30);
    const LayerRecord& r = s.layers[0];
    struct Case {
        int left, top, right, bottom;
    };
    const Case cases[] = {{10, 10, 19, 14}, {30, 25, 39, 29}, {0, 0, 0, 0}, {0, 0, 39, 29}};
    for (const Case& c : cases) {
        const auto block =
            ZuGrim::LayerToClipboard(s, 0, nullptr, c.left, c.top, c.right, c.bottom);
        const int w = c.right - c.left + 1, h = c.bottom - c.top + 1;
        const int rowBytes = ZuGrim::CalcRowBytes(24, w);
        ASSERT_EQ(block.size(), size_t(40 + rowBytes * h)) << c.left << "," << c.top;
        const auto head = BitmapInfoHeader::Load(block.data());
        EXPECT_EQ(head.biWidth, w);
        EXPECT_EQ(head.biHeight, h);
        EXPECT_EQ(head.biBitCount, 24);
        EXPECT_EQ(head.biXPelsPerMeter, -3);
        for (int y = 0; y < h; ++y) {
            for (int i = 0; i < w * 3; ++i)
                ASSERT_EQ(block[40 + y * rowBytes + i],
                          r.colourRows[(c.top + y) * r.rowBytes + c.left * 3 + i]);
            // Padding must be zero rather than the neighbouring pixels of the layer, which would
            // otherwise leak into the block.
            for (int i = w * 3; i < rowBytes; ++i)
                ASSERT_EQ(block[40 + y * rowBytes + i], 0);
        }
    }
    // 10 pixels take 30 bytes, padded to 32; five rows and the header make 40 + 5 x 32 = 200.
    EXPECT_EQ(ZuGrim::LayerToClipboard(s, 0, nullptr, 10, 10, 19, 14).size(), 200u);
}

// On a 40 x 30 layer the last valid column is 39 and the last row 29, so 40 and 30 are one too
// far. A right edge left of the left edge and a slot that was not set up also give an empty block.
TEST(LayerToClipboard, RefusesRectanglesOutsideTheLayer) {
    ImageState s;
    makeLayer(s, 40, 30);
    EXPECT_TRUE(ZuGrim::LayerToClipboard(s, 0, nullptr, 35, 0, 40, 5).empty());
    EXPECT_TRUE(ZuGrim::LayerToClipboard(s, 0, nullptr, 0, 28, 5, 30).empty());
    EXPECT_TRUE(ZuGrim::LayerToClipboard(s, 0, nullptr, 5, 5, 4, 6).empty());
    EXPECT_TRUE(ZuGrim::LayerToClipboardAll(s, 1, nullptr).empty());
    EXPECT_TRUE(ZuGrim::LayerToClipboardAll(s, 40, nullptr).empty());
}

TEST(LayerToClipboard, TextLayersCarryTheirColour) {
    ImageState s;
    makeLayer(s, 25, 12, 24, kLayerText);
    // Every pixel of a text layer takes this one colour, stored as blue 50, green 100, red 200;
    // only alpha varies from pixel to pixel.
    s.layers[0].textColour = MakeRgbValue(200, 100, 50);
    const auto whole = ZuGrim::LayerToClipboardAll(s, 0, nullptr);
    ASSERT_EQ(whole.size(), size_t(40 + 25 * 12 * 4));
    const uint8_t* p = &whole[40 + (11 * 25 + 24) * 4];
    EXPECT_EQ(p[0], 50);
    EXPECT_EQ(p[1], 100);
    EXPECT_EQ(p[2], 200);
    EXPECT_EQ(p[3], s.layers[0].alphaPlane[11 * 25 + 24]);

    const auto rect = ZuGrim::LayerToClipboard(s, 0, nullptr, 15, 7, 24, 11);
    ASSERT_EQ(rect.size(), 200u);
    // The rectangle is 10 x 5, so its last pixel starts at byte 27 of the fifth 32-byte row, and
    // byte 30 is the first padding byte.
    EXPECT_EQ(rect[40 + 4 * 32 + 27], 50);
    EXPECT_EQ(rect[40 + 4 * 32 + 29], 200);
    EXPECT_EQ(rect[40 + 4 * 32 + 30], 0);
}

// An indexed block has no room for alpha, so it comes back in a separate vector, one byte per
// pixel without row padding: 13 x 5 = 65.
TEST(LayerToClipboard, IndexedLayerKeepsPaletteAndHandsOverAlpha) {
    ImageState s;
    makeLayer(s, 13, 5, 4);
    std::vector<uint8_t> alpha;
    const auto block = ZuGrim::LayerToClipboardAll(s, 0, &alpha);
    const int rowBytes = ZuGrim::CalcRowBytes(4, 13);
    ASSERT_EQ(block.size(), size_t(40 + 16 * 4 + rowBytes * 5));
    const auto head = BitmapInfoHeader::Load(block.data());
    EXPECT_EQ(head.biClrUsed, 16u);
    EXPECT_EQ(head.biXPelsPerMeter, -3);
    EXPECT_EQ(block[40 + 4 * 7 + 1], 255 - 7);
    ASSERT_EQ(alpha.size(), 65u);
    EXPECT_EQ(alpha[64], s.layers[0].alphaPlane[64]);
    ZuGrim picture(kFormatBmp);
    int32_t mark = 0;
    // Reads the block back with the check on: a 4-bit depth passes because the block carries the
    // mark -3.
    ASSERT_TRUE(picture.CreateFromDibHandle(nullptr, block.data(), block.size(), &mark, true));
    for (int x = 0; x < 13; ++x)
        EXPECT_EQ(picture.GetPixelIndex(x, 3), ZuGrim::GetLayerPixelIndex(s, 0, x, 3));
}

TEST(CreateFromDib, OwnBlockRoundTrip) {
    ImageState s;
    makeLayer(s, 31, 9);
    const auto block = ZuGrim::LayerToClipboardAll(s, 0, nullptr);
    ZuGrim picture(kFormatBmp);
    BitmapInfoHeader head;
    int32_t mark = 0;
    ASSERT_TRUE(picture.CreateFromDibHandle(&head, block.data(), block.size(), &mark, true));
    EXPECT_EQ(mark, -2);
    EXPECT_EQ(head.biXPelsPerMeter, -2);
    EXPECT_EQ(picture.GetWidth(), 31);
    EXPECT_EQ(picture.GetBpp(), 32);
    // Compares the whole block, so header, mark and alpha must all survive unchanged, not just the
    // colours.
    const std::vector<uint8_t> copy(picture.GetDib(), picture.GetDib() + picture.GetBlockSize());
    EXPECT_EQ(copy, block);
}

// With the check on, the refusal is shown through the prompter and kept as the last error, both
// naming the block's depth of 16. With it off the block is still refused, but silently: the
// message count stays at 1.
TEST(CreateFromDib, ForeignDepthIsRefusedWithAMessageWhenChecked) {
    const auto dib = foreignDib(6, 4, 16).Data();
    ZuGrim picture(3, 3, 24, kFormatBmp);
    ScriptedPrompter prompter;
    int32_t mark = 99;
    EXPECT_FALSE(
        picture.CreateFromDibHandle(nullptr, dib.data(), dib.size(), &mark, true, &prompter));
    ASSERT_EQ(prompter.messages.size(), 1u);
    EXPECT_EQ(prompter.messages[0],
              u"디스플레이 설정이 32비트 True Color 인지 확인 (현재 16 비트)");
    EXPECT_EQ(std::string(picture.GetLastError()),
              "디스플레이 설정이 32비트 True Color 인지 확인 (현재 16 비트)");
    EXPECT_EQ(mark, 99);
    EXPECT_EQ(picture.GetWidth(), 3);
    // Unchecked, the scanner's path, a 16-bit block is still not a picture we read.
    EXPECT_FALSE(
        picture.CreateFromDibHandle(nullptr, dib.data(), dib.size(), &mark, false, &prompter));
    EXPECT_EQ(prompter.messages.size(), 1u);
}

TEST(CreateFromDib, ForeignBlocksOfEveryAcceptedLayout) {
    struct Case {
        const char* what;
        int bits;
        uint32_t headerBytes, compression, clrUsed;
        bool check;
    };
    const Case cases[] = {
        {"24-bit", 24, 40, 0, 0, true},
        {"32-bit", 32, 40, 0, 0, true},
        {"bit fields after the header", 32, 40, 3, 0, true},
        {"V3 header with masks", 32, 56, 3, 0, true},
        {"V4 header", 24, 108, 0, 0, true},
        {"V5 header", 32, 124, 3, 0, true},
        {"8-bit scanned", 8, 40, 0, 0, false},
        {"8-bit with a short palette", 8, 40, 0, 5, false},
        {"1-bit scanned", 1, 124, 0, 0, false},
        {"24-bit with a palette", 24, 40, 0, 3, true},
    };
    for (const Case& c : cases) {
        const auto dib =
            foreignDib(7, 3, c.bits, c.headerBytes, c.compression, 3780, c.clrUsed).Data();
        ZuGrim picture(kFormatBmp);
        int32_t mark = 0;
        ASSERT_TRUE(picture.CreateFromDibHandle(nullptr, dib.data(), dib.size(), &mark, c.check))
            << c.what;
        EXPECT_EQ(mark, 3780) << c.what;
        // 3780 pixels per metre x 0.0254 is 96.01, which gives 96 dpi.
        EXPECT_EQ(picture.m_nXDpi, 96) << c.what;
        EXPECT_EQ(picture.GetBpp(), c.bits) << c.what;
        const int rowBytes = ZuGrim::CalcRowBytes(c.bits, 7);
        // The rows start after the header, the masks and the palette.
        for (int y = 0; y < 3; ++y)
            EXPECT_EQ(picture.m_pBits[y * rowBytes + 1], uint8_t(y * 7 + 1)) << c.what;
        if (c.bits == 8) {
            EXPECT_EQ(picture.GetPaletteEntry(4) & 0xFF, 4u) << c.what;
            // With a palette of five, entries 0 to 4 come from the block and entry 5 must read as
            // black, not as the pixel bytes that follow the palette.
            EXPECT_EQ(picture.GetPaletteEntry(5), c.clrUsed ? 0u : 0x00050505u) << c.what;
        }
    }
}

TEST(CreateFromDib, BadBlocksAreRefusedAndChangeNothing) {
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    std::vector<Case> cases;
    // Takes the block by value, so the source stays intact and calls can be nested. Width 2 is for
    // the 16-bit fields, planes and bit count; a 4-byte store there would overwrite the
    // neighbouring field.
    auto patched = [](std::vector<uint8_t> bytes, size_t offset, uint32_t value, int width = 4) {
        if (width == 2)
            StoreLE16(&bytes[offset], static_cast<uint16_t>(value));
        else
            StoreLE32(&bytes[offset], value);
        return bytes;
    };
    cases.push_back({"header size 64", patched(foreignDib(5, 5, 24).Data(), 0, 64)});
    cases.push_back({"header size 12", patched(foreignDib(5, 5, 24).Data(), 0, 12)});
    cases.push_back({"2 planes", patched(foreignDib(5, 5, 24).Data(), 12, 2, 2)});
    cases.push_back({"RLE8", patched(foreignDib(5, 5, 8).Data(), 16, 1)});
    cases.push_back({"bit fields at 24 bits", foreignDib(5, 5, 24, 40, 3).Data()});
    // Only the red mask is changed; one mask out of place is enough for a refusal.
    cases.push_back({"5-6-5 masks", patched(foreignDib(5, 5, 32, 40, 3).Data(), 40, 0xF800)});
    cases.push_back({"top-down", patched(foreignDib(5, 5, 24).Data(), 8, uint32_t(-5))});
    cases.push_back({"width 0", patched(foreignDib(5, 5, 24).Data(), 4, 0)});
    cases.push_back({"width 32768", patched(foreignDib(5, 5, 24).Data(), 4, 32768)});
    // 16384 x 16385 is 2^28 + 16384 pixels.
    cases.push_back({"2^28 pixels and one row",
                     patched(patched(foreignDib(5, 5, 24).Data(), 4, 16384), 8, 16385)});
    cases.push_back({"257 colours", patched(foreignDib(5, 5, 8).Data(), 32, 257)});
    cases.push_back({"3 colours at 1 bit", patched(foreignDib(5, 5, 1).Data(), 32, 3)});
    cases.push_back(
        {"huge palette at 24 bits", patched(foreignDib(5, 5, 24).Data(), 32, 0x7FFFFFFF)});
    // These two carry the mark -3, which must not excuse a depth that cannot be read.
    cases.push_back({"bit count 0", patched(foreignDib(5, 5, 24, 40, 0, -3).Data(), 14, 0, 2)});
    cases.push_back({"bit count 2", patched(foreignDib(5, 5, 24, 40, 0, -3).Data(), 14, 2, 2)});
    auto full = foreignDib(9, 4, 8).Data();
    // The full block is 40 + 1024 + 4 x 12 = 1112 bytes. The cuts leave nothing, part of the
    // header, header and palette without pixels, and all but the last byte.
    for (size_t cut : {size_t(0), size_t(20), size_t(39), size_t(40 + 1024), full.size() - 1})
        cases.push_back({"truncated", std::vector<uint8_t>(full.begin(), full.begin() + cut)});
    auto v5 = foreignDib(9, 4, 32, 124, 3).Data();
    cases.push_back({"truncated V5", std::vector<uint8_t>(v5.begin(), v5.end() - 1)});
    auto fields = foreignDib(9, 4, 32, 40, 3).Data();
    // 48 bytes hold the header and two of the three masks.
    cases.push_back({"truncated masks", std::vector<uint8_t>(fields.begin(), fields.begin() + 48)});

    for (const Case& c : cases) {
        ZuGrim picture(3, 2, 24, kFormatBmp);
        // Sentinel values in the pixels, the mark and the header show whether a refused block
        // wrote anything before it was turned down.
        picture.m_pBits[0] = 42;
        int32_t mark = 7;
        BitmapInfoHeader head;
        head.biWidth = 123;
        EXPECT_FALSE(
            picture.CreateFromDibHandle(&head, c.bytes.data(), c.bytes.size(), &mark, false))
            << c.what;
        EXPECT_EQ(mark, 7) << c.what;
        EXPECT_EQ(head.biWidth, 123) << c.what;
        EXPECT_EQ(picture.GetWidth(), 3) << c.what;
        EXPECT_EQ(picture.m_pBits[0], 42) << c.what;
    }
    ZuGrim picture(kFormatBmp);
    EXPECT_FALSE(picture.CreateFromDibHandle(nullptr, nullptr, 100, nullptr, true));
}

// An 8-bit block passes the check thanks to its mark. The mark must stay in both the header member
// and the packed bytes, where offset 24 is the horizontal resolution.
TEST(CreateFromDib, OwnMarksAreAcceptedAtAnyDepthAndKept) {
    const auto dib = foreignDib(5, 2, 8, 40, 0, -3).Data();
    ZuGrim picture(kFormatBmp);
    int32_t mark = 0;
    ASSERT_TRUE(picture.CreateFromDibHandle(nullptr, dib.data(), dib.size(), &mark, true));
    EXPECT_EQ(mark, -3);
    EXPECT_EQ(picture.m_head.biXPelsPerMeter, -3);
    EXPECT_EQ(LoadLE32Signed(picture.GetDib() + 24), -3);
}

TEST(SelectionMaskCopy, SoftnessOnlyWhereOpaqueAndSelected) {
    ImageState s;
    makeLayer(s, 12, 12);
    LayerRecord& r = s.layers[0];
    // The pattern from the helper is mostly not opaque, and softness is given only where alpha is
    // exactly 255.
    std::fill(r.alphaPlane.get(), r.alphaPlane.get() + 144, uint8_t(255));
    r.alphaPlane[5 * 12 + 5] = 254;
    r.alphaPlane[5 * 12 + 6] = 0;
    s.selectionMask[6 * 12 + 6] = 0;
    // The 0xEE fill makes any byte that the copy skips stand out from a written 0 or 255.
    std::vector<uint8_t> out(4 * 3, 0xEE);
    ZuGrim::CopySelectionMask(s, 0, out.data(), 4, 3, 4, 5, 1);
    // Row y = 5: x 4..7; row 6; row 7.
    EXPECT_EQ(out[0], 255);
    EXPECT_EQ(out[1], 0);       // alpha 254
    EXPECT_EQ(out[2], 0);       // alpha 0
    EXPECT_EQ(out[4 + 2], 0);   // not selected
    EXPECT_EQ(out[4 + 1], 255); // (8 - 2) x 256 / 2, capped
    EXPECT_EQ(out[8 + 3], 255);
    // Outside the mask the copy writes 0 and reads nothing.
    std::vector<uint8_t> edge(3 * 3, 0xEE);
    // The copy starts at the layer's last pixel (11, 11), so only the first output byte lies on
    // the layer; the others must be written as 0.
    ZuGrim::CopySelectionMask(s, 0, edge.data(), 3, 3, 11, 11, 1);
    EXPECT_EQ(edge[0], 255); // 4 of 9: (4 - 2) x 256 / 2, capped
    EXPECT_EQ(edge[1], 0);
    EXPECT_EQ(edge[8], 0);
}

// The raw value would be about 54 million dpi, so the dpi is capped at 200000 while the mark is
// returned as it came. The stored resolution must stay positive, since a wrapped negative one
// could pass for an own mark.
TEST(CreateFromDib, AbsurdResolutionsStayInRange) {
    const auto dib = foreignDib(3, 2, 24, 40, 0, 0x7FFFFFFE).Data();
    ZuGrim picture(kFormatBmp);
    int32_t mark = 0;
    ASSERT_TRUE(picture.CreateFromDibHandle(nullptr, dib.data(), dib.size(), &mark, true));
    EXPECT_EQ(mark, 0x7FFFFFFE);
    EXPECT_EQ(picture.m_nXDpi, 200000);
    EXPECT_GT(picture.m_head.biXPelsPerMeter, 0);
}
