/*
 * Builds small PCX files in memory and checks the pixels, palettes and error texts that come back.
 * A PcxHeader is turned into 128 header bytes, picture lines are run-length encoded behind them,
 * an optional palette tail follows, and the bytes go through a memory stream into the decoder.
 * Some tests write damaged bytes by hand, some call the line-splitting routines directly, and the
 * last ones go through the general image class. Decoded rows are addressed from the bottom while
 * file lines run from the top, so expected coordinates are flipped.
 */
#include "image/codecs/ZuGrimPCX.h"

#include "image/ZuGrimFile.h"
#include "platform/Utf.h"
#include "TestSupport.h"
#include "PixelFixtures.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// The defaults describe a valid 1 x 1 picture of one 8-bit plane, so a test sets just the fields
// it is about. Values are kept as int and not checked, which lets a test write headers that the
// decoder must refuse.
struct PcxHeader {
    int manufacturer = 10;
    int encoding = 1;
    // Moves the left and right edges together, so the width stays as given. The top edge is
    // written as 0.
    int xmin = 0;
    int bits = 8;
    int width = 1;
    int height = 1;
    int planes = 1;
    int bytesPerLine = 0;  // 0: the least that holds a line
    std::vector<uint8_t> colourMap;  // up to 16 red, green, blue triples
};

std::vector<uint8_t> pcxHeaderBytes(const PcxHeader& h) {
    ByteWriter w;
    const int bpl = h.bytesPerLine ? h.bytesPerLine : (h.width * h.bits + 7) / 8;
    w.U8(h.manufacturer).U8(5).U8(h.encoding).U8(h.bits);
    // The corners are inclusive, hence the minus one: xmin 0 and width 5 give xmax 4. A width of 0
    // with xmin 10 gives xmax 9, which is how the test for a right edge before the left one gets
    // its file.
    w.U16(h.xmin).U16(0).U16(h.xmin + h.width - 1).U16(h.height - 1);
    w.U16(72).U16(72);
    std::vector<uint8_t> map = h.colourMap;
    // Pads a short map and cuts a long one, so the plane count and line length after it stay at
    // their fixed offsets 65 and 66.
    map.resize(48, 0);
    w.Bytes(map);
    w.U8(0).U8(h.planes).U16(bpl).U16(1);
    // The fields so far take 70 bytes; 58 zeros bring the header to 128, where the picture data
    // starts.
    w.Zeros(128 - w.Size());
    return w.Data();
}

// Encodes the way common writers do: runs of equal bytes within one line, and single
// bytes above 0xBF as runs of one.
std::vector<uint8_t> rleEncode(const std::vector<uint8_t>& data) {
    std::vector<uint8_t> out;
    for (size_t i = 0; i < data.size();) {
        // The count has six bits, so a run stops at 63: 100 equal bytes become runs of 63 and 37.
        // The scan knows no line length, so equal bytes at the end of one line and the start of
        // the next share a run.
        size_t n = 1;
        while (i + n < data.size() && data[i + n] == data[i] && n < 63) ++n;
        // A byte with both top bits set reads as a count, so a lone 0xC5 must go out as 0xC1 0xC5.
        // A lone byte up to 0xBF stands for itself.
        if (n > 1 || data[i] > 0xBF) {
            out.push_back(static_cast<uint8_t>(0xC0 | n));
            out.push_back(data[i]);
        } else {
            out.push_back(data[i]);
        }
        i += n;
    }
    return out;
}

// The tail is appended as it is, without run-length encoding, because the palette is stored plain.
// Passing none yields a file that ends with its picture data.
std::vector<uint8_t> pcxFile(const PcxHeader& h, const std::vector<uint8_t>& lines,
                             const std::vector<uint8_t>& tail = {}) {
    std::vector<uint8_t> file = pcxHeaderBytes(h);
    const std::vector<uint8_t> data = rleEncode(lines);
    file.insert(file.end(), data.begin(), data.end());
    file.insert(file.end(), tail.begin(), tail.end());
    return file;
}

// Gives 769 bytes: the signature 12 and 256 triples. Entry i is (i, 255 - i, i / 2), so swapped
// channels show up: entry 255 is (255, 0, 127).
std::vector<uint8_t> palette256Tail() {
    std::vector<uint8_t> tail{12};
    for (int i = 0; i < 256; ++i) {
        tail.push_back(static_cast<uint8_t>(i));
        tail.push_back(static_cast<uint8_t>(255 - i));
        tail.push_back(static_cast<uint8_t>(i / 2));
    }
    return tail;
}

