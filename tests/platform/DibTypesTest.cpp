/*
 * Checks the byte-level layout of bitmap headers, the two colour orders and the rectangle
 * arithmetic. The load and store helpers are tested first on known bytes, and the info header test
 * then uses them to read single fields out of a stored header. The header tests go both ways, from
 * fields to bytes and back, so a swapped offset cannot hide behind a matching mistake in Load.
 */
#include "platform/ByteOrder.h"
#include "platform/Colour.h"
#include "platform/DibTypes.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

TEST(ByteOrder, LoadsAndStoresLittleAndBigEndian) {
    const uint8_t bytes[] = {0x01, 0x02, 0x03, 0xF4};
    EXPECT_EQ(LoadLE16(bytes), 0x0201);
    EXPECT_EQ(LoadLE32(bytes), 0xF4030201u);
    // The top byte 0xF4 has its high bit set, so the signed load must come out negative.
    EXPECT_EQ(LoadLE32Signed(bytes), static_cast<int32_t>(0xF4030201u));
    EXPECT_EQ(LoadBE16(bytes), 0x0102);
    EXPECT_EQ(LoadBE32(bytes), 0x010203F4u);

    uint8_t out[4] = {};
    StoreLE32(out, int32_t{-2});
    EXPECT_EQ(std::vector<uint8_t>(out, out + 4), (std::vector<uint8_t>{0xFE, 0xFF, 0xFF, 0xFF}));
    StoreLE16(out, 0xBEEF);
    EXPECT_EQ(out[0], 0xEF);
    EXPECT_EQ(out[1], 0xBE);
}

TEST(DibTypes, InfoHeaderFieldsSitAtTheirFileOffsets) {
    BitmapInfoHeader h;
    h.biSize = 40;
    h.biWidth = -3;
    h.biHeight = 0x01020304;
    h.biPlanes = 1;
    h.biBitCount = 24;
    h.biCompression = kBiBitfields;
    h.biSizeImage = 0xA0B0C0D0;
    h.biXPelsPerMeter = 2835;
    h.biYPelsPerMeter = -1;
    h.biClrUsed = 256;
    h.biClrImportant = 7;
    uint8_t b[BitmapInfoHeader::kBytes];
    // The filler makes a byte that Store leaves unwritten show up as 0xCC instead of passing as a
    // zero.
    std::memset(b, 0xCC, sizeof b);
    h.Store(b);
    EXPECT_EQ(LoadLE32(b + 0), 40u);
    EXPECT_EQ(LoadLE32Signed(b + 4), -3);
    EXPECT_EQ(b[8], 0x04); // lowest byte first
    EXPECT_EQ(LoadLE16(b + 12), 1);
    EXPECT_EQ(LoadLE16(b + 14), 24);
    EXPECT_EQ(LoadLE32(b + 16), 3u);
    EXPECT_EQ(LoadLE32(b + 20), 0xA0B0C0D0u);
    EXPECT_EQ(LoadLE32Signed(b + 24), 2835);
    EXPECT_EQ(LoadLE32Signed(b + 28), -1);
    EXPECT_EQ(LoadLE32(b + 32), 256u);
    EXPECT_EQ(LoadLE32(b + 36), 7u);

    const BitmapInfoHeader back = BitmapInfoHeader::Load(b);
    EXPECT_EQ(back.biWidth, -3);
    EXPECT_EQ(back.biHeight, 0x01020304);
    EXPECT_EQ(back.biSizeImage, 0xA0B0C0D0u);
    EXPECT_EQ(back.biYPelsPerMeter, -1);
    EXPECT_EQ(back.biClrImportant, 7u);
}

TEST(DibTypes, FileHeaderIsFourteenPackedBytes) {
    const uint8_t bytes[] = {'B', 'M', 0x36, 0x44, 0x01, 0x00, 0x01, 0x00,
                             0x02, 0x00, 0x36, 0x00, 0x00, 0x00, 0xEE};
    const BitmapFileHeader h = BitmapFileHeader::Load(bytes);
    EXPECT_EQ(h.bfType, 0x4D42);
    EXPECT_EQ(h.bfSize, 0x014436u);
    EXPECT_EQ(h.bfReserved1, 1);
    EXPECT_EQ(h.bfReserved2, 2);
    // 0x36 is 54, the 14 bytes of this header plus the 40 of an info header.
    EXPECT_EQ(h.bfOffBits, 54u);
    // The fifteenth byte is a guard: the comparison covers all 15, so a Store that writes padding
    // past byte 13 fails.
    uint8_t out[15];
    out[14] = 0xEE;
    h.Store(out);
    EXPECT_EQ(0, std::memcmp(out, bytes, sizeof bytes));
}

TEST(Colour, BothOrdersConvertIntoEachOther) {
    EXPECT_EQ(MakeColorRef(0x11, 0x22, 0x33), 0x332211u);
    EXPECT_EQ(MakeRgbValue(0x11, 0x22, 0x33), 0x112233u);
    // The top byte does not survive the swap: 0xFF332211 gives 0x00112233.
    EXPECT_EQ(SwapRedBlueOrder(0xFF332211u), 0x112233u);
    EXPECT_EQ(SwapRedBlueOrder(MakeColorRef(1, 2, 3)), MakeRgbValue(1, 2, 3));
}

TEST(Rect, IntersectionIsEmptyWhenApart) {
    // The larger of the left and top edges and the smaller of the right and bottom ones: left
    // max(0, 5) = 5, bottom min(10, 5) = 5.
    EXPECT_EQ(IntersectRect({0, 0, 10, 10}, {5, -5, 20, 5}), (Rect{5, 0, 10, 5}));
    // Right edges are exclusive, so a rectangle ending at 10 and one starting at 10 share no
    // pixel.
    EXPECT_TRUE(IntersectRect({0, 0, 10, 10}, {10, 0, 20, 10}).IsEmpty());
}

TEST(Rect, UnionSkipsAnEmptySide) {
    EXPECT_EQ(UnionRect({0, 0, 10, 10}, {5, -5, 20, 5}), (Rect{0, -5, 20, 10}));
    // An empty rectangle far away does not stretch the union towards it.
    EXPECT_EQ(UnionRect({0, 0, 10, 10}, {50, 50, 50, 60}), (Rect{0, 0, 10, 10}));
    // An empty first side is skipped too; otherwise the union would reach back to 0, 0.
    EXPECT_EQ(UnionRect({}, {3, 4, 5, 6}), (Rect{3, 4, 5, 6}));
}
