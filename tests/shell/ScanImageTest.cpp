/*
 * Feeds scanned rows to ScanImageAssembler and checks the bitmap it builds. The calls go
 * BeginFrame, Append in pieces of varying size, EndFrame, then TakeDib; a colour scan in separate
 * passes repeats the first three for each pass, and Complete tells when the picture is whole. The
 * result is a 40-byte header, a palette for 1 and 8 bits, then the rows, bottom one first and
 * padded to four bytes. A refused or broken transfer gives an empty result.
 */
#include "shell/ScanImage.h"

#include "platform/DibTypes.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <vector>

namespace {

ScanParameters params(ScanFormat format, int ppl, int lines, int depth, int bpl = 0,
                      bool last = true) {
    ScanParameters p;
    p.format = static_cast<int>(format);
    p.pixelsPerLine = ppl;
    p.lines = lines;
    p.depth = depth;
    const int channels = format == ScanFormat::Rgb ? 3 : 1;
    // Without a given row length the bits are rounded up to whole bytes: 13 pixels of 1 bit need
    // (13 + 7) / 8 = 2. A frame other than Rgb carries one channel.
    p.bytesPerLine = bpl ? bpl : (ppl * channels * depth + 7) / 8;
    p.lastFrame = last;
    return p;
}

std::vector<uint8_t> scan(ScanImageAssembler& a, const ScanParameters& p,
                          const std::vector<uint8_t>& bytes) {
    EXPECT_TRUE(a.BeginFrame(p)) << a.Error();
    // In uneven pieces, as a device delivers them.
    size_t at = 0, piece = 1;
    while (at < bytes.size()) {
        const size_t n = std::min(piece, bytes.size() - at);
        EXPECT_TRUE(a.Append(bytes.data() + at, n));
        at += n;
        // The pieces grow as 1, 3, 7, 15 and so on, so they end inside rows and the assembler has
        // to carry a partial row over to the next call.
        piece = piece * 2 + 1;
    }
    EXPECT_TRUE(a.EndFrame()) << a.Error();
    return a.TakeDib();
}

BitmapInfoHeader head(const std::vector<uint8_t>& dib) { return BitmapInfoHeader::Load(dib.data()); }

TEST(ScanImage, GreyBecomesEightBitsWithAGreyRampBottomUp) {
    ScanImageAssembler a;
    // 3 x 2 with two pad bytes a row from the device.
    const std::vector<uint8_t> dib =
        scan(a, params(ScanFormat::Gray, 3, 2, 8, 5), {10, 20, 30, 0xEE, 0xEE, 40, 50, 60, 0xEE, 0xEE});
    ASSERT_FALSE(dib.empty());
    const BitmapInfoHeader h = head(dib);
    EXPECT_EQ(h.biWidth, 3);
    EXPECT_EQ(h.biHeight, 2);
    EXPECT_EQ(h.biBitCount, 8);
    EXPECT_EQ(h.biClrUsed, 256u);
    const uint8_t* palette = dib.data() + 40;
    // A palette entry takes four bytes, and in the grey ramp entry 200 holds the value 200.
    EXPECT_EQ(palette[200 * 4], 200);
    // The pixels follow the 40-byte header and 256 palette entries of four bytes, 1024 in all.
    const uint8_t* bits = dib.data() + 40 + 1024;
    const std::vector<uint8_t> rows(bits, bits + 8);
    // The second scanned row comes first. The device's two pad bytes are gone, and one zero fills
    // the three pixels up to four bytes.
    EXPECT_EQ(rows, (std::vector<uint8_t>{40, 50, 60, 0, 10, 20, 30, 0}));
}

TEST(ScanImage, SixteenBitSamplesKeepTheirHighByte) {
    ScanImageAssembler a;
    std::vector<uint8_t> bytes(4);
    const uint16_t samples[2] = {0x12FF, 0xAB00};
    // Copied from 16-bit values so the test holds on either byte order.
    std::memcpy(bytes.data(), samples, 4); // host order
    const std::vector<uint8_t> dib = scan(a, params(ScanFormat::Gray, 2, 1, 16), bytes);
    ASSERT_FALSE(dib.empty());
    // The low byte is dropped, not rounded: 0x12FF gives 0x12, not 0x13.
    EXPECT_EQ(dib[40 + 1024], 0x12);
    EXPECT_EQ(dib[40 + 1024 + 1], 0xAB);
}

TEST(ScanImage, LineArtKeepsItsBitsWithOneBlack) {
    ScanImageAssembler a;
    // 13 pixels: the three unused bits of the second byte are cleared.
    const std::vector<uint8_t> dib = scan(a, params(ScanFormat::Gray, 13, 1, 1), {0xA5, 0xFF});
    ASSERT_FALSE(dib.empty());
    EXPECT_EQ(head(dib).biBitCount, 1);
    const uint8_t* palette = dib.data() + 40;
    EXPECT_EQ(palette[0], 255); // 0 white
    EXPECT_EQ(palette[4], 0);   // 1 black
    // The pixels start at 40 + 2 * 4 = 48, after a palette of two entries. Five of the 13 pixels
    // fall in the second byte, so 0xFF becomes 0xF8, and the rest of the four-byte row is zero.
    EXPECT_EQ(dib[48], 0xA5);
    EXPECT_EQ(dib[49], 0xF8);
    EXPECT_EQ(dib[50], 0);
}

TEST(ScanImage, ColourBecomesBgrAndSeparateFramesMerge) {
    const std::vector<uint8_t> rgb = {1, 2, 3, 4, 5, 6};
    ScanImageAssembler one;
    const std::vector<uint8_t> dib = scan(one, params(ScanFormat::Rgb, 2, 1, 8), rgb);
    ASSERT_FALSE(dib.empty());
    EXPECT_EQ(head(dib).biBitCount, 24);
    // There is no palette at 24 bits, so the pixels follow the header directly.
    EXPECT_EQ(std::vector<uint8_t>(dib.begin() + 40, dib.begin() + 46),
              (std::vector<uint8_t>{3, 2, 1, 6, 5, 4}));

    // Three passes in the order blue, green, red give the same picture.
    ScanImageAssembler three;
    const struct {
        ScanFormat format;
        std::vector<uint8_t> bytes;
    } passes[] = {{ScanFormat::Blue, {3, 6}}, {ScanFormat::Green, {2, 5}}, {ScanFormat::Red, {1, 4}}};
    for (size_t i = 0; i < 3; ++i) {
        const ScanParameters p = params(passes[i].format, 2, 1, 8, 0, i == 2);
        ASSERT_TRUE(three.BeginFrame(p));
        ASSERT_TRUE(three.Append(passes[i].bytes.data(), 2));
        ASSERT_TRUE(three.EndFrame());
        // Just the third pass is marked as the last frame, and Complete must stay false until red,
        // green and blue are all in.
        EXPECT_EQ(three.Complete(), i == 2);
    }
    EXPECT_EQ(three.TakeDib(), dib);
}

TEST(ScanImage, AnUnknownHeightComesFromTheRowsRead) {
    ScanImageAssembler a;
    // A line count of -1 means the height is not known beforehand: 12 bytes in rows of 4 make 3
    // rows.
    const std::vector<uint8_t> dib = scan(a, params(ScanFormat::Gray, 4, -1, 8), std::vector<uint8_t>(12, 7));
    ASSERT_FALSE(dib.empty());
    EXPECT_EQ(head(dib).biHeight, 3);
}

TEST(ScanImage, RowsPastAKnownHeightAreDropped) {
    ScanImageAssembler a;
    ASSERT_TRUE(a.BeginFrame(params(ScanFormat::Gray, 4, 2, 8)));
    // These are five rows of 4 bytes where two were announced. Append still succeeds, and Full
    // tells the caller that no more rows are needed.
    const std::vector<uint8_t> bytes(20, 9);
    EXPECT_TRUE(a.Append(bytes.data(), bytes.size()));
    EXPECT_TRUE(a.Full());
    ASSERT_TRUE(a.EndFrame());
    EXPECT_EQ(head(a.TakeDib()).biHeight, 2);
}

TEST(ScanImage, RefusesParametersOutsideTheLimits) {
    // Each of these must be refused before image data arrives. Width and height may reach 32767
    // but not both at once, since that makes about 2^30 pixels. The longest row allowed is 32767 *
    // 6 bytes.
    const ScanParameters bad[] = {
        params(static_cast<ScanFormat>(5), 4, 4, 8), // unknown frame kind
        params(ScanFormat::Gray, 4, 4, 4),           // unknown depth
        params(ScanFormat::Gray, 0, 4, 8),
        params(ScanFormat::Gray, 32768, 4, 8),
        params(ScanFormat::Gray, 4, 0, 8),
        params(ScanFormat::Gray, 4, -2, 8),
        params(ScanFormat::Gray, 4, 32768, 8),
        params(ScanFormat::Rgb, 4, 4, 8, 11),         // rows shorter than the width
        params(ScanFormat::Gray, 32767, 32767, 8),   // more than 2^28 pixels
        params(ScanFormat::Gray, 4, 4, 8, 32767 * 6 + 1), // a row longer than any picture's
        params(ScanFormat::Gray, 4, -1, 8, INT_MAX),
    };
    for (const ScanParameters& p : bad) {
        ScanImageAssembler a;
        EXPECT_FALSE(a.BeginFrame(p)) << p.format << " " << p.pixelsPerLine << "x" << p.lines;
        EXPECT_FALSE(a.Error().empty());
        EXPECT_TRUE(a.TakeDib().empty());
    }
    ScanImageAssembler widest; // 16-bit colour at the widest picture fills the longest row
    // The row takes 32767 * 3 * 16 / 8 = 196602 bytes, exactly 32767 * 6, so the limit itself
    // passes while one byte more is refused above.
    EXPECT_TRUE(widest.BeginFrame(params(ScanFormat::Rgb, 32767, 1, 16))) << widest.Error();
}

TEST(ScanImage, AShortOrMismatchedTransferFails) {
    const std::vector<uint8_t> row(4, 1);
    {   // ends before its last row
        ScanImageAssembler a;
        ASSERT_TRUE(a.BeginFrame(params(ScanFormat::Gray, 4, 2, 8)));
        a.Append(row.data(), 4);
        // One of the two announced rows has come, so the frame fails and the half picture is not
        // handed out.
        EXPECT_FALSE(a.EndFrame());
        EXPECT_TRUE(a.TakeDib().empty());
    }
    {   // ends inside a row
        ScanImageAssembler a;
        ASSERT_TRUE(a.BeginFrame(params(ScanFormat::Gray, 4, -1, 8)));
        a.Append(row.data(), 3);
        // Even with the height unknown, three bytes of a four-byte row are an error and are not
        // taken as a shorter picture.
        EXPECT_FALSE(a.EndFrame());
    }
    {   // no row at all
        ScanImageAssembler a;
        ASSERT_TRUE(a.BeginFrame(params(ScanFormat::Gray, 4, -1, 8)));
        EXPECT_FALSE(a.EndFrame());
    }
    {   // colour frames of two sizes, a colour twice, a grey frame after a colour one
        const ScanParameters second[] = {params(ScanFormat::Green, 5, 1, 8),
                                         params(ScanFormat::Red, 4, 1, 8),
                                         params(ScanFormat::Gray, 4, 1, 8)};
        for (const ScanParameters& p : second) {
            ScanImageAssembler a;
            ASSERT_TRUE(a.BeginFrame(params(ScanFormat::Red, 4, 1, 8, 0, false)));
            a.Append(row.data(), 4);
            ASSERT_TRUE(a.EndFrame());
            EXPECT_FALSE(a.Complete());
            EXPECT_FALSE(a.BeginFrame(p));
        }
    }
    {   // the last frame before every colour came
        ScanImageAssembler a;
        ASSERT_TRUE(a.BeginFrame(params(ScanFormat::Red, 4, 1, 8, 0, true)));
        a.Append(row.data(), 4);
        // The frame itself is whole, so EndFrame succeeds. That green and blue never came shows in
        // Complete and in the empty result.
        ASSERT_TRUE(a.EndFrame());
        EXPECT_FALSE(a.Complete());
        EXPECT_TRUE(a.TakeDib().empty());
    }
}

} // namespace
