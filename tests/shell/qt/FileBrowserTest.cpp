/*
 * Drives the thumbnail file browser as a person would, against real picture files in a scratch
 * folder, and checks what its cells, lines and result show. The fixture's helpers write the files,
 * click cells by their place on the page and read back the names shown. A test therefore fills the
 * folder first, then builds the browser, and waits for the thumbnails before it looks at their
 * sizes. Questions of paging, type filter, selection limit, double click, folder moves, damaged
 * files and background thumbnails each get a test, some through the dialog itself and some through
 * OpenWithBrowser, whose callback plays the part of running the dialog.
 */
#include "shell/qt/FileBrowser.h"

#include "EventWaits.h"
#include "NativeFixtures.h"
#include "QtTestApp.h"
#include "TestSupport.h"
#include "image/ZuGrim.h"
#include "platform/ByteOrder.h"
#include "platform/Prompter.h"
#include "platform/qt/QtText.h"

#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

// Stands in for the message box: it answers OK at once, so no test waits for a person, and keeps
// the text for counting.
class BrowserPrompter : public Prompter {
public:
    Answer ShowMessage(std::u16string_view text, Buttons) override {
        messages.emplace_back(text);
        return kAnswerOk;
    }
    std::vector<std::u16string> messages;
};

QString q(const std::string& text) {
    return QString::fromStdString(text);
}

std::u16string u16Name(const std::string& text) {
    return ToU16String(q(text));
}

// The browser is a local of each test body, so it is destroyed before the prompter it reports to
// and the scratch folder it reads, both of which belong to the fixture.
class FileBrowserTest : public ::testing::Test {
protected:
    void SetUp() override {
        TestApplication();
        startFolder = QDir::currentPath();
    }
    // Walking through folders must stay the browser's own affair: the working directory of the
    // process has to be the same after a test as before it.
    void TearDown() override { EXPECT_EQ(QDir::currentPath(), startFolder); }

