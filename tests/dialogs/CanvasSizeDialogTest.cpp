/*
 * Drives the canvas size dialog in two ways: directly, through a box that pairs the dialog with a
 * recording prompter, and through the document's command, whose modal dialog is worked from a
 * callback. The direct tests look at edits, anchor buttons, spins and messages, while the command
 * tests look at what the document holds afterwards. The callback has to be set up before the
 * command is called, because the command returns only once its dialog has closed. Anchors run from
 * 0 to 8, with 4 the centre, 6 the bottom left and 8 the bottom right.
 */
#include "ProgramFrame.h"

#include "dialogs/CanvasSizeDialog.h"
#include "res/DialogIds.h"
#include "shell/qt/ShadeButton.h"

#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

namespace CanvasSizeId = DialogId::CanvasSize;

// Members are built in declared order and destroyed in reverse, so prompter exists for as long as
// dialog does. Keep app first and dialog last.
struct CanvasSizeBox {
    CanvasSizeBox(int width, int height) : dialog(prompter, QApplication::font()) {
        TestApplication();
        // The size must be in place before OnInitDialog, which fills the label and both edits from
        // it.
        dialog.m_nOrigWidth = width;
        dialog.m_nOrigHeight = height;
        dialog.OnInitDialog();
        dialog.show();
    }
    // Sends real key strokes, so the edit handles each character as it would from a user. The old
    // text is selected and deleted first, otherwise the value would be added to it.
    void type(QLineEdit* edit, const QString& value) {
        edit->setFocus();
        edit->selectAll();
        QTest::keyClick(edit, Qt::Key_Delete);
        QTest::keyClicks(edit, value);
    }
    // A button counts if either of its two check states is set, so one where they disagree shows
    // up as an extra anchor and fails the comparison.
    std::vector<int> pushed() const {
        std::vector<int> anchors;
        for (int a = 0; a < 9; ++a)
            if (dialog.AnchorButton(a)->GetCheck() || dialog.AnchorButton(a)->isChecked())
                anchors.push_back(a);
        return anchors;
    }
    // This initialiser runs before dialog is constructed, although the constructor names only
    // dialog. A QApplication has to exist before a widget is made; the call in the constructor
    // body would come too late for that.
    bool app = (TestApplication(), true);
    RecordingPrompter prompter;
    CDlg_CanvasSize dialog;
};

TEST(CanvasSizeDialog, OpensWithThePresentSizeAndTheCentrePushed) {
    CanvasSizeBox d(640, 480);
    EXPECT_EQ(d.dialog.PresentSize()->text(), "(640 x 480)");
    EXPECT_EQ(d.dialog.WidthEdit()->text(), "640");
    EXPECT_EQ(d.dialog.HeightEdit()->text(), "480");
    EXPECT_EQ(d.dialog.AnchorButton(4)->text(), "↔");
    EXPECT_EQ(d.pushed(), std::vector<int>{4});
    EXPECT_EQ(d.dialog.windowTitle(), "      캔버스 크기 조정");
}

