/*
 * Tests GIF reading and writing through the ZuGrim stream and file calls, using files whose bytes
 * are put together here. The decoding tests append a header, optional extensions and frames to a
 * ByteWriter, read the bytes back through an in-memory stream, and check sizes, palettes, pixel
 * indices or error texts. The block helpers only append, so they have to be called in file order,
 * and the tests write the 0x3B trailer themselves. The encoding tests make repeatable random
 * pictures, and the round-trip ones check the output both with the decoder under test and with a
 * separate LZW reader, so that matching mistakes in encoder and decoder cannot cancel out.
 */
#include "image/codecs/ZuGrimGIF.h"

#include "image/ZuGrim.h"
#include "image/ZuGrimFile.h"
#include "platform/Files.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

// ---- Building GIF files by hand

// LZW data that holds each pixel as a literal code: a clear code comes often enough that
// the code width never grows, so the data does not depend on our encoder.
std::vector<uint8_t> literalLzw(const std::vector<int>& pixels, int minCodeSize) {
    const int clear = 1 << minCodeSize;
    const int width = minCodeSize + 1;
    // A decoder adds one table entry for each code after the first that follows a clear. The table
    // starts with clear + 2 entries, so clear - 2 literals bring it to 2 * clear - 1, one short of
    // the size at which codes get wider. With minCodeSize 2 that is two literals per clear: 6
    // entries grow to 7, and codes stay 3 bits wide.
    const int run = clear - 2;
    std::vector<int> codes{clear};
    int sinceClear = 0;
    for (const int p : pixels) {
        if (sinceClear == run) {
            codes.push_back(clear);
            sinceClear = 0;
        }
        codes.push_back(p);
        ++sinceClear;
    }
    // The end code directly follows the clear code in value, so it is 5 when the clear code is 4.
    codes.push_back(clear + 1);
    std::vector<uint8_t> bytes;
    uint32_t accum = 0;
    int bits = 0;
    for (const int c : codes) {
        // Codes are packed from the lowest bit up, as GIF requires. At most 7 bits wait here from
        // earlier codes, so a 12-bit code still fits easily in the 32-bit accumulator.
        accum |= static_cast<uint32_t>(c) << bits;
        bits += width;
        while (bits >= 8) {
            bytes.push_back(static_cast<uint8_t>(accum));
            accum >>= 8;
            bits -= 8;
        }
    }
    // The last partial byte is padded with zero bits above the end code; without this step the end
    // code could be lost.
    if (bits > 0) bytes.push_back(static_cast<uint8_t>(accum));
    return bytes;
}

// Codes given one by one, each with its own width.
std::vector<uint8_t> packCodes(const std::vector<std::pair<int, int>>& codes) {
    // Packs in the same low-bit-first order as literalLzw, but adds no clear or end code, so a
    // test can send any sequence it likes. A code must fit its stated width, or its upper bits
    // would mix with the code after it.
    std::vector<uint8_t> bytes;
    uint32_t accum = 0;
    int bits = 0;
    for (const auto& [code, width] : codes) {
        accum |= static_cast<uint32_t>(code) << bits;
        bits += width;
        while (bits >= 8) {
            bytes.push_back(static_cast<uint8_t>(accum));
            accum >>= 8;
            bits -= 8;
        }
    }
    if (bits > 0) bytes.push_back(static_cast<uint8_t>(accum));
    return bytes;
}

// Cuts the data into length-prefixed pieces, since the length is a single byte: 300 bytes become
// pieces of 255 and 45. The closing zero length marks the end of the chain, and empty data yields
// that zero alone.
void subBlocks(ByteWriter& w, const std::vector<uint8_t>& data) {
    for (size_t at = 0; at < data.size(); at += 255) {
        const size_t n = std::min<size_t>(255, data.size() - at);
        w.U8(static_cast<uint32_t>(n));
        w.Bytes(std::vector<uint8_t>(data.begin() + at, data.begin() + at + n));
    }
    w.U8(0);
}

// A colour table whose entry i is (i, 2i, 3i) modulo 256.
std::vector<uint8_t> rampTable(int entries) {
    // Because the three channels rise at different rates, a swapped channel or shifted index shows
    // up as a wrong colour. Entry 100 is (100, 200, 44), since 300 wraps to 44.
    std::vector<uint8_t> t;
    for (int i = 0; i < entries; ++i) {
        t.push_back(static_cast<uint8_t>(i));
        t.push_back(static_cast<uint8_t>(2 * i));
        t.push_back(static_cast<uint8_t>(3 * i));
    }
    return t;
}

void header(ByteWriter& w, int width, int height, int globalEntries) {
    w.Bytes({'G', 'I', 'F', '8', '9', 'a'}).U16(width).U16(height);
    if (globalEntries > 0) {
        // The size field stores n for a table of 2 << n entries, so the count is rounded up to a
        // power of two: 16 entries give n = 3 and a flag byte of 0x83, while 10 entries would also
        // give a table of 16.
        int bits = 0;
        while ((2 << bits) < globalEntries) ++bits;
        w.U8(0x80 | bits).U8(0).U8(0).Bytes(rampTable(2 << bits));
    } else {
        // With the top flag bit clear, no global table follows, and the next block starts directly
        // after these three bytes.
        w.U8(0).U8(0).U8(0);
    }
}

