/*
 * Writes PSD files byte by byte and checks what the reader makes of them: result codes, colours,
 * resolution and reduced previews. A Psd describes a picture, psdBytes lays it out as header,
 * three length-prefixed sections and image data, and loadBytes runs the reader over the result.
 * Tests that need broken or unusual data either cut and patch those bytes or write the file
 * directly with BigEndianWriter. The reader is questioned after loading, and a cover size has to
 * be set on it before loading.
 */
#include "image/codecs/PsdReader.h"

#include "image/ZuGrim.h"
#include "platform/Utf.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <set>

#include <string>
#include <vector>

namespace {

// Collects bytes with the high byte first, the order PSD uses. Calls return the writer so that
// fields can be chained in file order.
class BigEndianWriter {
public:
    BigEndianWriter& U8(uint32_t v) {
        // The cast keeps the low 8 bits, which is why the wider writers can pass shifted values
        // without masking: U16(0x012C) stores 0x01 and 0x2C.
        m_bytes.push_back(static_cast<uint8_t>(v));
        return *this;
    }
    BigEndianWriter& U16(uint32_t v) { return U8(v >> 8).U8(v); }
    BigEndianWriter& U32(uint32_t v) { return U16(v >> 16).U16(v); }
    BigEndianWriter& Bytes(const std::vector<uint8_t>& v) {
        m_bytes.insert(m_bytes.end(), v.begin(), v.end());
        return *this;
    }
    // The terminating zero is not written, so a four-letter signature takes four bytes.
    BigEndianWriter& Text(const char* s) {
        while (*s) U8(static_cast<uint8_t>(*s++));
        return *this;
    }
    std::vector<uint8_t>& Data() { return m_bytes; }

private:
    std::vector<uint8_t> m_bytes;
};

// The two zero bytes after the id are an empty name, padded to an even length.
std::vector<uint8_t> resource(int id, const std::vector<uint8_t>& data) {
    BigEndianWriter w;
    w.Text("8BIM").U16(id).U8(0).U8(0).U32(static_cast<uint32_t>(data.size())).Bytes(data);
    // The pad byte is not counted in the size field: three data bytes are announced as 3 but take
    // 4, making the whole resource 16 bytes.
    if (data.size() % 2) w.U8(0);
    return w.Data();
}

std::vector<uint8_t> resolutionResource(int hdpi, int vdpi) {
    BigEndianWriter w;
    // Resolutions are fixed point with the whole part in the upper 16 bits, so 300 is written as
    // 0x012C0000. The data comes to 16 bytes.
    w.U32(static_cast<uint32_t>(hdpi) << 16).U16(1).U16(1).U32(static_cast<uint32_t>(vdpi) << 16).U16(1).U16(1);
    return resource(1005, w.Data());
}

// PackBits one row: repeats of three or more equal bytes, literals for the rest.
std::vector<uint8_t> packBits(const uint8_t* row, size_t n) {
    std::vector<uint8_t> out;
    size_t i = 0;
    while (i < n) {
        size_t run = 1;
        while (i + run < n && row[i + run] == row[i] && run < 128) ++run;
        if (run >= 3) {
            // A repeat of n is coded as 257 - n: 3 gives 254 and the longest, 128, gives 129. The
            // code 128 is not produced by either branch.
            out.push_back(static_cast<uint8_t>(257 - run));
            out.push_back(row[i]);
            i += run;
            continue;
        }
        size_t start = i, count = 0;
        // Takes at least one byte, because a run of three at this position was handled above. So
        // the count below cannot be zero and the outer loop moves on.
        while (i < n && count < 128) {
            // Ends the literal where three equal bytes begin, leaving them to the repeat branch.
            // Pairs stay inside the literal.
            if (i + 2 < n && row[i] == row[i + 1] && row[i] == row[i + 2]) break;
            ++i;
            ++count;
        }
        out.push_back(static_cast<uint8_t>(count - 1));
        out.insert(out.end(), row + start, row + start + count);
    }
    return out;
}

// The defaults give the form of a 2 x 2 RGB picture of 8 bits but no samples. Nothing ties the
// planes to the channel count or size, so a test can announce more than it stores.
struct Psd {
    int channels = 3;
    int width = 2;
    int height = 2;
    int depth = 8;
    int mode = 3;
    int compression = 0;               // 0 raw, 1 PackBits made here; others written as given
    std::vector<uint8_t> colourData;
    std::vector<uint8_t> resources;
    std::vector<std::vector<uint8_t>> planes;  // samples per channel, big-endian, rows from the top
};

std::vector<uint8_t> psdBytes(const Psd& p) {
    BigEndianWriter w;
    w.Text("8BPS").U16(1).U32(0).U16(0);
    // Height comes before width. These fields end the header at 26 bytes, an offset the truncation
    // tests count from.
    w.U16(p.channels).U32(p.height).U32(p.width).U16(p.depth).U16(p.mode);
    w.U32(static_cast<uint32_t>(p.colourData.size())).Bytes(p.colourData);
    w.U32(static_cast<uint32_t>(p.resources.size())).Bytes(p.resources);
    w.U32(0);  // no layers
    w.U16(p.compression);
    if (p.compression == 1) {
        // Bytes per row of one channel; a 3-pixel row of 16 bits has 6. With compression 1 each
        // plane must hold height times this many bytes, since the rows below are read by pointer
        // without a check.
        const size_t rowBytes = static_cast<size_t>(p.width) * (p.depth / 8);
        // Rows are packed first and written later because the table of packed lengths for all
        // channels stands before the data.
        std::vector<std::vector<uint8_t>> rows;
        for (const auto& plane : p.planes)
            for (int y = 0; y < p.height; ++y) rows.push_back(packBits(plane.data() + y * rowBytes, rowBytes));
        for (const auto& row : rows) w.U16(static_cast<uint32_t>(row.size()));
        for (const auto& row : rows) w.Bytes(row);
    } else {
        // Planes go out just as given, so too few samples make a file that ends early.
        for (const auto& plane : p.planes) w.Bytes(plane);
    }
    return w.Data();
}

// The stream lives only for this call; the caller keeps the reader to look at its picture, sizes
// and error text.
int loadBytes(CPsdReader& reader, const std::vector<uint8_t>& bytes) {
    MemoryStream stream(bytes);
    return reader.Load(stream.Get());
}

// The colour of the pixel at x on line y counted from the top.
RgbValue colourAt(const ZuGrim& image, int x, int y) {
    return image.GetPixelColor(x, image.GetHeight() - 1 - y);
}

// 18 samples in all when stored raw. The sides differ, so exchanging width and height would be
// noticed.
Psd rgbPicture() {
    Psd p;
    p.width = 3;
    p.height = 2;
    // Top line red, green, blue; bottom line white, black, grey.
    p.planes = {{255, 0, 0, 255, 0, 128}, {0, 255, 0, 255, 0, 128}, {0, 0, 255, 255, 0, 128}};
    return p;
}

void expectRgbPicture(const ZuGrim& image) {
    // A failed ASSERT leaves this helper but not the test that called it.
    ASSERT_EQ(image.GetBpp(), 24);
    ASSERT_EQ(image.GetWidth(), 3);
    ASSERT_EQ(image.GetHeight(), 2);
    EXPECT_EQ(colourAt(image, 0, 0), RgbValue(0xFF0000));
    EXPECT_EQ(colourAt(image, 1, 0), RgbValue(0x00FF00));
    EXPECT_EQ(colourAt(image, 2, 0), RgbValue(0x0000FF));
    EXPECT_EQ(colourAt(image, 0, 1), RgbValue(0xFFFFFF));
    EXPECT_EQ(colourAt(image, 1, 1), RgbValue(0x000000));
    EXPECT_EQ(colourAt(image, 2, 1), RgbValue(0x808080));
}

} // namespace

