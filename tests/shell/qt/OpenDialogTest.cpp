/*
 * Checks the open dialog, its preview windows, the short file-size text and the open, new and
 * close-all commands. The helpers at the top build small bitmaps and hand-made Photoshop files in
 * a scratch folder. One fixture drives the dialog directly, through its signals, child widgets and
 * counters. The other starts a whole application whose dialogs and prompts are scripted, sends
 * commands to its main frame and looks at the documents that remain. Work that ends later, such as
 * a folder listing, a file load or a deferred delete, has to be waited for or flushed before its
 * result is checked.
 */
#include "shell/qt/OpenDialog.h"
#include "EventWaits.h"
#include "LongWorkWait.h"

#include "AppFakes.h"
#include "FrameStandIns.h"
#include "NativeFixtures.h"
#include "QtTestApp.h"
#include "TestSupport.h"
#include "image/FormatTable.h"
#include "image/ZuGrim.h"
#include "platform/Locations.h"
#include "platform/Surface.h"
#include "platform/qt/QtText.h"
#include "res/CommandIds.h"
#include "shell/Settings.h"
#include "shell/qt/DocManager.h"

#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QMessageBox>
#include <QTest>
#include <QTimer>
#include <QTreeView>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

QString qText(const std::string& text) {
    return QString::fromStdString(text);
}

// Goes through QString, so a UTF-8 path with Korean letters becomes proper UTF-16 instead of being
// widened byte by byte.
std::u16string u16Path(const std::string& text) {
    return ToU16String(qText(text));
}

// Appends v as a big-endian number of the given bytes, as Photoshop files store them.
void putBigEndian(std::vector<uint8_t>& b, uint64_t v, int bytes) {
    // Runs from the highest byte down: 300 in four bytes is appended as 00 00 01 2C.
    for (int i = bytes - 1; i >= 0; --i)
        b.push_back(uint8_t(v >> (8 * i)));
}

// The head of an 8-bit RGB Photoshop file up to its compression code (0 raw, 1 PackBits).
std::vector<uint8_t> psdHead(int width, int height, int compression) {
    std::vector<uint8_t> b;
    for (char c : std::string("8BPS"))
        b.push_back(uint8_t(c));
    // The fields must follow in exactly this order and width, because a reader finds each one by
    // its offset. Height comes before width.
    putBigEndian(b, 1, 2);
    putBigEndian(b, 0, 6);
    putBigEndian(b, 3, 2); // channels
    putBigEndian(b, uint32_t(height), 4);
    putBigEndian(b, uint32_t(width), 4);
    putBigEndian(b, 8, 2);
    putBigEndian(b, 3, 2); // RGB
    // A zero length says the section is empty, so the next one starts right after these four
    // bytes.
    putBigEndian(b, 0, 4); // colour mode data
    putBigEndian(b, 0, 4); // resources
    putBigEndian(b, 0, 4); // layers and masks
    putBigEndian(b, uint64_t(compression), 2);
    return b;
}

// An uncompressed 8-bit RGB Photoshop file of one colour.
std::vector<uint8_t> psdFile(int width, int height) {
    std::vector<uint8_t> b = psdHead(width, height, 0);
    // The samples are planar: all of the first channel (60), then the second (120), then the third
    // (180). A width or height of 0 adds nothing and leaves just the head.
    for (int channel = 0; channel < 3; ++channel)
        b.insert(b.end(), size_t(width) * size_t(height), uint8_t(60 * (channel + 1)));
    return b;
}

// A run-length 8-bit RGB Photoshop file of a print's size: the left half one colour, the
// right half another.
std::vector<uint8_t> printSizedPsd(int width, int height) {
    std::vector<uint8_t> b = psdHead(width, height, 1);
    // Holds one packed row, which serves for every row of every channel because they are all
    // alike.
    std::vector<uint8_t> row;
    for (int half = 0; half < 2; ++half)
        for (int left = width / 2; left > 0; left -= 128) {
            // In PackBits a header byte of 257 - n repeats the next byte n times, with n at most
            // 128. For a width of 8000 each half is 4000 samples: 31 runs of 128 (header 129) and
            // one of 32 (header 225). That makes 64 bytes for a half and 128 for the row.
            row.push_back(uint8_t(257 - std::min(left, 128)));
            row.push_back(half ? 0xE0 : 0x20);
        }
    // The packed length of each row, channel by channel, stands before all the data. Each length
    // has two bytes, so a packed row may not exceed 65535 bytes.
    for (int i = 0; i < 3 * height; ++i)
        putBigEndian(b, row.size(), 2);
    // At 8000 by 6000 this appends 18000 rows of 128 bytes, about 2.3 MB that stand for 144
    // million samples.
    for (int i = 0; i < 3 * height; ++i)
        b.insert(b.end(), row.begin(), row.end());
    return b;
}

