/*
 * Tests the print preview dialog over a document saved to a scratch bitmap. The typed resolution
 * drives the rest: pixels divided by it give the inches in the two value fields, and inches times
 * 25.4 give the preview's size at one pixel a millimetre. Without a usable resolution the preview
 * goes and printing is barred. The document's own resolution changes when Print is pressed, not
 * while typing. The later tests grab the window and look for the document's colour to see where
 * the printout is drawn.
 */
#include "ProgramFrame.h"

#include "TestSupport.h"
#include "dialogs/PrintPreviewDialog.h"
#include "image/ZuGrim.h"
#include "platform/qt/QtText.h"
#include "res/DialogIds.h"
#include "shell/qt/ShadeButton.h"

#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <climits>
#include <string>

namespace {

// The dialog over one open document at a resolution, its bitmap written as the frame does.
struct Preview {
    // The resolution is set and the bitmap saved before the dialog exists, because the dialog
    // reads both when it opens.
    Preview(int width, int height, int dpi) : docs({{width, height}}) {
        doc().Engine()->SetXDpi(dpi);
        doc().Engine()->SetYDpi(dpi);
        path = ToU16String(QString::fromStdString(scratch.File("ttemp.bmp")));
        EXPECT_TRUE(doc().SaveToFile(path));
        dialog = std::make_unique<CDlg_Print_Preview>(docs.frame, QApplication::font(), path);
        // Replaces the printing itself with a counter, so a test sees each request and nothing is
        // printed.
        dialog->m_print = [this] { ++prints; };
        dialog->OnInitDialog();
        dialog->show();
    }
    CVemoDoc& doc() { return *docs.docs[0]; }
    // The keys go in one by one, so the dialog also passes through the empty edit and each shorter
    // number on the way.
    void typeDpi(const QString& text) {
        dialog->DpiEdit()->selectAll();
        QTest::keyClick(dialog->DpiEdit(), Qt::Key_Delete);
        QTest::keyClicks(dialog->DpiEdit(), text);
    }
    QSize preview() const { return dialog->Preview()->size(); }

