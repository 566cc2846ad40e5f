/*
 * Checks how the fields of the image size dialog follow one another, which sizes OK refuses, and
 * what the resize command does to the open documents. The fixture fills in the original size and
 * resolution as a caller must before OnInitDialog, then types, spins and clicks as a user would.
 * Pixels, percent, inches and resolution are tied together, with a lock that makes the other side
 * follow the edited one. The later tests run the command itself on several documents, answering
 * its modal dialog through a queued callback.
 */
#include "ProgramFrame.h"

#include "TestSupport.h"
#include "dialogs/ImageSizeDialog.h"
#include "dialogs/ProgramDialogs.h"
#include "image/ZuGrim.h"
#include "platform/Utf.h"
#include "res/DialogIds.h"
#include "shell/DocumentPictureCommands.h"
#include "shell/WholePictureCommands.h"
#include "shell/qt/ShadeButton.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

#include <climits>
#include <functional>

namespace {

namespace ImageSizeId = DialogId::ImageSize;

// Opens the dialog on an original size without any document. The inches are derived as pixels /
// dpi, so 1024 at 72 dpi shows as 14.222, and the original fields must be set before OnInitDialog
// fills the edits from them.
struct ImageSizeBox {
    ImageSizeBox(int width, int height, int dpi = 72) : dialog(prompter, QApplication::font()) {
        TestApplication();
        dialog.m_nOrigWidth = width;
        dialog.m_nOrigHeight = height;
        dialog.m_nOrigDpi = dpi;
        dialog.m_dOrigWidthInch = double(width) / dpi;
        dialog.m_dOrigHeightInch = double(height) / dpi;
        dialog.OnInitDialog();
        dialog.show();
    }
    QString text(int id) const { return dialog.Edit(id)->text(); }
    // Clears the field and then sends one key at a time, so the dialog's rules run on every
    // partial value too: "512" passes through "5" and "51". The tests see the state after the last
    // key.
    void type(int id, const QString& value) {
        QLineEdit* edit = dialog.Edit(id);
        edit->setFocus();
        edit->selectAll();
        QTest::keyClick(edit, Qt::Key_Delete);
        QTest::keyClicks(edit, value);
    }
    void spin(int id, bool upper) {
        QTest::mouseClick(dialog.Spin(id)->Arrow(upper), Qt::LeftButton);
    }
    // The OK button is looked up by its object name, "1".
    void ok() { QTest::mouseClick(dialog.findChild<CShadeButton*>("1"), Qt::LeftButton); }

