/*
 * Puts bitmap blocks and foreign images on the Qt clipboard and checks what QtClipboard reads
 * back. A block set through SetDib must return byte for byte, with a PNG offered beside it when
 * its bytes form a picture; an image from elsewhere must turn into a bottom-up 32-bit block. The
 * clipboard belongs to the whole process, so its contents can outlast the test that set them. It
 * needs the application object that the fixture makes.
 */
#include "platform/qt/QtClipboard.h"
#include "platform/ByteOrder.h"
#include "platform/DibTypes.h"

#include "MemoryLimit.h"

#include <QBuffer>
#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>

#include <gtest/gtest.h>

#include <vector>

namespace {

class QtClipboardTest : public ::testing::Test {
protected:
    // The platform name has to be set before QGuiApplication is made, since the platform plugin is
    // chosen then; a value from outside is left alone. argc and argv are static because Qt keeps
    // referring to them for as long as the application lives.
    static void SetUpTestSuite() {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
        static int argc = 1;
        static char name[] = "test_platform_qt";
        static char* argv[] = {name, nullptr};
        if (!QCoreApplication::instance()) static QGuiApplication app(argc, argv);
    }
};

// A 3 x 2 32-bit block of ours with the layer alpha in the fourth byte.
std::vector<uint8_t> ownBlock() {
    std::vector<uint8_t> block(40 + 3 * 2 * 4);
    BitmapInfoHeader head;
    head.biSize = 40;
    head.biWidth = 3;
    head.biHeight = 2;
    head.biPlanes = 1;
    head.biBitCount = 32;
    head.biSizeImage = 24;
    head.biXPelsPerMeter = -2;
    head.biYPelsPerMeter = 2835;
    head.Store(block.data());
    // Byte i holds i * 10 + 5, from 5 up to 235, so no two bytes are alike and a swapped channel
    // or row shows.
    for (int i = 0; i < 24; ++i)
        block[40 + i] = static_cast<uint8_t>(i * 10 + 5);
    return block;
}

} // namespace

TEST_F(QtClipboardTest, OwnBlocksComeBackByteForByteWithAPngBeside) {
    QtClipboard clipboard;
    const auto block = ownBlock();
    ASSERT_TRUE(clipboard.SetDib(block));
    EXPECT_TRUE(clipboard.HasDib());
    EXPECT_EQ(clipboard.GetDib(), block);
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    ASSERT_TRUE(data);
    ASSERT_TRUE(data->hasFormat("image/png"));
    QImage png;
    ASSERT_TRUE(png.loadFromData(data->data("image/png"), "PNG"));
    // Stored row 0 is the bottom row of the picture.
    EXPECT_EQ(png.pixel(0, 1), qRgba(25, 15, 5, 35));
    // This pixel is in the second stored row at offset 12 + 8 = 20, where the bytes 205, 215, 225,
    // 235 are blue, green, red and alpha.
    EXPECT_EQ(png.pixel(2, 0), qRgba(225, 215, 205, 235));
}

TEST_F(QtClipboardTest, ForeignImagesBecomeBottomUpThirtyTwoBitBlocks) {
    QImage image(4, 3, QImage::Format_RGB32);
    image.fill(qRgb(10, 20, 30));
    image.setPixel(0, 0, qRgb(200, 100, 50));
    image.setDotsPerMeterX(0);
    QGuiApplication::clipboard()->setImage(image);

    QtClipboard clipboard;
    ASSERT_TRUE(clipboard.HasDib());
    const auto block = clipboard.GetDib();
    // 40 bytes of header and 48 of pixels; rows of 32-bit pixels need no padding.
    ASSERT_EQ(block.size(), 40u + 4 * 3 * 4);
    const auto head = BitmapInfoHeader::Load(block.data());
    EXPECT_EQ(head.biWidth, 4);
    EXPECT_EQ(head.biHeight, 3);
    EXPECT_EQ(head.biBitCount, 32);
    EXPECT_GT(head.biXPelsPerMeter, 0);
    // The top-left pixel lies in the last stored row.
    const uint8_t* topLeft = &block[40 + 2 * 16];
    EXPECT_EQ(topLeft[0], 50);
    EXPECT_EQ(topLeft[1], 100);
    EXPECT_EQ(topLeft[2], 200);
    EXPECT_EQ(block[40], 30);
}

