/*
 * Builds BMP files byte by byte, decodes them with ZuGrimBMP and compares size, depth, palette and
 * chosen pixels with values worked out by hand. A BmpCase describes a file, makeBmp turns it into
 * bytes, and decodeBytes runs the reader over them in memory; decodeCases collects such files into
 * a table that one test walks. Further tests use run-length data that leaves the picture, headers
 * far too large for their data, and the full set of 16-bit pixel values. Writing goes through
 * encodeBytes, and its output is decoded again to show that both directions agree.
 */
#include "image/codecs/ZuGrimBMP.h"

#include "image/ZuGrimFile.h"
#include "platform/ByteOrder.h"
#include "platform/Files.h"
#include "platform/Utf.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// A hand-made bitmap: file header (optional), info header of any length (a shorter one cut
// from the 40-byte fields), the masks in the 12 bytes after its first 40 (or right after a
// shorter header), palette bytes and pixel data.
struct BmpCase {
    bool fileHeader = true;
    uint32_t headerSize = 40;
    int32_t width = 1;
    int32_t height = 1;
    uint16_t planes = 1;
    uint16_t bits = 24;
    uint32_t compression = kBiRgb;
    uint32_t sizeImage = 0;
    int32_t xPels = 0;
    int32_t yPels = 0;
    uint32_t clrUsed = 0;
    std::vector<uint32_t> masks;
    uint8_t headerFill = 0; // the rest of a longer header
    std::vector<uint8_t> palette;
    std::vector<uint8_t> pixels;
    // Added to bfOffBits after the layout is worked out, so the field can be wrong while the bytes
    // stay where they are.
    int64_t offBitsShift = 0;
};

// Lays out the file header, info header, masks, palette and pixels in that order. Rows are not
// padded here, so a case must bring its own padding bytes.
std::vector<uint8_t> makeBmp(const BmpCase& s) {
    ByteWriter info;
    // The 12-byte header has 16-bit sizes and ends with the bit count, so compression, resolution,
    // colour count and masks of the case are ignored.
    if (s.headerSize == 12) {
        info.U32(12).U16(static_cast<uint32_t>(s.width)).U16(static_cast<uint32_t>(s.height)).U16(s.planes).U16(s.bits);
    } else {
        info.U32(s.headerSize).U32(static_cast<uint32_t>(s.width)).U32(static_cast<uint32_t>(s.height));
        info.U16(s.planes).U16(s.bits).U32(s.compression).U32(s.sizeImage);
        info.U32(static_cast<uint32_t>(s.xPels))
            .U32(static_cast<uint32_t>(s.yPels))
            .U32(s.clrUsed)
            .U32(0);
        // Cut before the masks are added, so they follow the shortened header directly. A length
        // of 16 keeps size, width, height, planes and bit count.
        if (s.headerSize < 40) info.Data().resize(s.headerSize);
        for (uint32_t m : s.masks)
            info.U32(m);
        // Fills up a longer header: 124 bytes with three masks get 124 - 52 = 72 fill bytes. With
        // a 40-byte header the masks already make 52, so the loop does nothing and they stand
        // between header and palette.
        while (info.Size() < s.headerSize)
            info.U8(s.headerFill);
    }
    ByteWriter out;
    if (s.fileHeader) {
        const size_t offBits = 14 + info.Size() + s.palette.size();
        out.U8('B').U8('M').U32(static_cast<uint32_t>(offBits + s.pixels.size())).U32(0);
        out.U32(static_cast<uint32_t>(offBits + s.offBitsShift));
    }
    return out.Bytes(info.Data()).Bytes(s.palette).Bytes(s.pixels).Data();
}

bool decodeBytes(const std::vector<uint8_t>& bytes, ZuGrimBMP& image) {
    MemoryStream memory(bytes);
    ZuGrimFile file;
    file.AttachFile(memory.Get());
    return image.Decode(file);
}

// The bytes a picture encodes to, through the format dispatch.
std::vector<uint8_t> encodeBytes(ZuGrim& image, bool& ok) {
    // Without a scratch file, ok is false and no bytes come back. Otherwise whatever reached the
    // file is returned even when encoding fails, so a test can check that nothing was written.
    const FileStream scratch(std::tmpfile());
    FILE* f = scratch.Get();
    ok = f && image.EncodeStream(f, kFormatBmp);
    std::vector<uint8_t> bytes;
    if (!f) return bytes;
    std::fflush(f);
    std::rewind(f);
    int c;
    while ((c = std::fgetc(f)) != EOF) bytes.push_back(static_cast<uint8_t>(c));
    return bytes;
}

// A value 0x00RRGGBB lands in the file as blue, green, red and a zero byte. The parameter is a
// plain function pointer, so a lambda passed here cannot capture anything.
std::vector<uint8_t> quadPalette(int entries, uint32_t (*entry)(int)) {
    ByteWriter w;
    for (int i = 0; i < entries; ++i) w.U32(entry(i));
    return w.Data();
}

// Entry i of a palette whose colours tell their index apart: 0x00iiiiii for 16 entries.
uint32_t nibbleGrey(int i) { return static_cast<uint32_t>(i) * 0x111111u; }
uint32_t byteGrey(int i) { return static_cast<uint32_t>(i) * 0x010101u; }

struct PixelCheck {
    // y counts from the bottom row, so the first row of a top-down file is found at the highest y.
    int x, y;
    RgbValue colour;
};

