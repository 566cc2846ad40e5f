/*
 * Checks where the new image dialog gets its first size, how the spins and OK limit it, and what
 * OK leaves in the frame. NewImageBox puts a clipboard block into the fake frame before
 * OnInitDialog, because the starting size is taken from it there. A refused OK leaves one message
 * and an open dialog; an accepted one fills the frame's new-image fields, from which
 * OpenNewDocument then builds the document. The last test calls the clipboard header reader by
 * itself.
 */
#include "ProgramFrame.h"

#include "dialogs/NewImageDialog.h"
#include "platform/ByteOrder.h"
#include "res/DialogIds.h"
#include "shell/ClipboardPicture.h"
#include "shell/qt/ShadeButton.h"

#include <QComboBox>
#include <QLineEdit>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

// A clipboard block: a 40-byte info header of the given size, then a pixel.
std::vector<uint8_t> DibBlock(int width, int height, uint32_t headerSize = 40) {
    std::vector<uint8_t> block(44, 0);
    // Header size, width and height lie at offsets 0, 4 and 8, low byte first. A negative height
    // passes through uint32_t as two's complement, so -200 is stored as 0xFFFFFF38.
    StoreLE32(block.data(), headerSize);
    StoreLE32(block.data() + 4, uint32_t(width));
    StoreLE32(block.data() + 8, uint32_t(height));
    return block;
}

struct NewImageBox {
    explicit NewImageBox(std::vector<uint8_t> clipboard = {}) {
        // Has to come before OnInitDialog, which takes the starting size from this block.
        frame.clipboard.block = std::move(clipboard);
        dialog.OnInitDialog();
        dialog.show();
    }
    void type(QLineEdit* edit, const QString& value) {
        edit->setFocus();
        edit->selectAll();
        // Deleting first means that an empty value leaves an empty edit, since typing nothing
        // would not replace the selection.
        QTest::keyClick(edit, Qt::Key_Delete);
        QTest::keyClicks(edit, value);
    }
    void ok() { QTest::mouseClick(dialog.findChild<CShadeButton*>("1"), Qt::LeftButton); }
    QString width() const { return dialog.WidthEdit()->text(); }
    QString height() const { return dialog.HeightEdit()->text(); }

    bool app = (TestApplication(), true);
    FakeFrame frame;
    int cuts = 0;
    // Declared last, as it refers to the frame and its cut callback raises the counter above.
    CDlg_NewImage dialog{{.windows = frame, .resources = frame, .answers = frame},
                         QApplication::font(),
                         [this] { ++cuts; }};
};