bool decodePcx(ZuGrimPCX& pcx, const std::vector<uint8_t>& bytes) {
    // Declared before the file so that it is destroyed after it; the file has the stream attached
    // until the end of the function. The caller owns the decoder and can still ask it for pixels
    // or the error text afterwards.
    MemoryStream stream(bytes);
    ZuGrimFile file;
    file.AttachFile(stream.Get());
    return pcx.Decode(file);
}

// Index of the pixel at x in the picture's top row + y (file line order).
int indexAt(const ZuGrim& image, int x, int line) {
    return image.GetPixelIndex(x, image.GetHeight() - 1 - line);
}

// Gives the 48 bytes that fill the header's map. Entry 0 is (0, 0, 255) and not black, so a
// decoder that used a default palette would be caught.
std::vector<uint8_t> sixteenColourMap() {
    std::vector<uint8_t> map;
    for (int i = 0; i < 16; ++i) {
        map.push_back(static_cast<uint8_t>(i * 16));
        map.push_back(static_cast<uint8_t>(i * 8));
        map.push_back(static_cast<uint8_t>(255 - i));
    }
    return map;
}

// Repeats the formulas of sixteenColourMap, so the two must change together. It holds for at most
// 16 entries, since 16 * 16 no longer fits a byte.
void expectHeaderMap(const ZuGrim& image, int entries) {
    for (int i = 0; i < entries; ++i) {
        const RgbQuad q = image.GetPalette()[i];
        EXPECT_EQ(q.rgbRed, i * 16) << "entry " << i;
        EXPECT_EQ(q.rgbGreen, i * 8) << "entry " << i;
        EXPECT_EQ(q.rgbBlue, 255 - i) << "entry " << i;
    }
}

} // namespace

TEST(PcxDecode, EightBitFileWithItsPaletteHasFirstLineOnTop) {
    PcxHeader h;
    h.width = 5;
    h.height = 3;
    h.bytesPerLine = 6;  // padded to even, as writers do
    std::vector<uint8_t> lines;
    for (int y = 0; y < 3; ++y) {
        for (int x = 0; x < 5; ++x) lines.push_back(static_cast<uint8_t>(y * 70 + x * 13 + (y == 1 ? 200 : 0)));
        // The sixth byte lies beyond the width of 5. A decoder that stepped by width instead of
        // bytes per line would shift the later lines by it.
        lines.push_back(0x99);
    }
    ZuGrimPCX pcx;
    ASSERT_TRUE(decodePcx(pcx, pcxFile(h, lines, palette256Tail()))) << pcx.GetLastError();
    ASSERT_EQ(pcx.GetBpp(), 8);
    ASSERT_EQ(pcx.GetWidth(), 5);
    ASSERT_EQ(pcx.GetHeight(), 3);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x)
            EXPECT_EQ(indexAt(pcx, x, y), lines[y * 6 + x]) << x << "," << y;
    ASSERT_EQ(pcx.m_head.biClrUsed, 256u);
    for (int i : {0, 1, 128, 255}) {
        const RgbQuad q = pcx.GetPalette()[i];
        EXPECT_EQ(q.rgbRed, i);
        EXPECT_EQ(q.rgbGreen, 255 - i);
        EXPECT_EQ(q.rgbBlue, i / 2);
        EXPECT_EQ(q.rgbReserved, 0);
    }
}

TEST(PcxDecode, ThreeEightBitPlanesGiveAnUprightTrueColourPicture) {
    PcxHeader h;
    h.width = 3;
    h.height = 2;
    h.planes = 3;
    // One byte more than the width, so each plane's line ends in a padding byte, the 7s below. A
    // picture line takes 3 * 4 = 12 bytes.
    h.bytesPerLine = 4;
    // Line 0: red, green, blue pixels; line 1: white, black, grey. Planes R, G, B per line.
    const std::vector<uint8_t> lines{
        255, 0, 0, 7,   0, 255, 0, 7,   0, 0, 255, 7,
        255, 0, 128, 7, 255, 0, 128, 7, 255, 0, 128, 7,
    };
    ZuGrimPCX pcx;
    ASSERT_TRUE(decodePcx(pcx, pcxFile(h, lines))) << pcx.GetLastError();
    ASSERT_EQ(pcx.GetBpp(), 24);
    // Row 1 is the upper of the two rows, so it holds the file's first line.
    EXPECT_EQ(pcx.GetPixelColor(0, 1), RgbValue(0xFF0000));
    EXPECT_EQ(pcx.GetPixelColor(1, 1), RgbValue(0x00FF00));
    EXPECT_EQ(pcx.GetPixelColor(2, 1), RgbValue(0x0000FF));
    EXPECT_EQ(pcx.GetPixelColor(0, 0), RgbValue(0xFFFFFF));
    EXPECT_EQ(pcx.GetPixelColor(1, 0), RgbValue(0x000000));
    EXPECT_EQ(pcx.GetPixelColor(2, 0), RgbValue(0x808080));
}