TEST(PsdLoad, RunLengthRgbWithResolutionGivesItsPelsAndUprightPixels) {
    Psd p = rgbPicture();
    p.compression = 1;
    p.resources = resolutionResource(300, 150);
    CPsdReader reader;
    ASSERT_EQ(loadBytes(reader, psdBytes(p)), 0);
    ASSERT_NE(reader.GetBitmap(), nullptr);
    const ZuGrim& image = *reader.GetBitmap();
    expectRgbPicture(image);
    // 300 / 0.0254 is 11811.02 and 150 / 0.0254 is 5905.51, so the fraction is dropped and not
    // rounded. Different values for the two directions would reveal a swap.
    EXPECT_EQ(image.m_head.biXPelsPerMeter, 11811);
    EXPECT_EQ(image.m_head.biYPelsPerMeter, 5905);
    EXPECT_EQ(reader.GetHorizontalResolution(), 300);
}

TEST(PsdLoad, RawRgbWithoutResolutionGets3780PelsPerMetre) {
    Psd p = rgbPicture();
    p.resources = resource(1000, {1, 2, 3});  // some other resource, odd length
    CPsdReader reader;
    ASSERT_EQ(loadBytes(reader, psdBytes(p)), 0);
    ASSERT_NE(reader.GetBitmap(), nullptr);
    expectRgbPicture(*reader.GetBitmap());
    EXPECT_EQ(reader.GetBitmap()->m_head.biXPelsPerMeter, 3780);
    EXPECT_EQ(reader.GetBitmap()->m_head.biYPelsPerMeter, 3780);
}