// For a refused file the size, depth and pixel fields are not looked at. A null error still
// demands some text, just not a particular one.
struct DecodeCase {
    std::string name;
    std::vector<uint8_t> bytes;
    bool ok;
    int width = 0, height = 0, bpp = 0;
    uint32_t entries = 0;
    std::vector<PixelCheck> pixels;
    const char* error = nullptr; // a refusal's text
};

// 5-, 6- and 4-bit fields at their full value read as 255: the top bits repeat downwards.
constexpr uint8_t widen5(uint32_t v) {
    // 31 gives 248 | 7 = 255 and 16 gives 128 | 4 = 132. The argument must fit in five bits, or
    // its higher bits spill into the result.
    return static_cast<uint8_t>((v << 3) | (v >> 2));
}
constexpr uint8_t widen6(uint32_t v) {
    return static_cast<uint8_t>((v << 2) | (v >> 4));
}

// Within a block one BmpCase is changed step by step, and makeBmp takes its state at that moment.
// A setting stays in force for the cases after it, so moving or removing a case can change its
// neighbours.
std::vector<DecodeCase> decodeCases() {
    std::vector<DecodeCase> cases;
    // 2 x 2, bottom row blue, red; top row green, white.
    const std::vector<uint8_t> rgbRows = {0xFF, 0, 0, 0, 0, 0xFF, 0, 0, 0, 0xFF, 0, 0xFF, 0xFF, 0xFF, 0, 0};
    {
        BmpCase s;
        s.fileHeader = false;
        s.width = s.height = 2;
        s.pixels = rgbRows;
        cases.push_back({"packed DIB", makeBmp(s), true, 2, 2, 24, 0,
                         {{0, 0, 0x0000FF}, {1, 0, 0xFF0000}, {0, 1, 0x00FF00}, {1, 1, 0xFFFFFF}}});
        s.fileHeader = true;
        // The same bytes with a negative height: the first row in the file is now the top one, so
        // blue moves from y = 0 to y = 1.
        s.height = -2;
        cases.push_back({"24-bit top-down", makeBmp(s), true, 2, 2, 24, 0,
                         {{0, 1, 0x0000FF}, {1, 1, 0xFF0000}, {0, 0, 0x00FF00}, {1, 0, 0xFFFFFF}}});
        s.height = 2;
        s.sizeImage = 0xFFFFFFF0; // rows are read by the picture's own size
        cases.push_back({"biSizeImage ignored", makeBmp(s), true, 2, 2, 24, 0, {{1, 1, 0xFFFFFF}}});
    }
    {
        BmpCase s;
        s.headerSize = 12;
        s.bits = 8;
        // Palette entries behind a 12-byte header have three bytes. Pixel value 200 picks blue
        // 200, green 255 - 200 = 55 and red 200 / 2 = 100.
        for (int i = 0; i < 256; ++i) {
            s.palette.push_back(static_cast<uint8_t>(i));       // blue
            s.palette.push_back(static_cast<uint8_t>(255 - i)); // green
            s.palette.push_back(static_cast<uint8_t>(i / 2));   // red
        }
        s.pixels = {200, 0, 0, 0};
        cases.push_back({"8-bit OS/2 header", makeBmp(s), true, 1, 1, 8, 256,
                         {{0, 0, MakeRgbValue(100, 55, 200)}}});
    }
    {
        BmpCase s;
        s.bits = 16;
        s.width = 2;
        // Two little-endian words: 0x7FFF fills all three five-bit fields and gives white, 0x001F
        // fills the blue one. The picture comes out with 24 bits.
        s.pixels = {0xFF, 0x7F, 0x1F, 0x00};
        cases.push_back({"16-bit without masks is 5-5-5",
                         makeBmp(s),
                         true,
                         2,
                         1,
                         24,
                         0,
                         {{0, 0, 0xFFFFFF}, {1, 0, 0x0000FF}}});
        s.height = -1;
        cases.push_back({"16-bit top-down", makeBmp(s), true, 2, 1, 24, 0, {{0, 0, 0xFFFFFF}}});
    }
    {
        BmpCase s;
        s.bits = 16;
        s.width = 3;
        s.compression = kBiBitfields;
        s.masks = {0xF800, 0x07E0, 0x001F};
        s.pixels = {0x00, 0xF8, 0xE0, 0x07, 0x1F, 0x00, 0, 0};
        const std::vector<PixelCheck> rgb = {{0, 0, 0xFF0000}, {1, 0, 0x00FF00}, {2, 0, 0x0000FF}};
        cases.push_back(
            {"16-bit 5-6-5 bit fields with file header", makeBmp(s), true, 3, 1, 24, 0, rgb});
        // A packed DIB has no bfOffBits, so the reader itself must step over the 12 mask bytes to
        // find the rows at byte 52.
        s.fileHeader = false;
        cases.push_back({"16-bit 5-6-5 bit fields packed", makeBmp(s), true, 3, 1, 24, 0, rgb});
        s.fileHeader = true;
        // Now the masks lie inside the header, at bytes 40 to 51, and the filler after them must
        // be skipped and not read as pixels.
        s.headerSize = 124;
        s.headerFill = 0xEE;
        cases.push_back({"16-bit 5-6-5 in a V5 header", makeBmp(s), true, 3, 1, 24, 0, rgb});
        s.headerSize = 40;
        s.masks = {0x0F00, 0x00F0, 0x000F}; // narrower than a byte together
        // 0x0F80 has red 15, green 8 and blue 0, which widen to 255, 0x88 and 0; 0x0001 has blue 1
        // and gives 0x11.
        s.pixels = {0x80, 0x0F, 0x01, 0x00, 0xF0, 0x00, 0, 0};
        cases.push_back({"16-bit 4-4-4 bit fields",
                         makeBmp(s),
                         true,
                         3,
                         1,
                         24,
                         0,
                         {{0, 0, MakeRgbValue(255, 0x88, 0)},
                          {1, 0, MakeRgbValue(0, 0, 0x11)},
                          {2, 0, MakeRgbValue(0, 255, 0)}}});
        s.masks = {0x4000, 0x3000, 0x0E00}; // one, two and three bits
        // Very narrow fields stretch to the full range as well: green 2 of 3 gives 0xAA, and blue
        // 6 of 7 gives 0xDB, the bits 110 repeated.
        s.pixels = {0x00, 0x40, 0x00, 0x20, 0x00, 0x0C, 0, 0};
        cases.push_back({"16-bit 1-2-3 bit fields",
                         makeBmp(s),
                         true,
                         3,
                         1,
                         24,
                         0,
                         {{0, 0, MakeRgbValue(255, 0, 0)},
                          {1, 0, MakeRgbValue(0, 0xAA, 0)},
                          {2, 0, MakeRgbValue(0, 0, 0xDB)}}});
    }
    {
        BmpCase s;
        s.bits = 32;
        s.pixels = {0x10, 0x20, 0x30, 0x40};
        cases.push_back({"32-bit uncompressed", makeBmp(s), true, 1, 1, 32, 0, {{0, 0, 0x40302010}}});
        s.height = -1;
        cases.push_back({"32-bit top-down", makeBmp(s), true, 1, 1, 32, 0, {{0, 0, 0x40302010}}});
        s.height = 1;
        s.compression = kBiBitfields;
        // These masks put red in the lowest byte, the reverse of the uncompressed order, so
        // copying bytes would swap red and blue. The bits outside the masks, 0x44, are dropped.
        s.masks = {0x000000FF, 0x0000FF00, 0x00FF0000};
        s.pixels = {0x11, 0x22, 0x33, 0x44};
        cases.push_back({"32-bit bit fields, each channel through its mask", makeBmp(s), true, 1, 1, 24, 0,
                         {{0, 0, MakeRgbValue(0x11, 0x22, 0x33)}}});
        s.headerSize = 108;
        s.masks = {0x3FF00000, 0x000FFC00, 0x000003FF};
        s.pixels = {0x00, 0x00, 0xF8, 0x3F}; // red 0x3FF, green 0x200, blue 0
        ByteWriter px;
        px.U32((0x3FFu << 20) | (0x200u << 10));
        s.pixels = px.Data();
        cases.push_back({"32-bit 10-10-10 bit fields in a V4 header", makeBmp(s), true, 1, 1, 24, 0,
                         {{0, 0, MakeRgbValue(255, 128, 0)}}});
    }
    {
        BmpCase s;
        s.bits = 8;
        s.headerSize = 124;
        s.headerFill = 0xEE;
        // The file brings 16 entries, yet the picture has 256. The palette starts after the full
        // header length; at byte 40 there is just filler. Index 15 gives 255 - 15 = 240, 15 and 15
        // * 10 = 150.
        s.clrUsed = 16;
        s.palette = quadPalette(16, [](int i) { return MakeRgbValue(static_cast<uint8_t>(255 - i), static_cast<uint8_t>(i), static_cast<uint8_t>(i * 10)); });
        s.pixels = {15, 0, 0, 0};
        cases.push_back({"8-bit V5 header with 16 colours", makeBmp(s), true, 1, 1, 8, 256,
                         {{0, 0, MakeRgbValue(240, 15, 150)}}});
        s.headerSize = 108;
        s.pixels = {3, 0, 0, 0};
        cases.push_back({"8-bit V4 header with 16 colours", makeBmp(s), true, 1, 1, 8, 256,
                         {{0, 0, MakeRgbValue(252, 3, 30)}}});
    }
    {
        BmpCase s;
        s.bits = 1;
        s.width = 10;
        s.palette = quadPalette(2, [](int i) { return i ? 0x00FF8000u : 0x00000080u; });
        // 0x80 sets pixel 0, and 0x40 in the second byte sets pixel 8 + 1 = 9.
        s.pixels = {0x80, 0x40, 0, 0};
        cases.push_back({"1-bit", makeBmp(s), true, 10, 1, 1, 2,
                         {{0, 0, 0xFF8000}, {1, 0, 0x000080}, {9, 0, 0xFF8000}}});
        s.bits = 4;
        s.palette = quadPalette(16, nibbleGrey);
        s.pixels = {0x12, 0x34, 0x56, 0x78, 0x9A, 0, 0, 0};
        cases.push_back({"4-bit", makeBmp(s), true, 10, 1, 4, 16, {{0, 0, 0x111111}, {9, 0, 0xAAAAAA}}});
    }
    {
        // The palette never reaches into the rows that bfOffBits points at.
        BmpCase s;
        s.bits = 8;
        // biClrUsed is 0, which for 8 bits stands for 256 entries or 1024 bytes, but bfOffBits
        // leaves room for 8. Two entries are read, and the row after them is still found.
        s.palette = quadPalette(2, [](int i) { return i ? 0x00123456u : 0x00654321u; });
        s.pixels = {1, 0, 0, 0};
        cases.push_back({"8-bit palette cut by bfOffBits", makeBmp(s), true, 1, 1, 8, 256,
                         {{0, 0, 0x123456}}});
        s.clrUsed = 1000;
        cases.push_back({"8-bit biClrUsed above 256", makeBmp(s), true, 1, 1, 8, 256, {{0, 0, 0x123456}}});
    }
    {
        // RLE8: a run, end of line, an absolute run with its pad byte, a delta, end of picture.
        BmpCase s;
        s.bits = 8;
        s.width = 4;
        s.height = 3;
        s.compression = kBiRle8;
        s.palette = quadPalette(256, byteGrey);
        // In order: three pixels of 7 on row 0, end of line, then 1, 2, 3 on row 1, which leaves x
        // at 3. The delta (0, 1) moves to row 2 at the same x, where one 9 is written. Pixels
        // passed over keep the 0xFF fill, shown as white by entry 255.
        s.pixels = {3, 7, 0, 0, 0, 3, 1, 2, 3, 0, 0, 2, 0, 1, 1, 9, 0, 1};
        cases.push_back({"RLE8 runs, absolute run and delta", makeBmp(s), true, 4, 3, 8, 256,
                         {{0, 0, 0x070707}, {2, 0, 0x070707}, {3, 0, 0xFFFFFF}, {0, 1, 0x010101},
                          {2, 1, 0x030303}, {3, 1, 0xFFFFFF}, {3, 2, 0x090909}, {0, 2, 0xFFFFFF}}});
    }
    {
        BmpCase s;
        s.bits = 4;
        s.width = 4;
        s.compression = kBiRle4;
        s.palette = quadPalette(16, nibbleGrey);
        // Absolute run of 3: two data bytes and no pad, so 01 D0 is the next command.
        s.pixels = {0, 3, 0xAB, 0xC0, 1, 0xD0, 0, 1};
        cases.push_back({"RLE4 absolute run of 3", makeBmp(s), true, 4, 1, 4, 16,
                         {{0, 0, 0xAAAAAA}, {1, 0, 0xBBBBBB}, {2, 0, 0xCCCCCC}, {3, 0, 0xDDDDDD}}});
        // Absolute run of 5: three data bytes and one pad.
        s.width = 6;
        s.pixels = {0, 5, 0x12, 0x34, 0x50, 0x00, 1, 0x60, 0, 1};
        cases.push_back({"RLE4 absolute run of 5", makeBmp(s), true, 6, 1, 4, 16,
                         {{0, 0, 0x111111}, {2, 0, 0x333333}, {4, 0, 0x555555}, {5, 0, 0x666666}}});
        s.pixels = {5, 0x12, 0, 1};
        cases.push_back({"RLE4 run alternates nibbles", makeBmp(s), true, 6, 1, 4, 16,
                         {{0, 0, 0x111111}, {1, 0, 0x222222}, {4, 0, 0x111111}, {5, 0, 0xFFFFFF}}});
    }

    {
        // Info headers of every length from 16 bytes on: OS/2 2.x files stop after the
        // fields they use, the rest count as 0.
        for (const uint32_t length : {16u, 20u, 24u, 36u, 41u, 64u}) {
            BmpCase s;
            // A length of 16 ends after the bit count, 20 after the compression and 24 after
            // biSizeImage, while 41 and 64 carry extra bytes. The picture must come out the same.
            s.headerSize = length;
            s.width = s.height = 2;
            s.xPels = 3780;
            s.pixels = rgbRows;
            const std::string name = "24-bit with a " + std::to_string(length) + "-byte header";
            cases.push_back(
                {name,
                 makeBmp(s),
                 true,
                 2,
                 2,
                 24,
                 0,
                 {{0, 0, 0x0000FF}, {1, 0, 0xFF0000}, {0, 1, 0x00FF00}, {1, 1, 0xFFFFFF}}});
        }
        BmpCase s;
        s.headerSize = 16;
        s.bits = 8;
        s.palette = quadPalette(2, [](int i) { return i ? 0x00123456u : 0x00654321u; });
        s.pixels = {1, 0, 0, 0};
        cases.push_back(
            {"8-bit with a 16-byte header", makeBmp(s), true, 1, 1, 8, 256, {{0, 0, 0x123456}}});
        s.fileHeader = false;
        // With neither a colour count nor bfOffBits to go by, the full 256 entries have to be
        // present, and the row is looked for behind 1024 palette bytes.
        s.palette = quadPalette(256, [](int i) { return i == 1 ? 0x00ABCDEFu : 0u; });
        cases.push_back({"8-bit packed with a 16-byte header",
                         makeBmp(s),
                         true,
                         1,
                         1,
                         8,
                         256,
                         {{0, 0, 0xABCDEF}}});
    }

    // Refused headers.
    auto refused = [&](const char* name, BmpCase s, const char* error) {
        cases.push_back({name, makeBmp(s), false, 0, 0, 0, 0, {}, error});
    };
    {
        BmpCase s;
        s.bits = 2;
        s.palette = quadPalette(4, byteGrey);
        s.pixels = {0, 0, 0, 0};
        refused("2-bit", s, "BMP bit count not supported");
        s.fileHeader = false;
        refused("2-bit packed", s, "BMP bit count not supported");
    }
    {
        BmpCase s;
        s.pixels = {0, 0, 0, 0};
        // s is a valid 1 x 1 picture of 24 bits. Assigning it to t again starts the next case
        // afresh; where that is left out, the case builds on the one before.
        BmpCase t = s;
        t.planes = 2;
        refused("two planes", t, "BMP must have one colour plane");
        t = s;
        t.compression = kBiRle8;
        refused("24-bit RLE8", t, "unknown compression");
        t = s;
        t.compression = 4; // JPEG inside a BMP
        refused("24-bit JPEG compression", t, "unknown compression");
        t = s;
        t.bits = 1;
        // The text depends on the depth: 1-bit and 8-bit files with a compression they cannot have
        // give this message, while 16 and 24 bits say unknown compression.
        t.compression = kBiRle4;
        refused("1-bit RLE4", t, "compression type not supported");
        t = s;
        t.bits = 8;
        t.compression = kBiRle8;
        t.height = -1;
        refused("top-down RLE8", t, "top-down BMP rows cannot be compressed");
        t.bits = 4;
        t.compression = kBiRle4;
        refused("top-down RLE4", t, "top-down BMP rows cannot be compressed");
        t = s;
        t.headerSize = 13;
        refused("header of 13 bytes", t, "BMP info header is too short");
        t.headerSize = 8;
        refused("header of 8 bytes", t, "BMP info header is too short");
        t = s;
        t.bits = 16;
        t.compression = 4;
        refused("16-bit JPEG compression", t, "unknown compression");
        t = s;
        t.bits = 8;
        t.compression = 4;
        refused("8-bit JPEG compression", t, "compression type not supported");
        t = s;
        t.width = 40000;
        refused("too wide", t, "image too large");
        t = s;
        t.width = 20000;
        // Four pixel bytes could never fill this picture, yet the answer is about size: the limits
        // are checked before the amount of data, and against the height without its sign.
        t.height = -20000;
        refused("too many pixels", t, "image too large");
        t = s;
        t.width = -1;
        refused("negative width", t, "invalid image size");
        t = s;
        t.width = 0;
        refused("zero width", t, "invalid image size");
        t = s;
        // This value has no positive counterpart in 32 bits, so plain negation of the height would
        // overflow.
        t.height = INT32_MIN;
        refused("lowest height", t, "image too large");
        t = s;
        t.offBitsShift = 1000;
        refused("bfOffBits beyond the file", t, "BMP file is truncated");
        t = s;
        t.pixels = {0, 0};
        refused("rows cut short", t, "BMP file is truncated");
    }
    // There is no BM at the start, so the first four bytes stand where a packed DIB has its header
    // length: G, I, F, 8 make 0x38464947, far beyond the data.
    cases.push_back({"GIF as a packed DIB",
                     {'G', 'I',  'F',  '8',  '9',  'a',  1, 0, 1, 0, 0x80, 0, 0, 0, 0, 0,
                      0,   0,    0xFF, 0xFF, 0xFF, 0x2C, 0, 0, 0, 0, 1,    0, 1, 0, 0, 2,
                      2,   0x44, 1,    0,    0x3B, 0,    0, 0, 0, 0, 0,    0, 0, 0, 0, 0},
                     false,
                     0,
                     0,
                     0,
                     0,
                     {}});
    cases.push_back({"JPEG as a packed DIB",
                     {0xFF, 0xD8, 0xFF, 0xE0, 0,  0x10, 'J', 'F', 'I', 'F', 0,  1, 1, 0, 0, 1, 0, 1,
                      0,    0,    0xFF, 0xDB, 0,  0x43, 0,   8,   6,   6,   7,  6, 5, 8, 7, 7, 7, 9,
                      9,    8,    10,   12,   20, 13,   12,  11,  11,  12,  25, 18},
                     false,
                     0,
                     0,
                     0,
                     0,
                     {}});
    cases.push_back({"empty", {}, false, 0, 0, 0, 0, {}, "file is too short for a BMP"});
    cases.push_back({"short info header",
                     {'B', 'M', 0, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0, 40, 0, 0, 0, 1, 0},
                     false,
                     0,
                     0,
                     0,
                     0,
                     {},
                     "BMP info header is longer than its file"});
    {
        // A header length that no file of this size can hold, and one reaching into the rows.
        ByteWriter huge;
        huge.U8('B').U8('M').U32(0).U32(0).U32(54).U32(0xFFFFFF00u).U32(1).U32(1).U16(1).U16(24);
        huge.Zeros(40);
        cases.push_back({"header length beyond the file",
                         huge.Data(),
                         false,
                         0,
                         0,
                         0,
                         0,
                         {},
                         "BMP info header is longer than its file"});
        BmpCase t;
        t.headerSize = 64;
        t.pixels = std::vector<uint8_t>(64, 0);
        t.offBitsShift = -64 - 10; // bfOffBits 4, inside the file header
        cases.push_back({"bfOffBits inside the file header", makeBmp(t), false, 0, 0, 0, 0, {},
                         "BMP info header is longer than its file"});
        // bfOffBits becomes 78 - 30 = 48, while the header runs to 14 + 64 = 78.
        t.offBitsShift = -30;
        cases.push_back({"header length beyond bfOffBits",
                         makeBmp(t),
                         false,
                         0,
                         0,
                         0,
                         0,
                         {},
                         "BMP info header is longer than its file"});
    }
    return cases;
}

} // namespace

