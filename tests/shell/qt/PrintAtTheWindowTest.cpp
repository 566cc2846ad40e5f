// 인쇄 at the real window: the page is painted on the worker while the window keeps painting
// and the documents' commands wait, and the page is the one an immediate print draws.

#include "AppFakes.h"
#include "EventWaits.h"
#include "ProgramTest.h"
#include "TestSupport.h"

#include "document/VemoDoc.h"
#include "image/ZuGrim.h"
#include "platform/Utf.h"
#include "platform/qt/QtText.h"
#include "res/CommandIds.h"
#include "shell/qt/ChildFrame.h"
#include "shell/qt/DialogBar.h"
#include "shell/qt/DocManager.h"
#include "shell/qt/VemoView.h"

#include <QDir>
#include <QFile>
#include <QPrinter>
#include <QProcess>
#include <QProgressBar>
#include <QRegularExpression>
#include <QTest>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace {

// The pages of a PDF file as pdftoppm draws them at 72 dpi, one PPM file's bytes each.
std::vector<QByteArray> printedPages(const ScratchDir& dir, const std::string& pdf,
                                     const std::string& prefix) {
    QProcess raster;
    raster.start("pdftoppm", {"-r", "72", QString::fromStdString(pdf),
                              QString::fromStdString(dir.File(prefix))});
    if (!raster.waitForFinished(30000) || raster.exitCode() != 0) return {};
    std::vector<QByteArray> pages;
    const QString wanted = QString::fromStdString(prefix) + "-*.ppm";
    for (const QString& name : QDir(QString::fromStdString(dir.Path())).entryList({wanted})) {
        QFile file(QString::fromStdString(dir.File(name.toStdString())));
        if (file.open(QIODevice::ReadOnly)) pages.push_back(file.readAll());
    }
    return pages;
}

// A PDF file's bytes but for the second it was made in: two prints of one page give the
// same bytes, the painter's calls, the embedded picture and the page size included. Empty
// when the file has no such time.
QByteArray pdfWithoutItsTime(const std::string& path) {
    QFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::ReadOnly)) return {};
    QString text = QString::fromLatin1(file.readAll());
    const QRegularExpression made(QStringLiteral("/CreationDate \\(D:[0-9]+Z\\)"));
    // Without its time the file could not be told from another print: none is given.
    if (!text.contains(made)) return {};
    text.replace(made, QStringLiteral("/CreationDate ()"));
    return text.toLatin1();
}

// A printer that writes a PDF file at the printer's high resolution, as the program's own.
std::unique_ptr<QPrinter> printerToFile(const std::string& path) {
    auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    printer->setOutputFormat(QPrinter::PdfFormat);
    printer->setOutputFileName(QString::fromStdString(path));
    return printer;
}

class PrintAtTheWindow : public ProgramTest {
protected:
    void SetUp() override {
        AppParts parts = QuietParts();
        m_prompter = Install<ScriptedPrompter>(parts.frame.prompter);
        StartProgram(std::move(parts));
    }

    // A 72 dpi photo whose every pixel tells its place, opened at the window.
    CVemoDoc* openPatterned(const std::string& name, int width, int height) {
        ZuGrim picture(width, height, 24, kFormatBmp);
        for (int y = 0; y < height; ++y) {
            uint8_t* row = picture.GetPixelBits() + int64_t(y) * picture.m_nRowBytes;
            for (int x = 0; x < width; ++x) {
                row[x * 3] = uint8_t(x * 2);
                row[x * 3 + 1] = uint8_t(y * 3);
                row[x * 3 + 2] = uint8_t((x ^ y) * 5);
            }
        }
        if (!picture.Save(path(name), kFormatBmp)) return nullptr;
        return frame->Documents().OpenDocumentFile(path(name));
    }
    std::u16string path(const std::string& name) { return Utf8ToUtf16(m_home.File(name)); }
    bool waitForWork() {
        return WaitUntil([&] { return !frame->LongWorkRunning(); });
    }
    CVemoView* viewOf(CVemoDoc& doc) {
        return qobject_cast<CVemoView*>(frame->Documents().Children(doc).front()->GetViewWidget());
    }

    ScriptedPrompter* m_prompter = nullptr;
    ScratchDir m_out;
};