class OpenDialogTest : public ::testing::Test {
protected:
    // Dialogs are widgets and Qt needs an application object before the first of them, so this
    // runs ahead of each test body.
    void SetUp() override { TestApplication(); }
    // Writes a bitmap and returns its full path. The contents are BMP whatever extension the name
    // has, which the filter test relies on. A failed save is reported, but the path is still
    // returned.
    std::string bmp(const std::string& name, int width = 20, int height = 10) {
        ZuGrim picture(width, height, 24, kFormatBmp);
        EXPECT_TRUE(picture.Save(u16Path(dir.File(name)), kFormatBmp));
        return dir.File(name);
    }
    // Each test gets a new fixture and so its own folder, which lets tests count the files in it.
    ScratchDir dir;
};

// Looks the field up by the object name it has in Qt's own widget dialog. The result is null if
// there is no such child.
QLineEdit* nameField(QFileDialog& dialog) {
    return dialog.findChild<QLineEdit*>(u"fileNameEdit"_qs);
}

// The signals are emitted by hand, so the counts depend on how the dialog handles them and not on
// a real selection in the list. Files 0 to 4 are for the plain count, 5 and 6 for the time after a
// type change.
TEST_F(OpenDialogTest, EachNewHighlightPreviewsOnceAndATypeChangeSkipsTheFirst) {
    std::vector<std::string> files;
    for (const char* name : {"a.bmp", "b.bmp", "c.bmp", "d.bmp", "e.bmp", "f.bmp", "g.bmp"})
        files.push_back(bmp(name));
    WriteFileBytes(dir.File("README"), {1});
    Dlg_VqdFile dialog(nullptr, u"이미지 열기"_qs);
    dialog.setDirectory(qText(dir.Path()));
    dialog.show();
    // Previews are counted from here, so one made while the dialog was opening would not matter.
    const int before = dialog.PreviewCount();
    for (int i = 0; i < 5; ++i)
        emit dialog.currentChanged(qText(files[size_t(i)]));
    EXPECT_EQ(dialog.PreviewCount() - before, 5);
    EXPECT_EQ(dialog.PreviewPath(), qText(files[4]));
    // The same path again is no new highlight, so the count stays at 5.
    emit dialog.currentChanged(qText(files[4]));
    EXPECT_EQ(dialog.PreviewCount() - before, 5);
    // A file without an extension gets no preview either.
    emit dialog.currentChanged(qText(dir.File("README")));
    EXPECT_EQ(dialog.PreviewCount() - before, 5);

    // A type change switches the preview off. The next highlight (file 5) is passed over and the
    // one after it (file 6) is previewed again, which brings the count to 6.
    emit dialog.filterSelected(u"bmp (*.bmp)"_qs);
    EXPECT_FALSE(dialog.IsPreviewOn());
    emit dialog.currentChanged(qText(files[5]));
    EXPECT_EQ(dialog.PreviewCount() - before, 5);
    emit dialog.currentChanged(qText(files[6]));
    EXPECT_EQ(dialog.PreviewCount() - before, 6);

    // The preview closes by itself, or at a click.
    QPointer<CDlg_PreView> shown = dialog.CurrentPreview();
    // The QPointer turns null once the window is deleted, and both ways of closing are recognised
    // by that.
    ASSERT_TRUE(shown);
    EXPECT_TRUE(shown->isVisible());
    QTest::mouseClick(shown.data(), Qt::LeftButton);
    // A deferred delete waits for an event loop that is not running here. Sending those events by
    // hand carries it out now, so the pointer can be checked on the next line.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(shown);
    // File 6 was highlighted last, so file 0 counts as new and opens another preview, which is
    // left to close without a click.
    emit dialog.currentChanged(qText(files[0]));
    shown = dialog.CurrentPreview();
    ASSERT_TRUE(shown);
    EXPECT_TRUE(WaitUntil([&] { return shown.isNull(); }));
}