// Walks the table with a new image per case, so no error text or picture carries over. Whatever
// header the file had, the decoded picture has a 40-byte one without compression.
TEST(BmpDecode, HandMadeFiles) {
    for (const DecodeCase& c : decodeCases()) {
        SCOPED_TRACE(c.name);
        ZuGrimBMP image;
        ASSERT_EQ(decodeBytes(c.bytes, image), c.ok);
        if (!c.ok) {
            // Every refusal says why.
            EXPECT_STRNE(image.GetLastError(), "");
            if (c.error) {
                EXPECT_STREQ(image.GetLastError(), c.error);
            }
            continue;
        }
        ASSERT_TRUE(image.HasPicture());
        EXPECT_EQ(image.GetWidth(), c.width);
        EXPECT_EQ(image.GetHeight(), c.height);
        EXPECT_EQ(image.GetBpp(), c.bpp);
        EXPECT_EQ(image.m_head.biClrUsed, c.entries);
        EXPECT_EQ(image.m_head.biSize, 40u);
        EXPECT_EQ(image.m_head.biCompression, kBiRgb);
        EXPECT_EQ(image.m_nFormatType, kFormatBmp);
        EXPECT_EQ(image.m_pBits, image.GetPixelBits());
        for (const PixelCheck& p : c.pixels)
            EXPECT_EQ(image.GetPixelColor(p.x, p.y), p.colour) << "at " << p.x << "," << p.y;
    }
}

