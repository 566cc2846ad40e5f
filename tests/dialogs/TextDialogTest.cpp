/*
 * Covers the text dialog at two levels: CDlg_Text by itself, opened on a plain frame structure,
 * and ProgramDialogs::RunTextDialog(), which takes a seed and returns the fields or nothing. On
 * opening, OnInitDialog() copies the frame's values into fields and combo boxes and corrects a
 * font height that is out of range in the frame too. Tests that run the dialog modally must
 * schedule their input beforehand, since the call returns only after the dialog has ended.
 */
#include "dialogs/TextDialog.h"
#include "dialogs/ProgramDialogs.h"
#include "platform/qt/QtText.h"
#include "shell/qt/ShadeButton.h"

#include "EventWaits.h"
#include "QtTestApp.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QTest>
#include <QTextEdit>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>

namespace {

class TextDialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        TestApplication();
        frame.fontHeight = 24;
        frame.face = u"Sans";
        frame.style = u"Regular";
    }
    // Each call destroys the dialog of the call before, so a reference from an earlier Open() must
    // not be used afterwards.
    CDlg_Text& Open() {
        dialog = std::make_unique<CDlg_Text>(frame, QApplication::font());
        dialog->OnInitDialog();
        return *dialog;
    }
    static QStringList Items(const QComboBox* box) {
        QStringList items;
        for (int i = 0; i < box->count(); ++i)
            items.push_back(box->itemText(i));
        return items;
    }

    // Has to outlive the dialog, which works on it; members are destroyed in reverse order, so it
    // stands first.
    TextDialogFrame frame;
    std::unique_ptr<CDlg_Text> dialog;
};

TEST_F(TextDialogTest, CaptionAndListsAtOpen) {
    frame.lineSpacing = 1.25;
    frame.widthRatio = 80;
    CDlg_Text& d = Open();
    EXPECT_EQ(d.windowTitle(), QStringLiteral("      글자 입력"));

    // Each list starts with the frame's current value, followed by the fixed choices, so a value
    // can appear twice. The size is half the font height, 24 / 2 = 12; 59 choices fit 4 to 120 in
    // steps of 2, and 17 spacings fit 0.4 to 2.0 in steps of 0.1.
    const QStringList sizes = Items(d.SizeCombo());
    ASSERT_EQ(sizes.size(), 1 + 59);
    EXPECT_EQ(sizes.front(), "12");
    EXPECT_EQ(sizes[1], "4");
    EXPECT_EQ(sizes.back(), "120");

    const QStringList spacings = Items(d.LineSpacingCombo());
    ASSERT_EQ(spacings.size(), 1 + 17);
    EXPECT_EQ(spacings.front(), d.m_strLineSpacing);
    EXPECT_EQ(spacings[1], "0.4");
    EXPECT_EQ(spacings.back(), "2.0");

    EXPECT_EQ(Items(d.WidthRatioCombo()),
              QStringList({"80", "100", " 90", " 80", " 70", " 60", " 50"}));
    EXPECT_EQ(Items(d.StyleCombo()),
              QStringList({"Regular", "Regular", "Italic", "Bold", "Bold Italic"}));
}

// The height is held to 4 to 1000 and written back to the frame, and the size shown is half of it,
// rounded down: 37 gives 18, but the frame keeps 37. For 3 the kept height is 4 and the size 2.
TEST_F(TextDialogTest, FontHeightClampedIntoSizeAndFrame) {
    struct Case {
        int32_t height;
        const char* size;
        int32_t kept;
    };
    for (const Case& c : {Case{3, "2", 4}, Case{-50, "2", 4}, Case{1001, "500", 1000},
                          Case{INT32_MAX, "500", 1000}, Case{37, "18", 37}}) {
        frame.fontHeight = c.height;
        CDlg_Text& d = Open();
        EXPECT_EQ(d.m_strSize, c.size) << c.height;
        EXPECT_EQ(d.SizeCombo()->currentText(), c.size) << c.height;
        EXPECT_EQ(frame.fontHeight, c.kept) << c.height;
    }
}