void graphicControl(ByteWriter& w, int transparent, int delay) {
    // A negative index means no transparency: both the flag and the index byte are then written as
    // 0. The delay is a 16-bit field, and the last zero closes the block.
    w.U8(0x21).U8(0xF9).U8(4).U8(transparent >= 0 ? 1 : 0).U16(delay).U8(transparent < 0 ? 0 : transparent).U8(0);
}

// Describes one image block for frame(). The pixel count is not tied to width times height, which
// lets a test announce a large picture and send a single pixel. The default code size of 8 can
// carry any index up to 255, whatever the size of the colour table.
struct Frame {
    int width;
    int height;
    std::vector<int> pixels; // in the order they are sent
    int localEntries = 0;
    bool interlaced = false;
    int minCodeSize = 8;
};

void frame(ByteWriter& w, const Frame& f) {
    // Bit 0x40 marks interlacing, and 0x80 with the low three bits announces a local table. The
    // pixels are sent exactly in the order given, so an interlaced frame needs its lines already
    // in pass order.
    uint8_t packed = f.interlaced ? 0x40 : 0;
    std::vector<uint8_t> table;
    if (f.localEntries > 0) {
        int bits = 0;
        while ((2 << bits) < f.localEntries) ++bits;
        packed |= 0x80 | bits;
        table = rampTable(2 << bits);
    }
    // The frame is always placed at offset 0, 0. An empty table adds no bytes, so the code size
    // byte then follows the descriptor at once.
    w.U8(0x2C).U16(0).U16(0).U16(f.width).U16(f.height).U8(packed).Bytes(table);
    w.U8(f.minCodeSize);
    subBlocks(w, literalLzw(f.pixels, f.minCodeSize));
}

std::vector<int> sequence(int count, int modulo) {
    std::vector<int> v;
    for (int i = 0; i < count; ++i) v.push_back(i % modulo);
    return v;
}

// Reads bytes through the format dispatch; frame picks the frame.
bool decodeGif(const std::vector<uint8_t>& bytes, ZuGrim& image, int frameNumber = 0) {
    MemoryStream stream(bytes);
    // The frame number has to be set before decoding starts, because DecodeStream gets no argument
    // for it. After a failure, the caller can read the error text from the same image.
    image.m_nFrame = frameNumber;
    return image.DecodeStream(stream.Get(), kFormatGif);
}

// Index of the pixel in column x, row y counted from the top.
int indexFromTop(const ZuGrim& image, int x, int y) {
    // Row 0 of GetPixelIndex is the bottom line, whereas GIF sends the top line first, so the row
    // is mirrored: in a picture 10 high, row 0 from the top is row 9.
    return image.GetPixelIndex(x, image.GetHeight() - 1 - y);
}

std::vector<uint8_t> encodeGif(ZuGrim& image, bool* ok = nullptr) {
    const FileStream scratch(std::tmpfile());
    FILE* file = scratch.Get();
    EXPECT_NE(file, nullptr);
    const bool done = image.EncodeStream(file, kFormatGif);
    if (ok) *ok = done;
    std::vector<uint8_t> bytes;
    // Going back to the start is needed before reading, both to reach the first byte and because C
    // requires repositioning when a stream switches from writing to reading. The bytes are
    // collected even after a failed encode, so a caller interested in the result must pass ok.
    std::rewind(file);
    for (int c; (c = std::fgetc(file)) != EOF;) bytes.push_back(static_cast<uint8_t>(c));
    return bytes;
}

std::unique_ptr<ZuGrim> randomGifPicture(int width, int height, int bits, unsigned seed) {
    auto picture = std::make_unique<ZuGrim>(width, height, bits, kFormatGif);
    ZuGrim& image = *picture;
    // The output of mt19937 is fixed by the C++ standard, and masks and remainders are used
    // instead of distributions, whose results differ between libraries. A seed therefore gives the
    // same palette and pixels everywhere, provided the order of the draws stays as it is: palette
    // first, then pixels row by row.
    std::mt19937 random(seed);
    const int entries = 1 << bits;
    for (int i = 0; i < entries; ++i) {
        // Blue first: the order gcc drew them in when the expected bytes were taken.
        const auto blue = static_cast<uint8_t>(random() & 255);
        // Separate statements fix the order of the draws; as arguments of a single call they could
        // be evaluated in any order.
        const auto green = static_cast<uint8_t>(random() & 255);
        const auto red = static_cast<uint8_t>(random() & 255);
        image.SetPaletteRGB(static_cast<uint8_t>(i), red, green, blue);
    }
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) image.SetPixelIndex(x, y, static_cast<uint8_t>(random() % entries));
    return picture;
}

// An LZW reader of our own for the encoder's output: the image data of a file written by
// ZuGrimGIF (one frame, no local table), with the number of clear codes met.
struct CodeStream {
    std::vector<int> pixels;
    int clears = 0;
    bool widthResetAfterClear = true;
    bool ended = false;
};

