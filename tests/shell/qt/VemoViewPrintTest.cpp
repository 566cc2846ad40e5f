/*
 * Checks where a picture lands on a printed page and which pixels are printed. The placement
 * arithmetic is tested directly through a table of cases. The two end-to-end tests print a view to
 * a PDF at 600 dpi, have pdftoppm turn the page into a PPM at 60 dpi, and compare single pixels
 * read back through readPpm. Both need pdftoppm to be installed, and the printer has to be set up
 * before the print command runs. The last test checks which commands the view answers to.
 */
#include "TestSupport.h"
#include "ViewTestSupport.h"

#include "image/ZuGrim.h"
#include "platform/Utf.h"
#include "res/CommandIds.h"

#include <QDir>
#include <QPageLayout>
#include <QPrinter>
#include <QProcess>

#include <gtest/gtest.h>

#include <cstring>

namespace {

TEST(VemoViewPrint, PrintedRectangleScalesByResolutionAndShrinksBy100) {
    struct Case {
        int64_t width, height, xDpi, yDpi, printerX, printerY;
        QRect expected;
    };
    // Each side is pixels * printer dpi / picture dpi, less 100. For 600 x 400 at 72 on a 600 dpi
    // printer that is 5000 - 100 = 4900 and 3333 - 100 = 3233. A resolution of zero or below
    // counts as 72. The 100 x 400 case keeps its full height too: a width of exactly 100 has
    // nothing left to lose, so neither side shrinks.
    const Case cases[] = {
        {600, 400, 72, 72, 600, 600, QRect(100, 100, 4900, 3233)},
        // No resolution in the file (a BMP without pels per metre, a TIFF without XResolution).
        {600, 400, 0, 0, 600, 600, QRect(100, 100, 4900, 3233)},
        {600, 400, -300, 72, 600, 600, QRect(100, 100, 4900, 3233)},
        // Too small to lose 100 pixels: printed at the scaled size.
        {10, 10, 72, 72, 600, 600, QRect(100, 100, 83, 83)},
        {100, 400, 72, 72, 72, 72, QRect(100, 100, 100, 400)},
        {600, 400, 300, 150, 600, 600, QRect(100, 100, 1100, 1500)},
        {32767, 8191, 1, 1, 1200, 1200, QRect(100, 100, 32767 * 1200 - 100, 8191 * 1200 - 100)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CVemoView::PrintedRect(c.width, c.height, c.xDpi, c.yDpi, c.printerX, c.printerY),
                  c.expected)
            << c.width << " x " << c.height << " at " << c.xDpi;
}

// A binary PPM as pdftoppm writes it.
struct Ppm {
    int width = 0, height = 0;
    QByteArray pixels;
    // Three bytes per pixel in rows without padding. x and y must lie inside the picture, as
    // nothing here checks them.
    QRgb at(int x, int y) const {
        const auto* p =
            reinterpret_cast<const uchar*>(pixels.constData()) + (size_t(y) * width + x) * 3;
        return qRgb(p[0], p[1], p[2]);
    }
};

bool readPpm(const QString& path, Ppm& out) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return false;
    const QByteArray all = file.readAll();
    QList<QByteArray> fields;
    int pos = 0;
    // The header is four fields split by whitespace: the magic number, width, height and the
    // maximum sample value.
    while (fields.size() < 4 && pos < all.size()) {
        while (pos < all.size() && QChar(all[pos]).isSpace())
            ++pos;
        const int start = pos;
        while (pos < all.size() && !QChar(all[pos]).isSpace())
            ++pos;
        fields << all.mid(start, pos - start);
    }
    if (fields.size() < 4 || fields[0] != "P6") return false;
    out.width = fields[1].toInt();
    out.height = fields[2].toInt();
    // Skip exactly one whitespace byte after the header; skipping more could swallow pixel bytes
    // that happen to look like spaces.
    out.pixels = all.mid(pos + 1);
    // A truncated file fails here, so at() can rely on width * height * 3 bytes being present.
    return out.pixels.size() >= qsizetype(out.width) * out.height * 3;
}

TEST(VemoViewPrint, PrintingToPdfPutsThePictureOnOnePageAtTheOffset) {
    ScratchDir dir;
    ViewFixture t(300, 200, 400, 300);
    ASSERT_TRUE(t.doc.Engine() && t.doc.Engine()->HasPicture());
    ASSERT_EQ(t.doc.Engine()->GetWidth(), 300);
    t.doc.Engine()->SetXDpi(72);
    t.doc.Engine()->SetYDpi(72);

    const QString pdf = QString::fromStdString(dir.File("page.pdf"));
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(pdf);
    printer.setResolution(600);
    // With the full page and no margins, the offset of 100 counts from the paper's corner.
    printer.setFullPage(true);
    printer.setPageMargins(QMarginsF(0, 0, 0, 0));
    t.view->SetPrinter(&printer);
    ASSERT_TRUE(t.view->OnCommand(CVemoView::kCommandPrintDirect));

    // At 60 dpi a printer pixel of 600 dpi is a tenth: the box is at (10, 10), 240 x 156.
    QProcess raster;
    raster.start("pdftoppm", {"-r", "60", pdf, QString::fromStdString(dir.File("page"))});
    ASSERT_TRUE(raster.waitForFinished(30000)) << "pdftoppm (poppler-utils) is needed";
    ASSERT_EQ(raster.exitCode(), 0);
    // pdftoppm adds a page number to the given root, so the name is matched by pattern; a second
    // page would show up as a second file.
    const QStringList pages = QDir(QString::fromStdString(dir.Path())).entryList({"page*.ppm"});
    ASSERT_EQ(pages.size(), 1);
    Ppm page;
    ASSERT_TRUE(readPpm(QString::fromStdString(dir.File(pages[0].toStdString())), page));
    // A COLORREF keeps red in its low byte, hence 0x40 first.
    const QRgb background = qRgb(0x40, 0x30, 0x20); // the fixture's COLORREF 0x203040
    EXPECT_EQ(page.at(5, 5), qRgb(255, 255, 255));
    EXPECT_EQ(page.at(8, 30), qRgb(255, 255, 255));
    // The box spans x 10 to 250 and y 10 to about 166, so these two points lie just inside
    // opposite corners and the next two just past the right and bottom edges.
    EXPECT_EQ(page.at(11, 11), background);
    EXPECT_EQ(page.at(248, 164), background);
    EXPECT_EQ(page.at(252, 100), qRgb(255, 255, 255));
    EXPECT_EQ(page.at(100, 168), qRgb(255, 255, 255));
}

TEST(VemoViewPrint, AnOpenedPicturePrintsAsItWasReadWhateverItsLayerShowsSince) {
    ScratchDir dir;
    const std::string path = dir.File("opened.bmp");
    {
        ZuGrim picture(300, 200, 24, kFormatBmp);
        for (int y = 0; y < 200; ++y)
            std::memset(picture.GetPixelBits() + y * picture.m_nRowBytes, 0x60, 300 * 3);
        ASSERT_TRUE(picture.Save(Utf8ToUtf16(path), kFormatBmp));
    }
    ViewFixture t(300, 200, 400, 300);
    ASSERT_TRUE(t.doc.OnOpenDocument(Utf8ToUtf16(path)));
    LayerRecord& layer = DocumentFixture::State(t.doc).layers[t.doc.CurLayer()];
    // Blacken the layer but not the picture that was read, so the grey 0x60 expected below can
    // only come from the latter.
    std::memset(layer.colourRows.get(), 0, size_t(layer.colourBytes));
    t.doc.Engine()->SetXDpi(72);
    t.doc.Engine()->SetYDpi(72);

    const QString pdf = QString::fromStdString(dir.File("opened.pdf"));
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(pdf);
    printer.setResolution(600);
    printer.setFullPage(true);
    printer.setPageMargins(QMarginsF(0, 0, 0, 0));
    t.view->SetPrinter(&printer);
    ASSERT_TRUE(t.view->OnCommand(CVemoView::kCommandPrintDirect));

    QProcess raster;
    raster.start("pdftoppm", {"-r", "60", pdf, QString::fromStdString(dir.File("opened"))});
    ASSERT_TRUE(raster.waitForFinished(30000)) << "pdftoppm (poppler-utils) is needed";
    ASSERT_EQ(raster.exitCode(), 0);
    const QStringList pages = QDir(QString::fromStdString(dir.Path())).entryList({"opened*.ppm"});
    ASSERT_EQ(pages.size(), 1);
    Ppm page;
    ASSERT_TRUE(readPpm(QString::fromStdString(dir.File(pages[0].toStdString())), page));
    EXPECT_EQ(page.at(5, 5), qRgb(255, 255, 255));
    EXPECT_EQ(page.at(100, 100), qRgb(0x60, 0x60, 0x60));
}

TEST(VemoViewPrint, ThePrintCommandsBelongToTheView) {
    ViewFixture t(30, 20, 100, 100);
    CommandUi ui;
    EXPECT_TRUE(t.view->OnUpdateCommand(CVemoView::kCommandPrint, ui));
    EXPECT_TRUE(ui.enabled);
    EXPECT_TRUE(t.view->OnUpdateCommand(CVemoView::kCommandPrintDirect, ui));
    // A command the view does not own returns false from both calls.
    EXPECT_FALSE(t.view->OnUpdateCommand(Cmd::kEditCopy, ui));
    EXPECT_FALSE(t.view->OnCommand(Cmd::kEditCopy));
}

} // namespace