TEST_F(QtClipboardTest, TextIsNoPicture) {
    QGuiApplication::clipboard()->setText("not a picture");
    QtClipboard clipboard;
    EXPECT_FALSE(clipboard.HasDib());
    EXPECT_TRUE(clipboard.GetDib().empty());
    // Three bytes cannot hold a header, so the result is a null image.
    EXPECT_TRUE(QtClipboard::DibToImage({1, 2, 3}).isNull());
}

// A copy of a big layer goes on as its bytes; the PNG for other programs is made when one
// asks for it, and shows every pixel of the block with its alpha.
TEST_F(QtClipboardTest, BigBlocksGoOnAsBytesAndTheirPngIsMadeWhenAsked) {
    const int width = 1200, height = 900;
    std::vector<uint8_t> block(40 + size_t(width) * height * 4);
    BitmapInfoHeader head;
    head.biSize = 40;
    head.biWidth = width;
    head.biHeight = height;
    head.biPlanes = 1;
    head.biBitCount = 32;
    head.biSizeImage = uint32_t(width * height * 4);
    head.biXPelsPerMeter = -2;
    head.biYPelsPerMeter = 2835;
    head.Store(block.data());
    // A row is 4800 bytes, and 4800 * 7 is 64 modulo 256, so i * 7 alone would repeat every four
    // rows. The added i / 4801 grows by about one a row and keeps such rows apart, so that a
    // misplaced row is noticed.
    for (size_t i = 40; i < block.size(); ++i)
        block[i] = uint8_t(i * 7 + i / 4801);

    QtClipboard clipboard;
    ASSERT_TRUE(clipboard.SetDib(block));
    const auto* data =
        dynamic_cast<const QtClipboard::DibMimeData*>(QGuiApplication::clipboard()->mimeData());
    ASSERT_TRUE(data);
    EXPECT_TRUE(data->hasFormat("image/png"));
    EXPECT_TRUE(data->formats().contains("image/png"));
    // Neither SetDib nor the format queries may encode the PNG, and the paste below must not
    // either; the later request for the data is what makes it.
    EXPECT_FALSE(data->HasEncodedPng());
    // Our own paste reads the block and makes no PNG either.
    EXPECT_TRUE(clipboard.HasDib());
    EXPECT_EQ(clipboard.GetDib(), block);
    EXPECT_FALSE(data->HasEncodedPng());

    QImage png;
    ASSERT_TRUE(png.loadFromData(data->data("image/png"), "PNG"));
    EXPECT_TRUE(data->HasEncodedPng());
    ASSERT_EQ(png.width(), width);
    ASSERT_EQ(png.height(), height);
    // ARGB32 has the layout of QRgb without premultiplied alpha, so a scan line can be compared
    // pixel by pixel.
    png = png.convertToFormat(QImage::Format_ARGB32);
    int wrong = 0;
    for (int y = 0; y < height; ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(png.constScanLine(y));
        // Picture row y is stored row height - 1 - y: the top row is stored row 899, at 40 + 899 *
        // 4800 = 4315240.
        const uint8_t* row = block.data() + 40 + size_t(height - 1 - y) * width * 4;
        for (int x = 0; x < width; ++x, row += 4)
            wrong += line[x] != qRgba(row[2], row[1], row[0], row[3]);
    }
    EXPECT_EQ(wrong, 0);
}