CodeStream readEncodedData(const std::vector<uint8_t>& file, int tableEntries) {
    CodeStream out;
    // Skips the 13 bytes of signature and screen descriptor, the global table, the 8-byte graphic
    // control block and the 10-byte image descriptor. For 256 entries this is 13 + 768 + 18 = 799,
    // the position of the code size byte. A file without the control block would be read from the
    // wrong place.
    size_t at = 13 + 3 * static_cast<size_t>(tableEntries) + 8 + 10;
    const int minSize = file.at(at++);
    std::vector<uint8_t> data;
    // Joins the sub-blocks before any code is read, since a code may begin in one sub-block and
    // end in the next.
    while (file.at(at) != 0) {
        const int n = file[at++];
        data.insert(data.end(), file.begin() + at, file.begin() + at + n);
        at += n;
    }
    const int clear = 1 << minSize;
    std::vector<std::vector<int>> dict;
    int width = minSize + 1;
    size_t bitPos = 0;
    // Collects one code bit by bit, lowest bit first, at the width in force at that moment. It
    // returns -1 when the data runs out, which ends the loop below with ended still false.
    auto next = [&]() {
        int code = 0;
        for (int i = 0; i < width; ++i, ++bitPos) {
            if (bitPos / 8 >= data.size()) return -1;
            code |= ((data[bitPos / 8] >> (bitPos % 8)) & 1) << i;
        }
        return code;
    };
    auto reset = [&]() {
        dict.clear();
        // The two slots after the literals stand for the clear and end codes. Their contents are
        // not used, but they keep later strings at the right index: with minSize 2 the first added
        // string gets number 6.
        for (int i = 0; i < clear + 2; ++i) dict.push_back({i});
        width = minSize + 1;
    };
    reset();
    std::vector<int> previous;
    for (;;) {
        const int code = next();
        if (code < 0) break;
        if (code == clear) {
            ++out.clears;
            reset();
            // Forgetting the previous string keeps the first code after a clear from adding a
            // table entry, as it has nothing to extend.
            previous.clear();
            continue;
        }
        if (code == clear + 1) {
            out.ended = true;
            break;
        }
        std::vector<int> entry;
        if (code < static_cast<int>(dict.size())) {
            entry = dict[code];
        } else {
            // The code names the string that is only now being made: the previous string followed
            // by its own first pixel. If there is no previous string, at() throws and the test
            // fails.
            entry = previous;
            entry.push_back(previous.at(0));
        }
        // Codes have at most 12 bits, so the table stops at 4096 entries and later codes use it as
        // it stands until a clear arrives.
        if (!previous.empty() && dict.size() < 4096) {
            std::vector<int> added = previous;
            added.push_back(entry[0]);
            dict.push_back(added);
        }
        // The width grows as soon as the table holds as many entries as the current width can
        // number. With minSize 2, the third code after a clear brings the table from 7 to 8
        // entries, so the fourth is read with 4 bits.
        if (dict.size() == (1u << width) && width < 12) ++width;
        out.pixels.insert(out.pixels.end(), entry.begin(), entry.end());
        previous = entry;
    }
    return out;
}

} // namespace

// ---- Reading