TEST_F(OpenDialogTest, PreviewsDrawPsdFittedNativeOneToOneAndPicturesStretched) {
    WriteFileBytes(dir.File("tall.psd"), psdFile(300, 600));
    WriteFileBytes(dir.File("wide.PSD"), psdFile(600, 300));
    // With a width of 0 there are no samples to show, and the preview must end up with a null
    // picture.
    WriteFileBytes(dir.File("flat.psd"), psdFile(0, 300));
    ASSERT_TRUE(WriteNativePicture(dir.File("small.vqd"), 100, 80, PatternColour));
    ASSERT_TRUE(WriteNativePicture(dir.File("big.vqd"), 500, 250, PatternColour));
    const std::string picture = bmp("photo.bmp", 40, 30);
    // The area the fitted pictures have to stay in: 200 by 160 with its corner at (6, 6).
    const QRect control(6, 6, 200, 160);

    CDlg_PreView tall(nullptr, qText(dir.File("tall.psd")), control);
    // The smaller of 200/300 and 160/600 sets the scale, so 300 by 600 becomes 80 by 160. The wide
    // file below is held by its width instead: 200/600 gives 200 by 100.
    EXPECT_EQ(tall.DrawnRect(), QRect(6, 6, 80, 160));
    EXPECT_EQ(tall.windowTitle(), u"(포토샾) :폭 300   너비 600"_qs);
    CDlg_PreView wide(nullptr, qText(dir.File("wide.PSD")), control);
    EXPECT_EQ(wide.DrawnRect(), QRect(6, 6, 200, 100));
    CDlg_PreView flat(nullptr, qText(dir.File("flat.psd")), control);
    EXPECT_TRUE(flat.Picture().isNull());

    CDlg_PreView small(nullptr, qText(dir.File("small.vqd")), control);
    EXPECT_TRUE(small.m_bVqd);
    // A native picture small enough keeps its own 100 by 80 pixels. The one of 500 by 250 below is
    // brought to 225 by 180, which does not keep its 2:1 shape.
    EXPECT_EQ(small.DrawnRect(), QRect(65, 53, 100, 80));
    EXPECT_EQ(small.windowTitle(), u"(VQD형식) :폭 100   너비 80"_qs);
    CDlg_PreView big(nullptr, qText(dir.File("big.vqd")), control);
    EXPECT_EQ(big.DrawnRect(), QRect(3, 3, 225, 180));

    CDlg_PreView photo(nullptr, qText(picture), control);
    // Other pictures are stretched to 235 by 215 whatever their shape. That is larger than the
    // control, so the clip rectangle keeps the drawing inside it.
    EXPECT_EQ(photo.DrawnRect(), QRect(6, 6, 235, 215));
    EXPECT_EQ(photo.ClipRect(), control);
    EXPECT_EQ(photo.windowTitle(), u" %1 (0 0) 폭 40  너비 30"_qs.arg(qText(picture)));

    // Every paint shows the same picture.
    small.show();
    const QImage first = small.grab().toImage();
    // Marks the window for repainting, and processing the events performs that paint. A second
    // grab then shows whether painting changed anything.
    small.update();
    QApplication::processEvents();
    const QImage second = small.grab().toImage();
    EXPECT_EQ(first, second);
    // (65, 53) is the corner of the drawn rectangle checked above, so it must show the picture's
    // first pixel unscaled.
    EXPECT_EQ(first.pixel(65, 53), small.Picture().pixel(0, 0));
    small.close();
}

// A print-sized PSD (whose full decode would take gigabytes) is previewed from the samples
// that cover the control, fitted as ever, its title giving the file's own size.
TEST_F(OpenDialogTest, PrintSizedPsdPreviewsFromTheSamplesThatCoverTheControl) {
    WriteFileBytes(dir.File("print.psd"), printSizedPsd(8000, 6000));
    const QRect control(6, 6, 200, 160);
    CDlg_PreView preview(nullptr, qText(dir.File("print.psd")), control);
    EXPECT_EQ(preview.windowTitle(), u"(포토샾) :폭 8000   너비 6000"_qs);
    // 200/8000 is smaller than 160/6000, so the scale is 1/40 and the result 200 by 150.
    EXPECT_EQ(preview.DrawnRect(), QRect(6, 6, 200, 150));
    const QImage& shown = preview.Picture();
    // The picture held is already of the drawn size, not of the file's 8000 by 6000.
    ASSERT_EQ(shown.size(), QSize(200, 150));
    // At 1/40, column 10 comes from about column 400 of the file, in the left half, and column 190
    // from about 7600, in the right half. The halves meet at column 100, well away from both.
    EXPECT_EQ(QColor(shown.pixel(10, 75)), QColor(0x20, 0x20, 0x20));
    EXPECT_EQ(QColor(shown.pixel(190, 75)), QColor(0xE0, 0xE0, 0xE0));
}