// The first opening clears firstShow, and after that the frame's face stands twice at the top of
// the list, which makes it one entry longer.
TEST_F(TextDialogTest, FrameFaceOnceOnFirstShowThenTwice) {
    frame.firstShow = 1;
    CDlg_Text& first = Open();
    EXPECT_EQ(frame.firstShow, 0);
    ASSERT_GE(first.FaceCombo()->count(), 1);
    EXPECT_EQ(first.FaceCombo()->itemText(0), "Sans");
    EXPECT_EQ(first.FaceCombo()->count(), Items(first.FaceCombo()).size());
    // Saved now, because the next Open() destroys this dialog.
    const int firstCount = first.FaceCombo()->count();

    CDlg_Text& later = Open();
    ASSERT_EQ(later.FaceCombo()->count(), firstCount + 1);
    EXPECT_EQ(later.FaceCombo()->itemText(0), "Sans");
    EXPECT_EQ(later.FaceCombo()->itemText(1), "Sans");
    EXPECT_EQ(later.FaceCombo()->currentIndex(), 0);
    // The installed faces run greatest name first.
    const QStringList faces = Items(later.FaceCombo()).mid(2);
    for (qsizetype i = 1; i < faces.size(); ++i)
        EXPECT_FALSE(faces[i - 1] < faces[i]);
}

// Only a number above 500 is rewritten in the edit; other text stays as typed, and the height is
// twice the number read from it: 36 gives 72, -7 gives -14 and abc gives 0.
TEST_F(TextDialogTest, TypedSizeCappedAtFiveHundred) {
    struct Case {
        const char* typed;
        const char* shown;
        int height;
    };
    for (const Case& c :
         {Case{"501", "500", 1000}, Case{"500", "500", 1000}, Case{"3000000000", "500", 1000},
          Case{"abc", "abc", 0}, Case{"-7", "-7", -14}, Case{"36", "36", 72}}) {
        CDlg_Text& d = Open();
        QLineEdit* edit = d.SizeCombo()->lineEdit();
        edit->clear();
        QTest::keyClicks(edit, c.typed);
        EXPECT_EQ(d.SizeCombo()->currentText(), c.shown) << c.typed;
        EXPECT_EQ(d.m_strSize, c.shown) << c.typed;
        EXPECT_EQ(d.FontHeightFromSize(), c.height) << c.typed;
    }
}

// Both parsers skip leading spaces, read as far as the number goes and give 0 when there is none.
// Integers beyond 32 bits stop at INT32_MAX or INT32_MIN instead of wrapping.
TEST_F(TextDialogTest, NumbersParseWithoutOverflow) {
    EXPECT_EQ(CDlg_Text::ParseInteger(" 90"), 90);
    EXPECT_EQ(CDlg_Text::ParseInteger("12px"), 12);
    EXPECT_EQ(CDlg_Text::ParseInteger("x"), 0);
    EXPECT_EQ(CDlg_Text::ParseInteger("-12"), -12);
    EXPECT_EQ(CDlg_Text::ParseInteger("99999999999999999999999"), INT32_MAX);
    EXPECT_EQ(CDlg_Text::ParseInteger("-99999999999999999999999"), int64_t(INT32_MIN));
    EXPECT_DOUBLE_EQ(CDlg_Text::ParseDouble("1.5"), 1.5);
    EXPECT_DOUBLE_EQ(CDlg_Text::ParseDouble("wide"), 0.0);
    // The line spacing is read as the other edits read numbers: as far as it goes.
    EXPECT_DOUBLE_EQ(CDlg_Text::ParseDouble("1.5a"), 1.5);
    EXPECT_DOUBLE_EQ(CDlg_Text::ParseDouble(" 0.8배"), 0.8);
}

TEST_F(TextDialogTest, AlignmentFromFrame) {
    frame.align = 2;
    CDlg_Text& right = Open();
    EXPECT_EQ(right.m_nAlign, 2);
    EXPECT_TRUE(right.AlignButton(2)->GetCheck());
    EXPECT_FALSE(right.AlignButton(0)->GetCheck());
    EXPECT_FALSE(right.AlignButton(1)->GetCheck());
    EXPECT_EQ(right.TextBox()->document()->defaultTextOption().alignment(), Qt::AlignRight);

    QTest::mouseClick(right.AlignButton(1), Qt::LeftButton);
    EXPECT_EQ(right.m_nAlign, 1);
    EXPECT_TRUE(right.AlignButton(1)->GetCheck());
    EXPECT_FALSE(right.AlignButton(2)->GetCheck());
    EXPECT_EQ(right.TextBox()->document()->defaultTextOption().alignment(), Qt::AlignHCenter);

    // An alignment outside 0 to 2 becomes 0 in the field, yet no button is shown pressed, not even
    // the one for 0.
    for (int outside : {7, -1}) {
        frame.align = outside;
        CDlg_Text& d = Open();
        EXPECT_EQ(d.m_nAlign, 0) << outside;
        for (int i = 0; i < 3; ++i)
            EXPECT_FALSE(d.AlignButton(i)->GetCheck()) << outside;
    }
}