// The file gives 16 of 256 entries, and entry 15 is 0x010203 * 16 = 0x102030. The rest must read
// 0, not the 0xEE filler or bytes of the row.
TEST(BmpDecode, PaletteEntriesTheFileDoesNotGiveAreZero) {
    BmpCase s;
    s.bits = 8;
    s.headerSize = 124;
    s.headerFill = 0xEE;
    s.clrUsed = 16;
    s.palette = quadPalette(16, [](int i) { return 0x00010203u * static_cast<uint32_t>(i + 1); });
    s.pixels = {0, 0, 0, 0};
    ZuGrimBMP image;
    ASSERT_TRUE(decodeBytes(makeBmp(s), image));
    EXPECT_EQ(image.GetPaletteEntry(0), 0x00010203u);
    EXPECT_EQ(image.GetPaletteEntry(15), 0x00102030u);
    for (int i = 16; i < 256; ++i) ASSERT_EQ(image.GetPaletteEntry(static_cast<uint8_t>(i)), 0u) << i;

    // Saved again, the file carries a plain 40-byte header.
    bool ok = false;
    const std::vector<uint8_t> saved = encodeBytes(image, ok);
    ASSERT_TRUE(ok);
    ASSERT_GE(saved.size(), 14u + 40 + 1024 + 4);
    // Offsets 14, 10 and 2 hold the info header length, bfOffBits and the file size: 40, then 14 +
    // 40 + 1024 = 1078, then 1082 with the four-byte row.
    EXPECT_EQ(LoadLE32(saved.data() + 14), 40u);
    EXPECT_EQ(LoadLE32(saved.data() + 10), 14u + 40 + 1024);
    EXPECT_EQ(LoadLE32(saved.data() + 2), saved.size());
    ZuGrimBMP again;
    ASSERT_TRUE(decodeBytes(saved, again));
    EXPECT_EQ(again.GetPaletteEntry(15), 0x00102030u);
}