// A large JPEG's preview comes from the decode reduced to cover the preview (here 1/8 of a
// progressive file, its AC scans left out), drawn as the full picture would be; the title
// still gives the file's own size.
TEST_F(OpenDialogTest, JpegPreviewsComeFromTheReducedDecode) {
    ZuGrim photo(2400, 1800, 24, kFormatBmp);
    for (int y = 0; y < 1800; ++y) {
        // Steps by the stored row size and not by 3 * width, since rows may be padded.
        uint8_t* row = photo.GetPixelBits() + size_t(y) * size_t(photo.m_nRowBytes);
        for (int x = 0; x < 2400; ++x) {
            // Two slow gradients (0 to 239 across, 0 to 224 down) and a fine pattern between them,
            // so that a different reduction or a shifted drawing would change many pixels.
            row[3 * x] = uint8_t(x / 10);
            row[3 * x + 1] = uint8_t((x ^ y) & 0xFF);
            row[3 * x + 2] = uint8_t(y / 8);
        }
    }
    const std::string path = dir.File("photo.jpg");
    ASSERT_TRUE(photo.Save(u16Path(path), kFormatJpeg));

    ZuGrim reduced(kFormatDetect);
    // The size to cover has to be set before Load, because the decoder picks its reduction while
    // it reads.
    reduced.m_nCoverWidth = CDlg_PreView::kWidth;
    reduced.m_nCoverHeight = CDlg_PreView::kHeight;
    ASSERT_TRUE(reduced.Load(u16Path(path), kFormatJpeg));
    // 2400 / 8 is 300, which proves that the reduced decode was used. A full one would give 2400.
    ASSERT_EQ(reduced.GetWidth(), 300);
    Surface surface(CDlg_PreView::kWidth, CDlg_PreView::kHeight);
    // Draws the reference the way the preview is expected to, so the two can be compared pixel by
    // pixel.
    reduced.Draw(&surface, 0, 0, CDlg_PreView::kWidth, CDlg_PreView::kHeight);

    CDlg_PreView preview(nullptr, qText(path));
    // The equal size must hold first, as the loop below reads both pictures at the same
    // coordinates.
    ASSERT_EQ(preview.Picture().size(), QSize(CDlg_PreView::kWidth, CDlg_PreView::kHeight));
    for (int y = 0; y < CDlg_PreView::kHeight; ++y)
        for (int x = 0; x < CDlg_PreView::kWidth; ++x)
            ASSERT_EQ(preview.Picture().pixel(x, y), surface.Row(y)[x]) << x << ", " << y;
    EXPECT_EQ(preview.windowTitle(), u" %1 (0 0) 폭 2400  너비 1800"_qs.arg(qText(path)));
}

TEST_F(OpenDialogTest, ATypePickRewritesTheTypedExtensionExceptForAllPictures) {
    Dlg_VqdFile dialog(nullptr, u"이미지 열기"_qs);
    dialog.setDirectory(qText(dir.Path()));
    dialog.show();
    EXPECT_EQ(dialog.fileMode(), QFileDialog::ExistingFiles);
    EXPECT_EQ(dialog.labelText(QFileDialog::Accept), u"열기"_qs);
    EXPECT_EQ(dialog.windowTitle(), u" [파일오픈창의 종류],[창의 출현]은[환경설정] 에서 변경함"_qs);
    auto* types = dialog.findChild<QComboBox*>(u"fileTypeCombo"_qs);
    ASSERT_NE(types, nullptr);
    ASSERT_EQ(types->count(), 7);
    QLineEdit* field = nameField(dialog);
    field->setFocus();
    QTest::keyClicks(field, u"photo.jpg"_qs);
    // Walked with the arrow keys, as a user does, so each step is a pick.
    const auto pick = [&](int index) {
        // Each key press moves one row, so index must be a row that exists. Beyond the last row
        // the loop would not end.
        while (types->currentIndex() < index)
            QTest::keyClick(types, Qt::Key_Down);
        while (types->currentIndex() > index)
            QTest::keyClick(types, Qt::Key_Up);
    };
    // Asking for the current row does nothing. Going to row 0 first makes the step to row 1 a real
    // pick, whatever row the dialog opened on.
    pick(0);
    pick(1);
    EXPECT_EQ(field->text(), u"photo.bmp"_qs);
    pick(5);
    EXPECT_EQ(field->text(), u"photo.vqd"_qs);
    // The last row stands for all pictures and has no single extension to put in, so the name
    // keeps the one from the pick before.
    pick(6);
    EXPECT_EQ(field->text(), u"photo.vqd"_qs);
    EXPECT_FALSE(dialog.IsPreviewOn());
}