// The terminator sits at index 699, so 699 UTF-16 units are kept and a text of 1000 is cut to
// that.
TEST_F(TextDialogTest, TextNeverLongerThanHeld) {
    CDlg_Text& d = Open();
    d.TextBox()->setPlainText(QString(1000, u'가'));
    EXPECT_EQ(d.m_nTextLength, 699);
    EXPECT_EQ(d.TextBox()->toPlainText().size(), 699);
    EXPECT_EQ(d.m_szText[699], u'\0');
    EXPECT_EQ(d.Text(), std::u16string(699, u'가'));

    // A surrogate pair across the cut is dropped whole.
    d.TextBox()->setPlainText(QString(698, u'a') + ToQString(u"😀😀"));
    // The 698 letters and the first pair need 700 units, one too many; a cut at 699 would leave
    // half a pair, so the length stops at 698.
    EXPECT_EQ(d.m_nTextLength, 698);

    d.TextBox()->clear();
    QTest::keyClicks(d.TextBox(), "ab");
    EXPECT_EQ(d.Text(), u"ab");
    EXPECT_EQ(d.m_nTextLength, 2);
}

TEST_F(TextDialogTest, PresetTextCutAndShown) {
    dialog = std::make_unique<CDlg_Text>(frame, QApplication::font());
    // The length is given so that the string really holds the zero in the middle; SetText() ends
    // the text there and keeps 2 of the 5 units.
    dialog->SetText(std::u16string(u"ab\0cd", 5));
    EXPECT_EQ(dialog->m_nTextLength, 2);
    dialog->SetText(std::u16string(900, u'x'));
    EXPECT_EQ(dialog->m_nTextLength, 699);

    dialog->SetText(u" 가나Aa");
    EXPECT_EQ(dialog->m_nTextLength, 5);
    // Carries the text set beforehand into the text box, leading space included.
    dialog->OnInitDialog();
    EXPECT_EQ(dialog->TextBox()->toPlainText(), ToQString(u" 가나Aa"));
    EXPECT_EQ(dialog->Text(), u" 가나Aa");
}

TEST_F(TextDialogTest, SwatchClickTakesChosenColourOrKeepsOld) {
    CDlg_Text& d = Open();
    d.m_crColor = 0x112233;
    std::optional<ColorRef> answer = 0x0000FF;
    ColorRef offered = 0;
    int asked = 0;
    // Replaces the colour chooser, so no second dialog opens; an empty answer plays the part of a
    // cancelled choice, after which the old colour must stay.
    d.m_chooseColour = [&](ColorRef colour) {
        ++asked;
        offered = colour;
        return answer;
    };
    QTest::mouseClick(&d, Qt::LeftButton, {}, QPoint(100, 100)); // outside the swatch
    EXPECT_EQ(asked, 0);
    QTest::mouseClick(&d, Qt::LeftButton, {}, QPoint(545, 125));
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(offered, 0x112233u);
    EXPECT_EQ(d.m_crColor, 0x0000FFu);
    answer.reset();
    QTest::mouseClick(&d, Qt::LeftButton, {}, QPoint(531, 111));
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(d.m_crColor, 0x0000FFu);
}

TEST_F(TextDialogTest, PreviewFontFollowsStyleAndEffects) {
    frame.style = u"Bold Italic";
    frame.strikeOut = true;
    CDlg_Text& d = Open();
    d.SetText(u"가나");
    // m_fontPreview is filled while the preview is painted, so it is read only after a grab(), and
    // a change of style or effect needs another one.
    d.show();
    d.grab(); // paints the preview
    EXPECT_EQ(d.m_fontPreview.weight, 700);
    EXPECT_TRUE(d.m_fontPreview.italic);
    EXPECT_TRUE(d.m_fontPreview.strikeOut);
    EXPECT_FALSE(d.m_fontPreview.underline);
    EXPECT_EQ(d.m_fontPreview.height, 24);
    EXPECT_EQ(d.m_fontPreview.face, u"Sans");

    d.StyleCombo()->setCurrentIndex(2); // Italic
    d.UnderlineBox()->click();
    d.grab(); // paints the preview
    EXPECT_EQ(d.m_fontPreview.weight, 400);
    EXPECT_TRUE(d.m_fontPreview.italic);
    EXPECT_TRUE(d.m_fontPreview.underline);
    d.hide();
}