TEST(GifDecode, AnimatedFileLoadsTheChosenFrameAtItsOwnSize) {
    ByteWriter w;
    // The 20 x 20 screen differs from both frames, so a decoder that took the screen size for the
    // picture size would fail here. The 16-entry table gives the expected depth of 4 bits.
    header(w, 20, 20, 16);
    frame(w, {3, 2, {1, 2, 3, 4, 5, 6}});
    frame(w, {5, 4, sequence(20, 7)});
    w.U8(0x3B);

    // Two frames exist, numbered from 0, so 2 is the first number past the end, and a negative
    // number has to fail as well.
    struct Case {
        int frame;
        bool loads;
        int width;
        int height;
    } cases[] = {{0, true, 3, 2}, {1, true, 5, 4}, {2, false, 0, 0}, {3, false, 0, 0}, {-1, false, 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE("frame " + std::to_string(c.frame));
        // Starting with another format type shows that a successful decode sets the type to GIF
        // itself.
        ZuGrim image(kFormatBmp);
        ASSERT_EQ(decodeGif(w.Data(), image, c.frame), c.loads);
        if (!c.loads) {
            EXPECT_FALSE(image.HasPicture());
            continue;
        }
        EXPECT_EQ(image.GetWidth(), c.width);
        EXPECT_EQ(image.GetHeight(), c.height);
        EXPECT_EQ(image.GetBpp(), 4);
        EXPECT_EQ(image.m_nFormatType, kFormatGif);
    }
    ZuGrim first(kFormatBmp);
    ASSERT_TRUE(decodeGif(w.Data(), first, 0));
    EXPECT_EQ(indexFromTop(first, 0, 0), 1);
    EXPECT_EQ(indexFromTop(first, 2, 0), 3);
    EXPECT_EQ(indexFromTop(first, 0, 1), 4);
    EXPECT_EQ(indexFromTop(first, 2, 1), 6);
}

TEST(GifDecode, InterlacedLinesGoToTheirPassRows) {
    ByteWriter w;
    header(w, 1, 10, 16);
    // With one pixel per line, each pixel value is the number of its line in the data. The passes
    // take rows 0 and 8, then 4, then 2 and 6, then the odd rows, so a height of 10 reaches all
    // four passes.
    frame(w, {1, 10, sequence(10, 10), 0, true, 4});
    w.U8(0x3B);
    ZuGrim image(kFormatGif);
    ASSERT_TRUE(decodeGif(w.Data(), image));
    // Line k of the data lands on row rows[k], counted from the top.
    const int rows[] = {0, 8, 4, 2, 6, 1, 3, 5, 7, 9};
    for (int k = 0; k < 10; ++k) EXPECT_EQ(indexFromTop(image, 0, rows[k]), k) << "line " << k;
}

TEST(GifDecode, DepthAndPaletteFollowTheTableInForce) {
    // Pictures have 1, 4 or 8 bits, so a table of 4 entries is raised to 4 bits and one of 32 to
    // 8. A local table wins over the global one: 256 global and 2 local entries give 1 bit. With
    // no table at all, the picture has 1 bit and a black palette.
    struct Case {
        int globalEntries;
        int localEntries;
        int bits;
    } cases[] = {{2, 0, 1}, {4, 0, 4}, {16, 0, 4}, {32, 0, 8}, {256, 0, 8}, {256, 2, 1}, {0, 0, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.globalEntries) + "/" + std::to_string(c.localEntries));
        ByteWriter w;
        header(w, 9, 3, c.globalEntries);
        frame(w, {9, 3, sequence(27, 2), c.localEntries});
        w.U8(0x3B);
        ZuGrim image(kFormatGif);
        ASSERT_TRUE(decodeGif(w.Data(), image));
        EXPECT_EQ(image.GetBpp(), c.bits);
        const int tableSize = c.localEntries ? c.localEntries : c.globalEntries;
        const RgbQuad* palette = image.GetPalette();
        for (int i = 0; i < (1 << c.bits); ++i) {
            const bool fromTable = i < tableSize;
            EXPECT_EQ(palette[i].rgbRed, fromTable ? i : 0) << i;
            EXPECT_EQ(palette[i].rgbGreen, fromTable ? (2 * i) & 255 : 0) << i;
            EXPECT_EQ(palette[i].rgbBlue, fromTable ? (3 * i) & 255 : 0) << i;
        }
        // Row 1 starts at element 9 of the sequence, so its first pixel is 9 % 2 = 1.
        for (int x = 0; x < 9; ++x) EXPECT_EQ(indexFromTop(image, x, 1), (9 + x) % 2);
    }
}

TEST(GifDecode, TransparentIndexFillsMissingEntriesWithWhiteAndKeepsAFullTable) {
    {
        ByteWriter w;
        header(w, 2, 1, 4);
        graphicControl(w, 3, 25);
        frame(w, {2, 1, {0, 3}});
        w.U8(0x3B);
        ZuGrim image(kFormatGif);
        ASSERT_TRUE(decodeGif(w.Data(), image));
        EXPECT_EQ(image.m_nBkIndex, 3);
        EXPECT_EQ(image.m_nFrameDelay, 25u);
        ASSERT_EQ(image.GetBpp(), 4);
        EXPECT_EQ(image.GetPaletteEntry(3), 0x030609u);
        // The table has 4 entries but a 4-bit picture has 16, so entries 4 to 15 belong to no
        // colour in the file; with transparency in force they are expected to be white rather than
        // black.
        for (int i = 4; i < 16; ++i) EXPECT_EQ(image.GetPaletteEntry(static_cast<uint8_t>(i)), 0xFFFFFFu) << i;
    }
    {
        // A full table without white keeps its last entry: pixels of index 255 keep their colour.
        ByteWriter w;
        header(w, 1, 1, 256);
        graphicControl(w, 0, 0);
        frame(w, {1, 1, {255}});
        w.U8(0x3B);
        ZuGrim image(kFormatGif);
        ASSERT_TRUE(decodeGif(w.Data(), image));
        EXPECT_EQ(image.m_nBkIndex, 0);
        EXPECT_EQ(image.GetPixelColor(0, 0), MakeRgbValue(255, 254, 253));
    }
}