// 1-bit planes: plane k gives bit k of each pixel's index. Every case has 2 lines of 10
// pixels whose index is (x + line) % 2^planes.
TEST(PcxDecode, OneBitPlanesBecomeIndicesWithTheHeaderMap) {
    struct Case {
        int planes;
        int bpp;
    };
    // Two and three planes have no picture depth of their own and are expected as 4 bits per
    // pixel, like four planes.
    for (const Case c : {Case{1, 1}, Case{2, 4}, Case{3, 4}, Case{4, 4}}) {
        SCOPED_TRACE("planes " + std::to_string(c.planes));
        PcxHeader h;
        h.bits = 1;
        h.width = 10;
        h.height = 2;
        h.planes = c.planes;
        h.colourMap = sixteenColourMap();
        const int colours = 1 << c.planes;
        std::vector<uint8_t> lines;
        for (int line = 0; line < 2; ++line)
            for (int k = 0; k < c.planes; ++k) {
                uint8_t bytes[2] = {};
                for (int x = 0; x < 10; ++x)
                    if ((((x + line) % colours) >> k) & 1) bytes[x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
                lines.push_back(bytes[0]);
                lines.push_back(bytes[1]);
            }
        ZuGrimPCX pcx;
        ASSERT_TRUE(decodePcx(pcx, pcxFile(h, lines))) << pcx.GetLastError();
        ASSERT_EQ(pcx.GetBpp(), c.bpp);
        for (int line = 0; line < 2; ++line)
            for (int x = 0; x < 10; ++x)
                EXPECT_EQ(indexAt(pcx, x, line), (x + line) % colours) << x << "," << line;
        // A single plane is expected in plain black and white although the header carries a map
        // whose first entry is blue.
        if (c.planes == 1) {
            EXPECT_EQ(pcx.GetPaletteEntry(0), 0x000000u);
            EXPECT_EQ(pcx.GetPaletteEntry(1), 0xFFFFFFu);
        } else {
            expectHeaderMap(pcx, 16);
        }
    }
}

TEST(PcxDecode, PackedTwoAndFourBitLinesUnpackHighBitsFirst) {
    for (const int bits : {2, 4}) {
        SCOPED_TRACE("bits " + std::to_string(bits));
        PcxHeader h;
        h.bits = bits;
        h.width = 7;
        h.height = 1;
        h.colourMap = sixteenColourMap();
        const int colours = 1 << bits;
        // Rounds up to whole bytes: 7 pixels take 2 bytes at 2 bits and 4 bytes at 4 bits.
        std::vector<uint8_t> line((7 * bits + 7) / 8, 0);
        for (int x = 0; x < 7; ++x) {
            const int index = (x * 3 + 1) % colours;
            // The first pixel goes to the high bits. At 4 bits, indices 1 and 4 make 0x14; at 2
            // bits, pixel 2 has index 3 and a shift of 8 - 2 - 4 = 2, which adds 0x0C.
            line[x * bits / 8] |= static_cast<uint8_t>(index << (8 - bits - (x * bits) % 8));
        }
        ZuGrimPCX pcx;
        ASSERT_TRUE(decodePcx(pcx, pcxFile(h, line))) << pcx.GetLastError();
        ASSERT_EQ(pcx.GetBpp(), 4);
        for (int x = 0; x < 7; ++x) EXPECT_EQ(indexAt(pcx, x, 0), (x * 3 + 1) % colours) << x;
        expectHeaderMap(pcx, 16);
    }
}

TEST(PcxDecode, RunsMayCrossLinesAndPlanes) {
    PcxHeader h;
    h.width = 4;
    h.height = 3;
    h.planes = 3;
    // One run of 36 bytes of 0x40 covers every plane of every line.
    std::vector<uint8_t> file = pcxHeaderBytes(h);
    // 4 bytes x 3 planes x 3 lines are 36, which fits the six count bits. The decoder must carry
    // the rest of a run over from plane to plane and from line to line.
    file.push_back(0xC0 | 36);
    file.push_back(0x40);
    ZuGrimPCX pcx;
    ASSERT_TRUE(decodePcx(pcx, file)) << pcx.GetLastError();
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x) EXPECT_EQ(pcx.GetPixelColor(x, y), RgbValue(0x404040));
}

