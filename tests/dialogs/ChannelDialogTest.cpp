/*
 * Tests the channel viewer, which shows a picture row and three colour rows and puts the clicked
 * one into layer slot 0. Most tests run the document's command and act on its modal dialog from a
 * callback; the last two also call the making and the writing of the pictures directly, to check
 * positions and formats. Row 0 is the work image and rows 1 to 3 are red, green and blue. Layer
 * pixels are compared as blue, green, red, while painting takes red, green, blue.
 */
#include "AdjustTestSupport.h"

#include "TestSupport.h"
#include "dialogs/ChannelDialog.h"
#include "document/ChannelPictures.h"
#include "image/FormatTable.h"
#include "platform/Utf.h"
#include "res/DialogIds.h"

#include <QLabel>
#include <QPushButton>

#include <gtest/gtest.h>

namespace {

namespace ChannelId = DialogId::Channel;

// The thumbnail's pixel as blue, green, red.
std::vector<uint8_t> ThumbPixel(const CDlg_CHANNEL& dialog, int row, int x, int y) {
    // Blue is the lowest byte, and each cast drops the bits above its own channel.
    const uint32_t p = dialog.Thumbnail(row).Pixel(x, y);
    return {uint8_t(p), uint8_t(p >> 8), uint8_t(p >> 16)};
}

// Rows start at y 40 and are 55 high, so row 2 gives 40 + 110 + 25 = 175, well inside the row.
QPoint RowPoint(int row, int x = 200) {
    return QPoint(x, 40 + 55 * row + 25);
}

// Runs the command with action on its dialog.
void RunViewer(CVemoDoc& doc, std::function<void(CDlg_CHANNEL&)> action) {
    // Set only when the callback meets the right dialog type, so a command that opens nothing
    // fails the test instead of passing unnoticed. Capturing it by reference works because
    // OnSplitRgb returns after the dialog is done.
    bool ran = false;
    OnNextDialog([action, &ran](QWidget* modal) {
        auto* dialog = qobject_cast<CDlg_CHANNEL*>(modal);
        ASSERT_NE(dialog, nullptr);
        ran = true;
        action(*dialog);
        dialog->accept();
    });
    doc.OnSplitRgb();
    EXPECT_TRUE(ran);
}

TEST(ChannelDialog, ShowsThePictureAndEachChannelOfTheLayer) {
    OpenDocuments t({{20, 10}});
    CVemoDoc& doc = *t.docs[0];
    PaintCurrentLayer(doc, 255, 0, 0);
    RunViewer(doc, [](CDlg_CHANNEL& dialog) {
        EXPECT_EQ(dialog.windowTitle(), "      채널별 보기");
        EXPECT_EQ(dialog.RowLabel(1)->text(), "빨강(R)");
        EXPECT_EQ(dialog.RowLabel(3)->text(), "파랑(B)");
        // A channel is drawn in its own colour and not as grey: full red gives {0, 0, 255}, and
        // the empty green and blue rows are black.
        EXPECT_EQ(ThumbPixel(dialog, 1, 25, 25), (std::vector<uint8_t>{0, 0, 255}));
        EXPECT_EQ(ThumbPixel(dialog, 2, 25, 25), (std::vector<uint8_t>{0, 0, 0}));
        EXPECT_EQ(ThumbPixel(dialog, 3, 0, 49), (std::vector<uint8_t>{0, 0, 0}));
        // Drawn opaque.
        EXPECT_EQ(dialog.Thumbnail(2).Pixel(10, 10) >> 24, 255u);
    });
}

TEST(ChannelDialog, AClickPutsTheRowIntoSlotZeroWithOneUndoableStep) {
    OpenDocuments t({{20, 10}});
    CVemoDoc& doc = *t.docs[0];
    PaintCurrentLayer(doc, 40, 150, 90);
    doc.Engine()->SetXDpi(300);
    doc.Engine()->SetYDpi(300);
    LayerRecord& slot = DocumentFixture::State(doc).layers[0];
    ASSERT_EQ(doc.CurLayer(), 0);
    // The slot is made partly transparent and hidden beforehand, so the checks after the click can
    // show that taking a row makes it opaque and visible again.
    slot.alphaPlane[5] = 10;
    slot.visible = 0;
    // Records the prepared state as step 1. The click then has to be step 2, and undoing it must
    // bring back alpha 10.
    ASSERT_TRUE(doc.PushUndo(u"준비", 0, 0));
    RunViewer(doc, [](CDlg_CHANNEL& dialog) {
        // On a row's edge nothing is taken; inside it, even far right, the row is.
        QTest::mouseClick(&dialog, Qt::LeftButton, {}, QPoint(200, 40 + 55 * 2));
        // -1 means that no row has been taken.
        EXPECT_EQ(dialog.m_nSelRow, -1);
        QTest::mouseClick(&dialog, Qt::LeftButton, {}, QPoint(110, 40 + 55 * 2 + 10));
        EXPECT_EQ(dialog.m_nSelRow, -1);
        QTest::mouseClick(&dialog, Qt::LeftButton, {}, RowPoint(2, 300));
        EXPECT_EQ(dialog.m_nSelRow, 2);
    });
    // Row 2 is green, so only the 150 survives and the other two channels become 0.
    EXPECT_EQ(LayerPixel(doc, 0, 3, 4), (std::vector<uint8_t>{0, 150, 0}));
    EXPECT_EQ(slot.alphaPlane[5], 255);
    EXPECT_EQ(slot.visible, 1);
    EXPECT_EQ(doc.Engine()->m_nXDpi, 300);
    EXPECT_EQ(doc.Engine()->m_nYDpi, 300);
    // One step for the preparation and one for the click that hit; the two misses add none.
    ASSERT_EQ(doc.History().Position(), 2);
    EXPECT_EQ(doc.StepName(2), u"채널별 보기");
    ASSERT_TRUE(doc.OnEditUndo());
    EXPECT_EQ(LayerPixel(doc, 0, 3, 4), (std::vector<uint8_t>{90, 150, 40}));
    EXPECT_EQ(doc.State().layers[0].alphaPlane[5], 10);
}

TEST(ChannelDialog, OpeningAloneRecordsNothing) {
    OpenDocuments t({{8, 8}});
    RunViewer(*t.docs[0], [](CDlg_CHANNEL&) {});
    EXPECT_EQ(t.docs[0]->History().Position(), 0);
}

TEST(ChannelDialog, ATextLayerIsRefused) {
    OpenDocuments t({{8, 8}});
    CVemoDoc& doc = *t.docs[0];
    ASSERT_NE(AddTestTextLayer(doc), kNoLayer);
    bool opened = false;
    // No dialog is expected, so this only closes one that opens by mistake, which would otherwise
    // block the command.
    QTimer::singleShot(0, [&opened] {
        if (QWidget* modal = QApplication::activeModalWidget()) {
            opened = true;
            modal->close();
        }
    });
    doc.OnSplitRgb();
    // Lets the timer fire while opened still exists, since the lambda refers to it.
    QApplication::processEvents();
    EXPECT_FALSE(opened);
    EXPECT_EQ(t.frame.prompter.messages.size(), 1u);
}

TEST(ChannelDialog, ASmallOrMovedLayerIsReadAndWrittenOnlyWhereItLies) {
    OpenDocuments t({{20, 10}});
    CVemoDoc& doc = *t.docs[0];
    PaintCurrentLayer(doc, 0, 0, 0);
    // A 6 x 4 layer over the background at canvas column 16, canvas row 8: half of it
    // hangs over the canvas edges.
    ASSERT_TRUE(doc.AddLayer(0));
    const int small = doc.CurLayer();
    LayerRecord& r = DocumentFixture::State(doc).layers[small];
    // Layers are made canvas-sized; this one keeps only a corner of its planes.
    r.width = 6;
    r.height = 4;
    // Rows are padded to a multiple of four bytes: 6 * 3 = 18 becomes 20. Four such rows make 80
    // colour bytes, and the alpha plane has 6 * 4 = 24 with no padding.
    r.rowBytes = 20;
    r.colourBytes = 80;
    r.alphaBytes = 24;
    r.posX = 16;
    // Canvas row is layer row minus posY, so layer row 0 lies at canvas row 8. Of the 6 x 4
    // pixels, only columns 16 to 19 and rows 8 and 9 are on the 20 x 10 canvas.
    r.posY = -8;
    std::memset(r.colourRows.get(), 0, size_t(r.colourBytes));
    for (int y = 0; y < r.height; ++y)
        for (int x = 0; x < r.width; ++x)
            r.colourRows[y * r.rowBytes + x * 3 + 2] = 200;
    doc.CommitLayer(small);
    ChannelPictures pictures;
    ASSERT_TRUE(doc.MakeChannelPictures(pictures));
    const uint8_t* red = pictures.planes[0].get();
    // Planes are canvas-sized, with index row * 20 + column. The first two checks are opposite
    // corners of the visible part; the next two lie just outside it and show the black background.
    EXPECT_EQ(red[8 * 20 + 16], 200);
    EXPECT_EQ(red[9 * 20 + 19], 200);
    EXPECT_EQ(red[7 * 20 + 16], 0);
    EXPECT_EQ(red[8 * 20 + 15], 0);

    // Slot 0 moved the same way takes the green picture only where it lies.
    LayerRecord& slot = DocumentFixture::State(doc).layers[0];
    ASSERT_EQ(slot.width, 20);
    slot.posX = 5;
    slot.posY = -3;
    // Index 1 is the red picture, held in planes[0]. Layer pixel (11, 5) lies at canvas column 11
    // + 5 = 16 and row 5 + 3 = 8, so it takes 200, while (0, 0) lies at canvas (5, 3), where red
    // is 0.
    doc.PutChannelPicture(pictures, 1);
    EXPECT_TRUE(pictures.slotWritten);
    EXPECT_EQ(LayerPixel(doc, 0, 11, 5), (std::vector<uint8_t>{0, 0, 200})); // canvas 16, 8
    EXPECT_EQ(LayerPixel(doc, 0, 0, 0), (std::vector<uint8_t>{0, 0, 0}));
}

TEST(ChannelDialog, AWorkImageOfAnotherDepthOrSizeIsConvertedOrLeftOut) {
    OpenDocuments t({{12, 6}});
    CVemoDoc& doc = *t.docs[0];
    PaintCurrentLayer(doc, 1, 2, 3);
    auto indexed = std::make_unique<ZuGrim>(12, 6, 8, kFormatGif);
    // The new picture's pixels are not set here; the colour expected below shows that they hold
    // index 255.
    indexed->SetPaletteRGB(255, 10, 20, 30);
    doc.TakePicture(std::move(indexed));
    {
        ChannelPictures pictures;
        ASSERT_TRUE(doc.MakeChannelPictures(pictures));
        ASSERT_NE(pictures.Row(0), nullptr);
        EXPECT_EQ(pictures.Row(0)->GetBpp(), 24);
        // The palette entry 10, 20, 30 reads as 0A, 14, 1E with red in the high byte, and the
        // layer then stores it the other way round.
        EXPECT_EQ(pictures.Row(0)->GetPixelColor(3, 3), 0x0A141Eu);
        doc.PutChannelPicture(pictures, 0);
        EXPECT_EQ(LayerPixel(doc, 0, 3, 3), (std::vector<uint8_t>{30, 20, 10}));
    }
    // 5 x 5 does not match the 12 x 6 canvas, so row 0 is left out while the colour rows are still
    // made.
    doc.TakePicture(std::make_unique<ZuGrim>(5, 5, 24, kFormatBmp));
    ChannelPictures pictures;
    ASSERT_TRUE(doc.MakeChannelPictures(pictures));
    EXPECT_EQ(pictures.Row(0), nullptr);
    doc.PutChannelPicture(pictures, 0);
    EXPECT_FALSE(pictures.slotWritten);
    RunViewer(doc, [](CDlg_CHANNEL& dialog) {
        EXPECT_TRUE(dialog.Thumbnail(0).IsEmpty());
        QTest::mouseClick(&dialog, Qt::LeftButton, {}, RowPoint(0));
    });
    // Neither the direct writes above nor the click on the empty row has recorded a step.
    EXPECT_EQ(doc.History().Position(), 0);
}

} // namespace