TEST(GifDecode, TransparencyOfALaterFrameStaysWithThatFrame) {
    ByteWriter w;
    header(w, 2, 2, 4);
    frame(w, {2, 2, {0, 1, 2, 3}});
    // The control block stands after the first frame, so it applies to the second alone. Entry 5
    // lies beyond the 4-entry table and shows the difference: black in the first frame, white in
    // the second.
    graphicControl(w, 2, 40);
    frame(w, {2, 2, {3, 2, 1, 0}});
    w.U8(0x3B);

    ZuGrim first(kFormatGif);
    ASSERT_TRUE(decodeGif(w.Data(), first, 0));
    EXPECT_EQ(first.m_nBkIndex, -1);
    EXPECT_EQ(first.m_nFrameDelay, 0u);
    EXPECT_EQ(first.GetPaletteEntry(5), 0u);

    ZuGrim second(kFormatGif);
    ASSERT_TRUE(decodeGif(w.Data(), second, 1));
    EXPECT_EQ(second.m_nBkIndex, 2);
    EXPECT_EQ(second.m_nFrameDelay, 40u);
    EXPECT_EQ(second.GetPaletteEntry(5), 0xFFFFFFu);
    EXPECT_EQ(indexFromTop(second, 0, 0), 3);
}

TEST(GifDecode, ExtensionsBeforeTheImageArePassedOver) {
    ByteWriter w;
    header(w, 2, 1, 2);
    // Application block with metadata in many sub-blocks, not a 3-byte loop block.
    w.U8(0x21).U8(0xFF).U8(11).Bytes({'X', 'M', 'P', ' ', 'D', 'a', 't', 'a', 'X', 'M', 'P'});
    // These 1000 payload bytes are zeros, so a reader that looked for the terminator byte by byte,
    // instead of skipping by length, would stop inside the first sub-block.
    for (int i = 0; i < 5; ++i) w.U8(200).Zeros(200);
    w.U8(0);
    w.U8(0x21).U8(0xFE).U8(5).Bytes({'h', 'e', 'l', 'l', 'o'}).U8(0);
    // A graphic-control block of the wrong size, and an unknown label.
    w.U8(0x21).U8(0xF9).U8(3).U8(1).U8(9).U8(9).U8(0);
    w.U8(0x21).U8(0x01).U8(2).U8(7).U8(7).U8(0);
    w.U8(0x00).U8(0x99); // stray bytes between blocks
    frame(w, {2, 1, {1, 0}, 0, false, 2});
    w.U8(0x3B);
    ZuGrim image(kFormatGif);
    ASSERT_TRUE(decodeGif(w.Data(), image));
    EXPECT_EQ(image.m_nBkIndex, -1);
    EXPECT_EQ(indexFromTop(image, 0, 0), 1);
    EXPECT_EQ(indexFromTop(image, 1, 0), 0);
}

TEST(GifDecode, CodesNotYetInTheTableRepeatThePreviousString) {
    // Minimum size 2: clear 4, end 5; after clear and 1 the next free code is 6. Code 6
    // is the KwKwK case, code 7 lies beyond it and is taken the same way.
    for (const int code : {6, 7}) {
        ByteWriter w;
        header(w, 3, 1, 4);
        w.U8(0x2C).U16(0).U16(0).U16(3).U16(1).U8(0).U8(2);
        // Four 3-bit codes are enough: the table holds 6 entries after the 1 and 7 after the
        // tested code, so the end code is still 3 bits wide. The tested code yields the string 1,
        // 1, which makes three pixels of value 1 in all.
        subBlocks(w, packCodes({{4, 3}, {1, 3}, {code, 3}, {5, 3}}));
        w.U8(0x3B);
        ZuGrim image(kFormatGif);
        ASSERT_TRUE(decodeGif(w.Data(), image)) << code;
        for (int x = 0; x < 3; ++x) EXPECT_EQ(indexFromTop(image, x, 0), 1) << code;
    }
}

TEST(GifDecode, DamagedDataKeepsWhatWasDecoded) {
    const std::vector<int> pixels = sequence(16, 4);
    ByteWriter whole;
    header(whole, 4, 4, 4);
    frame(whole, {4, 4, pixels, 0, false, 2});
    whole.U8(0x3B);

    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        int pixelsKept;
    };
    std::vector<Case> cases;
    // Three data bytes hold eight 3-bit codes: clear, 0, 1, clear, 2, 3, clear, 0. The
    // fifth pixel starts a line that is written as far as it goes.
    std::vector<uint8_t> cut = whole.Data();
    // Keeps the header, the 4-entry table, the image descriptor, the code size byte, the sub-block
    // length and three data bytes. The length byte still promises 10 bytes, so the stream ends in
    // the middle of a sub-block.
    cut.resize(13 + 12 + 10 + 1 + 1 + 3);
    cases.push_back({"cut short", cut, 5});

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ZuGrim image(kFormatGif);
        ASSERT_TRUE(decodeGif(c.bytes, image));
        // Pixels that were never decoded are expected to hold index 15, the highest in a 4-bit
        // picture. The data uses 0 to 3, so kept and missing pixels cannot be confused.
        for (int i = 0; i < 16; ++i)
            EXPECT_EQ(indexFromTop(image, i % 4, i / 4), i < c.pixelsKept ? pixels[i] : 15) << i;
    }
}