    // Declared first so that the application exists before the dialog's initialiser asks for its
    // font and builds a widget. The comma expression calls TestApplication for its effect and
    // stores true.
    bool app = (TestApplication(), true);
    RecordingPrompter prompter;
    CDlg_ImageSize dialog;
};

// Each row types into one field and lists what the four fields show afterwards. With the lock on,
// both percents show the edited side's value: 3 x 2 with width 4 gives height 4 * 2 / 3 = 2 by
// truncation, yet both percents read 133. A lone percent is rounded, 2 of 3 giving 67. Text
// without a number stays in its field but counts as 0, and 2000000000 percent of 1000 is held at
// the largest int.
TEST(ImageSizeDialog, RulesFollowTheTypedField) {
    struct Case {
        const char* name;
        int width, height;
        bool unlock;
        int field;
        const char* typed;
        const char *width_, *height_, *widthPct, *heightPct;
    };
    const Case cases[] = {
        {"locked width", 1024, 768, false, ImageSizeId::kWidth, "512", "512", "384", "50", "50"},
        {"unlocked width", 1024, 768, true, ImageSizeId::kWidth, "512", "512", "768", "50", "100"},
        {"locked percent", 100, 100, false, ImageSizeId::kWidthPercent, "33", "33", "33", "33",
         "33"},
        {"percent rounds", 3, 3, true, ImageSizeId::kWidth, "2", "2", "3", "67", "100"},
        {"ratio truncates", 3, 2, false, ImageSizeId::kWidth, "4", "4", "2", "133", "133"},
        {"locked height", 1024, 768, false, ImageSizeId::kHeight, "384", "512", "384", "50", "50"},
        {"text reads 0", 1024, 768, false, ImageSizeId::kWidth, "abc", "abc", "0", "0", "0"},
        {"huge width saturates", 1000, 1000, false, ImageSizeId::kWidthPercent, "2000000000",
         "2147483647", "2147483647", "2000000000", "2000000000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ImageSizeBox d(c.width, c.height);
        // A click on a lock button toggles the lock, which is on when the dialog opens.
        if (c.unlock) QTest::mouseClick(d.dialog.LockButton(3), Qt::LeftButton);
        d.type(c.field, c.typed);
        EXPECT_EQ(d.text(ImageSizeId::kWidth), c.width_);
        EXPECT_EQ(d.text(ImageSizeId::kHeight), c.height_);
        EXPECT_EQ(d.text(ImageSizeId::kWidthPercent), c.widthPct);
        EXPECT_EQ(d.text(ImageSizeId::kHeightPercent), c.heightPct);
    }
}

TEST(ImageSizeDialog, InchSpinStepsTheWholeInchAndTheWidthFollows) {
    ImageSizeBox d(1024, 768);
    EXPECT_EQ(d.text(ImageSizeId::kWidthInch), "14.222");
    // A step up goes from 14.222 to the next whole inch, 15, not to 15.222. The width becomes 15 *
    // 72 = 1080, and the locked height 1080 * 768 / 1024 = 810.
    d.spin(ImageSizeId::kWidthInchSpin, true);
    EXPECT_EQ(d.text(ImageSizeId::kWidthInch), "15");
    EXPECT_EQ(d.text(ImageSizeId::kWidth), "1080");
    EXPECT_EQ(d.text(ImageSizeId::kHeight), "810"); // the lock's width rule
    d.spin(ImageSizeId::kWidthInchSpin, false);
    d.spin(ImageSizeId::kWidthInchSpin, false);
    EXPECT_EQ(d.text(ImageSizeId::kWidthInch), "13");
}

TEST(ImageSizeDialog, TypedTextSurvivesSpins) {
    ImageSizeBox d(1024, 768);
    d.type(ImageSizeId::kWidthInch, "5");
    // The typed 5 inches are the fixed quantity, so one more dpi gives 5 * 73 = 365 pixels. The
    // field keeps the text "5" and is not rewritten as "5.000".
    d.spin(ImageSizeId::kResolutionSpin, true);
    EXPECT_EQ(d.text(ImageSizeId::kResolution), "73");
    EXPECT_EQ(d.text(ImageSizeId::kWidth), "365");
    EXPECT_EQ(d.text(ImageSizeId::kWidthInch), "5");

    // A height typed with the lock off stays through a width spin.
    ImageSizeBox e(1024, 768);
    QTest::mouseClick(e.dialog.LockButton(0), Qt::LeftButton);
    e.type(ImageSizeId::kHeight, "300");
    e.spin(ImageSizeId::kWidthSpin, false);
    EXPECT_EQ(e.text(ImageSizeId::kWidth), "1023");
    EXPECT_EQ(e.text(ImageSizeId::kHeight), "300");
    // The same holds for percents: a spin on the height side must leave the typed width percent
    // alone.
    e.type(ImageSizeId::kWidthPercent, "7");
    e.spin(ImageSizeId::kHeightPercentSpin, true);
    EXPECT_EQ(e.text(ImageSizeId::kWidthPercent), "7");
    EXPECT_EQ(e.text(ImageSizeId::kHeightPercent), "40"); // 300 of 768 showed 39
}

TEST(ImageSizeDialog, PercentSpinStopsAtOneAndPixelSpinSaturates) {
    ImageSizeBox d(100, 100);
    d.type(ImageSizeId::kWidthPercent, "1");
    // 1 percent is the floor, so the step down changes neither the percent nor the width of 1
    // pixel.
    d.spin(ImageSizeId::kWidthPercentSpin, false);
    EXPECT_EQ(d.text(ImageSizeId::kWidthPercent), "1");
    EXPECT_EQ(d.text(ImageSizeId::kWidth), "1");
    QTest::mouseClick(d.dialog.LockButton(3), Qt::LeftButton);
    // The largest int: a step up has to stay there, since adding one would overflow.
    d.type(ImageSizeId::kWidth, "2147483647");
    d.spin(ImageSizeId::kWidthSpin, true);
    EXPECT_EQ(d.text(ImageSizeId::kWidth), "2147483647");
}

// Locking again throws away what was typed and goes back to the original size and resolution.
// Different lock buttons are clicked for the two toggles, so they share one state, and their
// bracket texts change with it.
TEST(ImageSizeDialog, LockToggledTwiceResetsEveryField) {
    ImageSizeBox d(640, 480);
    d.type(ImageSizeId::kWidth, "100");
    d.type(ImageSizeId::kResolution, "300");
    QTest::mouseClick(d.dialog.LockButton(0), Qt::LeftButton);
    EXPECT_EQ(d.dialog.LockLabel()->text(), "서로다른 비율로 조정중");
    EXPECT_EQ(d.dialog.LockButton(0)->text(), "");
    EXPECT_EQ(d.dialog.LockButton(2)->text(), "[");
    QTest::mouseClick(d.dialog.LockButton(2), Qt::LeftButton);
    EXPECT_EQ(d.dialog.LockLabel()->text(), "동일 비율로 조정중");
    EXPECT_EQ(d.dialog.LockButton(0)->text(), "]");
    EXPECT_EQ(d.text(ImageSizeId::kWidth), "640");
    EXPECT_EQ(d.text(ImageSizeId::kHeight), "480");
    EXPECT_EQ(d.text(ImageSizeId::kWidthPercent), "100");
    // 480 pixels at 72 dpi are 6.667 inches.
    EXPECT_EQ(d.text(ImageSizeId::kHeightInch), "6.667");
    EXPECT_EQ(d.text(ImageSizeId::kResolution), "72");
}

// Every refused case shows one message and leaves the dialog open without a result. 20000 x 20000
// passes the limit of 32767 for a side and is refused for the picture as a whole.
TEST(ImageSizeDialog, OkRefusesSizesAndResolutionsTheDocumentCannotTake) {
    struct Case {
        const char* width;
        const char* height;
        const char* dpi;
        const char16_t* message;
    };
    const Case cases[] = {
        {"0", "10", "72", u"1 ~ 32767 사이의 정수를 입력하세요."},
        {"-5", "10", "72", u"1 ~ 32767 사이의 정수를 입력하세요."},
        {"40000", "10", "72", u"1 ~ 32767 사이의 정수를 입력하세요."},
        {"10", "abc", "72", u"1 ~ 32767 사이의 정수를 입력하세요."},
        {"20000", "20000", "72", u"이미지가 너무 큽니다."},
        {"10", "10", "0", u"1 이상의 정수를 입력하세요."},
        {"10", "10", "-3", u"1 이상의 정수를 입력하세요."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width + std::string(" ") + c.height + " " + c.dpi);
        ImageSizeBox d(100, 100);
        QTest::mouseClick(d.dialog.LockButton(3), Qt::LeftButton);
        // The resolution goes in first, because changing it can recompute the pixel fields; typed
        // last, it could overwrite the width and height under test. The lock is off so that the
        // height does not follow the width.
        d.type(ImageSizeId::kResolution, c.dpi);
        d.type(ImageSizeId::kWidth, c.width);
        d.type(ImageSizeId::kHeight, c.height);
        d.ok();
        EXPECT_TRUE(d.dialog.isVisible());
        EXPECT_EQ(d.dialog.result(), 0);
        ASSERT_EQ(d.prompter.messages.size(), 1u);
        EXPECT_EQ(d.prompter.messages[0], c.message);
    }
    // The accepted case with the lock on: width 50 of a 100 x 100 picture brings the height to 50.
    ImageSizeBox d(100, 100);
    d.type(ImageSizeId::kWidth, "50");
    d.ok();
    EXPECT_EQ(d.dialog.result(), QDialog::Accepted);
    EXPECT_EQ(d.dialog.m_nResultWidth, 50);
    EXPECT_EQ(d.dialog.m_nResultHeight, 50);
    EXPECT_EQ(d.dialog.m_nNewDpi, 72);
    EXPECT_TRUE(d.prompter.messages.empty());
}

// Runs the program's command on the documents of the fixture. The call at the end picks the
// program's function by its argument type, so this helper does not call itself. The context gets
// plain pointers, and the fixture goes on owning the documents.
void RunImageResize(OpenDocuments& t) {
    DocumentPictureCommands commands;
    std::vector<CVemoDoc*> all;
    for (auto& doc : t.docs)
        all.push_back(doc.get());
    WholePictureContext context{t.frame, t.frame, all, commands, 77};
    RunImageResize(context);
}

TEST(ImageSizeDialog, ApplyToAllGivesEveryDocumentOneSizeAndOneStep) {
    OpenDocuments t({{200, 100}, {50, 80}, {33, 33}});
    OnNextDialog([](QWidget* modal) {
        // The dialog opens with the first document's 200 x 100, so width 120 gives 120 * 100 / 200
        // = 60. The other two documents take 120 x 60 as well, whatever their own proportions.
        auto* width = modal->findChild<QLineEdit*>(QString::number(ImageSizeId::kWidth));
        width->setText("120"); // the lock gives 60
        modal->findChild<QCheckBox*>(QString::number(ImageSizeId::kAllDocuments))->setChecked(true);
        QTest::mouseClick(modal->findChild<CShadeButton*>("1"), Qt::LeftButton);
    });
    RunImageResize(t);
    for (auto& doc : t.docs) {
        EXPECT_EQ(doc->State().canvasWidth, 120);
        EXPECT_EQ(doc->State().canvasHeight, 60);
        ASSERT_EQ(doc->History().Position(), 1);
        EXPECT_EQ(doc->StepName(1), u"이미지크기");
    }
}

TEST(ImageSizeDialog, RefusedZeroLeavesTheResolutionAndCancelLeavesAll) {
    OpenDocuments t({{200, 100}});
    const int dpi = t.docs[0]->Engine()->m_nXDpi;
    // The refusal leaves the dialog running, so the same callback has to cancel it; otherwise the
    // command would not return.
    OnNextDialog([](QWidget* modal) {
        modal->findChild<QLineEdit*>(QString::number(ImageSizeId::kResolution))->setText("0");
        QTest::mouseClick(modal->findChild<CShadeButton*>("1"), Qt::LeftButton);
        EXPECT_TRUE(modal->isVisible());
        QTest::mouseClick(
            modal->findChild<CShadeButton*>(QString::number(ImageSizeId::kCancelButton)),
            Qt::LeftButton);
    });
    RunImageResize(t);
    EXPECT_EQ(t.frame.prompter.messages.size(), 1u);
    EXPECT_EQ(t.docs[0]->State().canvasWidth, 200);
    EXPECT_EQ(t.docs[0]->Engine()->m_nXDpi, dpi);
    EXPECT_EQ(t.docs[0]->History().Position(), 0);
}

TEST(ImageSizeDialog, ABmpWithoutResolutionOpensAt72) {
    ScratchDir dir;
    const std::u16string path = Utf8ToUtf16(dir.File("plain.bmp"));
    {
        // The inner scope ends the picture object before the file is read back.
        ZuGrim picture(144, 72, 24, kFormatBmp);
        picture.SetXDpi(0); // no pels per metre in the file
        picture.SetYDpi(0);
        ASSERT_TRUE(picture.Save(path, kFormatBmp));
    }
    const std::vector<uint8_t> file = ReadFileBytes(dir.File("plain.bmp"));
    ASSERT_GT(file.size(), 46u);
    // Bytes 38 to 41 of a BMP hold the horizontal resolution in pels per metre, low byte first.
    // The check proves that the file carries none before the document opens it.
    ASSERT_EQ(file[38] | file[39] | file[40] | file[41], 0); // no pels per metre
    OpenDocuments t({{10, 10}});
    ASSERT_TRUE(t.docs[0]->OnOpenDocument(path));
    QString dpi, inches;
    // The texts are copied out while the dialog is open, and Escape then closes it. At 72 dpi the
    // 144 pixels make 2.000 inches.
    OnNextDialog([&](QWidget* modal) {
        dpi = ControlById<QLineEdit>(modal, ImageSizeId::kResolution)->text();
        inches = ControlById<QLineEdit>(modal, ImageSizeId::kWidthInch)->text();
        QTest::keyClick(modal, Qt::Key_Escape);
    });
    RunImageResize(t);
    EXPECT_EQ(dpi, "72");
    EXPECT_EQ(inches, "2.000");
}

} // namespace