TEST(NewImageDialog, SizeComesFromTheClipboardPictureWithinLimits) {
    struct Case {
        const char* name;
        std::vector<uint8_t> block;
        const char* width;
        const char* height;
    };
    std::vector<uint8_t> shortBlock = DibBlock(300, 200);
    // The header still claims 40 bytes, but only 20 are there, so the size must not be read.
    shortBlock.resize(20);
    // Without a usable header both sides are 450. A width of 6000 is lowered to 4000 while 3000
    // passes, and the -200 of a top-down picture is shown as it stands.
    const Case cases[] = {
        {"empty", {}, "450", "450"},
        {"large", DibBlock(6000, 3000), "4000", "3000"},
        {"top-down", DibBlock(300, -200), "300", "-200"},
        {"20 bytes", shortBlock, "450", "450"},
        {"core header", DibBlock(300, 200, 12), "450", "450"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NewImageBox d(c.block);
        EXPECT_EQ(d.width(), c.width);
        EXPECT_EQ(d.height(), c.height);
        EXPECT_EQ(d.dialog.NameEdit()->text(), "이름없음");
        EXPECT_EQ(d.dialog.BackgroundBox()->currentText(), "흰색배경창");
        EXPECT_EQ(d.dialog.FormatBox()->currentText(), "RGB칼라");
    }
    // The negative height taken from the clipboard is not corrected in the edit; OK refuses it
    // with the range message.
    NewImageBox d(DibBlock(300, -200));
    d.ok();
    EXPECT_TRUE(d.dialog.isVisible());
    ASSERT_EQ(d.frame.prompter.messages.size(), 1u);
    EXPECT_EQ(d.frame.prompter.messages[0], u"1 ~ 5000 사이의 정수를 입력하세요.");
}

TEST(NewImageDialog, SpinsStayWithinOneAndFourThousandAndKeepTypedText) {
    // The width starts at the spin's upper end and the height one step above its lower end, so the
    // second click down must do nothing.
    NewImageBox d(DibBlock(4000, 2));
    QTest::mouseClick(d.dialog.WidthSpin()->Arrow(true), Qt::LeftButton);
    EXPECT_EQ(d.width(), "4000");
    QTest::mouseClick(d.dialog.HeightSpin()->Arrow(false), Qt::LeftButton);
    QTest::mouseClick(d.dialog.HeightSpin()->Arrow(false), Qt::LeftButton);
    EXPECT_EQ(d.height(), "1");
    d.dialog.NameEdit()->setText("바다");
    // A width step must not write back older values over the typed height or name.
    d.type(d.dialog.HeightEdit(), "77");
    QTest::mouseClick(d.dialog.WidthSpin()->Arrow(false), Qt::LeftButton);
    EXPECT_EQ(d.width(), "3999");
    EXPECT_EQ(d.height(), "77");
    EXPECT_EQ(d.dialog.NameEdit()->text(), "바다");
}

TEST(NewImageDialog, OkChecksTheTypedRange) {
    // A whole number out of range, even one past 32 bits, gets the range message. Text that is not
    // entirely a number, such as "12x" or nothing, gets the other one.
    const std::pair<const char*, const char16_t*> cases[] = {
        {"5001", u"1 ~ 5000 사이의 정수를 입력하세요."},
        {"0", u"1 ~ 5000 사이의 정수를 입력하세요."},
        {"99999999999", u"1 ~ 5000 사이의 정수를 입력하세요."},
        {"abc", u"정수를 입력하세요."},
        {"12x", u"정수를 입력하세요."},
        {"", u"정수를 입력하세요."},
    };
    for (auto [typed, message] : cases) {
        SCOPED_TRACE(typed);
        NewImageBox d;
        d.type(d.dialog.WidthEdit(), typed);
        d.ok();
        EXPECT_TRUE(d.dialog.isVisible());
        ASSERT_EQ(d.frame.prompter.messages.size(), 1u);
        EXPECT_EQ(d.frame.prompter.messages[0], message);
        // A refused size is not written, so the frame keeps its initial 0.
        EXPECT_EQ(d.frame.m_nNewWidth, 0);
    }
    NewImageBox d;
    // 4500 is beyond the 4000 the spins and the clipboard stop at, but within the 5000 that OK
    // accepts.
    d.type(d.dialog.WidthEdit(), "4500");
    d.ok();
    EXPECT_EQ(d.dialog.result(), QDialog::Accepted);
    EXPECT_EQ(d.frame.m_nNewWidth, 4500);
    EXPECT_EQ(d.frame.m_nNewImageBits, 24);
}

TEST(NewImageDialog, TransparentBackgroundMakesADocumentOfTheTypedSizeAndName) {
    NewImageBox d;
    // Planted so that the 24 checked below must have been written by OK.
    d.frame.m_nNewImageBits = 32;
    d.type(d.dialog.WidthEdit(), "64");
    d.type(d.dialog.HeightEdit(), "48");
    d.dialog.NameEdit()->setText("투명 그림");
    d.dialog.BackgroundBox()->setCurrentIndex(1);
    d.ok();
    ASSERT_EQ(d.dialog.result(), QDialog::Accepted);
    EXPECT_EQ(d.frame.m_nNewImageMode, 1);
    EXPECT_EQ(d.frame.m_nNewImageBits, 24);
    EXPECT_EQ(d.frame.m_strChildTitle, u"투명 그림");
    CVemoDoc* doc = d.frame.documents.OpenNewDocument();
    ASSERT_NE(doc, nullptr);
    EXPECT_EQ(doc->State().canvasWidth, 64);
    EXPECT_EQ(doc->State().canvasHeight, 48);
    const LayerRecord& r = doc->State().layers[doc->CurLayer()];
    // Asserted before the plane is read, since without alpha there would be no first byte. Its
    // value 0 is fully transparent.
    ASSERT_GT(r.alphaBytes, 0);
    EXPECT_EQ(r.alphaPlane[0], 0);
}

TEST(NewImageDialog, EnterRunsOkUnlessCancelHasTheFocus) {
    NewImageBox d;
    d.dialog.CancelButton()->setFocus();
    QTest::keyClick(d.dialog.CancelButton(), Qt::Key_Return);
    EXPECT_EQ(d.dialog.result(), QDialog::Rejected);
    EXPECT_FALSE(d.dialog.isVisible());
    EXPECT_EQ(d.frame.m_nNewWidth, 0);

    NewImageBox e;
    e.type(e.dialog.HeightEdit(), "33");
    QTest::keyClick(e.dialog.HeightEdit(), Qt::Key_Return);
    EXPECT_EQ(e.dialog.result(), QDialog::Accepted);
    EXPECT_EQ(e.frame.m_nNewHeight, 33);
}

TEST(NewImageDialog, CtrlXCutsInTheOpenDocumentOnceAndTheEditStillGetsIt) {
    NewImageBox d;
    QTest::keyClick(d.dialog.BackgroundBox(), Qt::Key_X, Qt::ControlModifier);
    EXPECT_EQ(d.cuts, 0); // no document open

    // The second half needs a frame with a document open, so it builds its own dialog with a
    // callback that really cuts.
    OpenDocuments t({{20, 20}});
    CVemoDoc& doc = *t.docs[0];
    CDlg_NewImage dialog({.windows = t.frame, .resources = t.frame, .answers = t.frame},
                         QApplication::font(), [&doc] { doc.OnEditCut(); });
    dialog.OnInitDialog();
    dialog.show();
    dialog.NameEdit()->setFocus();
    dialog.NameEdit()->selectAll();
    QTest::keyClick(dialog.NameEdit(), Qt::Key_X, Qt::ControlModifier);
    EXPECT_EQ(doc.StepName(doc.History().Position()), u"자르기");
    EXPECT_EQ(dialog.NameEdit()->text(), ""); // the edit cut its own text too
}

TEST(ClipboardPicture, ReadsOnlyAWholeInfoHeader) {
    const std::vector<uint8_t> block = DibBlock(-7, 9);
    // The block is whole each time and the length passed is what falls short, so every length from
    // 0 to 39 must be refused by that alone.
    for (size_t size = 0; size < 40; ++size)
        EXPECT_FALSE(ReadDibPictureSize(block.data(), size).has_value()) << size;
    // The 40 bytes of the header are enough; the pixel after them is not needed.
    const auto size = ReadDibPictureSize(block.data(), 40);
    ASSERT_TRUE(size.has_value());
    EXPECT_EQ(size->width, -7);
    EXPECT_EQ(size->height, 9);
    EXPECT_FALSE(ReadDibPictureSize(nullptr, 40).has_value());
}

} // namespace