TEST_F(TextDialogTest, OkKeepsFieldsCancelEnds) {
    CDlg_Text& d = Open();
    d.WidthRatioCombo()->setEditText("wide");
    d.LineSpacingCombo()->setCurrentIndex(17);
    // exec() blocks in its own event loop, and the zero timer fires inside that loop. The button
    // named 1 accepts the dialog; 5136 below rejects it.
    QTimer::singleShot(
        0, &d, [&d] { QTest::mouseClick(d.findChild<CShadeButton*>("1"), Qt::LeftButton); });
    EXPECT_EQ(d.exec(), QDialog::Accepted);
    EXPECT_EQ(d.m_strWidthRatio, "wide");
    EXPECT_EQ(CDlg_Text::ParseInteger(d.m_strWidthRatio), 0);
    EXPECT_EQ(d.m_strLineSpacing, "2.0");

    CDlg_Text& other = Open();
    QTimer::singleShot(0, &other, [&other] {
        QTest::mouseClick(other.findChild<CShadeButton*>("5136"), Qt::LeftButton);
    });
    EXPECT_EQ(other.exec(), QDialog::Rejected);
}

// The document's side: the seed goes in, the dialog's fields come back on OK only.
TEST(ProgramDialogsText, SeedInResultsOutOnOk) {
    TestApplication();
    DialogServices::TextInput seed;
    seed.text = u" 가나Aa";
    seed.colour = 0x00FF00;
    seed.swatch = 3;
    // One above the limit, as alignment 9 below lies outside its range: the answer must carry the
    // corrected 1000 and 0, while the swatch number comes back as given.
    seed.fontHeight = 1001;
    seed.fontFace = u"Sans";
    seed.fontStyle = u"Bold";
    seed.underline = true;
    seed.lineSpacing = 1.5;
    seed.widthPercent = 90;
    seed.alignment = 9;

    ProgramDialogs dialogs;
    QTimer::singleShot(0, [] {
        auto* d = qobject_cast<CDlg_Text*>(QApplication::activeModalWidget());
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->TextBox()->toPlainText(), ToQString(u" 가나Aa"));
        QTest::keyClicks(d->TextBox(), "!");
        QTest::mouseClick(d->findChild<CShadeButton*>("1"), Qt::LeftButton);
    });
    const std::optional<DialogServices::TextInput> answer = dialogs.RunTextDialog(seed, 640, 480);
    ASSERT_TRUE(answer.has_value());
    // The five units of the seed and the typed exclamation mark.
    EXPECT_EQ(answer->text.size(), 6u);
    EXPECT_EQ(answer->colour, 0x00FF00u);
    EXPECT_EQ(answer->swatch, 3);
    EXPECT_EQ(answer->fontHeight, 1000);
    EXPECT_EQ(answer->fontFace, u"Sans");
    EXPECT_EQ(answer->fontStyle, u"Bold");
    EXPECT_FALSE(answer->strikeOut);
    EXPECT_TRUE(answer->underline);
    EXPECT_DOUBLE_EQ(answer->lineSpacing, 1.5);
    EXPECT_EQ(answer->widthPercent, 90);
    EXPECT_EQ(answer->alignment, 0);

    // Rejecting must give no answer at all, not the seed handed back.
    QTimer::singleShot(0, [] {
        auto* d = qobject_cast<CDlg_Text*>(QApplication::activeModalWidget());
        ASSERT_NE(d, nullptr);
        d->reject();
    });
    EXPECT_FALSE(dialogs.RunTextDialog(seed, 640, 480).has_value());
}

// The T tool's click opens the dialog for typing: keys pressed at once go into the text box,
// and a space is a space there, not a press of the button that had the focus.
TEST(ProgramDialogsText, KeysTypedAtOnceGoIntoTheTextBox) {
    TestApplication();
    DialogServices::TextInput seed;
    seed.fontHeight = 24;
    seed.fontFace = u"Sans";
    seed.fontStyle = u"Regular";

    ProgramDialogs dialogs;
    QTimer::singleShot(0, [] {
        auto* d = qobject_cast<CDlg_Text*>(QApplication::activeModalWidget());
        ASSERT_NE(d, nullptr);
        // The focus is settled only once the window is active, so keys sent earlier could miss the
        // dialog.
        ASSERT_TRUE(WaitUntil([d] { return QApplication::activeWindow() == d; }));
        ASSERT_NE(QApplication::focusWidget(), nullptr);
        // Sent to whatever has the focus, not to the text box by name; only this shows that the
        // dialog gives the box the focus by itself.
        QTest::keyClicks(QApplication::focusWidget(), "ab c");
        EXPECT_TRUE(d->isVisible());
        EXPECT_EQ(d->TextBox()->toPlainText(), QStringLiteral("ab c"));
        // A space that pressed a button could already have closed the dialog, so it is rejected
        // only if still open.
        if (d->isVisible()) d->reject();
    });
    EXPECT_FALSE(dialogs.RunTextDialog(seed, 640, 480).has_value());
}

} // namespace