TEST_F(OpenDialogTest, TheListNamesKindsInKoreanSizesShortAndDatesInDigits) {
    const std::string picture = bmp("a.bmp");
    ASSERT_TRUE(QDir(qText(dir.Path())).mkdir(u"sub"_qs));
    Dlg_VqdFile dialog(nullptr, u"이미지 열기"_qs);
    dialog.setDirectory(qText(dir.Path()));
    // Type numbers start at 1 and filter rows at 0, hence the subtraction.
    dialog.SelectFilterIndex(FileTypeTable::kAllPicturesType - 1);
    dialog.show();
    auto* list = dialog.findChild<QTreeView*>(u"treeView"_qs);
    ASSERT_NE(list, nullptr);
    QAbstractItemModel* model = list->model();
    // Qt reads the folder in the background, so the rows appear some time after show. The test
    // goes on once both the folder and the bitmap are listed.
    ASSERT_TRUE(WaitUntil([&] { return model->rowCount(list->rootIndex()) == 2; }))
        << model->rowCount(list->rootIndex());
    struct Row {
        QString name, kind, size;
    } rows[] = {{u"sub"_qs, u"폴더"_qs, QString()},
                {u"a.bmp"_qs, u"BMP 파일"_qs, ShortFileSize(QFileInfo(qText(picture)).size())}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name.toStdString());
        QModelIndex at;
        // Rows are found by name, so the check does not depend on how the list is sorted.
        for (int i = 0; i < model->rowCount(list->rootIndex()); ++i)
            if (model->index(i, 0, list->rootIndex()).data().toString() == row.name)
                at = model->index(i, 0, list->rootIndex());
        ASSERT_TRUE(at.isValid());
        const QString size = at.siblingAtColumn(1).data().toString();
        EXPECT_EQ(size.toStdString(), row.size.toStdString());
        // Short enough for the column as the dialog opens.
        EXPECT_LE(list->fontMetrics().horizontalAdvance(size) + 8, list->columnWidth(1));
        EXPECT_EQ(at.siblingAtColumn(2).data().toString().toStdString(), row.kind.toStdString());
        // The expected date is read from the file itself, which keeps the test independent of the
        // clock.
        const QDateTime changed =
            QFileInfo(QDir(qText(dir.Path())).filePath(row.name)).lastModified();
        EXPECT_EQ(at.siblingAtColumn(3).data().toString().toStdString(),
                  changed.toString(u"yy-MM-dd HH:mm"_qs).toStdString());
    }
}