TEST(PsdLoad, ResolutionResourceTooShortIsPassedOver) {
    Psd p = rgbPicture();
    // Four bytes instead of the 16 that resolutionResource writes. They start with 300, so a
    // reader that took the value without checking the size would not fall back to 3780.
    p.resources = resource(1005, {0x01, 0x2C, 0, 0});
    CPsdReader reader;
    ASSERT_EQ(loadBytes(reader, psdBytes(p)), 0);
    EXPECT_FALSE(reader.HasResolution());
    EXPECT_EQ(reader.GetBitmap()->m_head.biXPelsPerMeter, 3780);
}

TEST(PsdLoad, ResultCodesForFilesItCannotShow) {
    // Changes the description before it is written, so the length fields agree with the change.
    // Faults that the writer cannot express are patched into the finished bytes below.
    auto with = [](auto change) {
        Psd p = rgbPicture();
        change(p);
        return psdBytes(p);
    };
    std::vector<uint8_t> badSignature = with([](Psd&) {});
    badSignature[3] = 'T';
    std::vector<uint8_t> version2 = with([](Psd&) {});
    // The version takes bytes 4 and 5, and this is its low byte.
    version2[5] = 2;
    std::vector<uint8_t> reserved = with([](Psd&) {});
    // Bytes 6 to 11 of the header have to be zero.
    reserved[9] = 1;
    std::vector<uint8_t> shortHeader = with([](Psd&) {});
    shortHeader.resize(20);
    std::vector<uint8_t> colourDataTooLong = with([](Psd&) {});
    // Keeps the header and the 4-byte length after it, whose top byte is then set, announcing
    // 0x7F000000 bytes.
    colourDataTooLong.resize(30);
    colourDataTooLong[26] = 0x7F;  // a colour-mode length far beyond the file
    // The section length is worked out after the byte is removed, so it matches the 27 bytes
    // present. The fault is inside: the resource still announces 16 bytes of data and has 15.
    std::vector<uint8_t> resourcesShort = with([](Psd& p) { p.resources = resolutionResource(72, 72); p.resources.pop_back(); });
    std::vector<uint8_t> rawShort = with([](Psd&) {});
    rawShort.pop_back();
    std::vector<uint8_t> endsBeforeData = with([](Psd&) {});
    // Takes off the 18 samples and the 2 bytes that name the compression.
    endsBeforeData.resize(endsBeforeData.size() - 18 - 2);

    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        int result;
    };
    // A result names the kind of refusal: 254 covers the four header faults, -6 too few channels
    // for the mode, -9 a size of zero or beyond the limit, and -5 missing image data. The last two
    // rows announce 20000 x 10000 pixels in files of 40 bytes, so a large size with nothing behind
    // it must end in an error and not in a blank picture.
    const Case cases[] = {
        {"ZIP", with([](Psd& p) { p.compression = 2; }), -10},
        {"ZIP with prediction", with([](Psd& p) { p.compression = 3; }), -11},
        {"unknown compression", with([](Psd& p) { p.compression = 7; }), -12},
        {"bitmap mode", with([](Psd& p) { p.depth = 1; p.mode = 0; p.channels = 1; }), -7},
        {"32-bit", with([](Psd& p) { p.depth = 32; }), -8},
        {"RGB of one channel", with([](Psd& p) { p.channels = 1; p.planes.resize(1); }), -6},
        {"CMYK of three channels", with([](Psd& p) { p.mode = 4; }), -6},
        {"Lab of two channels", with([](Psd& p) { p.mode = 9; p.channels = 2; p.planes.resize(2); }), -6},
        {"signature", badSignature, 254},
        {"version 2", version2, 254},
        {"reserved bytes", reserved, 254},
        {"short header", shortHeader, 254},
        {"colour-mode data past the end", colourDataTooLong, -3},
        {"resources that do not add up", resourcesShort, -4},
        {"zero width", with([](Psd& p) { p.width = 0; p.planes = {{}, {}, {}}; }), -9},
        {"beyond the picture limit", with([](Psd& p) { p.width = 40000; }), -9},
        {"raw data ends early", rawShort, -5},
        {"file ends before the image data", endsBeforeData, -5},
        {"no channels and no samples", with([](Psd& p) { p.mode = 5; p.channels = 0; p.width = 20000; p.height = 10000; p.planes.clear(); }), -5},
        {"run-length data far too short", with([](Psd& p) { p.compression = 1; p.width = 20000; p.height = 10000; p.planes.clear(); }), -5},
    };
    // No file without a picture passes for a success.
    for (const Case& c : cases) {
        // A new reader per case, so a picture or text from an earlier one cannot pass for this
        // one's.
        CPsdReader reader;
        EXPECT_EQ(loadBytes(reader, c.bytes), c.result) << c.name;
        EXPECT_EQ(reader.GetBitmap(), nullptr) << c.name;
        // Each refusal says why, in words of its own.
        EXPECT_EQ(reader.GetLastError(), CPsdReader::ResultText(c.result)) << c.name;
    }
    // A set drops duplicates, so 13 entries for 13 codes prove that no two share a text. The list
    // includes codes the table above does not produce, such as -2. A new result code has to be
    // added here and to the count.
    std::set<std::string> texts;
    for (const int code : {-1, 254, -2, -3, -4, -5, -6, -7, -8, -9, -10, -11, -12}) {
        EXPECT_STRNE(CPsdReader::ResultText(code), "") << code;
        texts.insert(CPsdReader::ResultText(code));
    }
    EXPECT_EQ(texts.size(), 13u);
    CPsdReader missing;
    EXPECT_EQ(missing.Load(u"/nonexistent/brisca.psd"), CPsdReader::kCannotOpen);
    EXPECT_EQ(missing.GetLastError(), CPsdReader::ResultText(CPsdReader::kCannotOpen));
    CPsdReader good;
    ASSERT_EQ(loadBytes(good, psdBytes(rgbPicture())), CPsdReader::kDone);
    EXPECT_EQ(good.GetLastError(), "");
}