TEST(PcxDecode, RefusesBadFilesWithTheirReason) {
    // Starts from a valid 4 x 2 header of 8 bits, which needs 8 bytes of picture data, and applies
    // the one change a case is about.
    auto header = [](auto change) {
        PcxHeader h;
        h.width = 4;
        h.height = 2;
        change(h);
        return h;
    };
    const std::vector<uint8_t> eightLines(8, 1);
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        const char* error;
    };
    std::vector<uint8_t> repeatTooLong = pcxHeaderBytes(header([](PcxHeader&) {}));
    repeatTooLong.insert(repeatTooLong.end(), {1, 2, 3, 4, 5, 0xC5, 9});  // 3 bytes left, run of 5
    // Eight equal bytes encode to just 0xC8 0x01, so dropping two bytes leaves the bare header.
    std::vector<uint8_t> truncated = pcxFile(header([](PcxHeader&) {}), eightLines);
    truncated.resize(truncated.size() - 2);
    // The signature is still in place and one byte of the last triple is missing, so the complaint
    // is about the length and not the signature.
    std::vector<uint8_t> shortPalette = pcxFile(header([](PcxHeader&) {}), eightLines, palette256Tail());
    shortPalette.resize(shortPalette.size() - 1);

    // Some errors depend on which check comes first: the 16000 x 16000 header passes the size
    // limit and fails for lack of data, while a width of 40000 fails the limit itself. A line of
    // 21 bytes has 17 of padding for 4 pixels, one more than the 16 that
    // PaddingOfUpToSixteenBytesIsAccepted allows.
    const Case cases[] = {
        {"short header", std::vector<uint8_t>(100, 10), "Can't read PCX image"},
        {"manufacturer", pcxFile(header([](PcxHeader& h) { h.manufacturer = 11; }), eightLines),
         "Error: Not a PCX file"},
        {"encoding", pcxFile(header([](PcxHeader& h) { h.encoding = 0; }), eightLines),
         "PCX file has unknown encoding scheme"},
        {"five planes", pcxFile(header([](PcxHeader& h) { h.bits = 1; h.planes = 5; }), eightLines),
         "Can't handle image with more than 4 planes"},
        {"no planes", pcxFile(header([](PcxHeader& h) { h.bits = 1; h.planes = 0; }), eightLines),
         "Can't handle bits per pixel image with planes."},
        {"three 4-bit planes", pcxFile(header([](PcxHeader& h) { h.bits = 4; h.planes = 3; }), eightLines),
         "Can't handle bits per pixel image with planes."},
        {"three 2-bit planes", pcxFile(header([](PcxHeader& h) { h.bits = 2; h.planes = 3; }), eightLines),
         "Can't handle bits per pixel image with planes."},
        {"two 8-bit planes", pcxFile(header([](PcxHeader& h) { h.planes = 2; }), eightLines),
         "Can't handle bits per pixel image with planes."},
        {"3 bits", pcxFile(header([](PcxHeader& h) { h.bits = 3; }), eightLines),
         "Can't handle bits per pixel image with planes."},
        {"line shorter than the width", pcxFile(header([](PcxHeader& h) { h.bytesPerLine = 3; }), eightLines),
         "corrupted PCX"},
        {"line far longer than the width", pcxFile(header([](PcxHeader& h) { h.bytesPerLine = 21; }), eightLines),
         "corrupted PCX"},
        {"xmax below xmin", pcxFile(header([](PcxHeader& h) { h.xmin = 10; h.width = 0; }), eightLines),
         "invalid image size"},
        {"repeat past the end", repeatTooLong, "repeat count spans end of image"},
        {"data ends early", truncated, "corrupted PCX"},
        {"no palette", pcxFile(header([](PcxHeader&) {}), eightLines), "bad color map signature"},
        {"palette signature", pcxFile(header([](PcxHeader&) {}), eightLines, std::vector<uint8_t>(769, 11)),
         "bad color map signature"},
        {"palette cut short", shortPalette, "corrupted PCX"},
        {"huge picture, no data", pcxHeaderBytes(header([](PcxHeader& h) { h.width = 16000; h.height = 16000; })),
         "corrupted PCX"},
        {"over the size limit", pcxHeaderBytes(header([](PcxHeader& h) { h.width = 40000; })),
         "image too large"},
    };
    for (const Case& c : cases) {
        // A new decoder for each case keeps an earlier error text or picture from satisfying the
        // checks.
        ZuGrimPCX pcx;
        EXPECT_FALSE(decodePcx(pcx, c.bytes)) << c.name;
        EXPECT_STREQ(pcx.GetLastError(), c.error) << c.name;
        EXPECT_FALSE(pcx.HasPicture()) << c.name;
    }
}