// 3780 * 0.0254 = 96.01, rounded to 96. A stored 0 stays 0 dpi and is not replaced by the default
// of 72.
TEST(BmpDecode, ResolutionFromPelsPerMetre) {
    BmpCase s;
    s.xPels = 3780;
    s.yPels = 0;
    s.pixels = {0, 0, 0, 0};
    ZuGrimBMP image;
    ASSERT_TRUE(decodeBytes(makeBmp(s), image));
    EXPECT_EQ(image.m_nXDpi, 96);
    EXPECT_EQ(image.m_nYDpi, 0);
    EXPECT_EQ(image.m_head.biXPelsPerMeter, 3780);
}

// The picture is 3 x 2. The first run fills row 0 and loses its other 252 pixels; the absolute run
// does the same on row 1. After the delta the position lies beyond the last row, so later runs
// must be read and thrown away. Data that stops without an end code still makes a good picture.
TEST(BmpDecode, RleNeverWritesOutsideTheRowsAndStopsWithTheData) {
    for (const bool fourBits : {false, true}) {
        SCOPED_TRACE(fourBits ? "RLE4" : "RLE8");
        BmpCase s;
        s.bits = fourBits ? 4 : 8;
        s.compression = fourBits ? kBiRle4 : kBiRle8;
        s.width = 3;
        s.height = 2;
        s.palette = quadPalette(fourBits ? 16 : 256, byteGrey);
        // A run past the row, an absolute run past the row (its pad byte included), a
        // delta past the row and the picture, then runs after it; no end code.
        ByteWriter rle;
        rle.U8(255).U8(0x00);
        rle.U8(0).U8(0);
        rle.U8(0).U8(255);
        // 255 pixels take 255 bytes and a pad in RLE8. In RLE4 they take 128 bytes, already an
        // even number, so no pad follows.
        for (int i = 0; i < (fourBits ? 128 : 255); ++i) rle.U8(0x00);
        if (!fourBits) rle.U8(0);
        rle.U8(0).U8(2).U8(200).U8(1);
        rle.U8(255).U8(0x00);
        rle.U8(0).U8(2).U8(0).U8(255);
        rle.U8(255).U8(0x00);
        rle.U8(0).U8(3).U8(0); // an absolute run cut off by the end of the data
        s.pixels = rle.Data();
        ZuGrimBMP image;
        ASSERT_TRUE(decodeBytes(makeBmp(s), image));
        const int rowBytes = image.m_nRowBytes;
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 3; ++x) EXPECT_EQ(image.GetPixelIndex(x, y), 0) << x << "," << y;
        // Padding beyond the third pixel keeps the fill value.
        if (fourBits) {
            EXPECT_EQ(image.m_pBits[1] & 0x0F, 0x0F);
            EXPECT_EQ(image.m_pBits[2], 0xFF);
        } else {
            EXPECT_EQ(image.m_pBits[3], 0xFF);
            EXPECT_EQ(image.m_pBits[rowBytes + 3], 0xFF);
        }
    }
}