    // Saves a real picture and returns its full path. An empty folder argument means the scratch
    // folder itself, and a name already there is written over, which one test uses to change a
    // file under the browser.
    std::string bmp(const std::string& name, int width = 16, int height = 12,
                    const std::string& folder = {}) {
        const std::string path = (folder.empty() ? dir.Path() : folder) + "/" + name;
        ZuGrim picture(width, height, 24, kFormatBmp);
        EXPECT_TRUE(picture.Save(u16Name(path), kFormatBmp));
        return path;
    }
    // The zero before a single digit keeps name order and number order the same: p02 comes before
    // p10, so cell k of an unscrolled page holds picture k + 1.
    void pictures(int count) {
        for (int i = 1; i <= count; ++i) {
            bmp((i < 10 ? "p0" : "p") + std::to_string(i) + ".bmp");
        }
    }
    std::string folder(const std::string& name) {
        std::filesystem::create_directory(dir.File(name));
        return dir.File(name);
    }
    // Reads only the cells in use, in page order, with folders included, so a comparison covers
    // the count and the order together.
    std::vector<QString> names(const CDlg_FileOpen& browser) {
        std::vector<QString> shown;
        for (int k = 0; k < browser.ShownCount(); ++k)
            shown.push_back(browser.CellName(k));
        return shown;
    }
    // The point is near the corner because a cell's widget takes the size of its thumbnail, and
    // some test pictures are only 8 by 8.
    static void click(CDlg_FileOpen& browser, int k, bool ctrl = false) {
        QTest::mouseClick(browser.CellWidget(k), Qt::LeftButton,
                          ctrl ? Qt::ControlModifier : Qt::NoModifier, QPoint(3, 3));
    }
    // The page's thumbnails come from the browser's worker threads through the event loop.
    static bool thumbnailsArrive(const CDlg_FileOpen& browser) {
        // The count falls only while the event loop runs, so a test can read it right after a
        // scroll or folder change and get the full number asked for. A false result means the wait
        // was not met, hence the ASSERT around the calls.
        return WaitUntil([&] { return browser.PendingThumbnails() == 0; });
    }
    // Keeps the order of a real double click, in which an ordinary press and release come before
    // the double-click event. The plain click drops any earlier selection, leaving cell k alone
    // selected.
    static void doubleClick(CDlg_FileOpen& browser, int k) {
        click(browser, k);
        QMouseEvent event(QEvent::MouseButtonDblClick, QPointF(3, 3), QPointF(3, 3), Qt::LeftButton,
                          Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(browser.CellWidget(k), &event);
    }

    ScratchDir dir;
    BrowserPrompter prompter;
    QFont font;
    QString startFolder;
};

// The page is 3 rows of 4 cells, and one scroll step moves by a row, that is by 4 entries.
TEST_F(FileBrowserTest, PagesShowTwelvePicturesThenFoldersAndScrollByRows) {
    pictures(13);
    // Made in reverse order, so the sorted order expected below cannot come from the order of
    // creation.
    folder("b-folder");
    folder("a-folder");
    folder(".hidden");
    WriteFileBytes(dir.File("notes.txt"), {1, 2, 3});
    CDlg_FileOpen browser(nullptr, q(dir.Path()), prompter, font);
    ASSERT_EQ(browser.ShownCount(), 12);
    EXPECT_EQ(browser.CellName(0), u"p01.bmp"_qs);
    EXPECT_EQ(browser.CellName(11), u"p12.bmp"_qs);
    // The 13 pictures and 2 folders make 15 entries in 4 rows, numbered 0 to 3; the hidden folder
    // and the text file do not count. The last row may be scrolled to the top, so the maximum is 3
    // and not the 1 that would just bring it into view.
    EXPECT_EQ(browser.ScrollBar()->maximum(), 3);
    // The browser is never shown in this test, so isVisible would be false for every child.
    // isVisibleTo asks whether the child would appear if the browser did.
    EXPECT_FALSE(browser.NoFilesLine()->isVisibleTo(&browser));

    // Skips p01 to p04. The nine pictures left fill cells 0 to 8, and the folders follow in cells
    // 9 and 10.
    browser.ScrollBar()->setValue(1);
    std::vector<QString> expected;
    for (int i = 5; i <= 13; ++i)
        expected.push_back(u"p%1.bmp"_qs.arg(i, 2, 10, QChar(u'0')));
    expected.push_back(u"a-folder"_qs);
    expected.push_back(u"b-folder"_qs);
    EXPECT_EQ(names(browser), expected);
    EXPECT_FALSE(browser.CellIsFolder(8));
    EXPECT_TRUE(browser.CellIsFolder(9));
    EXPECT_TRUE(browser.FolderButton(9)->isVisibleTo(&browser));
    // A folder cell shows its button in place of the picture widget, so exactly one of the two may
    // be visible.
    EXPECT_FALSE(browser.CellWidget(9)->isVisibleTo(&browser));
    // Folder buttons sit in the cell at (x, y + 20): cell 9 is row 2, column 1.
    EXPECT_EQ(browser.FolderButton(9)->geometry(), QRect(140, 302, 64, 64));

    browser.SetFolder(q(folder("empty")));
    EXPECT_EQ(browser.ShownCount(), 0);
    EXPECT_TRUE(browser.NoFilesLine()->isVisibleTo(&browser));
    EXPECT_EQ(browser.NoFilesLine()->text(), u"현재 폴더에 이미지 파일 없음"_qs);
}

// Thumbnails are held within 90 by 90, and their lower edges line up at 132 in the first row: 42 +
// 90 for the tall picture, 87 + 45 for the layered one.
TEST_F(FileBrowserTest, ThumbnailsAreBottomAlignedInTheirCellsAndTheTypeListFilters) {
    bmp("wide.bmp", 160, 120);
    bmp("TALL.BMP", 30, 300);
    ASSERT_TRUE(WriteNativePicture(dir.File("layered.vqd"), 200, 100, PatternColour));
    CDlg_FileOpen browser(nullptr, q(dir.Path()), prompter, font);
    QStringList entries;
    for (int i = 0; i < browser.TypeList()->count(); ++i)
        entries << browser.TypeList()->itemText(i);
    EXPECT_EQ(entries, (QStringList{u"jpg"_qs, u"vqd"_qs, u"bmp"_qs, u"tif"_qs, u"gif"_qs,
                                    u"모든그림형식"_qs}));
    EXPECT_EQ(browser.TypeList()->currentIndex(), 5);
    // Capitals sort before small letters, so TALL.BMP comes ahead of layered.vqd, while the
    // extension is matched whatever its case.
    ASSERT_EQ(names(browser),
              (std::vector<QString>{u"TALL.BMP"_qs, u"layered.vqd"_qs, u"wide.bmp"_qs}));
    ASSERT_TRUE(thumbnailsArrive(browser));
    // The height is cut to 90 but the width stays 30: a picture that is only too tall is not
    // narrowed in proportion.
    EXPECT_EQ(browser.CellThumbnail(0).size(), QSize(30, 90));
    EXPECT_EQ(browser.CellWidget(0)->geometry(), QRect(20, 42, 30, 90));
    EXPECT_EQ(browser.CellThumbnail(1).size(), QSize(90, 45));
    EXPECT_EQ(browser.CellWidget(1)->geometry(), QRect(140, 42 + 45, 90, 45));
    // 160 by 120 brought to a width of 90 gives a height of 67.5, which is rounded down. The size
    // of the picture itself is kept apart from that of its thumbnail.
    EXPECT_EQ(browser.CellThumbnail(2).size(), QSize(90, 67));
    EXPECT_EQ(browser.CellPictureSize(2), QSize(160, 120));

    click(browser, 1);
    // The sign between the numbers is the small Roman numeral ten, not the letter x, and a space
    // ends the text; both must match.
    EXPECT_EQ(browser.SizeLine()->text(), u"200ⅹ100 "_qs);
    // Pointing at another cell names it and hides the clicked file's size.
    QEvent enter(QEvent::Enter);
    QApplication::sendEvent(browser.CellWidget(2), &enter);
    EXPECT_EQ(browser.NameLine()->text(), u"wide.bmp"_qs);
    EXPECT_TRUE(browser.NameLine()->isVisibleTo(&browser));
    EXPECT_FALSE(browser.SizeLine()->isVisibleTo(&browser));

    browser.TypeList()->setCurrentIndex(1); // vqd
    // QComboBox emits activated only when a person picks an entry, so setting the index in code
    // has to be followed by the signal.
    emit browser.TypeList()->activated(1);
    EXPECT_EQ(names(browser), std::vector<QString>{u"layered.vqd"_qs});
}

TEST_F(FileBrowserTest, EveryExtensionOfATypeIsListedUnderItAndUnderAllPictures) {
    const struct {
        const char* name;
        int type;
    } files[] = {{"a.tiff", kFormatTiff},
                 {"b.TIF", kFormatTiff},
                 {"c.jpeg", kFormatJpeg},
                 {"d.jpg", kFormatJpeg},
                 {"e.bmp", kFormatBmp}};
    // Each file is encoded in the format its extension names, so the wait at the end covers TIFF
    // and JPEG reading as well as BMP.
    for (const auto& f : files) {
        ZuGrim picture(16, 12, 24, kFormatBmp);
        ASSERT_TRUE(picture.Save(u16Name(dir.File(f.name)), f.type)) << f.name;
    }
    WriteFileBytes(dir.File("f.txt"), {1});
    CDlg_FileOpen browser(nullptr, q(dir.Path()), prompter, font);
    const auto shown = [this, &browser] {
        std::string joined;
        for (const QString& name : names(browser))
            joined += name.toStdString() + ' ';
        return joined;
    };
    EXPECT_EQ(shown(), "a.tiff b.TIF c.jpeg d.jpg e.bmp ");
    const struct {
        QString entry;
        std::string shown;
    } picks[] = {{u"tif"_qs, "a.tiff b.TIF "}, {u"jpg"_qs, "c.jpeg d.jpg "}};
    for (const auto& pick : picks) {
        const int index = browser.TypeList()->findText(pick.entry);
        ASSERT_GE(index, 0);
        browser.TypeList()->setCurrentIndex(index);
        emit browser.TypeList()->activated(index);
        EXPECT_EQ(shown(), pick.shown) << pick.entry.toStdString();
    }
    ASSERT_TRUE(thumbnailsArrive(browser));
}

// The selection is a list of names in the order they were clicked and outlives scrolling; bold
// type marks the selected cells of the page in view.
TEST_F(FileBrowserTest, CtrlTogglesAPlainClickSelectsOneAndTheLimitHoldsOnlyForAdding) {
    pictures(24);
    CDlg_FileOpen browser(nullptr, q(dir.Path()), prompter, font);
    click(browser, 0);
    click(browser, 1, true);
    click(browser, 2, true);
    EXPECT_EQ(browser.Selected(), (QStringList{u"p01.bmp"_qs, u"p02.bmp"_qs, u"p03.bmp"_qs}));
    EXPECT_TRUE(browser.CellNameIsBold(1));
    click(browser, 1, true);
    EXPECT_EQ(browser.Selected(), (QStringList{u"p01.bmp"_qs, u"p03.bmp"_qs}));
    EXPECT_FALSE(browser.CellNameIsBold(1));
    click(browser, 3);
    EXPECT_EQ(browser.Selected(), QStringList{u"p04.bmp"_qs});
    EXPECT_TRUE(browser.CellNameIsBold(3));
    EXPECT_FALSE(browser.CellNameIsBold(0));

    // Counting up to the limit: p04 is already selected, p05 to p12 make 9, and p13 to p23 from
    // the next page make exactly 20 without a message.
    for (int k = 4; k < 12; ++k)
        click(browser, k, true);      // p05 .. p12
    browser.ScrollBar()->setValue(3); // p13 .. p24
    for (int k = 0; k < 11; ++k)
        click(browser, k, true);
    EXPECT_EQ(browser.Selected().size(), 20);
    EXPECT_TRUE(prompter.messages.empty());
    // p24 would be the 21st: the selection stays as it was, the name stays plain and one message
    // is given.
    click(browser, 11, true);
    EXPECT_EQ(browser.Selected().size(), 20);
    EXPECT_EQ(prompter.messages,
              std::vector<std::u16string>{u"파일은 최대 20 개까지 오픈 가능합니다."});
    EXPECT_FALSE(browser.CellNameIsBold(11));
    // With 20 selected a Ctrl-click still removes a name.
    click(browser, 0, true);
    EXPECT_EQ(browser.Selected().size(), 19);
    EXPECT_FALSE(browser.Selected().contains(u"p13.bmp"_qs));
    EXPECT_EQ(prompter.messages.size(), 1u);
}

TEST_F(FileBrowserTest, DoubleClickEndsWithAbsolutePathsInSelectionOrderAndTheNextOpenStartsThere) {
    const std::string sub = folder("album");
    bmp("outside.bmp");
    for (const char* name : {"a.bmp", "b.bmp", "c.bmp", "d.bmp"})
        bmp(name, 8, 8, sub);
    std::u16string lastFolder;
    // lastFolder is still empty here, so the browser begins in the start folder, where outside.bmp
    // is cell 0 and album is cell 1.
    const auto paths = OpenWithBrowser(
        nullptr, lastFolder, u16Name(dir.Path()), prompter, font, [&](QDialog& dialog) {
            auto& browser = dynamic_cast<CDlg_FileOpen&>(dialog);
            EXPECT_EQ(browser.CellName(1), u"album"_qs);
            QTest::mouseClick(browser.FolderButton(1), Qt::LeftButton);
            click(browser, 2);
            click(browser, 0, true);
            // The plain click inside the double click discards c.bmp and a.bmp, so only d.bmp is
            // returned. The double click also sets the dialog's result, which the callback hands
            // back.
            doubleClick(browser, 3);
            return browser.result();
        });
    EXPECT_EQ(paths, (std::vector<std::u16string>{u16Name(sub + "/d.bmp")}));
    EXPECT_EQ(lastFolder, u16Name(sub));

    std::vector<std::u16string> chosen;
    // The start folder passed is still the scratch folder, so opening in album shows that the last
    // folder takes precedence. The paths come back as clicked, c, a, d, and not in name order.
    const auto again = OpenWithBrowser(nullptr, lastFolder, u16Name(dir.Path()), prompter, font,
                                       [&](QDialog& dialog) {
                                           auto& browser = dynamic_cast<CDlg_FileOpen&>(dialog);
                                           EXPECT_EQ(browser.Folder(), q(sub));
                                           click(browser, 2);
                                           click(browser, 0, true);
                                           click(browser, 3, true);
                                           return int(QDialog::Accepted);
                                       });
    EXPECT_EQ(again, (std::vector<std::u16string>{u16Name(sub + "/c.bmp"), u16Name(sub + "/a.bmp"),
                                                  u16Name(sub + "/d.bmp")}));
    // Cancel keeps the last folder.
    lastFolder = u16Name(dir.Path());
    // The start folder differs from lastFolder, so a cancelled run that overwrote it would show in
    // the check below.
    EXPECT_TRUE(OpenWithBrowser(nullptr, lastFolder, u"/", prompter, font, [](QDialog&) {
                    return int(QDialog::Rejected);
                }).empty());
    EXPECT_EQ(lastFolder, u16Name(dir.Path()));
}

TEST_F(FileBrowserTest, ADoubleClickThatEntersAFolderOpensNothing) {
    const std::string sub = folder("album");
    bmp("a.bmp", 8, 8, sub);
    CDlg_FileOpen browser(nullptr, q(dir.Path()), prompter, font);
    ASSERT_TRUE(browser.CellIsFolder(0));
    // The first click enters the folder; the second lands on the picture now in that place.
    QTest::mouseClick(browser.FolderButton(0), Qt::LeftButton);
    ASSERT_EQ(browser.Folder(), q(sub));
    ASSERT_EQ(browser.CellName(0), u"a.bmp"_qs);
    // Only the double-click event is sent, with no press on this picture before it, as happens
    // when the first click has replaced the page under the pointer.
    QMouseEvent event(QEvent::MouseButtonDblClick, QPointF(3, 3), QPointF(3, 3), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(browser.CellWidget(0), &event);
    EXPECT_NE(browser.result(), int(QDialog::Accepted));
    EXPECT_TRUE(browser.SelectedPaths().empty());
    // A double click on the picture itself still opens it.
    doubleClick(browser, 0);
    EXPECT_EQ(browser.result(), int(QDialog::Accepted));
    EXPECT_EQ(browser.SelectedPaths(), (std::vector<std::u16string>{u16Name(sub + "/a.bmp")}));
}

TEST_F(FileBrowserTest, UpStopsAtTheRootAndThePickerMovesEvenWhenCancelled) {
    const std::string sub = folder("inner");
    // The callback takes the place of the system's folder picker: it reports a folder as pointed
    // at and then cancels. The browser follows the report, so the move stands in spite of the
    // cancel.
    CDlg_FileOpen browser(nullptr, q(sub), prompter, font, [&](QDialog& dialog) {
        auto& picker = dynamic_cast<QFileDialog&>(dialog);
        EXPECT_EQ(picker.fileMode(), QFileDialog::Directory);
        emit picker.currentChanged(q(sub));
        return int(QDialog::Rejected);
    });
    browser.OnFolderUp();
    EXPECT_EQ(browser.Folder(), q(dir.Path()));
    EXPECT_EQ(browser.PathLine()->text(), q(dir.Path()));
    browser.OnBrowseFolder();
    EXPECT_EQ(browser.Folder(), q(sub));
    browser.SetFolder(u"/"_qs);
    browser.OnFolderUp();
    EXPECT_EQ(browser.Folder(), u"/"_qs);
}

TEST_F(FileBrowserTest, NativeFilesOfOldVersionsAndHostileHeadersGiveEmptyCells) {
    ASSERT_TRUE(WriteNativePicture(dir.File("zz-good.vqd"), 40, 30, PatternColour));
    const std::vector<uint8_t> good = ReadFileBytes(dir.File("zz-good.vqd"));
    const size_t header = NativeHeaderOffset(good);
    // Writes a copy of the good file with one 32-bit little-endian value replaced, counted from
    // the header's start, so an empty cell can be laid to that value alone.
    const auto write = [&](const std::string& name, size_t offset, uint32_t value) {
        std::vector<uint8_t> bytes = good;
        StoreLE32(&bytes[header + offset], value);
        WriteFileBytes(dir.File(name), bytes);
    };
    std::vector<uint8_t> old = good;
    old[1] = '3';
    old[2] = '0';
    WriteFileBytes(dir.File("h0-old.vqd"), old);
    write("h1-huge.vqd", 228, 0x7FFFFFFF);
    write("h2-width0.vqd", 204, 0);
    write("h3-width40000.vqd", 204, 40000);
    std::vector<uint8_t> eight = good;
    StoreLE32(&eight[header + 224], uint32_t(8));
    StoreLE32(&eight[header + 228], uint32_t(100));
    WriteFileBytes(dir.File("h4-eightbit.vqd"), eight);
    // Ends the copy 300 bytes after the header's start.
    WriteFileBytes(dir.File("h5-truncated.vqd"),
                   std::vector<uint8_t>(good.begin(), good.begin() + long(header) + 300));

    CDlg_FileOpen browser(nullptr, q(dir.Path()), prompter, font);
    ASSERT_EQ(browser.ShownCount(), 7);
    // Files that yield no thumbnail must also count as finished, or this wait would never be met.
    ASSERT_TRUE(thumbnailsArrive(browser));
    // The names h0 to h5 sort ahead of zz-good.vqd, so the six damaged files are cells 0 to 5 and
    // the good one shows that they do not stop those after them.
    EXPECT_EQ(browser.CellName(6), u"zz-good.vqd"_qs);
    EXPECT_EQ(browser.CellThumbnail(6).size(), QSize(40, 30));
    for (int k = 0; k < 6; ++k) {
        EXPECT_TRUE(browser.CellThumbnail(k).isNull()) << browser.CellName(k).toStdString();
        EXPECT_TRUE(browser.CellWidget(k)->isVisibleTo(&browser));
    }
    // A damaged file can still be clicked; its size then reads as zero by zero.
    click(browser, 0);
    EXPECT_EQ(browser.SizeLine()->text(), u"0ⅹ0 "_qs);

    // A file that exists but cannot be read is listed once; painting never reloads.
    EXPECT_EQ(browser.ShowPageRuns(), 1);
    browser.show();
    for (int i = 0; i < 3; ++i) {
        browser.repaint();
        QApplication::processEvents();
    }
    EXPECT_EQ(browser.ShowPageRuns(), 1);
}

// Thumbnails come from worker threads as they are done: a page left before they arrive
// never shows them, scrolling makes only the new row's, a changed file gets a new one, and
// closing the window while they are being made is safe.
TEST_F(FileBrowserTest, ThumbnailsArriveForThePageShownOnly) {
    for (int i = 0; i < 16; ++i) {
        const std::string name = (i < 10 ? "c0" : "c") + std::to_string(i) + ".bmp";
        // Each picture has its own width, 40 to 55, below the limit of 90 and so unscaled: the
        // width of a thumbnail tells which file it came from.
        bmp(name, 40 + i, 30);
    }
    const std::string other = folder("zz-other");
    bmp("only.bmp", 20, 20, other);

    CDlg_FileOpen browser(nullptr, q(dir.Path()), prompter, font);
    EXPECT_GT(browser.PendingThumbnails(), 0);
    browser.SetFolder(q(other)); // before the first page's thumbnails are all in
    ASSERT_TRUE(thumbnailsArrive(browser));
    QApplication::processEvents();
    ASSERT_EQ(browser.ShownCount(), 1);
    EXPECT_EQ(browser.CellThumbnail(0).size(), QSize(20, 20));
    // A late result from the page left behind would land in one of these cells, since that page
    // had filled them all.
    for (int k = 1; k < kBrowserCells; ++k)
        EXPECT_TRUE(browser.CellThumbnail(k).isNull()) << k;

    browser.SetFolder(q(dir.Path()));
    ASSERT_TRUE(thumbnailsArrive(browser));
    for (int k = 0; k < 12; ++k)
        EXPECT_EQ(browser.CellThumbnail(k).width(), 40 + k) << k;
    browser.ScrollBar()->setValue(1);
    // The page moves from c00 to c11 on to c04 to c15; only c12 to c15 are new.
    EXPECT_EQ(browser.PendingThumbnails(), 4) << "rows already made are kept";
    ASSERT_TRUE(thumbnailsArrive(browser));
    for (int k = 0; k < 12 && k < browser.ShownCount(); ++k) {
        if (!browser.CellIsFolder(k)) {
            EXPECT_EQ(browser.CellThumbnail(k).width(), 44 + k) << k;
        }
    }

    // A file written again is read again.
    bmp("c05.bmp", 33, 30);
    // Moves the file's time clearly ahead, so that it differs from the first writing even where
    // file times are coarse or the test runs quickly.
    std::filesystem::last_write_time(dir.File("c05.bmp"),
                                     std::filesystem::file_time_type::clock::now() +
                                         std::chrono::seconds(5));
    browser.ScrollBar()->setValue(0);
    // Only c05 is made again. c00 to c03 were out of view after the scroll, yet their thumbnails
    // were kept.
    EXPECT_EQ(browser.PendingThumbnails(), 1);
    ASSERT_TRUE(thumbnailsArrive(browser));
    EXPECT_EQ(browser.CellThumbnail(5).width(), 33);
    EXPECT_EQ(browser.CellPictureSize(5), QSize(33, 30));

    // Closing while thumbnails are being made.
    for (int i = 0; i < 5; ++i) {
        // Each window scrolls and is destroyed at the end of its turn without a wait, so work for
        // two pages may still be under way.
        auto closing = std::make_unique<CDlg_FileOpen>(nullptr, q(dir.Path()), prompter, font);
        closing->ScrollBar()->setValue(1);
    }
    // Runs the event loop after all five windows are gone, so that a late result still meant for
    // one of them would come out within the test.
    QApplication::processEvents();
}

} // namespace