TEST(PsdLoad, ConvertsEveryColourMode) {
    struct Case {
        const char* name;
        Psd psd;
        RgbValue first;
        RgbValue second;
    };
    // Makes pictures of two pixels side by side, which the table then checks as first and second.
    auto make = [](int mode, int depth, int channels, std::vector<std::vector<uint8_t>> planes) {
        Psd p;
        p.mode = mode;
        p.depth = depth;
        p.channels = channels;
        p.width = 2;
        p.height = 1;
        p.planes = std::move(planes);
        return p;
    };
    // The palette is stored by channel: 256 reds, then 256 greens, then 256 blues. Index 5
    // therefore reads offsets 5, 261 and 517 and becomes 0x0A141E.
    std::vector<uint8_t> palette(768, 0);
    palette[5] = 10;        // red of index 5
    palette[256 + 5] = 20;  // green
    palette[512 + 5] = 30;  // blue
    Psd indexed = make(2, 8, 1, {{5, 0}});
    indexed.colourData = palette;
    // The count of 6 as a big-endian 16-bit number, just enough to include index 5. The copy
    // without it must give the same colours.
    indexed.resources = resource(1046, {0, 6});
    Psd indexedNoCount = indexed;
    indexedNoCount.resources.clear();
    Psd indexed16 = make(2, 16, 1, {{0, 5, 0, 0}});
    indexed16.colourData = palette;
    indexed16.resources = resource(1046, {0, 6});

    // CMYK samples are stored inverted: 255 means almost no ink and 0 full ink. So 255 in four
    // channels gives 253, not pure white, while three channels without black give 254. Lab samples
    // of 128 in the second and third channel are neutral, which leaves grey. In the 16-bit grey
    // case the samples 0x12FF and 0xAB01 are expected as 0x12 and 0xAB.
    const Case cases[] = {
        {"grey", make(1, 8, 1, {{0x40, 0xC0}}), 0x404040, 0xC0C0C0},
        {"grey 16-bit uses the high byte", make(1, 16, 1, {{0x12, 0xFF, 0xAB, 0x01}}), 0x121212, 0xABABAB},
        {"duotone", make(8, 8, 1, {{0x33, 0}}), 0x333333, 0},
        {"RGB 16-bit", make(3, 16, 3, {{0xFF, 0, 0, 0}, {0, 0, 0x80, 0}, {0x10, 0, 0x20, 0}}), 0xFF0010, 0x008020},
        {"RGB with an alpha channel", make(3, 8, 4, {{1, 2}, {3, 4}, {5, 6}, {0, 0}}), 0x010305, 0x020406},
        {"CMYK, 255 is 253 and 0 black", make(4, 8, 4, {{255, 0}, {255, 0}, {255, 0}, {255, 0}}), 0xFDFDFD, 0},
        {"CMYK 16-bit", make(4, 16, 4, {{0xFF, 0xFF, 0, 0}, {0xFF, 0xFF, 0, 0}, {0xFF, 0xFF, 0, 0}, {0xFF, 0xFF, 0xFF, 0xFF}}),
         0xFFFFFF, 0},
        {"multichannel of three, no black", make(7, 8, 3, {{255, 0}, {255, 255}, {255, 255}}), 0xFEFEFE, 0x00FEFE},
        {"multichannel of two draws nothing", make(7, 8, 2, {{0, 0}, {0, 0}}), 0xFFFFFF, 0xFFFFFF},
        {"Lab mid grey and near white", make(9, 8, 3, {{128, 255}, {128, 128}, {128, 128}}), 0x777777, 0xFDFDFD},
        {"indexed", indexed, 0x0A141E, 0},
        {"indexed without a colour count", indexedNoCount, 0x0A141E, 0},
        {"indexed 16-bit stays white", indexed16, 0xFFFFFF, 0xFFFFFF},
        {"unknown mode stays white", make(5, 8, 3, {{0, 0}, {0, 0}, {0, 0}}), 0xFFFFFF, 0xFFFFFF},
    };
    for (const Case& c : cases) {
        // The colours must not depend on how the samples were stored, so each case is loaded raw
        // and run-length encoded.
        for (const int compression : {0, 1}) {
            Psd p = c.psd;
            p.compression = compression;
            CPsdReader reader;
            ASSERT_EQ(loadBytes(reader, psdBytes(p)), 0) << c.name;
            ASSERT_NE(reader.GetBitmap(), nullptr) << c.name;
            EXPECT_EQ(colourAt(*reader.GetBitmap(), 0, 0), c.first) << c.name << ", compression " << compression;
            EXPECT_EQ(colourAt(*reader.GetBitmap(), 1, 0), c.second) << c.name << ", compression " << compression;
        }
    }
}