TEST(BmpDecode, EndlessDeltasAlongOneRowDoNotWrapAround) {
    for (const bool fourBits : {false, true}) {
        SCOPED_TRACE(fourBits ? "RLE4" : "RLE8");
        BmpCase s;
        s.bits = fourBits ? 4 : 8;
        s.compression = fourBits ? kBiRle4 : kBiRle8;
        s.palette = quadPalette(fourBits ? 16 : 256, byteGrey);
        // Enough rightward deltas to carry a 32-bit position past its largest value.
        const size_t deltas = (size_t(1) << 31) / 255 + 16;
        // 8421504 + 16 deltas of 255 add up to 2147487600, just over the signed 32-bit limit of
        // 2147483647. They take about 34 MB, reserved at once to avoid repeated growth.
        s.pixels.reserve(deltas * 4 + 8);
        for (size_t i = 0; i < deltas; ++i) s.pixels.insert(s.pixels.end(), {0, 2, 255, 0});
        // A position wrapped to a negative number would pass a plain x < width test and let this
        // run write in front of the row.
        s.pixels.insert(s.pixels.end(), {255, 0, 0, 1});
        ZuGrimBMP image;
        ASSERT_TRUE(decodeBytes(makeBmp(s), image));
        EXPECT_EQ(image.GetPixelIndex(0, 0), fourBits ? 15 : 255);
    }
}