TEST(CanvasSizeDialog, ASecondAnchorReleasesTheFirstAndHoverPushesNothing) {
    CanvasSizeBox d(100, 100);
    QTest::mouseClick(d.dialog.AnchorButton(6), Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_EQ(d.pushed(), std::vector<int>{6});
    EXPECT_EQ(d.dialog.m_nAnchor, 6);
    // The pointer passes over an untouched button, the former centre and the last corner; none may
    // replace 6.
    for (int a : {0, 4, 8}) {
        QTest::mouseMove(d.dialog.AnchorButton(a));
        QApplication::processEvents();
        EXPECT_EQ(d.pushed(), std::vector<int>{6});
    }
    // A press dragged off a button chooses nothing.
    QTest::mousePress(d.dialog.AnchorButton(2), Qt::LeftButton);
    // The release goes to the dialog at (5, 5) and not to the button, so the press on anchor 2
    // never becomes a click. The full click further down shows that the button still works
    // afterwards.
    QTest::mouseMove(&d.dialog, QPoint(5, 5));
    QTest::mouseRelease(&d.dialog, Qt::LeftButton, {}, QPoint(5, 5));
    QApplication::processEvents();
    EXPECT_EQ(d.pushed(), std::vector<int>{6});
    QTest::mouseClick(d.dialog.AnchorButton(2), Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_EQ(d.pushed(), std::vector<int>{2});
}

// A step starts from the text now in the edit, not from the opening size: a typed 300 steps down
// to 299, where the opening 100 would give 99. The other edit must keep its typed value, so a spin
// may not rewrite both.
TEST(CanvasSizeDialog, SpinsStepOneEditAndKeepTheOtherAsTyped) {
    CanvasSizeBox d(100, 100);
    d.type(d.dialog.HeightEdit(), "300");
    QTest::mouseClick(d.dialog.WidthSpin()->Arrow(true), Qt::LeftButton);
    EXPECT_EQ(d.dialog.WidthEdit()->text(), "101");
    EXPECT_EQ(d.dialog.HeightEdit()->text(), "300");
    d.type(d.dialog.WidthEdit(), "70");
    QTest::mouseClick(d.dialog.HeightSpin()->Arrow(false), Qt::LeftButton);
    EXPECT_EQ(d.dialog.HeightEdit()->text(), "299");
    EXPECT_EQ(d.dialog.WidthEdit()->text(), "70");
}

TEST(CanvasSizeDialog, OkRefusesSizesTheDocumentCannotTake) {
    const std::pair<const char*, const char16_t*> cases[] = {
        {"0", u"1 ~ 32767 사이의 정수를 입력하세요."},
        {"-1", u"1 ~ 32767 사이의 정수를 입력하세요."},
        {"32768", u"1 ~ 32767 사이의 정수를 입력하세요."},
        {"x", u"1 ~ 32767 사이의 정수를 입력하세요."},
    };
    for (auto [typed, message] : cases) {
        SCOPED_TRACE(typed);
        // Each case gets a new box, so the message count starts from zero every time.
        CanvasSizeBox d(100, 100);
        d.type(d.dialog.WidthEdit(), typed);
        // Buttons carry their control number as object name, which is how findChild reaches OK
        // here.
        QTest::mouseClick(d.dialog.findChild<CShadeButton*>("1"), Qt::LeftButton);
        EXPECT_TRUE(d.dialog.isVisible());
        ASSERT_EQ(d.prompter.messages.size(), 1u);
        EXPECT_EQ(d.prompter.messages[0], message);
    }
    // Both sides lie within 1 to 32767, but together they make 400,000,000 pixels, so a separate
    // check on the whole picture has to refuse them with its own message.
    CanvasSizeBox d(100, 100);
    d.type(d.dialog.WidthEdit(), "20000");
    d.type(d.dialog.HeightEdit(), "20000");
    QTest::mouseClick(d.dialog.findChild<CShadeButton*>("1"), Qt::LeftButton);
    ASSERT_EQ(d.prompter.messages.size(), 1u);
    EXPECT_EQ(d.prompter.messages[0], u"이미지가 너무 큽니다.");
}

// Runs the document's command with the given anchor and size and returns after the dialog has
// closed. The sizes are passed as text, just as they stand in the edits.
void RunCanvas(OpenDocuments& t, int anchor, const char* width, const char* height) {
    // Captured by value; width and height are pointers, so the strings must outlive the call, as
    // literals do.
    OnNextDialog([=](QWidget* modal) {
        // The nine anchor buttons have consecutive control numbers, so anchor 6 is kFirstAnchor +
        // 6.
        QTest::mouseClick(ControlById<CShadeButton>(modal, CanvasSizeId::kFirstAnchor + anchor),
                          Qt::LeftButton);
        ControlById<QLineEdit>(modal, CanvasSizeId::kWidth)->setText(width);
        ControlById<QLineEdit>(modal, CanvasSizeId::kHeight)->setText(height);
        QTest::mouseClick(ControlById<CShadeButton>(modal, DialogId::kOk), Qt::LeftButton);
    });
    t.docs[0]->OnCanvasSize();
}

TEST(CanvasSizeDialog, BottomLeftAnchorKeepsTheOldPixelsThere) {
    OpenDocuments t({{100, 100}});
    CVemoDoc& doc = *t.docs[0];
    RunCanvas(t, 6, "200", "150");
    EXPECT_EQ(doc.State().canvasWidth, 200);
    EXPECT_EQ(doc.State().canvasHeight, 150);
    EXPECT_EQ(t.frame.m_nCanvasAnchor, 6);
    const std::vector<uint8_t> old{0x33, 0x66, 0xCC};
    const LayerRecord& r = doc.State().layers[doc.CurLayer()];
    // Stops the test if the layer did not grow with the canvas, because the reads below go to
    // column 100, past the end of a row in the old 100-wide layer.
    ASSERT_EQ(r.width, 200);
    // Stored rows count from the bottom.
    EXPECT_EQ(LayerPixel(doc, doc.CurLayer(), 0, 0), old);
    // The old 100 x 100 block fills columns and rows 0 to 99, so (99, 99) is its far corner, and
    // (100, 0) and (0, 100) are the first pixels outside it.
    EXPECT_EQ(LayerPixel(doc, doc.CurLayer(), 99, 99), old);
    EXPECT_NE(LayerPixel(doc, doc.CurLayer(), 100, 0), old);
    EXPECT_NE(LayerPixel(doc, doc.CurLayer(), 0, 100), old);
    EXPECT_EQ(doc.StepName(doc.History().Position()), u"캔버스크기조정");
}

TEST(CanvasSizeDialog, BottomRightAnchorShrinksToTheBottomRightPart) {
    OpenDocuments t({{100, 100}});
    CVemoDoc& doc = *t.docs[0];
    RunCanvas(t, 8, "60", "40");
    EXPECT_EQ(doc.State().canvasWidth, 60);
    EXPECT_EQ(doc.State().canvasHeight, 40);
    const LayerRecord& r = doc.State().layers[doc.CurLayer()];
    // 60 - 100 = -40, which puts layer column 40 at canvas column 0 and keeps the right-hand 60
    // columns. Rows count from the bottom, so keeping the bottom 40 needs no vertical shift.
    EXPECT_EQ(r.posX, -40);
    EXPECT_EQ(r.posY, 0);
}

TEST(CanvasSizeDialog, RefusedZeroRecordsNothingAndCancelChangesNothing) {
    OpenDocuments t({{100, 100}});
    CVemoDoc& doc = *t.docs[0];
    const int position = doc.History().Position();
    OnNextDialog([](QWidget* modal) {
        ControlById<QLineEdit>(modal, CanvasSizeId::kWidth)->setText("0");
        QTest::mouseClick(ControlById<CShadeButton>(modal, DialogId::kOk), Qt::LeftButton);
        EXPECT_TRUE(modal->isVisible());
        // The refused OK leaves the dialog open, so the callback must also cancel it, or
        // OnCanvasSize would not return.
        QTest::mouseClick(ControlById<CShadeButton>(modal, CanvasSizeId::kCancelButton),
                          Qt::LeftButton);
    });
    doc.OnCanvasSize();
    EXPECT_EQ(t.frame.prompter.messages.size(), 1u);
    EXPECT_EQ(doc.State().canvasWidth, 100);
    EXPECT_EQ(doc.History().Position(), position);
}

} // namespace

namespace {

TEST(CanvasSizeDialog, EnterInAnEditRunsOkAndOnCancelCancels) {
    CanvasSizeBox d(100, 100);
    d.type(d.dialog.WidthEdit(), "0");
    // The box stays open after this refusal, so the same dialog can take 120 next and be accepted.
    QTest::keyClick(d.dialog.WidthEdit(), Qt::Key_Return);
    EXPECT_EQ(d.prompter.messages.size(), 1u); // refused out loud, not silently
    d.type(d.dialog.WidthEdit(), "120");
    QTest::keyClick(d.dialog.WidthEdit(), Qt::Key_Return);
    EXPECT_EQ(d.dialog.result(), QDialog::Accepted);
    EXPECT_EQ(d.dialog.m_nResultWidth, 120);

    CanvasSizeBox e(100, 100);
    auto* cancel = e.dialog.findChild<CShadeButton*>(QString::number(CanvasSizeId::kCancelButton));
    // With the focus on the cancel button, Return must press that button and not run OK as it does
    // from an edit.
    cancel->setFocus();
    QTest::keyClick(cancel, Qt::Key_Return);
    EXPECT_EQ(e.dialog.result(), QDialog::Rejected);
    EXPECT_TRUE(e.prompter.messages.empty());
}

} // namespace