TEST(PsdColour, LabAndCmykConversions) {
    int r = 0, g = 0, b = 0;
    CPsdReader::LabToRgb(100, 0, 0, r, g, b);
    // The results are not limited to a byte: white comes out as 256 in red and green. Code that
    // narrows them has to clamp first, or white would wrap to 0.
    EXPECT_EQ(r, 256);
    EXPECT_EQ(g, 256);
    EXPECT_EQ(b, 255);
    CPsdReader::LabToRgb(50, 0, 0, r, g, b);
    EXPECT_EQ(r, 119);
    EXPECT_EQ(g, 119);
    EXPECT_EQ(b, 119);
    // Inks are fractions from 0 to 1. A 256th of each gives the same 253 as the CMYK samples of
    // 255 in ConvertsEveryColourMode.
    CPsdReader::CmykToRgb(1.0 / 256, 1.0 / 256, 1.0 / 256, 1.0 / 256, r, g, b);
    EXPECT_EQ(r, 253);
    CPsdReader::CmykToRgb(1, 0, 0, 0, r, g, b);
    EXPECT_EQ(r, 0);
    EXPECT_EQ(g, 255);
    EXPECT_EQ(b, 255);
}

// Run-length channels end after width x height samples whatever the runs say.
TEST(PsdLoad, RunsAreClippedAtTheEndOfEachChannel) {
    BigEndianWriter w;
    w.Text("8BPS").U16(1).U32(0).U16(0);
    // Three channels, height 1 and width 2, so a channel ends after two samples.
    w.U16(3).U32(1).U32(2).U16(8).U16(3);
    w.U32(0).U32(0).U32(0).U16(1);
    w.U16(0).U16(0).U16(0);  // row counts, not used
    // Red keeps 0x11 and 0x12. The other two bytes must still be read past, or 0x13 would be taken
    // for the run code of the green channel.
    w.U8(3).U8(0x11).U8(0x12).U8(0x13).U8(0x14);  // a literal of 4 for a channel of 2
    // 157 stands for 257 - 157 = 100 repeats, of which green uses two. The rest must not spill
    // into blue.
    w.U8(256 - 99).U8(0x22);                     // a repeat of 100
    w.U8(256 - 127).U8(0x33);                    // a repeat of 128 for the last channel
    CPsdReader reader;
    ASSERT_EQ(loadBytes(reader, w.Data()), 0);
    ASSERT_NE(reader.GetBitmap(), nullptr);
    EXPECT_EQ(colourAt(*reader.GetBitmap(), 0, 0), RgbValue(0x112233));
    EXPECT_EQ(colourAt(*reader.GetBitmap(), 1, 0), RgbValue(0x122233));
}