// Five nibbles take 3 bytes, padded to 4, so the file has 14 + 40 + 64 + 3 * 4 = 130 bytes.
// Resolution passes through pels per metre and must come back unchanged: 300 dpi is stored as
// 11811 and reads as 300 again.
TEST(BmpEncode, FourBitWriteThenReadKeepsPaletteRowsAndResolution) {
    ZuGrim image(5, 3, 4, kFormatBmp);
    for (int i = 0; i < 16; ++i)
        image.SetPaletteRGB(static_cast<uint8_t>(i), static_cast<uint8_t>(i * 16), static_cast<uint8_t>(255 - i), static_cast<uint8_t>(i * 3));
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x) image.SetPixelIndex(x, y, static_cast<uint8_t>((x * 3 + y * 5) & 15));
    image.SetXDpi(96);
    image.SetYDpi(300);
    bool ok = false;
    const std::vector<uint8_t> bytes = encodeBytes(image, ok);
    ASSERT_TRUE(ok);
    EXPECT_EQ(bytes.size(), 14u + 40 + 64 + 3 * 4);
    EXPECT_EQ(bytes[0], 'B');
    EXPECT_EQ(bytes[1], 'M');

    ZuGrimBMP back;
    ASSERT_TRUE(decodeBytes(bytes, back));
    EXPECT_EQ(back.GetBpp(), 4);
    EXPECT_EQ(back.m_nXDpi, 96);
    EXPECT_EQ(back.m_nYDpi, 300);
    EXPECT_EQ(back.GetBlockSize(), image.GetBlockSize());
    EXPECT_EQ(0, std::memcmp(back.GetPalette(), image.GetPalette(), 64));
    EXPECT_EQ(0, std::memcmp(back.m_pBits, image.m_pBits, image.m_head.biSizeImage));
}

TEST(BmpEncode, EveryDepthReadsBackAsSaved) {
    for (const int bits : {1, 8, 24, 32}) {
        ZuGrim image(7, 2, bits, kFormatBmp);
        // The pattern also goes into row padding, and in the 8-bit palette entry 255 becomes
        // 0x030201 * 255 = 0x02FEFEFF. The comparison therefore asks the file to keep the padding
        // and the fourth palette byte too.
        for (uint32_t i = 0; i < image.m_head.biSizeImage; ++i) image.m_pBits[i] = static_cast<uint8_t>(i * 13 + 1);
        for (uint32_t i = 0; i < image.m_head.biClrUsed; ++i)
            image.SetPaletteEntry(static_cast<uint8_t>(i), 0x00030201u * i);
        bool ok = false;
        const std::vector<uint8_t> bytes = encodeBytes(image, ok);
        ASSERT_TRUE(ok) << bits;
        ZuGrimBMP back;
        ASSERT_TRUE(decodeBytes(bytes, back)) << bits;
        EXPECT_EQ(back.GetBpp(), bits);
        EXPECT_EQ(0, std::memcmp(back.GetDib() + 40, image.GetDib() + 40,
                                 static_cast<size_t>(image.GetBlockSize() - 40)))
            << bits;
    }
}