TEST(GifDecode, MinimumCodeSizesUpToElevenDecode) {
    // Sizes 10 and 11 start with 11- and 12-bit codes: rare, but valid and shown elsewhere.
    const std::vector<int> pixels = sequence(12, 4);
    // The first code is one bit wider than the minimum size, so 11 starts at the full 12 bits,
    // with 2048 as clear and 2049 as end code. The indices stay below 4 because the colour table
    // has only 4 entries.
    for (const int minSize : {2, 9, 10, 11}) {
        SCOPED_TRACE(minSize);
        ByteWriter w;
        header(w, 4, 3, 4);
        frame(w, {4, 3, pixels, 0, false, minSize});
        w.U8(0x3B);
        ZuGrim image(kFormatGif);
        ASSERT_TRUE(decodeGif(w.Data(), image));
        for (int i = 0; i < 12; ++i)
            EXPECT_EQ(indexFromTop(image, i % 4, i / 4), pixels[i]) << i;
    }
}

TEST(GifDecode, AFrameWithoutAnyDecodedPixelFailsWithAText) {
    ByteWriter whole;
    header(whole, 4, 4, 4);
    frame(whole, {4, 4, sequence(16, 4), 0, false, 2});
    whole.U8(0x3B);
    // This is offset 35, the code size byte; the first sub-block length follows it at 36. Each
    // case changes a single byte of a valid file, so the error can be traced to that byte.
    const size_t codeSizeAt = 13 + 12 + 10;
    struct Case {
        const char* name;
        size_t at;
        uint8_t value;
        const char* error;
    } cases[] = {{"code size 12", codeSizeAt, 12, "GIF frame has an invalid LZW code size"},
                 {"code size 1", codeSizeAt, 1, "GIF frame has an invalid LZW code size"},
                 {"zero-length first block", codeSizeAt + 1, 0, "GIF frame holds no picture data"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> bytes = whole.Data();
        bytes[c.at] = c.value;
        ZuGrim image(kFormatGif);
        EXPECT_FALSE(decodeGif(bytes, image));
        EXPECT_FALSE(image.HasPicture());
        EXPECT_STREQ(image.GetLastError(), c.error);
    }
    // Only a clear and the end code: nothing to show either.
    ByteWriter empty;
    header(empty, 2, 2, 4);
    empty.U8(0x2C).U16(0).U16(0).U16(2).U16(2).U8(0).U8(2);
    subBlocks(empty, packCodes({{4, 3}, {5, 3}}));
    empty.U8(0x3B);
    ZuGrim image(kFormatGif);
    EXPECT_FALSE(decodeGif(empty.Data(), image));
    EXPECT_STREQ(image.GetLastError(), "GIF frame holds no picture data");
}

TEST(GifDecode, RefusesWhatIsNoPictureOrTooLarge) {
    ByteWriter noImage;
    header(noImage, 4, 4, 2);
    noImage.U8(0x3B);
    ByteWriter huge;
    header(huge, 4, 4, 2);
    // The announced width must be refused on its own account, so one pixel of data is enough.
    frame(huge, {40000, 1, {0}});
    huge.U8(0x3B);
    ByteWriter zero;
    header(zero, 4, 4, 2);
    frame(zero, {0, 5, {0}});
    zero.U8(0x3B);
    const std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', 13, 10, 26, 10, 0, 0, 0, 13, 'I', 'H'};
    ByteWriter whole;
    header(whole, 4, 1, 4);
    frame(whole, {4, 1, {0, 1, 2, 3}, 0, false, 2});
    whole.U8(0x3B);
    const std::vector<uint8_t>& good = whole.Data();
    // Cut inside the global table, and inside the image descriptor.
    const std::vector<uint8_t> cutTable(good.begin(), good.begin() + 16);
    // Five of the ten descriptor bytes remain. The expected text differs from that of a cut colour
    // table, because here the header and table were read in full.
    const std::vector<uint8_t> cutDescriptor(good.begin(), good.begin() + 13 + 12 + 5);

    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        int frame;
        const char* error;
    } cases[] = {{"no image", noImage.Data(), 0, "GIF file holds no picture"},
                 {"too wide", huge.Data(), 0, "image too large"},
                 {"zero width", zero.Data(), 0, "invalid image size"},
                 {"not a GIF", png, 0, "not a GIF file"},
                 {"empty", {}, 0, "not a GIF file"},
                 {"three bytes", {'G', 'I', 'F'}, 0, "not a GIF file"},
                 {"header only", {'G', 'I', 'F', '8', '9', 'a'}, 0, "GIF file is truncated"},
                 {"cut in the colour table", cutTable, 0, "GIF file is truncated"},
                 {"cut in the image descriptor", cutDescriptor, 0, "GIF file ends before its picture"},
                 {"a frame past the last", good, 1, "GIF file has no such frame"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ZuGrim image(kFormatBmp);
        EXPECT_FALSE(decodeGif(c.bytes, image, c.frame));
        EXPECT_FALSE(image.HasPicture());
        EXPECT_STREQ(image.GetLastError(), c.error);
    }
    ZuGrim image(kFormatBmp);
    // The uncut file has to load, which shows that the refusals above come from the cuts and the
    // frame number and not from the base file.
    EXPECT_TRUE(decodeGif(good, image)) << image.GetLastError();
}

TEST(GifDecode, ManyHugeEmptyFramesAreCountedWithoutBeingMade) {
    // Each later frame announces 32767 x 8192 pixels but carries no data: counting them
    // must not make a picture for each.
    ByteWriter w;
    header(w, 1, 1, 2);
    frame(w, {1, 1, {1}, 0, false, 2});
    // Even at 1 bit per pixel, such a picture takes about 32 MiB, so making all 2000 would need
    // some 64 GB. Each block has just a descriptor, a code size and the zero that ends its data at
    // once.
    for (int i = 0; i < 2000; ++i) w.U8(0x2C).U16(0).U16(0).U16(32767).U16(8192).U8(0).U8(2).U8(0);
    w.U8(0x3B);
    ZuGrim image(kFormatGif);
    ASSERT_TRUE(decodeGif(w.Data(), image, 0));
    EXPECT_EQ(image.GetWidth(), 1);
    EXPECT_EQ(indexFromTop(image, 0, 0), 1);
    ZuGrim last(kFormatGif);
    // There are 2001 frames, numbered 0 to 2000, so 2001 is the first one that does not exist, and
    // the reader has to pass all the others to find that out.
    EXPECT_FALSE(decodeGif(w.Data(), last, 2001));
}

// ---- Writing

TEST(GifEncode, HeaderGraphicControlAndDescriptorBytes) {
    // The low three bits of packed give the table size, so 0xE3 stands for 16 entries and 0xE7 for
    // 256. A 1-bit picture still uses code size 2, the smallest that GIF allows.
    struct Case {
        int bits;
        uint8_t packed;
        int codeSize;
    } cases[] = {{1, 0x80, 2}, {4, 0xE3, 4}, {8, 0xE7, 8}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bits);
        const auto imageOwner = randomGifPicture(300, 2, c.bits, 7);
        ZuGrim& image = *imageOwner;
        image.m_nBkIndex = 1;
        // Two different bytes reveal a wrong byte order: the block must hold 0x02 before 0x01. The
        // width of 300 does the same in the descriptor, as 0x2C, 1.
        image.m_nFrameDelay = 0x0102;
        image.m_nFrameLeft = 3;
        image.m_nFrameTop = 4;
        bool ok = false;
        const std::vector<uint8_t> bytes = encodeGif(image, &ok);
        ASSERT_TRUE(ok);
        ASSERT_GT(bytes.size(), 40u);
        EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 6), "GIF87a");
        EXPECT_EQ(bytes[6] | bytes[7] << 8, 300);
        EXPECT_EQ(bytes[8] | bytes[9] << 8, 2);
        EXPECT_EQ(bytes[10], c.packed);
        EXPECT_EQ(bytes[11], 0);
        const RgbQuad* palette = image.GetPalette();
        EXPECT_EQ(bytes[13], palette[0].rgbRed);
        EXPECT_EQ(bytes[14], palette[0].rgbGreen);
        EXPECT_EQ(bytes[15], palette[0].rgbBlue);
        const size_t gce = 13 + 3 * (size_t(1) << c.bits);
        const std::vector<uint8_t> control(bytes.begin() + gce, bytes.begin() + gce + 8);
        EXPECT_EQ(control, (std::vector<uint8_t>{0x21, 0xF9, 0x04, 0x01, 0x02, 0x01, 0x01, 0x00}));
        // The eleven bytes are the ten of the image descriptor and the code size after them. The
        // sub-block length comes next at gce + 19, so the LZW data starts at gce + 20.
        const std::vector<uint8_t> descriptor(bytes.begin() + gce + 8, bytes.begin() + gce + 19);
        EXPECT_EQ(descriptor, (std::vector<uint8_t>{0x2C, 3, 0, 4, 0, 0x2C, 1, 2, 0, 0, uint8_t(c.codeSize)}));
        EXPECT_EQ(bytes.back(), 0x3B);
        // The first code is the clear code, at the initial width of code size + 1.
        const int firstCode = (bytes[gce + 20] | bytes[gce + 21] << 8) & ((1 << (c.codeSize + 1)) - 1);
        EXPECT_EQ(firstCode, 1 << c.codeSize);
    }
    const auto opaqueOwner = randomGifPicture(3, 3, 8, 1);
        ZuGrim& opaque = *opaqueOwner;
    opaque.m_nBkIndex = -1;
    const std::vector<uint8_t> bytes = encodeGif(opaque);
    ASSERT_GT(bytes.size(), 13u + 768 + 8);
    // This is the flag byte of the control block, which is written even for an opaque picture,
    // with the transparency bit clear. readEncodedData relies on the block being there.
    EXPECT_EQ(bytes[13 + 768 + 3], 0x00);
}

