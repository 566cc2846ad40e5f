#include "platform/qt/QtClipboard.h"
#include "platform/ByteOrder.h"
#include "platform/DibTypes.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>

#include <gtest/gtest.h>

#include <vector>

namespace {

class QtClipboardTest : public ::testing::Test {
protected:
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
    EXPECT_TRUE(QtClipboard::DibToImage({1, 2, 3}).isNull());
}