// Every extension of the table's readable rows, under their own entry and under "모든그림형식".
TEST_F(OpenDialogTest, EachFilterShowsEveryExtensionOfItsTypes) {
    const std::vector<FileTypeTable::FileFilter> filters = FileTypeTable::BuildFilterString(true);
    QStringList extensions;
    for (const FormatRow& row : FormatTable())
        if (row.inOpenList)
            for (const std::u16string_view e : row.extensions)
                extensions << ToQString(e);
    // Makes sure that the longer spellings are in the list as well, and that the loops below are
    // not run on an empty one.
    ASSERT_TRUE(extensions.contains(u"tiff"_qs));
    ASSERT_TRUE(extensions.contains(u"jpeg"_qs));
    for (const QString& e : extensions)
        bmp("picture." + e.toStdString());
    // No entry may list this file, not even the one for all pictures.
    WriteFileBytes(dir.File("notes.txt"), {1});

    Dlg_VqdFile dialog(nullptr, u"이미지 열기"_qs);
    dialog.setDirectory(qText(dir.Path()));
    // The same index is used for the dialog's filters and for this table, so both must have the
    // same length.
    ASSERT_EQ(dialog.nameFilters().size(), qsizetype(filters.size()));
    dialog.show();
    auto* list = dialog.findChild<QTreeView*>(u"treeView"_qs);
    ASSERT_NE(list, nullptr);
    // Reads the names the list shows at this moment, sorted so that they compare with the expected
    // names in any view order.
    const auto shown = [list] {
        QStringList names;
        QAbstractItemModel* model = list->model();
        for (int i = 0; i < model->rowCount(list->rootIndex()); ++i)
            names << model->index(i, 0, list->rootIndex()).data().toString();
        names.sort();
        return names;
    };
    for (size_t index = 0; index < filters.size(); ++index) {
        const FileTypeTable::FileFilter& filter = filters[index];
        SCOPED_TRACE(ToQString(filter.name).toStdString());
        const FormatRow* row = FindFormat(filter.type);
        QStringList expected;
        // A type without a row of its own accepts every extension. Otherwise just those of its row
        // are expected.
        for (const QString& e : extensions)
            if (!row || std::find(row->extensions.begin(), row->extensions.end(), ToU16String(e)) !=
                            row->extensions.end())
                expected << u"picture."_qs + e;
        expected.sort();
        dialog.SelectFilterIndex(int(index));
        // The model applies a new filter with a delay, so the list is polled until it matches.
        EXPECT_TRUE(WaitUntil([&] { return shown() == expected; }))
            << shown().join(u' ').toStdString() << " instead of "
            << expected.join(u' ').toStdString() << " under "
            << dialog.selectedNameFilter().toStdString();
    }
}

// Kilobytes round up, so 1025 bytes give 2 KB and one byte less than a megabyte still gives 1024
// KB. Larger units have one decimal below 10 and none from there on: 1258291 bytes are 1.2 MB, and
// 12 MB and 700 KB become 13 MB.
TEST(FileDialogSizes, SizesAreShortKilobytesMegabytesAndGigabytes) {
    const struct {
        qint64 bytes;
        const char* text;
    } cases[] = {
        {0, "0 KB"},
        {1, "1 KB"},
        {1024, "1 KB"},
        {1025, "2 KB"},
        {12 * 1024, "12 KB"},
        {1024 * 1024 - 1, "1024 KB"},
        {1024 * 1024, "1.0 MB"},
        {1258291, "1.2 MB"},
        {10 * 1024 * 1024 - 1, "10 MB"},
        {12 * 1024 * 1024 + 700 * 1024, "13 MB"},
        {qint64(3.5 * 1024 * 1024 * 1024), "3.5 GB"},
        {qint64(120) * 1024 * 1024 * 1024, "120 GB"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ShortFileSize(c.bytes).toStdString(), c.text) << c.bytes;
}

TEST_F(OpenDialogTest, OpenStartsInTheLastFolderOnAllPicturesAndEmptiesItAfter) {
    const std::string a = bmp("a.bmp"), b = bmp("b.bmp");
    std::u16string lastFolder = u16Path(dir.Path());
    // The callback takes the place of running the dialog modally, and its return value counts as
    // the dialog's result.
    const auto paths = OpenWithFileDialog(nullptr, lastFolder, u"/", [&](QDialog& d) {
        auto& dialog = dynamic_cast<Dlg_VqdFile&>(d);
        EXPECT_EQ(dialog.directory().absolutePath(), qText(dir.Path()));
        EXPECT_EQ(dialog.SelectedFilterIndex(), 6);
        EXPECT_TRUE(dialog.selectedNameFilter().startsWith(u"모든그림형식"_qs));
        dialog.show();
        // Several names are typed in quotes, b before a, and the paths must come back in that
        // order.
        nameField(dialog)->setText(u"\"b.bmp\" \"a.bmp\""_qs);
        // accept is protected in QFileDialog, so it is called by name through the meta-object. The
        // direct connection runs it before result() is read.
        QMetaObject::invokeMethod(&dialog, "accept", Qt::DirectConnection);
        return dialog.result();
    });
    EXPECT_EQ(paths, (std::vector<std::u16string>{u16Path(b), u16Path(a)}));
    EXPECT_TRUE(lastFolder.empty());

    // A missing name does not end the dialog; the folder stays.
    lastFolder = u16Path(dir.Path());
    // The accepted run above emptied the folder, so it was filled again to show that a run without
    // a choice leaves it alone.
    const auto none = OpenWithFileDialog(nullptr, lastFolder, u"/", [&](QDialog& d) {
        auto& dialog = dynamic_cast<Dlg_VqdFile&>(d);
        dialog.show();
        nameField(dialog)->setText(u"missing.bmp"_qs);
        bool warned = false;
        // The warning box runs its own event loop inside accept, which would block here. The timer
        // must therefore be set before accept, and it fires in that loop and closes the box.
        QTimer::singleShot(0, [&warned] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                warned = true;
                box->close();
            }
        });
        QMetaObject::invokeMethod(&dialog, "accept", Qt::DirectConnection);
        EXPECT_TRUE(warned);
        // A dialog still visible has not been accepted, and that is noted before reject closes it.
        const int result = dialog.isVisible() ? int(QDialog::Rejected) : dialog.result();
        dialog.reject();
        return result;
    });
    EXPECT_TRUE(none.empty());
    EXPECT_EQ(lastFolder, u16Path(dir.Path()));
}