TEST(PsdLoad, SixteenBitRunsCountTwoBytesPerSample) {
    Psd p;
    p.mode = 3;
    p.depth = 16;
    p.width = 3;
    p.height = 2;
    p.compression = 1;
    // 3 x 2 samples of two bytes make 12 bytes per channel. A row packs to 251 and its value, a
    // repeat of 6 bytes that covers 3 samples; counting it as 6 samples would finish a channel too
    // early.
    p.planes = {std::vector<uint8_t>(12, 0xAA), std::vector<uint8_t>(12, 0xBB), std::vector<uint8_t>(12, 0xCC)};
    CPsdReader reader;
    ASSERT_EQ(loadBytes(reader, psdBytes(p)), 0);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x) EXPECT_EQ(colourAt(*reader.GetBitmap(), x, y), RgbValue(0xAABBCC));
}

TEST(PsdLoad, TruncatedRunLengthDataStillGivesAPicture) {
    Psd p = rgbPicture();
    p.compression = 1;
    std::vector<uint8_t> bytes = psdBytes(p);
    // Each row of this picture packs to 4 bytes, a code and three literals, so the code of the
    // last row remains without its data.
    bytes.resize(bytes.size() - 3);  // the blue channel's last row
    CPsdReader reader;
    ASSERT_EQ(loadBytes(reader, bytes), 0);
    ASSERT_NE(reader.GetBitmap(), nullptr);
    EXPECT_EQ(colourAt(*reader.GetBitmap(), 0, 0), RgbValue(0xFF0000));
    // Missing samples count as 0: the white pixel has lost its blue and turns yellow.
    EXPECT_EQ(colourAt(*reader.GetBitmap(), 0, 1), RgbValue(0xFFFF00));

    // Cut inside the first channel: every later channel is missing too.
    bytes.resize(26 + 12 + 2 + 12 + 6);  // the red top row and one byte of the next
    // The sum is the header, three empty sections, the compression, six row lengths and 6 bytes of
    // data. Red therefore has its top row and the first sample of the next. Loading again with the
    // same reader must replace the earlier picture.
    ASSERT_EQ(loadBytes(reader, bytes), 0);
    ASSERT_NE(reader.GetBitmap(), nullptr);
    EXPECT_EQ(colourAt(*reader.GetBitmap(), 0, 0), RgbValue(0xFF0000));
    EXPECT_EQ(colourAt(*reader.GetBitmap(), 1, 0), RgbValue(0x000000));
    EXPECT_EQ(colourAt(*reader.GetBitmap(), 0, 1), RgbValue(0xFF0000));
    EXPECT_EQ(colourAt(*reader.GetBitmap(), 2, 1), RgbValue(0x000000));
}