    // Members are destroyed from the bottom up: the dialog goes first, then the documents whose
    // frame it was given, and the scratch folder last.
    ScratchDir scratch;
    OpenDocuments docs;
    std::u16string path;
    std::unique_ptr<CDlg_Print_Preview> dialog;
    int prints = 0;
};

TEST(PrintPreviewDialog, ShowsThePrintedSizeAtTheResolution) {
    struct Case {
        int width, height, dpi;
        const char* dpiText;
        const char* widthText;
        const char* heightText;
        QSize preview;
    };
    // 3000 pixels at 300 give 10.00 inches, and 10 x 25.4 = 254 pixels of preview; 2000 / 300 =
    // 6.67 inches gives 169. A resolution of 0 or below is replaced by 72.
    const Case cases[] = {
        {3000, 2000, 300, "300", "10.00", "6.67", QSize(254, 169)},
        {720, 576, 72, "72", "10.00", "8.00", QSize(254, 203)},
        {720, 576, 0, "72", "10.00", "8.00", QSize(254, 203)}, // no resolution: the screen's
        {720, 576, -20, "72", "10.00", "8.00", QSize(254, 203)},
    };
    for (const Case& c : cases) {
        Preview p(c.width, c.height, c.dpi);
        EXPECT_EQ(p.dialog->DpiEdit()->text(), QString::fromUtf8(c.dpiText)) << c.dpi;
        EXPECT_EQ(p.dialog->WidthValue()->text(), QString::fromUtf8(c.widthText)) << c.dpi;
        EXPECT_EQ(p.dialog->HeightValue()->text(), QString::fromUtf8(c.heightText)) << c.dpi;
        EXPECT_EQ(p.preview(), c.preview) << c.dpi;
        EXPECT_EQ(p.dialog->Preview()->pos(), QPoint(20, 20));
    }
}

TEST(PrintPreviewDialog, PaperChoiceSetsTheOutline) {
    Preview p(720, 576, 72);
    EXPECT_EQ(p.dialog->PaperCombo()->currentText(), QStringLiteral("A4"));
    // The outline is drawn at one pixel a millimetre, so A4 is 210 x 297, set 10 pixels in from
    // the corner.
    EXPECT_EQ(p.dialog->PaperOutline()->geometry(), QRect(10, 10, 210, 297));
    struct Case {
        const char* name;
        const char* text;
        QSize size;
    };
    // The text is in centimetres for the D sizes and in millimetres for B5, but the outline is in
    // millimetres for all: 10.2 cm becomes 102 pixels.
    const Case cases[] = {{"D4", "10.2 ⅹ 13.5cm", QSize(102, 135)},
                          {"D5", "12.5 ⅹ 16.9cm", QSize(125, 169)},
                          {"B5", "182 ⅹ 257mm", QSize(182, 257)}};
    for (const Case& c : cases) {
        p.dialog->PaperCombo()->setCurrentText(QString::fromUtf8(c.name));
        EXPECT_EQ(p.dialog->PaperSizeText()->text(), QString::fromUtf8(c.text));
        EXPECT_EQ(p.dialog->PaperOutline()->geometry(), QRect(QPoint(10, 10), c.size));
    }
    // A name outside the table takes the last paper.
    p.dialog->PaperCombo()->addItem(QStringLiteral("Letter"));
    p.dialog->PaperCombo()->setCurrentText(QStringLiteral("Letter"));
    // This is the size of D5, the last paper in the table.
    EXPECT_EQ(p.dialog->PaperOutline()->size(), QSize(125, 169));
}

TEST(PrintPreviewDialog, SpinStaysAtOneAndAboveAndStepsByOne) {
    // 300 pixels wide, so that the step from 299 to 300 brings the width to exactly 1.00 inch.
    Preview p(300, 300, 1);
    QTest::mouseClick(p.dialog->DpiSpin()->Arrow(false), Qt::LeftButton);
    EXPECT_EQ(p.dialog->DpiEdit()->text(), QStringLiteral("1"));
    p.typeDpi(QStringLiteral("299"));
    QTest::mouseClick(p.dialog->DpiSpin()->Arrow(true), Qt::LeftButton);
    EXPECT_EQ(p.dialog->DpiEdit()->text(), QStringLiteral("300"));
    EXPECT_EQ(p.dialog->WidthValue()->text(), QStringLiteral("1.00"));
    // A number too large for an int stays in the edit as typed; it is the next spin step that
    // replaces it.
    p.typeDpi(QStringLiteral("99999999999"));
    EXPECT_EQ(p.dialog->DpiEdit()->text(), QStringLiteral("99999999999"));
    QTest::mouseClick(p.dialog->DpiSpin()->Arrow(true), Qt::LeftButton);
    EXPECT_EQ(p.dialog->DpiEdit()->text(), QString::number(INT_MAX)) << "saturates";
    // One step up from -7 gives the lowest value, 1, and not -6.
    p.typeDpi(QStringLiteral("-7"));
    QTest::mouseClick(p.dialog->DpiSpin()->Arrow(true), Qt::LeftButton);
    EXPECT_EQ(p.dialog->DpiEdit()->text(), QStringLiteral("1"));
}

TEST(PrintPreviewDialog, NoUsableResolutionShowsNothingAndCannotPrint) {
    for (const char* text : {"0", "-5", "abc", ""}) {
        Preview p(720, 576, 72);
        p.typeDpi(QString::fromUtf8(text));
        EXPECT_TRUE(p.dialog->WidthValue()->text().isEmpty()) << text;
        EXPECT_TRUE(p.dialog->HeightValue()->text().isEmpty()) << text;
        EXPECT_FALSE(p.dialog->Preview()->isVisible()) << text;
        EXPECT_FALSE(p.dialog->PrintButton()->isEnabled()) << text;
        // Called directly, because a disabled button takes no click: the handler has to refuse by
        // itself.
        p.dialog->OnBnClickedPrint();
        EXPECT_EQ(p.prints, 0);
        EXPECT_EQ(p.doc().Engine()->m_nXDpi, 72) << text;
        // A usable number brings everything back.
        p.typeDpi(QStringLiteral("144"));
        // 720 / 144 = 5.00 inches.
        EXPECT_EQ(p.dialog->WidthValue()->text(), QStringLiteral("5.00"));
        EXPECT_TRUE(p.dialog->Preview()->isVisible());
        EXPECT_TRUE(p.dialog->PrintButton()->isEnabled());
    }
}

TEST(PrintPreviewDialog, PrintSetsBothResolutionsAndStaysOpen) {
    Preview p(720, 576, 72);
    p.typeDpi(QStringLiteral("150"));
    EXPECT_EQ(p.doc().Engine()->m_nXDpi, 72) << "the edit alone changes nothing";
    QTest::mouseClick(p.dialog->PrintButton(), Qt::LeftButton);
    EXPECT_EQ(p.prints, 1);
    // One typed number sets both directions.
    EXPECT_EQ(p.doc().Engine()->m_nXDpi, 150);
    EXPECT_EQ(p.doc().Engine()->m_nYDpi, 150);
    EXPECT_TRUE(p.dialog->isVisible());
    QTest::mouseClick(p.dialog->CloseButton(), Qt::LeftButton);
    // Printing does not accept the dialog, so leaving it by the close button still counts as
    // rejected.
    EXPECT_EQ(p.dialog->result(), QDialog::Rejected);
}

TEST(PrintPreviewDialog, PictureIsReadOnceAndStretchedIntoThePreview) {
    Preview p(40, 20, 1);
    ASSERT_FALSE(p.dialog->Preview()->Picture().isNull());
    // The file may go; the picture stays.
    QFile::remove(ToQString(p.path));
    p.typeDpi(QStringLiteral("4"));
    // 40 / 4 = 10 inches gives 254 pixels, and 20 / 4 = 5 inches gives 127.
    EXPECT_EQ(p.preview(), QSize(254, 127));
    const QImage shot = p.dialog->Preview()->grab().toImage();
    // This point lies outside the picture's own 40 x 20 pixels, so the colour is found here only
    // if the picture was stretched.
    const QRgb inside = shot.pixel(100, 60);
    EXPECT_EQ(qRed(inside), 0xCC) << "the document's colour";
    EXPECT_EQ(qGreen(inside), 0x66);
    EXPECT_EQ(qBlue(inside), 0x33);
}

TEST(PrintPreviewDialog, AnUnreadableBitmapLeavesThePreviewEmpty) {
    TestApplication();
    OpenDocuments docs({{100, 100}});
    ScratchDir scratch;
    const std::string path = scratch.File("ttemp.bmp");
    // Nine bytes are too few for the 14-byte file header a bitmap begins with, so no picture can
    // be read.
    WriteFileBytes(path, {0x6E, 0x6F, 0x74, 0x20, 0x61, 0x20, 0x70, 0x69, 0x63});
    CDlg_Print_Preview dialog(docs.frame, QApplication::font(),
                              ToU16String(QString::fromStdString(path)));
    dialog.OnInitDialog();
    dialog.show();
    EXPECT_TRUE(dialog.Preview()->Picture().isNull());
    // 100 / 72 = 1.39 inches. The size comes from the document and not from the bitmap, which is
    // why it is shown and printing stays possible without a picture.
    EXPECT_EQ(dialog.WidthValue()->text(), QStringLiteral("1.39"));
    EXPECT_TRUE(dialog.PrintButton()->isEnabled());
}

TEST(PrintPreviewDialog, AHugePrintoutLeavesTheButtonsClickable) {
    Preview p(4000, 3000, 72);
    // 4000 / 72 x 25.4 = 1411 and 3000 / 72 x 25.4 = 1058, far more than the paper outline.
    EXPECT_EQ(p.preview(), QSize(1411, 1058));
    for (CShadeButton* button : {p.dialog->PrintButton(), p.dialog->CloseButton()}) {
        const QPoint centre = button->geometry().center();
        // childAt returns the topmost child at a point, so a preview lying over the button would
        // be found here and would take its clicks.
        EXPECT_EQ(p.dialog->childAt(centre), button);
    }
    QTest::mouseClick(p.dialog->PrintButton(), Qt::LeftButton);
    EXPECT_EQ(p.prints, 1);
}

TEST(PrintPreviewDialog, TheLargestPrintoutStaysInThePreviewsRoom) {
    // At a resolution of 1 the printout is 4000 x 25.4 = 101600 pixels wide, the extreme case for
    // a widget's size.
    for (int dpi : {72, 1}) {
        Preview p(4000, 3000, dpi);
        const QImage shot = p.dialog->grab().toImage();
        // The document's colour nowhere beside or under the controls, from x 266 on.
        int64_t covered = 0;
        for (int y = 0; y < shot.height(); ++y)
            for (int x = 266; x < shot.width(); ++x)
                covered += (shot.pixel(x, y) & 0xFFFFFF) == 0xCC6633u;
        EXPECT_EQ(covered, 0) << dpi;
        // The printout keeps its size, one pixel a millimetre, and shows where it starts.
        EXPECT_EQ(p.dialog->Preview()->pos(), QPoint(20, 20)) << dpi;
        // Finds the colour inside the preview, so the count of 0 above cannot come from a preview
        // that drew nothing.
        EXPECT_EQ((shot.pixel(100, 100) & 0xFFFFFF), 0xCC6633u) << dpi;
    }
}

TEST(PrintPreviewDialog, APrintoutLargerThanThePaperIsCutAtItsEdgesAndSaidSo) {
    struct Case {
        int width, height, dpi;
        const char* paper;
        bool cut;
    };
    // The 10 mm start counts towards the fit: on the 95 mm D3 card a printout of 84 reaches 94 and
    // fits, while 101 reaches 111 and is cut.
    const Case cases[] = {
        {3000, 2000, 72, "A4", true},  // 1058 x 705 mm
        {1000, 700, 300, "A4", false}, // 84 x 59 mm
        {1000, 700, 300, "D3", false},
        {1200, 700, 300, "D3", true}, // 101 mm wide, from 10 mm in on a 95 mm card
        {720, 576, 72, "B5", true},   // 254 mm on 182
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height) + " at " +
                     std::to_string(c.dpi) + " on " + c.paper);
        Preview p(c.width, c.height, c.dpi);
        // Chosen after opening, so the cut and its message must follow the paper as well as the
        // resolution.
        p.dialog->PaperCombo()->setCurrentText(QString::fromUtf8(c.paper));
        const QRect paper = p.dialog->PaperOutline()->geometry();
        EXPECT_EQ(p.dialog->TooLargeText()->text().isEmpty(), !c.cut);
        // The label stays visible even without a message; its text alone tells whether the
        // printout is cut.
        EXPECT_TRUE(p.dialog->TooLargeText()->isVisible());
        const QImage shot = p.dialog->grab().toImage();
        // The document's colour inside the paper only, and the paper's edge drawn.
        int64_t outside = 0, inside = 0;
        for (int y = 0; y < shot.height(); ++y)
            for (int x = 0; x < shot.width(); ++x) {
                // The mask drops the alpha byte, leaving the plain RGB value to compare.
                const bool picture = (shot.pixel(x, y) & 0xFFFFFF) == 0xCC6633u;
                (paper.contains(x, y) ? inside : outside) += picture;
            }
        EXPECT_EQ(outside, 0);
        // Guards the count before it: a printout that was not drawn at all would also leave
        // nothing outside.
        EXPECT_GT(inside, 0);
        // right() and bottom() are the last column and row inside the rectangle. The points 20
        // along from the corner lie level with the printout, which would cover the edge there if
        // it were not kept clear.
        EXPECT_NE(shot.pixel(paper.right(), paper.top() + 20) & 0xFFFFFF, 0xCC6633u);
        EXPECT_NE(shot.pixel(paper.left() + 20, paper.bottom()) & 0xFFFFFF, 0xCC6633u);
        // The printout keeps its size, one pixel a millimetre, from 10 in on the paper.
        EXPECT_EQ(p.dialog->Preview()->pos(), QPoint(20, 20));
    }
    // No usable resolution: no printout, so nothing said about it.
    Preview p(3000, 2000, 72);
    // At 72 this printout is too large for A4, so a message was standing that the unusable 0 has
    // to clear.
    p.typeDpi(QStringLiteral("0"));
    EXPECT_TRUE(p.dialog->TooLargeText()->text().isEmpty());
    p.typeDpi(QStringLiteral("600"));
    EXPECT_TRUE(p.dialog->TooLargeText()->text().isEmpty()) << "127 x 85 mm fits on A4";
}

} // namespace