// The file commands of the program, with the dialogs scripted.
class FileCommandsTest : public ::testing::Test {
protected:
    // Answers from its fields instead of showing windows, and records what the frame passed in so
    // that a test can check it.
    class Dialogs : public FileDialogs {
    public:
        std::vector<std::u16string> ChooseFilesToOpen(const PanelRoles&, int browserKind) override {
            kinds.push_back(browserKind);
            return toOpen;
        }
        std::optional<FrameServices::SaveChoice>
        ChooseSaveName(const PanelRoles&, const std::u16string&, int type, bool) override {
            return FrameServices::SaveChoice{saveName, type};
        }
        bool RunNewImageDialog(const PanelRoles& roles) override {
            // The answers are copied at the moment the dialog would open, and returning false
            // below stands for a cancel.
            const DialogAnswers& frame = roles.roles.answers;
            seeds = {frame.m_nNewWidth, frame.m_nNewHeight, frame.m_nNewImageMode,
                     frame.m_nNewImageBits};
            return false;
        }
        std::optional<ColorRef> ChooseColour(const PanelRoles&, ColorRef) override { return {}; }
        std::vector<int> kinds;
        std::vector<std::u16string> toOpen;
        std::u16string saveName;
        std::vector<int> seeds;
    };

    void SetUp() override {
        TestApplication();
        // The home folder and the settings file must be in place before InitInstance, so that the
        // program works in the scratch folder.
        setenv("BRISCA_HOME", home.Path().c_str(), 1);
        Locations::RemoveTempFolder();
        WriteFileBytes(home.File(kSettingsFileName),
                       ReadFileBytes(std::string(BRISCA_SOURCE_DIR) + "/res/DuvoZiv_380.ini"));
        AppParts parts;
        auto dialogs = std::make_unique<Dialogs>();
        auto prompts = std::make_unique<ScriptedPrompter>();
        // Ownership moves into the application a few lines below. These plain pointers are kept
        // for the tests and are valid as long as the application lives.
        files = dialogs.get();
        prompter = prompts.get();
        parts.frame.panels = std::make_unique<FakePanels>();
        parts.frame.dialogs = std::make_unique<CancelledDialogs>();
        parts.frame.scanner = std::make_unique<FakeScanner>();
        parts.frame.fileDialogs = std::move(dialogs);
        parts.frame.prompter = std::move(prompts);
        parts.frame.clipboard = std::make_unique<FakeAppClipboard>();
        parts.frame.viewFactory = [](CMainFrame&, CVemoDoc& doc, QWidget* parent) -> QWidget* {
            return new TestView(doc, parent);
        };
        parts.updateHook = std::make_unique<FakeUpdateHook>();
        parts.showSplash = [](CMainFrame&, int) {};
        parts.runModal = [](QDialog&) { return int(QDialog::Rejected); };
        app = std::make_unique<CVemoApp>(QStringList{u"brisca"_qs}, std::move(parts));
        ASSERT_EQ(app->InitInstance(), CVemoApp::Start::Running);
    }
    // Also runs when SetUp stopped at a failed assertion, so the application may not exist yet.
    void TearDown() override {
        if (app) app->ExitInstance(0);
        app.reset();
        // Widgets that asked for a deferred delete are really removed here, before the next test
        // starts an application of its own.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        unsetenv("BRISCA_HOME");
    }
    CMainFrame& Frame() { return *app->MainFrame(); }
    std::vector<CVemoDoc*> Docs() { return Frame().Documents().Documents(); }
    // The height is always 4, so a test can tell its documents apart by their width.
    std::string bmp(const std::string& name, int width) {
        ZuGrim picture(width, 4, 24, kFormatBmp);
        EXPECT_TRUE(picture.Save(u16Path(home.File(name)), kFormatBmp));
        return home.File(name);
    }