// 인쇄 paints the page on the worker: meanwhile the window shows what it showed, the bar
// moves and every command that would reach a document waits; the page comes out as a print
// at once on the window's thread draws it, for a picture parked on disk since its open too.
TEST_F(PrintAtTheWindow, APrintOnTheWorkerDrawsThePageOfAnImmediatePrint) {
    CVemoDoc* doc = openPatterned("photo.bmp", 120, 80);
    ASSERT_NE(doc, nullptr);
    ASSERT_FALSE(doc->Engine()->HasPicture()); // waiting on disk for a print
    CVemoView* view = viewOf(*doc);
    ASSERT_NE(view, nullptr);
    const std::string worker = m_out.File("worker.pdf"), atOnce = m_out.File("at-once.pdf");
    const auto printer = printerToFile(worker);
    view->SetPrinter(printer.get());

    EXPECT_TRUE(frame->ExecuteCommand(Cmd::kFilePrintDirect));
    ASSERT_TRUE(frame->LongWorkRunning());
    EXPECT_TRUE(view->HoldsPicture());
    ASSERT_NE(frame->GetDlgBar(), nullptr);
    EXPECT_EQ(frame->GetDlgBar()->m_wndProgress->maximum(), 0);
    for (const int id : {Cmd::kFilePrint, Cmd::kFilePrintDirect, Cmd::kInvert, Cmd::kFileClose}) {
        EXPECT_FALSE(frame->UpdateCommand(id).enabled) << id;
        EXPECT_FALSE(frame->ExecuteCommand(id)) << id;
    }
    ASSERT_TRUE(waitForWork());
    EXPECT_FALSE(view->HoldsPicture());
    EXPECT_TRUE(frame->UpdateCommand(Cmd::kFilePrint).enabled);
    EXPECT_TRUE(m_prompter->messages.empty());

    const auto again = printerToFile(atOnce);
    ASSERT_TRUE(CVemoView::PrintWorkImage(*again, *doc));
    const QByteArray printed = pdfWithoutItsTime(worker);
    ASSERT_FALSE(printed.isEmpty());
    EXPECT_TRUE(printed == pdfWithoutItsTime(atOnce));
    // One page, and the picture is on it.
    const std::vector<QByteArray> pages = printedPages(m_out, worker, "worker");
    ASSERT_EQ(pages.size(), 1u) << "pdftoppm (poppler-utils) is needed";
    EXPECT_GT(std::count_if(pages[0].begin(), pages[0].end(),
                            [](char byte) { return uchar(byte) != 0xFF; }),
              10000);
}

// A print that cannot begin (its file has no folder) tells what one at once tells, which is
// nothing, and the window takes the commands again.
TEST_F(PrintAtTheWindow, APrintThatCannotBeginEndsAsAtOnce) {
    CVemoDoc* doc = openPatterned("photo.bmp", 20, 10);
    ASSERT_NE(doc, nullptr);
    const auto printer = printerToFile(m_out.File("no-such-folder/page.pdf"));
    EXPECT_FALSE(CVemoView::PrintWorkImage(*printer, *doc));
    viewOf(*doc)->SetPrinter(printer.get());
    EXPECT_TRUE(frame->ExecuteCommand(Cmd::kFilePrintDirect));
    ASSERT_TRUE(frame->LongWorkRunning());
    ASSERT_TRUE(waitForWork());
    EXPECT_TRUE(m_prompter->messages.empty());
    EXPECT_TRUE(frame->UpdateCommand(Cmd::kInvert).enabled);
}

// Closing a changed picture's window during its print waits for the page, then asks about
// the picture as before.
TEST_F(PrintAtTheWindow, ClosingDuringAPrintWaitsAndThenAsks) {
    CVemoDoc* doc = openPatterned("photo.bmp", 60, 40);
    ASSERT_NE(doc, nullptr);
    EXPECT_TRUE(frame->ExecuteCommand(Cmd::kInvert));
    const std::string pdf = m_out.File("page.pdf");
    const auto printer = printerToFile(pdf);
    viewOf(*doc)->SetPrinter(printer.get());
    EXPECT_TRUE(frame->ExecuteCommand(Cmd::kFilePrintDirect));
    ASSERT_TRUE(frame->LongWorkRunning());

    m_prompter->answers = {Prompter::kAnswerNo};
    frame->Documents().Children(*doc).front()->close();
    EXPECT_TRUE(m_prompter->messages.empty()); // nothing asked while the page is painted
    EXPECT_EQ(frame->Documents().Documents().size(), 1u);
    ASSERT_TRUE(waitForWork());
    ASSERT_TRUE(WaitUntil([&] { return frame->Documents().Documents().empty(); }));
    EXPECT_EQ(m_prompter->messages, std::vector<std::u16string>{u"[" + path("photo.bmp") +
                                                                u"] 파일을 저장하시겠습니까?"});
    EXPECT_EQ(printedPages(m_out, pdf, "page").size(), 1u);
}

} // namespace