TEST(GifEncode, EncodeThenDecodeGivesTheSameIndices) {
    struct Case {
        int width;
        int height;
        int bits;
    } cases[] = {{1, 1, 1}, {37, 23, 1}, {37, 23, 4}, {37, 23, 8}, {640, 480, 8}, {1000, 3, 4}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + "x" + std::to_string(c.bits));
        const auto imageOwner = randomGifPicture(c.width, c.height, c.bits, static_cast<unsigned>(c.width * c.bits));
        ZuGrim& image = *imageOwner;
        const std::vector<uint8_t> bytes = encodeGif(image);
        ZuGrim back(kFormatBmp);
        ASSERT_TRUE(decodeGif(bytes, back));
        ASSERT_EQ(back.GetBpp(), c.bits);
        ASSERT_EQ(back.GetWidth(), c.width);
        ASSERT_EQ(back.GetHeight(), c.height);
        // A palette entry takes 4 bytes, so 4 << bits covers the whole palette: 8 bytes for 1 bit,
        // 1024 for 8 bits.
        EXPECT_EQ(std::memcmp(back.GetPalette(), image.GetPalette(), 4u << c.bits), 0);
        const CodeStream codes = readEncodedData(bytes, 1 << c.bits);
        EXPECT_TRUE(codes.ended);
        ASSERT_EQ(codes.pixels.size(), static_cast<size_t>(c.width) * c.height);
        // Differences are counted and reported once, as a broken codec could otherwise print
        // hundreds of thousands of failures for the 640 x 480 picture.
        int mismatches = 0;
        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < c.width; ++x) {
                const int want = indexFromTop(image, x, y);
                mismatches += indexFromTop(back, x, y) != want;
                mismatches += codes.pixels[static_cast<size_t>(y) * c.width + x] != want;
            }
        EXPECT_EQ(mismatches, 0);
    }
}