TEST(PsdLoad, OpensFilesByTheirUtf16NameAndHandsThePictureOverOnce) {
    ScratchDir dir;
    const std::string path = dir.File("그림.psd");
    // The file is written under its UTF-8 name and opened by the UTF-16 form of the same path, so
    // the two conversions have to agree on non-ASCII letters.
    WriteFileBytes(path, psdBytes(rgbPicture()));
    CPsdReader reader;
    ASSERT_EQ(reader.Load(Utf8ToUtf16(path)), 0);
    EXPECT_EQ(reader.GetWidth(), 3);
    EXPECT_EQ(reader.GetChannels(), 3);
    // Ownership passes to the caller, and the reader has nothing left to give, so a second call
    // returns null.
    std::unique_ptr<ZuGrim> picture = reader.DetachBitmap();
    ASSERT_NE(picture, nullptr);
    expectRgbPicture(*picture);
    EXPECT_EQ(reader.DetachBitmap(), nullptr);
    EXPECT_EQ(reader.Load(Utf8ToUtf16(dir.File("없음.psd"))), -1);
}

namespace {

// The reduced picture is the full one's every step-th pixel of every step-th line.
void expectEveryStepOf(const ZuGrim& full, const ZuGrim& reduced, int step) {
    // Rounded up, because the first pixel is kept even when the last step is incomplete: 301 by 3
    // gives 101, the last taken from pixel 300, still inside the full picture.
    ASSERT_EQ(reduced.GetWidth(), (full.GetWidth() + step - 1) / step);
    ASSERT_EQ(reduced.GetHeight(), (full.GetHeight() + step - 1) / step);
    // Counts the differences and reports them once, instead of one failure per pixel.
    int wrong = 0;
    for (int y = 0; y < reduced.GetHeight(); ++y)
        for (int x = 0; x < reduced.GetWidth(); ++x)
            if (colourAt(reduced, x, y) != colourAt(full, x * step, y * step)) ++wrong;
    EXPECT_EQ(wrong, 0);
}

} // namespace