TEST_F(QtClipboardTest, BlocksNoPictureCanShowOfferNoPng) {
    QtClipboard clipboard;
    // Four bytes are too few for a header, yet they must still come back unchanged.
    const std::vector<uint8_t> odd{1, 2, 3, 4};
    ASSERT_TRUE(clipboard.SetDib(odd));
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    ASSERT_TRUE(data);
    EXPECT_FALSE(data->hasFormat("image/png"));
    EXPECT_EQ(clipboard.GetDib(), odd);
}

// The copied selection's shape stays in the process that copied it, so a paste asks whose
// block it is: another running copy of the program offers the same private type.
TEST_F(QtClipboardTest, OnlyTheBlockThisProcessSetLastIsItsOwn) {
    QtClipboard clipboard;
    EXPECT_FALSE(clipboard.HoldsOwnBlock());
    ASSERT_TRUE(clipboard.SetDib(ownBlock()));
    EXPECT_TRUE(clipboard.HoldsOwnBlock());
    struct Case {
        const char* name;
        QMimeData* data;
    };
    const Case others[] = {
        {"another process's copy", new QtClipboard::DibMimeData(ownBlock(), "4242:17:1")},
        {"a copy without an owner", new QtClipboard::DibMimeData(ownBlock(), QByteArray())},
    };
    for (const Case& c : others) {
        // The clipboard takes ownership of the object, so the test must not delete it or set it a
        // second time.
        QGuiApplication::clipboard()->setMimeData(c.data);
        EXPECT_TRUE(clipboard.HasDib()) << c.name;
        EXPECT_EQ(clipboard.GetDib(), ownBlock()) << c.name;
        EXPECT_FALSE(clipboard.HoldsOwnBlock()) << c.name;
    }
    ASSERT_TRUE(clipboard.SetDib(ownBlock()));
    EXPECT_TRUE(clipboard.HoldsOwnBlock());
    QtClipboard other; // a second copy's view of the same clipboard
    // Ownership goes with the QtClipboard object that set the block, even inside one process.
    EXPECT_FALSE(other.HoldsOwnBlock());
    QGuiApplication::clipboard()->setText("not a picture");
    EXPECT_FALSE(clipboard.HoldsOwnBlock());
}

TEST_F(QtClipboardTest, APicturesSizeIsReadBeforeThePictureIsMade) {
    QtClipboard clipboard;
    ASSERT_TRUE(clipboard.SetDib(ownBlock()));
    auto size = clipboard.GetPictureSize();
    ASSERT_TRUE(size.has_value());
    EXPECT_EQ(size->width, 3);
    EXPECT_EQ(size->height, 2);

    // This picture is offered as PNG bytes alone, with no block whose header could give the size.
    QImage image(640, 480, QImage::Format_RGB32);
    image.fill(qRgb(1, 2, 3));
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(image.save(&buffer, "PNG"));
    auto* data = new QMimeData;
    data->setData("image/png", png);
    QGuiApplication::clipboard()->setMimeData(data);
    size = clipboard.GetPictureSize();
    ASSERT_TRUE(size.has_value());
    EXPECT_EQ(size->width, 640);
    EXPECT_EQ(size->height, 480);

    QGuiApplication::clipboard()->setText("not a picture");
    EXPECT_FALSE(clipboard.GetPictureSize().has_value());
}

TEST_F(QtClipboardTest, AForeignPictureBeyondMemoryIsNoPictureRatherThanAnAbort) {
    if (!kMemoryLimitsWork) GTEST_SKIP() << "a sanitizer aborts on a failed allocation";
    QImage image(8000, 6000, QImage::Format_ARGB32); // 192 MB, and its block as much again
    ASSERT_FALSE(image.isNull());
    image.fill(qRgba(10, 20, 30, 255));
    // The image exists before the limited run starts, so what has to fail under 64 MB is the 192
    // MB block that ImageToDib needs. The lambda turns an empty result into 0, and that must be
    // the code that comes back.
    const int code = RunWithMemoryLimit(uint64_t(64) << 20, [&] {
        return QtClipboard::ImageToDib(image).empty() ? 0 : 1;
    });
    EXPECT_EQ(code, 0);
}