TEST(GifEncode, AFullCodeTableStartsOverWithAClearCode) {
    // Random 8-bit pixels fill the 4096 codes many times over.
    const auto imageOwner = randomGifPicture(300, 200, 8, 99);
        ZuGrim& image = *imageOwner;
    const std::vector<uint8_t> bytes = encodeGif(image);
    const CodeStream codes = readEncodedData(bytes, 256);
    // Random pixel pairs seldom repeat, so nearly every code adds an entry and covers little more
    // than one pixel. The 3838 free codes are used up after roughly as many pixels, and 60000
    // pixels should need about fifteen tables; the limit of 5 leaves ample room.
    EXPECT_GT(codes.clears, 5);
    EXPECT_TRUE(codes.ended);
    ASSERT_EQ(codes.pixels.size(), 300u * 200u);
    ZuGrim back(kFormatGif);
    ASSERT_TRUE(decodeGif(bytes, back));
    EXPECT_EQ(std::memcmp(back.m_pBits, image.m_pBits, image.m_head.biSizeImage), 0);
}

TEST(GifEncode, FailingStreamsAndDeepPicturesGiveFalse) {
    const auto imageOwner = randomGifPicture(64, 64, 8, 3);
        ZuGrim& image = *imageOwner;
    {
        // A stream opened for reading refuses every write.
        const std::vector<uint8_t> bytes(16, 0);
        MemoryStream readOnly(bytes);
        EXPECT_FALSE(image.EncodeStream(readOnly.Get(), kFormatGif));
        EXPECT_STREQ(image.GetLastError(), "Write Error in GIF file");
    }
    // On Linux this device opens normally but fails each write for lack of space, which may show
    // only when the stdio buffer is flushed. Where it cannot be opened, the check is skipped.
    if (const FileStream full = OpenFile("/dev/full", "wb")) {
        // Clears the text left by the read-only case, so that the comparison below proves that
        // this failure set it again.
        image.SetLastError("");
        EXPECT_FALSE(image.EncodeStream(full.Get(), kFormatGif));
        EXPECT_STREQ(image.GetLastError(), "Write Error in GIF file");
    }
    // A 24-bit picture has no palette indices to write, so encoding has to fail even though the
    // stream itself is usable.
    ZuGrim deep(4, 4, 24, kFormatGif);
    FileStream file(std::tmpfile());
    ASSERT_TRUE(file);
    EXPECT_FALSE(deep.EncodeStream(file.Get(), kFormatGif));
    file.Reset();
    ZuGrimGIF empty;
    ZuGrimFile noStream;
    EXPECT_FALSE(empty.Encode(noStream));
}

TEST(GifDispatch, SavedFileLoadsBackByTypeAndByDetection) {
    ScratchDir dir;
    const auto imageOwner = randomGifPicture(33, 17, 8, 5);
        ZuGrim& image = *imageOwner;
    const std::string path = dir.File("picture.gif");
    // Widens the path one char at a time, which is right for plain ASCII paths only.
    const std::u16string name(path.begin(), path.end());
    ASSERT_TRUE(image.Save(name, kFormatGif));
    // The last type is deliberately wrong: a GIF file opened as BMP must still load by its content
    // and report GIF as its type.
    for (const int type : {static_cast<int>(kFormatGif), static_cast<int>(kFormatDetect), static_cast<int>(kFormatBmp)}) {
        SCOPED_TRACE(type);
        ZuGrim back(name, type);
        ASSERT_TRUE(back.HasPicture());
        EXPECT_EQ(back.m_nFormatType, kFormatGif);
        EXPECT_EQ(std::memcmp(back.m_pBits, image.m_pBits, image.m_head.biSizeImage), 0);
    }
}