// A cover box keeps only the samples that cover it, so the preview of a print-sized file
// holds the box's worth and not the file's: the picture is the full decode's every step-th
// sample, raw or run-length, 8 or 16 bits, whole or cut short, and the reader still tells
// the file's own size.
TEST(PsdLoad, ACoverBoxKeepsEveryStepthSampleOfTheFullPicture) {
    struct Case {
        int width, height, depth, mode, channels, compression, coverWidth, coverHeight, step;
        size_t cut; // bytes cut off the end
    };
    // The step is the smaller of the two whole quotients and at least 1, so the reduced picture
    // still covers the box. For 300 x 200 and a box of 40 x 30 they are 7 and 6; step 6 leaves 50
    // x 34. A box taller than the picture, 100 against 90, gives step 1 and the full size.
    const Case cases[] = {{300, 200, 8, 3, 3, 1, 40, 30, 6, 0},  {300, 200, 8, 3, 3, 0, 40, 30, 6, 0},
                          {301, 97, 16, 3, 4, 1, 100, 10, 3, 0}, {120, 90, 8, 1, 1, 1, 7, 100, 1, 0},
                          {257, 129, 8, 4, 4, 1, 16, 16, 8, 0},  {300, 200, 8, 3, 3, 1, 40, 30, 6, 9000},
                          {64, 64, 8, 3, 3, 1, 1, 1, 64, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height << ", " << c.depth << " bits, mode "
                                        << c.mode << ", compression " << c.compression << ", cut " << c.cut);
        Psd p;
        p.width = c.width;
        p.height = c.height;
        p.depth = c.depth;
        p.mode = c.mode;
        p.channels = c.channels;
        p.compression = c.compression;
        const size_t planeBytes = size_t(c.width) * c.height * (c.depth / 8);
        for (int ch = 0; ch < c.channels; ++ch) {
            // Every third stretch of 37 bytes is a ramp and the others hold one value for 11 bytes
            // at a time. The channel number enters both formulas, so mixed-up channels differ.
            std::vector<uint8_t> plane(planeBytes);
            // Runs and literals both: stripes of one value beside a ramp.
            for (size_t i = 0; i < planeBytes; ++i)
                plane[i] = uint8_t((i / 37) % 3 == 0 ? (i * 7 + ch * 50) : (i / 11) * (ch + 3));
            p.planes.push_back(plane);
        }
        std::vector<uint8_t> bytes = psdBytes(p);
        // Both readers get the same shortened bytes, so samples lost to the cut have to be filled
        // alike in the full and the reduced picture.
        bytes.resize(bytes.size() - c.cut);
        CPsdReader full;
        ASSERT_EQ(loadBytes(full, bytes), CPsdReader::kDone);
        CPsdReader reduced;
        // Set before loading, since the box decides which samples are kept while the file is read.
        reduced.m_nCoverWidth = c.coverWidth;
        reduced.m_nCoverHeight = c.coverHeight;
        ASSERT_EQ(loadBytes(reduced, bytes), CPsdReader::kDone);
        // The reader goes on reporting the file's size; the reduced size is found on the bitmap.
        EXPECT_EQ(reduced.GetWidth(), c.width);
        EXPECT_EQ(reduced.GetHeight(), c.height);
        expectEveryStepOf(*full.GetBitmap(), *reduced.GetBitmap(), c.step);
    }
}

// Runs and literals that go on from one row into the next, and past a channel's end, give
// the reduced picture the samples of the full one.
TEST(PsdLoad, ACoverBoxFollowsRunsAcrossRows) {
    BigEndianWriter w;
    w.Text("8BPS").U16(1).U32(0).U16(0);
    w.U16(3).U32(3).U32(4).U16(8).U16(3); // 4 x 3 RGB
    w.U32(0).U32(0).U32(0).U16(1);
    for (int i = 0; i < 9; ++i) w.U16(0); // row counts, not used
    // 245 stands for 257 - 245 = 12 repeats, which is the whole channel of three rows in one run.
    w.U8(256 - 11).U8(0x40);              // red: one repeat for all 12 samples
    w.U8(13);                             // green: a literal of 14, two past the channel
    for (int i = 0; i < 14; ++i) w.U8(uint32_t(i * 16));
    // 252 and 247 stand for 5 and 10 repeats. The first ends one sample into row 1 and the second
    // is cut after 7, where the channel's 12 samples are complete.
    w.U8(256 - 4).U8(0x10).U8(256 - 9).U8(0x20); // blue: 5 and 10, cut at 7
    CPsdReader full;
    ASSERT_EQ(loadBytes(full, w.Data()), CPsdReader::kDone);
    // The last sample of each channel: 0x40 from the red run, 11 * 16 = 0xB0 from the green
    // literal and 0x20 from the second blue run.
    EXPECT_EQ(colourAt(*full.GetBitmap(), 3, 2), RgbValue(0x40B020));
    CPsdReader reduced;
    reduced.m_nCoverWidth = 2;
    reduced.m_nCoverHeight = 1;
    ASSERT_EQ(loadBytes(reduced, w.Data()), CPsdReader::kDone);
    expectEveryStepOf(*full.GetBitmap(), *reduced.GetBitmap(), 2);
}