TEST(BmpEncode, AFullDeviceFails) {
    // Linux offers this device, where writes end in a no-space error. With buffered output that
    // error may appear only at a flush, so write calls that succeed do not yet prove that the data
    // was stored.
    FileStream full = OpenFile("/dev/full", "wb");
    if (!full) GTEST_SKIP() << "no /dev/full";
    ZuGrim image(64, 64, 24, kFormatBmp);
    ZuGrimFile file;
    file.AttachFile(full.Get());
    ZuGrimBMP codec;
    codec.Copy(image, true);
    EXPECT_FALSE(codec.Encode(file));
    EXPECT_STRNE(codec.GetLastError(), "");
    full.Reset();

    FileStream again = OpenFile("/dev/full", "wb");
    ASSERT_TRUE(again);
    EXPECT_FALSE(image.EncodeStream(again.Get(), kFormatBmp));
    again.Reset();
    EXPECT_TRUE(image.HasPicture());
}

TEST(BmpEncode, AnEmptyPictureIsNotWritten) {
    ZuGrim empty(kFormatBmp);
    bool ok = true;
    const std::vector<uint8_t> bytes = encodeBytes(empty, ok);
    EXPECT_FALSE(ok);
    EXPECT_TRUE(bytes.empty());
}

TEST(BmpDecode, RealFilesLoad) {
    struct Case {
        const char* name;
        int width, height;
    } cases[] = {{"jpeg/shira_bird8.bmp", 192, 144},
                 {"jpeg/vgl_6434_0018a.bmp", 119, 96},
                 {"jpeg/vgl_6548_0026a.bmp", 128, 95}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = TestDataPath(c.name);
        ASSERT_TEST_DATA(path);
        ZuGrim image(kFormatJpeg);
        ASSERT_TRUE(image.Load(Utf8ToUtf16(path), kFormatBmp));
        EXPECT_EQ(image.GetWidth(), c.width);
        EXPECT_EQ(image.GetHeight(), c.height);
        EXPECT_EQ(image.GetBpp(), 24);
        EXPECT_EQ(image.m_nFormatType, kFormatBmp);
        // The rows are the file's bytes behind its 54-byte headers.
        const std::vector<uint8_t> file = ReadFileBytes(path);
        // This holds because these files have no palette, no gap before the rows and nothing after
        // them. Padding counts too: 119 * 3 = 357 bytes round up to 360 in the second file.
        ASSERT_EQ(file.size(), 54 + image.m_head.biSizeImage);
        EXPECT_EQ(0, std::memcmp(image.m_pBits, file.data() + 54, image.m_head.biSizeImage));
    }
}

// 16384 x 16384 passes the size limits but needs 1 GiB at 32 bits. The reader must compare that
// with the eight bytes at hand before it allocates rows, so the error is about truncation and no
// picture is left. The 8-bit case has no file header and covers the packed path.
TEST(BmpDecode, AHugeHeaderOverAFewBytesIsRefusedBeforeAnyPicture) {
    for (const uint16_t bits : {uint16_t(8), uint16_t(16), uint16_t(32)}) {
        BmpCase s;
        s.fileHeader = bits != 8;
        s.width = 16384;
        s.height = -16384;
        s.bits = bits;
        s.pixels = {1, 2, 3, 4, 5, 6, 7, 8};
        ZuGrimBMP image;
        EXPECT_FALSE(decodeBytes(makeBmp(s), image)) << bits;
        EXPECT_FALSE(image.HasPicture()) << bits;
        EXPECT_STREQ(image.GetLastError(), "BMP file is truncated") << bits;
    }
}

TEST(BmpBitfields, EverySixteenBitValueWidensByItsMasks) {
    // 256 x 256 pixels hold all 65536 values, enough for the reader's lookup table. Fields of
    // 4 bits widen to the full range too (v x 17), not by a shift.
    enum Layout { k555, k565, k444 };
    for (const Layout layout : {k565, k555, k444}) {
        BmpCase s;
        s.width = 256;
        s.height = 256;
        s.bits = 16;
        if (layout == k565) {
            s.compression = kBiBitfields;
            s.masks = {0xF800, 0x07E0, 0x001F};
        } else if (layout == k444) {
            s.compression = kBiBitfields;
            s.masks = {0x0F00, 0x00F0, 0x000F};
        }
        ByteWriter pixels;
        // Value w lands at x = w % 256, y = w / 256. A row is 512 bytes and needs no padding.
        for (uint32_t w = 0; w < 65536; ++w) pixels.U16(w);
        s.pixels = pixels.Data();
        ZuGrimBMP image;
        ASSERT_TRUE(decodeBytes(makeBmp(s), image));
        for (uint32_t w = 0; w < 65536; ++w) {
            const int x = static_cast<int>(w % 256);
            const int y = static_cast<int>(w / 256);
            auto widen4 = [](uint32_t v) { return uint8_t(v * 17); };
            // In 5-6-5, 0x8410 has the fields 16, 32 and 16 and gives 132, 130, 132. In the other
            // layouts the bits above the fields are masked off, so values that differ just there
            // must give the same colour.
            const RgbValue expected =
                layout == k565   ? MakeRgbValue(widen5(w >> 11), widen6((w >> 5) & 63), widen5(w & 31))
                : layout == k555 ? MakeRgbValue(widen5((w >> 10) & 31), widen5((w >> 5) & 31), widen5(w & 31))
                                 : MakeRgbValue(widen4((w >> 8) & 15), widen4((w >> 4) & 15), widen4(w & 15));
            ASSERT_EQ(image.GetPixelColor(x, y), expected) << std::hex << w << " layout " << layout;
        }
    }
}