    ScratchDir home;
    std::unique_ptr<CVemoApp> app;
    Dialogs* files = nullptr;
    ScriptedPrompter* prompter = nullptr;
};

TEST_F(FileCommandsTest, NewSeedsTheDialogAndCancelMakesNoDocument) {
    Frame().m_nNewWidth = 640;
    Frame().m_nNewHeight = 480;
    Frame().m_nNewImageMode = 2;
    Frame().m_nNewImageBits = 24;
    EXPECT_TRUE(Frame().ExecuteCommand(Cmd::kFileNew));
    // The dialog finds 0, 0, -1 and 32 and not the values set above, so earlier answers do not
    // carry over into a new image.
    EXPECT_EQ(files->seeds, (std::vector<int>{0, 0, -1, 32}));
    EXPECT_TRUE(Docs().empty());
}

TEST_F(FileCommandsTest, OpenAsksTheFramesKindAndGoesOnPastAFileThatFails) {
    const std::string a = bmp("a.bmp", 10), b = bmp("b.bmp", 20);
    // Has the two letters of a bitmap but no complete header, so loading fails. It is first in the
    // choice, so the good files come after the failure.
    WriteFileBytes(home.File("broken.bmp"), {'B', 'M', 1, 2, 3});
    files->toOpen = {u16Path(home.File("broken.bmp")), u16Path(b), u16Path(a)};
    Frame().m_nBrowserKind = 2;
    EXPECT_TRUE(Frame().ExecuteCommand(Cmd::kFileOpen));
    // Files are opened as long work that may outlast the command, so the documents are counted
    // after it ends.
    EXPECT_TRUE(WaitForLongWork(Frame()));
    EXPECT_EQ(files->kinds, std::vector<int>{2});
    const auto docs = Docs();
    ASSERT_EQ(docs.size(), 2u);
    // The documents stand in the order of the choice: b is 20 wide, a is 10.
    EXPECT_EQ(docs[0]->State().canvasWidth, 20);
    EXPECT_EQ(docs[1]->State().canvasWidth, 10);
}

TEST_F(FileCommandsTest, CloseAllAsksEachChangedDocumentAndCancelKeepsThemAll) {
    for (int i = 0; i < 3; ++i)
        ASSERT_NE(Frame().Documents().OpenDocumentFile(
                      u16Path(bmp("d" + std::to_string(i) + ".bmp", 10 + i))),
                  nullptr);
    std::vector<int> widths;
    for (CVemoDoc* doc : Docs()) {
        // Makes the document count as changed, so closing it has to ask.
        doc->MarkNotInAnyFile();
        widths.push_back(doc->State().canvasWidth);
    }
    // A copy of the document pointers, to prove later that the very same documents are still open.
    const std::vector<CVemoDoc*> open = Docs();
    files->saveName = u16Path(home.File("saved.bmp"));
    // One answer for each document in turn: the first is saved under saveName, the second is not,
    // and the third cancels the whole close.
    prompter->answers = {Prompter::kAnswerYes, Prompter::kAnswerNo, Prompter::kAnswerCancel};
    EXPECT_TRUE(Frame().ExecuteCommand(Cmd::kWindowCloseAll));
    // The next is asked once the save of the first has ended; 취소 to the last keeps all.
    EXPECT_TRUE(WaitForLongWork(Frame()));
    // If a document had been closed by mistake, its pending delete would happen now and show in
    // the comparison below.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(prompter->messages.size(), 3u);
    EXPECT_EQ(Docs(), open);
    // Reading the file back shows that the save belonged to the first document, since the widths
    // 10, 11 and 12 all differ.
    ZuGrim saved(u16Path(home.File("saved.bmp")), kFormatBmp);
    EXPECT_EQ(saved.GetWidth(), widths[0]);
    // Asked again, the saved one goes without a word and the two answered 아니오 with it.
    prompter->messages.clear();
    prompter->answers = {Prompter::kAnswerNo, Prompter::kAnswerNo};
    EXPECT_TRUE(Frame().ExecuteCommand(Cmd::kWindowCloseAll));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(prompter->messages.size(), 2u);
    EXPECT_TRUE(Docs().empty());
}

} // namespace