TEST(PcxDecode, PaddingOfUpToSixteenBytesIsAccepted) {
    PcxHeader h;
    h.width = 4;
    h.height = 1;
    // 4 bytes of pixels and 16 of padding, the largest surplus accepted.
    h.bytesPerLine = 20;
    std::vector<uint8_t> line{9, 8, 7, 6};
    line.resize(20, 0xEE);
    ZuGrimPCX pcx;
    ASSERT_TRUE(decodePcx(pcx, pcxFile(h, line, palette256Tail()))) << pcx.GetLastError();
    EXPECT_EQ(indexAt(pcx, 3, 0), 6);
}

TEST(PcxLines, RefuseWhatTheyCannotSplit) {
    uint8_t out[64];
    const uint8_t in[8] = {0xA5, 0x5A};
    struct Case {
        bool planesToIndices;
        int planes;
        int bits;
        const char* error;
    };
    // Each row breaks one limit of the routine it names. The input is never meant to be split
    // here, so its content does not matter.
    const Case cases[] = {
        {true, 2, 2, "Can't handle more than 1 bit per pixel"},
        {true, 5, 1, "Can't handle more than 4 planes"},
        {false, 2, 8, "Can't handle packed pixels with more than 1 plane."},
    };
    for (const Case& c : cases) {
        ZuGrimPCX pcx;
        const bool ok = c.planesToIndices ? pcx.PlanesToIndices(out, in, 1, c.planes, c.bits)
                                          : pcx.UnpackLine(out, in, 1, c.planes, c.bits);
        EXPECT_FALSE(ok) << c.error;
        EXPECT_STREQ(pcx.GetLastError(), c.error);
    }
    ZuGrimPCX pcx;
    ASSERT_TRUE(pcx.PlanesToIndices(out, in, 1, 2, 1));
    // The two input bytes are complements, so exactly one plane has a bit at each pixel and the
    // index is 1 or 2. Reading bits from the wrong end gives the same list for 0xA5 and 0x5A
    // swapped nowhere, so the order of planes is what this pins down.
    const uint8_t expected[8] = {1, 2, 1, 2, 2, 1, 2, 1};  // 0xA5 as bit 0, 0x5A as bit 1
    EXPECT_EQ(std::memcmp(out, expected, 8), 0);
}

TEST(PcxDispatch, LoadsByTypeAndByDetectionButNeverSaves) {
    PcxHeader h;
    h.width = 2;
    h.height = 2;
    const std::vector<uint8_t> bytes = pcxFile(h, {3, 4, 5, 6}, palette256Tail());
    // The casts make this a list of int, the type the loop variable has. The second pass names no
    // format and leaves the decoder to be found from the bytes.
    for (const int type : {int(kFormatPcx), int(kFormatDetect)}) {
        MemoryStream stream(bytes);
        // Starts out as another format, so the load has to go by the type passed in or by the
        // data.
        ZuGrim image(kFormatBmp);
        ASSERT_TRUE(image.DecodeStream(stream.Get(), type)) << type;
        EXPECT_EQ(image.GetBpp(), 8);
        // Row 0 is the file's second line, 5 and 6.
        EXPECT_EQ(image.GetPixelIndex(1, 0), 6);
    }
    // A real picture, so the save cannot fail merely for having nothing to write. No file may be
    // left behind either.
    ZuGrim picture(4, 4, 8, kFormatPcx);
    ScratchDir dir;
    EXPECT_FALSE(picture.Save(Utf8ToUtf16(dir.File("out.pcx")), kFormatPcx));
    EXPECT_FALSE(FileExists(dir.File("out.pcx")));
    EXPECT_STREQ(picture.GetLastError(), "Unsupported operation for this format");
}

TEST(PcxDispatch, AFailedReadLeavesTheCallersPictureAlone) {
    ZuGrim image(3, 2, 24, kFormatBmp);
    PaintPixel(image, 1, 1, 0x123456);
    std::vector<uint8_t> bytes = pcxHeaderBytes(PcxHeader{});
    // Spoils the manufacturer byte, so the refusal comes from the header check.
    bytes[0] = 9;
    MemoryStream stream(bytes);
    EXPECT_FALSE(image.DecodeStream(stream.Get(), kFormatPcx));
    EXPECT_STREQ(image.GetLastError(), "Error: Not a PCX file");
    // The error text reaches the caller's object, yet its size and painted pixel must be those
    // from before the call.
    ASSERT_TRUE(image.HasPicture());
    EXPECT_EQ(image.GetWidth(), 3);
    EXPECT_EQ(image.GetPixelColor(1, 1), RgbValue(0x123456));
}
